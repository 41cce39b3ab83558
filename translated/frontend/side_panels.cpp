// The two side panels of the character selection screen: each slides in, follows its side's
// cursor to a new character on the shared panel clock, draws the large picture in its first
// view and two alternating halves with the animated overlay (or, in the team modes, the team
// as a grid of portraits and fire boxes), narrows the fire to the free part of the screen and
// shows the streak caption. The left panel also draws the player-record texts and advances
// the clock; the right one latches the clock's mark and draws the countdown digit.
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/images.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

// Overlay data of the panels.
constexpr uint32_t kPicturePhase = 0x801F3580u;        // s32: 8 first view, 1 and 2 the halves, 4 none
// Only the first byte is used, through rd8 and wr8.
constexpr uint32_t kPictureColour = 0x801F3584u;       // colour the left picture was set up for
// Bits 2 and 4 swap roles between the sides: 2 draws half B on the left and nothing on the right,
// 4 the reverse. A phase value therefore cannot be carried from one panel to the other.
constexpr uint32_t kPicturePhaseRight = 0x801F35B8u;   // byte: 8 first view, 1 and 4 the halves, 2 none
constexpr uint32_t kPictureColourRight = 0x801F35BCu;  // colour the right picture was set up for
constexpr uint32_t kPanelPulseRate = 0x80292A68u;      // f64, per element frame
constexpr uint32_t kStreakSuffixLeft = 0x802929C8u;    // 6 bytes after the number
constexpr uint32_t kStreakSuffixRight = 0x80292A04u;
constexpr uint32_t kPanelCloseLeft = 0x801F3550u;      // list called at the end of a full call
constexpr uint32_t kPanelCloseRight = 0x801F3588u;
constexpr uint32_t kRecordLineBase = 0x80292A74u;      // f32: y of the right side's first counter line
constexpr uint32_t kRandomTeamImage = 0x8028FC30u;     // RGBA16 44 x 44, every member of a random team
constexpr uint32_t kTeamHeadingLeft = 0x802929A4u;
constexpr uint32_t kTeamHeadingLeftCpu = 0x802929B0u;
constexpr uint32_t kTeamHeadingScaleLeft = 0x80292A70u;   // f32
constexpr uint32_t kTeamHeadingRight = 0x802929D0u;
constexpr uint32_t kTeamHeadingRightCpu = 0x802929DCu;
constexpr uint32_t kTeamHeadingScaleRight = 0x80292A78u;  // f32
constexpr uint32_t kRecordHeadingFirst = 0x802929F4u;     // the right picture's record-mode headings
constexpr uint32_t kRecordHeadingSecond = 0x802929FCu;
constexpr uint32_t kRecordCaptionFirst = 0x80292A0Cu;     // the right panel's record-mode captions
constexpr uint32_t kRecordCaptionSecond = 0x80292A28u;
constexpr uint32_t kRecordCaptionScaleFirst = 0x80292A7Cu;   // f32
constexpr uint32_t kRecordCaptionScaleSecond = 0x80292A80u;  // f32
// Lets a one-based number from the profile queue index the names directly: number 1 gives
// kProfileNames itself, number 2 the name four bytes on.
constexpr uint32_t kProfileNameBefore = settings::kProfileNames - 4;  // name of profile k at + 4k, k from 1
constexpr uint32_t kClearHeight = kFeFrameState + kStateClearHeight;

// Fields of a `character_record`.
constexpr uint32_t kRecPicture = 0x04, kRecPortrait = 0x0C, kRecMaskFirst = 0x12, kRecMaskHalfB = 0x36,
                   kRecMaskHalfA = 0x5A, kRecScale = 0x7E, kRecTop = 0x80, kRecFireRight = 0x82,
                   kRecFireLeft = 0x84, kRecHandler = 0x88;

// Also the distance between the two sides' lists in kCharacterLists: side 1's first member is at +
// 11.
constexpr uint32_t kTeamSlots = 11;
constexpr uint32_t kSizePhaseLeft = 16, kSizePhaseRight = 32;  // selector bits: a side sets its team size
// Compared with the whole selector, while the team mode and the two size phases are tested as
// single bits.
constexpr uint32_t kRecordMode = 5;
constexpr uint32_t kPictureTexels = 192, kPictureRows = 272;

// Both panels' frame: the callees' stack words up to +0x3C, then the panel's own.
constexpr int64_t kPanelFrame = 0x88;
// Loop counters and the phase live in this frame and are read again after each call instead of
// staying in C++ locals. kShortText is a single word that holds a whole short string, and kBuffer
// has 24 bytes before kSide begins.
constexpr uint32_t kList = 0x40, kMatrices = 0x44, kUsed = 0x48, kIndex = 0x4C, kGridX = 0x50, kGridY = 0x54,
                   kGridZ = 0x58, kShortText = 0x5C, kBuffer = 0x60, kSide = 0x78, kPhase = 0x7C, kRa = 0x84;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void fsetf(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, float v) { fset(rdram, ctx, off, float_bits(v)); }

// a1 and a3 are not saved. The left panel needs a3 for its pulse, so it has to read it before its
// first call.
void enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kPanelFrame;
    fset(rdram, ctx, kRa, u32(ctx->ra));
    fset(rdram, ctx, kList, u32(ctx->a0));
    fset(rdram, ctx, kMatrices, u32(ctx->a2));
    fset(rdram, ctx, kUsed, 0);
}

void leave_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kPanelFrame;
}

// kUsed counts the 64-byte matrix slots taken so far. The count a drawer returns in v0 has to be
// added before the next text's arguments are built, or that text would reuse the same slots.
void add_used(uint8_t* rdram, DedaraContext* ctx) { fset(rdram, ctx, kUsed, fw(rdram, ctx, kUsed) + u32(ctx->v0)); }
void append(uint8_t* rdram, const DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    fe_append(rdram, fw(rdram, ctx, kList), w0, w1);
}

// The record the cursor points at now. panel_record is the one being shown, which stays behind
// until the clock reaches the mark; comparing the two is how a change is noticed.
uint32_t record_under_cursor(const uint8_t* rdram, uint32_t side) {
    return kCharacterRecord + kCharacterRecordSize * rd8(rdram, kCursorItem + side);
}
uint32_t panel_record(const uint8_t* rdram, uint32_t side) { return rd32(rdram, kPanelRecord + 4 * side); }
int32_t slide(const uint8_t* rdram, uint32_t side) { return rd16s(rdram, kSlideOffset + 2 * side); }
int32_t clock(const uint8_t* rdram) { return rd32s(rdram, kPanelClock); }
// Marks a change for the coming tick. right_latch copies the stamp to the mark, so a change at
// clock 40 stamps 41, and at 41 both panels take over their records.
void stamp(uint8_t* rdram) { wr32(rdram, kChangeStamp, static_cast<uint32_t>(clock(rdram) + 1)); }
// Opens the fire to the full 640-pixel width, both edges included.
void fire_full(uint8_t* rdram) {
    wr32(rdram, kFlameLeft, 0);
    wr32(rdram, kFlameRight, 639);
}

