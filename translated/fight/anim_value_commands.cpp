// Animation-script commands that store operands into fields, apply a bit operation or an
// addition to a field chosen by offset, shrink the scale pair of any slot's record, take health off the
// fighter (scaled or fixed), move the 0-192 meter and the action counters, and set up the
// ramp of +40, the jump arcs, gravity, the speed pairs and the position presets.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/anim_objects.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using collision_ram::kCollisionCountdown;
using collision_ram::kComboScaleTable;
using dedara::mips_div;
using dedara::mips_divu;

namespace {

using fight_ram::kObjRecoveryFlags;
using fight_ram::kExtAltRecord;
using fight_ram::kExtHeightCode;
using fight_ram::kObjDecayStep;
using fight_ram::kObjSecondScale;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjRamp;           // signed halfword
using fight_ram::kObjRampStep;       // signed halfword
using fight_ram::kObjGravity;        // halfword
using fight_ram::kObjStatusLevel;   // halfwords +80 and +82
using fight_ram::kObjShownHealth;  // halfword, full with +84 on a refill
using fight_ram::kObjScale;          // signed halfwords +88 and +90
using fight_ram::kObjDecayScale;    // halfword, its decay at +134
using fight_ram::kObjMoveByte;
using fight_ram::kObjLastBar;
using fight_ram::kObjStatusKind;
using fight_ram::kObjActionCount;
using fight_ram::kObjBodyClass;
using fight_ram::kObjRampFrames;
using fight_ram::kObjDamageThreshold;  // signed halfword
using fight_ram::kExtGauge;
using fight_ram::kExtFilterState;
using fight_ram::kExtMoveParam;
using fight_ram::kExtLatch;
using fight_ram::kExtSparkSpeed;
using fight_ram::kExtSparkSize;
using fight_ram::kExtDamageBias;  // signed
using fight_ram::kExtReachEntry;
using fight_ram::kExtActionFlags;
using fight_ram::kExtActionCopy;
using fight_ram::kExtHealthReference;

constexpr uint32_t kEndRequestValues = 0x801BF91Bu;   // byte by handler number (from 1)
constexpr uint32_t kGradeTable = 0x801BFA27u;         // byte by action count (1-4, 4 for more)
// The mode acts in anim_cmd_damage_scaled only on operands below 16, compared as written in the
// script and not after scaling.
constexpr uint32_t kDamageMode = 0x801DA0A0u;         // 0 normal, 1 half, 3 double, else none below 16
constexpr uint32_t kPresetPosition = 0x801C5ADCu;     // x, then z

constexpr uint32_t kRefillState = 3u;
constexpr uint32_t kEndState = 17u;
constexpr uint32_t kKeptStatus = 14u;
constexpr uint32_t kFixedMark = 0xFF01u;
constexpr uint32_t kFixedDamage = 7680u;
constexpr uint32_t kHealthFloor = 128u;
constexpr uint32_t kKnockedOutLimit = 256u;
// Distance in health (12288) between the snapshot taken on a first hit and the level below which
// later hits can be quartered.
constexpr uint32_t kLossReferenceGap = 0x3000u;
// Read back as a signed halfword this is -10240, which no health value lies below, so the
// quartering test in anim_cmd_damage_scaled fails until a first hit stores a new threshold.
constexpr uint32_t kEndLossReference = 0xD800u;
constexpr int32_t kMeterMax = 192;
constexpr uint32_t kScaleNormal = 4096u;
constexpr int32_t kScaleFloor = 128;
constexpr uint32_t kRampFromCurrent = 0x7777u;
constexpr uint32_t kGravity96 = 96u;
// Two halfwords of 6144 in one word, so a single 32-bit write sets both scales at +88 and +90.
constexpr uint32_t kPresetScale = 0x18001800u;
constexpr uint32_t kPresetHeight = 10240u;
constexpr uint32_t kPresetRaised = 0x80000u;

// Compares addresses, so any record other than slot 0 gets slot 0 as its opponent, not just slot
// 1.
uint32_t opponent_by_fp(uint32_t o) { return o == slot_address(0) ? slot_address(1) : slot_address(0); }
// Works from the slot index instead of the record address: gp 0 gives slot 1 and gp 1 gives one
// stride lower. It names a fighter only for those two indexes.
uint32_t opponent_by_gp(int64_t gp) { return slot_address(1) - kFightObjectStride * u32(gp); }
// n counts from a1, which still points at the start of the command while the operands are read, so
// the first operand byte is n = 2.
uint32_t op(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8(rdram, u32(ctx->a1) + n); }
int32_t ops(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8s(rdram, u32(ctx->a1) + n); }
uint32_t word_operand(const uint8_t* rdram, const DedaraContext* ctx) { return rd16(rdram, u32(ctx->a1) + 2); }
// Handlers that finish through anim_script_step_at move a1 past their own command with this first.
// Those that finish through anim_script_step leave a1 alone, so changing the final call means
// changing the advance too.
void advance(DedaraContext* ctx, uint32_t n) { ctx->a1 = reg(u32(ctx->a1) + n); }
// Shared body of the or, and, xor commands: f receives the old byte and then op3, and the result
// goes back to the same address. The offset is one unsigned byte, so only the 256 bytes from fp
// can be reached.
template <typename Op>
void byte_op(uint8_t* rdram, const DedaraContext* ctx, Op f) {
    const uint32_t at = u32(ctx->fp) + op(rdram, ctx, 2);
    wr8(rdram, at, f(rd8(rdram, at), op(rdram, ctx, 3)));
}

}  // namespace

