// The request slot, results and quick-save paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "common/shell_services.h"
#include "input/ports.h"
#include "savestate/requests.h"
#include "state_samples.h"
#include "testkit/testkit.h"

namespace {

using namespace bmk::savestate;
using bmk::SaveCondition;
using bmk::SaveStateOutcome;
using bmk::SaveStateResult;

int64_t g_now = 0;
int64_t fake_now() { return g_now; }

void fake_routine(uint8_t*, DedaraContext*) {}

class RequestsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        reset_save_state_requests_for_tests();
        g_now = 1'000'000'000;
        set_request_clock_for_tests(&fake_now);
        dir = std::filesystem::temp_directory_path() / ("bmk_requests_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        set_states_folder(dir / "states");
    }
    void TearDown() override {
        reset_save_state_requests_for_tests();
        std::filesystem::remove_all(dir);
        RdramTest::TearDown();
    }
    // A readable state file at `path`.
    void write_valid(const std::filesystem::path& path) {
        State s = savestate_test::sample_state();
        s.sections.clear();
        dedara::register_function_address(0x80600000u, &fake_routine);
        dedara::register_function_address(0x80600020u, &fake_routine);
        dedara::register_function_address(0x80003000u, &fake_routine);
        ASSERT_TRUE(write_state_file(path, s));
    }
    std::filesystem::path dir;
};

TEST_F(RequestsTest, QuicksavePathIsInTheStatesFolder) {
    EXPECT_EQ(quicksave_path(), dir / "states" / "quicksave.bmkstate");
}

// A save that meets a pending request is made or said: a hotkey's is refused, counted as a
// failed save with a line; a step's waits behind the pending one and is served after it,
// and its result is kept for it alone, once. (The second save used to be dropped without
// a trace.)
TEST_F(RequestsTest, ASaveThatMeetsAPendingRequestIsRefusedWithALineOrQueued) {
    const uint64_t first = request_save_state(quicksave_path(), SaveCondition{0x80001000u, 16, 5}, false);
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(save_state_busy());

    testing::internal::CaptureStderr();
    EXPECT_EQ(request_save_state(dir / "other.bmkstate", SaveCondition{}, true), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] save state: save to " + (dir / "other.bmkstate").string() +
                                                          " not made: another request is pending\n");
    SaveStateResult r = save_state_last_result();
    EXPECT_EQ(r.counter, 1u);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.was_load);
    EXPECT_EQ(r.message, "save to " + (dir / "other.bmkstate").string() + " not made: another request is pending");
    EXPECT_EQ(r.outcome, SaveStateOutcome::Busy);

    const uint64_t queued = request_save_state(dir / "step.bmkstate", SaveCondition{0x80002000u, 8, 7}, false,
                                               WhenBusy::Queue);
    EXPECT_NE(queued, 0u);
    EXPECT_NE(queued, first);
    // The first one is still the one served.
    EXPECT_EQ(pending_request_kind(), RequestKind::Save);
    EXPECT_EQ(take_pending_request().path, quicksave_path());
    EXPECT_EQ(pending_save_condition().address, 0x80001000u);
    EXPECT_EQ(pending_save_condition().width, 16u);
    EXPECT_EQ(save_state_last_result().counter, 1u);

    testing::internal::CaptureStderr();
    finish_save_state_request(SaveStateOutcome::Made, false, "saved x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] save state: saved x\n");
    r = save_state_last_result();
    EXPECT_EQ(r.counter, 2u);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.was_load);
    EXPECT_FALSE(r.quiet);
    EXPECT_EQ(r.message, "saved x");
    EXPECT_EQ(r.outcome, SaveStateOutcome::Made);
    EXPECT_FALSE(take_request_result(first)) << "a hotkey's result is not kept";
    EXPECT_FALSE(take_request_result(queued));
    // Now the queued one is served, with its own path and condition.
    EXPECT_TRUE(save_state_busy());
    EXPECT_EQ(pending_request_kind(), RequestKind::Save);
    EXPECT_EQ(take_pending_request().path, dir / "step.bmkstate");
    EXPECT_EQ(pending_save_condition().address, 0x80002000u);
    EXPECT_EQ(pending_save_condition().value, 7u);

    testing::internal::CaptureStderr();
    finish_save_state_request(SaveStateOutcome::NotWritten, false, "couldn't write step.bmkstate");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(save_state_busy());
    EXPECT_EQ(pending_request_kind(), RequestKind::None);
    const std::optional<SaveStateResult> own = take_request_result(queued);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->counter, 3u);
    EXPECT_FALSE(own->ok);
    EXPECT_FALSE(own->was_load);
    EXPECT_EQ(own->message, "couldn't write step.bmkstate");
    EXPECT_EQ(own->outcome, SaveStateOutcome::NotWritten);
    EXPECT_FALSE(take_request_result(queued)) << "taken once";
}

