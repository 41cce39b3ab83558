// The save image of the settings block: names in 5-bit glyph codes, the record tables' names
// and low value bytes, the ten set-up groups and the saved settings in 4-bit slots, the
// profiles with their queue, and the progress ratings as a 40-bit number; the four check
// bytes of an image and the EEPROM image's transfer.
#include "dedara/kit.h"
#include "dedara/save.h"
#include "frontend_kit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings_block.h"
#include "translated/math/pak_crc.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace saves;
using namespace ram_access;

namespace {

constexpr uint32_t kContpakCrc8 = 0x800412C0u;
constexpr uint32_t kOsEepromLongWrite = 0x80036640u;
constexpr uint32_t kOsEepromLongRead = 0x80036780u;

constexpr uint32_t kGlyphSpace = 27;
constexpr uint32_t kBlankName = 0x20202000u;  // three spaces and the zero byte
// Value counts that mark an entry of the settings without a value to save.
constexpr uint32_t kValueCountNone = 0, kValueCountHeader = 255;
constexpr uint32_t kRecordTableOne = 0x80127D90u;
constexpr uint32_t kRecordTableTwo = 0x80127DE0u;
constexpr uint32_t kRecordTableThree = 0x80127E30u;
// Tables 4, 6, ..., 24 and 5, 7, ..., 25, 40 bytes each.
constexpr uint32_t kCharTablesEven = kFirstRecordTable + 0x140u;
// Lies 0x1B8 = 440 bytes after the even tables, which is 11 tables of 40 bytes, so the second run
// follows the first without a gap.
constexpr uint32_t kCharTablesOdd = kFirstRecordTable + 0x2F8u;
constexpr uint32_t kCharacterTableBytes = 40;
constexpr uint32_t kCharacterTableCount = 11;
// Ten ratings of 2 bits fill 20 bits; two such halves make the 40-bit number.
constexpr uint32_t kRatedBytes = 10;

// The frame of the routines that call others: the return address and the words that
// must outlast their calls.
constexpr int64_t kFrame = 0x30;
// Word uses differ by routine: in the two check routines kDst holds the image's size, and in
// eeprom_save_read kCount holds the result.
constexpr uint32_t kSrc = 0x10, kDst = 0x14, kCount = 0x18, kPart0 = 0x1C, kPart1 = 0x20;
// The sums take 0x24 to 0x27 and the stored bytes 0x28 to 0x2B, right below the return address, so
// neither group has room to grow.
constexpr uint32_t kChecks = 0x24;  // four sums, then (save_checks_verify) four stored bytes at 0x28
constexpr uint32_t kFrameRa = 0x2C;

uint32_t slot(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void set_slot(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
// The three name bytes' 16-bit packed form at the image entry being read.
uint32_t slot_name_word(const uint8_t* rdram, const DedaraContext* ctx) {
    // The word is read high byte first: bit 15 is unused, then come 5 bits for each letter, the
    // first letter highest.
    const uint32_t src = slot(rdram, ctx, kSrc);
    return rd8(rdram, src) << 8 | rd8(rdram, src + 1);
}
uint32_t sums_at(const DedaraContext* ctx) { return FE_FRAME(kChecks); }
uint32_t stored_at(const DedaraContext* ctx) { return FE_FRAME(kChecks + 4); }
// The check bytes of the image (kSrc) of kDst bytes, and its number of 128-byte blocks.
uint32_t checks_at(const uint8_t* rdram, const DedaraContext* ctx) {
    // The check bytes are the last four of the image, so they lie inside the range that is summed
    // and must be zero while the sums are made.
    return slot(rdram, ctx, kSrc) + slot(rdram, ctx, kDst) - 4;
}
uint32_t piece_blocks(const uint8_t* rdram, const DedaraContext* ctx) {
    // Rounds up to whole blocks: 512 bytes give 4 and 130 give 2. The sums then run over all 256
    // bytes, so the memory behind a size that isn't a multiple of 128 has an influence too. Zero
    // and negative sizes give 0.
    const int32_t blocks = (static_cast<int32_t>(slot(rdram, ctx, kDst)) + 127) >> 7;
    return blocks > 0 ? static_cast<uint32_t>(blocks) : 0u;
}

// Every routine that opens this frame must end with frame_close, which takes the return address
// from it before sp moves back up.
void frame_open(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
}
void frame_close(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

uint32_t glyph_char(uint32_t g) {
    if (g < 26) return g + 65;
    // Code 26 wraps below zero in this unsigned subtraction and so falls to the default, a space.
    switch (g - 27) {
        case 0: return 32;
        case 1: return 46;
        case 2: return 47;
        case 3: return 58;
        case 4: return 44;
        default: return 32;
    }
}

// The reverse of glyph_char for the codes it knows. Lower-case letters, digits and the zero byte
// all become 27, so a name with them doesn't come back unchanged.
uint32_t char_glyph(uint32_t c) {
    if (c >= 65 && c <= 90) return c - 65;
    const int32_t k = static_cast<int32_t>(c) - 32;
    if (k < 0 || k > 26) return kGlyphSpace;
    // The offsets from 32 stand for the comma (12), full stop (14), slash (15) and colon (26).
    switch (k) {
        case 12: return 31;
        case 14: return 28;
        case 15: return 29;
        case 26: return 30;
        default: return kGlyphSpace;
    }
}

// Decides which settings take a slot in the image. setup_table_pack and setup_table_unpack must
// agree on it, since the slots carry no index: a count changed to or from 0 or 255 moves every
// later value.
bool saved_setting(const uint8_t* rdram, uint32_t i) {
    const uint32_t count = rd8(rdram, kSettingValueCounts + i);
    return count != kValueCountNone && count != kValueCountHeader;
}

// Four classes: 0 to 4, 5 to 54, 55 to 119, and 120 or more. The lower bounds must match
// kRatingValue in progress_ratings_unpack, or a rating would change when saved again.
uint32_t rating(uint32_t m) {
    if (m > 119) return 3;
    if (m > 54) return 2;
    if (m >= 5) return 1;
    return 0;
}

}  // namespace

// Glyph code to character code; 26 and codes above 31 are spaces.
void font_glyph_to_char(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C06F0);
    (void)rdram;
    ctx->v0 = reg(glyph_char(u32(ctx->a0)));
}
// This function and the four after it are registered at addresses inside font_glyph_to_char's own
// 104 bytes. Each gives the result of one case alone: space, full stop, slash, colon and comma,
// for codes 27 to 31 in that order.
void font_glyph_to_char_801C0728(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0728);
    (void)rdram;
    ctx->v0 = 32;
}
void font_glyph_to_char_801C0730(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0730);
    (void)rdram;
    ctx->v0 = 46;
}
void font_glyph_to_char_801C0738(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0738);
    (void)rdram;
    ctx->v0 = 47;
}
void font_glyph_to_char_801C0740(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0740);
    (void)rdram;
    ctx->v0 = 58;
}
void font_glyph_to_char_801C0748(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0748);
    (void)rdram;
    ctx->v0 = 44;
}

