// The text layer of the fight's last phase. In lesson mode: the tries gauge, the
// demonstration prompt with its skip, the lesson messages with their clock (opening,
// result, attempt banner, final table with the saved best total), the step text, the
// lesson label and the rows of the expected input sequence, and the lesson menu. In the
// move-list mode: player 1's move list, scrolled to a selected move, in its full or single
// view.
//
// The texts, sounds and the fight's end are worked out first into a list of the calls to
// make, which is then carried out in that order.
#include <atomic>
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/lesson.h"

namespace bmk::translated {

using namespace fight;
using namespace lesson_ram;
using ai_ram::kActionHold;
using anim_ram::kLessonLinesShown;
using drawing_ram::kOverlaySpriteRequest;
using mainloop::kControlMode;
namespace c = fight_callee;
namespace lc = lesson_callee;

namespace {

constexpr uint32_t kMoveListState = 3u;
// Reaches `move_list` through `t7` and is stored there as a 16-bit value, so it sets two
// neighbouring bytes to 1 each.
constexpr uint32_t kMoveListEntry = 0x0101u;
constexpr uint32_t kMenuMessage = 100u;
constexpr uint32_t kOpeningMessage = 1u;
constexpr uint32_t kResultMessage = 2u;
constexpr uint32_t kAttemptMessage = 5u;
constexpr uint32_t kTableMessage = 50u;
// The clock is advanced before it is compared, so a message's own handler last runs at 249 and
// `clock_end` takes the frame at 250.
constexpr uint32_t kClockEnd = 250u;
constexpr uint32_t kMessageHold = 4u;
constexpr uint32_t kSkipHold = 40u;
constexpr uint32_t kAttackButtons = 0x3Fu;
constexpr uint32_t kUp = 0x40u;
constexpr uint32_t kDown = 0x80u;
constexpr uint32_t kFullTries = 8u;
constexpr uint32_t kOpeningClock = 0x70090000u;
constexpr uint32_t kFailedRating = 5u;
constexpr uint32_t kRingScrollStep = 128u;
constexpr uint32_t kSoundBanner = 373u;
constexpr uint32_t kSoundMet = 2422u;
constexpr uint32_t kSoundMissed = 2423u;
constexpr uint32_t kBannerX = 0xA000u;
constexpr uint32_t kBannerY = 0x9C00u;
constexpr int32_t kBannerHalfScale = 2048;
// Each repeat sets the clock from 248 back to 216, and 32 frames later it is at 248 again. From a
// hold count of 0, the 15 repeats add 480 frames to the final table.
constexpr uint32_t kTableHoldRepeats = 15u;
constexpr uint32_t kTableHoldStep = 32u;
constexpr uint32_t kMenuLines = 6u;
constexpr uint32_t kQuitLine = 5u;
constexpr uint32_t kTextFrom = 20u;
constexpr uint32_t kRowEnd = 0xFFu;
constexpr uint32_t kKindStepText = 1u;
constexpr uint32_t kKindReaction = 30u;
constexpr uint32_t kOptionOne = 1u;
constexpr uint32_t kOptionTwo = 2u;
constexpr uint32_t kIntroRows = 30u;
constexpr uint32_t kBlinkSlow = 8u;
constexpr uint32_t kBlinkFast = 4u;
// `progress_entries` in the settings block: 16 bytes per controller port, one best total
// per handler number.
constexpr uint32_t kProgressOffset = 0x128u;
constexpr uint32_t kProgressEntryBytes = 16u;
constexpr uint32_t kProgressPort0 = mainloop::kSettingsBlock + kProgressOffset;
// A step text without its end marker: a generous bound with a clear stop.
constexpr uint32_t kStepDataLimit = 4096u;
constexpr uint32_t kPlayerRecordStride = 4u;    // `pad_bits` records
constexpr uint32_t kPadPressed = 2u;

// The calls of one frame, in order.
enum class Call : uint8_t { Pos, Add, Sound, Abort };
// `a` and `b` depend on the call: x and y for Pos, string address and style word for Add, the
// sound number in `a` for Sound, and zeros for Abort.
struct Op {
    Call call;
    uint32_t a;
    uint32_t b;
};
constexpr uint32_t kMaxOps = 4096;  // a long move list in the full view, with room to spare
// Only the entries below `count` hold values; the rest of the array is left uninitialised. At 12
// bytes an entry the list takes about 48 KB of stack in each function that declares one.
struct Ops {
    Op op[kMaxOps];
    uint32_t count = 0;
    bool ended = false;  // the fight ends: nothing after it runs
};

// Calls pushed after an Abort are dropped without a word, but writes to `rdram` made after it
// still happen. A full list stops the program rather than losing items.
void push(Ops& ops, Call call, uint32_t a, uint32_t b) {
    if (ops.ended) return;
    if (ops.count == kMaxOps) dedara::fatal_error("screen_messages", __LINE__, "screen_messages: too many screen items");
    ops.op[ops.count++] = Op{call, a, b};
    if (call == Call::Abort) ops.ended = true;
}
// Coordinates may be negative: the cast keeps the two's complement bits, and `append_item` reads y
// back as signed.
void pos(Ops& ops, int32_t x, int32_t y) { push(ops, Call::Pos, static_cast<uint32_t>(x), static_cast<uint32_t>(y)); }
void add(Ops& ops, uint32_t text, uint32_t style) { push(ops, Call::Add, text, style); }
void plain(Ops& ops, uint32_t text) { push(ops, Call::Add, text, 0); }
void sound(Ops& ops, uint32_t id) { push(ops, Call::Sound, id, 0); }

// Tests the low byte of the big-endian frame counter. With the counter rising by one a frame, bit
// 8 gives 8 frames on and 8 off, and bit 4 gives 4 and 4.
bool blink(const uint8_t* rdram, uint32_t bit) { return (rd8(rdram, kFightFrameCounter + 3) & bit) != 0; }
uint32_t title(const uint8_t* rdram, uint32_t lesson) { return rd32(rdram, kLessonTexts + 4 * lesson); }
// A column is 20 bytes, one 4-byte string pointer for each of the five lessons. Column 0 is the
// same row of pointers that `title` reads.
uint32_t lesson_line(const uint8_t* rdram, uint32_t column, uint32_t lesson) {
    return rd32(rdram, kLessonTexts + 20 * column + 4 * lesson);
}
// A column is 24 bytes, so it holds six pointers: ratings 0 to 4, and 5 for a failed lesson.
uint32_t rating_line(const uint8_t* rdram, uint32_t column, uint32_t rating) {
    return rd32(rdram, kLessonRatingTexts + 24 * column + 4 * rating);
}
void label(Ops& ops) {
    pos(ops, 260, 40);
    add(ops, kLessonLabelText, 32);
}

// A lesson number outside 0-4 or a handler number outside 1-16 would put a score or the
// best total outside its table. Said once per run.
std::atomic<bool> g_score_skip_logged{false};
// One flag serves both kinds of skip, so a reported lesson number also silences a later handler
// number. The exchange lets a single caller through, and relaxed order is enough because the flag
// guards no other data.
void note_score_skip(const char* what, uint32_t value) {
    if (g_score_skip_logged.exchange(true, std::memory_order_relaxed)) return;
    std::fprintf(stderr, "[bmk] lesson texts: %s %u lies outside its table; not stored\n", what, value);
}

// F: the label and the rows of the expected input sequence.
void input_rows(uint8_t* rdram, Ops& ops) {
    if (rd8(rdram, kIntroCountdown) >= kIntroRows) return;
    label(ops);
    uint32_t p = rd32(rdram, kLessonStepData);
    if (p == 0) return;
    // Counted down before each row: 3 draws rows 0, 1 and 2 and returns at the top of the fourth
    // pass, while 0 leaves just the label.
    int32_t shown = static_cast<int32_t>(rd8(rdram, kLessonLinesShown));
    // Also counted down before each row, so a match index of 2 gives rows 0 and 1 style 32 and the
    // later ones style 0. During a demonstration -100 keeps the count negative, so no row is
    // marked as done.
    int32_t done = rd8(rdram, kLessonDemo) != 0 ? -100 : static_cast<int32_t>(rd8(rdram, kLessonMatchIndex));
    const bool option_two = rd8(rdram, kLessonOption) == kOptionTwo;
    const bool reaction_rows = rd8(rdram, kLessonKind) == kKindReaction;
    int32_t y = 56;
    for (uint32_t i = 0;; ++i) {
        if (--shown < 0) return;
        const uint32_t b = rd8(rdram, p);
        --done;
        const uint32_t style = done >= 0 ? 32u : 0u;
        // Under option two a row stays invisible until it has been matched. It still takes its 14
        // lines of height, so the rows below keep their places.
        const bool hidden = style == 0 && option_two;
        bool left = true;
        // The low four bits pick the left symbol and the high four the right one: 0x42 draws left
        // symbol 2 and right symbol 4.
        uint32_t index = b & 0xFu;
        uint32_t table = kSequenceRightSymbols;
        int32_t x = 174;
        // A zero low half has two forms. After a row whose low half was non-zero, left symbol 0 is
        // still drawn and the right symbol comes from the second table at x 191. On the first row,
        // or after another zero, the left symbol is left out.
        if (index == 0) {
            if (i > 0 && (rd8(rdram, p - 1) & 0xFu) != 0) {
                table = kSequenceRightSymbolsAfter;
                x = 191;
            } else {
                left = false;
            }
        }
        if (!hidden) {
            if (left) {
                // The string's first byte is not text but a signed shift to the left, taken off
                // the x position; the characters start at the next byte.
                const uint32_t s = rd32(rdram, kSequenceLeftSymbols + 4 * index);
                pos(ops, 120 - rd8s(rdram, s), y);
                add(ops, s + 1, style);
            }
            pos(ops, x, y);
            uint32_t s = rd32(rdram, table + 4 * (b >> 4));
            // Reaction lessons replace the symbol from the table with one of two fixed texts,
            // chosen by whether the byte is below 0x40. Position and style stay the same.
            if (reaction_rows) s = b < 0x40 ? kReactionRowLow : kReactionRowHigh;
            add(ops, s, style);
        }
        y += 14;
        ++p;
        // The marker is looked for after a row is handled, so the first byte is always taken as a
        // row. The complete flag is set only when `shown` reaches the last row: with three rows, a
        // count of 2 returns before this test can succeed.
        if (rd8(rdram, p) == kRowEnd) {
            wr8(rdram, kLessonListComplete, 0xFF);
            return;
        }
    }
}

// E: the step text of kind-1 lessons, then F.
void step_text(uint8_t* rdram, Ops& ops) {
    // Every way out of the step text must still reach `input_rows`, hence the jumps to `rows`. The
    // pointers below live in their own block because a goto may not enter the scope of an
    // initialised variable.
    if (rd8(rdram, kLessonKind) != kKindStepText || rd8(rdram, kLessonLinesShown) == 0) goto rows;
    // Each call uses up one count and draws no step text. After `attempt_banner` stores 2, two
    // such calls pass and the third draws it.
    if (rd8(rdram, kLessonTextDelay) != 0) {
        wr8(rdram, kLessonTextDelay, rd8(rdram, kLessonTextDelay) - 1);
        goto rows;
    }
    {
        const uint32_t block = rd32(rdram, kLessonStepData);
        uint32_t p = block;
        uint32_t steps = 0;
        // The text lies directly behind the row bytes, so the scan runs through the 0xFF marker
        // and leaves `p` on the first character.
        while (rd8(rdram, p++) != kRowEnd) {
            if (++steps > kStepDataLimit) {
                char text[128];
                std::snprintf(text, sizeof text, "lesson step text at 0x%08X does not end within %u bytes", block,
                              kStepDataLimit);
                dedara::fatal_error("screen_messages", __LINE__, text);
            }
        }
        // A first byte below 20 means that no text follows the rows.
        if (rd8(rdram, p) >= kTextFrom) {
            pos(ops, 0, 40);
            add(ops, p, 16);
        }
    }
rows:
    input_rows(rdram, ops);
}

// C1: a lesson's opening.
void opening(uint8_t* rdram, Ops& ops) {
    // Runs on every frame of the message, not just the first, so the fight clock, the tries and
    // the failure flags are held at their starting values until the message ends.
    wr32(rdram, kFightClock, kOpeningClock);
    const uint32_t lesson = rd8(rdram, kLessonNumber);
    pos(ops, 0, 54);
    add(ops, lesson_line(rdram, 0, lesson), 16);
    pos(ops, 0, 77);
    plain(ops, lesson_line(rdram, 1, lesson));
    pos(ops, 0, 92);
    plain(ops, lesson_line(rdram, 2, lesson));
    label(ops);
    wr8(rdram, kLessonRecordLock, 0);
    wr8(rdram, kLessonFailed, 0);
    wr8(rdram, kLessonTries, kFullTries);
    wr8(rdram, kLessonResultDelay, 0);
}

// C2: the lesson's result, its rating and score.
void result(uint8_t* rdram, Ops& ops, uint32_t clock) {
    wr8(rdram, kLessonMenuShown, 0);
    const uint32_t k = rd8(rdram, kLessonDoneNumber);
    pos(ops, 0, 60);
    add(ops, title(rdram, k), 16);
    pos(ops, 0, 83);
    uint32_t rating = kFailedRating, score = 0;
    // Two tries make one point, rounded up: 8 and 7 tries left give 4, 1 gives 1 and 0 gives 0.
    // The mask turns a count of 0xFF into 0 instead of 128. A failed lesson keeps score 0 but
    // takes the texts of rating 5.
    if (rd8(rdram, kLessonFailed) == 0) rating = score = ((rd8(rdram, kLessonTries) + 1) & 0xFFu) >> 1;
    if (k < kLessonCount) {
        wr8(rdram, kLessonScores + k, score);
    } else {
        note_score_skip("lesson", k);
    }
    plain(ops, rating_line(rdram, 0, rating));
    const uint32_t scroll = rd16(rdram, kInputRingScroll);
    // Brings the scroll back to zero by at most 128 a frame, without passing below it: 300, 172,
    // 44, 0.
    if (scroll != 0) wr16(rdram, kInputRingScroll, scroll > kRingScrollStep ? scroll - kRingScrollStep : 0);
    pos(ops, 0, 98);
    plain(ops, rating_line(rdram, 1, rating));
    if ((clock & 0x10u) != 0) {
        pos(ops, 0, 198);
        add(ops, rating_line(rdram, 2, rating), 16);
    }
}

// C50: the final table of all five lessons, held a while, with the best total saved.
void final_table(uint8_t* rdram, Ops& ops, uint32_t clock) {
    pos(ops, 0, 57);
    plain(ops, kTableHeadingA);
    pos(ops, 0, 71);
    plain(ops, kTableHeadingB);
    pos(ops, 114, 71);
    const uint32_t option = rd8(rdram, kLessonOption);
    // The option names are strings placed 9 bytes apart, in the order option 1, option 0, then any
    // other.
    add(ops, kOptionNameOne + (option == kOptionOne ? 0u : option == 0 ? 9u : 18u), 80);
    pos(ops, 0, 43);
    plain(ops, kTableHeadingC);
    // Times the rows from the clock: each takes 25 off `s`, so they appear at clocks 65, 90, 115,
    // 140 and 165. A row's sound is asked for only on the frame where `s` is exactly 0, while the
    // row is drawn on every later frame too.
    int32_t s = static_cast<int32_t>(clock) - 40;
    for (uint32_t r = 0; r < kLessonCount; ++r) {
        const int32_t y = 96 + 16 * static_cast<int32_t>(r);
        s -= 25;
        if (s < 0) return;
        const uint32_t score = rd8(rdram, kLessonScores + r);
        if (s == 0) sound(ops, score == 0 ? kSoundMissed : kSoundMet);
        pos(ops, 36, y);
        add(ops, title(rdram, r) + 8, 16);
        pos(ops, 210, y);
        add(ops, rating_line(rdram, 2, score), score == 0 ? 48u : 32u);
    }
    // Starts again from the clock of the last row: the total line appears at 190, and the grade
    // text with the saving of the total from 215.
    s = static_cast<int32_t>(clock) - 165;
    if (s < 25) return;
    pos(ops, 0, 190);
    add(ops, kTableTotalLine, 16);
    uint32_t shown_clock = clock;
    bool blink_test = true;
    if (clock >= 248) {
        const uint32_t h = rd8(rdram, kLessonTableHold);
        if (h < kTableHoldRepeats) {
            wr8(rdram, kLessonTableHold, h + 1);
            // The rewind lands at 216, past both the last row sound at 165 and the start of the
            // grade at 215, so a repeat only blinks the grade text. `s` was worked out before the
            // rewind and still belongs to the old clock.
            shown_clock = (clock - kTableHoldStep) & 0xFFu;
            wr8(rdram, kLessonMsgClock, shown_clock);
        } else {
            blink_test = false;
        }
    }
    if (blink_test && (shown_clock & 0x10u) == 0) return;
    if (s < 50) return;
    pos(ops, 0, 206);
    uint32_t total = 0;
    for (uint32_t r = 0; r < kLessonCount; ++r) total += rd8(rdram, kLessonScores + r);
    // The option shifts the total so that results of different options rank in one byte. Scores of
    // 0 to 4 total at most 20, giving 0-20 for option 1, 50-70 for option 0 and 100-120 for any
    // other.
    const uint32_t value = option == 0 ? total + 50 : option == kOptionOne ? total : total + 100;
    const uint32_t entry = kProgressPort0 + (rd8(rdram, kControlMode) == 1 ? kProgressEntryBytes : 0u);
    const uint32_t handler = rd8(rdram, slot_address(0) + kObjHandler);
    // Handler numbers count from 1, so 1 is the first byte of the port's 16 and 16 the last. Any
    // other number would write outside that entry.
    if (handler >= 1 && handler <= kProgressEntryBytes) {
        const uint32_t p = entry + handler - 1;
        // Reached on each frame that shows the grade text; since the byte can only rise, the
        // repeats change nothing.
        if (value > rd8(rdram, p)) wr8(rdram, p, value);
    } else {
        note_score_skip("handler number", handler);
    }
    // Uses the plain total, without the option's shift, because the grade table is indexed by the
    // points alone.
    add(ops, rd32(rdram, kLessonGradeTexts + 4 * total), 0);
}

// C5: the attempt banner, first as a growing sprite, then as the met or missed text.
void attempt_banner(uint8_t* rdram, Ops& ops, uint32_t clock) {
    pos(ops, 0, 40);
    if (rd16(rdram, kLessonTimer) >= 100) {
        if (clock == 160) sound(ops, kSoundBanner);
        int32_t scale;
        if (clock < 160) {
            // Grows by 64 a frame: 0 at clock 128, 1024 at 144 and 1984 at 159, which meets the
            // full 2048 at 160.
            scale = (static_cast<int32_t>(clock) - 128) * 64;
        } else {
            // Holds the full scale up to clock 234, then shrinks by 128 a frame: 1920 at 235 and
            // 128 at 249, the last frame before the clock ends.
            const int32_t d = 500 - 2 * static_cast<int32_t>(clock);
            scale = d >= 32 ? kBannerHalfScale : d * 64;
        }
        wr32(rdram, kOverlaySpriteRequest + 8, static_cast<uint32_t>(scale));
        wr32(rdram, kOverlaySpriteRequest + 4, kBannerY);
        wr32(rdram, kOverlaySpriteRequest, kBannerX);
        step_text(rdram, ops);
        return;
    }
    // Stored again on each frame of the met or missed text, so the step text's wait only begins to
    // run down once this text is over.
    wr8(rdram, kLessonTextDelay, 2);
    uint32_t text = kBannerOther, style = 48, id = kSoundMissed;
    if (rd8(rdram, kLessonResultDelay) == 2) {
        // A 16-bit store over two bytes: the clock byte becomes 0 and the byte after it 2, the
        // number of the result message.
        if (clock >= 245 && rd8(rdram, kLessonStep) == 0) wr16(rdram, kLessonMsgClock, kResultMessage);
        text = kBannerMet;
        style = 64;
        id = kSoundMet;
    }
    if (rd8(rdram, kLessonMsgClock) == 150) sound(ops, id);
    if (!blink(rdram, kBlinkSlow)) add(ops, text, style);
    input_rows(rdram, ops);
}

// D: the message clock has reached its end.
void clock_end(uint8_t* rdram, Ops& ops) {
    wr8(rdram, kLessonMsgClock, 0);
    // With no tries left the lesson is over, except under option 1 or after an attempt banner.
    // Without menu mode that ends the fight at once. Otherwise the message number is now 0, so the
    // code below draws the label and neither branch runs.
    if (rd8(rdram, kLessonMsg) != kAttemptMessage && rd8(rdram, kLessonTries) == 0 &&
        rd8(rdram, kLessonOption) != kOptionOne) {
        wr8(rdram, kLessonMsg, 0);
        wr8(rdram, kLessonStep, 0);
        wr8(rdram, kLessonMenuShown, 0);
        if (rd8(rdram, kLessonMenuMode) == 0) {
            push(ops, Call::Abort, 0, 0);
            return;
        }
    }
    label(ops);
    const uint32_t msg = rd8(rdram, kLessonMsg);
    if (msg == kResultMessage) {
        wr8(rdram, kLessonMsg, 0);
    } else if (msg == kAttemptMessage) {
        // A demonstration goes straight to the rows and so leaves out the step text.
        if (rd8(rdram, kLessonDemo) == 0) {
            step_text(rdram, ops);
        } else {
            input_rows(rdram, ops);
        }
    }
}

// B: a frame of the lesson mode.
void lesson_frame(uint8_t* rdram, Ops& ops) {
    pos(ops, 20, 40);
    // Read as signed, so a count that has dropped to -1 shows no gauge instead of being taken for
    // 255.
    const int32_t tries = rd8s(rdram, kLessonTries);
    // The gauge is one string entered further along as tries are lost: 8 and 7 start at its first
    // character, 6 and 5 at the second, 2 and 1 at the fourth.
    if (tries > 0) plain(ops, kTriesGauge + static_cast<uint32_t>((8 - tries) / 2));

    if (rd8(rdram, kLessonMsgClock) == 0 && rd8(rdram, kLessonDemo) != 0) {
        pos(ops, 0, 216);
        uint32_t text = kDemoSkipped, bit = kBlinkFast;
        if (rd16(rdram, kLessonSkipButtons) == 0) {
            text = kDemoPrompt;
            bit = kBlinkSlow;
            if (rd8(rdram, kLessonRecordLock) != 0) {
                text = kDemoPromptSkip;
                // The skip is taken only while the record lock is set. Storing the non-zero
                // buttons keeps it to one time: later frames find them, show the skipped text with
                // the fast blink and do not come back here.
                const uint32_t buttons = rd16(rdram, kP1GameButtons) & kAttackButtons;
                if (buttons != 0) {
                    wr16(rdram, kLessonSkipButtons, buttons);
                    wr8(rdram, slot_address(0) + kObjMoveByte, 0);
                    wr16(rdram, kLessonTimer, kSkipHold);
                    wr8(rdram, kActionHold, kSkipHold);
                    wr8(rdram, kHitPausePending, kSkipHold);
                }
            }
        }
        if (blink(rdram, bit)) plain(ops, text);
    }

    // A clock of 0 means that no message is running, so the frame shows just the step text and the
    // rows.
    if (rd8(rdram, kLessonMsgClock) == 0) {
        step_text(rdram, ops);
        return;
    }
    const uint32_t clock = (rd8(rdram, kLessonMsgClock) + 1) & 0xFFu;
    wr8(rdram, kLessonMsgClock, clock);
    wr32(rdram, kInputHistoryIndex, 0);
    // Renewed on every frame of a message, so the hold does not run out while the message is up.
    // The opening message does without it.
    if (rd8(rdram, kLessonMsg) != kOpeningMessage) wr8(rdram, kActionHold, kMessageHold);
    if (clock == kClockEnd) {
        clock_end(rdram, ops);
        return;
    }
    // A number without a case of its own runs the opening. The menu's number does not get this
    // far, because `screen_messages` sends it to `lesson_menu_step` first.
    switch (rd8(rdram, kLessonMsg)) {
        case kResultMessage: result(rdram, ops, clock); break;
        case kTableMessage: final_table(rdram, ops, clock); break;
        case kAttemptMessage: attempt_banner(rdram, ops, clock); break;
        default: opening(rdram, ops); break;
    }
}

// G: the lesson menu.
void lesson_menu(uint8_t* rdram, Ops& ops) {
    wr8(rdram, kControlLock, 1);
    pos(ops, 0, 51);
    plain(ops, kMenuTitle);
    // Either player can work the menu: the presses of both pad records are merged.
    const uint32_t pressed =
        rd16(rdram, kPadBits + kPadPressed) | rd16(rdram, kPadBits + kPlayerRecordStride + kPadPressed);
    const bool open = rd8(rdram, kIntroCountdown) == 0;
    uint32_t m = rd8(rdram, kLessonMenuChoice);
    if (open) {
        if ((pressed & kUp) != 0 && m > 0) --m;
        if ((pressed & kDown) != 0 && m != kQuitLine) ++m;
    }
    wr8(rdram, kLessonMenuChoice, m);
    for (uint32_t i = 0; i < kMenuLines; ++i) {
        // The chosen line blinks by being left out while the counter bit is set.
        if (i == m && blink(rdram, kBlinkSlow)) continue;
        const int32_t y = 88 + 20 * static_cast<int32_t>(i);
        if (i < kQuitLine) {
            pos(ops, 66, y);
            add(ops, title(rdram, i), 16);
        } else {
            pos(ops, 0, y + 8);
            add(ops, kMenuQuitLine, 32);
        }
    }
    if (open && (pressed & kAttackButtons) != 0) {
        // The quit line is stored as lesson number 5, one past the last lesson, before the fight
        // is ended.
        wr8(rdram, kLessonNumber, m);
        wr16(rdram, kLessonMsgClock, 0);
        wr8(rdram, kControlLock, 0);
        if (m == kQuitLine) push(ops, Call::Abort, 0, 0);
    }
}

// --- Move list ------------------------------------------------------------------------------------

constexpr uint32_t kSlideStep = 4u;
// Thirteen steps of 4. It must stay a multiple of the step, because the slide stops only on an
// exact match.
constexpr uint32_t kSlideSingle = 52u;
// The y at which a move counts as selected. The single view slides it up by 52, to 40.
constexpr int32_t kSelectedLine = 92;
constexpr uint32_t kRowPrefix = 0xEFu;
constexpr uint32_t kScrollSpeed = 2u;
constexpr uint32_t kIntroToggle = 32u;
// Move lists end only at their markers: generous bounds with a clear stop.
constexpr uint32_t kMoveListLimit = 4096u;

[[noreturn]] void move_list_unended(const char* what, uint32_t at) {
    char text[128];
    std::snprintf(text, sizeof text, "move list: %s at 0x%08X does not end within %u steps", what, at, kMoveListLimit);
    dedara::fatal_error("move_list_display", __LINE__, text);
}

// One move's input rows from `q`, the first at `y`; returns the y of the last row.
int32_t move_rows(const uint8_t* rdram, Ops& ops, uint32_t q, int32_t y, bool shown) {
    // Hidden moves are walked as well, since the returned y sets where the next move goes; `shown`
    // only holds back the drawing.
    int32_t last = y;
    uint32_t p = q;
    for (uint32_t i = 0;; ++i) {
        if (i > kMoveListLimit) move_list_unended("the rows of a move", q);
        uint32_t left_table = kSequenceLeftSymbols;
        // The prefix byte belongs to the row after it and switches that row to the marked left
        // symbols. It takes no line of its own.
        if (rd8(rdram, p) == kRowPrefix) {
            left_table = kSequenceLeftSymbolsMarked;
            ++p;
        }
        const uint32_t b = rd8(rdram, p);
        if (shown) {
            bool left = true;
            uint32_t table = kSequenceRightSymbols;
            int32_t x = 158;
            if ((b & 0xFu) == 0) {
                // On a row with a prefix, `p - 1` is the prefix itself, whose low half is 0xF, so
                // from the second row on such a row takes the second table.
                if (i > 0 && (rd8(rdram, p - 1) & 0xFu) != 0) {
                    table = kSequenceRightSymbolsAfter;
                    x = 175;
                } else {
                    left = false;
                }
            }
            if (left) {
                const uint32_t s = rd32(rdram, left_table + 4 * (b & 0xFu));
                pos(ops, 104 - rd8s(rdram, s), y);
                add(ops, s + 1, 0);
            }
            pos(ops, x, y);
            add(ops, rd32(rdram, table + 4 * (b >> 4)), 0);
        }
        last = y;
        y += 14;
        ++p;
        if (rd8(rdram, p) == kRowEnd) return last;
    }
}

void move_list(uint8_t* rdram, Ops& ops, uint32_t first_state) {
    // Both directions start out allowed on every frame; the move found on the selected line takes
    // back whichever one leads past an end of the list.
    wr16(rdram, kMoveListCanUp, first_state);
    const uint32_t scroll = (rd16(rdram, kMoveListScroll) + rd16(rdram, kMoveListSpeed)) & 0xFFFFu;
    wr16(rdram, kMoveListScroll, scroll);
    const uint32_t slide = rd8(rdram, kMoveListSlide);
    const bool full = rd8(rdram, kMoveListFullView) != 0;
    // The scroll is a signed 16-bit position. At 60 with no slide the first move's text sits at 92
    // and its rows start at 108. If it has two rows, the second is at 122 and the next move's text
    // at 154, so 62 units of scroll, or 31 frames, separate the two.
    int32_t y = static_cast<int16_t>(scroll) - static_cast<int32_t>(slide);
    uint32_t header = rd32(rdram, kMoveListsByCharacter + 4 * rd8(rdram, kFightPlayerInfo));
    uint32_t m = 0;
    for (uint32_t groups = 0;; ++groups) {
        if (groups > kMoveListLimit) move_list_unended("the groups", header);
        const uint32_t n = rd8(rdram, header + 1);
        if (n == 0) break;
        if (full && slide == 0) {
            pos(ops, 0, y + 10);
            add(ops, rd32(rdram, kMoveListHeadings + 4 * rd8(rdram, header)), 32);
        }
        for (uint32_t j = 0; j < n; ++j, ++m) {
            const uint32_t word = header + 4 + 4 * j;
            // While the view slides, and in the single view, only the selected move is drawn, but
            // all moves are still measured.
            const bool shown = (slide == 0 && full) || m == rd8(rdram, kMoveListSelected);
            y += 32;
            const uint32_t q = rd32(rdram, word);
            uint32_t t = q;
            // Steps over the rows and their marker to the move's text, which is drawn above the
            // rows.
            for (uint32_t k = 0; rd8(rdram, t++) != kRowEnd; ++k) {
                if (k > kMoveListLimit) move_list_unended("a move", q);
            }
            if (shown && rd8(rdram, t) >= kTextFrom) {
                pos(ops, 0, y);
                bool skip = false;
                // An exact match, reached in steps of 2. Every height added here is even and the
                // slide moves by 4, so an odd row height or step could carry a move past 92
                // without stopping.
                if (y == kSelectedLine) {
                    // The move's own number serves as the flag: 0 for the first move, which
                    // forbids scrolling up.
                    wr8(rdram, kMoveListCanUp, m);
                    wr8(rdram, kMoveListSelected, m);
                    // The next word is either another move pointer or the next group's header. A
                    // zero there means the whole list ends with this move.
                    if (rd32(rdram, word + 4) == 0) wr8(rdram, kMoveListCanDown, 0);
                    // Must read the speed before it is cleared below: the move blinks only when
                    // already at rest, not on the frame it arrives.
                    skip = rd16(rdram, kMoveListSpeed) == 0 && blink(rdram, kBlinkSlow);
                    wr16(rdram, kMoveListSpeed, 0);
                }
                if (!skip) add(ops, t, 16);
            }
            y = move_rows(rdram, ops, q, y + 16, shown);
        }
        y += 32;
        // A group is a 4-byte header, with the heading number in byte 0 and the move count in byte
        // 1, followed by one pointer per move. A count of 0 ends the list.
        header += 4 + 4 * n;
    }

    // The view can change only at rest, so the slide always starts with the selected move on its
    // line.
    if (rd16(rdram, kMoveListSpeed) == 0 && rd8(rdram, kIntroCountdown) < kIntroToggle) {
        wr8(rdram, kMoveListFullView, rd8(rdram, kMoveListFullView) ^ rd8(rdram, mainloop::kZButtonFlags));
    }
    if (rd8(rdram, kMoveListFullView) == 0) {
        // The slide grows by 4 a frame up to 52. The return also keeps the buttons from scrolling
        // in the single view.
        if (slide != kSlideSingle) wr8(rdram, kMoveListSlide, slide + kSlideStep);
        return;
    }
    if (slide != 0) {
        wr8(rdram, kMoveListSlide, slide - kSlideStep);
        return;
    }
    const uint32_t buttons = rd16(rdram, kP1GameButtons);
    // Down stores 0xFFFE, which is -2 in the 16-bit sum at the top. The speed is set after the
    // list has been walked, since the walk clears it on the selected line. With both buttons held
    // and both ways open, up wins because it is written last.
    if ((buttons & kDown) != 0 && rd8(rdram, kMoveListCanDown) != 0) wr16(rdram, kMoveListSpeed, 0xFFFFu & -kScrollSpeed);
    if ((buttons & kUp) != 0 && rd8(rdram, kMoveListCanUp) != 0) wr16(rdram, kMoveListSpeed, kScrollSpeed);
}

}  // namespace

void screen_messages(uint8_t* rdram, DedaraContext* ctx) {
    // Before the prologue, whose resume jumps pass every later statement.
    Ops ops;
    uint32_t ops_index = 0;
    // The first address is the entry registered at the end; the other seven are those named by the
    // seven call sites in the body, one each.
    DEDARA_PROLOGUE(0x801C27C4, 0x801C27C6, 0x801C27CE, 0x801C27D6, 0x801C27DE, 0x801C27E6, 0x801C27EE,
                    0x801C27F6);
    if (rd8(rdram, kFightState) == kMoveListState) {
        // `move_list_display` takes its starting scroll flags from `t7`, so this must be set
        // before the call.
        ctx->t7 = kMoveListEntry;
        DEDARA_CALL(0x801C27C6, 0x801C3C1C, move_list_display);
        return;
    }
    if (rd8(rdram, kLessonKind) == 0) {
        DEDARA_CALL(0x801C27CE, 0x801C2658, empty_stub_801C2658);
        return;
    }
    if (rd8(rdram, kLessonMsg) == kMenuMessage) {
        DEDARA_CALL(0x801C27D6, 0x801C2660, lesson_menu_step);
        return;
    }
    // All of the frame's changes to lesson memory are made here, before the first of the listed
    // calls runs.
    lesson_frame(rdram, ops);
    // The frame's calls, in order.
    for (ops_index = 0; ops_index < ops.count; ++ops_index) {
        // Loaded again for every entry: `a0` with `a1` for a position, `a0` with `v1` for a text,
        // as `screen_item_pos` and `screen_item_add` read them.
        ctx->a0 = reg(ops.op[ops_index].a);
        switch (ops.op[ops_index].call) {
            case Call::Pos:
                ctx->a1 = reg(ops.op[ops_index].b);
                DEDARA_CALL_VRAM(0x801C27DE, c::kScreenItemPos);
                break;
            case Call::Add:
                ctx->v1 = reg(ops.op[ops_index].b);
                DEDARA_CALL_VRAM(0x801C27E6, c::kScreenItemAdd);
                break;
            case Call::Sound:
                DEDARA_CALL_VRAM(0x801C27EE, c::kFightSoundRequest);
                break;
            case Call::Abort:
                DEDARA_CALL_VRAM(0x801C27F6, c::kFightFrameAbort);
                break;
        }
    }
}

void lesson_menu_step(uint8_t* rdram, DedaraContext* ctx) {
    // Before the prologue, whose resume jumps pass every later statement.
    Ops ops;
    uint32_t ops_index = 0;
    DEDARA_PROLOGUE(0x801C2660, 0x801C2662, 0x801C266A, 0x801C2672, 0x801C267A);
    // Choosing the quit line adds the Abort after all the menu texts, so it is carried out last.
    lesson_menu(rdram, ops);
    // The frame's calls, in order.
    for (ops_index = 0; ops_index < ops.count; ++ops_index) {
        ctx->a0 = reg(ops.op[ops_index].a);
        switch (ops.op[ops_index].call) {
            case Call::Pos:
                ctx->a1 = reg(ops.op[ops_index].b);
                DEDARA_CALL_VRAM(0x801C2662, c::kScreenItemPos);
                break;
            case Call::Add:
                ctx->v1 = reg(ops.op[ops_index].b);
                DEDARA_CALL_VRAM(0x801C266A, c::kScreenItemAdd);
                break;
            case Call::Sound:
                DEDARA_CALL_VRAM(0x801C2672, c::kFightSoundRequest);
                break;
            case Call::Abort:
                DEDARA_CALL_VRAM(0x801C267A, c::kFightFrameAbort);
                break;
        }
    }
}

// Does nothing; `screen_messages` calls it when the lesson kind is 0.
void empty_stub_801C2658(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801C2658); }

