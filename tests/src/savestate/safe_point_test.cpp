// Save states of a small game written with the translated-routine kit and run on real
// game threads: two threads blocked two and three calls deep in message receives (one
// chain through an indirect call) are captured, the game moves on, and the load brings
// RAM and registers back and lets both threads continue from where they were.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "dedara/game.h"
#include "dedara/kit.h"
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

TEST_F(SafePointTest, RestoredThreadsContinueWhereTheyWereSaved) {
    boot();
    send(qa, 3, kACount, 1);
    send(qb, 4, kBCount, 1);

    const auto path = dir / "quicksave.bmkstate";
    const SaveStateResult saved_result = save(path);
    ASSERT_TRUE(saved_result.ok) << saved_result.message;
    EXPECT_EQ(saved_result.message.rfind("saved " + path.string() + " (2 threads, ", 0), 0u) << saved_result.message;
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
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.bmkstate"));
}

TEST_F(SafePointRefusalTest, AThreadInANativeFrameIsRefused) {
    boot_deep(0, true);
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

TEST_F(SafePointTest, ALoadWithAnotherIdleThreadChangesNothing) {
    boot();
    const auto path = dir / "other_idle.bmkstate";
    ASSERT_TRUE(save(path).ok);
    std::shared_ptr<State> state = read(path);
    state->idle_thread = 0x80190000u;
    ASSERT_TRUE(write_state_file(path, *state));

    const SaveStateResult r = load(path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "load failed: the state's idle thread differs");
    send(qa, 9, kACount, 1);  // the running game goes on
    EXPECT_EQ(word(kASum), 9u);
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

}  // namespace
