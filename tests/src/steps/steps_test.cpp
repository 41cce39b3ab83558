// Step scripts: reading, expansion and the runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/environment.h"
#include "dedara/exit_flag.h"
#include "savestate/requests.h"
#include "steps/step_runner.h"
#include "steps/step_script.h"
#include "testkit/byte_mutator.h"
#include "testkit/testkit.h"

namespace {

using namespace bmk::steps;
namespace savestate = bmk::savestate;

ParsedScript parse(const std::string& text) {
    std::istringstream in(text);
    return parse_step_script(in);
}

std::vector<std::pair<int, std::string>> lines_of(const std::vector<StepRecord>& steps) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& s : steps) out.emplace_back(s.line, s.command);
    return out;
}

TEST(StepScriptTest, CommentsWordsAndCase) {
    const ParsedScript p = parse("# a comment\n\n  press   1>A+B  4 # hold it\nwait_ram 80001000 8 == 0x10\n  \t\nexit 2\n");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.steps.size(), 3u);
    EXPECT_EQ(p.steps[0], (StepRecord{3, "PRESS", {"1>A+B", "4"}}));
    EXPECT_EQ(p.steps[1], (StepRecord{4, "WAIT_RAM", {"80001000", "8", "==", "0x10"}}));
    EXPECT_EQ(p.steps[2], (StepRecord{6, "EXIT", {"2"}}));
}

TEST(StepScriptTest, RepeatBlocksExpandInPlace) {
    const ParsedScript p = parse("WAIT 1\nREPEAT 3\nPRESS A\nWAIT 2\nEND\nEXIT\n");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(lines_of(p.steps), (std::vector<std::pair<int, std::string>>{
                                     {1, "WAIT"}, {3, "PRESS"}, {4, "WAIT"}, {3, "PRESS"}, {4, "WAIT"}, {3, "PRESS"},
                                     {4, "WAIT"}, {6, "EXIT"}}));
    // A count of 0 (or 1) leaves the block once; no count means 1; hex and octal counts.
    EXPECT_EQ(parse("REPEAT 0\nWAIT 1\nEND\n").steps.size(), 1u);
    EXPECT_EQ(parse("REPEAT\nWAIT 1\nEND\n").steps.size(), 1u);
    EXPECT_EQ(parse("REPEAT 0x3\nWAIT 1\nEND\n").steps.size(), 3u);
    EXPECT_EQ(parse("REPEAT 010\nWAIT 1\nEND\n").steps.size(), 8u);
    // Nested blocks expand from the inside out.
    const ParsedScript nested = parse("REPEAT 2\nWAIT 1\nREPEAT 3\nPRESS A\nEND\nEND\n");
    ASSERT_TRUE(nested.ok);
    EXPECT_EQ(nested.steps.size(), 8u);
    EXPECT_EQ(nested.steps[4].line, 2);
}

TEST(StepScriptTest, UnbalancedBlocksFail) {
    ParsedScript p = parse("WAIT 1\nEND\nWAIT 2\n");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "[bmk] steps: line 2: END without REPEAT\n");
    EXPECT_EQ(p.steps.size(), 1u);  // the steps read so far

    p = parse("REPEAT 2\nWAIT 1\n");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "[bmk] steps: REPEAT without END\n");

    p = parse("REPEAT 2000000\nWAIT 1\nEND\n");
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "[bmk] steps: line 3: REPEAT makes too many steps\n");
}

// A REPEAT count holds a 32-bit signed number, and an EXIT status the eight bits of a
// process status: anything else fails the script at its line (REPEAT -1 and 4294967295 used
// to run the block once, EXIT 256 to end the process with 0).
TEST(StepScriptTest, CountsAndStatusesOutOfRangeFailAtTheirLine) {
    struct Case {
        const char* script;
        const char* error;  // "" = read whole
    };
    const Case cases[] = {
        {"WAIT 1\nREPEAT 4294967295\nWAIT 1\nEND\n",
         "[bmk] steps: line 2: REPEAT count 4294967295 is not a number from 0 to 2147483647\n"},
        {"REPEAT -1\nWAIT 1\nEND\n", "[bmk] steps: line 1: REPEAT count -1 is not a number from 0 to 2147483647\n"},
        {"REPEAT 2147483648\nEND\n",
         "[bmk] steps: line 1: REPEAT count 2147483648 is not a number from 0 to 2147483647\n"},
        {"REPEAT 0x80000000\nEND\n",
         "[bmk] steps: line 1: REPEAT count 0x80000000 is not a number from 0 to 2147483647\n"},
        {"REPEAT 99999999999999999999\nEND\n",
         "[bmk] steps: line 1: REPEAT count 99999999999999999999 is not a number from 0 to 2147483647\n"},
        {"REPEAT +2\nEND\n", "[bmk] steps: line 1: REPEAT count +2 is not a number from 0 to 2147483647\n"},
        {"REPEAT 3x\nEND\n", "[bmk] steps: line 1: REPEAT count 3x is not a number from 0 to 2147483647\n"},
        {"REPEAT 2147483647\nEND\n", ""},
        {"REPEAT 0x7FFFFFFF\nEND\n", ""},
        {"WAIT 1\n\nEXIT 256\n", "[bmk] steps: line 3: exit code 256 is not a number from 0 to 255\n"},
        {"EXIT -1\n", "[bmk] steps: line 1: exit code -1 is not a number from 0 to 255\n"},
        {"EXIT 4294967296\n", "[bmk] steps: line 1: exit code 4294967296 is not a number from 0 to 255\n"},
        {"EXIT 0x10\n", "[bmk] steps: line 1: exit code 0x10 is not a number from 0 to 255\n"},
        {"EXIT one\n", "[bmk] steps: line 1: exit code one is not a number from 0 to 255\n"},
        {"EXIT 255\n", ""},
        {"EXIT 0\n", ""},
        {"EXIT\n", ""},
    };
    for (const Case& c : cases) {
        const ParsedScript p = parse(c.script);
        EXPECT_EQ(p.ok, *c.error == 0) << c.script;
        EXPECT_EQ(p.error, c.error) << c.script;
    }
    // The largest count is still bound by the step limit.
    EXPECT_EQ(parse("REPEAT 2147483647\nWAIT 1\nEND\n").error, "[bmk] steps: line 3: REPEAT makes too many steps\n");
}

