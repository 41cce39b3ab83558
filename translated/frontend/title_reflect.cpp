// Reflection-mapped element routines of the title sequence: the model that darkens and then
// swings round with its turn sounds, the two models that slide in from either side (the first
// with its sounds, the title tune and geometry table B), and the title element with geometry
// table A, the title image, the flame's start, the white flash and the attract cycle's idle
// test. Each builds its look-at record and sends it before the reflection set-up list.
#include "frontend_kit.h"
#include "translated/audio/sound.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/flame.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/images.h"
#include "translated/frontend/title.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using mainloop::callee::kCosF;
using mainloop::callee::kSinF;

namespace {

constexpr uint32_t kG_DL = 0x06000000u;
constexpr uint32_t kG_SETENVCOLOR = 0xFB000000u;
constexpr uint32_t kG_SETPRIMCOLOR = 0xFA000000u;
constexpr uint32_t kG_RENDERMODE = 0xB900031Du;
constexpr uint32_t kG_ALPHACOMPARE = 0xB9000002u;
constexpr uint32_t kG_TEXTPERSP = 0xBA001301u;
constexpr uint32_t kG_MOVEMEM_LOOKAT_X = 0x03840010u;
constexpr uint32_t kG_MOVEMEM_LOOKAT_Y = 0x03820010u;
constexpr uint32_t kRenderTranslucent = 0x00504240u;
constexpr uint32_t kRenderOpaque = 0x0F0A4000u;
constexpr uint32_t kReflectionList = 0x801D2D80u;

// Look-at records of the four routines.
constexpr uint32_t kSwingLookat = 0x802C84B0u;
// Each record is sent to the RSP as two 16-byte halves, so it takes 32 bytes, and the next address
// in use starts right behind it: kSwingSounds follows the swing's record at 0x802C84D0, and
// kTextFadeLevel in title_texts.cpp follows the title's at 0x802C8540. A larger record would
// overwrite its neighbour.
constexpr uint32_t kSlideALookat = 0x802C84E0u;
constexpr uint32_t kSlideBLookat = 0x802C8500u;
constexpr uint32_t kTitleLookat = 0x802C8520u;

// fe_reflect_swing_element.
constexpr uint32_t kSwingSounds = 0x802C84D0u;
constexpr uint32_t kSwingX = 0x801D2E38u;
constexpr uint32_t kSwingZ = 0x801D2E3Cu;
constexpr uint32_t kSwingY = 0x801D2E40u;
constexpr uint32_t kSwingCurve = 0x80292808u;  // f64
constexpr uint32_t kTurnSound = 348;

// The slides: approach and wobble constants of the overlay (f64 unless said).
constexpr uint32_t kSlideAApproach = 0x80292810u;  // K1, then K2 at +8
constexpr uint32_t kSlideAScale = 0x80292820u;     // f32
constexpr uint32_t kSlideAOffset = 0x80292828u;
constexpr uint32_t kSlideAWobble = 0x80292830u;
constexpr uint32_t kSlideBApproach = 0x80292838u;  // K1, then K2 at +8
constexpr uint32_t kSlideBWobble = 0x80292848u;
constexpr uint32_t kSlideBScale = 0x80292850u;     // f32
constexpr uint32_t kSlideASound = 0x801D2F48u;     // bits 0-6 a step counter, bit 7 run once
constexpr uint32_t kClearHeight = kFeFrameState + kStateClearHeight;

// fe_reflect_title_element.
constexpr uint32_t kTitleImageList = 0x801D2F50u;
constexpr uint32_t kTitleImageY = 0x80292854u;      // word passed as the image's y
constexpr uint32_t kTitleScale = 0x80292858u;       // f32
constexpr uint32_t kTitleWobble = 0x80292860u;      // f64
constexpr uint32_t kIdleFrames = 1001;

// Frame shared by the four routines: the look-at's stack words, its scratch matrix, the state.
constexpr int64_t kReflectFrame = 0x98;
// The scratch matrix fills 0x30 to 0x6F, between the outgoing stack arguments that start at 0x10
// and the saved list pointer at 0x70.
constexpr uint32_t kReflectScratch = 0x30;  // 64 bytes
constexpr uint32_t kReflectList = 0x70;
constexpr uint32_t kReflectSlot = 0x74;
constexpr uint32_t kReflectMatrix = 0x78;
constexpr uint32_t kReflectAge = 0x7C;
constexpr uint32_t kReflectCount = 0x80;  // matrices built (the swing: also its alpha at 0x84)
// The slides keep a float here and read it with frame_float, while the swing keeps a truncated
// integer and reads it with frame_word. The accessor has to match the routine, as the word itself
// carries no type.
constexpr uint32_t kReflectValue = 0x84;  // alpha, distance or angle
constexpr uint32_t kReflectSin = 0x88;
constexpr uint32_t kReflectCos = 0x8C;
constexpr uint32_t kReflectLoop = 0x90;
constexpr uint32_t kReflectRa = 0x94;

// Saves the return address and the four incoming arguments in the routine's own frame. The
// argument registers are reloaded for nearly every call, so after the first call the routines read
// list, slot, matrix and age back from here. The stack pointer drops first because the frame
// offsets count from its new value.
void enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kReflectFrame;
    wr32(rdram, FE_FRAME(kReflectRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kReflectList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kReflectSlot), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kReflectMatrix), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kReflectAge), u32(ctx->a3));
}

