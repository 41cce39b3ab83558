// The front end's state flags and its UI elements: the flag routines (a cleared bit
// restarts the elements that depend on it), the dispatcher that runs the live elements in
// the pointer table's order and then raises the queued ones to the end, the view set-up
// that opens each frame's 3D part, and the interpolation the element routines share.
#include "translated/frontend/elements.h"

#include "frontend_kit.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kG_MTX_LOAD = 0x01020040u;       // model-view, load, no push
constexpr uint32_t kG_MTX_MUL = 0x01000040u;        // model-view, multiply, no push
constexpr uint32_t kG_MTX_PROJECTION = 0x01030040u; // projection, load, no push
constexpr uint32_t kG_MTX_PROJ_MUL = 0x01010040u;   // projection, multiply, no push
constexpr uint32_t kG_DL_PUSH = 0x06000000u;
constexpr uint32_t kG_RDPHALF_1 = 0xB4000000u;
constexpr uint32_t kMatrixBytes = 64u;
// Marks a slot whose start frame is still to be recorded; fe_elements_run replaces it the first
// time it finds the slot live.
constexpr uint32_t kNotStarted = 0xFFFFFFFFu;

uint32_t slot_at(uint32_t index) { return kUiElementTable + kUiElementSlotSize * index; }

}  // namespace

void fe_view_eye_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0550);
    const uint32_t state = u32(ctx->a0);
    wrf(rdram, state + kStateEyeX, 0.0f);
    wrf(rdram, state + kStateEyeY, 0.0f);
    // fe_view_setup negates this z when it builds the view, so the eye stands at z = +600 and
    // looks at the origin.
    wrf(rdram, state + kStateEyeZ, -600.0f);
}

// Leaves the start frames alone, so setting a bit that is already set does not restart its
// elements.
void fe_flags_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B056C);
    wr32(rdram, kFeStateFlags, rd32(rdram, kFeStateFlags) | u32(ctx->a0));
}

void fe_flags_clear(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0584);
    const uint32_t bits = u32(ctx->a0);
    wr32(rdram, kFeStateFlags, rd32(rdram, kFeStateFlags) & ~bits);
    for (uint32_t i = 0; i < kUiElementSlotCount; ++i) {
        // One shared bit is enough, whatever other bits the slot has and whether or not the bit
        // was set before. A slot with mask 0x6 stays live when 0x2 is cleared and 0x4 remains, but
        // its elapsed time begins again at 0.
        if ((rd32(rdram, slot_at(i) + kSlotMask) & bits) != 0) wr32(rdram, slot_at(i) + kSlotStartFrame, kNotStarted);
    }
}

void fe_flags_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0614);
    // Returns the matching bits themselves, not 0 or 1: flags 0x6 tested with 0x3 give 0x2.
    ctx->v0 = reg(rd32(rdram, kFeStateFlags) & u32(ctx->a0));
}

