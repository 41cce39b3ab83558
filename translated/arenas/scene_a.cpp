// Scene A: the set-up, the panorama backdrop scrolled by the camera, the draw hook that
// picks a model by the camera's side, the per-frame start of the effect row, and the
// black fill list of the front end's screens.
#include <algorithm>

#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

// Entry i goes to scene node i in scene_a_setup, whose loop bound of 9 is written separately and
// has to match the length of this table.
constexpr uint32_t kSceneANodeLists[9] = {0x801A6300u, 0x801A7B00u, 0x801A8580u, 0x801A91A0u, 0x801A6B40u,
                                          0x801A96B0u, 0x801A5BF0u, 0x801A9000u, 0x801A7760u};
constexpr uint32_t kEffectNode = 9u;
constexpr uint32_t kSwappedRow = 0x8004A4DEu;  // row 2 of first-pass group 0
constexpr int32_t kSideLine = 5651;
// scene_a_setup puts 1.0 here, and scene_a_frame does nothing until it reads 0.0.
constexpr uint32_t kTrigger = kPropPoseRecords + kPropPoseRecordSize + 16;  // pose record 1, float +16

constexpr uint32_t kSceneAOffset = 0x800486DCu;
constexpr uint32_t kSceneARowY = 0x800486E0u;
constexpr uint32_t kSceneARowZ = 0x800486E4u;
// Headings of 180 or more are measured back from this value when the backdrop list is built. It is
// read as a double, unlike the three words above, of which set-up makes raw 32-bit copies.
constexpr uint32_t kSceneAHeadingTurn = 0x80048708u;  // f64
constexpr float kScale = 45.0f;

constexpr uint32_t kBackdropRom = 0x54E7C0u;
constexpr uint32_t kBackdropPackedBytes = 0x3690u;

constexpr uint32_t kPipeSync = 0xE7000000u;
constexpr uint32_t kFullSync = 0xE9000000u;
constexpr uint32_t kScissor = 0xED000000u;
constexpr uint32_t kCombine0 = 0xFCFFFFFFu;
constexpr uint32_t kShadeCombine1 = 0xFFFE793Cu;
constexpr uint32_t kFillCycle = 0x2F300000u;
constexpr uint32_t kFillColour = 0xF7000000u;

// Packs the lower right corner as two 12-bit fields in quarter pixels. Shift 0 gives 1280 and 960,
// so 0x005003C0; shift 1 gives 0x00A00780. From shift 2 on the width needs more than 12 bits and
// the mask cuts it.
uint32_t scissor_word(uint32_t shift) {
    const float w = static_cast<float>(320u << shift);
    const float h = static_cast<float>(240u << shift);
    return ((static_cast<uint32_t>(dedara::trunc_w_s(4.0f * w)) & 0xFFFu) << 12) |
           (static_cast<uint32_t>(dedara::trunc_w_s(4.0f * h)) & 0xFFFu);
}

// Sums and products of the list's signed values wrap as the console's 32-bit words do.
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

}  // namespace

