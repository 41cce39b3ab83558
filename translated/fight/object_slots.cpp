// Object slots: a cleared record for a spawned object, an object clearing its own record,
// the release of the references and attack entries that point at an object, and the
// fight's random number.
#include "fight_kit.h"
#include "translated/fight/object_helpers.h"
#include "translated/hooks/adjustments.h"

namespace bmk::translated {

using namespace fight;

namespace {

constexpr uint32_t kRecordWords = kFightObjectStride / 4;
constexpr uint32_t kReleasedRefState = 10;

// The slot number + 1 of record `r`, as the game forms it from the record below slot 0.
uint32_t slot_plus_one(uint32_t r) { return (r - (kFightObject - kFightObjectStride)) >> 8; }

// Switches off every active attack entry owned by slot t0.
void clear_owner_entries(uint8_t* rdram, DedaraContext* ctx) {
    // Owners are slot numbers held in a byte, so a t0 above 255 matches nothing. `last` follows
    // the register that received each byte, because t1 is left with its final value.
    const uint32_t owner = u32(ctx->t0);
    uint32_t last = 0;
    for (uint32_t e = kAttackEntries; e != kAttackEntries + kAttackEntriesBytes; e += kAttackEntrySize) {
        last = rd8(rdram, e + kAttackOwner);
        if (last != owner) continue;
        last = rd8(rdram, e + kAttackActive);
        if (last == 0) continue;
        wr8(rdram, e + kAttackActive, 0);
        last = 0;
    }
    ctx->t1 = last;
    ctx->a2 = reg(kAttackEntries + kAttackEntriesBytes);
    ctx->a3 = ctx->a2;
}

}  // namespace

// Finds the first record whose handler byte is 0 and returns it cleared in a2 and a3. The slot
// still counts as free until a handler is written, so a second call before that hands out the same
// record. When the search ends at the spare record, t0 holds the last slot's handler instead of 0.
void object_slot_alloc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5A6C);
    uint32_t record = slot_address(kFirstSpawnedSlot);
    uint32_t handler = 0;
    for (; record != kObjectSpareRecord; record += kFightObjectStride) {
        handler = rd8(rdram, record + kObjHandler);
        if (handler == 0) break;
    }
    // With slots 2-39 all in use the record is the spare one after slot 39.
    for (uint32_t i = kRecordWords; i-- > 0;) wr32(rdram, record + 4 * i, 0);
    ctx->t0 = handler;
    ctx->a2 = reg(record);
    ctx->a3 = ctx->a2;
}

void attack_entries_clear_owner_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5AA8);
    // Slot 3 starts 0x300 bytes in and gives 3; the shift relies on records of 256 bytes.
    ctx->t0 = reg((u32(ctx->fp) - kFightObject) >> 8);
    clear_owner_entries(rdram, ctx);
}

void attack_entries_clear_owner(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5AB8);
    clear_owner_entries(rdram, ctx);
}

// References hold a slot number + 1, which leaves 0 free to mean none: the object in slot 2 is
// looked up as 3. A match in either field clears RefA and sets the state byte to 10.
void object_references_release(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5AF8);
    const uint32_t self = slot_plus_one(u32(ctx->fp));
    uint32_t last = 0;
    uint32_t record = kFightObject;
    for (uint32_t n = 0; n < kFightObjectCount; ++n, record += kFightObjectStride) {
        last = rd8(rdram, record + kObjRefA);
        if (last != self) {
            last = rd8(rdram, record + kObjRefB);
            if (last != self) continue;
        }
        wr8(rdram, record + kObjRefA, 0);
        wr8(rdram, record + kObjRefState2, 0);
        last = kReleasedRefState;
        wr8(rdram, record + kObjRefState, last);
    }
    ctx->t0 = reg(self);
    ctx->a2 = reg(last);
    ctx->t1 = reg(slot_address(kFightObjectCount - 1));
    ctx->a3 = ctx->t1;
}

// Zeroing the record also zeroes its handler byte, which is what frees a spawned slot for
// object_slot_alloc. Anything still needed from the record has to be read before this.
void object_clear_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5B48);
    const uint32_t record = u32(ctx->fp);
    for (uint32_t i = 0; i < kRecordWords; ++i) wr32(rdram, record + 4 * i, 0);
    ctx->a2 = reg(record + kFightObjectStride);
    ctx->a3 = ctx->a2;
}

// The new state is returned in a2, and a3, t0 and at are overwritten too. A record address from
// object_slot_alloc therefore has to leave a2 first, as the spawners do by moving it to t2.
void game_random(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6578);
    const uint32_t x = rd32(rdram, kFightRandomState);
    const uint32_t count = hooks::next_count_value();
    // The shifts by 9 and 23 together rotate x right by 9: x = 1 with a count of 0 gives
    // 0x00800001. A state of 0 gets away from 0 through the count.
    const uint32_t r = (x >> 9) ^ x ^ (x << 23) ^ count;
    wr32(rdram, kFightRandomState, r);
    ctx->a2 = reg(r);
    ctx->a3 = reg(count);
    ctx->t0 = reg(x << 23);
    ctx->at = reg(fight_callee::kAtUpperHalf);
}

DEDARA_REGISTER(kSectionFight, 0x801B5A6C, dedara::kSizeToNext, object_slot_alloc);
DEDARA_REGISTER(kSectionFight, 0x801B5AA8, dedara::kSizeToNext, attack_entries_clear_owner_self);
DEDARA_REGISTER(kSectionFight, 0x801B5AB8, dedara::kSizeToNext, attack_entries_clear_owner);
DEDARA_REGISTER(kSectionFight, 0x801B5AF8, dedara::kSizeToNext, object_references_release);
DEDARA_REGISTER(kSectionFight, 0x801B5B48, dedara::kSizeToNext, object_clear_self);
DEDARA_REGISTER(kSectionFight, 0x801B6578, dedara::kSizeToNext, game_random);

}  // namespace bmk::translated
