// Routines that several scenes share: a coloured point light added to an object's colour
// offset, the two backdrop images of the panorama scenes and their raw RDP list, and the
// per-frame step of the props with handler 59.
#include <algorithm>

#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

constexpr uint32_t kPanoramaRom = 0x1F4280u;
constexpr uint32_t kPanoramaPackedBytes = 0x2470u;
constexpr uint32_t kSkyRom = 0x1F66F0u;
constexpr uint32_t kSkyPackedBytes = 0x1080u;

constexpr uint32_t kPipeSync = 0xE7000000u;
constexpr uint32_t kFillCycle = 0x2F300000u;
constexpr uint32_t kFillColour = 0xF7000000u;
constexpr uint32_t kShadeCombine0 = 0xFCFFFFFFu;
constexpr uint32_t kShadeCombine1 = 0xFFFE793Cu;
constexpr uint32_t kHalfTexelRows = 0x00000200u;   // DsDx 0, DtDy 0.5
constexpr uint32_t kHalfTexelBoth = 0x02000200u;   // DsDx 0.5, DtDy 0.5

constexpr uint32_t kHandlerProp = 59u;
using fight_ram::kObjHandler;
using fight_ram::kObjHeight;
using fight_ram::kObjTurnSinking;
using fight_ram::kObjPlacedModel;
using fight_ram::kObjTurnSpeed;

// An edge in 10.2 fixed point: 0 left of or at column 0.
uint32_t ul(int32_t x) { return x >= 1 ? 4u * static_cast<uint32_t>(x) : 0u; }
// The texture row shift of a rectangle whose top lies above the frame (s10.5, half a texel a row).
uint32_t shifted_t(int32_t yt) { return yt < 0 ? (0u - 16u * static_cast<uint32_t>(yt)) & 0xFFFFu : 0u; }
uint32_t lower_edge(int32_t y) { return static_cast<uint32_t>(std::max(y, 0)); }

}  // namespace

void point_light_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001378C);
    const uint32_t record = u32(ctx->a0);
    const float dx = rdf(rdram, record + 0x0C) - bits_float(u32(ctx->a1));
    const float dy = rdf(rdram, record + 0x10) - bits_float(u32(ctx->a2));
    const float dz = rdf(rdram, record + 0x14) - bits_float(u32(ctx->a3));
    float d2 = (dx * dx + dy * dy) + dz * dz;
    if (d2 < rdf(rdram, kLightNearDistance)) d2 = rdf(rdram, kLightNearReplacement);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t c = dedara::lwu(rdram, ctx->sp + 0x10 + 4 * k) & 0xFFu;
        const int32_t q = dedara::trunc_w_s(static_cast<float>(static_cast<int32_t>(c * 30000u)) / d2);
        const uint32_t at = record + 0x28 + 2 * k;
        wr16(rdram, at, rd16(rdram, at) + static_cast<uint32_t>(q));
    }
}