// A queued request's 10 s for a safe point count from its turn, not from when it came; and
// a step's request that fails so is kept for it too.
TEST_F(RequestsTest, AQueuedRequestsTimeCountsFromItsTurn) {
    request_save_state(quicksave_path(), SaveCondition{}, false);
    const uint64_t queued = request_save_state(dir / "step.bmkstate", SaveCondition{}, false, WhenBusy::Queue);
    g_now += 9'000'000'000;
    testing::internal::CaptureStderr();
    finish_save_state_request(SaveStateOutcome::Made, false, "saved");
    g_now += 10'000'000'000;  // 19 s after it came, exactly 10 s after its turn
    EXPECT_FALSE(refuse_pending_request("messages are pending"));
    EXPECT_TRUE(save_state_busy());
    g_now += 1;
    EXPECT_TRUE(refuse_pending_request("messages are pending"));
    testing::internal::GetCapturedStderr();
    const std::optional<SaveStateResult> own = take_request_result(queued);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->message, "save failed: no safe point (messages are pending)");
    EXPECT_FALSE(save_state_busy());
}

TEST_F(RequestsTest, QuietOnlyForSaves) {
    request_save_state(dir / "auto-0.bmkstate", SaveCondition{}, true);
    testing::internal::CaptureStderr();
    finish_save_state_request(SaveStateOutcome::Made, false, "saved");
    EXPECT_TRUE(save_state_last_result().quiet);
    // The quiet flag does not outlive its request.
    request_save_state(dir / "auto-1.bmkstate", SaveCondition{}, false);
    finish_save_state_request(SaveStateOutcome::NotWritten, false, "couldn't write");
    EXPECT_FALSE(save_state_last_result().quiet);
    testing::internal::GetCapturedStderr();
}

