// A hit-count message as glyph records: its two numbers with their labels, the player
// icon, the blinking icon and the word whose letters fly in, bounce, wave and zoom out.
// The main loop's 2D layer draws the records after the frame.
#include <atomic>
#include <cstdio>

#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;

namespace {

constexpr uint32_t kImageBase = 32;      // glyph_add takes the image less this
// The labels are kept less kImageBase because they go through glyph_add, which adds it back. The
// icons below are passed straight to put_glyph, so their drawing code adds it itself.
constexpr uint32_t kFirstLabel = 42 - kImageBase;
constexpr uint32_t kSecondLabel = 43 - kImageBase;
constexpr uint32_t kPlayerIcon = 64 - kImageBase;
constexpr uint32_t kBlinkIcon = 67 - kImageBase;
// Taken off every x on the left side, which moves the centre from 0x10000 to 0x4000.
constexpr uint32_t kLeftOffset = 0xC000;
constexpr uint32_t kCentre = 0x10000;
constexpr uint32_t kNaturalSize = 0x1000;
constexpr uint32_t kSpecialCode = 99;
constexpr uint32_t kMessageFrames = 160;
constexpr uint32_t kNumbersFrom = 96;
constexpr uint32_t kFirstLineY = 0x3300;
constexpr uint32_t kSecondLineY = 0x4300;
constexpr uint32_t kIconY = 0x4E00;
constexpr uint32_t kLetterStep = 0xD00;
constexpr uint32_t kLetterFlyY = 0x2000;
constexpr uint32_t kLetterFlyRise = 29;
constexpr uint32_t kLetterY = 0x3C00;
constexpr uint32_t kZoomFrom = 89;
constexpr uint32_t kLetterGone = 112;
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kLetterImageBase = 96;
// Glyph records end where the falling-particle table begins: a letter is written only
// while its record and the zero word after it fit before that table.
constexpr uint32_t kGlyphRecordBytes = 8;
constexpr uint32_t kLetterLimit = 256;  // a word longer than this has lost its closing space

// Keeps the message about a full list to one line per run, however many letters are dropped.
std::atomic<bool> g_letters_dropped_logged{false};

// s4 points at a countdown from 160, so the age rises as the byte falls: 160 is age 0 and 64 is
// age 96, where the numbers appear.
uint32_t age_of(const uint8_t* rdram, const DedaraContext* ctx) { return kMessageFrames - rd8(rdram, u32(ctx->s4)); }
bool left_side(const DedaraContext* ctx) { return u32(ctx->s4) == kHitMessage; }
uint32_t side_offset(const uint8_t* rdram) { return rd32(rdram, kMessageSideOffset); }
uint32_t centre(const uint8_t* rdram) { return kCentre - side_offset(rdram); }

// The icons' sideways shake: added on the right side, taken off on the left.
uint32_t shaken(const DedaraContext* ctx, uint32_t x, int32_t s) {
    const uint32_t d = static_cast<uint32_t>(s) * 256u;
    return left_side(ctx) ? x - d : x + d;
}

void put_glyph(uint8_t* rdram, uint32_t image, uint32_t scale, uint32_t x, uint32_t y) {
    const uint32_t at = rd32(rdram, kGlyphListEnd);
    wr16(rdram, at, image);
    wr16(rdram, at + 2, scale);
    // x is stored halved because positions reach past 16 bits: the centre 0x10000 becomes 0x8000.
    wr16(rdram, at + 4, x >> 1);
    wr16(rdram, at + 6, y);
    // The zero word ends the list after each record and is overwritten by the next one, so the
    // list can be read at any point between two glyphs.
    wr32(rdram, at + 8, 0);
    wr32(rdram, kGlyphListEnd, at + kGlyphRecordBytes);
}

// Sets glyph_add's registers for a digit or label of a number line.
void number_glyph(const uint8_t* rdram, DedaraContext* ctx, uint32_t image, uint32_t x, uint32_t y) {
    ctx->v0 = reg(image);
    ctx->t1 = reg(age_of(rdram, ctx));
    ctx->s7 = reg(x - side_offset(rdram));
    ctx->t8 = reg(y);
}

uint32_t first_value(const uint8_t* rdram) { return rd8(rdram, kMessageCode); }
uint32_t second_value(const uint8_t* rdram) { return rd16(rdram, kMessageNumber); }

// One letter of the word: whether it has a glyph this frame, and where.
void letter(uint8_t* rdram, DedaraContext* ctx, uint32_t i, uint32_t ch) {
    const uint32_t record = u32(ctx->t2);
    // The record's third byte selects a run of the timing table with two bytes per letter: the age
    // at which it starts and the age at which it settles.
    const uint32_t timing = kLetterTimingTable + rd8(rdram, record + 2) + 2 * i;
    const uint32_t a = age_of(rdram, ctx);
    const uint32_t start = rd8(rdram, timing);
    const uint32_t settle = rd8(rdram, timing + 1);
    const uint32_t c = centre(rdram);
    const uint32_t xi = rd8(rdram, record + 3) * 256u - side_offset(rdram) + kLetterStep * i;
    if (a < start) return;
    uint32_t scale, x, y;
    if (a < settle) {
        // p runs from 0 to just under 256 over the flight. With a start of 10 and a settle of 20
        // the quotient is 6553, so age 15 gives p = 127 and a scale of 2032. The divisor is not
        // zero, since the age lies between the two.
        dedara::mips_divu(ctx, 0x10000, settle - start);
        const uint32_t p = ((a - start) * u32(ctx->lo)) >> 8;
        scale = p * 16u;
        // The distance is made signed before the shift because a letter may rest to the left of
        // the centre.
        x = c + static_cast<uint32_t>(static_cast<int32_t>((xi - c) * p) >> 8);
        y = kLetterFlyY + kLetterFlyRise * p;
    } else {
        const uint32_t code = rd8(rdram, kMessageCode);
        uint32_t t = a;
        if (code == kSpecialCode) {
            // The special code runs 16 frames ahead, and between 32 and 88 its time is replaced by
            // 89 or 93, changing every four frames. The word thus flickers between two zoom
            // entries before the real zoom begins.
            t = a + 16;
            if (t >= 32 && t < kZoomFrom) t = kZoomFrom + (t & 4u);
        }
        y = kLetterY;
        if (code == kSpecialCode || (rd8(rdram, kMessageAttributes + 1) & 0xF0u) != 0) {
            // Neighbouring letters have timing entries two bytes apart, so the halved sum puts
            // each one step further along the eight-step wave.
            const uint32_t w = ((timing + rd8(rdram, kFightFrameCounter + 3)) >> 1) & 7u;
            y += static_cast<uint32_t>(rd8s(rdram, kLetterWaveTable + w)) * 256u;
        }
        if (t >= kLetterGone) return;
        if (t < kZoomFrom) {
            x = xi;
            // The letter lands at 0x1700 and shrinks by 0x100 a frame until it has its natural
            // size seven frames later.
            const uint32_t d = t - settle;
            scale = d < 8 ? kNaturalSize + (7 - d) * 256u : kNaturalSize;
        } else {
            scale = rd16(rdram, kLetterZoomTable + 2 * (t - kZoomFrom));
            // The letter's distance from the centre grows with its scale: 0x1000 leaves it at its
            // resting place and 0x2000 doubles the distance.
            x = c + static_cast<uint32_t>(static_cast<int32_t>((xi - c) * scale) >> 12);
        }
    }
    if (rd32(rdram, kGlyphListEnd) + kGlyphRecordBytes + 4 > kFallingParticle) {
        if (!g_letters_dropped_logged.exchange(true)) {
            std::fprintf(stderr, "[bmk] hit message: glyph list full at 0x%08X; further letters dropped\n",
                         rd32(rdram, kGlyphListEnd));
        }
        return;
    }
    put_glyph(rdram, ch - kLetterImageBase, scale, x, y);
}

}  // namespace