// A WAIT_RAM compares with ==, != or & (any other comparator used to mean a mask test, so
// "=" and ">" waited for bits), a RAM condition's value and a written one fit in their width
// (from minus half its range to its largest value) and a save's condition is at an address
// other than 0, and
// a screenshot's label is one file name of the capture folder ("sub/x" used to fail only
// when the picture was taken, with no reason): others are refused at their line when the
// script is read. Steps with other operand counts are left to their usage line.
TEST(StepScriptTest, ComparatorsAndScreenshotLabelsAreCheckedAtTheirLine) {
    struct Case {
        std::string script;
        std::string error;  // "" = read whole
    };
    const std::string label_error = " is no file name (a screenshot is one file in the capture folder)\n";
    const Case cases[] = {
        {"WAIT 1\nWAIT_RAM 80000000 8 = 1\n", "[bmk] steps: line 2: WAIT_RAM comparator = is not ==, != or &\n"},
        {"WAIT_RAM 80000000 8 > 1 10\n", "[bmk] steps: line 1: WAIT_RAM comparator > is not ==, != or &\n"},
        {"WAIT_RAM 80000000 8 <= 1\n", "[bmk] steps: line 1: WAIT_RAM comparator <= is not ==, != or &\n"},
        {"WAIT_RAM 80000000 8 && 1\n", "[bmk] steps: line 1: WAIT_RAM comparator && is not ==, != or &\n"},
        {"WAIT_RAM 80000000 8 === 1\n", "[bmk] steps: line 1: WAIT_RAM comparator === is not ==, != or &\n"},
        {"WAIT_RAM 80000000 8 == 1\nWAIT_RAM 80000000 8 != 1\nWAIT_RAM 80000000 8 & 1 5\n", ""},
        {"WAIT_RAM 80000000 8 >\n", ""},  // too few operands: the usage line when it runs
        // A value wider than its width used to be cut to it: 0x511223344 held on 0x11223344.
        {"WAIT 1\nWAIT_RAM 807FFFFC 32 == 0x511223344\n",
         "[bmk] steps: line 2: WAIT_RAM value 0x511223344 does not fit in 32 bits\n"},
        {"WAIT_RAM 80000000 32 != 0x100000000 9\n",
         "[bmk] steps: line 1: WAIT_RAM value 0x100000000 does not fit in 32 bits\n"},
        {"WAIT_RAM 80000000 16 & 0x10000\n", "[bmk] steps: line 1: WAIT_RAM value 0x10000 does not fit in 16 bits\n"},
        {"WAIT_RAM 80000000 8 == 256\n", "[bmk] steps: line 1: WAIT_RAM value 256 does not fit in 8 bits\n"},
        {"WAIT_RAM 80000000 8 == -129\n", "[bmk] steps: line 1: WAIT_RAM value -129 does not fit in 8 bits\n"},
        {"WAIT_RAM 80000000 32 == -2147483649\n",
         "[bmk] steps: line 1: WAIT_RAM value -2147483649 does not fit in 32 bits\n"},
        {"WAIT_RAM 80000000 32 == 0xFFFFFFFF\nWAIT_RAM 80000000 16 & 0xFFFF\nWAIT_RAM 80000000 8 == 255\n"
         "WAIT_RAM 80000000 8 == -128\nWAIT_RAM 80000000 8 == -1\nWAIT_RAM 80000000 32 == -2147483648\n"
         "WAIT_RAM 0 8 != 0xAB\n",
         ""},
        // Address 0 is a save without a condition: the state was saved at once.
        {"WAIT 1\n\nSAVE_STATE f 0 8 0xAB\n", "[bmk] steps: line 3: SAVE_STATE address 0 is no condition (RAM byte 0 is 80000000)\n"},
        {"SAVE_STATE f 00000000 32 1\n",
         "[bmk] steps: line 1: SAVE_STATE address 00000000 is no condition (RAM byte 0 is 80000000)\n"},
        {"SAVE_STATE f 0x0 16 1\n", "[bmk] steps: line 1: SAVE_STATE address 0x0 is no condition (RAM byte 0 is 80000000)\n"},
        {"SAVE_STATE f 80000000 8 0x100\n", "[bmk] steps: line 1: SAVE_STATE value 0x100 does not fit in 8 bits\n"},
        {"SAVE_STATE f 80000000 16 0x12345\n", "[bmk] steps: line 1: SAVE_STATE value 0x12345 does not fit in 16 bits\n"},
        {"SAVE_STATE f 80000000 8 0xAB\nSAVE_STATE f 1 8 0xFF\nSAVE_STATE f 20000000 32 0xFFFFFFFF\nSAVE_STATE f\n", ""},
        // A value written wider than its width was cut to it: 0x1FF wrote 0xFF, 70000 wrote 4464.
        {"WAIT 1\nWRITE_RAM 807FFFF0 8 0x1FF\n", "[bmk] steps: line 2: WRITE_RAM value 0x1FF does not fit in 8 bits\n"},
        {"WRITE_RAM 80000000 16 70000\n", "[bmk] steps: line 1: WRITE_RAM value 70000 does not fit in 16 bits\n"},
        {"WRITE_RAM 0 8 0xFF\nWRITE_RAM 80000000 16 -1\nWRITE_RAM 80000000 32 0xFFFFFFFF\nWRITE_RAM 0 8 0x100 1\n", ""},
        // Operands that are no numbers, and other widths: the step's own line when it runs.
        {"WAIT_RAM 80000000 12 == 0x10000\nWAIT_RAM 80000000 8 == 0q\nWAIT_RAM 8000000z 8 == 255\n"
         "SAVE_STATE f 0z 8 0xFF\nSAVE_STATE f 0 8\nSAVE_STATE f 80000000 64 0x100\nSAVE_STATE f 0 8 1 2\n",
         ""},
        {"WAIT 1\n\nSCREENSHOT sub/x\n", "[bmk] steps: line 3: SCREENSHOT label sub/x" + label_error},
        {"SCREENSHOT ../shot\n", "[bmk] steps: line 1: SCREENSHOT label ../shot" + label_error},
        {"SCREENSHOT /tmp/shot\n", "[bmk] steps: line 1: SCREENSHOT label /tmp/shot" + label_error},
        {"SCREENSHOT shot/\n", "[bmk] steps: line 1: SCREENSHOT label shot/" + label_error},
        {"SCREENSHOT .\n", "[bmk] steps: line 1: SCREENSHOT label ." + label_error},
        {"SCREENSHOT ..\n", "[bmk] steps: line 1: SCREENSHOT label .." + label_error},
        {"SCREENSHOT shot\nSCREENSHOT ..x\nSCREENSHOT .hidden\nSCREENSHOT a.b\nSCREENSHOT ...\n", ""},
        {"SCREENSHOT sub/x y\n", ""},  // two operands: the usage line when it runs
    };
    for (const Case& c : cases) {
        const ParsedScript p = parse(c.script);
        EXPECT_EQ(p.ok, c.error.empty()) << c.script;
        EXPECT_EQ(p.error, c.error) << c.script;
    }

    // Each width at its largest value and one past, at its smallest signed value and one
    // below, and at 2^64 - 1, in decimal, hexadecimal and octal. A value near 2^64 used to be
    // read as a negative one: 18446744073709551615 held on 0xFF at 8 bits, as -1 does, and
    // -18446744073709551615 on 1.
    struct Value {
        const char* width;
        const char* value;
        bool fits;
    };
    const Value values[] = {
        {"8", "255", true}, {"8", "0xFF", true}, {"8", "0377", true},
        {"8", "256", false}, {"8", "0x100", false}, {"8", "0400", false},
        {"8", "-128", true}, {"8", "-0x80", true}, {"8", "-0200", true},
        {"8", "-129", false}, {"8", "-0x81", false},
        {"8", "18446744073709551615", false}, {"8", "0xFFFFFFFFFFFFFFFF", false},
        {"8", "-18446744073709551615", false}, {"8", "-0xFFFFFFFFFFFFFFFF", false},
        {"16", "65535", true}, {"16", "0xFFFF", true},
        {"16", "65536", false}, {"16", "0x10000", false},
        {"16", "-32768", true}, {"16", "-0x8000", true},
        {"16", "-32769", false}, {"16", "-0x8001", false},
        {"16", "18446744073709551615", false}, {"16", "0xFFFFFFFFFFFFFFFF", false},
        {"16", "-18446744073709551360", false}, {"16", "-0xFFFFFFFFFFFFFF00", false},
        {"32", "4294967295", true}, {"32", "0xFFFFFFFF", true},
        {"32", "4294967296", false}, {"32", "0x100000000", false},
        {"32", "-2147483648", true}, {"32", "-0x80000000", true},
        {"32", "-2147483649", false}, {"32", "-0x80000001", false},
        {"32", "18446744073709551615", false}, {"32", "0xFFFFFFFFFFFFFFFF", false},
        {"32", "-18446744069414584321", false}, {"32", "-0xFFFFFFFF00000001", false},
        {"8", "0", true}, {"8", "-0", true}, {"8", "+255", true}, {"8", "+256", false},
    };
    for (const Value& v : values) {
        for (const std::string command : {"WAIT_RAM", "SAVE_STATE", "WRITE_RAM"}) {
            const std::string operands = std::string("80000000 ") + v.width + (command == "WAIT_RAM" ? " == " : " ") + v.value;
            const ParsedScript p = parse(command + (command == "SAVE_STATE" ? " f " : " ") + operands + "\n");
            const std::string error = "[bmk] steps: line 1: " + command + " value " + v.value + " does not fit in " +
                                      v.width + " bits\n";
            EXPECT_EQ(p.error, v.fits ? "" : error) << command << " " << operands;
        }
    }
}

// A line holding a NUL or another control byte (tab aside) is refused with its line: a NUL
// cut the label the runner checked from the name the system opened. A Windows line end is
// a line end, and bytes of UTF-8 text are text.
TEST(StepScriptTest, ControlBytesFailAtTheirLine) {
    using namespace std::string_literals;
    struct Case {
        std::string script;
        const char* error;  // "" = read whole
    };
    const Case cases[] = {
        {"WAIT 1\nDUMP_RAM ../../escaped\0/../cap/inner/x\n"s, "[bmk] steps: line 2: holds a control byte (0x00)\n"},
        {"WAIT 1 # a note\0\n"s, "[bmk] steps: line 1: holds a control byte (0x00)\n"},
        {"WAIT 1\n\nSCREENSHOT a\x01\n", "[bmk] steps: line 3: holds a control byte (0x01)\n"},
        {"SCREENSHOT \x1b[2Jx\n", "[bmk] steps: line 1: holds a control byte (0x1B)\n"},
        {"SCREENSHOT a\x7f\n", "[bmk] steps: line 1: holds a control byte (0x7F)\n"},
        {"WAIT 1\rEXIT 0\n", "[bmk] steps: line 1: holds a control byte (0x0D)\n"},
        {"WAIT 1\r\r\n", "[bmk] steps: line 1: holds a control byte (0x0D)\n"},
        {"WAIT\t1\r\nSCREENSHOT caf\xc3\xa9\r\nEXIT 0", ""},
    };
    for (const Case& c : cases) {
        const ParsedScript p = parse(c.script);
        EXPECT_EQ(p.ok, *c.error == 0) << testing::PrintToString(c.script);
        EXPECT_EQ(p.error, c.error) << testing::PrintToString(c.script);
    }
    const ParsedScript p = parse("WAIT\t1\r\nSCREENSHOT caf\xc3\xa9\r\n");
    ASSERT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.steps[0], (StepRecord{1, "WAIT", {"1"}}));
    EXPECT_EQ(p.steps[1], (StepRecord{2, "SCREENSHOT", {"caf\xc3\xa9"}}));
}

// What a script expands to is bounded in steps, in operands and in text, and refused at the
// END that would pass a bound, before anything is copied: REPEAT 999999 around one line of
// 100,000 operands used to grow to gigabytes and end in bad_alloc.
TEST(StepScriptTest, ExpansionPastItsBoundsFailsAtItsLine) {
    std::string wide = "RELEASE";
    for (int i = 0; i < 100000; ++i) wide += " x";
    const std::string long_word(1000, 'w');
    struct Case {
        std::string script;
        const char* error;  // "" = read whole
    };
    const Case cases[] = {
        {"WAIT 1\nREPEAT 999999\n" + wide + "\nEND\n",
         "[bmk] steps: line 4: REPEAT makes too many operands (more than 2000000)\n"},
        {"REPEAT 20\n" + wide + "\nEND\n", ""},  // 2,000,000 operands at most
        {"REPEAT 21\n" + wide + "\nEND\n", "[bmk] steps: line 3: REPEAT makes too many operands (more than 2000000)\n"},
        {"REPEAT 40000\nWAIT " + long_word + "\nEND\n",
         "[bmk] steps: line 3: REPEAT makes too much text (more than 32 MiB)\n"},
        // 1,000,000 steps at most: the last line is one too many.
        {"REPEAT 1000\nREPEAT 1000\nWAIT 1\nEND\nEND\nWAIT 1\n", "[bmk] steps: line 6: too many steps\n"},
        {"REPEAT 1001\nREPEAT 1000\nWAIT 1\nEND\nEND\n", "[bmk] steps: line 5: REPEAT makes too many steps\n"},
    };
    for (const Case& c : cases) {
        const ParsedScript p = parse(c.script);
        EXPECT_EQ(p.error, c.error) << c.script.substr(0, 40);
        EXPECT_LE(p.steps.size(), kMaxSteps);
    }
}

