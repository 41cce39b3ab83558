// Save states of a small game written with the translated-routine kit and run on real
// game threads: two threads blocked two and three calls deep in message receives (one
// chain through an indirect call) are captured, the game moves on, and the load brings
// RAM and registers back and lets both threads continue from where they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "dedara/game.h"
#include "dedara/kit.h"
#include "dedara/resume.h"
#include "dedara/tlb.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"
#include "hooks/game_services.h"
#include "n64os/vi.h"
#include "testkit/os.h"
#include "translated/boot/hooks.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace {

using namespace bmk::savestate;
using bmk::SaveCondition;
using bmk::SaveStateOutcome;
using bmk::SaveStateResult;

// --- the game --------------------------------------------------------------------------

constexpr uint32_t kRecv = 0x80620000u;  // the receive replacement
constexpr uint32_t kAMain = 0x80610000u;
constexpr uint32_t kAWait = 0x80610100u;
constexpr uint32_t kBMain = 0x80611000u;
constexpr uint32_t kBLoop = 0x80611100u;
constexpr uint32_t kBWait = 0x80611200u;
constexpr uint32_t kDeep = 0x80612000u;

// Game RAM the threads work on.
constexpr uint32_t kACount = 0x80180000u;
constexpr uint32_t kASum = 0x80180004u;
constexpr uint32_t kAReg = 0x80180008u;
constexpr uint32_t kBCount = 0x80180010u;
constexpr uint32_t kBLog = 0x80180020u;
constexpr uint32_t kCRan = 0x80180100u;
constexpr uint32_t kCondition = 0x80180200u;

int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

// osRecvMesg: a0 = queue, a1 = where the message goes, a2 = flags; v0 = 0 or -1.
void recv(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = n64os::mesg_recv(rdram, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
                               static_cast<uint32_t>(ctx->a2));
}

// a0 = queue: v0 = the next message, taken through a slot on the N64 stack.
void a_wait(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80610100, 0x80610110);
    ctx->sp -= 32;
    ctx->a1 = ctx->sp + 16;
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x80610110, kRecv);
    ctx->v0 = dedara::lw(rdram, ctx->sp + 16);
    ctx->sp += 32;
}

// a0 = queue; forever: adds each message to a sum kept in RAM and in s1.
void a_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80610000, 0x80610010);
    ctx->s0 = ctx->a0;
    ctx->s1 = 0;
loop:
    ctx->a0 = ctx->s0;
    DEDARA_CALL(0x80610010, kAWait, a_wait);
    ctx->s1 += ctx->v0;
    dedara::sw(rdram, sx(kASum), dedara::lw(rdram, sx(kASum)) + ctx->v0);
    dedara::sw(rdram, sx(kACount), dedara::lw(rdram, sx(kACount)) + 1);
    dedara::sw(rdram, sx(kAReg), ctx->s1);
    goto loop;
}

// a0 = queue: v0 = the next message.
void b_wait(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80611200, 0x80611210);
    ctx->sp -= 24;
    dedara::sw(rdram, ctx->sp + 20, ctx->ra);
    ctx->a1 = ctx->sp + 16;
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x80611210, kRecv);
    ctx->v0 = dedara::lw(rdram, ctx->sp + 16);
    ctx->ra = dedara::lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

// Forever: waits through a pointer to b_wait (held in s3) and logs each message.
void b_loop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80611100, 0x80611110);
    ctx->s3 = sx(kBWait);
loop:
    ctx->a0 = ctx->s0;
    ctx->t9 = ctx->s3;
    DEDARA_CALL_INDIRECT(0x80611110, ctx->t9);
    ctx->s2 = ctx->v0 * 2;
    dedara::sw(rdram, sx(kBLog + 4 * static_cast<uint32_t>(dedara::lw(rdram, sx(kBCount)))), ctx->v0);
    dedara::sw(rdram, sx(kBCount), dedara::lw(rdram, sx(kBCount)) + 1);
    goto loop;
}

void b_main(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80611000, 0x80611010);
    ctx->s0 = ctx->a0;
    DEDARA_CALL(0x80611010, kBLoop, b_loop);
}

// a0 = queue, a1 = call sites to record before blocking, a2 = 1 to block inside a hook's
// native frame.
void deep_wait(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80612000, 0x80612010);
    for (int64_t i = 0; i < ctx->a1; ++i) dedara::call_push(0x80612100u + 8u * static_cast<uint32_t>(i), 0);
    if (ctx->a2) dedara::call_push(dedara::kNativeFrameSite, 0);
    ctx->sp -= 24;
    ctx->a1 = ctx->sp + 16;
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x80612010, kRecv);
}

constexpr uint32_t kThreadStartFn = 0x80620100u;

// osStartThread: a0 = thread.
void start_thread_fn(uint8_t* rdram, DedaraContext* ctx) { n64os::thread_start(rdram, static_cast<uint32_t>(ctx->a0)); }

// a0 = queue; forever: starts the thread whose record each message names.
void starter(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80613000, 0x80613010, 0x80613018);
    ctx->s0 = ctx->a0;
    ctx->sp -= 24;
loop:
    ctx->a0 = ctx->s0;
    ctx->a1 = ctx->sp + 16;
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x80613010, kRecv);
    ctx->a0 = dedara::lw(rdram, ctx->sp + 16);
    DEDARA_CALL_VRAM(0x80613018, kThreadStartFn);
    goto loop;
}

// --- fixture ---------------------------------------------------------------------------

std::atomic<uint64_t> g_passes{0};

// The safe point, counting the idle loop's passes.
void counting_safe_point(uint8_t* rdram) {
    save_state_safe_point(rdram);
    g_passes.fetch_add(1);
}

int64_t g_request_now = 0;
int64_t request_now() { return g_request_now; }

