// Sound triggers and control: start a sound by number as a chain of sound objects, post
// control events to a sound, take objects from the pool and give them back, stop sounds
// singly or by flag mask, and read and set the class volumes. Also the small helpers of
// the player's event routine: releasing an object, removing its pending events, the next
// step of a pitch sweep and the list counts.
#include <cstdio>
#include <cstring>

#include "audio_kit.h"
#include "dedara/os_replacements.h"
#include "translated/audio/sound.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using namespace sound_ram;

namespace {

// Classes from the configuration's count up have no table entry: setting one does
// nothing, reading one gives full volume.
constexpr uint32_t kFullVolume = 0x7FFF;

// The player's address is read from RAM at each use, so no copy of it has to survive a call.
uint32_t player(const uint8_t* rdram) { return rd32(rdram, kSoundPlayerPtr); }

// Ends a list walk that has passed kSoundWalkLimit entries. Links that form a loop would otherwise
// hang the caller, so each walk in this file counts its steps and comes here. The line number
// passed on is the one in this helper, so `routine` and `what` have to tell which walk failed.
[[noreturn]] void walk_overrun(const char* routine, const char* what) {
    char text[200];
    std::snprintf(text, sizeof text, "sound: the %s does not end within %u entries (the list is broken)", what,
                  kSoundWalkLimit);
    dedara::fatal_error(routine, __LINE__, text);
}

// Writes a 16-byte event at `ev` and the arguments of `audio_event_post` on the player's
// queue.
void post_args(uint8_t* rdram, DedaraContext* ctx, uint32_t ev, uint32_t type, uint32_t target, uint32_t value,
               uint32_t delay) {
    // Only type, target and value are written. The extra word of the record keeps what it held,
    // and sound_play relies on that by storing the bank there before it calls this helper.
    wr16(rdram, ev + kEventType, type);
    wr32(rdram, ev + kEvTarget, target);
    wr32(rdram, ev + kEvValue, value);
    // This only loads the argument registers. The event is not queued until the caller makes its
    // own DEDARA_CALL to audio_event_post, so nothing may change a0 to a2 in between.
    ctx->a0 = reg(player(rdram) + kSpQueue);
    ctx->a1 = reg(ev);
    ctx->a2 = reg(delay);
}

}  // namespace

// --- objects ------------------------------------------------------------------------------------

namespace {
// Offsets from sp. Whatever a routine needs after a call is kept in its stack frame in RAM and
// read back from there. C++ locals are confined to the blocks between calls, and new code should
// keep to that.
constexpr uint32_t kAllocFrame = 0x28, kAllocObj = 0x18, kAllocDesc = 0x1C, kAllocMask = 0x20;
}

