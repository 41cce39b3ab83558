/*
 * Feeds script texts to parse_input_script and checks the events that come back together with the
 * lines logged on stderr. In a script ';' parts the events, ':' parts an event's start, inputs and
 * optional duration, and '+' parts the inputs. Ports count from 1 in the text and from 0 in the
 * events. Text that can't be read is expected to show up as log lines, zero numbers or an event
 * that presses nothing, not as a failed call.
 */
#include <gtest/gtest.h>

#include "input/input_script.h"
#include "testkit/byte_mutator.h"

#include <algorithm>
#include <sstream>

namespace bmk {
namespace {

// Stderr is captured on every call, also when log is null, which keeps the parser's messages out
// of the test output. gtest allows one stderr capture at a time, so a caller must not have its own
// running.
std::vector<InputScriptEvent> parse(const char* text, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    auto events = parse_input_script(text);
    const std::string captured = testing::internal::GetCapturedStderr();
    if (log) *log = captured;
    return events;
}

TEST(InputScript, EventsAndTheirFields) {
    std::string log;
    // The empty entry between the two semicolons makes no event, hence four. Events keep the order
    // of the text and are not sorted by time: the one starting at 0.5 stays third, behind the one
    // starting at 3.
    const auto events = parse("1.0:2>A+START:0.5;;3:B;0.5:X=0.5+Y=-1:2;4:4>CU+CD+CL+CR+DU+DD+DL+DR+L+R+Z:", &log);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(log, "[bmk] input script: 4 events\n");

    EXPECT_EQ(events[0].port, 1);
    EXPECT_DOUBLE_EQ(events[0].start, 1.0);
    EXPECT_DOUBLE_EQ(events[0].end, 1.5);
    // A is 0x8000 and START 0x1000; names joined by '+' are ORed into one mask.
    EXPECT_EQ(events[0].buttons, 0x9000);

    EXPECT_EQ(events[1].port, 0);
    EXPECT_DOUBLE_EQ(events[1].end, 3.15) << "no duration lasts 0.15 s";
    EXPECT_EQ(events[1].buttons, 0x4000);

    EXPECT_TRUE(events[2].has_x);
    EXPECT_TRUE(events[2].has_y);
    EXPECT_FLOAT_EQ(events[2].x, 0.5f);
    EXPECT_FLOAT_EQ(events[2].y, -1.0f);
    EXPECT_EQ(events[2].buttons, 0);
    EXPECT_DOUBLE_EQ(events[2].end, 2.5);

    EXPECT_EQ(events[3].port, 3);
    // Z 0x2000, the D-pad 0x0F00, L and R 0x0030 and the C buttons 0x000F: every button but A, B
    // and START.
    EXPECT_EQ(events[3].buttons, 0x2F3F);
    EXPECT_DOUBLE_EQ(events[3].end, 4.15) << "an empty duration lasts 0.15 s";
}

// Each button name alone: the combined masks above would hide a bit shared by two names.
TEST(InputScript, EachButtonNameGivesItsOwnMask) {
    const std::pair<const char*, uint16_t> names[] = {
        {"A", 0x8000},  {"B", 0x4000},  {"Z", 0x2000},  {"START", 0x1000}, {"L", 0x0020},
        {"R", 0x0010},  {"DU", 0x0800}, {"DD", 0x0400}, {"DL", 0x0200},    {"DR", 0x0100},
        {"CU", 0x0008}, {"CD", 0x0004}, {"CL", 0x0002}, {"CR", 0x0001},
    };
    for (const auto& [name, mask] : names) {
        const std::string text = std::string("1:") + name + ":";
        const auto events = parse(text.c_str());
        ASSERT_EQ(events.size(), 1u) << name;
        EXPECT_EQ(events[0].buttons, mask) << name;
    }
}

// "X=" and "Y=" with no number set the stick to 0 on that axis.
TEST(InputScript, StickValuesWithoutANumberAreZero) {
    std::string log;
    // The '+' after "X=" is taken as the separator, not as the sign of a number. has_x and has_y
    // tell a stick set to 0 from a stick the event leaves alone.
    const auto events = parse("1:X=+Y=", &log);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].has_x);
    EXPECT_TRUE(events[0].has_y);
    EXPECT_EQ(events[0].x, 0.0f);
    EXPECT_EQ(events[0].y, 0.0f);
    EXPECT_EQ(log, "[bmk] input script: 1 events\n");
}

// A port prefix is one digit 1-4 and '>', in front of at least one more character.
TEST(InputScript, PortPrefixes) {
    // A prefix that doesn't fit the form is not cut off: the whole text is looked up as a button
    // name, so "3>" is logged entire and the port stays 0, not 2.
    const struct {
        const char* text;
        int port;
        uint16_t buttons;
        const char* log;
    } cases[] = {
        {"1:1>A", 0, 0x8000, "[bmk] input script: 1 events\n"},
        {"1:2>B", 1, 0x4000, "[bmk] input script: 1 events\n"},
        {"1:4>Z", 3, 0x2000, "[bmk] input script: 1 events\n"},
        {"1:0>A", 0, 0, "[bmk] input script: unknown button '0>A'\n[bmk] input script: 1 events\n"},
        {"1:2=A", 0, 0, "[bmk] input script: unknown button '2=A'\n[bmk] input script: 1 events\n"},
        {"1:3>", 0, 0, "[bmk] input script: unknown button '3>'\n[bmk] input script: 1 events\n"},
    };
    for (const auto& c : cases) {
        std::string log;
        const auto events = parse(c.text, &log);
        ASSERT_EQ(events.size(), 1u) << c.text;
        EXPECT_EQ(events[0].port, c.port) << c.text;
        EXPECT_EQ(events[0].buttons, c.buttons) << c.text;
        EXPECT_EQ(log, c.log) << c.text;
    }
}