// Returns the number of 64-byte matrices the element has filled and undoes enter. The return
// address must be read before the stack pointer moves back, and callers that pass a count from the
// frame have it read before this body runs.
void leave(uint8_t* rdram, DedaraContext* ctx, uint32_t matrices) {
    ctx->v0 = reg(matrices);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kReflectRa)));
    ctx->sp += kReflectFrame;
}

uint32_t frame_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
float frame_float(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rdf(rdram, FE_FRAME(off)); }

// With two leading floats the MIPS calling convention uses f12 and f14 and still uses up a0 and
// a1, so the integer step and step count go in a2 and a3.
void lerp_args(DedaraContext* ctx, float from, float to, uint32_t step, uint32_t steps) {
    ctx->fpr[12].f = from;
    ctx->fpr[14].f = to;
    ctx->a2 = reg(step);
    ctx->a3 = reg(steps);
}

// Because the first argument is a pointer, the floats that follow travel as raw bits in a1 to a3.
// For mtx_rotate the same three places hold the angle and the first two axis components, and the
// third component goes on the stack at 0x10.
void matrix_args(DedaraContext* ctx, uint32_t m, float x, float y, float z) {
    ctx->a0 = reg(m);
    ctx->a1 = reg(float_bits(x));
    ctx->a2 = reg(float_bits(y));
    ctx->a3 = reg(float_bits(z));
}

// mtx_lookat into the frame's scratch matrix and `record`, looking at `target` with up (0, 1, 0).
void lookat_args(uint8_t* rdram, DedaraContext* ctx, uint32_t record, float ex, float ey, float ez, float tx,
                 float ty, float tz) {
    // The matrix result stays in the scratch area and is not copied to the element's own matrices.
    // What these routines use afterwards is the record, so moving the eye changes the reflection
    // and leaves the model where it stands.
    ctx->a0 = reg(FE_FRAME(kReflectScratch));
    ctx->a1 = reg(record);
    ctx->a2 = reg(float_bits(ex));
    ctx->a3 = reg(float_bits(ey));
    // Arguments from the fifth on are passed on the stack from 0x10, because the first four words
    // belong to the register arguments.
    wrf(rdram, FE_FRAME(0x10), ez);
    wrf(rdram, FE_FRAME(0x14), tx);
    wrf(rdram, FE_FRAME(0x18), ty);
    wrf(rdram, FE_FRAME(0x1C), tz);
    wrf(rdram, FE_FRAME(0x20), 0.0f);
    wrf(rdram, FE_FRAME(0x24), 1.0f);
    wrf(rdram, FE_FRAME(0x28), 0.0f);
}

// The look-at record's two halves to the RSP, then the reflection set-up list.
void reflection_commands(uint8_t* rdram, uint32_t list, uint32_t record) {
    // The low half of both command words is 0x0010, a length of 16 bytes, which is why the second
    // transfer starts at record + 16.
    fe_append(rdram, list, kG_MOVEMEM_LOOKAT_X, record);
    fe_append(rdram, list, kG_MOVEMEM_LOOKAT_Y, record + 16);
    fe_append(rdram, list, kG_DL, kReflectionList);
}

