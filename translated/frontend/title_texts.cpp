// Text element routines of the title sequence: the blue caption that fades in with its age
// and out once flag 8 is set, and the wheel of game types that scrolls to the chosen kind of
// game with its centred entry pulsing (a single pulsing text while no controller is there).
#include "frontend_kit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/text.h"
#include "translated/frontend/title.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using mainloop::callee::kSinF;

namespace {

constexpr uint32_t kG_ALPHADITHER = 0xBA000402u;
constexpr uint32_t kG_ALPHACOMPARE = 0xB9000002u;

// fe_text_fade_element.
constexpr uint32_t kTextFadeLevel = 0x802C8540u;
constexpr uint32_t kTextFadeString = 0x80292740u;
constexpr uint32_t kTextFadeDepth = 0x80292868u;  // f32

// fe_game_type_wheel_element.
constexpr uint32_t kWheelPosition = 0x801D2FA8u;  // -10000: not yet placed
// This factor multiplies the size of every wheel entry. It goes back to its start value while no
// controller is counted, so the wheel grows in again when one appears.
constexpr uint32_t kWheelAppear = 0x801D2FACu;    // f32
constexpr uint32_t kWheelStrings = 0x801D2F20u;   // eight string addresses
constexpr uint32_t kWheelIdleString = 0x802927C8u;
constexpr uint32_t kWheelPulseRate = 0x80292870u;  // f64
constexpr uint32_t kWheelIdleY = 0x80292878u;      // f32
constexpr uint32_t kWheelIdleZ = 0x8029287Cu;      // f32
constexpr uint32_t kWheelAppearStart = 0x80292880u;  // f32
constexpr uint32_t kWheelAppearStep = 0x80292888u;   // f64
constexpr uint32_t kWheelNearLead = 0x80292890u;     // f64, before the first drawn entry
constexpr uint32_t kWheelFarSize = 0x80292898u;      // f32
constexpr uint32_t kWheelDepth = 0x8029289Cu;        // f32
constexpr uint32_t kWheelNearTrail = 0x802928A0u;    // f64, after it
// Stands outside the range the scroll works in, as its remainders by 128 lie between -127 and 127.
constexpr int32_t kNotPlaced = -10000;

// Frame of both routines: the text drawer's stack words, then the state.
constexpr int64_t kTextFrame = 0x50;
// The saved state starts at 0x30, above the last stack argument of fe_draw_text at 0x28.
constexpr uint32_t kTextList = 0x30;
constexpr uint32_t kTextMatrix = 0x34;
constexpr uint32_t kTextAge = 0x38;
constexpr uint32_t kTextPulse = 0x3C;
constexpr uint32_t kTextEntry = 0x40;
constexpr uint32_t kTextUsed = 0x44;
constexpr uint32_t kTextDrawn = 0x48;
constexpr uint32_t kTextRa = 0x4C;

// fe_draw_text's arguments after the string: x, then y, z, the colour, alpha and scale.
void text_args(uint8_t* rdram, DedaraContext* ctx, uint32_t matrix, uint32_t text, float y, float z, uint32_t r,
               uint32_t g, uint32_t b, uint32_t alpha, float scale) {
    // The list comes from the frame and not from a0, since earlier calls have reused that
    // register. The string's x is fixed at 0.
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kTextList)));
    ctx->a1 = reg(matrix);
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(0.0f));
    wrf(rdram, FE_FRAME(0x10), y);
    wrf(rdram, FE_FRAME(0x14), z);
    wr32(rdram, FE_FRAME(0x18), r);
    wr32(rdram, FE_FRAME(0x1C), g);
    wr32(rdram, FE_FRAME(0x20), b);
    wr32(rdram, FE_FRAME(0x24), alpha);
    wrf(rdram, FE_FRAME(0x28), scale);
}

struct WheelEntry {
    bool drawn;
    uint32_t alpha;
    float size;
};

