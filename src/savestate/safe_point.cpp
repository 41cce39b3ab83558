#include "savestate/safe_point.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "dedara/mods/load.h"
#include "dedara/rdram.h"
#include "dedara/resume.h"
#include "dedara/sections.h"
#include "dedara/tlb.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "n64os/vi.h"
#include "savestate/requests.h"

namespace bmk::savestate {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRamBase = 0x80000000u;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr auto kReentryLimit = std::chrono::seconds(5);
constexpr auto kReentryPoll = std::chrono::microseconds(100);
constexpr std::size_t kOddFloatBaseOffset = offsetof(DedaraContext, odd_float_base);
// Where a single-precision odd register lives: the high half of f0's slot, or f1's slot.
constexpr std::size_t kOddFloatFr0 = offsetof(DedaraContext, fpr) + 4;
constexpr std::size_t kOddFloatFr1 = offsetof(DedaraContext, fpr) + 8;

// --- machine parts ---------------------------------------------------------------------

void no_events(uint8_t*, EventsBlock& out) { out.fill(0); }
void ignore_events(uint8_t*, const EventsBlock&) {}
bool no_rsp_task() { return true; }
std::vector<SavedOverlay> no_overlays() { return {}; }
void ignore_overlays(const std::vector<SavedOverlay>&) {}
uint32_t no_generator() { return 0; }
void ignore_generator(uint32_t) {}

MachineParts default_parts() {
    return MachineParts{&no_events,   &ignore_events,    &no_rsp_task, &no_overlays, &ignore_overlays,
                        &no_generator, &ignore_generator};
}

// Installed at start-up before the game threads run.
MachineParts g_parts = default_parts();

template <typename T>
void take(T& slot, T value) {
    if (value) slot = value;
}

// --- safe point ------------------------------------------------------------------------

std::string thread_id(uint8_t* rdram, const n64os::UltraThreadContext* c) {
    return std::to_string(n64os::thread_record(rdram, c->thread)->id);
}

bool condition_holds(uint8_t* rdram, const SaveCondition& cond) {
    if (cond.address == 0) return true;
    const uint32_t physical = cond.address & kPhysicalMask;
    if (physical + cond.width / 8 > kRdramSize) return false;  // nothing there can ever match
    return console_ram_value(rdram, cond.address, cond.width) == cond.value;
}

// The first reason the other threads cannot be saved now, or "".
std::string refusal(uint8_t* rdram, const n64os::UltraThreadContext* self) {
    if (!self) return "not on a game thread";
    if (!g_parts.no_rsp_task_pending()) return "an RSP task is running";
    if (!n64os::no_host_messages_pending()) return "messages are pending";
    for (const n64os::UltraThreadContext* c : n64os::copy_thread_list()) {
        if (c == self || !c->started.load()) continue;
        const std::string id = thread_id(rdram, c);
        const dedara::ThreadSaveView* view = c->save_view.load();
        if (!view || !view->context || !view->resume) return "thread " + id + " has no registers";
        if (c->blocked.load() != 1) return "thread " + id + " isn't blocked in a message queue";
        const dedara::ResumeRecord& r = *view->resume;
        if (r.depth == 0 || r.depth > dedara::kMaxCallSites) return "thread " + id + "'s call chain can't be saved";
        for (uint32_t i = 0; i < r.depth; ++i) {
            if (r.entries[i].call_site == dedara::kNativeFrameSite) return "thread " + id + " is in a native frame";
        }
    }
    return "";
}

uint64_t ms_since(Clock::time_point start) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::shared_ptr<State> capture(uint8_t* rdram, const n64os::UltraThreadContext* self) {
    auto s = std::make_shared<State>();
    s->rdram.assign(rdram, rdram + kRdramSize);
    s->idle_thread = self->thread;
    s->run_queue_head = n64os::get_run_queue_head();
    g_parts.get_events(rdram, s->events);
    s->tlb = dedara::tlb_snapshot();
    for (const dedara::LoadedSection& l : dedara::get_loaded_sections()) {
        s->sections.push_back(SavedSection{l.position, static_cast<uint32_t>(l.loaded_ram)});
    }
    s->overlays = g_parts.snapshot_overlays();
    s->count_generator = g_parts.get_count_generator();
    for (const n64os::UltraThreadContext* c : n64os::copy_thread_list()) {
        if (c == self) continue;
        SavedThread t;
        t.thread = c->thread;
        t.entry = c->entry;
        t.argument = c->arg;
        t.started = c->started.load() ? 1 : 0;
        const dedara::ThreadSaveView* view = c->save_view.load();
        if (t.started && view && view->context && view->resume) {
            std::memcpy(t.context.data(), view->context, kContextSize);
            // A host address means nothing in a file; a load points it again.
            std::memset(t.context.data() + kOddFloatBaseOffset, 0, sizeof(uint32_t*));
            const dedara::ResumeRecord& r = *view->resume;
            t.chain.assign(r.entries, r.entries + std::min(r.depth, kMaxChain));
        }
        s->threads.push_back(std::move(t));
    }
    return s;
}

void save(uint8_t* rdram, const n64os::UltraThreadContext* self, const std::filesystem::path& path,
          Clock::time_point start) {
    const std::shared_ptr<State> state = capture(rdram, self);
    // The message names the file that failed, which may be the ".bak" copy or a folder.
    std::string failure;
    if (!write_state_file(path, *state, &failure)) {
        finish_save_state_request(SaveStateOutcome::NotWritten, false, "couldn't write " + failure);
        return;
    }
    finish_save_state_request(SaveStateOutcome::Made, false,
                              "saved " + path.string() + " (" + std::to_string(state->threads.size()) + " threads, " +
                                  std::to_string(ms_since(start)) + " ms)");
}

// A re-created thread has reached its blocking call when it waits there with its chain
// replayed to the end (the replay's count is cleared at the innermost frame, before the
// thread blocks). A thread that blocked before the end of its chain (one whose chain
// repeats a blocking call's frame) is no restored thread: it ends the program itself,
// with its line, and the load waits on. Taking its block for the end of the replay, the
// load used to log "loaded" after that thread's line that the game can't continue.
// The replay's fields are written before the blocked flag is set, and read after it.
bool reached_its_blocking_call(const n64os::UltraThreadContext* c) {
    if (c->blocked.load() != 1) return false;
    const dedara::ThreadSaveView* view = c->save_view.load();
    return view && view->resume && view->resume->count == 0;
}

void load(uint8_t* rdram, n64os::UltraThreadContext* self, const TakenRequest& request, Clock::time_point start) {
    const State& state = *request.state;
    if (state.idle_thread != self->thread) {
        finish_save_state_request(SaveStateOutcome::Unusable, true, "load failed: the state's idle thread differs");
        return;
    }
    // The code sections may have changed since the file was read.
    if (const std::string error = check_state_against_runtime(state); !error.empty()) {
        finish_save_state_request(SaveStateOutcome::Unusable, true, "load failed: " + error);
        return;
    }
    if (!n64os::park_other_threads(rdram)) dedara::abort_save_state("a game thread didn't end");

    std::memcpy(rdram, state.rdram.data(), kRdramSize);
    n64os::thread_record(rdram, self->thread)->context = self;
    n64os::set_run_queue_head(state.run_queue_head);
    g_parts.set_events(rdram, state.events);
    dedara::tlb_restore(state.tlb);
    // A section listed again at the same address registers the same functions again:
    // each is restored once, however often a file lists it.
    std::vector<dedara::LoadedSection> sections;
    for (const SavedSection& s : state.sections) {
        const dedara::LoadedSection l{s.position, static_cast<int32_t>(s.ram)};
        const bool listed = std::any_of(sections.begin(), sections.end(), [&](const dedara::LoadedSection& o) {
            return o.position == l.position && o.loaded_ram == l.loaded_ram;
        });
        if (!listed) sections.push_back(l);
    }
    dedara::restore_loaded_sections(sections);
    g_parts.restore_overlays(state.overlays);
    g_parts.set_count_generator(state.count_generator);
    n64os::discard_host_messages();

    // The re-created threads point into the state's thread records.
    keep_restoring_state(request.state);
    dedara::resume_in_progress.store(1);
    std::vector<n64os::UltraThreadContext*> reentering;
    for (const SavedThread& t : state.threads) {
        void* record = t.started == 1 ? const_cast<SavedThread*>(&t) : nullptr;
        n64os::UltraThreadContext* c = n64os::recreate_thread(rdram, t.thread, t.entry, t.argument, record);
        if (record) reentering.push_back(c);
    }
    const Clock::time_point deadline = Clock::now() + kReentryLimit;
    for (;;) {
        bool all_blocked = true;
        for (const n64os::UltraThreadContext* c : reentering) all_blocked = all_blocked && reached_its_blocking_call(c);
        if (all_blocked) break;
        if (Clock::now() >= deadline) dedara::abort_save_state("a restored thread didn't reach its blocking call");
        std::this_thread::sleep_for(kReentryPoll);
    }
    dedara::resume_in_progress.store(0);
    finish_save_state_request(SaveStateOutcome::Made, true,
                              "loaded " + request.path.string() + " (" + std::to_string(ms_since(start)) + " ms)");
}

}  // namespace