// Moves the first free object to the head of the in-use list and fills it from the descriptor in
// a1. The bank that sound_play passes in a0 is not read. The result in v0 is the object, or 0 with
// nothing changed when the pool is empty. The object gets no voice here; that waits for its play
// event.
void sound_object_alloc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F2FC, 0x8002F2FE, 0x8002F306, 0x8002F30E, 0x8002F316);
    if (rd32(rdram, kSoundFreeHead) == 0) {
        ctx->v0 = 0;
        return;
    }
    ctx->sp -= kAllocFrame;
    frame_wr(rdram, ctx, kAllocObj, rd32(rdram, kSoundFreeHead));
    frame_wr(rdram, ctx, kAllocDesc, u32(ctx->a1));
    ctx->a0 = 1;
    DEDARA_CALL(0x8002F2FE, 0x800062C0, dedara::noop_800062C0_dedara);
    frame_wr(rdram, ctx, kAllocMask, u32(ctx->v0));
    // The free list's head has to advance while the object's next link still leads down the free
    // list, since the block after the unlink overwrites that link.
    wr32(rdram, kSoundFreeHead, rd32(rdram, frame_rd(rdram, ctx, kAllocObj) + kSoNext));
    ctx->a0 = reg(frame_rd(rdram, ctx, kAllocObj));
    DEDARA_CALL(0x8002F306, 0x80039820, list_unlink);
    {
        // The object goes in at the head, so the list runs from newest to oldest. Two things
        // depend on this: the search for a voice to take starts at the tail to find the oldest
        // sound, and the next links of a chain lead from its last object back to its earlier ones.
        // The tail changes only when the list was empty.
        const uint32_t f = frame_rd(rdram, ctx, kAllocObj);
        const uint32_t a = rd32(rdram, kSoundInUseHead);
        wr32(rdram, f + kSoPrev, 0);
        wr32(rdram, f + kSoNext, a);
        if (a != 0) {
            wr32(rdram, a + kSoPrev, f);
        } else {
            wr32(rdram, kSoundInUseTail, f);
        }
        wr32(rdram, kSoundInUseHead, f);
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kAllocMask));
    DEDARA_CALL(0x8002F30E, 0x800062C0, dedara::noop_800062C0_dedara);
    {
        const uint32_t f = frame_rd(rdram, ctx, kAllocObj);
        const uint32_t d = frame_rd(rdram, ctx, kAllocDesc);
        const uint32_t k = rd32(rdram, d + kDescKeyMap);
        // A decay time of -1 marks a sound that holds until it is stopped. It gets priority 0x41
        // in place of 0x40, and the priority test after the ratio call turns that into the
        // sustained flag.
        const bool sustained = rd32s(rdram, rd32(rdram, d + kDescEnvelope) + kEnvDecayTime) == -1;
        wr8(rdram, f + kSoState, kSndstNew);
        wr8(rdram, f + kSoPriority, sustained ? 0x41 : 0x40);
        // Allows two more attempts when no voice can be had for the play event.
        wr32(rdram, f + kSoRetries, 2);
        wr32(rdram, f + kSoDesc, d);
        wrf(rdram, f + kSoPitch, 1.0f);
        wr32(rdram, f + kSoHandlePtr, 0);
        const uint32_t key_flags = rd8(rdram, k + kKeyFlags);
        // The key map's flag byte is shared: the high four bits become the object's flags, while
        // the low four are an effects-send amount that the event routine adds in later.
        wr8(rdram, f + kSoFlags, key_flags & 0xF0u);
        // Key 60 is the neutral pitch: 60 * 100 - 6000 = 0 cents, while key 72 gives 1200, one
        // octave up. The signed detune byte is added as cents, except on a sweeping sound, where
        // the same byte is the size of each sweep step.
        int32_t cents = static_cast<int32_t>(rd8(rdram, k + kKeyBase)) * 100 - 6000;
        if ((key_flags & kSndflPitchSweep) == 0) cents += static_cast<int8_t>(rd8(rdram, k + kKeyDetune));
        ctx->a0 = cents;
    }
    DEDARA_CALL(0x8002F316, 0x8003B070, cents_to_ratio);
    {
        const uint32_t f = frame_rd(rdram, ctx, kAllocObj);
        wrf(rdram, f + kSoBaseRatio, dedara::fpr_s(ctx, 0));
        // The priority still holds the choice made before the call, when the envelope was at hand.
        // The flag is or-ed in here because the flags byte was set from the key map alone.
        if (rd8(rdram, f + kSoPriority) != 0x40) wr8(rdram, f + kSoFlags, rd8(rdram, f + kSoFlags) | kSndflSustained);
        wr8(rdram, f + kSoFxSend, 0);
        wr8(rdram, f + kSoPan, 64);
        wr16(rdram, f + kSoVolume, kFullVolume);
        ctx->v0 = reg(f);
    }
    ctx->sp += kAllocFrame;
}

// Takes the object in a0, which must not be 0, off the in-use list and puts it at the head of the
// free list. It does not stop the voice or remove queued events; sound_object_release does both
// around this call.
void sound_object_free(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F490, 0x8002F492);
    ctx->sp -= 0x20;
    frame_wr(rdram, ctx, 0x18, u32(ctx->a0));
    {
        const uint32_t o = u32(ctx->a0);
        // Head and tail are moved on before the unlink, while the object's own links still name
        // its neighbours. For a sole object both become 0.
        if (rd32(rdram, kSoundInUseHead) == o) wr32(rdram, kSoundInUseHead, rd32(rdram, o + kSoNext));
        if (rd32(rdram, kSoundInUseTail) == o) wr32(rdram, kSoundInUseTail, rd32(rdram, o + kSoPrev));
    }
    DEDARA_CALL(0x8002F492, 0x80039820, list_unlink);
    {
        const uint32_t o = frame_rd(rdram, ctx, 0x18);
        const uint32_t g = rd32(rdram, kSoundFreeHead);
        wr32(rdram, o + kSoPrev, 0);
        wr32(rdram, o + kSoNext, g);
        if (g != 0) wr32(rdram, g + kSoPrev, o);
        wr32(rdram, kSoundFreeHead, o);
        // Balances the increment made when the object got its voice. The flag is not cleared here,
        // because the next allocation rewrites the whole flags byte.
        if (rd8(rdram, o + kSoFlags) & kSndflVoiced) wr16(rdram, kSoundVoicedCount, rd16s(rdram, kSoundVoicedCount) - 1);
        wr8(rdram, o + kSoState, kSndstFree);
        const uint32_t h = rd32(rdram, o + kSoHandlePtr);
        if (h != 0) {
            // The caller's handle is cleared only if it still names this object. A handle that
            // sound_play has since pointed at a newer sound, as a follow-on does, keeps its new
            // value.
            if (rd32(rdram, h) == o) wr32(rdram, h, 0);
            wr32(rdram, o + kSoHandlePtr, 0);
        }
    }
    ctx->sp += 0x20;
}