// The text drawers' arguments: list, next free slot, text, x; y, z and the colour on the stack.
void text_args(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, float z, uint32_t r, uint32_t g,
               uint32_t b, uint32_t a) {
    ctx->a0 = reg(fw(rdram, ctx, kList));
    // With three slots used, the next matrix goes to kMatrices + 192.
    ctx->a1 = reg(fw(rdram, ctx, kMatrices) + 64u * fw(rdram, ctx, kUsed));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    fsetf(rdram, ctx, 0x10, y);
    fsetf(rdram, ctx, 0x14, z);
    fset(rdram, ctx, 0x18, r);
    fset(rdram, ctx, 0x1C, g);
    fset(rdram, ctx, 0x20, b);
    fset(rdram, ctx, 0x24, a);
}
// Same block as text_args with alpha fixed at 255 and one more stack word, the scale at 0x28.
void scaled_text_args(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, float z, uint32_t r,
                      uint32_t g, uint32_t b, float scale) {
    text_args(rdram, ctx, text, x, y, z, r, g, b, 255);
    fsetf(rdram, ctx, 0x28, scale);
}

// Which way the slide-in step goes on.
enum class Slide { Done, Clamp, Confirm };

// Decides how the left panel moves in this call. Done skips both confirming and clamping, Clamp
// goes on to clamp_slide, and Confirm calls selection_confirm first. In kControlMode bit 0 marks
// the left side as the computer's; in kLockMask it marks the left side as confirmed.
Slide slide_left(uint8_t* rdram) {
    const uint32_t c = rd8(rdram, kControlMode);
    const uint32_t lock = rd8(rdram, kLockMask);
    const int32_t o = slide(rdram, 0);
    if ((c & 1) != 0 && rd8(rdram, kSelector) == 6) return Slide::Done;
    // A side that is already confirmed does not slide on: the panel jumps to its final place, and
    // the stamp makes both panels start again with the first view.
    if ((lock & 1) != 0 && o != 0) {
        wr16(rdram, kSlideOffset, 0);
        stamp(rdram);
        return Slide::Done;
    }
    // A computer side comes in only after the other side has confirmed and the series row has
    // stopped scrolling. The step is 7, or 16 with kHurry at 1. From 12 with no hurry the offset
    // goes to 5, then to -2, which is clamped to 0, and the third call returns Confirm. It is
    // returned again on later calls while these conditions hold.
    if ((lock & 2) != 0 && (c & 1) != 0 && rd16s(rdram, kSeriesRowScroll) <= 0) {
        if (o <= 0) return Slide::Confirm;
        wr16(rdram, kSlideOffset, static_cast<uint32_t>(o - (9 * static_cast<int32_t>(rd8(rdram, kHurry)) + 7)));
        stamp(rdram);
        return Slide::Clamp;
    }
    // With no computer side the panel moves 20 per call. The last step may overshoot below 0,
    // which clamp_slide corrects in the same call.
    if (c == 0 && o > 0) {
        wr16(rdram, kSlideOffset, static_cast<uint32_t>(o - 20));
        stamp(rdram);
        wr32(rdram, kClearHeight, 370);
    }
    return Slide::Clamp;
}

// Mirrors slide_left: its own bit is 2, the other side's is 1, and its offset is the second
// halfword. The step without a computer side does not set the clear height here; the left panel
// does that.
Slide slide_right(uint8_t* rdram) {
    const uint32_t c = rd8(rdram, kControlMode);
    const uint32_t lock = rd8(rdram, kLockMask);
    const int32_t o = slide(rdram, 1);
    if ((c & 2) != 0 && rd8(rdram, kSelector) == 6) return Slide::Done;
    if ((lock & 2) != 0 && o != 0) {
        wr16(rdram, kSlideOffset + 2, 0);
        stamp(rdram);
        return Slide::Done;
    }
    if ((lock & 1) != 0 && (c & 2) != 0 && rd16s(rdram, kSeriesRowScroll) <= 0) {
        if (o <= 0) return Slide::Confirm;
        wr16(rdram, kSlideOffset + 2, static_cast<uint32_t>(o - (9 * static_cast<int32_t>(rd8(rdram, kHurry)) + 7)));
        stamp(rdram);
        return Slide::Clamp;
    }
    if (c == 0 && o > 0) {
        wr16(rdram, kSlideOffset + 2, static_cast<uint32_t>(o - 20));
        stamp(rdram);
    }
    return Slide::Clamp;
}

// The offset is signed, so an overshooting step shows as a negative value. The stamp also covers
// the call in which the panel arrives.
void clamp_slide(uint8_t* rdram, uint32_t side) {
    if (slide(rdram, side) < 0) {
        wr16(rdram, kSlideOffset + 2 * side, 0);
        stamp(rdram);
    }
}

// The left panel's clock tick and the first part of following the cursor; true when the
// clock has reached the mark (the record is taken over).
bool left_tick(uint8_t* rdram) {
    const int32_t k = clock(rdram) + 1;
    wr32(rdram, kPanelClock, static_cast<uint32_t>(k));
    const int32_t m = rd32s(rdram, kPanelMark);
    // One tick after the take-over the clear height drops from the 370 set at the change to 123.
    if (k == m + 1) wr32(rdram, kClearHeight, 123);
    // Without a picture under the cursor there is nothing for the fire to leave room for.
    if (rd32(rdram, record_under_cursor(rdram, 0) + kRecPicture) == 0) fire_full(rdram);
    return k == m;
}

// The first view again at the mark and one tick after it.
void left_first_view(uint8_t* rdram) {
    // Two ticks of the first view follow each mark. left_cycle may already have chosen a half at
    // the end of the first of them, so the second sets the phase to 8 again.
    const int32_t k = clock(rdram), m = rd32s(rdram, kPanelMark);
    if (k != m && k != m + 1) return;
    wr32(rdram, kPicturePhase, 8);
    wr32(rdram, kFlameLeft, 0);
    if (rd32(rdram, record_under_cursor(rdram, 0) + kRecPicture) == 0) wr32(rdram, kFlameRight, 639);
}

// A new character or colour restarts the picture; true when it did.
bool left_changed(uint8_t* rdram) {
    const uint32_t colour = rd8(rdram, kSelectionColour);
    // Only the colour is stored here. The record is stored at the take-over in the next tick, when
    // the stamp has become the mark, so one change normally reports true once.
    if (record_under_cursor(rdram, 0) == panel_record(rdram, 0) && rd8(rdram, kPictureColour) == colour) return false;
    wr32(rdram, kChangeStamp, static_cast<uint32_t>(clock(rdram) + 1));
    wr32(rdram, kPicturePhase, 8);
    wr32(rdram, kClearHeight, 370);
    wr32(rdram, kFlameLeft, 0);
    wr8(rdram, kPictureColour, colour);
    return true;
}

// Uses the clock as the left panel has already advanced it and the mark both sides share. A change
// on either side therefore makes both take over their records and restart with the first view.
bool right_take_over(const uint8_t* rdram) { return clock(rdram) == rd32s(rdram, kPanelMark); }