// --- Fields, bits and the scale pair -------------------------------------------------------

void anim_cmd_set_80(uint8_t* rdram, DedaraContext* ctx) {
    // The first address identifies this handler and is the one in its DEDARA_REGISTER line. The
    // addresses after it are the call sites, each repeated as the first argument of a DEDARA_CALL
    // in the body.
    DEDARA_PROLOGUE(0x801BF558, 0x801BF55A);
    wr16(rdram, u32(ctx->fp) + kObjStatusLevel, word_operand(rdram, ctx));
    DEDARA_CALL(0x801BF55A, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_82_alt(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF564, 0x801BF566);
    wr16(rdram, u32(ctx->fp) + kObjSecondStatusLevel, word_operand(rdram, ctx));
    DEDARA_CALL(0x801BF566, 0x801BCCA0, anim_script_step);
}

// Stores the operand unscaled as the first half of a pair; anim_cmd_set_134 fills the second half
// and anim_cmd_clear_132_134 zeroes both.
void anim_cmd_set_132(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF570, 0x801BF572);
    wr16(rdram, u32(ctx->fp) + kObjDecayScale, word_operand(rdram, ctx));
    DEDARA_CALL(0x801BF572, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_134(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF57C, 0x801BF57E);
    wr16(rdram, u32(ctx->fp) + kObjDecayStep, word_operand(rdram, ctx));
    DEDARA_CALL(0x801BF57E, 0x801BCCA0, anim_script_step);
}

// Both bytes land in the extension record found through ext_of, not in the record at fp, and take
// the raw unsigned operands.
void anim_cmd_set_ext_36_37(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF6B0, 0x801BF6B2);
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtSparkSpeed, op(rdram, ctx, 2));
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtHeightCode, op(rdram, ctx, 3));
    DEDARA_CALL(0x801BF6B2, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_ext_16_17(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF928, 0x801BF92A);
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtFilterState, op(rdram, ctx, 2));
    wr8(rdram, ext_of(u32(ctx->fp)) + kExtAltRecord, op(rdram, ctx, 3));
    DEDARA_CALL(0x801BF92A, 0x801BCCA0, anim_script_step);
}

void anim_cmd_or_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF93C, 0x801BF93E);
    byte_op(rdram, ctx, [](uint32_t a, uint32_t b) { return a | b; });
    DEDARA_CALL(0x801BF93E, 0x801BCCA0, anim_script_step);
}

// The operand is the mask of bits to keep, so a script clears bit 3 with 0xF7, not with 0x08.
void anim_cmd_and_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF958, 0x801BF95A);
    byte_op(rdram, ctx, [](uint32_t a, uint32_t b) { return a & b; });
    DEDARA_CALL(0x801BF95A, 0x801BCCA0, anim_script_step);
}

// Running the same command twice restores the byte, so the result depends on how often the script
// passes here.
void anim_cmd_xor_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF974, 0x801BF976);
    byte_op(rdram, ctx, [](uint32_t a, uint32_t b) { return a ^ b; });
    DEDARA_CALL(0x801BF976, 0x801BCCA0, anim_script_step);
}

