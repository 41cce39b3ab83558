// The way out of the character selection: a tinted element with its sound at the fade's
// threshold, and the lens element that raises and lowers the fire, fades in, bulges its mesh
// while the zoom settles and, at the zoom's rest value, picks the fight's scene and starts it.
#include "frontend_kit.h"
#include "translated/audio/sound.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/title.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

// The lens handler gets a bulge amount from the current zoom, rewrites the mesh with it and lets
// exit_step move the flame, the fade or the zoom by one step. Once that reports Start, it settles
// the scene and the match's other settings and calls fe_start_match. The tint handler only follows
// the fade, for its colour and for the moment of its sound. No C++ local is carried across a
// DEDARA_CALL: what is needed afterwards sits in the frame or is read again from the console's
// memory.
constexpr uint32_t kExitZoom = 0x801F35C0u;       // f32, rests at 9.0
constexpr uint32_t kExitLensDepth = 0x80292A98u;  // f64
constexpr uint32_t kExitSoundDone = 0x802C8581u;
constexpr uint32_t kExitLensMesh = 0x802A9650u;
constexpr uint32_t kExitLensSource = 0x802A9DB0u;
constexpr uint32_t kExitLensVertices = 118;
constexpr uint32_t kExitLensList = 0x801F35C8u;
constexpr uint32_t kScenePickTable = 0x801F3524u;  // 7 scene numbers for game type 4
constexpr uint32_t kTintSoundWord = mainloop::kSoundHandleSlots + 12;  // 0x8004A134
constexpr uint32_t kStartSoundWord = mainloop::kSoundHandleSlots + 20;  // 0x8004A13C
constexpr uint32_t kTintSound = 70;
constexpr uint32_t kStartSound = 377;

// Frame of both handlers.
constexpr int64_t kExitFrame = 0x28;
constexpr uint32_t kExitList = 0x18;
constexpr uint32_t kExitSlot = 0x1C;
constexpr uint32_t kExitBulge = 0x20;
constexpr uint32_t kExitRa = 0x24;

// The first argument is an integer, so the console's calling convention passes the floats as raw
// bits in integer registers; the 0 in a3 is therefore 0.0f.
void translate_args(DedaraContext* ctx, uint32_t slot, float x, float y) {
    ctx->a0 = reg(slot);
    ctx->a1 = reg(float_bits(x));
    ctx->a2 = reg(float_bits(y));
    ctx->a3 = 0;
}

void bulge_mesh(uint8_t* rdram, float f) {
    const float zoom = rdf(rdram, kExitZoom);
    const uint32_t fade = rd16(rdram, kExitFade) & 0xFFu;
    const float g = f / 3.0f;
    const float h = g / 10.0f;
    // k is a scale in 1/256ths: f = 30 gives g = 10, h = 1 and k = 331, so a source x of 100
    // becomes 33100 >> 8 = 129. At f = 0 it is 256, and x and y keep their values.
    const int32_t k = static_cast<int16_t>(dedara::trunc_w_s(h * 75.0f + 256.0f));
    for (uint32_t i = 0; i < kExitLensVertices; ++i) {
        const uint32_t s = kExitLensSource + 16 * i;
        const uint32_t d = kExitLensMesh + 16 * i;
        // Vertices with a source z below 6 keep their place and only take the fade as alpha; the
        // others are moved and get alpha 0. Positions are worked out from the separate source mesh
        // on each call, so the scaling does not build up.
        if (rd16s(rdram, s + 4) < 6) {
            wr8(rdram, d + 15, fade);
            continue;
        }
        wr16(rdram, d + 0, static_cast<uint32_t>((rd16s(rdram, s + 0) * k) >> 8));
        wr16(rdram, d + 2, static_cast<uint32_t>(((rd16s(rdram, s + 2) * k) >> 8) + dedara::trunc_w_s(h * zoom)));
        wr16(rdram, d + 4, static_cast<uint32_t>(dedara::trunc_w_d(static_cast<double>(g) * rdd(rdram, kExitLensDepth))));
        wr8(rdram, d + 15, 0);
    }
}

enum class ExitStep { FireClimbs, Settling, Start };

