// The standard MIDI file reader: the header of a one-track file, the track's events one at
// a time with running status, saved and computed read positions (markers), and the
// conversions between seconds and ticks at a tempo.
#include <bit>
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/midi.h"
#include "translated/sections.h"

// These routines never reach a blocking call, so no saved call chain passes through them
// and the resume jumps of their prologues are never taken: the host values they carry
// across calls are always set on the paths that run.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace bmk::translated {

using namespace audio;

namespace {

// The byte at the read position; the position moves on at once.
uint32_t take_byte(uint8_t* rdram, uint32_t seq) {
    // The stored position is advanced before the byte is loaded, and the byte comes back
    // zero-extended. The other readers here get their bytes through this call, so the position in
    // memory is up to date between any two bytes.
    const uint32_t p = rd32(rdram, seq + kMidiSeqReadPos);
    wr32(rdram, seq + kMidiSeqReadPos, p + 1u);
    return rd8(rdram, p);
}

// Reports where the number started, not where the reading gave up, so the bad bytes can be found
// in the data. It does not return, which lets the caller go on without a result for this case.
[[noreturn]] void varlen_overrun(uint32_t seq, uint32_t at) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "audio: a variable-length number of the MIDI sequence at %08X runs past %u bytes from %08X", seq,
                  kVarlenByteLimit, at);
    dedara::fatal_error("MIDI reader", __LINE__, text);
}

// Ends the marker scan when a track yields neither the wanted tick nor an end event. Without it, a
// damaged track would keep the scan loop running.
[[noreturn]] void marker_overrun(uint32_t seq, uint32_t ticks) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "audio: the MIDI sequence at %08X reaches neither tick %u nor its end within %u events", seq, ticks,
                  kMarkerScanLimit);
    dedara::fatal_error("MIDI reader", __LINE__, text);
}

// The marker scan's frame and the event it reads into.
constexpr uint32_t kScanFrame = 0x40, kScanReturn = 0x14, kScanEvent = 0x18;
// The delta peek's frame.
constexpr uint32_t kPeekFrame = 0x20, kPeekReturn = 0x14;
// The reader calls of the header check.
constexpr uint32_t kInitFrame = 0x20, kInitReturn = 0x14;

}  // namespace

// The three values belong together: the position alone is not enough, because the next event may
// rely on the running status and its delta counts from the saved tick. The marker's event-tick
// field is left as it was; only midi_seq_make_marker fills it.
void midi_seq_save_loc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041390);
    const uint32_t seq = u32(ctx->a0);
    const uint32_t marker = u32(ctx->a1);
    wr32(rdram, marker + kMidiMarkerReadPos, rd32(rdram, seq + kMidiSeqReadPos));
    wr16(rdram, marker + kMidiMarkerStatus, rd16(rdram, seq + kMidiSeqStatus));
    wr32(rdram, marker + kMidiMarkerTicks, rd32(rdram, seq + kMidiSeqTicks));
}

// The reverse of midi_seq_save_loc, and it also takes markers from midi_seq_make_marker. Restoring
// the position without the status would decode a running-status event under the wrong command.
void midi_seq_set_loc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800413AC);
    const uint32_t seq = u32(ctx->a0);
    const uint32_t marker = u32(ctx->a1);
    wr32(rdram, seq + kMidiSeqReadPos, rd32(rdram, marker + kMidiMarkerReadPos));
    wr16(rdram, seq + kMidiSeqStatus, rd16(rdram, marker + kMidiMarkerStatus));
    wr32(rdram, seq + kMidiSeqTicks, rd32(rdram, marker + kMidiMarkerTicks));
}

// The count is the time of the last event taken by midi_seq_next_event. Peeking with
// midi_seq_next_delta does not move it.
void midi_seq_get_ticks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800413C8);
    ctx->v0 = rd32s(rdram, u32(ctx->a0) + kMidiSeqTicks);
}

void func_800413D0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800413D0);
    (void)rdram;
    (void)ctx;
}

