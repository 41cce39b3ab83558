// The scene framework's shared routines: the cloud image load, the colour descriptor, the
// packed models and draw-order tables of a set-up, the per-frame scene steps, the default
// callbacks and the front end's presentation set-up.
#include <cstdio>

#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/boot/routines.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/unpackers.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

constexpr uint32_t kCloudImageRom = 0xA68A10u;
constexpr uint32_t kCloudImageBytes = 0x1000u;
constexpr float kPresentationScale = 75.0f;

// Draw-order tables: 7 groups (columns) of 24 rows.
constexpr uint32_t kOrderGroups = drawing_ram::kNodeOrderColumns;
constexpr uint32_t kOrderRows = 24u;

// Colour-offset record fields.
constexpr uint32_t kOffsetRed = 0x28u;
constexpr uint32_t kOffsetGreen = 0x2Au;
constexpr uint32_t kOffsetBlue = 0x2Cu;

// Frame of scene_models_expand: outgoing stack words, then the caller's s0-s6.
constexpr int64_t kExpandFrame = 0x48;
constexpr int64_t kExpandSaved = 0x20;

// Frame of scene_direction_set: the angle, then the sine.
constexpr int64_t kDirectionFrame = 0x20;
constexpr int64_t kDirectionAngle = 0x18;
constexpr int64_t kDirectionSine = 0x1C;

void save_s(uint8_t* rdram, DedaraContext* ctx, int64_t at, int count) {
    for (int i = 0; i < count; ++i) dedara::sd(rdram, ctx->sp + at + 8 * i, static_cast<uint64_t>(ctx->gpr[16 + i]));
}
void restore_s(const uint8_t* rdram, DedaraContext* ctx, int64_t at, int count) {
    for (int i = 0; i < count; ++i) ctx->gpr[16 + i] = static_cast<int64_t>(dedara::ld(rdram, ctx->sp + at + 8 * i));
}

// Wraps a cloud scroll into [0, 256): down while 256 or more, then up while below 0.
float wrap_scroll(float v) {
    while (v >= 256.0f && wrap_step(v, -256.0f)) {
    }
    while (v < 0.0f && wrap_step(v, 256.0f)) {
    }
    return v;
}

}  // namespace

void scene_data_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001BB48, 0x8001BB4A);
    ctx->sp -= 0x18;
    ctx->a0 = reg(kCloudImageRom);
    ctx->a1 = reg(rd32(rdram, kCloudImage));
    ctx->a2 = reg(kCloudImageBytes);
    DEDARA_CALL(0x8001BB4A, boot_vram::kRomDmaRead, rom_dma_read);
    if (rd8(rdram, kViewContext) == 0) wr32(rdram, kCloudImage, kCloudImageFight);
    ctx->sp += 0x18;
}

void scene_load_colours(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C094);
    const uint32_t d = u32(ctx->a0);
    for (uint32_t i = 0; i < 3; ++i) {
        wr8(rdram, kTopSkyColour + i, rd8(rdram, d + i));
        wr8(rdram, kHorizonSkyColour + i, rd8(rdram, d + 3 + i));
    }
    for (uint32_t i = 0; i < 3; ++i) wr8(rdram, kHazeColour + i, rd8(rdram, d + 6 + i));
    for (uint32_t i = 0; i < 3; ++i) wr8(rdram, kSkyPrimitiveColour + i, rd8(rdram, d + 9 + i));
}

