// The compact sequence player: its construction, the control requests posted on its own
// event queue, and its event handler, which the synthesizer calls whenever the player's
// next event falls due. The handler steps through the sequence, ends notes and moves their
// envelopes, runs the oscillators, carries out volume, priority, sequence, bank, play,
// stopping and stop requests, and keeps a tick event queued so that it runs at least
// every `tick_event_usec` microseconds.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "audio_kit.h"
#include "translated/audio/sequence.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

// The handler and the player's requests never reach a blocking call, so no saved call
// chain passes through them and the resume jumps of their prologues are never taken: the
// host values they carry across calls are always set on the paths that run.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// Names the point where the handler's shared body begins. Top builds the frame and dispatches on
// the pending event; the other values jump straight to the label of the same meaning and depend on
// a frame that already exists.
enum class Start {
    Top, Loop, SeqStep, SeqMidi, SeqTempo, SeqEnd, SeqOther, Tick, NoteEnd, Envelope, Tremolo, Vibrato,
    Midi, TempoMeta, Volume, Play, Stop, Stopping, Priority, SetSequence, SetBank, Fetch
};

// The handler's frame.
constexpr uint32_t kFrame = 0x90;
// Offsets from the stack pointer within the handler's frame. The sequence buffer takes the 16
// bytes from 0x28 up to the post buffer at 0x38, so an event read from the sequence and an event
// being built for the queue never overlap.
constexpr uint32_t kNextEventSlot = 0x18, kSavedS2 = 0x1C, kSavedS5 = 0x20, kOscSlot = 0x24;
constexpr uint32_t kSeqBuffer = 0x28, kPostBuffer = 0x38, kReturn = 0x60, kCalleeSaved = 0x64;
// r16-r23 and r30: the handler and the routines it calls change them; the caller keeps its own.
constexpr int kSavedRegs[] = {16, 17, 18, 19, 20, 21, 22, 23, 30};
// With nine saved registers the area ends at 0x64 + 36 = 0x88, which leaves 8 bytes of the 0x90
// frame. Another saved register or a moved slot has to keep this true, or the saves would run into
// the caller's frame.
static_assert(kCalleeSaved + 4 * std::size(kSavedRegs) <= kFrame);
// Fifty milliseconds: the fade given to voices that still sound when a stop is requested. The same
// value goes to the test for whether a voice needs the fade and to the release itself, so the two
// must stay in step.
constexpr int32_t kReleaseUsec = 50000;

// Leads from a synthesizer voice back to the player's own state for it. The other direction needs
// no load: the voice sits inside the state at kVsVoice, so its address is simply state plus
// offset.
uint32_t owner_of(const uint8_t* rdram, uint32_t voice) { return rd32(rdram, voice + kVoiceOwner); }

// These latches belong to the whole process, not to one player. Once any player has logged a
// message of one kind, that kind stays quiet for all the others too.
std::atomic<bool> g_event_limit_logged{false};
std::atomic<bool> g_channel_logged{false};

// The exchange sets the latch and returns its former value in one step, so if two threads arrive
// together just one of them prints.
void log_event_limit(uint32_t player) {
    if (g_event_limit_logged.exchange(true)) return;
    std::fprintf(stderr,
                 "[bmk] audio: the player at %08X has more than %u events due at once; the rest waits for its "
                 "next call\n",
                 player, kHandlerEventLimit);
}

// Shared by the vibrato and priority branches, which check their channel number before using it as
// an index. The type tells the two apart in the message, but the latch is common, so a vibrato
// report also silences a later priority report.
void log_channel_ignored(uint32_t player, int32_t type, uint32_t channel) {
    if (g_channel_logged.exchange(true)) return;
    std::fprintf(stderr, "[bmk] audio: event %d of the player at %08X names channel %u, which it lacks; ignored\n",
                 type, player, channel);
}

// An oscillator value as the tremolo byte: truncated toward zero; negative values and
// values beyond a signed word give 255.
uint32_t tremolo_value(float value) {
    // Truncating first decides the edge near zero: -0.5 becomes -0.0, which passes the range test
    // and gives 0, while -1.0 fails it and gives 255.
    const double t = std::trunc(static_cast<double>(value));
    // Written as a negated range so that a NaN, for which both comparisons are false, also yields
    // 255. Values inside the range keep just their low byte: 300.7 becomes 300 and then 44, not
    // 255.
    if (!(t >= 0.0 && t < 2147483648.0)) return 0xFFu;
    return static_cast<uint32_t>(static_cast<int32_t>(t)) & 0xFFu;
}

}  // namespace