namespace {

// fe_elements_run's stack frame.
constexpr int64_t kRunFrameSize = 0x30;
constexpr uint32_t kRunList = 0x18;   // a0, the display-list pointer word
constexpr uint32_t kRunState = 0x1C;  // a1, `fe_frame_state`
constexpr uint32_t kRunIndex = 0x20;  // position in the pointer table
constexpr uint32_t kRunSlot = 0x24;
constexpr uint32_t kRunRa = 0x2C;

// The index is in matrices and comes from kFeMatrixCount, the count that all users of the frame's
// matrices have to advance past what they fill.
uint32_t matrix_at(const uint8_t* rdram, uint32_t state, uint32_t index) {
    return rd32(rdram, state + kStateMatrixArea) + kMatrixBytes * index;
}

// Moves the queued slots to the end of the run order in one scan, keeping the order of the
// others and, among themselves, the order of the queue. A queued slot that the scan does not
// meet in queue order (a repeat, a stranger) stays where it is, so the table keeps each slot
// exactly once.
void raise_queued(uint8_t* rdram) {
    const int32_t queued = rd32s(rdram, kFeRaiseCount);
    if (queued <= 0) return;
    // The signed test above drops a negative count, and a count beyond the queue's size is cut to
    // it here. Together with the m < k test in the scan this keeps reads inside the queue.
    const uint32_t k = queued < static_cast<int32_t>(kFeRaiseListSize) ? u32(queued) : kFeRaiseListSize;
    uint32_t m = 0;
    // With the order A B C D E and the queue B D, the scan moves C and E down and the result is A
    // C E B D. With the queue D B, B has gone by before D is met, so only D moves: A B C E D.
    for (uint32_t j = 0; j < kUiElementSlotCount; ++j) {
        const uint32_t e = rd32(rdram, kUiElementPointers + 4 * j);
        if (m < k && e == rd32(rdram, kFeRaiseList + 4 * m)) {
            ++m;
        } else if (m > 0) {
            // j - m is below j, so closing the gap never overwrites an entry the scan has still to
            // read.
            wr32(rdram, kUiElementPointers + 4 * (j - m), e);
        }
    }
    // The m matched slots fill exactly the m places that closing the gaps left at the end.
    for (uint32_t t = 0; t < m; ++t) {
        wr32(rdram, kUiElementPointers + 4 * (kUiElementSlotCount - m + t), rd32(rdram, kFeRaiseList + 4 * t));
    }
}

}  // namespace

// For each live slot it calls the slot's routine, which builds matrices and returns their number,
// then appends the commands that draw the slot's display list with them. The raise queue is
// applied once the walk is over.
void fe_elements_run(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0624, 0x801B0626);
    ctx->sp -= kRunFrameSize;
    wr32(rdram, FE_FRAME(kRunRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kRunList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kRunState), u32(ctx->a1));
    // The index, list and state are kept in the emulated frame because an element routine runs in
    // the middle of the loop body. A continue still steps the index.
    for (wr32(rdram, FE_FRAME(kRunIndex), 0); rd32(rdram, FE_FRAME(kRunIndex)) < kUiElementSlotCount;
         wr32(rdram, FE_FRAME(kRunIndex), rd32(rdram, FE_FRAME(kRunIndex)) + 1)) {
        {
            const uint32_t s = rd32(rdram, kUiElementPointers + 4 * rd32(rdram, FE_FRAME(kRunIndex)));
            const uint32_t state = rd32(rdram, FE_FRAME(kRunState));
            // One shared bit makes a slot live. The flags are read again for each slot, so a
            // change made by one routine already counts for the slots after it in this run.
            if ((rd32(rdram, s + kSlotMask) & rd32(rdram, kFeStateFlags)) == 0) continue;
            // The first live run gives an elapsed time of 0: a slot started at counter 100 gets 30
            // at counter 130. The start is recorded before the routine is tested, so a slot
            // without a routine keeps its time as well.
            if (rd32(rdram, s + kSlotStartFrame) == kNotStarted) {
                wr32(rdram, s + kSlotStartFrame, rd32(rdram, state + kStateCounter));
            }
            if (rd32(rdram, s + kSlotRoutine) == 0) continue;
            wr32(rdram, FE_FRAME(kRunSlot), s);
            ctx->a0 = reg(rd32(rdram, FE_FRAME(kRunList)));
            ctx->a1 = reg(s);
            // The routine gets the address of the first free matrix in a2 and the frames since its
            // start in a3.
            ctx->a2 = reg(matrix_at(rdram, state, rd32(rdram, kFeMatrixCount)));
            ctx->a3 = reg(rd32(rdram, state + kStateCounter) - rd32(rdram, s + kSlotStartFrame));
            ctx->t9 = reg(rd32(rdram, s + kSlotRoutine));
        }
        DEDARA_CALL_INDIRECT(0x801B0626, ctx->t9);
        {
            const uint32_t n = u32(ctx->v0);
            const uint32_t s = rd32(rdram, FE_FRAME(kRunSlot));
            const uint32_t state = rd32(rdram, FE_FRAME(kRunState));
            // The count is read after the call. A routine that returns a nonzero number for a slot
            // with a display list must therefore leave the count as it found it, or the commands
            // below would point past the matrices written at a2.
            const uint32_t count = rd32(rdram, kFeMatrixCount);
            const uint32_t list = rd32(rdram, s + kSlotDisplayList);
            if (n != 0 && list != 0) {
                const uint32_t pointer = rd32(rdram, FE_FRAME(kRunList));
                const dedara::DlBuffer buf = fe_list_buffer(rdram, state);
                // The first matrix replaces the model-view left by the previous element and the
                // others multiply onto it. With a count of 10 and n = 3, matrix 10 is loaded and
                // 11 and 12 are multiplied in.
                dedara::dl_append(rdram, pointer, buf, kG_MTX_LOAD, matrix_at(rdram, state, count));
                for (uint32_t k = 1; k < n; ++k) {
                    dedara::dl_append(rdram, pointer, buf, kG_MTX_MUL, matrix_at(rdram, state, count + k));
                }
                dedara::dl_append(rdram, pointer, buf, kG_DL_PUSH, list);
            }
            // The count advances even when the slot has no display list, so the matrices of a
            // routine that appends its own commands are kept too.
            wr32(rdram, kFeMatrixCount, count + n);
        }
    }
    // Raising after the loop keeps the pointer table still while it is walked; done earlier, it
    // could make the walk skip a slot or run one twice. The queue is then emptied whether or not
    // its entries were matched.
    raise_queued(rdram);
    wr32(rdram, kFeRaiseCount, 0);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kRunRa)));
    ctx->sp += kRunFrameSize;
}