// Expands n packed models; the loop state lives in s0-s6 across the calls.
void scene_models_expand(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C11C, 0x8001C11E);
    ctx->sp -= kExpandFrame;
    save_s(rdram, ctx, kExpandSaved, 5);
    // s0 = model index, s1 = display-list sources, s2 = lengths, s3 = vertex sources,
    // s4 = vertex counts; the stack words stay in the caller's frame.
    ctx->s0 = 0;
    ctx->s1 = ctx->a0;
    ctx->s2 = ctx->a1;
    ctx->s3 = ctx->a2;
    ctx->s4 = ctx->a3;
    while (static_cast<int32_t>(ctx->s0) < dedara::lw(rdram, ctx->sp + kExpandFrame + 0x1C)) {
        {
            const uint32_t i = u32(ctx->s0);
            const int64_t caller = ctx->sp + kExpandFrame;
            ctx->a0 = reg(rd32(rdram, u32(ctx->s1) + 4 * i));
            ctx->a1 = rd16s(rdram, u32(ctx->s2) + 2 * i);
            ctx->a2 = reg(rd32(rdram, u32(ctx->s3) + 4 * i));
            ctx->a3 = rd16s(rdram, u32(ctx->s4) + 2 * i);
            dedara::sw(rdram, ctx->sp + 0x10, dedara::lwu(rdram, caller + 0x10));
            dedara::sw(rdram, ctx->sp + 0x14, rd32(rdram, dedara::lwu(rdram, caller + 0x14) + 4 * i));
            dedara::sw(rdram, ctx->sp + 0x18, rd32(rdram, dedara::lwu(rdram, caller + 0x18) + 4 * i));
        }
        DEDARA_CALL(0x8001C11E, 0x8002FE7Cu, buffer_two_pass);
        ctx->s0 = ctx->s0 + 1;
    }
    restore_s(rdram, ctx, kExpandSaved, 5);
    ctx->sp += kExpandFrame;
}

// Fills both draw-order tables for n groups. At most 7 groups of 24 rows are written: a
// larger count is stored capped while its source index still advances by the whole
// count, and a null node list is read from nowhere (its pass keeps no rows).
void scene_copy_tables(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C474);
    const int32_t n = static_cast<int32_t>(ctx->a0);
    const uint32_t counts[2] = {u32(ctx->a1), u32(ctx->a3)};
    const uint32_t nodes[2] = {u32(ctx->a2), dedara::lwu(rdram, ctx->sp + 0x10)};
    const uint32_t tables[2] = {drawing_ram::kNodeOrderEarly, drawing_ram::kNodeOrderLate};
    const uint32_t count_bytes[2] = {drawing_ram::kNodeOrderEarlyCounts, drawing_ram::kNodeOrderLateCounts};
    uint32_t next[2] = {0, 0};
    bool cut = false;
    for (int32_t g = 0; g < n; ++g) {
        for (int pass = 0; pass < 2; ++pass) {
            const uint32_t c = rd8(rdram, counts[pass] + static_cast<uint32_t>(g));
            if (static_cast<uint32_t>(g) >= kOrderGroups) {
                cut = true;
                next[pass] += c;
                continue;
            }
            uint32_t kept = c < kOrderRows ? c : kOrderRows;
            if (nodes[pass] == 0 && c != 0) kept = 0;
            if (kept != c) cut = true;
            wr8(rdram, count_bytes[pass] + static_cast<uint32_t>(g), kept);
            for (uint32_t k = 0; k < kept; ++k) {
                wr8(rdram, tables[pass] + static_cast<uint32_t>(g) + kOrderGroups * k, rd8(rdram, nodes[pass] + next[pass] + k));
            }
            next[pass] += c;
        }
    }
    if (cut) {
        std::fprintf(stderr,
                     "[bmk] scene_copy_tables: %d groups cut to 7 groups of 24 rows (node lists %08X, %08X)\n", n,
                     nodes[0], nodes[1]);
    }
}

void scene_frame_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001AA38, 0x8001AA3A, 0x8001AA42, 0x8001AA4A);
    ctx->sp -= 0x18;
    DEDARA_CALL(0x8001AA3A, 0x8001AAE0u, scene_direction_set);
    DEDARA_CALL(0x8001AA42, 0x8001AA70u, scene_counter_step);
    ctx->t9 = reg(rd32(rdram, kScenePerFrameCallback));
    DEDARA_CALL_INDIRECT(0x8001AA4A, ctx->t9);
    ctx->sp += 0x18;
}