// One body serves the normal entry and the entries in its middle. `own` is the address the call
// came in by and must match the first number of a group in the table below; `start` selects the
// label. The routine leaves the delay until the next event in v0, and both the loop and the exit
// run through `fetch`.
static void csp_handle_event_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x8003834C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003838C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800383B0, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800383EC, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x80038414, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x80038440, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003846C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003847C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003849C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800384E8, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003854C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x80038658, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800386E0, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800386FC, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003871C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x80038780, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800387A4, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x80038810, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800388AC, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800388C8, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x800388FC, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
        0x8003890C, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376, 0x8003837E, 0x80038386,
        0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE, 0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE,
        0x800383D6, 0x800383DE, 0x800383E6, 0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416,
        0x8003841E, 0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456, 0x8003845E,
        0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E, 0,
    };
    // The sites listed here are the first arguments of the DEDARA_CALL lines below, in order of
    // appearance, and the groups in the table repeat them. A call added to or removed from the
    // body has to be carried into both lists.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x8003834E, 0x80038356, 0x8003835E, 0x80038366, 0x8003836E, 0x80038376,
                           0x8003837E, 0x80038386, 0x8003838E, 0x80038396, 0x8003839E, 0x800383A6, 0x800383AE,
                           0x800383B6, 0x800383BE, 0x800383C6, 0x800383CE, 0x800383D6, 0x800383DE, 0x800383E6,
                           0x800383EE, 0x800383F6, 0x800383FE, 0x80038406, 0x8003840E, 0x80038416, 0x8003841E,
                           0x80038426, 0x8003842E, 0x80038436, 0x8003843E, 0x80038446, 0x8003844E, 0x80038456,
                           0x8003845E, 0x80038466, 0x8003846E, 0x80038476, 0x8003847E, 0x80038486, 0x8003848E);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, events, next_event, post, sequence, voice, vs, item, steps, handled, channel;
    // Signed on purpose: event types are read as signed halfwords so that the empty mark compares
    // equal to -1. The variables are declared without initial values because the jumps below may
    // not pass over an initialised declaration.
    int32_t type, kind, delay, length;
    bool reposted;
    // An entry in the middle finds the player in s2 and its event queue in s5, where the top entry
    // puts them. For Start::Top these two values are meaningless and are replaced once the frame
    // is built.
    player = u32(ctx->s2);
    events = u32(ctx->s5);
    // Counts events due at once within this one call. It restarts at zero with each call, as does
    // `reposted`, so the limit holds per call and not over the life of the player.
    handled = 0;
    reposted = false;
    // Every case but Top skips the frame setup. Such an entry needs sp to point at a frame laid
    // out as above, with the return address and saved registers filled in, because the exit reads
    // them back and adds kFrame whichever way the body was entered.
    switch (start) {
        case Start::Top: break;
        case Start::Loop: goto loop;
        case Start::SeqStep: goto seq_step;
        case Start::SeqMidi: goto seq_midi;
        case Start::SeqTempo: goto seq_tempo;
        case Start::SeqEnd: goto seq_end;
        case Start::SeqOther: goto seq_other;
        case Start::Tick: goto tick;
        case Start::NoteEnd: goto note_end;
        case Start::Envelope: goto envelope;
        case Start::Tremolo: goto tremolo;
        case Start::Vibrato: goto vibrato;
        case Start::Midi: goto midi;
        case Start::TempoMeta: goto tempo_meta;
        case Start::Volume: goto volume;
        case Start::Play: goto play;
        case Start::Stop: goto stop;
        case Start::Stopping: goto stopping;
        case Start::Priority: goto priority;
        case Start::SetSequence: goto set_sequence;
        case Start::SetBank: goto set_bank;
        case Start::Fetch: goto fetch;
    }
    // The stack pointer must move before the first frame_wr, since the slots are addressed from
    // its new value.
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kReturn, u32(ctx->ra));
    // Saved in the order of kSavedRegs, four bytes apart, so r16 goes to 0x64 and r30 to 0x84. The
    // exit walks the same array, which keeps both sides matched if the list changes.
    for (uint32_t r = 0; r < std::size(kSavedRegs); ++r) frame_wr(rdram, ctx, kCalleeSaved + 4 * r, u32(ctx->gpr[kSavedRegs[r]]));
    player = u32(ctx->a0);
    events = player + kSeqPlayerEvents;
    ctx->s2 = reg(player);
    ctx->s5 = reg(events);
    // Keeps the address of the player's pending event for the midi and tempo_meta branches, which
    // hand it on to their routines.
    frame_wr(rdram, ctx, kNextEventSlot, player + kSeqPlayerNextEvent);

loop:
    // The pending event was stored in the player by the previous fetch, usually in an earlier call
    // that returned the delay until it fell due. On the very first call it is the tick that
    // csp_init wrote there.
    next_event = player + kSeqPlayerNextEvent;
    switch (rd16s(rdram, next_event + kEventType)) {
        case kEvSeqStep: goto seq_step;
        // Both kinds go through the same message routine, but they keep separate types so that the
        // stopping branch can flush each of them from the queue.
        case kEvMidiMessage:
        case kEvNoteOff: goto midi;
        case kEvNoteEnd: goto note_end;
        case kEvEnvelope: goto envelope;
        case kEvTempoMeta: goto tempo_meta;
        case kEvTick: goto tick;
        case kEvVolume: goto volume;
        case kEvPriority: goto priority;
        case kEvSetSequence: goto set_sequence;
        case kEvSetBank: goto set_bank;
        case kEvPlay: goto play;
        case kEvStop: goto stop;
        case kEvStopping: goto stopping;
        case kEvTremolo: goto tremolo;
        case kEvVibrato: goto vibrato;
        default: goto fetch;  // 1, 3, 4, 8, 11, 18-20, the empty mark and every other value
    }

seq_step:
    // Without a sequence no further step is posted, so stepping ends here until something posts a
    // step again. The rest of the queue goes on as usual.
    sequence = rd32(rdram, player + kSeqPlayerSequence);
    if (sequence == 0) goto fetch;
    ctx->a0 = reg(sequence);
    ctx->a1 = reg(u32(ctx->sp) + kSeqBuffer);
    DEDARA_CALL(0x8003834E, 0x80038DE4, cseq_next_event);
    // The event just read decides whether stepping continues. Messages, tempo changes, track ends
    // and loop marks lead to another posted step, the end of the sequence posts a stop instead,
    // and any other kind posts nothing.
    kind = rd16s(rdram, u32(ctx->sp) + kSeqBuffer + kEventType);
    if (kind == kEvMidi) goto seq_midi;
    if (kind == kEvTempo) goto seq_tempo;
    if (kind == kEvEndOfSequence) goto seq_end;
    if (kind == kEvTrackEnd || kind == kEvLoopStart || kind == kEvLoopEnd) goto seq_other;
    goto fetch;

seq_midi:
    // s2 and s5 are put in the frame and reloaded after the call, because the message routine may
    // change them and the code after it still needs the player and its queue.
    frame_wr(rdram, ctx, kSavedS2, u32(ctx->s2));
    frame_wr(rdram, ctx, kSavedS5, u32(ctx->s5));
    // The message routine takes its event in t0 rather than in an argument register. Here that is
    // the buffer just filled from the sequence; the midi branch passes the pending event instead.
    ctx->t0 = reg(u32(ctx->sp) + kSeqBuffer);
    DEDARA_CALL(0x80038356, 0x80037B1C, csp_handle_midi_msg);
    ctx->s2 = reg(frame_rd(rdram, ctx, kSavedS2));
    ctx->s5 = reg(frame_rd(rdram, ctx, kSavedS5));
    // The next step is posted after the message has been carried out, so at most one step of the
    // sequence is waiting in the queue at a time.
    ctx->a0 = ctx->s2;
    DEDARA_CALL(0x8003835E, 0x800378A0, csp_post_next_seq_event);
    goto fetch;

