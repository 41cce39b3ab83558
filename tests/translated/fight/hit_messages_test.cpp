// Hit-count messages run by the end-of-frame step: countdown, voice, and the glyph
// records of the numbers, icons and letters, on either side.
#include <string>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kEndOfFrameStep = 0x801AEC58u;
constexpr uint32_t kLeft = 0, kRight = 1;

// One eight-byte record of the glyph list, as glyphs() reads it back. x2 is the horizontal
// position in 256ths of a pixel, halved to fit sixteen bits: pixel 262 is 0x10600, which needs
// seventeen bits, and is stored as 0x8300. y is in 256ths of a pixel and not halved. Scale 0x1000
// is natural size.
struct Glyph {
    uint32_t image, scale, x2, y;
    bool operator==(const Glyph&) const = default;
};
// GoogleTest prints failing glyphs through this operator, so mismatches show up as hex fields
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Glyph& g) {
    return os << std::hex << "{" << g.image << ", " << g.scale << ", " << g.x2 << ", " << g.y << "}";
}

// Plants small, regular tables in game memory so that each expected glyph can be worked out by
// hand. A test normally calls start() to place a message at a chosen age, step() to run one frame,
// then glyphs() or voices() to read the result.
class HitMessageTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(callee::kSoundQueuePush);
        fakes_.add(callee::kFightSoundRequest);
        // Record k: voice, timing offset, x in pixels, word.
        plant_record(0, 7, 0, 100, "abc ");
        plant_record(1, 8, 6, 110, "de ");
        plant_record(2, 0, 0, 100, "abc ");
        plant_record(9, 0, 0, 100, " ");
        plant_record(11, 9, 0, 90, "zz ");
        // Pairs of start age and settle age, one pair per letter. Record 0 begins at offset 0, so
        // its letters run 0 to 10, 5 to 15 and 20 to 20; record 1 begins at offset 6 and gets 0 to
        // 10 and 2 to 12.
        const uint8_t timing[] = {0, 10, 5, 15, 20, 20, 0, 10, 2, 12};
        for (uint32_t i = 0; i < sizeof timing; ++i) w8(kLetterTimingTable + i, timing[i]);
        for (uint32_t i = 0; i < 26; ++i) w8(kIconRiseTable + i, i + 1);
        // Signed bytes cycling through -2, -1, 0, 1, 2. A test that needs a visible shake has to
        // pick an index whose entry is not zero.
        for (uint32_t i = 0; i < 32; ++i) w8(kMessageShakeTable + i, static_cast<uint8_t>(static_cast<int>(i % 5) - 2));
        for (uint32_t i = 0; i < 8; ++i) w8(kLetterWaveTable + i, 3 + i);
        for (uint32_t i = 0; i < 23; ++i) w16(kLetterZoomTable + 2 * i, 0x1000 - 0x80 * i);
        w16(kGlyphList, 0);
    }
    // Writes one 16-byte record: voice at 0, timing offset at 2, x at 3, word from 4. No
    // terminating zero is written, because a space ends the word, so callers must include it. A
    // word longer than 12 bytes runs on into the following records.
    void plant_record(uint32_t k, uint32_t voice, uint32_t timing, uint32_t x, const char* word) {
        const uint32_t r = kHitMessageRecords + 16 * k;
        w16(r, voice);
        w8(r + 2, timing);
        w8(r + 3, x);
        for (uint32_t i = 0; word[i] != 0; ++i) w8(r + 4 + i, static_cast<uint8_t>(word[i]));
    }
    // A message on `side` that the next step shows at age `age`.
    void start(uint32_t side, uint32_t code, uint32_t number, uint32_t age, uint32_t a = 0, uint32_t b = 0) {
        // The countdown holds 161 minus the age to be shown: age 1 stores 160, age 160 stores 1.
        // Each step lowers it by one, so without another start() the next step shows the next age.
        w8(kHitMessage + 2 * side, 161 - age);
        w8(kHitMessage + 2 * side + 1, code);
        w16(kHitMessage + 0x10 + 2 * side, number);
        w8(kHitMessage + 0x14 + 2 * side, a);
        w8(kHitMessage + 0x15 + 2 * side, b);
    }
    // A zero image ends the list. The limit of 40 entries keeps a list without an end mark from
    // looping on through memory.
    std::vector<Glyph> glyphs() const {
        std::vector<Glyph> out;
        for (uint32_t g = kGlyphList; r16(g) != 0 && out.size() < 40; g += 8)
            out.push_back({r16(g), r16(g + 2), r16(g + 4), r16(g + 6)});
        return out;
    }
    std::vector<int64_t> voices() const {
        std::vector<int64_t> out;
        // The first argument of each recorded push is the voice number, kept in call order; calls
        // accumulate until clear_calls().
        for (const auto& c : fakes_.calls_to(callee::kSoundQueuePush)) out.push_back(c.a0);
        return out;
    }
    void step() {
        // Empties the list first, so a frame in which nothing is drawn reads back as empty instead
        // of showing the previous frame's glyphs.
        w16(kGlyphList, 0);
        run(kEndOfFrameStep);
    }
};