// The approach's ease over its last 60 units: 120 - (60 cos(0.75 K1 d)) / K2, then less 35.
float approach_eased(float c, double k2) {
    return static_cast<float>(120.0 - static_cast<double>(60.0f * c) / k2) - 35.0f;
}

// The product with K1 is formed in double and rounded to float once at the end. The result goes to
// cos_f, whose cosine approach_eased then takes.
float approach_angle(float d, double k1) { return static_cast<float>(0.75 * (k1 * static_cast<double>(d))); }

// The last argument is the address of a handle slot, not a handle. Sounds given the same slot
// share that word, while slots 4 bytes apart are separate.
void sound_args(uint8_t* rdram, DedaraContext* ctx, uint32_t number, uint32_t record) {
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = reg(number);
    ctx->a2 = reg(record);
}

}  // namespace

// Runs in two phases by age. Below 120 it dims the model through the environment colour, and from
// 120 on it moves and turns the model at full brightness with a second matrix. Both phases meet at
// place, which needs kSwingX and kSwingZ in memory. They are written in the second phase alone, so
// the dimming phase uses the values already stored there.
void fe_reflect_swing_element(uint8_t* rdram, DedaraContext* ctx) {
    // The list holds the routine's entry address and then the first argument of each DEDARA_CALL
    // below, in order, so a call that is added or removed has to change both places. No C++ local
    // is read after a call that follows it: values needed later go through the frame or fixed
    // memory. The inner braces end the scope of initialised locals, which a goto may not jump
    // into.
    DEDARA_PROLOGUE(0x801B118C, 0x801B118E, 0x801B1196, 0x801B119E, 0x801B11A6, 0x801B11AE, 0x801B11B6, 0x801B11BE,
                    0x801B11C6, 0x801B11CE, 0x801B11D6);
    enter(rdram, ctx);
    wr32(rdram, FE_FRAME(kReflectCount), 1);
    wr32(rdram, FE_FRAME(kReflectValue), 255);
    if (u32(ctx->a3) >= 120) goto swing;
    // The brightness runs from 255 towards 2. At age 60 it is 255 - 253 x 60 / 120 = 128.5, which
    // is truncated to 128.
    lerp_args(ctx, 255.0f, 2.0f, u32(ctx->a3), 120);
    DEDARA_CALL(0x801B118E, kElementLerp, element_lerp);
    wr32(rdram, FE_FRAME(kReflectValue), static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    // Clearing the count on each dimming frame arms both turn sounds for the swing that follows.
    wr32(rdram, kSwingSounds, 0);
    goto place;

swing:
    // The step counts down from 150 at age 120 to 0 at age 270, so the value rises from 0 to 110.
    // At age 120 the cosine is therefore 1, and x and z both start at 0.
    lerp_args(ctx, 110.0f, 0.0f, 270 - u32(ctx->a3), 150);
    DEDARA_CALL(0x801B1196, kElementLerp, element_lerp);
    ctx->fpr[12].f = static_cast<float>(rdd(rdram, kSwingCurve) * static_cast<double>(ctx->fpr[0].f));
    DEDARA_CALL(0x801B119E, kCosF, cos_f);
    {
        const float x = 100.0f + -100.0f * ctx->fpr[0].f;
        wrf(rdram, kSwingZ, x * 3.0f);
        wrf(rdram, kSwingX, x);
        const uint32_t s = 270 - frame_word(rdram, ctx, kReflectAge);
        // Step and step count shrink together, so the turn gains speed towards the end. With s =
        // 150 (age 120) it is 270 - 1350 x 150 / 750 = 0, with s = 75 (age 195) it is 270 - 1350 x
        // 75 / 450 = 45, and with s = 0 (age 270) it is 270.
        lerp_args(ctx, 270.0f, -1080.0f, s, 4 * s + 150);
    }
    DEDARA_CALL(0x801B11A6, kElementLerp, element_lerp);
    // The angle is kept in the frame because the sound test below needs it after mtx_rotate has
    // run. The slot named for the sine is free in this routine.
    wrf(rdram, FE_FRAME(kReflectSin), ctx->fpr[0].f);  // the turn angle
    // This is the second matrix, one 64-byte step behind the translation. The values 0 and 1 here
    // and the 0 on the stack make the y axis the axis of rotation.
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix) + 64, ctx->fpr[0].f, 0.0f, 1.0f);
    wrf(rdram, FE_FRAME(0x10), 0.0f);
    DEDARA_CALL(0x801B11AE, kMtxRotate, mtx_rotate);
    wr32(rdram, FE_FRAME(kReflectCount), 2);
    {
        const float angle = frame_float(rdram, ctx, kReflectSin);
        const int32_t n = rd32s(rdram, kSwingSounds);
        // The count allows one sound per threshold. With the angles traced above, 60 is passed at
        // age 209 and 230 at age 265. If the angle is already beyond 230 while the count is 0, the
        // first sound plays in this frame and the second in the next.
        if (!((angle > 60.0f && n <= 0) || (angle > 230.0f && n < 2))) goto gate;
        sound_args(rdram, ctx, kTurnSound, mainloop::kSoundHandleSlots + 4 * static_cast<uint32_t>(n));
    }
    DEDARA_CALL(0x801B11B6, kSoundPlay, sound_play);
    wr32(rdram, kSwingSounds, rd32(rdram, kSwingSounds) + 1);