seq_tempo:
    frame_wr(rdram, ctx, kSavedS2, u32(ctx->s2));
    frame_wr(rdram, ctx, kSavedS5, u32(ctx->s5));
    // The tempo routine expects the player in s7 and the event in a1, unlike the message routine,
    // which uses s2 and t0.
    ctx->s7 = ctx->s2;
    ctx->a1 = reg(u32(ctx->sp) + kSeqBuffer);
    DEDARA_CALL(0x80038366, 0x8003794C, csp_handle_tempo);
    ctx->s2 = reg(frame_rd(rdram, ctx, kSavedS2));
    ctx->s5 = reg(frame_rd(rdram, ctx, kSavedS5));
    // Posting comes after the tempo routine, so the player already holds the new tempo when the
    // delay of the following step is worked out.
    ctx->a0 = ctx->s2;
    DEDARA_CALL(0x8003836E, 0x800378A0, csp_post_next_seq_event);
    goto fetch;

seq_end:
    // The stop waits behind every event queued now; the voices end by their own note ends.
    wr32(rdram, player + kSeqPlayerState, static_cast<uint32_t>(kStateStopping));
    // The sequence buffer is free for reuse, since its event type has already been read. The
    // stopping state is set before the post because the stop branch ignores a stop event in any
    // other state.
    wr16(rdram, u32(ctx->sp) + kSeqBuffer + kEventType, kEvStop);
    ctx->a0 = reg(events);
    ctx->a1 = reg(u32(ctx->sp) + kSeqBuffer);
    // The end marker stands in the place of a delay. It asks for a position behind the queued
    // events instead of a time, so pending note ends are handled before the stop.
    ctx->a2 = kEventEndMarker;
    DEDARA_CALL(0x80038376, 0x8003A7AC, audio_event_post);
    goto fetch;

seq_other:
    // Track ends and loop marks need no action from the player itself, but the next step must
    // still be posted or the sequence would stand still.
    ctx->a0 = reg(player);
    DEDARA_CALL(0x8003837E, 0x800378A0, csp_post_next_seq_event);
    goto fetch;

tick:
    wr16(rdram, u32(ctx->sp) + kPostBuffer + kEventType, kEvTick);
    ctx->a0 = reg(events);
    ctx->a1 = reg(u32(ctx->sp) + kPostBuffer);
    // The tick does nothing except queue its successor. That keeps an event in the queue while the
    // player is idle, and it bounds the delay the handler returns, so a request posted meanwhile
    // is noticed within one tick.
    ctx->a2 = rd32s(rdram, player + kSeqPlayerTickEventUsec);
    DEDARA_CALL(0x80038386, 0x8003A7AC, audio_event_post);
    goto fetch;

// Ends one voice for good. The order matters: the synthesizer lets go of the voice first, then the
// oscillators are stopped, and voice_unmap comes last because it gives up the state the other
// steps still need.
note_end:
    voice = rd32(rdram, player + kSeqPlayerNextEvent + kEventDelta);
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(voice);
    DEDARA_CALL(0x8003838E, 0x8003AF40, synth_stop_voice);
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(voice);
    DEDARA_CALL(0x80038396, 0x8003AFC0, synth_free_voice);
    // The state is looked up after the voice has been freed in the synthesizer, so the owner field
    // has to outlive synth_free_voice.
    vs = owner_of(rdram, voice);
    // The oscillator flags are nonzero while the voice has tremolo or vibrato running. Their
    // events carry a pointer to this state, so they must be dealt with before the state is
    // unmapped and can be given to another note.
    if (rd8(rdram, vs + kVsOscFlags) != 0) {
        ctx->a0 = reg(player);
        ctx->a1 = reg(vs);
        DEDARA_CALL(0x8003839E, 0x8003E6E0, voice_stop_oscillators);
    }
    ctx->a0 = reg(player);
    ctx->a1 = reg(voice);
    DEDARA_CALL(0x800383A6, 0x8003D4B0, voice_unmap);
    goto fetch;

envelope:
    // Envelope events name the voice, not its state, and carry the length of the new segment in
    // microseconds along with the level to reach.
    voice = rd32(rdram, player + kSeqPlayerNextEvent + kEventDelta);
    vs = owner_of(rdram, voice);
    // The first envelope event moves the stage from 0 to 1; later ones leave the stage as it is.
    if (rd8(rdram, vs + kVsEnvStage) == 0) wr8(rdram, vs + kVsEnvStage, 1);
    length = rd32s(rdram, player + kSeqPlayerNextEvent + kEventWord8);
    // Stores the moment the segment ends on the player's own clock: with 2,000,000 microseconds
    // elapsed and a length of 30,000 it is 2,030,000. The sum is unsigned and wraps, as the clock
    // itself does.
    wr32(rdram, vs + kVsSegmentEnd, rd32(rdram, player + kSeqPlayerElapsedUsec) + static_cast<uint32_t>(length));
    // The target level is stored before voice_state_volume is called, so that the volume asked for
    // belongs to the new segment and not to the old one.
    wr8(rdram, vs + kVsEnvLevel, rd8(rdram, player + kSeqPlayerNextEvent + kEventDuration));
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x800383AE, 0x8003D254, voice_state_volume);
    // Reduces the result to its low 16 bits and extends the sign, as a halfword argument requires:
    // 0x7FFF stays 32767, while 0xFFFF would become -1.
    ctx->a2 = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(voice);
    // The ramp lasts the whole segment here because the segment starts now. The tremolo and volume
    // branches may come in its middle and ask voice_state_delta for the ramp length instead.
    ctx->a3 = length;
    DEDARA_CALL(0x800383B6, 0x8003AC50, synth_set_volume);
    goto fetch;