void scene_backdrop_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800142A0, 0x800142A2, 0x800142AA, 0x800142B2, 0x800142BA);
    ctx->sp -= 0x18;
    ctx->a0 = reg(kPanoramaRom);
    ctx->a1 = reg(boot_ram::kStagingArea);
    ctx->a2 = reg(kPanoramaPackedBytes);
    DEDARA_CALL(0x800142A2, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->a0 = reg(boot_ram::kStagingArea);
    ctx->a1 = reg(kCloudImageFight);
    ctx->a2 = reg(boot_ram::kInflateWorkArea);
    DEDARA_CALL(0x800142AA, boot_vram::kInflate, inflate);
    ctx->a0 = reg(kSkyRom);
    ctx->a1 = reg(boot_ram::kStagingArea);
    ctx->a2 = reg(kSkyPackedBytes);
    DEDARA_CALL(0x800142B2, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->a0 = reg(boot_ram::kStagingArea);
    ctx->a1 = reg(kSkyBlock);
    ctx->a2 = reg(boot_ram::kInflateWorkArea);
    DEDARA_CALL(0x800142BA, boot_vram::kInflate, inflate);
    ctx->sp += 0x18;
}

// The panorama backdrop: a black fill above the horizon, the sky image in two bands, a
// black fill below them, nine strips of the panorama scrolled by the heading, and a fill
// down to the bottom of the frame that the fight's fade tints red.
void scene_panorama_list_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80014330);
    const uint32_t start_word = u32(ctx->a0);
    const uint32_t length_word = u32(ctx->a1);
    float pitch = bits_float(dedara::lwu(rdram, ctx->sp + 0x14));
    float heading = bits_float(dedara::lwu(rdram, ctx->sp + 0x18));

    const uint32_t s = resolution_shift(rdram);
    const uint32_t w = 320u << s;
    const uint32_t h_px = 240u << s;
    const uint32_t parity = frame_parity(rdram);
    RdpList list(rdram, rdp_list_start(rdram));
    wr32(rdram, start_word, list.start());

    while (heading < 0.0f && wrap_step(heading, 360.0f)) {
    }
    while (pitch < 0.0f && wrap_step(pitch, 360.0f)) {
    }
    if (pitch > 180.0f) pitch = pitch - 360.0f;
    const int32_t y0 = static_cast<int32_t>(static_cast<uint32_t>(dedara::trunc_w_s(-8.0f * pitch)) + 40u);
    int32_t scroll = dedara::trunc_w_s(4.0f * heading) % 240;
    if (scroll < 0) scroll = 0;
    const int32_t c0 = 300 - (10 * scroll) / 6;
    const uint32_t h4 = 4u * static_cast<uint32_t>(scroll);

    // 1-13: set-up, the fill above the horizon, the sky image's tiles.
    list.put(kPipeSync, 0);
    list.put(0xED000000u, (((4u * w) & 0xFFFu) << 12) | ((4u * h_px) & 0xFFFu));
    list.put(kShadeCombine0, kShadeCombine1);
    list.put(0xFF100000u | ((w - 1u) & 0xFFFu), rd32(rdram, mainloop::kFrameBufferTable + 4 * parity));
    list.put(kFillCycle, 0);
    list.put(kFillColour, 0);
    list.put(0xF64FC000u | ((static_cast<uint32_t>(y0) & 0x3FFu) << 2), 0);
    list.put(0xF5102200u, 0x00094290u);
    list.put(0xF5102200u, 0x01094290u);
    list.put(0xF2000000u, 0x0110C074u);
    list.put(0x2F002CC0u, 0);
    list.put(0xFCFFFFFFu, 0xFFFCF279u);
    list.put(0xFD100043u, kSkyImage);

    // The two sky bands, split at column c.
    const bool enlarged_window = heading > 180.0f && heading < 240.0f;
    int32_t c = c0;
    for (uint32_t k = 0; k < 2; ++k) {
        const int32_t yt = y0 + 60 * static_cast<int32_t>(k);
        const int32_t yb = yt + 60;
        const uint32_t t = shifted_t(yt);
        const uint32_t bottom = 4u * lower_edge(yb);
        list.put(0xF4000000u | (120u * k), 0x0010C000u | (116u + 120u * k));
        if (c >= 1) {
            list.put(0xE4000000u | (((4u * static_cast<uint32_t>(c)) & 0xFFCu) << 12) | (bottom & 0xFFCu),
                     0x01000000u | (ul(yt) & 0xFFFu));
            list.put(t, kHalfTexelRows);
        }
        const bool enlarged = c >= -135 && enlarged_window;
        if (enlarged) {
            const uint32_t ss = c < 0 ? static_cast<uint32_t>(-16 * c) & 0xFFFFu : 0u;
            list.put(0xE4000000u | (((4u * static_cast<uint32_t>(c) + 544u) & 0xFFCu) << 12) | (bottom & 0xFFCu),
                     0x01000000u | ((ul(c) & 0xFFFu) << 12) | (ul(yt) & 0xFFFu));
            list.put((ss << 16) | t, kHalfTexelBoth);
        }
        const int32_t x = enlarged ? c + 135 : c - 1;
        list.put(0xE44FC000u | (bottom & 0xFFFu), 0x01000000u | ((ul(x) & 0xFFFu) << 12) | (ul(yt) & 0xFFFu));
        list.put(t, kHalfTexelRows);
        list.put(kPipeSync, 0);
        if (!enlarged) c -= 136;
    }

    // 14-23: the fill below the sky, the panorama image's tiles.
    list.put(kFillCycle, 0);
    list.put(kFillColour, 0);
    list.put(0xF64FC000u | ((static_cast<uint32_t>(y0 + 180) & 0x3FFu) << 2),
             (static_cast<uint32_t>(y0 + 120) & 0x3FFu) << 2);
    list.put(0xF5107800u, 0x00094290u);
    list.put(0xF5107800u, 0x01094290u);
    list.put(0xF2000000u, 0x013BC01Cu);
    list.put(kPipeSync, 0);
    list.put(0x2F002CC0u, 0x00000001u);
    list.put(0xF9000000u, 0x0000007Fu);
    list.put(0xFD1000EFu, kPanoramaImage);

    // Nine strips of eight texel rows, drawn twice enlarged.
    for (uint32_t j = 0; j < 9; ++j) {
        const int32_t yt = y0 + 16 * static_cast<int32_t>(j);
        list.put(0xF4000000u | ((h4 & 0xFFFu) << 12) | (32u * j), (((h4 + 956u) & 0xFFFu) << 12) | (32u * j + 28u));
        list.put(0xE44FC000u | ((4u * lower_edge(yt + 16)) & 0xFFFu), 0x01000000u | (ul(yt) & 0xFFFu));
        list.put(shifted_t(yt), kHalfTexelBoth);
        list.put(kPipeSync, 0);
    }

    // 24-28: the fill to the bottom, red with the fight's fade.
    uint32_t v = 0;
    if (rd16(rdram, fight_ram::kRoundEndMarker) != 0) {
        const uint32_t f = rd8(rdram, fight_ram::kFlashLevel);
        v = f < 32 ? 8 * f : 255;
    }
    list.put(kFillCycle, 0);
    list.put(kFillColour, ((v >> 3) & 0x1Fu) * 0x08000800u);
    list.put(kShadeCombine0, kShadeCombine1);
    list.put(0xF64FC3BCu, (lower_edge(y0 + 144) & 0x3FFu) << 2);
    list.put(0xE9000000u, 0);
    wr32(rdram, length_word, (list.end() - list.start()) & ~7u);
}

