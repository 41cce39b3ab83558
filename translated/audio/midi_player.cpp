// The first sequence player, which plays standard MIDI files: its construction and its
// event handler, which the synthesizer calls whenever the player's next event falls due.
// The handler steps through the MIDI track, ends notes and moves their envelopes, runs
// the oscillators, carries out play, stopping, stop, volume, loop, priority, sequence and
// bank requests and MIDI and meta messages posted to it, and keeps a heartbeat event
// queued so that it runs at least every `frame_time` microseconds.
#include <atomic>
#include <bit>
#include <cstdio>
#include <iterator>

#include "audio_kit.h"
#include "translated/audio/midi.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

// The handler and the constructor never reach a blocking call, so no saved call chain
// passes through them and the resume jumps of their prologues are never taken: the host
// values they carry across calls are always set on the paths that run.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// One value for each address at which the handler can be entered. Top opens the frame and takes
// the player from a0. The other values expect an open frame, the player in s2 and the queue in s5,
// and jump straight to the label of their case.
enum class Start {
    Top, Loop, Sequence, Heartbeat, NoteEnd, Envelope, Tremolo, Vibrato, Midi, Meta, Play, Stop, Stopping, Volume,
    LoopSet, Priority, SetSequence, SetBank, Tail
};

// The handler's frame (208 bytes). sp+0xD0 is the caller's home of the first argument.
constexpr uint32_t kFrame = 0xD0;
// kNextEventSlot holds the address of the player's event in hand, which the midi and meta cases
// pass on as their argument.
constexpr uint32_t kSavedQueue = 0x4C, kNextEventSlot = 0x50, kCalleeSaved = 0x54, kSavedF20 = 0x80;
// kSeqRecord and kPostEvent are places for whole event records, and kOscValue receives the float
// written by the oscillator callback. kPostEvent leaves 20 bytes up to the end of the frame, and a
// longer record would run into the caller's words.
constexpr uint32_t kSeqRecord = 0x88, kOscValue = 0xA8, kPostEvent = 0xBC, kSavedPlayer = 0xD0;
// r16-r23, r30 and r31, then f20 as a double.
constexpr int kSavedRegs[] = {16, 17, 18, 19, 20, 21, 22, 23, 30, 31};
// Ten registers of four bytes end at 0x7C, below f20 at 0x80, and f20's eight bytes end exactly
// where the sequence record starts. One more saved register would still fit, a second would not.
static_assert(kCalleeSaved + 4 * std::size(kSavedRegs) <= kSavedF20 && kSavedF20 + 8 <= kSeqRecord);
// The release time, 50 milliseconds, given to voices that are still sounding when the player is
// told to stop.
constexpr int32_t kReleaseUsec = 50000;
// Marks the sequence record before a read: a meta event the reader does not know leaves it.
constexpr uint32_t kUnreadRecord = 0xFFFFu;

// Shared by all players, so the message appears once in a run of the program, whichever player
// meets the limit first.
std::atomic<bool> g_event_limit_logged{false};

void log_event_limit(uint32_t player) {
    // The exchange sets the flag and tests its old value in one step, so two threads arriving
    // together still print one line.
    if (g_event_limit_logged.exchange(true)) return;
    std::fprintf(stderr,
                 "[bmk] audio: the MIDI player at %08X has more than %u events due at once; the rest waits for its "
                 "next call\n",
                 player, kHandlerEventLimit);
}

// Leads from a synthesizer voice back to the voice state that contains it. The opposite way is
// plain address arithmetic, vs + kVsVoice.
uint32_t owner_of(const uint8_t* rdram, uint32_t voice) { return rd32(rdram, voice + kVoiceOwner); }

// Address of a field in the event in hand. The offset names are shared between event kinds and
// don't always describe the content: kEventDelta, for example, holds a voice, a voice state, a
// volume or a bank depending on the type.
uint32_t payload(uint32_t player, uint32_t offset) { return player + kMidiPlayerNextEvent + offset; }

// Time left in the voice's current envelope segment, used as the ramp length when the volume
// changes in the middle of it. With the segment ending at 5000, a call at 4200 gives 800. At 5600
// the difference is -600 and the ramp is 1000 microseconds instead.
int32_t ramp_time(const uint8_t* rdram, uint32_t vs, uint32_t player) {
    // The subtraction is unsigned and only its result is read as signed, so it still works when
    // the clock wraps: an end of 0x10 and a current time of 0xFFFFFFF0 give 32.
    const int32_t d = static_cast<int32_t>(rd32(rdram, vs + kVsSegmentEnd) - rd32(rdram, player + kMidiPlayerCurTime));
    return d < 0 ? 1000 : d;
}

// Guards the indexing of the channel array with numbers taken from event payloads. With a count of
// 16, channels 0 to 15 pass and 16 is refused.
bool channel_known(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return channel < rd8(rdram, player + kMidiPlayerChannelCount);
}

}  // namespace

// Declared ahead because the tail below calls the loop entry, which is itself defined through the
// function that holds that tail.
void midi_player_event_handler_loop_8003E0FC(uint8_t* rdram, DedaraContext* ctx);