// Ignores a null object and keeps the low byte of the priority. The event routine reads the
// priority when it asks for a voice, so a change made after that does not alter the request.
void sound_priority_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F564);
    if (u32(ctx->a0) != 0) wr8(rdram, u32(ctx->a0) + kSoPriority, u32(ctx->a1) & 0xFFu);
}

// A null object reads as state 0.
void sound_state_get(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F57C);
    ctx->v0 = u32(ctx->a0) == 0 ? 0 : reg(rd8(rdram, u32(ctx->a0) + kSoState));
}

// --- stops and class volumes ----------------------------------------------------------------------

namespace {
// One frame layout serves several routines. The event record fills 0x18 to 0x27;
// event_queue_flush_target builds no event and uses the first three words of that space for its
// queue, target and next item.
constexpr uint32_t kCtlFrame = 0x38, kCtlEvent = 0x18, kCtlObj = 0x28, kCtlMask = 0x2C, kCtlArg = 0x30,
                   kCtlSteps = 0x34;
}

// Asks for a sound to stop; the fade and the release happen later in the event routine. A null
// object is ignored.
void sound_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F798, 0x8002F79A);
    if (u32(ctx->a0) == 0) return;
    ctx->sp -= kCtlFrame;
    // The flag goes first: a follow-on event already in the queue checks it when due, and would
    // otherwise start the sound again after the stop.
    wr8(rdram, u32(ctx->a0) + kSoFlags, rd8(rdram, u32(ctx->a0) + kSoFlags) & ~kSndflFollowOn);
    post_args(rdram, ctx, u32(ctx->sp) + kCtlEvent, kSndevStopChain, u32(ctx->a0), 0, 0);
    DEDARA_CALL(0x8002F79A, 0x8003A7AC, audio_event_post);
    ctx->sp += kCtlFrame;
}

// Posts a stop for the in-use objects whose flags contain the whole mask in the low byte of a0.
// The objects stay in the list during the walk, since the stops are only queued.
void sounds_stop_by_mask(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F7E4, 0x8002F7E6, 0x8002F7EE, 0x8002F7F6);
    ctx->sp -= kCtlFrame;
    frame_wr(rdram, ctx, kCtlArg, u32(ctx->a0) & 0xFFu);
    frame_wr(rdram, ctx, kCtlSteps, 0);
    // The result of this call is kept and handed back to the same routine after the walk, so an
    // early exit added in between would have to do that too.
    ctx->a0 = 1;
    DEDARA_CALL(0x8002F7E6, 0x800062C0, dedara::noop_800062C0_dedara);
    frame_wr(rdram, ctx, kCtlMask, u32(ctx->v0));
    frame_wr(rdram, ctx, kCtlObj, rd32(rdram, kSoundInUseHead));
    while (frame_rd(rdram, ctx, kCtlObj) != 0) {
        frame_wr(rdram, ctx, kCtlSteps, frame_rd(rdram, ctx, kCtlSteps) + 1);
        if (frame_rd(rdram, ctx, kCtlSteps) > kSoundWalkLimit) walk_overrun("sounds_stop_by_mask", "in-use sound list");
        // Every bit of the mask must be set, not just one of them: mask 3 skips an object with
        // flags 1. A mask of 0 would match every object.
        if ((rd8(rdram, frame_rd(rdram, ctx, kCtlObj) + kSoFlags) & frame_rd(rdram, ctx, kCtlArg)) ==
            frame_rd(rdram, ctx, kCtlArg)) {
            {
                const uint32_t o = frame_rd(rdram, ctx, kCtlObj);
                wr8(rdram, o + kSoFlags, rd8(rdram, o + kSoFlags) & ~kSndflFollowOn);
                post_args(rdram, ctx, u32(ctx->sp) + kCtlEvent, kSndevStopChain, o, 0, 0);
            }
            DEDARA_CALL(0x8002F7EE, 0x8003A7AC, audio_event_post);
        }
        frame_wr(rdram, ctx, kCtlObj, rd32(rdram, frame_rd(rdram, ctx, kCtlObj) + kSoNext));
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kCtlMask));
    DEDARA_CALL(0x8002F7F6, 0x800062C0, dedara::noop_800062C0_dedara);
    ctx->sp += kCtlFrame;
}