class SafePointTest : public testkit::GameThreadTest {
protected:
    void SetUp() override {
        GameThreadTest::SetUp();
        reset_save_state_requests_for_tests();
        reset_machine_parts_for_tests();
        dedara::GameRecord game;
        game.game_id = "bmk.test";
        game.display_name = "Test";
        game.thread_start_hook = &on_game_thread_created;
        dedara::register_game(game);
        dedara::set_current_game_id("bmk.test");
        install_save_state_hooks();
        n64os::set_safe_point_hook(&counting_safe_point);
        dedara::register_function_address(kRecv, &recv);
        dedara::register_function_address(kBWait, &b_wait);
        dedara::register_function_address(kThreadStartFn, &start_thread_fn);
        dir = std::filesystem::temp_directory_path() / ("bmk_safe_point_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        set_states_folder(dir);
        qa = threads().create_queue(4);
        qb = threads().create_queue(4);
    }
    void TearDown() override {
        GameThreadTest::TearDown();
        reset_save_state_requests_for_tests();
        std::filesystem::remove_all(dir);
    }

    // Boots the game with threads A and B (and `more`), which block at once.
    void boot(std::vector<uint32_t> more = {}) {
        a = threads().create(5, 10, [](uint8_t* rdram, DedaraContext* ctx) { a_main(rdram, ctx); }, qa);
        b = threads().create(6, 10, [](uint8_t* rdram, DedaraContext* ctx) { b_main(rdram, ctx); }, qb);
        more.insert(more.begin(), {a, b});
        idle = threads().boot(more);
        ASSERT_TRUE(quiet());
    }
    bool quiet() {
        return testkit::eventually([] {
            if (!n64os::is_game_idle()) return false;
            for (auto* c : n64os::copy_thread_list()) {
                if (c->started.load() && c->blocked.load() == 0 && c->thread != 0 &&
                    n64os::thread_record(testkit::rdram(), c->thread)->id != 1) {
                    return false;
                }
            }
            return true;
        });
    }
    uint32_t word(uint32_t address) { return dedara::lwu(rdram_, sx(address)); }
    // Sends `msg` to `mq` as a host thread does and waits until `counter` reaches `count`.
    void send(uint32_t mq, uint32_t msg, uint32_t counter, uint32_t count) {
        n64os::post_host_message(mq, msg, false, n64os::MessageSource::Timer);
        ASSERT_TRUE(testkit::eventually([&] { return word(counter) == count; })) << std::hex << counter;
        ASSERT_TRUE(quiet());
    }
    // Wakes the idle loop once and waits until it has passed its safe point. One wake at
    // a time: a wake still queued would count as a pending message.
    static void pass_safe_point() {
        const uint64_t before = g_passes.load();
        n64os::post_wake_message();
        ASSERT_TRUE(testkit::eventually([&] { return g_passes.load() > before; }));
    }
    // Lets the idle loop pass its safe point until a request has finished.
    SaveStateResult serve(uint64_t counter_before) {
        testkit::eventually([&] {
            pass_safe_point();
            return save_state_last_result().counter != counter_before;
        });
        return save_state_last_result();
    }
    SaveStateResult save(const std::filesystem::path& path, SaveCondition condition = {}) {
        const uint64_t before = save_state_last_result().counter;
        request_save_state(path, condition, false);
        return serve(before);
    }
    SaveStateResult load(const std::filesystem::path& path) {
        const uint64_t before = save_state_last_result().counter;
        std::string error;
        EXPECT_TRUE(request_load_state(path, &error)) << error;
        return serve(before);
    }
    static std::shared_ptr<State> read(const std::filesystem::path& path) {
        std::string error;
        auto state = read_state_file(path, error);
        EXPECT_TRUE(state) << error;
        return state;
    }
    static const SavedThread* saved(const State& s, uint32_t thread) {
        for (const SavedThread& t : s.threads) {
            if (t.thread == thread) return &t;
        }
        return nullptr;
    }
    static n64os::UltraThreadContext* live(uint32_t thread) {
        for (auto* c : n64os::copy_thread_list()) {
            if (c->thread == thread) return c;
        }
        return nullptr;
    }

    std::filesystem::path dir;
    uint32_t qa = 0, qb = 0, a = 0, b = 0, idle = 0;
};

std::vector<std::pair<uint32_t, uint32_t>> chain_of(const SavedThread& t) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& e : t.chain) out.emplace_back(e.call_site, e.target);
    return out;
}

// A restored thread finds its odd single-precision registers by its float mode: in the
// high half of each even register's slot with FR 0, in the odd register's own slot with
// FR 1.
TEST_F(SafePointTest, RestoredThreadsFindTheirOddSingleRegistersByTheirFloatMode) {
    boot();
    const auto path = dir / "quicksave.bmkstate";
    const SaveStateResult saved_result = save(path);
    ASSERT_TRUE(saved_result.ok) << saved_result.message;
    const std::shared_ptr<State> state = read(path);
    ASSERT_TRUE(state);
    State changed = *state;
    for (SavedThread& t : changed.threads) {
        if (t.thread == b) t.context[offsetof(DedaraContext, fr_mode)] = 1;
    }
    const auto fr1_path = dir / "fr1.bmkstate";
    ASSERT_TRUE(write_state_file(fr1_path, changed));
    const SaveStateResult loaded = load(fr1_path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    for (const uint32_t thread : {a, b}) {
        n64os::UltraThreadContext* c = live(thread);
        ASSERT_TRUE(c);
        const dedara::ThreadSaveView* view = c->save_view.load();
        ASSERT_TRUE(view && view->context);
        const DedaraContext* ctx = view->context;
        const auto* base = reinterpret_cast<const uint8_t*>(ctx->odd_float_base);
        if (thread == b) {
            EXPECT_EQ(ctx->fr_mode, 1);
            EXPECT_EQ(base, reinterpret_cast<const uint8_t*>(&ctx->fpr[1]));
        } else {
            EXPECT_EQ(ctx->fr_mode, 0);
            EXPECT_EQ(base, reinterpret_cast<const uint8_t*>(&ctx->fpr[0]) + 4);
        }
    }
}

// A state that can't be written (its folder is a file) is a failed save that says which
// file, and no load.
TEST_F(SafePointTest, AStateThatCannotBeWrittenIsAFailedSave) {
    boot();
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "taken") << "a file";
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "taken"));
    const SaveStateResult r = save(dir / "taken" / "quicksave.bmkstate");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.was_load);
    EXPECT_EQ(r.message, "couldn't write " + (dir / "taken" / "quicksave.bmkstate").string() + ": the folder " +
                             (dir / "taken").string() + " could not be made (Not a directory)");
    EXPECT_EQ(r.outcome, SaveStateOutcome::NotWritten);
}