// Queues a slot, given as the address the pointer table holds for it, to go to the end of the
// order when the next or current run finishes. v0 is the count before the call, so a value of
// kFeRaiseListSize or more tells the caller that the request was dropped.
void fe_list_push(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B09E0);
    const uint32_t count = rd32(rdram, kFeRaiseCount);
    ctx->v0 = reg(count);
    // A full queue drops the request (a count outside 0-6 counts as full).
    if (count >= kFeRaiseListSize) return;
    wr32(rdram, kFeRaiseList + 4 * count, u32(ctx->a0));
    wr32(rdram, kFeRaiseCount, count + 1);
}

namespace {

// fe_view_setup's stack frame: the outgoing stack words from +0x10 to +0x4C.
constexpr int64_t kViewFrameSize = 0x60;
// Lies above the outgoing stack words, so the arguments of the look-at call do not overwrite it
// before it is appended to the list.
constexpr uint32_t kViewNormaliser = 0x50;  // halfword filled by the perspective
constexpr uint32_t kViewList = 0x54;
constexpr uint32_t kViewState = 0x58;
constexpr uint32_t kViewRa = 0x5C;

void stack_float(uint8_t* rdram, const DedaraContext* ctx, uint32_t offset, float value) {
    wrf(rdram, FE_FRAME(offset), value);
}

}  // namespace