ExitStep exit_step(uint8_t* rdram) {
    const int32_t fade = rd16s(rdram, kExitFade);
    // The top drops by 20 a call, so 470 needs 23 calls to reach 10. Asking for a fade of 0 makes
    // this a one-time phase: fire_sinks later takes the top past 20 again, and without that test
    // the climb would restart.
    if (rd32s(rdram, kFlameTop) >= 21 && fade == 0) {
        wr32(rdram, kFlameTop, static_cast<uint32_t>(rd32s(rdram, kFlameTop) - 20));
        return ExitStep::FireClimbs;
    }
    const float zoom = rdf(rdram, kExitZoom);
    if (fade < 235) {
        // From 0 the fade takes twelve calls to reach 240, while the zoom grows by 12. The next
        // call pins the fade at 255 and begins to bring the zoom to 9.0.
        wr16(rdram, kExitFade, static_cast<uint32_t>(fade + 20));
        wrf(rdram, kExitZoom, zoom + 1.0f);
        return ExitStep::Settling;
    }
    wr16(rdram, kExitFade, 255);
    if (zoom > 9.0f) {
        wrf(rdram, kExitZoom, zoom - 1.0f);
    } else if (zoom < 9.0f) {
        wrf(rdram, kExitZoom, zoom + 1.0f);
    } else if (zoom == 9.0f) {
        // The test is exact and the zoom moves in steps of 1.0, so it has to differ from 9.0 by a
        // whole number for Start to be reached.
        return ExitStep::Start;
    }
    return ExitStep::Settling;
}

void fire_sinks(uint8_t* rdram) {
    if (rd32s(rdram, kFlameTop) < 470) {
        wr32(rdram, kFlameTop, static_cast<uint32_t>(rd32s(rdram, kFlameTop) + 10));
    } else {
        wr8(rdram, kFeFlameOn, 0);
    }
}

// The scene when a choice or the computer's character decides it; false when it is drawn.
bool scene_chosen(uint8_t* rdram) {
    const uint32_t cpu = rd8(rdram, kControlMode);
    if (cpu != 0 && rd8(rdram, settings::kMainMenuChoice) == 0) {
        // The control mode serves as a side number here: 1 takes side 0's cursor item as the
        // scene, 2 takes side 1's.
        wr8(rdram, scene_ram::kSceneNumber, rd8(rdram, kCursorItem + cpu - 1));
        return true;
    }
    // False is also the answer after a button choice has set the scene, so the caller looks at
    // kButtonChoice again before it draws one.
    const uint32_t choice = rd8(rdram, kButtonChoice);
    if (choice == 0) return false;
    wr8(rdram, scene_ram::kSceneNumber, choice - 1);
    // A 1 is cleared here because choices_to_fight sets it anew when both choices are 3; a 2
    // stays.
    if (rd32s(rdram, kSpecialMatchKind) == 1) wr32(rdram, kSpecialMatchKind, 0);
    return false;
}

void scene_drawn(uint8_t* rdram, uint32_t r) {
    wr8(rdram, scene_ram::kSceneNumber,
        rd8(rdram, settings::kMainMenuChoice) == 4 ? rd8(rdram, kScenePickTable + r % 7) : r % 11);
}

void choices_to_fight(uint8_t* rdram) {
    wr8(rdram, mainloop::kFightMusicTrack, rd8(rdram, kButtonChoice + 1));
    if (rd32s(rdram, kSpecialMatchKind) != 2 && rd8(rdram, kButtonChoice) == 3 && rd8(rdram, kButtonChoice + 1) == 3) {
        wr32(rdram, kSpecialMatchKind, 1);
    }
}

void team_colours(uint8_t* rdram, uint32_t r) {
    // The second colour is one above the first, so the two sides cannot match: r = 9 gives 4 and
    // 5.
    wr8(rdram, kSelectionColour + 0, r % 5);
    wr8(rdram, kSelectionColour + 1, r % 5 + 1);
    const uint32_t cpu = rd8(rdram, kControlMode);
    if (cpu != 0) wr8(rdram, settings::kCharacterLists + 11 * (cpu - 1) + 10, 10);
}

}  // namespace