// The body shared by all entries. `own` is the address of the entry used and `start` the label to
// begin at. A call handles the event already stored in the player, fetches the next one, repeats
// while events are due at once, and returns in v0 the microseconds until it wants to be called
// again.
static void midi_player_event_handler_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x8003E0BC, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E0FC, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E120, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E1CC, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E1EC, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E238, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E29C, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E3AC, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E434, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E454, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E468, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E48C, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E4FC, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E58C, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E5F4, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E610, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E62C, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E67C, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
        0x8003E68C, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C, 0x8003E18C, 0x8003E194,
        0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C, 0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC,
        0x8003E344, 0x8003E37C, 0x8003E39C, 0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C,
        0x8003E4AC, 0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C, 0x8003E57C,
        0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698, 0,
    };
    // Each group in the table above begins with an entry's own address, goes on with the call
    // sites listed here and ends with 0. A call site added to the body has to be added to this
    // list and to every group.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x8003E0BE, 0x8003E0C6, 0x8003E0CE, 0x8003E12C, 0x8003E16C, 0x8003E17C,
                           0x8003E18C, 0x8003E194, 0x8003E1BC, 0x8003E1DC, 0x8003E1F4, 0x8003E200, 0x8003E21C,
                           0x8003E228, 0x8003E270, 0x8003E28C, 0x8003E2AC, 0x8003E344, 0x8003E37C, 0x8003E39C,
                           0x8003E3C0, 0x8003E400, 0x8003E424, 0x8003E440, 0x8003E458, 0x8003E47C, 0x8003E4AC,
                           0x8003E4B8, 0x8003E4D0, 0x8003E4DC, 0x8003E510, 0x8003E51C, 0x8003E538, 0x8003E54C,
                           0x8003E57C, 0x8003E5A0, 0x8003E5D8, 0x8003E66C, 0x8003E684, 0x8003E698);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, queue, seq, record, post, voice, vs, steps, handled, channel, osc_state, bank, type;
    // These locals are declared without initial values because C++ doesn't allow a goto to jump
    // past an initialized variable into its scope. For the same reason the cases below put braces
    // around their const locals.
    int32_t kind, delay, length, volume;
    bool from_case;
    // Holds for the entries that start inside the routine, where s2 and s5 were set by the code
    // that opened the frame. For Top both values are the caller's and are replaced further down.
    player = u32(ctx->s2);
    queue = u32(ctx->s5);
    // Counts the events due at once that this host call has fetched, so that the tail can break
    // off an endless run.
    handled = 0;
    // Decides how the tail gets back to the dispatch: Top and Loop jump to the label, the other
    // entries call the loop entry.
    from_case = start != Start::Top && start != Start::Loop;
    switch (start) {
        case Start::Top: break;
        case Start::Loop: goto loop;
        case Start::Sequence: goto sequence;
        case Start::Heartbeat: goto heartbeat;
        case Start::NoteEnd: goto note_end;
        case Start::Envelope: goto envelope;
        case Start::Tremolo: goto tremolo;
        case Start::Vibrato: goto vibrato;
        case Start::Midi: goto midi;
        case Start::Meta: goto meta;
        case Start::Play: goto play;
        case Start::Stop: goto stop;
        case Start::Stopping: goto stopping;
        case Start::Volume: goto volume_case;
        case Start::LoopSet: goto loop_set;
        case Start::Priority: goto priority;
        case Start::SetSequence: goto set_sequence;
        case Start::SetBank: goto set_bank;
        case Start::Tail: goto tail;
    }
    // Only Top comes through here. The other entries have jumped past it, since opening the frame
    // a second time would make the tail restore the wrong registers.
    ctx->sp -= kFrame;
    for (uint32_t r = 0; r < std::size(kSavedRegs); ++r) {
        frame_wr(rdram, ctx, kCalleeSaved + 4 * r, u32(ctx->gpr[kSavedRegs[r]]));
    }
    // f20 is stored with its upper word first, the order of a big-endian double. The tail puts the
    // halves together in the same order.
    frame_wr(rdram, ctx, kSavedF20, static_cast<uint32_t>(ctx->fpr[20].u64 >> 32));
    frame_wr(rdram, ctx, kSavedF20 + 4, static_cast<uint32_t>(ctx->fpr[20].u64));
    player = u32(ctx->a0);
    queue = player + kMidiPlayerQueue;
    // The registers must mirror the host values, because an entry that starts inside the routine
    // gets the player and the queue from s2 and s5.
    ctx->s2 = reg(player);
    ctx->s5 = reg(queue);
    frame_wr(rdram, ctx, kNextEventSlot, player + kMidiPlayerNextEvent);

loop:
    // The event dispatched here was fetched earlier, either by the previous call, which returned
    // the time until it fell due, or by the tail a moment ago. On a new player it is the tick that
    // midi_player_init puts there.
    switch (rd16(rdram, player + kMidiPlayerNextEvent + kEventType)) {
        case kEvSeqStep: goto sequence;
        case kEvMidiMessage: goto midi;
        case kEvNoteEnd: goto note_end;
        case kEvEnvelope: goto envelope;
        case kEvTempoMeta: goto meta;
        case kEvTick: goto heartbeat;
        case kEvVolume: goto volume_case;
        case kEvLoop: goto loop_set;
        case kEvPriority: goto priority;
        case kEvSetSequence: goto set_sequence;
        case kEvSetBank: goto set_bank;
        case kEvPlay: goto play;
        case kEvStop: goto stop;
        case kEvStopping: goto stopping;
        case kEvTremolo: goto tremolo;
        case kEvVibrato: goto vibrato;
        default: goto tail;  // 1, 3, 4, 8, 18-21, 24 and above, the empty mark
    }

