// Per-display-list statistics, the display-list walk, the frame log and the per-event
// entries of the renderer bridge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/dl_stats.h"
#include "diagnostics/dl_walk.h"
#include "diagnostics/frame_log.h"
#include "frame_road_fixture.h"

namespace {

using namespace bmk::diagnostics;
using diagtest::FrameRoadTest;
using testkit::DisplayListBuilder;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One list that touches every counted command: a segment, a call into a segmented sub
// list, draws before and after the first colour image, three texture images (one of them
// twice, one with data), both kinds of texture rectangle, and a colour image that is set
// but never drawn to.
DisplayListBuilder every_counted_command() {
    DisplayListBuilder dl;
    dl.segment(6, 0x00200000)
        .fillColor(0x11223344)
        .fillRect(0, 0, 10, 10)
        .colorImage(0, 2, 320, 0x06000100)
        .primColor(0, 0, 0xAABBCCDD)
        .envColor(0x01020304)
        .combine(0x123456, 0x89ABCDEF)
        .otherMode(true, 20, 2, 0x00300000)
        .otherMode(false, 3, 1, 0x00000008)
        .textureImage(0, 2, 16, 0x00300000)
        .textureImage(0, 2, 16, 0x06000200)
        .textureImage(0, 2, 16, 0x80300000)
        .displayList(0x06000400)
        .texRect(0, 0, 8, 8, 0, 0, 0, 1024, 1024)
        .texRect(0, 0, 8, 8, 0, 0, 0, 1024, 1024, /*flip=*/true)
        .colorImage(0, 2, 320, 0x800F0000)
        .end();
    return dl;
}

DisplayListBuilder sub_list() {
    DisplayListBuilder dl;
    dl.vertex(0x80210000, 4, 0).triangle(0, 1, 2).triangle(1, 2, 3).end();
    return dl;
}

TEST_F(FrameRoadTest, StatisticsLineMatchesToTheCharacter) {
    set_env("BMK_DL_STATS", "");
    plant(0x80100000, every_counted_command());
    plant(0x80200400, sub_list());
    put_word(0x80200200 + 60, 1);  // the last of the 16 words the line looks at
    put_word(0x80300000 + 64, 1);  // the first word past them
    testing::internal::CaptureStderr();
    on_display_list(rdram_, 0x00100000, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] dl#0 @00100000: cmds=25 calls=1 vtx=1 tri=2 fillrect=1 texrect=2 fill=11223344 cimg: "
              "timg=3(nonzero 1, first 300000) prim=AABBCCDD env=01020304 comb=123456:89ABCDEF omH=00300000 "
              "omL=00000008 000000(1) 0F0000(0) 200100(4) timgs: 200200(1) 300000(2)\n");
}

// A process's first display list is list 0 of the statistics and the first of the count: a
// death test re-runs this test alone in a new process, where no test has reset either.
TEST(FrameRoadFirstListTest, IsNumberedZeroAndCountedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process image, not a copy of this one
    EXPECT_EXIT(
        {
            bmk::set_environment_for_tests({{"BMK_DL_STATS", ""}});
            std::vector<uint8_t> rdram(8u << 20);
            DisplayListBuilder().end().plant(rdram.data(), 0x100000);
            on_display_list(rdram.data(), 0x00100000, 0, 0);
            std::fprintf(stderr, "<count %llu>\n", static_cast<unsigned long long>(display_list_count()));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^\\[bmk\\] dl#0 @00100000: cmds=1 [^\n]*\n<count 1>\n$");
}

TEST_F(FrameRoadTest, StatisticsAreSampled) {
    set_env("BMK_DL_STATS", "1");
    plant(0x80100000, DisplayListBuilder().end());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 181; ++i) on_display_list(rdram_, 0x00100000, 0, 0);
    std::set<unsigned> sampled;
    for (const std::string& line : lines_of(testing::internal::GetCapturedStderr())) {
        unsigned n = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "[bmk] dl#%u ", &n), 1) << line;
        sampled.insert(n);
    }
    EXPECT_EQ(sampled, (std::set<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 60, 120, 180}));
    EXPECT_EQ(display_list_count(), 181u);
}