TEST_F(SafePointTest, RestoredThreadsContinueWhereTheyWereSaved) {
    boot();
    send(qa, 3, kACount, 1);
    send(qb, 4, kBCount, 1);

    const auto path = dir / "quicksave.bmkstate";
    const SaveStateResult saved_result = save(path);
    ASSERT_TRUE(saved_result.ok) << saved_result.message;
    EXPECT_EQ(saved_result.message.rfind("saved " + path.string() + " (2 threads, ", 0), 0u) << saved_result.message;
    EXPECT_EQ(saved_result.outcome, SaveStateOutcome::Made);
    const std::shared_ptr<State> state = read(path);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->idle_thread, idle);
    const SavedThread* sa = saved(*state, a);
    const SavedThread* sb = saved(*state, b);
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(chain_of(*sa), (std::vector<std::pair<uint32_t, uint32_t>>{{0x80610010u, 0}, {0x80610110u, 0}}));
    EXPECT_EQ(chain_of(*sb), (std::vector<std::pair<uint32_t, uint32_t>>{
                                 {0x80611010u, 0}, {0x80611110u, kBWait}, {0x80611210u, 0}}));

    // The game moves on.
    send(qa, 5, kACount, 2);
    send(qb, 6, kBCount, 2);
    ASSERT_EQ(word(kASum), 8u);

    const SaveStateResult loaded = load(path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_TRUE(loaded.was_load);
    EXPECT_EQ(loaded.message.rfind("loaded " + path.string() + " (", 0), 0u) << loaded.message;
    EXPECT_EQ(loaded.outcome, SaveStateOutcome::Made);
    ASSERT_TRUE(quiet());

    // RAM is the captured RAM, but for the host side of the two re-created threads.
    std::vector<uint8_t> now(rdram_, rdram_ + kRdramSize);
    std::vector<uint8_t> expected = state->rdram;
    for (uint32_t t : {a, b}) {
        const uint32_t host_side = t - 0x80000000u + 0x20;
        std::memset(now.data() + host_side, 0, 8);
        std::memset(expected.data() + host_side, 0, 8);
    }
    EXPECT_TRUE(now == expected);
    EXPECT_EQ(word(kASum), 3u);
    EXPECT_EQ(word(kBCount), 1u);

    // Registers are the captured registers.
    for (const SavedThread* t : {sa, sb}) {
        n64os::UltraThreadContext* c = live(t->thread);
        ASSERT_TRUE(c);
        const dedara::ThreadSaveView* view = c->save_view.load();
        ASSERT_TRUE(view && view->context);
        EXPECT_EQ(std::memcmp(view->context, t->context.data(), offsetof(DedaraContext, odd_float_base)), 0);
        EXPECT_EQ(std::memcmp(&view->context->status, t->context.data() + offsetof(DedaraContext, status), 8), 0);
        EXPECT_EQ(c->blocked.load(), 1);
    }

    // Both continue from their saved point.
    send(qa, 11, kACount, 2);
    EXPECT_EQ(word(kASum), 14u);
    EXPECT_EQ(word(kAReg), 14u);  // s1 came back with the registers
    send(qb, 13, kBCount, 2);
    EXPECT_EQ(word(kBLog), 4u);
    EXPECT_EQ(word(kBLog + 4), 13u);

    // The rebuilt chains save again exactly as before.
    const auto again = dir / "again.bmkstate";
    ASSERT_TRUE(save(again).ok);
    const std::shared_ptr<State> second = read(again);
    EXPECT_EQ(chain_of(*saved(*second, a)), chain_of(*sa));
    EXPECT_EQ(chain_of(*saved(*second, b)), chain_of(*sb));
}

// Saved again at once, before either restored thread has run, the state holds the chains the
// threads came back with, their blocking calls included, and the threads still continue
// from where the first state left them.
TEST_F(SafePointTest, ASaveBeforeTheRestoredThreadsRunKeepsTheirWholeChains) {
    boot();
    send(qa, 3, kACount, 1);
    send(qb, 4, kBCount, 1);
    const auto path = dir / "first.bmkstate";
    ASSERT_TRUE(save(path).ok);
    const std::shared_ptr<State> first = read(path);
    ASSERT_TRUE(load(path).ok);
    ASSERT_TRUE(quiet());

    const auto again = dir / "again.bmkstate";
    const SaveStateResult result = save(again);
    ASSERT_TRUE(result.ok) << result.message;
    const std::shared_ptr<State> second = read(again);
    for (uint32_t t : {a, b}) {
        const SavedThread* before = saved(*first, t);
        const SavedThread* after = saved(*second, t);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(chain_of(*after), chain_of(*before)) << std::hex << t;
    }
    send(qa, 11, kACount, 2);
    EXPECT_EQ(word(kASum), 14u);
    send(qb, 13, kBCount, 2);
    EXPECT_EQ(word(kBLog + 4), 13u);
}

TEST_F(SafePointTest, ANeverStartedThreadComesBackFresh) {
    const uint32_t c = threads().create(7, 10, [](uint8_t* rdram, DedaraContext*) { dedara::sw(rdram, sx(kCRan), 1); });
    const uint32_t qs = threads().create_queue(1);
    const uint32_t starter_thread =
        threads().create(9, 10, [](uint8_t* rdram, DedaraContext* ctx) { starter(rdram, ctx); }, qs);
    boot({starter_thread});
    const auto path = dir / "fresh.bmkstate";
    ASSERT_TRUE(save(path).ok);
    const std::shared_ptr<State> state = read(path);
    const SavedThread* sc = saved(*state, c);
    ASSERT_TRUE(sc);
    EXPECT_EQ(sc->started, 0u);
    EXPECT_TRUE(sc->chain.empty());
    EXPECT_TRUE(std::all_of(sc->context.begin(), sc->context.end(), [](uint8_t v) { return v == 0; }));

    ASSERT_TRUE(load(path).ok);
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(live(c));
    EXPECT_FALSE(live(c)->started.load());
    EXPECT_EQ(word(kCRan), 0u);
    // A game thread starts it; it runs from its entry.
    send(qs, c, kCRan, 1);
}

TEST_F(SafePointTest, ChainsOfUpTo256FramesAreSaved) {
    const uint32_t qd = threads().create_queue(1);
    // deep_wait's own call makes the 256th frame; one more can't be saved.
    const uint32_t d = threads().create(8, 10, [qd](uint8_t* rdram, DedaraContext* ctx) {
        ctx->a0 = qd;
        ctx->a1 = 255;
        ctx->a2 = 0;
        deep_wait(rdram, ctx);
    });
    boot({d});
    const SaveStateResult ok = save(dir / "deep.bmkstate");
    ASSERT_TRUE(ok.ok) << ok.message;
    EXPECT_EQ(saved(*read(dir / "deep.bmkstate"), d)->chain.size(), 256u);
}

TEST_F(SafePointTest, VIStateOverlaysAndTheCountGeneratorTravelWithTheState) {
    namespace hooks = bmk::translated::hooks;
    bmk::install_game_hook_services();
    boot();
    n64os::set_event_mesg(rdram_, n64os::kEventSp, qa, 0x55);
    n64os::vi_set_event(rdram_, qb, 0x66, 2);
    hooks::restore_loaded_overlays({{0x801AD900u, 0x259C0u, "seg2"}});
    hooks::seed_count_generator(true, 1234);
    const auto path = dir / "machine.bmkstate";
    ASSERT_TRUE(save(path).ok);
    const std::shared_ptr<State> state = read(path);
    EXPECT_EQ(state->events[0], qa);
    EXPECT_EQ(state->events[4], 0x55u);
    EXPECT_EQ(state->count_generator, 1234u);
    ASSERT_EQ(state->overlays.size(), 1u);
    EXPECT_EQ(state->overlays[0].name, "seg2");

    n64os::set_event_mesg(rdram_, n64os::kEventSp, qb, 0x77);
    hooks::restore_loaded_overlays({});
    hooks::next_count_value();
    ASSERT_TRUE(load(path).ok);
    n64os::EventsBlock block{};
    n64os::get_events_state(rdram_, block);
    EXPECT_EQ(std::memcmp(block.data(), state->events.data(), block.size()), 0);
    ASSERT_EQ(hooks::snapshot_loaded_overlays().size(), 1u);
    EXPECT_STREQ(hooks::snapshot_loaded_overlays()[0].name, "seg2");
    EXPECT_EQ(hooks::get_count_generator_state(), 1234u);

    hooks::reset_hook_services();
    hooks::reset_game_hooks_for_tests();
    hooks::reset_adjustments_for_tests();
    bmk::translated::boot_hooks::reset();
}