sequence:
    // Without a sequence the step ends here and posts no successor, so stepping stops until
    // something posts a new step.
    seq = rd32(rdram, player + kMidiPlayerSequence);
    if (seq == 0) goto tail;
    record = u32(ctx->sp) + kSeqRecord;
    wr16(rdram, record + kEventType, kUnreadRecord);
    ctx->a0 = reg(seq);
    ctx->a1 = reg(record);
    // Reads the next track event into the record on the frame. What it leaves in the type field
    // selects one of the four branches below.
    DEDARA_CALL(0x8003E12C, 0x80041424, midi_seq_next_event);
    kind = rd16s(rdram, record + kEventType);
    ctx->s1 = reg(player);
    ctx->a0 = reg(record);
    if (kind == kEvMidi) {
        // s2 and s5 are parked in the frame and read back after the message routine, which gets
        // the record in a0 and the player in s1. The midi case uses the same arrangement.
        frame_wr(rdram, ctx, kSavedPlayer, u32(ctx->s2));
        frame_wr(rdram, ctx, kSavedQueue, u32(ctx->s5));
        DEDARA_CALL(0x8003E16C, 0x8003D89C, midi_player_handle_msg);
        ctx->s2 = reg(frame_rd(rdram, ctx, kSavedPlayer));
        ctx->s5 = reg(frame_rd(rdram, ctx, kSavedQueue));
        ctx->a0 = ctx->s2;
        // Each step that is carried out posts the one after it, so the track advances one event at
        // a time. The message is handled first and the next step is queued afterwards.
        DEDARA_CALL(0x8003E17C, 0x8003D520, midi_player_post_next_seq_event);
        goto tail;
    }
    if (kind == kEvTempo) {
        ctx->a1 = reg(player);
        // The tempo is handled before the next step is posted, so keep the two calls in this
        // order.
        DEDARA_CALL(0x8003E18C, 0x8003D5FC, midi_player_handle_meta);
        ctx->a0 = reg(player);
        DEDARA_CALL(0x8003E194, 0x8003D520, midi_player_post_next_seq_event);
        goto tail;
    }
    if (kind == kEvEndOfSequence) {
        // The stop waits behind every event queued now; the voices end by their own note ends.
        wr32(rdram, player + kMidiPlayerState, static_cast<uint32_t>(kStateStopping));
        // The stop case acts only in kStateStopping, so the state written above and this event
        // belong together. The record just read is reused for the post, and since no further step
        // is posted the track is finished.
        wr16(rdram, record + kEventType, kEvStop);
        ctx->a0 = reg(queue);
        ctx->a1 = reg(record);
        ctx->a2 = kEventEndMarker;
        DEDARA_CALL(0x8003E1BC, 0x8003A7AC, audio_event_post);
        goto tail;
    }
    // The type is read again as unsigned because `kind` is sign-extended: the mark 0xFFFF would be
    // -1 there and never equal the constant.
    if (rd16(rdram, record + kEventType) == kUnreadRecord) {
        // A meta event other than tempo and end of track: its length and data are passed
        // over and the sequence goes on. A length past the image's end ends the track there.
        ctx->a0 = reg(seq);
        DEDARA_CALL(0x8003E0BE, 0x800413D8, midi_seq_read_varlen);
        {
            const uint32_t at = rd32(rdram, seq + kMidiSeqReadPos);
            const uint32_t end = rd32(rdram, seq + kMidiSeqBase) + rd32(rdram, seq + kMidiSeqLength);
            const uint32_t skip = u32(ctx->v0);
            // Both comparisons avoid adding first, so a huge length can't wrap past the end. With
            // the end at 0x1200 and the position at 0x11F0, a length of 8 moves to 0x11F8, while
            // 0x20 exceeds the 0x10 bytes left and the position becomes 0x1200.
            wr32(rdram, seq + kMidiSeqReadPos, (at <= end && skip <= end - at) ? at + skip : end);
        }
        ctx->a0 = reg(player);
        DEDARA_CALL(0x8003E0C6, 0x8003D520, midi_player_post_next_seq_event);
    }
    goto tail;

heartbeat:
    // Each tick queues its own successor one frame time ahead, so a single tick keeps the chain
    // going. The first one comes from midi_player_init.
    post = u32(ctx->sp) + kPostEvent;
    wr16(rdram, post + kEventType, kEvTick);
    ctx->a0 = reg(queue);
    ctx->a1 = reg(post);
    ctx->a2 = rd32s(rdram, player + kMidiPlayerFrameTime);
    DEDARA_CALL(0x8003E1DC, 0x8003A7AC, audio_event_post);
    goto tail;

note_end:
    // The payload word holds the address of the voice whose note is over.
    voice = rd32(rdram, payload(player, kEventDelta));
    ctx->s0 = reg(voice);
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(voice);
    DEDARA_CALL(0x8003E1F4, 0x8003AF40, synth_stop_voice);
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(voice);
    DEDARA_CALL(0x8003E200, 0x8003AFC0, synth_free_voice);
    // The owner is read after the voice has been freed, which relies on synth_free_voice leaving
    // that word alone.
    vs = owner_of(rdram, voice);
    ctx->s1 = reg(vs);
    // Tremolo and vibrato events post themselves again without asking whether the note still
    // sounds. The oscillators therefore have to be stopped here, while the voice state still
    // belongs to this note, and voice_unmap comes last.
    if (rd8(rdram, vs + kVsOscFlags) != 0) {
        ctx->a0 = reg(player);
        ctx->a1 = reg(vs);
        DEDARA_CALL(0x8003E21C, 0x8003E6E0, voice_stop_oscillators);
    }
    ctx->a0 = reg(player);
    ctx->a1 = reg(voice);
    DEDARA_CALL(0x8003E228, 0x8003D4B0, voice_unmap);
    goto tail;

envelope:
    // An envelope event carries the voice, the level to reach as a byte and the length of the
    // segment in microseconds.
    voice = rd32(rdram, payload(player, kEventDelta));
    vs = owner_of(rdram, voice);
    ctx->s0 = reg(voice);
    ctx->s1 = reg(vs);
    // Only stage 0 moves on to 1; a voice in a later stage keeps it.
    if (rd8(rdram, vs + kVsEnvStage) == 0) wr8(rdram, vs + kVsEnvStage, 1);
    length = rd32s(rdram, payload(player, kEventWord8));
    ctx->s3 = length;
    wr8(rdram, vs + kVsEnvLevel, rd8(rdram, payload(player, kEventDuration)));
    // The end of the segment is kept as a time on the player's clock for ramp_time. A segment of
    // 5000 that starts at 20000 ends at 25000, so a volume change at 23000 ramps over the
    // remaining 2000.
    wr32(rdram, vs + kVsSegmentEnd, rd32(rdram, player + kMidiPlayerCurTime) + static_cast<uint32_t>(length));
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    // The new level must already be in the voice state, since only the state and the player are
    // passed to the volume calculation.
    DEDARA_CALL(0x8003E270, 0x8003D254, voice_state_volume);
    // Only the low 16 bits of the result count, read as signed, because the volume is a 16-bit
    // value.
    ctx->a2 = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(voice);
    ctx->a3 = length;
    DEDARA_CALL(0x8003E28C, 0x8003AC50, synth_set_volume);
    goto tail;