void sounds_stop_mask1(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F89C, 0x8002F89E);
    ctx->sp -= 0x18;
    ctx->a0 = 1;
    DEDARA_CALL(0x8002F89E, 0x8002F7E4, sounds_stop_by_mask);
    ctx->sp += 0x18;
}

void sounds_stop_mask17(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F8BC, 0x8002F8BE);
    ctx->sp -= 0x18;
    // 17 is 0x11, which asks for bit 0x01 together with bit 0x10. The latter lies in the part of
    // the flags that comes from the key map.
    ctx->a0 = 17;
    DEDARA_CALL(0x8002F8BE, 0x8002F7E4, sounds_stop_by_mask);
    ctx->sp += 0x18;
}

void sounds_stop_mask3(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F8DC, 0x8002F8DE);
    ctx->sp -= 0x18;
    ctx->a0 = 3;
    DEDARA_CALL(0x8002F8DE, 0x8002F7E4, sounds_stop_by_mask);
    ctx->sp += 0x18;
}

void sound_class_volume_get(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F940);
    const uint32_t k = u32(ctx->a0) & 0xFFu;
    // The 16-bit entry is returned without its sign, so it comes back in the range 0 to 65535.
    ctx->v0 = k >= sound_class_count() ? kFullVolume : reg(rd16s(rdram, rd32(rdram, kClassVolumeTablePtr) + 2 * k) & 0xFFFF);
}

// Stores a class volume and queues a refresh for the sounds of that class that are in use. The
// refresh carries no value: the event routine reads the table again, so the entry has to be
// written before the events are handled. Classes beyond the table are ignored.
void sound_class_volume_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F960, 0x8002F962);
    if ((u32(ctx->a0) & 0xFFu) >= sound_class_count()) return;
    ctx->sp -= kCtlFrame;
    frame_wr(rdram, ctx, kCtlArg, u32(ctx->a0) & 0xFFu);
    frame_wr(rdram, ctx, kCtlSteps, 0);
    wr16(rdram, rd32(rdram, kClassVolumeTablePtr) + 2 * (u32(ctx->a0) & 0xFFu), u32(ctx->a1));
    frame_wr(rdram, ctx, kCtlObj, rd32(rdram, kSoundInUseHead));
    while (frame_rd(rdram, ctx, kCtlObj) != 0) {
        frame_wr(rdram, ctx, kCtlSteps, frame_rd(rdram, ctx, kCtlSteps) + 1);
        if (frame_rd(rdram, ctx, kCtlSteps) > kSoundWalkLimit) walk_overrun("sound_class_volume_set", "in-use sound list");
        {
            const uint32_t o = frame_rd(rdram, ctx, kCtlObj);
            const uint32_t key = rd32(rdram, rd32(rdram, o + kSoDesc) + kDescKeyMap);
            // The class is the low six bits of the byte; the top two belong to the number of the
            // next sound in the chain. Classes above 63 therefore match no object.
            if ((rd8(rdram, key + kKeyClass) & 0x3Fu) != frame_rd(rdram, ctx, kCtlArg)) goto next;
            post_args(rdram, ctx, u32(ctx->sp) + kCtlEvent, kSndevVolumeRefresh, o, 0, 0);
        }
        DEDARA_CALL(0x8002F962, 0x8003A7AC, audio_event_post);
    next:
        frame_wr(rdram, ctx, kCtlObj, rd32(rdram, frame_rd(rdram, ctx, kCtlObj) + kSoNext));
    }
    ctx->sp += kCtlFrame;
}

