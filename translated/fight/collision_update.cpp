// The fight's collision pass: ages the attack entries, tests each live one against the two
// fighters' outlines and collects the contacts of the frame in the hit list. One body
// serves every registered entry; a jump back to an earlier entry, and the loop steps that
// jump back into the pass, are calls followed by returns.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;

namespace {


constexpr uint32_t kVictimEnd = kFightObject + 2u * kFightObjectStride;  // one slot past fighter slot 1
constexpr uint32_t kSelectorBase = kFightObject + kFightObjectStride;    // the selector counts down from slot 1
constexpr uint32_t kLastEntry = kAttackEntries + kAttackEntriesBytes - kAttackEntrySize;
constexpr uint32_t kBackwardSentinel = kAttackEntries - kAttackEntrySize;
constexpr uint32_t kDistanceBound = 0x9000u;
constexpr uint32_t kMirrorBit = 4u;
constexpr uint32_t kOwnerMirrorBack = 0x1B0u;      // owner − this = its `player_ext` lifetime mirror
constexpr uint32_t kExtBelowSlot = 512u;
constexpr uint32_t kModeExpiryTimed = 123u;
constexpr uint32_t kFirstModeByte = 236u;
constexpr uint32_t kAirborneVariantHeight = 2049;
constexpr int32_t kQuadReach = 157;
constexpr uint32_t kQuadBias = 63u;
constexpr uint32_t kShapeRecordSize = 9u;
constexpr uint32_t kMaxPoints = 4u;

static_assert(kEdgeTable + kEdgeRecordSize * kEdgeTableRoom <= ai_ram::kCpuAiRecord,
              "two polygons of four points stay clear of the record after the edge table");
static_assert(kHitList + kHitRecordSize * kHitListRoom == kAttackEntries);

std::atomic<bool> g_hit_list_full_logged{false};
std::atomic<bool> g_point_count_logged{false};

uint32_t r32(const DedaraContext* ctx, int64_t DedaraContext::*r) { return u32(ctx->*r); }
int32_t s32(int64_t v) { return static_cast<int32_t>(v); }
uint32_t slot_number(uint32_t object) { return (object - kFightObject) >> 8; }

// A signed division as the console does it (no trap), and its quotient.
int32_t quotient(DedaraContext* ctx, uint32_t dividend, uint32_t divisor) {
    dedara::mips_div(ctx, reg(dividend), reg(divisor));
    return s32(ctx->lo);
}

// A y code of an outline point with its bias: offsets from 65 on count upwards.
int32_t y_offset(uint32_t code, uint32_t bias) {
    const uint32_t u = (code - bias) & 0xFFu;
    return u <= 64u ? static_cast<int32_t>(u) : static_cast<int32_t>(u) - 256;
}

// Where a step of the pass goes on.
enum class Go { Next, NextVictim, NextEntry, Airborne, Direction, Distance, DirectHit };

// Pass set-up up to the first entry's lifetime in a0.
__attribute__((noinline)) void pass_setup(uint8_t* rdram, DedaraContext* ctx) {
    wr32(rdram, kCollisionReturnWord, u32(ctx->ra));
    wr32(rdram, kHitLastVictim, 0);
    wr32(rdram, kSpentAttackEntry, 0);
    wr32(rdram, kMatchTriggerMask, 0);  // and the other three match bytes
    wr8(rdram, ext_address(0) + kExtLifetimeMirror, 0);
    wr8(rdram, ext_address(1) + kExtLifetimeMirror, 0);
    if (const uint32_t c = rd8(rdram, kEndSequenceLock); c != 0) wr8(rdram, kEndSequenceLock, c - 1u);
    if (const uint32_t c = rd8(rdram, kCollisionCountdown); c != 0) {
        wr8(rdram, kCollisionCountdown, c - 1u);
        const uint32_t selector = rd8(rdram, kCollisionSelector);
        wr8(rdram, kSelectorBase - kFightObjectStride * (selector & 0x7Fu) + kObjAttackImmunity, 0);
        wr8(rdram, kCollisionSelectorCopy, selector);
        wr8(rdram, kAttackPresetFlag, 1);
        if (c - 1u == 0) {
            wr16(rdram, kCollisionCountdown, 0);
            wr32(rdram, kAttackPresetFlag, 0);
        }
    }
    const uint32_t pass = (rd8(rdram, kCollisionPassCounter) + 1u) & 0xFFu;
    wr8(rdram, kCollisionPassCounter, pass);
    wr32(rdram, kHitListEnd, kHitList);
    const bool backward = (pass & 1u) != 0;
    ctx->v0 = reg(backward ? kLastEntry : kAttackEntries);
    ctx->t3 = backward ? -static_cast<int64_t>(kAttackEntrySize) : kAttackEntrySize;
    ctx->a0 = rd8(rdram, r32(ctx, &DedaraContext::v0) + kEntryLifetime);
}

// Attack-entry loop head: ages the entry and sets up its victim loop. False for an empty entry.
__attribute__((noinline)) bool open_entry(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t life = u32(ctx->a0) & 0xFFu;
    if (life == 0) return false;
    const uint32_t entry = u32(ctx->v0);
    wr8(rdram, entry + kEntryLifetime, life == kLifetimeForever ? life : life - 1u);
    const uint32_t owner_slot = rd8(rdram, entry + kEntryOwner);
    const uint32_t partner_slot = rd8(rdram, entry + kEntryPartner);
    ctx->a1 = reg(kFightObject + kFightObjectStride * owner_slot);
    ctx->gp = reg(kFightObject + kFightObjectStride * partner_slot);
    if (owner_slot == partner_slot) {
        wr8(rdram, u32(ctx->a1) - kOwnerMirrorBack, rd8(rdram, entry + kEntryLifetime));
    }
    ctx->t2 = reg(kVictimEnd);
    ctx->t9 = kDistanceBound;
    ctx->a0 = reg(kFightObject);
    return true;
}

// The owner's state in the victim's filter list: the mode byte in force at the match, or
// none. The list ends at a 0 byte.
__attribute__((noinline)) bool filter_match(const uint8_t* rdram, uint32_t list, uint32_t state, uint32_t& mode) {
    mode = 0;
    uint32_t steps = 0;
    for (uint32_t at = list;; ++at) {
        walk_step(steps, "attack filter list", list);
        const uint32_t b = rd8(rdram, at);
        if (b == 0) return false;
        if (b >= kFirstModeByte) mode = b;
        if (b == state) return true;
    }
}

// Victim loop head: the owner, partner and immunity skips, the expiry path and the
// state filter.
__attribute__((noinline)) Go victim_filter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->a0), owner = u32(ctx->a1), entry = u32(ctx->v0);
    if (victim == owner || victim == u32(ctx->gp)) return Go::NextVictim;
    if (rd8(rdram, victim + kObjAttackImmunity) != 0) return Go::NextVictim;
    if (rd8(rdram, entry + kEntryLifetime) == 0 && rd8(rdram, owner + kObjHandler) != kProjectileHandler) {
        wr8(rdram, victim + kObjRefA, 0);
        const uint32_t mode = rd8(rdram, kAttackPresetFlag);
        bool direct = true;
        if (mode == 0) {
            direct = rd8(rdram, kLessonCue) != 0 || rd8(rdram, kFightWord9238) != 0 ||
                     rd8(rdram, kSpecialStateWord) != 0 || rd16(rdram, kSpecialStateValue) == 1;
        } else if (mode == kModeExpiryTimed) {
            direct = rd32(rdram, owner + kObjHeightAboveFloor) == 0;
        }
        if (direct) {
            ctx->s4 = reg(kEdgeTable);
            ctx->v1 = reg(kEdgeTable + kEdgeRecordSize);
            ctx->s5 = 0;
            return Go::DirectHit;
        }
    }
    if (owner >= kVictimEnd) return Go::Distance;
    const uint32_t filter_state = rd8(rdram, victim - kExtBelowSlot + kExtFilterState);
    if (filter_state == 0) return Go::Distance;
    const uint32_t row = rd32(rdram, kAttackFilterTable + 4u * rd8(rdram, owner + kObjHandler));
    const uint32_t list = rd32(rdram, row + 4u * (filter_state - 1u));
    uint32_t mode = 0;
    if (!filter_match(rdram, list, rd8(rdram, owner + kObjStateCopy), mode)) return Go::Distance;
    if (mode == 0) return Go::NextVictim;
    ctx->a2 = reg(owner);
    if (mode < 240u) {
        ctx->a2 = reg(victim);
        mode |= 0x10u;
    }
    const bool airborne = mode == 252u || mode == 253u;
    if (mode == 252u) mode = 255u;
    ctx->s5 = mode;
    return airborne ? Go::Airborne : Go::Direction;
}