void right_first_view(uint8_t* rdram) {
    const int32_t k = clock(rdram), m = rd32s(rdram, kPanelMark);
    if (k != m && k != m + 1) return;
    // Held for two ticks as on the left, but the fire is opened only in the first, so the second
    // leaves the edges that the left panel has just set.
    wr8(rdram, kPicturePhaseRight, 8);
    if (k == m) fire_full(rdram);
}

// Differs from left_changed in leaving the fire's edges alone; right_latch opens them in the same
// call.
bool right_changed(uint8_t* rdram) {
    const uint32_t colour = rd8(rdram, kSelectionColour + 1);
    if (record_under_cursor(rdram, 1) == panel_record(rdram, 1) && rd8(rdram, kPictureColourRight) == colour) {
        return false;
    }
    stamp(rdram);
    wr8(rdram, kPicturePhaseRight, 8);
    wr32(rdram, kClearHeight, 370);
    wr8(rdram, kPictureColourRight, colour);
    return true;
}

// The first test covers the time before a record has been taken over. It also guards the later
// helpers, which read fields through panel_record without testing it for 0.
bool nothing_to_show(const uint8_t* rdram, uint32_t side) {
    return panel_record(rdram, side) == 0 || rd32(rdram, record_under_cursor(rdram, side) + kRecPicture) == 0;
}

// The picture's colour-table load for the side's record.
void palette_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(panel_record(rdram, side));
    ctx->a2 = side;
}

// texrect_tile_draw's block for the side's picture under one of its masks; a2 keeps the
// colour-table load's result.
void picture_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side, uint32_t mask) {
    const uint32_t r = panel_record(rdram, side);
    // The colour-table load's v0 is used here, so this has to follow that call with no other call
    // in between.
    const uint32_t format = u32(ctx->v0);
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(rd32(rdram, r + kRecPicture));
    ctx->a2 = reg(format);
    ctx->a3 = kPictureTexels;
    fset(rdram, ctx, 0x10, kPictureRows);
    // The sign mirrors the picture: the left side steps by 16, the right side by -16.
    fset(rdram, ctx, 0x14, side == 0 ? 16u : static_cast<uint32_t>(-16));
    fset(rdram, ctx, 0x18, 16);
    fset(rdram, ctx, 0x1C, 0);
    fset(rdram, ctx, 0x20, 0);
    fset(rdram, ctx, 0x24, kPictureTexels - 1);
    fset(rdram, ctx, 0x28, kPictureRows - 1);
    // The slide offset moves each picture outwards: an offset of 100 puts the left one at x = -100
    // and the right one at 720.
    fsetf(rdram, ctx, 0x2C, static_cast<float>(side == 0 ? -slide(rdram, 0) : 620 + slide(rdram, 1)));
    fsetf(rdram, ctx, 0x30, static_cast<float>(rd16s(rdram, r + kRecTop)));
    fset(rdram, ctx, 0x34, rd16(rdram, r + kRecScale));
    fset(rdram, ctx, 0x38, 255);
    fset(rdram, ctx, 0x3C, r + mask);
}

// Needs a non-zero panel record, which nothing_to_show has already ensured. Record mode shows the
// picture without its animation.
bool overlay_drawn(const uint8_t* rdram, uint32_t side) {
    return rd32(rdram, panel_record(rdram, side) + kRecHandler) != 0 && rd8(rdram, kSelector) != kRecordMode;
}

// The picture animation handler's arguments; t9 its address.
void overlay_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const uint32_t r = panel_record(rdram, side);
    ctx->a0 = reg(fw(rdram, ctx, kList));
    // Both sides pass the negated offset and tell the handler which side it is through the stack
    // word at 0x14. The shared clock is passed as well.
    ctx->a1 = reg(static_cast<uint32_t>(-slide(rdram, side)));
    ctx->a2 = 0;
    ctx->a3 = reg(static_cast<uint32_t>(clock(rdram)));
    fset(rdram, ctx, 0x10, r);
    fset(rdram, ctx, 0x14, side);
    ctx->t9 = reg(rd32(rdram, r + kRecHandler));
}

// The player-record texts: the y offset of a confirmed side whose character rises away.
int32_t record_offset(const uint8_t* rdram, uint32_t side, int32_t g) {
    if ((rd8(rdram, kLockMask) & (1u << side)) == 0 || g <= 0) return 0;
    // The curve g * g - 100 * g stays at or below 0 up to a lift of 100, so the text waits there
    // and then speeds up: 100 gives 0, 120 gives 2400 / 50 = 48 and 150 gives 150.
    const int32_t t = g * g - 100 * g;
    return t > -50 ? t / 50 : 0;
}
int32_t record_lift(const uint8_t* rdram, uint32_t side) {
    // The lifts are signed halfwords, two for each character, one per side.
    return rd16s(rdram, kLift + 4 * rd8(rdram, kCursorItem + side) + 2 * side);
}
uint32_t record_number(const uint8_t* rdram, uint32_t side) { return rd8(rdram, settings::kProfileQueue + side); }

void record_name_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const int32_t d = record_offset(rdram, side, record_lift(rdram, side));
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(fw(rdram, ctx, kMatrices) + 64u * fw(rdram, ctx, kUsed));
    ctx->a2 = reg(kProfileNameBefore + 4 * record_number(rdram, side));
    ctx->a3 = reg(float_bits(side == 0 ? -290.0f : 100.0f));
    fsetf(rdram, ctx, 0x10, static_cast<float>(240 + d));
    fsetf(rdram, ctx, 0x14, -400.0f);
    fset(rdram, ctx, 0x18, 0);
    fsetf(rdram, ctx, 0x1C, 1.0f);
    fsetf(rdram, ctx, 0x20, 0.0f);
}

void record_label_args(const uint8_t* rdram, DedaraContext* ctx, uint32_t side, uint32_t mode) {
    // Queue numbers start at 1 while the label call counts from 0.
    ctx->a0 = (record_number(rdram, side) - 1) & 0xFFu;
    ctx->a1 = mode;
}

// The first counter line (mode 1) in its side's colour: the streak side's pulses red.
void record_first_line_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const int32_t d = record_offset(rdram, side, record_lift(rdram, side));
    const uint32_t streak_side = rd8(rdram, kStreakSide);
    // 255 means that neither side has a streak; 0 is the left side and other values are the right
    // one. The pulsing line keeps only its red part, between 65 and 191, and the other line stays
    // white.
    const bool pulsing = streak_side != 255 && (streak_side == 0) == (side == 0);
    const uint32_t red = pulsing ? rd8(rdram, kPanelPulse) : 255u;
    const uint32_t other = pulsing ? 0u : 255u;
    const float y = side == 0 ? static_cast<float>(530 + d) : static_cast<float>(d) + rdf(rdram, kRecordLineBase);
    // v0 is the text that the label call has just returned, so that call must come directly
    // before.
    text_args(rdram, ctx, u32(ctx->v0), side == 0 ? -740.0f : 420.0f, y, -1600.0f, red, other, other, 255);
}

void record_second_line_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const int32_t d = record_offset(rdram, side, record_lift(rdram, side));
    text_args(rdram, ctx, u32(ctx->v0), side == 0 ? -770.0f : 400.0f, static_cast<float>(470 + d), -1600.0f, 255, 255,
              255, 255);
}

