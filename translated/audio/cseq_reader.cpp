// The compressed sequence reader: up to sixteen tracks merged in time order, running
// status, notes that carry their duration, loop markers rewritten in place, and the
// back-reference escape (0xFE H L N) that repeats earlier bytes of a track. Also the two
// small requests that hand a player its sequence and its volume.
#include <bit>
#include <cmath>
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/sequence.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

// These routines never reach a blocking call, so no saved call chain passes through them
// and the resume jumps of their prologues are never taken: the host values they carry
// across calls are always set on the paths that run.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace bmk::translated {

using namespace audio;

namespace {

// Merges the tracks of a compressed sequence into one stream of events in time order. cseq_init
// fills a reader state from the header and reads the first delta of each track present;
// cseq_next_event then picks the track due soonest, decodes one event through cseq_read_byte and
// cseq_read_varlen, and reads that track's next delta. The place reached is held in the state, so
// copying its fields saves or restores it, and cseq_position_at_ticks runs a scratch state forward
// to find one. Loop ends are the exception: their remaining count is kept in the track data
// itself.
constexpr uint32_t kEscape = 0xFEu;

// Gives the address of track t's word in one of the state's word tables, where table is the offset
// of that table. The byte tables for status and copy count are indexed by t directly instead.
uint32_t track_word(uint32_t state, uint32_t table, uint32_t t) { return state + table + 4u * t; }

// Track data lies in console RAM: the read and copy positions and the loop ends are taken
// there, so positions that a damaged file sends elsewhere stay inside it.
uint32_t in_ram(uint32_t a) { return 0x80000000u | (a & (dedara::kConsoleRamSize - 1u)); }

[[noreturn]] void varlen_overrun(uint32_t state, uint32_t track) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "audio: a variable-length number of track %u of the sequence at %08X runs past %u bytes", track,
                  state, kVarlenByteLimit);
    dedara::fatal_error("sequence reader", __LINE__, text);
}

// The posting requests build their event 0x18 bytes into a frame of 0x28.
constexpr uint32_t kPostFrame = 0x28, kPostEvent = 0x18;

}  // namespace

// Returns track a1's next byte in v0, either from the read position or from a running
// back-reference. It must leave t2 and t3 alone, because cseq_read_varlen keeps its arguments
// there across calls.
void cseq_read_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038CC0);
    const uint32_t state = u32(ctx->a0);
    const uint32_t t = u32(ctx->a1);
    const uint32_t left_at = state + kCseqCopyLeft + t;
    const uint32_t copy_at = track_word(state, kCseqCopyPos, t);
    // The read position is consulted only when no copy is running. During a copy it already stands
    // behind the escape and waits there.
    if (rd8(rdram, left_at) == 0) {
        const uint32_t read_at = track_word(state, kCseqReadPos, t);
        uint32_t p = rd32(rdram, read_at);
        const uint32_t first = rd8(rdram, in_ram(p++));
        if (first != kEscape) {
            wr32(rdram, read_at, p);
            ctx->v0 = first;
            return;
        }
        const uint32_t high = rd8(rdram, in_ram(p++));
        // A doubled 0xFE stands for one literal 0xFE. A back-reference can therefore never have
        // 0xFE as the high byte of its distance.
        if (high == kEscape) {
            wr32(rdram, read_at, p);
            ctx->v0 = kEscape;
            return;
        }
        const uint32_t low = rd8(rdram, in_ram(p++));
        const uint32_t count = rd8(rdram, in_ram(p++));
        wr32(rdram, read_at, p);
        // The distance counts back from the escape byte, and p is already four past it. For FE 00
        // 10 05 at 0x80201000, p is 0x80201004, so the copy starts at 0x80200FF0 and runs for five
        // bytes.
        wr32(rdram, copy_at, p - ((high << 8) | low) - 4u);
        wr8(rdram, left_at, count);
    }
    // Serve one byte of the copy; a count of 0 wraps to 255 more, so N = 0 copies 256.
    const uint32_t c = rd32(rdram, copy_at);
    // Copied bytes are handed out as they are: an 0xFE met inside a copy is data and starts no
    // further back-reference.
    ctx->v0 = rd8(rdram, in_ram(c));
    wr32(rdram, copy_at, c + 1u);
    wr8(rdram, left_at, (rd8(rdram, left_at) - 1u) & 0xFFu);
}