gate:
    // The same expression as the step count serves as a countdown. At age 260 it is 4 x 10 + 150 =
    // 190 and nothing happens; from age 261 it is 186 or less, and the draw interval and flag 8
    // are set. Flag 8 is also what makes the caption in title_texts.cpp fade out.
    if (4 * (270 - frame_word(rdram, ctx, kReflectAge)) + 150 > 189) goto place;
    wr32(rdram, kFeDrawInterval, 3);
    ctx->a0 = 8;
    DEDARA_CALL(0x801B11BE, kFeFlagsSet, fe_flags_set);
    // Age 269 gives exactly 154 and still leaves here, so flag 4 is first cleared at age 270,
    // where the value is 150.
    if (4 * (270 - frame_word(rdram, ctx, kReflectAge)) + 150 >= 154) goto place;
    ctx->a0 = 4;
    DEDARA_CALL(0x801B11C6, kFeFlagsClear, fe_flags_clear);

place:
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix), rdf(rdram, kSwingX), rdf(rdram, kSwingY),
                rdf(rdram, kSwingZ));
    DEDARA_CALL(0x801B11CE, kMtxTranslate, mtx_translate);
    lookat_args(rdram, ctx, kSwingLookat, 0.0f, 0.0f, 0.0f, rdf(rdram, kSwingX), 0.0f, 100.0f);
    DEDARA_CALL(0x801B11D6, kMtxLookat, mtx_lookat);
    {
        const uint32_t list = frame_word(rdram, ctx, kReflectList);
        const uint32_t a = frame_word(rdram, ctx, kReflectValue) & 0xFFu;
        reflection_commands(rdram, list, kSwingLookat);
        // The value is written to red, green and blue, with alpha fixed at 255, so it acts as a
        // grey level: 128 gives 0x808080FF.
        fe_append(rdram, list, kG_SETENVCOLOR, a << 24 | a << 16 | a << 8 | 0xFFu);
        fe_append(rdram, list, kG_SETPRIMCOLOR, 0x000000FFu);
    }
    leave(rdram, ctx, frame_word(rdram, ctx, kReflectCount));
}

void fe_reflect_slide_a_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1608, 0x801B160A, 0x801B1612, 0x801B161A, 0x801B1622, 0x801B162A, 0x801B1632, 0x801B163A,
                    0x801B1642, 0x801B164A, 0x801B1652, 0x801B165A, 0x801B1662);
    enter(rdram, ctx);
    lerp_args(ctx, 300.0f, 0.0f, u32(ctx->a3), 40);
    DEDARA_CALL(0x801B160A, kElementLerp, element_lerp);
    wrf(rdram, FE_FRAME(kReflectValue), ctx->fpr[0].f);
    if (!(ctx->fpr[0].f > 0.0f)) goto arrived;
    // Both approach branches take off the same 35. Age 31 gives 67.5 and so 32.5, while age 32
    // gives exactly 60 and goes to the ease.
    if (!(ctx->fpr[0].f <= 60.0f)) {
        wrf(rdram, FE_FRAME(kReflectValue), ctx->fpr[0].f - 35.0f);
        goto approaching;
    }
    ctx->fpr[12].f = approach_angle(ctx->fpr[0].f, rdd(rdram, kSlideAApproach));
    DEDARA_CALL(0x801B1612, kCosF, cos_f);
    wrf(rdram, FE_FRAME(kReflectValue), approach_eased(ctx->fpr[0].f, rdd(rdram, kSlideAApproach + 8)));