TEST_F(HitMessageTest, CodeBelowThreeOnlyCountsDown) {
    start(kRight, 2, 7, 1);
    // Starting from age 1 the countdown is 160, so exactly 160 steps bring it to zero.
    for (int i = 0; i < 160; ++i) {
        step();
        EXPECT_TRUE(glyphs().empty());
    }
    EXPECT_EQ(r8(kHitMessage + 2), 0u);
    EXPECT_TRUE(voices().empty());
    EXPECT_EQ(r32(kGlyphListEnd), 0u) << "the drawer never ran";
}

TEST_F(HitMessageTest, NumbersFromAge96WithTheirLabels) {
    start(kRight, 5, 7, 95);
    step();
    for (const Glyph& g : glyphs()) EXPECT_FALSE(g.image >= 32 && g.image <= 43) << "no number before age 96: " << g;
    start(kRight, 5, 7, 96);
    step();
    const std::vector<Glyph> g = glyphs();
    ASSERT_GE(g.size(), 4u);
    // The upper row shows the message code as a count, followed by label image 42; the lower row
    // shows the number, followed by label 43. Digit d is image 32 + d, and the scale equals the
    // age.
    EXPECT_EQ(g[0], (Glyph{32 + 5, 96, 0xEE00 >> 1, 0x3300}));
    EXPECT_EQ(g[1], (Glyph{42, 96, 0x10600 >> 1, 0x3300}));
    EXPECT_EQ(g[2], (Glyph{32 + 7, 96, 0xF500 >> 1, 0x4300}));
    EXPECT_EQ(g[3], (Glyph{43, 96, 0x10900 >> 1, 0x4300}));
}

TEST_F(HitMessageTest, CodeAbove100DropsItsHundredIsSilentAndPicksRecordByCount) {
    start(kRight, 104, 35, 100);
    step();
    std::vector<Glyph> g = glyphs();
    ASSERT_GE(g.size(), 5u);
    EXPECT_EQ(g[0], (Glyph{32 + 4, 100, 0xEE00 >> 1, 0x3300}));
    EXPECT_EQ(g[1], (Glyph{42, 100, 0x10600 >> 1, 0x3300}));
    EXPECT_EQ(g[2], (Glyph{32 + 3, 100, 0xF100 >> 1, 0x4300}));
    EXPECT_EQ(g[3], (Glyph{32 + 5, 100, 0xF900 >> 1, 0x4300}));
    EXPECT_EQ(g[4], (Glyph{43, 100, 0x10D00 >> 1, 0x4300}));
    // The stored code has lost its hundred: 104 reads back as 4.
    EXPECT_EQ(r8(kMessageCode), 4u);

    // Record 1's word ("de" at 110 pixels) once landed; no voice at age 24.
    start(kRight, 104, 35, 24);
    step();
    g = glyphs();
    ASSERT_EQ(g.size(), 3u);  // the player icon and two letters
    EXPECT_EQ(g[1], (Glyph{'d' - 96, 0x1000, (110 * 256) >> 1, 0x3C00}));
    EXPECT_TRUE(voices().empty());
    // The lowest such code, 103, picks record 0 ("abc" at 100 pixels).
    start(kRight, 103, 35, 24);
    step();
    g = glyphs();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[1], (Glyph{'a' - 96, 0x1000, (100 * 256) >> 1, 0x3C00}));

    start(kRight, 112, 0, 100);  // two-digit count: 12
    step();
    g = glyphs();
    // A second digit moves the first digit four pixels left and the label four pixels right, which
    // keeps the row centred: 238 and 262 become 234 and 266, with the digits 8 pixels apart.
    EXPECT_EQ(g[0], (Glyph{32 + 1, 100, 0xEA00 >> 1, 0x3300}));
    EXPECT_EQ(g[1], (Glyph{32 + 2, 100, 0xF200 >> 1, 0x3300}));
    EXPECT_EQ(g[2], (Glyph{42, 100, 0x10A00 >> 1, 0x3300}));
}