// Character code to glyph code; every character without a glyph becomes the space's.
void font_char_to_glyph(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C08E4);
    (void)rdram;
    ctx->v0 = reg(char_glyph(u32(ctx->a0)));
}
// The same arrangement for the other direction: six entries inside font_char_to_glyph's range,
// each returning one fixed glyph code. The first and the last both give the space's 27.
void font_char_to_glyph_801C0924(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0924);
    (void)rdram;
    ctx->v0 = 27;
}
void font_char_to_glyph_801C092C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C092C);
    (void)rdram;
    ctx->v0 = 28;
}
void font_char_to_glyph_801C0934(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0934);
    (void)rdram;
    ctx->v0 = 29;
}
void font_char_to_glyph_801C093C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C093C);
    (void)rdram;
    ctx->v0 = 30;
}
void font_char_to_glyph_801C0944(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0944);
    (void)rdram;
    ctx->v0 = 31;
}
void font_char_to_glyph_801C094C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C094C);
    (void)rdram;
    ctx->v0 = 27;
}

// The caller's frame words of the routines that call others: their loop state lives there,
// so a call chain taken up again finds it.
void name_entries_decode(uint8_t* rdram, DedaraContext* ctx) {
    // Turns a2 packed entries of 3 bytes at a0 into table entries at a1. The bytes 00 22 12 give
    // the codes 0, 1 and 2, so the name word 0x41424300 (ABC), and the value 0x12. v0 returns the
    // address after the last byte read, where the next run starts; a count of zero or less returns
    // a0 itself.
    DEDARA_PROLOGUE(0x801C0758, 0x801C075A, 0x801C0762, 0x801C076A);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    set_slot(rdram, ctx, kDst, u32(ctx->a1));
    set_slot(rdram, ctx, kCount, u32(ctx->a2));
    while (static_cast<int32_t>(slot(rdram, ctx, kCount)) > 0) {
        ctx->a0 = reg((rd8(rdram, slot(rdram, ctx, kSrc)) >> 2) & 31);
        DEDARA_CALL(0x801C075A, kFontGlyphToChar, font_glyph_to_char);
        // Put into the frame at once, as the next conversion returns its letter in v0 too.
        set_slot(rdram, ctx, kPart0, u32(ctx->v0) & 0xFFu);
        ctx->a0 = reg((slot_name_word(rdram, ctx) >> 5) & 31);
        DEDARA_CALL(0x801C0762, kFontGlyphToChar, font_glyph_to_char);
        set_slot(rdram, ctx, kPart1, u32(ctx->v0) & 0xFFu);
        ctx->a0 = reg(slot_name_word(rdram, ctx) & 31);
        DEDARA_CALL(0x801C076A, kFontGlyphToChar, font_glyph_to_char);
        {
            const uint32_t src = slot(rdram, ctx, kSrc), dst = slot(rdram, ctx, kDst);
            wr32(rdram, dst, slot(rdram, ctx, kPart0) << 24 | slot(rdram, ctx, kPart1) << 16 | (u32(ctx->v0) & 0xFFu) << 8);
            // The image has only the value's low byte, so the high byte becomes zero: a value of
            // 0x0123 saved and loaded comes back as 0x0023.
            wr16(rdram, dst + 4, rd8(rdram, src + 2));
            set_slot(rdram, ctx, kSrc, src + 3);
            set_slot(rdram, ctx, kDst, dst + kRecordEntrySize);
            set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) - 1);
        }
    }
    ctx->v0 = reg(slot(rdram, ctx, kSrc));
    frame_close(rdram, ctx);
}

