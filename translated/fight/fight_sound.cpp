// The fight's sound requests: the second player's variant of a sound (its number + 2000),
// voices (4000 and up) held back while the voice lockout runs, a random member of a sound
// group, and the voice entry an object names, played from the voice table. Every request
// ends in the sound request list of the resident code; a refusal is silent.
#include <cstdio>

#include "fight_kit.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {

// Turns a request for a sound, a group member or an object's voice into one sound number in a0 and
// pushes it to the sound queue. The routines form chains in which each passes control to the next,
// with the registers as their parameters. Group requests go through a search and a random pick,
// then join the plain requests at fight_sound_request_tail, which applies the voice lockout. Voice
// table requests pass their own locks, set that lockout and push directly. Refusals end in
// empty_return_801B286C with nothing queued.
constexpr int32_t kVoiceBase = 4000;
constexpr int32_t kSecondPlayerOffset = 2000;
constexpr uint32_t kVoiceSelector = 1234;  // the group selector that asks for the voice range
constexpr uint32_t kGroupHeaderBytes = 4;
constexpr uint32_t kVoiceEntryBytes = 4;
// Group lists end with an id of 0. One that runs past this many groups has lost its end
// marker (or a member count of -2 holds the walk on one group).
constexpr uint32_t kMaxGroupsInList = 4096;

void add_to_a0(DedaraContext* ctx, int32_t n) { ctx->a0 = reg(u32(ctx->a0) + static_cast<uint32_t>(n)); }

[[noreturn]] void group_list_without_end(int64_t index, uint32_t list, uint32_t at) {
    char text[200];
    // A negative index means that the caller had only the address of the list, so the message
    // leaves the number out.
    if (index >= 0) {
        std::snprintf(text, sizeof text,
                      "Sound group list %u at 0x%08X has no end marker within %u groups (stopped at 0x%08X)",
                      u32(index), list, kMaxGroupsInList, at);
    } else {
        std::snprintf(text, sizeof text, "Sound group list at 0x%08X has no end marker within %u groups (stopped at 0x%08X)",
                      list, kMaxGroupsInList, at);
    }
    dedara::fatal_error("sound_group_list_search", __LINE__, text);
}

// The walk over the group list at v1 for the id in a0 (nonzero). True when the group is
// found (v1 at it), false at the end marker. `index` is the list's index when known.
bool search_group_list(const uint8_t* rdram, DedaraContext* ctx, int64_t index) {
    const uint32_t list = u32(ctx->v1);
    for (uint32_t groups = 0; groups < kMaxGroupsInList; ++groups) {
        const uint32_t group = u32(ctx->v1);
        ctx->a2 = rd16s(rdram, group);
        // The match is tested before the end marker, so an id of 0 in a0 would match the marker
        // itself and be reported as found. That is why a0 must be nonzero.
        if (u32(ctx->a2) == u32(ctx->a0)) return true;
        if (ctx->a2 == 0) return false;
        // A group is a 16-bit id, a 16-bit member count and that many 16-bit sound numbers. A
        // group of 3 members takes 3 * 2 + 4 = 10 bytes, and the next one starts right after it.
        ctx->a2 = reg(static_cast<uint32_t>(rd16s(rdram, group + 2)) * 2u + kGroupHeaderBytes);
        ctx->v1 = reg(group + u32(ctx->a2));
    }
    group_list_without_end(index, list, u32(ctx->v1));
}

}  // namespace

void object_voice_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2708, 0x801B270A, 0x801B2712);
    // Entry 0 means that the object names no voice, so entry 0 of the voice table cannot be
    // requested through here.
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjVoiceEntry);
    if (u32(ctx->a0) == 0) {
        DEDARA_CALL(0x801B270A, 0x801B286C, empty_return_801B286C);
        return;
    }
    DEDARA_CALL(0x801B2712, 0x801B2714, voice_request_checked);
}

// Refuses while any of three state values is nonzero. The entry number in a0 passes through
// untouched; a1 serves as scratch.
void voice_request_checked(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2714, 0x801B2716, 0x801B271E);
    ctx->a1 = rd16(rdram, kSpecialStateValue);
    if (ctx->a1 != 0) goto refuse;
    ctx->a1 = rd8(rdram, kSpecialStateWord);
    if (ctx->a1 != 0) goto refuse;
    ctx->a1 = rd8(rdram, kControlLock);
    if (ctx->a1 != 0) goto refuse;
    DEDARA_CALL(0x801B2716, 0x801B2744, voice_request_lock_test);
    return;
refuse:
    DEDARA_CALL(0x801B271E, 0x801B286C, empty_return_801B286C);
}

void voice_request_lock_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2744, 0x801B2746);
    // Only loads the lock; the test is made in voice_table_request. Code entering there directly
    // must therefore put its own lock value in a1, with 0 meaning go ahead.
    ctx->a1 = rd8(rdram, kEndSequenceLock);
    DEDARA_CALL(0x801B2746, 0x801B274C, voice_table_request);
}