TEST_F(SafePointTest, AChainThatNoLongerFitsEndsTheProgramWithStatusThree) {
    EXPECT_EXIT(
        {
            boot();
            const auto path = dir / "stale.bmkstate";
            if (!save(path).ok) std::_Exit(10);
            std::shared_ptr<State> state = read(path);
            for (SavedThread& t : state->threads) {
                if (t.thread == a) t.chain[0].call_site = 0x80610020u;  // a call a_main does not make
            }
            write_state_file(path, *state);
            load(path);
            std::_Exit(11);
        },
        testing::ExitedWithCode(3),
        "save state: resuming a thread failed in 80610000 \\(call site 80610020, frame 1 of 2\\); the game can't "
        "continue");
}

// The counter of results when the load was asked for; the failed restore's last words wait
// (2 s at most) for a result after it, which the load must not give.
std::atomic<uint64_t> g_counter_at_load{0};
void drain_after_a_result() {
    for (int i = 0; i < 2000 && save_state_last_result().counter == g_counter_at_load.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A thread that blocks before the end of its chain ends the program, and the load is not
// reported as made.
TEST_F(SafePointTest, AChainWithAFrameBeyondItsBlockingCallEndsTheProgramWithStatusThree) {
    EXPECT_EXIT(
        {
            boot();
            const auto path = dir / "deeper.bmkstate";
            if (!save(path).ok) std::_Exit(10);
            std::shared_ptr<State> state = read(path);
            for (SavedThread& t : state->threads) {
                if (t.thread == b) t.chain.push_back(t.chain.back());  // once more into the receive
            }
            write_state_file(path, *state);
            g_counter_at_load.store(save_state_last_result().counter);
            dedara::set_drain_logs(&drain_after_a_result);
            load(path);
            std::_Exit(11);
        },
        testing::ExitedWithCode(3),
        testing::AllOf(testing::ContainsRegex("save state: resuming a thread failed in 806[0-9A-F]{5} before frame 4 of "
                                              "4 \\(No threads left to run!\\); the game can't continue"),
                       testing::Not(testing::HasSubstr("save state: loaded"))));
}

class SafePointRefusalTest : public SafePointTest {
protected:
    void SetUp() override {
        SafePointTest::SetUp();
        g_request_now = 1'000'000'000;
        set_request_clock_for_tests(&request_now);
    }
    // Boots with a thread that blocks `frames` deep, optionally inside a native frame.
    void boot_deep(int64_t frames, bool native) {
        const uint32_t qd = threads().create_queue(1);
        const uint32_t d = threads().create(8, 10, [qd, frames, native](uint8_t* rdram, DedaraContext* ctx) {
            ctx->a0 = qd;
            ctx->a1 = frames;
            ctx->a2 = native ? 1 : 0;
            deep_wait(rdram, ctx);
        });
        boot({d});
    }
    // A save that keeps being refused fails once its 10 s are over.
    SaveStateResult refused_save() {
        const uint64_t before = save_state_last_result().counter;
        request_save_state(dir / "refused.bmkstate", SaveCondition{}, false);
        g_request_now += 10'000'000'001;
        return serve(before);
    }
};

TEST_F(SafePointRefusalTest, ATooDeepChainIsRefused) {
    boot_deep(256, false);
    const SaveStateResult r = refused_save();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "save failed: no safe point (thread 8's call chain can't be saved)");
    EXPECT_EQ(r.outcome, SaveStateOutcome::NoSafePoint);
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.bmkstate"));
}

TEST_F(SafePointRefusalTest, AThreadInANativeFrameIsRefused) {
    boot_deep(0, true);
    const SaveStateResult r = refused_save();
    EXPECT_EQ(r.message, "save failed: no safe point (thread 8 is in a native frame)");
}

TEST_F(SafePointRefusalTest, ANativeFrameUnderOtherFramesIsRefused) {
    boot_deep(3, true);  // the native frame is the fourth entry of the chain
    const SaveStateResult r = refused_save();
    EXPECT_EQ(r.message, "save failed: no safe point (thread 8 is in a native frame)");
}

TEST_F(SafePointRefusalTest, AnUnmetConditionWaitsWithoutFailing) {
    boot();
    const uint64_t before = save_state_last_result().counter;
    request_save_state(dir / "cond.bmkstate", SaveCondition{kCondition, 16, 0x1234}, true);
    for (int pass = 0; pass < 3; ++pass) {
        g_request_now += 20'000'000'000;
        pass_safe_point();
    }
    EXPECT_TRUE(save_state_busy());
    EXPECT_EQ(save_state_last_result().counter, before);

    dedara::sh(rdram_, sx(kCondition), 0x1234);
    const SaveStateResult r = serve(before);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.quiet);
}

// A request waits while the game is paused, however many safe points pass (late messages
// of the frame the pause met bring some), and is served once the game resumes.
TEST_F(SafePointRefusalTest, ARequestWaitsWhileTheGameIsPaused) {
    boot();
    struct Resume {
        ~Resume() { n64os::set_game_paused(false); }
    } resume;
    n64os::set_game_paused(true);
    const uint64_t before = save_state_last_result().counter;
    request_save_state(dir / "paused.bmkstate", SaveCondition{}, false);
    for (int pass = 0; pass < 3; ++pass) {
        g_request_now += 20'000'000'000;
        pass_safe_point();
    }
    EXPECT_TRUE(save_state_busy());
    EXPECT_EQ(save_state_last_result().counter, before);
    EXPECT_FALSE(std::filesystem::exists(dir / "paused.bmkstate"));

    n64os::set_game_paused(false);
    const SaveStateResult r = serve(before);
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(std::filesystem::exists(dir / "paused.bmkstate"));
}

