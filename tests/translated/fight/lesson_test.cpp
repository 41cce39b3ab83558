// Lesson mode: the flow's timer, tries and phase changes, the recording of a demonstration
// and the matching of an attempt, the success cue and player 2's hop; the start of a
// lesson phase from made-up lesson records; the guide figure's handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/lesson.h"

namespace fight_test {
namespace {

using namespace bmk::translated::lesson_ram;
namespace ai = bmk::translated::ai_ram;

constexpr uint32_t kFlow = 0x801AF334u;
constexpr uint32_t kStepDecision = 0x801AF548u;
constexpr uint32_t kP2Hop = 0x801AFAECu;
constexpr uint32_t kStepStart = 0x801C3228u;
constexpr uint32_t kGuideHandler = 0x801C3624u;
// Neighbours.
constexpr uint32_t kSetStateInner = 0x801BC61Cu;
constexpr uint32_t kSoundRequest = 0x801B2818u;
constexpr uint32_t kHighlightMove = 0x801C3788u;
constexpr uint32_t kAnimStart = 0x801BC5C4u;
constexpr uint32_t kAnimScriptRun = 0x801BCA80u;
constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
constexpr uint32_t kApplyGravity = 0x801B65F0u;
constexpr uint32_t kEffectEntryAlloc = 0x801BE638u;
// Bytes of the lesson area known only by their address.
constexpr uint32_t kLinesShown = 0x801D8819u;
constexpr uint32_t kReaction = 0x801D8830u;
constexpr uint32_t kCue = 0x801D8832u;
constexpr uint32_t kActionHold = 0x801DA000u;
constexpr uint32_t kHitSeen = 0x801D880Eu;
constexpr uint32_t kMoveCode = 0x801D8810u;
constexpr uint32_t kIdleScript = 0x801C5AC6u;

constexpr uint32_t kP2Record = ai::kCpuAiRecord + ai::kCpuAiRecordBytes;

class LessonFlowTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kStepStart, kSetStateInner, kSoundRequest, kHighlightMove, callee::kFightFrameAbort}) {
            fakes_.add(a);
        }
        w8(kLessonKind, 2);
        w16(slot(1) + kObjHealth, kFullHealth);
        w32(kFightClock, 0x60090000u);
    }
    void flow() {
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = 0x1234;
        run(kFlow);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.ra, 0x1234);
    }
    // An attempt of a lesson with the moves `codes` recorded.
    void attempt(std::vector<uint32_t> codes) {
        w8(kLessonDemo, 0);
        w16(kLessonTimer, 500);
        for (uint32_t i = 0; i < codes.size(); ++i) w8(kLessonMoves + i, codes[i]);
        w8(kLessonMoves + static_cast<uint32_t>(codes.size()), 0);
    }
};

TEST_F(LessonFlowTest, OrdinaryFightChangesNothing) {
    w8(kLessonKind, 0);
    w16(slot(1) + kObjHealth, 5);
    w32(kFightClock, 0);
    std::vector<uint32_t> before;
    for (uint32_t a = 0x801D3200u; a < 0x801DA0C0u; a += 4) before.push_back(r32(a));
    flow();
    std::vector<uint32_t> after;
    for (uint32_t a = 0x801D3200u; a < 0x801DA0C0u; a += 4) after.push_back(r32(a));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fakes_.calls().empty());
}

TEST_F(LessonFlowTest, HousekeepingAndWaits) {
    w32(kFightClock, 0x20000000u);
    w16(slot(1) + kObjHealth, 100);
    w32(slot(1) + 144, 0xFFFFFFFFu);
    w8(kLessonMenuMode, 1);
    w16(kLessonTimer, 300);
    w8(kActionHold, 3);
    flow();
    EXPECT_EQ(r8(kFightClock), 48u);
    EXPECT_EQ(r8(kControlLock), 48u);
    EXPECT_EQ(r16(slot(1) + kObjHealth), 512u);
    EXPECT_EQ(r32(slot(1) + 144), 0u);
    // The menu message is up: the rest waits.
    EXPECT_EQ(r8(kLessonMsgClock), 1u);
    EXPECT_EQ(r8(kLessonMsg), 100u);
    EXPECT_EQ(r8(kLessonMenuShown), 100u);
    EXPECT_EQ(r16(kLessonTimer), 300u);
    EXPECT_EQ(r8(kActionHold), 3u);
    // So does a running intro.
    w8(kLessonMsgClock, 0);
    w8(kIntroCountdown, 32);
    w8(kLessonNumber, 2);
    w32(slot(1) + 144, 7);
    flow();
    EXPECT_EQ(r16(kLessonTimer), 300u);
    EXPECT_EQ(r32(slot(1) + 144), 7u);  // lessons 2 on keep player 2's word
    w8(kIntroCountdown, 31);
    flow();
    EXPECT_EQ(r16(kLessonTimer), 299u);
    EXPECT_EQ(r8(kActionHold), 2u);
}

TEST_F(LessonFlowTest, TimerHoldsAt90WhileTheCountStands) {
    w16(kLessonTimer, 91);
    w8(slot(0) + kObjMoveByte, 3);
    flow();
    EXPECT_EQ(r16(kLessonTimer), 90u);
    flow();
    EXPECT_EQ(r16(kLessonTimer), 90u);
    w8(slot(0) + kObjMoveByte, 2);
    flow();
    EXPECT_EQ(r16(kLessonTimer), 89u);
    // A met step cuts a long timer to 160.
    w16(kLessonTimer, 400);
    w8(kLessonResult, 1);
    flow();
    EXPECT_EQ(r16(kLessonTimer), 160u);
}

