/*
 * Feeds JSON text through in-memory streams to the reader, range clamp and writer of
 * RenderUserConfig, and checks a few answers derived from its fields. Most cases are table rows: a
 * text is read into a record far from the defaults, then the record and the standard-error output
 * are compared, and the record is compared again after validate. The two steps stay apart on
 * purpose of the checks: read may leave a number out of range, and validate brings it in. The
 * other tests push fields past the ends of their ranges, write records and read them back, and run
 * randomly damaged files through read, validate and write.
 */
#include "prism/common/user_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Prism::RenderUserConfig;
using Config = RenderUserConfig;
using API = Config::GraphicsAPI;

// The file as the default record writes it: keys sorted, four-space indentation, one final
// line break.
const char* const kDefaultFile =
    "{\n"
    "    \"configuration\": {\n"
    "        \"antialiasing\": \"None\",\n"
    "        \"aspectRatio\": \"Original\",\n"
    "        \"aspectTarget\": 1.7777777910232544,\n"
    "        \"developerMode\": false,\n"
    "        \"displayBuffering\": 0,\n"
    "        \"downsampleMultiplier\": 1,\n"
    "        \"extAspectRatio\": \"Original\",\n"
    "        \"extAspectTarget\": 1.7777777910232544,\n"
    "        \"filtering\": \"AntiAliasedPixelScaling\",\n"
    "        \"graphicsAPI\": \"Automatic\",\n"
    "        \"hardwareResolve\": \"Automatic\",\n"
    "        \"idleWorkActive\": true,\n"
    "        \"internalColorFormat\": \"Automatic\",\n"
    "        \"refreshRate\": \"Original\",\n"
    "        \"refreshRateTarget\": 60,\n"
    "        \"resolution\": \"WindowIntegerScale\",\n"
    "        \"resolutionMultiplier\": 2.0,\n"
    "        \"threePointFiltering\": true,\n"
    "        \"upscale2D\": \"ScaledOnly\"\n"
    "    }\n"
    "}\n";

// A record with every field away from its default.
Config nonDefault() {
    // Starts from the defaults, so a field added to the record but not set here would keep its
    // default and escape the tests that rely on the difference. Each value must also lie within
    // its range, because the clamp test changes one field of this record and expects validate to
    // leave the others alone.
    Config c;
    c.graphicsAPI = API::Vulkan;
    c.resolution = Config::Resolution::Manual;
    c.displayBuffering = Config::DisplayBuffering::Triple;
    c.antialiasing = Config::Antialiasing::MSAA8X;
    // The sum is 0.30000000000000004 as a double, not 0.3, so a writer that rounds to fewer digits
    // loses the value on the way back. The thirds used for the aspect targets have no finite
    // decimal form and test the same thing.
    c.resolutionMultiplier = 0.1 + 0.2;
    c.downsampleMultiplier = 7;
    c.filtering = Config::Filtering::Linear;
    c.aspectRatio = Config::AspectRatio::Stretch;
    c.aspectTarget = 1.0 / 3.0;
    c.extAspectRatio = Config::AspectRatio::Manual;
    c.extAspectTarget = 21.0 / 9.0;
    c.upscale2D = Config::Upscale2D::All;
    c.threePointFiltering = false;
    c.refreshRate = Config::RefreshRate::Manual;
    c.refreshRateTarget = 144;
    c.internalColorFormat = Config::InternalColorFormat::High;
    c.hardwareResolve = Config::HardwareResolve::Disabled;
    c.idleWorkActive = false;
    c.developerMode = true;
    return c;
}

// Adds two levels of nesting around the members, the outer object and the configuration object. 62
// arrays inside it therefore reach exactly the 64 levels that are read, while 65 make 67 and are
// refused. Empty members give a valid, empty configuration.
std::string inConfiguration(const std::string& members) { return "{\"configuration\": {" + members + "}}"; }

// One input text with its expected results. A null function means "no change": without read the
// record must equal the defaults, and without validated the clamp must alter nothing. Rows that
// fail leave read null, which demands that a failed read ends with the defaults rather than the
// old record or half of the new one.
struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
    // Changes from the default record after reading, and further changes after validate.
    std::function<void(Config&)> read;
    // Applied on top of the changes made by read, not to a fresh record, so a row lists just what
    // validate alters. For a rate of 5, read sets 5 and this sets 10.
    std::function<void(Config&)> validated;
    // The whole standard-error output; only checked when set.
    const char* error = nullptr;
};

const std::string kParse = "JSON parsing error: ";

