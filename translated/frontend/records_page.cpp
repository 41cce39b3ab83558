// One page of the records screen: the overall and the three main tables on pages 0 to 3,
// a character's two tables with its name and picture on pages 4 to 13; every row a name
// and a six-character value in fixed-pitch 3D text, the headings turning in as a page
// opens.
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;
using boot_vram::kStringLength;

namespace {

// Fourteen pages, numbered 0 to 13; the draw routine returns at once for 14 and above.
constexpr int32_t kPageCount = 14;
constexpr int32_t kCharacterPages = 4;  // pages 4 to 13: character page - 4
constexpr uint32_t kScreenDataFirst = 128;
constexpr uint32_t kFixedPitch = 106;
// The row text takes 13 bytes: the pitch byte, three name letters, two spaces, six value
// characters and the closing zero. It fills 0x28 to 0x34 of the frame and so ends below the list
// word at 0x38.
constexpr uint32_t kRowText = 13;
constexpr uint32_t kRowStep = 60;
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kOpaque = 255;
constexpr uint32_t kPictureFactor = 6144;     // 4096 x 15 / 10
constexpr uint32_t kPageTwelveFactor = 5324;  // 4096 x 13 / 10
// Picture positions carry 12 fraction bits, so 500 is handed on as 2048000; the factors above use
// the same unit, with 4096 standing for one.
constexpr int32_t kPictureX = 500 * 4096;
constexpr int32_t kPictureY = 370 * 4096;

// The frame: callees' stack words at 0x10-0x24, the row text, then the page's words.
constexpr uint32_t kFrameSize = 0x68;
constexpr uint32_t kText = 0x28;
constexpr uint32_t kList = 0x38, kPage = 0x3C, kTable = 0x40, kHeading = 0x44, kHeadingX = 0x48, kHeadingY = 0x4C;
constexpr uint32_t kRowsX = 0x50, kFirstRowY = 0x54, kRow = 0x58, kTablesLeft = 0x60, kRa = 0x64;

uint32_t word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
int32_t sword(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32s(rdram, FE_FRAME(off)); }
void set(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void set_float(uint8_t* rdram, DedaraContext* ctx, uint32_t off, float v) { wr32(rdram, FE_FRAME(off), float_bits(v)); }

// With three matrices already counted this gives the pool base plus 192. Asking for the address
// reserves nothing; the count moves when matrices_used runs after the draw.
uint32_t first_free_matrix(const uint8_t* rdram) {
    return rd32(rdram, kFeMatrixPool) + kMatrixBytes * rd32(rdram, kFeMatrixCount);
}
// Adds the draw's result in v0 to the count, so it must run before another call replaces v0.
// Without it the next draw would be handed the same matrices again.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}
// Character c's name: three loads from its word.
uint32_t character_name(const uint8_t* rdram, uint32_t c) {
    return rd32(rdram, rd32(rdram, rd32(rdram, kCharacterNameChains + 4 * c)));
}
// A 3D text in the fixed colour at (x, y, z); the list word and the first free matrix.
void text_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, float z) {
    ctx->a0 = reg(word(rdram, ctx, kList));
    ctx->a1 = reg(first_free_matrix(rdram));
    ctx->a2 = reg(text);
    // Floats travel as raw bits in integer registers and stack words; a plain conversion would
    // turn the position into a different bit pattern.
    ctx->a3 = reg(float_bits(x));
    set_float(rdram, ctx, 0x10, y);
    set_float(rdram, ctx, 0x14, z);
    // The four words fill 0x18 to 0x24, right up to the row text at 0x28.
    for (uint32_t k = 0; k < 4; ++k) set(rdram, ctx, 0x18 + 4 * k, kOpaque);
}

}  // namespace