// --- runner ----------------------------------------------------------------------------

class StepRunnerTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        reset_steps_for_tests();
        savestate::reset_save_state_requests_for_tests();
        dir = std::filesystem::temp_directory_path() / ("bmk_steps_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        savestate::set_states_folder(dir);
    }
    void TearDown() override {
        reset_steps_for_tests();
        savestate::reset_save_state_requests_for_tests();
        std::filesystem::remove_all(dir);
        RdramTest::TearDown();
    }
    void run(const std::string& script) {
        ParsedScript p = parse(script);
        ASSERT_TRUE(p.ok) << p.error;
        set_steps_for_tests(std::move(p.steps), dir);
        set_steps_rdram(rdram_);
    }
    // Runs `n` VIs and returns what the runner logged.
    std::string vis(int n) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; ++i) run_steps_for_vi();
        return testing::internal::GetCapturedStderr();
    }
    uint8_t byte(uint32_t address) { return dedara::lbu(rdram_, static_cast<int32_t>(address)); }
    struct Pad {
        uint16_t buttons;
        float x, y;
    };
    Pad pad(int port) {
        Pad p{0x0001, 0.25f, -0.25f};
        apply_step_input(port, p.buttons, p.x, p.y);
        return p;
    }
    std::filesystem::path dir;
};

TEST_F(StepRunnerTest, WaitsCountVis) {
    run("WAIT 0\nWRITE_RAM 80000010 8 1\nWAIT 2\nWRITE_RAM 80000011 8 2\n");
    vis(1);  // WAIT 0 lets the next step run in the same VI
    EXPECT_EQ(byte(0x80000010), 1);
    EXPECT_EQ(byte(0x80000011), 0);
    vis(1);
    EXPECT_EQ(byte(0x80000011), 0);
    const std::string log = vis(1);
    EXPECT_EQ(byte(0x80000011), 2);
    EXPECT_EQ(log, "[bmk] step vi=3 t=0.00 line 4: WRITE_RAM 80000011 8 2\n");
    // Done one VI after the last step, with exit code 0.
    EXPECT_FALSE(steps_finished());
    EXPECT_EQ(vis(1), "[bmk] steps: done at vi=4\n");
    EXPECT_TRUE(steps_finished());
    EXPECT_EQ(steps_exit_code(), 0);
    EXPECT_EQ(vis(3), "");
}

TEST_F(StepRunnerTest, ALastWaitDelaysTheEnd) {
    run("WAIT 5\n");
    vis(5);
    EXPECT_FALSE(steps_finished());
    EXPECT_EQ(vis(1), "[bmk] steps: done at vi=6\n");
}

TEST_F(StepRunnerTest, WriteRamIsBigEndianAtThePhysicalAddress) {
    run("WRITE_RAM 80000000 16 0x1234\nWRITE_RAM 0xA0000102 32 0xCAFEF00D\nWRITE_RAM 7FFFFF 8 255\n");
    vis(1);
    EXPECT_EQ(byte(0x80000000), 0x12);
    EXPECT_EQ(byte(0x80000001), 0x34);
    EXPECT_EQ(byte(0x80000102), 0xCA);  // unaligned, through an uncached address
    EXPECT_EQ(byte(0x80000105), 0x0D);
    EXPECT_EQ(byte(0x807FFFFF), 0xFF);
}

// A value written fits its width, as the script's reading checks: at each width's largest
// value every byte is written; one past it, or wider still, the step fails at its line and
// writes nothing (it was cut to the width: 0x1FF wrote 0xFF, 70000 wrote 4464).
TEST_F(StepRunnerTest, WriteRamRefusesAValueWiderThanItsWidth) {
    const struct {
        const char* width;
        const char* value;
        bool fits;
    } cases[] = {{"8", "0xFF", true},        {"8", "0x100", false},       {"8", "0x1FF", false},
                 {"16", "65535", true},      {"16", "65536", false},      {"16", "70000", false},
                 {"32", "0xFFFFFFFF", true}, {"32", "0x100000000", false}, {"32", "0x1FFFFFFFF", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.value);
        std::memset(rdram_, 0, 0x100);
        set_steps_for_tests({{1, "WRITE_RAM", {"80000010", c.width, c.value}}, {2, "EXIT", {"0"}}}, dir);
        set_steps_rdram(rdram_);
        const std::string log = vis(1);
        const std::string refused =
            "[bmk] step FAIL line 1 (WRITE_RAM): value " + std::string(c.value) + " does not fit in " + c.width + " bits\n";
        EXPECT_EQ(log.find(refused) != std::string::npos, !c.fits) << log;
        EXPECT_TRUE(steps_finished());
        EXPECT_EQ(steps_exit_code(), c.fits ? 0 : 3);
        const uint32_t bytes = c.fits ? static_cast<uint32_t>(std::atoi(c.width) / 8) : 0;
        for (uint32_t a = 0x80000000u; a < 0x80000100u; ++a) {
            EXPECT_EQ(byte(a), a >= 0x80000010u && a < 0x80000010u + bytes ? 0xFF : 0) << std::hex << a;
        }
    }
}

TEST_F(StepRunnerTest, UsageAndArgumentErrors) {
    struct Case {
        const char* script;
        const char* failure;
    };
    const Case cases[] = {
        {"WAIT\n", "usage: WAIT <vis>"},
        {"WAIT 1 2\n", "usage: WAIT <vis>"},
        {"WAIT_RAM 80000000 8 ==\n", "usage: WAIT_RAM <addr> <8|16|32> <==|!=|&> <value> [timeout]"},
        {"WAIT_RAM 80000000 12 == 1\n", "bad address or width"},
        {"WAIT_RAM 807FFFFE 32 == 1\n", "bad address or width"},
        {"WRITE_RAM 80000000 8\n", "usage: WRITE_RAM <addr> <8|16|32> <value>"},
        {"WRITE_RAM 80000000 64 1\n", "usage: WRITE_RAM <addr> <8|16|32> <value>"},
        {"WRITE_RAM 80800000 8 1\n", "usage: WRITE_RAM <addr> <8|16|32> <value>"},
        {"LOAD_RAM dump.bin 0\n", "usage: LOAD_RAM <file> <start> <end> [<start> <end> ...]"},
        {"DUMP_RAM\n", "usage: DUMP_RAM <label>"},
        {"SAVE_STATE a b\n", "usage: SAVE_STATE <file> [<addr> <8|16|32> <value>]"},
        {"SAVE_STATE a 80000000 24 1\n", "bad address or width"},
        {"LOAD_STATE\n", "usage: LOAD_STATE <file>"},
        {"SCREENSHOT a b\n", "usage: SCREENSHOT <label>"},
        {"HOLD\n", "bad input spec"},
        {"HOLD a\n", "bad input spec"},
        {"PRESS 5>A\n", "bad input spec"},
        {"HOLD A+\n", "bad input spec"},
        {"HOLD X=left\n", "bad input spec"},
        {"HOLD Y=up\n", "bad input spec"},
        {"JUMP\n", "unknown step"},
        // Numbers are read whole: 80l00000 used to write at 0x80000080, 0x1234567g to write
        // 0x01234567.
        {"WRITE_RAM 80l00000 32 1\n", "address 80l00000 is not a hexadecimal number"},
        {"WRITE_RAM 180000000 8 1\n", "address 180000000 is not a hexadecimal number"},
        {"WRITE_RAM -80000000 8 1\n", "address -80000000 is not a hexadecimal number"},
        {"WRITE_RAM +80000000 8 1\n", "address +80000000 is not a hexadecimal number"},
        {"WRITE_RAM 80000000 32 0x1234567g\n", "value 0x1234567g is not a number"},
        {"WRITE_RAM 80000000 8 99999999999999999999\n", "value 99999999999999999999 is not a number"},
        {"WRITE_RAM 80000000 16x 1\n", "usage: WRITE_RAM <addr> <8|16|32> <value>"},
        {"WAIT_RAM 8000000z 8 == 0\n", "address 8000000z is not a hexadecimal number"},
        {"WAIT_RAM 80000000 8x == 0\n", "bad address or width"},
        {"WAIT_RAM 80000000 8 == 0q\n", "value 0q is not a number"},
        {"SAVE_STATE a 8000001z 8 0\n", "address 8000001z is not a hexadecimal number"},
        {"SAVE_STATE a 80000010 8 3x\n", "value 3x is not a number"},
    };
    for (const Case& c : cases) {
        run(c.script);
        const std::string log = vis(1);
        const std::string command = parse(c.script).steps[0].command;
        EXPECT_NE(log.find("[bmk] step FAIL line 1 (" + command + "): " + c.failure + "\n"), std::string::npos)
            << c.script << log;
        EXPECT_TRUE(steps_finished());
        EXPECT_EQ(steps_exit_code(), 3);
        EXPECT_EQ(savestate::pending_request_kind(), savestate::RequestKind::None) << c.script;
    }
    for (uint32_t a = 0x80000000u; a < 0x80000100u; ++a) EXPECT_EQ(byte(a), 0) << std::hex << a;
}