// Fills the node, prop and effect tables, installs the scene's callbacks and then chooses the
// backdrop by the view context. Arguments follow the MIPS convention: four in a0 to a3, the rest
// on the stack from sp + 0x10, which is why the frame is opened first.
void scene_a_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001388C, 0x8001388E, 0x80013896, 0x8001389E, 0x800138A6, 0x800138AE);
    ctx->sp -= 0x28;
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t node = drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * i;
        wr32(rdram, node + drawing_ram::kNodeList, kSceneANodeLists[i]);
        wr16(rdram, node + drawing_ram::kNodeFlags, 0);
    }
    {
        // Node 9 follows the nine listed nodes and gets no list here. Its flags stay 6 until
        // scene_a_frame changes them to 3.
        const uint32_t node = drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * kEffectNode;
        wr16(rdram, node + drawing_ram::kNodeFlags, 6);
        wr32(rdram, node + drawing_ram::kNodeArgument, 0);
    }
    ctx->a0 = 1;
    ctx->a1 = reg(0x80045240u);
    ctx->a2 = reg(0x80045244u);
    ctx->a3 = reg(0x80045250u);
    dedara::sw(rdram, ctx->sp + 0x10, 0u);
    DEDARA_CALL(0x8001388E, 0x8001C474u, scene_copy_tables);
    wr32(rdram, kSceneDrawHook, scene_vram::kSceneADrawHook);
    wr32(rdram, kSceneObjectCallback, scene_vram::kSceneObjectLightClear);
    wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneAFrame);
    wr32(rdram, kSceneModelList, 0x801A3660u);
    wr32(rdram, kSceneDrawCallback, scene_vram::kSceneABackdropListBuild);
    wr32(rdram, kSceneOffset, rd32(rdram, kSceneAOffset));
    // This has to precede the fx_setup call below, which reads the scale back from RAM as a bit
    // pattern (45.0 is 0x42340000) for a1 and a2.
    wrf(rdram, kSceneScale, kScale);
    wr8(rdram, kSceneSpriteParameter, 2);
    wr8(rdram, kSceneSpriteParameter2, 1);
    wr8(rdram, kSceneFightValue, 6);
    ctx->a0 = 0;
    ctx->a1 = reg(rd32(rdram, kSceneScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = 0;
    DEDARA_CALL(0x80013896, 0x800284CCu, fx_setup);
    wrf(rdram, drawing_ram::kFxRowOrigins, -1960.0f);
    wr32(rdram, drawing_ram::kFxRowOrigins + 4, rd32(rdram, kSceneARowY));
    wr32(rdram, drawing_ram::kFxRowOrigins + 8, rd32(rdram, kSceneARowZ));
    {
        // Three groups of three equal bytes, stepping down from 208 through 128 to 48.
        const uint8_t ramp[9] = {0xD0, 0xD0, 0xD0, 0x80, 0x80, 0x80, 0x30, 0x30, 0x30};
        for (uint32_t i = 0; i < 9; ++i) wr8(rdram, drawing_ram::kFxColourKeys + i, ramp[i]);
    }
    wr8(rdram, drawing_ram::kFxRowEntries, 20);
    {
        const uint32_t models[5][2] = {{kPropModelRecords, 0x801AACD0u},
                                       {kPropModelRecords + 4, 0x801AAE20u},
                                       {kPropModelRecords + 8, 0x801AAF70u},
                                       {kPropModelRecords + 24, 0x801AB0C0u},
                                       {kPropModelRecords + 40, 0x801AB500u}};
        for (const auto& m : models) wr32(rdram, m[0], m[1]);
        // The unused model words are cleared by literal address, so they would not follow a change
        // of kPropModelRecords.
        for (uint32_t a : {0x8004A894u, 0x8004A898u, 0x8004A89Cu, 0x8004A8A4u, 0x8004A8A8u, 0x8004A8ACu, 0x8004A8B4u}) wr32(rdram, a, 0);
        // Clears the floats at +0 to +12 of three pose records. The trigger at +16 of record 1
        // lies outside that range and is set separately.
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t k = 0; k < 4; ++k) wrf(rdram, kPropPoseRecords + kPropPoseRecordSize * r + 4 * k, 0.0f);
        }
        wrf(rdram, kTrigger, 1.0f);
    }
    ctx->a0 = reg(0x80045100u);
    ctx->a1 = reg(0x80045140u);
    ctx->a2 = reg(0x80045160u);
    ctx->a3 = reg(0x800451A0u);
    dedara::sw(rdram, ctx->sp + 0x10, 0x802F02A0u);
    dedara::sw(rdram, ctx->sp + 0x14, 0x800451C0u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x80045200u);
    dedara::sw(rdram, ctx->sp + 0x1C, 16u);
    DEDARA_CALL(0x8001389E, 0x8001C11Cu, scene_models_expand);
    // The second address is the one passed at sp + 0x10 to the call above. The three addresses lie
    // 216 bytes apart, which is 54 words, the count in a3; a change to one of these numbers
    // affects the others.
    ctx->a0 = reg(0x802F0378u);
    ctx->a1 = reg(0x802F02A0u);
    ctx->a2 = reg(0x802F0450u);
    ctx->a3 = 54;
    DEDARA_CALL(0x800138A6, 0x8002FEC0u, scene_blocks_unpack);
    // A non-zero view context replaces the backdrop callback set above with the plain fill and
    // skips loading the image. The haze colour is cleared because scene_fill_list_build paints
    // with it.
    if (rd8(rdram, kViewContext) != 0) {
        wr8(rdram, kHazeColour + 1, 0);
        wr8(rdram, kHazeColour + 2, 0);
        wr8(rdram, kHazeColour, 0);
        wr32(rdram, kSceneDrawCallback, scene_vram::kSceneFillListBuild);
    } else {
        DEDARA_CALL(0x800138AE, 0x80013CD4u, scene_a_backdrop_load);
    }
    ctx->sp += 0x28;
}