// Airborne pre-test of the subject in a2.
__attribute__((noinline)) bool airborne_passes(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t subject = u32(ctx->a2);
    if (rd32s(rdram, subject + kObjHeightAboveFloor) == 0) return true;
    const int32_t h = rd16s(rdram, subject + kObjRamp);
    return subject == u32(ctx->a1) ? h > 0 : h <= 0;
}

// Direction test of the subject in a2 under the mode in s5.
__attribute__((noinline)) bool direction_passes(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t subject = u32(ctx->a2);
    uint32_t t = (u32(ctx->s5) - 255u) ^ rd32(rdram, subject + kObjVerticalVelocity);
    if (subject != u32(ctx->a1)) t = 0u - t;
    return static_cast<int32_t>(t) >= 0;
}

// Distance test against the bound in t9, then the distance and the mirror flags.
__attribute__((noinline)) bool distance_passes(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->a0), owner = u32(ctx->a1);
    const uint32_t dx = static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, victim + kObjX) - rd32(rdram, owner + kObjX) + 128u) >> 8);
    const uint32_t dz = static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, victim + kObjZ) - rd32(rdram, owner + kObjZ) + 128u) >> 8);
    const int32_t d2 = static_cast<int32_t>(dx * dx + dz * dz);
    if (s32(ctx->t9) < d2) return false;
    ctx->fpr[2].f = std::sqrt(static_cast<float>(d2));
    const uint32_t side = rd32(rdram, victim + kObjScreenX) - rd32(rdram, owner + kObjScreenX);
    uint32_t victim_mirror = rd8(rdram, victim + kObjFacing) & kMirrorBit;
    uint32_t owner_mirror = rd8(rdram, owner + kObjFacing) & kMirrorBit;
    if (static_cast<int32_t>(side) <= 0) {
        victim_mirror ^= kMirrorBit;
        owner_mirror ^= kMirrorBit;
    }
    ctx->t0 = victim_mirror;
    ctx->t9 = owner_mirror;
    return true;
}