// A condition reads its byte, half or word at the address's physical place (any segment,
// any alignment), up to the last word of RDRAM; a place past RDRAM's end never matches.
TEST_F(SafePointRefusalTest, AConditionReadsItsWidthAtThePhysicalAddress) {
    boot();
    // Distinct bytes, so that a read of the wrong width or place shows.
    dedara::sw(rdram_, sx(kCondition), 0x12345678);
    dedara::sw(rdram_, sx(kCondition + 4), 0x9ABCDEF0);
    dedara::sw(rdram_, sx(0x807FFFFCu), 0x9ABCDEF0);
    struct Case {
        SaveCondition condition;
        bool holds;
    };
    const Case cases[] = {
        {{kCondition + 1, 8, 0x34}, true},
        {{kCondition + 1, 8, 0x12}, false},
        {{kCondition + 2, 16, 0x5678}, true},
        {{kCondition + 2, 16, 0x1234}, false},
        {{kCondition, 32, 0x12345678}, true},
        {{kCondition, 32, 0x12340000}, false},
        // Halves and words across the host's word lanes read the console's bytes in order.
        {{kCondition + 1, 16, 0x3456}, true},
        {{kCondition + 3, 16, 0x789A}, true},
        {{kCondition + 1, 32, 0x3456789A}, true},
        {{kCondition + 3, 32, 0x789ABCDE}, true},
        {{kCondition + 3, 32, 0x9ABCDE78}, false},
        {{kCondition - 0x80000000u + 0xA0000000u, 32, 0x12345678}, true},  // uncached segment
        {{kCondition - 0x80000000u + 0xC0000000u, 32, 0x12345678}, true},  // mapped segment, same place
        {{0x807FFFFCu, 32, 0x9ABCDEF0}, true},                              // RDRAM's last word
        {{0x807FFFFFu, 8, 0xF0}, true},                                     // and last byte
        {{0x807FFFFEu, 32, 0xDEF00000}, false},  // a word reaching past the end
        {{0x80800000u, 8, 0}, false},            // the first byte past the end
    };
    std::vector<Case> rows(std::begin(cases), std::end(cases));
    // Each physical address bit above RDRAM (8 MiB) alone puts the place past its end.
    for (int bit = 23; bit < 29; ++bit) rows.push_back({{kCondition | (1u << bit), 32, 0x12345678}, false});
    for (const Case& c : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << c.condition.address << " width " << std::dec
                                        << c.condition.width << " value " << std::hex << c.condition.value);
        const uint64_t before = save_state_last_result().counter;
        request_save_state(dir / "cond.bmkstate", c.condition, true);
        for (int pass = 0; pass < 3 && save_state_last_result().counter == before; ++pass) pass_safe_point();
        EXPECT_EQ(save_state_last_result().counter != before, c.holds);
        if (c.holds) {
            EXPECT_TRUE(save_state_last_result().ok) << save_state_last_result().message;
        }
        reset_save_state_requests_for_tests();
        set_request_clock_for_tests(&request_now);
    }
}

TEST_F(SafePointTest, ALoadWithAnotherIdleThreadChangesNothing) {
    boot();
    const auto path = dir / "other_idle.bmkstate";
    ASSERT_TRUE(save(path).ok);
    std::shared_ptr<State> state = read(path);
    state->idle_thread = 0x80190000u;
    ASSERT_TRUE(write_state_file(path, *state));

    const SaveStateResult r = load(path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.was_load);
    EXPECT_EQ(r.message, "load failed: the state's idle thread differs");
    EXPECT_EQ(r.outcome, SaveStateOutcome::Unusable);
    send(qa, 9, kACount, 1);  // the running game goes on
    EXPECT_EQ(word(kASum), 9u);
}

// A function its threads return through is gone already when the load is asked for: the
// request is refused at once with the reason, and nothing waits for the safe point.
TEST_F(SafePointTest, ALoadWhoseFunctionIsGoneIsRefusedWhenAsked) {
    boot();
    send(qa, 4, kACount, 1);
    const auto path = dir / "gone-before.bmkstate";
    ASSERT_TRUE(save(path).ok);
    dedara::remove_function_address(kBWait);
    std::string error;
    const bool queued = request_load_state(path, &error);
    dedara::register_function_address(kBWait, &b_wait);
    EXPECT_FALSE(queued);
    EXPECT_EQ(error, "save state from a different build: no function at 80611200");
    EXPECT_FALSE(save_state_busy());
}

// The file was sound when it was read, but a function its threads return through is gone
// by the time the safe point serves it: the load fails with the reason and the game goes on
// from its own RAM.
TEST_F(SafePointTest, ALoadWhoseFunctionWentAwayMeanwhileChangesNothing) {
    boot();
    send(qa, 4, kACount, 1);
    const auto path = dir / "gone.bmkstate";
    ASSERT_TRUE(save(path).ok);
    send(qa, 5, kACount, 2);
    const uint64_t before = save_state_last_result().counter;
    std::string error;
    ASSERT_TRUE(request_load_state(path, &error)) << error;
    dedara::remove_function_address(kBWait);
    const SaveStateResult r = serve(before);
    dedara::register_function_address(kBWait, &b_wait);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.was_load);
    EXPECT_EQ(r.message, "load failed: save state from a different build: no function at 80611200");
    EXPECT_EQ(word(kACount), 2u);
    send(qa, 6, kACount, 3);
    EXPECT_EQ(word(kASum), 15u);
}

TEST_F(SafePointTest, ARefusedFileLeavesTheGameRunning) {
    boot();
    send(qa, 2, kACount, 1);
    const auto path = dir / "hostile.bmkstate";
    ASSERT_TRUE(save(path).ok);
    std::shared_ptr<State> state = read(path);
    state->threads[0].thread = 0x80800000u;  // a thread record past the end of RAM
    ASSERT_TRUE(write_state_file(path, *state));

    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(request_load_state(path, &error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "corrupt save state: thread record 80800000 outside RAM");
    EXPECT_FALSE(save_state_busy());
    send(qa, 3, kACount, 2);
    EXPECT_EQ(word(kASum), 5u);
}

// --- damaged states ----------------------------------------------------------------------

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

void set_state_word(State& s, uint32_t address, uint32_t v) {
    std::memcpy(s.rdram.data() + (address - 0x80000000u), &v, sizeof v);
}
uint32_t state_word(const State& s, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, s.rdram.data() + (address - 0x80000000u), sizeof v);
    return v;
}

// The game of the fixture as the damaged states find it: A and B blocked receiving, A's
// queue registered for the RSP's event, a page mapped through TLB entry 0.
class DamagedStateTest : public SafePointTest {
protected:
    void SetUp() override {
        SafePointTest::SetUp();
        bmk::install_game_hook_services();
        dedara::tlb_restore({{1, 0, 0x1000, 0x003A4000u, dedara::kTlbNoPage}});
    }
    void TearDown() override {
        SafePointTest::TearDown();
        dedara::tlb_restore({});
        bmk::translated::hooks::reset_hook_services();
        bmk::translated::hooks::reset_game_hooks_for_tests();
        bmk::translated::hooks::reset_adjustments_for_tests();
        bmk::translated::boot_hooks::reset();
    }
    void boot_game() {
        boot();
        n64os::set_event_mesg(rdram_, n64os::kEventSp, qa, 0x55);
    }
};