// Each byte gives seven bits, the highest group first, and a set top bit says another byte
// follows. For example 81 48 gives 1, then (1 << 7) + 0x48 = 200. The result goes to v0, and the
// read position ends just past the last byte.
void midi_seq_read_varlen(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800413D8);
    const uint32_t seq = u32(ctx->a0);
    const uint32_t start = rd32(rdram, seq + kMidiSeqReadPos);
    uint32_t b = take_byte(rdram, seq);
    uint32_t v = b & 0x7Fu;
    for (uint32_t bytes = 1; b & 0x80u; ++bytes) {
        // The first byte is already taken, so the count starts at 1. The test comes before the
        // next byte is taken, so no more than kVarlenByteLimit bytes are consumed.
        if (bytes >= kVarlenByteLimit) varlen_overrun(seq, start);
        b = take_byte(rdram, seq);
        v = (v << 7) + (b & 0x7Fu);
    }
    ctx->v0 = reg(v);
}

// Reads one delta and one event, advances the tick count and fills the event structure; there is
// no return value. A meta event clears the running status, so the event after it must bring its
// own status byte.
void midi_seq_next_event(uint8_t* rdram, DedaraContext* ctx) {
    // The second address is the one named by the DEDARA_CALL below. A call added to a routine
    // needs its address in the prologue's list as well.
    DEDARA_PROLOGUE(0x80041424, 0x80041426);
    // Host values carried across the call; it cannot block.
    uint32_t seq, event, delta, b, t, status, kind;
    // The values are assigned after a bare declaration because C++ does not let a jump into the
    // body cross an initialisation.
    seq = u32(ctx->a0);
    event = u32(ctx->a1);
    ctx->sp -= kPeekFrame;
    frame_wr(rdram, ctx, kPeekReturn, u32(ctx->ra));
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x80041426, 0x800413D8, midi_seq_read_varlen);
    delta = u32(ctx->v0);
    // The time is added before the event is decoded, so the delta of a skipped meta event still
    // counts and later events keep their place in time.
    wr32(rdram, seq + kMidiSeqTicks, rd32(rdram, seq + kMidiSeqTicks) + delta);
    b = take_byte(rdram, seq);
    // 0xFF has its top bit set too, so it has to be tested before the general status test further
    // down.
    if (b == 0xFFu) {
        t = take_byte(rdram, seq);
        if (t == 0x51u) {
            // Four bytes are stored from the second data field on: the length byte, then the three
            // tempo bytes. A file holding FF 51 03 07 A1 20 leaves 03 07 A1 20 there, which is
            // 500000 microseconds per quarter note after the length.
            wr16(rdram, event + kEventType, kEvTempo);
            wr32(rdram, event + kEventDelta, delta);
            wr8(rdram, event + kEventStatus, 0xFFu);
            wr8(rdram, event + kEventData1, 0x51u);
            for (uint32_t k = 0; k < 4; ++k) wr8(rdram, event + kEventData2 + k, take_byte(rdram, seq));
        } else if (t == 0x2Fu) {
            // The one byte taken here is the length that follows FF 2F, so the read position ends
            // past the whole event.
            wr16(rdram, event + kEventType, kEvEndOfSequence);
            wr32(rdram, event + kEventDelta, delta);
            wr8(rdram, event + kEventStatus, 0xFFu);
            wr8(rdram, event + kEventData1, 0x2Fu);
            wr8(rdram, event + kEventData2, take_byte(rdram, seq));
        }
        // Any other meta type: the event is left as it was and its length and data are
        // not taken.
        wr16(rdram, seq + kMidiSeqStatus, 0);
    } else {
        wr16(rdram, event + kEventType, kEvMidi);
        wr32(rdram, event + kEventDelta, delta);
        // The top bit tells a status byte from a data byte. With 90 3C 40, a delta and then 3E 40,
        // the second event has no status byte, takes 0x90 from the sequence, and 3E becomes its
        // first data byte.
        if (b & 0x80u) {
            wr8(rdram, event + kEventStatus, b);
            wr8(rdram, event + kEventData1, take_byte(rdram, seq));
            wr16(rdram, seq + kMidiSeqStatus, b);
        } else {
            // The byte in hand is already the first data byte here, so it is stored rather than
            // taken again.
            wr8(rdram, event + kEventStatus, rd16(rdram, seq + kMidiSeqStatus) & 0xFFu);
            wr8(rdram, event + kEventData1, b);
        }
        status = rd8(rdram, event + kEventStatus);
        kind = status & 0xF0u;
        // Program change and channel pressure carry one data byte. Taking a second would swallow
        // the start of the next delta, so the field is set to 0 instead.
        wr8(rdram, event + kEventData2, (kind == 0xC0u || kind == 0xD0u) ? 0u : take_byte(rdram, seq));
    }
    ctx->ra = reg(frame_rd(rdram, ctx, kPeekReturn));
    ctx->sp += kPeekFrame;
}