// Body shape choice: the victim's shape set in s4, 9 × variant in s7, its height in s5.
__attribute__((noinline)) void shape_choice(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->a0);
    ctx->s4 = reg(rd32(rdram, kBodyShapeTable + 4u * rd8(rdram, victim + kObjHandler)));
    uint32_t variant = 0;
    if (const uint32_t o = rd8(rdram, victim + kObjShapeOverride); o != 0) {
        variant = o - 1u;
    } else if ((rd8(rdram, victim + kObjFlags) & 1u) != 0) {
        variant = 1;
    } else if (rd32s(rdram, victim + kObjHeightAboveFloor) >= static_cast<int32_t>(kAirborneVariantHeight)) {
        variant = 2;
    }
    ctx->s7 = reg(kShapeRecordSize * variant);
    ctx->s5 = rd32s(rdram, victim + kObjHeight) >> 8;
}

// Outline set-up: the shape record, the table's start and the point count. A count of 0
// is taken as 1 and one above 4 as 4, so the table keeps to its area.
__attribute__((noinline)) void outline_setup(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->s4 = reg(u32(ctx->s4) + u32(ctx->s7));
    ctx->v1 = reg(kEdgeTable);
    const uint32_t count = rd8(rdram, u32(ctx->s4));
    const uint32_t n = count == 0 ? 1u : count > kMaxPoints ? kMaxPoints : count;
    if (n != count && !g_point_count_logged.exchange(true)) {
        std::fprintf(stderr, "[bmk] collision: body shape at 0x%08X has %u points; taken as %u\n", u32(ctx->s4), count,
                     n);
    }
    ctx->t8 = n;
    ctx->s1 = 0;
}

// One outline point: x in s6 (mirrored by t0), y in s7.
void load_point(const uint8_t* rdram, DedaraContext* ctx, uint32_t at) {
    int32_t x = rd8s(rdram, at);
    if (ctx->t0 != 0) x = -x;
    ctx->s6 = x;
    ctx->s7 = reg(u32(ctx->s5) - static_cast<uint32_t>(y_offset(rd8(rdram, at + 1u), u32(ctx->s1))));
}

__attribute__((noinline)) void polygon_start(const uint8_t* rdram, DedaraContext* ctx) {
    load_point(rdram, ctx, u32(ctx->s4) + 1u);
    ctx->t4 = ctx->v1;
}