// Turns each prop of handler 59 by its speed and, while its flag is up, tilts it up and
// sinks it to the floor height in a0.
void handler59_objects_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800154A0);
    const int32_t floor = static_cast<int32_t>(ctx->a0);
    for (uint32_t n = 0; n < fight_ram::kFightObjectCount; ++n) {
        const uint32_t obj = fight_ram::kFightObject + fight_ram::kFightObjectStride * n;
        if (rd8(rdram, obj + kObjHandler) != kHandlerProp) continue;
        const uint32_t index = rd8(rdram, obj + kObjPlacedModel);
        const bool sinking = rd8(rdram, obj + kObjTurnSinking) != 0;
        // A prop index past the four pose records has no pose to update.
        if (index < kPropRecordCount) {
            const uint32_t pose = kPropPoseRecords + kPropPoseRecordSize * index;
            float turn = static_cast<float>(static_cast<double>(rdf(rdram, pose + 4)) +
                                            static_cast<double>(rd16s(rdram, obj + kObjTurnSpeed)) / 50.0);
            while (turn >= 360.0f && wrap_step(turn, -360.0f)) {
            }
            wrf(rdram, pose + 4, turn);
            if (sinking && rdf(rdram, pose) < 90.0f) wrf(rdram, pose, rdf(rdram, pose) + 2.0f);
        }
        if (sinking) {
            const int32_t y = rd32s(rdram, obj + kObjHeight);
            if (floor < y) {
                wr32(rdram, obj + kObjHeight, static_cast<uint32_t>(y) - 128u);
            } else if (floor > y) {
                wr32(rdram, obj + kObjHeight, static_cast<uint32_t>(floor));
            }
        }
    }
}

DEDARA_REGISTER(kSectionResident, 0x8001378C, dedara::kSizeToNext, point_light_add);
DEDARA_REGISTER(kSectionResident, 0x800142A0, dedara::kSizeToNext, scene_backdrop_load);
DEDARA_REGISTER(kSectionResident, 0x80014330, dedara::kSizeToNext, scene_panorama_list_build);
DEDARA_REGISTER(kSectionResident, 0x800154A0, dedara::kSizeToNext, handler59_objects_step);

}  // namespace bmk::translated