TEST_F(StepRunnerTest, WaitRamHoldsOrTimesOut) {
    run("WAIT_RAM 80000100 16 == 0xBEEF\nWAIT_RAM 80000104 8 & 0x80 2\n");
    EXPECT_EQ(vis(3), "");
    dedara::sh(rdram_, static_cast<int32_t>(0x80000100u), 0xBEEF);
    EXPECT_EQ(vis(1), "[bmk] step vi=4 t=0.00 line 1: WAIT_RAM 80000100 16 == 0xBEEF\n");
    dedara::sb(rdram_, static_cast<int32_t>(0x80000104u), 0x7F);
    const std::string log = vis(3);
    EXPECT_EQ(log, "[bmk] step FAIL line 2 (WAIT_RAM): timed out after 2 VIs (value 0x7F)\n");
    EXPECT_EQ(steps_exit_code(), 3);

    run("WAIT_RAM 80000104 8 != 0x7F\n");
    dedara::sb(rdram_, static_cast<int32_t>(0x80000104u), 0x80);
    vis(1);
    EXPECT_FALSE(steps_finished());  // the step held; done comes one VI later

    // A negative value counts down from its width's largest: -1 is 0xFF in 8 bits (it was
    // 0xFFFFFFFF, which no byte equals), -0x7F is 0x81, and 0xFF81 in 16 bits.
    dedara::sb(rdram_, static_cast<int32_t>(0x80000104u), 0xFF);
    dedara::sb(rdram_, static_cast<int32_t>(0x80000105u), 0x81);
    run("WAIT_RAM 80000104 8 == -1 1\nWAIT_RAM 80000105 8 == -0x7F 1\nWAIT_RAM 80000104 16 == -0x7F 1\n");
    EXPECT_EQ(vis(1), "[bmk] step vi=1 t=0.00 line 1: WAIT_RAM 80000104 8 == -1 1\n"
                      "[bmk] step vi=1 t=0.00 line 2: WAIT_RAM 80000105 8 == -0x7F 1\n"
                      "[bmk] step vi=1 t=0.00 line 3: WAIT_RAM 80000104 16 == -0x7F 1\n");
    // Each width's smallest value is its top bit alone; its largest, all ones.
    dedara::sb(rdram_, static_cast<int32_t>(0x80000108u), 0x80);
    dedara::sh(rdram_, static_cast<int32_t>(0x8000010Au), 0x8000);
    dedara::sw(rdram_, static_cast<int32_t>(0x8000010Cu), 0x80000000u);
    dedara::sw(rdram_, static_cast<int32_t>(0x80000110u), 0xFFFFFFFFu);
    run("WAIT_RAM 80000108 8 == -128 1\nWAIT_RAM 8000010A 16 == -0x8000 1\nWAIT_RAM 8000010C 32 == -2147483648 1\n"
        "WAIT_RAM 80000110 32 == 4294967295 1\nWAIT_RAM 80000112 16 == 0xFFFF 1\nWAIT_RAM 80000113 8 == -1 1\n");
    const std::string held = vis(1);
    EXPECT_EQ(held.find("FAIL"), std::string::npos) << held;
    EXPECT_NE(held.find("line 6: WAIT_RAM 80000113 8 == -1 1\n"), std::string::npos) << held;
}

TEST_F(StepRunnerTest, PressHoldAndRelease) {
    run("PRESS A\nHOLD 2>B+X=0.5\nWAIT 20\nRELEASE\n");
    EXPECT_EQ(pad(0).buttons, 0x0001);  // nothing before the first VI
    vis(1);
    EXPECT_EQ(pad(0).buttons, 0x8001);
    const Pad p2 = pad(1);
    EXPECT_EQ(p2.buttons, 0x4001);
    EXPECT_FLOAT_EQ(p2.x, 0.5f);
    EXPECT_FLOAT_EQ(p2.y, -0.25f);  // y is kept
    vis(8);
    EXPECT_EQ(pad(0).buttons, 0x8001);  // A for 9 VIs
    vis(1);
    EXPECT_EQ(pad(0).buttons, 0x0001);
    EXPECT_EQ(pad(1).buttons, 0x4001);
    vis(12);
    EXPECT_EQ(pad(1).buttons, 0x0001);
    EXPECT_EQ(pad(7).buttons, 0x0001);

    // Later entries override earlier sticks.
    run("HOLD Y=0.5\nHOLD 1>CU+Y=-1+START\n");
    vis(1);
    const Pad p = pad(0);
    EXPECT_EQ(p.buttons, 0x1009);
    EXPECT_FLOAT_EQ(p.y, -1.0f);

    // Each name adds its own bit, on a pad that holds none of them (port 3 adds nothing).
    const struct {
        const char* name;
        uint16_t mask;
    } names[] = {{"A", 0x8000},  {"B", 0x4000},  {"Z", 0x2000},  {"START", 0x1000}, {"DU", 0x0800},
                 {"DD", 0x0400}, {"DL", 0x0200}, {"DR", 0x0100}, {"L", 0x0020},     {"R", 0x0010},
                 {"CU", 0x0008}, {"CD", 0x0004}, {"CL", 0x0002}, {"CR", 0x0001}};
    for (const auto& n : names) {
        run(std::string("HOLD 2>") + n.name + "\n");
        vis(1);
        uint16_t buttons = 0;
        float x = 0, y = 0;
        apply_step_input(1, buttons, x, y);
        EXPECT_EQ(buttons, n.mask) << n.name;
        buttons = 0;
        apply_step_input(2, buttons, x, y);
        EXPECT_EQ(buttons, 0) << n.name;
    }
}