// The polygon's edges and its closing edge. True when the victim's own attack quad is
// to follow as a second polygon (s4, t8 and the bias in s1 then set for it).
__attribute__((noinline)) bool polygon_edges(uint8_t* rdram, DedaraContext* ctx) {
    for (;;) {
        ctx->t8 = reg(u32(ctx->t8) - 1u);
        const uint32_t rec = u32(ctx->v1);
        wr16(rdram, rec + 0, u32(ctx->s6));
        wr16(rdram, rec + 2, u32(ctx->s7));
        if (ctx->t8 == 0) break;
        load_point(rdram, ctx, u32(ctx->s4) + 3u);
        wr16(rdram, rec + 4, u32(ctx->s6));
        wr16(rdram, rec + 6, u32(ctx->s7));
        ctx->v1 = reg(rec + kEdgeRecordSize);
        ctx->s4 = reg(u32(ctx->s4) + 2u);
    }
    wr32(rdram, u32(ctx->v1) + 4, rd32(rdram, u32(ctx->t4)));
    ctx->v1 = reg(u32(ctx->v1) + kEdgeRecordSize);
    if (ctx->s1 != 0) return false;  // the quad was the second polygon
    const uint32_t victim = u32(ctx->a0);
    const uint32_t quad_entry = rd32(rdram, victim + kObjVoiceEntry);
    if (quad_entry == 0) return false;
    if (rd8(rdram, u32(ctx->a1) + kObjHandler) == kProjectileHandler) return false;
    if ((rd32s(rdram, kPairDistance) >> 8) >= kQuadReach) return false;
    if (rd8(rdram, quad_entry + kEntryLifetime) == 0) return false;
    if (rd8(rdram, quad_entry + kEntryOwner) != (slot_number(victim) & 0xFFu)) return false;
    ctx->s4 = reg(quad_entry + kEntryQuad - 1u);
    ctx->t8 = kMaxPoints;
    ctx->s1 = kQuadBias;
    return true;
}

// Hand-over to the crossing test: the distance rounded in the thread's mode.
__attribute__((noinline)) void outline_handover(DedaraContext* ctx) {
    const int32_t d = dedara::cvt_w_s(ctx, ctx->fpr[2].f);
    ctx->s1 = d;
    ctx->fpr[2].u32 = static_cast<uint32_t>(d);
    ctx->k0 = 0;
}

// Next attack entry: true while entries remain (a0 then holds the new entry's lifetime).
__attribute__((noinline)) bool step_entry(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t entry = u32(ctx->v0) + u32(ctx->t3);
    ctx->v0 = reg(entry);
    const uint32_t sentinel = s32(ctx->t3) >= 0 ? kAttackEntries + kAttackEntriesBytes : kBackwardSentinel;
    if (entry == sentinel) {
        ctx->a0 = reg(entry);
        return false;
    }
    ctx->a0 = rd8(rdram, entry + kEntryLifetime);
    return true;
}

// Line equations of the table, shifted right by the distance in s1; then the attack
// quad's first edge is set up.
__attribute__((noinline)) void edge_lines(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t shift = u32(ctx->s1);
    uint32_t rec = kEdgeTable;
    do {
        const uint32_t x1 = static_cast<uint32_t>(rd16s(rdram, rec + 0)) + shift;
        const uint32_t x2 = static_cast<uint32_t>(rd16s(rdram, rec + 4)) + shift;
        const uint32_t y1 = static_cast<uint32_t>(rd16s(rdram, rec + 2));
        const uint32_t y2 = static_cast<uint32_t>(rd16s(rdram, rec + 6));
        wr16(rdram, rec + 0, x1);
        wr16(rdram, rec + 4, x2);
        const uint32_t d = x1 - x2;
        wr32(rdram, rec + 8, static_cast<uint32_t>(quotient(ctx, (y1 - y2) << 8, d)));
        wr32(rdram, rec + 12, static_cast<uint32_t>(quotient(ctx, x1 * y2 - x2 * y1, d)));
        rec += kEdgeRecordSize;
    } while (rec != u32(ctx->v1));
    ctx->s4 = reg(rec);
    ctx->t8 = rd32s(rdram, u32(ctx->a1) + kObjHeight) >> 8;
    ctx->s5 = 3;
    ctx->s6 = reg(u32(ctx->v0) + kEntryQuad);
}

