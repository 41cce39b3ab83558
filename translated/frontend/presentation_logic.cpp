// The 3D film's logic: START cuts the film short, and five hidden button sequences, stepped
// by both controllers, unlock the hidden character, the text roll, the last options tier or
// the full progress ratings.
#include "frontend_kit.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Bit 0x1000 of the low button word. The START check masks this one bit, while the sequences
// compare the whole low halfword.
constexpr uint32_t kStart = 0x1000;
// A sequence row is 14 bytes, or seven halfwords. A zero halfword ends a sequence, so a row holds
// at most six presses.
constexpr uint32_t kSequences = 5, kSequenceRow = 14;
constexpr uint32_t kProgressBytes = 32, kFullRating = 120;

// The routine's frame.
constexpr uint32_t kLgFrame = 0x30;
// Offsets of words kept in emulated RAM relative to the stack pointer, not in C++ locals. An entry
// in the middle of the routine finds its pad, buttons and sequence number here.
constexpr uint32_t kLgPad = 0x18, kLgHigh = 0x1C, kLgLow = 0x20, kLgS = 0x24, kLgRa = 0x28;

// Where to join the shared body. Start alone builds the frame; the other values need it to be in
// place already.
enum class LogicEntry { Start, Step, Action0, Action1, Action2, Action3, Next };

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// Each pad has eight bytes of remembered state, high word first, so the low word of pad 1 lies at
// offset 12.
uint32_t previous_low(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, kFePadPrevious + 8 * fw(rdram, ctx, kLgPad) + 4);
}
uint32_t step_word(const uint8_t* rdram, uint32_t s, uint32_t g) {
    return rd16(rdram, kSequenceTable + kSequenceRow * s + 2 * g);
}

// Step 3.1: the sequence's next word against the pressed buttons; true when it completes.
bool sequence_step(uint8_t* rdram, const DedaraContext* ctx) {
    // Progress is indexed by sequence and not by pad, so presses on either controller move the
    // same counter.
    const uint32_t s = fw(rdram, ctx, kLgS);
    const uint32_t g = rd8(rdram, kSequenceProgress + s);
    // The whole halfword must match, so one extra button breaks the sequence. A wrong press sets
    // progress to 0 and is not tried again as a first press: for A, B the input A, A, B leaves
    // progress at 0.
    const uint32_t next = (fw(rdram, ctx, kLgLow) & 0xFFFFu) == step_word(rdram, s, g) ? g + 1 : 0;
    wr8(rdram, kSequenceProgress + s, next);
    // The zero after the last press means complete. A row must therefore not begin with zero, or a
    // mismatch would also report completion.
    return step_word(rdram, s, next) == 0;
}

void sound_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t sound, uint32_t reference) {
    // The bank pointer is read afresh for each sound, because the argument registers may not
    // survive the previous call.
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = sound;
    ctx->a2 = reg(reference);
}

}  // namespace

// Each further entry runs from its place in the sequence walk to the routine's end, in the
// frame the main entry built.
static void presentation_3d_logic_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, LogicEntry from) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801C3AAC, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
        0x801C3B98, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
        0x801C3C08, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
        0x801C3C24, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
        0x801C3C34, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
        0x801C3C6C, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
        0x801C3CAC, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6, 0,
    };
    // `own` is the address of the entry being run and equals the first word of its row in
    // `kEntrySites`.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801C3AAE, 0x801C3AB6, 0x801C3ABE, 0x801C3AC6, 0x801C3ACE, 0x801C3AD6);
    // The jumps skip the frame set-up below. The stack pointer must already be lowered by 0x30 and
    // the return address saved, since the common exit undoes both.
    switch (from) {
        case LogicEntry::Start: break;
        case LogicEntry::Step: goto step;
        case LogicEntry::Action0: goto action0;
        case LogicEntry::Action1: goto action1;
        case LogicEntry::Action2: goto action2;
        case LogicEntry::Action3: goto action3;
        case LogicEntry::Next: goto next;
    }
    ctx->sp -= kLgFrame;
    fset(rdram, ctx, kLgRa, u32(ctx->ra));
    fset(rdram, ctx, kLgPad, u32(ctx->a0));
    fset(rdram, ctx, kLgHigh, u32(ctx->a2));
    fset(rdram, ctx, kLgLow, u32(ctx->a3));
    // Only a new press of START counts, and only while the leave counter is 0, so another press
    // cannot set a running counter back to 1.
    if ((fw(rdram, ctx, kLgLow) & kStart) != 0 && (previous_low(rdram, ctx) & kStart) == 0 &&
        rd8(rdram, kPresentationLeaveCounter) == 0) {
        wr8(rdram, kPresentationLeaveCounter, 1);
        wr8(rdram, kAttractStep, 0);
    }
    // A sequence step needs some button down now and none at the previous call. Holding a button
    // counts once, and adding a second button to a held one does not count.
    if ((fw(rdram, ctx, kLgLow) & 0xFFFFu) == 0 || (previous_low(rdram, ctx) & 0xFFFFu) != 0) goto store;
    // One press is offered to all five sequences in turn, so several of them can advance together.
    fset(rdram, ctx, kLgS, 0);