TEST_F(StepRunnerTest, LoadAndDumpRam) {
    std::vector<uint8_t> image(0x800000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    std::ofstream(dir / "image.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    std::ofstream(dir / "short.bin", std::ios::binary) << "short";

    run("LOAD_RAM image.bin 100 104 0x80000200 80000203\nDUMP_RAM out\n");
    vis(1);
    EXPECT_FALSE(steps_finished());
    EXPECT_EQ(byte(0x800000FF), 0);
    EXPECT_EQ(byte(0x80000100), image[0x100]);
    EXPECT_EQ(byte(0x80000103), image[0x103]);
    EXPECT_EQ(byte(0x80000104), 0);
    EXPECT_EQ(byte(0x80000202), image[0x202]);
    std::ifstream dump(dir / "out.bin", std::ios::binary);
    std::vector<uint8_t> dumped((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    ASSERT_EQ(dumped.size(), 0x800000u);
    EXPECT_EQ(dumped[0x101], image[0x101]);
    EXPECT_EQ(dumped[0x200], image[0x200]);
    EXPECT_EQ(dumped[0x300], 0);

    run("LOAD_RAM short.bin 0 4\n");
    EXPECT_NE(vis(1).find("can't read an 8 MB dump from " + (dir / "short.bin").string()), std::string::npos);
    // A file one byte longer than RAM is no dump either: nothing of it is copied.
    image.push_back(0xEE);
    std::ofstream(dir / "long.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    run("LOAD_RAM long.bin 400 404\n");
    EXPECT_NE(vis(1).find("can't read an 8 MB dump from " + (dir / "long.bin").string()), std::string::npos);
    EXPECT_EQ(byte(0x80000400), 0);
    run("LOAD_RAM " + (dir / "image.bin").string() + " 0 4 10 8\n");
    EXPECT_NE(vis(1).find("): bad range 10-8\n"), std::string::npos);
    EXPECT_EQ(byte(0x80000000), image[0]);  // the earlier pair stays copied
    run("LOAD_RAM image.bin 0 800001\n");
    EXPECT_NE(vis(1).find("): bad range 0-800001\n"), std::string::npos);
    run("LOAD_RAM image.bin 20 24 30 34g\n");
    EXPECT_NE(vis(1).find("): bad range 30-34g\n"), std::string::npos);
    EXPECT_EQ(byte(0x80000020), image[0x20]);
    EXPECT_EQ(byte(0x80000030), 0);  // 34g used to be read as 34
}

// A dump that could not be written whole fails its step with the reason, and leaves no part
// of a file: a folder or FIFO at the name (the FIFO used to hold the VI Thread in its open
// for good), a link there, a missing subfolder, a capture folder that is a file, a file size
// limit (the dump used to be cut at the limit), a label longer than a file name.
TEST_F(StepRunnerTest, ADumpThatCannotBeWrittenFailsItsStep) {
    namespace fs = std::filesystem;
    const fs::path capture = dir / "capture";
    fs::create_directories(capture / "folder.bin");
    fs::create_directories(capture / "sub");
    ASSERT_EQ(::mkfifo((capture / "fifo.bin").c_str(), 0600), 0);
    std::ofstream(dir / "plain") << "a file";
    const std::string long_label(4500, 'x');
    struct Case {
        std::string label;
        fs::path folder;
        std::string failure;
        rlim_t size_limit = RLIM_INFINITY;
    };
    const Case cases[] = {
        {"folder", capture, "can't write " + (capture / "folder.bin").string() + ": it is a folder"},
        {"fifo", capture, "can't write " + (capture / "fifo.bin").string() + ": it is a FIFO"},
        {"none/x", capture, "can't write " + (capture / "none/x.bin").string() + ": No such file or directory"},
        {"x", dir / "plain", "can't write " + (dir / "plain" / "x.bin").string() + ": the capture folder " +
                                 (dir / "plain").string() + " is no folder"},
        {"x", dir / "absent", "can't write " + (dir / "absent" / "x.bin").string() + ": the capture folder " +
                                  (dir / "absent").string() + " cannot be opened (No such file or directory)"},
        {"big", capture, "can't write " + (capture / "big.bin").string() + ": File too large", 2048000},
        {long_label, capture, "the label is too long (4500 bytes; a file name holds at most 255 with \".bin\")"},
        {std::string(252, 'y'), capture, "the label is too long (252 bytes; a file name holds at most 255 with \".bin\")"},
    };
    for (const Case& c : cases) {
        set_steps_for_tests(parse("DUMP_RAM " + c.label + "\nWRITE_RAM 80000000 8 1\n").steps, c.folder);
        set_steps_rdram(rdram_);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = std::min(c.size_limit, old.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string log = vis(2);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_EQ(log, "[bmk] step vi=1 t=0.00 line 1: DUMP_RAM " + c.label + "\n[bmk] step FAIL line 1 (DUMP_RAM): " +
                           c.failure + "\n")
            << c.label.substr(0, 20);
        EXPECT_EQ(steps_exit_code(), 3);
        EXPECT_EQ(byte(0x80000000), 0);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(capture)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fifo.bin", "folder.bin", "sub"}));
    EXPECT_TRUE(fs::is_empty(capture / "sub"));
    EXPECT_TRUE(fs::is_empty(capture / "folder.bin"));

    // The longest label that makes a file name is written.
    set_steps_for_tests(parse("DUMP_RAM " + std::string(251, 'y') + "\n").steps, capture);
    set_steps_rdram(rdram_);
    EXPECT_EQ(vis(2).find("FAIL"), std::string::npos);
    EXPECT_EQ(fs::file_size(capture / (std::string(251, 'y') + ".bin")), 0x800000u);
}

// The capture folder is opened once and every label is written from it: a folder put at its
// name afterwards, or a link to elsewhere, receives nothing.
TEST_F(StepRunnerTest, DumpsGoToTheCaptureFolderOpenedFirst) {
    namespace fs = std::filesystem;
    const fs::path capture = dir / "capture";
    const fs::path moved = dir / "moved";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(capture);
    fs::create_directories(elsewhere);
    dedara::sb(rdram_, static_cast<int32_t>(0x80000010u), 0x42);
    set_steps_for_tests(parse("DUMP_RAM first\nWAIT 2\nDUMP_RAM second\n").steps, capture);
    set_steps_rdram(rdram_);
    vis(1);
    ASSERT_TRUE(fs::exists(capture / "first.bin"));
    fs::rename(capture, moved);
    fs::create_directory_symlink(elsewhere, capture);
    const std::string log = vis(3);
    EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    std::ifstream in(moved / "second.bin", std::ios::binary);
    const std::string second((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(second.size(), 0x800000u);
    EXPECT_EQ(second[0x10], 0x42);
}

TEST_F(StepRunnerTest, ExitEndsWithItsCode) {
    run("EXIT 7\nWRITE_RAM 80000000 8 1\n");
    EXPECT_EQ(vis(2), "[bmk] step vi=1 t=0.00 line 1: EXIT 7\n");
    EXPECT_TRUE(steps_finished());
    EXPECT_EQ(steps_exit_code(), 7);
    EXPECT_EQ(byte(0x80000000), 0);
    // Every code the reader takes is the exit code (65 to 255 used to give 0).
    const std::pair<const char*, int> codes[] = {{"EXIT\n", 0},       {"EXIT 0\n", 0},     {"EXIT 64\n", 64},
                                                 {"EXIT 65\n", 65},   {"EXIT 200\n", 200}, {"EXIT 254\n", 254},
                                                 {"EXIT 255\n", 255}, {"EXIT 010\n", 10}};
    for (const auto& [script, code] : codes) {
        run(script);
        vis(1);
        EXPECT_TRUE(steps_finished()) << script;
        EXPECT_EQ(steps_exit_code(), code) << script;
    }
}

// A run that is ending (SIGTERM, a closed window, the frame limit all set the runtime's exit
// flag) runs no further step, even in the VI that was running a loop of steps without a
// wait; the end of the run then fails the step that was next, as it fails a waiting one.
TEST_F(StepRunnerTest, NoStepRunsOnceTheRunIsEnding) {
    struct ClearExitFlag {
        ~ClearExitFlag() { dedara::clear_exit_flag_for_tests(); }
    } clear;
    run("WRITE_RAM 80000000 8 1\nWRITE_RAM 80000001 8 2\nEXIT 0\n");
    dedara::set_exit_flag();
    EXPECT_EQ(vis(3), "");
    EXPECT_EQ(byte(0x80000000), 0);
    EXPECT_FALSE(steps_finished());
    testing::internal::CaptureStderr();
    end_step_script();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] step FAIL line 1 (WRITE_RAM): still waiting when the run ended\n");
    EXPECT_EQ(steps_exit_code(), 3);

    // Without the flag the same steps all run in the first VI.
    dedara::clear_exit_flag_for_tests();
    run("WRITE_RAM 80000000 8 1\nWRITE_RAM 80000001 8 2\nEXIT 0\n");
    vis(1);
    EXPECT_EQ(byte(0x80000000), 1);
    EXPECT_EQ(byte(0x80000001), 2);
    EXPECT_EQ(steps_exit_code(), 0);
}

std::vector<std::string> g_screenshots;
std::vector<ScreenshotDone> g_screenshot_done;
void record_screenshot(const std::string& label, ScreenshotDone done) {
    g_screenshots.push_back(label);
    g_screenshot_done.push_back(std::move(done));
}

// WAIT and PRESS end at a VI that must not pass the largest VI number (WAIT
// 18446744073709551615 used to wrap round and not wait at all); a WAIT_RAM timeout holds any
// 64-bit number. A sign or other text is no count either.
TEST_F(StepRunnerTest, CountsOutOfRangeFailTheStep) {
    struct Case {
        const char* script;
        const char* failure;  // "" = the step runs
    };
    const Case cases[] = {
        {"WAIT 18446744073709551615\n", "count 18446744073709551615 is not a number from 0 to 18446744073709551614"},
        {"WAIT 18446744073709551616\n", "count 18446744073709551616 is not a number from 0 to 18446744073709551614"},
        {"WAIT -1\n", "count -1 is not a number from 0 to 18446744073709551614"},
        {"WAIT ten\n", "count ten is not a number from 0 to 18446744073709551614"},
        {"WAIT 18446744073709551614\n", ""},
        {"PRESS A 18446744073709551615\n", "count 18446744073709551615 is not a number from 0 to 18446744073709551614"},
        {"PRESS A -1\n", "count -1 is not a number from 0 to 18446744073709551614"},
        {"PRESS A 0xFFFFFFFFFFFFFFFE\n", ""},
        {"WAIT_RAM 80000000 8 == 1 -1\n", "count -1 is not a number from 0 to 18446744073709551615"},
        {"WAIT_RAM 80000000 8 == 1 18446744073709551616\n",
         "count 18446744073709551616 is not a number from 0 to 18446744073709551615"},
        {"WAIT_RAM 80000000 8 == 1 18446744073709551615\n", ""},
    };
    for (const Case& c : cases) {
        run(c.script);
        const std::string log = vis(3);
        const std::string command = parse(c.script).steps[0].command;
        if (*c.failure != 0) {
            EXPECT_NE(log.find("[bmk] step FAIL line 1 (" + command + "): " + c.failure + "\n"), std::string::npos)
                << c.script << log;
            EXPECT_TRUE(steps_finished()) << c.script;
            EXPECT_EQ(steps_exit_code(), 3) << c.script;
        } else {
            EXPECT_EQ(log.find("FAIL"), std::string::npos) << c.script << log;
            EXPECT_EQ(steps_exit_code(), 0) << c.script;
        }
    }
    // The longest wait still waits, and the longest press holds its buttons.
    run("PRESS A 0xFFFFFFFFFFFFFFFE\nWAIT 18446744073709551613\n");
    vis(20);
    EXPECT_FALSE(steps_finished());
    EXPECT_EQ(pad(0).buttons, 0x8001);
}

// The labels of DUMP_RAM name files inside the capture folder: ".." out of it, an absolute
// path elsewhere, or a link (a folder's or the file's own) to elsewhere is refused at the
// line, and nothing is written there (a SCREENSHOT label with a "/" is refused when the
// script is read). File operands keep their paths.
TEST_F(StepRunnerTest, LabelsOutsideTheCaptureFolderAreRefused) {
    namespace fs = std::filesystem;
    const fs::path capture = dir / "deep" / "capture";  // "../.." stays in the test's folder
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(capture / "sub");
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, capture / "out");
    fs::create_directory_symlink(capture / "sub", capture / "here");
    fs::create_symlink(elsewhere / "target.bin", capture / "linked.bin");
    fs::create_symlink(elsewhere / "shot.bmp", capture / "linkshot.bmp");
    std::vector<uint8_t> image(0x800000, 0x5A);
    std::ofstream(dir / "deep" / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());
    std::ofstream(elsewhere / "a.bmkstate") << "state";
    g_screenshots.clear();
    set_screenshot_request(&record_screenshot);

    const std::string refused[] = {
        "DUMP_RAM ../escaped",
        "DUMP_RAM ../../escaped",
        "DUMP_RAM sub/../../escaped",
        "DUMP_RAM out/x",
        "DUMP_RAM linked",
        "DUMP_RAM " + (elsewhere / "abs").string(),
        "DUMP_RAM " + (capture / ".." / "up").string(),
        "SCREENSHOT linkshot",
    };
    for (const std::string& line : refused) {
        reset_steps_for_tests();
        savestate::reset_save_state_requests_for_tests();
        set_screenshot_request(&record_screenshot);
        dedara::sb(rdram_, static_cast<int32_t>(0x80000000u), 0);
        ParsedScript p = parse(line + "\nWRITE_RAM 80000000 8 1\n");
        ASSERT_TRUE(p.ok) << line;
        const StepRecord step = p.steps[0];
        set_steps_for_tests(std::move(p.steps), capture);
        set_steps_rdram(rdram_);
        const std::string log = vis(2);
        EXPECT_NE(log.find("[bmk] step FAIL line 1 (" + step.command + "): " + step.operands[0] +
                           " is outside the capture folder " + capture.string() + "\n"),
                  std::string::npos)
            << line << "\n"
            << log;
        EXPECT_EQ(steps_exit_code(), 3) << line;
        EXPECT_EQ(byte(0x80000000), 0) << line;  // the script stopped
    }
    EXPECT_TRUE(g_screenshots.empty());
    EXPECT_FALSE(fs::exists(dir / "deep" / "escaped.bin"));
    EXPECT_FALSE(fs::exists(dir / "escaped.bin"));
    EXPECT_FALSE(fs::exists(elsewhere / "x.bin"));
    EXPECT_FALSE(fs::exists(elsewhere / "target.bin"));
    EXPECT_FALSE(fs::exists(elsewhere / "abs.bin"));
    EXPECT_FALSE(fs::exists(dir / "deep" / "up.bin"));

    // Inside the folder, also by an absolute path or through a link that stays in it.
    reset_steps_for_tests();
    set_steps_for_tests(parse("DUMP_RAM inside\nDUMP_RAM " + (capture / "abs").string() + "\nDUMP_RAM here/x\n").steps,
                        capture);
    set_steps_rdram(rdram_);
    const std::string log = vis(2);
    EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(capture / "inside.bin"), 0x800000u);
    EXPECT_EQ(fs::file_size(capture / "abs.bin"), 0x800000u);
    EXPECT_EQ(fs::file_size(capture / "sub" / "x.bin"), 0x800000u);

    // A file to read or a state file may lie anywhere, by a relative or an absolute path.
    set_steps_for_tests(parse("LOAD_RAM ../image.bin 0 4\nSAVE_STATE " + (elsewhere / "b.bmkstate").string() + "\n").steps,
                        capture);
    set_steps_rdram(rdram_);
    const std::string kept = vis(1);
    EXPECT_EQ(kept.find("FAIL"), std::string::npos) << kept;
    EXPECT_EQ(byte(0x80000000), 0x5A);
    ASSERT_EQ(savestate::pending_request_kind(), savestate::RequestKind::Save);
    EXPECT_EQ(savestate::take_pending_request().path, elsewhere / "b.bmkstate");
}

// A label that is a chain of links whose last target is still to be made is followed as the
// system follows links: 40 in a row at most. The file is written at the chain's end.
TEST_F(StepRunnerTest, AChainOfLinksIsFollowedFortyTimesAtMost) {
    namespace fs = std::filesystem;
    for (const int links : {40, 41}) {
        SCOPED_TRACE(links);
        const fs::path capture = dir / ("chain" + std::to_string(links));
        fs::create_directories(capture);
        for (int i = 0; i < links; ++i) {
            const std::string next = i + 1 < links ? "l" + std::to_string(i + 1) + ".bin" : "end.bin";
            fs::create_symlink(next, capture / ("l" + std::to_string(i) + ".bin"));
        }
        reset_steps_for_tests();
        ParsedScript p = parse("DUMP_RAM l0\n");
        ASSERT_TRUE(p.ok);
        set_steps_for_tests(std::move(p.steps), capture);
        set_steps_rdram(rdram_);
        const std::string log = vis(2);
        const bool followed = links <= 40;
        EXPECT_EQ(log.find("[bmk] step FAIL line 1 (DUMP_RAM): l0 is outside the capture folder " + capture.string() +
                           "\n") == std::string::npos,
                  followed)
            << log;
        EXPECT_EQ(fs::exists(capture / "end.bin"), followed);
        if (followed) {
            EXPECT_EQ(fs::file_size(capture / "end.bin"), 0x800000u);
        }
    }
}

TEST_F(StepRunnerTest, ScreenshotsGoToTheCaptureSchedule) {
    g_screenshots.clear();
    set_screenshot_request(&record_screenshot);
    run("SCREENSHOT title\n");
    vis(1);
    EXPECT_EQ(g_screenshots, std::vector<std::string>{"title"});
}

// A screenshot is taken on the main thread after its step: one whose file was not written
// fails the script then, with the step's line, as any failed step does.
TEST_F(StepRunnerTest, AScreenshotThatFailsFailsTheScript) {
    g_screenshots.clear();
    g_screenshot_done.clear();
    set_screenshot_request(&record_screenshot);
    run("SCREENSHOT fine\n\nSCREENSHOT lost\nWAIT 5\nWRITE_RAM 80000000 8 1\n");
    vis(1);
    ASSERT_EQ(g_screenshots, (std::vector<std::string>{"fine", "lost"}));
    ASSERT_EQ(g_screenshot_done.size(), 2u);
    testing::internal::CaptureStderr();
    g_screenshot_done[0](true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(steps_finished());
    testing::internal::CaptureStderr();
    g_screenshot_done[1](false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] step FAIL line 3 (SCREENSHOT): couldn't take the screenshot lost\n");
    EXPECT_TRUE(steps_finished());
    EXPECT_EQ(steps_exit_code(), 3);
    vis(10);
    EXPECT_EQ(byte(0x80000000), 0);
}

TEST_F(StepRunnerTest, SaveStateWaitsForItsResult) {
    run("SAVE_STATE a.bmkstate 80000010 8 3\nWRITE_RAM 80000000 8 1\n");
    const std::string log = vis(1);
    EXPECT_EQ(log, "[bmk] step vi=1 t=0.00 line 1: SAVE_STATE a.bmkstate 80000010 8 3\n");
    ASSERT_EQ(savestate::pending_request_kind(), savestate::RequestKind::Save);
    EXPECT_EQ(savestate::take_pending_request().path, dir / "a.bmkstate");
    EXPECT_EQ(savestate::pending_save_condition().address, 0x80000010u);
    EXPECT_EQ(savestate::pending_save_condition().width, 8u);
    EXPECT_EQ(savestate::pending_save_condition().value, 3u);
    vis(2);
    EXPECT_EQ(byte(0x80000000), 0);
    testing::internal::CaptureStderr();
    savestate::finish_save_state_request(bmk::SaveStateOutcome::Made, false, "saved");
    testing::internal::GetCapturedStderr();
    vis(1);
    EXPECT_EQ(byte(0x80000000), 1);

    // A negative value is the width's own: -2 in 16 bits is 0xFFFE.
    run("SAVE_STATE c.bmkstate 80000010 16 -2\n");
    vis(1);
    EXPECT_EQ(savestate::pending_save_condition().width, 16u);
    EXPECT_EQ(savestate::pending_save_condition().value, 0xFFFEu);
    testing::internal::CaptureStderr();
    savestate::finish_save_state_request(bmk::SaveStateOutcome::Made, false, "saved");
    testing::internal::GetCapturedStderr();

    // A failed save fails the step with the result's message.
    run("SAVE_STATE b.bmkstate\n");
    vis(1);
    testing::internal::CaptureStderr();
    savestate::finish_save_state_request(bmk::SaveStateOutcome::NotWritten, false, "couldn't write b.bmkstate");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vis(1), "[bmk] step FAIL line 1 (SAVE_STATE): couldn't write b.bmkstate\n");
}

// A SAVE_STATE issued while another request is pending waits behind it and then for its
// own result alone: neither the other request's result nor a failed load read in between
// ends it (it used to be dropped, and the step took the other's result for its own).
TEST_F(StepRunnerTest, ASaveIssuedWhileAnotherIsPendingWaitsForItsOwnResult) {
    ASSERT_NE(savestate::request_save_state(dir / "other.bmkstate", {}, true), 0u);
    run("SAVE_STATE mine.bmkstate\nWRITE_RAM 80000000 8 1\n");
    EXPECT_EQ(vis(2), "[bmk] step vi=1 t=0.00 line 1: SAVE_STATE mine.bmkstate\n");
    EXPECT_EQ(savestate::take_pending_request().path, dir / "other.bmkstate");
    testing::internal::CaptureStderr();
    savestate::finish_save_state_request(bmk::SaveStateOutcome::Made, false, "saved other");
    std::string error;
    EXPECT_FALSE(savestate::request_load_state(dir / "missing.bmkstate", &error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vis(2), "");
    EXPECT_EQ(byte(0x80000000), 0);
    EXPECT_FALSE(steps_finished());
    // Its own request is served now, and its result ends the step.
    ASSERT_EQ(savestate::pending_request_kind(), savestate::RequestKind::Save);
    EXPECT_EQ(savestate::take_pending_request().path, dir / "mine.bmkstate");
    testing::internal::CaptureStderr();
    savestate::finish_save_state_request(bmk::SaveStateOutcome::NotWritten, false, "couldn't write mine.bmkstate");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vis(1), "[bmk] step FAIL line 1 (SAVE_STATE): couldn't write mine.bmkstate\n");
    EXPECT_EQ(steps_exit_code(), 3);
    EXPECT_EQ(byte(0x80000000), 0);
}

TEST_F(StepRunnerTest, LoadStateOfAMissingFileFailsAtOnce) {
    run("LOAD_STATE missing.bmkstate\n");
    const std::string log = vis(1);
    EXPECT_NE(log.find("[bmk] step FAIL line 1 (LOAD_STATE): can't open " + (dir / "missing.bmkstate").string() +
                       " (No such file or directory)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(steps_exit_code(), 3);
}

TEST_F(StepRunnerTest, NothingRunsWithoutRdram) {
    run("WRITE_RAM 80000000 8 1\n");
    set_steps_rdram(nullptr);
    vis(2);
    EXPECT_EQ(byte(0x80000000), 0);
}

// A run that ends while its script still waits (the frame limit came first) fails the step
// that was waiting, with its line; a finished or failed script keeps its status, and a
// script without steps has nothing to wait for.
TEST_F(StepRunnerTest, AScriptStillWaitingWhenTheRunEndsFails) {
    struct Case {
        const char* script;
        int vis;
        const char* log;
        int code;
    };
    const Case cases[] = {
        {"WAIT 100000\n", 3, "[bmk] step FAIL line 1 (WAIT): still waiting when the run ended\n", 3},
        // A WAIT in the middle: the step after it, never begun, used to be named.
        {"WAIT 2\nWAIT 100\nSCREENSHOT never\nEXIT 0\n", 10,
         "[bmk] step FAIL line 2 (WAIT): still waiting when the run ended\n", 3},
        {"WAIT 2\nWAIT 8\nWAIT_RAM 80000000 8 == 1 100000\nEXIT 0\n", 10,
         "[bmk] step FAIL line 2 (WAIT): still waiting when the run ended\n", 3},
        {"WAIT 2\nWAIT 7\nWAIT_RAM 80000000 8 == 1 100000\nEXIT 0\n", 10,
         "[bmk] step FAIL line 3 (WAIT_RAM): still waiting when the run ended\n", 3},
        {"WAIT 2\nWAIT 100\n", 10, "[bmk] step FAIL line 2 (WAIT): still waiting when the run ended\n", 3},
        {"WAIT 1\nWAIT_RAM 80000000 8 == 1 100000\nEXIT 0\n", 3,
         "[bmk] step FAIL line 2 (WAIT_RAM): still waiting when the run ended\n", 3},
        {"SAVE_STATE a.bmkstate 80000010 8 3\nEXIT 0\n", 3,
         "[bmk] step FAIL line 1 (SAVE_STATE): still waiting when the run ended\n", 3},
        {"PRESS A\nWAIT 1\nEXIT 7\n", 5, "", 7},
        {"WRITE_RAM 80000000 8 1\n", 3, "", 0},
        {"JUMP\n", 1, "", 3},
        {"# no steps\n", 3, "", 0},
    };
    for (const Case& c : cases) {
        savestate::reset_save_state_requests_for_tests();
        run(c.script);
        vis(c.vis);
        testing::internal::CaptureStderr();
        end_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.script;
        EXPECT_EQ(steps_exit_code(), c.code) << c.script;
    }
}

class LoadStepScriptTest : public StepRunnerTest {};

// A script is a small text: a file past 1 MiB is refused before it is read.
TEST_F(LoadStepScriptTest, AScriptFileLargerThanOneMebibyteIsRefused) {
    const std::string line = "# " + std::string(1021, '-') + "\n";  // 1 KiB
    std::string text;
    for (int i = 0; i < 1024; ++i) text += line;
    std::ofstream(dir / "full.steps", std::ios::binary) << text;
    std::ofstream(dir / "over.steps", std::ios::binary) << text << "\n";
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "full.steps").string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] steps: 0 from " + (dir / "full.steps").string() + "\n");
    }
    EXPECT_FALSE(steps_finished());
    reset_steps_for_tests();
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "over.steps").string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[bmk] steps: can't read " + (dir / "over.steps").string() + ": it is larger than 1 MiB\n");
    }
    EXPECT_TRUE(steps_finished());
    EXPECT_EQ(steps_exit_code(), 3);
}

TEST_F(LoadStepScriptTest, ReadsTheScriptNamedByTheSwitch) {
    std::ofstream(dir / "run.steps") << "WAIT 1\nREPEAT 2\nPRESS A\nEND\nEXIT 4\n";
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "run.steps").string()}, {"BMK_CAPTURE_DIR", dir.string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] steps: 4 from " + (dir / "run.steps").string() + "\n");
    }
    EXPECT_TRUE(steps_loaded());
    EXPECT_FALSE(steps_finished());
}