// Posts an event of the type in a1 with the value in a2 to the object in a0, with no delay. The
// null test matters to the follow-on case, which passes on the result of sound_play even when that
// is 0.
void sound_event_post(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F8FC, 0x8002F8FE);
    if (u32(ctx->a0) == 0) return;
    ctx->sp -= kCtlFrame;
    post_args(rdram, ctx, u32(ctx->sp) + kCtlEvent, u32(ctx->a1) & 0xFFFFu, u32(ctx->a0), u32(ctx->a2), 0);
    DEDARA_CALL(0x8002F8FE, 0x8003A7AC, audio_event_post);
    ctx->sp += kCtlFrame;
}

// --- the event routine's helpers ---------------------------------------------------------------------

void sound_object_release(uint8_t* rdram, DedaraContext* ctx) {
    // Ends an object for good. The voice record lies inside the object, so the voice is stopped
    // and then freed before the object returns to the pool.
    DEDARA_PROLOGUE(0x8002F0D4, 0x8002F0D6, 0x8002F0DE, 0x8002F0E6, 0x8002F0EE);
    ctx->sp -= 0x20;
    frame_wr(rdram, ctx, 0x18, u32(ctx->a0));
    // An object still waiting for a voice has none to stop or free.
    if (rd8(rdram, u32(ctx->a0) + kSoFlags) & kSndflVoiced) {
        ctx->a1 = reg(frame_rd(rdram, ctx, 0x18) + kSoVoice);
        ctx->a0 = reg(rd32(rdram, player(rdram) + kSpSynth));
        DEDARA_CALL(0x8002F0D6, 0x8003AF40, synth_stop_voice);
        ctx->a1 = reg(frame_rd(rdram, ctx, 0x18) + kSoVoice);
        ctx->a0 = reg(rd32(rdram, player(rdram) + kSpSynth));
        DEDARA_CALL(0x8002F0DE, 0x8003AFC0, synth_free_voice);
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, 0x18));
    DEDARA_CALL(0x8002F0E6, 0x8002F490, sound_object_free);
    // The object can be handed out again, so events still addressed to it must go or they would
    // reach its next user. Its address serves here only as a value to compare. Mask 0xFFFF matches
    // every type other than 0.
    ctx->a0 = reg(player(rdram) + kSpQueue);
    ctx->a1 = reg(frame_rd(rdram, ctx, 0x18));
    ctx->a2 = 0xFFFF;
    DEDARA_CALL(0x8002F0EE, 0x8002F1BC, event_queue_flush_target);
    ctx->sp += 0x20;
}

void sound_pitch_sweep_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F150, 0x8002F152, 0x8002F15A);
    ctx->sp -= kCtlFrame;
    frame_wr(rdram, ctx, kCtlObj, u32(ctx->a0));
    ctx->a0 = static_cast<int8_t>(rd8(rdram, rd32(rdram, rd32(rdram, u32(ctx->a0) + kSoDesc) + kDescKeyMap) + kKeyDetune));
    DEDARA_CALL(0x8002F152, 0x8003B070, cents_to_ratio);
    {
        const uint32_t o = frame_rd(rdram, ctx, kCtlObj);
        const float value = dedara::fpr_s(ctx, 0) * rdf(rdram, o + kSoPitch);
        uint32_t bits;
        // The event's value is a plain 32-bit word, so the float travels as its bit pattern and
        // the pitch case stores it back unchanged.
        std::memcpy(&bits, &value, 4);
        post_args(rdram, ctx, u32(ctx->sp) + kCtlEvent, kSndevPitch, o, bits, kTickUsec);
    }
    DEDARA_CALL(0x8002F15A, 0x8003A7AC, audio_event_post);
    ctx->sp += kCtlFrame;
}

