// The whole game's cartridge as the fight's drawing meets it: the console's RAM as the
// start brings the boot range (the resident data with it) and as the arena's loads fill
// it, and the frame's display list walked by the renderer's own display-list driver.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dedara/registry.h"
#include "dedara/sections.h"
#include "gbi_fixture.h"
#include "testkit/context_builder.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"
#include "translated/arenas/scenes.h"
#include "translated/frontend/title.h"
#include "translated/sections.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/settings_block.h"
#include "translated/hooks/game_hooks.h"
#include "translated/mainloop/mainloop_ram.h"
#include "whole_game.h"

namespace {

namespace ml = bmk::translated::mainloop;
namespace fe = bmk::translated::frontend;

constexpr uint32_t kBootRom = 0x1000, kBootRam = 0x400, kBootBytes = 0x100000;
// The frame's display-list buffer of parity 0, where the main loop writes its header.
constexpr uint32_t kFrameList = 0x6F0B0;

class WholeGameDataTest : public ::testing::Test, public prism_test::GbiFixture {
protected:
    // RAM as the start leaves it: the boot range copied, then the resident block inflated over
    // it by its loader (the boot range's copy of that part of the cartridge holds other data:
    // the front end's sprite records lie in it).
    void SetUp() override {
        rom_ = e2e::whole_game_cartridge();
        for (uint32_t i = 0; i < kBootBytes; ++i) setN64Byte(kBootRam + i, rom_[kBootRom + i]);
        load_block(0);
        useFamily(Prism::kGbiF3D);
    }

    uint32_t rom_word(uint32_t at) const {
        return uint32_t(rom_[at]) << 24 | uint32_t(rom_[at + 1]) << 16 | uint32_t(rom_[at + 2]) << 8 | rom_[at + 3];
    }
    uint32_t ram_word(uint32_t address) const {
        const uint32_t a = address & 0x7FFFFF;
        return uint32_t(n64Byte(a)) << 24 | uint32_t(n64Byte(a + 1)) << 16 | uint32_t(n64Byte(a + 2)) << 8 |
               n64Byte(a + 3);
    }
    // The stream at cartridge [start, end) inflated (zlib, as the game's inflate reads it).
    std::vector<uint8_t> inflated(uint32_t start, uint32_t end, std::size_t most) const {
        std::vector<uint8_t> out(most);
        uLongf length = out.size();
        EXPECT_EQ(uncompress(out.data(), &length, rom_.data() + start, end - start), Z_OK);
        out.resize(length);
        return out;
    }
    // Compressed asset n as its loader brings it: the segment table's entry, the destination
    // table's word.
    void load_asset(uint32_t n) {
        const uint32_t entry = ml::kSegmentRomTable + 8 * (ml::kSegmentAssetBase + n);
        const std::vector<uint8_t> data = inflated(ram_word(entry), ram_word(entry + 4), 0x40000);
        const uint32_t destination = ram_word(ml::kAssetDestinationTable + 4 * n) & 0x7FFFFF;
        for (uint32_t i = 0; i < data.size(); ++i) setN64Byte(destination + i, data[i]);
    }
    // A frame as the main loop heads and closes it, calling `list` between.
    void walk_frame_calling(uint32_t list) {
        const uint32_t words[] = {0xBC000006u, 0,          0x06000000u, ml::kFixedInitialDisplayList,
                                  0x06000000u, list,       0xE9000000u, 0,
                                  0xB8000000u, 0};
        for (uint32_t i = 0; i < 10; ++i) setN64Word(kFrameList + 4 * i, words[i]);
        driver.runDisplayList(kFrameList);
    }

