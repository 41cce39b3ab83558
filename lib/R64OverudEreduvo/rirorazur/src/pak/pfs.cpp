// Replacements of the console library's Controller Pak routines, on the Pak's files.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "dedara/controller_device.h"
#include "dedara/pak.h"
#include "dedara/rdram.h"

namespace dedara {

namespace fs = std::filesystem;

namespace {

// -1 until BMK_PFS_LOG is first looked at.
std::atomic<int> g_log_state{-1};

// A copy of one port's header, so that a free entry and the page total can be worked out from the
// same reading.
struct Entries {
    PakNoteEntry entry[kPakNotes];
};

Entries read_entries(int port) {
    Entries e;
    // The result can be ignored: an entry that cannot be read is left at its default value.
    for (int i = 0; i < kPakNotes; ++i) pak_read_header_entry(port, i, e.entry[i]);
    return e;
}

// Rounds per note, not over the total: two notes of 1 byte take two pages.
uint32_t pages_in_use(const Entries& e) {
    uint32_t pages = 0;
    for (const PakNoteEntry& n : e.entry)
        if (n.in_use()) pages += pak_pages_of(n.size);
    return pages;
}

bool valid_port(int port) { return port >= 0 && port < kPakPorts; }

// The port a routine works on: the channel word of the game's Pak record.
int port_of(const uint8_t* rdram, int64_t record) { return lw(rdram, record + 8); }

// name must have room for 16 bytes and ext for 4; neither is terminated.
void read_identity(const uint8_t* rdram, int64_t name_addr, int64_t ext_addr, uint8_t* name, uint8_t* ext) {
    rdram_read_bytes(rdram, name_addr, name, 16);
    rdram_read_bytes(rdram, ext_addr, ext, 4);
}

// The first four arguments travel in registers and the rest lie on the game's stack from sp +
// 0x10, so slot 2 is at sp + 0x18.
int64_t stack_arg(const uint8_t* rdram, const DedaraContext* ctx, int slot) { return lw(rdram, ctx->sp + 0x10 + 4 * slot); }

// Whether every byte of [addr, addr + count) lands in the writable part of RDRAM. The
// writable size is a whole number of 4 KiB pages and a page is never split by the
// mapping, so one look per page answers for all its bytes.
bool buffer_in_rdram(int64_t addr, uint32_t count) {
    // Refusing oversized counts first also bounds the number of pages the loop visits.
    if (count > kRdramWritableSize) return false;
    // Drops the sign extension, so that the end can be checked against the 32-bit limit.
    uint64_t a = static_cast<uint32_t>(addr);
    const uint64_t end = a + count;
    if (end > 0x100000000ull) return false;  // wraps round the 32-bit address space
    while (a < end) {
        if (rdram_offset(static_cast<int64_t>(a), 0) >= kRdramWritableSize) return false;
        // Moves to the start of the next page: 32 bytes from 0x80000FF0 look at that address and
        // at 0x80001000, then stop. A count of 0 looks at none and passes.
        a = (a | 0xFFFu) + 1;
    }
    return true;
}

}  // namespace

bool pfs_log_enabled() {
    int state = g_log_state.load();
    if (state < 0) {
        // Only the variable's presence counts, so even a value of 0 turns the log on. The answer
        // is kept until reset_pak_for_tests.
        state = std::getenv("BMK_PFS_LOG") ? 1 : 0;
        g_log_state.store(state);
    }
    return state == 1;
}

void reset_pak_for_tests() { g_log_state.store(-1); }

// Checks the controller, then the accessory, then the port range, and writes the game's record
// only when all three pass. A refused call leaves the record as it was.
int32_t pfs_init(uint8_t* rdram, uint32_t queue, uint32_t record, int32_t channel) {
    const uint64_t info = get_controller_device_info(channel);
    const uint32_t device = static_cast<uint32_t>(info);
    const uint32_t accessory = static_cast<uint32_t>(info >> 32);
    if (device != kDeviceController) return kPfsNoController;
    if (accessory == 0) return kPfsNoPak;
    if (accessory != kAccessoryControllerPak) return kPfsOtherAccessory;
    if (!valid_port(channel)) return kPfsNoController;
    // Makes the header if there is none, since later entry writes go into an existing file.
    pak_prepare_port(channel);

    // Sign-extended to match the form an address has in a 64-bit register.
    const int64_t r = static_cast<int32_t>(record);
    sw(rdram, r + 0, 1);
    sw(rdram, r + 4, queue);
    // port_of reads this word back in the later calls, so those depend on a record filled here.
    sw(rdram, r + 8, static_cast<uint32_t>(channel));
    // Clears the sixteen words at offsets 12 to 72.
    for (int off = 12; off < 76; off += 4) sw(rdram, r + off, 0);
    sw(rdram, r + 76, 0);
    sw(rdram, r + 80, 16);
    sw(rdram, r + 84, 8);
    sw(rdram, r + 88, 16);
    sw(rdram, r + 92, 24);
    sw(rdram, r + 96, 5);
    sh(rdram, r + 100, 0x0100);
    return kPfsOk;
}

// Reserves the lowest free entry and then makes its data file. note is set only on success.
// Existing notes are not searched for the same identity.
int32_t pfs_allocate_file(int port, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext,
                          uint32_t size, int32_t& note) {
    if (company == 0 || game == 0 || !valid_port(port)) return kPfsFailed;
    const Entries e = read_entries(port);
    int free_entry = -1;
    for (int i = 0; i < kPakNotes && free_entry < 0; ++i)
        if (!e.entry[i].in_use()) free_entry = i;
    if (free_entry < 0) return kPfsNoFreeEntry;
    // Filling the Pak exactly is allowed: with 3 pages left, a 3-page note fits and a 4-page one
    // does not. The 64-bit sum keeps a huge size from wrapping past the test.
    if (uint64_t{pages_in_use(e)} + pak_pages_of(size) > kPakPages) return kPfsNoFreePages;

    PakNoteEntry entry;
    entry.size = size;
    entry.game_code = game;
    entry.company_code = company;
    std::copy_n(ext, 4, entry.extension);
    std::copy_n(name, 16, entry.name);
    if (!pak_write_header_entry(port, free_entry, entry)) return kPfsFailed;
    if (!pak_create_note_file(port, free_entry, size)) {
        pak_write_header_entry(port, free_entry, PakNoteEntry{});  // no entry without its file
        return kPfsFailed;
    }
    note = free_entry;
    return kPfsOk;
}

int32_t pfs_find_file(int port, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext,
                      int32_t& note) {
    // A header fresh from pak_prepare_port is all zeros, so its unused entries decode with both
    // codes 0. Refusing 0 keeps a search from matching one of them.
    if (company == 0 || game == 0 || !valid_port(port)) return kPfsFailed;
    for (int i = 0; i < kPakNotes; ++i) {
        PakNoteEntry entry;
        pak_read_header_entry(port, i, entry);
        // If several notes share an identity, the lowest index is found.
        if (entry.same_note(company, game, ext, name)) {
            note = i;
            return kPfsOk;
        }
    }
    return kPfsFailed;
}

int32_t pfs_delete_file(int port, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext) {
    int32_t note = -1;
    if (pfs_find_file(port, company, game, name, ext, note) != kPfsOk) return kPfsFailed;
    // The entry goes first, so if the file then cannot be removed the call fails although the
    // entry is already cleared.
    if (!pak_write_header_entry(port, note, PakNoteEntry{})) return kPfsFailed;
    std::error_code ec;
    fs::remove(pak_note_file_path(port, note), ec);
    // Removing a file that is already gone sets no error, so that still counts as deleted.
    return ec ? kPfsFailed : kPfsOk;
}

// Moves data between a note file and game memory through a host buffer. The game buffer is checked
// before anything else can write to it, because even a failed read fills it. The note's existence
// is judged by its file, not by its header entry.
int32_t pfs_read_write_file(uint8_t* rdram, int port, int32_t note, uint8_t mode, int32_t offset, int32_t count,
                            uint32_t buffer) {
    // A negative count has no bounce buffer, and a buffer that would reach past RDRAM is
    // neither read nor written: the address and count come from game data unchecked, so
    // such a request answers 5 and touches nothing.
    if (count < 0) return kPfsFailed;
    const int64_t addr = static_cast<int32_t>(buffer);
    // Other modes transfer nothing, so their buffer address is not checked.
    if ((mode == 0 || mode == 1) && !buffer_in_rdram(addr, static_cast<uint32_t>(count))) return kPfsFailed;

    std::vector<uint8_t> bounce(static_cast<std::size_t>(count), 0);
    // In write mode this leaves game memory alone and only returns the error.
    const auto fail = [&] {
        // A failed read still hands the game the zero-filled bounce buffer.
        if (mode == 0 && count) rdram_write_bytes(rdram, addr, bounce.data(), static_cast<uint32_t>(count));
        return kPfsFailed;
    };
    if (!valid_port(port) || note < 0 || note >= kPakNotes || offset < 0) return fail();
    // Transfers work in blocks of 32 bytes: offset 32 with count 64 passes, count 48 does not. A
    // count of 0 passes as well.
    if (offset % 32 != 0 || count % 32 != 0) return fail();
    std::error_code ec;
    const fs::path path = pak_note_file_path(port, note);
    if (!fs::is_regular_file(path, ec)) return fail();
    const uintmax_t size = fs::file_size(path, ec);
    // The range has to lie within the file as it is, so a write cannot lengthen a note. In a
    // 256-byte file, offset 224 with count 32 just fits. Both values are known to be non-negative
    // here, and the wide type keeps the sum from overflowing.
    if (ec || size < static_cast<uintmax_t>(offset) + static_cast<uintmax_t>(count)) return fail();

    if (mode == 1) {
        // Game memory is copied out first, so the file write works on host memory alone.
        if (count) rdram_read_bytes(rdram, addr, bounce.data(), static_cast<uint32_t>(count));
        return pak_write_note(port, note, static_cast<uint32_t>(offset), bounce.data(), static_cast<uint32_t>(count))
                   ? kPfsOk
                   : kPfsFailed;
    }
    if (mode != 0) return kPfsOk;  // neither read nor write: nothing to transfer
    const bool read =
        pak_read_note(port, note, static_cast<uint32_t>(offset), bounce.data(), static_cast<uint32_t>(count));
    // The game's buffer gets the bounce buffer whatever the read did: what was read, zeros past it.
    if (count) rdram_write_bytes(rdram, addr, bounce.data(), static_cast<uint32_t>(count));
    return read ? kPfsOk : kPfsFailed;
}

int32_t pfs_file_state(int port, int32_t note, PakNoteEntry& out) {
    if (!valid_port(port) || note < 0 || note >= kPakNotes) return kPfsFailed;
    std::error_code ec;
    // A note exists if its data file does; the header only supplies the details. If the entry
    // cannot be read, out holds default values and the call still succeeds.
    if (!fs::exists(pak_note_file_path(port, note), ec)) return kPfsFailed;
    pak_read_header_entry(port, note, out);
    return kPfsOk;
}

int32_t pfs_free_bytes(int port) {
    // An invalid port counts as full and so reports 0 bytes free.
    const uint32_t used = valid_port(port) ? pages_in_use(read_entries(port)) : kPakPages;
    // The comparison keeps the unsigned subtraction from wrapping when the header claims more
    // pages than the Pak has.
    return static_cast<int32_t>((used >= kPakPages ? 0 : kPakPages - used) * kPakPageSize);
}

int32_t pfs_file_count(int port) {
    if (!valid_port(port)) return 0;
    const Entries e = read_entries(port);
    int32_t n = 0;
    for (const PakNoteEntry& entry : e.entry) n += entry.in_use() ? 1 : 0;
    return n;
}

// Takes the channel from a register, unlike the calls below that use port_of, because the record
// is only filled by this call.
void osPfsInit_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t channel = static_cast<int32_t>(ctx->a2);
    const int32_t result =
        pfs_init(rdram, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), channel);
    if (pfs_log_enabled()) std::fprintf(stderr, "[pfs] osPfsInit(channel %d) -> %d\n", channel, result);
    ctx->v0 = result;
}