TEST_F(RequestsTest, LoadOfAMissingFileCountsAFailedLoad) {
    std::string out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(request_load_state(quicksave_path(), &out));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string error = "can't open " + quicksave_path().string() + " (No such file or directory)";
    EXPECT_EQ(out, error);
    EXPECT_EQ(log, "") << "the caller reports the reason it takes";
    const auto r = save_state_last_result();
    EXPECT_EQ(r.counter, 1u);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.was_load);
    EXPECT_EQ(r.message, "load failed: " + error);
    EXPECT_EQ(r.outcome, SaveStateOutcome::NoFile);
    EXPECT_FALSE(save_state_busy());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(request_load_state(quicksave_path()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] save state: load failed: " + error + "\n");

    // A file that is there but is no state, and a folder where the file would be, are no
    // missing state.
    std::filesystem::create_directories(quicksave_path().parent_path());
    std::ofstream(quicksave_path()) << "not a state";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(request_load_state(quicksave_path()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(save_state_last_result().outcome, SaveStateOutcome::Unusable);
    std::filesystem::remove(quicksave_path());
    std::filesystem::create_directory(quicksave_path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(request_load_state(quicksave_path()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(save_state_last_result().outcome, SaveStateOutcome::Unusable);
}

// A load asked for while a request is pending is not made, whatever its file holds (the
// pending save may be the one that writes it): "busy" for a caller that takes the reason,
// uncounted; a failed load with its line for a key press. (A key press's used to be dropped
// without a word, or said that a file not yet written could not be opened.)
TEST_F(RequestsTest, LoadWhileASaveIsPendingIsBusy) {
    const auto path = dir / "a.bmkstate";
    write_valid(path);
    request_save_state(quicksave_path(), SaveCondition{}, false);
    std::string out;
    EXPECT_FALSE(request_load_state(path, &out));
    EXPECT_EQ(out, "busy");
    EXPECT_EQ(save_state_last_result().counter, 0u);
    EXPECT_EQ(pending_request_kind(), RequestKind::Save);

    for (const auto& file : {path, quicksave_path()}) {  // readable, and not written yet
        SCOPED_TRACE(file.string());
        const uint64_t before = save_state_last_result().counter;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(request_load_state(file));
        const std::string message = "load from " + file.string() + " not made: another request is pending";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] save state: " + message + "\n");
        const SaveStateResult r = save_state_last_result();
        EXPECT_EQ(r.counter, before + 1);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.was_load);
        EXPECT_FALSE(r.quiet);
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.outcome, SaveStateOutcome::Busy);
    }
    EXPECT_EQ(pending_request_kind(), RequestKind::Save);
    EXPECT_EQ(take_pending_request().path, quicksave_path());
}

TEST_F(RequestsTest, LoadIsQueuedWithItsParsedState) {
    const auto path = dir / "a.bmkstate";
    write_valid(path);
    EXPECT_TRUE(request_load_state(path));
    EXPECT_EQ(pending_request_kind(), RequestKind::Load);
    const TakenRequest taken = take_pending_request();
    EXPECT_EQ(taken.path, path);
    ASSERT_TRUE(taken.state);
    EXPECT_EQ(taken.state->count_generator, 0xC0FFEEu);
    // A second load is busy.
    std::string out;
    uint64_t ticket = 0;
    EXPECT_FALSE(request_load_state(path, &out, &ticket));
    EXPECT_EQ(out, "busy");
    EXPECT_EQ(ticket, 0u);
    // A load that asked for its ticket gets its own result kept.
    testing::internal::CaptureStderr();
    finish_save_state_request(SaveStateOutcome::Made, true, "loaded a");
    EXPECT_FALSE(take_request_result(1));
    ASSERT_TRUE(request_load_state(path, &out, &ticket));
    EXPECT_NE(ticket, 0u);
    finish_save_state_request(SaveStateOutcome::Made, true, "loaded again");
    testing::internal::GetCapturedStderr();
    const std::optional<SaveStateResult> own = take_request_result(ticket);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->ok);
    EXPECT_TRUE(own->was_load);
    EXPECT_EQ(own->message, "loaded again");
}

// At the end of the run no request is served any more. The one being made is waited for,
// and its own line is what the end says of it (the end said it was not made while it was
// being written, and its "saved" line came after); one still being made when the wait is up
// is said as such. One still waiting whose result no caller takes is said not made, with
// the reason given; a step's is left to its step.
TEST_F(RequestsTest, TheEndWaitsForTheRequestBeingMadeAndSaysWhatWasNotMade) {
    const auto load = dir / "a.bmkstate";
    write_valid(load);
    const std::string quicksave = quicksave_path().string();
    const struct {
        const char* what;
        bool is_load;
        bool kept;
        bool taken;
        bool finished_after_the_end_began;
        std::string said;
    } cases[] = {
        {"a quick save waiting", false, false, false, false,
         "[bmk] save state: save to " + quicksave + " not made: the run ended first (the wait for it was ended by "
         "SIGTERM)\n"},
        {"a quick save being written", false, false, true, true, "[bmk] save state: saved " + quicksave + "\n"},
        {"a step's save being written", false, true, true, true, "[bmk] save state: saved " + quicksave + "\n"},
        {"a load still being made when the wait is up", true, false, true, false,
         "[bmk] save state: load from " + load.string() + " not finished: the run ended while it was being made\n"},
        {"a step's save waiting", false, true, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_save_state_requests_for_tests();
        set_request_clock_for_tests(&fake_now);
        set_states_folder(dir / "states");
        uint64_t ticket = 0;
        if (c.is_load) {
            ASSERT_TRUE(request_load_state(load, nullptr, c.kept ? &ticket : nullptr));
        } else {
            ticket = request_save_state(quicksave_path(), SaveCondition{}, false,
                                        c.kept ? WhenBusy::Queue : WhenBusy::Refuse);
        }
        if (c.taken) {
            ASSERT_NE(take_pending_request().kind, RequestKind::None);
        }
        testing::internal::CaptureStderr();
        std::thread maker([&] {
            if (!c.finished_after_the_end_began) return;
            while (pending_request_kind() != RequestKind::None) std::this_thread::yield();
            finish_save_state_request(SaveStateOutcome::Made, false, "saved " + quicksave);
        });
        end_save_state_requests("the wait for it was ended by SIGTERM",
                                c.finished_after_the_end_began ? std::chrono::milliseconds(60000)
                                                               : std::chrono::milliseconds(50));
        maker.join();
        // Past the end nothing is served or failed: the safe point finds nothing to take.
        g_now += 20'000'000'000;
        EXPECT_EQ(pending_request_kind(), RequestKind::None);
        EXPECT_EQ(take_pending_request().kind, RequestKind::None);
        EXPECT_FALSE(refuse_pending_request("messages are pending"));
        if (!c.taken) {
            finish_save_state_request(SaveStateOutcome::ModCode, false, "save failed: mods with code are loaded");
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(save_state_last_result().counter, c.finished_after_the_end_began ? 1u : 0u);
    }
}

TEST_F(RequestsTest, RefusalsFailTheRequestAfterTenSeconds) {
    request_save_state(quicksave_path(), SaveCondition{}, false);
    g_now += 9'000'000'000;
    EXPECT_FALSE(refuse_pending_request("messages are pending"));
    g_now += 1'000'000'000;  // exactly 10 s: not yet
    EXPECT_FALSE(refuse_pending_request("an RSP task is running"));
    EXPECT_TRUE(save_state_busy());
    g_now += 1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(refuse_pending_request("thread 5 isn't blocked in a message queue"));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string message = "save failed: no safe point (thread 5 isn't blocked in a message queue)";
    EXPECT_EQ(log, "[bmk] save state: " + message + "\n");
    EXPECT_FALSE(save_state_busy());
    const auto r = save_state_last_result();
    EXPECT_EQ(r.counter, 1u);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.was_load);
    EXPECT_EQ(r.message, message);

    // With nothing pending a refusal, however late, fails nothing.
    g_now += 20'000'000'000;
    EXPECT_FALSE(refuse_pending_request("messages are pending"));
    EXPECT_EQ(save_state_last_result().counter, 1u);
}

// The 10 s in which a safe point must come are 10 s of the game's time, 600 VIs given to
// the game, whatever time passes while it is given none (paused, or the process stopped):
// a save refused again and again fails on the first refusal after its 600th VI.
TEST_F(RequestsTest, TheTenSecondsForASafePointAreTheGamesTime) {
    bmk::reset_input_for_tests();
    bmk::ShellServices services;
    services.is_game_started = [] { return true; };
    bmk::set_shell_services(std::move(services));
    struct Restore {
        ~Restore() {
            bmk::reset_shell_services_for_tests();
            bmk::reset_input_for_tests();
        }
    } restore;
    testing::internal::CaptureStderr();  // the game-start line
    bmk::count_game_vi();
    testing::internal::GetCapturedStderr();

    set_request_clock_for_tests(nullptr);
    request_save_state(quicksave_path(), SaveCondition{}, false);
    for (int vi = 0; vi < 600; ++vi) {
        EXPECT_FALSE(refuse_pending_request("messages are pending")) << vi << " VIs";
        bmk::count_game_vi();
    }
    EXPECT_FALSE(refuse_pending_request("messages are pending")) << "after exactly 600 VIs";
    bmk::count_game_vi();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(refuse_pending_request("messages are pending"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] save state: save failed: no safe point (messages are pending)\n");
    EXPECT_FALSE(save_state_busy());
}

TEST_F(RequestsTest, AnUnmetConditionRestartsTheClock) {
    const auto path = dir / "a.bmkstate";
    write_valid(path);
    ASSERT_TRUE(request_load_state(path));
    g_now += 8'000'000'000;
    restart_request_clock();
    g_now += 8'000'000'000;
    EXPECT_FALSE(refuse_pending_request("messages are pending"));
    g_now += 3'000'000'000;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(refuse_pending_request("messages are pending"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(save_state_last_result().message, "load failed: no safe point (messages are pending)");
    EXPECT_EQ(save_state_last_result().outcome, SaveStateOutcome::NoSafePoint);
    EXPECT_TRUE(save_state_last_result().was_load);
    EXPECT_FALSE(take_pending_request().state);  // the parsed file is released
}

}  // namespace