tremolo:
    // For the oscillator events this field holds the voice state itself, unlike note end and
    // envelope events, where it holds the voice.
    vs = rd32(rdram, player + kSeqPlayerNextEvent + kEventDelta);
    // The second word is the oscillator's own data, which passes unread through this branch to the
    // client's update routine. The routine writes its new value to the frame slot and returns the
    // number of microseconds until it wants to run again.
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerNextEvent + kEventWord8));
    ctx->a1 = reg(u32(ctx->sp) + kOscSlot);
    DEDARA_CALL_INDIRECT(0x800383BE, reg(rd32(rdram, player + kSeqPlayerOscUpdate)));
    delay = s32(ctx->v0);
    // The level is stored before the volume is computed, so the change is heard in this update and
    // not one update later.
    wr8(rdram, vs + kVsTremoloLevel, tremolo_value(rdf(rdram, u32(ctx->sp) + kOscSlot)));
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x800383C6, 0x8003D254, voice_state_volume);
    frame_wr(rdram, ctx, kPostBuffer + 12u, u32(ctx->v0));  // the volume, until the ramp is known
    ctx->a0 = reg(vs);
    ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
    DEDARA_CALL(0x800383CE, 0x8003D230, voice_state_delta);
    ctx->a3 = ctx->v0;
    // The volume was parked because the second call overwrites v0. Its slot lies inside the post
    // buffer, so it must be read back before the buffer is filled with the next event.
    ctx->a2 = static_cast<int16_t>(static_cast<uint16_t>(frame_rd(rdram, ctx, kPostBuffer + 12u)));
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    DEDARA_CALL(0x800383D6, 0x8003AC50, synth_set_volume);
    post = u32(ctx->sp) + kPostBuffer;
    // The oscillator keeps itself going by posting the same event again with the delay its update
    // routine chose. This branch has no end condition of its own; the repetition lasts until the
    // event is taken out of the queue.
    wr16(rdram, post + kEventType, kEvTremolo);
    wr32(rdram, post + kEventDelta, vs);
    wr32(rdram, post + kEventWord8, rd32(rdram, player + kSeqPlayerNextEvent + kEventWord8));
    ctx->a0 = reg(events);
    ctx->a1 = reg(post);
    ctx->a2 = delay;
    DEDARA_CALL(0x800383DE, 0x8003A7AC, audio_event_post);
    goto fetch;

vibrato:
    vs = rd32(rdram, player + kSeqPlayerNextEvent + kEventDelta);
    // Vibrato also needs the channel, for its pitch bend, and carries it in the duration byte.
    channel = rd8(rdram, player + kSeqPlayerNextEvent + kEventDuration);
    // Valid channels run from 0 to the count minus one. The test comes before the update routine
    // and before the index is used, and a refused event is not posted again, so this vibrato ends
    // here.
    if (channel >= rd8(rdram, player + kSeqPlayerChannelCount)) {
        log_channel_ignored(player, kEvVibrato, channel);
        goto fetch;
    }
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerNextEvent + kEventWord8));
    ctx->a1 = reg(u32(ctx->sp) + kOscSlot);
    DEDARA_CALL_INDIRECT(0x800383E6, reg(rd32(rdram, player + kSeqPlayerOscUpdate)));
    delay = s32(ctx->v0);
    wrf(rdram, vs + kVsVibratoRatio, rdf(rdram, u32(ctx->sp) + kOscSlot));
    {
        // The inner block confines these initialised constants; without it the jumps to later
        // labels would cross their declarations, which C++ forbids.
        const uint32_t chan = rd32(rdram, player + kSeqPlayerChannelStates) + kChannelStateSize * channel;
        // The three factors are ratios, so they multiply: a vibrato of 1.01, a note ratio of 2.0
        // and a bend of 0.5 give 1.01. A factor of 1.0 leaves the pitch unchanged.
        const float pitch = (rdf(rdram, vs + kVsVibratoRatio) * rdf(rdram, vs + kVsPitchRatio)) *
                            rdf(rdram, chan + kChannelPitchBend);
        // The float travels in an integer register as its bit pattern, so 1.0 is passed as
        // 0x3F800000. A numeric conversion here would pass 1 instead and ruin the pitch.
        ctx->a2 = reg(std::bit_cast<uint32_t>(pitch));
    }
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    DEDARA_CALL(0x800383EE, 0x8003AE10, synth_set_pitch);
    post = u32(ctx->sp) + kPostBuffer;
    wr16(rdram, post + kEventType, kEvVibrato);
    wr32(rdram, post + kEventDelta, vs);
    wr32(rdram, post + kEventWord8, rd32(rdram, player + kSeqPlayerNextEvent + kEventWord8));
    // The channel has to be copied along with the other fields, since the next round reads it from
    // the event again.
    wr8(rdram, post + kEventDuration, channel);
    ctx->a0 = reg(events);
    ctx->a1 = reg(post);
    ctx->a2 = delay;
    DEDARA_CALL(0x800383F6, 0x8003A7AC, audio_event_post);
    goto fetch;

midi:
    frame_wr(rdram, ctx, kSavedS2, u32(ctx->s2));
    frame_wr(rdram, ctx, kSavedS5, u32(ctx->s5));
    // The event came from the queue and not from the sequence, so no next step is posted
    // afterwards. Posting one here would start a second chain of steps beside the one already
    // running.
    ctx->t0 = reg(frame_rd(rdram, ctx, kNextEventSlot));
    DEDARA_CALL(0x800383FE, 0x80037B1C, csp_handle_midi_msg);
    ctx->s2 = reg(frame_rd(rdram, ctx, kSavedS2));
    ctx->s5 = reg(frame_rd(rdram, ctx, kSavedS5));
    goto fetch;

tempo_meta:
    frame_wr(rdram, ctx, kSavedS2, u32(ctx->s2));
    frame_wr(rdram, ctx, kSavedS5, u32(ctx->s5));
    ctx->s7 = ctx->s2;
    // Same calling form as for a tempo found in the sequence, but with the pending event as the
    // source and again without a step posted afterwards.
    ctx->a1 = reg(frame_rd(rdram, ctx, kNextEventSlot));
    DEDARA_CALL(0x80038406, 0x8003794C, csp_handle_tempo);
    ctx->s2 = reg(frame_rd(rdram, ctx, kSavedS2));
    ctx->s5 = reg(frame_rd(rdram, ctx, kSavedS5));
    goto fetch;