TEST_F(FrameRoadTest, WalkLimits) {
    // A list that ends at once.
    plant(0x80100000, DisplayListBuilder().end());
    // A branch to itself: never ends.
    plant(0x80110000, DisplayListBuilder().displayList(0x80110000, true));
    // A call to itself: the 17th call finds 16 return addresses on the stack.
    plant(0x80120000, DisplayListBuilder().displayList(0x80120000));
    // Sixteen nested calls are allowed: lists 0..15 each call the next, the 16th draws.
    for (uint32_t i = 0; i < 16; ++i) {
        plant(0x80130000 + i * 0x100,
              DisplayListBuilder().displayList(0x80130000 + (i + 1) * 0x100).triangle(0, 1, 2).end());
    }
    plant(0x80131000, DisplayListBuilder().triangle(0, 1, 2).end());
    struct Case {
        uint32_t address;
        int commands, calls, tri;
    };
    const Case cases[] = {
        {0x00100000, 1, 0, 0},
        {0x00110000, kDlWalkCommandLimit, kDlWalkCommandLimit, 0},
        {0x00120000, 17, 17, 0},
        {0x00130000, 16 * 3 + 2, 16, 17},
    };
    for (const Case& c : cases) {
        const DlStats s = collect_dl_stats(rdram_, c.address);
        EXPECT_EQ(s.commands, c.commands) << std::hex << c.address;
        EXPECT_EQ(s.calls, c.calls) << std::hex << c.address;
        EXPECT_EQ(s.tri, c.tri) << std::hex << c.address;
    }
    const std::string line = format_dl_stats_line(0, 0x00100000, collect_dl_stats(rdram_, 0x00100000));
    EXPECT_NE(line.find(" cmds=1 "), std::string::npos);
    EXPECT_NE(line.find("omL=00000000 timgs:\n"), std::string::npos) << "no colour image: " << line;
}

TEST_F(FrameRoadTest, TextureImageListStopsAtTwentyFour) {
    DisplayListBuilder dl;
    for (uint32_t i = 0; i < 30; ++i) dl.textureImage(0, 2, 16, 0x80300000 + i * 0x100);
    plant(0x80100000, dl.end());
    const DlStats s = collect_dl_stats(rdram_, 0x00100000);
    EXPECT_EQ(s.texture_images, 30);
    EXPECT_EQ(s.first_texture_image, 0x300000u) << "the first of them, not a later one";
    const std::string line = format_dl_stats_line(0, 0x00100000, s);
    const std::string listed = line.substr(line.find(" timgs:"));
    EXPECT_EQ(diagtest::count_of(listed, "(1)"), 24u) << line;
    EXPECT_NE(listed.find(" 301700(1)\n"), std::string::npos) << line;
}

// A piece of the line longer than its 159 characters is cut there, and the next piece
// follows it directly.
TEST_F(FrameRoadTest, AStatisticsPieceTooLongIsCutAtItsLimit) {
    DlStats s;
    s.commands = s.calls = s.vtx = s.tri = s.fillrect = s.texrect = INT32_MIN;
    s.fill = 0xFEDCBA98u;
    const std::string m = "-2147483648";
    const std::string whole = "[bmk] dl#18446744073709551615 @89ABCDEF: cmds=" + m + " calls=" + m + " vtx=" + m +
                              " tri=" + m + " fillrect=" + m + " texrect=" + m + " fill=FEDCBA98 cimg:";
    ASSERT_GT(whole.size(), 160u);
    const std::string line = format_dl_stats_line(UINT64_MAX, 0x89ABCDEFu, s);
    EXPECT_EQ(line.substr(0, 165), whole.substr(0, 159) + " timg=") << line;
}