TEST_F(HitMessageTest, VoiceAtAge24UnlessHeldBack) {
    start(kRight, 3, 0, 23);
    step();
    EXPECT_TRUE(voices().empty());
    step();  // age 24
    // The pushed number is 4000 plus the record's voice, here 7. The first step showed age 23 and
    // stayed silent; the second reached 24 on its own countdown.
    EXPECT_EQ(voices(), (std::vector<int64_t>{4007}));
    EXPECT_EQ(r8(kVoiceLockout), 130u);
    // Recorded calls must be dropped here, or the voice already heard would make the checks for
    // silence fail.
    fakes_.clear_calls();
    w8(kMessageVoiceOff, 1);
    start(kRight, 3, 0, 24);
    step();
    EXPECT_TRUE(voices().empty());
    start(kRight, 5, 0, 24);  // record 2 has no voice
    w8(kMessageVoiceOff, 0);
    step();
    EXPECT_TRUE(voices().empty());
}

TEST_F(HitMessageTest, SpecialCodeCallsSixTimesAndShowsOnlyItsWordUntilAge96) {
    // Code 99 uses record 11. The number 50 and attribute A = 1 are set on purpose: with another
    // code they would bring digits and icons, so the glyph counts below prove that they are
    // ignored.
    start(kRight, 99, 50, 1, 1);
    std::vector<size_t> counts;
    for (uint32_t age = 1; age <= 160; ++age) {
        step();
        if (age == 12) {
            // t = 28, below 32: letter 0 (settled at 10) at its natural size, not yet pulsing.
            const std::vector<Glyph> g = glyphs();
            ASSERT_FALSE(g.empty());
            EXPECT_EQ(g[0].scale, 0x1000u);
        }
        if (age == 30) {
            // t = 46 pulses to 89 + 4: zoom step 4, letters of record 11 around the centre.
            const std::vector<Glyph> g = glyphs();
            ASSERT_EQ(g.size(), 2u);
            const uint32_t scale = 0x1000 - 0x80 * 4;
            const int32_t xi = 90 * 256 - 0x10000;
            EXPECT_EQ(g[0].image, uint32_t{'z' - 96});
            EXPECT_EQ(g[0].scale, scale);
            // Positions scale around x = 0x10000. Here xi is 23040 - 65536 = -42496 and the scale
            // is 0xE00, which gives -37184; the letter lands at 28352, or 110.75 pixels, and is
            // stored as 14176.
            EXPECT_EQ(g[0].x2, ((0x10000u + static_cast<uint32_t>((xi * static_cast<int32_t>(scale)) >> 12)) >> 1) & 0xFFFF);
        }
        counts.push_back(glyphs().size());
    }
    EXPECT_EQ(voices(), std::vector<int64_t>(6, 4009));
    EXPECT_EQ(counts[95 - 1], 2u);
    EXPECT_EQ(counts[96 - 1], 0u) << "the word vanishes at age 96 and nothing else shows";
}

