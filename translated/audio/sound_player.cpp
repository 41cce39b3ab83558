// The game's sound-effect player: its set-up, the handler that the synthesizer calls when
// the player's next event is due, and the event routine that turns play, stop, pan,
// volume, pitch and effects-send events into voice updates, passing chained events along
// the objects of one sound.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "audio_kit.h"
#include "translated/audio/sound.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using namespace sound_ram;

namespace {

// The configuration's class count, set once by sound_player_init.
std::atomic<uint32_t> class_count{0};

uint32_t player(const uint8_t* rdram) { return rd32(rdram, kSoundPlayerPtr); }

// Takes the line from the caller, so the report points at the failing check itself.
[[noreturn]] void sound_fatal(const char* routine, int line, const char* text) {
    dedara::fatal_error(routine, line, text);
}

}  // namespace

// --- set-up ---------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kInitFrame = 0x40, kInitEvent = 0x18, kInitConfig = 0x28, kInitIndex = 0x2C;

// Loads the arguments for audio_heap_alloc: a0 to a3 hold the first four, and the fifth, the size,
// goes on the stack at sp + 0x10.
void init_heap_args(uint8_t* rdram, DedaraContext* ctx, uint32_t count, uint32_t size) {
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(rd32(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgHeap));
    ctx->a3 = reg(count);
    frame_wr(rdram, ctx, 0x10, size);
}

// Must directly follow the allocation. It tests the address in v0 and, for the message, works out
// the wanted bytes from a3 and the stack slot that init_heap_args filled. A failed allocation ends
// the program, so the set-up needs no way back.
void init_heap_taken(const uint8_t* rdram, const DedaraContext* ctx, const char* what) {
    if (u32(ctx->v0) != 0) return;
    char text[200];
    std::snprintf(text, sizeof text, "sound: the audio heap has no room for the sound player's %s (%u bytes wanted)",
                  what, frame_rd(rdram, ctx, 0x10) * static_cast<uint32_t>(ctx->a3));
    sound_fatal("sound_player_init", __LINE__, text);
}
}  // namespace

// The count is 0 until sound_player_init has run, and until then every class counts as outside the
// table: setting does nothing and reading gives full volume.
uint32_t sound_class_count() { return class_count.load(std::memory_order_relaxed); }

// Builds the player from the configuration in a0: object pool, event queue, class volumes, then
// registration with the synthesizer and the first event. The player record must already have its
// address in RAM, and the synthesizer driver must exist, because its pointer is copied here.
void sound_player_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002E340, 0x8002E342, 0x8002E34A, 0x8002E352, 0x8002E35A, 0x8002E362, 0x8002E36A, 0x8002E372,
                    0x8002E37A);
    ctx->sp -= kInitFrame;
    frame_wr(rdram, ctx, kInitConfig, u32(ctx->a0));
    {
        const uint32_t p = player(rdram);
        wr32(rdram, p + kSpVoicedLimit, rd32(rdram, u32(ctx->a0) + kCfgVoicedLimit));
        wr32(rdram, p + kSpLastObject, 0);
        wr32(rdram, p + kSpTickPeriod, kTickPeriod);
    }
    init_heap_args(rdram, ctx, 1, rd32(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgObjects) * kSoundObjectSize);
    DEDARA_CALL(0x8002E342, 0x800375F0, audio_heap_alloc);
    init_heap_taken(rdram, ctx, "objects");
    wr32(rdram, player(rdram) + kSpObjects, u32(ctx->v0));
    init_heap_args(rdram, ctx, 1, rd32(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgEvents) * kQueueItemSize);
    DEDARA_CALL(0x8002E34A, 0x800375F0, audio_heap_alloc);
    init_heap_taken(rdram, ctx, "event queue");
    // The queue's items are the block just allocated, still in v0, and the configured event count
    // tells how many fit.
    ctx->a0 = reg(player(rdram) + kSpQueue);
    ctx->a1 = ctx->v0;
    ctx->a2 = reg(rd32(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgEvents));
    DEDARA_CALL(0x8002E352, 0x8003A95C, event_queue_init);
    // The first object becomes the head, and the loop links object i behind object i - 1, so the
    // free list starts out in address order. It begins at 1 because object 0 has none before it;
    // with a single object it does nothing.
    wr32(rdram, kSoundFreeHead, rd32(rdram, player(rdram) + kSpObjects));
    frame_wr(rdram, ctx, kInitIndex, 1);
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kInitIndex)) <
           rd32s(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgObjects)) {
        ctx->a0 = reg(rd32(rdram, player(rdram) + kSpObjects) + kSoundObjectSize * frame_rd(rdram, ctx, kInitIndex));
        ctx->a1 = reg(u32(ctx->a0) - kSoundObjectSize);
        DEDARA_CALL(0x8002E35A, 0x80039850, list_link);
        frame_wr(rdram, ctx, kInitIndex, frame_rd(rdram, ctx, kInitIndex) + 1);
    }
    // The class count sits in the upper 16 bits of the configuration word, so 0x00080000 means 8
    // classes. Each entry takes two bytes.
    init_heap_args(rdram, ctx, 2, rd32(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgClasses) >> 16);
    DEDARA_CALL(0x8002E362, 0x800375F0, audio_heap_alloc);
    init_heap_taken(rdram, ctx, "class volume table");
    wr32(rdram, kClassVolumeTablePtr, u32(ctx->v0));
    {
        const uint32_t classes = rd32(rdram, frame_rd(rdram, ctx, kInitConfig) + kCfgClasses) >> 16;
        for (uint32_t i = 0; i < classes; ++i) wr16(rdram, u32(ctx->v0) + 2 * i, 0x7FFF);
        // The count is stored after the table has its address and its full volumes, because a
        // nonzero count is what lets other code index the table.
        class_count.store(classes, std::memory_order_relaxed);
        const uint32_t p = player(rdram);
        wr32(rdram, p + kSpSynth, rd32(rdram, kSynthDriverPointer));
        wr32(rdram, p + kPlayerNext, 0);
        // The handler is stored as an address in RAM, not as a C++ pointer, and the player's own
        // address goes beside it as client data.
        wr32(rdram, p + kPlayerHandler, kSoundPlayerHandler);
        wr32(rdram, p + kPlayerClientData, p);
        ctx->a0 = reg(rd32(rdram, p + kSpSynth));
        ctx->a1 = reg(p);
    }
    DEDARA_CALL(0x8002E36A, 0x8003A9D0, synth_add_player);
    // A first tick is queued and then fetched straight away as the current event. The handler acts
    // on the current event before it fetches another, so one has to be in place before its first
    // call. A tick has no target, so only its type is written.
    wr16(rdram, u32(ctx->sp) + kInitEvent + kEventType, kSndevTick);
    ctx->a0 = reg(player(rdram) + kSpQueue);
    ctx->a1 = reg(u32(ctx->sp) + kInitEvent);
    ctx->a2 = reg(rd32(rdram, player(rdram) + kSpTickPeriod));
    DEDARA_CALL(0x8002E372, 0x8003A7AC, audio_event_post);
    ctx->a0 = reg(player(rdram) + kSpQueue);
    ctx->a1 = reg(player(rdram) + kSpCurrentEvent);
    DEDARA_CALL(0x8002E37A, 0x8003A8D0, event_queue_next);
    wr32(rdram, player(rdram) + kSpNextDelay, u32(ctx->v0));
    ctx->sp += kInitFrame;
}