// Finds the place just before the first event at or after the target tick, by playing the track
// from its start through the reader itself. With events at ticks 0, 96 and 192 and a target of
// 100, the marker points at the third event's delta, with 96 as its tick count and 192 as its
// event tick. The sequence's own position is put back at the end.
void midi_seq_make_marker(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800415A8, 0x800415AA);
    // Host values carried across the call; it cannot block.
    uint32_t seq, marker, target, saved_pos, saved_ticks, saved_status, pos, status, before, events;
    seq = u32(ctx->a0);
    marker = u32(ctx->a1);
    target = u32(ctx->a2);
    // Tick 0 is the track's start with no running status, so no scan is made and the reader's
    // state is not touched.
    if (target == 0) {
        wr32(rdram, marker + kMidiMarkerReadPos, rd32(rdram, seq + kMidiSeqTrackStart));
        wr32(rdram, marker + kMidiMarkerTicks, 0);
        wr32(rdram, marker + kMidiMarkerEventTicks, 0);
        wr16(rdram, marker + kMidiMarkerStatus, 0);
        return;
    }
    ctx->sp -= kScanFrame;
    frame_wr(rdram, ctx, kScanReturn, u32(ctx->ra));
    // The scan uses the same three fields as playback, so they are set aside here and written back
    // after the marker is filled.
    saved_pos = rd32(rdram, seq + kMidiSeqReadPos);
    saved_status = rd16(rdram, seq + kMidiSeqStatus);
    saved_ticks = rd32(rdram, seq + kMidiSeqTicks);
    wr16(rdram, seq + kMidiSeqStatus, 0);
    wr32(rdram, seq + kMidiSeqTicks, 0);
    wr32(rdram, seq + kMidiSeqReadPos, rd32(rdram, seq + kMidiSeqTrackStart));
    events = 0;
    for (;;) {
        // The count rises before it is compared, so exactly kMarkerScanLimit events may be read;
        // the turn after that is fatal.
        if (++events > kMarkerScanLimit) marker_overrun(seq, target);
        // The state is taken before the event is read. If that event reaches the target, the
        // marker must stand in front of its delta so that it can be read again in full.
        pos = rd32(rdram, seq + kMidiSeqReadPos);
        status = rd16(rdram, seq + kMidiSeqStatus);
        before = rd32(rdram, seq + kMidiSeqTicks);
        ctx->a0 = reg(seq);
        ctx->a1 = reg(u32(ctx->sp) + kScanEvent);
        DEDARA_CALL(0x800415AA, 0x80041424, midi_seq_next_event);
        if (rd16s(rdram, u32(ctx->sp) + kScanEvent + kEventType) == kEvEndOfSequence) {
            // When the track ends first, the marker takes the state after the end event, so its
            // two tick fields come out equal.
            pos = rd32(rdram, seq + kMidiSeqReadPos);
            status = rd16(rdram, seq + kMidiSeqStatus);
            before = rd32(rdram, seq + kMidiSeqTicks);
            break;
        }
        // An event exactly on the target counts as reached, so the marker lies before it and that
        // event is the next one read.
        if (rd32(rdram, seq + kMidiSeqTicks) >= target) break;
    }
    // The marker's tick count is that of the event before the place found, not the target. The
    // delta at that place is relative to it.
    wr32(rdram, marker + kMidiMarkerReadPos, pos);
    wr32(rdram, marker + kMidiMarkerTicks, before);
    wr16(rdram, marker + kMidiMarkerStatus, status);
    // This must be read before the sequence's tick count is restored below, or the marker would
    // get the playback time.
    wr32(rdram, marker + kMidiMarkerEventTicks, rd32(rdram, seq + kMidiSeqTicks));
    wr32(rdram, seq + kMidiSeqReadPos, saved_pos);
    wr16(rdram, seq + kMidiSeqStatus, saved_status);
    wr32(rdram, seq + kMidiSeqTicks, saved_ticks);
    ctx->ra = reg(frame_rd(rdram, ctx, kScanReturn));
    ctx->sp += kScanFrame;
}