// A script saved with a UTF-8 byte-order mark (as some editors write it) runs as one
// without: the mark is no part of its first word.
TEST_F(LoadStepScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
    std::ofstream(dir / "marked.steps", std::ios::binary) << "\xEF\xBB\xBFWRITE_RAM 80000010 8 7\r\nEXIT 4\r\n";
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "marked.steps").string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] steps: 2 from " + (dir / "marked.steps").string() + "\n");
    }
    set_steps_rdram(rdram_);
    EXPECT_EQ(vis(1), "[bmk] step vi=1 t=0.00 line 1: WRITE_RAM 80000010 8 7\n"
                      "[bmk] step vi=1 t=0.00 line 2: EXIT 4\n");
    EXPECT_EQ(byte(0x80000010), 7);
    EXPECT_EQ(steps_exit_code(), 4);
}

TEST_F(LoadStepScriptTest, UnreadableAndMalformedScriptsFinishWithThree) {
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "none.steps").string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] steps: can't read " + (dir / "none.steps").string() + "\n");
    }
    EXPECT_TRUE(steps_finished());
    EXPECT_EQ(steps_exit_code(), 3);

    reset_steps_for_tests();
    std::ofstream(dir / "bad.steps") << "WAIT 1\nEND\n";
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "bad.steps").string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] steps: line 2: END without REPEAT\n");
    }
    EXPECT_TRUE(steps_finished());
    EXPECT_EQ(steps_exit_code(), 3);
}