// The halfword at fp + op2 plus s8 op3. An odd offset takes the two bytes there, high
// byte first, but never the byte past the record's end.
void anim_cmd_add_half(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFEA0, 0x801BFEA2);
    {
        const uint32_t offset = op(rdram, ctx, 2);
        const uint32_t at = u32(ctx->fp) + offset;
        // Sign-extended and then added modulo 65536, so an operand of 0xFF takes 1 off: 5 becomes
        // 4, and 0 becomes 0xFFFF.
        const uint32_t add = static_cast<uint32_t>(ops(rdram, ctx, 3));
        // A MIPS halfword access needs an even address, so odd ones are handled byte by byte below
        // with the same carry: 0x01F0 plus 0x20 stores 0x02 and then 0x10.
        if ((at & 1u) == 0) {
            wr16(rdram, at, rd16(rdram, at) + add);
        } else {
            // On the last byte of the record the low half would belong to the next record, so it
            // reads as 0 and is not written. A carry still counts: 0x12 with an addend of -1 is
            // 0x1200 - 1 = 0x11FF, and 0x11 is stored.
            const bool inside = offset + 1 < kFightObjectStride;
            const uint32_t old = rd8(rdram, at) << 8 | (inside ? rd8(rdram, at + 1) : 0u);
            const uint32_t v = old + add;
            wr8(rdram, at, v >> 8);
            if (inside) wr8(rdram, at + 1, v);
        }
    }
    DEDARA_CALL(0x801BFEA2, 0x801BCCA0, anim_script_step);
}

// Writes two global bytes, not fields of the running fighter, so a later use by either fighter
// replaces the values of an earlier one.
void anim_cmd_set_fade_head(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFEBC, 0x801BFEBE);
    wr8(rdram, kFlashLevel, op(rdram, ctx, 2));
    wr8(rdram, kFlashLevel + 1, op(rdram, ctx, 3));
    DEDARA_CALL(0x801BFEBE, 0x801BCCA0, anim_script_step);
}

// The record op2 XOR gp of the slot table (0: this one; for a fighter 1 is the other)
// shrinks by op3, to no less than 128; a scale of 0 counts as 4096. A value past the
// table's last slot names no record and nothing is written.
void anim_cmd_shrink_scale(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFE54, 0x801BFE56);
    {
        // XOR makes the operand relative to the running slot: op2 1 gives slot 1 when gp is 0 and
        // slot 0 when gp is 1.
        const uint32_t n = op(rdram, ctx, 2) ^ u32(ctx->gp);
        if (n < kFightObjectCount) {
            const uint32_t f = kFightObject + kFightObjectStride * n;
            int32_t v = rd16s(rdram, f + kObjScale);
            // The substitution has to come before the subtraction: an unset scale shrunk by 16
            // becomes 4080, where 0 - 16 would fall straight to the floor.
            if (v == 0) v = static_cast<int32_t>(kScaleNormal);
            v -= static_cast<int32_t>(op(rdram, ctx, 3));
            // 140 less 20 is 120 and is stored as 128; a negative scale ends at 128 as well.
            if (v <= kScaleFloor) v = kScaleFloor;
            wr16(rdram, f + kObjScale, static_cast<uint32_t>(v));
            // The second scale takes the result of the first and is not shrunk from its own value,
            // so a difference between the two is lost here.
            wr16(rdram, f + kObjSecondScale, static_cast<uint32_t>(v));
        }
    }
    DEDARA_CALL(0x801BFE56, 0x801BCCA0, anim_script_step);
}

// Takes no operand and ends in anim_cmd_nop2 instead of anim_script_step, as do the three commands
// that follow.
void anim_cmd_clear_192(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFF3C, 0x801BFF3E);
    wr16(rdram, u32(ctx->fp) + kObjBodyClass, 0);
    DEDARA_CALL(0x801BFF3E, 0x801BD2E8, anim_cmd_nop2);
}

void anim_cmd_set_46_to_2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFF44, 0x801BFF46);
    wr16(rdram, u32(ctx->fp) + kObjRecoveryFlags, 2);
    DEDARA_CALL(0x801BFF46, 0x801BD2E8, anim_cmd_nop2);
}

void anim_cmd_clear_132_134(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFF50, 0x801BFF52);
    // One 32-bit zero covers the halfwords +132 and +134, so this relies on the two staying
    // adjacent.
    wr32(rdram, u32(ctx->fp) + kObjDecayScale, 0);
    DEDARA_CALL(0x801BFF52, 0x801BD2E8, anim_cmd_nop2);
}

void anim_cmd_set_gravity_96(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFEFC, 0x801BFEFE);
    wr16(rdram, u32(ctx->fp) + kObjGravity, kGravity96);
    DEDARA_CALL(0x801BFEFE, 0x801BD2E8, anim_cmd_nop2);
}

// --- Damage, meters and counters ------------------------------------------------------------