void glyph_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADE40);
    put_glyph(rdram, u32(ctx->v0) + kImageBase, u32(ctx->t1), u32(ctx->s7), u32(ctx->t8));
}

// s4 = the side's countdown, s5 = the list start, t2 = the message's record.
void hit_message_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADE74, 0x801ADE76, 0x801ADE7E, 0x801ADE86, 0x801ADE8E, 0x801ADE96, 0x801ADE9E, 0x801ADEA6,
                    0x801ADEAE);
    // The list starts afresh with each call, so glyphs from the frame before are not kept.
    wr32(rdram, kGlyphListEnd, u32(ctx->s5));
    wr32(rdram, kMessageSideOffset, left_side(ctx) ? kLeftOffset : 0u);
    if (rd8(rdram, kMessageCode) == kSpecialCode) goto word;
    if (age_of(rdram, ctx) < kNumbersFrom) goto icons;
    // The reduced code is written back, so 103 becomes 3 for this draw and stays so for later
    // ones.
    if (rd8(rdram, kMessageCode) >= 100) wr8(rdram, kMessageCode, rd8(rdram, kMessageCode) - 100u);
    // First line: the count.
    if (first_value(rdram) >= 10) goto first_two_digits;
    number_glyph(rdram, ctx, first_value(rdram), 0xEE00, kFirstLineY);
    DEDARA_CALL(0x801ADE76, 0x801ADE40, glyph_add);
    number_glyph(rdram, ctx, kFirstLabel, 0x10600, kFirstLineY);
    goto first_label;