void pfs_noop_dedara(uint8_t* /*rdram*/, DedaraContext* ctx) { ctx->v0 = 0; }

// Company, game and name address come in a1 to a3; the extension address, the size and the address
// for the note number follow on the stack.
void osPfsAllocateFile_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const int port = port_of(rdram, ctx->a0);
    uint8_t name[16], ext[4];
    read_identity(rdram, ctx->a3, stack_arg(rdram, ctx, 0), name, ext);
    const uint32_t size = static_cast<uint32_t>(stack_arg(rdram, ctx, 1));
    int32_t note = -1;
    // The company code is cut to 16 bits before the check for 0, so 0x10000 is refused as 0.
    const int32_t result = pfs_allocate_file(port, static_cast<uint16_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                                             name, ext, size, note);
    // Written only on success; after a failure the game's word keeps its old value.
    if (result == kPfsOk) sw(rdram, stack_arg(rdram, ctx, 2), static_cast<uint32_t>(note));
    if (pfs_log_enabled())
        std::fprintf(stderr, "[pfs] osPfsAllocateFile(channel %d, %d bytes) -> %d\n", port,
                     static_cast<int32_t>(size), result);
    ctx->v0 = result;
}

void osPfsFindFile_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const int port = port_of(rdram, ctx->a0);
    uint8_t name[16], ext[4];
    read_identity(rdram, ctx->a3, stack_arg(rdram, ctx, 0), name, ext);
    int32_t note = -1;
    const int32_t result =
        pfs_find_file(port, static_cast<uint16_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), name, ext, note);
    // The result address is in slot 1 here, since this call has no size argument before it.
    if (result == kPfsOk) sw(rdram, stack_arg(rdram, ctx, 1), static_cast<uint32_t>(note));
    if (pfs_log_enabled()) std::fprintf(stderr, "[pfs] osPfsFindFile(channel %d) -> %d\n", port, result);
    ctx->v0 = result;
}