// The computer side's team follows the other side; true when it is to be filled at random.
bool cpu_team_random(uint8_t* rdram, uint32_t side) {
    const uint32_t own = 1u << side, other = 1u << (1 - side);
    // A side that a player controls, or a computer side whose size is being adjusted, keeps its
    // own size and is not filled here.
    if ((rd8(rdram, kControlMode) & own) == 0 || rd8(rdram, kCpuTeamAdjust) != 0) return false;
    // Once the other side is confirmed this stays true, so the caller asks for a random pick on
    // each further call. Until then the computer side's size follows the other side's.
    if ((rd8(rdram, kLockMask) & other) != 0) return true;
    wr8(rdram, settings::kCharacterListSizes + side, rd8(rdram, settings::kCharacterListSizes + 1 - side));
    return false;
}

bool grid_member_left(const uint8_t* rdram, const DedaraContext* ctx, uint32_t side) {
    // The index is advanced at the end of grid_box, so a box that is skipped would leave the loop
    // standing still.
    return (fw(rdram, ctx, kIndex) & 0xFFu) < rd8(rdram, settings::kCharacterListSizes + side);
}

void grid_slot_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    // The slot number is one-based. The three addresses point into this frame, and grid_box reads
    // the position from there as floats after the call.
    ctx->a0 = reg((fw(rdram, ctx, kIndex) + 1) & 0xFFu);
    ctx->a1 = reg(FE_FRAME(kGridX));
    ctx->a2 = reg(FE_FRAME(kGridY));
    ctx->a3 = reg(FE_FRAME(kGridZ));
    fset(rdram, ctx, 0x10, rd8(rdram, settings::kCharacterListSizes + side));
}

// One member's 66 x 66 box: its portrait once chosen, else a piece of the fire's heat field.
void grid_box(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const int32_t xi = dedara::trunc_w_s(rdf(rdram, FE_FRAME(kGridX)));
    const int32_t yi = dedara::trunc_w_s(rdf(rdram, FE_FRAME(kGridY)));
    const uint32_t i = fw(rdram, ctx, kIndex) & 0xFFu;
    const int32_t left = side == 0 ? 240 - xi : xi + 334;
    // Rectangle coordinates are in quarter pixels, 12 bits wide. For side 0 with xi and yi at 0
    // the box spans x 240 to 306 and y 230 to 296; the lower right corner goes first, as 0x4C8 and
    // 0x4A0, then the upper left as 0x3C0 and 0x398.
    const auto q = [](int32_t v) { return static_cast<uint32_t>(v * 4) & 0xFFFu; };
    const uint32_t rect0 = 0xE4000000u | q(left + 66) << 12 | q(296 - yi);
    const uint32_t rect1 = q(left) << 12 | q(230 - yi);
    append(rdram, ctx, 0xB900031Du, 0x0F0A4000u);  // render mode
    append(rdram, ctx, 0xBA001301u, 0x00000000u);  // no texture perspective
    append(rdram, ctx, 0xBA000C02u, 0x00000000u);  // point filtering
    const uint32_t chosen = rd8(rdram, kTeamCount + side);
    // Slots below the chosen count show a portrait and the rest show fire. A count of 17 or more,
    // beyond the 11 slots of a list, marks a random team, and all its boxes then get the same
    // image.
    if (i < chosen) {
        const uint32_t member = rd8(rdram, settings::kCharacterLists + kTeamSlots * side + i);
        const uint32_t image = chosen >= 17 ? kRandomTeamImage
                                            : rd32(rdram, kCharacterRecord + kCharacterRecordSize * member + kRecPortrait);
        append(rdram, ctx, 0xFCFFFFFFu, 0xFFFCF87Cu);
        append(rdram, ctx, 0xFD100000u, image);
        append(rdram, ctx, 0xF5100000u, 0x07080200u);
        append(rdram, ctx, 0xE6000000u, 0x00000000u);
        append(rdram, ctx, 0xF3000000u, 0x0778F0BBu);  // 1936 texels
        append(rdram, ctx, 0xE7000000u, 0x00000000u);
        append(rdram, ctx, 0xF5101600u, 0x00080200u);
        append(rdram, ctx, 0xF2000000u, 0x000AC0ACu);  // 44 x 44
        // The rectangle command is completed by the two words appended after it, so these three
        // stay together. 44 texels are stretched over 66 pixels, and the rows run backwards to
        // turn the image upright.
        append(rdram, ctx, rect0, rect1);
        append(rdram, ctx, 0xB3000000u, 0x00000560u);  // rows from 43 upwards
        append(rdram, ctx, 0xB2000000u, 0x02AAFD56u);
    } else {
        append(rdram, ctx, 0xFA000000u, 0xFF0000FFu);
        append(rdram, ctx, 0xFB000000u, 0x00FF00FFu);
        append(rdram, ctx, 0xFC30FE23u, 0x5FFEF3FBu);
        append(rdram, ctx, 0xFD900000u, kFlameHeat);
        append(rdram, ctx, 0xF5900000u, 0x07080200u);
        append(rdram, ctx, 0xE6000000u, 0x00000000u);
        append(rdram, ctx, 0xF3000000u, 0x077FF100u);
        append(rdram, ctx, 0xE7000000u, 0x00000000u);
        append(rdram, ctx, 0xF5881000u, 0x00080200u);  // I8
        append(rdram, ctx, 0xF2000000u, 0x000FC0FCu);  // 64 x 64
        append(rdram, ctx, rect0, rect1);
        append(rdram, ctx, 0xB3000000u, 0x00000000u);
        append(rdram, ctx, 0xB2000000u, 0x03E002E8u);
    }
    // Moves the grid loop on to its next member; it must run for both kinds of box.
    fset(rdram, ctx, kIndex, (i + 1) & 0xFFu);
}

// The team-size heading: false when none is drawn (a computer side nobody sizes).
bool team_heading_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const bool cpu = (rd8(rdram, kControlMode) & (1u << side)) != 0;
    // A player's heading stands over its own side in steady white. A computer side has one only
    // while its size is adjusted, and it is then centred and pulsing.
    if (!cpu) {
        scaled_text_args(rdram, ctx, side == 0 ? kTeamHeadingLeft : kTeamHeadingRight, side == 0 ? -300.0f : 300.0f,
                         360.0f, -1000.0f, 255, 255, 255, 1.0f);
        return true;
    }
    if (rd8(rdram, kCpuTeamAdjust) == 0) return false;
    const uint32_t pulse = rd8(rdram, kPanelPulse);
    scaled_text_args(rdram, ctx, side == 0 ? kTeamHeadingLeftCpu : kTeamHeadingRightCpu, 0.0f,
                     static_cast<float>(rd16s(rdram, kPanelYShift) + 360), -1000.0f, pulse, pulse, pulse,
                     rdf(rdram, side == 0 ? kTeamHeadingScaleLeft : kTeamHeadingScaleRight));
    return true;
}