void voice_table_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B274C, 0x801B274E, 0x801B2756);
    if (ctx->a1 != 0) {
        DEDARA_CALL(0x801B274E, 0x801B286C, empty_return_801B286C);
        return;
    }
    ctx->a1 = reg(kVoiceTable);
    // An entry is 4 bytes, a lockout value and then a sound number, both 16 bits: entry 5 lies at
    // +20. From here a0 is the address of the entry, so v1 must be read before a0 is replaced by
    // the number.
    ctx->a0 = reg(kVoiceTable + kVoiceEntryBytes * u32(ctx->a0));
    ctx->v1 = rd16s(rdram, u32(ctx->a0));
    ctx->a0 = rd16s(rdram, u32(ctx->a0) + 2);
    // Only the low byte of the lockout value is kept: 300 would be stored as 44. While the stored
    // byte is nonzero, fight_sound_request_tail turns voices away.
    wr8(rdram, kVoiceLockout, u32(ctx->v1) & 0xFFu);
    // Pushed without the lockout test: this chain sets the lockout but does not obey it.
    add_to_a0(ctx, kVoiceBase);
    DEDARA_CALL_VRAM(0x801B2756, c::kSoundQueuePush);
}

void func_801B2778(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2778, 0x801B277A);
    // Here a0 is still a group id, not a sound number: id 12 searches for group 4012 in the list
    // chosen by v1.
    add_to_a0(ctx, kVoiceBase);
    DEDARA_CALL(0x801B277A, 0x801B277C, fight_sound_group_play);
}

// Takes a group id in a0, a list index in v1 and the selector for sound_group_pick_member in a1.
// An id of 0 is refused before the search, since it would match the end marker.
void fight_sound_group_play(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B277C, 0x801B277E, 0x801B2786);
    if (u32(ctx->a0) == 0) goto refuse;
    {
        const int64_t index = static_cast<int64_t>(u32(ctx->v1));
        ctx->a3 = reg(kSoundGroupLists);
        // Replaces the index by the list's address, which is why the index was copied first for
        // the error message. Index 3 reads the pointer at +12.
        ctx->v1 = reg(rd32(rdram, kSoundGroupLists + 4 * u32(ctx->v1)));
        if (!search_group_list(rdram, ctx, index)) goto refuse;
    }
    // The return address travels in a0 through the random draw; sound_group_pick_member moves it
    // back to ra before it uses a0 for the sound number. The id is no longer needed, as v1 points
    // at the group.
    ctx->a0 = ctx->ra;
    DEDARA_CALL(0x801B277E, 0x801B27DC, sound_group_pick_member);
    return;
refuse:
    DEDARA_CALL(0x801B2786, 0x801B286C, empty_return_801B286C);
}

// The same search for a caller that already has the list's address in v1. No test for 0 stands
// before it, so the id in a0 must be nonzero.
void sound_group_list_search(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2798, 0x801B279A, 0x801B27A2);
    if (!search_group_list(rdram, ctx, -1)) goto refuse;
    ctx->a0 = ctx->ra;
    DEDARA_CALL(0x801B279A, 0x801B27DC, sound_group_pick_member);
    return;
refuse:
    DEDARA_CALL(0x801B27A2, 0x801B286C, empty_return_801B286C);
}

void func_801B27BC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B27BC, 0x801B27BE);
    ctx->v1 = reg(u32(ctx->v1) + u32(ctx->a2));
    DEDARA_CALL(0x801B27BE, 0x801B27C0, fight_sound_request_for_object);
}

void fight_sound_request_for_object(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B27C0, 0x801B27C2, 0x801B27CA);
    ctx->v1 = reg(kFightObject);
    if (u32(ctx->fp) == kFightObject) {
        // This path skips fight_sound_request, so it has to set the flag in `at` that the tail
        // reads.
        ctx->at = static_cast<int32_t>(u32(ctx->a0)) < kVoiceBase ? 1 : 0;
        DEDARA_CALL(0x801B27C2, 0x801B281C, fight_sound_request_tail);
        return;
    }
    // Every object other than the one in slot 0 gets the second player's number.
    add_to_a0(ctx, kSecondPlayerOffset);
    DEDARA_CALL(0x801B27CA, 0x801B2818, fight_sound_request);
}

