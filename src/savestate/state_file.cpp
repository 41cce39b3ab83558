#include "savestate/state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

#include "audio/audio_output.h"
#include "dedara/backup_writer.h"
#include "dedara/sections.h"
#include "translated/audio/driver.h"
#include "translated/boot/ram.h"
#include "n64os/record_checks.h"
#include "platform/input_file.h"

#include <xxhash.h>

namespace bmk::savestate {

namespace {

constexpr uint32_t kRamStart = 0x80000000u;
constexpr uint32_t kRamEnd = kRamStart + kRdramSize;
constexpr uint32_t kViModeRecordSize = 0x50;  // a VI mode record
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kTlbMaxHalfSize = 0x1000000;
constexpr uint32_t kTlbPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kDefaultViMode = 1;
// The console's user segment, the only addresses a TLB entry maps.
constexpr uint64_t kUserSegmentEnd = 0x80000000u;

// The game's frame scheduler keeps its queues and its current graphics task in fixed RAM:
// the graphics-task, audio-task and event queues, the client queues it sends a retrace
// to, and the tasks it has taken and not yet finished.
using translated::boot_ram::kGfxTaskQueue;
using translated::boot_ram::kAudioTaskQueue;
using translated::boot_ram::kSchedEventQueue;
using translated::boot_ram::kClientQueues;
using translated::boot_ram::kClientCount;  // a byte
constexpr uint32_t kSchedulerMaxClients = 3;
using translated::boot_ram::kGfxTask;
using translated::boot_ram::kGfxState;  // a byte; 0 no graphics task
using translated::audio_ram::kAudioMicrocode;
// A task the scheduler is handed: its RSP task record at +0x18, 0x60 bytes in all.
constexpr uint32_t kSchedTaskSize = 0x60;
constexpr uint32_t kSchedTaskRsp = 0x18;
constexpr uint32_t kSchedTaskReply = 0x58;  // the queue told when the task is done
constexpr uint32_t kAudioTaskType = 2;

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
    std::size_t position() const { return pos_; }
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

n64os::RamImage image(const State& s) { return n64os::RamImage(s.rdram); }

// The byte at an N64 address inside the state's RAM image.
uint32_t ram_byte(const State& s, uint32_t address) { return s.rdram[(address - kRamStart) ^ 3]; }

uint32_t record_word(const State& s, uint32_t thread, std::size_t field) {
    return image(s).word(thread + static_cast<uint32_t>(field));
}
uint32_t thread_state(const State& s, uint32_t thread) {
    // The halfword at console offset 0x10 sits in the high half of the host word there.
    return record_word(s, thread, offsetof(n64os::N64Thread, state) - 2) >> 16;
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
            // An entry maps an even and an odd page from a virtual address aligned to the
            // pair, as the mapping leaves it, all of it in the user segment.
            const uint64_t pair = 2 * static_cast<uint64_t>(e.half_size);
            good = aligned(e.half_size, kPage) && e.half_size <= kTlbMaxHalfSize &&
                   (e.virtual_address & (pair - 1)) == 0 && e.virtual_address + pair <= kUserSegmentEnd &&
                   good_tlb_page(e.even_physical, e.half_size) && good_tlb_page(e.odd_physical, e.half_size);
        }
        if (!good) return "bad TLB entry " + std::to_string(i);
    }
    return "";
}

std::string check_events(const State& s) {
    const n64os::RamImage ram = image(s);
    for (std::size_t i = 0; i < 4; ++i) {
        const uint32_t mq = s.events[kEventQueues + i];
        if (mq != 0 && !n64os::queue_record_fault(ram, mq).empty()) return "bad event queue " + hex(mq);
    }
    for (std::size_t v = 0; v < 2; ++v) {
        const uint32_t mode = s.events[kViStates + v * kViStateWords + kViMode];
        const uint32_t mq = s.events[kViStates + v * kViStateWords + kViMq];
        if (mode != 0 && mode != kDefaultViMode && (!in_ram(mode, kViModeRecordSize) || !aligned(mode, 4))) {
            return "bad VI mode " + hex(mode);
        }
        if (mq != 0 && !n64os::queue_record_fault(ram, mq).empty()) return "bad VI queue " + hex(mq);
    }
    return "";
}