TEST_F(HitMessageTest, LettersFlyInLandBounceAndWave) {
    start(kRight, 3, 0, 5);
    step();
    std::vector<Glyph> g = glyphs();
    // Letter 0 half-way (p = 127), letter 1 just started (p = 0); letter 2 not yet.
    ASSERT_EQ(g.size(), 2u);
    // Progress p is (5 - 0) * 255 / 10 = 127. The letter flies from 65536 towards 100 * 256 =
    // 25600, so x is 65536 - 39936 * 127 / 256 = 45724, while its scale grows as 16 * p.
    EXPECT_EQ(g[0], (Glyph{1, 127 * 16, 45724 >> 1, 0x2000 + 29 * 127}));
    EXPECT_EQ(g[1], (Glyph{2, 0, 0x10000 >> 1, 0x2000}));

    start(kRight, 3, 0, 20);
    step();
    g = glyphs();
    ASSERT_EQ(g.size(), 4u);  // player icon, three letters
    EXPECT_EQ(g[1].scale, 0x1000u) << "landed ten frames ago";
    EXPECT_EQ(g[2].scale, 0x1000u + 2 * 256) << "landed five frames ago: bounce";
    // With equal start and settle ages there is no flight to divide by. The letter appears in
    // place at the top of its bounce, 0x700 above natural size; five frames after landing, letter
    // 1 has 0x200 left. Letters stand 13 pixels apart.
    EXPECT_EQ(g[3], (Glyph{3, 0x1700, (100 * 256 + 2 * 0xD00) >> 1, 0x3C00})) << "start = settle: landed at once";

    start(kRight, 3, 0, 30, 0, 0x10);  // a high nibble in attribute B: the wave
    w32(kFightFrameCounter, 0);
    step();  // the counter reads 1
    g = glyphs();
    // The phase comes from the address of the letter's timing entry plus the frame counter, halved
    // and taken modulo 8. Moving the timing table can therefore change the expected wave.
    const uint32_t wave = ((kLetterTimingTable + 1) >> 1) & 7;
    EXPECT_EQ(g[1].y, 0x3C00u + (3 + wave) * 256);
    // Each bit of the high nibble alone waves; the low nibble does not.
    for (uint32_t b : {0x20u, 0x40u, 0x80u, 0x0Fu}) {
        SCOPED_TRACE(b);
        start(kRight, 3, 0, 30, 0, b);
        w32(kFightFrameCounter, 0);
        step();
        EXPECT_EQ(glyphs().at(1).y, b == 0x0Fu ? 0x3C00u : 0x3C00u + (3 + wave) * 256);
    }
}

TEST_F(HitMessageTest, NumbersOfTenTakeTwoDigitsAndNineOne) {
    // Ten is the smallest value with two digits and nine the largest with one, so this pair pins
    // the threshold for both rows.
    start(kRight, 10, 10, 100);
    step();
    std::vector<Glyph> g = glyphs();
    ASSERT_GE(g.size(), 6u);
    EXPECT_EQ(g[0], (Glyph{32 + 1, 100, 0xEA00 >> 1, 0x3300}));
    EXPECT_EQ(g[1], (Glyph{32 + 0, 100, 0xF200 >> 1, 0x3300}));
    EXPECT_EQ(g[2], (Glyph{42, 100, 0x10A00 >> 1, 0x3300}));
    EXPECT_EQ(g[3], (Glyph{32 + 1, 100, 0xF100 >> 1, 0x4300}));
    EXPECT_EQ(g[4], (Glyph{32 + 0, 100, 0xF900 >> 1, 0x4300}));
    EXPECT_EQ(g[5], (Glyph{43, 100, 0x10D00 >> 1, 0x4300}));
    start(kRight, 9, 9, 100);
    step();
    g = glyphs();
    ASSERT_GE(g.size(), 4u);
    EXPECT_EQ(g[0], (Glyph{32 + 9, 100, 0xEE00 >> 1, 0x3300}));
    EXPECT_EQ(g[1], (Glyph{42, 100, 0x10600 >> 1, 0x3300}));
    EXPECT_EQ(g[2], (Glyph{32 + 9, 100, 0xF500 >> 1, 0x4300}));
    EXPECT_EQ(g[3], (Glyph{43, 100, 0x10900 >> 1, 0x4300}));
}