// --- handler ----------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kHandlerFrame = 0x38, kHandlerEvent = 0x18, kHandlerPlayer = 0x28, kHandlerSteps = 0x2C;
}

// Acts on the event fetched last time, fetches the next, and goes on while the next one is due at
// once. v0 still holds the delay from event_queue_next on return, so the caller learns when to
// call again.
void sound_player_handler(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002E520, 0x8002E522, 0x8002E52A, 0x8002E532);
    ctx->sp -= kHandlerFrame;
    frame_wr(rdram, ctx, kHandlerPlayer, u32(ctx->a0));
    frame_wr(rdram, ctx, kHandlerSteps, 0);
    for (;;) {
        // Guards against a queue that keeps yielding events with delay 0, which would otherwise
        // keep the loop from ending.
        frame_wr(rdram, ctx, kHandlerSteps, frame_rd(rdram, ctx, kHandlerSteps) + 1);
        if (frame_rd(rdram, ctx, kHandlerSteps) > kSoundWalkLimit) {
            sound_fatal("sound_player_handler", __LINE__,
                        "sound: more events fall due at one moment than the event queue can hold (the queue is broken)");
        }
        // The tick posts itself again and does nothing else, so the queue holds an event even when
        // no sound plays. It must not reach the event routine, which would take its unset target
        // for an object.
        if (rd16s(rdram, frame_rd(rdram, ctx, kHandlerPlayer) + kSpCurrentEvent + kEventType) == kSndevTick) {
            wr16(rdram, u32(ctx->sp) + kHandlerEvent + kEventType, kSndevTick);
            ctx->a0 = reg(frame_rd(rdram, ctx, kHandlerPlayer) + kSpQueue);
            ctx->a1 = reg(u32(ctx->sp) + kHandlerEvent);
            ctx->a2 = reg(rd32(rdram, frame_rd(rdram, ctx, kHandlerPlayer) + kSpTickPeriod));
            DEDARA_CALL(0x8002E522, 0x8003A7AC, audio_event_post);
        } else {
            ctx->a0 = reg(frame_rd(rdram, ctx, kHandlerPlayer));
            ctx->a1 = reg(frame_rd(rdram, ctx, kHandlerPlayer) + kSpCurrentEvent);
            DEDARA_CALL(0x8002E52A, 0x8002E5C4, sound_event_handle);
        }
        ctx->a0 = reg(frame_rd(rdram, ctx, kHandlerPlayer) + kSpQueue);
        ctx->a1 = reg(frame_rd(rdram, ctx, kHandlerPlayer) + kSpCurrentEvent);
        DEDARA_CALL(0x8002E532, 0x8003A8D0, event_queue_next);
        // The delay is recorded on every pass, but only the nonzero one that ends the loop moves
        // the player's clock on.
        wr32(rdram, frame_rd(rdram, ctx, kHandlerPlayer) + kSpNextDelay, u32(ctx->v0));
        if (u32(ctx->v0) != 0) break;
    }
    {
        const uint32_t p = frame_rd(rdram, ctx, kHandlerPlayer);
        wr32(rdram, p + kSpPlayerTime, rd32(rdram, p + kSpPlayerTime) + u32(ctx->v0));
    }
    ctx->sp += kHandlerFrame;
}

// --- event routine ----------------------------------------------------------------------------------
//
// Registers across the whole routine: s0 the player, s1 the event record of the current
// pass, s2 its target object, s3 the object after it (read before the case runs), s4 the
// target's descriptor. The frame holds the record used by the later passes of a chain,
// the record of events posted here, the voice configuration and the pass count.

