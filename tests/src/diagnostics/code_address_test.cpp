// Code-address lines: modules from the process's mappings, symbols from the ELF
// symbol tables, names demangled without allocating.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/code_address.h"
#include "testkit/standard_input_closed.h"
#include "testkit/temp_dir.h"

namespace diagtest {
__attribute__((noinline)) int resolve_me(int x) {
    asm volatile("");
    return x * 3 + 1;
}
}  // namespace diagtest

namespace {

struct DemangleCase {
    const char* mangled;
    const char* plain;
    bool handled;
};

TEST(Demangle, FunctionNamesWithoutParameters) {
    const DemangleCase cases[] = {
        {"_ZN3bmk11diagnostics12crash_filterERKN8platform9FaultInfoE", "bmk::diagnostics::crash_filter", true},
        {"_ZNK3Foo3barEv", "Foo::bar", true},
        {"_ZN3FooC2Ev", "Foo::Foo", true},
        {"_ZN3FooD1Ev", "Foo::~Foo", true},
        // Every constructor (C1-C3) and destructor (D0-D2) form, named after the class.
        {"_ZN3FooC1Ev", "Foo::Foo", true},
        {"_ZN3FooC3Ev", "Foo::Foo", true},
        {"_ZN3FooD0Ev", "Foo::~Foo", true},
        {"_ZN3FooD2Ev", "Foo::~Foo", true},
        // Qualifiers of a member function (restrict, volatile, const, then & or &&).
        {"_ZNrVK3Foo3barEv", "Foo::bar", true},
        {"_ZNR3Foo3barEv", "Foo::bar", true},
        {"_ZNO3Foo3barEv", "Foo::bar", true},
        {"_Z3fooB5cxx11v", "foo", true},
        {"_ZN12_GLOBAL__N_16helperEi", "(anonymous namespace)::helper", true},
        // The anonymous namespace is a name that starts with all ten characters of
        // "_GLOBAL__N"; nine of them, or ten that differ in the last or the next-to-last,
        // are a plain name, even where the text after the name goes on with the rest.
        {"_ZN10_GLOBAL__N6helperEv", "(anonymous namespace)::helper", true},
        {"_Z9_GLOBAL__Nv", "_GLOBAL__", true},
        {"_Z10_GLOBAL__Xv", "_GLOBAL__X", true},
        {"_Z10_GLOBAL_XYv", "_GLOBAL_XY", true},
        {"_ZL6helperi", "helper", true},
        // A function of internal linkage inside a namespace: the mark sits before its name.
        {"_ZN2nsL6helperEv", "ns::helper", true},
        {"_ZN1a1bL1cEv", "a::b::c", true},
        {"_ZSt9terminatev", "std::terminate", true},
        {"_ZNSt6thread6detachEv", "std::thread::detach", true},
        {"_ZN3foo3barB5cxx11Ev", "foo::bar", true},
        {"_ZN3foo3barEv.cold", "foo::bar [clone .cold]", true},
        {"main", "main", true},
        {"func_80001000", "func_80001000", true},
        // Forms left as they are.
        {"_Z3maxIiET_S0_S0_", "_Z3maxIiET_S0_S0_", false},
        {"_ZN3FooplERKS_", "_ZN3FooplERKS_", false},
        {"_ZN3FooIiE3getEv", "_ZN3FooIiE3getEv", false},
        {"_ZZ4mainE1x", "_ZZ4mainE1x", false},
        {"_ZN99short", "_ZN99short", false},
        {"_Z9999a", "_Z9999a", false},
        {"_ZN3FooC4Ev", "_ZN3FooC4Ev", false},
        {"_ZN3FooD3Ev", "_ZN3FooD3Ev", false},
        // An ABI tag mark with no tag after it, or a tag longer than the rest of the name.
        {"_Z3fooBv", "_Z3fooBv", false},
        {"_Z3fooB9cxx11v", "_Z3fooB9cxx11v", false},
        {"_ZN3fooBEv", "_ZN3fooBEv", false},
        {"_ZN3foo3barB5cxx11BEv", "_ZN3foo3barB5cxx11BEv", false},
        // A constructor or destructor with no class name before it.
        {"_ZNC1Ev", "_ZNC1Ev", false},
        {"_ZND0Ev", "_ZND0Ev", false},
        {"_Z3maxIiET_.cold", "_Z3maxIiET_.cold", false},
        {"_ZN", "_ZN", false},
        // A nested name with no component (only qualifiers or local marks before its end).
        {"_ZNE", "_ZNE", false},
        {"_ZNKEv", "_ZNKEv", false},
        {"_ZNLEv", "_ZNLEv", false},
    };
    for (const auto& c : cases) {
        char out[256];
        EXPECT_EQ(platform::demangle_function_name(c.mangled, out, sizeof out), c.handled) << c.mangled;
        EXPECT_STREQ(out, c.plain) << c.mangled;
    }
}

TEST(Demangle, TruncatesToTheBuffer) {
    char out[8];
    platform::demangle_function_name("_ZN3bmk11diagnostics4dumpEv", out, sizeof out);
    EXPECT_STREQ(out, "bmk::di");
    // No room at all: nothing is written and the name counts as not handled, mangled or not;
    // room for the terminator alone gives an empty name.
    for (const char* name : {"_ZN3bmk5crashEv", "main"}) {
        out[0] = 'x';
        EXPECT_FALSE(platform::demangle_function_name(name, out, 0)) << name;
        EXPECT_EQ(out[0], 'x') << name;
        EXPECT_TRUE(platform::demangle_function_name(name, out, 1)) << name;
        EXPECT_EQ(out[0], '\0') << name;
    }
}

// A source name may be up to 4096 characters long (the rest of the name must hold them);
// one of 4097 is refused. The long name is cut to the buffer.
TEST(Demangle, SourceNamesOfUpTo4096Characters) {
    for (const size_t length : {size_t{4096}, size_t{4097}}) {
        SCOPED_TRACE(length);
        const std::string mangled = "_Z" + std::to_string(length) + std::string(length, 'n') + "v";
        char out[256];
        EXPECT_EQ(platform::demangle_function_name(mangled.c_str(), out, sizeof out), length == 4096);
        EXPECT_EQ(std::string(out), length == 4096 ? std::string(255, 'n') : mangled.substr(0, 255));
    }
}

class CodeAddressTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::CodeAddressResolver> resolver = std::make_unique<platform::CodeAddressResolver>();
    platform::CodeAddress where{};
    void SetUp() override { resolver->refresh(); }
};