// Health off the fighter hit: op2 (23 counts as 25) times the multiplier of the attacker's
// per-move byte plus its damage bias, quartered late in a combo, then by the damage mode;
// never below 128, but a fighter at 256 or less drops to 0.
void anim_cmd_damage_scaled(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF720, 0x801BF722);
    {
        const uint32_t o = u32(ctx->fp);
        // The raw operand is kept beside d because the damage mode test further down looks at it
        // and not at the scaled amount.
        const uint32_t base = op(rdram, ctx, 2);
        int32_t d = base == 23u ? 25 : static_cast<int32_t>(base);
        int32_t h0 = static_cast<int32_t>(rd16(rdram, o + kObjHealth));
        // Comes before everything else, so a knocked-out fighter gets no refill, snapshot or
        // scaling. A hit that stops at the floor of 128 leaves health inside this limit, and the
        // next scaled hit then takes it to 0.
        if (h0 <= static_cast<int32_t>(kKnockedOutLimit)) {
            wr16(rdram, o + kObjHealth, 0);
            // The label stands outside the braces because C++ does not let a goto enter the scope
            // of initialised locals. The other handlers with labels after a block are built the
            // same way, so keep new locals inside the braces.
            goto done;
        }
        const uint32_t opp = opponent_by_fp(o);
        const uint32_t k = rd8(rdram, opp + kObjMoveByte);
        // A move byte of 0 or 1 on the attacker starts a new reference for the combo; higher
        // values keep the one from the earlier hit.
        if (k < 2) {
            if (rd8(rdram, kFightState) == kRefillState) {
                wr16(rdram, o + kObjShownHealth, kFullHealth);
                wr16(rdram, o + kObjHealth, kFullHealth);
                // The final subtraction works from h0 and not from memory, so the refill must be
                // copied here or it would be lost when the result is written.
                h0 = static_cast<int32_t>(kFullHealth);
            }
            const int32_t snapshot = rd16s(rdram, o + kObjHealth);
            wr16(rdram, ext_of(o) + kExtHealthReference, static_cast<uint32_t>(snapshot));
            // With 20480 health the threshold is 8192, so quartering needs more than 12288 lost
            // since the snapshot. A snapshot below 12288 gives a negative threshold, which
            // switches quartering off for that combo.
            wr16(rdram, o + kObjDamageThreshold, static_cast<uint32_t>(snapshot) - kLossReferenceGap);
        }
        // The bias belongs to the attacker and is signed; anim_cmd_decrement_ext_52 lowers it. A
        // move byte of 2 with a bias of -3 gives -1, which the next line turns into table index 0.
        const int32_t t = static_cast<int32_t>(k) + rd8s(rdram, ext_of(opp) + kExtDamageBias);
        const uint32_t i = t > 0 ? static_cast<uint32_t>(t) : 0u;
        d = static_cast<int32_t>(static_cast<uint32_t>(d) * rd16(rdram, kComboScaleTable + 2 * i));
        // Health in memory is still the value before this hit, so the hit that crosses the
        // threshold counts in full and only later ones are quartered. The move byte itself must
        // also be 3 or more, whatever the bias adds.
        if (t > 1 && rd16s(rdram, o + kObjDamageThreshold) > static_cast<int32_t>(rd16(rdram, o + kObjHealth)) &&
            rd8(rdram, opp + kObjMoveByte) >= 3)
            d >>= 2;
        const uint32_t mode = rd8(rdram, kDamageMode);
        // Operands of 16 and up keep their damage in every mode. For smaller ones a scaled 1000
        // becomes 2000 in mode 3, 500 in mode 1 and 0 in any other nonzero mode.
        if (base < 16 && mode != 0) {
            if (mode == 3) d = static_cast<int32_t>(2u * static_cast<uint32_t>(d));
            else if (mode == 1) d = static_cast<int32_t>(2u * static_cast<uint32_t>(d)) >> 2;
            else d = 0;
        }
        // The signed result is what lets the floor catch an overlarge hit: 300 less 1000 is -700,
        // which becomes 128 instead of wrapping to a high halfword.
        int32_t h = static_cast<int32_t>(static_cast<uint32_t>(h0) - static_cast<uint32_t>(d));
        if (h < static_cast<int32_t>(kHealthFloor)) h = static_cast<int32_t>(kHealthFloor);
        wr16(rdram, o + kObjHealth, static_cast<uint32_t>(h));
    }
done:
    DEDARA_CALL(0x801BF722, 0x801BCCA0, anim_script_step);
}

void anim_cmd_damage_fixed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFED4, 0x801BFED6);
    {
        const uint32_t o = u32(ctx->fp);
        // The mark is written whatever the health is, before the amount is worked out.
        wr16(rdram, ext_of(o) + kExtLatch, kFixedMark);
        const uint32_t h = rd16(rdram, o + kObjHealth);
        // The comparison comes before the subtraction because the values are unsigned and would
        // wrap. 8000 drops to 320, 7808 to exactly 128, and anything lower is set to 128.
        wr16(rdram, o + kObjHealth, h >= kFixedDamage + kHealthFloor ? h - kFixedDamage : kHealthFloor);
    }
    DEDARA_CALL(0x801BFED6, 0x801BCCA0, anim_script_step);
}