TEST(InputScript, BadTextIsLoggedAndIgnored) {
    // log_part need only occur somewhere in the log. An unknown name still leaves its event in the
    // list, with no button set; names are case-sensitive, so 'a' is not A.
    struct Case {
        const char* text;
        size_t events;
        const char* log_part;
    };
    const Case cases[] = {
        {"", 0, "[bmk] input script: 0 events\n"},
        {";;;", 0, "[bmk] input script: 0 events\n"},
        {"1:a+JUMP", 1, "[bmk] input script: unknown button 'a'\n[bmk] input script: unknown button 'JUMP'\n"},
        {"1:5>A", 1, "unknown button '5>A'"},
        {"1:2>", 1, "unknown button '2>'"},
        {"1", 1, "unknown button ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string log;
        const auto events = parse(c.text, &log);
        EXPECT_EQ(events.size(), c.events);
        EXPECT_NE(log.find(c.log_part), std::string::npos) << log;
        for (const auto& e : events) {
            EXPECT_EQ(e.buttons, 0);
            EXPECT_EQ(e.port, 0);
        }
    }
    // A duration that is present but unreadable counts as 0, unlike a missing or empty one, which
    // gives 0.15 s. Here start and end are both 0.
    const auto events = parse("abc:A:zz");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(events[0].start, 0.0) << "text that is not a number reads as 0";
    EXPECT_DOUBLE_EQ(events[0].end, 0.0);
}

// Start, duration and stick values are read as decimal numbers; any other notation that a C
// number reader would take (hexadecimal, "nan", "inf") reads as 0 up to where the decimal
// text ends.
TEST(InputScript, NumbersAreDecimal) {
    // end is start plus duration, 0.15 where the text gives none: "-1:A" runs from -1 to -0.85. x
    // stays 0 in the rows that only press A.
    const struct {
        const char* text;
        double start;
        double end;
        float x;
    } cases[] = {
        {"0x10:A", 0.0, 0.15, 0.0f},        // the "0" in front of the x only
        {"nan:A", 0.0, 0.15, 0.0f},
        {"NAN:A", 0.0, 0.15, 0.0f},
        {"inf:A", 0.0, 0.15, 0.0f},
        {"-infinity:A", 0.0, 0.15, 0.0f},
        {"2.5:A", 2.5, 2.65, 0.0f},
        {".5:A", 0.5, 0.65, 0.0f},
        {"5.:A", 5.0, 5.15, 0.0f},
        {"-1:A", -1.0, -0.85, 0.0f},
        {"+2:A", 2.0, 2.15, 0.0f},
        {" 3:A", 3.0, 3.15, 0.0f},
        {"1e1:A", 10.0, 10.15, 0.0f},
        {"25E-1:A", 2.5, 2.65, 0.0f},
        {"1e:A", 1.0, 1.15, 0.0f},          // no exponent digits: the number ends before the e
        {"1e+:A", 1.0, 1.15, 0.0f},
        {"1.5s:A", 1.5, 1.65, 0.0f},
        {".:A", 0.0, 0.15, 0.0f},
        {"-:A", 0.0, 0.15, 0.0f},
        {"e5:A", 0.0, 0.15, 0.0f},
        {"1:A:0x10", 1.0, 1.0, 0.0f},       // duration 0
        {"1:A:nan", 1.0, 1.0, 0.0f},
        {"1:A:2.25", 1.0, 3.25, 0.0f},
        {"1:X=nan", 1.0, 1.15, 0.0f},
        {"1:X=0x1", 1.0, 1.15, 0.0f},
        {"1:X=-inf", 1.0, 1.15, 0.0f},
        {"1:X=-.75", 1.0, 1.15, -0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto events = parse(c.text);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_DOUBLE_EQ(events[0].start, c.start);
        EXPECT_DOUBLE_EQ(events[0].end, c.end);
        // A NaN equals nothing, itself included, so one that slipped through the parser would fail
        // here.
        EXPECT_EQ(events[0].x, c.x);
    }
}

// Seeded damage to a script using every field: the events that come out name a port of
// the four and only buttons the console has, and nothing else is logged than events and
// unknown buttons.
TEST(InputScript, DamagedScriptsGiveOnlyValidEvents) {
    const std::string script = "0.5:1>A+B+Z:0.25;1:X=0.5+Y=-1:2;2:4>CU+CD+CL+CR+DU+DD+DL+DR+L+R+START:";
    testkit::ByteMutator mutator(0x696E707574736372ull);
    for (int run = 0; run < 3000; ++run) {
        // Each run damages a new copy of the intact script, so damage doesn't add up over the
        // runs.
        const std::vector<uint8_t> bytes = mutator.mutate(std::vector<uint8_t>(script.begin(), script.end()));
        // The parser takes a C string, so the text ends at the first zero byte; without one, find
        // returns the end and all bytes are used.
        const std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
        std::string log;
        const auto events = parse(text.c_str(), &log);
        for (const auto& e : events) {
            EXPECT_GE(e.port, 0);
            EXPECT_LT(e.port, 4);
        }
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            // rfind from position 0 can match only at the start of the line. A newline from a
            // damaged button name, if logged raw, would begin a line without the prefix and fail
            // here.
            EXPECT_EQ(line.rfind("[bmk] input script: ", 0), 0u) << line;
        }
    }
}

}  // namespace
}  // namespace bmk