TEST_F(HitMessageTest, IconsRiseShakeAndBlink) {
    start(kRight, 3, 0, 20, 3);  // attribute A: blinking icon, player icon 65
    w32(kFightFrameCounter, 3);  // reads 4 after the step: bit 2 set, bit 3 clear
    step();
    std::vector<Glyph> g = glyphs();
    ASSERT_GE(g.size(), 2u);
    // At age 20 the rise table is read at index 20 - 16 = 4, which holds 5; one is subtracted,
    // giving a height of 4 pixels.
    EXPECT_EQ(g[0], (Glyph{65, 0x1000, 0x10000 >> 1, (5u - 1) * 256}));
    // The blinking icon reads the shake table backwards as it ages: index 0x30 - 20 = 28 holds 28
    // % 5 - 2 = 1, so it sits one pixel right of centre.
    const int32_t s = static_cast<int8_t>(r8(kMessageShakeTable + 0x30 - 20));
    EXPECT_EQ(g[1], (Glyph{68, 0x1000, (0x10000u + s * 256) >> 1, 0x4E00}));
    // Bit 2 clear: image 67; set: 68, or 69 with bit 3 (bit 4 plays no part).
    struct Blink {
        uint32_t frame, image;
    };
    for (const Blink b : {Blink{0, 67}, Blink{8, 67}, Blink{12, 69}, Blink{20, 68}, Blink{28, 69}, Blink{19, 67}}) {
        SCOPED_TRACE(b.frame);
        start(kRight, 3, 0, 20, 3);
        // The step advances the counter before drawing, so it is planted one lower. For frame 0
        // the subtraction wraps to 0xFFFFFFFF, and the step wraps it back to 0.
        w32(kFightFrameCounter, b.frame - 1);
        step();
        g = glyphs();
        ASSERT_GE(g.size(), 2u);
        EXPECT_EQ(g[1].image, b.image);
    }
    // The blinking icon shows from age 17 to age 112 only.
    for (const uint32_t age : {16u, 17u, 112u, 113u}) {
        SCOPED_TRACE(age);
        start(kRight, 3, 0, age, 3);
        w32(kFightFrameCounter, 3);
        step();
        bool blink = false;
        for (const Glyph& one : glyphs()) blink = blink || (one.image >= 67 && one.image <= 69);
        EXPECT_EQ(blink, age >= 17 && age <= 112);
    }
}

// The player icon alone (attribute A = 2: image 65, no blinking icon) at each edge of its
// window (ages 16 to 111), of its rise (table heights to age 41, 42 pixels from 42) and of its
// shake (ages 88 to 111, the byte at 0x801C4170 + age - 16).
TEST_F(HitMessageTest, PlayerIconAtTheEdgesOfItsWindowRiseAndShake) {
    // The rise bytes end at 0x801C41B7 and the shake bytes planted next start at 0x801C41B8. Rise
    // values begin at 100 and shake values stay within 33 either way, so an index that strays
    // across the border gives a clearly wrong position.
    for (uint32_t i = 0; i < 26; ++i) w8(0x801C419Eu + i, 100 + i);  // age 16 + i: 99 + i pixels
    for (uint32_t age = 88; age <= 111; ++age)
        w8(0x801C4170u + age - 16, static_cast<uint8_t>(age % 2 == 0 ? age - 78 : 78 - static_cast<int32_t>(age)));
    // The same values as planted above: age 88 gives 10, age 89 gives -11 and age 111 gives -33.
    // The sign alternates and the size changes every frame, so reading a neighbouring entry is
    // caught.
    auto shake = [](uint32_t age) { return age % 2 == 0 ? static_cast<int32_t>(age) - 78 : 78 - static_cast<int32_t>(age); };
    struct Row {
        uint32_t side, age;
        bool shown;
        uint32_t y;
        int32_t shake;
    };
    const Row rows[] = {
        {kRight, 15, false, 0, 0},         {kRight, 16, true, 99 * 256, 0},  {kRight, 41, true, 124 * 256, 0},
        {kRight, 42, true, 42 * 256, 0},   {kRight, 87, true, 42 * 256, 0},  {kRight, 88, true, 42 * 256, shake(88)},
        {kRight, 89, true, 42 * 256, shake(89)}, {kRight, 111, true, 42 * 256, shake(111)},
        {kRight, 112, false, 0, 0},        {kLeft, 16, true, 99 * 256, 0},   {kLeft, 87, true, 42 * 256, 0},
        {kLeft, 88, true, 42 * 256, -shake(88)}, {kLeft, 111, true, 42 * 256, -shake(111)}, {kLeft, 112, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.side == kLeft ? "left " : "right ") << r.age);
        // Both sides are reset with code 0, which draws nothing, because the message of the
        // previous row would otherwise keep running and could leave its own icon.
        start(kLeft, 0, 0, 0);
        start(kRight, 0, 0, 0);
        start(r.side, 3, 0, r.age, 2);
        step();
        std::vector<Glyph> icons;
        for (const Glyph& g : glyphs()) {
            EXPECT_NE(g.image, 64u);
            EXPECT_FALSE(g.image >= 67 && g.image <= 69) << "no blinking icon without bit 0";
            if (g.image == 65) icons.push_back(g);
        }
        if (!r.shown) {
            EXPECT_TRUE(icons.empty());
            continue;
        }
        const uint32_t c = r.side == kLeft ? 0x4000 : 0x10000;
        const uint32_t x = c + static_cast<uint32_t>(r.shake * 256);
        // Comparing the whole vector also proves that the icon is drawn exactly once. The left
        // icon is centred on 0x4000 and the right one on 0x10000.
        EXPECT_EQ(icons, (std::vector<Glyph>{{65, 0x1000, (x >> 1) & 0xFFFF, r.y}}));
    }
}