void anim_cmd_decrement_ext_52(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF854, 0x801BF856);
    {
        const uint32_t at = ext_of(u32(ctx->fp)) + kExtDamageBias;
        // The byte wraps on purpose of its type: 0 becomes 255, which anim_cmd_damage_scaled reads
        // back as -1.
        wr8(rdram, at, rd8(rdram, at) - 1u);
        advance(ctx, 2);
    }
    DEDARA_CALL(0x801BF856, 0x801BCCA4, anim_script_step_at);
}

// A guarded form of anim_cmd_meter_add: the byte must be at least op3, and equality passes. On
// success a1 is left untouched, because the add reads its amount from op2 of this same command.
void anim_cmd_meter_add_if(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFC50, 0x801BFC64, 0x801BFC52);
    if (rd8(rdram, ext_of(u32(ctx->fp)) + kExtMoveParam) < op(rdram, ctx, 3)) goto pass;
    DEDARA_CALL(0x801BFC64, 0x801BFC64, anim_cmd_meter_add);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BFC52, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_meter_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFC64, 0x801BFC66);
    {
        const uint32_t at = ext_of(u32(ctx->fp)) + kExtGauge;
        int32_t v = static_cast<int32_t>(rd8(rdram, at)) + ops(rdram, ctx, 2);
        // Clamped while still a signed int, since 5 - 10 stored straight into a byte would read
        // back as 251. At the top, 180 + 20 stops at 192.
        if (v < 0) v = 0;
        else if (v > kMeterMax) v = kMeterMax;
        wr8(rdram, at, static_cast<uint32_t>(v));
    }
    DEDARA_CALL(0x801BFC66, 0x801BCCA0, anim_script_step);
}

// op3 is a once-only mask: the first use of each bit counts the action.
void anim_cmd_count_action_once(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFB80, 0x801BFB82, 0x801BFB8A);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t mask = op(rdram, ctx, 3);
        const uint32_t flags = rd8(rdram, ext_of(o) + kExtActionFlags);
        // A mask with several bits is refused as soon as one of them is already set. A mask of 0
        // is never refused and so counts on every use.
        if ((flags & mask) != 0) goto pass;
        wr8(rdram, ext_of(o) + kExtActionFlags, flags | mask);
        const uint32_t count = rd8(rdram, o + kObjActionCount) + 1u;
        wr8(rdram, o + kObjActionCount, count);
        // The extension record keeps the same new count, so both bytes must be written together to
        // stay equal.
        wr8(rdram, ext_of(o) + kExtActionCopy, count);
    }
    DEDARA_CALL(0x801BFB82, 0x801BCCA0, anim_script_step);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BFB8A, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_set_grade_from_count(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF9F4, 0x801BF9F6);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t count = rd8(rdram, o + kObjActionCount);
        // A count of 0 leaves the old byte in place, and table entry 0 is not read. A count of 7
        // uses entry 4.
        if (count != 0) wr8(rdram, ext_of(o) + kExtSparkSize, rd8(rdram, kGradeTable + (count < 4 ? count : 4u)));
        // The command occupies 6 bytes although no operand is read here, so the full length is
        // skipped.
        advance(ctx, 6);
    }
    DEDARA_CALL(0x801BF9F6, 0x801BCCA4, anim_script_step_at);
}

// +76 = op2, +77 = op3 frames at the animation speed, at least 1.
void anim_cmd_set_ext_timer(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFB50, 0x801BFB52);
    {
        const uint32_t o = u32(ctx->fp);
        // Speed 256 is the neutral value: 10 frames at 512 give 2560 / 512 = 5, and at 128 give
        // 20. mips_div leaves its quotient in ctx->lo.
        mips_div(ctx, op(rdram, ctx, 3) * 256, rd16s(rdram, o + kObjAnimSpeed));
        const int32_t q = static_cast<int32_t>(ctx->lo);
        wr8(rdram, ext_of(o) + kExtReachEntry + 1, q > 1 ? static_cast<uint32_t>(q) : 1u);
        wr8(rdram, ext_of(o) + kExtReachEntry, op(rdram, ctx, 2));
    }
    DEDARA_CALL(0x801BFB52, 0x801BCCA0, anim_script_step);
}