// Reads 13968 packed bytes from ROM into the staging area, then inflates them from there into the
// image buffer. The read has to come first, since the staging area is the source of the second
// call.
void scene_a_backdrop_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80013CD4, 0x80013CD6, 0x80013CDE);
    ctx->sp -= 0x18;
    ctx->a0 = reg(kBackdropRom);
    ctx->a1 = reg(boot_ram::kStagingArea);
    ctx->a2 = reg(kBackdropPackedBytes);
    DEDARA_CALL(0x80013CD6, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->a0 = reg(boot_ram::kStagingArea);
    ctx->a1 = reg(kCloudImageFight);
    ctx->a2 = reg(boot_ram::kInflateWorkArea);
    DEDARA_CALL(0x80013CDE, boot_vram::kInflate, inflate);
    ctx->sp += 0x18;
}

void scene_a_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80013BF4);
    // The sign of a0 - a2 + 5651 tells the side of a diagonal line. With a2 at 0, an a0 of -6000
    // gives -349 and row value 1, while 0 gives 5651 and value 2; a point exactly on the line
    // counts as 1. The subtraction is unsigned so that it wraps.
    const int32_t side = static_cast<int32_t>(u32(ctx->a0) - u32(ctx->a2) + static_cast<uint32_t>(kSideLine));
    wr8(rdram, kSwappedRow, side <= 0 ? 1u : 2u);
    // The group is 0 on both sides; the choice of model travels through the table byte alone.
    ctx->v0 = 0;
}

// Starts the effect row once: the trigger has to be zero and the state word still 0. Setting that
// word to 1 at the end keeps later frames from restarting it. The early return comes before the
// stack frame is opened, so there is nothing to undo.
void scene_a_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80013C30, 0x80013C32);
    if (rdf(rdram, kTrigger) != 0.0f || rd32(rdram, kSceneStateWord) != 0) return;
    ctx->sp -= 0x18;
    ctx->a0 = 1;
    // Half the scene scale, passed as float bits: the 45.0 of the set-up becomes 22.5.
    ctx->a1 = reg(std::bit_cast<uint32_t>(rdf(rdram, kSceneScale) / 2.0f));
    ctx->a2 = ctx->a1;
    ctx->a3 = 240;
    DEDARA_CALL(0x80013C32, 0x800284CCu, fx_setup);
    wrf(rdram, drawing_ram::kFxDrift, 3.0f);
    wrf(rdram, drawing_ram::kFxDrift + 8, 3.0f);
    wrf(rdram, drawing_ram::kFxDrift + 4, 0.0f);
    wr16(rdram, drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * kEffectNode + drawing_ram::kNodeFlags, 3);
    wr32(rdram, kSceneStateWord, 1);
    ctx->sp += 0x18;
}