// Resets the eye, builds the perspective and look-at matrices in the frame state, then appends
// both with the normaliser. It has to come before the elements in the list, since they are drawn
// through this projection.
void fe_view_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B03E4, 0x801B03E6, 0x801B03EE, 0x801B03F6);
    ctx->sp -= kViewFrameSize;
    wr32(rdram, FE_FRAME(kViewRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kViewList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kViewState), u32(ctx->a1));
    ctx->a0 = ctx->a1;
    DEDARA_CALL(0x801B03E6, kFeViewEyeReset, fe_view_eye_reset);
    {
        const uint32_t state = rd32(rdram, FE_FRAME(kViewState));
        ctx->a0 = reg(state + kStatePerspective);
        ctx->a1 = reg(FE_FRAME(kViewNormaliser));
        ctx->a2 = reg(float_bits(33.0f));
        ctx->a3 = reg(float_bits(1.3333334f));
        stack_float(rdram, ctx, 0x10, 2.0f);
        // Copied as a word, because the stack argument needs the float's bits unchanged.
        wr32(rdram, FE_FRAME(0x14), rd32(rdram, kFeFarPlane));
        stack_float(rdram, ctx, 0x18, 1.0f);
    }
    DEDARA_CALL(0x801B03EE, kMtxPerspective, mtx_perspective);
    {
        const uint32_t state = rd32(rdram, FE_FRAME(kViewState));
        ctx->a0 = reg(state + kStateLookat);
        ctx->a1 = reg(kFeLookatRecord);
        ctx->a2 = reg(kFeHighlightRecord);
        ctx->a3 = reg(rd32(rdram, state + kStateEyeX));
        wr32(rdram, FE_FRAME(0x10), rd32(rdram, state + kStateEyeY));
        stack_float(rdram, ctx, 0x14, -rdf(rdram, state + kStateEyeZ));
        stack_float(rdram, ctx, 0x18, 0.0f);  // target
        stack_float(rdram, ctx, 0x1C, 0.0f);
        stack_float(rdram, ctx, 0x20, 0.0f);
        stack_float(rdram, ctx, 0x24, 0.0f);  // up
        stack_float(rdram, ctx, 0x28, 1.0f);
        stack_float(rdram, ctx, 0x2C, 0.0f);
        stack_float(rdram, ctx, 0x30, 0.0f);  // first light direction
        wr32(rdram, FE_FRAME(0x34), rd32(rdram, state + kStateLightY));
        stack_float(rdram, ctx, 0x38, -1.0f);
        stack_float(rdram, ctx, 0x3C, -60.0f);  // second light direction
        stack_float(rdram, ctx, 0x40, 0.0f);
        stack_float(rdram, ctx, 0x44, -10.0f);
        wr32(rdram, FE_FRAME(0x48), 32);  // highlight texture size
        wr32(rdram, FE_FRAME(0x4C), 32);
    }
    DEDARA_CALL(0x801B03F6, kMtxLookatHilite, mtx_lookat_hilite);
    {
        const uint32_t state = rd32(rdram, FE_FRAME(kViewState));
        const uint32_t pointer = rd32(rdram, FE_FRAME(kViewList));
        const dedara::DlBuffer buf = fe_list_buffer(rdram, state);
        dedara::dl_append(rdram, pointer, buf, kG_MTX_PROJECTION, state + kStatePerspective);
        // The view is multiplied into the projection, not the model-view, because each element
        // loads its own model-view matrix and would wipe the view out.
        dedara::dl_append(rdram, pointer, buf, kG_MTX_PROJ_MUL, state + kStateLookat);
        dedara::dl_append(rdram, pointer, buf, kG_RDPHALF_1, rd16(rdram, FE_FRAME(kViewNormaliser)));
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kViewRa)));
    ctx->sp += kViewFrameSize;
}

// Returns in f0 the value a2/a3 of the way from f12 to f14. From 0 to 100, 15 of 30 gives 50.
// Nothing is clamped, so 45 of 30 gives 150 and the caller limits a2 if it wants to stop at the
// end; a3 must not be 0.
void element_lerp(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0A20);
    (void)rdram;
    const float from = ctx->fpr[12].f;
    const float to = ctx->fpr[14].f;
    // Both counts are converted to float before the division; an integer division would give 0
    // until a2 reached a3.
    const float q = static_cast<float>(static_cast<int32_t>(ctx->a2)) / static_cast<float>(static_cast<int32_t>(ctx->a3));
    ctx->fpr[0].f = from + q * (to - from);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B03E4, dedara::kSizeToNext, fe_view_setup);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B0550, dedara::kSizeToNext, fe_view_eye_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B056C, dedara::kSizeToNext, fe_flags_set);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B0584, dedara::kSizeToNext, fe_flags_clear);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B0614, dedara::kSizeToNext, fe_flags_test);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B0624, dedara::kSizeToNext, fe_elements_run);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B09E0, dedara::kSizeToNext, fe_list_push);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B0A20, dedara::kSizeToNext, element_lerp);

}  // namespace bmk::translated