// Takes the state in t2 and the track in t3, since a0 and a1 are loaded anew for each byte. Seven
// bits come from each byte, highest first, and a set top bit means another follows: 0x81 0x48
// gives 1 * 128 + 72 = 200.
void cseq_read_varlen(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038D84, 0x80038D86, 0x80038D8E);
    uint32_t v, c, bytes;
    ctx->a0 = ctx->t2;
    ctx->a1 = ctx->t3;
    DEDARA_CALL(0x80038D86, 0x80038CC0, cseq_read_byte);
    v = u32(ctx->v0);
    if (v & 0x80u) {
        v &= 0x7Fu;
        bytes = 1;
        do {
            // The count includes the first byte and is tested before the next read, so at most
            // kVarlenByteLimit bytes are taken before the program stops.
            if (++bytes > kVarlenByteLimit) varlen_overrun(u32(ctx->t2), u32(ctx->t3));
            ctx->a0 = ctx->t2;
            ctx->a1 = ctx->t3;
            DEDARA_CALL(0x80038D8E, 0x80038CC0, cseq_read_byte);
            c = u32(ctx->v0);
            v = (v << 7) | (c & 0x7Fu);
        } while (c & 0x80u);
    }
    ctx->v0 = reg(v);
}

// Writes the next event of the state in a0 to the record in a1. It works in three steps: choose
// the track, decode its event, then settle the timing for the call that follows.
void cseq_next_event(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038DE4, 0x80038DE6, 0x80038DEE, 0x80038DF6, 0x80038DFE, 0x80038E06, 0x80038E0E,
                    0x80038E16, 0x80038E1E);
    // Host values carried across the calls; none of these calls can block.
    uint32_t state, event, mask, best, track, status_at, status, type, k, kind;
    // The locals are declared bare and assigned here, because C++ forbids a jump past an
    // initialised variable and the prologue can jump to points further down.
    state = u32(ctx->a0);
    event = u32(ctx->a1);
    mask = rd32(rdram, state + kCseqValidTracks);
    if (mask == 0) return;  // no track left to choose: nothing is read or written

    // The track whose next event comes first; ties go to the lower track.
    best = 0xFFFFFFFFu;
    track = 0;
    {
        // The last delta is taken off all tracks one call late. If two tracks wait 10 and 25
        // ticks, the first plays with delta 10; a next delta of 30 makes its counter 40. This step
        // then leaves 30 and 15, so the second track plays after 15 more ticks, at 25 in all.
        const bool pending = rd32(rdram, state + kCseqDeltaPending) != 0;
        const uint32_t last = rd32(rdram, state + kCseqLastDelta);
        for (uint32_t i = 0; i < kCseqTrackCount; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            const uint32_t at = track_word(state, kCseqTrackTicks, i);
            if (pending) wr32(rdram, at, rd32(rdram, at) - last);
            const uint32_t ticks = rd32(rdram, at);
            if (ticks < best) {
                best = ticks;
                track = i;
            }
        }
    }
    status_at = state + kCseqStatus + track;

    ctx->a0 = reg(state);
    ctx->a1 = track;
    DEDARA_CALL(0x80038DE6, 0x80038CC0, cseq_read_byte);
    status = u32(ctx->v0);
    if (status == 0xFFu) {
        ctx->a0 = reg(state);
        ctx->a1 = track;
        DEDARA_CALL(0x80038DEE, 0x80038CC0, cseq_read_byte);
        type = u32(ctx->v0);
        if (type == 0x51u) {
            wr16(rdram, event + kEventType, kEvTempo);
            wr8(rdram, event + kEventStatus, 0xFFu);
            wr8(rdram, event + kEventData1, 0x51u);
            // The three tempo bytes follow the type at once; no length byte is read. In MIDI's
            // order 07 A1 20 means 500000 microseconds per quarter note.
            for (k = 0; k < 3; ++k) {
                ctx->a0 = reg(state);
                ctx->a1 = track;
                DEDARA_CALL(0x80038DF6, 0x80038CC0, cseq_read_byte);
                wr8(rdram, event + 0x0Bu + k, u32(ctx->v0));
            }
            // Running status ends here, so the track's next MIDI event has to bring its own status
            // byte.
            wr8(rdram, status_at, 0);
        } else if (type == 0x2Fu) {
            const uint32_t bit = 1u << track;
            // When no other track is left, the end of this one is reported as the end of the whole
            // sequence, and the empty mask makes later calls return at once.
            if (mask == bit) {
                wr32(rdram, state + kCseqValidTracks, 0);
                wr16(rdram, event + kEventType, kEvEndOfSequence);
            } else {
                wr32(rdram, state + kCseqValidTracks, mask & ~bit);
                wr16(rdram, event + kEventType, kEvTrackEnd);
            }
        } else if (type == 0x2Eu) {
            // Both bytes are read and dropped, which leaves the read position at the delta that
            // follows.
            for (k = 0; k < 2; ++k) {
                ctx->a0 = reg(state);
                ctx->a1 = track;
                DEDARA_CALL(0x80038DFE, 0x80038CC0, cseq_read_byte);
            }
            wr8(rdram, status_at, 0);
            wr16(rdram, event + kEventType, kEvLoopStart);
        } else if (type == 0x2Du) {
            // The six bytes of a loop end lie at the read position itself.
            const uint32_t read_at = track_word(state, kCseqReadPos, track);
            const uint32_t p = rd32(rdram, read_at);
            const uint32_t count = rd8(rdram, in_ram(p));
            const uint32_t remaining = rd8(rdram, in_ram(p + 1u));
            // The second byte counts the jumps still to make. With 2 in both bytes, the first two
            // arrivals jump back and leave 1 and then 0; the third restores 2 for a later pass and
            // goes on, so the section is heard three times.
            if (remaining == 0) {
                wr8(rdram, in_ram(p + 1u), count);
                wr32(rdram, read_at, p + 6u);
            } else {
                // A remaining count of 0xFF is never lowered, so such a loop repeats without end.
                if (remaining != 0xFFu) wr8(rdram, in_ram(p + 1u), remaining - 1u);
                const uint32_t distance = (rd8(rdram, in_ram(p + 2u)) << 24) | (rd8(rdram, in_ram(p + 3u)) << 16) |
                                          (rd8(rdram, in_ram(p + 4u)) << 8) | rd8(rdram, in_ram(p + 5u));
                // The distance counts back from the byte behind the six: with p at 0x80201000 and
                // a distance of 0x40, reading resumes at 0x80200FC6.
                wr32(rdram, read_at, p + 6u - distance);
            }
            wr8(rdram, status_at, 0);
            wr16(rdram, event + kEventType, kEvLoopEnd);
        }
        // Any other meta type: nothing more is read and the event's type stays as it was.
    } else {
        wr16(rdram, event + kEventType, kEvMidi);
        // Without the top bit the byte just read is not a status but the first data byte, and the
        // track's stored status applies. After 90 3C and the rest of that note, an event starting
        // with 40 is again status 90, with data 40.
        if (status & 0x80u) {
            wr8(rdram, event + kEventStatus, status);
            ctx->a0 = reg(state);
            ctx->a1 = track;
            DEDARA_CALL(0x80038E06, 0x80038CC0, cseq_read_byte);
            wr8(rdram, event + kEventData1, u32(ctx->v0));
            wr8(rdram, status_at, status);
        } else {
            wr8(rdram, event + kEventStatus, rd8(rdram, status_at));
            wr8(rdram, event + kEventData1, status);
        }
        kind = rd8(rdram, event + kEventStatus) & 0xF0u;
        // Program change and channel pressure have one data byte in MIDI, so reading a second
        // would swallow the start of the next delta.
        if (kind == 0xC0u || kind == 0xD0u) {
            wr8(rdram, event + kEventData2, 0);
        } else {
            ctx->a0 = reg(state);
            ctx->a1 = track;
            DEDARA_CALL(0x80038E0E, 0x80038CC0, cseq_read_byte);
            wr8(rdram, event + kEventData2, u32(ctx->v0));
            // A note-on is followed by its length in ticks. For other kinds the duration word of
            // the event is not written.
            if (kind == 0x90u) {
                ctx->t2 = reg(state);
                ctx->t3 = track;
                DEDARA_CALL(0x80038E16, 0x80038D84, cseq_read_varlen);
                wr32(rdram, event + kEventDuration, u32(ctx->v0));
            }
        }
    }

    // Timing: the delta since the previous event of the whole sequence, and this track's
    // next delta (none after the end of a track while others remain).
    wr32(rdram, event + kEventDelta, best);
    wr32(rdram, state + kCseqLastDelta, best);
    wr32(rdram, state + kCseqTicks, rd32(rdram, state + kCseqTicks) + best);
    if (rd16s(rdram, event + kEventType) != kEvTrackEnd) {
        ctx->t2 = reg(state);
        ctx->t3 = track;
        DEDARA_CALL(0x80038E1E, 0x80038D84, cseq_read_varlen);
        const uint32_t at = track_word(state, kCseqTrackTicks, track);
        // The counter still includes best, which the next subtraction removes, so adding to it
        // leaves exactly the new delta.
        wr32(rdram, at, rd32(rdram, at) + u32(ctx->v0));
    }
    wr32(rdram, state + kCseqDeltaPending, 1);
}

