// The effect-list drawing: the texture loads of its images, the pass split against fighter
// 1, the colour and mode commands kept from effect to effect, the hidden and skipped kinds,
// the corner tests, the smallest size factor, the eighths and the doubled size, the later
// entries, the buffer's end, a state saved at a blocking lookup, and seeded odd lists.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "dedara/registry.h"
#include "testkit/thread_snapshot.h"
#include "translated/drawing/effect_list.h"
#include "translated/fight/fight_ram.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace drawing_test;
namespace fr = bmk::translated::fight_ram;
namespace sr = bmk::translated::sprites_ram;
namespace ef = bmk::translated::effect_list_frame;

// Checks the effect-list drawing command by command against lists put together from the constants
// and helpers below. Fakes stand in for the lookup and projection routines, so an effect's x,
// height and nearness become its corner and size factor directly. A test plants images and
// records, calls run(), and compares the returned commands, mostly after body() has cut off the
// loads and the end. Later tests enter the routine in its middle with a hand-built frame, start
// near the buffer's end, resume a saved thread, or feed in seeded records.
constexpr uint32_t kLookup = 0x8001D824u;
constexpr uint32_t kPointToScene = 0x8002BA14u;
constexpr uint32_t kPointProject = 0x8002DB68u;
constexpr uint32_t kDepthScale = 0x8002DC74u;
// The main entry's frame is 0x90 bytes, so this is the stack pointer that code in the middle of
// the routine expects; its epilogue then has to come back to kTestStack.
constexpr uint32_t kFrameSp = kTestStack - 0x90;
constexpr uint32_t kNearnessOfFighter1 = 0x801D3530u;  // `fight_object` slot 0, +0x70
constexpr uint32_t kPhaseA = 0x800613B0u, kPhaseB = 0x800613B8u;
constexpr uint32_t kBankFlag = 0x8004F284u;
constexpr uint32_t kSpriteKindByte = 0x8004E98Au;
constexpr uint32_t kMatch = 0x8004E98Cu;
constexpr uint32_t kScene = 0x8004AB78u;

// Image addresses of the slots (the texture-image commands get them without 0x80000000).
constexpr uint32_t kCommonPixels = 0x80045AF8u;
constexpr uint32_t kChar2Colours = 0x80210000u;
constexpr uint32_t kChar7Pixels = 0x80220000u;
constexpr uint32_t kScene7Pixels = 0x80230000u;

const Cmd kSync{0xE7000000u, 0};
// Every list closes with these two commands, and body() cuts off exactly two from the back.
const std::vector<Cmd> kEnd = {kSync, {0xB9000002u, 0}};
// Kinds 1 and 8 are both expected with this mode, while 3, 7 and 16 have their own. A mode is
// written when it differs from that of the effect before, not once for each effect.
const std::vector<Cmd> kMode1 = {kSync, {0xFC30FE61u, 0x55FEF379u}, {0xB900031Du, 0x00504240u}, {0xB9000002u, 0}};
const std::vector<Cmd> kMode3 = {kSync, {0xFCFFFFFFu, 0xFFFCF279u}, {0xB900031Du, 0x0F0A4000u},
                                 {0xB9000002u, 1}, {0xF9000000u, 1}};
// This list and kMode16 carry their own 0xFA and 0xFB colour words, which is why no colour() list
// stands in front of them in the expected output.
const std::vector<Cmd> kMode7 = {kSync, {0xFC313262u, 0x5566DB6Du}, {0xFA000100u, 0xFFFF00FFu},
                                 {0xFB000000u, 0xFF000000u}, {0xB900031Du, 0x00504240u}, {0xB9000002u, 0}};
const std::vector<Cmd> kMode16 = {kSync, {0xFC313262u, 0x5566DB6Du}, {0xFA000100u, 0x404040FFu},
                                  {0xFB000000u, 0}, {0xB900031Du, 0x0F0A4000u}, {0xB9000002u, 1},
                                  {0xF9000000u, 1}};

// Common image 16 wide (15 drawn) and 8 rows: W8 16, n = 64.
const std::vector<Cmd> kCommonLoad = {
    {0x06000000u, 0x80047D30u}, {0xF5700000u, 0x00080200u}, {0xF5680400u, 0x01080200u},
    {0xF2000000u, 0x0103C01Cu}, {0xE6000000u, 0},           {0xFD900000u, kCommonPixels & 0x1FFFFFFFu},
    {0xF3000000u, 0x0003F000u}};

// The argument is a case from 0 to 4, not the record's colour value; it indexes both tables
// without a check.
std::vector<Cmd> colour(uint32_t c) {
    static const uint32_t prim[5] = {0xC0FFC0FFu, 0xFFC0C0FFu, 0xC0C0FFFFu, 0xFFFFC0FFu, 0xFFFFFFFFu};
    static const uint32_t env[5] = {0x00FF00FFu, 0xFF0000FFu, 0x0000FFFFu, 0xFFFF00FFu, 0x00FFFFFFu};
    return {kSync, {0xFA000100u, prim[c]}, {0xFB000000u, env[c]}};
}

