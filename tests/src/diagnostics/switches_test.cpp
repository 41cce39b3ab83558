// The diagnostic switches: each parsed once from the environment handed to it.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "child_process.h"
#include "common/environment.h"
#include "diagnostics/hook_switches.h"
#include "diagnostics/frame_log.h"
#include "diagnostics/report_writer.h"
#include "diagnostics/trace.h"
#include "testkit/standard_input_closed.h"

namespace {

using namespace bmk::diagnostics;

// Checks how diagnostic settings are parsed from an environment table and what the resulting
// trace, hook and log state then reports, and checks the writer that formats the reports. A test
// installs its table with set_environment_for_tests, triggers the parse, and compares what the
// accessors return. Parsed state is global to the process, so the fixture resets it on both sides
// of a test, and table-driven tests reset it again for each case. First-read behaviour needs a
// process that has had no reset, so those checks run as death tests outside the fixture.
class SwitchTest : public ::testing::Test {
protected:
    bmk::EnvironmentTable env;
    void set_env(const char* name, const std::string& value) {
        // The whole accumulated table is installed again, so switches set by earlier calls in the
        // same test stay set. An entry can be overwritten here but not removed.
        env[name] = value;
        bmk::set_environment_for_tests(env);
    }
    diagtest::TempFolder dir;
    void SetUp() override {
        reset();
        bmk::set_environment_for_tests(env);
    }
    void TearDown() override {
        bmk::reset_environment_for_tests();
        reset();
    }
    static void reset() {
        reset_trace_switches_for_tests();
        reset_hook_switches_for_tests();
    }
    // Sends the calling thread's ring through a file and returns the text. The inner scope ends
    // the writer before the descriptor is closed and the file read, so whatever it still buffers
    // has reached the file by then.
    std::string ring_listing() {
        const auto path = dir.path() / "ring.txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        {
            ReportWriter out(fd);
            dump_trace_ring(out);
        }
        ::close(fd);
        return diagtest::read_file(path);
    }
};

struct TraceCase {
    const char* value;  // BMK_TRACE, null for unset
    bool on;
};