volume:
    // The new volume is stored in the player first, because the calls below compute the voice
    // volumes from the player. Voices started later pick it up from there as well.
    wr16(rdram, player + kSeqPlayerVolume,
         static_cast<uint32_t>(rd16s(rdram, player + kSeqPlayerNextEvent + kEventDelta)));
    steps = 0;
    // Sounding voices are updated one by one, so the change does not wait for the next note. The
    // link is read after the calls, which relies on them leaving the list as it is.
    for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0; vs = rd32(rdram, vs + kVsNext)) {
        list_walk_step(steps, "voice list of a sequence player", player);
        ctx->a0 = reg(vs);
        ctx->a1 = reg(player);
        DEDARA_CALL(0x8003840E, 0x8003D254, voice_state_volume);
        frame_wr(rdram, ctx, kPostBuffer + 12u, u32(ctx->v0));
        ctx->a0 = reg(vs);
        ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
        // Gives the time left in the current envelope segment, so the ramp to the new volume ends
        // together with the segment that was already under way.
        DEDARA_CALL(0x80038416, 0x8003D230, voice_state_delta);
        ctx->a3 = ctx->v0;
        ctx->a2 = static_cast<int16_t>(static_cast<uint16_t>(frame_rd(rdram, ctx, kPostBuffer + 12u)));
        ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
        ctx->a1 = reg(vs + kVsVoice);
        DEDARA_CALL(0x8003841E, 0x8003AC50, synth_set_volume);
    }
    goto fetch;

play:
    // A second play request while playing must do nothing, or two chains of steps would run and
    // the sequence would be read at twice the rate. A request during stopping is accepted and
    // turns the state back to playing.
    if (rd32s(rdram, player + kSeqPlayerState) == kStatePlaying) goto fetch;
    wr32(rdram, player + kSeqPlayerState, static_cast<uint32_t>(kStatePlaying));
    ctx->a0 = reg(player);
    DEDARA_CALL(0x80038426, 0x800378A0, csp_post_next_seq_event);
    goto fetch;

stop:
    // A stop event still queued when a play request has returned the player to playing is dropped
    // here, so it cannot cut off the resumed playback.
    if (rd32s(rdram, player + kSeqPlayerState) != kStateStopping) goto fetch;
    steps = 0;
    // Takes the head afresh each time instead of following links, because voice_unmap removes the
    // state from the list. The loop comes to its end through that removal.
    while ((vs = rd32(rdram, player + kSeqPlayerVoicesHead)) != 0) {
        list_walk_step(steps, "voice list of a sequence player", player);
        ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
        ctx->a1 = reg(vs + kVsVoice);
        DEDARA_CALL(0x8003842E, 0x8003AF40, synth_stop_voice);
        ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
        ctx->a1 = reg(vs + kVsVoice);
        DEDARA_CALL(0x80038436, 0x8003AFC0, synth_free_voice);
        if (rd8(rdram, vs + kVsOscFlags) != 0) {
            ctx->a0 = reg(player);
            ctx->a1 = reg(vs);
            DEDARA_CALL(0x8003843E, 0x8003E6E0, voice_stop_oscillators);
        }
        ctx->a0 = reg(player);
        ctx->a1 = reg(vs + kVsVoice);
        DEDARA_CALL(0x80038446, 0x8003D4B0, voice_unmap);
    }
    // Set after the last voice is gone, so whoever sees the stopped state through csp_get_state
    // can count on the player holding no voices.
    wr32(rdram, player + kSeqPlayerState, static_cast<uint32_t>(kStateStopped));
    goto fetch;

stopping:
    // Only a playing player can begin to stop. A repeated request finds the stopping state and
    // changes nothing, so voices are not released twice and no second stop event is queued.
    if (rd32s(rdram, player + kSeqPlayerState) != kStatePlaying) goto fetch;
    for (item = 0; item < 3; ++item) {
        ctx->a0 = reg(events);
        // Flushes sequence steps, note offs and messages, in that order, so no new notes begin
        // during the fade. Note end and envelope events stay queued, because the voices being
        // released still depend on them.
        ctx->a1 = item == 0 ? kEvSeqStep : (item == 1 ? kEvNoteOff : kEvMidiMessage);
        DEDARA_CALL(0x8003844E, 0x8003A690, event_queue_flush_type);
    }
    steps = 0;
    for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0; vs = rd32(rdram, vs + kVsNext)) {
        list_walk_step(steps, "voice list of a sequence player", player);
        ctx->a0 = reg(player);
        ctx->a1 = reg(vs + kVsVoice);
        ctx->a2 = kReleaseUsec;
        DEDARA_CALL(0x80038456, 0x8003D408, voice_needs_note_kill);
        // Voices for which the test gives zero are left to finish by the events they already have;
        // the others are given a release of 50,000 microseconds.
        if (u32(ctx->v0) != 0) {
            ctx->a0 = reg(player);
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = kReleaseUsec;
            DEDARA_CALL(0x8003845E, 0x8003D2DC, voice_release);
        }
    }
    // State and stop event are set after the releases, so events queued by the releases stand
    // ahead of the end marker. The stop branch then removes whatever voices are left.
    wr32(rdram, player + kSeqPlayerState, static_cast<uint32_t>(kStateStopping));
    wr16(rdram, u32(ctx->sp) + kPostBuffer + kEventType, kEvStop);
    ctx->a0 = reg(events);
    ctx->a1 = reg(u32(ctx->sp) + kPostBuffer);
    ctx->a2 = kEventEndMarker;
    DEDARA_CALL(0x80038466, 0x8003A7AC, audio_event_post);
    goto fetch;

priority:
    // The event packs two bytes into this field: the channel first and the priority right after
    // it. Bytes 3 and 90, for example, give channel 3 the priority 90.
    channel = rd8(rdram, player + kSeqPlayerNextEvent + kEventDelta);
    if (channel >= rd8(rdram, player + kSeqPlayerChannelCount)) {
        log_channel_ignored(player, kEvPriority, channel);
        goto fetch;
    }
    wr8(rdram, rd32(rdram, player + kSeqPlayerChannelStates) + kChannelStateSize * channel + kChannelPriority,
        rd8(rdram, player + kSeqPlayerNextEvent + kEventDelta + 1u));
    goto fetch;