std::string check_threads(const State& s) {
    const n64os::RamImage ram = image(s);
    if (const std::string fault = n64os::thread_record_fault(ram, s.idle_thread); !fault.empty()) {
        return "idle thread record " + hex(s.idle_thread) + " " + fault;
    }
    if (s.run_queue_head != 0) {
        if (const std::string fault = n64os::thread_record_fault(ram, s.run_queue_head); !fault.empty()) {
            return "run queue head " + hex(s.run_queue_head) + " " + fault;
        }
    }
    std::set<uint32_t> seen{s.idle_thread};
    for (const SavedThread& t : s.threads) {
        if (const std::string fault = n64os::thread_record_fault(ram, t.thread); !fault.empty()) {
            return "thread record " + hex(t.thread) + " " + fault;
        }
        if (!seen.insert(t.thread).second) return "thread record " + hex(t.thread) + " saved twice";
        if (t.started > 1) return "thread " + hex(t.thread) + " has a bad started flag";
        if (t.started == 0 && !t.chain.empty()) return "thread " + hex(t.thread) + " has a call chain but never ran";
        if (t.started == 1 && t.chain.empty()) return "thread " + hex(t.thread) + " has no call chain";
        const uint32_t state = thread_state(s, t.thread);
        if (state > 1 || (t.started == 1 && state != 1)) return "thread " + hex(t.thread) + " has a bad state";
        for (const dedara::CallSiteEntry& e : t.chain) {
            if (e.call_site == dedara::kNativeFrameSite) return "thread " + hex(t.thread) + " is in a native frame";
        }
    }
    return "";
}

// The thread lists the OS layer will walk once the state is back: the running queue and
// both lists of every queue it will deliver to or that a saved thread waits in. Each
// must be a bounded chain of the state's own saved threads, each thread in one list at
// most, with the list id the layer gave it; the running queue holds only started
// threads, and every thread that ran waits in one of the lists.
class ThreadLists {
public:
    explicit ThreadLists(const State& s) : s_(s), ram_(s.rdram) {
        for (const SavedThread& t : s.threads) saved_.insert(t.thread);
    }

    std::string walk(uint32_t list, uint32_t first, const std::string& name) {
        if (!walked_.insert(list).second) return "";
        std::vector<uint32_t> members;
        const n64os::ListFault fault = n64os::walk_thread_list(ram_, list, first, s_.threads.size(), members);
        if (!fault.ok) return name + " links " + hex(fault.at);
        for (uint32_t m : members) {
            if (!saved_.contains(m)) return name + " links " + hex(m);
            if (!listed_.emplace(m, list).second) return "thread " + hex(m) + " is in two thread lists";
        }
        return "";
    }
    // Both lists of the queue at `mq`, which must be a record the layer can use.
    std::string walk_queue(uint32_t mq) {
        if (const std::string fault = n64os::queue_record_fault(ram_, mq); !fault.empty()) {
            return "queue " + hex(mq) + " " + fault;
        }
        queues_.push_back(mq);
        const uint32_t empty_list = mq;
        const uint32_t full_list = mq + 4;
        std::string e = walk(empty_list, ram_.word(empty_list), "queue " + hex(mq));
        if (e.empty()) e = walk(full_list, ram_.word(full_list), "queue " + hex(mq));
        return e;
    }
    std::string run_queue() {
        std::string e = walk(n64os::kRunQueue, s_.run_queue_head, "run queue");
        if (!e.empty()) return e;
        for (const auto& [thread, list] : listed_) {
            if (list == n64os::kRunQueue && thread_state(s_, thread) != 1) {
                return "run queue holds thread " + hex(thread) + ", which was never started";
            }
        }
        return "";
    }
    // A thread that ran waits in the list its record names.
    std::string waiting(const SavedThread& t) {
        if (t.started != 1 || listed_.contains(t.thread)) return "";
        const uint32_t list = record_word(s_, t.thread, offsetof(n64os::N64Thread, queue));
        if (list == 0 || list == n64os::kRunQueue) return "thread " + hex(t.thread) + " waits in no thread list";
        // The list is a queue's receivers (at the queue's own address) or its senders (4
        // bytes on); a record read 4 bytes off has a slot address for its capacity.
        uint32_t mq = list;
        if (!n64os::queue_record_fault(ram_, mq).empty()) mq = list - 4;
        if (!n64os::queue_record_fault(ram_, mq).empty()) {
            return "thread " + hex(t.thread) + " waits in a bad queue " + hex(list);
        }
        if (std::string e = walk_queue(mq); !e.empty()) return e;
        if (!listed_.contains(t.thread)) return "thread " + hex(t.thread) + " is missing from its queue " + hex(mq);
        return "";
    }
    // A thread that ran is blocked in a send or a receive, which it makes again when it
    // runs after the load: with the queue in its saved a0.
    std::string blocked_on(const SavedThread& t) {
        if (t.started != 1) return "";
        int64_t a0 = 0;
        std::memcpy(&a0, t.context.data() + offsetof(DedaraContext, a0), sizeof a0);
        const uint32_t mq = static_cast<uint32_t>(a0);
        if (!n64os::queue_record_fault(ram_, mq).empty()) {
            return "thread " + hex(t.thread) + " is blocked on a bad queue " + hex(mq);
        }
        return walk_queue(mq);
    }
    // The queue a pending task is to be answered on, which the scheduler sends to when
    // the task is done.
    std::string reply_queue(uint32_t task) {
        const uint32_t mq = ram_.word(task + kSchedTaskReply);
        if (!n64os::queue_record_fault(ram_, mq).empty()) {
            return "task " + hex(task) + " has a bad reply queue " + hex(mq);
        }
        return walk_queue(mq);
    }
    // Every queue whose lists were walked.
    std::vector<uint32_t> queues() const { return queues_; }

private:
    const State& s_;
    n64os::RamImage ram_;
    std::set<uint32_t> saved_;
    std::set<uint32_t> walked_;
    std::map<uint32_t, uint32_t> listed_;  // thread -> list
    std::vector<uint32_t> queues_;
};