// Builds the whole table anew on each call. Several rows hold texts of about 16 MiB, and filling a
// vector from a braced list copies its elements, so those texts exist twice for a moment.
std::vector<ReadCase> readCases() {
    // The lambdas below capture these limits by value because they run after this function has
    // returned; a captured reference would dangle.
    const int32_t maxInt = std::numeric_limits<int32_t>::max();
    const int32_t minInt = std::numeric_limits<int32_t>::min();
    return {
        {"empty object", "{}", true, nullptr, nullptr},
        {"empty configuration", inConfiguration(""), true, nullptr, nullptr},
        {"unknown member ignored", inConfiguration(R"("foo": [1, 2], "GraphicsAPI": "Vulkan")"), true, nullptr, nullptr},
        {"api by name", inConfiguration(R"("graphicsAPI": "Vulkan")"), true,
         [](Config& c) { c.graphicsAPI = API::Vulkan; }, nullptr},
        {"api name in lower case is the first row", inConfiguration(R"("graphicsAPI": "vulkan")"), true,
         [](Config& c) { c.graphicsAPI = API::D3D12; }, nullptr},
        {"api as number is the first row", inConfiguration(R"("graphicsAPI": 1)"), true,
         [](Config& c) { c.graphicsAPI = API::D3D12; }, nullptr},
        {"metal becomes automatic", inConfiguration(R"("graphicsAPI": "Metal")"), true,
         [](Config& c) { c.graphicsAPI = API::Metal; }, [](Config& c) { c.graphicsAPI = API::Automatic; }},
        {"unknown resolution name is Original, not the default", inConfiguration(R"("resolution": "manual")"), true,
         [](Config& c) { c.resolution = Config::Resolution::Original; }, nullptr},
        {"enum as null is the first row", inConfiguration(R"("hardwareResolve": null, "upscale2D": {})"), true,
         [](Config& c) {
             // Neither null nor an object is a name, so both fields get the first entry of their
             // tables. That differs from their defaults, Automatic and ScaledOnly, which shows
             // that a null member is not treated as a missing one.
             c.hardwareResolve = Config::HardwareResolve::Disabled;
             c.upscale2D = Config::Upscale2D::Original;
         },
         nullptr},
        {"switch given as number", inConfiguration(R"("threePointFiltering": 1)"), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.302] type must be boolean, but is number\n"},
        {"boolean multiplier", inConfiguration(R"("downsampleMultiplier": true)"), true,
         [](Config& c) { c.downsampleMultiplier = 1; }, nullptr},
        {"boolean rate", inConfiguration(R"("refreshRateTarget": false)"), true,
         [](Config& c) { c.refreshRateTarget = 0; }, [](Config& c) { c.refreshRateTarget = 10; }},
        {"boolean buffering", inConfiguration(R"("displayBuffering": true)"), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.302] type must be number, but is boolean\n"},
        {"boolean aspect target", inConfiguration(R"("aspectTarget": false)"), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.302] type must be number, but is boolean\n"},
        {"string real", inConfiguration(R"("resolutionMultiplier": "2")"), false, nullptr, nullptr},
        {"string integer", inConfiguration(R"("refreshRateTarget": "60")"), false, nullptr, nullptr},
        {"integer real", inConfiguration(R"("resolutionMultiplier": 3)"), true,
         [](Config& c) { c.resolutionMultiplier = 3.0; }, nullptr},
        {"fractional rate truncates", inConfiguration(R"("refreshRateTarget": 59.9)"), true,
         [](Config& c) { c.refreshRateTarget = 59; }, nullptr},
        {"negative fractional rate truncates toward zero", inConfiguration(R"("refreshRateTarget": -12.7)"), true,
         [](Config& c) { c.refreshRateTarget = -12; }, [](Config& c) { c.refreshRateTarget = 10; }},
        {"multiplier 0 becomes 1", inConfiguration(R"("downsampleMultiplier": 0)"), true,
         [](Config& c) { c.downsampleMultiplier = 0; }, [](Config& c) { c.downsampleMultiplier = 1; }},
        {"rate 5 becomes 10", inConfiguration(R"("refreshRateTarget": 5)"), true,
         [](Config& c) { c.refreshRateTarget = 5; }, [](Config& c) { c.refreshRateTarget = 10; }},
        {"rate 5000 becomes 1000", inConfiguration(R"("refreshRateTarget": 5000)"), true,
         [](Config& c) { c.refreshRateTarget = 5000; }, [](Config& c) { c.refreshRateTarget = 1000; }},
        {"resolution multiplier 100 becomes 32", inConfiguration(R"("resolutionMultiplier": 100)"), true,
         [](Config& c) { c.resolutionMultiplier = 100.0; }, [](Config& c) { c.resolutionMultiplier = 32.0; }},
        {"resolution multiplier 0 stays", inConfiguration(R"("resolutionMultiplier": 0)"), true,
         [](Config& c) { c.resolutionMultiplier = 0.0; }, nullptr},
        {"resolution multiplier below 0", inConfiguration(R"("resolutionMultiplier": -1.5)"), true,
         [](Config& c) { c.resolutionMultiplier = -1.5; }, [](Config& c) { c.resolutionMultiplier = 0.0; }},
        {"aspect target 0", inConfiguration(R"("aspectTarget": 0, "extAspectTarget": 1e9)"), true,
         [](Config& c) {
             // read keeps both numbers as given, one below the range and one above it; limiting
             // them is left to validate.
             c.aspectTarget = 0.0;
             c.extAspectTarget = 1e9;
         },
         [](Config& c) {
             // The lower end lies slightly above 0.1, so a given 0.1 would be raised as well. The
             // expected value has to be this exact double.
             c.aspectTarget = 0.10000000149011612;
             c.extAspectTarget = 100.0;
         }},
        {"buffering 2 becomes 1", inConfiguration(R"("displayBuffering": 2)"), true,
         [](Config& c) { c.displayBuffering = static_cast<Config::DisplayBuffering>(2); },
         [](Config& c) { c.displayBuffering = Config::DisplayBuffering::Triple; }},
        {"buffering -1 becomes 0", inConfiguration(R"("displayBuffering": -1)"), true,
         [](Config& c) { c.displayBuffering = static_cast<Config::DisplayBuffering>(-1); },
         [](Config& c) { c.displayBuffering = Config::DisplayBuffering::Double; }},
        {"integer keeps its low 32 bits", inConfiguration(R"("refreshRateTarget": 4294967356)"), true,
         [](Config& c) { c.refreshRateTarget = 60; }, nullptr},
        {"negative integer keeps its low 32 bits", inConfiguration(R"("downsampleMultiplier": -4294967294)"), true,
         [](Config& c) { c.downsampleMultiplier = 2; }, nullptr},
        {"huge real saturates", inConfiguration(R"("refreshRateTarget": 1e20, "downsampleMultiplier": 3e9)"), true,
         [maxInt](Config& c) {
             // Both numbers are written as reals and exceed 2147483647, so they stop at the
             // largest int32_t. Whole numbers take another path: 4294967356 in the row above is
             // 2^32 + 60 and keeps its low 32 bits, giving 60.
             c.refreshRateTarget = maxInt;
             c.downsampleMultiplier = maxInt;
         },
         [](Config& c) {
             // The saturated values are still far out of range, and validate takes each to its own
             // upper end.
             c.refreshRateTarget = 1000;
             c.downsampleMultiplier = 32;
         }},
        {"huge negative real saturates", inConfiguration(R"("refreshRateTarget": -1e300, "displayBuffering": -3e9)"),
         true,
         [minInt](Config& c) {
             // The same rule downward: -1e300 and -3e9 both lie below -2147483648. The buffering
             // mode is read as a number, so the cast stores that raw value in the enum until
             // validate runs.
             c.refreshRateTarget = minInt;
             c.displayBuffering = static_cast<Config::DisplayBuffering>(minInt);
         },
         [](Config& c) {
             // Both fields end at the low end of their ranges, 10 for the rate and 0, which is
             // Double, for the buffering.
             c.refreshRateTarget = 10;
             c.displayBuffering = Config::DisplayBuffering::Double;
         }},
        {"enum values out of range clamp",
         inConfiguration(R"("graphicsAPI": "Automatic", "antialiasing": "MSAA8X", "filtering": "Nearest")"), true,
         [](Config& c) {
             // All three names in the text are known, so read takes them as they are and validate
             // changes nothing. The graphics API is given its default and needs no line here.
             c.antialiasing = Config::Antialiasing::MSAA8X;
             c.filtering = Config::Filtering::Nearest;
         },
         nullptr},
        {"text after the value is ignored",
         inConfiguration(R"("developerMode": true)") + R"( {"configuration": {"developerMode": false}} stray ]])",
         true, [](Config& c) { c.developerMode = true; }, nullptr},
        {"comment after the value is never read", inConfiguration(R"("idleWorkActive": false)") + " // done\n", true,
         [](Config& c) { c.idleWorkActive = false; }, nullptr},
        {"CR LF line ends", "{\r\n    \"configuration\": {\r\n        \"developerMode\": true\r\n    }\r\n}\r\n", true,
         [](Config& c) { c.developerMode = true; }, nullptr},
        // White space before the document is skipped: the document itself is bounded.
        {"deep nesting after a space before the value", " " + inConfiguration("\"foo\": " + std::string(65, '[') + std::string(65, ']')),
         false, nullptr, nullptr, "JSON parsing error: the configuration is nested more than 64 levels deep\n"},
        {"deep nesting after a tab before the value", "\t" + inConfiguration("\"foo\": " + std::string(65, '[') + std::string(65, ']')),
         false, nullptr, nullptr, "JSON parsing error: the configuration is nested more than 64 levels deep\n"},
        {"deep nesting after a carriage return before the value", "\r" + inConfiguration("\"foo\": " + std::string(65, '[') + std::string(65, ']')),
         false, nullptr, nullptr, "JSON parsing error: the configuration is nested more than 64 levels deep\n"},
        {"deep nesting after a line break before the value", "\n" + inConfiguration("\"foo\": " + std::string(65, '[') + std::string(65, ']')),
         false, nullptr, nullptr, "JSON parsing error: the configuration is nested more than 64 levels deep\n"},
        {"comment before the value", "// settings\n{}", false, nullptr, nullptr},
        {"comment inside the value", "{ /* settings */ }", false, nullptr, nullptr},
        {"top-level array", "[]", false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with array\n"},
        {"top-level string", "\"configuration\"", false, nullptr, nullptr},
        {"top-level number", "42", false, nullptr, nullptr},
        {"top-level true", "true", false, nullptr, nullptr},
        {"top-level null", "null", false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with null\n"},
        {"configuration null", R"({"configuration": null})", false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with null\n"},
        {"configuration array", R"({"configuration": [{"developerMode": true}]})", false, nullptr, nullptr},
        {"configuration string", R"({"configuration": "x"})", false, nullptr, nullptr},
        // Nesting past 64 levels is refused before the parser sees it, like every JSON the
        // program reads from outside; 64 levels are read.
        {"deep nesting in an unknown member",
         inConfiguration("\"foo\": " + std::string(200000, '[') + std::string(200000, ']') + ", \"developerMode\": true"),
         false, nullptr, nullptr, "JSON parsing error: the configuration is nested more than 64 levels deep\n"},
        // A closing bracket ends the first value only when it closes the outermost one.
        {"deep nesting after an inner array closes",
         inConfiguration("\"a\": [], \"foo\": " + std::string(65, '[') + std::string(65, ']') + ", \"developerMode\": true"),
         false, nullptr, nullptr, "JSON parsing error: the configuration is nested more than 64 levels deep\n"},
        {"62 levels in an unknown member",
         inConfiguration("\"foo\": " + std::string(62, '[') + std::string(62, ']') + ", \"developerMode\": true"),
         true, [](Config& c) { c.developerMode = true; }, nullptr},
        // Only the first value is bounded: what follows it is never read.
        {"deep nesting after the value",
         inConfiguration(R"("developerMode": true)") + std::string(200000, '[') + std::string(200000, ']'), true,
         [](Config& c) { c.developerMode = true; }, nullptr},
        {"65 levels after a string value", "\"x\"" + std::string(65, '['), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with string\n"},
        {"65 levels after a number value", "42 " + std::string(65, '{'), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with number\n"},
        // A number ends where a value opens, space or not: neither the array nor the string
        // after it is bounded.
        {"65 levels straight after a number value", "42" + std::string(65, '{'), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with number\n"},
        {"65 arrays straight after a number value", "42" + std::string(65, '['), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with number\n"},
        {"a string of 16 MiB straight after a number value", "42\"" + std::string(size_t(16) << 20, 'a') + "\"", false,
         nullptr, nullptr, "JSON parsing error: [json.exception.type_error.306] cannot use value() with number\n"},
        {"more than 16 MiB after the value",
         inConfiguration(R"("idleWorkActive": false)") + std::string((size_t(16) << 20) + 1, ' ') + "x", true,
         [](Config& c) { c.idleWorkActive = false; }, nullptr},
        {"a value larger than 16 MiB",
         inConfiguration("\"foo\": \"" + std::string(size_t(16) << 20, 'a') + "\""), false, nullptr, nullptr,
         "JSON parsing error: the configuration is larger than 16 MiB\n"},
        // The first value ends where its brackets close: brackets inside its strings, escaped
        // quotes or not, do not count, and a closing bracket of either kind ends it.
        {"brackets in a string of the value", inConfiguration(R"("foo": "[[{{", "developerMode": true)") + std::string(65, '['),
         true, [](Config& c) { c.developerMode = true; }, nullptr},
        {"brackets after an escaped quote in a string of the value",
         inConfiguration(R"("foo": "\"[[{{", "developerMode": true)") + std::string(65, '['), true,
         [](Config& c) { c.developerMode = true; }, nullptr},
        {"65 levels after an array value", "[]" + std::string(65, '['), false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with array\n"},
        // A first value of exactly 16 MiB is read, whatever follows it.
        {"a value of exactly 16 MiB before more text",
         inConfiguration(R"("developerMode": true, "foo": ")" +
                         std::string((size_t(16) << 20) - inConfiguration(R"("developerMode": true, "foo": "")").size(), 'a') +
                         "\"") +
             "  x",
         true, [](Config& c) { c.developerMode = true; }, nullptr},
        // A top-level scalar one byte past 16 MiB is bounded whole, up to its closing quote or its
        // last digit.
        {"a string value past 16 MiB", "\"" + std::string((size_t(16) << 20) - 1, 'a') + "\"", false, nullptr,
         nullptr, "JSON parsing error: the configuration is larger than 16 MiB\n"},
        {"a number value past 16 MiB", std::string((size_t(16) << 20) + 1, '1'), false, nullptr, nullptr,
         "JSON parsing error: the configuration is larger than 16 MiB\n"},
        {"a string value of exactly 16 MiB before more text",
         "\"" + std::string((size_t(16) << 20) - 2, 'a') + "\"  x", false, nullptr, nullptr,
         "JSON parsing error: [json.exception.type_error.306] cannot use value() with string\n"},
        {"deep nesting cut short", inConfiguration("\"foo\": " + std::string(200000, '[')), false, nullptr, nullptr},
        {"empty stream", "", false, nullptr, nullptr},
        {"cut short", R"({"configuration": {"developerMode": tr)", false, nullptr, nullptr},
        {"syntax error", R"({"configuration" {}})", false, nullptr, nullptr},
        {"nothing of a partial record survives", inConfiguration(R"("graphicsAPI": "Vulkan", "developerMode": 1)"),
         false, nullptr, nullptr},
    };
}

// validate also runs after a failed read. The record then holds the defaults and has to come
// through unchanged, so this test fails too if a default is moved outside its range.
TEST(RenderUserConfigTest, ReadAndValidateTable) {
    for (const ReadCase& rc : readCases()) {
        SCOPED_TRACE(rc.name);
        Config expectedRead;
        if (rc.read) rc.read(expectedRead);
        // Copied after the changes of read are in, so that validated builds on them.
        Config expectedValid = expectedRead;
        if (rc.validated) rc.validated(expectedValid);

        // Start from a record far from the defaults: members that are missing take their
        // defaults, not what the record held.
        Config config = nonDefault();
        std::istringstream in(rc.text);
        // GoogleTest allows one capture of standard error at a time, and GetCapturedStderr ends
        // it. Nothing between the two calls may leave the loop body early, or the next row could
        // not start its own capture.
        testing::internal::CaptureStderr();
        const bool ok = config.read(in);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, rc.ok);
        if (rc.ok) {
            // A successful read has to be silent, even when it ignored members or replaced unknown
            // names.
            EXPECT_EQ(err, "");
        } else {
            // rfind with position 0 can match only at the start, so this asks whether the output
            // begins with the prefix.
            EXPECT_EQ(err.rfind(kParse, 0), 0u) << err;
            EXPECT_EQ(err.back(), '\n');
            // Rows without an expected error leave the text after the prefix open, so the wording
            // of those parser messages is not tied down.
            if (rc.error) {
                EXPECT_EQ(err, rc.error);
            }
        }
        EXPECT_TRUE(config == expectedRead);
        // Works on the record in place, so the result of read has to be compared before this call.
        config.validate();
        EXPECT_TRUE(config == expectedValid);
    }
}

// Each field at both ends of its range and one step past each: only that field changes, and
// only to the nearer end.
TEST(RenderUserConfigTest, ValidateClampsEachFieldToItsRange) {
    // Every setter takes a double, whatever the type of its field, so that one table can hold
    // enums, integers and reals. A double represents each int32_t exactly, so nothing is lost on
    // the way.
    struct Field {
        const char* name;
        std::function<void(Config&, double)> set;
        // Enums and integers need a whole step, because the setters cut off fractions. The aspect
        // targets use 0.05 so that the value below their low end, about 0.05, is still positive
        // and not merely a zero or negative number.
        double low, high, step;  // step: how far "one past" an end lies
    };
    // Each enum field has its own type, so the member pointer is deduced. The returned lambda
    // holds it by value, since the parameter is gone by the time the setter runs.
    auto asEnum = [](auto member) {
        return [member](Config& c, double v) {
            using E = std::remove_reference_t<decltype(c.*member)>;
            // Goes through int32_t so that numbers without a name can be stored too: -1.0 becomes
            // -1 and then an enum value below the first.
            c.*member = static_cast<E>(static_cast<int32_t>(v));
        };
    };
    // The pointer type is spelled out here, so handing an enum or a real member to this setter
    // does not compile.
    auto asInteger = [](int32_t Config::*member) {
        return [member](Config& c, double v) { c.*member = static_cast<int32_t>(v); };
    };
    auto asReal = [](double Config::*member) { return [member](Config& c, double v) { c.*member = v; }; };
    // Has to match the bound in validate to the last digit. With 0.1 in its place, the row for a
    // value below the range would expect 0.1 but get this slightly larger number.
    const double kMinimumAspect = 0.10000000149011612;
    // The graphics API is missing from the table because a value inside its range, Metal, is
    // changed as well; it has its own rows further down. The switches are booleans and have no
    // range to test.
    const Field fields[] = {
        {"resolution", asEnum(&Config::resolution), 0, 2, 1},
        {"displayBuffering", asEnum(&Config::displayBuffering), 0, 1, 1},
        {"antialiasing", asEnum(&Config::antialiasing), 0, 3, 1},
        {"resolutionMultiplier", asReal(&Config::resolutionMultiplier), 0.0, 32.0, 0.5},
        {"downsampleMultiplier", asInteger(&Config::downsampleMultiplier), 1, 32, 1},
        {"filtering", asEnum(&Config::filtering), 0, 2, 1},
        {"aspectRatio", asEnum(&Config::aspectRatio), 0, 3, 1},
        {"aspectTarget", asReal(&Config::aspectTarget), kMinimumAspect, 100.0, 0.05},
        {"extAspectRatio", asEnum(&Config::extAspectRatio), 0, 3, 1},
        {"extAspectTarget", asReal(&Config::extAspectTarget), kMinimumAspect, 100.0, 0.05},
        {"upscale2D", asEnum(&Config::upscale2D), 0, 2, 1},
        {"refreshRate", asEnum(&Config::refreshRate), 0, 2, 1},
        {"refreshRateTarget", asInteger(&Config::refreshRateTarget), 10, 1000, 1},
        {"internalColorFormat", asEnum(&Config::internalColorFormat), 0, 2, 1},
        {"hardwareResolve", asEnum(&Config::hardwareResolve), 0, 2, 1},
    };
    for (const Field& field : fields) {
        // For refreshRateTarget these are 9, 10, 1000 and 1001, and the values kept are 10, 10,
        // 1000 and 1000. The two arrays pair up by index.
        const double given[] = {field.low - field.step, field.low, field.high, field.high + field.step};
        const double kept[] = {field.low, field.low, field.high, field.high};
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(testing::Message() << field.name << " = " << given[i]);
            // The base record is away from the defaults, so a validate that reset the field or the
            // whole record, instead of clamping, would fail the comparison.
            Config config = nonDefault();
            field.set(config, given[i]);
            Config expected = nonDefault();
            // Uses the same setter as the input, so both sides go through the same conversion
            // before they are compared.
            field.set(expected, kept[i]);
            config.validate();
            EXPECT_TRUE(config == expected);
        }
    }
    // The graphics API: 0..3, with Metal (2) becoming Automatic (3).
    const struct {
        // -1 and 4 move to the nearer end. 2 is the one value inside the range that changes, which
        // is why a plain clamp is not enough for this field.
        int32_t given, kept;
    } apis[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 3}};
    for (const auto& row : apis) {
        Config config = nonDefault();
        config.graphicsAPI = static_cast<API>(row.given);
        config.validate();
        Config expected = nonDefault();
        expected.graphicsAPI = static_cast<API>(row.kept);
        EXPECT_TRUE(config == expected) << row.given;
    }
}

// Compares the text byte for byte. Changing a default, a member name, the key order or the
// indentation breaks this test and needs a matching edit of the expected file.
TEST(RenderUserConfigTest, DefaultRecordWritesTheDefaultFile) {
    std::ostringstream out;
    ASSERT_TRUE(Config().write(out));
    EXPECT_EQ(out.str(), kDefaultFile);

    // The record starts with other values, so it can equal the defaults at the end only if read
    // replaced every field.
    Config back = nonDefault();
    std::istringstream in(out.str());
    ASSERT_TRUE(back.read(in));
    EXPECT_TRUE(back == Config());
}

// The written record differs from the defaults in every field and is read into a default one. A
// member that the writer omits or the reader does not know would keep its default and fail the
// comparison, which the test above cannot show.
TEST(RenderUserConfigTest, EveryFieldSurvivesWriteAndRead) {
    const Config original = nonDefault();
    std::ostringstream out;
    ASSERT_TRUE(original.write(out));
    Config back;
    std::istringstream in(out.str());
    ASSERT_TRUE(back.read(in));
    EXPECT_TRUE(back == original);
    // Reals keep a fractional part or exponent, and the shortest form that reads back.
    EXPECT_NE(out.str().find("\"resolutionMultiplier\": 0.30000000000000004,"), std::string::npos);
    // The comma is part of the search so that the number must end there: 1440 or 144.0 would not
    // match.
    EXPECT_NE(out.str().find("\"refreshRateTarget\": 144,"), std::string::npos);
    // The buffering mode is written as a number, 1 for Triple, while the other enums searched for
    // in these tests are written by name.
    EXPECT_NE(out.str().find("\"displayBuffering\": 1,"), std::string::npos);
}

TEST(RenderUserConfigTest, ValuesOutsideTheNameTablesAreWrittenAsTheFirstName) {
    // The casts make values that no name stands for, below and above the tables. The 3 for
    // hardwareResolve is just one past its last value.
    Config c;
    c.graphicsAPI = static_cast<API>(7);
    c.resolution = static_cast<Config::Resolution>(-1);
    c.hardwareResolve = static_cast<Config::HardwareResolve>(3);
    c.aspectRatio = static_cast<Config::AspectRatio>(99);
    // This field has no name table to fall back on, so its raw number appears in the text. It also
    // shows that write does not clamp; a caller who wants values in range has to call validate
    // first.
    c.displayBuffering = static_cast<Config::DisplayBuffering>(-5);
    std::ostringstream out;
    // A value without a name does not count as a failure: write replaces it and still returns
    // true.
    ASSERT_TRUE(c.write(out));
    const std::string text = out.str();
    EXPECT_NE(text.find("\"graphicsAPI\": \"D3D12\""), std::string::npos);
    EXPECT_NE(text.find("\"resolution\": \"Original\""), std::string::npos);
    EXPECT_NE(text.find("\"hardwareResolve\": \"Disabled\""), std::string::npos);
    EXPECT_NE(text.find("\"aspectRatio\": \"Original\""), std::string::npos);
    EXPECT_NE(text.find("\"displayBuffering\": -5"), std::string::npos);
}

TEST(RenderUserConfigTest, WriteReportsAHardStreamError) {
    // A stream built on a null buffer is in the bad state from the start, so no output to it can
    // succeed.
    std::ostream broken(nullptr);
    const Config c = nonDefault();
    EXPECT_FALSE(c.write(broken));
    EXPECT_TRUE(c == nonDefault());
}

TEST(RenderUserConfigTest, DerivedAnswers) {
    // Values 0 to 3 double the count each time, so 3 gives 8. The last two rows lie outside the
    // enum and fall back to 1 sample instead of the count at the nearer end, so 4 gives 1 and not
    // 8.
    const struct {
        int32_t antialiasing;
        uint32_t samples;
    } msaa[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}, {-1, 1}};
    for (const auto& row : msaa) {
        Config c;
        c.antialiasing = static_cast<Config::Antialiasing>(row.antialiasing);
        EXPECT_EQ(c.msaaSampleCount(), row.samples) << row.antialiasing;
        // The static form takes the enum alone and has to agree with the member function for the
        // same value.
        EXPECT_EQ(Config::msaaSampleCount(c.antialiasing), row.samples) << row.antialiasing;
    }
    // Agrees with validate, which turns Metal into Automatic.
    EXPECT_FALSE(Config::isGraphicsAPISupported(API::Metal));
    EXPECT_TRUE(Config::isGraphicsAPISupported(API::D3D12));
    EXPECT_TRUE(Config::isGraphicsAPISupported(API::Vulkan));
    EXPECT_TRUE(Config::isGraphicsAPISupported(API::Automatic));

    // Of the values tried, only Automatic is replaced, by Vulkan. The unnamed 7 and the
    // unsupported Metal pass through, so resolving is no substitute for validate.
    EXPECT_EQ(Prism::resolve_graphics_api(static_cast<API>(7)), static_cast<API>(7));
    EXPECT_EQ(Prism::resolve_graphics_api(API::Metal), API::Metal);
    EXPECT_EQ(Prism::resolve_graphics_api(API::D3D12), API::D3D12);
    EXPECT_EQ(Prism::resolve_graphics_api(API::Vulkan), API::Vulkan);
    EXPECT_EQ(Prism::resolve_graphics_api(API::Automatic), API::Vulkan);
    EXPECT_FALSE(Prism::isRunningUnderWine());
}

// Ranges that validate guarantees, checked independently of its code.
void expectInRange(const Config& c) {
    // Casts enums and integers to a plain number for the comparison. Reals must not go through it:
    // 32.9 would be cut to 32 and pass, which is why they are compared directly below.
    auto in = [](auto v, int32_t lo, int32_t hi) {
        const auto raw = static_cast<int32_t>(v);
        return raw >= lo && raw <= hi;
    };
    // Metal has to be excluded by name because its number, 2, lies inside the range.
    EXPECT_TRUE(in(c.graphicsAPI, 0, 3) && c.graphicsAPI != API::Metal);
    EXPECT_TRUE(in(c.resolution, 0, 2));
    EXPECT_TRUE(in(c.displayBuffering, 0, 1));
    EXPECT_TRUE(in(c.antialiasing, 0, 3));
    EXPECT_TRUE(in(c.aspectRatio, 0, 3) && in(c.extAspectRatio, 0, 3));
    EXPECT_TRUE(in(c.upscale2D, 0, 2) && in(c.filtering, 0, 2) && in(c.refreshRate, 0, 2));
    EXPECT_TRUE(in(c.internalColorFormat, 0, 2) && in(c.hardwareResolve, 0, 2));
    // Both comparisons have to hold, so a NaN fails the check as well, being neither above nor
    // below any limit.
    EXPECT_TRUE(c.resolutionMultiplier >= 0.0 && c.resolutionMultiplier <= 32.0);
    EXPECT_TRUE(c.downsampleMultiplier >= 1 && c.downsampleMultiplier <= 32);
    EXPECT_TRUE(c.aspectTarget >= 0.10000000149011612 && c.aspectTarget <= 100.0);
    EXPECT_TRUE(c.extAspectTarget >= 0.10000000149011612 && c.extAspectTarget <= 100.0);
    EXPECT_TRUE(c.refreshRateTarget >= 10 && c.refreshRateTarget <= 1000);
}

// A seeded mutator over valid files: byte flips, bytes from the JSON alphabet and edge
// numbers put in, bytes dropped and the text cut short. Every read ends with a clear answer:
// true, or false with the defaults and the error line.
TEST(RenderUserConfigTest, MutatedFilesNeverCrashTheReader) {
    std::ostringstream full;
    ASSERT_TRUE(nonDefault().write(full));
    // The second text holds a value other than the default for every field, so damage to it also
    // reaches names and numbers that the default file lacks.
    const std::vector<std::string> seeds = {kDefaultFile, full.str()};
    // Made of the brackets, signs, digits and the letters of true, false and null, plus the
    // characters of comments and escapes. Bytes from it often leave a text that is almost JSON and
    // gets deep into the reader.
    const std::string alphabet = "{}[]\":,.-+eE0123456789tfnul \n\\/*x";
    // The numbers sit just past the limits of common types: 1e400 is too large for a double,
    // 18446744073709551616 is 2^64, and -9223372036854775809 is one below the smallest int64_t.
    const std::vector<std::string> inserts = {"1e400", "-1e400", "18446744073709551616", "-9223372036854775809",
                                              "4294967356", "null", "true", "\"Metal\"", "[]", "{}", "0.5"};
    // The fixed seed makes every run try the same texts. The C++ standard defines the sequence of
    // mt19937, and taking remainders avoids the library distributions, whose results may differ
    // between implementations.
    std::mt19937 rng(0x5EED0105u);
    int failures = 0;
    for (int iteration = 0; iteration < 4000; ++iteration) {
        std::string text = seeds[iteration % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Dropping bytes or cutting at position 0 can empty the text. The loop must stop then, as
        // the remainder by its size would divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 5) {
                // Flips one of the eight bits. The highest one turns an ASCII byte into one above
                // 127, so the reader also meets broken UTF-8.
                case 0: text[at] = static_cast<char>(text[at] ^ (1u << (rng() % 8))); break;
                case 1: text[at] = alphabet[rng() % alphabet.size()]; break;
                case 2: text.insert(at, inserts[rng() % inserts.size()]); break;
                // Removes 1 to 8 bytes; near the end of the text erase stops at the last byte.
                case 3: text.erase(at, 1 + rng() % 8); break;
                case 4: text.resize(at); break;
            }
        }
        // Away from the defaults, so the check after a failed read proves that read itself put the
        // defaults back.
        Config config = nonDefault();
        std::istringstream in(text);
        testing::internal::CaptureStderr();
        const bool ok = config.read(in);
        const std::string err = testing::internal::GetCapturedStderr();
        if (!ok) {
            ++failures;
            // ASSERT ends the test at the first bad text and prints it, which gives the input
            // needed to repeat the failure.
            ASSERT_TRUE(config == Config()) << text;
            ASSERT_EQ(err.rfind(kParse, 0), 0u) << text;
        } else {
            ASSERT_EQ(err, "") << text;
        }
        // Runs after both answers, so the ranges must hold for whatever numbers the damaged text
        // brought in as well as for the defaults.
        config.validate();
        expectInRange(config);
        std::ostringstream out;
        ASSERT_TRUE(config.write(out));
    }
    // The run exercised both answers.
    EXPECT_GT(failures, 100);
    // At least one text has to be read successfully. If all 4000 failed, the checks on accepted
    // input would never have run, and without the lower limit above the same would hold for the
    // failure checks.
    EXPECT_LT(failures, 4000);
}

}  // namespace