// A FIFO named as the script would hold the start until something writes to it: it is
// refused by its kind, like a device.
TEST_F(LoadStepScriptTest, ScriptsThatAreNoRegularFilesAreRefused) {
    ASSERT_EQ(::mkfifo((dir / "fifo.steps").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{(dir / "fifo.steps").string(), "is a FIFO"}, {"/dev/null", "is a device"}};
    for (const auto& c : cases) {
        reset_steps_for_tests();
        {
            bmk::ScopedEnvironment env({{"BMK_STEPS", c.path}});
            testing::internal::CaptureStderr();
            load_step_script();
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "[bmk] steps: can't read " + c.path + ": it " + c.reason + "\n");
        }
        EXPECT_TRUE(steps_finished());
        EXPECT_EQ(steps_exit_code(), 3);
    }
}

// Seeded damage to a script using every command: it reads whole or fails with one line,
// and an expanded script never passes the step limit.
TEST(StepScriptTest, DamagedScriptsReadOrFailWithALine) {
    const std::string script =
        "# every command\nWAIT 2\nREPEAT 3\nPRESS 1>A+B 4\nHOLD 2>START\nRELEASE 2\nREPEAT 2\nWAIT 1\nEND\nEND\n"
        "WAIT_RAM 80001000 16 == 0x10 300\nWRITE_RAM 80002000 8 0x7F\nLOAD_RAM dump.bin 0 100\nDUMP_RAM a\n"
        "SCREENSHOT s\nSAVE_STATE x.bmkstate\nLOAD_STATE x.bmkstate\nEXIT 0\n";
    testkit::ByteMutator mutator(0x7374657073637231ull);
    int read = 0;
    for (int run = 0; run < 3000; ++run) {
        const std::vector<uint8_t> bytes = mutator.mutate(std::vector<uint8_t>(script.begin(), script.end()));
        const ParsedScript p = parse(std::string(bytes.begin(), bytes.end()));
        EXPECT_LE(p.steps.size(), kMaxSteps);
        if (p.ok) {
            ++read;
            for (const StepRecord& s : p.steps) EXPECT_GT(s.line, 0);
        } else {
            EXPECT_EQ(p.error.rfind("[bmk] steps: ", 0), 0u) << p.error;
            EXPECT_EQ(p.error.back(), '\n');
        }
    }
    EXPECT_GT(read, 0);
}

// Seeded scripts of up to 1 MiB that nest REPEAT blocks tens of thousands deep around tens
// of thousands of steps, whole and damaged: a whole one expands as a model of its counts
// says (or fails at the END that passes the step limit), a damaged one reads or fails with
// one line. Reading takes time in proportion to the script: an END used to walk its whole
// block again, and the rounds below took over a minute, where they now take a second.
TEST(StepScriptTest, DeeplyNestedScriptsReadOrFailWithALine) {
    testkit::ByteMutator mutator(0x6465657070726531ull);
    const char* const kCounts[] = {"", " 1", " 0", " 2", " 3"};
    for (int round = 0; round < 8; ++round) {
        const bool counted = round % 2 == 1;  // counts drawn, or none (the worst case)
        const std::size_t depth = 1 + mutator.below(90000);
        const std::size_t inner = 1 + mutator.below((kMaxScriptBytes - 11 * depth) / 7);
        std::vector<uint64_t> counts;
        std::string script;
        for (std::size_t i = 0; i < depth; ++i) {
            const std::size_t pick = counted && mutator.below(1000) == 0 ? 1 + mutator.below(4) : 0;
            counts.push_back(pick == 0 ? 1 : std::strtoull(kCounts[pick], nullptr, 10));
            script += std::string("REPEAT") + kCounts[pick] + "\n";
        }
        for (std::size_t i = 0; i < inner; ++i) script += "WAIT 1\n";
        for (std::size_t i = 0; i < depth; ++i) script += "END\n";
        ASSERT_LE(script.size(), kMaxScriptBytes);

        // The model: inside out, each END multiplies the steps by its count (at least 1).
        uint64_t steps = inner;
        std::string error;
        for (std::size_t k = 1; k <= depth && error.empty(); ++k) {
            steps *= std::max<uint64_t>(counts[depth - k], 1);
            if (steps > kMaxSteps) {
                error = "[bmk] steps: line " + std::to_string(depth + inner + k) + ": REPEAT makes too many steps\n";
            }
        }
        const ParsedScript whole = parse(script);
        EXPECT_EQ(whole.error, error) << depth << " deep around " << inner;
        if (error.empty()) {
            ASSERT_EQ(whole.steps.size(), steps) << depth << " deep around " << inner;
            EXPECT_EQ(whole.steps.front().line, static_cast<int>(depth + 1));
            EXPECT_EQ(whole.steps.back().line, static_cast<int>(depth + inner));
        }

        const std::vector<uint8_t> bytes = mutator.mutate(std::vector<uint8_t>(script.begin(), script.end()));
        const ParsedScript damaged = parse(std::string(bytes.begin(), bytes.end()));
        EXPECT_LE(damaged.steps.size(), kMaxSteps);
        if (!damaged.ok) {
            EXPECT_EQ(damaged.error.rfind("[bmk] steps: ", 0), 0u) << damaged.error;
            EXPECT_EQ(damaged.error.find('\n'), damaged.error.size() - 1) << damaged.error;
        }
    }
}