namespace {

// kEvCounts is a scratch word with several uses: list counts, the voice-limit flag, a ramp time
// and the object whose voice is taken. Check what it holds at a given point before reusing it.
// kEvPost and kEvChain are separate records, so posting an event leaves the chained one intact.
constexpr uint32_t kEvFrame = 0x70, kEvPost = 0x18, kEvChain = 0x28, kEvConfig = 0x38, kEvCounts = 0x40,
                   kEvPasses = 0x44, kEvSaved = 0x48;

uint32_t key_of(const uint8_t* rdram, uint32_t desc) { return rd32(rdram, desc + kDescKeyMap); }
uint32_t env_of(const uint8_t* rdram, uint32_t desc) { return rd32(rdram, desc + kDescEnvelope); }

// The voice level of an envelope volume byte for object `o`.
int32_t level(const uint8_t* rdram, uint32_t o, uint32_t desc, uint32_t v) {
    // Scales the sample, object and envelope volumes together, then applies the class volume. With
    // 127, 32767 and 127 the product divided by 16129 is 32767; a full class volume keeps that and
    // the result is 32766. A class volume of 16384 gives 16383. Zero or negative results become 0.
    const uint32_t cls = rd8(rdram, key_of(rdram, desc) + kKeyClass) & 0x3Fu;
    const int32_t cv = cls < sound_class_count() ? rd16s(rdram, rd32(rdram, kClassVolumeTablePtr) + 2 * cls) : 0x7FFF;
    const int64_t prod = static_cast<int64_t>(rd8(rdram, desc + kDescSampleVolume)) * rd16s(rdram, o + kSoVolume) *
                         static_cast<int64_t>(v);
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(prod)) / 16129;
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(cv) * x)) / 32767;
    return y > 0 ? y - 1 : 0;
}

// Shortens an envelope time by the playback ratio: 100000 microseconds at pitch 2.0 and base ratio
// 1.0 become 50000. The two divisions are done one after the other and callers pass the ratios in
// different orders, which can affect rounding, so keep each call's order.
int32_t ramp(int32_t time, float first, float second) {
    return dedara::trunc_w_s(static_cast<float>(time) / first / second);
}

uint32_t pan_value(const uint8_t* rdram, uint32_t o, uint32_t desc) {
    // Both pans are centred on 64, so one 64 is taken off the sum. 64 and 64 give 64, 20 and 30
    // give -14 and so 0, 100 and 100 give 136 and so 127.
    const int32_t p = static_cast<int32_t>(rd8(rdram, o + kSoPan)) + static_cast<int32_t>(rd8(rdram, desc + kDescSamplePan)) - 64;
    return p <= 0 ? 0u : p >= 127 ? 127u : static_cast<uint32_t>(p);
}

uint32_t send_value(const uint8_t* rdram, uint32_t o, uint32_t desc) {
    // The key map's low four flag bits and the object's own send are added in steps of 8: 5 + 3
    // gives 64 and 15 gives 120. From 16 up the result is held at 127.
    const uint32_t s = (rd8(rdram, key_of(rdram, desc) + kKeyFlags) & 0x0Fu) + rd8(rdram, o + kSoFxSend);
    return s < 16 ? s * 8 : 127u;
}

uint32_t pitch_bits(const uint8_t* rdram, uint32_t o) {
    // The ratio goes to the synthesizer in an integer register, so its bit pattern is returned
    // rather than a converted number.
    const float f = rdf(rdram, o + kSoPitch) * rdf(rdram, o + kSoBaseRatio);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Arguments of a synthesizer call on the target's voice.
void voice_args(uint8_t* rdram, DedaraContext* ctx, uint32_t a2, uint32_t a3 = 0) {
    // Needs s0 and s2 to be set. The voice is part of the object, so its address is an offset from
    // s2.
    ctx->a0 = reg(rd32(rdram, u32(ctx->s0) + kSpSynth));
    ctx->a1 = reg(u32(ctx->s2) + kSoVoice);
    ctx->a2 = reg(a2);
    ctx->a3 = reg(a3);
}

// Arguments of `audio_event_post` for {type, target, value} after `delay`.
void post_args(uint8_t* rdram, DedaraContext* ctx, uint32_t type, uint32_t target, uint32_t value, uint32_t delay) {
    // Works from the player in s0, and uses a record apart from the one s1 points to, so the event
    // being handled is still whole afterwards.
    const uint32_t ev = u32(ctx->sp) + kEvPost;
    wr16(rdram, ev + kEventType, type);
    wr32(rdram, ev + kEvTarget, target);
    wr32(rdram, ev + kEvValue, value);
    ctx->a0 = reg(u32(ctx->s0) + kSpQueue);
    ctx->a1 = reg(ev);
    ctx->a2 = reg(delay);
}

// Posts the current event record again, unchanged.
void repost_args(uint8_t* rdram, DedaraContext* ctx, uint32_t delay) {
    // Sending the same record keeps the target, so a play event that found no voice comes back for
    // the same object.
    ctx->a0 = reg(u32(ctx->s0) + kSpQueue);
    ctx->a1 = ctx->s1;
    ctx->a2 = reg(delay);
}

// Read through s1 at each use, so a case that rewrites the type in the record changes what the
// chain rule sees.
int32_t event_type(const uint8_t* rdram, const DedaraContext* ctx) { return rd16s(rdram, u32(ctx->s1) + kEventType); }
uint32_t obj_flags(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->s2) + kSoFlags); }
uint32_t obj_state(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->s2) + kSoState); }

