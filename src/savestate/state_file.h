#pragma once
// The captured machine (`State`) and its ".bmkstate" file: serialising, reading and the
// checks that a file from outside must pass before any of it reaches the runtime.
//
// File layout, little-endian, no gaps: "BMKSTATE", version 1, register-record size 544,
// RDRAM size 0x800000, the RDRAM image (host word order), idle thread record, run-queue
// head, 96-byte events block, TLB count and 20-byte records, loaded-section count and
// {position, RAM address} pairs, overlay count and {RAM start, size, name length, name}
// records, count-generator state, thread count and per thread {record, entry, argument,
// started, 544-byte register record, chain length, {call site, target} pairs}, then the
// digest trailer: the marker "BMKXXH64" and the XXH3-64 of every byte before the digest
// (marker included). A reader that knows no trailer takes it for trailing bytes; a file
// without one (an older writer's) is read as before.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dedara/resume.h"
#include "dedara/tlb.h"

namespace bmk::savestate {

inline constexpr char kMagic[8] = {'B', 'M', 'K', 'S', 'T', 'A', 'T', 'E'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kContextSize = 544;
inline constexpr uint32_t kRdramSize = 0x800000;
inline constexpr uint32_t kMaxThreads = 64;
inline constexpr uint32_t kMaxChain = dedara::kMaxCallSites;
// Magic, version, register-record size and RDRAM size.
inline constexpr std::size_t kStateHeaderSize = 20;
// No state file is larger: the RAM image, 64 threads with full chains and the TLB take
// less than 200 KiB beside it, and 8 MiB more leaves room for sections and overlays far
// beyond what the game loads.
inline constexpr uint64_t kMaxStateFileSize = kRdramSize + (8u << 20);
inline constexpr uint32_t kTlbEntries = dedara::kTlbEntryCount;
inline constexpr std::size_t kEventsWords = 24;  // 96 bytes
inline constexpr char kDigestMarker[8] = {'B', 'M', 'K', 'X', 'X', 'H', '6', '4'};
inline constexpr std::size_t kDigestTrailerSize = sizeof kDigestMarker + 8;

// The VI and event state of the OS layer, as u32 words: the four event-pair queues (SP,
// DP, AI, SI), their four messages, the current VI state index, the field index, then
// two VI state records of seven words (mode, framebuffer, mq, msg, features, control,
// retrace count). A mode is an N64 address, 1 for the default record or 0 for none.
using EventsBlock = std::array<uint32_t, kEventsWords>;
inline constexpr std::size_t kEventQueues = 0;
inline constexpr std::size_t kViStates = 10;
inline constexpr std::size_t kViStateWords = 7;
inline constexpr std::size_t kViMode = 0;
inline constexpr std::size_t kViMq = 2;

struct SavedSection {
    uint32_t position;  // slot in the section table
    uint32_t ram;
};

struct SavedOverlay {
    uint32_t ram_start;
    uint32_t size;
    std::string name;
};

struct SavedThread {
    uint32_t thread = 0;  // N64 address of its record
    uint32_t entry = 0;
    uint32_t argument = 0;
    uint32_t started = 0;
    std::array<uint8_t, kContextSize> context{};  // DedaraContext image (zero when not started)
    std::vector<dedara::CallSiteEntry> chain;    // outermost first
};

struct State {
    std::vector<uint8_t> rdram;  // kRdramSize bytes
    uint32_t idle_thread = 0;
    uint32_t run_queue_head = 0;
    EventsBlock events{};
    std::vector<dedara::TlbSnapshotRecord> tlb;
    std::vector<SavedSection> sections;
    std::vector<SavedOverlay> overlays;
    uint32_t count_generator = 0;
    std::vector<SavedThread> threads;
};

// The file image of a state, digest trailer included.
std::vector<uint8_t> serialize_state(const State& state);

// Reads a file image. On failure returns null and sets `error` to "not a save state",
// "save state version differs", "save state from a different build", "bad RDRAM size",
// "truncated save state" (any field past the end, more than 64 threads, a chain over
// 256 entries; counts are checked against the remaining bytes before anything is
// reserved for them) or "corrupt save state: ..." for a digest that doesn't match the
// bytes or a trailer that is cut, misplaced or followed by more bytes. Other trailing
// bytes after the last thread are ignored.
std::shared_ptr<State> parse_state(std::span<const uint8_t> file, std::string& error);

// Checks the fields of a parsed state that become host pointers, indexes or loop
// bounds: thread records, queues and VI modes inside console RAM (among the queues the
// one each started thread is blocked on, in its saved a0, and the reply queue of each
// task the scheduler holds or has queued), TLB entries, overlay ranges, started flags and
// chains. Returns "" or the reason.
std::string validate_state(const State& state);

// Checks a state against the running program: every section position exists, and every
// thread entry and recorded indirect-call target names a translated function once the
// state's sections are loaded (looked up in an index of those sections' functions, built
// once per section however often the state lists it). Returns "" or the reason.
std::string check_state_against_runtime(const State& state);

// Reads, parses and checks a file: "can't open " + path, or one of the errors above.
std::shared_ptr<State> read_state_file(const std::filesystem::path& path, std::string& error);

// Writes the file through the backup writer (the previous file is kept as ".bak"), its
// folder made first. On failure `failure` (when given) names what failed and why, as the end of
// "couldn't write ": "<path>.bak (Is a directory)", "<path> (it is read-only)",
// "<path>: the folder <folder> could not be made (<reason>)".
bool write_state_file(const std::filesystem::path& path, const State& state, std::string* failure = nullptr);

}  // namespace bmk::savestate