TEST_F(LessonFlowTest, PhaseChangesAndTries) {
    struct Case {
        const char* name;
        uint32_t demo, tries, option, delay;
        bool started;
        uint32_t want_demo, want_timer, want_tries, want_delay, want_msg, want_failed;
    };
    const Case cases[] = {
        {"demonstration to attempt", 1, 8, 0, 0, true, 0, 699, 7, 0, 5, 0},
        {"attempt to demonstration", 0, 8, 0, 0, true, 1, 999, 7, 0, 0, 0},
        {"a result delay costs no try", 0, 8, 0, 2, true, 1, 999, 8, 1, 0, 0},
        {"last try ends the lesson", 0, 1, 0, 0, false, 0, 0, 0, 0, 2, 0},
        {"last try under option 1 goes on", 1, 1, 1, 0, true, 0, 699, 0, 0, 5, 1},
        {"no tries left: no count", 0, 0, 0, 0, true, 1, 999, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        w16(kLessonTimer, 0);
        w8(kLessonDemo, c.demo);
        w8(kLessonTries, c.tries);
        w8(kLessonOption, c.option);
        w8(kLessonResultDelay, c.delay);
        w8(kLessonFailed, 0);
        w16(kLessonMsgClock, 0);
        w8(kLessonNumber, 3);
        w8(kLessonRecordLock, 0);
        w8(kLinesShown, 0);
        flow();
        EXPECT_EQ(fakes_.count(kStepStart), c.started ? 1u : 0u);
        EXPECT_EQ(r8(kLessonDemo), c.want_demo);
        EXPECT_EQ(r16(kLessonTimer), c.want_timer);
        EXPECT_EQ(r8(kLessonTries), c.want_tries);
        EXPECT_EQ(r8(kLessonResultDelay), c.want_delay);
        EXPECT_EQ(r8(kLessonMsg), c.want_msg);
        EXPECT_EQ(r8(kLessonFailed), c.want_failed);
        if (c.want_msg == 5) {
            EXPECT_EQ(r8(kLessonMsgClock), 128u);
            EXPECT_EQ(r8(kLinesShown), 64u);
            EXPECT_EQ(r8(kLessonRecordLock), 5u);
        }
        if (c.want_msg == 2) {
            EXPECT_EQ(r8(kLessonDoneNumber), 3u);
        }
    }
}

TEST_F(LessonFlowTest, ResultMessageStartsPlayerOnesPose) {
    w8(slot(0), 4);
    w8(kLessonPoseTables + 4, 21);
    w8(kLessonPoseTables + 12 + 4, 22);
    for (auto [tries, state] : {std::pair{3u, 21}, std::pair{0u, 22}}) {
        SCOPED_TRACE(tries);
        fakes_.clear_calls();
        w16(kLessonMsgClock, 0x0002);  // clock 0, message 2
        w8(kLessonTries, tries);
        w16(kLessonTimer, 0);
        flow();
        EXPECT_EQ(r8(kLessonMsgClock), 2u);
        EXPECT_EQ(r8(kCloseupViewTimer), 160u);
        EXPECT_EQ(r8(kCameraOverrideMode), 0u);
        const auto set = fakes_.calls_to(kSetStateInner);
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].a2, state);
        EXPECT_EQ(set[0].regs.fp, static_cast<int32_t>(slot(0)));
        EXPECT_EQ(set[0].regs.gp, 0);
        EXPECT_EQ(fakes_.count(kStepStart), 0u);
    }
}

TEST_F(LessonFlowTest, AllLessonsDoneShowTheTableThenLeave) {
    w8(kLessonNumber, 5);
    w8(kLessonStep, 0);
    w16(kLessonTimer, 0);
    w8(kLessonTries, 4);
    flow();
    EXPECT_EQ(r8(kLessonMsgClock), 1u);
    EXPECT_EQ(r8(kLessonMsg), 50u);
    EXPECT_EQ(fakes_.count(kStepStart), 0u);
    EXPECT_EQ(fakes_.count(callee::kFightFrameAbort), 0u);
    w16(kLessonMsgClock, 0);
    w8(kLessonTableHold, 1);
    flow();
    EXPECT_EQ(fakes_.count(callee::kFightFrameAbort), 1u);
    EXPECT_EQ(fakes_.count(kStepStart), 0u);
    // The step decision's own entry, with the flow's frame in place.
    fakes_.clear_calls();
    w8(kLessonNumber, 2);
    w8(kLessonDemo, 0);
    ctx_.sp = static_cast<int32_t>(kStack - 8);
    w32(kStack - 8, 0x5678u);
    run(kStepDecision);
    EXPECT_EQ(fakes_.count(kStepStart), 1u);
    EXPECT_EQ(r16(kLessonTimer), 999u);
    EXPECT_EQ(ctx_.ra, 0x5678);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

TEST_F(LessonFlowTest, GuideRequestsAndTheDelayedScript) {
    w8(kLessonDemo, 1);
    w16(kLessonTimer, 57);
    for (uint32_t off : {4u, 8u, 12u}) w32(slot(0) + off, 0x100u * off);
    flow();
    EXPECT_EQ(r8(slot(2) + 56), 127u);
    for (uint32_t off : {4u, 8u, 12u}) EXPECT_EQ(r32(slot(2) + off), 0x100u * off);
    // The attempt's last frame: the closing message, and the guide's step or lesson end.
    for (auto [step, want] : {std::pair{1u, 129u}, std::pair{0u, 130u}}) {
        w8(kLessonDemo, 0);
        w16(kLessonTimer, 1);
        w16(kLessonMsgClock, 0);
        w8(kLessonResultDelay, 2);
        w8(kLessonStep, step);
        flow();
        EXPECT_EQ(r16(kLessonMsgClock), 0x5005u);
        EXPECT_EQ(r8(slot(2) + 56), want);
    }
    // A hit in a kind that counts hits, in the demonstration: after the last one the
    // delayed script starts four frames on.
    w16(kLessonMsgClock, 0);
    w8(kLessonKind, 0x12);
    w8(kLessonDemo, 1);
    w16(kLessonTimer, 500);
    w8(kLessonHitsLeft, 1);
    w8(kHitSeen, 1);
    w8(slot(1) + 44, 0x10);
    w32(kLessonDelayedScript, 0x80310040u);
    flow();
    EXPECT_EQ(r8(kLessonResult), 0x10u);
    EXPECT_EQ(r8(kHitSeen), 0u);
    EXPECT_EQ(r8(kLessonScriptDelay), 4u);
    w8(kLessonResult, 0);
    w8(slot(1) + 44, 0);
    for (int f = 0; f < 3; ++f) flow();
    EXPECT_EQ(r32(ai::kCpuAiRecord), 0u);
    w16(ai::kCpuAiRecord + 4, 0xFFFF);
    w8(ai::kCpuAiRecord + 25, 9);
    flow();
    EXPECT_EQ(r32(ai::kCpuAiRecord), 0x80310040u);
    EXPECT_EQ(r16(ai::kCpuAiRecord + 4), 0u);
    EXPECT_EQ(r8(ai::kCpuAiRecord + 25), 0u);
}

TEST_F(LessonFlowTest, DemonstrationRecordsTheMovesThatHit) {
    w8(kLessonDemo, 1);
    w16(kLessonTimer, 500);
    auto hit = [&](uint32_t code) {
        w8(kMoveCode, code);
        flow();
    };
    hit(7);
    hit(7);  // the same move again is not recorded
    hit(9);
    EXPECT_EQ(r8(kLessonMatchIndex), 2u);
    EXPECT_EQ(r8(kLessonMoves), 7u);
    EXPECT_EQ(r8(kLessonMoves + 1), 9u);
    EXPECT_EQ(r8(kLessonMoves + 2), 0u);
    // A replayed demonstration (locked) counts without recording.
    w8(kLessonRecordLock, 5);
    hit(4);
    EXPECT_EQ(r8(kLessonMatchIndex), 3u);
    EXPECT_EQ(r8(kLessonMoves + 2), 0u);
    // A move that does not fit the list with its end mark is counted, not written.
    w8(kLessonRecordLock, 0);
    for (uint32_t a = kLessonAltMoves; a < kLessonAltMoves + 16; ++a) w8(a, 0xAA);
    w8(kLessonMatchIndex, 11);
    testing::internal::CaptureStderr();
    hit(5);
    EXPECT_EQ(r8(kLessonMatchIndex), 12u);
    EXPECT_EQ(r8(kLessonMoves + 11), 0u);
    EXPECT_EQ(r8(kLessonAltMoves), 0xAAu);
    hit(8);  // a second move past the list
    EXPECT_EQ(r8(kLessonMatchIndex), 13u);
    EXPECT_EQ(r8(kLessonAltMoves), 0xAAu);
    // Said once per run at most (an earlier test in this process may have said it).
    const std::string log = testing::internal::GetCapturedStderr();
    if (!log.empty()) {
        EXPECT_EQ(log, "[bmk] lesson demonstration: move 11 does not fit the 12-byte move list; not recorded\n");
    }
    w8(kLessonMatchIndex, 10);
    hit(6);
    EXPECT_EQ(r8(kLessonMoves + 10), 6u);
    EXPECT_EQ(r8(kLessonMoves + 11), 0u);
    // With the whole move list shown, each recorded move gives the 160-frame cue.
    w8(kLessonListComplete, 0xFF);
    w8(kLessonMatchIndex, 0);
    hit(3);
    EXPECT_EQ(r8(kCue), 160u);
    EXPECT_EQ(r16(kLessonTimer), 160u);
    const auto sounds = fakes_.calls_to(kSoundRequest);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].a0, 11);
    EXPECT_EQ(r16(kFlashLevel), 0x1F01u);
    EXPECT_EQ(r8(kSuccessCueMark), 1u);
    EXPECT_EQ(r8(ext(1) + 134), 1u);
}

