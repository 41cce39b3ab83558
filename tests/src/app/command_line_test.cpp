// The program's command line and data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/command_line.h"
#include "common/environment.h"

namespace {

using bmk::CommandLine;
using bmk::parse_command_line;

// Options may stand on either side of a positional argument. "-x" starts with a single dash and is
// not "-h", so it counts as a positional and is then replaced by "b.z64".
TEST(CommandLineTest, OptionsAndPositionalRom) {
    std::string error;
    auto cl = parse_command_line({"--mute", "--speed", "3", "--frames", "100", "--hidden", "--console",
                                  "a.z64", "--data-dir", "rel/dir", "-x", "b.z64"},
                                 error);
    // ASSERT rather than EXPECT: a refused line gives an empty result, and the test must stop
    // before the lines below dereference it.
    ASSERT_TRUE(cl);
    EXPECT_TRUE(cl->mute);
    EXPECT_EQ(cl->speed_multiplier, 3u);
    EXPECT_EQ(cl->frame_limit, 100u);
    EXPECT_TRUE(cl->hidden);
    EXPECT_TRUE(cl->console);
    // The relative "rel/dir" comes back absolute. Only its last component is compared, as the part
    // in front is not fixed by this test.
    EXPECT_TRUE(cl->data_dir.is_absolute());
    EXPECT_EQ(cl->data_dir.filename(), "dir");
    EXPECT_EQ(cl->rom_path, "b.z64");  // a later positional argument replaces an earlier one

    // A speed of 0 is accepted and raised to 1, and a lone "-" is a positional argument, not an
    // unknown option.
    cl = parse_command_line({"--speed", "0", "-"}, error);
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->speed_multiplier, 1u);
    EXPECT_EQ(cl->rom_path, "-");
    // The largest values the 64-bit frame limit and the 32-bit speed can hold. One more of either
    // is refused in BadValuesAreRefused.
    cl = parse_command_line({"--frames", "18446744073709551615", "--speed", "4294967295"}, error);
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->frame_limit, UINT64_MAX);
    EXPECT_EQ(cl->speed_multiplier, UINT32_MAX);
}

// Starts with a newline because it is appended straight to the message. The tests compare the
// whole error text, so a new option in the usage line has to be added here as well.
const char* kUsage =
    "\nUsage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] [rom]";

TEST(CommandLineTest, UnknownOptionsAndMissingValues) {
    // "---" is not taken for the "--" that ends the options, and "--mute=1" is not split at its
    // "=". The whole word is quoted back in the error.
    for (const char* bad : {"--x", "---", "--mute=1"}) {
        std::string error;
        EXPECT_FALSE(parse_command_line({"game.z64", bad}, error)) << bad;
        EXPECT_EQ(error, std::string("Unknown option: ") + bad + kUsage);
    }
    // Each option stands last on the line, so nothing is left to be its value. The ROM in front of
    // it is not borrowed.
    for (const char* option : {"--frames", "--speed", "--data-dir", "--load-state"}) {
        std::string error;
        EXPECT_FALSE(parse_command_line({"game.z64", option}, error)) << option;
        EXPECT_EQ(error, std::string("Missing value for ") + option + kUsage);
    }
}