// The faults a hostile run found, each planted in a state the game saved: TLB entry 0's
// address, the link of a queue record in RAM, an event queue's address and the running
// queue's head at a thread that waits in a queue. The reader refuses each before anything
// is queued, and the game goes on as before.
TEST_F(DamagedStateTest, DamagedStatesAreRefusedAndTheGameGoesOn) {
    boot_game();
    send(qa, 2, kACount, 1);
    const auto path = dir / "base.bmkstate";
    ASSERT_TRUE(save(path).ok);
    const std::shared_ptr<State> base = read(path);
    ASSERT_TRUE(base);
    ASSERT_EQ(base->events[0], qa);
    ASSERT_EQ(base->tlb[0].valid, 1u);
    ASSERT_EQ(state_word(*base, a + 8), qa);  // a waits receiving from its queue

    struct Case {
        const char* what;
        std::function<void(State&)> damage;
        std::string error;
    };
    const Case cases[] = {
        {"TLB entry 0's address", [](State& s) { s.tlb[0].virtual_address = 0xFFFFF000u; }, "bad TLB entry 0"},
        {"a queue record's link", [&](State& s) { set_state_word(s, qa + 4, 0xFF507D78u); },
         "queue " + hex(qa) + " links FF507D78"},
        {"an event queue's address", [](State& s) { s.events[0] = 0x80000001u; }, "bad event queue 80000001"},
        {"the run-queue head", [&](State& s) { s.run_queue_head = a; }, "run queue links " + hex(a)},
        {"a pending graphics task without a reply queue", [](State& s) {
             // One task in the scheduler's graphics queue (three slots at 0x8000CF88).
             set_state_word(s, 0x8000CF40u + 8, 1);
             set_state_word(s, 0x8000CF40u + 16, 3);
             set_state_word(s, 0x8000CF40u + 20, 0x8000CF88u);
             set_state_word(s, 0x8000CF88u, 0x801C0000u);
             set_state_word(s, 0x801C0000u + 0x18, 1);
             set_state_word(s, 0x801C0000u + 0x58, 0);
         }, "task 801C0000 has a bad reply queue 00000000"},
        {"the queue a thread is blocked on", [&](State& s) {
             for (SavedThread& t : s.threads) {
                 if (t.thread != a) continue;
                 const int64_t a0 = static_cast<int32_t>(0x80100001u);
                 std::memcpy(t.context.data() + offsetof(DedaraContext, a0), &a0, sizeof a0);
             }
         }, "thread " + hex(a) + " is blocked on a bad queue 80100001"},
    };
    uint32_t sum = 2, count = 1;
    for (const Case& c : cases) {
        State damaged = *base;
        c.damage(damaged);
        const auto damaged_path = dir / "damaged.bmkstate";
        ASSERT_TRUE(write_state_file(damaged_path, damaged));
        const uint64_t results = save_state_last_result().counter;
        std::string error;
        EXPECT_FALSE(request_load_state(damaged_path, &error)) << c.what;
        EXPECT_EQ(error, "corrupt save state: " + c.error) << c.what;
        EXPECT_FALSE(save_state_busy());
        const SaveStateResult result = save_state_last_result();
        EXPECT_EQ(result.counter, results + 1);
        EXPECT_EQ(result.message, "load failed: corrupt save state: " + c.error);
        // Nothing changed: both threads take their next message where they were.
        send(qa, 3, kACount, ++count);
        sum += 3;
        EXPECT_EQ(word(kASum), sum) << c.what;
        EXPECT_EQ(dedara::tlb_entry(0).virtual_address, 0u);
    }
    send(qb, 4, kBCount, 1);
    // The state as it was saved still loads.
    ASSERT_TRUE(load(path).ok);
    send(qa, 5, kACount, 2);
    EXPECT_EQ(word(kASum), 7u);
}

// Two states the game saved, joined at an offset as a torn write leaves them: the reader
// refuses each join before anything is queued and the game goes on. The earlier state,
// as a writer without the digest trailer left it, still loads.
TEST_F(DamagedStateTest, TornStatesAreRefusedAndOlderFilesStillLoad) {
    boot_game();
    send(qa, 2, kACount, 1);
    const auto first_path = dir / "first.bmkstate";
    ASSERT_TRUE(save(first_path).ok);
    send(qa, 3, kACount, 2);
    send(qb, 4, kBCount, 1);
    // The game's RAM also changes on both sides of each join (in RAM the game leaves alone).
    const uint32_t joins[] = {0x10000, 0x300000, 0x500000, 0x7F0000};
    for (uint32_t at : joins) {
        dedara::sw(rdram_, sx(0x80000000u + at - 8), 0x600D0000 + static_cast<int32_t>(at >> 16));
        dedara::sw(rdram_, sx(0x80000000u + at + 8), 0x600D8000 + static_cast<int32_t>(at >> 16));
    }
    const auto second_path = dir / "second.bmkstate";
    ASSERT_TRUE(save(second_path).ok);
    auto contents = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    };
    const std::vector<uint8_t> first = contents(first_path), second = contents(second_path);
    ASSERT_EQ(first.size(), second.size());

    uint32_t count = 2, sum = 5;
    std::vector<std::size_t> offsets = {std::size_t{8} << 20};  // the file's 8 MiB: RAM's last bytes
    for (uint32_t at : joins) offsets.push_back(20 + at);        // RAM begins 20 bytes in
    for (const std::size_t at : offsets) {
        for (const auto& [head, tail] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
            std::vector<uint8_t> torn(head->begin(), head->begin() + at);
            torn.insert(torn.end(), tail->begin() + at, tail->end());
            ASSERT_TRUE(torn != first && torn != second) << at;
            const auto torn_path = dir / "torn.bmkstate";
            std::ofstream(torn_path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(torn.data()), static_cast<std::streamsize>(torn.size()));
            std::string error;
            EXPECT_FALSE(request_load_state(torn_path, &error)) << at;
            EXPECT_EQ(error, "corrupt save state: its digest doesn't match its contents") << at;
            EXPECT_FALSE(save_state_busy());
            send(qa, 1, kACount, ++count);
            sum += 1;
            ASSERT_EQ(word(kASum), sum) << at;
        }
    }

    const auto older_path = dir / "older.bmkstate";
    std::ofstream(older_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size() - 16));
    const SaveStateResult r = load(older_path);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(word(kASum), 2u);
    EXPECT_EQ(word(kBCount), 0u);
    send(qa, 5, kACount, 2);
    EXPECT_EQ(word(kASum), 7u);
    send(qb, 6, kBCount, 1);
    EXPECT_EQ(word(kBLog), 6u);
}

void section_routine(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x5EC; }

// A state that lists one loaded section a million times loads it once.
TEST_F(DamagedStateTest, ASectionListedAMillionTimesIsLoadedOnce) {
    static dedara::FuncEntry funcs[] = {{&section_routine, 0x0, 0x20}};
    static dedara::SectionTableEntry sections[] = {{0x1000, 0x80700000u, 0x20, funcs, 1, nullptr, 0, 0}};
    static const int32_t overlays[] = {-1};
    dedara::register_code_sections({sections, 1, 1}, {overlays, 1});
    dedara::reset_code_sections();  // empties the function map: the game's routines again
    dedara::register_function_address(kRecv, &recv);
    dedara::register_function_address(kBWait, &b_wait);
    dedara::overlay_load(0x1000, 0x80700000u, 0x20);
    boot_game();
    const auto path = dir / "listed.bmkstate";
    ASSERT_TRUE(save(path).ok);
    std::shared_ptr<State> state = read(path);
    ASSERT_EQ(state->sections.size(), 1u);
    state->sections.assign(1048254, state->sections[0]);
    ASSERT_TRUE(write_state_file(path, *state));

    dedara::overlay_unload(0x80700000u, 0x20);
    const SaveStateResult r = load(path);
    ASSERT_TRUE(r.ok) << r.message;
    const std::vector<dedara::LoadedSection> loaded = dedara::get_loaded_sections();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].position, 0u);
    EXPECT_EQ(static_cast<uint32_t>(loaded[0].loaded_ram), 0x80700000u);
    EXPECT_EQ(dedara::find_function(0x80700000u), &section_routine);
    send(qa, 4, kACount, 1);
}

