/*
 * Turns a code address of the running process into a module name, an offset in it and, where a
 * symbol table covers it, a function name. A snapshot of /proc/self/maps gives the mapping behind
 * the address. The mapping's file is then mapped read-only and its ELF tables are searched, and
 * the name found is demangled. refresh has to fill the snapshot before describe can find anything,
 * and later lookups share it together with the one image kept open. Text goes into fixed buffers
 * and is cut to fit, and no heap is used.
 */
#include "platform/code_address.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses hex digits up to the first other character and returns the position after them, or null
// when there was no digit. The bound is tested before each read because the maps text has no
// terminator.
const char* parse_hex(const char* p, const char* end, uint64_t* value) {
    uint64_t v = 0;
    int d;
    const char* start = p;
    while (p < end && (d = hex_value(*p)) >= 0) {
        v = (v << 4) | static_cast<uint64_t>(d);
        ++p;
    }
    *value = v;
    return p == start ? nullptr : p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct MapsLine {
    // The range is half-open: `end` is the first address past the mapping. `path` points into the
    // text that was parsed and is not terminated, so it goes with `path_len` and lasts only as
    // long as that text.
    uint64_t start, end, offset;
    const char* path;
    size_t path_len;
};

bool parse_maps_line(const char* p, const char* end, MapsLine& line) {
    p = parse_hex(p, end, &line.start);
    if (!p || p >= end || *p != '-') return false;
    p = parse_hex(p + 1, end, &line.end);
    if (!p) return false;
    if (p >= end || *p != ' ') return false;
    ++p;
    while (p < end && *p != ' ') ++p;  // permissions
    while (p < end && *p == ' ') ++p;
    p = parse_hex(p, end, &line.offset);
    if (!p) return false;
    // Device and inode, then the path (possibly empty).
    for (int i = 0; i < 2; ++i) {
        while (p < end && *p == ' ') ++p;
        while (p < end && *p != ' ') ++p;
    }
    while (p < end && *p == ' ') ++p;
    // The path is the rest of the line, so spaces inside it are kept. Anonymous mappings give
    // length 0.
    line.path = p;
    line.path_len = static_cast<size_t>(end - p);
    return true;
}

void copy_text(char* out, size_t capacity, const char* text, size_t len) {
    if (capacity == 0) return;
    // One byte is kept for the terminator. The test at the top keeps `capacity - 1` from wrapping
    // round at zero.
    if (len > capacity - 1) len = capacity - 1;
    std::memcpy(out, text, len);
    out[len] = '\0';
}

// Appends into a fixed buffer, truncating.
struct TextOut {
    // `cap` must be at least 1, since put writes a terminator even when nothing fits. `len` stays
    // below `cap`: a buffer of 8 takes 7 characters and drops the rest.
    char* buf;
    size_t cap;
    size_t len = 0;
    void put(const char* s, size_t n) {
        for (size_t i = 0; i < n && len + 1 < cap; ++i) buf[len++] = s[i];
        buf[len] = '\0';
    }
    void put(const char* s) { put(s, std::strlen(s)); }
};

// Reads a length-prefixed name: for "3foo" `len` is 3, `name` points at "foo" and `p` ends up
// after it. On failure `p` may already have moved, so callers give up rather than try another
// reading.
bool parse_source_name(const char*& p, const char** name, size_t* len) {
    if (!is_digit(*p)) return false;
    size_t n = 0;
    while (is_digit(*p)) {
        n = n * 10 + static_cast<size_t>(*p - '0');
        // Stopping here also keeps a long run of digits from overflowing `n`.
        if (n > 4096) return false;
        ++p;
    }
    // The stated length must fit in what is left of the string, or the name would run past its
    // terminator.
    if (strnlen(p, n) != n) return false;
    *name = p;
    *len = n;
    p += n;
    return true;
}

// ABI tags ("B5cxx11") carry no part of the plain name.
bool skip_abi_tags(const char*& p) {
    while (*p == 'B') {
        ++p;
        const char* tag;
        size_t tag_len;
        if (!parse_source_name(p, &tag, &tag_len)) return false;
    }
    return true;
}

// The compiler gives an unnamed namespace a name with this prefix, such as "_GLOBAL__N_1", so only
// the prefix is compared.
void put_component(TextOut& out, const char* name, size_t len) {
    static constexpr char kAnon[] = "_GLOBAL__N";
    if (len >= sizeof kAnon - 1 && std::memcmp(name, kAnon, sizeof kAnon - 1) == 0) {
        out.put("(anonymous namespace)");
    } else {
        out.put(name, len);
    }
}

// Handles plain and nested names and ignores the parameter types: "_ZN3foo3barEv.cold" becomes
// "foo::bar [clone .cold]". Template arguments, operators and other encodings return false,
// possibly with part of a name already in `out`. The caller must have checked for "_Z", as parsing
// starts two characters in.
bool demangle_into(const char* mangled, TextOut& out) {
    const char* p = mangled + 2;
    const char* last = nullptr;
    size_t last_len = 0;
    if (*p == 'N') {
        ++p;
        while (*p == 'r' || *p == 'V' || *p == 'K') ++p;
        if (*p == 'R' || *p == 'O') ++p;
        bool first = true;
        if (p[0] == 'S' && p[1] == 't') {
            out.put("std");
            first = false;
            p += 2;
        }
        // A string that ends before its 'E' doesn't run on: the terminator matches no branch below
        // and returns false.
        while (*p != 'E') {
            if (*p == 'L') {
                ++p;
                continue;
            }
            if (!first) out.put("::");
            if (is_digit(*p)) {
                if (!parse_source_name(p, &last, &last_len)) return false;
                put_component(out, last, last_len);
            } else if (p[0] == 'C' && (p[1] == '1' || p[1] == '2' || p[1] == '3') && last) {
                // Constructors and destructors are encoded without a name, so the enclosing
                // class's is repeated: "_ZN3FooC1Ev" gives "Foo::Foo", and D1 in place of C1 gives
                // "Foo::~Foo".
                out.put(last, last_len);
                p += 2;
            } else if (p[0] == 'D' && (p[1] == '0' || p[1] == '1' || p[1] == '2') && last) {
                out.put("~");
                out.put(last, last_len);
                p += 2;
            } else {
                return false;
            }
            if (!skip_abi_tags(p)) return false;
            first = false;
        }
        if (first) return false;
    } else {
        // A name directly in std has no N...E around it: "_ZSt9terminatev" gives "std::terminate".
        if (p[0] == 'S' && p[1] == 't') {
            out.put("std::");
            p += 2;
        }
        if (*p == 'L') ++p;
        if (!parse_source_name(p, &last, &last_len)) return false;
        put_component(out, last, last_len);
        if (!skip_abi_tags(p)) return false;
        if (*p == 'I') return false;
    }
    if (const char* dot = std::strchr(mangled, '.')) {
        out.put(" [clone ");
        out.put(dot);
        out.put("]");
    }
    return true;
}

template <typename T>
const T* at(const uint8_t* image, size_t size, uint64_t offset, uint64_t count = 1) {
    // Comparing `offset` first keeps the subtraction from wrapping, and dividing avoids an
    // overflow in `count * sizeof(T)`. With 100 bytes left and 24-byte entries, a count of 4
    // passes and 5 gives null.
    if (offset > size || count > (size - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(image + offset);
}

}  // namespace

// `out` gets usable text whenever `capacity` is not zero. Names without "_Z", such as C functions,
// are copied and count as success; false with a nonzero capacity means `out` holds the mangled
// name.
bool demangle_function_name(const char* mangled, char* out, size_t capacity) {
    if (capacity == 0) return false;
    if (std::strncmp(mangled, "_Z", 2) != 0) {
        copy_text(out, capacity, mangled, std::strlen(mangled));
        return true;
    }
    TextOut text{out, capacity};
    out[0] = '\0';
    if (demangle_into(mangled, text)) return true;
    // Overwrites whatever partial name the failed attempt left.
    copy_text(out, capacity, mangled, std::strlen(mangled));
    return false;
}

CodeAddressResolver::~CodeAddressResolver() { release(); }

void CodeAddressResolver::refresh() {
    // Cleared first, so a failed open leaves an empty snapshot, not a stale one, and describe then
    // reports "?".
    maps_len_ = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The kernel may hand out the maps text in pieces, so reading goes on until the end, an error
    // or a full buffer. Mappings beyond the capacity are not seen.
    while (maps_len_ < kMapsCapacity) {
        const ssize_t n = read(fd, maps_ + maps_len_, kMapsCapacity - maps_len_);
        if (n <= 0) break;
        maps_len_ += static_cast<size_t>(n);
    }
    close(fd);
}

// Can be called repeatedly. Clearing the path along with the image keeps open_image from matching
// a file that is no longer mapped.
void CodeAddressResolver::release() {
    if (image_) munmap(const_cast<uint8_t*>(image_), image_size_);
    image_ = nullptr;
    image_size_ = 0;
    image_path_[0] = '\0';
}

// Returns false for an address in no mapping or in one without a path. `path` points into the
// snapshot, so it is good only until the next refresh. The base first assumed, start minus offset,
// is wrong when a segment's address and file offset differ: mapped at base + 0x2000 from offset
// 0x1000 it would give base + 0x1000. The second scan corrects that.
bool CodeAddressResolver::find_mapping(uint64_t address, const char** path, size_t* path_len,
                                       uint64_t* start, uint64_t* file_offset,
                                       uint64_t* load_base) const {
    const char* end = maps_ + maps_len_;
    const char* p = maps_;
    MapsLine hit = {};
    bool found = false;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        MapsLine line;
        if (parse_maps_line(p, eol, line) && address >= line.start && address < line.end) {
            hit = line;
            found = true;
            break;
        }
        p = eol + 1;
    }
    if (!found || hit.path_len == 0) return false;
    *path = hit.path;
    *path_len = hit.path_len;
    *start = hit.start;
    *file_offset = address - hit.start + hit.offset;
    *load_base = hit.start - hit.offset;
    // The module is loaded where its first mapping (file offset 0) starts.
    for (p = maps_; p < end;) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        MapsLine line;
        if (parse_maps_line(p, eol, line) && line.offset == 0 && line.path_len == hit.path_len &&
            std::memcmp(line.path, hit.path, hit.path_len) == 0) {
            *load_base = line.start;
            break;
        }
        p = eol + 1;
    }
    return true;
}