void osPfsDeleteFile_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const int port = port_of(rdram, ctx->a0);
    uint8_t name[16], ext[4];
    read_identity(rdram, ctx->a3, stack_arg(rdram, ctx, 0), name, ext);
    const int32_t result =
        pfs_delete_file(port, static_cast<uint16_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), name, ext);
    if (pfs_log_enabled()) std::fprintf(stderr, "[pfs] osPfsDeleteFile(channel %d) -> %d\n", port, result);
    ctx->v0 = result;
}

// Note, mode and offset arrive in a1 to a3, the byte count and buffer address on the stack. The
// signed casts let negative values reach the checks in pfs_read_write_file.
void osPfsReadWriteFile_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const int port = port_of(rdram, ctx->a0);
    const int32_t note = static_cast<int32_t>(ctx->a1);
    const uint8_t mode = static_cast<uint8_t>(ctx->a2);
    const int32_t offset = static_cast<int32_t>(ctx->a3);
    const int32_t count = static_cast<int32_t>(stack_arg(rdram, ctx, 0));
    const uint32_t buffer = static_cast<uint32_t>(stack_arg(rdram, ctx, 1));
    const int32_t result = pfs_read_write_file(rdram, port, note, mode, offset, count, buffer);
    if (pfs_log_enabled())
        std::fprintf(stderr, "[pfs] osPfsReadWriteFile(channel %d, file %d, %s, offset %d, %d bytes) -> %d\n", port,
                     note, mode != 0 ? "write" : "read", offset, count, result);
    ctx->v0 = result;
}