// The queues the OS layer or the game's scheduler will hand messages to: the event and
// VI queues, and the scheduler's own and its clients'.
std::string known_queues(const State& s, std::vector<uint32_t>& out) {
    for (std::size_t i = 0; i < 4; ++i) out.push_back(s.events[kEventQueues + i]);
    for (std::size_t v = 0; v < 2; ++v) out.push_back(s.events[kViStates + v * kViStateWords + kViMq]);
    out.insert(out.end(), {kGfxTaskQueue, kAudioTaskQueue, kSchedEventQueue});
    const uint32_t clients = ram_byte(s, kClientCount);
    if (clients > kSchedulerMaxClients) return "the scheduler has " + std::to_string(clients) + " clients";
    for (uint32_t i = 0; i < clients; ++i) out.push_back(image(s).word(kClientQueues + 4 * i));
    std::erase(out, 0u);
    return "";
}

// A message stored into a queue lands in its slots: they must not cover a queue or thread
// record, whose links the next store would overwrite.
std::string check_slots(const State& s, const std::vector<uint32_t>& queues) {
    std::vector<std::pair<uint64_t, uint64_t>> records;
    for (uint32_t mq : queues) records.emplace_back(mq, uint64_t{mq} + n64os::kQueueRecordSize);
    records.emplace_back(s.idle_thread, uint64_t{s.idle_thread} + n64os::kThreadRecordSize);
    for (const SavedThread& t : s.threads) records.emplace_back(t.thread, uint64_t{t.thread} + n64os::kThreadRecordSize);
    for (uint32_t mq : queues) {
        n64os::N64MesgQueue q;
        image(s).copy(mq, &q, sizeof q);
        const uint64_t start = q.messages, end = start + 4 * static_cast<uint64_t>(q.capacity);
        for (const auto& [from, to] : records) {
            if (start < to && from < end) return "queue " + hex(mq) + " has its slots over a record at " + hex(from);
        }
    }
    return "";
}