// The request pair and the opponent's fields for the end of a sequence, and with op3 a step
// of the end stage.
void anim_cmd_end_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF868, 0x801BF90C, 0x801BF86A, 0x801BF872);
    {
        // While the countdown runs the whole command is skipped, the threshold and the stage
        // included.
        if (rd8(rdram, kCollisionCountdown) != 0) goto pass;
        const uint32_t o = u32(ctx->fp);
        const uint32_t opp = opponent_by_gp(ctx->gp);
        // In the end state the request goes ahead without looking at the opponent; otherwise the
        // opponent's last-bar byte must be nonzero.
        const uint32_t e = rd8(rdram, kFightState) == kEndState ? 1u : rd8(rdram, opp + kObjLastBar);
        if (e != 0) {
            const uint32_t value = op(rdram, ctx, 2);
            uint32_t x = 0;
            wr8(rdram, kFightWord9238, value);
            if (value != 0) {
                wr8(rdram, kCameraOverrideMode, u32(ctx->gp));
                // The halfword write clears the status kind and the byte after it; kind 14 keeps
                // both.
                if (rd8(rdram, opp + kObjStatusKind) != kKeptStatus) wr16(rdram, opp + kObjStatusKind, 0);
                x = rd8(rdram, kEndRequestValues + rd8(rdram, o + kObjHandler));
            }
            // With an op2 of 0 the timer is set to 0, so the same command also withdraws a
            // request.
            wr8(rdram, kCloseupViewTimer, x);
        }
        // Done even when no request was made, and it keeps later scaled hits on the opponent from
        // being quartered until a new first hit.
        wr16(rdram, opp + kObjDamageThreshold, kEndLossReference);
        const uint32_t stage = op(rdram, ctx, 3);
        if (stage == 0) goto pass;
        wr8(rdram, kControlLock, stage);
        // A MIPS call returns 8 bytes past its own address, beyond the delay slot: 0x801BF90C + 8.
        // It is set here because this call comes back and the script step follows, unlike the
        // final jumps, which leave ra alone.
        ctx->ra = 0x801BF914;
    }
    DEDARA_CALL(0x801BF90C, 0x801BEDD4, end_stage_advance);
    DEDARA_CALL(0x801BF86A, 0x801BCCA0, anim_script_step);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BF872, 0x801BCCA4, anim_script_step_at);
}

// --- Motion, jump arcs and placement ----------------------------------------------------------

// a1+2 start (0x7777: the current +40), a1+4 end, a1+6 duration in frames at the animation
// speed: +42 steps from start to end in +194 frames.
void anim_cmd_ramp_40(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF304, 0x801BF306);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        mips_div(ctx, rd16(rdram, a + 6) * 256, rd16s(rdram, o + kObjAnimSpeed));
        // Must be taken now, because the second mips_div overwrites lo.
        int32_t n = static_cast<int32_t>(ctx->lo);
        int32_t start = rd16s(rdram, a + 2);
        // Because of this marker a script cannot ask for a literal start of 0x7777.
        if (start == static_cast<int32_t>(kRampFromCurrent)) start = rd16s(rdram, o + kObjRamp);
        const int32_t diff = rd16s(rdram, a + 4) - start;
        // Keeps the divisor below at 1 or more, so a very short ramp covers the whole difference
        // in one frame.
        if (n <= 0) n = 1;
        wr8(rdram, o + kObjRampFrames, static_cast<uint32_t>(n));
        // The quotient is cut toward zero, so the steps can fall short: a difference of 100 over 7
        // frames gives 14 a frame and 98 in total.
        mips_div(ctx, diff, n);
        wr16(rdram, o + kObjRampStep, u32(ctx->lo));
        // The start value travels to set_40_take_pair in a2, with a1 already past these 8 bytes.
        ctx->a2 = start;
        advance(ctx, 8);
    }
    DEDARA_CALL(0x801BF306, 0x801BD334, set_40_take_pair);
}

void anim_cmd_jump_across_distance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF5E8, 0x801BF5EA);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t frames = op(rdram, ctx, 2);
        const uint32_t g = op(rdram, ctx, 3);
        mips_divu(ctx, rd32(rdram, kPairDistance), frames);
        wr16(rdram, o + kObjRamp, u32(ctx->lo));
        wr16(rdram, o + kObjGravity, g);
        // A launch speed of half the gravity times the frame count is cancelled halfway and
        // returns to the start height at the end. Distance 2560, 20 frames and gravity 96 give a
        // +40 of 128 and a speed of 48 * 20 = 960. An odd gravity loses its half.
        wr32(rdram, o + kObjVerticalVelocity, (g >> 1) * frames);
    }
    DEDARA_CALL(0x801BF5EA, 0x801BCCA0, anim_script_step);
}

