// The overlay image: a tiny intensity-alpha image copied from the cartridge, drawn once
// per falling particle of the fight as a texture rectangle, with one texture load for all.
#include "dedara/kit.h"
#include "effects_kit.h"
#include "translated/boot/routines.h"
#include "translated/drawing/effects.h"
#include "translated/hooks/adjustments.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

constexpr int64_t kLoadFrame = 0x18;
constexpr int64_t kListFrame = 0x20;
constexpr int64_t kListPosition = 0x18;

constexpr uint32_t kSmallBlockRom = 0xA69A10u;
constexpr uint32_t kSmallBlockBytes = 32u;
constexpr uint32_t kLargeBlockRom = 0xA69A30u;
constexpr uint32_t kLargeBlockBytes = 48u;

constexpr uint32_t kParticleRecordSize = 12u;
constexpr uint32_t kTextureMemory = 4096u;

uint32_t put(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1) {
    return dedara::dl_put(rdram, at, frame_dl_buffer(rdram), w0, w1);
}

// An edge in 10.2 fixed point: 0 when the pixel position is 0 or less.
uint32_t edge(int32_t pixels) { return pixels <= 0 ? 0u : static_cast<uint32_t>(pixels) * 4u; }

}  // namespace

void overlay_image_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800280D4, 0x800280D6);
    ctx->sp -= kLoadFrame;
    {
        const bool small = u32(ctx->a0) == 0;
        ctx->a0 = reg(small ? kSmallBlockRom : kLargeBlockRom);
        ctx->a1 = reg(kOverlayImageBlock);
        ctx->a2 = small ? kSmallBlockBytes : kLargeBlockBytes;
    }
    DEDARA_CALL(0x800280D6, boot_vram::kRomDmaRead, rom_dma_read);
    wr16(rdram, kOverlayImageWidth, rd32(rdram, kOverlayImageBlock));
    wr16(rdram, kOverlayImageHeight, rd32(rdram, kOverlayImageBlock + 4));
    ctx->sp += kLoadFrame;
}

void draw_overlay_image_list(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80028140, 0x80028142);
    hooks::remember_dl_start(rdram, ctx);
    ctx->sp -= kListFrame;
    frame_wr(rdram, ctx, kListPosition, u32(ctx->a0));
    ctx->a0 = reg(kOverlayImagePixels);
    DEDARA_CALL_VRAM(0x80028142, os_vram::kVirtualToPhysical);
    {
        const uint32_t texture = u32(ctx->v0);
        const int32_t w = rd16s(rdram, kOverlayImageWidth);
        const int32_t h = rd16s(rdram, kOverlayImageHeight);
        const uint32_t w8 = static_cast<uint32_t>(w + 7) & 0xFFF8u;
        dedara::mips_div(ctx, kTextureMemory, w8);  // the caller keeps w8 above 0
        const uint32_t rows = u32(ctx->lo) & 0xFFFEu;
        const uint32_t units = (w8 * rows) >> 1;
        // rows x w8 is at most the 4096 bytes of texture memory, so units is at most 2048 and
        // units - 1 never exceeds 0x7FF: the clamp, kept as the game's code has it, never
        // changes the value.
        const uint32_t last = units > 0x7FFu ? 0x7FFu : units - 1u;

        uint32_t dl = frame_rd(rdram, ctx, kListPosition);
        dl = put(rdram, dl, kCallList, kOverlaySetupList);
        dl = put(rdram, dl, 0xF5700000u, 0x01080200u);
        dl = put(rdram, dl, 0xF5680000u | ((static_cast<uint32_t>((w + 7) >> 3) & 0x1FFu) << 9), 0x03080200u);
        dl = put(rdram, dl, 0xF2000000u,
                 0x03000000u | ((((w8 - 1u) << 2) & 0xFFCu) << 12) | ((static_cast<uint32_t>(h - 1) << 2) & 0xFFCu));
        dl = put(rdram, dl, 0xFD700000u, texture);
        dl = put(rdram, dl, 0xF3000000u, 0x01000000u | (last << 12));
        dl = put(rdram, dl, kPipeSync, 0x00000000u);
        dl = put(rdram, dl, 0xFA000100u, 0xFFFFFFFFu);
        dl = put(rdram, dl, 0xFB000000u, 0x808080FFu);

        // One rectangle per particle; the count is read again after each.
        for (uint32_t i = 0; i < rd8(rdram, kFallingParticleCount); ++i) {
            const uint32_t v = rd32(rdram, kFallingParticle + kParticleRecordSize * i);
            const int32_t y = static_cast<int32_t>(v >> 24);
            const int32_t x = static_cast<int32_t>((((v >> 8) & 0xFFu) * 320u) >> 8);
            const uint32_t xr = edge(x + w);
            const uint32_t yb = edge(y + h);
            const uint32_t xl = edge(x);
            const uint32_t yt = edge(y);
            const uint32_t ss = static_cast<uint32_t>(-32 * (x < 0 ? x : 0));
            const uint32_t st = static_cast<uint32_t>(-32 * (y < 0 ? y : 0));
            dl = put(rdram, dl, 0xE4000000u | ((xr & 0xFFCu) << 12) | (yb & 0xFFCu),
                     0x03000000u | ((xl & 0xFFFu) << 12) | (yt & 0xFFFu));
            dl = put(rdram, dl, 0xB3000000u, (ss << 16) | (st & 0xFFFFu));
            dl = put(rdram, dl, 0xB2000000u, 0x04000400u);
        }
        ctx->a1 = reg(dl);
        hooks::patch_dl_texrect_count(rdram, ctx);
        ctx->v0 = reg(dl);
    }
    ctx->sp += kListFrame;
}

DEDARA_REGISTER(kSectionResident, 0x800280D4, dedara::kSizeToNext, overlay_image_load);
DEDARA_REGISTER(kSectionResident, 0x80028140, dedara::kSizeToNext, draw_overlay_image_list);

}  // namespace bmk::translated