TEST_F(CodeAddressTest, NamesAFunctionOfTheProgram) {
    const auto start = reinterpret_cast<uint64_t>(&diagtest::resolve_me);
    resolver->describe(start + 2, false, where);
    EXPECT_STREQ(where.module, "test_shell");
    EXPECT_GT(where.module_offset, 0u);
    EXPECT_LE(where.module_offset, start + 2);
    EXPECT_STREQ(where.symbol, "diagtest::resolve_me");
    EXPECT_EQ(where.symbol_offset, 2u);

    // A return address right behind the routine's start still names it.
    resolver->describe(start + 1, true, where);
    EXPECT_STREQ(where.symbol, "diagtest::resolve_me");
    EXPECT_EQ(where.symbol_offset, 1u);
}

TEST_F(CodeAddressTest, NamesALibraryFunction) {
    resolver->describe(reinterpret_cast<uint64_t>(&::getpid), false, where);
    EXPECT_EQ(std::string(where.module).rfind("libc.so", 0), 0u) << where.module;
    EXPECT_NE(std::string(where.symbol).find("getpid"), std::string::npos) << where.symbol;
    EXPECT_EQ(where.symbol_offset, 0u);
}

TEST_F(CodeAddressTest, CodeOutsideAnyModuleHasNoNames) {
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    resolver->refresh();
    resolver->describe(reinterpret_cast<uint64_t>(page) + 16, false, where);
    munmap(page, 4096);
    EXPECT_STREQ(where.module, "?");
    EXPECT_EQ(where.module_offset, 0u);
    EXPECT_STREQ(where.symbol, "");
    // An address nothing maps.
    resolver->describe(8, false, where);
    EXPECT_STREQ(where.module, "?");
}