// a1+2 gravity g, a1+3 s8 distance bias, a1+4 distance cap (x 256, 0 = none): the rise
// that lands at the opponent with the +40 the ramp ends at.
void anim_cmd_jump_toward_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF620, 0x801BF622);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t g = op(rdram, ctx, 2);
        const int32_t bias = ops(rdram, ctx, 3);
        const uint32_t cap = op(rdram, ctx, 4);
        // The speed the ramp will have when it ends, not the present one, so a ramp has to be set
        // up before this command for its result to count.
        const uint32_t f = static_cast<uint32_t>(rd16s(rdram, o + kObjRamp)) +
                           static_cast<uint32_t>(rd16s(rdram, o + kObjRampStep)) * rd8(rdram, o + kObjRampFrames);
        // A positive bias shortens the jump by 256 units each and a negative one lengthens it. The
        // result is then held to at least 1 and, if a cap is given, to at most 256 times the cap.
        int32_t d = static_cast<int32_t>(rd32(rdram, kPairDistance) - 256u * static_cast<uint32_t>(bias));
        if (d < 1) d = 1;
        if (cap != 0 && d >= static_cast<int32_t>(256u * cap)) d = static_cast<int32_t>(256u * cap);
        // The shift is 7 and not 8, so at time scale 256 this is twice the speed and the division
        // below yields half the flight time. Speed 128 gives 256, distance 2560 gives 10, and
        // gravity 96 gives 960, the same rise as the 20-frame arc in
        // anim_cmd_jump_across_distance.
        const int32_t v = static_cast<int32_t>(f * static_cast<uint32_t>(rd16s(rdram, o + kObjTimeScale))) >> 7;
        wr16(rdram, o + kObjGravity, g);
        mips_div(ctx, d, v);
        advance(ctx, 6);
        wr32(rdram, o + kObjVerticalVelocity, u32(ctx->lo) * g);
    }
    DEDARA_CALL(0x801BF622, 0x801BCCA4, anim_script_step_at);
}

// Acts on both fighters whichever one runs it. Each word write replaces a whole halfword pair, in
// the current time scale and in its base alike, so earlier slowdowns are dropped.
void anim_cmd_reset_fighter_speed_pairs(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFF58, 0x801BFF5A);
    {
        const uint32_t w = rd32(rdram, kRoundSpeedWord);
        for (uint32_t n = 0; n < 2; ++n) {
            wr32(rdram, slot_address(n) + kObjTimeScale, w);
            wr32(rdram, slot_address(n) + kObjTimeScaleBase, w);
        }
    }
    DEDARA_CALL(0x801BFF5A, 0x801BCCA0, anim_script_step);
}

// op2 5: fp at slot 0's place at scale 6144; 0: slot 0 on the ground first; 6: slot 0 raised
// with no gravity; any other: fp at the preset place and slot 0 raised.
void anim_cmd_position_preset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C008C, 0x801C00C0, 0x801C008E);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t first = slot_address(0);
        const uint32_t preset = op(rdram, ctx, 2);
        if (preset == 0 || preset == 5) {
            // Preset 0 undoes the raised, weightless state that preset 6 and the default leave on
            // slot 0, then shares the copy with preset 5.
            if (preset == 0) {
                wr32(rdram, first + kObjHeight, 0);
                wr16(rdram, first + kObjGravity, kGravity96);
            }
            // The copy routine is handed slot 0 in s5 and the running record in a2.
            ctx->s5 = reg(first);
            ctx->a2 = ctx->fp;
            ctx->ra = 0x801C00C8;
            goto copy;
        }
        // Preset 6 leaves the running object where it is and goes straight to slot 0.
        if (preset != 6) {
            wr32(rdram, o + kObjX, rd32(rdram, kPresetPosition));
            wr32(rdram, o + kObjVerticalVelocity, 0);
            // Clears both scale halfwords; anim_cmd_shrink_scale counts such a 0 as 4096.
            wr32(rdram, o + kObjScale, 0);
            wr32(rdram, o + kObjZ, rd32(rdram, kPresetPosition + 4));
            wr32(rdram, o + kObjHeight, kPresetHeight);
        }
        wr32(rdram, first + kObjHeight, kPresetRaised);
        // A word write, so the halfword after the gravity is cleared along with it.
        wr32(rdram, first + kObjGravity, 0);
        goto next;
    }