TEST_F(HitMessageTest, LeftSideSitsLowerAndShakesTheOtherWay) {
    start(kRight, 5, 7, 100, 1);
    step();
    const std::vector<Glyph> right = glyphs();
    // The right side must be silenced, since its glyphs are the ones left in the list when both
    // sides show a message.
    start(kRight, 0, 0, 0);
    start(kLeft, 5, 7, 100, 1);
    step();
    const std::vector<Glyph> left = glyphs();
    ASSERT_EQ(left.size(), right.size());
    const int32_t shake = static_cast<int8_t>(r8(kMessageShakeTable + 100 - 80));
    ASSERT_NE(shake, 0);
    for (size_t i = 0; i < left.size(); ++i) {
        const bool icon = left[i].image == 64;
        // The sides lie 0xC000, or 192 pixels, apart. The player icon shakes in opposite
        // directions, so its shake counts twice: entry 20 is -2, and the gap becomes 0xC000 -
        // 0x400 = 0xBC00 before halving.
        const uint32_t gap = icon ? (0xC000 + 2 * shake * 256) >> 1 : 0xC000 >> 1;
        EXPECT_EQ((right[i].x2 - left[i].x2) & 0xFFFF, gap & 0xFFFF) << i;
        EXPECT_EQ(right[i].y, left[i].y);
    }
}

TEST_F(HitMessageTest, BothSidesLeaveOnlyTheRightSidesGlyphs) {
    start(kRight, 5, 7, 100);
    step();
    const std::vector<Glyph> alone = glyphs();
    start(kLeft, 3, 12, 40);
    // Started again because the first step moved the countdown on; at age 101 the numbers would
    // have another scale and the lists could not match.
    start(kRight, 5, 7, 100);
    step();
    EXPECT_EQ(glyphs(), alone);
}

TEST_F(HitMessageTest, LongWordStopsAtTheParticleTable) {
    std::string word(30, 'q');
    plant_record(3, 0, 0x60, 10, (word + " ").c_str());
    // Marks the 64 bytes behind the list's room, so that a glyph or end mark written too far shows
    // up as a changed byte.
    for (uint32_t a = kFallingParticle; a < kFallingParticle + 64; ++a) w8(a, 0xA5);
    start(kRight, 6, 0, 30);
    step();
    for (uint32_t a = kFallingParticle; a < kFallingParticle + 64; ++a) ASSERT_EQ(r8(a), 0xA5u) << std::hex << a;
    const std::vector<Glyph> g = glyphs();
    EXPECT_EQ(g.size(), 24u) << "the icon and 23 letters fill the room";
    // The end mark needs four bytes of its own below the particle table, beyond the 24 glyphs of
    // eight bytes each.
    EXPECT_LE(r32(kGlyphListEnd) + 4, kFallingParticle);
}

// A word must end with a space within 256 letters: 255 letters are drawn, 256 stop the game.
using HitMessageDeathTest = HitMessageTest;

TEST_F(HitMessageDeathTest, WordWithoutASpaceWithin256LettersStops) {
    // In this style the child process runs the test again from its beginning, so the 255-letter
    // case must pass there too before the fatal step is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The space is the 256th byte of the word here, the last place where it is still found; the
    // next record moves it one byte further.
    plant_record(3, 0, 0x60, 10, (std::string(255, 'q') + " ").c_str());
    start(kRight, 6, 0, 30);
    step();
    EXPECT_FALSE(glyphs().empty());
    plant_record(3, 0, 0x60, 10, (std::string(256, 'q') + " ").c_str());
    start(kRight, 6, 0, 30);
    // The step runs in the child process only, so the stop does not end the test run itself.
    EXPECT_DEATH(step(), "no space ends its word within 256 letters");
}

}  // namespace
}  // namespace fight_test