// Attack edge set-up: the current edge of the attack quad as a line and two ranges.
__attribute__((noinline)) void attack_edge_setup(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->s4 = reg(kEdgeTable);
    const uint32_t start = u32(ctx->s6);
    const bool closing = s32(ctx->s5) <= 0;
    const uint32_t end = closing ? u32(ctx->v0) + kEntryQuad : start + 2u;
    int32_t xs = rd8s(rdram, start), xe = rd8s(rdram, end);
    if (ctx->t9 != 0) {
        xs = -xs;
        xe = -xe;
    }
    const uint32_t origin = u32(ctx->k0), height = u32(ctx->t8);
    const uint32_t x0 = origin + static_cast<uint32_t>(xs);
    const uint32_t x1 = origin + static_cast<uint32_t>(xe);
    const uint32_t y0 = height - (static_cast<uint32_t>(rd8s(rdram, start + 1u)) - kQuadBias);
    const uint32_t y1 = height - (static_cast<uint32_t>(rd8s(rdram, end + 1u)) - kQuadBias);
    const uint32_t d = x0 - x1;
    ctx->a2 = quotient(ctx, (y0 - y1) << 8, d);
    ctx->a3 = quotient(ctx, x0 * y1 - y0 * x1, d);
    const bool x_swap = static_cast<int32_t>(x1) < static_cast<int32_t>(x0);
    const bool y_swap = static_cast<int32_t>(y1) < static_cast<int32_t>(y0);
    ctx->t4 = reg(x_swap ? x1 : x0);
    ctx->t6 = reg(x_swap ? x0 : x1);
    ctx->t5 = reg(y_swap ? y1 : y0);
    ctx->t7 = reg(y_swap ? y0 : y1);
    ctx->t1 = rd32s(rdram, kEdgeTable + 12u);
}

// Exits of the record test: the call site of the loop step it leaves through, or 0 for
// a crossing.
constexpr uint32_t kCross = 0;
__attribute__((noinline)) uint32_t record_test(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t rec = u32(ctx->s4);
    const int32_t q = quotient(ctx, (u32(ctx->a3) - u32(ctx->t1)) << 8, rd32(rdram, rec + 8) - u32(ctx->a2));
    const int32_t ya = rd16s(rdram, rec + 2), yb = rd16s(rdram, rec + 6);
    const int32_t xa = rd16s(rdram, rec + 0), xb = rd16s(rdram, rec + 4);
    const int32_t ry0 = ya < yb ? ya : yb, ry1 = ya < yb ? yb : ya;
    const int32_t rx0 = xa < xb ? xa : xb, rx1 = xa < xb ? xb : xa;
    const int32_t x_lo = s32(ctx->t4), x_hi = s32(ctx->t6), y_lo = s32(ctx->t5), y_hi = s32(ctx->t7);
    const auto advance = [&] { ctx->s4 = reg(rec + kEdgeRecordSize); };
    if (ry1 < y_lo) return 0x801B7660u;
    if (y_hi < ry0) return advance(), 0x801B7668u;
    if (x_hi < rx0) return 0x801B7694u;
    if (rx1 < x_lo) return 0x801B769Cu;
    const int32_t lo = rx0 > x_lo ? rx0 : x_lo, hi = rx1 < x_hi ? rx1 : x_hi;
    if (q < lo) return 0x801B76C8u;
    if (hi < q) return advance(), 0x801B76D0u;
    return kCross;
}

// Records the pair at hit_list_end. The list has room for 17 records before the attack
// entries; a contact beyond that is not recorded.
__attribute__((noinline)) void record_hit(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t at = rd32(rdram, kHitListEnd);
    if (at >= kHitList && at + kHitRecordSize <= kAttackEntries) {
        wr8(rdram, at + 4, slot_number(u32(ctx->a0)));
        wr8(rdram, at + 5, slot_number(u32(ctx->a1)));
        wr32(rdram, at + 0, u32(ctx->v0));
        wr8(rdram, at + 6, u32(ctx->s4) - kEdgeTable);
        wr32(rdram, kHitListEnd, at + kHitRecordSize);
    } else if (!g_hit_list_full_logged.exchange(true)) {
        std::fprintf(stderr, "[bmk] collision: hit list full at 0x%08X; further contacts of the pass are not recorded\n",
                     at);
    }
    ctx->fp = reg(kEdgeTable);
}