// Prepares the state in a0 for the sequence whose header is at a1. Track offsets count from the
// start of that header.
void cseq_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800390DC, 0x800390DE);
    uint32_t state, header, i, offset;
    state = u32(ctx->a0);
    header = u32(ctx->a1);
    wr32(rdram, state + kCseqBase, header);
    wr32(rdram, state + kCseqValidTracks, 0);
    wr32(rdram, state + kCseqTicks, 0);
    wr32(rdram, state + kCseqLastDelta, 0);
    // The flag can be set from the start because the last delta is 0, so the first subtraction
    // changes nothing.
    wr32(rdram, state + kCseqDeltaPending, 1);
    for (i = 0; i < kCseqTrackCount; ++i) {
        wr8(rdram, state + kCseqStatus + i, 0);
        wr32(rdram, track_word(state, kCseqCopyPos, i), 0);
        // The copy count has to be 0 before the first read below, or cseq_read_byte would serve
        // bytes from a copy that was never set up.
        wr8(rdram, state + kCseqCopyLeft + i, 0);
        offset = rd32(rdram, header + 4u * i);
        // Offset 0 marks an absent track. Its bit in the mask stays clear, so its tick counter is
        // never looked at and needs no value.
        if (offset == 0) {
            wr32(rdram, track_word(state, kCseqReadPos, i), 0);
            continue;
        }
        wr32(rdram, state + kCseqValidTracks, rd32(rdram, state + kCseqValidTracks) | (1u << i));
        wr32(rdram, track_word(state, kCseqReadPos, i), header + offset);
        ctx->t2 = reg(state);
        ctx->t3 = i;
        DEDARA_CALL(0x800390DE, 0x80038D84, cseq_read_varlen);
        wr32(rdram, track_word(state, kCseqTrackTicks, i), u32(ctx->v0));
    }
    const float division = static_cast<float>(rd32(rdram, header + kCseqHeaderDivision));
    // Holds quarter notes per tick: a division of 480 gives about 0.00208. The quotient is formed
    // in double and then narrowed.
    wrf(rdram, state + kCseqQnPerTick, static_cast<float>(1.0 / static_cast<double>(division)));
}