void pfs_file_state_dedara(uint8_t* rdram, DedaraContext* ctx) {
    PakNoteEntry entry;
    const int32_t result = pfs_file_state(port_of(rdram, ctx->a0), static_cast<int32_t>(ctx->a1), entry);
    if (result == kPfsOk) {
        // The field offsets match those of the header file, but the numbers go through the RDRAM
        // helpers instead of being stored low byte first. Bytes 30 and 31 are not written, and a
        // failed call leaves the whole record alone.
        const int64_t r = ctx->a2;
        sw(rdram, r + 0, entry.size);
        sw(rdram, r + 4, entry.game_code);
        sh(rdram, r + 8, entry.company_code);
        rdram_write_bytes(rdram, r + 10, entry.extension, 4);
        rdram_write_bytes(rdram, r + 14, entry.name, 16);
    }
    ctx->v0 = result;
}

void pfs_free_bytes_dedara(uint8_t* rdram, DedaraContext* ctx) {
    // The call itself reports success even for an invalid port, which shows only as 0 bytes free.
    sw(rdram, ctx->a1, static_cast<uint32_t>(pfs_free_bytes(port_of(rdram, ctx->a0))));
    ctx->v0 = 0;
}

void pfs_file_count_dedara(uint8_t* rdram, DedaraContext* ctx) {
    // The first result is the fixed number of entries, the second how many of them are in use.
    sw(rdram, ctx->a1, kPakNotes);
    sw(rdram, ctx->a2, static_cast<uint32_t>(pfs_file_count(port_of(rdram, ctx->a0))));
    ctx->v0 = 0;
}

}  // namespace dedara