// The oldest object that holds a voice, is neither sustained nor follow-on pending and is
// not already giving its voice up; 0 when there is none.
uint32_t steal_candidate(const uint8_t* rdram) {
    uint32_t steps = 0;
    // New objects enter the list at the head, so the walk from the tail meets the oldest first.
    for (uint32_t v = rd32(rdram, kSoundInUseTail); v != 0; v = rd32(rdram, v + kSoPrev)) {
        if (++steps > kSoundWalkLimit) {
            sound_fatal("sound_event_handle", __LINE__,
                        "sound: the in-use sound list does not end within 4096 objects (the list is broken)");
        }
        // Masking three flags and comparing with one tests them together: voiced must be set and
        // the other two clear. The state test keeps one voice from being taken twice.
        if ((rd8(rdram, v + kSoFlags) & 0x16u) == kSndflVoiced && rd8(rdram, v + kSoState) != kSndstStolen) return v;
    }
    return 0;
}

// One body serves the routine's own entry and its registered inner entries; `start` tells which.
// An inner entry expects the frame to be in place, and those that go straight to a case also
// expect s0 to s4 to be loaded. Every path leaves through `done`, which restores the registers and
// drops the frame.
void event_body(uint8_t* rdram, DedaraContext* ctx, uint32_t start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x8002E5C4, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
        0x8002E60C, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
        0x8002E6F4, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
        0x8002EAC0, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
        0x8002EBB8, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
        0x8002EC2C, 0x8002E676, 0x8002E67E, 0,
        0x8002ED0C, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
        0x8002F064, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6, 0x8002E5EE, 0x8002E5F6, 0x8002E5FE,
        0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E, 0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646,
        0x8002E64E, 0x8002E656, 0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
        0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6, 0x8002E6CE, 0x8002E6D6,
        0,
    };
    // The table holds one group for each entry: its address, the call sites it can reach, and a
    // closing 0. The pitch group has just two sites, because that case ends without the chain
    // rule. A call added to a case has to appear here and in the groups of the entries that can
    // reach it.
    DEDARA_PROLOGUE_SHARED(start, kEntrySites, 0x8002E5C6, 0x8002E5CE, 0x8002E5D6, 0x8002E5DE, 0x8002E5E6,
                           0x8002E5EE, 0x8002E5F6, 0x8002E5FE, 0x8002E606, 0x8002E60E, 0x8002E616, 0x8002E61E,
                           0x8002E626, 0x8002E62E, 0x8002E636, 0x8002E63E, 0x8002E646, 0x8002E64E, 0x8002E656,
                           0x8002E65E, 0x8002E666, 0x8002E66E, 0x8002E676, 0x8002E67E, 0x8002E686, 0x8002E68E,
                           0x8002E696, 0x8002E69E, 0x8002E6A6, 0x8002E6AE, 0x8002E6B6, 0x8002E6BE, 0x8002E6C6,
                           0x8002E6CE, 0x8002E6D6);
    // Only this entry makes the frame and saves s0 to s4. Doing so for an inner entry would leave
    // sp wrong after the single release at the end.
    if (start == 0x8002E5C4u) {  // the routine's own entry
        ctx->sp -= kEvFrame;
        frame_wr(rdram, ctx, kEvSaved + 0, u32(ctx->s0));
        frame_wr(rdram, ctx, kEvSaved + 4, u32(ctx->s1));
        frame_wr(rdram, ctx, kEvSaved + 8, u32(ctx->s2));
        frame_wr(rdram, ctx, kEvSaved + 12, u32(ctx->s3));
        frame_wr(rdram, ctx, kEvSaved + 16, u32(ctx->s4));
        frame_wr(rdram, ctx, kEvPasses, 0);
        ctx->s0 = ctx->a0;
        ctx->s1 = ctx->a1;
    }
    switch (start) {  // the registered entries of the case labels
        case 0x8002E6F4u: goto case_play;
        case 0x8002EAC0u: goto case_stop;
        case 0x8002EBB8u: goto case_pan;
        case 0x8002EC2Cu: goto case_pitch;
        case 0x8002ED0Cu: goto case_volume;
        case 0x8002F064u: goto chain_rule;
        // Both the routine's own entry and 0x8002E60C go on to the loop head.
        default: break;
    }

loop_head:
    // One pass handles one object of the chain, so a looped list shows up as too many passes.
    frame_wr(rdram, ctx, kEvPasses, frame_rd(rdram, ctx, kEvPasses) + 1);
    if (frame_rd(rdram, ctx, kEvPasses) > kSoundWalkLimit) {
        sound_fatal("sound_event_handle", __LINE__,
                    "sound: a chained event passes more than 4096 objects (the in-use sound list is broken)");
    }
    ctx->s2 = reg(rd32(rdram, u32(ctx->s1) + kEvTarget));
    ctx->s4 = reg(rd32(rdram, u32(ctx->s2) + kSoDesc));
    // The next object is read now because the case may release the target, and its next link would
    // then lead into the free list.
    ctx->s3 = reg(rd32(rdram, u32(ctx->s2) + kSoNext));
    // An object without a descriptor has nothing to act on. The counts are written to the frame
    // and not read again, and the event ends here.
    if (u32(ctx->s4) == 0) {
        ctx->a0 = reg(u32(ctx->sp) + kEvCounts);
        ctx->a1 = reg(u32(ctx->sp) + kEvCounts + 2);
        DEDARA_CALL(0x8002E5C6, 0x8002F27C, sound_list_counts);
        goto done;
    }
    switch (event_type(rdram, ctx)) {
        case kSndevPlay: goto case_play;
        case kSndevStop:
        case kSndevStopChain:
        case kSndevStopSustained: goto case_stop;
        case kSndevPan: goto case_pan;
        case kSndevVolume: goto case_volume;
        case kSndevPitch: goto case_pitch;
        case kSndevDecay: goto case_decay;
        case kSndevEnd: goto case_end;
        case kSndevFxSend: goto case_fx_send;
        case kSndevFollowOn: goto case_follow_on;
        case kSndevVolumeRefresh: goto case_volume_refresh;
        // A type without a case changes nothing on the target but can still pass along the chain.
        default: goto chain_rule;
    }