// A seeded mutation run over a state the game saved: its metadata (header, idle thread,
// run-queue head, events, TLB, sections, overlays, count generator, thread records and
// chains, the digest trailer and bytes changed under it) and the OS layer's records in its
// RAM (thread records, queues and their slots, the scheduler's queues and tasks). Every
// mutant goes through the real reader; each one it accepts is loaded by the real restore
// in a process of its own, forked from this one, which plays on. No mutant may crash, trip
// the sanitizers or freeze the game; an accepted chain that no longer fits its functions
// ends the game with status 3, as resumes do.
// BMK_STATE_MUTANTS sets the number of mutants (200 by default, 100 under AddressSanitizer).
class StateMutationTest : public DamagedStateTest {
protected:
    enum Outcome : int {
        kPlayedOn = 40,   // loaded; both threads took their next message
        kWaits = 41,      // loaded; the idle loop runs on, the game waits (its RAM says so)
        kFroze = 42,      // the idle loop stopped passing its safe point
        kRefusedLate = 43,  // refused at the safe point
        kSetupFailed = 44,
        kReaderRefused = 45,
    };

    // The body of a mutant's process: boot, load, play on; never returns.
    [[noreturn]] void run_mutant(const std::filesystem::path& path, const std::filesystem::path& log) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, 2);
        boot_game();
        if (HasFailure()) std::_Exit(kSetupFailed);
        const uint64_t before = save_state_last_result().counter;
        std::string error;
        if (!request_load_state(path, &error)) std::_Exit(kReaderRefused);
        const bool finished = testkit::eventually([&] {
            const uint64_t passes = g_passes.load();
            n64os::post_wake_message();
            testkit::eventually([&] { return g_passes.load() > passes; }, std::chrono::seconds(1));
            return save_state_last_result().counter != before;
        }, std::chrono::seconds(20));
        if (!finished) std::_Exit(kFroze);
        if (!save_state_last_result().ok) {
            std::fprintf(stderr, "refused: %s\n", save_state_last_result().message.c_str());
            std::_Exit(kRefusedLate);
        }
        const uint32_t a_count = word(kACount), b_count = word(kBCount);
        n64os::post_host_message(qa, 7, false, n64os::MessageSource::Timer);
        n64os::post_host_message(qb, 9, false, n64os::MessageSource::Timer);
        const bool played = testkit::eventually(
            [&] { return word(kACount) != a_count && word(kBCount) != b_count; }, std::chrono::seconds(2));
        // The idle loop comes back to its safe point whenever no game thread runs.
        for (int i = 0; i < 3; ++i) {
            const uint64_t passes = g_passes.load();
            n64os::post_wake_message();
            if (!testkit::eventually([&] { return g_passes.load() > passes; }, std::chrono::seconds(5))) {
                std::_Exit(kFroze);
            }
        }
        std::_Exit(played ? kPlayedOn : kWaits);
    }

    // A mutant of the base state, described in `what`.
    std::vector<uint8_t> mutate(const State& base, std::mt19937& rng, std::string& what) const {
        const uint32_t records[] = {idle, a, b, qa, qb, qa + 4, qb + 4};
        const uint32_t edges[] = {0,           1,           2,           3,           4,           0x1000,
                                  0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0x807FFFFCu, 0x80800000u, 0xFFFFFFFFu,
                                  0xFFFFF000u, 0xFF507D78u, 0x80007C70u, 0x8000CFC0u};
        auto value = [&](uint32_t old) -> uint32_t {
            switch (rng() % 5) {
                case 0: return static_cast<uint32_t>(rng());
                case 1: return edges[rng() % std::size(edges)];
                case 2: return records[rng() % std::size(records)];
                case 3: return old + static_cast<uint32_t>(static_cast<int32_t>(rng() % 17) - 8);
                default: return old ^ (1u << (rng() % 32));
            }
        };
        auto set = [&](uint32_t& field, const std::string& name) {
            field = value(field);
            what = name + " = " + hex(field);
        };
        State s = base;
        std::vector<uint8_t> file;
        const uint32_t kind = rng() % 16;
        switch (kind) {
            case 0: {  // the header, a cut, a byte anywhere under the old digest, or no trailer
                file = serialize_state(s);
                switch (rng() % 4) {
                    case 0: {
                        const std::size_t at = rng() % 20;
                        file[at] = static_cast<uint8_t>(rng());
                        what = "header byte " + std::to_string(at);
                        break;
                    }
                    case 1:
                        file.resize(20 + kRdramSize + rng() % (file.size() - 20 - kRdramSize));
                        what = "cut at " + std::to_string(file.size());
                        break;
                    case 2: {
                        const std::size_t at = rng() % 2 ? rng() % file.size() : file.size() - 1 - rng() % 64;
                        file[at] ^= static_cast<uint8_t>(1 + rng() % 255);
                        what = "byte " + std::to_string(at) + " of the file";
                        break;
                    }
                    default:
                        file.resize(file.size() - 16);
                        what = "no digest trailer";
                        break;
                }
                return file;
            }
            case 1: set(s.idle_thread, "idle thread"); break;
            case 2: set(s.run_queue_head, "run-queue head"); break;
            case 3: {
                const std::size_t w = rng() % s.events.size();
                set(s.events[w], "events word " + std::to_string(w));
                break;
            }
            case 4: {
                const std::size_t e = rng() % s.tlb.size();
                uint32_t* fields[] = {&s.tlb[e].valid, &s.tlb[e].virtual_address, &s.tlb[e].half_size,
                                      &s.tlb[e].even_physical, &s.tlb[e].odd_physical};
                const std::size_t f = rng() % 5;
                set(*fields[f], "TLB entry " + std::to_string(e) + " field " + std::to_string(f));
                break;
            }
            case 5: {
                const uint32_t n = rng() % 3 == 0 ? 1048254 : rng() % 4;
                s.sections.assign(n, SavedSection{value(0), value(0x80000400u)});
                what = std::to_string(n) + " sections";
                break;
            }
            case 6: {
                s.overlays.push_back(SavedOverlay{value(0x801AD900u), value(0x1000), rng() % 2 ? "seg2" : "x"});
                what = "overlay " + hex(s.overlays.back().ram_start) + " +" + hex(s.overlays.back().size);
                break;
            }
            case 7: set(s.count_generator, "count generator"); break;
            case 8:
            case 9: {
                SavedThread& t = s.threads[rng() % s.threads.size()];
                const std::string name = "thread " + hex(t.thread) + " ";
                switch (rng() % 6) {
                    case 0: set(t.thread, name + "record"); break;
                    case 1: set(t.entry, name + "entry"); break;
                    case 2: set(t.argument, name + "argument"); break;
                    case 3: set(t.started, name + "started"); break;
                    case 4: {
                        const std::size_t e = rng() % t.chain.size();
                        if (rng() % 2) {
                            set(t.chain[e].call_site, name + "call site " + std::to_string(e));
                        } else {
                            set(t.chain[e].target, name + "target " + std::to_string(e));
                        }
                        break;
                    }
                    default: {
                        const dedara::CallSiteEntry last = t.chain.back();
                        t.chain.resize(rng() % (t.chain.size() + 2), last);
                        what = name + "chain of " + std::to_string(t.chain.size());
                        break;
                    }
                }
                break;
            }
            case 10:
            case 11: {  // a word of a thread record in RAM
                const uint32_t t = (idle == 0 || rng() % 3) ? (rng() % 2 ? a : b) : idle;
                const uint32_t at = t + 4 * (rng() % 12);
                uint32_t v = state_word(s, at);
                set(v, "RAM " + hex(at) + " (thread " + hex(t) + ")");
                set_state_word(s, at, v);
                break;
            }
            case 12:
            case 13: {  // a word of a queue record in RAM, or one of its slots
                const uint32_t q = rng() % 2 ? qa : qb;
                const uint32_t at = rng() % 4 ? q + 4 * (rng() % 6) : state_word(s, q + 20) + 4 * (rng() % 4);
                uint32_t v = state_word(s, at);
                set(v, "RAM " + hex(at) + " (queue " + hex(q) + ")");
                set_state_word(s, at, v);
                break;
            }
            case 14: {  // the scheduler's queues, clients and tasks
                const uint32_t areas[] = {0x8000CF40u, 0x8000D170u, 0x80006660u};
                const uint32_t at = areas[rng() % 3] + 4 * (rng() % 24);
                uint32_t v = state_word(s, at);
                set(v, "RAM " + hex(at) + " (scheduler)");
                set_state_word(s, at, v);
                break;
            }
            default: {  // two changes at once
                std::string first, second;
                std::vector<uint8_t> once = mutate(base, rng, first);
                std::string error;
                std::shared_ptr<State> partly = parse_state(once, error);
                if (!partly) {
                    what = first;
                    return once;
                }
                file = mutate(*partly, rng, second);
                what = first + "; " + second;
                return file;
            }
        }
        return serialize_state(s);
    }
};