// A rectangle as the screen and texture coordinates give it: corner (x0, y0) in 1/4096
// pixel, the image drawn wd x hd texels at s/4096 pixel per texel.
std::vector<Cmd> rect(uint32_t tile, int64_t x0, int64_t y0, int64_t s, int64_t wd, int64_t hd) {
    // Screen coordinates have two fraction bits, so 1/4096 pixel is divided by 1024. With x0 =
    // 0x10000 (pixel 16) the result is 0x40; 15 texels at s = 3072 end at 111616 / 1024 = 109,
    // which is pixel 27.25.
    auto q = [](int64_t v) { return static_cast<uint32_t>((v / 1024) & 0xFFF); };  // 10.2, v >= 0
    const double frac = y0 / 4096.0 - std::floor(y0 / 4096.0);
    // The first texture row is moved by the part of a pixel that y0 lies below its line: a whole
    // y0 gives 32, and y0 = 0xEFFFF, at 4095/4096 of a pixel, gives 0.
    const uint32_t t = static_cast<uint32_t>(std::trunc(32.0 - 32.0 * frac));
    // The step is in 1/1024 texel per pixel, the inverse of s: 3072 gives 4194304 / 3072 = 1365,
    // about 1.33 texels a pixel. Both axes share it.
    const uint32_t d = static_cast<uint32_t>(0x400000 / s);
    return {{0xE4000000u | q(x0 + wd * s) << 12 | q(y0 + hd * s), tile << 24 | q(x0) << 12 | q(y0)},
            {0xB3000000u, t},
            {0xB2000000u, d << 16 | d}};
}

std::vector<Cmd> cat(std::initializer_list<std::vector<Cmd>> parts) {
    std::vector<Cmd> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The defaults describe a visible kind 1 effect at full size, so a test names only the fields it
// varies. Its size factor is 3 x 4096 / 4 = 3072, the s in most expected rectangles; kinds 3, 7
// and 16 use the nearness itself.
struct Effect {
    uint32_t kind = 1;
    // Kind 3 reads it as a player, 0 or 1; kinds 1 and 8 read it as a size, where 8 is the full
    // one.
    uint32_t byte1 = 8;       // owner or eighths
    int32_t x = 0x10000;      // the corner's x with a zero origin
    uint32_t nearness = 4096; // p
    int32_t height = 0x8000;  // the corner's y with a zero origin
    uint32_t colour = 0;
};

class EffectListTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Anchored at the bottom row: the corner lies at the effect's height.
        plant_image(10, 0, kCommonPixels, 0, 8, 15, 8, 16);
        w32(kNearnessOfFighter1, 1000);  // every effect below is nearer: pass 0 draws it
        // The scene point carries the effect's values: s1 = x, s2 = height, s3 = depth.
        fakes.add(kPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::swc1(rd, ctx->a3, static_cast<float>(static_cast<int32_t>(ctx->a0)));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 16), static_cast<float>(static_cast<int32_t>(ctx->a2)));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 20), static_cast<float>(static_cast<int32_t>(ctx->a1)));
        });
        // p = the depth; the screen position 16 times x and height (1/65536 pixel).
        fakes.add(kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
            const float depth = std::bit_cast<float>(static_cast<uint32_t>(ctx->a2));
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(static_cast<int64_t>(depth)));
        });
        fakes.add(kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(dedara::trunc_w_s(dedara::fpr_s(ctx, 12))) * 16u);
            dedara::sw(rd, dedara::lw(rd, ctx->sp + 16),
                       static_cast<uint32_t>(dedara::trunc_w_s(dedara::fpr_s(ctx, 14))) * 16u);
        });
        // The kind byte and the word at sp + 16 are noted during the call, since memory may hold
        // something else once the drawing has gone on. Storing a0 as the slot index lets a test
        // see which slot was selected last.
        fakes.add(kLookup, [this](uint8_t* rd, DedaraContext* ctx) {
            lookup_kinds.push_back(dedara::lbu(rd, static_cast<int32_t>(kSpriteKindByte)));
            lookup_stack_words.push_back(dedara::lwu(rd, ctx->sp + 16));
            dedara::sw(rd, static_cast<int32_t>(dr::kImageSlotIndex), static_cast<uint32_t>(ctx->a0));
        });
    }

    // The origin moves the corner: x0 = x - s * ox and y0 = height - s * rows + s * oy. With ox =
    // 0 and oy = rows both shifts vanish, so the corner is the effect's own position at any size.
    // One of colours and pixels is given and the other is 0.
    void plant_image(uint32_t slot, uint32_t colours, uint32_t pixels, int32_t ox, int32_t oy, uint32_t drawn,
                     uint32_t rows, uint32_t row_length) {
        const uint32_t e = dr::kSegmentEntry + 28 * slot;
        w32(e, colours);
        w32(e + 4, pixels);
        // Origins may be negative; the cast keeps the low 16 bits, so -3 is stored as 0xFFFD.
        w16(e + 8, static_cast<uint32_t>(ox));
        w16(e + 10, static_cast<uint32_t>(oy));
        w16(e + 12, drawn);
        w16(e + 14, rows);
        w16(e + 16, row_length);
    }
    // Character 2 for player 1 and character 7 for player 2 (slot 23), each image 16 x 8
    // anchored at its bottom row.
    void plant_characters() {
        // One byte per player holds the character. Character 2 uses slot 28 for either player, but
        // character 7 uses slot 22 for player 1 and 23 for player 2.
        w8(kMatch, 2);
        w8(kMatch + 1, 7);
        plant_image(28, kChar2Colours, 0, 0, 8, 14, 8, 16);
        plant_image(23, 0, kChar7Pixels, 0, 8, 13, 8, 16);
    }
    // Writes the named fields alone and leaves the rest of the 28-byte record as it was. Adding at
    // an index already in use replaces that effect, while effects at other indices stay in the
    // list for the next run.
    void add(uint32_t i, const Effect& e) {
        const uint32_t a = fr::kEffectList + 28 * i;
        w8(a, e.kind);
        w8(a + 1, e.byte1);
        w32(a + 4, static_cast<uint32_t>(e.x));
        w32(a + 8, e.nearness);
        w32(a + 12, static_cast<uint32_t>(e.height));
        w8(a + 24, e.colour);
    }

    // Runs the main entry; the list it appended.
    std::vector<Cmd> run(uint32_t pass, uint32_t at = 0) {
        // Zero stands for the start of parity 0's buffer; any other value is taken as an address.
        if (at == 0) at = buffer_start(0);
        auto ctx = context();
        ctx.arg(0, at).arg(1, pass).ra(0x80010CA0u);
        // The stack below the caller is overwritten first, so a frame word that the routine reads
        // before setting it does not come from an earlier run.
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        effect_list_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80010CA0u);
        // Kept in a member because the returned list alone does not tell where it ended; the
        // buffer tests compare this position.
        end = static_cast<uint32_t>(ctx->v0);
        return read(at, end);
    }
    std::vector<Cmd> read(uint32_t from, uint32_t to) const {
        std::vector<Cmd> out;
        for (uint32_t a = from; a < to; a += 8) out.push_back({r32(a), r32(a + 4)});
        return out;
    }
    // The commands after the common image's load and before the two end commands.
    std::vector<Cmd> body(const std::vector<Cmd>& list, std::size_t start = 7) const {
        // The start is 7 times the number of images loaded: 7 for the common one, 14 with the
        // scene's, 21 with both characters'. A list too short for loads and end gives an empty
        // body, which fails the comparison instead of crossing the iterators.
        if (list.size() < start + 2) return {};
        return std::vector<Cmd>(list.begin() + static_cast<std::ptrdiff_t>(start), list.end() - 2);
    }
    // Keeps the 0xE4 command with tile and corners and drops the two words of texture start and
    // step behind it. A wrong size still shows, since the lower right corner depends on it.
    static std::vector<Cmd> rects_only(const std::vector<Cmd>& list) {
        std::vector<Cmd> out;
        for (const Cmd& c : list)
            if ((c.w0 >> 24) == 0xE4) out.push_back(c);
        return out;
    }

    uint32_t end = 0;
    // Both grow in call order over all runs of a test and are not cleared between them.
    std::vector<uint32_t> lookup_kinds, lookup_stack_words;
};