case_play:
    // Only an object that has not started can be played; a play event for any other state is
    // dropped.
    if (obj_state(rdram, ctx) != kSndstWaiting && obj_state(rdram, ctx) != kSndstNew) goto done;
    // The voice configuration {priority, 0, 0}; the word after it says whether the limit
    // of voiced objects was reached.
    wr16(rdram, u32(ctx->sp) + kEvConfig, rd8(rdram, u32(ctx->s2) + kSoPriority));
    wr16(rdram, u32(ctx->sp) + kEvConfig + 2, 0);
    wr8(rdram, u32(ctx->sp) + kEvConfig + 4, 0);
    frame_wr(rdram, ctx, kEvCounts,
             rd16s(rdram, kSoundVoicedCount) >= rd32s(rdram, u32(ctx->s0) + kSpVoicedLimit) ? 1u : 0u);
    // Stands for a failed allocation, so that skipping the call below takes the same path as a
    // call that finds no voice.
    ctx->v0 = 0;
    // At the limit of voiced objects only one with a follow-on still asks for a voice.
    if (frame_rd(rdram, ctx, kEvCounts) == 0 || (obj_flags(rdram, ctx) & kSndflFollowOn) != 0) {
        voice_args(rdram, ctx, u32(ctx->sp) + kEvConfig);
        DEDARA_CALL(0x8002E5CE, 0x8003AB08, synth_alloc_voice);
    }
    if (u32(ctx->v0) != 0) {
        // The flag tells the release that there is a voice to stop and free and a count to lower,
        // so it and the increment below belong together.
        wr8(rdram, u32(ctx->s2) + kSoFlags, obj_flags(rdram, ctx) | kSndflVoiced);
        voice_args(rdram, ctx, rd32(rdram, u32(ctx->s4) + kDescWaveTable));
        DEDARA_CALL(0x8002E5D6, 0x8003ACF0, synth_start_voice);
        wr8(rdram, u32(ctx->s2) + kSoState, kSndstPlaying);
        wr16(rdram, kSoundVoicedCount, rd16s(rdram, kSoundVoicedCount) + 1);
        // The voice is first set to 0 at once, so the ramp that follows rises from silence to the
        // attack level.
        voice_args(rdram, ctx, 0, 0);
        DEDARA_CALL(0x8002E5DE, 0x8003AC50, synth_set_volume);
        {
            const uint32_t o = u32(ctx->s2), d = u32(ctx->s4);
            const int32_t t = ramp(rd32s(rdram, env_of(rdram, d) + kEnvAttackTime), rdf(rdram, o + kSoPitch),
                                   rdf(rdram, o + kSoBaseRatio));
            // The attack time is kept in the frame, since the decay event posted after the
            // remaining voice calls has to fall due when this ramp ends.
            frame_wr(rdram, ctx, kEvCounts, static_cast<uint32_t>(t));
            voice_args(rdram, ctx, static_cast<uint32_t>(level(rdram, o, d, rd8(rdram, env_of(rdram, d) + kEnvAttackVolume))),
                       static_cast<uint32_t>(t));
        }
        DEDARA_CALL(0x8002E5E6, 0x8003AC50, synth_set_volume);
        voice_args(rdram, ctx, pan_value(rdram, u32(ctx->s2), u32(ctx->s4)));
        DEDARA_CALL(0x8002E5EE, 0x8003AD80, synth_set_pan);
        voice_args(rdram, ctx, pitch_bits(rdram, u32(ctx->s2)));
        DEDARA_CALL(0x8002E5F6, 0x8003AE10, synth_set_pitch);
        voice_args(rdram, ctx, send_value(rdram, u32(ctx->s2), u32(ctx->s4)));
        DEDARA_CALL(0x8002E5FE, 0x8003AEA0, synth_set_fx_mix);
        post_args(rdram, ctx, kSndevDecay, u32(ctx->s2), 0, frame_rd(rdram, ctx, kEvCounts));
        DEDARA_CALL(0x8002E606, 0x8003A7AC, audio_event_post);
        goto chain_rule;
    }
    // Sustained and follow-on objects go on trying without limit. Others start with 2 retries: two
    // failures each post the event again a tick later, and the third goes on to the code below.
    if ((obj_flags(rdram, ctx) & (kSndflSustained | kSndflFollowOn)) != 0 ||
        rd32s(rdram, u32(ctx->s2) + kSoRetries) >= 1) {
        wr8(rdram, u32(ctx->s2) + kSoState, kSndstWaiting);
        wr32(rdram, u32(ctx->s2) + kSoRetries, rd32(rdram, u32(ctx->s2) + kSoRetries) - 1);
        repost_args(rdram, ctx, kTickUsec);
        DEDARA_CALL(0x8002E60E, 0x8003A7AC, audio_event_post);
        goto done;
    }
    // Taking a voice is tried only when the limit of voiced objects stood in the way. If the
    // synthesizer itself had no voice to give, the new sound is dropped.
    if (frame_rd(rdram, ctx, kEvCounts) != 0) {
        frame_wr(rdram, ctx, kEvCounts, steal_candidate(rdram));
        if (frame_rd(rdram, ctx, kEvCounts) != 0) {
            // Marks the older object so that the next search passes over it during its short fade.
            wr8(rdram, frame_rd(rdram, ctx, kEvCounts) + kSoState, kSndstStolen);
            // The older sound fades to 0 over 1000 microseconds and its end event is due at that
            // same moment. The new sound's play event follows at 1001, when the release has
            // already lowered the voiced count.
            post_args(rdram, ctx, kSndevEnd, frame_rd(rdram, ctx, kEvCounts), 0, 1000);
            DEDARA_CALL(0x8002E616, 0x8003A7AC, audio_event_post);
            ctx->a0 = reg(rd32(rdram, u32(ctx->s0) + kSpSynth));
            ctx->a1 = reg(frame_rd(rdram, ctx, kEvCounts) + kSoVoice);
            ctx->a2 = 0;
            ctx->a3 = 1000;
            DEDARA_CALL(0x8002E61E, 0x8003AC50, synth_set_volume);
            // A fresh set of retries, since the voice may still be lost to another sound before
            // the event comes back.
            wr32(rdram, u32(ctx->s2) + kSoRetries, 2);
            repost_args(rdram, ctx, 1001);
            DEDARA_CALL(0x8002E626, 0x8003A7AC, audio_event_post);
            goto done;
        }
        // Every voiced object is sustained, held by a follow-on or already fading, so the new
        // sound gives way.
        ctx->a0 = ctx->s2;
        DEDARA_CALL(0x8002E62E, 0x8002F0D4, sound_object_release);
        goto done;
    }
    ctx->a0 = ctx->s2;
    DEDARA_CALL(0x8002E636, 0x8002F0D4, sound_object_release);
    goto done;