TEST_F(StateMutationTest, SeededMutantsAreRefusedOrPlayOnWithoutFaults) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "each mutant's game runs in a forked process";
#endif
#if defined(__SANITIZE_ADDRESS__)
    int mutants = 100;  // each mutant's process starts instrumented
#else
    int mutants = 200;
#endif
    if (const char* n = std::getenv("BMK_STATE_MUTANTS")) mutants = std::atoi(n);
    const auto base_path = dir / "base.bmkstate";
    // The base is saved by a game in a process of its own: this one starts no game
    // thread, so that each mutant's process can start its own.
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        boot_game();
        send(qa, 2, kACount, 1);
        send(qb, 3, kBCount, 1);
        std::_Exit(!HasFailure() && save(base_path).ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream base_in(base_path, std::ios::binary);
    const std::vector<uint8_t> base_file((std::istreambuf_iterator<char>(base_in)), {});
    std::string base_error;
    const std::shared_ptr<State> base = parse_state(base_file, base_error);
    ASSERT_TRUE(base) << base_error;
    // The entries as the saving process registered them: stand-ins here, for the reader;
    // each mutant's process registers the real ones at the same addresses as it boots.
    for (const SavedThread& t : base->threads) dedara::register_function_address(t.entry, &recv);
    ASSERT_EQ(validate_state(*base), "");
    ASSERT_EQ(check_state_against_runtime(*base), "");
    // The records as the saving process placed them (the kit places them in order).
    a = base->threads[0].thread;
    b = base->threads[1].thread;
    idle = base->idle_thread;

    std::mt19937 rng(20261219);
    std::map<std::string, int> refused;  // by reason, addresses and numbers left out
    std::map<std::string, int> loaded;   // by outcome
    std::vector<std::string> faults;
    int accepted = 0;
    const auto mutant_path = dir / "mutant.bmkstate";
    const auto log_path = dir / "mutant.log";
    for (int i = 0; i < mutants; ++i) {
        std::string what;
        const std::vector<uint8_t> file = mutate(*base, rng, what);
        std::ofstream(mutant_path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        std::string error;
        if (!read_state_file(mutant_path, error)) {
            // The reason without its addresses and numbers.
            std::string reason;
            std::istringstream words(error);
            for (std::string w; words >> w;) {
                const bool digits = std::any_of(w.begin(), w.end(), [](char c) { return std::isdigit(c); });
                const bool number = (digits || w.size() >= 8) && std::all_of(w.begin(), w.end(), [](char c) {
                                        return std::isxdigit(c) || c == '(' || c == ')' || c == ',';
                                    });
                reason += (reason.empty() ? "" : " ") + (number ? std::string("#") : w);
            }
            ++refused[reason];
            continue;
        }
        ++accepted;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) run_mutant(mutant_path, log_path);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t done = 0;
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::ifstream in(log_path);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        std::string outcome;
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            outcome = "froze";
        } else if (log.find("runtime error:") != std::string::npos) {
            outcome = "UBSan report";
        } else if (log.find("AddressSanitizer") != std::string::npos || WIFSIGNALED(status)) {
            outcome = "crashed";
        } else if (WEXITSTATUS(status) == kPlayedOn) {
            outcome = "loaded, played on";
        } else if (WEXITSTATUS(status) == kWaits) {
            outcome = "loaded, game waits";
        } else if (WEXITSTATUS(status) == kRefusedLate) {
            const std::size_t at = log.find("refused: ");
            outcome = "refused at the safe point: " +
                      (at == std::string::npos ? std::string("?") : log.substr(at + 9, log.find('\n', at) - at - 9));
        } else if (WEXITSTATUS(status) == 3 && log.find("resuming a thread failed") != std::string::npos) {
            outcome = "ended: a chain that no longer fits (status 3)";
        } else if (WEXITSTATUS(status) == kFroze) {
            outcome = "froze";
        } else {
            outcome = "ended with status " + std::to_string(WEXITSTATUS(status));
        }
        ++loaded[outcome];
        if (outcome.rfind("loaded", 0) != 0 && outcome.rfind("refused", 0) != 0 && outcome.rfind("ended: a chain", 0) != 0) {
            faults.push_back(what + ": " + outcome + "\n" + log.substr(0, 2000));
        }
    }
    std::printf("[mutants] %d: %d refused by the reader, %d accepted\n", mutants, mutants - accepted, accepted);
    for (const auto& [reason, n] : refused) std::printf("[mutants]   refused %4d  %s\n", n, reason.c_str());
    for (const auto& [outcome, n] : loaded) std::printf("[mutants]   accepted %4d  %s\n", n, outcome.c_str());
    for (const std::string& f : faults) ADD_FAILURE() << f;
    EXPECT_GT(accepted, 0);
    EXPECT_GT(mutants - accepted, 0);
}

}  // namespace