// A hand-built module file of three pages: page 0 holds the ELF headers and symbol tables,
// pages 1 and 2 are code. A note header before the loaded segments covers page 1 at another
// address; segment 1 loads page 1 at 0x401000, segment 2 the first half of page 2 at 0.
// The file is mapped the way the loader maps a module: page 0 at the region's start, pages
// 1 and 2 two pages further on, so the module's load address is the region's start.
class ElfFixture {
public:
    static constexpr size_t kFileSize = 0x3000;
    static constexpr uint64_t kLoad1 = 0x401000;
    static constexpr size_t kShdrs = kFileSize - 7 * sizeof(Elf64_Shdr);  // the table ends the file

    std::vector<uint8_t> image = std::vector<uint8_t>(kFileSize, 0);

    ElfFixture() {
        auto* eh = header();
        std::memcpy(eh->e_ident, ELFMAG, SELFMAG);
        eh->e_ident[EI_CLASS] = ELFCLASS64;
        eh->e_ident[EI_DATA] = ELFDATA2LSB;
        eh->e_type = ET_DYN;
        eh->e_phoff = 0x40;
        eh->e_phentsize = sizeof(Elf64_Phdr);
        eh->e_phnum = 3;
        eh->e_shoff = kShdrs;
        eh->e_shentsize = sizeof(Elf64_Shdr);
        eh->e_shnum = 7;
        auto* ph = reinterpret_cast<Elf64_Phdr*>(&image[0x40]);
        ph[0] = {PT_NOTE, PF_R, 0x1000, 0x7000, 0x7000, 0x1000, 0x1000, 4};
        ph[1] = {PT_LOAD, PF_R | PF_X, 0x1000, kLoad1, kLoad1, 0x1000, 0x1000, 0x1000};
        ph[2] = {PT_LOAD, PF_R | PF_X, 0x2000, 0, 0, 0x800, 0x800, 0x1000};

        using namespace std::string_literals;
        const std::string names = "\0before\0alpha\0_ZN3bmk4betaEv\0data\0undef\0empty\0zero\0notype\0tail\0wrong\0one"s;
        const std::string dyn_names = "\0shadow\0dyn_data\0last"s;
        std::memcpy(&image[0x200], names.data(), names.size());
        std::memcpy(&image[0x800], dyn_names.data(), dyn_names.size());
        // The last name ends with its table, unterminated: the byte after the table is no part.
        image[0x800 + dyn_names.size()] = 'X';
        auto name = [&](const char* n) { return static_cast<uint32_t>(names.find('\0' + std::string(n)) + 1); };
        auto dyn = [&](const char* n) { return static_cast<uint32_t>(dyn_names.find('\0' + std::string(n)) + 1); };
        const unsigned char func = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        auto* sym = reinterpret_cast<Elf64_Sym*>(&image[0x400]);
        sym[1] = {name("before"), func, 0, 1, 0x4010C0, 0x40};
        sym[2] = {name("alpha"), func, 0, 1, 0x401100, 0x40};
        sym[3] = {name("_ZN3bmk4betaEv"), ELF64_ST_INFO(STB_GLOBAL, STT_GNU_IFUNC), 0, 1, 0x401200, 0x10};
        // Nothing names 0x401300 in this table: an object, an undefined function, one
        // without size, one whose name lies past its string table, and one with no type.
        sym[4] = {name("data"), ELF64_ST_INFO(STB_GLOBAL, STT_OBJECT), 0, 1, 0x401300, 0x20};
        sym[5] = {name("undef"), func, 0, SHN_UNDEF, 0x401300, 0x20};
        sym[6] = {name("empty"), func, 0, 1, 0x401300, 0};
        sym[7] = {static_cast<uint32_t>(names.size()), func, 0, 1, 0x401300, 0x20};
        sym[8] = {name("notype"), ELF64_ST_INFO(STB_GLOBAL, STT_NOTYPE), 0, 1, 0x401300, 0x20};
        // Segment 2 starts with a function of one byte at address 0 and one right behind it.
        sym[9] = {name("zero"), func, 0, 1, 0, 1};
        sym[10] = {name("tail"), func, 0, 1, 0x7F0, 0x10};
        sym[11] = {name("one"), func, 0, 1, 1, 0xF};
        auto* dsym = reinterpret_cast<Elf64_Sym*>(&image[0x900]);
        dsym[1] = {dyn("shadow"), func, 0, 1, 0x401100, 0x40};
        dsym[2] = {dyn("dyn_data"), func, 0, 1, 0x401300, 0x20};
        dsym[3] = {dyn("last"), func, 0, 1, 0x401FF0, 0x10};
        // A symbol that names all of segment 1, in tables that must not be read: one whose
        // entries are not symbols by size and one whose string table is no section.
        auto* bad = reinterpret_cast<Elf64_Sym*>(&image[0xC00]);
        bad[0] = {name("wrong"), func, 0, 1, kLoad1, 0x1000};

        auto* sh = reinterpret_cast<Elf64_Shdr*>(&image[kShdrs]);
        sh[1] = {0, SHT_SYMTAB, 0, 0, 0xC00, sizeof(Elf64_Sym), 3, 0, 8, sizeof(Elf64_Sym) - 1};
        sh[2] = {0, SHT_SYMTAB, 0, 0, 0xC00, sizeof(Elf64_Sym), 7, 0, 8, sizeof(Elf64_Sym)};
        sh[3] = {0, SHT_STRTAB, 0, 0, 0x200, names.size(), 0, 0, 1, 0};
        sh[4] = {0, SHT_SYMTAB, 0, 0, 0x400, 12 * sizeof(Elf64_Sym), 3, 0, 8, sizeof(Elf64_Sym)};
        sh[5] = {0, SHT_DYNSYM, 0, 0, 0x900, 4 * sizeof(Elf64_Sym), 6, 0, 8, sizeof(Elf64_Sym)};
        sh[6] = {0, SHT_STRTAB, 0, 0, 0x800, dyn_names.size(), 0, 0, 1, 0};
    }
    Elf64_Ehdr* header() { return reinterpret_cast<Elf64_Ehdr*>(image.data()); }