set_sequence:
    // The sequence is stored before the tempo call, which receives just the player and the default
    // tempo. The state is not touched and no step is posted, so a new sequence alone does not
    // start playback.
    wr32(rdram, player + kSeqPlayerSequence, rd32(rdram, player + kSeqPlayerNextEvent + kEventDelta));
    ctx->a0 = reg(player);
    dedara::fpr_s(ctx, 12) = rdf(rdram, kCseqDefaultTempo);
    DEDARA_CALL(0x8003846E, 0x80037910, set_uspt_from_tempo);
    // Sequence and bank may arrive in either order. If the bank is still missing, the channels are
    // set up later by the bank request; if it is present, they are set up again for the new
    // sequence.
    if (rd32(rdram, player + kSeqPlayerBank) != 0) {
        ctx->a0 = reg(player);
        ctx->a1 = reg(rd32(rdram, player + kSeqPlayerBank));
        DEDARA_CALL(0x80038476, 0x8003D174, channels_init_from_bank);
    }
    goto fetch;

set_bank:
    // Stored and applied at once, whatever the player's state. Channel settings made earlier may
    // be replaced, so requests that change channels belong after this one.
    wr32(rdram, player + kSeqPlayerBank, rd32(rdram, player + kSeqPlayerNextEvent + kEventDelta));
    ctx->a0 = reg(player);
    ctx->a1 = reg(rd32(rdram, player + kSeqPlayerBank));
    DEDARA_CALL(0x8003847E, 0x8003D174, channels_init_from_bank);
    goto fetch;

fetch:
    // The queue copies its next event into the player and returns the microseconds until it falls
    // due. Zero means it is handled within this same call; any other delay ends the call.
    ctx->a0 = reg(events);
    ctx->a1 = reg(player + kSeqPlayerNextEvent);
    DEDARA_CALL(0x80038486, 0x8003A8D0, event_queue_next);
    delay = s32(ctx->v0);
    if (delay == 0) {
        // A zero delay has two meanings, an event due now or an empty queue, and the type is what
        // separates them.
        type = rd16s(rdram, player + kSeqPlayerNextEvent + kEventType);
        if (type == -1) {
            // The queue ran empty (a tick found no free item): queue the tick again and go
            // on from it; without a free item the handler comes back a tick later.
            if (!reposted) {
                // Allows a single attempt per call. Without the flag a queue with no free item
                // would send the code round this path for ever.
                reposted = true;
                wr16(rdram, u32(ctx->sp) + kPostBuffer + kEventType, kEvTick);
                ctx->a0 = reg(events);
                ctx->a1 = reg(u32(ctx->sp) + kPostBuffer);
                // With delay 0 the tick comes straight back from the next fetch, goes through the
                // loop, and the tick branch then queues the regular one a full period ahead.
                ctx->a2 = 0;
                DEDARA_CALL(0x8003848E, 0x8003A7AC, audio_event_post);
                goto fetch;
            }
            // The second attempt found the queue empty as well. The pending event keeps its empty
            // mark, which the next call sends directly to fetch, and there the attempt is made
            // anew.
            delay = rd32s(rdram, player + kSeqPlayerTickEventUsec);
        } else if (++handled >= kHandlerEventLimit) {
            // Events due at once without end (a tempo of zero microseconds per tick): the
            // event in hand waits for the next call.
            log_event_limit(player);
            // The event stays in the player and is dispatched first in the next call, so it is
            // late by one tick period but not lost.
            delay = rd32s(rdram, player + kSeqPlayerTickEventUsec);
        } else {
            // Events due at the same moment do not advance the clock, so they all see the same
            // elapsed time.
            wr32(rdram, player + kSeqPlayerNextDelta, 0);
            goto loop;
        }
    }
    wr32(rdram, player + kSeqPlayerNextDelta, static_cast<uint32_t>(delay));
    // The clock is moved ahead now to the moment the pending event falls due: 100,000 elapsed and
    // a delay of 5,000 give 105,000. The next call can therefore use the elapsed time as its
    // present. It is a 32-bit count and wraps after about 71 minutes.
    wr32(rdram, player + kSeqPlayerElapsedUsec, rd32(rdram, player + kSeqPlayerElapsedUsec) + static_cast<uint32_t>(delay));
    // The caller uses this as the wait before it calls the handler again, so a returned value must
    // match the delta stored in the player.
    ctx->v0 = delay;
    // The return address and registers are read back before sp is raised, because frame_rd
    // addresses them from the lowered sp.
    ctx->ra = reg(frame_rd(rdram, ctx, kReturn));
    for (uint32_t r = 0; r < std::size(kSavedRegs); ++r) ctx->gpr[kSavedRegs[r]] = reg(frame_rd(rdram, ctx, kCalleeSaved + 4 * r));
    ctx->sp += kFrame;
}

// The regular entry, reached through the handler pointer that csp_init stores. It takes the player
// in a0.
void csp_handle_event(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003834C, Start::Top);
}
// This and the following entries begin at a label inside the handler. The address passed must
// agree with the label chosen, since the one selects the group of call sites and the other the
// code that runs.
void csp_handle_event_loop_8003838C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003838C, Start::Loop);
}
void csp_handle_event_seq_step_800383B0(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800383B0, Start::SeqStep);
}
void csp_handle_event_seq_midi_800383EC(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800383EC, Start::SeqMidi);
}
void csp_handle_event_seq_tempo_80038414(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x80038414, Start::SeqTempo);
}
void csp_handle_event_seq_end_80038440(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x80038440, Start::SeqEnd);
}
void csp_handle_event_seq_other_8003846C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003846C, Start::SeqOther);
}
void csp_handle_event_tick_8003847C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003847C, Start::Tick);
}
void csp_handle_event_note_end_8003849C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003849C, Start::NoteEnd);
}
void csp_handle_event_envelope_800384E8(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800384E8, Start::Envelope);
}
void csp_handle_event_tremolo_8003854C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003854C, Start::Tremolo);
}
void csp_handle_event_vibrato_80038658(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x80038658, Start::Vibrato);
}
void csp_handle_event_midi_800386E0(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800386E0, Start::Midi);
}
void csp_handle_event_tempo_800386FC(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800386FC, Start::TempoMeta);
}
void csp_handle_event_volume_8003871C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003871C, Start::Volume);
}
void csp_handle_event_play_80038780(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x80038780, Start::Play);
}
void csp_handle_event_stop_800387A4(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800387A4, Start::Stop);
}
void csp_handle_event_stopping_80038810(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x80038810, Start::Stopping);
}
void csp_handle_event_priority_800388AC(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800388AC, Start::Priority);
}
void csp_handle_event_set_sequence_800388C8(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800388C8, Start::SetSequence);
}
void csp_handle_event_set_bank_800388FC(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x800388FC, Start::SetBank);
}
void csp_handle_event_fetch_8003890C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_event_from(rdram, ctx, 0x8003890C, Start::Fetch);
}