// Alpha and size factor of the entry at s on the wheel (s = 8 is the highlighted place).
WheelEntry wheel_entry(const uint8_t* rdram, int32_t s, int32_t pulse, bool drawn_before) {
    // The unsigned copy lets negative places go through the multiplications and masks below with
    // defined wrap-around.
    const uint32_t us = static_cast<uint32_t>(s);
    if (s < -19 || s > 35) return {false, 0, 0.0f};
    // Fades in over three places: -19 gives 0xA0 ^ 0x80 = 32, -18 gives 64 and -17 gives 96, which
    // leads up to the steady 128 that follows.
    if (s <= -17) return {true, ((32 * us) & 0xFFu) ^ 0x80u, rdf(rdram, kWheelFarSize)};
    if (s <= -1) return {true, 128, rdf(rdram, kWheelFarSize)};
    const float twentieth = static_cast<float>(s) / 20.0f;
    if (s <= 7) {
        // The drawn_before case matters for entry 0. Any other entry at 0 to 7 has its predecessor
        // 16 places further on, at 16 to 23, and that one has already been drawn.
        const double lead = rdd(rdram, drawn_before ? kWheelNearTrail : kWheelNearLead);
        return {true, 128 + 16 * us, static_cast<float>(static_cast<double>(twentieth) + lead)};
    }
    // The pulse lies between -63 and 63, so the highlighted entry's alpha runs from 128 to 254.
    if (s == 8) return {true, static_cast<uint32_t>(191 + pulse) & 0xFFu, 1.0f};
    // Mirrors the rise below place 8. At 9 the alpha is -16 & 0xFF = 240 and the size 1.05; at 15
    // they are 144 and 0.75.
    if (s <= 15) return {true, (128 - 16 * us) & 0xFFu, static_cast<float>(1.5 - static_cast<double>(twentieth))};
    if (s <= 31) return {true, 128, rdf(rdram, kWheelFarSize)};
    // Fades out again: place 32 gives 128, 33 gives 96, 34 gives 64 and 35 gives 32.
    return {true, (128 - 32 * us) & 0xE0u, rdf(rdram, kWheelFarSize)};
}

// One frame's scroll of the wheel position towards 16 x game type + 8.
int32_t wheel_scroll(int32_t p, int32_t target) {
    // The wheel is 128 units round, so a distance above 64 is shorter the other way. From 120 to 8
    // the distance is 112; p becomes -8 and d becomes -16, and the result is -4 instead of 116.
    // The sign has to survive the remainder for this to work.
    int32_t d = p - target;
    int32_t step = 4;
    if (d >= 41) {
        if (d > 64) {
            p -= 128;
            d -= 128;
        } else {
            step = 8;
        }
    }
    if (d <= -41) {
        if (d < -64) {
            p += 128;
            d += 128;
        } else {
            // Long ways back use 8 per frame, long ways forward 5, and distances up to 40 use 4.
            step = 5;
        }
    }
    // Less than one step away, the position lands exactly on the target, so it cannot swing around
    // it.
    if (-step < d && d < step) return p - d;
    if (d < 0) return (p + step) % 128;
    return (p - step) % 128;
}

}  // namespace

// Keeps the last drawn level in memory so that the fade-out starts from wherever the fade-in had
// got to. Returns the matrix count of fe_draw_text, or 0 without drawing once the fade-out has
// ended.
void fe_text_fade_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B21B0, 0x801B21B2, 0x801B21BA);
    ctx->sp -= kTextFrame;
    wr32(rdram, FE_FRAME(kTextRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kTextList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kTextMatrix), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kTextAge), u32(ctx->a3));
    ctx->a0 = 8;
    DEDARA_CALL(0x801B21B2, kFeFlagsTest, fe_flags_test);
    {
        uint32_t level;
        if (ctx->v0 != 0) {
            level = rd32(rdram, kTextFadeLevel);
            // From 255 the level drops by 8 per call down to 7, which is still drawn; the next
            // call stops here. The test also keeps the subtraction from going below zero.
            if (level < 9) {
                ctx->v0 = 0;
                goto done;
            }
            level -= 8;
        } else {
            // Age 15 gives 240; age 16 gives 256, which is held at 255 below.
            level = rd32(rdram, FE_FRAME(kTextAge)) * 16;
        }
        if (level >= 256) level = 255;
        const uint32_t list = rd32(rdram, FE_FRAME(kTextList));
        fe_append(rdram, list, kG_ALPHADITHER, 0x30);
        fe_append(rdram, list, kG_ALPHACOMPARE, 0);
        wr32(rdram, kTextFadeLevel, level);
        text_args(rdram, ctx, rd32(rdram, FE_FRAME(kTextMatrix)), kTextFadeString, -470.0f, rdf(rdram, kTextFadeDepth),
                  20, 40, 200, level, 1.0f);
    }
    DEDARA_CALL(0x801B21BA, kFeDrawText, fe_draw_text);
    ctx->v0 = reg(u32(ctx->v0) & 0xFFu);
done:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kTextRa)));
    ctx->sp += kTextFrame;
}