// The pass from `own`, its main entry or one of its later entries.
void collision_update_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // Each entry's calls: the sweep's loops meet again only through the entries.
    static constexpr uint32_t kEntrySites[] = {
        // The head, the entry opening and the candidate test reach every call.
        0x801B6F98, 0x801B6F9A, 0x801B7480, 0x801B74A0, 0x801B74C0, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C,
        0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        0x801B7088, 0x801B6F9A, 0x801B7480, 0x801B74A0, 0x801B74C0, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C,
        0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        0x801B70D8, 0x801B6F9A, 0x801B7480, 0x801B74A0, 0x801B74C0, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C,
        0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        // The further candidate tests: on to the outline or to the next candidate.
        0x801B7240, 0x801B6F9A, 0x801B7480, 0x801B74A0, 0x801B74C0, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C,
        0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        0x801B726C, 0x801B6F9A, 0x801B7480, 0x801B74A0, 0x801B74C0, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C,
        0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        // The outline's polygons, then its edge lines and the edge tests.
        0x801B7378, 0x801B7480, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0,
        0x801B772C, 0,
        0x801B738C, 0x801B7480, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0,
        0x801B772C, 0,
        0x801B73BC, 0x801B7480, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0,
        0x801B772C, 0,
        // The next candidate, the next entry, the hand-over to the walk.
        0x801B749C, 0x801B74A0, 0x801B74C0, 0x801B6F9A, 0,
        0x801B74A0, 0x801B74A0, 0x801B74C0, 0x801B6F9A, 0,
        0x801B74A8, 0x801B74C0, 0x801B6F9A, 0,
        // The edge lines, the attack edges, the edge test and the recording.
        0x801B74D0, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        0x801B755C, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        0x801B762C, 0x801B7660, 0x801B7668, 0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C, 0,
        0x801B76D8, 0x801B76E0, 0x801B772C, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B6F9A, 0x801B7480, 0x801B74A0, 0x801B74C0, 0x801B7660, 0x801B7668,
                           0x801B7694, 0x801B769C, 0x801B76C8, 0x801B76D0, 0x801B76E0, 0x801B772C);
    switch (own) {
        case 0x801B6F98u: break;
        case 0x801B7088u: goto entry_loop_head;
        case 0x801B70D8u: goto victim_loop_head;
        case 0x801B7240u: goto airborne_test;
        case 0x801B726Cu: goto direction_test;
        case 0x801B7378u: goto shape_add;
        case 0x801B738Cu: goto polygon_start;
        case 0x801B73BCu: goto polygon_edge_loop;
        case 0x801B749Cu: goto next_victim;
        case 0x801B74A0u: goto victim_bound;
        case 0x801B74A8u: goto next_entry;
        case 0x801B74D0u: goto edge_lines;
        case 0x801B755Cu: goto attack_edge;
        case 0x801B762Cu: goto record_test;
        default: goto record_hit;
    }

    pass_setup(rdram, ctx);
entry_loop_head:
    if (!open_entry(rdram, ctx)) goto next_entry;
victim_loop_head:
    switch (victim_filter(rdram, ctx)) {
        case Go::NextVictim: goto next_victim;
        case Go::Airborne: goto airborne_test;
        case Go::Direction: goto direction_test;
        case Go::DirectHit: goto record_hit;
        default: goto distance_test;
    }
airborne_test:
    if (!airborne_passes(rdram, ctx)) goto next_victim;
direction_test:
    if (!direction_passes(rdram, ctx)) goto next_victim;
distance_test:
    if (!distance_passes(rdram, ctx)) goto next_victim;
    shape_choice(rdram, ctx);
shape_add:
    outline_setup(rdram, ctx);
polygon_start:
    polygon_start(rdram, ctx);
polygon_edge_loop:
    if (polygon_edges(rdram, ctx)) {
        DEDARA_CALL(0x801B7480, 0x801B738Cu, collision_update_entry_801B738C);
        return;
    }
    outline_handover(ctx);
    goto edge_lines;

next_victim:
    ctx->a0 = reg(u32(ctx->a0) + kFightObjectStride);
victim_bound:
    if (ctx->a0 != ctx->t2) {
        DEDARA_CALL(0x801B74A0, 0x801B70D8u, collision_update_entry_801B70D8);
        return;
    }
next_entry:
    if (step_entry(rdram, ctx)) {
        DEDARA_CALL(0x801B74C0, 0x801B7088u, collision_update_entry_801B7088);
        return;
    }
    goto hit_list_walk;