case_stop:
    // A stop meant for sustained objects passes over the others but still travels along the chain.
    if (event_type(rdram, ctx) == kSndevStopSustained && (obj_flags(rdram, ctx) & kSndflSustained) == 0) goto stop_tail;
    if (obj_state(rdram, ctx) == kSndstPlaying) {
        // A decay event still in the queue would raise the volume again during the fade and post a
        // second stop, so it is removed first.
        ctx->a0 = reg(u32(ctx->s0) + kSpQueue);
        ctx->a1 = ctx->s2;
        ctx->a2 = kSndevDecay;
        DEDARA_CALL(0x8002E63E, 0x8002F1BC, event_queue_flush_target);
        {
            const uint32_t o = u32(ctx->s2);
            const int32_t t = ramp(rd32s(rdram, env_of(rdram, u32(ctx->s4)) + kEnvReleaseTime),
                                   rdf(rdram, o + kSoBaseRatio), rdf(rdram, o + kSoPitch));
            frame_wr(rdram, ctx, kEvCounts, static_cast<uint32_t>(t));
            voice_args(rdram, ctx, 0, static_cast<uint32_t>(t));
        }
        DEDARA_CALL(0x8002E646, 0x8003AC50, synth_set_volume);
        // With a release time the object stays until its end event, in a state that later stops
        // ignore. With a time of 0 there is nothing to wait for and it is released at once.
        if (frame_rd(rdram, ctx, kEvCounts) != 0) {
            post_args(rdram, ctx, kSndevEnd, u32(ctx->s2), 0, frame_rd(rdram, ctx, kEvCounts));
            DEDARA_CALL(0x8002E64E, 0x8003A7AC, audio_event_post);
            wr8(rdram, u32(ctx->s2) + kSoState, kSndstReleasing);
        } else {
            ctx->a0 = ctx->s2;
            DEDARA_CALL(0x8002E656, 0x8002F0D4, sound_object_release);
        }
    } else if (obj_state(rdram, ctx) == kSndstWaiting || obj_state(rdram, ctx) == kSndstNew) {
        // The object has no voice to fade yet. Releasing it also removes its queued play event, so
        // it will not start later. Objects already releasing or giving their voice up match
        // neither branch, because their end event is on its way.
        ctx->a0 = ctx->s2;
        DEDARA_CALL(0x8002E65E, 0x8002F0D4, sound_object_release);
    }
stop_tail:
    // From here on the stop applies to sustained objects only. An object that reaches its natural
    // end sends this type, and the rest of the chain may still have sound to finish, while a
    // sustained link would otherwise hold on. A whole-chain stop keeps its type.
    if (event_type(rdram, ctx) == kSndevStop) wr16(rdram, u32(ctx->s1) + kEventType, kSndevStopSustained);
    goto chain_rule;

case_pan:
    // The value is stored in any state, so an object that has not started yet takes it up when its
    // play event is handled. Only a playing voice is changed at once.
    wr8(rdram, u32(ctx->s2) + kSoPan, rd32(rdram, u32(ctx->s1) + kEvValue) & 0xFFu);
    if (obj_state(rdram, ctx) == kSndstPlaying) {
        voice_args(rdram, ctx, pan_value(rdram, u32(ctx->s2), u32(ctx->s4)));
        DEDARA_CALL(0x8002E666, 0x8003AD80, synth_set_pan);
    }
    goto chain_rule;