bool CodeAddressResolver::open_image(const char* path, size_t path_len) {
    if (path_len >= sizeof image_path_) return false;
    // Consecutive addresses in one module reuse the mapping. Any other path replaces it, and if
    // that file can't be used no image stays open.
    if (image_ && std::strlen(image_path_) == path_len && std::memcmp(image_path_, path, path_len) == 0) {
        return true;
    }
    release();
    char name[sizeof image_path_];
    std::memcpy(name, path, path_len);
    name[path_len] = '\0';
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    void* mapping = MAP_FAILED;
    // The size is checked before mapping because the header is read straight from the image below.
    if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        mapping = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // The mapping outlives the descriptor, so closing here is right on success and failure alike.
    close(fd);
    if (mapping == MAP_FAILED) return false;
    const auto* ehdr = static_cast<const Elf64_Ehdr*>(mapping);
    if (std::memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0 || ehdr->e_ident[EI_CLASS] != ELFCLASS64) {
        munmap(mapping, static_cast<size_t>(st.st_size));
        return false;
    }
    image_ = static_cast<const uint8_t*>(mapping);
    image_size_ = static_cast<size_t>(st.st_size);
    std::memcpy(image_path_, name, path_len + 1);
    return true;
}

// Needs an image opened by open_image. Symbol values are virtual addresses, so the file offset is
// first translated through the PT_LOAD segment that contains it.
bool CodeAddressResolver::find_symbol(uint64_t file_offset, CodeAddress& out, bool lookup_before) const {
    const auto* ehdr = reinterpret_cast<const Elf64_Ehdr*>(image_);
    const auto* phdrs = at<Elf64_Phdr>(image_, image_size_, ehdr->e_phoff, ehdr->e_phnum);
    if (!phdrs || ehdr->e_phentsize != sizeof(Elf64_Phdr)) return false;
    bool mapped = false;
    uint64_t vaddr = 0;
    for (unsigned i = 0; i < ehdr->e_phnum; ++i) {
        const Elf64_Phdr& ph = phdrs[i];
        if (ph.p_type == PT_LOAD && file_offset >= ph.p_offset && file_offset < ph.p_offset + ph.p_filesz) {
            vaddr = file_offset - ph.p_offset + ph.p_vaddr;
            mapped = true;
            break;
        }
    }
    if (!mapped) return false;
    // A return address may lie just past its function when the call was the last instruction. For
    // a function at 0x1000 of size 0x40, return address 0x1040 is looked up as 0x103f and matches;
    // the offset reported is still 0x40, from the unshifted address.
    const uint64_t lookup = lookup_before && vaddr > 0 ? vaddr - 1 : vaddr;

    const auto* shdrs = at<Elf64_Shdr>(image_, image_size_, ehdr->e_shoff, ehdr->e_shnum);
    if (!shdrs || ehdr->e_shentsize != sizeof(Elf64_Shdr)) return false;
    // The full table comes first because it also names local functions. Stripped files usually
    // keep only the dynamic one.
    static constexpr uint32_t kTables[] = {SHT_SYMTAB, SHT_DYNSYM};
    for (uint32_t wanted : kTables) {
        for (unsigned s = 0; s < ehdr->e_shnum; ++s) {
            const Elf64_Shdr& sh = shdrs[s];
            if (sh.sh_type != wanted || sh.sh_entsize != sizeof(Elf64_Sym) || sh.sh_link >= ehdr->e_shnum) continue;
            const auto* syms = at<Elf64_Sym>(image_, image_size_, sh.sh_offset, sh.sh_size / sizeof(Elf64_Sym));
            const Elf64_Shdr& strtab = shdrs[sh.sh_link];
            if (!syms || strtab.sh_offset > image_size_ || strtab.sh_size > image_size_ - strtab.sh_offset) continue;
            const char* strings = reinterpret_cast<const char*>(image_ + strtab.sh_offset);
            const uint64_t count = sh.sh_size / sizeof(Elf64_Sym);
            for (uint64_t i = 0; i < count; ++i) {
                const Elf64_Sym& sym = syms[i];
                const unsigned type = ELF64_ST_TYPE(sym.st_info);
                // Undefined symbols have no code here, and a symbol of size 0 covers no address.
                if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF || sym.st_size == 0) continue;
                if (lookup < sym.st_value || lookup - sym.st_value >= sym.st_size) continue;
                if (sym.st_name >= strtab.sh_size) continue;
                const char* name = strings + sym.st_name;
                const size_t max_len = strtab.sh_size - sym.st_name;
                char raw[256];
                // The string table's end bounds the name, so an unterminated last entry is not
                // read past. The copy gives the demangler the terminator it relies on.
                copy_text(raw, sizeof raw, name, strnlen(name, max_len));
                demangle_function_name(raw, out.symbol, sizeof out.symbol);
                out.symbol_offset = vaddr - sym.st_value;
                return true;
            }
        }
    }
    return false;
}

void CodeAddressResolver::describe(uint64_t address, bool lookup_before, CodeAddress& out) {
    // Defaults go in first, so each early exit leaves a valid result: "?" without a mapping, or
    // module and offset without a symbol.
    copy_text(out.module, sizeof out.module, "?", 1);
    out.module_offset = 0;
    out.symbol[0] = '\0';
    out.symbol_offset = 0;
    const char* path;
    size_t path_len;
    uint64_t start, file_offset, load_base;
    if (!find_mapping(address, &path, &path_len, &start, &file_offset, &load_base)) return;
    const char* base = path;
    for (size_t i = 0; i < path_len; ++i) {
        if (path[i] == '/') base = path + i + 1;
    }
    copy_text(out.module, sizeof out.module, base, static_cast<size_t>(path + path_len - base));
    out.module_offset = address - load_base;
    // Names such as "[vdso]" are no files, so they keep just the module name and offset.
    if (path[0] == '/' && open_image(path, path_len)) find_symbol(file_offset, out, lookup_before);
}

}  // namespace platform