// The reverse of name_entries_decode. In both, a0 is the image and a1 the table, so source and
// destination change places here. v0 returns the image address for the next run.
void name_entries_encode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0958, 0x801C095A, 0x801C0962, 0x801C096A);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kDst, u32(ctx->a0));
    set_slot(rdram, ctx, kSrc, u32(ctx->a1));
    set_slot(rdram, ctx, kCount, u32(ctx->a2));
    while (static_cast<int32_t>(slot(rdram, ctx, kCount)) > 0) {
        ctx->a0 = reg(rd8(rdram, slot(rdram, ctx, kSrc)));
        DEDARA_CALL(0x801C095A, kFontCharToGlyph, font_char_to_glyph);
        set_slot(rdram, ctx, kPart0, u32(ctx->v0));
        ctx->a0 = reg(rd8(rdram, slot(rdram, ctx, kSrc) + 1));
        DEDARA_CALL(0x801C0962, kFontCharToGlyph, font_char_to_glyph);
        set_slot(rdram, ctx, kPart1, u32(ctx->v0));
        ctx->a0 = reg(rd8(rdram, slot(rdram, ctx, kSrc) + 2));
        DEDARA_CALL(0x801C096A, kFontCharToGlyph, font_char_to_glyph);
        {
            const uint32_t src = slot(rdram, ctx, kSrc), dst = slot(rdram, ctx, kDst);
            // Glyph codes are at most 31, so the three fit in 15 bits without touching each other,
            // and the top bit stays 0. ABC becomes 0x0022.
            const uint32_t w = slot(rdram, ctx, kPart0) << 10 | slot(rdram, ctx, kPart1) << 5 | u32(ctx->v0);
            wr8(rdram, dst, (w >> 8) & 0xFFu);
            wr8(rdram, dst + 1, w & 0xFFu);
            wr8(rdram, dst + 2, rd16(rdram, src + 4) & 0xFFu);
            set_slot(rdram, ctx, kSrc, src + kRecordEntrySize);
            set_slot(rdram, ctx, kDst, dst + 3);
            set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) - 1);
        }
    }
    ctx->v0 = reg(slot(rdram, ctx, kDst));
    frame_close(rdram, ctx);
}