// --- Start and end ----------------------------------------------------------------------------

TEST_F(EffectListTest, FreeRecordsOrAnOtherPassGiveOnlyTheLoadsAndTheEnd) {
    const std::vector<Cmd> bare = cat({kCommonLoad, kEnd});
    EXPECT_EQ(run(0), bare);
    EXPECT_EQ(run(1), bare);
    EXPECT_EQ(r32(dr::kImageSlotIndex), 10u);
    // A live effect that either pass would draw: with a low byte of 2 the loop draws nothing.
    add(0, {.nearness = 4000});
    // Both effects are nearer than fighter 1's 1000, so pass 0 would draw them; the pass values
    // that follow have a low byte that is neither 0 nor 1.
    add(1, {.nearness = 6000});
    EXPECT_EQ(run(0x102), bare);
    EXPECT_EQ(run(0xFF), bare);
    EXPECT_EQ(end, buffer_start(0) + 8 * bare.size());
}

TEST_F(EffectListTest, LoadsTheMatchImagesAfterTheirLookups) {
    plant_characters();
    // Swaps the characters that plant_characters() set, so character 7 moves to slot 22, which is
    // planted below.
    w8(kMatch, 7);  // player 1 plays character 7 (slot 22), player 2 character 2
    w8(kMatch + 1, 2);
    // Character 2: 20 x 10 texels of 16 bits. Character 7: 9 x 5 (odd width). Scene 7:
    // 64 x 80, more than one load block holds.
    plant_image(28, kChar2Colours, 0, 0, 0, 20, 10, 20);
    plant_image(22, 0, kChar7Pixels, 0, 0, 9, 5, 9);
    plant_image(32, 0, kScene7Pixels, 0, 0, 60, 80, 64);
    w8(kScene, 7);
    w32(kPhaseA, 13);
    w8(kPhaseB, 3);
    const auto list = run(0);

    const auto lookups = fakes.calls_to(kLookup);
    ASSERT_EQ(lookups.size(), 3u);
    struct Args {
        int64_t a0, a1, a2, a3;
    };
    // Character 2 is looked up first although player 2 plays it, so the order follows the images
    // and not the players. The third values, 13, 4 and 3, come from the two phase words planted
    // above.
    const Args want[3] = {{28, 150, 13, 1}, {22, 166, 4, 0}, {32, 200, 3, 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lookups[i].a0, want[i].a0);
        EXPECT_EQ(lookups[i].a1, want[i].a1);
        EXPECT_EQ(lookups[i].a2, want[i].a2);
        EXPECT_EQ(lookups[i].a3, want[i].a3);
        EXPECT_EQ(lookup_stack_words[i], 0u);
    }
    EXPECT_EQ(lookup_kinds, (std::vector<uint32_t>{11, 6, 0}));
    EXPECT_EQ(r32(dr::kImageSlotIndex), 32u);  // the last lookup's slot: no effect got further

    // The row length is rounded up to a multiple of 8, so 20 counts as 24. The block load is 24 x
    // 10 = 240 units of 16 bits, written as the last index 0xEF, and the tile ends at column 23
    // and row 9, times four: 0x5C and 0x24.
    const std::vector<Cmd> char2 = {{0xF5100018u, 0x02080200u}, {0xF5100A18u, 0x03080200u},
                                    {0xF2000000u, 0x0305C024u}, {0xE6000000u, 0},
                                    kSync,                      {0xFD100000u, kChar2Colours & 0x1FFFFFFFu},
                                    {0xF3000000u, 0x020EF000u}};
    // Texels are 8 bits here: 9 rounds up to 16, and 16 x 5 = 80 bytes are 40 units, last index
    // 0x27.
    const std::vector<Cmd> char7 = {{0xF5900054u, 0x04080200u}, {0xF5880454u, 0x05080200u},
                                    {0xF2000000u, 0x0503C010u}, {0xE6000000u, 0},
                                    kSync,                      {0xFD900000u, kChar7Pixels & 0x1FFFFFFFu},
                                    {0xF3000000u, 0x04027000u}};
    // 64 x 80 bytes would be 2560 units, but the load stops at the last index 0x7FF, which is 2048
    // units. The tile size still names all 80 rows: 79 x 4 = 0x13C.
    const std::vector<Cmd> scene7 = {{0xF59000EAu, 0x06080200u}, {0xF58810EAu, 0x07080200u},
                                     {0xF2000000u, 0x070FC13Cu}, {0xE6000000u, 0},
                                     kSync,                      {0xFD900000u, kScene7Pixels & 0x1FFFFFFFu},
                                     {0xF3000000u, 0x067FF000u}};
    EXPECT_EQ(list, cat({kCommonLoad, char2, char7, scene7, kEnd}));
}