// Removes the pending events of one target whose type shares a bit with the mask, and returns
// their items to the queue's free list. A mask made from one event type also catches other types
// that share its bits.
void event_queue_flush_target(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F1BC, 0x8002F1BE, 0x8002F1C6, 0x8002F1CE, 0x8002F1D6);
    ctx->sp -= kCtlFrame;
    frame_wr(rdram, ctx, kCtlEvent, u32(ctx->a0));               // queue
    frame_wr(rdram, ctx, kCtlEvent + 4, u32(ctx->a1));           // target
    frame_wr(rdram, ctx, kCtlArg, u32(ctx->a2) & 0xFFFFu);       // mask
    frame_wr(rdram, ctx, kCtlSteps, 0);
    ctx->a0 = 1;
    DEDARA_CALL(0x8002F1BE, 0x800062C0, dedara::noop_800062C0_dedara);
    frame_wr(rdram, ctx, kCtlMask, u32(ctx->v0));
    frame_wr(rdram, ctx, kCtlEvent + 8, rd32(rdram, frame_rd(rdram, ctx, kCtlEvent) + kQueuePendingList));
    while (frame_rd(rdram, ctx, kCtlEvent + 8) != 0) {
        frame_wr(rdram, ctx, kCtlSteps, frame_rd(rdram, ctx, kCtlSteps) + 1);
        if (frame_rd(rdram, ctx, kCtlSteps) > kSoundWalkLimit) walk_overrun("event_queue_flush_target", "event queue");
        frame_wr(rdram, ctx, kCtlObj, frame_rd(rdram, ctx, kCtlEvent + 8));
        // The next item is noted first, because a removed item is linked into the free list and
        // its next link then leads there.
        frame_wr(rdram, ctx, kCtlEvent + 8, rd32(rdram, frame_rd(rdram, ctx, kCtlObj) + kNodeNext));
        {
            const uint32_t item = frame_rd(rdram, ctx, kCtlObj);
            const uint32_t next = frame_rd(rdram, ctx, kCtlEvent + 8);
            if (rd32(rdram, item + kItemEvent + kEvTarget) != frame_rd(rdram, ctx, kCtlEvent + 4) ||
                (static_cast<uint32_t>(rd16s(rdram, item + kItemEvent)) & frame_rd(rdram, ctx, kCtlArg)) == 0)
                continue;
            // Each item's delay counts from the item before it, so a removed item's share passes
            // to its successor. With delays 10, 5 and 7, removing the second makes the third 12,
            // and it still falls due at 22. Removing the last item needs no correction.
            if (next != 0) wr32(rdram, next + kItemDelta, rd32(rdram, next + kItemDelta) + rd32(rdram, item + kItemDelta));
            ctx->a0 = reg(item);
        }
        DEDARA_CALL(0x8002F1C6, 0x80039820, list_unlink);
        ctx->a0 = reg(frame_rd(rdram, ctx, kCtlObj));
        ctx->a1 = reg(frame_rd(rdram, ctx, kCtlEvent) + kQueueFreeList);
        DEDARA_CALL(0x8002F1CE, 0x80039850, list_link);
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kCtlMask));
    DEDARA_CALL(0x8002F1D6, 0x800062C0, dedara::noop_800062C0_dedara);
    ctx->sp += kCtlFrame;
}

// Stores the free count at a0 and the in-use count at a1, both as 16-bit values, and returns the
// in-use count taken from the tail through the previous links. On an intact list the two in-use
// counts agree.
void sound_list_counts(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F27C);
    auto count = [&](uint32_t first, uint32_t link, const char* what) {
        uint32_t n = 0;
        for (uint32_t o = first; o != 0; o = rd32(rdram, o + link)) {
            if (++n > kSoundWalkLimit) walk_overrun("sound_list_counts", what);
        }
        return n & 0xFFFFu;
    };
    const uint32_t in_use = count(rd32(rdram, kSoundInUseHead), kSoNext, "in-use sound list");
    const uint32_t free = count(rd32(rdram, kSoundFreeHead), kSoNext, "free sound list");
    const uint32_t from_tail = count(rd32(rdram, kSoundInUseTail), kSoPrev, "in-use sound list (from its tail)");
    wr16(rdram, u32(ctx->a0), free);
    wr16(rdram, u32(ctx->a1), in_use);
    ctx->v0 = reg(from_tail);
}

// --- sound_play ------------------------------------------------------------------------------------

namespace {
// The event record fills 0x10 to 0x1F. The accumulated delay is the sum of the key delays so far,
// in microseconds.
constexpr uint32_t kPlayFrame = 0x50, kPlayEvent = 0x10, kPlayBank = 0x20, kPlayNumber = 0x24, kPlayHandle = 0x28,
                   kPlayLast = 0x2C, kPlayAcc = 0x30, kPlayFollowNumber = 0x34, kPlayFollowDelay = 0x38,
                   kPlayObj = 0x3C, kPlayDesc = 0x40;

// The key map of the link being built; valid once that link's descriptor is in the frame.
uint32_t play_key(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, frame_rd(rdram, ctx, kPlayDesc) + kDescKeyMap);
}
}  // namespace