TEST_F(LessonFlowTest, AttemptMatchesRepeatsAndWrongMoves) {
    attempt({7, 9});
    w8(kLessonStepCount, 3);
    w8(kLessonStep, 1);
    w8(kMoveCode, 7);
    flow();
    EXPECT_EQ(r8(kLessonMatchIndex), 1u);
    EXPECT_EQ(r8(kMoveCode), 0u);
    EXPECT_EQ(fakes_.count(kHighlightMove), 1u);
    // The move matched last, again: no effect.
    w8(kMoveCode, 7);
    flow();
    EXPECT_EQ(r8(kLessonMatchIndex), 1u);
    EXPECT_EQ(r8(kMoveCode), 7u);
    // A wrong move.
    w8(kInputRingSaved, 0x85);
    w8(kMoveCode, 5);
    flow();
    EXPECT_EQ(r8(kLessonMatchIndex), 1u);
    EXPECT_EQ(r8(kMoveCode), 0u);
    EXPECT_EQ(r8(kInputRingSaved), 0u);
    EXPECT_EQ(r8(ext(1) + 133), 48u);
    EXPECT_EQ(r8(kLessonResult), 0u);
    // The last expected move ends the step with its code.
    w8(kMoveCode, 9);
    flow();
    EXPECT_EQ(r8(kLessonResult), 9u);
    EXPECT_EQ(r8(kLessonResultDelay), 2u);
    EXPECT_EQ(r8(kLessonRecordLock), 0u);
    EXPECT_EQ(r8(kCue), 120u);
    EXPECT_EQ(r16(kLessonTimer), 120u);
    EXPECT_EQ(r8(kLessonStep), 2u);
    EXPECT_EQ(fakes_.count(kHighlightMove), 2u);
}

TEST_F(LessonFlowTest, MatchingRestartsAndAlternatives) {
    // Player 1's counter at 1 with a move code in lessons 0-3 sends matching back to the
    // first move; without the restart 7 is a wrong move at index 2 (a code 0 waits).
    struct Restart {
        uint32_t counter, code, lesson;
        bool restarts;
    };
    for (const Restart& r : {Restart{1, 7, 0, true}, Restart{1, 7, 3, true}, Restart{1, 7, 4, false},
                             Restart{2, 7, 0, false}, Restart{0, 7, 0, false}, Restart{1, 0, 0, false}}) {
        SCOPED_TRACE(testing::Message() << r.counter << " " << r.code << " " << r.lesson);
        attempt({7, 9, 11});
        w8(kLessonMatchIndex, 2);
        w8(kInputRingEntries + 5, 0x4C);
        w8(slot(0) + kObjMoveByte, r.counter);
        w8(kLessonNumber, r.lesson);
        w8(kMoveCode, r.code);
        flow();
        EXPECT_EQ(r8(kInputRingEntries + 5), r.restarts ? 0x0Cu : 0x4Cu);
        EXPECT_EQ(r8(kLessonMatchIndex), r.restarts ? 1u : 2u);
    }
    w8(kLessonNumber, 0);
    // A further accepted code stands for the expected one; the last step of a lesson moves
    // the lesson on.
    w8(slot(0) + kObjMoveByte, 0);
    attempt({7});
    w8(kLessonMatchIndex, 0);
    w8(kLessonAltMoves + 3, 0x33);
    // Four of the sixteen bytes are compared: a code in the fifth is a wrong move.
    w8(kLessonAltMoves + 4, 0x44);
    w8(kMoveCode, 0x44);
    flow();
    EXPECT_EQ(r8(kMoveCode), 0u);
    EXPECT_EQ(r8(kLessonMatchIndex), 0u);
    EXPECT_EQ(r8(ext(1) + 133), 48u);
    w8(kLessonStep, 2);
    w8(kLessonStepCount, 3);
    w8(kLessonNumber, 1);
    w8(kMoveCode, 0x33);
    flow();
    EXPECT_EQ(r8(kLessonResult), 0x33u);
    EXPECT_EQ(r8(kLessonStep), 0u);
    EXPECT_EQ(r8(kLessonNumber), 2u);
    EXPECT_EQ(r8(kLessonDoneNumber), 1u);
}