// A process that sets no trace switch traces nothing and has no trace files: a death test
// re-runs this test alone in a new process, where no test has reset the switches.
TEST(TraceSwitchesFirstRead, NoSwitchNoTracing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process image, not a copy of this one
    // The statement runs in the child process, and the parent matches its standard error against
    // the pattern. _Exit ends the child at once, without exit handlers or static destructors that
    // could add output.
    EXPECT_EXIT(
        {
            bmk::set_environment_for_tests({});
            read_trace_switches();
            const TraceWindow window = trace_window();
            std::fprintf(stderr, "<on %d trace %d coverage %d window %g,%g>\n", int(tracing_on()), trace_file_fd(),
                         coverage_file_fd(), window.start, window.end);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^<on 0 trace -1 coverage -1 window -1,-1>\n$");
}

TEST_F(SwitchTest, TraceSwitchCountsOnlyItsFirstCharacter) {
    // "10" and "1abc" count as on because they begin with 1, while " 1" is off because its first
    // character is a space. Empty and unset both mean off.
    const TraceCase cases[] = {{"1", true}, {"10", true}, {"1abc", true}, {"0", false},
                               {"", false}, {" 1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        reset();
        // A fresh table for each case: the null case needs the entry to be absent, and a value
        // left from the case before would hide that.
        bmk::EnvironmentTable local;
        if (c.value) local["BMK_TRACE"] = c.value;
        bmk::set_environment_for_tests(local);
        read_trace_switches();
        EXPECT_EQ(tracing_on(), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(SwitchTest, TraceFileTurnsTracingOnAndIsTruncated) {
    const auto trace = dir.path() / "trace.txt";
    const auto coverage = dir.path() / "coverage.txt";
    { std::ofstream(trace) << "old content"; }
    set_env("BMK_TRACE_FILE", trace.c_str());
    set_env("BMK_COVERAGE_FILE", coverage.c_str());
    // The file switch wins over an explicit "0": tracing is expected on below although BMK_TRACE
    // alone would leave it off.
    set_env("BMK_TRACE", "0");
    read_trace_switches();
    EXPECT_TRUE(tracing_on());
    EXPECT_GE(trace_file_fd(), 0);
    EXPECT_GE(coverage_file_fd(), 0);
    // The 11 bytes written above are gone and no event has been recorded since, so the size shows
    // that opening truncates and writes no heading.
    EXPECT_EQ(std::filesystem::file_size(trace), 0u);
    EXPECT_TRUE(std::filesystem::exists(coverage));
    // A reset closes both files.
    const int trace_fd = trace_file_fd();
    // Both numbers are saved before the reset, because afterwards the accessors return -1 and
    // there would be nothing left to probe.
    const int coverage_fd = coverage_file_fd();
    reset();
    // F_GETFD fails on a closed descriptor. Nothing may open a file between the reset and these
    // two checks, since the freed number could be handed out again and the probe would succeed.
    EXPECT_LT(::fcntl(trace_fd, F_GETFD), 0);
    EXPECT_LT(::fcntl(coverage_fd, F_GETFD), 0);
    EXPECT_EQ(trace_file_fd(), -1);
    EXPECT_EQ(coverage_file_fd(), -1);
    EXPECT_FALSE(tracing_on());
}

// Descriptor 0 is a file like any other: opened on it, each file turns its switch on, and a
// reset closes it.
TEST_F(SwitchTest, FilesOpenedOnDescriptorZeroCount) {
    for (const char* name : {"BMK_TRACE_FILE", "BMK_COVERAGE_FILE"}) {
        SCOPED_TRACE(name);
        reset();
        // With descriptor 0 free, the next open gets it, because POSIX hands out the lowest free
        // number. This catches code that takes 0 to mean "no file"; the value for that is -1.
        testkit::StandardInputClosed closed;
        bmk::set_environment_for_tests({{name, (dir.path() / "out.txt").string()}});
        read_trace_switches();
        const bool trace = std::string(name) == "BMK_TRACE_FILE";
        EXPECT_EQ(trace_file_fd(), trace ? 0 : -1);
        EXPECT_EQ(coverage_file_fd(), trace ? -1 : 0);
        // Only the trace file implies tracing; a coverage file by itself leaves it off.
        EXPECT_EQ(tracing_on(), trace);
        reset();
        EXPECT_TRUE(testkit::StandardInputClosed::free());
    }
}

TEST_F(SwitchTest, UnopenableFilesStaySilent) {
    // The folder "missing" is not created, so the open fails even though it may create the file
    // itself. Naming a trace file is therefore not enough to turn tracing on; it has to open.
    set_env("BMK_TRACE_FILE", (dir.path() / "missing" / "trace.txt").c_str());
    set_env("BMK_COVERAGE_FILE", (dir.path() / "missing" / "coverage.txt").c_str());
    read_trace_switches();
    EXPECT_FALSE(tracing_on());
    EXPECT_EQ(trace_file_fd(), -1);
    EXPECT_EQ(coverage_file_fd(), -1);
}

// A switch that names a FIFO, a folder or a device is refused with one line, and the
// start goes on (a FIFO opened for writing would hold it until something read). Each
// case runs in a child that an alarm ends should the open wait.
TEST_F(SwitchTest, SwitchFilesThatAreNoPlainFilesAreRefused) {
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");
    struct Target {
        std::string path;
        const char* reason;
    };
    const Target targets[] = {
        {(dir.path() / "fifo").string(), "is a FIFO"},
        {(dir.path() / "folder").string(), "is a folder"},
        {"/dev/null", "is a device"},
    };
    const char* switches[] = {"BMK_TRACE_FILE", "BMK_COVERAGE_FILE", "BMK_FRAME_LOG"};
    for (const Target& t : targets) {
        for (const char* name : switches) {
            SCOPED_TRACE(std::string(name) + "=" + t.path);
            // Three targets times three switches give nine children. An EXPECT failing in a child
            // would not reach the parent's results, so the child reports through its exit status
            // and its standard error.
            const auto child = diagtest::run_child(dir.path(), [&] {
                ::alarm(5);
                reset();
                reset_frame_log_for_tests();
                bmk::set_environment_for_tests({{name, t.path}});
                read_trace_switches();
                const bool off = trace_file_fd() == -1 && coverage_file_fd() == -1 && !tracing_on() &&
                                 frame_log_file() == nullptr;
                // _exit leaves without running the test program's exit handlers or flushing stdio
                // buffers copied from the parent.
                _exit(off ? 0 : 1);
            });
            // If the open blocks, SIGALRM kills the child, WIFEXITED is false and the test fails
            // instead of hanging.
            EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
            // The comparison is exact, so a second line or a repeated refusal fails too. For the
            // device, the line is "[bmk] BMK_TRACE_FILE: can't write /dev/null: it is a device".
            EXPECT_EQ(child.stderr_text, std::string("[bmk] ") + name + ": can't write " + t.path + ": it " + t.reason + "\n");
        }
    }
}

TEST_F(SwitchTest, TraceWindowKeepsDefaultsForFieldsNotGiven) {
    struct Case {
        const char* value;
        double start, end;
    };
    // Fields are taken from left to right, and parsing stops at the first bad one. "3" sets the
    // start and leaves the end at -1; in "x,5" the start can't be read, so the 5 is not used
    // either.
    const Case cases[] = {{"1.5,20", 1.5, 20.0}, {"3", 3.0, -1.0}, {"x,5", -1.0, -1.0}, {nullptr, -1.0, -1.0}};
    for (const auto& c : cases) {
        reset();
        bmk::EnvironmentTable local;
        if (c.value) local["BMK_TRACE_WINDOW"] = c.value;
        bmk::set_environment_for_tests(local);
        read_trace_switches();
        EXPECT_EQ(trace_window().start, c.start) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(trace_window().end, c.end) << (c.value ? c.value : "(unset)");
    }
}

// An event recorded while tracing is off is dropped, not held for later, and an empty ring prints
// no heading either.
TEST_F(SwitchTest, TraceRingListsNothingWhileTracingIsOff) {
    read_trace_switches();
    record_trace_event("func_80001000", false);
    EXPECT_EQ(ring_listing(), "");
    EXPECT_EQ(current_trace_ring().count, 0u);
}

TEST_F(SwitchTest, TraceRingKeepsTheLatest256EventsOldestFirst) {
    set_env("BMK_TRACE", "1");
    read_trace_switches();
    // Static storage keeps the character pointers passed to record_trace_event valid after the
    // test body returns.
    static std::string names[300];
    for (int i = 0; i < 300; ++i) {
        names[i] = "event" + std::to_string(i);
        record_trace_event(names[i].c_str(), i % 2 == 1);
    }
    const std::string listing = ring_listing();
    // 300 events in a ring of 256 lose the first 44, so the list starts at event44. Even numbers
    // pass false and show ">", odd ones pass true and show "<". rfind with position 0 is a prefix
    // test.
    EXPECT_EQ(listing.rfind("[bmk] last 256 trace events on this thread (oldest first):\n  > event44\n  < event45\n", 0), 0u)
        << listing.substr(0, 200);
    EXPECT_TRUE(listing.ends_with("  > event298\n  < event299\n"));
    // Each event line starts with two spaces after a newline, and the heading supplies the newline
    // before the first, so the count equals the number of events.
    EXPECT_EQ(diagtest::count_of(listing, "\n  "), 256u);
}

TEST_F(SwitchTest, TraceRingListingOntoACStreamKeepsItsOrder) {
    set_env("BMK_TRACE", "1");
    read_trace_switches();
    record_trace_event("func_80002000", false);
    const auto path = dir.path() / "stream.txt";
    std::FILE* stream = std::fopen(path.c_str(), "w");
    std::fputs("before\n", stream);
    // "before" is still in the stream's buffer here. A dump that wrote to the descriptor without
    // flushing the stream first would land ahead of it.
    dump_trace_ring(stream);
    std::fputs("after\n", stream);
    std::fclose(stream);
    EXPECT_EQ(diagtest::read_file(path),
              "before\n[bmk] last 1 trace events on this thread (oldest first):\n  > func_80002000\nafter\n");
}

TEST_F(SwitchTest, TraceRingBelongsToItsThread) {
    set_env("BMK_TRACE", "1");
    read_trace_switches();
    record_trace_event("main side", false);
    // The starting value 99 can't be mistaken for a result: the 0 expected below must come from
    // the other thread, and join makes it visible here.
    uint64_t other_count = 99;
    std::thread([&] { other_count = current_trace_ring().count; }).join();
    EXPECT_EQ(other_count, 0u);
    EXPECT_EQ(current_trace_ring().count, 1u);
}

TEST_F(SwitchTest, DispatchWindowLogsOnlyInsideAValidWindow) {
    struct Case {
        const char* value;
        double now;
        bool active;
    };
    // Both ends are inclusive: 2.0 and 4.0 are inside "2,4", 1.99 and 4.01 are not. "0,0" is a
    // valid window holding just time 0. A negative start disables the window even at 5.0, and "3"
    // has no end, so it is off as well.
    const Case cases[] = {
        {nullptr, 0.0, false},   {"-1,100", 5.0, false}, {"2,4", 2.0, true},  {"2,4", 4.0, true},
        {"2,4", 1.99, false},    {"2,4", 4.01, false},   {"0,0", 0.0, true},  {"3", 3.0, false},
    };
    for (const auto& c : cases) {
        // The window is cached at the first question, so without this reset later cases would be
        // judged by the first case's window.
        reset();
        bmk::EnvironmentTable local;
        if (c.value) local["BMK_DISPATCH_TRACE"] = c.value;
        bmk::set_environment_for_tests(local);
        EXPECT_EQ(dispatch_trace_active(c.now), c.active) << (c.value ? c.value : "(unset)") << " at " << c.now;
    }
}

// A new process reads the dispatch window at its first question: a death test re-runs this
// alone, where no test has reset the switches.
TEST(DispatchWindowFirstRead, ANewProcessReadsTheWindowOnFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process image, not a copy of this one
    // C++ leaves the order of the three calls among the fprintf arguments open, so any of them may
    // do the first read; the output must be the same whichever it is.
    EXPECT_EXIT(
        {
            bmk::set_environment_for_tests({{"BMK_DISPATCH_TRACE", "2,4"}});
            std::fprintf(stderr, "<%d %d %d>\n", int(dispatch_trace_active(1.5)), int(dispatch_trace_active(3.0)),
                         int(dispatch_trace_active(4.5)));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^<0 1 0>\n$");
}

TEST_F(SwitchTest, DispatchWindowIsReadOnce) {
    set_env("BMK_DISPATCH_TRACE", "1,2");
    EXPECT_TRUE(dispatch_trace_active(1.5));
    // The new table would switch the window off, but no reset follows, so the cached 1 to 2 still
    // answers.
    set_env("BMK_DISPATCH_TRACE", "-1,-1");
    EXPECT_TRUE(dispatch_trace_active(1.5));
}

TEST_F(SwitchTest, CountSeedAcceptsDecimalHexAndOctal) {
    struct Case {
        const char* value;
        std::optional<uint32_t> seed;  // nothing: the switch is unset
    };
    // The prefix picks the base, so "0x10" and "020" both give 16. Parsing stops at the first
    // character that doesn't fit: "12abc" gives 12 and "abc" gives 0. 4294967297 is 2^32 + 1, of
    // which the low 32 bits, 1, are kept.
    const Case cases[] = {{"0", 0u},   {"16", 16u},       {"0x10", 16u},         {"020", 16u},
                          {"12abc", 12u}, {"abc", 0u},    {"4294967297", 1u},    {nullptr, std::nullopt}};
    for (const auto& c : cases) {
        reset();
        bmk::EnvironmentTable local;
        if (c.value) local["BMK_COUNT_SEED"] = c.value;
        bmk::set_environment_for_tests(local);
        init_hook_switches();
        // The arithmetic wraps at 32 bits: seed 16 gives 0xE3779B10 + 1 = 0xE3779B11. An unset
        // switch gives state 0 with no multiplication.
        const uint32_t expected = c.seed ? *c.seed * 0x9E3779B1u + 1u : 0u;
        EXPECT_EQ(count_generator_state(), expected) << (c.value ? c.value : "(unset)");
        if (c.value) {
            // The text is kept as it was given, not rebuilt from the parsed number, so "0x10" and
            // "12abc" come back unchanged.
            EXPECT_STREQ(count_seed_text(), c.value);
        }
        else EXPECT_EQ(count_seed_text(), nullptr);
    }
}

TEST_F(SwitchTest, CountSeedZeroGivesStateOne) {
    set_env("BMK_COUNT_SEED", "0");
    init_hook_switches();
    // 0 times the multiplier plus 1 is 1, which keeps an explicit seed of 0 distinct from an unset
    // switch, whose state is 0.
    EXPECT_EQ(count_generator_state(), 1u);
    // Read again without the switch, the seed and its state are gone.
    bmk::set_environment_for_tests({});
    // Unlike the dispatch window, these switches are parsed again on each call, with no reset in
    // between.
    init_hook_switches();
    EXPECT_EQ(count_generator_state(), 0u);
    EXPECT_EQ(count_seed_text(), nullptr);
}

TEST_F(SwitchTest, PointerCheckFlagNeedsOnlyPresence) {
    init_hook_switches();
    EXPECT_FALSE(game_pointer_checks_enabled());
    // An empty value still counts as present, where an empty BMK_TRACE means off.
    set_env("BMK_PTR_CHECK", "");
    init_hook_switches();
    EXPECT_TRUE(game_pointer_checks_enabled());
    bmk::set_environment_for_tests({});
    init_hook_switches();
    EXPECT_FALSE(game_pointer_checks_enabled());
}

TEST(ReportWriter, FormatsNumbersLikePrintf) {
    diagtest::TempFolder dir;
    const auto path = dir.path() / "out.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    {
        ReportWriter out(fd);
        // The second argument is a minimum number of digits and the third selects capitals. 7 at
        // width 2 is padded to "07", 123 at width 2 is not cut, and zero still prints one digit.
        out.hex(0xABCDEF, 16).ch('|').hex(0x400, 0, true).ch('|').hex(0).ch('|').dec(7, 2).ch('|').dec(123, 2);
        out.ch('|').sdec(-42).ch('|').ptr(nullptr).ch('|').ptr(reinterpret_cast<void*>(0x7f00a0)).ch('|');
        // The magnitude of INT64_MIN doesn't fit in int64_t, so negating it as a signed value
        // would overflow; its digits must be formed as unsigned.
        out.sdec(0).ch('|').sdec(42).ch('|').sdec(-1).ch('|').sdec(INT64_MIN).ch('|').sdec(INT64_MAX).ch('|');
        // Padding is capped: a width of 20 yields 16 hex digits, the full width of 64 bits.
        out.hex(0x0123456789ABCDEFull, 0, true).ch('|').hex(0xFEDCBA9876543210ull).ch('|').hex(1, 20).ch('|');
        out.dec(UINT64_MAX).ch('|').dec(1, 30).ch('|').dec(0, 1).ch('|').dec(9, 0).ch('|');
        // Longer than the buffer: flushed in pieces, nothing lost.
        std::string big(10000, 'x');
        out.text(big.c_str());
    }
    ::close(fd);
    const std::string text = diagtest::read_file(path);
    const std::string head =
        "0000000000abcdef|400|0|07|123|-42|(nil)|0x7f00a0|"
        "0|42|-1|-9223372036854775808|9223372036854775807|"
        "123456789ABCDEF|fedcba9876543210|0000000000000001|"
        "18446744073709551615|000000000000000000000001|0|9|";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.size(), head.size() + 10000u);
}

// Both targets get the whole text, in order, across many buffer flushes; descriptor 0 is a
// target like any other.
TEST(ReportWriter, BothTargetsGetTheWholeText) {
    diagtest::TempFolder dir;
    const auto first = dir.path() / "first.txt";
    const auto second = dir.path() / "second.txt";
    std::string text(10000, ' ');
    // The pattern repeats every 23 bytes, which shares no factor with a power-of-two block size,
    // so a block that is lost, doubled or swapped at such a boundary changes the text.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    testkit::StandardInputClosed closed;
    const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(fd, 0);
    const int other = ::open(second.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    {
        // Descriptor 0 is passed as the second target, so index 1 in the checks below refers to
        // it.
        ReportWriter out(other, fd);
        // The length form takes just the first 5000 bytes and the other form runs to the
        // terminating null: 5000 + 1 + 5000 = 10001.
        out.text(text.c_str(), 5000).ch('|').text(text.c_str() + 5000);
        out.flush();
        EXPECT_EQ(out.written(0), 10001u);
        EXPECT_EQ(out.written(1), 10001u);
        out.ch('.');  // a flush of a single byte
        out.flush();
        EXPECT_EQ(out.written(0), 10002u);
        EXPECT_EQ(out.written(1), 10002u);
    }
    ::close(fd);
    ::close(other);
    const std::string expected = text.substr(0, 5000) + "|" + text.substr(5000) + ".";
    EXPECT_EQ(diagtest::read_file(first), expected);
    EXPECT_EQ(diagtest::read_file(second), expected);
}

// Each descriptor keeps its own count and first error: a missing second one gets no write
// and no error; one that refuses writes keeps its error and is not written again, while the
// first still gets the whole text.
TEST(ReportWriter, EachTargetKeepsItsCountAndFirstError) {
    diagtest::TempFolder dir;
    const auto path = dir.path() / "out.txt";
    const std::string big(9000, 'y');
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ReportWriter out(fd);
        out.text("abc");
        out.flush();
        out.flush();  // nothing buffered: nothing written
        out.text(big.c_str());
        // The descriptor is closed before the writer goes out of scope, so this flush must leave
        // nothing for the destructor to write.
        out.flush();
        EXPECT_EQ(out.error(0), 0);
        EXPECT_EQ(out.error(1), 0);
        EXPECT_EQ(out.written(0), 9003u);
        EXPECT_EQ(out.written(1), 0u);
        ::close(fd);
    }
    {
        // Truncating here discards the first block's output, so the final comparison judges this
        // block alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A descriptor opened read-only makes write fail with EBADF, a refusal that can be
        // repeated without a full disk or a broken pipe.
        const int refusing = ::open(path.c_str(), O_RDONLY);
        ReportWriter out(fd, refusing);
        out.text("abc");
        out.flush();
        EXPECT_EQ(out.error(1), EBADF);
        out.text(big.c_str());
        out.flush();
        EXPECT_EQ(out.error(0), 0);
        EXPECT_EQ(out.error(1), EBADF);
        EXPECT_EQ(out.written(0), 9003u);
        EXPECT_EQ(out.written(1), 0u);
        ::close(refusing);
        ::close(fd);
    }
    EXPECT_EQ(diagtest::read_file(path), "abc" + big);
}

}  // namespace