case_volume:
    // A playing voice moves to the new volume over 1000 microseconds. The target is the decay
    // level of the envelope, even if the attack is still running.
    wr16(rdram, u32(ctx->s2) + kSoVolume, rd32(rdram, u32(ctx->s1) + kEvValue) & 0xFFFFu);
    if (obj_state(rdram, ctx) == kSndstPlaying) {
        voice_args(rdram, ctx,
                   static_cast<uint32_t>(level(rdram, u32(ctx->s2), u32(ctx->s4),
                                               rd8(rdram, env_of(rdram, u32(ctx->s4)) + kEnvDecayVolume))),
                   1000);
        DEDARA_CALL(0x8002E66E, 0x8003AC50, synth_set_volume);
    }
    goto chain_rule;

case_pitch:
    // The value holds the bits of a float, so it is copied as a word without conversion.
    wr32(rdram, u32(ctx->s2) + kSoPitch, rd32(rdram, u32(ctx->s1) + kEvValue));
    if (obj_state(rdram, ctx) == kSndstPlaying) {
        voice_args(rdram, ctx, pitch_bits(rdram, u32(ctx->s2)));
        DEDARA_CALL(0x8002E676, 0x8003AE10, synth_set_pitch);
        // Each handled step asks for the next one. The sweep ends when the object leaves the
        // playing state, because the check above then fails.
        if (obj_flags(rdram, ctx) & kSndflPitchSweep) {
            ctx->a0 = ctx->s2;
            DEDARA_CALL(0x8002E67E, 0x8002F150, sound_pitch_sweep_step);
        }
    }
    // Pitch does not travel along the chain; each object changes only through events addressed to
    // it.
    goto done;

case_decay:
    // A sustained object has no decay: it stays at the attack level until a stop arrives. This
    // return also comes before the sweep below is started.
    if (obj_flags(rdram, ctx) & kSndflSustained) goto done;
    {
        const uint32_t o = u32(ctx->s2), d = u32(ctx->s4);
        // The ramp to the decay level takes the decay time scaled by the pitch. The stop posted
        // for the end of it starts the release, so an unsustained sound runs through its envelope
        // without outside help.
        const int32_t t = ramp(rd32s(rdram, env_of(rdram, d) + kEnvDecayTime), rdf(rdram, o + kSoBaseRatio),
                               rdf(rdram, o + kSoPitch));
        frame_wr(rdram, ctx, kEvCounts, static_cast<uint32_t>(t));
        voice_args(rdram, ctx, static_cast<uint32_t>(level(rdram, o, d, rd8(rdram, env_of(rdram, d) + kEnvDecayVolume))),
                   static_cast<uint32_t>(t));
    }
    DEDARA_CALL(0x8002E686, 0x8003AC50, synth_set_volume);
    post_args(rdram, ctx, kSndevStop, u32(ctx->s2), 0, frame_rd(rdram, ctx, kEvCounts));
    DEDARA_CALL(0x8002E68E, 0x8003A7AC, audio_event_post);
    // The first sweep step is taken here, after the attack; the pitch case carries it on.
    if (obj_flags(rdram, ctx) & kSndflPitchSweep) {
        ctx->a0 = ctx->s2;
        DEDARA_CALL(0x8002E696, 0x8002F150, sound_pitch_sweep_step);
    }
    goto done;

case_end:
    // The fade has run its course, so voice, object and leftover events all go together.
    ctx->a0 = ctx->s2;
    DEDARA_CALL(0x8002E69E, 0x8002F0D4, sound_object_release);
    goto done;

case_fx_send:
    wr8(rdram, u32(ctx->s2) + kSoFxSend, rd32(rdram, u32(ctx->s1) + kEvValue) & 0xFFu);
    if (obj_state(rdram, ctx) == kSndstPlaying) {
        voice_args(rdram, ctx, send_value(rdram, u32(ctx->s2), u32(ctx->s4)));
        DEDARA_CALL(0x8002E6A6, 0x8003AEA0, synth_set_fx_mix);
    }
    goto chain_rule;

case_follow_on:
    // Stopping the sound clears the flag, so a follow-on event that was already queued ends here
    // without effect.
    if ((obj_flags(rdram, ctx) & kSndflFollowOn) == 0) goto done;
    // The event carries the bank in its extra word and the number in its value. Passing the old
    // object's handle address makes the caller's handle move to the new chain.
    ctx->a0 = reg(rd32(rdram, u32(ctx->s1) + kEvExtra));
    ctx->a1 = static_cast<int16_t>(rd32(rdram, u32(ctx->s1) + kEvValue) & 0xFFFFu);
    ctx->a2 = reg(rd32(rdram, u32(ctx->s2) + kSoHandlePtr));
    DEDARA_CALL(0x8002E6AE, 0x8002F594, sound_play);
    // The new chain head waits in s3: this pass does not go on along the chain.
    ctx->s3 = ctx->v0;
    ctx->a0 = ctx->s3;
    // The current volume, pan, effects send and pitch are carried over to the new sound. These
    // events have no delay while its play events have at least 1, so the settings are in place
    // before a voice starts. If no object could be made, s3 is 0 and the posts do nothing.
    ctx->a1 = kSndevVolume;
    ctx->a2 = rd16s(rdram, u32(ctx->s2) + kSoVolume);
    DEDARA_CALL(0x8002E6B6, 0x8002F8FC, sound_event_post);
    ctx->a0 = ctx->s3;
    ctx->a1 = kSndevPan;
    ctx->a2 = reg(rd8(rdram, u32(ctx->s2) + kSoPan));
    DEDARA_CALL(0x8002E6BE, 0x8002F8FC, sound_event_post);
    ctx->a0 = ctx->s3;
    ctx->a1 = kSndevFxSend;
    ctx->a2 = reg(rd8(rdram, u32(ctx->s2) + kSoFxSend));
    DEDARA_CALL(0x8002E6C6, 0x8002F8FC, sound_event_post);
    ctx->a0 = ctx->s3;
    ctx->a1 = kSndevPitch;
    ctx->a2 = reg(rd32(rdram, u32(ctx->s2) + kSoPitch));
    DEDARA_CALL(0x8002E6CE, 0x8002F8FC, sound_event_post);
    goto done;