TEST_F(EffectListTest, WithTheSecondBankLoadedTheCharacterImagesLoadWithoutLookups) {
    plant_characters();
    // The flag drops the lookups but not the loads: both images come straight from the planted
    // entries.
    w8(kBankFlag, 1);
    const auto list = run(0);
    EXPECT_EQ(fakes.count(kLookup), 0u);
    ASSERT_EQ(list.size(), 7u + 7u + 7u + 2u);
    // Each load is seven commands with the texture image at index 5, so character 2's address is
    // at 7 + 5 and character 7's at 14 + 5.
    EXPECT_EQ(list[7 + 5], (Cmd{0xFD100000u, kChar2Colours & 0x1FFFFFFFu}));
    EXPECT_EQ(list[14 + 5], (Cmd{0xFD900000u, kChar7Pixels & 0x1FFFFFFFu}));  // slot 23: player 2's
}

// --- The walk ---------------------------------------------------------------------------------

TEST_F(EffectListTest, AnEffectAsNearAsFighter1IsDrawnAfterTheSpriteObjects) {
    // Equal nearness belongs to pass 0: of 4999, 5000 and 5001 against 5000, pass 1 draws the
    // first and pass 0 the other two. Each effect therefore appears in exactly one pass.
    w32(kNearnessOfFighter1, 5000);
    add(0, {.x = 0x10000, .nearness = 4999});
    add(1, {.x = 0x20000, .nearness = 5000});
    add(2, {.x = 0x30000, .nearness = 5001});
    // Bits 12 to 23 of the second word are the left edge in quarter pixels, so x = 0x10000 reads
    // as 0x40 and tells the three effects apart.
    auto xl_of = [](const Cmd& c) { return (c.w1 >> 12) & 0xFFF; };
    const auto behind = rects_only(run(1));  // the farther ones
    ASSERT_EQ(behind.size(), 1u);
    EXPECT_EQ(xl_of(behind[0]), 0x40u);
    const auto in_front = rects_only(run(0));
    ASSERT_EQ(in_front.size(), 2u);
    EXPECT_EQ(xl_of(in_front[0]), 0x80u);
    EXPECT_EQ(xl_of(in_front[1]), 0xC0u);
}

TEST_F(EffectListTest, ColourValuesPickTheirCase) {
    struct Row {
        uint32_t value, c;
    };
    // Cases are ten values wide, with both ends of each range tried; from 40 on, all tried values
    // up to 255 stay in case 4.
    for (const Row& row : {Row{0, 0}, Row{9, 0}, Row{10, 1}, Row{19, 1}, Row{20, 2}, Row{29, 2}, Row{30, 3},
                           Row{39, 3}, Row{40, 4}, Row{49, 4}, Row{50, 4}, Row{255, 4}}) {
        SCOPED_TRACE(row.value);
        add(0, {.colour = row.value});
        const auto list = run(0);
        EXPECT_EQ(body(list), cat({colour(row.c), kMode1, rect(1, 0x10000, 0x8000, 3072, 15, 8)}));
    }
}