void set_machine_parts(const MachineParts& parts) {
    MachineParts p = default_parts();
    take(p.get_events, parts.get_events);
    take(p.set_events, parts.set_events);
    take(p.no_rsp_task_pending, parts.no_rsp_task_pending);
    take(p.snapshot_overlays, parts.snapshot_overlays);
    take(p.restore_overlays, parts.restore_overlays);
    take(p.get_count_generator, parts.get_count_generator);
    take(p.set_count_generator, parts.set_count_generator);
    g_parts = p;
}

void reset_machine_parts_for_tests() { g_parts = default_parts(); }

void install_save_state_hooks() {
    n64os::set_safe_point_hook(&save_state_safe_point);
    n64os::set_restored_thread_entry(&reenter_restored_thread);
}

void on_game_thread_created(uint8_t* rdram, DedaraContext* ctx) {
    dedara::GameThreadLocals& locals = dedara::game_thread_locals;
    locals.resume.depth = 0;
    locals.save_view = dedara::ThreadSaveView{ctx, &locals.resume};
    if (n64os::UltraThreadContext* c = n64os::current_thread_context(rdram)) c->save_view.store(&locals.save_view);
}

void save_state_safe_point(uint8_t* rdram) {
    const RequestKind kind = pending_request_kind();
    if (kind == RequestKind::None) return;
    // A paused game has stopped where it is: a request waits until it resumes, as a quick
    // save or load asked for in the settings says it does (the last messages of the frame
    // the pause met could otherwise still bring a safe point now and then).
    if (n64os::game_paused()) return;
    // Mod code keeps no call-site record, so a chain through it can be neither saved nor
    // replayed.
    if (dedara::mods::mod_code_loaded()) {
        const bool load = kind == RequestKind::Load;
        finish_save_state_request(SaveStateOutcome::ModCode, load,
                                  std::string(load ? "load" : "save") + " failed: mods with code are loaded");
        return;
    }
    n64os::UltraThreadContext* self = n64os::current_thread_context(rdram);
    if (kind == RequestKind::Save && !condition_holds(rdram, pending_save_condition())) {
        restart_request_clock();
        return;
    }
    const std::string reason = refusal(rdram, self);
    if (!reason.empty()) {
        refuse_pending_request(reason);
        return;
    }
    const TakenRequest request = take_pending_request();
    const Clock::time_point start = Clock::now();
    if (request.kind == RequestKind::Save) {
        save(rdram, self, request.path, start);
    } else if (request.kind == RequestKind::Load && request.state) {
        load(rdram, self, request, start);
    }
}

