// The program's command line and data folder.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/environment.h"

namespace {

using bmk::CommandLine;
using bmk::parse_command_line;

TEST(CommandLineTest, OptionsAndPositionalRom) {
    std::string error;
    auto cl = parse_command_line({"--mute", "--speed", "3", "--frames", "100", "--hidden", "--console",
                                  "a.z64", "--data-dir", "rel/dir", "-x", "b.z64"},
                                 error);
    ASSERT_TRUE(cl);
    EXPECT_TRUE(cl->mute);
    EXPECT_EQ(cl->speed_multiplier, 3u);
    EXPECT_EQ(cl->frame_limit, 100u);
    EXPECT_TRUE(cl->hidden);
    EXPECT_TRUE(cl->console);
    EXPECT_TRUE(cl->data_dir.is_absolute());
    EXPECT_EQ(cl->data_dir.filename(), "dir");
    EXPECT_EQ(cl->rom_path, "b.z64");  // a later positional argument replaces an earlier one

    cl = parse_command_line({"--speed", "0", "-"}, error);
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->speed_multiplier, 1u);
    EXPECT_EQ(cl->rom_path, "-");
    cl = parse_command_line({"--speed", "fast", "--frames", "x"}, error);
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->speed_multiplier, 1u);
    EXPECT_EQ(cl->frame_limit, 0u);
}

TEST(CommandLineTest, UnknownOptionsAndMissingValues) {
    const char* usage =
        "\nUsage: bmk.exe [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] "
        "[rom]";
    for (const char* bad : {"--x", "--frames", "--load-state", "--"}) {
        std::string error;
        EXPECT_FALSE(parse_command_line({"game.z64", bad}, error)) << bad;
        EXPECT_EQ(error, std::string("Unknown option: ") + bad + usage);
    }
}

TEST(CommandLineTest, DataFolderChoice) {
    CommandLine cl;
    {
        bmk::ScopedEnvironment env({{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}});
        EXPECT_EQ(bmk::choose_data_folder(cl), "/a/BMKNative");
        cl.data_dir = "/given";
        EXPECT_EQ(bmk::choose_data_folder(cl), "/given");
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
}

}  // namespace