copy:
    DEDARA_CALL(0x801C00C0, 0x801BD9CC, object_copy_position_entry_801BD9CC);
    // Scale and height are set after the copy so that they stand whatever it brought over. The
    // record is taken from ctx->fp again because the local o ended with the block above.
    wr32(rdram, u32(ctx->fp) + kObjScale, kPresetScale);
    wr32(rdram, u32(ctx->fp) + kObjHeight, 0);
next:
    DEDARA_CALL(0x801C008E, 0x801BCCA0, anim_script_step);
}

// Each address must equal the first one in that handler's DEDARA_PROLOGUE, so change both
// together. The entries are kept in ascending address order, which differs from the order of the
// definitions above.
DEDARA_REGISTER(kSectionFight, 0x801BF304, dedara::kSizeToNext, anim_cmd_ramp_40);
DEDARA_REGISTER(kSectionFight, 0x801BF558, dedara::kSizeToNext, anim_cmd_set_80);
DEDARA_REGISTER(kSectionFight, 0x801BF564, dedara::kSizeToNext, anim_cmd_set_82_alt);
DEDARA_REGISTER(kSectionFight, 0x801BF570, dedara::kSizeToNext, anim_cmd_set_132);
DEDARA_REGISTER(kSectionFight, 0x801BF57C, dedara::kSizeToNext, anim_cmd_set_134);
DEDARA_REGISTER(kSectionFight, 0x801BF5E8, dedara::kSizeToNext, anim_cmd_jump_across_distance);
DEDARA_REGISTER(kSectionFight, 0x801BF620, dedara::kSizeToNext, anim_cmd_jump_toward_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BF6B0, dedara::kSizeToNext, anim_cmd_set_ext_36_37);
DEDARA_REGISTER(kSectionFight, 0x801BF720, dedara::kSizeToNext, anim_cmd_damage_scaled);
DEDARA_REGISTER(kSectionFight, 0x801BF854, dedara::kSizeToNext, anim_cmd_decrement_ext_52);
DEDARA_REGISTER(kSectionFight, 0x801BF868, dedara::kSizeToNext, anim_cmd_end_request);
DEDARA_REGISTER(kSectionFight, 0x801BF928, dedara::kSizeToNext, anim_cmd_set_ext_16_17);
DEDARA_REGISTER(kSectionFight, 0x801BF93C, dedara::kSizeToNext, anim_cmd_or_byte);
DEDARA_REGISTER(kSectionFight, 0x801BF958, dedara::kSizeToNext, anim_cmd_and_byte);
DEDARA_REGISTER(kSectionFight, 0x801BF974, dedara::kSizeToNext, anim_cmd_xor_byte);
DEDARA_REGISTER(kSectionFight, 0x801BF9F4, dedara::kSizeToNext, anim_cmd_set_grade_from_count);
DEDARA_REGISTER(kSectionFight, 0x801BFB50, dedara::kSizeToNext, anim_cmd_set_ext_timer);
DEDARA_REGISTER(kSectionFight, 0x801BFB80, dedara::kSizeToNext, anim_cmd_count_action_once);
DEDARA_REGISTER(kSectionFight, 0x801BFC50, dedara::kSizeToNext, anim_cmd_meter_add_if);
DEDARA_REGISTER(kSectionFight, 0x801BFC64, dedara::kSizeToNext, anim_cmd_meter_add);
DEDARA_REGISTER(kSectionFight, 0x801BFE54, dedara::kSizeToNext, anim_cmd_shrink_scale);
DEDARA_REGISTER(kSectionFight, 0x801BFEA0, dedara::kSizeToNext, anim_cmd_add_half);
DEDARA_REGISTER(kSectionFight, 0x801BFEBC, dedara::kSizeToNext, anim_cmd_set_fade_head);
DEDARA_REGISTER(kSectionFight, 0x801BFED4, dedara::kSizeToNext, anim_cmd_damage_fixed);
DEDARA_REGISTER(kSectionFight, 0x801BFEFC, dedara::kSizeToNext, anim_cmd_set_gravity_96);
DEDARA_REGISTER(kSectionFight, 0x801BFF3C, dedara::kSizeToNext, anim_cmd_clear_192);
DEDARA_REGISTER(kSectionFight, 0x801BFF44, dedara::kSizeToNext, anim_cmd_set_46_to_2);
DEDARA_REGISTER(kSectionFight, 0x801BFF50, dedara::kSizeToNext, anim_cmd_clear_132_134);
DEDARA_REGISTER(kSectionFight, 0x801BFF58, dedara::kSizeToNext, anim_cmd_reset_fighter_speed_pairs);
DEDARA_REGISTER(kSectionFight, 0x801C008C, dedara::kSizeToNext, anim_cmd_position_preset);

}  // namespace bmk::translated