// Draws the eight entries at places 16 apart, then scrolls, so a new choice shows its first
// movement on the next frame. Each text takes its matrices from where the previous one stopped,
// and the total is returned.
void fe_game_type_wheel_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B22CC, 0x801B22CE, 0x801B22D6, 0x801B22DE);
    ctx->sp -= kTextFrame;
    wr32(rdram, FE_FRAME(kTextRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kTextList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kTextMatrix), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kTextAge), u32(ctx->a3));
    ctx->fpr[12].f =
        static_cast<float>(static_cast<double>(u32(ctx->a3)) * rdd(rdram, kWheelPulseRate) * 6.0);
    DEDARA_CALL(0x801B22CE, kSinF, sin_f);
    // The truncated sine is stored with its sign extended, because it is read back as a signed
    // word after other calls.
    wr32(rdram, FE_FRAME(kTextPulse),
         static_cast<uint32_t>(static_cast<int8_t>(dedara::trunc_w_s(ctx->fpr[0].f * 63.0f))));
    if (rd32s(rdram, kFePadCount) != 0) goto wheel;
    text_args(rdram, ctx, rd32(rdram, FE_FRAME(kTextMatrix)), kWheelIdleString, rdf(rdram, kWheelIdleY),
              rdf(rdram, kWheelIdleZ), 0, 0, 0, static_cast<uint32_t>(128 + 2 * rd32s(rdram, FE_FRAME(kTextPulse))),
              1.0f);
    DEDARA_CALL(0x801B22D6, kFeDrawText, fe_draw_text);
    wrf(rdram, kWheelAppear, rdf(rdram, kWheelAppearStart));
    ctx->v0 = reg(u32(ctx->v0) & 0xFFu);
    goto done;

wheel:
    // The comparison is made before the step is added, and the result is not clamped, so the
    // factor can end a little above 1.
    if (rdf(rdram, kWheelAppear) < 1.0f) {
        wrf(rdram, kWheelAppear,
            static_cast<float>(static_cast<double>(rdf(rdram, kWheelAppear)) + rdd(rdram, kWheelAppearStep)));
    }
    if (rd32s(rdram, kWheelPosition) == kNotPlaced) {
        // Places the wheel straight on the current choice, without a scroll. The formula has to
        // match the target given to wheel_scroll below, or the wheel would start moving at once.
        wr32(rdram, kWheelPosition, 16 * rd8(rdram, kMainMenuChoice) + 8);
    }
    wr32(rdram, FE_FRAME(kTextUsed), 0);
    wr32(rdram, FE_FRAME(kTextDrawn), 0);
    for (wr32(rdram, FE_FRAME(kTextEntry), 0); rd32(rdram, FE_FRAME(kTextEntry)) < 8;
         wr32(rdram, FE_FRAME(kTextEntry), rd32(rdram, FE_FRAME(kTextEntry)) + 1)) {
        {
            const uint32_t k = rd32(rdram, FE_FRAME(kTextEntry));
            const int32_t s = rd32s(rdram, kWheelPosition) - static_cast<int32_t>(16 * k);
            const WheelEntry e =
                wheel_entry(rdram, s, rd32s(rdram, FE_FRAME(kTextPulse)), rd32(rdram, FE_FRAME(kTextDrawn)) != 0);
            if (!e.drawn) continue;
            wr32(rdram, FE_FRAME(kTextDrawn), 1);
            // Neighbouring entries are 16 x 23 / 8 = 46 units apart. The highlighted place 8 gives
            // 23 - 500 = -477, and the next entry at -8 gives -523.
            const float y = static_cast<float>(((23 * s) >> 3) - 500);
            text_args(rdram, ctx, rd32(rdram, FE_FRAME(kTextMatrix)) + 64 * rd32(rdram, FE_FRAME(kTextUsed)),
                      rd32(rdram, kWheelStrings + 4 * k), y, rdf(rdram, kWheelDepth), 0, 0, 0, e.alpha,
                      rdf(rdram, kWheelAppear) * e.size);
        }
        DEDARA_CALL(0x801B22DE, kFeDrawText, fe_draw_text);
        // fe_draw_text returns how many matrices it used, and this sum times 64 bytes sets where
        // the next entry's matrices go.
        wr32(rdram, FE_FRAME(kTextUsed), (rd32(rdram, FE_FRAME(kTextUsed)) + u32(ctx->v0)) & 0xFFu);
    }
    wr32(rdram, kWheelPosition,
         static_cast<uint32_t>(wheel_scroll(rd32s(rdram, kWheelPosition), 16 * rd8(rdram, kMainMenuChoice) + 8)));
    ctx->v0 = reg(rd32(rdram, FE_FRAME(kTextUsed)));
done:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kTextRa)));
    ctx->sp += kTextFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B21B0, dedara::kSizeToNext, fe_text_fade_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B22CC, dedara::kSizeToNext, fe_game_type_wheel_element);

}  // namespace bmk::translated