namespace {
// The record tables in the image's order: tables 1 to 3, then the two runs of the
// per-character tables.
struct NameRun {
    uint32_t table, count;
};
// 25 runs: 3 of ten entries and 22 of five, 140 entries together, which take 420 bytes in the
// image.
constexpr uint32_t kNameRuns = 3 + 2 * kCharacterTableCount;
// The image stores no table numbers, so this order is part of its format; a change here would load
// old images into the wrong tables. Run 3 is the first even table, run 13 the last, and run 14 the
// first odd one.
constexpr NameRun name_run(uint32_t r) {
    if (r == 0) return {kRecordTableOne, 10};
    if (r == 1) return {kRecordTableTwo, 10};
    if (r == 2) return {kRecordTableThree, 10};
    r -= 3;
    if (r < kCharacterTableCount) return {kCharTablesEven + kCharacterTableBytes * r, 5};
    return {kCharTablesOdd + kCharacterTableBytes * (r - kCharacterTableCount), 5};
}
}  // namespace

// Reads all runs one after another. Each call's v0 becomes the next call's source, and the last
// one is returned, so the caller can go on reading behind the names.
void records_names_decode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0820, 0x801C0822);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    for (set_slot(rdram, ctx, kCount, 0); slot(rdram, ctx, kCount) < kNameRuns;
         set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) + 1)) {
        ctx->a0 = reg(slot(rdram, ctx, kSrc));
        ctx->a1 = reg(name_run(slot(rdram, ctx, kCount)).table);
        ctx->a2 = name_run(slot(rdram, ctx, kCount)).count;
        DEDARA_CALL(0x801C0822, kNameEntriesDecode, name_entries_decode);
        set_slot(rdram, ctx, kSrc, u32(ctx->v0));
    }
    ctx->v0 = reg(slot(rdram, ctx, kSrc));
    frame_close(rdram, ctx);
}

// Writes the runs in the order in which records_names_decode reads them, and returns the address
// behind the last one.
void records_names_encode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0A10, 0x801C0A12);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kDst, u32(ctx->a0));
    for (set_slot(rdram, ctx, kCount, 0); slot(rdram, ctx, kCount) < kNameRuns;
         set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) + 1)) {
        ctx->a0 = reg(slot(rdram, ctx, kDst));
        ctx->a1 = reg(name_run(slot(rdram, ctx, kCount)).table);
        ctx->a2 = name_run(slot(rdram, ctx, kCount)).count;
        DEDARA_CALL(0x801C0A12, kNameEntriesEncode, name_entries_encode);
        set_slot(rdram, ctx, kDst, u32(ctx->v0));
    }
    ctx->v0 = reg(slot(rdram, ctx, kDst));
    frame_close(rdram, ctx);
}

// Writes the set-up entries at 3 bytes each, then the saved settings at two to a byte. The values
// are not masked, so the set-up bytes must be 0 to 7 and the settings 0 to 15; a larger one would
// spill into its neighbour.
void setup_table_pack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9680);
    uint32_t dst = u32(ctx->a0);
    for (uint32_t k = 0; k < kSetupEntryCount; ++k) {
        uint32_t v = 0;
        // Three bits for each byte, the first one lowest: 1, 2, 3 at the start of an entry give 1
        // + 16 + 192 = 0xD1 as the low byte.
        for (uint32_t j = 0; j < kSetupEntrySize; ++j) v |= rd8(rdram, kSetupEntryTable + kSetupEntrySize * k + j) << (3 * j);
        wr8(rdram, dst, v & 0xFFu);
        wr8(rdram, dst + 1, (v >> 8) & 0xFFu);
        wr8(rdram, dst + 2, (v >> 16) & 0xFFu);
        dst += 3;
    }
    uint32_t n = 0, pending = 0;
    for (uint32_t i = 0; i < kSettingValueCount; ++i) {
        if (!saved_setting(rdram, i)) continue;
        const uint32_t s = rd8(rdram, kSettingValues + i);
        // n counts only saved settings. An even one waits in pending, and the next one joins it as
        // the high half: 5 and then 9 are written as 0x95.
        if (n % 2 == 0) {
            pending = s;
        } else {
            wr8(rdram, dst, (s << 4 | pending) & 0xFFu);
            ++dst;
        }
        ++n;
    }
    // With an odd number of saved settings the last is still waiting, and goes out alone with a
    // zero high half.
    if (n % 2 != 0) wr8(rdram, dst, pending);
}