tremolo:
    // The event carries the oscillator's state and the voice state it acts on. Both are read now,
    // since the tail overwrites the event in hand, and both go into the repeat posted below.
    osc_state = rd32(rdram, payload(player, kEventWord8));
    vs = rd32(rdram, payload(player, kEventDelta));
    ctx->s4 = reg(osc_state);
    ctx->s1 = reg(vs);
    ctx->a0 = reg(osc_state);
    ctx->a1 = reg(u32(ctx->sp) + kOscValue);
    // The update routine comes from the player's configuration. It writes the oscillator's value
    // through a1 and returns in v0 the time until it wants to run again.
    DEDARA_CALL_INDIRECT(0x8003E2AC, reg(rd32(rdram, player + kMidiPlayerOscUpdate)));
    delay = s32(ctx->v0);
    ctx->s3 = delay;
    {
        // Truncated under the caller's FCSR, which it gets back; negative values give 255.
        const uint32_t fcsr = dedara::cfc1_fcsr(ctx);
        dedara::set_rounding_mode(ctx, dedara::RoundingMode::TowardZero);
        int32_t level = dedara::cvt_w_s(ctx, rdf(rdram, u32(ctx->sp) + kOscValue));
        dedara::ctc1_fcsr(ctx, fcsr);
        // The test follows the truncation, so -0.5 has already become 0 and stays 0, while -3.2
        // becomes -3, then -1, and is stored as 255.
        if (level < 0) level = -1;
        wr8(rdram, vs + kVsTremoloLevel, static_cast<uint32_t>(level) & 0xFFu);
    }
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x8003E344, 0x8003D254, voice_state_volume);
    ctx->a2 = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
    // The change is spread over the rest of the envelope segment, so the oscillator doesn't cut
    // short the ramp in progress.
    ctx->a3 = ramp_time(rdram, vs, player);
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    DEDARA_CALL(0x8003E37C, 0x8003AC50, synth_set_volume);
    post = u32(ctx->sp) + kPostEvent;
    // The oscillator keeps itself running by posting the same event again, with the delay its
    // update returned. The chain lasts until the event is removed from the queue or the post finds
    // no free item.
    wr16(rdram, post + kEventType, kEvTremolo);
    wr32(rdram, post + kEventDelta, vs);
    wr32(rdram, post + kEventWord8, osc_state);
    ctx->a0 = reg(queue);
    ctx->a1 = reg(post);
    ctx->a2 = delay;
    DEDARA_CALL(0x8003E39C, 0x8003A7AC, audio_event_post);
    goto tail;

vibrato:
    osc_state = rd32(rdram, payload(player, kEventWord8));
    vs = rd32(rdram, payload(player, kEventDelta));
    // Vibrato needs the channel as well, for its pitch bend. The number travels in the byte that
    // an envelope event uses for its level.
    channel = rd8(rdram, payload(player, kEventDuration));
    // A channel the player keeps no state for: the event is dropped.
    if (!channel_known(rdram, player, channel)) goto tail;
    ctx->s4 = reg(osc_state);
    ctx->s1 = reg(vs);
    ctx->s0 = channel;
    ctx->a0 = reg(osc_state);
    ctx->a1 = reg(u32(ctx->sp) + kOscValue);
    DEDARA_CALL_INDIRECT(0x8003E3C0, reg(rd32(rdram, player + kMidiPlayerOscUpdate)));
    delay = s32(ctx->v0);
    ctx->s3 = delay;
    // The ratio is stored in the voice state as well as used here, so the oscillator's latest
    // value stays available with the voice.
    wrf(rdram, vs + kVsVibratoRatio, rdf(rdram, u32(ctx->sp) + kOscValue));
    {
        const uint32_t chan = rd32(rdram, player + kMidiPlayerChannels) + kChannelStateSize * channel;
        // Vibrato, the note's own ratio and the channel's bend multiply: 1.01, 2.0 and 1.0 give
        // about 2.02. The parentheses fix the order of the float products, since another order can
        // round differently.
        const float pitch = (rdf(rdram, vs + kVsVibratoRatio) * rdf(rdram, vs + kVsPitchRatio)) *
                            rdf(rdram, chan + kChannelPitchBend);
        // The pitch goes to the synthesizer as the raw bits of a float in an integer register; a
        // numeric conversion would pass the wrong value.
        ctx->a2 = reg(std::bit_cast<uint32_t>(pitch));
    }
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    DEDARA_CALL(0x8003E400, 0x8003AE10, synth_set_pitch);
    post = u32(ctx->sp) + kPostEvent;
    wr16(rdram, post + kEventType, kEvVibrato);
    wr32(rdram, post + kEventDelta, vs);
    wr32(rdram, post + kEventWord8, osc_state);
    // The channel has to be repeated in the new event, because the next round reads it from the
    // payload and checks it again.
    wr8(rdram, post + kEventDuration, channel);
    ctx->a0 = reg(queue);
    ctx->a1 = reg(post);
    ctx->a2 = delay;
    DEDARA_CALL(0x8003E424, 0x8003A7AC, audio_event_post);
    goto tail;