void team_size_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const int32_t adjust = static_cast<int32_t>(rd8(rdram, kCpuTeamAdjust));
    // With an adjust value of 0 the number stands at -300 or 300, under its own side; with 1 both
    // formulas give 0, the centre.
    const int32_t x = side == 0 ? 300 * adjust - 300 : 300 - 300 * adjust;
    scaled_text_args(rdram, ctx, FE_FRAME(kShortText), static_cast<float>(x),
                     static_cast<float>(rd16s(rdram, kPanelYShift) + 290), -1000.0f, 255, 64, 64, 1.0f);
}

// The left picture's phase and the fire's extent for the next call.
void left_cycle(uint8_t* rdram) {
    const int32_t k = clock(rdram);
    // During the opening ticks and once both sides are confirmed, the phase stays as the first
    // view left it and right_cycle looks after the fire.
    if (k < 26 || (rd8(rdram, kLockMask) & 3) == 3) return;
    // While the panel slides, or when a team grid takes its place, the record's fire edges do not
    // apply and fixed ones are used.
    const bool held = slide(rdram, 0) > 0 || (rd8(rdram, kSelector) & kTeamModeBit) != 0;
    const uint32_t r = panel_record(rdram, 0);
    wr8(rdram, kFeFlameOn, 1);
    // What is chosen here is drawn in the next call: half A after a tick divisible by 3, half B
    // after the next, then nothing. The right panel runs after this and overwrites some of the
    // edges, so its calls must follow the left one's.
    switch (static_cast<uint32_t>(k) % 3) {
        case 0:
            wr32(rdram, kFlameLeft, held ? 0u : rd16(rdram, r + kRecFireLeft));
            wr32(rdram, kFlameRight, 639);
            wr32(rdram, kPicturePhase, 1);
            break;
        case 1:
            wr32(rdram, kFlameLeft, 0);
            wr32(rdram, kFlameRight, held ? 2u : rd16(rdram, r + kRecFireRight));
            wr32(rdram, kPicturePhase, 2);
            break;
        default:
            wr32(rdram, kPicturePhase, 4);
            wr32(rdram, kFlameLeft, 0);
            wr32(rdram, kFlameRight, 1);
            break;
    }
}

// The right side's fire and phase: the fire rising over the first 25 ticks, then the halves.
void right_cycle(uint8_t* rdram) {
    // The clock counts on from the opening and is not reset by a change, so the rise happens once.
    const int32_t k = clock(rdram);
    const uint32_t l = rd8(rdram, kLockMask) & 3;
    if (k < 26 || l == 3) {
        wr8(rdram, kFeFlameOn, 1);
        fire_full(rdram);
        if (l == 3) {
            stamp(rdram);
        } else {
            // At tick 5 the top is 78 and at tick 25 it is 390; from tick 26 on it rests at 368.
            // The stamp follows the clock meanwhile, which keeps renewing the first view.
            wr32(rdram, kFlameTop, static_cast<uint32_t>(dedara::trunc_w_s(static_cast<float>(k) / 25.0f * 390.0f)));
            wr32(rdram, kChangeStamp, static_cast<uint32_t>(k));
        }
        return;
    }
    wr32(rdram, kFlameTop, 368);
    const bool held = slide(rdram, 1) > 0 || (rd8(rdram, kSelector) & kTeamModeBit) != 0;
    const uint32_t r = panel_record(rdram, 1);
    switch (static_cast<uint32_t>(k) % 3) {
        case 0:
            wr8(rdram, kFeFlameOn, 1);
            wr8(rdram, kFlameStepPeriod, 3);
            // Completes the left panel's choice for this tick: the fire runs between the two
            // pictures. Edges are mirrored from 640, so a record value of 200 gives 440.
            wr32(rdram, kFlameRight, held ? 639u : 640u - rd16(rdram, r + kRecFireLeft));
            wr8(rdram, kPicturePhaseRight, 1);
            break;
        case 1:
            // The fire stays in the strip the left panel has set, from 0 to its record's right
            // edge, and the right picture is left out of the next call.
            wr8(rdram, kPicturePhaseRight, 2);
            break;
        default:
            // Replaces the strip of one pixel that the left panel set for this tick with one at
            // the right picture's outer side.
            wr32(rdram, kFlameLeft, held ? 638u : 640u - rd16(rdram, r + kRecFireRight));
            wr32(rdram, kFlameRight, 639);
            wr8(rdram, kPicturePhaseRight, 4);
            break;
    }
}

// The right panel hands its change stamp to the clock's mark.
void right_latch(uint8_t* rdram) {
    // Runs after right_cycle, which may still change the stamp. This hand-over is what makes
    // left_tick and right_take_over see a change.
    const int32_t s = rd32s(rdram, kChangeStamp);
    wr32(rdram, kPanelMark, static_cast<uint32_t>(s));
    // Covers both the call of the change and the take-over after it: with a stamp of 41 the fire
    // is full at clocks 40 and 41 and is narrowed again from 42.
    if (s == clock(rdram) + 1 || s == clock(rdram)) {
        fire_full(rdram);
        wr32(rdram, kClearHeight, 370);
    }
}

// The streak number's caption: the last two digit places and the suffix (cut for 1).
void streak_suffix_args(uint8_t* rdram, DedaraContext* ctx, uint32_t suffix) {
    // The number's last two places are at + 4 and + 5, so the suffix starts at + 6 and its six
    // bytes end at + 11.
    ctx->a0 = reg(FE_FRAME(kBuffer) + 6);
    ctx->a1 = reg(suffix);
    ctx->a2 = 6;
}
void streak_cut(uint8_t* rdram, const DedaraContext* ctx, uint32_t side) {
    // A zero at + 10 ends the text after four suffix bytes.
    if (rd8(rdram, settings::kSlotWins + side) == 1) wr8(rdram, FE_FRAME(kBuffer) + 10, 0);
}
void streak_text_args(uint8_t* rdram, DedaraContext* ctx, float x, int32_t dy, uint32_t grey) {
    // Called twice for each caption, first in black and 5 units off, then in white, so the first
    // one forms a shadow.
    scaled_text_args(rdram, ctx, FE_FRAME(kBuffer) + 4, x, static_cast<float>(-rd16s(rdram, kPanelYShift) - dy),
                     -1200.0f, grey, grey, grey, 1.0f);
}

// The countdown digit of the last 1280 frames; false when none is shown.
bool countdown_args(uint8_t* rdram, DedaraContext* ctx) {
    // The unsigned subtraction stays correct when the frame counter wraps; the cast then makes a
    // passed deadline negative.
    const int32_t d = static_cast<int32_t>(rd32(rdram, kDeadline) - rd32(rdram, kFeFrameCounter));
    if (d >= 1280) return false;
    int32_t digit = 0, w = d % 128;
    // With 700 frames left the digit is 5 and w is 60. A w from 64 up is folded back, so each
    // digit goes from red towards white and back to red within its 128 frames. After the deadline
    // the digit stays 0 and is still drawn.
    if (d >= 0) {
        digit = d / 128;
        if (w >= 64) w = 127 - w;
    }
    // The character goes into the word's first byte, and the three zero bytes behind it end the
    // string.
    fset(rdram, ctx, kShortText, static_cast<uint32_t>(48 + digit) << 24);
    const uint32_t g = static_cast<uint32_t>(4 * w) & 0xFFu;
    scaled_text_args(rdram, ctx, FE_FRAME(kShortText), -30.0f, static_cast<float>(-450 - rd16s(rdram, kPanelYShift)),
                     -1200.0f, 255, g, g, 1.5f);
    return true;
}

