// View set-up and the perspective it builds, the screen clear list and the frame-buffer
// clear.
#include "translated/mainloop/view.h"

#include "dedara/kit.h"
#include "mainloop_kit.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace mainloop;
namespace c = mainloop::callee;

namespace {
#define FRAME(off) (ctx->sp + (off))

constexpr float kFieldOfView = 33.0f;
constexpr uint32_t kAspectFourThirds = 0x3FAAAAABu;
constexpr float kNearPlane = 2.0f;
constexpr float kPerspectiveScale = 1.0f;
}  // namespace

// Zeroes kFrameBufferBytes from the address in a0, one word at a time, so the size has to be a
// multiple of 4 or the last write would pass the end.
void framebuffer_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012390);
    const uint32_t buffer = u32(ctx->a0);
    for (uint32_t offset = 0; offset < kFrameBufferBytes; offset += 4) wr32(rdram, buffer + offset, 0);
}

// Writes its nine commands from the address in a0 and returns the address after them in v0. The
// shared display-list pointer is not stored here, so the caller has to carry the result on.
void screen_clear_list(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012604);
    const uint32_t dl = u32(ctx->a0);
    const uint32_t r = u32(ctx->a1), g = u32(ctx->a2), b = u32(ctx->a3);
    // Packs the top five bits of each 8-bit colour above a lowest bit that is set: r 255, g 128, b
    // 0 give 0xF800 | 0x0400 | 0 | 1 = 0xFC01. The list carries the pixel in both halves of one
    // word, here 0xFC01FC01.
    const uint32_t pixel = ((r << 8) & 0xF800u) | ((g << 3) & 0x07C0u) | ((b >> 2) & 0x003Eu) | 1u;
    const uint32_t frame_buffer = rd32(rdram, kFrameBufferTable + 4 * frame_parity(rdram));
    const uint32_t commands[9][2] = {
        {0xE7000000u, 0x00000000u}, {0xBA001402u, 0x00300000u}, {0xFCFFFFFFu, 0xFFFE793Cu},
        {0xB900031Du, 0x0F0A4000u}, {0xFF10013Fu, frame_buffer}, {0xF7000000u, (pixel << 16) | pixel},
        {0xF64FC3BCu, 0x00000000u}, {0xE7000000u, 0x00000000u}, {0xBA001402u, 0x00000000u},
    };
    // Written only inside the frame's buffer; the returned pointer advances regardless.
    const dedara::DlBuffer buffer = frame_list_buffer(rdram);
    uint32_t at = dl;
    for (uint32_t i = 0; i < 9; ++i) at = dedara::dl_put(rdram, at, buffer, commands[i][0], commands[i][1]);
    ctx->v0 = reg(at);
}

void view_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800129A0, 0x800129A2);
    ctx->sp -= 0x20;
    // Stored before a0 is reused for the call; the cloud image choice below reads this byte back.
    wr8(rdram, kViewContext, u32(ctx->a0));
    wr8(rdram, kTopSkyAlpha, 255);
    wr8(rdram, kHorizonSkyAlpha, 0);
    wr16(rdram, kScenePrivateHalf, 0);
    wr32(rdram, kSceneStateWord, 0);
    wrf(rdram, kScenePrivateFloat, 0.0f);
    // Six arguments, four in a0 to a3 and two on the stack. The floats travel as bit patterns in
    // integer registers, because view_perspective_build only moves them on.
    ctx->a0 = reg(kPerspectiveNormaliser);
    ctx->a1 = reg(float_bits(kFieldOfView));
    ctx->a2 = reg(kAspectFourThirds);
    ctx->a3 = reg(float_bits(kNearPlane));
    dedara::sw(rdram, FRAME(0x10), rd32(rdram, kViewFarPlane));
    dedara::sw(rdram, FRAME(0x14), float_bits(kPerspectiveScale));
    DEDARA_CALL(0x800129A2, 0x80012B74, view_perspective_build);
    wr32(rdram, kTileScrollWords, 0);
    wr32(rdram, kSecondTileScroll, 0);
    wr8(rdram, kDirectionStepCounter, 0);
    wr8(rdram, kSceneSubCounter, 0);
    wrf(rdram, kCloudScrollS, 0.0f);
    wrf(rdram, kCloudScrollT, 0.0f);
    wrf(rdram, kSceneOffset, 0.0f);
    wr8(rdram, kNegativeColourOffset + 2, 0);
    wr8(rdram, kNegativeColourOffset + 1, 0);
    wr8(rdram, kNegativeColourOffset + 0, 0);
    wr8(rdram, kPositiveColourOffset + 2, 0);
    wr8(rdram, kPositiveColourOffset + 1, 0);
    wr8(rdram, kPositiveColourOffset + 0, 0);
    wr32(rdram, kCloudImage, rd8(rdram, kViewContext) == 0 ? kCloudImageFight : kCloudImageFrontEnd);
    wr8(rdram, kViewSpinFlag, 0);
    wr8(rdram, kScenePrivateByte919, 0);
    wr8(rdram, kScenePrivateByteB7D, 0);
    ctx->sp += 0x20;
}

// Puts the matrix address in front of the caller's six arguments and passes all seven on. The old
// a3 becomes the first stack word, and the caller's two stack words become the second and third.
void view_perspective_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012B74, 0x80012B76);
    ctx->sp -= 0x28;
    // sp has just dropped by 0x28, so FRAME(0x28 + n) is offset n in the caller's frame.
    dedara::sw(rdram, FRAME(0x18), dedara::lwu(rdram, FRAME(0x28 + 0x14)));  // scale
    dedara::sw(rdram, FRAME(0x14), dedara::lwu(rdram, FRAME(0x28 + 0x10)));  // far
    dedara::sw(rdram, FRAME(0x10), u32(ctx->a3));                           // near
    // Runs from a3 down so that each register is read before it is overwritten; a3 itself is
    // already on the stack.
    ctx->a3 = ctx->a2;
    ctx->a2 = ctx->a1;
    ctx->a1 = ctx->a0;
    ctx->a0 = reg(kScenePerspectiveMatrix);
    DEDARA_CALL_VRAM(0x80012B76, c::kMtxPerspective);
    ctx->sp += 0x28;
}

#undef FRAME

DEDARA_REGISTER(kSectionResident, 0x80012390, dedara::kSizeToNext, framebuffer_clear);
DEDARA_REGISTER(kSectionResident, 0x80012604, dedara::kSizeToNext, screen_clear_list);
DEDARA_REGISTER(kSectionResident, 0x800129A0, dedara::kSizeToNext, view_setup);
DEDARA_REGISTER(kSectionResident, 0x80012B74, dedara::kSizeToNext, view_perspective_build);

}  // namespace bmk::translated