// The ranges overlap: each entry reaches from its own start to the common end of the handler. The
// second begins 0x40 bytes after the first, so its size is 0x614 - 0x40 = 0x5D4. The sizes are
// therefore written out, while the separate routines further down use kSizeToNext.
DEDARA_REGISTER(kSectionResident, 0x8003834C, 0x614, csp_handle_event);
DEDARA_REGISTER(kSectionResident, 0x8003838C, 0x5D4, csp_handle_event_loop_8003838C);
DEDARA_REGISTER(kSectionResident, 0x800383B0, 0x5B0, csp_handle_event_seq_step_800383B0);
DEDARA_REGISTER(kSectionResident, 0x800383EC, 0x574, csp_handle_event_seq_midi_800383EC);
DEDARA_REGISTER(kSectionResident, 0x80038414, 0x54C, csp_handle_event_seq_tempo_80038414);
DEDARA_REGISTER(kSectionResident, 0x80038440, 0x520, csp_handle_event_seq_end_80038440);
DEDARA_REGISTER(kSectionResident, 0x8003846C, 0x4F4, csp_handle_event_seq_other_8003846C);
DEDARA_REGISTER(kSectionResident, 0x8003847C, 0x4E4, csp_handle_event_tick_8003847C);
DEDARA_REGISTER(kSectionResident, 0x8003849C, 0x4C4, csp_handle_event_note_end_8003849C);
DEDARA_REGISTER(kSectionResident, 0x800384E8, 0x478, csp_handle_event_envelope_800384E8);
DEDARA_REGISTER(kSectionResident, 0x8003854C, 0x414, csp_handle_event_tremolo_8003854C);
DEDARA_REGISTER(kSectionResident, 0x80038658, 0x308, csp_handle_event_vibrato_80038658);
DEDARA_REGISTER(kSectionResident, 0x800386E0, 0x280, csp_handle_event_midi_800386E0);
DEDARA_REGISTER(kSectionResident, 0x800386FC, 0x264, csp_handle_event_tempo_800386FC);
DEDARA_REGISTER(kSectionResident, 0x8003871C, 0x244, csp_handle_event_volume_8003871C);
DEDARA_REGISTER(kSectionResident, 0x80038780, 0x1E0, csp_handle_event_play_80038780);
DEDARA_REGISTER(kSectionResident, 0x800387A4, 0x1BC, csp_handle_event_stop_800387A4);
DEDARA_REGISTER(kSectionResident, 0x80038810, 0x150, csp_handle_event_stopping_80038810);
DEDARA_REGISTER(kSectionResident, 0x800388AC, 0xB4, csp_handle_event_priority_800388AC);
DEDARA_REGISTER(kSectionResident, 0x800388C8, 0x98, csp_handle_event_set_sequence_800388C8);
DEDARA_REGISTER(kSectionResident, 0x800388FC, 0x64, csp_handle_event_set_bank_800388FC);
DEDARA_REGISTER(kSectionResident, 0x8003890C, 0x54, csp_handle_event_fetch_8003890C);