// Reads back what setup_table_pack wrote. It needs the value counts to be in place already,
// because they tell which settings have a slot.
void setup_table_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C98BC);
    uint32_t src = u32(ctx->a0);
    for (uint32_t k = 0; k < kSetupEntryCount; ++k) {
        const uint32_t v = rd8(rdram, src) | rd8(rdram, src + 1) << 8 | rd8(rdram, src + 2) << 16;
        for (uint32_t j = 0; j < kSetupEntrySize; ++j) wr8(rdram, kSetupEntryTable + kSetupEntrySize * k + j, (v >> (3 * j)) & 7);
        src += 3;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < kSettingValueCount; ++i) {
        // A setting without a slot is set to 0 and takes nothing from the image; n stays as it is,
        // so the halves keep in step.
        if (!saved_setting(rdram, i)) {
            wr8(rdram, kSettingValues + i, 0);
            continue;
        }
        if (n % 2 == 0) {
            wr8(rdram, kSettingValues + i, rd8(rdram, src) & 15);
        } else {
            wr8(rdram, kSettingValues + i, rd8(rdram, src) >> 4);
            // A byte is left behind only after its high half has been used.
            ++src;
        }
        ++n;
    }
}

// Unpacks the single set-up entry a1 from the image at a0 and leaves the other entries and the
// settings alone. The index isn't checked, so the caller must keep it below kSetupEntryCount.
void settings_bytes_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C99F4);
    const uint32_t k = u32(ctx->a1);
    const uint32_t src = u32(ctx->a0) + 3 * k;
    const uint32_t v = rd8(rdram, src) | rd8(rdram, src + 1) << 8 | rd8(rdram, src + 2) << 16;
    for (uint32_t j = 0; j < kSetupEntrySize; ++j) wr8(rdram, kSetupEntryTable + kSetupEntrySize * k + j, (v >> (3 * j)) & 7);
}

// Writes 4 bytes for each profile, the packed name, the wins and the losses, and then the queue at
// two entries to a byte. An unused profile has a zero name word; its zero bytes turn into the
// space glyph, so it is saved as three spaces, 0x6F7B.
void profiles_pack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9A9C, 0x801C9A9E, 0x801C9AA6, 0x801C9AAE);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kDst, u32(ctx->a0));
    for (set_slot(rdram, ctx, kCount, 0); slot(rdram, ctx, kCount) < kProfileCount;
         set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) + 1)) {
        ctx->a0 = reg(rd8(rdram, kProfileNames + 4 * slot(rdram, ctx, kCount)));
        DEDARA_CALL(0x801C9A9E, kFontCharToGlyph, font_char_to_glyph);
        set_slot(rdram, ctx, kPart0, u32(ctx->v0));
        ctx->a0 = reg(rd8(rdram, kProfileNames + 4 * slot(rdram, ctx, kCount) + 1));
        DEDARA_CALL(0x801C9AA6, kFontCharToGlyph, font_char_to_glyph);
        set_slot(rdram, ctx, kPart1, u32(ctx->v0));
        ctx->a0 = reg(rd8(rdram, kProfileNames + 4 * slot(rdram, ctx, kCount) + 2));
        DEDARA_CALL(0x801C9AAE, kFontCharToGlyph, font_char_to_glyph);
        {
            const uint32_t k = slot(rdram, ctx, kCount), dst = slot(rdram, ctx, kDst);
            const uint32_t w = slot(rdram, ctx, kPart0) << 10 | slot(rdram, ctx, kPart1) << 5 | u32(ctx->v0);
            wr8(rdram, dst, (w >> 8) & 0xFFu);
            wr8(rdram, dst + 1, w & 0xFFu);
            wr8(rdram, dst + 2, rd8(rdram, kProfileWins + k));
            wr8(rdram, dst + 3, rd8(rdram, kProfileLosses + k));
            set_slot(rdram, ctx, kDst, dst + 4);
        }
    }
    for (uint32_t j = 0; j < kProfileCount / 2; ++j) {
        // The earlier queue entry takes the low half: 3 and then 1 become 0x13.
        wr8(rdram, slot(rdram, ctx, kDst) + j,
            (rd8(rdram, kProfileQueue + 2 * j) | rd8(rdram, kProfileQueue + 2 * j + 1) << 4) & 0xFFu);
    }
    frame_close(rdram, ctx);
}