// Values that must outlast a call live in the guest frame, not in C++ locals, and are read back
// after it. The prologue's addresses after the first match, in order, the first argument of each
// call below, so adding or moving a call changes both places.
void records_page_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0160, 0x801C0162, 0x801C016A, 0x801C0172, 0x801C017A, 0x801C0182, 0x801C018A, 0x801C0192,
                    0x801C019A, 0x801C01A2, 0x801C01AA);
    if (static_cast<int32_t>(ctx->a2) >= kPageCount) return;
    ctx->sp -= kFrameSize;
    set(rdram, ctx, kRa, u32(ctx->ra));
    set(rdram, ctx, kList, u32(ctx->a0));
    set(rdram, ctx, kPage, u32(ctx->a2));
    {
        // The step is added in double precision and the sum stored as a float. Once the fraction
        // reaches 1 it stays put.
        const float f = rdf(rdram, kRecordsHeadingFraction);
        if (f < 1.0f) {
            wrf(rdram, kRecordsHeadingFraction, static_cast<float>(static_cast<double>(f) + rdd(rdram, kRecordsFractionStep)));
        }
    }
    // This comes after the advance, so the first draw of a new page shows its heading at fraction
    // 0. The loads below also run just on a page change, not at every draw.
    if (word(rdram, ctx, kPage) != rd32(rdram, kRecordsLastPage)) {
        wrf(rdram, kRecordsHeadingFraction, 0.0f);
        if (sword(rdram, ctx, kPage) >= kCharacterPages) {
            // Page 4 asks for screen data 128 and page 13 for 137; a3 carries the plain character
            // index, 0 to 9.
            ctx->a0 = kScreenDataFirst + word(rdram, ctx, kPage) - kCharacterPages;
            ctx->a1 = 0;
            ctx->a2 = reg(kStagingBuffer);
            ctx->a3 = word(rdram, ctx, kPage) - kCharacterPages;
            DEDARA_CALL(0x801C0162, kFeMapScreenData, fe_map_screen_data);
            // The slot flips between 0 and 1, so going from one character page to another loads
            // the new picture beside the old one, not over it. Main pages put it back to 0, and
            // the next character page then uses slot 1.
            wr8(rdram, kRecordsPageSlot, rd8(rdram, kRecordsPageSlot) == 0 ? 1 : 0);
            ctx->a0 = rd8(rdram, kRecordsPageSlot);
            ctx->a1 = word(rdram, ctx, kPage) - kCharacterPages;
            ctx->a2 = 1;
            DEDARA_CALL(0x801C016A, kFeSpriteFramesLoad, fe_sprite_frames_load);
        } else {
            wr8(rdram, kRecordsPageSlot, 0);
        }
    }
    wr32(rdram, kRecordsLastPage, word(rdram, ctx, kPage));
    if (sword(rdram, ctx, kPage) < kCharacterPages) {
        ctx->a0 = reg(rd32(rdram, kRecordHeadingTexts + 4 * word(rdram, ctx, kPage)));
        // The length comes back in v0 and sets the heading's left edge: ten characters give x =
        // -340, so longer headings start further left.
        DEDARA_CALL(0x801C0172, kStringLength, string_length);
        set(rdram, ctx, kHeadingX, static_cast<uint32_t>(-34 * static_cast<int32_t>(ctx->v0)));
        set(rdram, ctx, kHeadingY, 260);
        set(rdram, ctx, kRowsX, static_cast<uint32_t>(-277));
        set(rdram, ctx, kFirstRowY, 260);
        set(rdram, ctx, kTable, word(rdram, ctx, kPage));
        set(rdram, ctx, kHeading, word(rdram, ctx, kPage));
        set(rdram, ctx, kTablesLeft, 1);
        ctx->a0 = reg(word(rdram, ctx, kList));
        ctx->a1 = 1000;
        ctx->a2 = -250;
        ctx->a3 = -600;
        set(rdram, ctx, 0x10, rd32(rdram, kFeFrameCounter));
        DEDARA_CALL_VRAM(0x801C017A, kFeElementTransform);
    } else {
        ctx->a0 = reg(character_name(rdram, word(rdram, ctx, kPage) - kCharacterPages));
        DEDARA_CALL(0x801C0182, kStringLength, string_length);
        // The name is placed around x = 370 by its length: five characters start at 370 - 105 =
        // 265.
        text_arguments(rdram, ctx, character_name(rdram, word(rdram, ctx, kPage) - kCharacterPages),
                       static_cast<float>(370 - 21 * static_cast<int32_t>(ctx->v0)), -460.0f, -800.0f);
        DEDARA_CALL(0x801C018A, kFeTextDrawTabbed, fe_text_draw_tabbed);
        matrices_used(rdram, ctx);
        ctx->a0 = reg(word(rdram, ctx, kList));
        // The slot chosen at the last page change is read again at each draw. Page 12 gets the
        // smaller factor, 1.3 against 1.5 for the other character pages.
        ctx->a1 = rd8(rdram, kRecordsPageSlot);
        ctx->a2 = kPictureX;
        ctx->a3 = kPictureY;
        set(rdram, ctx, 0x10, word(rdram, ctx, kPage) == 12 ? kPageTwelveFactor : kPictureFactor);
        set_float(rdram, ctx, 0x14, 0.0f);
        set_float(rdram, ctx, 0x18, 0.0f);
        DEDARA_CALL(0x801C0192, kFeSpriteDraw, fe_sprite_draw);
        set(rdram, ctx, kTable, 4 + 2 * (word(rdram, ctx, kPage) - kCharacterPages));
        set(rdram, ctx, kHeading, 4);
        set(rdram, ctx, kHeadingX, static_cast<uint32_t>(-390));
        set(rdram, ctx, kHeadingY, 270);
        set(rdram, ctx, kRowsX, static_cast<uint32_t>(-540));
        set(rdram, ctx, kFirstRowY, 290);
        set(rdram, ctx, kTablesLeft, 2);
    }
    // A main page makes one pass and a character page two. Page 6 starts at table 4 + 2 * 2 = 8
    // and goes on to 9, while the headings are 4 and 5 for every character page.
    for (; word(rdram, ctx, kTablesLeft) != 0; set(rdram, ctx, kTablesLeft, word(rdram, ctx, kTablesLeft) - 1)) {
        ctx->a0 = reg(word(rdram, ctx, kList));
        ctx->a1 = reg(first_free_matrix(rdram));
        ctx->a2 = reg(rd32(rdram, kRecordHeadingTexts + 4 * word(rdram, ctx, kHeading)));
        ctx->a3 = reg(float_bits(static_cast<float>(sword(rdram, ctx, kHeadingX))));
        set_float(rdram, ctx, 0x10, static_cast<float>(sword(rdram, ctx, kHeadingY)));
        set_float(rdram, ctx, 0x14, -600.0f);
        set_float(rdram, ctx, 0x18, 0.0f);
        // The fraction is passed negated, running from 0 down to about -1 while the page opens.
        set_float(rdram, ctx, 0x1C, -rdf(rdram, kRecordsHeadingFraction));
        set_float(rdram, ctx, 0x20, 0.0f);
        DEDARA_CALL(0x801C019A, kFeGlyphDraw3d, fe_glyph_draw_3d);
        matrices_used(rdram, ctx);
        // The rows: as many as the page's own directory entry counts.
        for (set(rdram, ctx, kRow, 0);
             word(rdram, ctx, kRow) < rd8(rdram, kRecordDirectory + 8 * word(rdram, ctx, kPage) + 4);
             set(rdram, ctx, kRow, word(rdram, ctx, kRow) + 1)) {
            {
                // An entry holds the name as a big-endian word, first letter in the top byte, and
                // the value as 16 bits at offset 4.
                const uint32_t entry = rd32(rdram, kRecordDirectory + 8 * word(rdram, ctx, kTable)) +
                                       kRecordEntrySize * word(rdram, ctx, kRow);
                const uint32_t name = rd32(rdram, entry);
                const uint32_t text = FE_FRAME(kText);
                wr8(rdram, text, kFixedPitch);
                for (uint32_t b = 0; b < 4; ++b) wr8(rdram, text + 1 + b, (name >> (24 - 8 * b)) & 0xFFu);
                // This space replaces the name word's lowest byte, just written there, so three
                // letters show.
                wr8(rdram, text + 4, ' ');
                wr8(rdram, text + 5, ' ');
                ctx->a0 = reg(text + 6);
                ctx->a1 = rd16(rdram, entry + 4);
            }
            DEDARA_CALL(0x801C01A2, kDecimalText, decimal_text);
            // Written after the digits, so the string ends after six value characters whatever
            // decimal_text left at this byte.
            wr8(rdram, FE_FRAME(kText + kRowText - 1), 0);
            // Rows go down by 60: on a main page row 2 lies at 260 - 120 = 140. In a character
            // page's second table row 0 lies at 290 - 450 = -160.
            text_arguments(rdram, ctx, FE_FRAME(kText), static_cast<float>(sword(rdram, ctx, kRowsX)),
                           static_cast<float>(sword(rdram, ctx, kFirstRowY) -
                                              static_cast<int32_t>(kRowStep * word(rdram, ctx, kRow))),
                           -600.0f);
            DEDARA_CALL(0x801C01AA, kFeTextDrawTabbed, fe_text_draw_tabbed);
            matrices_used(rdram, ctx);
        }
        // A character page's second table lies lower.
        set(rdram, ctx, kTable, word(rdram, ctx, kTable) + 1);
        set(rdram, ctx, kHeading, word(rdram, ctx, kHeading) + 1);
        set(rdram, ctx, kHeadingY, word(rdram, ctx, kHeadingY) - 340);
        set(rdram, ctx, kFirstRowY, word(rdram, ctx, kFirstRowY) - 450);
    }
    // The return address is read before the stack pointer moves, because frame offsets count from
    // it.
    ctx->ra = reg(word(rdram, ctx, kRa));
    ctx->sp += kFrameSize;
}

// The address must equal the first one in the routine's prologue.
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0160, 1256, records_page_draw);

}  // namespace bmk::translated