midi:
    // A message posted from outside the track takes the same way as one read from it, but posts no
    // next step: the track's own step is still in the queue, and a second one would make it run
    // double.
    ctx->s1 = ctx->s2;
    ctx->a0 = reg(frame_rd(rdram, ctx, kNextEventSlot));
    frame_wr(rdram, ctx, kSavedPlayer, u32(ctx->s2));
    frame_wr(rdram, ctx, kSavedQueue, u32(ctx->s5));
    DEDARA_CALL(0x8003E440, 0x8003D89C, midi_player_handle_msg);
    ctx->s2 = reg(frame_rd(rdram, ctx, kSavedPlayer));
    ctx->s5 = reg(frame_rd(rdram, ctx, kSavedQueue));
    goto tail;

meta:
    // The event in hand is passed by address, so the tail may fetch the next event only after this
    // call is done.
    ctx->a0 = reg(frame_rd(rdram, ctx, kNextEventSlot));
    ctx->a1 = reg(player);
    DEDARA_CALL(0x8003E458, 0x8003D5FC, midi_player_handle_meta);
    goto tail;

play:
    // A player that is already playing ignores the request; otherwise a second chain of steps
    // would run beside the first. Play is accepted while the player is stopping, and the stop
    // event still queued then finds the wrong state and does nothing.
    if (rd32s(rdram, player + kMidiPlayerState) == kStatePlaying) goto tail;
    wr32(rdram, player + kMidiPlayerState, static_cast<uint32_t>(kStatePlaying));
    ctx->a0 = reg(player);
    DEDARA_CALL(0x8003E47C, 0x8003D520, midi_player_post_next_seq_event);
    goto tail;

stop:
    // The event only completes a stop that the stopping case or the end of the track has begun. In
    // any other state it has no effect.
    if (rd32s(rdram, player + kMidiPlayerState) != kStateStopping) goto tail;
    steps = 0;
    // The head of the list is read anew each time, so the loop ends only because voice_unmap takes
    // the voice off the allocated list. The step check catches a list that does not shrink.
    while ((vs = rd32(rdram, player + kMidiPlayerVoicesAllocated)) != 0) {
        list_walk_step(steps, "voice list of a sequence player", player);
        ctx->s1 = reg(vs);
        ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
        ctx->a1 = reg(vs + kVsVoice);
        // The same order as in note_end: stop, free, oscillators, unmap. Here the voice is reached
        // from its state, so no owner lookup is needed.
        DEDARA_CALL(0x8003E4AC, 0x8003AF40, synth_stop_voice);
        ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
        ctx->a1 = reg(vs + kVsVoice);
        DEDARA_CALL(0x8003E4B8, 0x8003AFC0, synth_free_voice);
        if (rd8(rdram, vs + kVsOscFlags) != 0) {
            ctx->a0 = reg(player);
            ctx->a1 = reg(vs);
            DEDARA_CALL(0x8003E4D0, 0x8003E6E0, voice_stop_oscillators);
        }
        ctx->a0 = reg(player);
        ctx->a1 = reg(vs + kVsVoice);
        DEDARA_CALL(0x8003E4DC, 0x8003D4B0, voice_unmap);
    }
    // The clock starts again from zero once no voices are left whose segment ends refer to the old
    // time. The tail then adds the delay to the next event as usual.
    wr32(rdram, player + kMidiPlayerCurTime, 0);
    wr32(rdram, player + kMidiPlayerState, static_cast<uint32_t>(kStateStopped));
    goto tail;

stopping:
    // Only a playing player can begin to stop, so a repeated request does not release the voices
    // twice or queue a second stop.
    if (rd32s(rdram, player + kMidiPlayerState) != kStatePlaying) goto tail;
    ctx->a0 = reg(queue);
    ctx->a1 = kEvSeqStep;
    // Pending track steps and posted MIDI messages are removed so that no further notes start.
    // Note ends and envelope events stay queued and let the sounding voices finish.
    DEDARA_CALL(0x8003E510, 0x8003A690, event_queue_flush_type);
    ctx->a0 = reg(queue);
    ctx->a1 = kEvMidiMessage;
    DEDARA_CALL(0x8003E51C, 0x8003A690, event_queue_flush_type);
    steps = 0;
    // The walk reads each voice's successor after the release, so voice_release must leave the
    // voice on this list. Its removal is left to the note end or to the stop case.
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0; vs = rd32(rdram, vs + kVsNext)) {
        list_walk_step(steps, "voice list of a sequence player", player);
        ctx->s1 = reg(vs);
        ctx->a0 = reg(player);
        ctx->a1 = reg(vs + kVsVoice);
        ctx->a2 = kReleaseUsec;
        DEDARA_CALL(0x8003E538, 0x8003D408, voice_needs_note_kill);
        // Only voices for which the check returns non-zero are released here, with the same 50
        // millisecond limit that the check was given.
        if (u32(ctx->v0) != 0) {
            ctx->a0 = reg(player);
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = kReleaseUsec;
            DEDARA_CALL(0x8003E54C, 0x8003D2DC, voice_release);
        }
    }
    wr32(rdram, player + kMidiPlayerState, static_cast<uint32_t>(kStateStopping));
    post = u32(ctx->sp) + kPostEvent;
    wr16(rdram, post + kEventType, kEvStop);
    ctx->a0 = reg(queue);
    ctx->a1 = reg(post);
    // The stop goes behind all that is queued, including what the releases above have posted. With
    // pending deltas of 10000 and 40000 it gets 0 and is handled at 50000, right after the last of
    // them.
    ctx->a2 = kEventEndMarker;
    DEDARA_CALL(0x8003E57C, 0x8003A7AC, audio_event_post);
    goto tail;

