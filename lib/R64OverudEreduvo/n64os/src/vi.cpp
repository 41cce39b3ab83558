// The VI state records, the VI replacement bodies, the events block of save states and
// the VI Thread.
#include "n64os/vi.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dedara/rdram.h"
#include "internal.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/records.h"
#include "n64os/runtime_link.h"
#include "n64os/threads.h"
#include "n64os/timers.h"

namespace n64os {

// Keeps two VI records, next and current, and turns one into display registers at each retrace.
// Game calls write only the next record, under the events mutex; vi_thread_main paces the
// retraces, builds the registers from that record, flips the two and copies the new current one
// back, so settings carry over. It then pushes the screen update and, once the game has started
// and is not paused, posts the VI and AI messages. The same records are written to and read from
// the events block. The mode here stands in when a record has none.
const ViModeRecord kDefaultViMode = {
    0x02000000u,  // type byte 2
    0x311E,
    0x140,
    0x03E52239,
    0x20D,
    0xC15,
    0x0C150C15,
    0x006C02EC,
    0x200,
    0,
    {{0x280, 0x400, 0x002501FF, 0x000E0204, 2}, {0x280, 0x400, 0x002501FF, 0x000E0204, 2}},
};

namespace {

constexpr uint32_t kDummyFramebuffers[2] = {0x80700000u, 0x80725800u};
constexpr uint32_t kDummyControl = 0x311E;
constexpr int64_t kNsPerUs = 1000;
// The idle wait ends after 2 s even if the game never goes quiet, so a stuck game slows the
// retraces without stopping them.
constexpr int64_t kLockstepIdleWaitNs = 2'000'000'000;
constexpr int64_t kLockstepIdleNs = 200'000;

struct ViStateRecord {
    const ViModeRecord* mode;
    uint32_t framebuffer;
    uint32_t mq;
    uint32_t msg;
    uint32_t features;
    uint32_t control;
    uint32_t retrace_count;
};

// Guarded by the events mutex.
struct ViState {
    // The record at `current` was used by the latest retrace; the other one, at `current ^ 1`,
    // collects changes for the coming retrace.
    ViStateRecord records[2];
    uint32_t current;
    uint32_t field;
};

struct ViGlobals {
    ViState state{};
    ViRegisters presented{};
    std::atomic<bool> paused{false};
    // Atomic because the pacing code updates it without the events mutex.
    std::atomic<uint64_t> vi_count{0};
};

ViGlobals& vi() {
    // Allocated once and never deleted, so it stays valid for threads still running while static
    // objects are destroyed. A retrace_count of 1 means a message at each retrace.
    static ViGlobals* g = [] {
        auto* globals = new ViGlobals;
        globals->state.records[0].retrace_count = 1;
        globals->state.records[1].retrace_count = 1;
        return globals;
    }();
    return *g;
}

// The returned reference may be used only while the events mutex is held, and a flip of `current`
// makes it name the other role.
ViStateRecord& next_locked() { return vi().state.records[vi().state.current ^ 1u]; }
ViStateRecord& current_locked() { return vi().state.records[vi().state.current]; }

const ViModeRecord* mode_at(uint8_t* rdram, uint32_t address) {
    return game_record<const ViModeRecord>(rdram, address, "VI mode record");
}

uint32_t physical(uint32_t address) {
    // Drops the segment bits, so 0x80700000 and 0xA0700000 both become 0x00700000. Addresses
    // outside that range pass unchanged.
    return (address >= 0x80000000u && address <= 0xBFFFFFFFu) ? (address & 0x1FFFFFFFu) : address;
}

ViRegisters build_registers(ViStateRecord& next, uint32_t field_index) {
    // The default is stored in the record itself, so it survives the copy made after the flip, and
    // a later save state records it too.
    if (!next.mode) next.mode = &kDefaultViMode;
    const ViModeRecord& mode = *next.mode;
    // The mask keeps the index at 0 or 1 even when a loaded state holds a larger field value.
    const ViField& field = mode.field[field_index & 1u];
    ViRegisters r{};
    r.status = next.control;
    // A framebuffer at 0x80700000 with a field origin of 0x280 gives 0x00700280.
    r.origin = physical(next.framebuffer) + field.origin;
    r.width = mode.width;
    r.v_intr = field.v_intr;
    r.v_current = 0;
    r.burst = mode.burst;
    r.v_sync = mode.v_sync;
    r.h_sync = mode.h_sync;
    r.leap = mode.leap;
    r.h_start = (next.features & kViFeatureBlack) ? 0 : mode.h_start;
    r.v_start = field.v_start;
    r.v_burst = field.v_burst;
    r.x_scale = mode.x_scale;
    r.y_scale = field.y_scale;
    return r;
}

// Waits, up to 2 s, for the game to have been idle for more than 200 microseconds.
void wait_for_game_idle() {
    Clock& c = clock();
    const int64_t deadline = c.now_ns() + kLockstepIdleWaitNs;
    // Starting at the current time means that even a game already idle is watched for 200
    // microseconds before the wait can end.
    int64_t busy_since = c.now_ns();
    while (!exit_requested()) {
        const int64_t now = c.now_ns();
        if (now > deadline) {
            std::fprintf(stderr,
                         "[n64os] lockstep: VI %llu sent after 2 s without the game going idle (gfx %d, sp %d, idle %d)\n",
                         static_cast<unsigned long long>(vi().vi_count.load()), detail::gfx_pending(),
                         detail::sp_pending(), is_game_idle() ? 1 : 0);
            return;
        }
        if (detail::gfx_pending() == 0 && detail::sp_pending() == 0 && is_game_idle()) {
            if (now - busy_since > kLockstepIdleNs) return;
        } else {
            // Work seen at one poll restarts the quiet period, so short gaps between tasks don't
            // count as idle.
            busy_since = now;
        }
        c.yield();
    }
}

void write_le32(uint8_t* p, uint32_t v) {
    // Written byte by byte so the block has the same layout whatever the host's byte order: 0x311E
    // is stored as 1E 31 00 00.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Host pointers mean nothing in another run, so a mode is stored as 0 for none, 1 for the built-in
// default, or its console address: a record 0x1000 bytes into rdram becomes 0x80001000.
uint32_t mode_address(uint8_t* rdram, const ViModeRecord* mode) {
    if (!mode) return 0;
    if (mode == &kDefaultViMode) return 1;
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(mode) - rdram) + 0x80000000u;
}

// A stored mode address back into a record. Only addresses whose whole record lies in the
// console's RAM become pointers; anything else in a state file is taken as no mode.
const ViModeRecord* mode_from_address(uint8_t* rdram, uint32_t address) {
    if (address == 0) return nullptr;
    if (address == 1) return &kDefaultViMode;
    const uint32_t offset = address - 0x80000000u;
    // The subtraction wraps for addresses below 0x80000000, hence the separate test. The limit
    // leaves room for the whole record, and the low two bits must be clear for 4-byte alignment.
    if (address < 0x80000000u || offset > dedara::kConsoleRamSize - sizeof(ViModeRecord) || (offset & 3u) != 0) {
        return nullptr;
    }
    return mode_at(rdram, address);
}

}  // namespace

namespace detail {

// The Gfx Thread writes the block under the events lock; its own reads (the renderer's)
// need none, other threads take a copy under the lock.
void present_vi_regs(const ViRegisters& regs) {
    std::lock_guard lock(events_mutex());
    vi().presented = regs;
}

}  // namespace detail

void vi_set_event(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t retrace_count) {
    // Stored in the next record, so a new queue or message is first used after the coming retrace
    // makes that record current.
    std::lock_guard lock(detail::events_mutex());
    ViStateRecord& next = next_locked();
    next.mq = mq;
    next.msg = msg;
    next.retrace_count = retrace_count;
}

void vi_swap_buffer(uint8_t* rdram, uint32_t framebuffer) {
    std::lock_guard lock(detail::events_mutex());
    next_locked().framebuffer = framebuffer;
}

void vi_set_mode(uint8_t* rdram, uint32_t mode) {
    std::lock_guard lock(detail::events_mutex());
    ViStateRecord& next = next_locked();
    next.mode = mode_at(rdram, mode);
    // Control is reloaded from the mode, so changes made earlier by vi_set_special_features are
    // lost, and a black screen is lifted.
    next.control = next.mode->control;
    next.features &= ~(kViFeatureBlack | 0x40u);
}

void vi_set_special_features(uint32_t flags) {
    std::lock_guard lock(detail::events_mutex());
    ViStateRecord& next = next_locked();
    uint32_t& control = next.control;
    // Flags come in set and clear pairs, tested in order: when both bits of a pair are given, the
    // clear wins. Control bits with no flag keep their value.
    if (flags & 0x01) control |= 0x8;
    if (flags & 0x02) control &= ~0x8u;
    if (flags & 0x04) control |= 0x4;
    if (flags & 0x08) control &= ~0x4u;
    if (flags & 0x10) control |= 0x10;
    if (flags & 0x20) control &= ~0x10u;
    if (flags & 0x40) {
        control &= ~0x10300u;
        control |= 0x10000;
    }
    if (flags & 0x80) {
        control &= ~0x10000u;
        const ViModeRecord* mode = next.mode ? next.mode : &kDefaultViMode;
        // Setting 0x10000 above cleared the 0x300 bits, so turning it off takes them back from the
        // mode.
        control |= mode->control & 0x300u;
    }
}

void vi_black(uint8_t flag) {
    std::lock_guard lock(detail::events_mutex());
    if (flag != 0) {
        // Only the feature bit changes; build_registers then sends an h_start of 0, and the mode's
        // own value returns once the bit is cleared.
        next_locked().features |= kViFeatureBlack;
    } else {
        next_locked().features &= ~kViFeatureBlack;
    }
}

uint32_t vi_get_next_framebuffer() {
    std::lock_guard lock(detail::events_mutex());
    return next_locked().framebuffer;
}

uint32_t vi_get_current_framebuffer() {
    std::lock_guard lock(detail::events_mutex());
    return current_locked().framebuffer;
}

ViRegisters* get_vi_regs() { return &vi().presented; }

ViRegisters presented_vi_regs() {
    std::lock_guard lock(detail::events_mutex());
    return vi().presented;
}

void set_game_paused(bool paused) { vi().paused.store(paused); }
bool game_paused() { return vi().paused.load(); }

void send_si_message() {
    std::lock_guard lock(detail::events_mutex());
    detail::post_event_locked(detail::EventPair::Si, MessageSource::SI);
}

void get_events_state(uint8_t* rdram, EventsBlock& out) {
    // Bytes that no field covers stay zero, so equal states give equal blocks.
    out.fill(0);
    std::lock_guard lock(detail::events_mutex());
    const detail::EventPairs& pairs = detail::event_pairs_locked();
    for (int i = 0; i < 4; ++i) {
        write_le32(out.data() + 4 * i, pairs.mq[i]);
        write_le32(out.data() + 0x10 + 4 * i, pairs.msg[i]);
    }
    const ViState& state = vi().state;
    write_le32(out.data() + 0x20, state.current);
    write_le32(out.data() + 0x24, state.field);
    for (int r = 0; r < 2; ++r) {
        const ViStateRecord& rec = state.records[r];
        // Each record takes 0x1C bytes: the first starts at 0x28, the second at 0x44, and the data
        // ends at 0x60.
        uint8_t* p = out.data() + 0x28 + 0x1C * r;
        write_le32(p + 0x00, mode_address(rdram, rec.mode));
        write_le32(p + 0x04, rec.framebuffer);
        write_le32(p + 0x08, rec.mq);
        write_le32(p + 0x0C, rec.msg);
        write_le32(p + 0x10, rec.features);
        write_le32(p + 0x14, rec.control);
        write_le32(p + 0x18, rec.retrace_count);
    }
}

void set_events_state(uint8_t* rdram, const EventsBlock& block) {
    std::lock_guard lock(detail::events_mutex());
    detail::EventPairs& pairs = detail::event_pairs_locked();
    for (int i = 0; i < 4; ++i) {
        pairs.mq[i] = read_le32(block.data() + 4 * i);
        pairs.msg[i] = read_le32(block.data() + 0x10 + 4 * i);
    }
    ViState& state = vi().state;
    // `current` indexes a two-entry array, so a stored value is cut to 0 or 1.
    state.current = read_le32(block.data() + 0x20) & 1u;
    state.field = read_le32(block.data() + 0x24);
    for (int r = 0; r < 2; ++r) {
        ViStateRecord& rec = state.records[r];
        const uint8_t* p = block.data() + 0x28 + 0x1C * r;
        // A rejected address leaves the mode null, and build_registers puts the default in at the
        // next retrace.
        rec.mode = mode_from_address(rdram, read_le32(p + 0x00));
        rec.framebuffer = read_le32(p + 0x04);
        rec.mq = read_le32(p + 0x08);
        rec.msg = read_le32(p + 0x0C);
        rec.features = read_le32(p + 0x10);
        rec.control = read_le32(p + 0x14);
        rec.retrace_count = read_le32(p + 0x18);
    }
}

void vi_thread_main() {
    set_host_thread_name("VI Thread");
    set_host_thread_priority(4);
    ViGlobals& g = vi();
    Clock& c = clock();
    // Starts at 1 so the first unpaused retrace after the game starts brings the count to 0 and
    // can post at once.
    uint32_t retrace_counter = 1;
    uint32_t dummy_index = 0;
    bool lockstep_started = false;
    int64_t next_retrace = 0;

    while (!exit_requested()) {
        // 1. Pacing.
        const uint64_t speed = get_speed_multiplier();
        if (speed < 2) {
            const uint64_t n = g.vi_count.load();
            // Computed from the origin rather than the last wake, so rounding doesn't add up: n =
            // 3 at speed 1 gives 50,000 microseconds.
            const int64_t offset_us = static_cast<int64_t>(n * 1'000'000 / (60 * speed));
            int64_t target = get_time_origin() + offset_us * kNsPerUs;
            const int64_t now = c.now_ns();
            // A target already past, or 2 s or more ahead, is replaced by now, so the thread
            // neither catches up in a burst nor sleeps for long after the clock or count jumps.
            if (target < now || target >= now + 2'000'000'000) target = now;
            sleep_until(target);
            const int64_t elapsed = time_since_start();
            const unsigned __int128 ticks = static_cast<unsigned __int128>(60 * speed) *
                                            static_cast<uint64_t>(elapsed > 0 ? elapsed : 0) / 1'000'000'000u;
            // The count follows real time, so late retraces are skipped: waking at 120 ms gives 7
            // + 1 = 8, whatever n was.
            g.vi_count.store(static_cast<uint64_t>(ticks) + 1);
        } else {
            // At speed 2 this is 1,000,000 / 120 = 8333 microseconds, the fraction dropped.
            const int64_t period = static_cast<int64_t>(1'000'000 / (60 * speed)) * kNsPerUs;
            if (game_started()) wait_for_game_idle();
            if (!lockstep_started) {
                next_retrace = c.now_ns();
                lockstep_started = true;
            } else {
                next_retrace += period;
            }
            sleep_until(next_retrace);
            const int64_t now = c.now_ns();
            // More than four periods late, the schedule restarts from now; smaller delays are made
            // up by shorter sleeps.
            if (now > next_retrace + 4 * period) next_retrace = now;
            g.vi_count.fetch_add(1);
            // Moves the count register on by one retrace and wakes the Timer Thread if it waits
            // for that. It must run once per lockstep retrace, or game time stops.
            record_vi_time();
        }

        // Read once, so the whole pass agrees on whether the game has started.
        const bool started = game_started();
        ViRegisters regs;
        uint32_t dummy_framebuffer = 0;
        {
            std::lock_guard lock(detail::events_mutex());
            ViStateRecord& next = next_locked();
            // 2. Before the game starts: alternating dummy frames in the default mode.
            if (!started) {
                dummy_framebuffer = kDummyFramebuffers[dummy_index];
                dummy_index ^= 1u;
                next.mode = &kDefaultViMode;
                next.control = kDummyControl;
                next.framebuffer = dummy_framebuffer;
            }
            // 3. The registers of this retrace.
            regs = build_registers(next, g.state.field);
            // 4. The next record becomes current and is copied into a new next record.
            g.state.current ^= 1u;
            // After the flip the next record still holds settings from two retraces back; without
            // this copy, anything the game did not set again would revert.
            next_locked() = current_locked();
        }
        if (!started) detail::push_dummy_workload(dummy_framebuffer);
        // 5. The screen update.
        detail::push_screen_update(regs);
        // 6. A paused game gets screen updates only.
        if (g.paused.load()) continue;
        // 7. The VI and AI messages.
        if (started) {
            std::lock_guard lock(detail::events_mutex());
            // With a retrace_count of 2, the first retrace posts, the reload gives 2, and every
            // second one posts after that. A changed count takes effect only at the next reload.
            if (--retrace_counter == 0) {
                const ViStateRecord& current = current_locked();
                if (current.mq != 0) post_host_message(current.mq, current.msg, false, MessageSource::VI);
                retrace_counter = current.retrace_count;
            }
            detail::post_event_locked(detail::EventPair::Ai, MessageSource::AI);
        }
        // 8. The per-VI callback.
        if (EventCallback per_vi = detail::per_vi_callback()) per_vi();
    }
}

void reset_vi_for_tests() {
    std::lock_guard lock(detail::events_mutex());
    ViGlobals& g = vi();
    g.state = ViState{};
    // The cleared state has a retrace_count of 0, so the starting value from vi() is put back. The
    // counters local to vi_thread_main are not reached from here.
    g.state.records[0].retrace_count = 1;
    g.state.records[1].retrace_count = 1;
    g.presented = ViRegisters{};
    g.paused.store(false);
    g.vi_count.store(0);
}

}  // namespace n64os