// A task record the scheduler will start: its RSP record must be whole, aligned RAM, of
// the kind the queue carries, and an audio task must name the audio microcode, the only
// one the RSP task runner has.
std::string check_sched_task(const State& s, uint32_t task, uint32_t type) {
    const n64os::RamImage ram = image(s);
    if (!ram.holds(task, kSchedTaskSize, n64os::kTaskRecordAlign)) return "bad task record " + hex(task);
    n64os::OSTask rsp;
    ram.copy(task + kSchedTaskRsp, &rsp, sizeof rsp);
    if (rsp.type != type) return "task " + hex(task) + " has type " + std::to_string(rsp.type);
    if (type == kAudioTaskType && (rsp.ucode & kTlbPhysicalMask) != (kAudioMicrocode & kTlbPhysicalMask)) {
        return "task " + hex(task) + " has no microcode";
    }
    return "";
}

// The tasks waiting in the scheduler's queues, and the graphics task it holds, each with
// the type it must have. The scheduler's queues are records the thread-list walk accepted.
std::vector<std::pair<uint32_t, uint32_t>> pending_tasks(const State& s) {
    const n64os::RamImage ram = image(s);
    std::vector<std::pair<uint32_t, uint32_t>> tasks;
    for (const auto& [mq, type] : {std::pair{kGfxTaskQueue, n64os::kGraphicsTask},
                                   std::pair{kAudioTaskQueue, kAudioTaskType}}) {
        n64os::N64MesgQueue q;
        ram.copy(mq, &q, sizeof q);
        for (int32_t i = 0; i < q.valid_count; ++i) {
            const uint32_t slot = q.messages + 4u * static_cast<uint32_t>((q.first + i) % q.capacity);
            tasks.emplace_back(ram.word(slot), type);
        }
    }
    if (ram_byte(s, kGfxState) != 0) tasks.emplace_back(ram.word(kGfxTask), n64os::kGraphicsTask);
    return tasks;
}