    // Writes the file and maps it; the region is 8 pages, the rest of it reserved.
    void map(const std::string& file) {
        path = file;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        region = static_cast<uint8_t*>(mmap(nullptr, 0x8000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(region, MAP_FAILED);
        ASSERT_NE(mmap(region, 0x1000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0), MAP_FAILED);
        ASSERT_NE(mmap(region + 0x3000, 0x2000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0x1000), MAP_FAILED);
        ::close(fd);
    }
    void unmap() {
        if (region) munmap(region, 0x8000);
        region = nullptr;
    }
    ~ElfFixture() { unmap(); }

    // The address where segment 1's `vaddr` is mapped, and segment 2's.
    uint64_t at_load1(uint64_t vaddr) const { return reinterpret_cast<uint64_t>(region) + 0x3000 + (vaddr - kLoad1); }
    uint64_t at_load2(uint64_t vaddr) const { return reinterpret_cast<uint64_t>(region) + 0x4000 + vaddr; }
    uint64_t base() const { return reinterpret_cast<uint64_t>(region); }

    std::string path;
    uint8_t* region = nullptr;
};

// How many mappings of the process show the file at `path`.
int diagtest_mappings_of(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) ++count;
    }
    return count;
}

Elf64_Shdr& shdr(ElfFixture& e, int index) {
    return reinterpret_cast<Elf64_Shdr*>(&e.image[ElfFixture::kShdrs])[index];
}

class CodeAddressElfTest : public CodeAddressTest {
protected:
    testkit::TempDir dir;
};