volume_case:
    // The new volume is a signed 16-bit value in the payload. It is stored first, because the
    // voice volumes below are worked out from the player.
    wr16(rdram, player + kMidiPlayerVolume, static_cast<uint32_t>(rd16s(rdram, payload(player, kEventDelta))));
    steps = 0;
    // Sounding voices are adjusted at once, each over what is left of its own envelope segment, so
    // different voices may ramp for different times.
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0; vs = rd32(rdram, vs + kVsNext)) {
        list_walk_step(steps, "voice list of a sequence player", player);
        ctx->s1 = reg(vs);
        ctx->a0 = reg(vs);
        ctx->a1 = reg(player);
        DEDARA_CALL(0x8003E5A0, 0x8003D254, voice_state_volume);
        volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
        ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
        ctx->a1 = reg(vs + kVsVoice);
        ctx->a2 = volume;
        ctx->a3 = ramp_time(rdram, vs, player);
        DEDARA_CALL(0x8003E5D8, 0x8003AC50, synth_set_volume);
    }
    goto tail;

loop_set: {
    // The three words are only recorded here, at the plain offsets 4, 8 and 12 of the event. The
    // braces around the case keep these initialized constants out of reach of the gotos.
    const uint32_t start_marker = rd32(rdram, payload(player, 0x04u));
    const uint32_t end_marker = rd32(rdram, payload(player, 0x08u));
    const uint32_t count = rd32(rdram, payload(player, 0x0Cu));
    wr32(rdram, player + kMidiPlayerLoopStart, start_marker);
    wr32(rdram, player + kMidiPlayerLoopEnd, end_marker);
    wr32(rdram, player + kMidiPlayerLoopCount, count);
    goto tail;
}

priority:
    // Two neighbouring payload bytes: the channel first, then its new priority.
    channel = rd8(rdram, payload(player, kEventDelta));
    // A channel the player keeps no state for: the request is dropped.
    if (!channel_known(rdram, player, channel)) goto tail;
    // The priority goes to one channel's entry in the array. The check above keeps the index
    // within the allocated channels.
    wr8(rdram, rd32(rdram, player + kMidiPlayerChannels) + kChannelStateSize * channel + kChannelPriority,
        rd8(rdram, payload(player, kEventDelta + 1u)));
    goto tail;

set_sequence:
    seq = rd32(rdram, payload(player, kEventDelta));
    if (seq != 0) {
        wr32(rdram, player + kMidiPlayerSequence, seq);
        // The first factor is a float read from memory and the second comes from the sequence;
        // together they give the length of a tick. The result is cut to whole microseconds, so
        // 1041.67 becomes 1041 and anything below 1 becomes 0.
        const float product = rdf(rdram, kMidiTempoConstant) * rdf(rdram, seq + kMidiSeqQnPerTick);
        wr32(rdram, player + kMidiPlayerUsecPerTick, static_cast<uint32_t>(dedara::trunc_w_s(product)));
    } else {
        // A null sequence detaches the current one. The tick length returns to its default, and a
        // step that is still queued finds no sequence and ends there.
        wr32(rdram, player + kMidiPlayerSequence, 0);
        wr32(rdram, player + kMidiPlayerUsecPerTick, static_cast<uint32_t>(kDefaultUsecPerTick));
    }
    // A new sequence starts with its channels set up from the bank again. If no bank has been
    // chosen yet this is left to the set_bank case.
    if (rd32(rdram, player + kMidiPlayerBank) != 0) {
        ctx->a0 = reg(player);
        ctx->a1 = reg(rd32(rdram, player + kMidiPlayerBank));
        DEDARA_CALL(0x8003E66C, 0x8003D174, channels_init_from_bank);
    }
    goto tail;

set_bank:
    bank = rd32(rdram, payload(player, kEventDelta));
    // Without a bank there is nothing to take the channels from: the request is dropped.
    if (bank == 0) goto tail;
    // The bank is kept in the player because set_sequence uses it again for later sequences.
    wr32(rdram, player + kMidiPlayerBank, bank);
    ctx->a0 = reg(player);
    ctx->a1 = reg(bank);
    DEDARA_CALL(0x8003E684, 0x8003D174, channels_init_from_bank);
    goto tail;

tail:
    // Every case ends here. The next event is copied over the one in hand, so a case must have
    // finished with its payload before it jumps to this label.
    ctx->a0 = reg(queue);
    ctx->a1 = reg(player + kMidiPlayerNextEvent);
    DEDARA_CALL(0x8003E0CE, 0x8003A8D0, event_queue_next);
    delay = s32(ctx->v0);
    // A zero has two meanings, an event due now or an empty queue, and the type tells them apart.
    // Any other delay skips this block and ends the call.
    if (delay == 0) {
        type = rd16(rdram, player + kMidiPlayerNextEvent + kEventType);
        if (type == 0xFFFFu) {
            // The queue ran empty (the heartbeat found no free item): come back a frame
            // time later instead of looking again at once.
            delay = rd32s(rdram, player + kMidiPlayerFrameTime);
        } else if (++handled >= kHandlerEventLimit) {
            // Events due at once without end (a tempo of zero microseconds per tick): the
            // event in hand waits for the next call.
            log_event_limit(player);
            // The event just fetched stays in the player and is the first one dispatched by the
            // next call, so none is lost, only delayed by a frame time.
            delay = rd32s(rdram, player + kMidiPlayerFrameTime);
        } else {
            // The event is due now, so the loop goes on without moving the clock.
            wr32(rdram, player + kMidiPlayerNextDelta, 0);
            if (from_case) {
                // A case entered on its own goes back to the loop head through its entry.
                DEDARA_CALL(0x8003E698, 0x8003E0FC, midi_player_event_handler_loop_8003E0FC);
                // The loop entry runs its own tail, which has already restored the registers and
                // closed the frame. Going on below would do both a second time.
                return;
            }
            goto loop;
        }
    }
    wr32(rdram, player + kMidiPlayerNextDelta, static_cast<uint32_t>(delay));
    // The clock moves ahead to the moment the fetched event falls due. With the time at 40000 and
    // a delay of 16000 it becomes 56000, which is the current time for the cases of the next call.
    wr32(rdram, player + kMidiPlayerCurTime, rd32(rdram, player + kMidiPlayerCurTime) + static_cast<uint32_t>(delay));
    ctx->v0 = delay;
    // Undoes the saving at the top. It works for the entries inside the routine too, because they
    // run in the frame that Top opened.
    for (uint32_t r = 0; r < std::size(kSavedRegs); ++r) {
        ctx->gpr[kSavedRegs[r]] = reg(frame_rd(rdram, ctx, kCalleeSaved + 4 * r));
    }
    ctx->fpr[20].u64 = (static_cast<uint64_t>(frame_rd(rdram, ctx, kSavedF20)) << 32) | frame_rd(rdram, ctx, kSavedF20 + 4);
    ctx->sp += kFrame;
}