TEST_F(FrameRoadTest, MainColourImage) {
    // Draws before any colour image count for 000000.
    plant(0x80100000, DisplayListBuilder()
                          .triangle(0, 1, 2)
                          .fillRect(0, 0, 1, 1)
                          .colorImage(0, 2, 320, 0x80100000)
                          .triangle(0, 1, 2)
                          .end());
    // 3 triangles into 0x00100000 and 3 into 0x000F0000: the lower address wins the tie.
    DisplayListBuilder tie;
    tie.colorImage(0, 2, 320, 0x00100000).triangle(0, 1, 2).triangle(0, 1, 2).triangle(0, 1, 2);
    tie.colorImage(0, 2, 320, 0x000F0000).triangle(0, 1, 2).triangle(0, 1, 2).triangle(0, 1, 2).end();
    plant(0x80110000, tie);
    // A colour image and no draws.
    plant(0x80120000, DisplayListBuilder().colorImage(0, 2, 320, 0x00100000).end());
    EXPECT_EQ(collect_dl_stats(rdram_, 0x00100000).color_images, (std::map<uint32_t, int>{{0, 2}, {0x100000, 1}}));
    EXPECT_EQ(main_color_image(rdram_, 0x00100000), 0u);
    EXPECT_EQ(main_color_image(rdram_, 0x00110000), 0x0F0000u);
    EXPECT_EQ(main_color_image(rdram_, 0x00120000), 0u);
    EXPECT_EQ(main_color_image_of(collect_dl_stats(rdram_, 0x00110000).color_images), 0x0F0000u);
}

TEST_F(FrameRoadTest, FrameLogLines) {
    const auto path = dir.path() / "frames.txt";
    set_env("BMK_FRAME_LOG", path.string());
    DisplayListBuilder tie;
    tie.colorImage(0, 2, 320, 0x00100000).triangle(0, 1, 2).triangle(0, 1, 2).triangle(0, 1, 2);
    tie.colorImage(0, 2, 320, 0x000F0000).triangle(0, 1, 2).triangle(0, 1, 2).triangle(0, 1, 2).end();
    plant(0x80110000, tie);

    // RDP lists: the colour image as the 8th command, as the 9th, a list shorter than one
    // command, a start inside a command (rounded down to it), and a colour image that ends
    // exactly at the end of the list and one byte past it. Then addresses are cut to 23
    // bits, the end as well as the start: a list in the upper half of a 4 KiB page, one in
    // the mirror above 8 MiB, and a mirrored list that ends inside its first command.
    DisplayListBuilder eighth;
    for (int i = 0; i < 7; ++i) eighth.pipeSync();
    eighth.colorImage(0, 2, 320, 0x01345678).fullSync();
    plant(0x80400000, eighth);
    DisplayListBuilder ninth;
    for (int i = 0; i < 8; ++i) ninth.pipeSync();
    ninth.colorImage(0, 2, 320, 0x00345678).fullSync();
    plant(0x80410000, ninth);
    plant(0x80420000, DisplayListBuilder().colorImage(0, 2, 320, 0x00111111));
    plant(0x80430000, DisplayListBuilder().colorImage(0, 2, 320, 0x00222222).fullSync());
    plant(0x80440000, DisplayListBuilder().pipeSync().colorImage(0, 2, 320, 0x00333333));
    plant(0x80450800, DisplayListBuilder().colorImage(0, 2, 320, 0x00444444).fullSync());
    plant(0x80460000, DisplayListBuilder().colorImage(0, 2, 320, 0x00555555).fullSync());
    plant(0x80470000, DisplayListBuilder().colorImage(0, 2, 320, 0x00666666).fullSync());
    // The last command of RAM, started at an address with every bit of the cut but the
    // lowest three set (rounded down to its command), and the one two before it from a start
    // with bit 3 set; the commands before them are no part of the lists.
    plant(0x807FFFE0, DisplayListBuilder().colorImage(0, 2, 320, 0x00999999));
    plant(0x807FFFE8, DisplayListBuilder().colorImage(0, 2, 320, 0x00777777));
    plant(0x807FFFF0, DisplayListBuilder().colorImage(0, 2, 320, 0x00888888));

    diagtest::g_game_time = 1.5;
    EXPECT_TRUE(on_display_list(rdram_, 0x04110000, 0, 0));
    diagtest::g_game_time = 1.75;
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00400000, 0x00400000 + eighth.size()));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x80410000, 0x80410000 + ninth.size()));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00420000, 0x00420004));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00430004, 0x00430010));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00440000, 0x00440010));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00440000, 0x0044000F));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00450800, 0x00450810));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00C60000, 0x00C60010));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00C70000, 0x00C70004));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x00FFFFF7, 0x00FFFFF8));
    EXPECT_TRUE(on_rdp_list(rdram_, 0x007FFFEF, 0x007FFFF0));
    // A start inside its command lets the ninth command count: each of the low three bits.
    for (uint32_t low : {1u, 2u, 4u}) EXPECT_TRUE(on_rdp_list(rdram_, 0x80410000 + low, 0x80410000 + ninth.size()));
    diagtest::g_game_time = 2.0 + 1.0 / 60;
    EXPECT_TRUE(on_screen_update(0xA0123456));
    reset_frame_log_for_tests();  // closes (flushes) the file
    EXPECT_EQ(diagtest::read_file(path),
              "D 1.5000 4110000 0F0000\n"
              "R 1.7500 400000 345678\n"
              "R 1.7500 410000 000000\n"
              "R 1.7500 420000 000000\n"
              "R 1.7500 430004 222222\n"
              "R 1.7500 440000 333333\n"
              "R 1.7500 440000 000000\n"
              "R 1.7500 450800 444444\n"
              "R 1.7500 C60000 555555\n"
              "R 1.7500 C70000 000000\n"
              "R 1.7500 FFFFF7 888888\n"
              "R 1.7500 7FFFEF 777777\n"
              "R 1.7500 410001 345678\n"
              "R 1.7500 410002 345678\n"
              "R 1.7500 410004 345678\n"
              "S 2.0167 123456\n");
}