namespace {

// The saved read position: every field but the header, the factor and the pending flag.
void copy_position(uint8_t* rdram, uint32_t state, uint32_t position, bool to_position) {
    // Both directions run through the same list of fields below, so saving and restoring cannot
    // fall out of step.
    auto word = [&](uint32_t s, uint32_t p) {
        if (to_position) wr32(rdram, position + p, rd32(rdram, state + s));
        else wr32(rdram, state + s, rd32(rdram, position + p));
    };
    auto byte = [&](uint32_t s, uint32_t p) {
        if (to_position) wr8(rdram, position + p, rd8(rdram, state + s));
        else wr8(rdram, state + s, rd8(rdram, position + p));
    };
    word(kCseqValidTracks, kPosValidTracks);
    word(kCseqTicks, kPosTicks);
    word(kCseqLastDelta, kPosLastDelta);
    for (uint32_t i = 0; i < kCseqTrackCount; ++i) {
        word(kCseqReadPos + 4u * i, kPosReadPos + 4u * i);
        word(kCseqCopyPos + 4u * i, kPosCopyPos + 4u * i);
        byte(kCseqCopyLeft + i, kPosCopyLeft + i);
        byte(kCseqStatus + i, kPosStatus + i);
        word(kCseqTrackTicks + 4u * i, kPosTrackTicks + 4u * i);
    }
}

// The scratch state and event lie in the N64 frame because cseq_init and cseq_next_event take
// game-RAM addresses. The assertion keeps the two areas apart and inside the frame.
constexpr uint32_t kScanFrame = 0x128, kScanState = 0x18, kScanEvent = 0x110;
static_assert(kScanState + kCseqStateSize <= kScanEvent && kScanEvent + kEventSize <= kScanFrame);

}  // namespace