// Computes seconds times the scale constant times the division, over the tempo in a2. The work is
// done in double and the integer result goes to v0.
void midi_seq_sec_to_ticks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800416C8);
    const uint32_t seq = u32(ctx->a0);
    const float seconds = std::bit_cast<float>(u32(ctx->a1));
    const double division = static_cast<double>(rd16s(rdram, seq + kMidiSeqDivision));
    double q = (static_cast<double>(seconds) * rdd(rdram, kMidiSeqSecondsScale)) * division;
    // The tempo is converted as unsigned, so a word with its top bit set is a large tempo, not a
    // negative one.
    q = q / static_cast<double>(u32(ctx->a2));
    // The conversion truncates whatever rounding mode the caller runs under, which it
    // gets back afterwards.
    const uint32_t fcsr = dedara::cfc1_fcsr(ctx);
    dedara::set_rounding_mode(ctx, dedara::RoundingMode::TowardZero);
    const int32_t ticks = dedara::cvt_w_d(ctx, q);
    // The whole saved control word is written back, so flags the conversion may have raised go
    // with the temporary rounding mode.
    dedara::ctc1_fcsr(ctx, fcsr);
    // A negative count becomes 0xFFFFFFFF whatever its size, for example -3. A result such as -0.5
    // has already been truncated to 0 and stays 0.
    ctx->v0 = ticks < 0 ? reg(0xFFFFFFFFu) : ticks;
}

void midi_seq_ticks_to_sec(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800417AC);
    const uint32_t seq = u32(ctx->a0);
    const uint32_t tempo_word = u32(ctx->a2);
    float tempo = static_cast<float>(static_cast<int32_t>(tempo_word));
    // The word was converted as signed, so a set top bit has to be made good by adding 2 to the
    // 32nd. For 0x80000000 that is -2147483648 + 4294967296 = 2147483648.
    if (tempo_word & 0x80000000u) tempo = tempo + 4294967296.0f;
    // This product is rounded to single precision before it is widened for the division. Doing it
    // in double would change the last bits of the result.
    const float product = tempo * static_cast<float>(s32(ctx->a1));
    const double division = static_cast<double>(rd16s(rdram, seq + kMidiSeqDivision));
    dedara::fpr_s(ctx, 0) = static_cast<float>(static_cast<double>(product) / (rdd(rdram, kMidiSeqTicksScale) * division));
}

// Peeks at the next event's delta. It stores the delta through a1 and returns 1, or returns 0 at
// the end of the data and leaves the output word alone.
void midi_seq_next_delta(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041800, 0x80041802);
    // Host values carried across the call; it cannot block.
    uint32_t seq, out, pos;
    seq = u32(ctx->a0);
    out = u32(ctx->a1);
    pos = rd32(rdram, seq + kMidiSeqReadPos);
    // The end is the base plus the length given to midi_seq_init, and a position equal to it
    // already counts as finished: base 0x1000 and length 0x40 end at 0x1040.
    if (pos >= rd32(rdram, seq + kMidiSeqBase) + rd32(rdram, seq + kMidiSeqLength)) {
        ctx->v0 = 0;
        return;
    }
    ctx->sp -= kPeekFrame;
    frame_wr(rdram, ctx, kPeekReturn, u32(ctx->ra));
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x80041802, 0x800413D8, midi_seq_read_varlen);
    wr32(rdram, out, u32(ctx->v0));
    // Reading the number changes only the position, so putting that back undoes the read
    // completely.
    wr32(rdram, seq + kMidiSeqReadPos, pos);
    ctx->v0 = 1;
    ctx->ra = reg(frame_rd(rdram, ctx, kPeekReturn));
    ctx->sp += kPeekFrame;
}

// Builds the word from single bytes, highest first, so the position need not be aligned. 00 00 01
// E0 gives 480.
void midi_seq_read32(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041858);
    const uint32_t seq = u32(ctx->a0);
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | take_byte(rdram, seq);
    ctx->v0 = reg(v);
}

void midi_seq_read16(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800418A8);
    const uint32_t seq = u32(ctx->a0);
    // The high byte is taken in its own statement because C++ does not fix the order in which the
    // two sides of an | are evaluated.
    const uint32_t hi = take_byte(rdram, seq);
    // The result is sign-extended: 80 01 gives -32767. The division test in midi_seq_init relies
    // only on bit 15, which is the same either way.
    ctx->v0 = static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | take_byte(rdram, seq)));
}