std::string check_thread_lists(const State& s) {
    ThreadLists lists(s);
    if (std::string e = lists.run_queue(); !e.empty()) return e;
    std::vector<uint32_t> queues;
    if (std::string e = known_queues(s, queues); !e.empty()) return e;
    for (uint32_t mq : queues) {
        if (std::string e = lists.walk_queue(mq); !e.empty()) return e;
    }
    for (const SavedThread& t : s.threads) {
        if (std::string e = lists.waiting(t); !e.empty()) return e;
        if (std::string e = lists.blocked_on(t); !e.empty()) return e;
    }
    for (const auto& [task, type] : pending_tasks(s)) {
        if (std::string e = check_sched_task(s, task, type); !e.empty()) return e;
        if (std::string e = lists.reply_queue(task); !e.empty()) return e;
    }
    std::vector<uint32_t> all = lists.queues();
    all.insert(all.end(), queues.begin(), queues.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return check_slots(s, all);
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

// The addresses of the functions of section `sec` loaded at `ram`, added to `out`.
void add_functions(const dedara::SectionTableEntry& sec, uint32_t ram, std::unordered_set<uint32_t>& out) {
    for (uint64_t i = 0; i < sec.num_funcs; ++i) {
        const uint32_t offset = sec.funcs[i].offset;
        if (offset < sec.size && uint64_t{ram} + offset <= UINT32_MAX) out.insert(ram + offset);
    }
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
    out.bytes(kDigestMarker, sizeof kDigestMarker);
    std::vector<uint8_t> file = out.take();
    const uint64_t digest = XXH3_64bits(file.data(), file.size());
    for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>(digest >> (8 * i)));
    return file;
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

bool starts_with_marker(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kDigestMarker && std::memcmp(bytes.data(), kDigestMarker, sizeof kDigestMarker) == 0;
}

// Whether the file ends in a digest trailer.
bool ends_in_trailer(std::span<const uint8_t> file) {
    return file.size() >= kStateHeaderSize + kDigestTrailerSize && starts_with_marker(file.last(kDigestTrailerSize));
}

// The digest at the end of a file must match every byte before it. A torn file (two
// states joined at some offset) ends in the trailer of one of them and fails here,
// however its fields read.
bool digest_matches(std::span<const uint8_t> file) {
    const std::size_t digest_at = file.size() - 8;
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(file[digest_at + i]) << (8 * i);
    return XXH3_64bits(file.data(), digest_at) == stored;
}

// A trailer follows the last field and ends the file; bytes after the fields that begin
// like the marker are a trailer that was cut or moved. Other trailing bytes, in a file
// that doesn't end in a trailer, are an older writer's file with bytes after it.
bool trailer_in_place(std::span<const uint8_t> file, std::size_t end) {
    const std::span<const uint8_t> rest = file.subspan(end);
    if (ends_in_trailer(file)) return rest.size() == kDigestTrailerSize;
    const std::size_t begun = std::min(rest.size(), sizeof kDigestMarker);
    return begun == 0 || std::memcmp(rest.data(), kDigestMarker, begun) != 0;
}

}  // namespace

std::shared_ptr<State> parse_state(std::span<const uint8_t> file, std::string& error) {
    if (!check_header(file, error)) return nullptr;
    if (ends_in_trailer(file) && !digest_matches(file)) {
        error = "corrupt save state: its digest doesn't match its contents";
        return nullptr;
    }
    auto state = std::make_shared<State>();
    Reader in(file.subspan(kStateHeaderSize));
    if (!parse_body(in, *state)) {
        error = "truncated save state";
        return nullptr;
    }
    if (!trailer_in_place(file, kStateHeaderSize + in.position())) {
        error = "corrupt save state: its digest trailer doesn't follow its last field";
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
    for (const auto& check :
         {check_threads, check_events, check_thread_lists, check_tlb, check_overlays}) {
        std::string reason = check(s);
        if (!reason.empty()) return "corrupt save state: " + reason;
    }
    return "";
}

std::string check_state_against_runtime(const State& s) {
    // The game's code has no relocations: a section runs only where it was linked. (A
    // section loaded twice is listed twice, which changes nothing.)
    const std::size_t sections = dedara::get_num_code_sections();
    for (const SavedSection& sec : s.sections) {
        if (sec.position >= sections) {
            return "corrupt save state: bad section position " + std::to_string(sec.position);
        }
        const uint32_t linked = dedara::get_code_section(sec.position)->ram;
        if (sec.ram != linked) {
            return "corrupt save state: section " + std::to_string(sec.position) + " loaded at " + hex(sec.ram) +
                   ", linked at " + hex(linked);
        }
    }
    // The function map after the load: the functions of the state's sections, plus what
    // is registered outside the sections that are loaded now. Each section is indexed
    // once, however often the file lists it, so the checks below cost one look-up each.
    std::vector<bool> listed(sections, false);
    std::unordered_set<uint32_t> loading;
    for (const SavedSection& sec : s.sections) {
        if (listed[sec.position]) continue;
        listed[sec.position] = true;
        add_functions(*dedara::get_code_section(sec.position), sec.ram, loading);
    }
    std::unordered_set<uint32_t> loaded_now;
    for (const dedara::LoadedSection& now : dedara::get_loaded_sections()) {
        if (const dedara::SectionTableEntry* sec = dedara::get_code_section(now.position)) {
            add_functions(*sec, static_cast<uint32_t>(now.loaded_ram), loaded_now);
        }
    }
    auto resolvable = [&](uint32_t vram) {
        return loading.contains(vram) || (dedara::find_function(vram) && !loaded_now.contains(vram));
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

bool write_state_file(const std::filesystem::path& path, const State& state, std::string* failure) {
    std::string ignored_failure;
    std::string& said = failure ? *failure : ignored_failure;
    said.clear();
    const std::vector<uint8_t> image = serialize_state(state);
    // A folder that can't be made is said as such: the write's own error ("No such file or
    // directory") named neither the folder nor why it is missing.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            const int error = ec.value();
            // The first folder on the way that is not there as a folder.
            std::filesystem::path missing;
            for (const std::filesystem::path& part : path.parent_path()) {
                missing /= part;
                std::error_code ignored;
                if (!std::filesystem::is_directory(missing, ignored)) break;
            }
            said = path.string() + ": the folder " + missing.string() + " could not be made (" + ec.message() + ")";
            errno = error;
            return false;
        }
    }
    // An old file larger than any state the reader takes is set aside, not copied.
    dedara::WriteFailure failed;
    if (dedara::write_file_with_backup(path, image.data(), image.size(), kMaxStateFileSize, &failed)) return true;
    const int error = errno;
    said = failed.file.empty() ? path.string() + " (" + std::strerror(error) + ")" : failed.text();
    errno = error;
    return false;
}

}  // namespace bmk::savestate