// Needs a third profile in the queue; without one the first view falls back to the ordinary
// labels.
bool record_texts_first_view(const uint8_t* rdram) {
    return rd8(rdram, settings::kProfileQueue + 2) != 0 && rd8(rdram, kSelector) == kRecordMode &&
           (rd8(rdram, kLockMask) & 3) != 3;
}

}  // namespace

// The left panel's element handler: pulse, slide-in, the clock's tick, then its content.
void side_panel_draw_left(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B7DFC, 0x801B7DFE, 0x801B7E06, 0x801B7E0E, 0x801B7E16, 0x801B7E1E, 0x801B7E26, 0x801B7E2E, 0x801B7E36, 0x801B7E3E, 0x801B7E46, 0x801B7E4E, 0x801B7E56, 0x801B7E5E, 0x801B7E66, 0x801B7E6E, 0x801B7E76, 0x801B7E7E, 0x801B7E86, 0x801B7E8E, 0x801B7E96, 0x801B7E9E, 0x801B7EA6, 0x801B7EAE, 0x801B7EB6, 0x801B7EBE, 0x801B7EC6, 0x801B7ECE);
    enter(rdram, ctx);
    // The angle comes from the element's frame count in a3, which has to be used before the call
    // below.
    ctx->fpr[12].f = static_cast<float>(static_cast<double>(u32(ctx->a3)) * rdd(rdram, kPanelPulseRate) * 2.0);
    DEDARA_CALL(0x801B7DFE, mainloop::callee::kSinF, sin_f);
    // Sine values from -1 to 1 give 65 to 191, so the pulse never gets fully dark or bright. Both
    // panels read it.
    wr8(rdram, kPanelPulse, static_cast<uint32_t>(dedara::trunc_w_s(128.0f + 63.0f * ctx->fpr[0].f)) & 0xFFu);

    // Slide-in.
    switch (slide_left(rdram)) {
        case Slide::Done:
            goto tick;
        case Slide::Clamp:
            goto clamp;
        case Slide::Confirm:
            break;
    }
    ctx->a0 = 0;
    DEDARA_CALL(0x801B7E06, 0x801B5418u, selection_confirm);
clamp:
    clamp_slide(rdram, 0);

    // The clock and the record under the cursor.
tick:
    if (!left_tick(rdram)) goto follow;
    // Stored before the change test below, so the new record no longer counts as a change in this
    // tick.
    wr32(rdram, kPanelRecord, record_under_cursor(rdram, 0));
    ctx->a0 = reg(record_under_cursor(rdram, 0));
    ctx->a1 = 0;
    DEDARA_CALL(0x801B7E0E, 0x801B790Cu, menu_texture_copy);
follow:
    left_first_view(rdram);
    if (!left_changed(rdram)) goto shown;
    ctx->a0 = 0;
    ctx->a1 = 0;
    DEDARA_CALL(0x801B7E16, 0x801B5608u, colour_choice_fix);
shown:
    if (nothing_to_show(rdram, 0)) {
        // Nothing was drawn, so no matrix slot is reported. The cycle and the closing list are
        // skipped too, which leaves phase and fire as set above.
        ctx->v0 = 0;
        goto leave;
    }
    if ((rd8(rdram, kSelector) & kTeamModeBit) != 0) goto team;
    if (rd8(rdram, kSelector) != kRecordMode) goto picture;

    // Player-record texts of both sides.
    fset(rdram, ctx, kSide, 0);
record_side:
    if (fw(rdram, ctx, kSide) >= 2) goto picture;
    // At a lift of 180 or more the texts have moved away, and the whole group is left out.
    if (record_lift(rdram, fw(rdram, ctx, kSide)) >= 180) goto record_next;
    record_name_args(rdram, ctx, fw(rdram, ctx, kSide));
    DEDARA_CALL(0x801B7E1E, kFeGlyphDraw3d, fe_glyph_draw_3d);
    add_used(rdram, ctx);
    record_label_args(rdram, ctx, fw(rdram, ctx, kSide), 1);
    DEDARA_CALL_VRAM(0x801B7E26, 0x801CA540u);  // fe_number_label
    record_first_line_args(rdram, ctx, fw(rdram, ctx, kSide));
    DEDARA_CALL(0x801B7E2E, kFeTextDrawTabbed, fe_text_draw_tabbed);
    add_used(rdram, ctx);
    record_label_args(rdram, ctx, fw(rdram, ctx, kSide), 0);
    DEDARA_CALL_VRAM(0x801B7E36, 0x801CA540u);  // fe_number_label
    record_second_line_args(rdram, ctx, fw(rdram, ctx, kSide));
    DEDARA_CALL(0x801B7E3E, kFeTextDrawTabbed, fe_text_draw_tabbed);
    add_used(rdram, ctx);
record_next:
    fset(rdram, ctx, kSide, fw(rdram, ctx, kSide) + 1);
    goto record_side;

    // The picture by its phase.
picture:
    // One copy serves the tests below, while left_cycle writes the next call's phase to the
    // original.
    fset(rdram, ctx, kPhase, rd32(rdram, kPicturePhase));
    if ((fw(rdram, ctx, kPhase) & 8) == 0) goto half_a;
    palette_args(rdram, ctx, 0);
    DEDARA_CALL(0x801B7E46, 0x801B7A18u, menu_ci_texture_load);
    picture_args(rdram, ctx, 0, kRecMaskFirst);
    DEDARA_CALL(0x801B7E4E, kTexrectTileDraw, texrect_tile_draw);
    if (!overlay_drawn(rdram, 0)) goto cycle;
    append(rdram, ctx, 0xE7000000u, 0x00000000u);
    overlay_args(rdram, ctx, 0);
    // The handler's address differs from record to record, so it is called through t9.
    DEDARA_CALL_INDIRECT(0x801B7E56, ctx->t9);
    goto cycle;
half_a:
    if ((fw(rdram, ctx, kPhase) & 1) == 0) goto half_b;
    palette_args(rdram, ctx, 0);
    DEDARA_CALL(0x801B7E5E, 0x801B7A18u, menu_ci_texture_load);
    picture_args(rdram, ctx, 0, kRecMaskHalfA);
    DEDARA_CALL(0x801B7E66, kTexrectTileDraw, texrect_tile_draw);