approaching:
    if (frame_float(rdram, ctx, kReflectValue) > 200.0f) {
        // Far out, the step is cleared so that the sounds can play again, but bit 7 survives. Age
        // 8 gives 240 - 35 = 205 and still clears; age 9 gives 197.5 and starts sound 309.
        wr8(rdram, kSlideASound, rd8(rdram, kSlideASound) & 0x80u);
        goto scale;
    }
    if ((rd8(rdram, kSlideASound) & 0x7Fu) != 0) goto scale;
    sound_args(rdram, ctx, 309, mainloop::kSoundHandleSlots);
    DEDARA_CALL(0x801B161A, kSoundPlay, sound_play);
    wr8(rdram, kSlideASound, rd8(rdram, kSlideASound) | 1u);
    goto scale;

arrived:
    wrf(rdram, FE_FRAME(kReflectValue), 0.0f);
    // Step 1 means the approach sound has been played, so arrival is handled once. An element
    // first drawn after arrival with step 0 gets neither the sound nor the music change. The OR
    // turns 1 into 3 and keeps bit 7.
    if ((rd8(rdram, kSlideASound) & 0x7Fu) == 1) {
        sound_args(rdram, ctx, 11, mainloop::kSoundHandleSlots);
        DEDARA_CALL(0x801B1622, kSoundPlay, sound_play);
        ctx->a0 = 40;
        DEDARA_CALL(0x801B162A, kFeMusicChange, fe_music_change);
        wr8(rdram, kSlideASound, rd8(rdram, kSlideASound) | 3u);
        goto scale;
    }
    // The bit 7 test is needed on its own, because a byte such as 0x83 would pass the comparison
    // with 3. It keeps sound 430 from playing again on a later run.
    if (rd8(rdram, kSlideASound) < 3 || (rd8(rdram, kSlideASound) & 0x80u) != 0) goto scale;
    wr8(rdram, kSlideASound, rd8(rdram, kSlideASound) + 1);
    // The step climbs by one per call from 3 to 21, so sound 430 comes 18 calls after the arrival
    // sound. It uses the second handle slot, apart from the one used by the arrival sound.
    if (rd8(rdram, kSlideASound) < 21) goto scale;
    sound_args(rdram, ctx, 430, mainloop::kSoundHandleSlots + 4);
    DEDARA_CALL(0x801B1632, kSoundPlay, sound_play);
    wr8(rdram, kSlideASound, 0x82);

scale:
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix), rdf(rdram, kSlideAScale), rdf(rdram, kSlideAScale), 1.0f);
    DEDARA_CALL(0x801B163A, kMtxScale, mtx_scale);
    {
        const double d = static_cast<double>(frame_float(rdram, ctx, kReflectValue));
        // The distance is subtracted, so the model starts to the left and moves right until x
        // rests at 42 minus the offset.
        const float x = static_cast<float>(((-d + 50.0) - rdd(rdram, kSlideAOffset)) - 8.0);
        matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix) + 64, x, 8.0f, 170.0f);
    }
    DEDARA_CALL(0x801B1642, kMtxTranslate, mtx_translate);
    // The sine takes half the angle that the cosine takes below, so the eye swings sideways at
    // half the rate at which it moves up and down.
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(frame_word(rdram, ctx, kReflectAge)) *
                                        rdd(rdram, kSlideAWobble) / 2.0);
    DEDARA_CALL(0x801B164A, kSinF, sin_f);
    wrf(rdram, FE_FRAME(kReflectSin), ctx->fpr[0].f);
    ctx->fpr[12].f =
        static_cast<float>(static_cast<double>(frame_word(rdram, ctx, kReflectAge)) * rdd(rdram, kSlideAWobble));
    DEDARA_CALL(0x801B1652, kCosF, cos_f);
    lookat_args(rdram, ctx, kSlideALookat, 60.0f * frame_float(rdram, ctx, kReflectSin), 60.0f * ctx->fpr[0].f, 220.0f,
                6.0f, 0.0f, 0.0f);
    DEDARA_CALL(0x801B165A, kMtxLookat, mtx_lookat);
    // Both arguments are loaded again because the calls above have reused a0 and a1. The index
    // goes up once every two units of age and wraps after 359, so age 720 is back at 0.
    ctx->a0 = reg(frame_word(rdram, ctx, kReflectList));
    ctx->a1 = reg((frame_word(rdram, ctx, kReflectAge) >> 1) % 360);
    DEDARA_CALL(0x801B1662, kGeometryTableBDraw, geometry_table_b_draw);
    reflection_commands(rdram, frame_word(rdram, ctx, kReflectList), kSlideALookat);
    leave(rdram, ctx, 2);
}