first_two_digits:
    // Two digits stand 0x400 to either side of the single digit's place, and the label moves right
    // by 0x400 to make room.
    number_glyph(rdram, ctx, first_value(rdram) / 10, 0xEA00, kFirstLineY);
    DEDARA_CALL(0x801ADE7E, 0x801ADE40, glyph_add);
    number_glyph(rdram, ctx, first_value(rdram) % 10, 0xF200, kFirstLineY);
    DEDARA_CALL(0x801ADE86, 0x801ADE40, glyph_add);
    number_glyph(rdram, ctx, kFirstLabel, 0x10A00, kFirstLineY);
first_label:
    DEDARA_CALL(0x801ADE8E, 0x801ADE40, glyph_add);
    // Second line: the message's number.
    if (second_value(rdram) >= 10) goto second_two_digits;
    number_glyph(rdram, ctx, second_value(rdram), 0xF500, kSecondLineY);
    DEDARA_CALL(0x801ADE96, 0x801ADE40, glyph_add);
    number_glyph(rdram, ctx, kSecondLabel, 0x10900, kSecondLineY);
    goto second_label;
second_two_digits:
    number_glyph(rdram, ctx, second_value(rdram) / 10, 0xF100, kSecondLineY);
    DEDARA_CALL(0x801ADE9E, 0x801ADE40, glyph_add);
    number_glyph(rdram, ctx, second_value(rdram) % 10, 0xF900, kSecondLineY);
    DEDARA_CALL(0x801ADEA6, 0x801ADE40, glyph_add);
    number_glyph(rdram, ctx, kSecondLabel, 0x10D00, kSecondLineY);
second_label:
    DEDARA_CALL(0x801ADEAE, 0x801ADE40, glyph_add);

icons:
    {
        const uint32_t a = age_of(rdram, ctx);
        const uint32_t attributes = rd8(rdram, kMessageAttributes);
        // The icon climbs by the rise table up to age 41, then rests at 42 units. From age 88 it
        // shakes, reading entries 8 to 31 of the shake table.
        if (a >= 16 && a <= 111) {
            uint32_t x = centre(rdram);
            if (a >= 88) x = shaken(ctx, x, rd8s(rdram, kMessageShakeTable + a - 80));
            const uint32_t y = a <= 41 ? (rd8(rdram, kIconRiseTable + a - 16) - 1u) * 256u : 42u * 256u;
            put_glyph(rdram, kPlayerIcon + kImageBase + ((attributes >> 1) & 1u), kNaturalSize, x, y);
        }
        // This icon shakes on arrival instead, reading the same entries backwards from 31 at age
        // 17 to 8 at age 40.
        if (a >= 17 && a <= 112 && (attributes & 1u) != 0) {
            uint32_t x = centre(rdram);
            if (a <= 40) x = shaken(ctx, x, rd8s(rdram, kMessageShakeTable + 0x30 - a));
            const uint32_t frame = rd8(rdram, kFightFrameCounter + 3);
            // The blink repeats every 16 frames: the base image for four, the next for four, the
            // base again for four, then the third.
            const uint32_t image = (frame & 4u) == 0 ? kBlinkIcon : kBlinkIcon + 1 + ((frame >> 3) & 1u);
            put_glyph(rdram, image + kImageBase, kNaturalSize, x, kIconY);
        }
    }

word:
    for (uint32_t i = 0;; ++i) {
        // Stops with a fatal error instead of reading on through memory when no closing space
        // turns up.
        if (i == kLetterLimit) {
            char text[128];
            std::snprintf(text, sizeof text, "hit message record 0x%08X: no space ends its word within %u letters",
                          u32(ctx->t2), kLetterLimit);
            dedara::fatal_error("hit_message_draw", __LINE__, text);
        }
        const uint32_t ch = rd8(rdram, u32(ctx->t2) + 4 + i);
        if (ch == kSpace) break;
        letter(rdram, ctx, i, ch);
    }
}

DEDARA_REGISTER(kSectionFight, 0x801ADE40, dedara::kSizeToNext, glyph_add);
DEDARA_REGISTER(kSectionFight, 0x801ADE74, dedara::kSizeToNext, hit_message_draw);

}  // namespace bmk::translated