TEST_F(EffectListTest, RunsOfLikeEffectsShareTheirCommandsButValue55RepeatsItsColour) {
    add(0, {.x = 0x10000, .colour = 12});
    // 12 and 17 are different values of the same case, so the second effect adds nothing but its
    // rectangle.
    add(1, {.x = 0x20000, .colour = 17});
    EXPECT_EQ(body(run(0)), cat({colour(1), kMode1, rect(1, 0x10000, 0x8000, 3072, 15, 8),
                                 rect(1, 0x20000, 0x8000, 3072, 15, 8)}));
    add(0, {.x = 0x10000, .colour = 55});
    add(1, {.x = 0x20000, .colour = 55});
    // The colour commands come again for the second effect while kMode1 does not, so colour and
    // mode are tracked apart.
    EXPECT_EQ(body(run(0)), cat({colour(4), kMode1, rect(1, 0x10000, 0x8000, 3072, 15, 8), colour(4),
                                 rect(1, 0x20000, 0x8000, 3072, 15, 8)}));
}

TEST_F(EffectListTest, Kind8AfterKind3SetsItsColourAndTheCommonMode) {
    plant_characters();
    add(0, {.kind = 3, .byte1 = 0, .x = 0x10000});
    add(1, {.kind = 8, .byte1 = 8, .x = 0x20000});
    add(2, {.kind = 8, .byte1 = 8, .x = 0x30000});
    const auto list = run(0);
    // These are the colours of case 3, although the records hold colour 0: kind 8 does not take
    // its colour from the record. The second kind 8 effect shares both colour and mode.
    const std::vector<Cmd> kind8_colour = {kSync, {0xFA000100u, 0xFFFFC0FFu}, {0xFB000000u, 0xFFFF00FFu}};
    EXPECT_EQ(body(list, 21), cat({kMode3, rect(3, 0x10000, 0x8000, 4096, 14, 8), kind8_colour, kMode1,
                                   rect(1, 0x20000, 0x8000, 3072, 15, 8), rect(1, 0x30000, 0x8000, 3072, 15, 8)}));
}

TEST_F(EffectListTest, HiddenAndSkippedKindsStillSetTheirModeButDrawNothing) {
    plant_characters();
    struct Row {
        const char* name;
        uint32_t level, bank;
        Effect effect;
        std::vector<Cmd> mode;
        uint32_t slot;
        bool drawn;
    };
    const Row rows[] = {
        {"kind 3 of the fading player", 49, 0, {.kind = 3, .byte1 = 1}, kMode3, 28, false},
        {"kind 3 of the fading player below 49", 48, 0, {.kind = 3, .byte1 = 1}, kMode3, 28, true},
        {"kind 3 of the other player", 60, 0, {.kind = 3, .byte1 = 0}, kMode3, 28, true},
        {"kind 3 with the second bank", 0, 1, {.kind = 3, .byte1 = 0}, kMode3, 28, false},
        {"kind 16 with the second bank", 0, 1, {.kind = 16}, kMode16, 23, false},
        {"kind 16", 0, 0, {.kind = 16}, kMode16, 23, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The hitter is counted from 1 and a kind 3 effect's owner from 0, so 2 here matches byte1
        // = 1. That owner's effect vanishes at level 49 and is still drawn at 48, while owner 0's
        // is drawn even at 60.
        w8(fr::kLastHitter, 2);
        w8(fr::kLastHitterChangeMark, row.level);
        w8(kBankFlag, row.bank);
        add(0, row.effect);
        const auto list = body(run(0), 21);
        // Must hold before the next line, which copies that many commands from the front of the
        // list.
        ASSERT_GE(list.size(), row.mode.size());
        EXPECT_EQ(std::vector<Cmd>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(row.mode.size())),
                  row.mode);
        EXPECT_EQ(rects_only(list).size(), row.drawn ? 1u : 0u);
        // The slot is selected even for an effect that is then not drawn.
        EXPECT_EQ(r32(dr::kImageSlotIndex), row.slot);
    }
}

TEST_F(EffectListTest, KindsWhoseImageThisCallDidNotLoadAreNotDrawn) {
    // No player plays character 2 or 7 and the scene is not 7: only the common image loads.
    struct Row {
        uint32_t kind;
        std::vector<Cmd> mode;
        uint32_t slot;
    };
    for (const Row& row : {Row{3, kMode3, 28}, Row{16, kMode16, 22}, Row{7, kMode7, 32}}) {
        SCOPED_TRACE(row.kind);
        // The effect leaves its mode in the list but no rectangle. The kind 1 effect behind it
        // then has to set its own colour and mode again, which shows that the walk goes on with
        // the right state.
        add(0, {.kind = row.kind});
        add(1, {.kind = 1, .x = 0x20000});
        EXPECT_EQ(body(run(0)), cat({row.mode, colour(0), kMode1, rect(1, 0x20000, 0x8000, 3072, 15, 8)}));
        EXPECT_EQ(r32(dr::kImageSlotIndex), 10u);
    }
}