// Uses the same distance curve as the first slide but adds it to x, so this model comes in from
// the right: x is 67 + 265 = 332 at age 0 and 67 on arrival. It plays no sounds.
void fe_reflect_slide_b_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B19E0, 0x801B19E2, 0x801B19EA, 0x801B19F2, 0x801B19FA, 0x801B1A02, 0x801B1A0A, 0x801B1A12);
    enter(rdram, ctx);
    lerp_args(ctx, 300.0f, 0.0f, u32(ctx->a3), 40);
    DEDARA_CALL(0x801B19E2, kElementLerp, element_lerp);
    wrf(rdram, FE_FRAME(kReflectValue), ctx->fpr[0].f);
    if (!(ctx->fpr[0].f > 0.0f)) {
        wrf(rdram, FE_FRAME(kReflectValue), 0.0f);
        goto wobble;
    }
    if (!(ctx->fpr[0].f <= 60.0f)) {
        // The flame is switched off and the clear height set on every frame with a distance above
        // 60, which is up to age 31. From age 32 on neither is written here, so later changes to
        // them stay in place.
        wr8(rdram, kFeFlameOn, 0);
        wr32(rdram, kClearHeight, 640);
        wrf(rdram, FE_FRAME(kReflectValue), ctx->fpr[0].f - 35.0f);
        goto wobble;
    }
    ctx->fpr[12].f = approach_angle(ctx->fpr[0].f, rdd(rdram, kSlideBApproach));
    DEDARA_CALL(0x801B19EA, kCosF, cos_f);
    wrf(rdram, FE_FRAME(kReflectValue), approach_eased(ctx->fpr[0].f, rdd(rdram, kSlideBApproach + 8)));

wobble:
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(frame_word(rdram, ctx, kReflectAge)) *
                                        rdd(rdram, kSlideBWobble) / 2.0);
    DEDARA_CALL(0x801B19F2, kSinF, sin_f);
    wrf(rdram, FE_FRAME(kReflectSin), ctx->fpr[0].f);
    // Sine and cosine take the same angle here, so the eye moves on a circle of radius 60 at depth
    // 220.
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(frame_word(rdram, ctx, kReflectAge)) *
                                        rdd(rdram, kSlideBWobble) / 2.0);
    DEDARA_CALL(0x801B19FA, kCosF, cos_f);
    lookat_args(rdram, ctx, kSlideBLookat, 60.0f * frame_float(rdram, ctx, kReflectSin), 60.0f * ctx->fpr[0].f, 220.0f,
                6.0f, 0.0f, 0.0f);
    DEDARA_CALL(0x801B1A02, kMtxLookat, mtx_lookat);
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix), rdf(rdram, kSlideBScale), rdf(rdram, kSlideBScale), 1.0f);
    DEDARA_CALL(0x801B1A0A, kMtxScale, mtx_scale);
    {
        const float x = static_cast<float>(static_cast<double>(frame_float(rdram, ctx, kReflectValue) + 75.0f) - 8.0);
        matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix) + 64, x, 28.0f, 170.0f);
    }
    DEDARA_CALL(0x801B1A12, kMtxTranslate, mtx_translate);
    reflection_commands(rdram, frame_word(rdram, ctx, kReflectList), kSlideBLookat);
    leave(rdram, ctx, 2);
}