// Starts sound a1 of bank a0 and returns the last object of the chain it builds, which stands for
// the whole sound. For each link it allocates an object and queues a play event. a2 is the address
// of a handle to fill in, or 0.
void sound_play(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002F594, 0x8002F596, 0x8002F59E, 0x8002F5A6, 0x8002F5AE);
    // Number 0 means no sound. This return leaves the caller's handle as it was, while a start
    // that fails further down sets it to 0.
    if (static_cast<int16_t>(u32(ctx->a1)) == 0) {
        ctx->v0 = 0;
        return;
    }
    ctx->sp -= kPlayFrame;
    frame_wr(rdram, ctx, kPlayBank, u32(ctx->a0));
    frame_wr(rdram, ctx, kPlayNumber, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u32(ctx->a1)))));
    frame_wr(rdram, ctx, kPlayHandle, u32(ctx->a2));
    frame_wr(rdram, ctx, kPlayLast, 0);
    frame_wr(rdram, ctx, kPlayAcc, 0);
    frame_wr(rdram, ctx, kPlayFollowNumber, 0);
    frame_wr(rdram, ctx, kPlayFollowDelay, 0);
    for (;;) {
        frame_wr(rdram, ctx, kPlayDesc,
                 rd32(rdram, rd32(rdram, frame_rd(rdram, ctx, kPlayBank) + kBankSoundTable) + kSoundTableFirst +
                                 4 * frame_rd(rdram, ctx, kPlayNumber)));
        // A table word of 0 names no sound: the chain ends before it.
        if (frame_rd(rdram, ctx, kPlayDesc) == 0) break;
        ctx->a0 = reg(frame_rd(rdram, ctx, kPlayBank));
        ctx->a1 = reg(frame_rd(rdram, ctx, kPlayDesc));
        DEDARA_CALL(0x8002F596, 0x8002F2FC, sound_object_alloc);
        frame_wr(rdram, ctx, kPlayObj, u32(ctx->v0));
        // With the pool empty the chain is cut short. Links already made still play, and a chain
        // whose links form a loop also ends here.
        if (u32(ctx->v0) == 0) break;
        wr32(rdram, player(rdram) + kSpLastObject, u32(ctx->v0));
        // A follow-on link starts after the delays of the links before it, and its own key delay
        // becomes the time until the sound is started again from this same number. The new start
        // meets the same flag, so the sound repeats until sound_stop or a stop by mask clears it.
        if (rd8(rdram, u32(ctx->v0) + kSoFlags) & kSndflFollowOn) {
            {
                const uint32_t o = frame_rd(rdram, ctx, kPlayObj);
                const uint32_t d = rd8(rdram, play_key(rdram, ctx) + kKeyDelay) * kTickUsec;
                // The flag leaves this link because the whole sound keeps one follow-on, held by
                // the chain's last object.
                wr8(rdram, o + kSoFlags, rd8(rdram, o + kSoFlags) & ~kSndflFollowOn);
                frame_wr(rdram, ctx, kPlayFollowDelay, d + 1);
                frame_wr(rdram, ctx, kPlayFollowNumber, frame_rd(rdram, ctx, kPlayNumber));
                post_args(rdram, ctx, u32(ctx->sp) + kPlayEvent, kSndevPlay, o, 0,
                          frame_rd(rdram, ctx, kPlayAcc) + 1);
            }
            DEDARA_CALL(0x8002F59E, 0x8003A7AC, audio_event_post);
        } else {
            // Other links use their own key delay, not the sum. The added 1 keeps the delay above
            // 0, so events posted to the new object without delay are handled before it starts.
            post_args(rdram, ctx, u32(ctx->sp) + kPlayEvent, kSndevPlay, frame_rd(rdram, ctx, kPlayObj), 0,
                      rd8(rdram, play_key(rdram, ctx) + kKeyDelay) * kTickUsec + 1);
            DEDARA_CALL(0x8002F5A6, 0x8003A7AC, audio_event_post);
        }
        frame_wr(rdram, ctx, kPlayLast, frame_rd(rdram, ctx, kPlayObj));
        frame_wr(rdram, ctx, kPlayAcc,
                 frame_rd(rdram, ctx, kPlayAcc) + rd8(rdram, play_key(rdram, ctx) + kKeyDelay) * kTickUsec);
        {
            const uint32_t key = play_key(rdram, ctx);
            // The next number has ten bits. Low byte 0x10 with class byte 0x45 gives 16 + 256 * 1
            // = 272, and the class is 5. A result of 0 ends the chain.
            const uint32_t next = rd8(rdram, key + kKeyNextLow) + 256 * (rd8(rdram, key + kKeyClass) >> 6);
            if (next == 0) break;
            frame_wr(rdram, ctx, kPlayNumber, next);
        }
    }
    if (frame_rd(rdram, ctx, kPlayLast) != 0) {
        {
            const uint32_t last = frame_rd(rdram, ctx, kPlayLast);
            // The last object is the newest and so stands first in the in-use list. The flag on it
            // is the border at which an event passing along the chain of a newer sound stops.
            wr8(rdram, last + kSoFlags, rd8(rdram, last + kSoFlags) | kSndflChainHead);
            wr32(rdram, last + kSoHandlePtr, frame_rd(rdram, ctx, kPlayHandle));
            if (frame_rd(rdram, ctx, kPlayFollowNumber) == 0) goto handle;
            wr8(rdram, last + kSoFlags, rd8(rdram, last + kSoFlags) | kSndflFollowOn);
            // The follow-on event needs the bank as well as the number. It goes into the extra
            // word, which post_args leaves alone.
            wr32(rdram, u32(ctx->sp) + kPlayEvent + kEvExtra, frame_rd(rdram, ctx, kPlayBank));
            post_args(rdram, ctx, u32(ctx->sp) + kPlayEvent, kSndevFollowOn, last,
                      static_cast<uint32_t>(static_cast<int16_t>(frame_rd(rdram, ctx, kPlayFollowNumber))),
                      frame_rd(rdram, ctx, kPlayFollowDelay));
        }
        DEDARA_CALL(0x8002F5AE, 0x8003A7AC, audio_event_post);
    }