TEST_F(EffectListTest, CornersOnTheScreensEdgesAreNotDrawn) {
    struct Row {
        int32_t x0, y0;
        bool drawn;
    };
    // The corner must lie strictly inside the screen: 0x140000 / 4096 is 320 pixels and 0xF0000 /
    // 4096 is 240. Zero and the limits themselves are refused, while one unit inside, 1/4096
    // pixel, is enough.
    for (const Row& row : {Row{0, 0x8000, false}, Row{1, 0x8000, true}, Row{-5, 0x8000, false},
                           Row{0x13FFFF, 0x8000, true}, Row{0x140000, 0x8000, false}, Row{0x10000, 0, false},
                           Row{0x10000, 1, true}, Row{0x10000, -5, false}, Row{0x10000, 0xEFFFF, true},
                           Row{0x10000, 0xF0000, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << row.x0 << " " << row.y0);
        add(0, {.x = row.x0, .height = row.y0});
        const auto list = body(run(0));
        if (row.drawn) {
            EXPECT_EQ(list, cat({colour(0), kMode1, rect(1, row.x0, row.y0, 3072, 15, 8)}));
        } else {
            // The colour and mode are written before the corner is tested, so a refused effect
            // still changes them.
            EXPECT_EQ(list, cat({colour(0), kMode1}));
        }
    }
    // x0 = 1 draws from column 0; y0 = 0xEFFFF from row 0x3BF.
    add(0, {.x = 1, .height = 0xEFFFF});
    const auto r = rects_only(run(0));
    ASSERT_EQ(r.size(), 1u);
    // 0xEFFFF / 1024 is just under 960 and is cut to 959 = 0x3BF; the leading 1 is the tile.
    EXPECT_EQ(r[0].w1, 0x01000000u | 0x3BFu);
}

TEST_F(EffectListTest, ASmallSizeFactorPlacesTheCornerButSizesWith700) {
    // An origin off the anchor makes the corner depend on the size factor; with the usual one the
    // two factors could not be told apart.
    plant_image(10, 0, kCommonPixels, 2, 1, 15, 8, 16);
    w32(kNearnessOfFighter1, 600);
    add(0, {.x = 0x20000, .nearness = 667, .height = 0x20000});  // s = 3 x 667 / 4 = 500
    // With 500 the corner lies 1000 units left and 3500 up; with 700 it would be 1400 and 4900.
    const int64_t x0 = 0x20000 - 500 * 2, y0 = 0x20000 - 500 * 8 + 500 * 1;
    const auto list = body(run(0));
    EXPECT_EQ(list, cat({colour(0), kMode1, rect(1, x0, y0, 700, 15, 8)}));
    // A literal, so it does not lean on rect(): 4194304 / 700 is 5991.86, cut to 5991.
    EXPECT_EQ(list.back(), (Cmd{0xB2000000u, 5991u << 16 | 5991u}));
}

TEST_F(EffectListTest, EighthsAndTheDoubledSize) {
    plant_characters();
    struct Row {
        const char* name;
        Effect effect;
        uint32_t sequence;
        uint32_t tile;
        int64_t s, wd;
    };
    // Four eighths of 3072 are 1536 and two are 768, while a count of 200 gives no more than 8
    // does. Doubling comes on top: four eighths doubled are 3072 again, and kind 16 goes from 4096
    // to 8192.
    const Row rows[] = {
        {"kind 1 in four eighths", {.kind = 1, .byte1 = 4}, 0, 1, 1536, 15},
        {"kind 1 in eight eighths", {.kind = 1, .byte1 = 8}, 0, 1, 3072, 15},
        {"kind 1 at 200", {.kind = 1, .byte1 = 200}, 0, 1, 3072, 15},
        {"kind 8 in two eighths", {.kind = 8, .byte1 = 2}, 0, 1, 768, 15},
        {"kind 2 ignores its byte", {.kind = 2, .byte1 = 4}, 0, 1, 3072, 15},
        {"kind 1 doubled", {.kind = 1, .byte1 = 8}, 1, 1, 6144, 15},
        {"kind 1 in four eighths doubled", {.kind = 1, .byte1 = 4}, 0x100, 1, 3072, 15},
        {"kind 16 doubled", {.kind = 16}, 1, 5, 8192, 13},
        {"kind 3 never doubled", {.kind = 3, .byte1 = 0}, 1, 3, 4096, 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The value 0x100 has a zero low byte and still doubles the size, so the whole halfword
        // has to be tested.
        w16(fr::kSequenceCount, row.sequence);
        add(0, row.effect);
        EXPECT_EQ(rects_only(run(0)), rects_only(rect(row.tile, 0x10000, 0x8000, row.s, row.wd, 8)));
    }
}

TEST_F(EffectListTest, TheScene7ImageDrawsKind7) {
    w8(kScene, 7);
    // No character image is loaded here, so the scene's load comes right after the common one and
    // the body starts at 14. The rectangle uses tile 7, the draw tile of that load.
    plant_image(32, 0, kScene7Pixels, 0, 8, 11, 8, 16);
    add(0, {.kind = 7, .nearness = 6000});
    const auto list = run(0);
    EXPECT_EQ(body(list, 14), cat({kMode7, rect(7, 0x10000, 0x8000, 6000, 11, 8)}));
    EXPECT_EQ(r32(dr::kImageSlotIndex), 32u);
}

// --- Entries -----------------------------------------------------------------------------------

dedara::Func* entry_at(uint32_t vram) {
    // A linear search by address; an address nobody registered gives null, which the next test
    // reports as a failure.
    for (const auto& f : dedara::registered_functions())
        if (f.vram == vram) return f.func;
    return nullptr;
}

TEST_F(EffectListTest, EveryEntryIsRegistered) {
    for (uint32_t vram : {0x80026B98u, 0x800272F0u, 0x80027478u, 0x800274C4u, 0x80027510u, 0x80027558u, 0x800275A0u,
                          0x80027618u, 0x800276E4u, 0x800277A8u, 0x8002785Cu}) {
        EXPECT_NE(entry_at(vram), nullptr) << std::hex << vram;
    }
}

// The frame as the main entry leaves it at the loop head of effect `i`, the commands so far
// in place.
class EffectListEntryTest : public EffectListTest {
protected:
    // Builds by hand what the code before the loop would have stored, so an entry in the middle
    // can be called directly. Mode 0 and colour -1 match no effect used here, so the first one
    // drawn writes both; the position is where its commands go.
    testkit::ContextBuilder walk_state(uint32_t i, uint32_t position, uint32_t mode, int32_t colour_index) {
        auto ctx = context();
        ctx->sp = static_cast<int32_t>(kFrameSp);
        // The epilogue takes the return address from this word and not from the register, and
        // expect_epilogue() looks for the same value.
        w32(kFrameSp + ef::kSaveRa, 0x80010CA0u);
        w32(kFrameSp + ef::kPosition, position);
        w32(kFrameSp + ef::kPass, 0);
        w32(kFrameSp + ef::kMode, mode);
        w32(kFrameSp + ef::kColour, static_cast<uint32_t>(colour_index));
        w32(kFrameSp + ef::kChar7Slot, 22);
        // With 1 here a kind 3 effect gets its mode but no rectangle, as when its image was not
        // loaded.
        w32(kFrameSp + ef::kLoaded, 1);
        w32(kFrameSp + ef::kImageSizes, 15);
        w32(kFrameSp + ef::kImageSizes + 4, 8);
        w32(kFrameSp + ef::kEntry, fr::kEffectList + 28 * i);
        return ctx;
    }
    void expect_epilogue(DedaraContext* ctx) {
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80010CA0u);
    }
};

TEST_F(EffectListEntryTest, TheLoopHeadGivesTheMainEntrysWalk) {
    add(3, {.x = 0x10000, .colour = 25});
    // The wide gap between records 3 and 150 makes the walk pass over free ones.
    add(150, {.x = 0x20000, .colour = 25});
    const auto whole = run(0);
    // The walk writes no image loads, so the first seven commands are dropped; the two end
    // commands belong to it and stay.
    const std::vector<Cmd> walk(whole.begin() + 7, whole.end());

    // Far behind the first run's commands, so the comparison cannot read those by mistake.
    const uint32_t at = buffer_start(0) + 0x4000;
    auto ctx = walk_state(0, at, 0, -1);
    func_800272F0(rdram_, ctx);
    EXPECT_EQ(read(at, static_cast<uint32_t>(ctx->v0)), walk);
    expect_epilogue(ctx);
}

TEST_F(EffectListEntryTest, ColourAndKindEntriesFinishTheirEffectAndRunTheRestThroughTheLoopHead) {
    add(5, {.x = 0x10000, .colour = 0});
    add(9, {.x = 0x20000, .colour = 0});
    const uint32_t at = buffer_start(0) + 0x4000;
    struct Row {
        uint32_t entry;
        std::vector<Cmd> want;
    };
    // The first entry writes the colour of case 2 whatever the record says, the second starts
    // after the colour, and the third is the kind 3 branch. Effect 9 then writes colour(0) in each
    // row, but kMode1 only where it is not yet in force.
    const Row rows[] = {
        {0x80027510u, cat({colour(2), kMode1, rect(1, 0x10000, 0x8000, 3072, 15, 8), colour(0),
                           rect(1, 0x20000, 0x8000, 3072, 15, 8), kEnd})},
        {0x8002785Cu, cat({kMode1, rect(1, 0x10000, 0x8000, 3072, 15, 8), colour(0),
                           rect(1, 0x20000, 0x8000, 3072, 15, 8), kEnd})},
        {0x80027618u, cat({kMode3, colour(0), kMode1, rect(1, 0x20000, 0x8000, 3072, 15, 8), kEnd})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.entry);
        // The count of scene points below must cover this row alone.
        fakes.clear_calls();
        auto ctx = walk_state(5, at, 0, -1);
        // The effect's scene point and nearness, as the loop head left them.
        wf(kFrameSp + ef::kScenePoint, 65536.0f);
        wf(kFrameSp + ef::kScenePoint + 4, 32768.0f);
        wf(kFrameSp + ef::kScenePoint + 8, 4096.0f);
        w32(kFrameSp + ef::kNearness, 4096);
        entry_at(row.entry)(rdram_, ctx);
        EXPECT_EQ(read(at, static_cast<uint32_t>(ctx->v0)), row.want);
        const auto later = fakes.calls_to(kPointToScene);
        ASSERT_EQ(later.size(), 1u);  // effect 9, reached through the loop head's entry
        EXPECT_EQ(later[0].depth, 2u);
        expect_epilogue(ctx);
    }
}

// --- The buffer, a saved state, odd lists ------------------------------------------------------

TEST_F(EffectListTest, AWritePositionNearTheBuffersEndWritesNothingBehindIt) {
    // Fills all 200 records; the x values run from pixel 1 to pixel 60, so every corner is on the
    // screen.
    for (uint32_t i = 0; i < 200; ++i) add(i, {.x = static_cast<int32_t>(0x1000 + 0x1000 * (i % 60)), .colour = i});
    const auto whole = run(0);
    const uint32_t length = static_cast<uint32_t>(8 * whole.size());
    // The bound is 2030 commands: four image loads of 7, two at the end, and 10 for each of 200
    // effects. Ten is colour 3, mode 4 and rectangle 3, or kind 16's mode of 7 and rectangle 3.
    EXPECT_LE(length, 16240u);

    const uint32_t buffer_end = buffer_start(0) + kBufferSize;
    // Leaves room for two commands. The guard behind it is 0x4000 = 16384 bytes, more than the
    // longest list of 16240.
    const uint32_t at = buffer_end - 16;
    for (uint32_t a = buffer_end; a < buffer_end + 0x4000; a += 4) w32(a, 0xA5A5A5A5u);
    run(0, at);
    // The position moves on by the full length although just the first two commands were stored,
    // so the returned value may lie outside the buffer.
    EXPECT_EQ(end, at + length);
    EXPECT_EQ(read(at, at + 16), std::vector<Cmd>(whole.begin(), whole.begin() + 2));
    for (uint32_t a = buffer_end; a < buffer_end + 0x4000; a += 4) ASSERT_EQ(r32(a), 0xA5A5A5A5u) << std::hex << a;
}

TEST_F(EffectListTest, AStateSavedAtABlockingLookupResumesToTheSameList) {
    plant_characters();
    add(0, {.kind = 3, .byte1 = 0});
    add(1, {.kind = 16, .x = 0x20000});
    add(2, {.kind = 1, .x = 0x30000});
    // The list of an undisturbed run, taken first with the plain lookup fake.
    const auto whole = run(0);

    // Both characters are looked up and the scene is not 7, so there are two lookups, and each is
    // the blocking one in turn.
    for (uint32_t blocked = 0; blocked < 2; ++blocked) {
        SCOPED_TRACE(blocked);
        // Clears the commands of the run before, which would otherwise satisfy the comparison.
        for (uint32_t a = 0; a < kBufferSize; a += 4) w32(buffer_start(0) + a, 0);
        std::optional<testkit::ThreadSnapshot> saved;
        uint32_t seen = 0;
        fakes.add(kLookup, [&](uint8_t* rd, DedaraContext* ctx) {
            // The first match saves the thread and leaves by exception, as a blocked thread would;
            // once a state is saved, every call acts as the plain fake.
            if (!saved && seen++ == blocked) {
                saved = testkit::capture_thread(ctx);
                throw testkit::ThreadAbandoned{};
            }
            dedara::sw(rd, static_cast<int32_t>(dr::kImageSlotIndex), static_cast<uint32_t>(ctx->a0));
        });
        auto ctx = context();
        ctx.arg(0, buffer_start(0)).arg(1, 0).ra(0x80010CA0u);
        EXPECT_THROW(effect_list_draw(rdram_, ctx), testkit::ThreadAbandoned);
        ASSERT_TRUE(saved.has_value());
        testkit::resume_thread(rdram_, *saved, &effect_list_draw);
        EXPECT_EQ(read(buffer_start(0), static_cast<uint32_t>(saved->ctx.v0)), whole);
        EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kTestStack);
        // No call level may remain waiting to be resumed, or the next test on this thread would
        // start from it.
        EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
    }
}