// Age 40 divides the work. Before it a zero-scale matrix is added and the title image is left out;
// from then on the image is drawn and the idle time is tested. Both paths join at model, which
// adds one to the count, so the result is 3 matrices before age 40 and 2 after it. The flame and
// flash steps run on both paths.
void fe_reflect_title_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1C7C, 0x801B1C7E, 0x801B1C86, 0x801B1C8E, 0x801B1C96, 0x801B1C9E, 0x801B1CA6, 0x801B1CAE,
                    0x801B1CB6, 0x801B1CBE, 0x801B1CC6);
    enter(rdram, ctx);
    wr32(rdram, FE_FRAME(kReflectCount), 1);
    // The first call can leave a0 alone, since it still holds the display list from the caller.
    // Any call placed ahead of this one would have to restore it.
    ctx->a1 = reg((u32(ctx->a3) >> 1) % 360);
    DEDARA_CALL(0x801B1C7E, kGeometryTableADraw, geometry_table_a_draw);
    if (frame_word(rdram, ctx, kReflectAge) >= 40) goto image;
    // This fills the third matrix place, at +128, ahead of the first two. A scale of 0 on all axes
    // shrinks whatever is drawn with it to a point.
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix) + 128, 0.0f, 0.0f, 0.0f);
    DEDARA_CALL(0x801B1C86, kMtxScale, mtx_scale);
    wr32(rdram, FE_FRAME(kReflectCount), 2);
    goto model;

image:
    {
        const uint32_t list = frame_word(rdram, ctx, kReflectList);
        // Age is at least 40 here, so the subtraction cannot wrap. The fade starts at 4 x 10 = 40,
        // reaches 252 at age 93, and at age 94 gives 256, which selects the opaque mode and is
        // held at 255.
        uint32_t a = 4 * (frame_word(rdram, ctx, kReflectAge) - 30);
        fe_append(rdram, list, kG_DL, kTitleImageList);
        if (a < 256) {
            fe_append(rdram, list, kG_RENDERMODE, kRenderTranslucent);
        } else {
            fe_append(rdram, list, kG_RENDERMODE, kRenderOpaque);
            a = 255;
        }
        fe_append(rdram, list, kG_ALPHACOMPARE, 1);
        fe_append(rdram, list, kG_SETPRIMCOLOR, 0);
        fe_append(rdram, list, kG_SETENVCOLOR, a & 0xFFu);
        ctx->a0 = reg(list);
        ctx->a1 = reg(kTitleImage);
        ctx->a2 = 0;
        ctx->a3 = 504;
        const uint32_t words[11] = {70, 504, 2, 0, 0, 503, 69, float_bits(270.0f), rd32(rdram, kTitleImageY), 1024, 0};
        // The eleven words fill 0x10 to 0x3B, so the last three lie on the start of the scratch
        // matrix. That works because mtx_lookat fills the scratch later in the routine; an image
        // call between filling and using it would destroy it.
        for (uint32_t k = 0; k < 11; ++k) wr32(rdram, FE_FRAME(0x10 + 4 * k), words[k]);
    }
    DEDARA_CALL(0x801B1C8E, kTexrectImageDraw, texrect_image_draw);
    // Bit 19 turns perspective correction of textures on, which the model needs; texture
    // rectangles are normally drawn with it off.
    fe_append(rdram, frame_word(rdram, ctx, kReflectList), kG_TEXTPERSP, 0x00080000u);
    // The unsigned difference stays right when the frame counter wraps. The test sits on the image
    // path, so it is not made before age 40.
    if (rd32(rdram, kFeFrameCounter) - rd32(rdram, kFeLastInputFrame) >= kIdleFrames) {
        wr8(rdram, kAttractStep, (rd8(rdram, kAttractStep) + 1) & 0xFFu);
        wr32(rdram, frame_word(rdram, ctx, kReflectSlot) + kSlotStartFrame, 0xFFFFFFFFu);
    }