half_b:
    if ((fw(rdram, ctx, kPhase) & 2) == 0) goto cycle;
    palette_args(rdram, ctx, 0);
    DEDARA_CALL(0x801B7E6E, 0x801B7A18u, menu_ci_texture_load);
    picture_args(rdram, ctx, 0, kRecMaskHalfB);
    DEDARA_CALL(0x801B7E76, kTexrectTileDraw, texrect_tile_draw);
    // Half A has no overlay; the animation is added with half B only, after the whole picture has
    // been covered by two calls.
    if (!overlay_drawn(rdram, 0)) goto cycle;
    append(rdram, ctx, 0xE7000000u, 0x00000000u);
    append(rdram, ctx, 0xB900031Du, 0x0F0A4000u);
    append(rdram, ctx, 0xF9000000u, 0x000000FAu);  // blend colour: black, alpha 250
    append(rdram, ctx, 0xB9000002u, 0x00000000u);  // alpha compare off
    append(rdram, ctx, 0xE7000000u, 0x00000000u);
    overlay_args(rdram, ctx, 0);
    DEDARA_CALL_INDIRECT(0x801B7E7E, ctx->t9);
    goto cycle;

    // The team grid, the choice labels and the team size.
team:
    if (!cpu_team_random(rdram, 0)) goto grid;
    ctx->a0 = 0;
    DEDARA_CALL(0x801B7E86, 0x801B553Cu, team_random_pick);
grid:
    fset(rdram, ctx, kIndex, 0);
grid_member:
    if (!grid_member_left(rdram, ctx, 0)) goto labels;
    grid_slot_args(rdram, ctx, 0);
    DEDARA_CALL(0x801B7E8E, 0x801B772Cu, func_801B772C);
    grid_box(rdram, ctx, 0);
    goto grid_member;
