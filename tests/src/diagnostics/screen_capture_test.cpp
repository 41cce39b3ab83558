// Screenshots: the schedule, the BMP files, failures, the render-only gate and the
// hand-over between the VI Thread and the main thread.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/shell_services.h"
#include "testkit/address_space_limit.h"
#include "frame_road_fixture.h"
#include "steps/step_runner.h"
#include "steps/step_script.h"
#include "window/window.h"
#include "window/window_state.h"

namespace {

using namespace bmk::diagnostics;
using diagtest::FrameRoadTest;

// Stands in for the renderer: hands out a fixed picture, or, while it is behind the game,
// an older one until it catches up.
class FakeSource final : public CaptureSource {
public:
    CapturedImage image;
    bool available = true;
    std::atomic<int> reads{0};
    std::mutex mutex;  // the picture while a renderer thread changes it
    std::atomic<bool> behind{false};
    std::atomic<int> asked{0};
    std::atomic<bool> shown{true};
    bool read_presented_image(CapturedImage& out) override {
        ++reads;
        if (!available || !shown) return false;
        std::lock_guard lock(mutex);
        out = image;
        return true;
    }
    bool presented_up_to_date() override {
        ++asked;
        return !behind.load();
    }
    bool picture_shown() override { return shown.load(); }
};

// A 2 x 2 picture: red, green / blue, white.
CapturedImage two_by_two() { return CapturedImage{2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}}; }

// The file of that picture, written out by hand: headers, then the rows bottom-up in
// blue-green-red order, each padded from 6 to 8 bytes.
// clang-format off
const std::vector<uint8_t> kTwoByTwoBmp = {
    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                            // file header
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,                          // size, width, height, planes, bits
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // compression .. colours
    255, 0, 0, 255, 255, 255, 0, 0,                                             // bottom row: blue, white
    0, 0, 255, 0, 255, 0, 0, 0,                                                 // top row: red, green
};
// clang-format on

class ScreenCaptureTest : public FrameRoadTest {
protected:
    SDL_Window* window = nullptr;
    FakeSource source;