step:
    if (!sequence_step(rdram, ctx)) goto advance;
    switch (fw(rdram, ctx, kLgS)) {
        case 0: goto action0;
        case 1: goto action1;
        case 2: goto action2;
        case 3: goto action3;
        // Completing sequence 4 has no action here; its progress is simply reset.
        default: goto next;
    }
action0:
    sound_arguments(rdram, ctx, 139, kPresentationSoundRef);
    DEDARA_CALL_VRAM(0x801C3AAE, kSoundPlay);
    wr8(rdram, settings::kHiddenCharacterFlag, 1);
    goto next;
action1:
    // Unlike the other actions, this one plays no sound and only requests front-end mode 4.
    ctx->a0 = 4;
    DEDARA_CALL_VRAM(0x801C3AB6, kFeSetMode);
    goto next;
action2:
    wr8(rdram, kOptionsTier, 6);
    sound_arguments(rdram, ctx, 381, kPresentationSoundRef);
    DEDARA_CALL_VRAM(0x801C3ABE, kSoundPlay);
    // The second sound uses the next reference word, four bytes on, whereas action 3 passes the
    // same word twice.
    sound_arguments(rdram, ctx, 381, kPresentationSoundRef + 4);
    DEDARA_CALL_VRAM(0x801C3AC6, kSoundPlay);
    goto next;
action3:
    for (uint32_t k = 0; k < kProgressBytes; ++k) wr8(rdram, settings::kProgressEntries + k, kFullRating);
    sound_arguments(rdram, ctx, 378, kPresentationSoundRef);
    DEDARA_CALL_VRAM(0x801C3ACE, kSoundPlay);
    sound_arguments(rdram, ctx, 378, kPresentationSoundRef);
    DEDARA_CALL_VRAM(0x801C3AD6, kSoundPlay);
next:
    // Without this reset a finished three-press sequence would stay at progress 3, facing the zero
    // terminator. The next press would be spent on the mismatch instead of counting as a first
    // press.
    wr8(rdram, kSequenceProgress + fw(rdram, ctx, kLgS), 0);
advance:
    fset(rdram, ctx, kLgS, fw(rdram, ctx, kLgS) + 1);
    if (fw(rdram, ctx, kLgS) < kSequences) goto step;
store:
    // Every path ends here, even with no button down. Both press tests depend on this stored
    // state, so skipping it would make a held button look new.
    wr32(rdram, kFePadPrevious + 8 * fw(rdram, ctx, kLgPad), fw(rdram, ctx, kLgHigh));
    wr32(rdram, kFePadPrevious + 8 * fw(rdram, ctx, kLgPad) + 4, fw(rdram, ctx, kLgLow));
    // The calls above overwrite the return address, so it comes back from the frame before the
    // stack pointer is raised.
    ctx->ra = reg(fw(rdram, ctx, kLgRa));
    ctx->sp += kLgFrame;
}

void presentation_3d_logic(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3AACu, LogicEntry::Start);
}
void presentation_3d_logic_step_801C3B98(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3B98u, LogicEntry::Step);
}
void presentation_3d_logic_case_801C3C08(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3C08u, LogicEntry::Action0);
}
void presentation_3d_logic_case_801C3C24(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3C24u, LogicEntry::Action1);
}
void presentation_3d_logic_case_801C3C34(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3C34u, LogicEntry::Action2);
}
void presentation_3d_logic_case_801C3C6C(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3C6Cu, LogicEntry::Action3);
}
// Joins after an action has finished: it resets the sequence named in the frame and goes on with
// the remaining ones.
void presentation_3d_logic_next_801C3CAC(uint8_t* rdram, DedaraContext* ctx) {
    presentation_3d_logic_from(rdram, ctx, 0x801C3CACu, LogicEntry::Next);
}

// Each address appears three times: here, as the wrapper's `own` value and at the start of a
// `kEntrySites` row. They have to be changed together.
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3AAC, dedara::kSizeToNext, presentation_3d_logic);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3B98, dedara::kSizeToNext, presentation_3d_logic_step_801C3B98);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3C08, dedara::kSizeToNext, presentation_3d_logic_case_801C3C08);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3C24, dedara::kSizeToNext, presentation_3d_logic_case_801C3C24);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3C34, dedara::kSizeToNext, presentation_3d_logic_case_801C3C34);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3C6C, dedara::kSizeToNext, presentation_3d_logic_case_801C3C6C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3CAC, dedara::kSizeToNext, presentation_3d_logic_next_801C3CAC);

}  // namespace bmk::translated