// Fills the position at a1 with the place just before the first event whose time reaches a2. With
// events at ticks 0, 48 and 96 and a request for 50, the last copy is made after the event at 48,
// and the one at 96 ends the loop. The state in a0 is only asked for its header.
void cseq_position_at_ticks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800391F0, 0x800391F2, 0x800391FA);
    uint32_t state, position, ticks, scratch, event;
    state = u32(ctx->a0);
    position = u32(ctx->a1);
    ticks = u32(ctx->a2);
    ctx->sp -= kScanFrame;
    scratch = u32(ctx->sp) + kScanState;
    event = u32(ctx->sp) + kScanEvent;
    ctx->a0 = reg(scratch);
    ctx->a1 = reg(rd32(rdram, state + kCseqBase));
    DEDARA_CALL(0x800391F2, 0x800390DC, cseq_init);
    do {
        copy_position(rdram, scratch, position, true);
        // cseq_next_event writes no event when no track is left, so the loop's condition would
        // test a type that was never set.
        if (rd32(rdram, scratch + kCseqValidTracks) == 0) break;  // a sequence with no track
        ctx->a0 = reg(scratch);
        ctx->a1 = reg(event);
        DEDARA_CALL(0x800391FA, 0x80038DE4, cseq_next_event);
    } while (rd16s(rdram, event + kEventType) != kEvEndOfSequence && rd32(rdram, scratch + kCseqTicks) < ticks);
    ctx->sp += kScanFrame;
}

void cseq_get_position(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038B80);
    copy_position(rdram, u32(ctx->a0), u32(ctx->a1), true);
}

// The state must already have been initialised for the same sequence, since its header address and
// tick factor are not part of a position.
void cseq_set_position(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80038C20);
    copy_position(rdram, u32(ctx->a0), u32(ctx->a1), false);
}

void cseq_get_ticks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003935C);
    ctx->v0 = reg(rd32(rdram, u32(ctx->a0) + kCseqTicks));
}

void cseq_seconds_to_ticks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039364);
    const uint32_t state = u32(ctx->a0);
    // The seconds arrive as the raw bits of a float in an integer register, while the tempo in a2
    // is a plain unsigned number.
    const float seconds = std::bit_cast<float>(u32(ctx->a1));
    const double division = static_cast<double>(rd32(rdram, rd32(rdram, state + kCseqBase) + kCseqHeaderDivision));
    const double tempo = static_cast<double>(u32(ctx->a2));
    const double x = ((rdd(rdram, kCseqSecondsScale) * static_cast<double>(seconds)) * division) / tempo;
    const double t = std::trunc(x);
    // The fraction is dropped, so 1919.8 gives 1919. Results that are negative, too large for a
    // signed word or not a number return 0xFFFFFFFF, which also covers a tempo of 0.
    ctx->v0 = (t >= 0.0 && t < 2147483648.0) ? reg(static_cast<uint32_t>(static_cast<int32_t>(t))) : reg(0xFFFFFFFFu);
}

void cseq_ticks_to_seconds(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039460);
    const uint32_t state = u32(ctx->a0);
    const float ticks = static_cast<float>(s32(ctx->a1));
    const float tempo = static_cast<float>(u32(ctx->a2));
    const float division = static_cast<float>(rd32(rdram, rd32(rdram, state + kCseqBase) + kCseqHeaderDivision));
    // Multiplied in single precision and widened only afterwards; widening earlier could change
    // the last bits of the result, which goes back in f0.
    const float product = tempo * ticks;
    dedara::fpr_s(ctx, 0) = static_cast<float>(static_cast<double>(product) /
                                               (rdd(rdram, kCseqTicksScale) * static_cast<double>(division)));
}