TEST_F(FrameRoadTest, NothingSetNothingWritten) {
    plant(0x80100000, DisplayListBuilder().end());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(on_display_list(rdram_, 0x00100000, 0, 0));
        EXPECT_TRUE(on_rdp_list(rdram_, 0x00100000, 0x00100008));
        EXPECT_TRUE(on_screen_update(0x00100000));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(frame_log_file(), nullptr);
    EXPECT_EQ(display_list_count(), 3u);

    // A reset forgets the count and the switches: the next list reads them again.
    reset_frame_road_for_tests();
    EXPECT_EQ(display_list_count(), 0u);
    set_env("BMK_WATCH", "80000010");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(on_display_list(rdram_, 0x00100000, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] watch t=0.00 80000010=00000000\n");
    EXPECT_EQ(display_list_count(), 1u);
}

TEST_F(FrameRoadTest, EveryDisplayListDiagnosticInOneEvent) {
    const auto log = dir.path() / "frames.txt";
    set_env("BMK_DL_STATS", "");
    set_env("BMK_FRAME_LOG", log.string());
    set_env("BMK_RDRAM_DUMP", "0,1,1");
    set_env("BMK_CAPTURE_DIR", dir.path().string());
    set_env("BMK_WATCH", "80000010");
    set_env("BMK_POKE", "0-1:80000010:w=7");
    DisplayListBuilder tie;
    tie.colorImage(0, 2, 320, 0x00100000).triangle(0, 1, 2).triangle(0, 1, 2).triangle(0, 1, 2);
    tie.colorImage(0, 2, 320, 0x000F0000).triangle(0, 1, 2).triangle(0, 1, 2).triangle(0, 1, 2).end();
    plant(0x80110000, tie);
    testing::internal::CaptureStderr();
    on_display_list(rdram_, 0x00110000, 0xA, 0xB);
    const std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[bmk] dl#0 @00110000: cmds=9 ", 0), 0u) << lines[0];
    // The poke runs before the watch reads.
    EXPECT_EQ(lines[1], "[bmk] watch t=0.00 80000010=00000007");
    // The dump is taken before the poke.
    const std::string image = diagtest::read_file(dir.path() / "rdram_00000_00000A_00000B-110000.bin");
    ASSERT_EQ(image.size(), 0x800000u);
    EXPECT_EQ(image.substr(0x10, 4), std::string(4, '\0'));
    reset_frame_log_for_tests();
    EXPECT_EQ(diagtest::read_file(log), "D 0.0000 110000 0F0000\n");
}

// Each per-list diagnostic's switch alone is enough for the lists to reach it.
TEST_F(FrameRoadTest, EachPerListSwitchAloneRunsItsDiagnostic) {
    const auto log = dir.path() / "frames.txt";
    const auto dump = dir.path() / "rdram_00000_00000A_00000B-110000.bin";
    const struct {
        const char* name;
        std::string value;
        const char* stderr_start;  // null: nothing on stderr
    } cases[] = {
        {"BMK_DL_STATS", "", "[bmk] dl#0 @00110000: "},
        {"BMK_WATCH", "80000010", "[bmk] watch t=0.00 80000010=00000000\n"},
        {"BMK_FRAME_LOG", log.string(), nullptr},
        {"BMK_RDRAM_DUMP", "0,1,1", nullptr},
    };
    plant(0x80110000, DisplayListBuilder().colorImage(0, 2, 320, 0x00100000).triangle(0, 1, 2).end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        std::filesystem::remove(log);
        std::filesystem::remove(dump);
        bmk::set_environment_for_tests({{c.name, c.value}, {"BMK_CAPTURE_DIR", dir.path().string()}});
        testing::internal::CaptureStderr();
        on_display_list(rdram_, 0x00110000, 0xA, 0xB);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.stderr_start) EXPECT_EQ(err.rfind(c.stderr_start, 0), 0u) << err;
        else EXPECT_EQ(err, "");
        reset_frame_log_for_tests();
        if (c.name == std::string("BMK_FRAME_LOG")) EXPECT_EQ(diagtest::read_file(log).rfind("D 0.0000 110000 ", 0), 0u);
        else EXPECT_FALSE(std::filesystem::exists(log));
        EXPECT_EQ(std::filesystem::exists(dump), c.name == std::string("BMK_RDRAM_DUMP"));
    }
    bmk::set_environment_for_tests(env);
}