// Builds a list that fills the whole frame with the haze colour. The list's start goes to the
// address in a0 and its length in bytes to the address in a1; the eight commands here make 64
// bytes.
void scene_fill_list_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800160C8);
    const uint32_t shift = resolution_shift(rdram);
    const uint32_t w = 320u << shift;
    const uint32_t h = 240u << shift;
    RdpList list(rdram, rdp_list_start(rdram));
    wr32(rdram, u32(ctx->a0), list.start());
    const uint32_t r = rd8(rdram, kHazeColour);
    const uint32_t g = rd8(rdram, kHazeColour + 1);
    const uint32_t b = rd8(rdram, kHazeColour + 2);
    // Packs 5 bits each of red, green and blue and sets the lowest bit. Black becomes 0x0001,
    // white 0xFFFF, and 255, 192, 4 becomes 0xFE01.
    const uint32_t c = (((r & 0xF8u) << 8) + ((g << 3) & 0xFFC0u) + ((b >> 3) << 1) + 1u) & 0xFFFFu;
    list.put(kPipeSync, 0);
    list.put(kScissor, scissor_word(shift));
    list.put(kCombine0, kShadeCombine1);
    // The image width is stored less one. The frame parity that chose the list buffer also chooses
    // the frame buffer.
    list.put(0xFF100000u | ((w - 1u) & 0xFFFu), rd32(rdram, mainloop::kFrameBufferTable + 4 * frame_parity(rdram)));
    list.put(kFillCycle, 0);
    // The fill register holds two 16-bit pixels, hence the doubled colour.
    list.put(kFillColour, (c << 16) | c);
    // The corner is inclusive and in quarter pixels, so 320 by 240 ends at 319, 239 and gives
    // 0xF64FC3BC.
    list.put(0xF6000000u | (((w - 1u) << 14) & 0xFFC000u) | (((h - 1u) & 0x3FFu) << 2), 0);
    list.put(kFullSync, 0);
    wr32(rdram, u32(ctx->a1), (list.end() - list.start()) & ~7u);
}