// Takes the player in a0 and its configuration in a1. It sets the plain fields, allocates channel
// states, voice states and queue items from the configured heap, and finally hands the player to
// the synthesizer. The player starts stopped, without sequence or bank, so requests must follow
// before anything sounds.
void csp_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038960, 0x80038962, 0x8003896A, 0x80038972, 0x8003897A, 0x80038982, 0x8003898A);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, config, heap, i, voices;
    player = u32(ctx->a0);
    config = u32(ctx->a1);
    heap = rd32(rdram, config + kPlayerConfigHeap);
    wr32(rdram, player + kSeqPlayerSequence, 0);
    wr32(rdram, player + kSeqPlayerBank, 0);
    wr32(rdram, player + kSeqPlayerElapsedUsec, 0);
    wr32(rdram, player + kSeqPlayerNextDelta, 0);
    wr32(rdram, player + kSeqPlayerState, static_cast<uint32_t>(kStateStopped));
    wr32(rdram, player + kSeqPlayerSynth, rd32(rdram, kSynthDriverPointer));
    wr16(rdram, player + kSeqPlayerChannelMask, 0x00FFu);
    wr32(rdram, player + kSeqPlayerUsecPerTick, static_cast<uint32_t>(kDefaultUsecPerTick));
    // The largest positive value of a signed halfword, so the player starts at full volume.
    wr16(rdram, player + kSeqPlayerVolume, 0x7FFFu);
    wr32(rdram, player + kSeqPlayerTickEventUsec, static_cast<uint32_t>(kTickEventUsec));
    wr32(rdram, player + kSeqPlayerOscStart, rd32(rdram, config + kPlayerConfigOscStart));
    wr32(rdram, player + kSeqPlayerOscUpdate, rd32(rdram, config + kPlayerConfigOscUpdate));
    wr32(rdram, player + kSeqPlayerOscStop, rd32(rdram, config + kPlayerConfigOscStop));
    // The queue is still empty when the handler first runs, so this pending tick starts the chain:
    // the tick branch posts the next one, and from then on each tick queues its successor.
    wr16(rdram, player + kSeqPlayerNextEvent + kEventType, kEvTick);
    // This count is also the limit the handler checks channel numbers against, so it must equal
    // the number of channel states allocated below.
    wr8(rdram, player + kSeqPlayerChannelCount, rd8(rdram, config + kPlayerConfigChannelCount));

    ctx->sp -= 0x20;
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    ctx->a3 = rd8(rdram, config + kPlayerConfigChannelCount);
    // The fifth argument, the item size, goes on the stack at 0x10, behind the 16 bytes that the
    // MIPS calling convention reserves for a0 to a3.
    frame_wr(rdram, ctx, 0x10, kChannelStateSize);
    DEDARA_CALL(0x80038962, 0x800375F0, audio_heap_alloc);
    // The address must be in the player before channels_init runs, since that call is given
    // nothing but the player.
    wr32(rdram, player + kSeqPlayerChannelStates, u32(ctx->v0));
    ctx->a0 = reg(player);
    DEDARA_CALL(0x8003896A, 0x8003E7E4, channels_init);

    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    ctx->a3 = rd32s(rdram, config + kPlayerConfigVoiceCount);
    frame_wr(rdram, ctx, 0x10, kVoiceStateSize);
    DEDARA_CALL(0x80038972, 0x800375F0, audio_heap_alloc);
    voices = u32(ctx->v0);
    // Starting from zero makes the first state pushed the end of the free list.
    wr32(rdram, player + kSeqPlayerVoicesFree, 0);
    // Each state is pushed at the front, so the list runs backwards through the block: for three
    // states it is third, second, first, then zero. The comparison is signed, so a count of zero
    // or less leaves the list empty.
    for (i = 0; static_cast<int32_t>(i) < rd32s(rdram, config + kPlayerConfigVoiceCount); ++i) {
        const uint32_t v = voices + kVoiceStateSize * i;
        wr32(rdram, v + kVsNext, rd32(rdram, player + kSeqPlayerVoicesFree));
        wr32(rdram, player + kSeqPlayerVoicesFree, v);
    }
    wr32(rdram, player + kSeqPlayerVoicesHead, 0);
    wr32(rdram, player + kSeqPlayerVoicesTail, 0);

    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    // The number of items limits how many events can wait at once. When they are all in use, a
    // post finds no place, which is the case the fetch step provides for with its extra tick.
    ctx->a3 = rd32s(rdram, config + kPlayerConfigEventCount);
    frame_wr(rdram, ctx, 0x10, kQueueItemSize);
    DEDARA_CALL(0x8003897A, 0x800375F0, audio_heap_alloc);
    // The block's address is taken from v0 straight away, before the next call replaces it.
    ctx->a1 = ctx->v0;
    ctx->a0 = reg(player + kSeqPlayerEvents);
    ctx->a2 = rd32s(rdram, config + kPlayerConfigEventCount);
    DEDARA_CALL(0x80038982, 0x8003A95C, event_queue_init);

    wr32(rdram, player + kSeqPlayerNext, 0);
    wr32(rdram, player + kSeqPlayerHandler, kCspHandleEvent);
    // The player names itself as the client, the value the handler expects in a0.
    wr32(rdram, player + kSeqPlayerClient, player);
    ctx->a0 = reg(rd32(rdram, kSynthDriverPointer));
    ctx->a1 = reg(player);
    // Registration comes last because the synthesizer may call the handler from here on, and by
    // then the channels, voices and queue have to be ready.
    DEDARA_CALL(0x8003898A, 0x8003A9D0, synth_add_player);
    ctx->sp += 0x20;
}

namespace {
// The event occupies the upper 16 bytes of the frame, from 0x18 to 0x28, clear of the argument
// area of the called routine below it.
constexpr uint32_t kPostFrame = 0x28, kPostEvent = 0x18;
}  // namespace

// Posts the request instead of changing the player directly, so the bank is swapped in the handler
// between events and not in the middle of one. The event lives in this frame and is gone once the
// function returns.
void csp_set_bank(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038AD0, 0x80038AD2);
    uint32_t event;
    ctx->sp -= kPostFrame;
    event = u32(ctx->sp) + kPostEvent;
    wr16(rdram, event + kEventType, kEvSetBank);
    // The bank must be read from a1 here, because a1 is reused for the event's address below.
    wr32(rdram, event + kEventDelta, u32(ctx->a1));
    ctx->a0 = reg(u32(ctx->a0) + kSeqPlayerEvents);
    ctx->a1 = reg(event);
    ctx->a2 = 0;
    DEDARA_CALL(0x80038AD2, 0x8003A7AC, audio_event_post);
    ctx->sp += kPostFrame;
}

// Reads the state directly and not through the queue. Right after csp_play or csp_stop it still
// gives the old state, until the handler has reached the posted event.
void csp_get_state(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038B10);
    ctx->v0 = rd32s(rdram, u32(ctx->a0) + kSeqPlayerState);
}

// Takes effect when the handler reaches the event. The sequence should have been set by then,
// because a step without one posts no successor.
void csp_play(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038B20, 0x80038B22);
    uint32_t event;
    ctx->sp -= kPostFrame;
    event = u32(ctx->sp) + kPostEvent;
    wr16(rdram, event + kEventType, kEvPlay);
    ctx->a0 = reg(u32(ctx->a0) + kSeqPlayerEvents);
    ctx->a1 = reg(event);
    ctx->a2 = 0;
    DEDARA_CALL(0x80038B22, 0x8003A7AC, audio_event_post);
    ctx->sp += kPostFrame;
}

// Posts the stopping event and not the stop event itself, which the handler would ignore while
// playing. The stopping branch fades the voices and queues the stop, so the player becomes stopped
// some time after this returns.
void csp_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038B50, 0x80038B52);
    uint32_t event;
    ctx->sp -= kPostFrame;
    event = u32(ctx->sp) + kPostEvent;
    wr16(rdram, event + kEventType, kEvStopping);
    ctx->a0 = reg(u32(ctx->a0) + kSeqPlayerEvents);
    ctx->a1 = reg(event);
    ctx->a2 = 0;
    DEDARA_CALL(0x80038B52, 0x8003A7AC, audio_event_post);
    ctx->sp += kPostFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80038960, dedara::kSizeToNext, csp_init);
DEDARA_REGISTER(kSectionResident, 0x80038AD0, dedara::kSizeToNext, csp_set_bank);
DEDARA_REGISTER(kSectionResident, 0x80038B10, dedara::kSizeToNext, csp_get_state);
DEDARA_REGISTER(kSectionResident, 0x80038B20, dedara::kSizeToNext, csp_play);
DEDARA_REGISTER(kSectionResident, 0x80038B50, dedara::kSizeToNext, csp_stop);

}  // namespace bmk::translated