// Draws one member of the group at v1 and shifts its number by the selector in a1. For member 150,
// selector 0 requests 150, selector 1234 requests 4150 and any other value requests 2150. v1 and
// a1 are read after the draw, so game_random must preserve them.
void sound_group_pick_member(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B27DC, 0x801B27DE, 0x801B27E6, 0x801B27EE, 0x801B27F6, 0x801B27FE);
    DEDARA_CALL(0x801B27DE, 0x801B6578, game_random);
    ctx->ra = ctx->a0;
    {
        const int32_t members = rd16s(rdram, u32(ctx->v1) + 2);
        ctx->at = kVoiceSelector;
        // A group without members has no member to draw: nothing is requested.
        if (members <= 0) goto refuse;
        // The remainder picks the member: a draw of 10 with 3 members gives r = 1, the number at
        // +6 of the group.
        const uint32_t r = u32(ctx->a2) % static_cast<uint32_t>(members);
        ctx->a0 = reg(2 * r);
        ctx->v1 = reg(u32(ctx->v1) + 2 * r);
        ctx->a0 = rd16(rdram, u32(ctx->v1) + kGroupHeaderBytes);
    }
    if (u32(ctx->a1) == kVoiceSelector) {
        // The first of two additions: fight_sound_request_p2 adds another 2000, which together
        // makes the 4000 of the voice range.
        add_to_a0(ctx, kSecondPlayerOffset);
        DEDARA_CALL(0x801B27E6, 0x801B2814, fight_sound_request_p2);
        return;
    }
    if (u32(ctx->a1) == 0) {
        ctx->at = u32(ctx->a0) < static_cast<uint32_t>(kVoiceBase) ? 1 : 0;
        DEDARA_CALL(0x801B27EE, 0x801B281C, fight_sound_request_tail);
        return;
    }
    add_to_a0(ctx, kSecondPlayerOffset);
    DEDARA_CALL(0x801B27F6, 0x801B2818, fight_sound_request);
    return;
refuse:
    DEDARA_CALL(0x801B27FE, 0x801B286C, empty_return_801B286C);
}

void fight_sound_request_p2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2814, 0x801B2816);
    add_to_a0(ctx, kSecondPlayerOffset);
    DEDARA_CALL(0x801B2816, 0x801B2818, fight_sound_request);
}

void fight_sound_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2818, 0x801B281A);
    // The test sees the number after any offset. A second player's sound 1500 becomes 3500 and
    // passes freely, while 2100 becomes 4100 and is subject to the lockout like a voice.
    ctx->at = static_cast<int32_t>(u32(ctx->a0)) < kVoiceBase ? 1 : 0;
    DEDARA_CALL(0x801B281A, 0x801B281C, fight_sound_request_tail);
}

// Expects the number in a0 and `at` = 1 for numbers below 4000. Any other value of `at` makes it a
// voice, which is pushed only while kVoiceLockout is 0. A caller that jumps here must set `at`
// itself.
void fight_sound_request_tail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B281C, 0x801B281E, 0x801B2826);
    if (ctx->at != 1) {
        ctx->v1 = rd8(rdram, kVoiceLockout);
        if (ctx->v1 != 0) {
            DEDARA_CALL(0x801B281E, 0x801B286C, empty_return_801B286C);
            return;
        }
    }
    DEDARA_CALL_VRAM(0x801B2826, c::kSoundQueuePush);
}

// The shared end of all refusals. It changes no register or RAM itself, so callers get no sign
// that the request was dropped.
void empty_return_801B286C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B286C);
    (void)rdram;
    (void)ctx;
}

DEDARA_REGISTER(kSectionFight, 0x801B2708, dedara::kSizeToNext, object_voice_request);
DEDARA_REGISTER(kSectionFight, 0x801B2714, dedara::kSizeToNext, voice_request_checked);
DEDARA_REGISTER(kSectionFight, 0x801B2744, dedara::kSizeToNext, voice_request_lock_test);
DEDARA_REGISTER(kSectionFight, 0x801B274C, dedara::kSizeToNext, voice_table_request);
DEDARA_REGISTER(kSectionFight, 0x801B2778, dedara::kSizeToNext, func_801B2778);
DEDARA_REGISTER(kSectionFight, 0x801B277C, dedara::kSizeToNext, fight_sound_group_play);
DEDARA_REGISTER(kSectionFight, 0x801B2798, dedara::kSizeToNext, sound_group_list_search);
DEDARA_REGISTER(kSectionFight, 0x801B27BC, dedara::kSizeToNext, func_801B27BC);
DEDARA_REGISTER(kSectionFight, 0x801B27C0, dedara::kSizeToNext, fight_sound_request_for_object);
DEDARA_REGISTER(kSectionFight, 0x801B27DC, dedara::kSizeToNext, sound_group_pick_member);
DEDARA_REGISTER(kSectionFight, 0x801B2814, dedara::kSizeToNext, fight_sound_request_p2);
DEDARA_REGISTER(kSectionFight, 0x801B2818, dedara::kSizeToNext, fight_sound_request);
DEDARA_REGISTER(kSectionFight, 0x801B281C, dedara::kSizeToNext, fight_sound_request_tail);
DEDARA_REGISTER(kSectionFight, 0x801B286C, dedara::kSizeToNext, empty_return_801B286C);

}  // namespace bmk::translated