// Every address of the mapped module: its module offset counts from the mapping of file
// offset 0; the symbol is the function of the symbol table (before the dynamic one) whose
// range holds the address, or of the one before it for a return address.
TEST_F(CodeAddressElfTest, SymbolsComeFromTheLoadedSegmentsAndTheirTables) {
    ElfFixture elf;
    ASSERT_NO_FATAL_FAILURE(elf.map((dir / "libfixture.so.1").string()));
    resolver->refresh();
    const struct {
        uint64_t address;
        bool before;
        const char* symbol;
        uint64_t offset;
    } rows[] = {
        {elf.at_load1(0x401100), false, "alpha", 0},
        {elf.at_load1(0x40113F), false, "alpha", 0x3F},
        {elf.at_load1(0x401140), false, "", 0},
        {elf.at_load1(0x4010FF), false, "before", 0x3F},
        {elf.at_load1(0x401100), true, "before", 0x40},
        {elf.at_load1(0x401101), true, "alpha", 1},
        {elf.at_load1(0x401205), false, "bmk::beta", 5},
        {elf.at_load1(0x401300), false, "dyn_data", 0},
        {elf.at_load1(0x401FFF), false, "last", 0xF},
        // A return address at the segment's address 0 looks there (there is no byte before it),
        // one at address 1 at the byte before it, one at address 2 at address 1.
        {elf.at_load2(0), true, "zero", 0},
        {elf.at_load2(0), false, "zero", 0},
        {elf.at_load2(1), true, "zero", 1},
        {elf.at_load2(1), false, "one", 0},
        {elf.at_load2(2), true, "one", 1},
        {elf.at_load2(0x7FF), false, "tail", 0xF},
        {elf.at_load2(0x800), false, "", 0},      // past segment 2's bytes in the file
        {elf.base(), false, "", 0},               // the headers: in no segment
        {elf.base() + 0x10, false, "", 0},
        {elf.at_load1(ElfFixture::kLoad1), false, "", 0},  // the first byte of the second mapping
        {elf.base() + 0x4FFF, false, "", 0},      // the last byte of the second mapping
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.address - elf.base() << (row.before ? " before" : ""));
        std::memset(&where, 0x5A, sizeof where);
        resolver->describe(row.address, row.before, where);
        EXPECT_STREQ(where.module, "libfixture.so.1");
        EXPECT_EQ(where.module_offset, row.address - elf.base());
        EXPECT_STREQ(where.symbol, row.symbol);
        EXPECT_EQ(where.symbol_offset, row.offset);
    }
    // Just outside the module's two mappings: the reserved pages around them hold no file.
    for (const uint64_t outside : {elf.base() + 0x1000, elf.base() + 0x2FFF, elf.base() + 0x5000}) {
        std::memset(&where, 0x5A, sizeof where);
        resolver->describe(outside, false, where);
        EXPECT_STREQ(where.module, "?");
        EXPECT_EQ(where.module_offset, 0u);
        EXPECT_STREQ(where.symbol, "");
        EXPECT_EQ(where.symbol_offset, 0u);
    }
    // Once unmapped and read again, the module is gone.
    const uint64_t alpha = elf.at_load1(0x401100);
    elf.unmap();
    resolver->refresh();
    resolver->describe(alpha, false, where);
    EXPECT_STREQ(where.module, "?");
    // Released, the resolver holds no mapping of the file either.
    resolver->release();
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("libfixture.so.1"), std::string::npos) << text;
}