TEST_F(LessonFlowTest, GoalKinds) {
    struct Case {
        const char* name;
        uint32_t kind, reaction, cue, flags44, code;
        uint32_t want_result, want_index;
    };
    const Case cases[] = {
        {"kind 30 met by reaction 14", 30, 14, 0, 0, 0, 1, 1},
        {"kind 30 without it", 30, 0, 0, 0, 7, 0, 0},
        {"kind 30 while a cue runs", 30, 14, 5, 0, 0, 0, 0},
        {"kind 14 met by a hit reaction", 14, 0xFF, 0, 0, 0, 1, 1},
        {"kind 14 hold bits", 14, 0, 0, 0x20, 0, 0x20, 0},
        {"kind 14 marks its move", 14, 0, 0, 0, 5, 14, 0},
        {"kind 13 waits through a hit reaction", 13, 0xFF, 0, 0, 0, 0, 0},
        {"bits 0x0E need reaction 14", 0x2E, 0, 0, 0, 7, 0, 0},
        {"bits 0x0E with it", 0x2E, 14, 0, 0, 7, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attempt({7});
        w8(kLessonKind, c.kind);
        w8(kReaction, c.reaction);
        w8(kCue, c.cue);
        w8(slot(0) + 44, c.flags44);
        w8(kMoveCode, c.code);
        w8(kLessonMatchIndex, 0);
        w8(kLessonResult, 0);
        w8(kLessonStepCount, 9);
        flow();
        EXPECT_EQ(r8(kLessonResult), c.want_result);
        EXPECT_EQ(r8(kLessonMatchIndex), c.want_index);
    }
}

TEST_F(LessonFlowTest, PlayerTwoHops) {
    struct Case {
        int32_t speed;
        uint32_t drift;
        int32_t want_speed;
        uint32_t want_gravity, want_drift;
    };
    for (const Case& c : {Case{100, 0, 640, 64, 1280}, Case{767, 0x7FFF, 640, 64, 0x7FFF}, Case{768, 1280, 768, 9, 1280},
                          Case{-5000, 1279, 640, 64, 1280}}) {
        SCOPED_TRACE(c.speed);
        w32(slot(1) + 16, static_cast<uint32_t>(c.speed));
        w16(slot(1) + 60, 9);
        w16(slot(1) + 132, c.drift);
        w16(slot(1) + 134, 7);
        ctx_.v1 = static_cast<int32_t>(slot(1));
        run(kP2Hop);
        EXPECT_EQ(r32s(slot(1) + 16), c.want_speed);
        EXPECT_EQ(r16(slot(1) + 60), c.want_gravity);
        EXPECT_EQ(r16(slot(1) + 132), c.want_drift);
        EXPECT_EQ(r16(slot(1) + 134), 48u);
    }
    // The success cue lifts a hopping player 2 and hops it; the flow hops it while the cue
    // runs and its flag bit 0x20 is set.
    w8(ext(1) + 132, 1);
    w32(slot(1) + 12, 0x100);
    w32(slot(1) + 16, 0);
    attempt({7});
    w8(kLessonStepCount, 9);
    w8(kMoveCode, 7);
    flow();
    EXPECT_EQ(r32(slot(1) + 12), 0x5100u);
    EXPECT_EQ(r32s(slot(1) + 16), 640);
    w32(slot(1) + 16, 0);
    w8(slot(1) + 44, 0x20);
    flow();
    EXPECT_EQ(r32s(slot(1) + 16), 640);
    // Every flag bit but 0x20, or bit 0x20 without the hold flag: no hop.
    w32(slot(1) + 16, 0);
    w8(slot(1) + 44, 0xDF);
    flow();
    EXPECT_EQ(r32s(slot(1) + 16), 0);
    w8(slot(1) + 44, 0x20);
    w8(ext(1) + 132, 0);
    flow();
    EXPECT_EQ(r32s(slot(1) + 16), 0);
}

// --- Step start ---------------------------------------------------------------------------------

constexpr uint32_t kRecords = 0x80310000u;
constexpr uint32_t kBlocks = 0x80311000u;

class LessonStepStartTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {callee::kRoundSetupPlayers, kEffectEntryAlloc}) fakes_.add(a);
        // The placement puts the fighters' handler numbers back after the clear.
        fakes_.add(callee::kFightersPlaceForRound, [this](uint8_t*, DedaraContext*) {
            w8(slot(0), handler_);
            w8(slot(0) + 140, 0x66);
            w8(slot(1), 9);
            w32(slot(1) + 12, 0x4000u);  // a height the step start puts back to the floor
        });
        for (uint32_t k = 0; k < 3; ++k) {
            w32(kLessonStartPositions + 8 * k, 0x1000u * (k + 1));
            w32(kLessonStartPositions + 8 * k + 4, 0x100u * (k + 1));
        }
        w32(kLessonTable + kLessonTableRow * kHandler + 4 * kNumber, kRecords);
    }
    // A record of `kind` with step entries of one or two words; step s's block at
    // kBlocks + 0x100 s and player 2's script at 0x80312000 + s.
    void plant_record(uint32_t kind, uint32_t steps) {
        w8(kRecords, kind);
        w8(kRecords + 1, steps);
        const bool one = (kind & 0x7F) == 1;
        for (uint32_t s = 0; s < steps; ++s) {
            w32(kRecords + 4 + s * (one ? 4 : 8), kBlocks + 0x100 * s);
            if (!one) w32(kRecords + 8 + s * 8, 0x80312000u + s);
        }
    }
    void plant_block(uint32_t s, std::vector<uint32_t> bytes) {
        for (uint32_t i = 0; i < bytes.size(); ++i) w8(kBlocks + 0x100 * s + i, bytes[i]);
    }
    void start() {
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kStepStart);
    }

    static constexpr uint32_t kHandler = 4;
    static constexpr uint32_t kNumber = 2;
    uint32_t handler_ = kHandler;
};