// "--" ends the options: what follows is the ROM path even when it looks like an option,
// and a "--" that is an option's value is that value.
TEST(CommandLineTest, DoubleDashEndsTheOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* rom;
        bool mute;
    };
    const Case cases[] = {
        {{"--", "--x.z64"}, "--x.z64", false},
        {{"--", "-x.z64"}, "-x.z64", false},
        {{"--", "--mute"}, "--mute", false},
        {{"--mute", "--", "--", "a.z64"}, "a.z64", true},  // a later positional replaces "--"
        {{"--mute", "--", "--"}, "--", true},
        {{"--", "--frames"}, "--frames", false},  // no value wanted after the end
        {{"a.z64", "--"}, "a.z64", false},
        {{"--"}, "", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto cl = parse_command_line(c.args, error);
        ASSERT_TRUE(cl) << c.rom << ": " << error;
        EXPECT_EQ(cl->rom_path, c.rom);
        EXPECT_EQ(cl->mute, c.mute) << c.rom;
        // A frame limit of 0 is what a line without --frames gives, so the "--frames" row shows
        // that the word after "--" was not read as an option.
        EXPECT_EQ(cl->frame_limit, 0u) << c.rom;
    }

    std::string error;
    auto cl = parse_command_line({"--data-dir", "--", "rom.z64"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->data_dir.filename(), "--");
    EXPECT_EQ(cl->rom_path, "rom.z64");
    // "--" is consumed as the value here too, so the error is an invalid value and not a missing
    // one.
    EXPECT_FALSE(parse_command_line({"--frames", "--", "rom.z64"}, error));
    EXPECT_EQ(error, std::string("Invalid value for --frames: --") + kUsage);
    // "-h" asks for the usage only where an option stands.
    cl = parse_command_line({"--", "-h"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_FALSE(cl->help);
    EXPECT_EQ(cl->rom_path, "-h");
    cl = parse_command_line({"--data-dir", "-h"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_FALSE(cl->help);
    EXPECT_EQ(cl->data_dir.filename(), "-h");
    // The first "-h" is the folder, the second asks for help, and "-hx" is a positional because
    // only the exact word "-h" is the option.
    cl = parse_command_line({"--data-dir", "-h", "-h", "-hx"}, error);
    ASSERT_TRUE(cl) << error;
    EXPECT_TRUE(cl->help);
    EXPECT_EQ(cl->rom_path, "-hx");
}

// A number that is not plain unsigned decimal, or too large, would otherwise become 0:
// for --frames that is an endless interactive run instead of the unattended one asked for.
TEST(CommandLineTest, BadValuesAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // 18446744073709551616 is 2^64 and 4294967296 is 2^32, each one past the largest value
    // accepted. Leading blanks and a plus sign are refused too, not skipped. An empty path is
    // described in words, while an empty number leaves the message ending after its colon and
    // space.
    const Case cases[] = {
        {{"--frames", "-1"}, "Invalid value for --frames: -1"},
        {{"--frames", "abc"}, "Invalid value for --frames: abc"},
        {{"--frames", "0x10"}, "Invalid value for --frames: 0x10"},
        {{"--frames", "18446744073709551616"}, "Invalid value for --frames: 18446744073709551616"},
        {{"--frames", ""}, "Invalid value for --frames: "},
        {{"--frames", " 5"}, "Invalid value for --frames:  5"},
        {{"--frames", "+5"}, "Invalid value for --frames: +5"},
        {{"--speed", "-1"}, "Invalid value for --speed: -1"},
        {{"--speed", "fast"}, "Invalid value for --speed: fast"},
        {{"--speed", "4294967296"}, "Invalid value for --speed: 4294967296"},
        {{"--speed", "2.5"}, "Invalid value for --speed: 2.5"},
        {{"--data-dir", ""}, "Invalid value for --data-dir: an empty path"},
        {{"--load-state", ""}, "Invalid value for --load-state: an empty path"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Receives what was learned from a line even though it is refused.
        bmk::CommandLine partial;
        EXPECT_FALSE(parse_command_line(c.args, error, &partial)) << c.message;
        EXPECT_EQ(error, std::string(c.message) + kUsage);
        // Every row has its option first, so args[0] tells which one is tested. --frames marks the
        // run unattended even when its value is bad; the other options here do not.
        EXPECT_EQ(partial.unattended, c.args[0] == "--frames") << "a run meant to be unattended shows no box";
    }
}

// The blocks take away one source at a time, which shows the order: the given folder, APPDATA,
// XDG_DATA_HOME, HOME, then the current directory.
TEST(CommandLineTest, DataFolderChoice) {
    CommandLine cl;
    {
        bmk::ScopedEnvironment env({{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}});
        EXPECT_EQ(bmk::choose_data_folder(cl), "/a/BMKNative");
        // A folder given on the command line is used as it stands, without "BMKNative" appended.
        cl.data_dir = "/given";
        EXPECT_EQ(bmk::choose_data_folder(cl), "/given");
        // The later blocks share cl, and a folder left in it would win over their environments.
        cl.data_dir.clear();
    }
    {
        bmk::ScopedEnvironment env({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}});
        EXPECT_EQ(bmk::choose_data_folder(cl), "/x/BMKNative");
    }
    {
        bmk::ScopedEnvironment env(bmk::EnvironmentTable{{"HOME", "/h"}});
        EXPECT_EQ(bmk::choose_data_folder(cl), "/h/.local/share/BMKNative");
    }
    {
        bmk::ScopedEnvironment env(bmk::EnvironmentTable{});
        EXPECT_EQ(bmk::choose_data_folder(cl).filename(), "BMKNative");
    }
    {
        // An empty HOME counts as unset: the current directory, not a relative ".local/share".
        bmk::ScopedEnvironment env(bmk::EnvironmentTable{{"HOME", ""}});
        EXPECT_EQ(bmk::choose_data_folder(cl), std::filesystem::current_path() / "BMKNative");
    }
}

// A relative (or empty) APPDATA or XDG_DATA_HOME is invalid and ignored: the next
// choice applies, never a folder relative to the working directory.
TEST(CommandLineTest, RelativeDataFoldersAreIgnored) {
    struct Case {
        const char* appdata;  // null: unset
        const char* xdg;
        const char* expect;
    };
    // "~/data" counts as relative because the tilde is not expanded. In the second row both
    // variables are ignored and HOME decides; in the last, a valid APPDATA wins before the bad
    // XDG_DATA_HOME matters.
    const Case cases[] = {
        {"../../..", "/x", "/x/BMKNative"},
        {"../../..", "../up", "/h/.local/share/BMKNative"},
        {"a", nullptr, "/h/.local/share/BMKNative"},
        {nullptr, ".", "/h/.local/share/BMKNative"},
        {"", "", "/h/.local/share/BMKNative"},
        {"~/data", "/x", "/x/BMKNative"},
        {"/a", "../up", "/a/BMKNative"},
    };
    const CommandLine cl;
    for (const Case& c : cases) {
        bmk::EnvironmentTable table{{"HOME", "/h"}};
        // Null leaves the variable out of the table, while "" sets it to an empty value. Both lead
        // to the next choice.
        if (c.appdata) table["APPDATA"] = c.appdata;
        if (c.xdg) table["XDG_DATA_HOME"] = c.xdg;
        bmk::ScopedEnvironment env(table);
        EXPECT_EQ(bmk::choose_data_folder(cl), c.expect) << (c.appdata ? c.appdata : "-") << " " << (c.xdg ? c.xdg : "-");
    }

    // Seeded values: the folder chosen is always absolute.
    std::mt19937 rng(17);
    // Five characters and lengths from 0 to 8 make a path absolute in 8/9 * 1/5, about 18% of
    // draws. In roughly two thirds of the rounds neither variable is usable and the absolute HOME
    // has to supply the folder.
    const std::string alphabet = "/.~a ";
    auto random_path = [&] {
        std::string p;
        const int length = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int k = 0; k < length; ++k) p += alphabet[rng() % alphabet.size()];
        return p;
    };
    for (int i = 0; i < 500; ++i) {
        const std::string appdata = random_path();
        const std::string xdg = random_path();
        bmk::ScopedEnvironment env({{"HOME", "/h"}, {"APPDATA", appdata}, {"XDG_DATA_HOME", xdg}});
        EXPECT_TRUE(bmk::choose_data_folder(cl).is_absolute()) << appdata << " | " << xdg;
    }
}

}  // namespace