handle:
    // The handle receives 0 when no object could be made.
    if (frame_rd(rdram, ctx, kPlayHandle) != 0) wr32(rdram, frame_rd(rdram, ctx, kPlayHandle), frame_rd(rdram, ctx, kPlayLast));
    ctx->v0 = reg(frame_rd(rdram, ctx, kPlayLast));
    ctx->sp += kPlayFrame;
}

// Each address equals the first one in that routine's prologue and the one that call sites give
// for it, so the three have to change together.
DEDARA_REGISTER(kSectionResident, 0x8002F0D4, dedara::kSizeToNext, sound_object_release);
DEDARA_REGISTER(kSectionResident, 0x8002F150, dedara::kSizeToNext, sound_pitch_sweep_step);
DEDARA_REGISTER(kSectionResident, 0x8002F1BC, dedara::kSizeToNext, event_queue_flush_target);
DEDARA_REGISTER(kSectionResident, 0x8002F27C, dedara::kSizeToNext, sound_list_counts);
DEDARA_REGISTER(kSectionResident, 0x8002F2FC, dedara::kSizeToNext, sound_object_alloc);
DEDARA_REGISTER(kSectionResident, 0x8002F490, dedara::kSizeToNext, sound_object_free);
DEDARA_REGISTER(kSectionResident, 0x8002F564, dedara::kSizeToNext, sound_priority_set);
DEDARA_REGISTER(kSectionResident, 0x8002F57C, dedara::kSizeToNext, sound_state_get);
DEDARA_REGISTER(kSectionResident, 0x8002F594, dedara::kSizeToNext, sound_play);
DEDARA_REGISTER(kSectionResident, 0x8002F798, dedara::kSizeToNext, sound_stop);
DEDARA_REGISTER(kSectionResident, 0x8002F7E4, dedara::kSizeToNext, sounds_stop_by_mask);
DEDARA_REGISTER(kSectionResident, 0x8002F89C, dedara::kSizeToNext, sounds_stop_mask1);
DEDARA_REGISTER(kSectionResident, 0x8002F8BC, dedara::kSizeToNext, sounds_stop_mask17);
DEDARA_REGISTER(kSectionResident, 0x8002F8DC, dedara::kSizeToNext, sounds_stop_mask3);
DEDARA_REGISTER(kSectionResident, 0x8002F8FC, dedara::kSizeToNext, sound_event_post);
DEDARA_REGISTER(kSectionResident, 0x8002F940, dedara::kSizeToNext, sound_class_volume_get);
DEDARA_REGISTER(kSectionResident, 0x8002F960, dedara::kSizeToNext, sound_class_volume_set);

}  // namespace bmk::translated