void move_list_display(uint8_t* rdram, DedaraContext* ctx) {
    // Before the prologue, whose resume jumps pass every later statement.
    Ops ops;
    uint32_t ops_index = 0;
    DEDARA_PROLOGUE(0x801C3C1C, 0x801C3C1E, 0x801C3C26);
    move_list(rdram, ops, u32(ctx->t7));
    // The frame's calls, in order.
    for (ops_index = 0; ops_index < ops.count; ++ops_index) {
        ctx->a0 = reg(ops.op[ops_index].a);
        // Two branches are enough because `move_list` and `move_rows` push only positions and
        // texts. Any other kind of call would be carried out as a text.
        if (ops.op[ops_index].call == Call::Pos) {
            ctx->a1 = reg(ops.op[ops_index].b);
            DEDARA_CALL_VRAM(0x801C3C1E, c::kScreenItemPos);
        } else {
            ctx->v1 = reg(ops.op[ops_index].b);
            DEDARA_CALL_VRAM(0x801C3C26, c::kScreenItemAdd);
        }
    }
}

DEDARA_REGISTER(kSectionFight, 0x801C2658, dedara::kSizeToNext, empty_stub_801C2658);
DEDARA_REGISTER(kSectionFight, 0x801C2660, dedara::kSizeToNext, lesson_menu_step);
DEDARA_REGISTER(kSectionFight, 0x801C27C4, dedara::kSizeToNext, screen_messages);
DEDARA_REGISTER(kSectionFight, 0x801C3C1C, dedara::kSizeToNext, move_list_display);

}  // namespace bmk::translated