// The regular entry, for a call with the player in a0. It is the only one that opens a frame.
void midi_player_event_handler(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E0BC, Start::Top);
}
// Enters at the dispatch with the frame already open. The tail calls it when it was reached from
// one of the case entries.
void midi_player_event_handler_loop_8003E0FC(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E0FC, Start::Loop);
}
// From here on each entry starts at a single case. It needs the open frame and s2 and s5 as set by
// the top, runs its case and the tail, and returns to the caller of the whole handler with the
// frame closed.
void midi_player_event_handler_sequence_8003E120(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E120, Start::Sequence);
}
void midi_player_event_handler_heartbeat_8003E1CC(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E1CC, Start::Heartbeat);
}
void midi_player_event_handler_note_end_8003E1EC(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E1EC, Start::NoteEnd);
}
void midi_player_event_handler_envelope_8003E238(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E238, Start::Envelope);
}
void midi_player_event_handler_tremolo_8003E29C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E29C, Start::Tremolo);
}
void midi_player_event_handler_vibrato_8003E3AC(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E3AC, Start::Vibrato);
}
void midi_player_event_handler_midi_8003E434(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E434, Start::Midi);
}
void midi_player_event_handler_meta_8003E454(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E454, Start::Meta);
}
void midi_player_event_handler_play_8003E468(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E468, Start::Play);
}
void midi_player_event_handler_stop_8003E48C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E48C, Start::Stop);
}
void midi_player_event_handler_stopping_8003E4FC(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E4FC, Start::Stopping);
}
void midi_player_event_handler_volume_8003E58C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E58C, Start::Volume);
}
void midi_player_event_handler_loop_set_8003E5F4(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E5F4, Start::LoopSet);
}
void midi_player_event_handler_priority_8003E610(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E610, Start::Priority);
}
void midi_player_event_handler_set_sequence_8003E62C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E62C, Start::SetSequence);
}
void midi_player_event_handler_set_bank_8003E67C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E67C, Start::SetBank);
}
// For event types that have no case of their own: nothing is carried out and the next event is
// fetched.
void midi_player_event_handler_tail_8003E68C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_event_handler_from(rdram, ctx, 0x8003E68C, Start::Tail);
}

// Each entry runs to the routine's end at 0x8003E6E0.
DEDARA_REGISTER(kSectionResident, 0x8003E0BC, 0x624, midi_player_event_handler);
// The ranges overlap, since all entries share one end. The size is the distance to it: 0x8003E6E0
// less 0x8003E0FC gives 0x5E4. An entry with another address needs a new size.
DEDARA_REGISTER(kSectionResident, 0x8003E0FC, 0x5E4, midi_player_event_handler_loop_8003E0FC);
DEDARA_REGISTER(kSectionResident, 0x8003E120, 0x5C0, midi_player_event_handler_sequence_8003E120);
DEDARA_REGISTER(kSectionResident, 0x8003E1CC, 0x514, midi_player_event_handler_heartbeat_8003E1CC);
DEDARA_REGISTER(kSectionResident, 0x8003E1EC, 0x4F4, midi_player_event_handler_note_end_8003E1EC);
DEDARA_REGISTER(kSectionResident, 0x8003E238, 0x4A8, midi_player_event_handler_envelope_8003E238);
DEDARA_REGISTER(kSectionResident, 0x8003E29C, 0x444, midi_player_event_handler_tremolo_8003E29C);
DEDARA_REGISTER(kSectionResident, 0x8003E3AC, 0x334, midi_player_event_handler_vibrato_8003E3AC);
DEDARA_REGISTER(kSectionResident, 0x8003E434, 0x2AC, midi_player_event_handler_midi_8003E434);
DEDARA_REGISTER(kSectionResident, 0x8003E454, 0x28C, midi_player_event_handler_meta_8003E454);
DEDARA_REGISTER(kSectionResident, 0x8003E468, 0x278, midi_player_event_handler_play_8003E468);
DEDARA_REGISTER(kSectionResident, 0x8003E48C, 0x254, midi_player_event_handler_stop_8003E48C);
DEDARA_REGISTER(kSectionResident, 0x8003E4FC, 0x1E4, midi_player_event_handler_stopping_8003E4FC);
DEDARA_REGISTER(kSectionResident, 0x8003E58C, 0x154, midi_player_event_handler_volume_8003E58C);
DEDARA_REGISTER(kSectionResident, 0x8003E5F4, 0xEC, midi_player_event_handler_loop_set_8003E5F4);
DEDARA_REGISTER(kSectionResident, 0x8003E610, 0xD0, midi_player_event_handler_priority_8003E610);
DEDARA_REGISTER(kSectionResident, 0x8003E62C, 0xB4, midi_player_event_handler_set_sequence_8003E62C);
DEDARA_REGISTER(kSectionResident, 0x8003E67C, 0x64, midi_player_event_handler_set_bank_8003E67C);
DEDARA_REGISTER(kSectionResident, 0x8003E68C, 0x54, midi_player_event_handler_tail_8003E68C);