// Scrolls the cloud image with the camera heading (f12, degrees).
void scene_direction_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001AAE0, 0x8001AAE2, 0x8001AAEA);
    ctx->sp -= kDirectionFrame;
    {
        float h = dedara::fpr_s(ctx, 12);
        if (rd8(rdram, kSceneNumber) == 0) h = h - 90.0f;
        const float x = (rdf(rdram, kSceneDegreeFactor) * h) / 180.0f;
        dedara::swc1(rdram, ctx->sp + kDirectionAngle, x);
        dedara::fpr_s(ctx, 12) = x;
    }
    DEDARA_CALL(0x8001AAE2, 0x80036970u, sin_f);
    dedara::swc1(rdram, ctx->sp + kDirectionSine, dedara::fpr_s(ctx, 0));
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kDirectionAngle);
    DEDARA_CALL(0x8001AAEA, 0x80036B30u, cos_f);
    {
        float s = dedara::lwc1(rdram, ctx->sp + kDirectionSine);
        float c = dedara::fpr_s(ctx, 0);
        const uint32_t scene = rd8(rdram, kSceneNumber);
        uint32_t period = 1;
        if (scene == 11) {
            s = 4.0f * s;
            c = 4.0f * c;
        } else if (scene == 0 || scene == 4) {
            period = 4;
        }
        const uint32_t step = (rd8(rdram, kDirectionStepCounter) + 1u) & 0xFFu;
        wr8(rdram, kDirectionStepCounter, step);
        if (period < step) {
            wr8(rdram, kDirectionStepCounter, 0);
            wrf(rdram, kCloudScrollS, rdf(rdram, kCloudScrollS) + s);
            wrf(rdram, kCloudScrollT, rdf(rdram, kCloudScrollT) - c);
        }
        wrf(rdram, kCloudScrollS, wrap_scroll(rdf(rdram, kCloudScrollS)));
        wrf(rdram, kCloudScrollT, wrap_scroll(rdf(rdram, kCloudScrollT)));
    }
    ctx->sp += kDirectionFrame;
}

// Advances the scene frame counter 0, 1, ..., 256, 0; in scenes 4 and 9 once per five calls.
void scene_counter_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001AA70);
    const int32_t v = rd32s(rdram, kTileScrollWords);
    if (v >= 256) {
        wr32(rdram, kTileScrollWords, 0);
        return;
    }
    const uint32_t b = rd8(rdram, kSceneSubCounter);
    uint32_t t;
    if (b == 0) {
        wr32(rdram, kTileScrollWords, static_cast<uint32_t>(v) + 1u);
        t = 1;
    } else {
        t = b + 1;
    }
    const uint32_t scene = rd8(rdram, kSceneNumber);
    if (scene == 4 || scene == 9) wr8(rdram, kSceneSubCounter, t < 5 ? t : 0);
}

void scene_object_light_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001377C);
    const uint32_t record = u32(ctx->a0);
    wr16(rdram, record + kOffsetRed, 0);
    wr16(rdram, record + kOffsetGreen, 0);
    wr16(rdram, record + kOffsetBlue, 0);
}

void scene_frame_none(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x8001ACB0); }

void scene_setup_presentation(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C56C, 0x8001C56E, 0x8001C576);
    ctx->sp -= 0x18;
    wrf(rdram, kSceneScale, kPresentationScale);
    wr8(rdram, kViewContext, 1);
    DEDARA_CALL(0x8001C56E, 0x8001BB48u, scene_data_load);
    wr32(rdram, kSceneDrawCallback, scene_vram::kSceneSkyListBuild);
    wr8(rdram, kSceneNumber, 0);
    wr32(rdram, kCloudImage, kCloudImageFrontEnd);
    ctx->a0 = reg(kPresentationColours);
    DEDARA_CALL(0x8001C576, 0x8001C094u, scene_load_colours);
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x8001377C, dedara::kSizeToNext, scene_object_light_clear);
DEDARA_REGISTER(kSectionResident, 0x8001AA38, dedara::kSizeToNext, scene_frame_update);
DEDARA_REGISTER(kSectionResident, 0x8001AA70, dedara::kSizeToNext, scene_counter_step);
DEDARA_REGISTER(kSectionResident, 0x8001AAE0, dedara::kSizeToNext, scene_direction_set);
DEDARA_REGISTER(kSectionResident, 0x8001ACB0, dedara::kSizeToNext, scene_frame_none);
DEDARA_REGISTER(kSectionResident, 0x8001BB48, dedara::kSizeToNext, scene_data_load);
DEDARA_REGISTER(kSectionResident, 0x8001C094, dedara::kSizeToNext, scene_load_colours);
DEDARA_REGISTER(kSectionResident, 0x8001C11C, dedara::kSizeToNext, scene_models_expand);
DEDARA_REGISTER(kSectionResident, 0x8001C474, dedara::kSizeToNext, scene_copy_tables);
DEDARA_REGISTER(kSectionResident, 0x8001C56C, dedara::kSizeToNext, scene_setup_presentation);

}  // namespace bmk::translated