// The queue of a loaded image ends at its first value that names no profile: an image that
// passed its check bytes can still hold 9 to 15, which would index the names and set-up
// entries past their tables.
void profiles_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9BE0, 0x801C9BE2, 0x801C9BEA, 0x801C9BF2);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    for (set_slot(rdram, ctx, kCount, 0); slot(rdram, ctx, kCount) < kProfileCount;
         set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) + 1)) {
        ctx->a0 = reg((rd8(rdram, slot(rdram, ctx, kSrc)) >> 2) & 31);
        DEDARA_CALL(0x801C9BE2, kFontGlyphToChar, font_glyph_to_char);
        set_slot(rdram, ctx, kPart0, u32(ctx->v0) & 0xFFu);
        ctx->a0 = reg((slot_name_word(rdram, ctx) >> 5) & 31);
        DEDARA_CALL(0x801C9BEA, kFontGlyphToChar, font_glyph_to_char);
        set_slot(rdram, ctx, kPart1, u32(ctx->v0) & 0xFFu);
        ctx->a0 = reg(slot_name_word(rdram, ctx) & 31);
        DEDARA_CALL(0x801C9BF2, kFontGlyphToChar, font_glyph_to_char);
        {
            const uint32_t k = slot(rdram, ctx, kCount), src = slot(rdram, ctx, kSrc);
            const uint32_t word = slot(rdram, ctx, kPart0) << 24 | slot(rdram, ctx, kPart1) << 16 | (u32(ctx->v0) & 0xFFu) << 8;
            // Three spaces stand for an unused profile, so they are turned back into the zero
            // word. A name typed as three spaces would end up the same way.
            wr32(rdram, kProfileNames + 4 * k, word == kBlankName ? 0u : word);
            wr8(rdram, kProfileWins + k, rd8(rdram, src + 2));
            wr8(rdram, kProfileLosses + k, rd8(rdram, src + 3));
            set_slot(rdram, ctx, kSrc, src + 4);
        }
    }
    {
        const uint32_t src = slot(rdram, ctx, kSrc);
        bool ended = false;
        for (uint32_t j = 0; j < kProfileCount; ++j) {
            const uint32_t b = rd8(rdram, src + j / 2);
            const uint32_t v = j % 2 == 0 ? b & 15 : b >> 4;
            // Zero ends the queue as well. After the end everything is cleared, even valid
            // numbers: 3, 1, 0, 5 is loaded as 3, 1, 0, 0.
            if (v < 1 || v > kProfileCount) ended = true;
            wr8(rdram, kProfileQueue + j, ended ? 0u : v);
        }
    }
    frame_close(rdram, ctx);
}

// Saves only the class of each progress byte, taken from the larger of the two entries. With 60
// and 130 in the same place, 130 decides and the rating is 3.
void progress_ratings_pack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9D78);
    const uint32_t dst = u32(ctx->a0);
    uint64_t a = 0;
    for (uint32_t i = 0; i < kRatedBytes; ++i) {
        const uint32_t p0 = rd8(rdram, kProgressEntries + i);
        const uint32_t p1 = rd8(rdram, kProgressEntries + kProgressEntrySize + i);
        a |= static_cast<uint64_t>(rating(p0 > p1 ? p0 : p1)) << (2 * i);
    }
    // Copies the 20 bits into the upper half, so both entries are saved with the same ratings. The
    // five bytes then go out lowest first.
    a |= a << 20;
    for (uint32_t j = 0; j < 5; ++j) wr8(rdram, dst + j, static_cast<uint32_t>(a >> (8 * j)) & 0xFFu);
}

void progress_ratings_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C9EE4);
    // The lowest value of each class, so packing a loaded entry gives the same rating again. The
    // exact value is lost: 60 comes back as 55.
    static constexpr uint32_t kRatingValue[4] = {0, 5, 55, 120};
    const uint32_t src = u32(ctx->a0);
    uint64_t a = 0;
    for (uint32_t j = 0; j < 5; ++j) a += static_cast<uint64_t>(rd8(rdram, src + j)) << (8 * j);
    for (uint32_t i = 0; i < 2 * kRatedBytes; ++i) {
        const uint32_t v = kRatingValue[(a >> (2 * i)) & 3];
        // The first ten ratings go to entry 0. From i = 10 on, the offset is the entry size less
        // 10, so i = 10 lands on the first byte of entry 1. Bytes after the tenth of each entry
        // are not touched.
        wr8(rdram, kProgressEntries + i + (i < kRatedBytes ? 0u : kProgressEntrySize - kRatedBytes), v);
    }
}