// Byte by byte, so that any address reads as the console's bytes: RAM is held as host-order
// words, and a halfword or word load at an address that is not a multiple of its size
// takes the wrong bytes (a condition at 80700001 of 16 bits read bytes 80700003 and
// 80700004, which WAIT_RAM never did, so a SAVE_STATE waited for ever on the value
// WAIT_RAM had just seen). The console itself cannot load across that alignment; a
// condition names bytes in RAM, and the two steps read them the same way.
uint32_t console_ram_value(const uint8_t* rdram, uint32_t address, uint32_t width) {
    const uint32_t physical = address & kPhysicalMask;
    uint32_t value = 0;
    for (uint32_t i = 0; i < width / 8; ++i) {
        value = (value << 8) | dedara::lbu(rdram, static_cast<int32_t>(kRamBase + physical + i));
    }
    return value;
}

void reenter_restored_thread(uint8_t* rdram, n64os::UltraThreadContext* u) {
    const auto* record = static_cast<const SavedThread*>(u->restore_record);
    DedaraContext ctx;
    std::memcpy(static_cast<void*>(&ctx), record->context.data(), kContextSize);
    ctx.fr_mode = ctx.fr_mode ? 1 : 0;
    ctx.odd_float_base =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx) + (ctx.fr_mode ? kOddFloatFr1 : kOddFloatFr0));

    dedara::GameThreadLocals& locals = dedara::game_thread_locals;
    locals.save_view = dedara::ThreadSaveView{&ctx, &locals.resume};
    u->save_view.store(&locals.save_view);
    dedara::ResumeRecord& r = locals.resume;
    const std::size_t n = std::min<std::size_t>(record->chain.size(), kMaxChain);
    r.depth = 0;
    r.armed = 0;
    std::copy(record->chain.begin(), record->chain.begin() + static_cast<std::ptrdiff_t>(n), r.entries);
    r.cursor = 0;
    r.count = static_cast<uint32_t>(n);
    try {
        dedara::get_function(record->entry)(rdram, &ctx);
    } catch (const n64os::thread_terminated&) {
        throw;
    } catch (const std::exception& e) {
        // An OS call gave up the turn before the chain's innermost frame was reached (with
        // nothing left to run): the chain doesn't fit the functions it passes through.
        if (r.count == 0) throw;
        std::string why = e.what();
        while (!why.empty() && why.back() == '\n') why.pop_back();
        char text[160];
        std::snprintf(text, sizeof text, "resuming a thread failed in %08X before frame %u of %u (%s)", record->entry,
                      r.cursor + 1, r.count, why.c_str());
        dedara::abort_save_state(text);
    }
}

}  // namespace bmk::savestate