// Walks the header field by field and leaves at the first one it does not accept. A refusal gives
// no error code: the fields written up to then stay, and the track start is not set.
void midi_seq_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800418D8, 0x800418DA, 0x800418E2, 0x800418EA, 0x800418F2, 0x800418FA, 0x80041902,
                    0x8004190A);
    // Host values carried across the calls; none of them can block.
    uint32_t seq;
    int32_t division;
    seq = u32(ctx->a0);
    wr32(rdram, seq + kMidiSeqBase, u32(ctx->a1));
    wr32(rdram, seq + kMidiSeqLength, u32(ctx->a2));
    wr16(rdram, seq + kMidiSeqStatus, 0);
    wr32(rdram, seq + kMidiSeqTicks, 0);
    wr32(rdram, seq + kMidiSeqReadPos, u32(ctx->a1));
    ctx->sp -= kInitFrame;
    frame_wr(rdram, ctx, kInitReturn, u32(ctx->ra));
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x800418DA, 0x80041858, midi_seq_read32);
    if (u32(ctx->v0) != kMidiHeaderChunk) goto done;
    ctx->a0 = reg(seq);
    // The read is still needed to bring the position to the format field. The track chunk is
    // expected directly after the division.
    DEDARA_CALL(0x800418E2, 0x80041858, midi_seq_read32);  // the header length: not used
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x800418EA, 0x800418A8, midi_seq_read16);
    if (ctx->v0 != 0) goto done;  // format
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x800418F2, 0x800418A8, midi_seq_read16);
    if (ctx->v0 != 1) goto done;  // number of tracks
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x800418FA, 0x800418A8, midi_seq_read16);
    division = s32(ctx->v0);
    // The division is stored before it is tested, so a refused file leaves its value in the
    // sequence.
    wr16(rdram, seq + kMidiSeqDivision, static_cast<uint32_t>(division));
    if (division & 0x8000) goto done;  // time-code divisions are refused
    // The reciprocal is formed in double and narrowed once. A division of 480 gives about
    // 0.0020833 quarter notes per tick.
    wrf(rdram, seq + kMidiSeqQnPerTick, static_cast<float>(1.0 / static_cast<double>(division)));
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x80041902, 0x80041858, midi_seq_read32);
    if (u32(ctx->v0) != kMidiTrackChunk) goto done;
    ctx->a0 = reg(seq);
    DEDARA_CALL(0x8004190A, 0x80041858, midi_seq_read32);  // the track length: not used
    // The position now lies 22 bytes past the base, at the first event's delta.
    // midi_seq_make_marker returns to this place for its scans.
    wr32(rdram, seq + kMidiSeqTrackStart, rd32(rdram, seq + kMidiSeqReadPos));
// Exits taken after the frame is opened meet here, so ra and sp are restored on refusals too.
done:
    ctx->ra = reg(frame_rd(rdram, ctx, kInitReturn));
    ctx->sp += kInitFrame;
}

// The address registered for a routine is the first one in its prologue and the one used by calls
// to it, so the three have to agree.
DEDARA_REGISTER(kSectionResident, 0x80041390, dedara::kSizeToNext, midi_seq_save_loc);
DEDARA_REGISTER(kSectionResident, 0x800413AC, dedara::kSizeToNext, midi_seq_set_loc);
DEDARA_REGISTER(kSectionResident, 0x800413C8, dedara::kSizeToNext, midi_seq_get_ticks);
DEDARA_REGISTER(kSectionResident, 0x800413D0, dedara::kSizeToNext, func_800413D0);
DEDARA_REGISTER(kSectionResident, 0x800413D8, dedara::kSizeToNext, midi_seq_read_varlen);
DEDARA_REGISTER(kSectionResident, 0x80041424, dedara::kSizeToNext, midi_seq_next_event);
DEDARA_REGISTER(kSectionResident, 0x800415A8, dedara::kSizeToNext, midi_seq_make_marker);
DEDARA_REGISTER(kSectionResident, 0x800416C8, dedara::kSizeToNext, midi_seq_sec_to_ticks);
DEDARA_REGISTER(kSectionResident, 0x800417AC, dedara::kSizeToNext, midi_seq_ticks_to_sec);
DEDARA_REGISTER(kSectionResident, 0x80041800, dedara::kSizeToNext, midi_seq_next_delta);
DEDARA_REGISTER(kSectionResident, 0x80041858, dedara::kSizeToNext, midi_seq_read32);
DEDARA_REGISTER(kSectionResident, 0x800418A8, dedara::kSizeToNext, midi_seq_read16);
DEDARA_REGISTER(kSectionResident, 0x800418D8, dedara::kSizeToNext, midi_seq_init);

}  // namespace bmk::translated
