#include "savestate/state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "dedara/backup_writer.h"
#include "dedara/sections.h"
#include "platform/input_file.h"

namespace bmk::savestate {

namespace {

constexpr uint32_t kRamStart = 0x80000000u;
constexpr uint32_t kRamEnd = kRamStart + kRdramSize;
constexpr uint32_t kThreadRecordSize = 0x30;  // the OS layer's thread record
constexpr uint32_t kQueueRecordSize = 0x18;   // a message queue record
constexpr uint32_t kViModeRecordSize = 0x50;  // a VI mode record
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kTlbMaxHalfSize = 0x1000000;
constexpr uint32_t kTlbPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kDefaultViMode = 1;

// --- writing ---------------------------------------------------------------------------

class Writer {
public:
    explicit Writer(std::size_t reserve) { out_.reserve(reserve); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// --- reading ---------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    std::size_t left() const { return data_.size() - pos_; }
    bool u32(uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    // The next `size` bytes as they stand in the file, passed over.
    bool view(std::span<const uint8_t>& out, std::size_t size) {
        if (left() < size) return false;
        out = data_.subspan(pos_, size);
        pos_ += size;
        return true;
    }
    bool bytes(void* out, std::size_t size) {
        if (left() < size) return false;
        std::memcpy(out, data_.data() + pos_, size);
        pos_ += size;
        return true;
    }
    // Room for `count` records of at least `each` bytes.
    bool room_for(uint64_t count, uint64_t each) const { return count * each <= left(); }

private:
    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
};

bool read_header_word(std::span<const uint8_t> file, std::size_t offset, uint32_t& v) {
    if (file.size() < offset + 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(file[offset + i]) << (8 * i);
    return true;
}

bool parse_body(Reader& in, State& s) {
    // The RAM image is copied only once everything after it has been read, so a damaged
    // file is refused without copying 8 MiB first.
    std::span<const uint8_t> ram;
    if (!in.view(ram, kRdramSize)) return false;
    if (!in.u32(s.idle_thread) || !in.u32(s.run_queue_head)) return false;
    for (uint32_t& w : s.events) {
        if (!in.u32(w)) return false;
    }

    uint32_t tlb_count = 0;
    if (!in.u32(tlb_count) || !in.room_for(tlb_count, sizeof(dedara::TlbSnapshotRecord))) return false;
    s.tlb.resize(tlb_count);
    for (auto& e : s.tlb) {
        if (!in.u32(e.valid) || !in.u32(e.virtual_address) || !in.u32(e.half_size) || !in.u32(e.even_physical) ||
            !in.u32(e.odd_physical)) {
            return false;
        }
    }

    uint32_t section_count = 0;
    if (!in.u32(section_count) || !in.room_for(section_count, 8)) return false;
    s.sections.resize(section_count);
    for (auto& sec : s.sections) {
        if (!in.u32(sec.position) || !in.u32(sec.ram)) return false;
    }

    uint32_t overlay_count = 0;
    if (!in.u32(overlay_count) || !in.room_for(overlay_count, 12)) return false;
    s.overlays.resize(overlay_count);
    for (auto& o : s.overlays) {
        uint32_t length = 0;
        if (!in.u32(o.ram_start) || !in.u32(o.size) || !in.u32(length) || !in.room_for(length, 1)) return false;
        o.name.resize(length);
        if (!in.bytes(o.name.data(), length)) return false;
    }

    if (!in.u32(s.count_generator)) return false;

    uint32_t thread_count = 0;
    if (!in.u32(thread_count) || thread_count > kMaxThreads) return false;
    if (!in.room_for(thread_count, 4 * 4 + kContextSize + 4)) return false;
    s.threads.resize(thread_count);
    for (auto& t : s.threads) {
        uint32_t chain = 0;
        if (!in.u32(t.thread) || !in.u32(t.entry) || !in.u32(t.argument) || !in.u32(t.started) ||
            !in.bytes(t.context.data(), kContextSize) || !in.u32(chain)) {
            return false;
        }
        if (chain > kMaxChain || !in.room_for(chain, 8)) return false;
        t.chain.resize(chain);
        for (auto& e : t.chain) {
            if (!in.u32(e.call_site) || !in.u32(e.target)) return false;
        }
    }
    s.rdram.assign(ram.begin(), ram.end());
    return true;
}

// --- checks ----------------------------------------------------------------------------

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// A record of `size` bytes at N64 address `address`, wholly inside console RAM.
bool in_ram(uint32_t address, uint32_t size) {
    return address >= kRamStart && static_cast<uint64_t>(address) + size <= kRamEnd;
}
bool aligned(uint32_t v, uint32_t to) { return (v & (to - 1)) == 0; }

// The host-order word at an N64 address inside the state's RAM image.
uint32_t ram_word(const State& s, uint32_t address) {
    uint32_t v = 0;
    std::memcpy(&v, s.rdram.data() + (address - kRamStart), sizeof v);
    return v;
}

bool good_tlb_page(uint32_t physical, uint32_t half_size) {
    if (physical == dedara::kTlbNoPage) return true;
    const uint32_t p = physical & kTlbPhysicalMask;
    return aligned(p, kPage) && static_cast<uint64_t>(p) + half_size <= kRdramSize;
}

std::string check_tlb(const State& s) {
    for (std::size_t i = 0; i < s.tlb.size() && i < kTlbEntries; ++i) {
        const dedara::TlbSnapshotRecord& e = s.tlb[i];
        bool good = e.valid <= 1;
        if (good && e.valid == 1) {
            good = aligned(e.half_size, kPage) && e.half_size <= kTlbMaxHalfSize && aligned(e.virtual_address, kPage) &&
                   good_tlb_page(e.even_physical, e.half_size) && good_tlb_page(e.odd_physical, e.half_size);
        }
        if (!good) return "bad TLB entry " + std::to_string(i);
    }
    return "";
}

std::string check_events(const State& s) {
    for (std::size_t i = 0; i < 4; ++i) {
        const uint32_t mq = s.events[kEventQueues + i];
        if (mq != 0 && !in_ram(mq, kQueueRecordSize)) return "bad event queue " + hex(mq);
    }
    for (std::size_t v = 0; v < 2; ++v) {
        const uint32_t mode = s.events[kViStates + v * kViStateWords + kViMode];
        const uint32_t mq = s.events[kViStates + v * kViStateWords + kViMq];
        if (mode != 0 && mode != kDefaultViMode && (!in_ram(mode, kViModeRecordSize) || !aligned(mode, 4))) {
            return "bad VI mode " + hex(mode);
        }
        if (mq != 0 && !in_ram(mq, kQueueRecordSize)) return "bad VI queue " + hex(mq);
    }
    return "";
}

std::string check_threads(const State& s) {
    if (!in_ram(s.idle_thread, kThreadRecordSize) || !aligned(s.idle_thread, 4)) {
        return "idle thread record " + hex(s.idle_thread) + " outside RAM";
    }
    if (s.run_queue_head != 0 && (!in_ram(s.run_queue_head, kThreadRecordSize) || !aligned(s.run_queue_head, 4))) {
        return "run queue head " + hex(s.run_queue_head) + " outside RAM";
    }
    std::set<uint32_t> seen{s.idle_thread};
    for (const SavedThread& t : s.threads) {
        if (!in_ram(t.thread, kThreadRecordSize) || !aligned(t.thread, 4)) {
            return "thread record " + hex(t.thread) + " outside RAM";
        }
        if (!seen.insert(t.thread).second) return "thread record " + hex(t.thread) + " saved twice";
        if (t.started > 1) return "thread " + hex(t.thread) + " has a bad started flag";
        if (t.started == 0 && !t.chain.empty()) return "thread " + hex(t.thread) + " has a call chain but never ran";
        if (t.started == 1 && t.chain.empty()) return "thread " + hex(t.thread) + " has no call chain";
        for (const dedara::CallSiteEntry& e : t.chain) {
            if (e.call_site == dedara::kNativeFrameSite) return "thread " + hex(t.thread) + " is in a native frame";
        }
    }
    // The running queue hands the turn to the threads it links: only the state's own.
    uint32_t runnable = s.run_queue_head;
    for (std::size_t n = 0; runnable != 0; ++n) {
        if (n > s.threads.size() || !seen.contains(runnable)) return "run queue links " + hex(runnable);
        runnable = ram_word(s, runnable);
    }
    return "";
}

std::string check_overlays(const State& s) {
    for (const SavedOverlay& o : s.overlays) {
        if (!in_ram(o.ram_start, o.size)) return "bad overlay range " + hex(o.ram_start);
    }
    for (const SavedSection& sec : s.sections) {
        if (!in_ram(sec.ram, 0)) return "bad section address " + hex(sec.ram);
    }
    return "";
}

// Whether section `sec` loaded at `ram` holds a function at `vram`.
bool section_has_function(const dedara::SectionTableEntry& sec, uint32_t ram, uint32_t vram) {
    if (vram < ram || vram - ram >= sec.size) return false;
    const uint32_t offset = vram - ram;
    return std::any_of(sec.funcs, sec.funcs + sec.num_funcs, [&](const dedara::FuncEntry& f) { return f.offset == offset; });
}

}  // namespace

std::vector<uint8_t> serialize_state(const State& s) {
    Writer out(kRdramSize + 4096 + s.threads.size() * (kContextSize + 64 + 8 * kMaxChain));
    out.bytes(kMagic, sizeof kMagic);
    out.u32(kVersion);
    out.u32(kContextSize);
    out.u32(kRdramSize);
    std::vector<uint8_t> ram = s.rdram;
    ram.resize(kRdramSize);
    out.bytes(ram.data(), ram.size());
    out.u32(s.idle_thread);
    out.u32(s.run_queue_head);
    for (uint32_t w : s.events) out.u32(w);
    out.u32(static_cast<uint32_t>(s.tlb.size()));
    for (const auto& e : s.tlb) {
        out.u32(e.valid);
        out.u32(e.virtual_address);
        out.u32(e.half_size);
        out.u32(e.even_physical);
        out.u32(e.odd_physical);
    }
    out.u32(static_cast<uint32_t>(s.sections.size()));
    for (const auto& sec : s.sections) {
        out.u32(sec.position);
        out.u32(sec.ram);
    }
    out.u32(static_cast<uint32_t>(s.overlays.size()));
    for (const auto& o : s.overlays) {
        out.u32(o.ram_start);
        out.u32(o.size);
        out.u32(static_cast<uint32_t>(o.name.size()));
        out.bytes(o.name.data(), o.name.size());
    }
    out.u32(s.count_generator);
    out.u32(static_cast<uint32_t>(s.threads.size()));
    for (const auto& t : s.threads) {
        out.u32(t.thread);
        out.u32(t.entry);
        out.u32(t.argument);
        out.u32(t.started);
        out.bytes(t.context.data(), t.context.size());
        out.u32(static_cast<uint32_t>(t.chain.size()));
        for (const auto& e : t.chain) {
            out.u32(e.call_site);
            out.u32(e.target);
        }
    }
    return out.take();
}

namespace {

bool check_header(std::span<const uint8_t> file, std::string& error) {
    uint32_t word = 0;
    if (file.size() < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a save state";
        return false;
    }
    if (!read_header_word(file, 8, word) || word != kVersion) {
        error = "save state version differs";
        return false;
    }
    if (!read_header_word(file, 12, word) || word != kContextSize) {
        error = "save state from a different build";
        return false;
    }
    if (!read_header_word(file, 16, word) || word != kRdramSize) {
        error = "bad RDRAM size";
        return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<State> parse_state(std::span<const uint8_t> file, std::string& error) {
    if (!check_header(file, error)) return nullptr;
    auto state = std::make_shared<State>();
    Reader in(file.subspan(20));
    if (!parse_body(in, *state)) {
        error = "truncated save state";
        return nullptr;
    }
    return state;
}

namespace {

// Reads a state file: its header first, so that a file that is not a state of this
// build (or is larger than any state) is refused before its body is read.
std::shared_ptr<State> read_and_parse(const std::filesystem::path& path, std::string& error) {
    // Only a regular file: a FIFO would hold the reader until something writes to it.
    if (const std::string reason = platform::special_file_reason(path); !reason.empty()) {
        error = "can't open " + path.string() + " (it " + reason + ")";
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "can't open " + path.string() + " (" + std::strerror(errno) + ")";
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0 || !in) {
        error = "can't read " + path.string();
        return nullptr;
    }
    std::vector<uint8_t> file(std::min<std::size_t>(static_cast<std::size_t>(size), kStateHeaderSize));
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (in.gcount() != static_cast<std::streamsize>(file.size())) {
        error = "can't read " + path.string();
        return nullptr;
    }
    if (!check_header(file, error)) return nullptr;
    if (static_cast<uint64_t>(size) > kMaxStateFileSize) {
        error = "larger than any save state (" + std::to_string(size) + " bytes)";
        return nullptr;
    }
    file.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(file.data() + kStateHeaderSize), size - static_cast<std::streamoff>(kStateHeaderSize));
    if (in.gcount() != size - static_cast<std::streamoff>(kStateHeaderSize)) {
        error = "can't read " + path.string();
        return nullptr;
    }
    return parse_state(file, error);
}

}  // namespace

std::string validate_state(const State& s) {
    if (s.rdram.size() != kRdramSize) return "bad RDRAM size";
    for (const auto& check : {check_threads, check_events, check_tlb, check_overlays}) {
        std::string reason = check(s);
        if (!reason.empty()) return "corrupt save state: " + reason;
    }
    return "";
}

std::string check_state_against_runtime(const State& s) {
    const std::size_t sections = dedara::get_num_code_sections();
    for (const SavedSection& sec : s.sections) {
        if (sec.position >= sections) {
            return "corrupt save state: bad section position " + std::to_string(sec.position);
        }
    }
    // The function map after the load: the state's sections, plus what is registered
    // outside the sections that are loaded now.
    auto resolvable = [&](uint32_t vram) {
        for (const SavedSection& sec : s.sections) {
            if (section_has_function(*dedara::get_code_section(sec.position), sec.ram, vram)) return true;
        }
        if (!dedara::find_function(vram)) return false;
        for (const dedara::LoadedSection& now : dedara::get_loaded_sections()) {
            const dedara::SectionTableEntry* sec = dedara::get_code_section(now.position);
            if (sec && section_has_function(*sec, static_cast<uint32_t>(now.loaded_ram), vram)) return false;
        }
        return true;
    };
    for (const SavedThread& t : s.threads) {
        if (!resolvable(t.entry)) return "save state from a different build: no function at " + hex(t.entry);
        for (const dedara::CallSiteEntry& e : t.chain) {
            if (e.target != 0 && !resolvable(e.target)) {
                return "save state from a different build: no function at " + hex(e.target);
            }
        }
    }
    return "";
}

std::shared_ptr<State> read_state_file(const std::filesystem::path& path, std::string& error) {
    auto state = read_and_parse(path, error);
    if (!state) return nullptr;
    error = validate_state(*state);
    if (error.empty()) error = check_state_against_runtime(*state);
    if (!error.empty()) return nullptr;
    return state;
}

bool write_state_file(const std::filesystem::path& path, const State& state) {
    const std::vector<uint8_t> image = serialize_state(state);
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    // An old file larger than any state the reader takes is set aside, not copied.
    return dedara::write_file_with_backup(path, image.data(), image.size(), kMaxStateFileSize);
}

}  // namespace bmk::savestate