labels:
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(fw(rdram, ctx, kMatrices));
    DEDARA_CALL(0x801B7E96, 0x801B7B88u, menu_labels_draw);
    // The labels start at the first slot and nothing was drawn before them, so the count is stored
    // and not added.
    fset(rdram, ctx, kUsed, u32(ctx->v0));
    if ((rd8(rdram, kSelector) & kSizePhaseLeft) == 0) goto cycle;
    ctx->a0 = rd8(rdram, settings::kCharacterListSizes);
    DEDARA_CALL(0x801B7E9E, 0x801B658Cu, two_digit_text);
    // The returned word is itself the text: stored in the frame, its bytes are read as a string.
    fset(rdram, ctx, kShortText, u32(ctx->v0));
    append(rdram, ctx, 0x03800010u, kFeViewport);
    if (!team_heading_args(rdram, ctx, 0)) goto team_size;
    DEDARA_CALL(0x801B7EA6, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
team_size:
    // The labels count here as well, so the number can appear without a heading if they used a
    // slot.
    if (fw(rdram, ctx, kUsed) == 0) goto cycle;
    team_size_args(rdram, ctx, 0);
    DEDARA_CALL(0x801B7EAE, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);

cycle:
    // Comes after the picture has been drawn, because it sets the phase for the next call.
    left_cycle(rdram);
    if (rd8(rdram, settings::kSlotWins) == 0) goto close;
    ctx->a0 = reg(FE_FRAME(kBuffer));
    ctx->a1 = rd8(rdram, settings::kSlotWins);
    DEDARA_CALL(0x801B7EB6, kDecimalText, decimal_text);
    streak_suffix_args(rdram, ctx, kStreakSuffixLeft);
    DEDARA_CALL(0x801B7EBE, boot_vram::kMemCopy, mem_copy);
    streak_cut(rdram, ctx, 0);
    // The shadow goes first so that the white text covers it.
    streak_text_args(rdram, ctx, -325.0f, 455, 0);
    DEDARA_CALL(0x801B7EC6, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
    streak_text_args(rdram, ctx, -330.0f, 450, 255);
    DEDARA_CALL(0x801B7ECE, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
close:
    append(rdram, ctx, 0x06000000u, kPanelCloseLeft);
    // The caller gets the number of matrix slots this panel has used.
    ctx->v0 = reg(fw(rdram, ctx, kUsed));
leave:
    leave_frame(rdram, ctx);
}

// The right panel's element handler: the left one's twin, mirrored, with the clock's latch
// and the countdown.
void side_panel_draw_right(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B944C, 0x801B944E, 0x801B9456, 0x801B945E, 0x801B9466, 0x801B946E, 0x801B9476, 0x801B947E, 0x801B9486, 0x801B948E, 0x801B9496, 0x801B949E, 0x801B94A6, 0x801B94AE, 0x801B94B6, 0x801B94BE, 0x801B94C6, 0x801B94CE, 0x801B94D6, 0x801B94DE, 0x801B94E6, 0x801B94EE, 0x801B94F6, 0x801B94FE, 0x801B9506, 0x801B950E, 0x801B9516, 0x801B951E);
    enter(rdram, ctx);

    // Slide-in; a computer side's character is confirmed once its panel is in.
    switch (slide_right(rdram)) {
        case Slide::Done:
            // The right panel does not advance the clock, so it goes on directly to the take-over.
            goto follow;
        case Slide::Clamp:
            goto clamp;
        case Slide::Confirm:
            break;
    }
    ctx->a0 = 1;
    DEDARA_CALL(0x801B944E, 0x801B5418u, selection_confirm);
clamp:
    clamp_slide(rdram, 1);

    // The record under the cursor, taken over at the mark.
follow:
    if (!right_take_over(rdram)) goto first_view;
    wr32(rdram, kPanelRecord + 4, record_under_cursor(rdram, 1));
    ctx->a0 = reg(record_under_cursor(rdram, 1));
    ctx->a1 = 1;
    DEDARA_CALL(0x801B9456, 0x801B790Cu, menu_texture_copy);
first_view:
    right_first_view(rdram);
    if (!right_changed(rdram)) goto shown;
    ctx->a0 = 1;
    ctx->a1 = 0;
    DEDARA_CALL(0x801B945E, 0x801B5608u, colour_choice_fix);
shown:
    if (nothing_to_show(rdram, 1)) {
        // The way out skips right_latch, so the stamp is handed over here. Otherwise the mark
        // would stay behind and a newly chosen record would not be taken over.
        wr32(rdram, kPanelMark, rd32(rdram, kChangeStamp));
        ctx->v0 = 0;
        goto leave;
    }
    if ((rd8(rdram, kSelector) & kTeamModeBit) != 0) goto team;

    // The mirrored picture by its phase; the first view with its texts.
    fset(rdram, ctx, kPhase, rd8(rdram, kPicturePhaseRight));
    if ((fw(rdram, ctx, kPhase) & 8) == 0) goto half_a;
    palette_args(rdram, ctx, 1);
    DEDARA_CALL(0x801B9466, 0x801B7A18u, menu_ci_texture_load);
    picture_args(rdram, ctx, 1, kRecMaskFirst);
    DEDARA_CALL(0x801B946E, kTexrectTileDraw, texrect_tile_draw);
    if (!overlay_drawn(rdram, 1)) goto first_texts;
    append(rdram, ctx, 0xE7000000u, 0x00000000u);
    overlay_args(rdram, ctx, 1);
    DEDARA_CALL_INDIRECT(0x801B9476, ctx->t9);
first_texts:
    // The headings and the third profile's name stand in for the labels, and they are drawn with
    // the first view only.
    if (!record_texts_first_view(rdram)) goto first_labels;
    text_args(rdram, ctx, kRecordHeadingFirst, -92.0f, 370.0f, -1600.0f, 255, 0, 0, 255);
    DEDARA_CALL(0x801B947E, kFeTextDrawTabbed, fe_text_draw_tabbed);
    add_used(rdram, ctx);
    text_args(rdram, ctx, kRecordHeadingSecond, -138.0f, 330.0f, -1600.0f, 255, 0, 0, 255);
    DEDARA_CALL(0x801B9486, kFeTextDrawTabbed, fe_text_draw_tabbed);
    add_used(rdram, ctx);
    text_args(rdram, ctx, kProfileNameBefore + 4 * rd8(rdram, settings::kProfileQueue + 2), -72.0f, 120.0f, -600.0f,
              255, 0, 0, 255);
    DEDARA_CALL(0x801B948E, kFeTextDrawTabbed, fe_text_draw_tabbed);
    add_used(rdram, ctx);
    goto cycle;
first_labels:
    ctx->a0 = reg(fw(rdram, ctx, kList));
    ctx->a1 = reg(fw(rdram, ctx, kMatrices));
    DEDARA_CALL(0x801B9496, 0x801B7B88u, menu_labels_draw);
    fset(rdram, ctx, kUsed, u32(ctx->v0));
    goto cycle;
half_a:
    if ((fw(rdram, ctx, kPhase) & 1) == 0) goto half_b;
    palette_args(rdram, ctx, 1);
    DEDARA_CALL(0x801B949E, 0x801B7A18u, menu_ci_texture_load);
    picture_args(rdram, ctx, 1, kRecMaskHalfA);
    DEDARA_CALL(0x801B94A6, kTexrectTileDraw, texrect_tile_draw);
    // Reads the phase once more after the drawing calls, which the left panel does not do.
    fset(rdram, ctx, kPhase, rd8(rdram, kPicturePhaseRight));
half_b:
    if ((fw(rdram, ctx, kPhase) & 4) == 0) goto cycle;
    palette_args(rdram, ctx, 1);
    DEDARA_CALL(0x801B94AE, 0x801B7A18u, menu_ci_texture_load);
    picture_args(rdram, ctx, 1, kRecMaskHalfB);
    DEDARA_CALL(0x801B94B6, kTexrectTileDraw, texrect_tile_draw);
    if (!overlay_drawn(rdram, 1)) goto cycle;
    // The modes are set again for the overlay, since the picture was drawn just before with its
    // own.
    append(rdram, ctx, 0xE7000000u, 0x00000000u);
    append(rdram, ctx, 0xFCFFFFFFu, 0xFFFCF67Bu);
    append(rdram, ctx, 0xF9000000u, 0x000000FAu);  // blend colour: black, alpha 250
    append(rdram, ctx, 0xB9000002u, 0x00000000u);  // alpha compare off
    overlay_args(rdram, ctx, 1);
    DEDARA_CALL_INDIRECT(0x801B94BE, ctx->t9);
    goto cycle;

    // The team grid and the team size (the labels are the left grid's).
team:
    if (!cpu_team_random(rdram, 1)) goto grid;
    ctx->a0 = 1;
    DEDARA_CALL(0x801B94C6, 0x801B553Cu, team_random_pick);
grid:
    fset(rdram, ctx, kIndex, 0);
grid_member:
    if (!grid_member_left(rdram, ctx, 1)) goto sizes;
    grid_slot_args(rdram, ctx, 1);
    DEDARA_CALL(0x801B94CE, 0x801B772Cu, func_801B772C);
    grid_box(rdram, ctx, 1);
    goto grid_member;
sizes:
    if ((rd8(rdram, kSelector) & kSizePhaseRight) == 0) goto cycle;
    ctx->a0 = rd8(rdram, settings::kCharacterListSizes + 1);
    DEDARA_CALL(0x801B94D6, 0x801B658Cu, two_digit_text);
    fset(rdram, ctx, kShortText, u32(ctx->v0));
    append(rdram, ctx, 0x03800010u, kFeViewport);
    if (!team_heading_args(rdram, ctx, 1)) goto team_size;
    DEDARA_CALL(0x801B94DE, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
team_size:
    // No labels are drawn in this branch, so the count is 0 unless the heading was drawn; a side
    // without a heading shows no number.
    if (fw(rdram, ctx, kUsed) == 0) goto cycle;
    team_size_args(rdram, ctx, 1);
    DEDARA_CALL(0x801B94E6, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);

cycle:
    right_cycle(rdram);
    // Called before the captions here, while the left panel calls its list after them.
    append(rdram, ctx, 0x06000000u, kPanelCloseRight);
    // Must follow right_cycle, so that its fire edges are replaced when a change is fresh.
    right_latch(rdram);
    if (rd8(rdram, settings::kSlotWins + 1) == 0) goto captions;
    ctx->a0 = reg(FE_FRAME(kBuffer));
    ctx->a1 = rd8(rdram, settings::kSlotWins + 1);
    DEDARA_CALL(0x801B94EE, kDecimalText, decimal_text);
    streak_suffix_args(rdram, ctx, kStreakSuffixRight);
    DEDARA_CALL(0x801B94F6, boot_vram::kMemCopy, mem_copy);
    streak_cut(rdram, ctx, 1);
    streak_text_args(rdram, ctx, 285.0f, 455, 0);
    DEDARA_CALL(0x801B94FE, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
    streak_text_args(rdram, ctx, 290.0f, 450, 255);
    DEDARA_CALL(0x801B9506, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
captions:
    if (rd8(rdram, kSelector) != kRecordMode) goto countdown;
    // Both captions move with the panel's y shift and lie 40 units apart.
    scaled_text_args(rdram, ctx, kRecordCaptionFirst, 0.0f, static_cast<float>(-rd16s(rdram, kPanelYShift) - 505),
                     -1200.0f, 255, 255, 255, rdf(rdram, kRecordCaptionScaleFirst));
    DEDARA_CALL(0x801B950E, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
    scaled_text_args(rdram, ctx, kRecordCaptionSecond, 0.0f, static_cast<float>(-rd16s(rdram, kPanelYShift) - 545),
                     -1200.0f, 255, 255, 255, rdf(rdram, kRecordCaptionScaleSecond));
    DEDARA_CALL(0x801B9516, kFeDrawText, fe_draw_text);
    add_used(rdram, ctx);
countdown:
    // Drawn last and in all modes once a picture is shown, as long as fewer than 1280 frames
    // remain.
    if (!countdown_args(rdram, ctx)) goto done;
    DEDARA_CALL(0x801B951E, kFeTextDraw3d, fe_text_draw_3d);
    add_used(rdram, ctx);
done:
    ctx->v0 = reg(fw(rdram, ctx, kUsed));
leave:
    leave_frame(rdram, ctx);
}

// The length is not given as a number here; kSizeToNext stands in its place.
DEDARA_REGISTER(kSectionFrontEnd, 0x801B7DFC, dedara::kSizeToNext, side_panel_draw_left);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B944C, dedara::kSizeToNext, side_panel_draw_right);

}  // namespace bmk::translated