TEST_F(LessonStepStartTest, DemonstrationOfAStepThatCountsHits) {
    plant_record(0x12, 2);
    // Step 1: two lines, a text, three further codes, two hits, then the script.
    plant_block(1, {0x21, 0x13, 0xFF, 'H', 'i', 3, 5, 6, 7, 2, 0x90});
    w8(kLessonNumber, kNumber);
    w8(kLessonStep, 1);
    w8(kLessonDemo, 1);
    w32(ext(0) + 200, 0xFFFFFFFFu);
    w32(slot(1) + 100, 0xFFFFFFFFu);
    w32(slot(2) + 200, 0x12345678u);
    // The cleared range's first and last words and the words on either side of it.
    w32(ext(0) - 4, 0xA1A2A3A4u);
    w32(ext(0), 0xB1B2B3B4u);
    w32(slot(2) - 4, 0xC1C2C3C4u);
    w32(slot(2), 0xD1D2D3D4u);
    for (uint32_t a = kLessonAltMoves; a < kLessonAltMoves + 16; ++a) w8(a, 0xEE);
    w32(kEffectList + 28 * 5, 0x01020304u);
    w8(kInputRingEntries + 3, 0x4A);
    w8(kIntroCountdown, 90);
    // What the new phase clears, each planted first: the bytes 0x801D9F70, `control_lock`,
    // 0x801D8838, `lesson_hit_seen`, `lesson_result`, `lesson_move_code`, the words
    // 0x801D8830 and 0x801DA010 and `lesson_skip_buttons`.
    struct Cleared {
        uint32_t address, width;
    };
    const Cleared cleared[] = {{0x801D9F70u, 1}, {0x801D8804u, 1}, {0x801D8838u, 1}, {0x801D880Eu, 1}, {0x801D880Fu, 1},
                               {0x801D8810u, 1}, {0x801D8830u, 4}, {0x801DA010u, 4}, {0x801DA04Au, 2}};
    for (const Cleared& c : cleared) {
        for (uint32_t i = 0; i < c.width; ++i) w8(c.address + i, 0x5A);
    }
    start();
    for (const Cleared& c : cleared) {
        for (uint32_t i = 0; i < c.width; ++i) EXPECT_EQ(r8(c.address + i), 0u) << std::hex << c.address + i;
    }

    // Both records and both fighter slots begin from zero.
    EXPECT_EQ(r32(ext(0) + 200), 0u);
    EXPECT_EQ(r32(slot(1) + 100), 0u);
    EXPECT_EQ(r32(slot(2) + 200), 0x12345678u);  // the guide's slot is rewritten, not cleared
    EXPECT_EQ(r32(ext(0) - 4), 0xA1A2A3A4u);
    EXPECT_EQ(r32(ext(0)), 0u);
    EXPECT_EQ(r32(slot(2) - 4), 0u);
    // Byte 0 of the guide's first word is its handler and byte 3 its CPU flag, both rewritten;
    // bytes 1 and 2 lie past the cleared range.
    EXPECT_EQ(r8(slot(2) + 1), 0xD2u);
    EXPECT_EQ(r8(slot(2) + 2), 0xD3u);
    EXPECT_EQ(r8(slot(2) + 3), 0u);
    EXPECT_EQ(fakes_.count(callee::kFightersPlaceForRound), 1u);
    EXPECT_EQ(fakes_.count(callee::kRoundSetupPlayers), 1u);
    EXPECT_EQ(r8(kIntroCountdown), 0u);
    EXPECT_EQ(r8(kInputRingEntries + 3), 0u);
    EXPECT_EQ(r16(kInputRingScroll), 0x1800u);
    EXPECT_EQ(r32(kFightClock), 0x60090000u);
    EXPECT_EQ(r8(kLessonLabelText + 2), '3');
    EXPECT_EQ(r8(kLessonLabelText + 4), '2');
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(r32(slot(k) + 4), 0x1000u * (k + 1));
        EXPECT_EQ(r32(slot(k) + 8), 0x100u * (k + 1));
        EXPECT_EQ(r32(slot(k) + kObjHealth), 0x78007800u);
        EXPECT_EQ(r32(ext(k) + 136), 0x1000u * (k + 1));
        EXPECT_EQ(r32(ext(k) + 140), 0x100u * (k + 1));
        EXPECT_EQ(r8(ext(k) + 5), 0xC0u);
    }
    EXPECT_EQ(r32(slot(0) + 12), 0x80000u);  // the demonstrator starts high
    EXPECT_EQ(r32(slot(1) + 12), 0u);
    const uint32_t g = slot(2);
    EXPECT_EQ(r8(g), 61u);
    EXPECT_EQ(r32(g + 4), 0x3000u);
    EXPECT_EQ(r32(g + 12), 0x3800u);
    EXPECT_EQ(r8(g + 85), kHandler);
    EXPECT_EQ(r8(g + 140), 0x66u);
    EXPECT_EQ(r8(g + 36), 2u);
    for (uint32_t off : {64u, 66u, 76u, 78u}) EXPECT_EQ(r16(g + off), 200u);
    EXPECT_EQ(r8(g + 56), 126u);
    EXPECT_EQ(r16(kActionHold), 0x4000u);
    EXPECT_EQ(r8(0x801D8834u), 0x80u);
    // The opening message of step 0 only.
    EXPECT_EQ(r8(kLessonMsgClock), 0u);

    EXPECT_EQ(r8(kLessonKind), 0x12u);
    EXPECT_EQ(r8(kLessonStepCount), 2u);
    EXPECT_EQ(r32(kLessonStepData), kBlocks + 0x100);
    const std::vector<uint32_t> alts = {5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(r8(kLessonAltMoves + i), alts[i]) << i;
    EXPECT_EQ(r8(kLessonHitsLeft), 2u);
    EXPECT_EQ(r32(kLessonDelayedScript), kBlocks + 0x100 + 10);
    EXPECT_EQ(r32(ai::kCpuAiRecord), kIdleScript);
    EXPECT_EQ(r32(kP2Record), 0x80312001u);
    EXPECT_EQ(r8(slot(0) + kObjCpuFlag), 0x80u);
    EXPECT_EQ(r8(slot(1) + kObjCpuFlag), 0x80u);
    EXPECT_EQ(r8(ext(1) + 132), 0u);
    EXPECT_EQ(r32(kEffectList + 28 * 5), 0u);
    EXPECT_EQ(fakes_.count(kEffectEntryAlloc), 0u);
}

// A later step takes its own entry: one word apart for one-word kinds (with or without the
// idle bit), two words apart for the others, whose second word is player 2's script.
TEST_F(LessonStepStartTest, LaterStepsTakeTheirOwnEntry) {
    for (uint32_t kind : {1u, 0x81u, 2u}) {
        SCOPED_TRACE(kind);
        for (uint32_t a = kRecords; a < kRecords + 32; ++a) w8(a, 0);
        plant_record(kind, 3);
        plant_block(2, {0x01, 0xFF, 0, 9, 8, 7, 0xA0});
        w8(kLessonNumber, kNumber);
        w8(kLessonStep, 2);
        w8(kLessonMsg, 0);
        w8(kLessonDemo, 1);
        w32(kP2Record, 0);
        start();
        EXPECT_EQ(r32(kLessonStepData), kBlocks + 0x200);
        if (kind == 2) {
            EXPECT_EQ(r32(kP2Record), 0x80312002u);
        }
    }
}