// Puts one to three control bytes (NUL among them) at seeded places of `bytes`.
std::vector<uint8_t> with_control_bytes(testkit::ByteMutator& mutator, std::vector<uint8_t> bytes) {
    static constexpr uint8_t kControl[] = {0x00, 0x00, 0x01, 0x08, 0x0B, 0x0C, 0x0D, 0x1B, 0x1F, 0x7F};
    const std::size_t count = 1 + mutator.below(3);
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::ptrdiff_t>(mutator.below(bytes.size() + 1));
        bytes.insert(bytes.begin() + at, kControl[mutator.below(std::size(kControl))]);
    }
    return bytes;
}

// The line of the first control byte in a script (a CR right before a line end aside), as
// a reader must find it; 0 for none.
int first_control_line(const std::string& text) {
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
        } else if (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
            continue;
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return line;
        }
    }
    return 0;
}

// Seeded damage with NUL and other control bytes: a script reads whole only when it holds
// none, no step ever carries one, and a refusal names the first line that holds one (or
// an earlier fault). A longer run by hand: BMK_STEPS_MUTATION_ROUNDS (and
// BMK_STEPS_MUTATION_SEED for another sequence), best under AddressSanitizer.
TEST(StepScriptTest, ControlBytesAnywhereAreRefusedAtTheirLine) {
    const std::string script =
        "WAIT 2\nREPEAT 3\nPRESS 1>A+B 4\r\nHOLD 2>START\nEND\nDUMP_RAM ../../escaped/../cap/x\n"
        "WRITE_RAM 80002000 8 0x7F\nSCREENSHOT s\t# note\nEXIT 0\n";
    const char* rounds_text = std::getenv("BMK_STEPS_MUTATION_ROUNDS");
    const char* seed_text = std::getenv("BMK_STEPS_MUTATION_SEED");
    const int rounds = rounds_text ? std::atoi(rounds_text) : 2000;
    testkit::ByteMutator mutator(seed_text ? std::strtoull(seed_text, nullptr, 0) : 0x6374726c62797431ull);
    int refused = 0;
    for (int run = 0; run < rounds; ++run) {
        std::vector<uint8_t> bytes(script.begin(), script.end());
        if (run % 2 == 1) bytes = mutator.mutate(std::move(bytes));
        bytes = with_control_bytes(mutator, std::move(bytes));
        const std::string text(bytes.begin(), bytes.end());
        const int line = first_control_line(text);
        const ParsedScript p = parse(text);
        for (const StepRecord& s : p.steps) {
            EXPECT_EQ(first_control_line(s.command), 0) << testing::PrintToString(text);
            for (const std::string& op : s.operands) EXPECT_EQ(first_control_line(op), 0) << testing::PrintToString(text);
        }
        if (line == 0) continue;
        ASSERT_FALSE(p.ok) << testing::PrintToString(text);
        int at = 0;
        if (p.error.find(": holds a control byte (0x") != std::string::npos) {
            ++refused;
            ASSERT_EQ(std::sscanf(p.error.c_str(), "[bmk] steps: line %d:", &at), 1) << p.error;
            EXPECT_EQ(at, line) << testing::PrintToString(text);
        } else {
            int earlier = 0;
            ASSERT_EQ(std::sscanf(p.error.c_str(), "[bmk] steps: line %d:", &earlier), 1) << p.error;
            EXPECT_LT(earlier, line) << p.error;
        }
    }
    EXPECT_GT(refused, rounds / 2);
}

// Seeded damage to a script that the runner then runs for a few VIs: each either reads
// and runs, failing at most with one step's line, or fails to read with one line; nothing
// lands outside the capture folder.
TEST_F(StepRunnerTest, DamagedScriptsRunOrFailWithALine) {
    namespace fs = std::filesystem;
    const fs::path capture = dir / "capture";
    fs::create_directories(capture);
    std::vector<uint8_t> image(0x800000, 0xA5);
    std::ofstream(capture / "dump.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    const std::string script =
        "WAIT 1\nREPEAT 2\nPRESS 1>A+B 4\nHOLD 2>START+X=0.5\nEND\nRELEASE\n"
        "WAIT_RAM 80001000 16 != 0x10 3\nWRITE_RAM 80002000 8 0x7F\nLOAD_RAM dump.bin 0 100\n"
        "SCREENSHOT s\nSCREENSHOT t\nDUMP_RAM ../d\nLOAD_RAM ../capture/dump.bin 0 4\n"
        "SAVE_STATE ../x.bmkstate\nLOAD_STATE ../x.bmkstate\nWAIT 4294967295\nDUMP_RAM d\nEXIT 255\n";
    const int script_lines = 18;
    set_screenshot_request(&record_screenshot);
    testkit::ByteMutator mutator(0x7374657072756e31ull);
    int ran = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> bytes = mutator.mutate(std::vector<uint8_t>(script.begin(), script.end()));
        if (round % 3 == 2) bytes = with_control_bytes(mutator, std::move(bytes));
        const std::string text(bytes.begin(), bytes.end());
        ParsedScript p = parse(text);
        if (!p.ok) {
            EXPECT_EQ(p.error.rfind("[bmk] steps: ", 0), 0u) << p.error;
            EXPECT_EQ(p.error.find('\n'), p.error.size() - 1) << p.error;
            continue;
        }
        ++ran;
        savestate::reset_save_state_requests_for_tests();
        g_screenshots.clear();
        g_screenshot_done.clear();
        set_steps_for_tests(std::move(p.steps), capture);
        set_steps_rdram(rdram_);
        const std::string log = vis(12);
        for (std::size_t i = 0; i < g_screenshot_done.size(); ++i) {
            testing::internal::CaptureStderr();
            g_screenshot_done[i](i % 2 == 0);
            testing::internal::GetCapturedStderr();
        }
        std::istringstream lines(log);
        int failures = 0;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(line.rfind("[bmk] step", 0), 0u) << text << "\n" << line;
            int at = 0;
            if (std::sscanf(line.c_str(), "[bmk] step FAIL line %d (", &at) == 1) {
                ++failures;
                EXPECT_GE(at, 1) << line;
                EXPECT_LE(at, script_lines + 16) << line;  // copied lines may add a few
            }
        }
        EXPECT_LE(failures, 1) << text << "\n" << log;
        const int code = steps_exit_code();
        EXPECT_TRUE(code >= 0 && code <= 255) << code;
        if (failures != 0) {
            EXPECT_EQ(code, 3) << text;
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename(), "capture") << text;
        }
    }
    EXPECT_GT(ran, 100);
}

TEST_F(LoadStepScriptTest, AScriptWithoutStepsNeverFinishes) {
    std::ofstream(dir / "empty.steps") << "# nothing\n\n";
    {
        bmk::ScopedEnvironment env({{"BMK_STEPS", (dir / "empty.steps").string()}});
        testing::internal::CaptureStderr();
        load_step_script();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] steps: 0 from " + (dir / "empty.steps").string() + "\n");
    }
    set_steps_rdram(rdram_);
    vis(10);
    EXPECT_FALSE(steps_loaded());
    EXPECT_FALSE(steps_finished());
    uint16_t buttons = 0;
    float x = 0, y = 0;
    apply_step_input(0, buttons, x, y);
    EXPECT_EQ(buttons, 0);
}

TEST_F(LoadStepScriptTest, NoSwitchNoScript) {
    bmk::ScopedEnvironment env({});
    load_step_script();
    EXPECT_FALSE(steps_loaded());
    EXPECT_FALSE(steps_finished());
}

}  // namespace

namespace {

// A script loaded as the program loads it, in a fresh process image (a death test), where
// nothing has reset the runner: the first DUMP_RAM opens the capture folder and writes
// its image there.
void dump_in_a_fresh_run(const std::filesystem::path& folder) {
    std::ofstream(folder / "steps.txt") << "DUMP_RAM first\n";
    bmk::set_environment_for_tests(
        {{"BMK_STEPS", (folder / "steps.txt").string()}, {"BMK_CAPTURE_DIR", (folder / "captures").string()}});
    std::filesystem::create_directories(folder / "captures");
    load_step_script();
    set_steps_rdram(testkit::rdram());
    run_steps_for_vi();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(folder / "captures" / "first.bin", ec);
    std::filesystem::remove_all(folder, ec);  // the child's own folder: its destructor does not run
    std::fprintf(stderr, "<%ju>\n", size);
    std::fflush(nullptr);
    std::_Exit(0);
}

TEST(StepRunnerStartTest, TheFirstDumpOfARunOpensTheCaptureFolder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process image, not a copy of this one
    testkit::TempDir dir;
    EXPECT_EXIT(dump_in_a_fresh_run(dir.path()), testing::ExitedWithCode(0), "<8388608>\n$");
}

}  // namespace