// Draws the panorama as ten strips and blackens what they leave uncovered. No stack frame is
// opened, so pitch and heading are read at the caller's own stack offsets. The longest list is 472
// bytes, well inside the 1600-byte buffer.
void scene_a_backdrop_list_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800155E4);
    const float x = bits_float(u32(ctx->a2));
    float pitch = bits_float(dedara::lwu(rdram, ctx->sp + 0x14));
    const float heading = bits_float(dedara::lwu(rdram, ctx->sp + 0x18));
    RdpList list(rdram, rdp_list_start(rdram));
    wr32(rdram, u32(ctx->a0), list.start());

    const int32_t tenth = dedara::trunc_w_d(static_cast<double>(x) / 10.0);
    int32_t b;
    if (heading < 180.0f) {
        // b is the horizontal scroll in quarter texels, 14 for each degree plus a tenth of x. An x
        // of 205 and a heading of 10 give 20 + 140 = 160.
        b = dedara::trunc_w_s(14.0f * heading + static_cast<float>(tenth));
    } else {
        b = dedara::trunc_w_d(static_cast<double>(tenth) - (rdd(rdram, kSceneAHeadingTurn) - static_cast<double>(heading)) * 14.0);
    }
    // Raises a negative pitch by whole turns; wrap_step ends the loop if adding 360 no longer
    // changes the value. The next test brings the result back around zero, so -10 becomes 350 and
    // then -10 again.
    while (pitch < 0.0f && wrap_step(pitch, 360.0f)) {
    }
    if (pitch > 180.0f) pitch = pitch - 360.0f;
    int32_t x0;
    uint32_t u;
    if (b < 0) {
        // A negative b leaves a gap at the left instead of scrolling the image. One texel covers
        // two pixels, so x0, in quarter pixels, is -2b: b = -120 gives 240, a gap of 60 pixels.
        x0 = mul(-2, b);
        u = 0;
    } else {
        // An odd b starts a quarter pixel left of the screen. The strip's left edge is clamped to
        // 0 and the -1 becomes a texture start of 4, an eighth of a texel.
        x0 = (b & 1) ? -1 : 0;
        u = static_cast<uint32_t>(b);
    }
    // Top row of the panorama in pixels, 8 for each degree: a pitch of -10 gives 80, a pitch of 10
    // gives -80.
    const int32_t v = dedara::trunc_w_s(pitch * -8.0f);

    list.put(kScissor, scissor_word(resolution_shift(rdram)));
    // This later scissor is the one in force, and it keeps drawing to 320 by 240 whatever the
    // resolution shift.
    list.put(kScissor, 0x005003C0u);
    list.put(kCombine0, kShadeCombine1);
    list.put(0xFF10013Fu, rd32(rdram, mainloop::kFrameBufferTable + 4 * frame_parity(rdram)));
    list.put(kFillCycle, 0);
    list.put(kFillColour, 0);
    // With the panorama starting below the top edge, the rows above it are filled black.
    if (v > 0) {
        list.put(0xF64FC000u | ((static_cast<uint32_t>(v) & 0x3FFu) << 2), 0);
        list.put(kPipeSync, 0);
    }
    list.put(kCombine0, 0xFFFCF87Cu);
    list.put(0x2F002CC0u, 0);
    // Tile 0 is used for loading and tile 1 for drawing, both over the same texture memory. A
    // strip of 200 by 10 texels at 16 bits takes 4000 bytes, just under the 4096 available, hence
    // the ten loads.
    list.put(0xF5106400u, 0x00094290u);
    list.put(0xF5106400u, 0x01094290u);
    list.put(0xF2000000u, 0x0131C024u);
    for (int32_t i = 0; i < 10; ++i) {
        // Each strip is 10 texels high and 20 pixels on screen. Strip 3 takes texel rows 30 to 39
        // and starts at v + 60.
        const int32_t y = add(v, 20 * i);
        const uint32_t ult = static_cast<uint32_t>(40 * i);
        const uint32_t lrt = static_cast<uint32_t>(36 + 40 * i);
        list.put(0xFD1000C7u, kPanoramaImage);
        list.put(0xF4000000u | ((u & 0xFFFu) << 12) | (ult & 0xFFFu), (((u + 796u) & 0xFFFu) << 12) | (lrt & 0xFFFu));
        // A strip partly above the screen has its top clamped to 0 and its texture start moved on
        // by the same amount: y = -5 ends at row 15 and starts 80/32 = 2.5 texels down. One wholly
        // above it gets both edges at 0.
        list.word(0xE4500000u | (static_cast<uint32_t>(std::max(mul(4, add(y, 20)), 0)) & 0xFFFu));
        list.word(0x01000000u | ((static_cast<uint32_t>(std::max(x0, 0)) & 0xFFFu) << 12) |
                  (static_cast<uint32_t>(std::max(mul(4, y), 0)) & 0xFFCu));
        list.word(((0u - static_cast<uint32_t>(std::min(mul(4, x0), 0))) & 0xFFFFu) << 16 |
                  ((0u - static_cast<uint32_t>(std::min(mul(16, y), 0))) & 0xFFFFu));
        // Texture steps of 0x0200 are half a texel per pixel, which gives the doubling that the
        // 20-row strips and the -2 factor rely on.
        list.word(0x02000200u);
    }
    list.put(kPipeSync, 0);
    list.put(kFillCycle, 0);
    list.put(kFillColour, 0);
    const uint32_t w = static_cast<uint32_t>(std::max(add(v, 199), 0));
    // Blackens the left gap after the strips: x0 = 240 gives q = 60 and fills columns 0 to 59.
    const int32_t q = x0 / 4;
    if (q > 1) list.put(0xF6000000u | ((static_cast<uint32_t>(q - 1) << 14) & 0xFFC000u) | ((w & 0x3FFu) << 2), 0);
    // Black from row v + 199 down to row 239 across the full width.
    list.put(0xF64FC3BCu, (w & 0x3FFu) << 2);
    list.put(kFullSync, 0);
    wr32(rdram, u32(ctx->a1), (list.end() - list.start()) & ~7u);
}

// Each address registered here equals the first one in that routine's DEDARA_PROLOGUE, so the two
// have to change together.
DEDARA_REGISTER(kSectionResident, 0x8001388C, dedara::kSizeToNext, scene_a_setup);
DEDARA_REGISTER(kSectionResident, 0x80013BF4, dedara::kSizeToNext, scene_a_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80013C30, dedara::kSizeToNext, scene_a_frame);
DEDARA_REGISTER(kSectionResident, 0x80013CD4, dedara::kSizeToNext, scene_a_backdrop_load);
DEDARA_REGISTER(kSectionResident, 0x800155E4, dedara::kSizeToNext, scene_a_backdrop_list_build);
DEDARA_REGISTER(kSectionResident, 0x800160C8, dedara::kSizeToNext, scene_fill_list_build);

}  // namespace bmk::translated