// The walk past the move lines and the text counts at most 4096 bytes, both parts together.
using LessonStepStartDeathTest = LessonStepStartTest;

TEST_F(LessonStepStartDeathTest, StepDataWalkStopsPast4096Bytes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run_block = [&](uint32_t line, uint32_t text) {
        std::vector<uint32_t> bytes(line, 0x01);
        bytes.push_back(0xFF);
        bytes.insert(bytes.end(), text, 0x20);
        bytes.push_back(0);  // no accepted alternatives
        plant_record(1, 1);
        plant_block(0, bytes);
        w8(kLessonNumber, kNumber);
        w8(kLessonStep, 0);
        w8(kLessonMsg, 0);
        w8(kLessonDemo, 1);
        start();
    };
    for (auto [line, text] : {std::pair{4096u, 0u}, {4000u, 96u}}) {
        SCOPED_TRACE(testing::Message() << line << " " << text);
        run_block(line, text);
        EXPECT_EQ(r32(kLessonStepData), kBlocks);
    }
    for (auto [line, text] : {std::pair{4097u, 0u}, {4000u, 97u}}) {
        SCOPED_TRACE(testing::Message() << line << " " << text);
        EXPECT_DEATH(run_block(line, text), "lesson step data at 0x80311000 does not end within 4096 bytes");
    }
}

TEST_F(LessonStepStartTest, KindsEntriesAndPhases) {
    struct Case {
        const char* name;
        uint32_t kind, demo, count;
        uint32_t want_p2_script, want_p2_flag, want_hops;
    };
    const Case cases[] = {
        {"kind 1: one-word entries, player 2 left alone", 1, 1, 0, 0, 0, 1},
        {"kind 0x81: one-word entries, idle player 2", 0x81, 1, 3, kIdleScript, 0x80, 0},
        {"kind 0x85: idle player 2", 0x85, 1, 10, kIdleScript, 0x80, 0},
        {"kind 2, attempt", 2, 0, 3, 0x80312000u, 0x80, 0},
        {"kind 0x92: hits counted, idle player 2", 0x92, 1, 3, kIdleScript, 0x80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_record(c.kind, 1);
        plant_block(0, {0x01, 0xFF, c.count, 9, 8, 7, 0xA0});
        w8(kLessonNumber, kNumber);
        w8(kLessonStep, 0);
        w8(kLessonMsg, 0);
        w8(kLessonDemo, c.demo);
        w32(kLessonStepData, 0xDEADBEEFu);
        w32(ai::kCpuAiRecord, 0xCAFEu);
        w32(kP2Record, 0);
        for (uint32_t a = kLessonAltMoves; a < kLessonAltMoves + 16; ++a) w8(a, 0xEE);
        start();
        EXPECT_EQ(r32(kP2Record), c.want_p2_script);
        EXPECT_EQ(r8(slot(1) + kObjCpuFlag), c.want_p2_flag);
        EXPECT_EQ(r8(ext(1) + 132), c.want_hops);
        EXPECT_EQ(r8(kLessonMsgClock), 1u);
        EXPECT_EQ(r8(kLessonMsg), 1u);
        if (c.demo) {
            EXPECT_EQ(r32(kLessonStepData), kBlocks);
            // A count of 0 or 10 copies nothing; 3 copies three codes.
            EXPECT_EQ(r8(kLessonAltMoves), c.count == 3 ? 9u : 0u);
            EXPECT_EQ(r8(kLessonAltMoves + 3), 0u);
            const uint32_t script = kBlocks + 3 + (c.count == 3 ? 3 : 0);
            if ((c.kind & 0x10) != 0) {
                // Player 1 idles until the hits are seen; the count byte came first.
                EXPECT_EQ(r32(ai::kCpuAiRecord), kIdleScript);
                EXPECT_EQ(r8(kLessonHitsLeft), 0xA0u);
                EXPECT_EQ(r32(kLessonDelayedScript), script + 1);
            } else {
                EXPECT_EQ(r32(ai::kCpuAiRecord), script);
            }
            EXPECT_EQ(r8(slot(0) + kObjCpuFlag), 0x80u);
            EXPECT_EQ(r16(kActionHold), 0x4000u);
        } else {
            // Player 1 stays the player's; the step data stays the demonstration's.
            EXPECT_EQ(r32(kLessonStepData), 0xDEADBEEFu);
            EXPECT_EQ(r32(ai::kCpuAiRecord), 0xCAFEu);
            EXPECT_EQ(r8(slot(0) + kObjCpuFlag), 0u);
            EXPECT_EQ(r8(kLessonAltMoves), 0xEEu);
            EXPECT_EQ(r16(kActionHold), 0x0400u);
            EXPECT_EQ(r8(slot(2) + 56), 128u);
            EXPECT_EQ(r32(slot(0) + 12), 0u);
        }
    }
}

TEST_F(LessonStepStartTest, HandlerThreeGetsItsEffectEntry) {
    handler_ = 3;
    w32(kLessonTable + kLessonTableRow * 3 + 4 * kNumber, kRecords);
    plant_record(1, 1);
    plant_block(0, {0xFF, 0, 0xA0});
    w8(kLessonNumber, kNumber);
    w8(kLessonDemo, 0);
    start();
    const auto alloc = fakes_.calls_to(kEffectEntryAlloc);
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].regs.fp, static_cast<int32_t>(slot(0)));
    EXPECT_EQ(r8(slot(0) + 243), 1u);
}

TEST_F(LessonStepStartTest, StepDataWithoutItsEndStops) {
    plant_record(2, 1);
    for (uint32_t i = 0; i < 0x2000; ++i) w8(kBlocks + i, 0x21);
    w8(kLessonNumber, kNumber);
    w8(kLessonDemo, 1);
    EXPECT_DEATH(start(), "lesson step data at 0x80311000 does not end");
}

// --- Guide figure -------------------------------------------------------------------------------

class LessonGuideTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kObjectStateDone, kAnimStart, kAnimScriptRun, kDrawOrderMove}) fakes_.add(a);
        fakes_.add(kApplyGravity, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->fp + 12, static_cast<uint32_t>(dedara::lw(rdram, ctx->fp + 12) + 0x10));
        });
    }
    void guide() {
        ctx_.fp = static_cast<int32_t>(slot(2));
        ctx_.gp = 2;
        ctx_.sp = static_cast<int32_t>(kStack);
        fakes_.clear_calls();
        run(kGuideHandler);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    }
};

TEST_F(LessonGuideTest, HoversBehindTheLineAndDrawsByItsPlace) {
    struct Case {
        int32_t y, height, speed;
        bool hovers;
        uint32_t want_gravity;
        int32_t want_speed;
        uint32_t want_position;
    };
    for (const Case& c : {Case{5, 0, 0, false, 7, 0, 1}, Case{0, 0, 0, false, 7, 0, 30},
                          Case{-1, 0x2FFF, 300, true, 0xFFF0, 256, 30}, Case{-1, 0x3000, -300, true, 16, -256, 30},
                          Case{-1, 0x3000, 100, true, 16, 100, 30}, Case{-1, 0x3000, 257, true, 16, 256, 30},
                          Case{-1, 0x3000, -257, true, 16, -256, 30}, Case{-1, 0x3000, 256, true, 16, 256, 30},
                          Case{-1, 0x3000, -256, true, 16, -256, 30}}) {
        SCOPED_TRACE(c.y);
        w32(slot(2) + 8, static_cast<uint32_t>(c.y));
        w32(slot(2) + 12, static_cast<uint32_t>(c.height));
        w32(slot(2) + 16, static_cast<uint32_t>(c.speed));
        w16(slot(2) + 60, 7);
        w32(slot(2) + 152, 0);
        guide();
        EXPECT_EQ(fakes_.count(kApplyGravity), c.hovers ? 1u : 0u);
        EXPECT_EQ(r16(slot(2) + 60), c.want_gravity);
        EXPECT_EQ(r32s(slot(2) + 16), c.want_speed);
        EXPECT_EQ(r32s(slot(2) + 152), c.hovers ? c.height + 0x10 : 0);
        const auto moves = fakes_.calls_to(kDrawOrderMove);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].regs.t8, static_cast<int64_t>(c.want_position));
        EXPECT_EQ(moves[0].regs.gp, 2);
    }
}

TEST_F(LessonGuideTest, AnimationRequestsScriptsAndHolds) {
    w32(slot(2) + 8, 5);
    w8(slot(2) + 56, 126);
    w32(slot(2) + 24, 0x500);
    guide();
    const auto starts = fakes_.calls_to(kAnimStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].regs.s0, 126);
    EXPECT_EQ(starts[0].regs.t2, static_cast<int32_t>(slot(2)));
    EXPECT_EQ(r8(slot(2) + 56), 0u);
    EXPECT_EQ(r32(slot(2) + 24), 0u);
    EXPECT_EQ(fakes_.count(kAnimScriptRun), 0u);
    w32(slot(2) + 32, 0x80320000u);
    guide();
    EXPECT_EQ(fakes_.count(kAnimStart), 0u);
    EXPECT_EQ(fakes_.count(kAnimScriptRun), 1u);

    // The lesson menu holds player 1 up; the guide goes on.
    w32(slot(0) + 12, 0);
    w32(slot(0) + 16, 0x123);
    w8(kLessonMsg, 100);
    w8(slot(2) + 56, 128);
    guide();
    EXPECT_EQ(r32(slot(0) + 12), 0xA0000u);
    EXPECT_EQ(r32(slot(0) + 16), 0u);
    EXPECT_EQ(fakes_.count(kAnimStart), 1u);
    // A lesson's opening message also holds the CPU scripts, and the guide waits.
    w8(kLessonMsg, 1);
    w8(kLessonMsgClock, 227);
    w8(slot(2) + 56, 128);
    w32(slot(0) + 12, 0);
    w32(slot(0) + 16, 0x123);
    guide();
    EXPECT_EQ(r8(kActionHold), 64u);
    EXPECT_EQ(r32(slot(0) + 12), 0xA0000u);  // player 1 held up there too
    EXPECT_EQ(r32(slot(0) + 16), 0u);
    EXPECT_EQ(fakes_.count(kAnimStart), 0u);
    EXPECT_EQ(fakes_.count(kDrawOrderMove), 0u);
    w8(kLessonMsgClock, 228);
    guide();
    EXPECT_EQ(fakes_.count(kAnimStart), 1u);
    // Clock 1, the opening's first frame, holds as well; another message at that clock does not.
    for (const auto& [msg, holds] : {std::pair{1u, true}, std::pair{2u, false}}) {
        SCOPED_TRACE(msg);
        w8(kLessonMsg, msg);
        w8(kLessonMsgClock, 1);
        w8(kActionHold, 0);
        w8(slot(2) + 56, 128);
        w32(slot(0) + 12, 0);
        w32(slot(0) + 16, 0x123);
        guide();
        EXPECT_EQ(r8(kActionHold), holds ? 64u : 0u);
        EXPECT_EQ(r32(slot(0) + 12), holds ? 0xA0000u : 0u);
        EXPECT_EQ(r32(slot(0) + 16), holds ? 0u : 0x123u);
        EXPECT_EQ(fakes_.count(kAnimStart), holds ? 0u : 1u);
        EXPECT_EQ(fakes_.count(kDrawOrderMove), holds ? 0u : 1u);
    }
    w8(kLessonMsg, 1);
    // Clock 0: the opening has not begun; the guide goes on.
    w8(kLessonMsgClock, 0);
    w8(kActionHold, 0);
    w8(slot(2) + 56, 128);
    guide();
    EXPECT_EQ(r8(kActionHold), 0u);
    EXPECT_EQ(fakes_.count(kAnimStart), 1u);
    // Skipped demonstration: nothing at all.
    w16(kLessonSkipButtons, 1);
    w8(slot(2) + 56, 128);
    guide();
    EXPECT_EQ(fakes_.count(kAnimStart), 0u);
    EXPECT_EQ(r8(slot(2) + 56), 128u);
}

// --- A whole lesson ------------------------------------------------------------------------------