// Returns 0 if the check bytes of the image at a0, of a1 bytes, match its contents, and 1 if one
// of them differs. The image is changed on the way: its check bytes are zero afterwards, so they
// must be written anew before it is stored again.
void save_checks_verify(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD08C, 0x801CD08E);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    set_slot(rdram, ctx, kDst, u32(ctx->a1));
    for (uint32_t j = 0; j < 4; ++j) {
        const uint32_t at = checks_at(rdram, ctx) + j;
        // The stored byte has to be copied before it is cleared. Clearing is needed because
        // save_checks_write made its sums with these four bytes at zero.
        wr8(rdram, stored_at(ctx) + j, rd8(rdram, at));
        wr8(rdram, sums_at(ctx) + j, 0);
        wr8(rdram, at, 0);
    }
    // Each 128-byte block is four pieces of 32 bytes, hence the factor 4. The counter stays in the
    // frame over the call.
    for (set_slot(rdram, ctx, kCount, 0); slot(rdram, ctx, kCount) < 4 * piece_blocks(rdram, ctx);
         set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) + 1)) {
        ctx->a0 = reg(slot(rdram, ctx, kSrc) + 32 * slot(rdram, ctx, kCount));
        DEDARA_CALL(0x801CD08E, kContpakCrc8, contpak_crc8);
        {
            // Pieces take turns: piece 5 adds to sum 1, so each check byte covers every fourth
            // piece. The sums wrap at 256.
            const uint32_t sum = sums_at(ctx) + slot(rdram, ctx, kCount) % 4;
            wr8(rdram, sum, (rd8(rdram, sum) + u32(ctx->v0)) & 0xFFu);
        }
    }
    {
        uint32_t result = 0;
        for (uint32_t j = 0; j < 4 && result == 0; ++j) {
            if (rd8(rdram, sums_at(ctx) + j) != rd8(rdram, stored_at(ctx) + j)) result = 1;
        }
        ctx->v0 = reg(result);
    }
    frame_close(rdram, ctx);
}

// Makes the four sums just as save_checks_verify does; piece size, order and the clearing
// beforehand must stay the same in both, or a good image would be refused. v0 is 0 at the end.
void save_checks_write(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD1C4, 0x801CD1C6);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    set_slot(rdram, ctx, kDst, u32(ctx->a1));
    for (uint32_t j = 0; j < 4; ++j) {
        wr8(rdram, checks_at(rdram, ctx) + j, 0);
        wr8(rdram, sums_at(ctx) + j, 0);
    }
    for (set_slot(rdram, ctx, kCount, 0); slot(rdram, ctx, kCount) < 4 * piece_blocks(rdram, ctx);
         set_slot(rdram, ctx, kCount, slot(rdram, ctx, kCount) + 1)) {
        ctx->a0 = reg(slot(rdram, ctx, kSrc) + 32 * slot(rdram, ctx, kCount));
        DEDARA_CALL(0x801CD1C6, kContpakCrc8, contpak_crc8);
        {
            const uint32_t sum = sums_at(ctx) + slot(rdram, ctx, kCount) % 4;
            wr8(rdram, sum, (rd8(rdram, sum) + u32(ctx->v0)) & 0xFFu);
        }
    }
    // Written only after the last piece has been summed, as the check bytes belong to the summed
    // range themselves.
    for (uint32_t j = 0; j < 4; ++j) wr8(rdram, checks_at(rdram, ctx) + j, rd8(rdram, sums_at(ctx) + j));
    ctx->v0 = 0;
    frame_close(rdram, ctx);
}