// The load address is where the module's file offset 0 is mapped, also when that mapping
// lies above the code: not a mapping of another offset of the file, nor the offset-0
// mapping of a file whose path starts with the module's or has its length. The image
// read for one of those is not taken for the module's.
TEST_F(CodeAddressElfTest, TheLoadAddressIsTheMappingOfFileOffsetZero) {
    ElfFixture longer;
    std::replace(longer.image.begin(), longer.image.begin() + 0x300, 'a', 'o');  // "alpha" -> "olpho"
    ElfFixture same_length = longer;
    ElfFixture elf;
    auto write = [](const ElfFixture& e, const std::string& file) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(e.image.data()), e.image.size());
        return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    };
    const int fds[] = {write(longer, (dir / "libfixture.so.1x").string()),
                       write(same_length, (dir / "libfixture.so.2").string()),
                       write(elf, (dir / "libfixture.so.1").string()),
                       write(elf, (dir / "libfixture.so.3").string())};
    for (const int fd : fds) ASSERT_GE(fd, 0);
    auto* region = static_cast<uint8_t*>(mmap(nullptr, 0x8000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    ASSERT_NE(mmap(region, 0x1000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fds[0], 0), MAP_FAILED);
    ASSERT_NE(mmap(region + 0x1000, 0x1000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fds[1], 0), MAP_FAILED);
    ASSERT_NE(mmap(region + 0x3000, 0x2000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fds[2], 0x1000), MAP_FAILED);
    ASSERT_NE(mmap(region + 0x6000, 0x1000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fds[2], 0), MAP_FAILED);
    ASSERT_NE(mmap(region + 0x7000, 0x1000, PROT_READ, MAP_PRIVATE | MAP_FIXED, fds[3], 0x1000), MAP_FAILED);
    for (const int fd : fds) ::close(fd);
    resolver->refresh();

    resolver->describe(reinterpret_cast<uint64_t>(region) + 0x10, false, where);
    EXPECT_STREQ(where.module, "libfixture.so.1x");
    EXPECT_EQ(where.module_offset, 0x10u);
    const uint64_t alpha = reinterpret_cast<uint64_t>(region) + 0x3100;
    resolver->describe(alpha, false, where);
    EXPECT_STREQ(where.module, "libfixture.so.1");
    EXPECT_EQ(where.module_offset, alpha - (reinterpret_cast<uint64_t>(region) + 0x6000));
    EXPECT_STREQ(where.symbol, "alpha");
    resolver->describe(reinterpret_cast<uint64_t>(region) + 0x1010, false, where);
    EXPECT_STREQ(where.module, "libfixture.so.2");
    resolver->describe(alpha, false, where);
    EXPECT_STREQ(where.symbol, "alpha");
    // A module with no mapping of offset 0 counts from where offset 0 would lie.
    resolver->describe(reinterpret_cast<uint64_t>(region) + 0x7100, false, where);
    EXPECT_STREQ(where.module, "libfixture.so.3");
    EXPECT_EQ(where.module_offset, 0x1100u);
    EXPECT_STREQ(where.symbol, "alpha");
    munmap(region, 0x8000);
}

// The module is named by the last part of its path, also when the path has one slash only
// (a memory file's); such a name opens no file and so names no symbol.
TEST_F(CodeAddressTest, AModuleIsNamedByThePartAfterItsLastSlash) {
    const int fd = ::memfd_create("bmk-fixture", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(page, MAP_FAILED);
    resolver->refresh();
    resolver->describe(reinterpret_cast<uint64_t>(page) + 0x20, false, where);
    munmap(page, 4096);
    EXPECT_STREQ(where.module, "memfd:bmk-fixture (deleted)");
    EXPECT_EQ(where.module_offset, 0x20u);
    EXPECT_STREQ(where.symbol, "");
}

// A process may run with its standard input closed: the mappings and the module file are
// then read through descriptor 0.
TEST_F(CodeAddressElfTest, FilesAreReadThroughDescriptorZeroToo) {
    ElfFixture elf;
    ASSERT_NO_FATAL_FAILURE(elf.map((dir / "libfixture.so.1").string()));
    std::optional<testkit::StandardInputClosed> closed(std::in_place);
    resolver->refresh();  // the mappings through descriptor 0
    resolver->describe(elf.at_load1(0x401101), false, where);
    const std::string module_first = where.module;
    const std::string symbol_first = where.symbol;
    resolver->release();
    resolver->refresh();
    std::memset(&where, 0x5A, sizeof where);
    resolver->describe(elf.at_load1(0x401101), false, where);  // the module file through descriptor 0
    closed.reset();
    EXPECT_EQ(module_first, "libfixture.so.1");
    EXPECT_EQ(symbol_first, "alpha");
    EXPECT_STREQ(where.module, "libfixture.so.1");
    EXPECT_STREQ(where.symbol, "alpha");
    EXPECT_EQ(where.symbol_offset, 1u);
}

// A module file too short for an ELF header (cut after the module was mapped) names its
// module and no symbol; one that holds a whole header and nothing else is read as an image
// (the resolver maps it) that names nothing.
TEST_F(CodeAddressElfTest, AModuleFileShorterThanAnElfHeaderIsNotRead) {
    for (const size_t length : {size_t{16}, sizeof(Elf64_Ehdr) - 1, sizeof(Elf64_Ehdr)}) {
        SCOPED_TRACE(length);
        ElfFixture elf;
        const std::string path = (dir / ("libshort" + std::to_string(length))).string();
        ASSERT_NO_FATAL_FAILURE(elf.map(path));
        std::filesystem::resize_file(path, length);
        resolver->release();
        resolver->refresh();
        const int mapped_before = diagtest_mappings_of(path);
        std::memset(&where, 0x5A, sizeof where);
        resolver->describe(elf.at_load1(0x401101), false, where);
        EXPECT_EQ(std::string(where.module), "libshort" + std::to_string(length));
        EXPECT_STREQ(where.symbol, "");
        EXPECT_EQ(where.symbol_offset, 0u);
        EXPECT_EQ(diagtest_mappings_of(path), mapped_before + (length == sizeof(Elf64_Ehdr) ? 1 : 0));
    }
}

// The resolver keeps the path of the module it reads symbols from in 512 bytes: a module
// whose path has 511 characters names its symbols, one of 512 only its module.
TEST_F(CodeAddressElfTest, ModulePathsOfUpTo511CharactersAreRead) {
    for (const size_t length : {size_t{511}, size_t{512}}) {
        SCOPED_TRACE(length);
        // Folders of 100 characters, then a file name that makes the path `length` long.
        std::filesystem::path folder = dir.path() / std::to_string(length);
        while (folder.string().size() + 1 + 100 + 1 + 20 <= length) folder /= std::string(100, 'd');
        std::filesystem::create_directories(folder);
        const std::string name = std::string(length - folder.string().size() - 1, 'm');
        const std::string path = (folder / name).string();
        ASSERT_EQ(path.size(), length);
        ElfFixture elf;
        ASSERT_NO_FATAL_FAILURE(elf.map(path));
        // How many mappings of the process show the module's file.
        auto mappings_of_file = [&path] {
            std::ifstream maps("/proc/self/maps");
            int count = 0;
            for (std::string line; std::getline(maps, line);) {
                if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
                    ++count;
                }
            }
            return count;
        };
        const int mapped_before = mappings_of_file();
        resolver->refresh();
        std::memset(&where, 0x5A, sizeof where);
        resolver->describe(elf.at_load1(0x401101), false, where);
        EXPECT_STREQ(where.module, name.c_str());
        EXPECT_EQ(where.module_offset, elf.at_load1(0x401101) - elf.base());
        EXPECT_STREQ(where.symbol, length == 511 ? "alpha" : "");
        EXPECT_EQ(where.symbol_offset, length == 511 ? 1u : 0u);
        // A path that does not fit is not opened at all: the resolver maps nothing of it.
        if (length == 512) {
            EXPECT_EQ(mappings_of_file(), mapped_before);
        }
    }
}

// A file that is no 64-bit ELF image, or whose header tables do not have the sizes of
// ELF's entries or do not fit the file, names its module but no symbol.
TEST_F(CodeAddressElfTest, ModulesWithoutUsableTablesHaveNoSymbols) {
    const struct {
        const char* name;
        std::function<void(ElfFixture&)> spoil;
        const char* symbol;
    } rows[] = {
        {"intact", [](ElfFixture&) {}, "alpha"},
        {"magic", [](ElfFixture& e) { e.header()->e_ident[EI_MAG3] = 'G'; }, ""},
        {"class", [](ElfFixture& e) { e.header()->e_ident[EI_CLASS] = ELFCLASS32; }, ""},
        {"phentsize", [](ElfFixture& e) { e.header()->e_phentsize = sizeof(Elf64_Phdr) + 1; }, ""},
        {"shentsize", [](ElfFixture& e) { e.header()->e_shentsize = sizeof(Elf64_Shdr) - 1; }, ""},
        {"shnum", [](ElfFixture& e) { e.header()->e_shnum = 8; }, ""},
        {"shoff", [](ElfFixture& e) { e.header()->e_shoff = ElfFixture::kFileSize + 1; }, ""},
        {"phoff", [](ElfFixture& e) { e.header()->e_phoff = ElfFixture::kFileSize - 2 * sizeof(Elf64_Phdr); }, ""},
        // A string table that runs one byte past the file takes its symbol table with it:
        // the dynamic table names the address then.
        {"strtab", [](ElfFixture& e) { shdr(e, 3).sh_size = ElfFixture::kFileSize - 0x200 + 1; }, "shadow"},
        {"strtabfit", [](ElfFixture& e) { shdr(e, 3).sh_size = ElfFixture::kFileSize - 0x200; }, "alpha"},
        // Tables far past the file (so far that reading them would fault), and tables that
        // run one byte past it: a table is only read when all of it lies in the file.
        {"shoffaway", [](ElfFixture& e) { e.header()->e_shoff = std::uint64_t{1} << 63; }, ""},
        {"phoffaway", [](ElfFixture& e) { e.header()->e_phoff = std::uint64_t{1} << 63; }, ""},
        {"symoffaway", [](ElfFixture& e) { shdr(e, 4).sh_offset = std::uint64_t{1} << 63; }, "shadow"},
        {"shoffcut", [](ElfFixture& e) {
             // The section table one byte later: its last byte (a zero) falls off the file.
             std::memmove(&e.image[ElfFixture::kShdrs + 1], &e.image[ElfFixture::kShdrs], 7 * sizeof(Elf64_Shdr) - 1);
             e.header()->e_shoff = ElfFixture::kShdrs + 1;
         }, ""},
        {"phoffcut", [](ElfFixture& e) {
             // The section table moved to the free end of page 0, the program headers to the
             // end of the file, their last byte (a zero) falling off it.
             std::memcpy(&e.image[0xD00], &e.image[ElfFixture::kShdrs], 7 * sizeof(Elf64_Shdr));
             e.header()->e_shoff = 0xD00;
             const size_t at = ElfFixture::kFileSize - 3 * sizeof(Elf64_Phdr) + 1;
             std::memcpy(&e.image[at], &e.image[0x40], 3 * sizeof(Elf64_Phdr) - 1);
             e.header()->e_phoff = at;
         }, ""},
        {"stroffaway", [](ElfFixture& e) { shdr(e, 3).sh_offset = std::uint64_t{1} << 63; }, "shadow"},
        // The symbol table is asked before the dynamic one wherever their sections lie.
        {"dynfirst", [](ElfFixture& e) { std::swap(shdr(e, 4), shdr(e, 5)); }, "alpha"},
        // The first section header is read like any other: the symbol table moved there
        // (its place left empty) still names the address.
        {"symzero", [](ElfFixture& e) { std::swap(shdr(e, 0), shdr(e, 4)); }, "alpha"},
        // Only the entries the header counts are read: of the program headers the note alone,
        // of the sections the first four (the symbol table comes after them), of the symbols
        // the first two (alpha comes after them; the dynamic table names the address then).
        {"phnum", [](ElfFixture& e) { e.header()->e_phnum = 1; }, ""},
        {"shnum4", [](ElfFixture& e) { e.header()->e_shnum = 4; }, ""},
        {"symcount", [](ElfFixture& e) { shdr(e, 4).sh_size = 2 * sizeof(Elf64_Sym); }, "shadow"},
        // A symbol table whose string table is the section just past the last one counted.
        {"linkend", [](ElfFixture& e) {
             e.header()->e_shnum = 4;
             shdr(e, 2).sh_link = 4;
             shdr(e, 4) = shdr(e, 3);
         }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ElfFixture elf;
        row.spoil(elf);
        // Names of one length: the resolver keeps the last image and must tell them apart.
        ASSERT_NO_FATAL_FAILURE(elf.map((dir / (std::string("mod-") + row.name + std::string(10 - std::strlen(row.name), '_'))).string()));
        resolver->refresh();
        resolver->describe(elf.at_load1(0x401100), false, where);
        EXPECT_EQ(std::string(where.module), std::string("mod-") + row.name + std::string(10 - std::strlen(row.name), '_'));
        EXPECT_STREQ(where.symbol, row.symbol);
    }
}

}  // namespace