    // A list on its own, as the front end's frame calls it.
    void walk_list(uint32_t list) { driver.runDisplayList(list & 0x7FFFFF); }
    // The front end's overlay as its loader brings it: its packed block inflated to its RAM.
    void load_front_end() { load_block(1); }
    // Code block n (0 resident, 1 front end) as its loader brings it: its packed block inflated
    // to its RAM.
    void load_block(uint32_t n) {
        const auto& block = bmk::translated::hooks::kKnownOverlays[n];
        const auto& next = bmk::translated::hooks::kKnownOverlays[n + 1];
        const std::vector<uint8_t> data = inflated(block.packed_rom, next.packed_rom, block.size);
        ASSERT_EQ(data.size(), block.size);
        for (uint32_t i = 0; i < data.size(); ++i) setN64Byte((block.ram_start & 0x7FFFFF) + i, data[i]);
    }
    // Runs translated routines on the console's RAM as it stands here (every routine of the
    // boot, resident and front-end blocks reachable by address), and takes the RAM back.
    void run_on_console(const std::function<void(uint8_t*)>& run) {
        testkit::reset_runtime_state();
        uint8_t* rd = testkit::rdram();
        for (const auto& f : dedara::registered_functions()) {
            if (f.section == bmk::translated::kSectionBoot || f.section == bmk::translated::kSectionResident ||
                f.section == bmk::translated::kSectionFrontEnd) {
                dedara::register_function_address(f.vram, f.func);
            }
        }
        std::memcpy(rd, rdram.data(), 0x800000);
        run(rd);
        std::memcpy(rdram.data(), rd, 0x800000);
        testkit::reset_runtime_state();
    }
    double ram_double(uint32_t address) const {
        const uint64_t bits = uint64_t(ram_word(address)) << 32 | ram_word(address + 4);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    float ram_float(uint32_t address) const {
        const uint32_t bits = ram_word(address);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::string ram_text(uint32_t address) const {
        std::string t;
        for (uint32_t a = address & 0x7FFFFF; n64Byte(a) != 0 && t.size() < 64; ++a) t.push_back(static_cast<char>(n64Byte(a)));
        return t;
    }

    std::vector<uint8_t> rom_;
};

// Every fixed list of the resident data that the fight's frame calls (the list each frame
// starts with, the fighters' shadow list, the 2D layer's, the gauge's, the effects', the
// marker model, the overlay and burst lists) ends: the frame walks to its own end in a few
// commands, with no call left open. Lists of zeros would run on through RAM into the frame's
// own header, whose call of the first list nests until the walk gives up.
TEST_F(WholeGameDataTest, TheFixedListsOfTheFightFrameEnd) {
    for (uint32_t list : {ml::kFixedInitialDisplayList, 0x80045FE0u, 0x80047C40u, 0x80047CB0u, 0x80047D30u,
                          0x80046010u, 0x80047F00u, 0x80047F60u, 0x80047FE0u}) {
        SCOPED_TRACE(list);
        walk_frame_calling(list);
        EXPECT_LT(driver.commandsRun(), 64u);
        EXPECT_TRUE(state->displayListStack.empty());
    }
}

// The static lists of the front end's overlay data that its screens call (the frame's set-up
// and viewport, the title image's set-up, the reflections', the rising particles', the
// results' and the option pages' dialog's, the presentation's caption box) end within a few
// commands. An empty one runs on through the data behind it: the title image's ran into the
// game-type list's wheel position, which read as a colour image at the end of RAM.
TEST_F(WholeGameDataTest, TheStaticListsOfTheFrontEndEnd) {
    load_front_end();
    for (uint32_t list : {fe::kFeFrameSetupList, fe::kFeViewportList, 0x801D2F50u, 0x801D2D80u, 0x80291778u,
                          0x80282C98u, 0x80292698u, 0x80291EC0u}) {
        SCOPED_TRACE(list);
        walk_list(list);
        EXPECT_LT(driver.commandsRun(), 16u);
        EXPECT_TRUE(state->displayListStack.empty());
    }
}

// Arena 0 as the fight start leaves it: its asset loaded, then its real set-up run, at the
// front end's resolution (where it reads nothing from the cartridge itself).
TEST_F(WholeGameDataTest, ArenaZeroSetUpUnpacksItsPicturesAndExpandsItsFloor) {
    load_asset(0);
    run_on_console([](uint8_t* rd) {
        dedara::sb(rd, static_cast<int32_t>(0x8004A918u), 1);
        testkit::ContextBuilder ctx(rd);
        bmk::translated::scene_a_setup(rd, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), testkit::kDefaultStack);
    });

    // Every block of the three tables at 0x802F02A0, 0x802F0378 and 0x802F0450 decodes to its
    // picture at the destination the table gives.
    for (uint32_t n = 0; n < e2e::kArenaPictureCount; ++n) {
        SCOPED_TRACE(n);
        const uint32_t destination = ram_word(0x802F02A0u + 4 * n);
        ASSERT_EQ(destination, e2e::kArenaPictures + 2 * e2e::kArenaPictureTexels * n);
        const std::vector<uint16_t> picture = e2e::arena_picture(n);
        for (uint32_t i = 0; i < e2e::kArenaPictureTexels; ++i) {
            const uint32_t a = (destination & 0x7FFFFF) + 2 * i;
            ASSERT_EQ(n64Byte(a) << 8 | n64Byte(a + 1), picture[i]) << "texel " << i;
        }
    }
    // The floor's list, installed as the scene's model list, draws its four triangles from
    // picture 0 and ends.
    EXPECT_EQ(ram_word(0x8004A92Cu), 0x801A3660u);
    uint32_t image = 0;
    for (uint32_t a = 0x801A3660u; a < 0x801A3800u && image == 0; a += 8) {
        if (ram_word(a) >> 24 == 0xFD) image = ram_word(a + 4);
    }
    EXPECT_EQ(image, e2e::kArenaPictures);
    walk_frame_calling(0x801A3660u);
    EXPECT_LT(driver.commandsRun(), 64u);
    EXPECT_TRUE(state->displayListStack.empty());
    EXPECT_EQ(triangles(), 4u);
}

// Arena 0's panorama's stream fits the set-up's one read from the cartridge and inflates to
// 200 x 100 texels of 16 bits after the 8-byte header.
TEST_F(WholeGameDataTest, ArenaZeroHasItsPanorama) {
    constexpr uint32_t kPanoramaRom = 0x54E7C0u, kPanoramaRead = 0x3690u;
    const std::vector<uint8_t> panorama = inflated(kPanoramaRom, kPanoramaRom + kPanoramaRead, 0x20000);
    ASSERT_EQ(panorama.size(), 8u + 2u * 200u * 100u);
    EXPECT_EQ(panorama[3], 200u);
    EXPECT_EQ(panorama[7], 100u);
}

// The backdrop of the panorama scenes: each stream fits the set-ups' one read from the
// cartridge and inflates to the image the list builder tiles, the panorama 240 texels wide
// and 72 rows high, the sky 68 x 60, 16 bits a texel after the 8-byte header.
TEST_F(WholeGameDataTest, ThePanoramaScenesHaveTheirBackdrops) {
    struct Stream {
        uint32_t rom, read, width, height;
    };
    for (const Stream& b : {Stream{0x1F4280u, 0x2470u, 240, 72}, Stream{0x1F66F0u, 0x1080u, 68, 60}}) {
        SCOPED_TRACE(b.rom);
        const std::vector<uint8_t> image = inflated(b.rom, b.rom + b.read, 0x20000);
        ASSERT_EQ(image.size(), 8u + 2u * b.width * b.height);
        EXPECT_EQ(image[3], b.width);
        EXPECT_EQ(image[7], b.height);
    }
}

// The front end's models as its resource set-up expands them from the cartridge's model
// block (the real set-up, the cartridge transfer served from the image): the carousel's
// character slots of both sides and the title's slot name display lists that take shape,
// untextured: a carousel card draws its panel, base and figure in seven triangles, the
// title's emblem its ten; both end.
TEST_F(WholeGameDataTest, TheCarouselAndTitleModelsTakeShape) {
    load_front_end();
    run_on_console([this](uint8_t* rd) {
        testkit::Fakes fakes;
        fakes.add(0x80000740u, [this](uint8_t* ram, DedaraContext* ctx) {  // the cartridge transfer
            const uint32_t from = static_cast<uint32_t>(ctx->a0), to = static_cast<uint32_t>(ctx->a1);
            for (uint32_t i = 0; i < static_cast<uint32_t>(ctx->a2); ++i) dedara::sb(ram, static_cast<int32_t>(to + i), rom_[from + i]);
        });
        testkit::ContextBuilder ctx(rd);
        bmk::translated::fe_resource_setup(rd, ctx);
    });
    uint32_t carousels = 0, titles = 0;
    for (uint32_t i = 0; i < fe::kUiElementSlotCount; ++i) {
        const uint32_t slot = fe::kUiElementTable + fe::kUiElementSlotSize * i;
        const uint32_t routine = ram_word(slot + fe::kSlotRoutine);
        const bool carousel = routine == 0x801B6600u || routine == 0x801B6D7Cu;
        const bool title = routine == fe::kFeReflectTitleElement;
        if (!carousel && !title) continue;
        SCOPED_TRACE(i);
        carousels += carousel;
        titles += title;
        const uint32_t list = ram_word(slot + fe::kSlotDisplayList);
        ASSERT_NE(list, 0u);
        const uint32_t before = triangles();
        const std::size_t loads = workload().loadOperations.size();
        walk_list(list);
        EXPECT_LT(driver.commandsRun(), 64u);
        EXPECT_TRUE(state->displayListStack.empty());
        EXPECT_EQ(triangles() - before, carousel ? 7u : 10u);
        EXPECT_EQ(workload().loadOperations.size(), loads);
    }
    EXPECT_EQ(carousels, 22u);
    EXPECT_EQ(titles, 1u);
}

// The text glyphs as the front end's overlay brings them: every glyph from '!' to 'Z' draws
// its letter's shape (two triangles for each rectangle of lit cells) and ends; no two share
// a list.
TEST_F(WholeGameDataTest, TheTextGlyphsHaveLetterShapes) {
    load_front_end();
    const std::map<char, uint32_t> rectangles = {{'.', 1}, {'-', 1}, {'I', 3}, {'L', 2}, {'T', 2}, {'H', 5}, {'O', 4}};
    std::set<uint32_t> lists;
    for (char c = '!'; c <= 'Z'; ++c) {
        SCOPED_TRACE(c);
        const uint32_t list = ram_word(fe::kTextGlyphTable + 8 * static_cast<uint32_t>(c - 32));
        ASSERT_NE(list, 0u);
        EXPECT_TRUE(lists.insert(list).second);
        const uint32_t before = triangles();
        walk_list(list);
        EXPECT_LT(driver.commandsRun(), 200u);
        EXPECT_TRUE(state->displayListStack.empty());
        const uint32_t drawn = triangles() - before;
        EXPECT_GT(drawn, 0u);
        EXPECT_EQ(drawn % 2, 0u);
        if (rectangles.count(c)) {
            EXPECT_EQ(drawn, 2 * rectangles.at(c));
        }
    }
}

// The results screen's name entry as the front end's overlay brings it: the glyph models of
// the typed name (letters and the full stop) and the cursor box each draw two triangles and
// end, as does the list that sets the glyphs' colour up; the name's scale, the pulses'
// degrees to radians and the cursor's factors (a cell of 8 steps is 88 units across, a row
// of 50 at the grid's 0.75 down) are set; the grid's row template keeps a
// space before each letter and ends after the sixth; the category titles and the two texts
// under the grid are texts.
TEST_F(WholeGameDataTest, TheNameEntryFindsItsDataInTheFrontEnd) {
    load_front_end();
    for (uint32_t g = 0; g < fe::kGlyphModelCount; ++g) {
        SCOPED_TRACE(g);
        const uint32_t model = ram_word(fe::kGlyphModelTable + 8 * g);
        ASSERT_NE(model, 0u);
        EXPECT_GT(ram_float(fe::kGlyphModelTable + 8 * g + 4), 0.0f);
        const uint32_t before = triangles();
        walk_list(model);
        EXPECT_EQ(triangles() - before, 2u);
        EXPECT_TRUE(state->displayListStack.empty());
    }
    for (uint32_t list : {fe::kGlyphSetupList, fe::kTintedElementList}) {
        SCOPED_TRACE(list);
        const uint32_t before = triangles();
        walk_list(list);
        EXPECT_LT(driver.commandsRun(), 64u);
        EXPECT_TRUE(state->displayListStack.empty());
        EXPECT_EQ(triangles() - before, list == fe::kTintedElementList ? 2u : 0u);
    }
    EXPECT_EQ(ram_float(0x80292C20u), 1.0f);
    EXPECT_DOUBLE_EQ(ram_double(0x80292C28u), std::acos(-1.0) / 180.0);
    EXPECT_DOUBLE_EQ(64.0 * ram_double(0x80292C30u), 88.0);
    EXPECT_DOUBLE_EQ(64.0 * ram_double(0x80292C38u), 37.5);
    const std::string row = ram_text(0x80292BFCu);
    ASSERT_EQ(row.size(), 12u);
    for (uint32_t k = 0; k < 12; k += 2) EXPECT_EQ(row[k], ' ') << k;
    for (uint32_t r = 1; r <= 5; ++r) EXPECT_FALSE(ram_text(ram_word(bmk::translated::settings::kRecordHeadingTexts + 4 * r)).empty()) << r;
    EXPECT_EQ(ram_text(0x80292C0Cu), "DEL");
    EXPECT_EQ(ram_text(0x80292C10u), "END");
    EXPECT_EQ(ram_text(0x80292C14u), "CONTINUE?");
}

}  // namespace