case_volume_refresh:
    // Nothing is stored: the level is worked out anew because the class volume in the table has
    // changed. The ramp uses the scaled release time, not the 1000 microseconds of a volume event.
    if (obj_state(rdram, ctx) == kSndstPlaying) {
        {
            const uint32_t o = u32(ctx->s2), d = u32(ctx->s4);
            voice_args(rdram, ctx, static_cast<uint32_t>(level(rdram, o, d, rd8(rdram, env_of(rdram, d) + kEnvDecayVolume))),
                       static_cast<uint32_t>(ramp(rd32s(rdram, env_of(rdram, d) + kEnvReleaseTime),
                                                  rdf(rdram, o + kSoBaseRatio), rdf(rdram, o + kSoPitch))));
        }
        DEDARA_CALL(0x8002E6D6, 0x8003AC50, synth_set_volume);
    }
    goto chain_rule;

chain_rule:
    // The event goes on if its type allows it and the next object belongs to the same sound. A
    // chain made in the order A, B, C stands in the list as C, B, A, so an event for C reaches B
    // and then A. It stops at the following object if that carries the chain-head flag of an older
    // sound.
    if ((event_type(rdram, ctx) & kChainMask) == 0 && u32(ctx->s3) != 0 &&
        (rd8(rdram, u32(ctx->s3) + kSoFlags) & kSndflChainHead) == 0) {
        // Later passes work on a copy in the frame, so the player's own record keeps its target.
        // From the second pass on, source and copy are the same record, and only the target
        // changes. The extra word is not carried along.
        const uint32_t copy = u32(ctx->sp) + kEvChain;
        wr16(rdram, copy + kEventType, static_cast<uint32_t>(event_type(rdram, ctx)));
        wr32(rdram, copy + kEvValue, rd32(rdram, u32(ctx->s1) + kEvValue));
        wr32(rdram, copy + kEvTarget, u32(ctx->s3));
        ctx->s1 = reg(copy);
        goto loop_head;
    }

done:
    // Reached from every case, also when objects were released on the way, so nothing here may use
    // s2 to s4 as objects.
    ctx->s0 = reg(frame_rd(rdram, ctx, kEvSaved + 0));
    ctx->s1 = reg(frame_rd(rdram, ctx, kEvSaved + 4));
    ctx->s2 = reg(frame_rd(rdram, ctx, kEvSaved + 8));
    ctx->s3 = reg(frame_rd(rdram, ctx, kEvSaved + 12));
    ctx->s4 = reg(frame_rd(rdram, ctx, kEvSaved + 16));
    ctx->sp += kEvFrame;
}

}  // namespace

void sound_event_handle(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002E5C4); }
// An inner entry: the frame and s0 to s4 must be those of a call already begun at 0x8002E5C4.
// Called like an ordinary function it would restore registers from a frame that was never written.
void sound_event_handle_8002E60C(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002E60C); }
void sound_event_handle_8002E6F4(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002E6F4); }
void sound_event_handle_8002EAC0(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002EAC0); }
void sound_event_handle_8002EBB8(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002EBB8); }
void sound_event_handle_8002EC2C(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002EC2C); }
void sound_event_handle_8002ED0C(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002ED0C); }
void sound_event_handle_8002F064(uint8_t* rdram, DedaraContext* ctx) { event_body(rdram, ctx, 0x8002F064); }

DEDARA_REGISTER(kSectionResident, 0x8002E340, dedara::kSizeToNext, sound_player_init);
DEDARA_REGISTER(kSectionResident, 0x8002E520, dedara::kSizeToNext, sound_player_handler);
DEDARA_REGISTER(kSectionResident, 0x8002E5C4, dedara::kSizeToNext, sound_event_handle);
// Addresses inside the event routine are registered beside its start. Each must match an entry in
// the switch of event_body or fall through to its loop head, and needs a group in the table of
// call sites.
DEDARA_REGISTER(kSectionResident, 0x8002E60C, dedara::kSizeToNext, sound_event_handle_8002E60C);
DEDARA_REGISTER(kSectionResident, 0x8002E6F4, dedara::kSizeToNext, sound_event_handle_8002E6F4);
DEDARA_REGISTER(kSectionResident, 0x8002EAC0, dedara::kSizeToNext, sound_event_handle_8002EAC0);
DEDARA_REGISTER(kSectionResident, 0x8002EBB8, dedara::kSizeToNext, sound_event_handle_8002EBB8);
DEDARA_REGISTER(kSectionResident, 0x8002EC2C, dedara::kSizeToNext, sound_event_handle_8002EC2C);
DEDARA_REGISTER(kSectionResident, 0x8002ED0C, dedara::kSizeToNext, sound_event_handle_8002ED0C);
DEDARA_REGISTER(kSectionResident, 0x8002F064, dedara::kSizeToNext, sound_event_handle_8002F064);

}  // namespace bmk::translated