// Display lists and RDP lists come from the game: whatever RAM holds, the walks stay in
// console RAM and end within their limits.
TEST_F(FrameRoadTest, MutatedListsStayInBounds) {
    static constexpr uint8_t kOpcodes[] = {0x06, 0xB8, 0xBC, 0xFF, 0xFD, 0xBF, 0xF6, 0xE4, 0x04, 0x00};
    std::mt19937 rng(61);
    const uint32_t region = 0x7F0000;  // the last 64 KiB of console RAM, so walks run off its end
    for (int round = 0; round < 200; ++round) {
        for (uint32_t i = 0; i < 0x10000; i += 8) {
            const uint32_t w0 = uint32_t(kOpcodes[rng() % std::size(kOpcodes)]) << 24 | (rng() & 0xFFFFFF);
            const uint32_t w1 = rng() % 4 == 0 ? rng() : (0x80000000u | region | (rng() & 0xFFF8));
            std::memcpy(rdram_ + region + i, &w0, 4);
            std::memcpy(rdram_ + region + i + 4, &w1, 4);
        }
        const uint32_t start = rng() % 3 == 0 ? rng() : region + (rng() & 0xFFF8);
        const DlStats s = collect_dl_stats(rdram_, start);
        EXPECT_GE(s.commands, 1);
        EXPECT_LE(s.commands, kDlWalkCommandLimit);
        main_color_image(rdram_, start);
        rdp_list_color_image(rdram_, rng(), rng());
    }
}

}  // namespace
