// The reach test of spawned objects: is one of the two fighters inside a circle around the
// object and overlapping a height window? The fighter's body span and part of the radius
// come from a four-entry table; a fighter reached once is left alone for the next 39 tests
// of the same object.
#include "fight_kit.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;

namespace {

// Byte 0 is the height of the body span, byte 1 the signed distance of its bottom below the
// fighter's height, and byte 3 the radius. Byte 2 is not read here.
constexpr uint32_t kReachTable = 0x801B4060u;  // four entries of four bytes, overlay data
using fight_ram::kObjReachLast;        // fighter reached last
using fight_ram::kObjReachCountdown;        // re-reach countdown
// The countdown is lowered before it is tested, so a stored 40 reads 39 on the next test and frees
// the fighter when it gets to 0.
constexpr uint32_t kReachLockFrames = 40u;
using fight_ram::kExtReachEntry;
using fight_ram::kExtLifetimeMirror;
using fight_ram::kObjDecayScale; // signed half read by option bit 4
using fight_ram::kObjHeightAboveFloor;
constexpr uint32_t kQuarterZHandler = 51u;
constexpr int32_t kHighObject = 6144;
constexpr int32_t kFallingSpeed = -832;
constexpr uint32_t kTurnNeeded = 1024u;

constexpr uint32_t kOptEntry0 = 0x1u;
constexpr uint32_t kOptAnyOnFlag = 0x4u;
constexpr uint32_t kOptTurn = 0x10u;
constexpr uint32_t kOptAnyHeight = 0x100u;
// The result in t3 is 0 for a reached fighter and this value for none; during a hold it is the
// hold owner's word instead.
constexpr uint32_t kNotReached = 2u;

}  // namespace

void fighter_reach_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3E6C, 0x801B3E6E);
    // Without option bits the usual table entry and the height and falling rules apply.
    ctx->s6 = 0;
    DEDARA_CALL(0x801B3E6E, 0x801B3E70, fighter_reach_test_flags);
}

void fighter_reach_test_flags(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3E70);
    // A hold ends the test before the countdown is touched, so the lock does not run down
    // meanwhile.
    const uint32_t hold = rd32(rdram, kHoldOwner);
    if (hold != 0) {
        ctx->t3 = reg(hold);
        return;
    }
    const uint32_t self = u32(ctx->fp);
    // The window fields overlap in t2. For 0x20100018 the radius part is 0x18 = 24, bits 8 to 23
    // give a drop of 4096 and the upper half a span of 8208; at height 10000 the window runs from
    // 5904 to 14112.
    const uint32_t packed = u32(ctx->t2);
    const int32_t own_height = rd32s(rdram, self + kObjHeight);
    const int32_t low = own_height - (static_cast<int32_t>(packed << 8) >> 16);
    const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(low) + (packed >> 16));
    const uint32_t r_add = packed & 0xFFu;
    ctx->s4 = low;
    ctx->s5 = high;

    // The countdown is lowered first; the fighter in +68 is out while it stays above 0.
    int32_t locked = -1;
    const uint32_t lock = rd8(rdram, self + kObjReachCountdown);
    if (lock != 0) {
        wr8(rdram, self + kObjReachCountdown, lock - 1);
        if (lock - 1 != 0) locked = static_cast<int32_t>(rd8(rdram, self + kObjReachLast));
    }

    // Slot 0 is tried first and the first hit returns, so with both fighters in reach slot 1 is
    // not reported.
    for (uint32_t i = 0; i < 2; ++i) {
        if (static_cast<int32_t>(i) == locked) continue;
        const uint32_t f = slot_address(i);
        const uint32_t ext = f - kPlayerExtStride * 2;  // player_ext lies 512 bytes below
        uint32_t entry = 0;
        bool usual = true;
        bool rules = true;
        uint32_t opts = u32(ctx->s6);
        // With this bit, a fighter whose lifetime mirror is set is tested with table entry 0 and
        // without the rules. Otherwise bit 0 is removed from s6 too, which the caller can see
        // afterwards.
        if ((opts & kOptAnyOnFlag) != 0) {
            if (rd8(rdram, ext + kExtLifetimeMirror) != 0) {
                usual = false;
                rules = false;
            } else {
                opts &= 0xFFEu;
                ctx->s6 = reg(opts);
            }
        } else if ((opts & kOptEntry0) != 0) {
            usual = false;
            rules = false;
        }
        if (rules) {
            if ((opts & kOptTurn) != 0) {
                // The size of the value counts, not its sign: -1024 passes and 1023 does not.
                const int32_t turn = rd16s(rdram, f + kObjDecayScale);
                const uint32_t magnitude = static_cast<uint32_t>(turn < 0 ? -turn : turn) & 0xFFFFu;
                if (magnitude < kTurnNeeded) continue;
            } else if ((opts & kOptAnyHeight) == 0) {
                const uint32_t above = rd32(rdram, f + kObjHeightAboveFloor);
                // For an object at 6144 or higher the fighter just has to be off the floor. Below
                // that it must also be falling faster than 832.
                if (own_height >= kHighObject) {
                    if (above == 0) continue;
                } else if (!(rd32s(rdram, f + kObjVerticalVelocity) < kFallingSpeed && above != 0)) {
                    continue;
                }
            }
        }
        if (usual) {
            // Entry 0 here means the fighter cannot be reached. The release step writes that 0, so
            // a fighter just let go is left out of the usual test.
            entry = rd8(rdram, ext + kExtReachEntry);
            if (entry == 0) continue;
        }
        const uint32_t e = kReachTable + 4u * entry;
        const int32_t dx = static_cast<int32_t>(rd32(rdram, self + kObjX) - rd32(rdram, f + kObjX)) >> 8;
        int32_t dz = static_cast<int32_t>(rd32(rdram, self + kObjZ) - rd32(rdram, f + kObjZ)) >> 8;
        // Dividing the z distance by four stretches the circle to four times its length along z
        // for this handler.
        if (rd8(rdram, self + kObjHandler) == kQuarterZHandler) dz >>= 2;
        const uint32_t r = rd8(rdram, e + 3) + r_add;
        const uint32_t d2 = static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                            static_cast<uint32_t>(dz) * static_cast<uint32_t>(dz);
        // Inside means strictly inside. Radius 24 + 40 gives 4096, and a fighter at 40 and 30
        // units has 2500 and is reached.
        if (static_cast<int32_t>(d2) >= static_cast<int32_t>(r * r)) continue;
        const int32_t bottom = static_cast<int32_t>(rd32(rdram, f + kObjHeight) -
                                                    static_cast<uint32_t>(rd8s(rdram, e + 1) * 256));
        const int32_t top = static_cast<int32_t>(static_cast<uint32_t>(bottom) + rd8(rdram, e + 0) * 256u);
        // The body span and the window must truly overlap; spans that just touch are not a reach.
        if (!(bottom < high && low < top)) continue;
        wr8(rdram, self + kObjReachLast, i);
        wr8(rdram, self + kObjReachCountdown, kReachLockFrames);
        ctx->t3 = 0;
        // On a hit t2 no longer holds the packed window but the fighter's address, and t6 points
        // to the table entry used. A caller testing again must load t2 anew.
        ctx->t2 = reg(f);
        ctx->t6 = reg(e);
        return;
    }
    ctx->t3 = kNotReached;
}

DEDARA_REGISTER(kSectionFight, 0x801B3E6C, dedara::kSizeToNext, fighter_reach_test);
DEDARA_REGISTER(kSectionFight, 0x801B3E70, dedara::kSizeToNext, fighter_reach_test_flags);

}  // namespace bmk::translated