// The flow, the phase starts and the lesson texts together, frame by frame as the fight frame
// runs them. From the menu: lesson 4 is chosen, its demonstration records the move, the first
// attempt fails, the second meets the step, the result is rated and the menu returns, where
// the quit line ends the fight. Then lessons in turn: lesson 4 met at the first attempt
// completes the five, and the final table saves the best total before the fight ends.
TEST_F(FightTest, ScriptedLessonFromTheMenuToTheEnd) {
    constexpr uint32_t kHandler = 4;
    constexpr uint32_t kSettings = 0x80127B20u;
    constexpr uint32_t kProgressByte = 0x80127C48u + kHandler - 1;
    for (uint32_t a : {callee::kRoundSetupPlayers, kEffectEntryAlloc, kSoundRequest, kSetStateInner,
                       callee::kScreenItemPos, callee::kScreenItemAdd, callee::kFightFrameAbort}) {
        fakes_.add(a);
    }
    fakes_.add(callee::kFightersPlaceForRound, [](uint8_t* rdram, DedaraContext*) {
        dedara::sb(rdram, static_cast<int32_t>(slot(0)), kHandler);
        dedara::sb(rdram, static_cast<int32_t>(slot(1)), 9);
    });
    for (uint32_t n = 0; n < 5; ++n) {
        const uint32_t record = 0x80310000u + 0x40 * n;
        w32(kLessonTable + kLessonTableRow * kHandler + 4 * n, record);
        w8(record, 2);
        w8(record + 1, 1);
        w32(record + 4, 0x80311000u);
        w32(record + 8, 0x80312000u);
    }
    for (uint32_t i = 0; i < 4; ++i) w8(0x80311000u + i, std::vector<uint32_t>{0x21, 0xFF, 0, 0x90}[i]);
    // The symbol tables of the input rows name a string each.
    for (uint32_t i = 0; i < 16; ++i) {
        w32(0x801C60BCu + 4 * i, 0x80313000u);
        w32(0x801C6128u + 4 * i, 0x80313000u);
        w32(0x801C6160u + 4 * i, 0x80313000u);
    }
    w8(slot(0), kHandler);
    w8(kLessonKind, 1);
    w8(kLessonMenuMode, 1);
    w8(kLessonMenuChoice, 4);
    w8(kProgressByte, 20);
    std::vector<uint32_t> settings;
    for (uint32_t a = kSettings; a < kSettings + 0x400; ++a) settings.push_back(r8(a));

    // Runs fight frames until the fight ends: the player answers the menu and lands the move
    // in attempt `met_attempt`, 10 frames into it.
    int menus = 0, attempts = 0;
    bool final_seen = false;
    auto play = [&](int met_attempt) {
        int frames = 0, attempt_frame = 0;
        uint32_t last_demo = r8(kLessonDemo), last_msg = r8(kLessonMsg);
        attempts = 0;
        fakes_.clear_calls();
        while (fakes_.count(callee::kFightFrameAbort) == 0 && frames < 20000) {
            ++frames;
            w16(kPadBits + 2, 0);
            if (r8(kLessonMsg) == 100 && r8(kLessonMsgClock) != 0) {
                if (last_msg != 100) ++menus;
                // An attack button picks the highlighted line; the second time, down to the
                // quit line first.
                w16(kPadBits + 2, menus >= 2 && r8(kLessonMenuChoice) != 5 ? 0x80 : 0x01);
            }
            last_msg = r8(kLessonMsg);
            const uint32_t demo = r8(kLessonDemo);
            if (demo == 0 && last_demo == 1) {
                ++attempts;
                attempt_frame = 0;
            }
            last_demo = demo;
            if (r8(kLessonMsgClock) == 0 && r16(kLessonTimer) != 0) {
                if (demo == 1 && r8(kMoveCode) == 0) w8(kMoveCode, 7);  // the demonstration's move hits
                if (demo == 0 && attempts == met_attempt && ++attempt_frame == 10) w8(kMoveCode, 7);
            }
            if (r8(kLessonMsg) == 50) final_seen = true;
            ctx_.sp = static_cast<int32_t>(kStack);
            run(kFlow);
            ctx_.sp = static_cast<int32_t>(kStack);
            run(0x801C27C4u);
            ASSERT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        }
        EXPECT_EQ(fakes_.count(callee::kFightFrameAbort), 1u);
    };

    play(2);
    EXPECT_EQ(menus, 2);  // the menu came back after the result; its quit line ended the fight
    EXPECT_EQ(r8(kLessonMenuChoice), 5u);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(final_seen);
    EXPECT_EQ(r8(kLessonMoves), 7u);
    EXPECT_EQ(r8(kLessonNumber), 5u);
    // Tries: 8, less one for each phase that ran out before the met step: 5 left, score 3.
    EXPECT_EQ(r8(kLessonScores + 4), 3u);
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(r8(kLessonScores + n), 0u);
    for (uint32_t a = kSettings, i = 0; a < kSettings + 0x400; ++a, ++i) {
        ASSERT_EQ(r8(a), settings[i]) << std::hex << a;
    }

    // Lessons in turn, lesson 4 next.
    w8(kLessonMenuMode, 0);
    w8(kLessonNumber, 4);
    w8(kLessonMsg, 0);
    w8(kLessonMsgClock, 0);
    w8(kLessonDemo, 0);
    w16(kLessonTimer, 0);
    play(1);
    EXPECT_TRUE(final_seen);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(r8(kLessonNumber), 5u);
    EXPECT_EQ(r8(kLessonTableHold), 15u);
    EXPECT_EQ(r8(kLessonScores + 4), 4u);  // 7 tries left
    // The best total of option 0 (score 4 + 50) in port 0's entry, and nothing else.
    for (uint32_t a = kSettings, i = 0; a < kSettings + 0x400; ++a, ++i) {
        if (a == kProgressByte) {
            EXPECT_EQ(r8(a), 54u);
        } else {
            ASSERT_EQ(r8(a), settings[i]) << std::hex << a;
        }
    }
}

// Both entries of the flow re-entered along a saved call chain: just after a call that
// ends the flow each returns at once; a call site of no entry of the flow fails.
class LessonFlowResumeDeathTest : public FightTest {};

TEST_F(LessonFlowResumeDeathTest, EntriesResumeOnlyAtTheFlowsCallSites) {
    const struct {
        dedara::Func* entry;
        uint32_t address;
    } entries[] = {{bmk::translated::lesson_flow, kFlow}, {bmk::translated::lesson_flow_entry_801AF548, kStepDecision}};
    for (const auto& e : entries) {
        SCOPED_TRACE(testing::Message() << std::hex << e.address);
        for (uint32_t site : {0x801AF336u, 0x801AF37Eu}) testkit::resume_at_site(rdram_, e.entry, site + 1);
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      e.address, 0x801AFB32u);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, e.entry, 0x801AFB32u), testing::ExitedWithCode(3), want);
    }
}

}  // namespace
}  // namespace fight_test
