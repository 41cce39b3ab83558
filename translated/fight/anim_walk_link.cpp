// The walk command, which animates a fighter's walk frame by frame from the held walk
// direction, and the opponent link, which marks the opposing fighter as linked by the
// object when it stands within the command's range.
#include <cstdio>

#include "fight_kit.h"
#include "translated/fight/anim.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;

namespace {

constexpr uint32_t kWalkHeld = 0x80u;        // the walk direction of the held buttons
constexpr uint32_t kWalkCycling = 10u;       // walk sub-states in the animation number +52
constexpr uint32_t kWalkStopping = 11u;
using fight_ram::kObjWalkPhase;
using fight_ram::kExtLinkCountdown;
using fight_ram::kExtLinkTail;
using fight_ram::kObjLinkCode;
using fight_ram::kObjRefB;
using fight_ram::kObjRefState;
constexpr uint32_t kWalkPhaseMask = 0x3FFFu;
constexpr uint32_t kWalkBlockShift = 12u;
constexpr uint32_t kCycleTimer = 256u;       // a0 for the tick: timer 0 while cycling
constexpr uint32_t kStopTimer = 257u;        // timer 1 in the stop frames

using fight_ram::kObjOwner;  // byte: for handler 18, the fighter it belongs to
constexpr uint32_t kOwnedObject = 18u;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjLinkedOffFloor;
using fight_ram::kObjRefA;
constexpr uint32_t kObjHoldEnable = 0x08u;   // bit of the flag byte +44 that lets a link set a hold time
using fight_ram::kExtBusy;       // `player_ext` halfword
using fight_ram::kExtLinkValue;  // `player_ext` bytes +56, +57, +58
using fight_ram::kExtLinkFlag;
using fight_ram::kExtLinkCleared;
constexpr uint32_t kLinkBlockedByFlags = 0x02u;
constexpr uint32_t kRangeCodeWide = 10u;
constexpr uint32_t kRangeWide = 2000u;
constexpr uint32_t kRangeCodeNear = 255u;
constexpr uint32_t kRangeNear = 300u;
constexpr int64_t kModeMark = -1;            // the 4-byte entry that marks the opponent
constexpr int64_t kModeHold = 2;             // the 6-byte entry with the link parameters

}  // namespace

namespace {

// One frame of the walk; false when the stop frames are over and the script restarts,
// else a0 is set for the tick.
bool walk_frame(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    const uint32_t a = u32(ctx->a1);
    wr32(rdram, o + kObjScript, a - 4);
    const uint32_t handler = rd8(rdram, o + kObjHandler);
    const uint32_t table = rd32(rdram, kWalkTableRefs + 4 * handler);
    const int32_t last = static_cast<int32_t>(rd8(rdram, table - 2));
    int32_t shown = rd8s(rdram, o + kObjFrame);
    uint32_t sub_state = rd16(rdram, o + kObjAnimNumber);
    if ((rd16(rdram, u32(ctx->k1)) & kWalkHeld) == 0) {
        if (sub_state != kWalkStopping) {
            sub_state = kWalkStopping;
            wr16(rdram, o + kObjAnimNumber, kWalkStopping);
            shown = last + 1;
        }
        if (shown == 1) return false;
        shown -= 2;
    }
    if (shown != last && sub_state == kWalkStopping) {
        wr8(rdram, o + kObjFrame, static_cast<uint32_t>(shown + 1));
        ctx->a0 = kStopTimer;
        return true;
    }
    uint32_t phase = (rd8(rdram, table - 3) + rd16(rdram, o + kObjWalkPhase)) & kWalkPhaseMask;
    wr16(rdram, o + kObjWalkPhase, phase);
    uint32_t frame = rd8(rdram, table + (phase >> 8));
    if (frame == 0) {
        // The random state is only read: a block whose first frame is 0 would be chosen
        // again and again.
        const uint32_t block = rd8(rdram, kFightRandomState) & 3u;
        phase = block << kWalkBlockShift;
        wr16(rdram, o + kObjWalkPhase, phase);
        frame = rd8(rdram, table + (phase >> 8));
        if (frame == 0) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "fight: the walk table of handler number %u (at %08X) has frame 0 at the start of block %u; "
                          "the walk cannot go on",
                          handler, table, block);
            dedara::fatal_error("anim_cmd_walk", __LINE__, text);
        }
    }
    wr8(rdram, o + kObjFrame, frame);
    wr16(rdram, o + kObjAnimNumber, kWalkCycling);
    ctx->a0 = kCycleTimer;
    return true;
}

}  // namespace

// Command 3. Held walk direction: the cycle frame of the phase, which grows by the
// table's step each frame (a 0 frame restarts at the start of one of four blocks chosen
// by the random state's first byte). Released: the stop frames L down to 1, then a fresh
// script. Held again in the stop frames: they count back up to L, then the cycle goes on.
// The script position stays in front of the command, so it runs again next frame.
void anim_cmd_walk(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCD8C, 0x801BCD8E, 0x801BCD96);
    if (!walk_frame(rdram, ctx)) {
        DEDARA_CALL(0x801BCD8E, 0x801BCB60, anim_script_restart);
        return;
    }
    DEDARA_CALL(0x801BCD96, 0x801BCCD8, anim_script_tick);
}