void selection_exit_tint_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA918, 0x801BA91A, 0x801BA922);
    ctx->sp -= kExitFrame;
    wr32(rdram, FE_FRAME(kExitRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kExitList), u32(ctx->a0));
    translate_args(ctx, u32(ctx->a2), 0.0f, 50.0f);
    DEDARA_CALL(0x801BA91A, kMtxTranslate, mtx_translate);
    fe_append(rdram, rd32(rdram, FE_FRAME(kExitList)), 0xFA000000u, 0xFFFFFF00u | (rd16(rdram, kExitFade) & 0xFFu));
    // With the lens handler's steps of 20, a fade that starts at 0 first passes 50 at 60. The done
    // byte keeps later calls from starting the sound again.
    if (rd8(rdram, kExitSoundDone) == 0 && rd16s(rdram, kExitFade) > 50) {
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kTintSound;
        ctx->a2 = reg(kTintSoundWord);
        DEDARA_CALL(0x801BA922, 0x8002F594, sound_play);
        wr8(rdram, kExitSoundDone, 1);
    }
    ctx->v0 = 1;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kExitRa)));
    ctx->sp += kExitFrame;
}

void selection_exit_lens_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA9D0, 0x801BA9D2, 0x801BA9DA, 0x801BA9E2, 0x801BA9EA, 0x801BA9F2, 0x801BA9FA);
    ctx->sp -= kExitFrame;
    wr32(rdram, FE_FRAME(kExitRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kExitList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kExitSlot), u32(ctx->a2));
    ctx->fpr[12].f = rdf(rdram, kExitZoom);
    ctx->fpr[14].f = 5.0f;
    ctx->a2 = reg(float_bits(200.0f));
    DEDARA_CALL(0x801BA9D2, kFunc801B29B4, func_801B29B4);
    wrf(rdram, FE_FRAME(kExitBulge), ctx->fpr[0].f);
    wr16(rdram, kPanelYShift, static_cast<uint32_t>(rd16s(rdram, kPanelYShift) + 16));
    bulge_mesh(rdram, rdf(rdram, FE_FRAME(kExitBulge)));
    switch (exit_step(rdram)) {
        case ExitStep::FireClimbs:
            // Skips fire_sinks, whose + 10 would undo half of the climb.
            goto edges;
        case ExitStep::Settling:
            break;
        case ExitStep::Start:
            ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
            ctx->a1 = kStartSound;
            ctx->a2 = reg(kStartSoundWord);
            DEDARA_CALL(0x801BA9DA, 0x8002F594, sound_play);
            if (!scene_chosen(rdram)) {
                if (rd8(rdram, kButtonChoice) == 0) {
                    DEDARA_CALL(0x801BA9E2, 0x80032F20, random_quadratic);
                    scene_drawn(rdram, u32(ctx->v0));
                }
                choices_to_fight(rdram);
            }
            // Has to come before the arguments are loaded, because team_colours overwrites the two
            // colour bytes handed to fe_start_match.
            if ((rd8(rdram, kSelector) & kTeamModeBit) != 0) {
                DEDARA_CALL(0x801BA9EA, 0x80032F20, random_quadratic);
                team_colours(rdram, u32(ctx->v0));
            }
            ctx->a0 = rd8(rdram, kCursorItem + 0);
            ctx->a1 = rd8(rdram, kCursorItem + 1);
            ctx->a2 = rd8(rdram, kSelectionColour + 0);
            ctx->a3 = rd8(rdram, kSelectionColour + 1);
            DEDARA_CALL(0x801BA9F2, kFeStartMatch, fe_start_match);
            break;
    }
    fire_sinks(rdram);
edges:
    wr32(rdram, kFlameLeft, 0);
    wr32(rdram, kFlameRight, 639);
    translate_args(ctx, rd32(rdram, FE_FRAME(kExitSlot)), 2.0f, 50.0f);
    DEDARA_CALL(0x801BA9FA, kMtxTranslate, mtx_translate);
    fe_append(rdram, rd32(rdram, FE_FRAME(kExitList)), 0x06000000u, kExitLensList);
    ctx->v0 = 1;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kExitRa)));
    ctx->sp += kExitFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801BA918, dedara::kSizeToNext, selection_exit_tint_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BA9D0, dedara::kSizeToNext, selection_exit_lens_element);

}  // namespace bmk::translated