edge_lines:
    edge_lines(rdram, ctx);
attack_edge:
    attack_edge_setup(rdram, ctx);
record_test:
    switch (record_test(rdram, ctx)) {
        case 0x801B7660u: DEDARA_CALL(0x801B7660, 0x801B9B04, collision_next_entry_from_object); return;
        case 0x801B7668u: DEDARA_CALL(0x801B7668, 0x801B9B08, collision_next_entry); return;
        case 0x801B7694u: DEDARA_CALL(0x801B7694, 0x801B9B04, collision_next_entry_from_object); return;
        case 0x801B769Cu: DEDARA_CALL(0x801B769C, 0x801B9B04, collision_next_entry_from_object); return;
        case 0x801B76C8u: DEDARA_CALL(0x801B76C8, 0x801B9B04, collision_next_entry_from_object); return;
        case 0x801B76D0u: DEDARA_CALL(0x801B76D0, 0x801B9B08, collision_next_entry); return;
        default: break;
    }
record_hit:
    if (u32(ctx->a0) == rd32(rdram, kHoldOwner)) {
        ctx->a0 = reg(u32(ctx->a0) + kFightObjectStride);
        DEDARA_CALL(0x801B76E0, 0x801B74A0u, collision_update_entry_801B74A0);
        return;
    }
    record_hit(rdram, ctx);
    DEDARA_CALL(0x801B772C, 0x801B749Cu, collision_update_entry_801B749C);
    return;

hit_list_walk:
    DEDARA_CALL(0x801B6F9A, 0x801B7734u, collision_update_entry_801B7734);
}

}  // namespace

void collision_update(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B6F98u); }
void collision_update_entry_801B7088(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B7088u); }
void collision_update_entry_801B70D8(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B70D8u); }
void collision_update_entry_801B7240(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B7240u); }
void collision_update_entry_801B726C(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B726Cu); }
void collision_update_entry_801B7378(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B7378u); }
void collision_update_entry_801B738C(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B738Cu); }
void collision_update_entry_801B73BC(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B73BCu); }
void collision_update_entry_801B749C(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B749Cu); }
void collision_update_entry_801B74A0(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B74A0u); }
void collision_update_entry_801B74A8(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B74A8u); }
void collision_update_entry_801B74D0(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B74D0u); }
void collision_update_entry_801B755C(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B755Cu); }
void collision_update_entry_801B762C(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B762Cu); }
void collision_update_entry_801B76D8(uint8_t* rdram, DedaraContext* ctx) { collision_update_from(rdram, ctx, 0x801B76D8u); }

DEDARA_REGISTER(kSectionFight, 0x801B6F98, 7076, collision_update);
DEDARA_REGISTER(kSectionFight, 0x801B7088, 6836, collision_update_entry_801B7088);
DEDARA_REGISTER(kSectionFight, 0x801B70D8, 6756, collision_update_entry_801B70D8);
DEDARA_REGISTER(kSectionFight, 0x801B7240, 6396, collision_update_entry_801B7240);
DEDARA_REGISTER(kSectionFight, 0x801B726C, 6352, collision_update_entry_801B726C);
DEDARA_REGISTER(kSectionFight, 0x801B7378, 6084, collision_update_entry_801B7378);
DEDARA_REGISTER(kSectionFight, 0x801B738C, 6064, collision_update_entry_801B738C);
DEDARA_REGISTER(kSectionFight, 0x801B73BC, 6016, collision_update_entry_801B73BC);
DEDARA_REGISTER(kSectionFight, 0x801B749C, 5792, collision_update_entry_801B749C);
DEDARA_REGISTER(kSectionFight, 0x801B74A0, 5788, collision_update_entry_801B74A0);
DEDARA_REGISTER(kSectionFight, 0x801B74A8, 5780, collision_update_entry_801B74A8);
DEDARA_REGISTER(kSectionFight, 0x801B74D0, 612, collision_update_entry_801B74D0);
DEDARA_REGISTER(kSectionFight, 0x801B755C, 472, collision_update_entry_801B755C);
DEDARA_REGISTER(kSectionFight, 0x801B762C, 264, collision_update_entry_801B762C);
DEDARA_REGISTER(kSectionFight, 0x801B76D8, 92, collision_update_entry_801B76D8);

}  // namespace bmk::translated