// Writes the ticks until the next event to a1 and returns 1, or returns 0 and writes nothing when
// no track is left. It consumes no event, so asking again gives the same answer.
void cseq_next_delta(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800394CC);
    const uint32_t state = u32(ctx->a0);
    const uint32_t mask = rd32(rdram, state + kCseqValidTracks);
    if (mask == 0) {
        ctx->v0 = 0;
        return;
    }
    const bool pending = rd32(rdram, state + kCseqDeltaPending) != 0;
    const uint32_t last = rd32(rdram, state + kCseqLastDelta);
    uint32_t best = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < kCseqTrackCount; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const uint32_t at = track_word(state, kCseqTrackTicks, i);
        if (pending) wr32(rdram, at, rd32(rdram, at) - last);
        if (rd32(rdram, at) < best) best = rd32(rdram, at);
    }
    // The subtraction has now been made, and clearing the flag keeps cseq_next_event from making
    // it a second time.
    wr32(rdram, state + kCseqDeltaPending, 0);
    wr32(rdram, u32(ctx->a1), best);
    ctx->v0 = 1;
}

void csp_set_sequence(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039640, 0x80039642);
    uint32_t event;
    ctx->sp -= kPostFrame;
    event = u32(ctx->sp) + kPostEvent;
    wr16(rdram, event + kEventType, kEvSetSequence);
    // The sequence address travels in the event's delta field. It has to be stored before a1 is
    // reloaded with the event's address.
    wr32(rdram, event + kEventDelta, u32(ctx->a1));
    ctx->a0 = reg(u32(ctx->a0) + kSeqPlayerEvents);
    ctx->a1 = reg(event);
    ctx->a2 = 0;
    DEDARA_CALL(0x80039642, 0x8003A7AC, audio_event_post);
    ctx->sp += kPostFrame;
}

void csp_set_volume(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039680, 0x80039682);
    uint32_t event;
    ctx->sp -= kPostFrame;
    event = u32(ctx->sp) + kPostEvent;
    wr16(rdram, event + kEventType, kEvVolume);
    // Only the low 16 bits of a1 are passed on, as a halfword at the offset where csp_set_sequence
    // stores a full word.
    wr16(rdram, event + kEventDelta, u32(ctx->a1));
    ctx->a0 = reg(u32(ctx->a0) + kSeqPlayerEvents);
    ctx->a1 = reg(event);
    ctx->a2 = 0;
    DEDARA_CALL(0x80039682, 0x8003A7AC, audio_event_post);
    ctx->sp += kPostFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80038B80, dedara::kSizeToNext, cseq_get_position);
DEDARA_REGISTER(kSectionResident, 0x80038C20, dedara::kSizeToNext, cseq_set_position);
DEDARA_REGISTER(kSectionResident, 0x80038CC0, dedara::kSizeToNext, cseq_read_byte);
DEDARA_REGISTER(kSectionResident, 0x80038D84, dedara::kSizeToNext, cseq_read_varlen);
DEDARA_REGISTER(kSectionResident, 0x80038DE4, dedara::kSizeToNext, cseq_next_event);
DEDARA_REGISTER(kSectionResident, 0x800390DC, dedara::kSizeToNext, cseq_init);
DEDARA_REGISTER(kSectionResident, 0x800391F0, dedara::kSizeToNext, cseq_position_at_ticks);
DEDARA_REGISTER(kSectionResident, 0x8003935C, dedara::kSizeToNext, cseq_get_ticks);
DEDARA_REGISTER(kSectionResident, 0x80039364, dedara::kSizeToNext, cseq_seconds_to_ticks);
DEDARA_REGISTER(kSectionResident, 0x80039460, dedara::kSizeToNext, cseq_ticks_to_seconds);
DEDARA_REGISTER(kSectionResident, 0x800394CC, dedara::kSizeToNext, cseq_next_delta);
DEDARA_REGISTER(kSectionResident, 0x80039640, dedara::kSizeToNext, csp_set_sequence);
DEDARA_REGISTER(kSectionResident, 0x80039680, dedara::kSizeToNext, csp_set_volume);

}  // namespace bmk::translated