    void SetUp() override {
        FrameRoadTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("capture", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        source.image = two_by_two();
        set_env("BMK_CAPTURE_DIR", dir.path().string());
    }
    void TearDown() override {
        set_capture_source(nullptr);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        bmk::steps::set_screenshot_request(nullptr);
        bmk::steps::reset_steps_for_tests();
        FrameRoadTest::TearDown();
    }
    std::string init(const std::string& schedule, bool render_only = false) {
        set_env("BMK_CAPTURE", schedule);
        testing::internal::CaptureStderr();
        init_capture_schedule();
        set_render_only_near_captures(render_only);
        return testing::internal::GetCapturedStderr();
    }
    std::string tick(SDL_Window* w) {
        testing::internal::CaptureStderr();
        capture_window(w);
        return testing::internal::GetCapturedStderr();
    }
    // The step script on a VI Thread of its own and the main thread's real tick, with these
    // services, until the game quits (or 600 retraces); returns what was logged.
    std::string run_until_quit(const bmk::ShellServices& services, const std::atomic<bool>& quit) {
        bmk::set_shell_services(services);
        bmk::reset_tick_for_tests();
        testing::internal::CaptureStderr();
        std::thread vi_thread([&] {
            for (int vi = 1; vi <= 600 && !quit; ++vi) {
                diagtest::g_game_time = vi / 60.0;
                bmk::steps::run_steps_for_vi();
                wait_for_capture();
            }
        });
        for (int i = 0; i < 2000 && !quit; ++i) {
            bmk::pump_host_events(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        vi_thread.join();
        const std::string log = testing::internal::GetCapturedStderr();
        bmk::reset_shell_services_for_tests();
        bmk::reset_tick_for_tests();
        return log;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The count said is a count of screenshots: one is one screenshot ("1 screenshots").
TEST_F(ScreenCaptureTest, TheScheduleSaysItsCount) {
    const struct {
        const char* schedule;
        const char* count;
    } cases[] = {{"", "0 screenshots"}, {"nocolon", "0 screenshots"}, {"1:a", "1 screenshot"},
                 {"1:a,,x", "1 screenshot"}, {"1:a,2:b", "2 screenshots"}};
    for (const auto& c : cases) {
        reset_screen_capture_for_tests();
        EXPECT_EQ(init(c.schedule), "[bmk] capture: " + std::string(c.count) + " -> " + dir.path().string() + "\n")
            << c.schedule;
    }
}

TEST_F(ScreenCaptureTest, ScheduleIsParsedAndSorted) {
    const std::string folder = (dir.path() / "shots" / "deep").string();
    set_env("BMK_CAPTURE_DIR", folder);
    EXPECT_EQ(init("12.5:title,3:intro,,nocolon,10:a:b"), "[bmk] capture: 3 screenshots -> " + folder + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const std::vector<CaptureItem> items = capture_list();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "intro");
    EXPECT_DOUBLE_EQ(items[0].time, 3.0);
    EXPECT_EQ(items[1].label, "a:b");
    EXPECT_EQ(items[2].label, "title");
    EXPECT_DOUBLE_EQ(items[2].time, 12.5);

    // Without BMK_CAPTURE: no schedule and no line; the folder still comes from the switch.
    reset_screen_capture_for_tests();
    env.erase("BMK_CAPTURE");
    bmk::set_environment_for_tests(env);
    testing::internal::CaptureStderr();
    init_capture_schedule();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(capture_list().empty());
    EXPECT_EQ(capture_folder(), folder);
}

TEST_F(ScreenCaptureTest, BmpFilesByteForByte) {
    EXPECT_EQ(encode_bmp(two_by_two()), kTwoByTwoBmp);
    // Row padding for each width modulo 4: 3 bytes of pixels take 4, 6 take 8, 9 take 12, 12 take 12.
    for (int width = 1; width <= 4; ++width) {
        CapturedImage image{width, 3, std::vector<uint8_t>(size_t(width) * 9, 7)};
        const std::vector<uint8_t> bmp = encode_bmp(image);
        const size_t row = (size_t(width) * 3 + 3) / 4 * 4;
        ASSERT_EQ(bmp.size(), 54 + 3 * row) << width;
        EXPECT_EQ(bmp[2] | bmp[3] << 8, int(54 + 3 * row));
        EXPECT_EQ(bmp[18], width);
        for (size_t y = 0; y < 3; ++y) {
            for (size_t i = 0; i < row; ++i) EXPECT_EQ(bmp[54 + y * row + i], i < size_t(width) * 3 ? 7 : 0);
        }
    }
}

// A picture larger than its headers is encoded within memory of about its own size.
TEST_F(ScreenCaptureTest, ABmpTakesMemoryOfItsOwnSize) {
    const CapturedImage image{64, 64, std::vector<uint8_t>(64 * 64 * 3, 9)};
    std::vector<uint8_t> bmp;
    {
        testkit::AddressSpaceLimit limit(256u << 20);
        bmp = encode_bmp(image);
    }
    EXPECT_EQ(bmp.size(), 54u + 64 * 64 * 3);
}

// The capture folder's descriptor may be 0, when standard input is closed.
TEST_F(ScreenCaptureTest, TheCaptureFolderMayTakeDescriptorZero) {
    set_capture_source(&source);
    init("1:first");
    diagtest::g_game_time = 2.5;
    const int kept_stdin = ::dup(0);
    ASSERT_GE(kept_stdin, 0);
    testing::internal::CaptureStderr();
    ::close(0);
    capture_window(window);
    const bool zero_taken = ::fcntl(0, F_GETFD) >= 0;
    const std::string log = testing::internal::GetCapturedStderr();
    reset_screen_capture_for_tests();  // closes the folder, and with it descriptor 0
    ::dup2(kept_stdin, 0);
    ::close(kept_stdin);
    EXPECT_TRUE(zero_taken);
    EXPECT_EQ(log, "[bmk] capture: first at 2.50s (game frame 0)\n");
    EXPECT_EQ(files(), std::vector<std::string>{"first.bmp"});
}

TEST_F(ScreenCaptureTest, TwoCapturesDueInOneTick) {
    set_capture_source(&source);
    init("1:first,2:second,9:later");
    diagtest::g_game_time = 0.5;
    EXPECT_EQ(tick(window), "");
    EXPECT_TRUE(files().empty());
    diagtest::g_game_time = 2.5;
    EXPECT_EQ(tick(window),
              "[bmk] capture: first at 2.50s (game frame 0)\n"
              "[bmk] capture: second at 2.50s (game frame 0)\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"first.bmp", "second.bmp"}));
    const std::string expected(kTwoByTwoBmp.begin(), kTwoByTwoBmp.end());
    EXPECT_EQ(diagtest::read_file(dir.path() / "first.bmp"), expected);
    EXPECT_EQ(diagtest::read_file(dir.path() / "second.bmp"), expected);
    EXPECT_EQ(tick(window), "") << "taken captures are not taken again";
}

// Each failed capture says why, ahead of its line: a screenshot taken before the renderer
// had shown its first picture failed with " FAILED" alone.
TEST_F(ScreenCaptureTest, FailedCaptures) {
    struct Case {
        const char* what;
        std::string label;
        bool with_source;
        bool with_window;
        CapturedImage image;
        const char* why;
        bool available = true;
    };
    const char* const kNotWhole = "the picture read back is not whole";
    const char* const kNoFile = "the label names no file in the capture folder";
    const Case cases[] = {
        {"no source", "a", false, true, two_by_two(), "no renderer shows the pictures"},
        {"no window", "b", true, false, two_by_two(), "there is no window"},
        {"no picture shown", "h", true, true, two_by_two(), "no picture has been shown yet", false},
        {"empty picture", "c", true, true, CapturedImage{}, kNotWhole},
        {"short picture", "d", true, true, CapturedImage{2, 2, std::vector<uint8_t>(11)}, kNotWhole},
        {"no columns", "f", true, true, CapturedImage{0, 2, std::vector<uint8_t>(12)}, kNotWhole},
        {"no rows", "g", true, true, CapturedImage{2, 0, std::vector<uint8_t>(12)}, kNotWhole},
        {"label with a slash", "sub/e", true, true, two_by_two(), kNoFile},
        {"label .", ".", true, true, two_by_two(), kNoFile},
        {"label ..", "..", true, true, two_by_two(), kNoFile},
    };
    for (const Case& c : cases) {
        reset_screen_capture_for_tests();
        init("1:" + c.label);
        set_capture_source(c.with_source ? &source : nullptr);
        source.image = c.image;
        source.available = c.available;
        diagtest::g_game_time = 1.0;
        EXPECT_EQ(tick(c.with_window ? window : nullptr), "[bmk] capture: can't take " + c.label + ": " + c.why +
                                                              "\n[bmk] capture: " + c.label +
                                                              " at 1.00s (game frame 0) FAILED\n")
            << c.what;
        EXPECT_TRUE(files().empty()) << c.what;
        EXPECT_EQ(tick(window), "") << c.what << ": not retried";
    }
    source.available = true;
    std::filesystem::create_directory(dir.path() / "sub");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sub"));
}

// Whatever stands at a picture's name that is no plain file is never opened: a FIFO (which
// used to hold the main thread in its open for good), a link (followed to its target), a
// folder. A picture that cannot be written whole leaves no part of it behind, an earlier
// picture of that name stays as it was, and a capture folder that is no folder fails each.
TEST_F(ScreenCaptureTest, APictureIsWrittenWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    const fs::path folder = dir.path() / "shots";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(folder / "folder.bmp");
    ASSERT_EQ(::mkfifo((folder / "fifo.bmp").c_str(), 0600), 0);
    std::ofstream(outside) << "kept";
    fs::create_symlink(outside, folder / "link.bmp");
    std::ofstream(folder / "old.bmp") << "an earlier picture";
    set_env("BMK_CAPTURE_DIR", folder.string());
    set_capture_source(&source);
    init("1:fifo,1:link,1:folder");
    diagtest::g_game_time = 1.0;
    EXPECT_EQ(tick(window), "[bmk] capture: can't write " + (folder / "fifo.bmp").string() +
                                ": it is a FIFO\n[bmk] capture: fifo at 1.00s (game frame 0) FAILED\n"
                                "[bmk] capture: can't write " + (folder / "link.bmp").string() +
                                ": it is a link\n[bmk] capture: link at 1.00s (game frame 0) FAILED\n"
                                "[bmk] capture: can't write " + (folder / "folder.bmp").string() +
                                ": it is a folder\n[bmk] capture: folder at 1.00s (game frame 0) FAILED\n");
    EXPECT_EQ(diagtest::read_file(outside), "kept");

    // Under a file size limit smaller than the picture (a larger one here: the limit holds for
    // the test's own log too).
    reset_screen_capture_for_tests();
    source.image = CapturedImage{64, 48, std::vector<uint8_t>(64 * 48 * 3, 9)};
    set_capture_source(&source);
    init("1:old");
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string log = tick(window);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(log, "[bmk] capture: can't write " + (folder / "old.bmp").string() +
                       ": File too large\n[bmk] capture: old at 1.00s (game frame 0) FAILED\n");
    EXPECT_EQ(diagtest::read_file(folder / "old.bmp"), "an earlier picture");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo.bmp", "folder.bmp", "link.bmp", "old.bmp"}));

    // A capture folder that is a file.
    reset_screen_capture_for_tests();
    set_env("BMK_CAPTURE_DIR", outside.string());
    set_capture_source(&source);
    init("1:x");
    EXPECT_EQ(tick(window), "[bmk] capture: can't write " + (outside / "x.bmp").string() + ": the capture folder " +
                                outside.string() + " is no folder\n[bmk] capture: x at 1.00s (game frame 0) FAILED\n");
    EXPECT_EQ(diagtest::read_file(outside), "kept");
}

TEST_F(ScreenCaptureTest, RenderOnlyNearCapturesAtSpeedFour) {
    set_capture_source(&source);
    EXPECT_EQ(init("20:shot", true), "[bmk] capture: 1 screenshot -> " + dir.path().string() +
                                         "\n[bmk] capture: rendering only 0.5s before each capture\n");
    const struct {
        double time;
        bool renders;
    } before[] = {{0.0, false}, {10.0, false}, {19.49, false}, {19.5, true}, {19.99, true}};
    for (const auto& c : before) {
        diagtest::g_game_time = c.time;
        EXPECT_EQ(rendering_enabled(), c.renders) << c.time;
        EXPECT_EQ(on_display_list(rdram_, 0, 0, 0), c.renders) << c.time;
        EXPECT_EQ(on_rdp_list(rdram_, 0, 0), c.renders) << c.time;
        EXPECT_EQ(on_screen_update(0), c.renders) << c.time;
    }
    // Due: the VI Thread holds the game until the main thread has taken it.
    diagtest::g_game_time = 20.0;
    EXPECT_EQ(tick(window), "") << "not before the VI Thread waits";
    std::atomic<bool> released{false};
    std::thread vi([&] {
        wait_for_capture();
        released = true;
    });
    std::string log;
    for (int i = 0; i < 500 && !released; ++i) {
        log += tick(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    vi.join();
    EXPECT_EQ(log, "[bmk] capture: shot at 20.00s (game frame 5)\n");
    EXPECT_EQ(files(), std::vector<std::string>{"shot.bmp"});
    for (double t : {20.0, 25.0, 1000.0}) {
        diagtest::g_game_time = t;
        EXPECT_FALSE(rendering_enabled()) << "nothing after the last capture: " << t;
    }
}

TEST_F(ScreenCaptureTest, RenderOnlyNeedsASchedule) {
    EXPECT_EQ(init("", true), "[bmk] capture: 0 screenshots -> " + dir.path().string() + "\n");
    EXPECT_TRUE(rendering_enabled());
    wait_for_capture();  // returns at once: nothing due, nothing requested
}

// A SCREENSHOT step without any schedule: the step runner's request on the VI Thread, the
// wait after the steps, and the main thread's tick, each on its own thread.
TEST_F(ScreenCaptureTest, StepScreenshotIsHandedOverBetweenThreads) {
    set_capture_source(&source);
    init_capture_schedule();  // no BMK_CAPTURE
    bmk::steps::set_steps_for_tests({{1, "WAIT", {"3"}}, {2, "SCREENSHOT", {"menu"}}, {3, "WAIT", {"100"}}},
                                    dir.path());
    bmk::steps::set_steps_rdram(rdram_);
    bmk::steps::set_screenshot_request(&request_capture);
    std::atomic<bool> vi_done{false};
    std::atomic<int> vis{0};
    testing::internal::CaptureStderr();
    std::thread vi_thread([&] {
        for (int vi = 1; vi <= 30; ++vi) {
            diagtest::g_game_time = vi / 60.0;
            bmk::steps::run_steps_for_vi();
            wait_for_capture();
            vis = vi;
        }
        vi_done = true;
    });
    // The main thread ticks until the VI Thread has run all its VIs.
    for (int i = 0; i < 2000 && !vi_done; ++i) {
        capture_window(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taken, the moment is handed back at once: the VI Thread is not held until the
    // hand-over's limit.
    const bool released = vi_done;
    vi_thread.join();
    EXPECT_TRUE(released);
    const std::string log = testing::internal::GetCapturedStderr();
    // The request came at VI 4 (t = 0.07 s), and the game stood still until it was taken.
    EXPECT_NE(log.find("[bmk] capture: menu at 0.07s (game frame 0)\n"), std::string::npos) << log;
    EXPECT_EQ(diagtest::count_of(log, "[bmk] capture: "), 1u) << log;
    EXPECT_EQ(files(), std::vector<std::string>{"menu.bmp"});
    EXPECT_EQ(source.reads.load(), 1);
}

// "SCREENSHOT last" then "EXIT 0" in one retrace, through the main thread's real tick: the
// program quits with the picture written (the tick used to quit before the VI Thread had
// handed the moment over, and the screenshot was lost without a word).
TEST_F(ScreenCaptureTest, AScreenshotRightBeforeTheScriptsExitIsWrittenBeforeTheQuit) {
    set_capture_source(&source);
    init_capture_schedule();
    bmk::steps::set_steps_for_tests({{1, "SCREENSHOT", {"last"}}, {2, "EXIT", {"0"}}}, dir.path());
    bmk::steps::set_steps_rdram(rdram_);
    bmk::steps::set_screenshot_request(&request_capture);
    std::atomic<bool> quit{false};
    std::vector<std::string> written_at_quit;
    bmk::ShellServices services;
    services.capture_window = [this](SDL_Window*) { capture_window(window); };
    services.capture_pending = [] { return capture_request_pending(); };
    services.steps_finished = [] { return bmk::steps::steps_finished(); };
    services.quit_game = [&] {
        written_at_quit = files();
        quit = true;
    };
    const std::string log = run_until_quit(services, quit);
    EXPECT_TRUE(quit.load()) << log;
    EXPECT_EQ(written_at_quit, std::vector<std::string>{"last.bmp"}) << log;
    EXPECT_NE(log.find("[bmk] capture: last at 0.02s (game frame 0)\n"), std::string::npos) << log;
    EXPECT_FALSE(capture_request_pending());
}

// The same two steps, read from a script, with a capture that fails: the run ends through
// the real tick with the failure status, not the 0 that EXIT stored.
TEST_F(ScreenCaptureTest, AFailedStepScreenshotEndsTheRunWithAFailure) {
    source.available = false;
    set_capture_source(&source);
    init_capture_schedule();
    std::istringstream script("SCREENSHOT last\nEXIT 0\n");
    bmk::steps::ParsedScript parsed = bmk::steps::parse_step_script(script);
    ASSERT_TRUE(parsed.ok);
    bmk::steps::set_steps_for_tests(std::move(parsed.steps), dir.path());
    bmk::steps::set_steps_rdram(rdram_);
    bmk::steps::set_screenshot_request(&request_capture);
    std::atomic<bool> quit{false};
    bmk::ShellServices services;
    services.capture_window = [this](SDL_Window*) { capture_window(window); };
    services.capture_pending = [] { return capture_request_pending(); };
    services.steps_finished = [] { return bmk::steps::steps_finished(); };
    services.steps_exit_code = [] { return bmk::steps::steps_exit_code(); };
    services.quit_game = [&] { quit = true; };
    const std::string log = run_until_quit(services, quit);
    EXPECT_TRUE(quit.load()) << log;
    const std::size_t failed = log.find("[bmk] capture: last at 0.02s (game frame 0) FAILED\n");
    const std::size_t step = log.find("[bmk] step FAIL line 1 (SCREENSHOT): couldn't take the screenshot last\n");
    const std::size_t end = log.find("[bmk] steps finished (exit code 3), quitting\n");
    EXPECT_NE(failed, std::string::npos) << log;
    EXPECT_NE(step, std::string::npos) << log;
    EXPECT_NE(end, std::string::npos) << log;
    EXPECT_LT(failed, step) << log;
    EXPECT_LT(step, end) << log;
    EXPECT_EQ(bmk::steps::steps_exit_code(), 3);
}

// A renderer far behind the game: the screenshot the script asked for waits until the
// renderer has shown the game's last frame, then takes that picture, not the older one
// on the screen at the request.
TEST_F(ScreenCaptureTest, AStepScreenshotWaitsUntilTheRendererHasCaughtUp) {
    set_capture_source(&source);
    init_capture_schedule();
    source.image = CapturedImage{2, 2, std::vector<uint8_t>(12, 0)};  // an older, black frame
    source.behind = true;
    testing::internal::CaptureStderr();
    request_capture("late");
    std::atomic<bool> released{false};
    std::thread vi([&] {
        wait_for_capture();
        released = true;
    });
    // The renderer catches up once the capture has found it behind a few times.
    std::thread renderer([&] {
        while (source.asked.load() < 3 && !released.load()) std::this_thread::yield();
        std::lock_guard lock(source.mutex);
        source.image = two_by_two();
        source.behind = false;
    });
    while (!released.load()) {
        capture_window(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    vi.join();
    renderer.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[bmk] capture: late at "), std::string::npos) << log;
    EXPECT_GE(source.asked.load(), 3);
    std::ifstream file(dir.path() / "late.bmp", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, kTwoByTwoBmp);
}

// A screenshot due before the renderer has shown its first picture, on each road one takes
// (scheduled at the normal speed, where the game is not held for it; scheduled in a
// fast-forward run; asked for by a step): the game goes on (the VI Thread is not held, and
// no tick takes it) until a picture is shown, then it is taken and written. Held, the game
// handed over nothing more, no picture came and the screenshot failed; not held, the tick
// took it at once and it failed.
TEST_F(ScreenCaptureTest, AScreenshotBeforeTheFirstPictureIsTakenOnceOneIsShown) {
    enum class Road { Scheduled, ScheduledFastForward, Step };
    const struct {
        const char* what;
        Road road;
    } roads[] = {{"step", Road::Step},  // first: before BMK_CAPTURE is set
                 {"scheduled", Road::Scheduled},
                 {"scheduled, fast-forward", Road::ScheduledFastForward}};
    for (const auto& c : roads) {
        SCOPED_TRACE(c.what);
        reset_screen_capture_for_tests();
        std::filesystem::remove(dir.path() / "first.bmp");
        source.reads = 0;
        set_capture_source(&source);
        diagtest::g_game_time = 0.0;
        if (c.road == Road::Step) {
            init_capture_schedule();
        } else {
            init("0.01:first", c.road == Road::ScheduledFastForward);
        }
        source.shown = false;
        testing::internal::CaptureStderr();
        diagtest::g_game_time = 0.05;
        if (c.road == Road::Step) request_capture("first");
        // Three retraces of the VI Thread while the main thread ticks, as in the program.
        std::atomic<bool> retraced{false};
        std::thread retraces([&] {
            for (int vi = 0; vi < 3; ++vi) wait_for_capture();
            retraced = true;
        });
        while (!retraced.load()) {
            capture_window(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        retraces.join();
        capture_window(window);
        EXPECT_EQ(capture_request_pending(), c.road == Road::Step);
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(source.reads.load(), 0);
        source.shown = true;
        std::atomic<bool> released{false};
        std::thread vi([&] {
            wait_for_capture();
            released = true;
        });
        for (int i = 0; i < 2000 && (!released.load() || files().empty()); ++i) {
            capture_window(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        vi.join();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "[bmk] capture: first at 0.05s (game frame 0)\n");
        EXPECT_FALSE(capture_request_pending());
        EXPECT_EQ(source.reads.load(), 1);
        std::ifstream file(dir.path() / "first.bmp", std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes, kTwoByTwoBmp);
    }
}

// The tick right after a hand-over, with nothing requested any more, takes nothing and leaves
// the hand-over's state alone, which belongs to the wait lock: the VI Thread is at that
// moment still leaving its wait (ThreadSanitizer sees any unlocked touch of that state).
TEST_F(ScreenCaptureTest, TheTickAfterAHandOverLeavesTheVIThreadsWaitAlone) {
    set_capture_source(&source);
    init_capture_schedule();
    testing::internal::CaptureStderr();
    int written = 0;
    request_capture("shot", [&](bool ok) { written += ok ? 1 : 100; });
    std::thread vi([] { wait_for_capture(); });
    for (int i = 0; i < 2000 && written == 0; ++i) {
        capture_window(window);
        if (written == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    capture_window(window);
    vi.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, 1);
    EXPECT_EQ(diagtest::count_of(log, "[bmk] capture: "), 1u) << log;
    EXPECT_FALSE(capture_request_pending());
    EXPECT_EQ(files(), std::vector<std::string>{"shot.bmp"});
}

}  // namespace