model:
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix), rdf(rdram, kTitleScale), rdf(rdram, kTitleScale), 1.0f);
    DEDARA_CALL(0x801B1C96, kMtxScale, mtx_scale);
    wr32(rdram, FE_FRAME(kReflectCount), frame_word(rdram, ctx, kReflectCount) + 1);
    matrix_args(ctx, frame_word(rdram, ctx, kReflectMatrix) + 64, 4.0f, -90.0f, 50.0f);
    DEDARA_CALL(0x801B1C9E, kMtxTranslate, mtx_translate);
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(frame_word(rdram, ctx, kReflectAge)) *
                                        rdd(rdram, kTitleWobble) / 2.0);
    DEDARA_CALL(0x801B1CA6, kSinF, sin_f);
    wrf(rdram, FE_FRAME(kReflectSin), ctx->fpr[0].f);
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(frame_word(rdram, ctx, kReflectAge)) *
                                        rdd(rdram, kTitleWobble) / 2.0);
    DEDARA_CALL(0x801B1CAE, kCosF, cos_f);
    lookat_args(rdram, ctx, kTitleLookat, 60.0f * frame_float(rdram, ctx, kReflectSin), 60.0f * ctx->fpr[0].f, 220.0f,
                6.0f, 0.0f, 0.0f);
    DEDARA_CALL(0x801B1CB6, kMtxLookat, mtx_lookat);

    if (rd8(rdram, kFeFlameOn) != 0) goto flash;
    // Runs when the flame is found switched off, which the second slide and the flash below both
    // cause. Before age 40 five steps are run at once, so the flame does not start from a single
    // step.
    wr8(rdram, kFeFlameOn, 1);
    wr32(rdram, kFlameTop, 0);
    wr32(rdram, kFlameLeft, 0);
    wr32(rdram, kFlameRight, 639);
    if (frame_word(rdram, ctx, kReflectAge) >= 40) goto flash;
    wr8(rdram, kFlameStepPeriod, 1);
    wr8(rdram, kFlameCooling, 1);
    // The loop counter lives in the frame because the body makes a call.
    for (wr32(rdram, FE_FRAME(kReflectLoop), 0); frame_word(rdram, ctx, kReflectLoop) < 5;
         wr32(rdram, FE_FRAME(kReflectLoop), frame_word(rdram, ctx, kReflectLoop) + 1)) {
        DEDARA_CALL(0x801B1CBE, kFlameEffectStep, flame_effect_step);
    }

flash:
    if (frame_word(rdram, ctx, kReflectAge) < 36) goto send;
    wr8(rdram, kFlameCooling, 12);
    // The red fill value doubles as the state of the flash: 0 is not started, 255 is white, and 1
    // is finished. Any other code that writes the fill colour also moves this state.
    if (rd32s(rdram, kFeFillRed) == 1) goto send;
    if (rd32s(rdram, kFeFillRed) == 0) {
        wr32(rdram, kFeFillRed, 255);
        wr32(rdram, kFeFillGreen, 255);
        wr32(rdram, kFeFillBlue, 255);
        // Switching the flame off here makes the next frame go through the start block above
        // again, before the white is taken down.
        wr8(rdram, kFeFlameOn, 0);
        wr8(rdram, kFlameStepPeriod, 1);
        wr8(rdram, kFlameCooling, 27);
        goto send;
    }
    wr32(rdram, kFeFillBlue, rd32(rdram, kFeFillBlue) - 128);
    wr32(rdram, kFeFillGreen, rd32(rdram, kFeFillGreen) - 128);
    wr32(rdram, kFeFillRed, rd32(rdram, kFeFillRed) - 128);
    DEDARA_CALL(0x801B1CC6, kFlameEffectStep, flame_effect_step);
    // One subtraction takes 255 to 127, so white lasts from one call to the next. The value 1 then
    // ends the flash: it is almost black yet differs from 0, which would start it again.
    if (rd32s(rdram, kFeFillRed) == 127) {
        wr32(rdram, kFeFillRed, 1);
        wr32(rdram, kFeFillGreen, 1);
        wr32(rdram, kFeFillBlue, 1);
        wr8(rdram, kFeFlameOn, 1);
        wr32(rdram, kFeDrawInterval, 1);
    }

send:
    reflection_commands(rdram, frame_word(rdram, ctx, kReflectList), kTitleLookat);
    leave(rdram, ctx, frame_word(rdram, ctx, kReflectCount));
}

// Each routine is registered under the first address in its own DEDARA_PROLOGUE, so the two have
// to stay equal.
DEDARA_REGISTER(kSectionFrontEnd, 0x801B118C, dedara::kSizeToNext, fe_reflect_swing_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B1608, dedara::kSizeToNext, fe_reflect_slide_a_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B19E0, dedara::kSizeToNext, fe_reflect_slide_b_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B1C7C, dedara::kSizeToNext, fe_reflect_title_element);

}  // namespace bmk::translated