// Stores the image at a0. The probe's answer is kept in kEepromKind and tested after the next
// call, when v0 no longer holds it. Without an EEPROM the image still gets its check bytes, but
// nothing is transferred.
void eeprom_save_write(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD2C4, 0x801CD2C6, 0x801CD2CE, 0x801CD2D6);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    ctx->a0 = reg(audio_ram::kControllerQueue);
    DEDARA_CALL(0x801CD2C6, kEepromProbe, dedara::eeprom_probe_dedara);
    wr8(rdram, kEepromKind, u32(ctx->v0) & 0xFFu);
    ctx->a0 = reg(slot(rdram, ctx, kSrc));
    ctx->a1 = kEepromImageSize;
    // Must come before the transfer, so that the stored image carries the check bytes that
    // eeprom_save_read tests.
    DEDARA_CALL(0x801CD2CE, kSaveChecksWrite, save_checks_write);
    if (rd8(rdram, kEepromKind) != 0) {
        // The message queue, the first EEPROM block, the buffer and the length in bytes.
        ctx->a0 = reg(audio_ram::kControllerQueue);
        ctx->a1 = 0;
        ctx->a2 = reg(slot(rdram, ctx, kSrc));
        ctx->a3 = kEepromImageSize;
        DEDARA_CALL(0x801CD2D6, kOsEepromLongWrite, dedara::osEepromLongWrite_dedara);
    }
    frame_close(rdram, ctx);
}

// Loads the image into the buffer at a0 and returns 0 if its check bytes match, or 1 if there is
// no EEPROM or they don't. On 1 the buffer's contents must not be unpacked; without an EEPROM it
// is left as it was.
void eeprom_save_read(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD324, 0x801CD326, 0x801CD32E, 0x801CD336);
    frame_open(rdram, ctx);
    set_slot(rdram, ctx, kSrc, u32(ctx->a0));
    ctx->a0 = reg(audio_ram::kControllerQueue);
    DEDARA_CALL(0x801CD326, kEepromProbe, dedara::eeprom_probe_dedara);
    wr8(rdram, kEepromKind, u32(ctx->v0) & 0xFFu);
    // Starts out as failure, so the path without an EEPROM needs no code of its own.
    set_slot(rdram, ctx, kCount, 1);  // the result
    if ((u32(ctx->v0) & 0xFFu) != 0) {
        ctx->a0 = reg(audio_ram::kControllerQueue);
        ctx->a1 = 0;
        ctx->a2 = reg(slot(rdram, ctx, kSrc));
        ctx->a3 = kEepromImageSize;
        DEDARA_CALL(0x801CD32E, kOsEepromLongRead, dedara::osEepromLongRead_dedara);
        ctx->a0 = reg(slot(rdram, ctx, kSrc));
        ctx->a1 = kEepromImageSize;
        // Clears the check bytes in the buffer while testing them, so the loaded image is not byte
        // for byte the stored one.
        DEDARA_CALL(0x801CD336, kSaveChecksVerify, save_checks_verify);
        set_slot(rdram, ctx, kCount, u32(ctx->v0) != 0 ? 1u : 0u);
    }
    ctx->v0 = reg(slot(rdram, ctx, kCount));
    frame_close(rdram, ctx);
}

// Ties each address to its function, with the length in bytes. The lengths join up: 0x801C0758
// plus 200 is 0x801C0820, the next routine. The 8-byte entries lie inside the range of the
// converter before them.
DEDARA_REGISTER(kSectionFrontEnd, 0x801C06F0, 104, font_glyph_to_char);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0728, 8, font_glyph_to_char_801C0728);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0730, 8, font_glyph_to_char_801C0730);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0738, 8, font_glyph_to_char_801C0738);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0740, 8, font_glyph_to_char_801C0740);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0748, 8, font_glyph_to_char_801C0748);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0758, 200, name_entries_decode);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0820, 196, records_names_decode);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C08E4, 116, font_char_to_glyph);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0924, 8, font_char_to_glyph_801C0924);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C092C, 8, font_char_to_glyph_801C092C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0934, 8, font_char_to_glyph_801C0934);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C093C, 8, font_char_to_glyph_801C093C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0944, 8, font_char_to_glyph_801C0944);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C094C, 12, font_char_to_glyph_801C094C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0958, 184, name_entries_encode);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0A10, 196, records_names_encode);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9680, 572, setup_table_pack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C98BC, 312, setup_table_unpack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C99F4, 168, settings_bytes_unpack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9A9C, 324, profiles_pack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9BE0, 408, profiles_unpack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9D78, 364, progress_ratings_pack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C9EE4, 428, progress_ratings_unpack);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD08C, 312, save_checks_verify);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD1C4, 256, save_checks_write);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD2C4, 96, eeprom_save_write);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD324, 128, eeprom_save_read);

}  // namespace bmk::translated