TEST_F(EffectListTest, SeededOddListsStayWithinTheirBoundAndTheBuffer) {
    std::mt19937 rng(0x5EED);
    plant_characters();
    w8(kScene, 7);
    // Extreme sizes: a negative origin, 30000 rows and a row length of 0x7FFF, to try the load and
    // corner arithmetic far from ordinary images.
    plant_image(32, 0, kScene7Pixels, -3, 70, 600, 30000, 0x7FFF);
    const uint32_t buffer_end = buffer_start(0) + kBufferSize;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t i = 0; i < 200; ++i) {
            const uint32_t a = fr::kEffectList + 28 * i;
            // Whole records are random, including kinds, owners and colours no other test uses;
            // about a quarter are then freed.
            for (uint32_t k = 0; k < 28; k += 4) w32(a + k, static_cast<uint32_t>(rng()));
            if (rng() % 4 == 0) w8(a, 0);
        }
        w32(kNearnessOfFighter1, static_cast<uint32_t>(rng()));
        w16(fr::kSequenceCount, rng() % 2);
        w8(kBankFlag, rng() % 2);
        w32(buffer_end, 0xA5A5A5A5u);
        // The buffer holds 29600 / 8 = 3700 commands, so the start may be any slot up to the last,
        // and many lists run over the end.
        const uint32_t at = buffer_start(0) + 8 * (rng() % 3700);
        run(rng() % 2, at);
        // The returned position counts commands that did not fit too, so the bound holds for the
        // full list wherever it starts.
        EXPECT_LE(end - at, 16240u);
        EXPECT_EQ(r32(buffer_end), 0xA5A5A5A5u);
        EXPECT_EQ((end - at) % 8, 0u);
    }
}

}  // namespace