// Builds a stopped player from the configuration at a1: plain fields first, then the channels,
// voice states and event queue from the configuration's heap, and last the registration with the
// synthesizer. Playing needs a sequence and a play event afterwards.
void midi_player_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003E854, 0x8003E856, 0x8003E85E, 0x8003E866, 0x8003E86E, 0x8003E876, 0x8003E87E);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, config, heap, i, voices;
    player = u32(ctx->a0);
    config = u32(ctx->a1);
    heap = rd32(rdram, config + kPlayerConfigHeap);
    wr32(rdram, player + kMidiPlayerBank, 0);
    wr32(rdram, player + kMidiPlayerSequence, 0);
    wr16(rdram, player + kMidiPlayerMask, 0x00FFu);
    wr32(rdram, player + kMidiPlayerUsecPerTick, static_cast<uint32_t>(kDefaultUsecPerTick));
    wr32(rdram, player + kMidiPlayerNextDelta, 0);
    wr32(rdram, player + kMidiPlayerState, static_cast<uint32_t>(kStateStopped));
    // The largest positive value of a signed 16-bit volume.
    wr16(rdram, player + kMidiPlayerVolume, 0x7FFFu);
    wr32(rdram, player + kMidiPlayerSynth, rd32(rdram, kSynthDriverPointer));
    wr32(rdram, player + kMidiPlayerFrameTime, static_cast<uint32_t>(kTickEventUsec));
    wr32(rdram, player + kMidiPlayerCurTime, 0);
    wr8(rdram, player + kMidiPlayerFlags, rd8(rdram, config + kPlayerConfigFlags));
    wr32(rdram, player + kMidiPlayerOscInit, rd32(rdram, config + kPlayerConfigOscStart));
    wr32(rdram, player + kMidiPlayerOscUpdate, rd32(rdram, config + kPlayerConfigOscUpdate));
    wr32(rdram, player + kMidiPlayerLoopStart, 0);
    wr32(rdram, player + kMidiPlayerLoopEnd, 0);
    wr32(rdram, player + kMidiPlayerLoopCount, 0);
    // The first call of the handler thus finds a tick in hand and queues the next one, which
    // starts the heartbeat although the queue is still empty.
    wr16(rdram, player + kMidiPlayerNextEvent + kEventType, kEvTick);
    wr32(rdram, player + kMidiPlayerOscStop, rd32(rdram, config + kPlayerConfigOscStop));
    // The same count sizes the channel array allocated below and limits the channel numbers that
    // channel_known accepts, so the two always agree.
    wr8(rdram, player + kMidiPlayerChannelCount, rd8(rdram, config + kPlayerConfigChannelCount));

    ctx->sp -= 0x20;
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    ctx->a3 = rd8(rdram, config + kPlayerConfigChannelCount);
    // The fifth argument goes on the stack at sp+0x10, as the MIPS o32 convention asks; the first
    // four are in a0 to a3. The two allocations below pass their element size the same way.
    frame_wr(rdram, ctx, 0x10, kChannelStateSize);
    DEDARA_CALL(0x8003E856, 0x800375F0, audio_heap_alloc);
    // The array must be stored in the player before channels_init, which is given nothing but the
    // player.
    wr32(rdram, player + kMidiPlayerChannels, u32(ctx->v0));
    ctx->a0 = reg(player);
    DEDARA_CALL(0x8003E85E, 0x8003E7E4, channels_init);

    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    ctx->a3 = rd32s(rdram, config + kPlayerConfigVoiceCount);
    frame_wr(rdram, ctx, 0x10, kVoiceStateSize);
    DEDARA_CALL(0x8003E866, 0x800375F0, audio_heap_alloc);
    voices = u32(ctx->v0);
    wr32(rdram, player + kMidiPlayerVoicesFree, 0);
    // Each voice state is pushed on the front of the free list, so with three of them the list
    // runs third, second, first. A count of zero leaves it empty.
    for (i = 0; static_cast<int32_t>(i) < rd32s(rdram, config + kPlayerConfigVoiceCount); ++i) {
        const uint32_t v = voices + kVoiceStateSize * i;
        wr32(rdram, v + kVsNext, rd32(rdram, player + kMidiPlayerVoicesFree));
        wr32(rdram, player + kMidiPlayerVoicesFree, v);
    }
    wr32(rdram, player + kMidiPlayerVoicesAllocated, 0);
    wr32(rdram, player + kMidiPlayerVoicesAllocatedTail, 0);

    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(heap);
    ctx->a3 = rd32s(rdram, config + kPlayerConfigEventCount);
    frame_wr(rdram, ctx, 0x10, kQueueItemSize);
    DEDARA_CALL(0x8003E86E, 0x800375F0, audio_heap_alloc);
    // The block just allocated becomes the queue's array of items. The count passed on must be the
    // one used for the allocation, since event_queue_init links that many items.
    ctx->a1 = ctx->v0;
    ctx->a0 = reg(player + kMidiPlayerQueue);
    ctx->a2 = rd32s(rdram, config + kPlayerConfigEventCount);
    DEDARA_CALL(0x8003E876, 0x8003A95C, event_queue_init);

    wr32(rdram, player + kMidiPlayerNext, 0);
    wr32(rdram, player + kMidiPlayerHandler, kMidiPlayerEventHandler);
    // The client word points back to the player itself, next to the handler that is to be called
    // for it.
    wr32(rdram, player + kMidiPlayerClient, player);
    ctx->a0 = reg(rd32(rdram, kSynthDriverPointer));
    ctx->a1 = reg(player);
    // Registration comes last, because from then on the synthesizer can reach the player and call
    // its handler, which needs the queue, the channels and the first event in place.
    DEDARA_CALL(0x8003E87E, 0x8003A9D0, synth_add_player);
    ctx->sp += 0x20;
}

DEDARA_REGISTER(kSectionResident, 0x8003E854, dedara::kSizeToNext, midi_player_init);

}  // namespace bmk::translated