// The opponent link: the entries set the command's extra length (t6) and mode (a3); range
// code 10 lands on the inner point with the wide range.
namespace {

void link_opponent(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    switch (own) {
        case 0x801BCFF0u: ctx->t6 = 0, ctx->a3 = kModeMark; break;
        case 0x801BCFFCu: ctx->t6 = 2, ctx->a3 = kModeHold; break;
        case 0x801BD008u: ctx->t6 = 2, ctx->a3 = 0; break;
        case 0x801BD018u: ctx->t6 = 0, ctx->a3 = 0; break;
        default: break;  // the inner point keeps what its entry set
    }
    const uint32_t o = u32(ctx->fp);
    const uint32_t a = u32(ctx->a1);
    const uint32_t code = rd8(rdram, a + 2);
    const uint32_t link = rd8(rdram, a + 3);
    uint32_t range = code;
    if (own == 0x801BD010u || code == kRangeCodeWide) {
        range = kRangeWide;
    } else if (code == kRangeCodeNear) {
        range = kRangeNear;
    }
    const uint32_t reach = range * range;
    const uint32_t side = rd8(rdram, o + kObjHandler) == kOwnedObject ? rd8(rdram, o + kObjOwner) : u32(ctx->gp);
    uint32_t own_side = 0;
    if (anim_side_fighter(side, &own_side)) {
        const uint32_t p = own_side == slot_address(0) ? slot_address(1) : slot_address(0);
        const uint32_t px = p - kFightObjectStride * 2;
        wr8(rdram, px + kExtLinkCleared, 0);
        if (rd8(rdram, kLinkBlockFlag) != 0 || (rd8(rdram, kLessonKind) & kLinkBlockedByFlags) != 0) {
            wr32(rdram, p + kObjRefA, 0);
        } else {
            const int32_t dx = static_cast<int32_t>(rd32(rdram, p + kObjX) - rd32(rdram, o + kObjX)) >> 8;
            const int32_t dz = static_cast<int32_t>(rd32(rdram, p + kObjZ) - rd32(rdram, o + kObjZ)) >> 8;
            const uint32_t d = static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                               static_cast<uint32_t>(dz) * static_cast<uint32_t>(dz);
            if (static_cast<int32_t>(reach) >= static_cast<int32_t>(d)) {
                const uint32_t linker = u32(ctx->gp) + 1;
                wr8(rdram, p + kObjLinkedOffFloor, rd32(rdram, o + kObjHeightAboveFloor) != 0 ? 1u : 0u);
                wr8(rdram, p + kObjRefA, linker);
                wr8(rdram, p + kObjRefB, linker);
                wr8(rdram, p + kObjLinkCode, link & 0x0Fu);
                wr8(rdram, px + kExtLinkFlag, 0);
                wr8(rdram, px + kExtLinkValue, 0);
                wr8(rdram, p + kObjRefState, ((link >> 1) & 0x78u) + 10);
                wr8(rdram, px + kExtLinkTail, 0);
                bool hold = false;
                uint32_t frames = 0;
                if (ctx->a3 == kModeMark) {
                    wr8(rdram, px + kExtLinkFlag, 0xFFu);
                } else if (ctx->a3 == kModeHold) {
                    wr8(rdram, px + kExtLinkValue, rd8(rdram, a + 4));
                    frames = rd8(rdram, a + 5) & 0x3Fu;
                    wr8(rdram, px + kExtLinkCountdown, frames);
                    hold = true;
                } else if (ctx->t6 == 2) {
                    frames = rd8(rdram, a + 4);
                    hold = true;
                }
                if (hold && (rd8(rdram, p + kObjFlags) & kObjHoldEnable) != 0 &&
                    rd16(rdram, px + kExtBusy) != 0) {
                    dedara::mips_divu(ctx, reg(frames << 16), rd16(rdram, p + kObjTimeScale));
                    wr16(rdram, px + kExtBusy, u32(ctx->lo));
                    wr32(rdram, p + kObjFrameTimer, u32(ctx->lo));
                }
            }
        }
    }
    ctx->a1 = reg(a + u32(ctx->t6));
}

}  // namespace

static void anim_cmd_link_near_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BCFF0, 0x801BCFF2, 0,
        0x801BCFFC, 0x801BCFF2, 0,
        0x801BD008, 0x801BCFF2, 0,
        0x801BD010, 0x801BCFF2, 0,
        0x801BD018, 0x801BCFF2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BCFF2);
    link_opponent(rdram, ctx, own);
    DEDARA_CALL(0x801BCFF2, 0x801BCCA0, anim_script_step);
}

void anim_cmd_link_near(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_link_near_from(rdram, ctx, 0x801BCFF0); }
void anim_cmd_link_near_hold(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_link_near_from(rdram, ctx, 0x801BCFFC); }
void anim_cmd_link_near_timed(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_link_near_from(rdram, ctx, 0x801BD008); }
void anim_cmd_link_near_range2000(uint8_t* rdram, DedaraContext* ctx) {
    anim_cmd_link_near_from(rdram, ctx, 0x801BD010);
}
void anim_cmd_link_near_plain(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_link_near_from(rdram, ctx, 0x801BD018); }

DEDARA_REGISTER(kSectionFight, 0x801BCD8C, dedara::kSizeToNext, anim_cmd_walk);
DEDARA_REGISTER(kSectionFight, 0x801BCFF0, dedara::kSizeToNext, anim_cmd_link_near);
DEDARA_REGISTER(kSectionFight, 0x801BCFFC, dedara::kSizeToNext, anim_cmd_link_near_hold);
DEDARA_REGISTER(kSectionFight, 0x801BD008, dedara::kSizeToNext, anim_cmd_link_near_timed);
DEDARA_REGISTER(kSectionFight, 0x801BD010, dedara::kSizeToNext, anim_cmd_link_near_range2000);
DEDARA_REGISTER(kSectionFight, 0x801BD018, dedara::kSizeToNext, anim_cmd_link_near_plain);

}  // namespace bmk::translated
