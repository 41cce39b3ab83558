// Call chains recorded by kit-written routines and replayed by the resume prologue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "testkit/testkit.h"

namespace {

using namespace dedara;

constexpr uint32_t kOuter = 0x80100000u;
constexpr uint32_t kMiddle = 0x80100100u;
constexpr uint32_t kInner = 0x80100200u;
constexpr uint32_t kBlocking = 0x80100300u;
constexpr uint32_t kOtherTarget = 0x80100400u;
constexpr uint32_t kCounters = 0x80200000u;

enum Counter { kOuterBefore, kOuterAfter, kMiddleBefore, kMiddleAfter, kInnerBefore, kInnerAfter };

void bump(uint8_t* rdram, Counter c) {
    const int64_t a = static_cast<int32_t>(kCounters + 4 * c);
    sw(rdram, a, lw(rdram, a) + 1);
}
uint32_t counter(uint8_t* rdram, Counter c) { return lwu(rdram, static_cast<int32_t>(kCounters + 4 * c)); }

void inner(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(kInner, 0x80100210);
    bump(rdram, kInnerBefore);
    DEDARA_CALL_VRAM(0x80100210, kBlocking);
    bump(rdram, kInnerAfter);
}

void middle(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(kMiddle, 0x80100120);
    bump(rdram, kMiddleBefore);
    ctx->t9 = static_cast<int32_t>(kInner);
    DEDARA_CALL_INDIRECT(0x80100120, ctx->t9);
    bump(rdram, kMiddleAfter);
}

void outer(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(kOuter, 0x80100010);
    bump(rdram, kOuterBefore);
    DEDARA_CALL(0x80100010, kMiddle, middle);
    bump(rdram, kOuterAfter);
}

// A routine whose innermost call is indirect through t9, set by its caller.
void indirect_leaf_caller(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80100500, 0x80100508);
    DEDARA_CALL_INDIRECT(0x80100508, ctx->t9);
}

// A routine that calls the inner routine directly: its frame's entry has no target.
void direct_caller(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80100600, 0x80100608);
    DEDARA_CALL(0x80100608, kInner, inner);
}

// One body shared by two entries: the first runs both calls, the later one only the second.
constexpr uint32_t kShared = 0x80100700u;
constexpr uint32_t kSharedLate = 0x80100740u;
void shared_body(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    static constexpr uint32_t kEntrySites[] = {kShared, 0x80100710, 0x80100750, 0, kSharedLate, 0x80100750, 0};
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80100710, 0x80100750);
    if (own == kSharedLate) goto late;
    DEDARA_CALL_VRAM(0x80100710, kBlocking);
    bump(rdram, kOuterAfter);
late:
    DEDARA_CALL_VRAM(0x80100750, kBlocking);
    bump(rdram, kInnerAfter);
}
void shared_entry(uint8_t* rdram, DedaraContext* ctx) { shared_body(rdram, ctx, kShared); }
void shared_late_entry(uint8_t* rdram, DedaraContext* ctx) { shared_body(rdram, ctx, kSharedLate); }

int g_waits = 0;
ResumeRecord g_captured;
ResumeRecord g_in_wait;  // the record as a safe point reads it while the thread waits for its turn

class ResumeTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        g_waits = 0;
        std::memset(&g_captured, 0, sizeof g_captured);
        std::memset(&g_in_wait, 0, sizeof g_in_wait);
        set_wait_for_turn_blocked([] {
            ++g_waits;
            g_in_wait = *current_resume_record();
        });
        register_function_address(kInner, inner);
        fakes_.add(kBlocking, [](uint8_t*, DedaraContext*) { g_captured = *current_resume_record(); });
    }
    void TearDown() override {
        set_wait_for_turn_blocked(nullptr);
        RdramTest::TearDown();
    }
    void arm_resume(const ResumeRecord& chain) {
        ResumeRecord& r = *current_resume_record();
        std::memcpy(r.entries, chain.entries, sizeof r.entries);
        r.depth = 0;
        r.cursor = 0;
        r.count = chain.depth;
        r.armed = 0;
        resume_in_progress.store(1);
    }
    testkit::Fakes fakes_;
};

using ResumeDeathTest = ResumeTest;

TEST_F(ResumeTest, ChainIsRecordedOutermostFirst) {
    DedaraContext ctx;
    init_context(&ctx);
    outer(rdram_, &ctx);
    EXPECT_EQ(g_captured.depth, 3u);
    EXPECT_EQ(g_captured.entries[0].call_site, 0x80100010u);
    EXPECT_EQ(g_captured.entries[0].target, 0u);
    EXPECT_EQ(g_captured.entries[1].call_site, 0x80100120u);
    EXPECT_EQ(g_captured.entries[1].target, kInner);
    EXPECT_EQ(g_captured.entries[2].call_site, 0x80100210u);
    EXPECT_EQ(g_captured.entries[2].target, 0u);
    EXPECT_EQ(current_resume_record()->depth, 0u);
    for (Counter c : {kOuterBefore, kOuterAfter, kMiddleBefore, kMiddleAfter, kInnerBefore, kInnerAfter}) {
        EXPECT_EQ(counter(rdram_, c), 1u) << c;
    }
}

TEST_F(ResumeTest, RestoredChainReentersAtTheRecordedCallSites) {
    DedaraContext ctx;
    init_context(&ctx);
    outer(rdram_, &ctx);
    const ResumeRecord chain = g_captured;
    std::memset(rdram_ + (kCounters - 0x80000000u), 0, 64);
    fakes_.clear_calls();

    arm_resume(chain);
    ctx.t9 = 0;  // the indirect frame must reach its saved target, not this register
    outer(rdram_, &ctx);
    resume_in_progress.store(0);

    EXPECT_EQ(g_waits, 1);
    ASSERT_EQ(fakes_.count(kBlocking), 1u);
    EXPECT_EQ(fakes_.calls()[0].depth, 3u);
    EXPECT_EQ(g_captured.depth, chain.depth);
    EXPECT_EQ(std::memcmp(g_captured.entries, chain.entries, 3 * sizeof(CallSiteEntry)), 0);
    for (Counter c : {kOuterBefore, kMiddleBefore, kInnerBefore}) EXPECT_EQ(counter(rdram_, c), 0u) << c;
    for (Counter c : {kOuterAfter, kMiddleAfter, kInnerAfter}) EXPECT_EQ(counter(rdram_, c), 1u) << c;
    const ResumeRecord& r = *current_resume_record();
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.cursor, 0u);
    EXPECT_EQ(r.armed, 0u);
    EXPECT_EQ(r.depth, 0u);
}

// A restored thread that waits for its turn at its innermost frame holds the whole chain it
// was restored with, innermost call included, so that a save taken then writes that chain
// again; the call it repeats afterwards sees the same depth.
TEST_F(ResumeTest, ThreadWaitingAtItsInnermostFrameHoldsItsWholeChain) {
    const struct {
        const char* name;
        uint32_t depth;
        CallSiteEntry entries[3];
    } kChains[] = {
        {"one call", 1, {{0x80100010u, 0}}},
        {"three calls", 3, {{0x80100010u, 0}, {0x80100120u, kInner}, {0x80100210u, 0}}},
    };
    for (const auto& c : kChains) {
        SCOPED_TRACE(c.name);
        ResumeRecord chain{};
        chain.depth = c.depth;
        std::memcpy(chain.entries, c.entries, sizeof c.entries);
        fakes_.clear_calls();
        g_waits = 0;
        arm_resume(chain);
        DedaraContext ctx;
        init_context(&ctx);
        outer(rdram_, &ctx);
        resume_in_progress.store(0);

        ASSERT_EQ(g_waits, 1);
        EXPECT_EQ(g_in_wait.depth, c.depth);
        for (uint32_t i = 0; i < c.depth; ++i) {
            EXPECT_EQ(g_in_wait.entries[i].call_site, c.entries[i].call_site) << i;
            EXPECT_EQ(g_in_wait.entries[i].target, c.entries[i].target) << i;
        }
        EXPECT_EQ(g_in_wait.count, 0u);
        ASSERT_EQ(fakes_.count(kBlocking), 1u);
        EXPECT_EQ(fakes_.calls()[0].depth, 3u);
        EXPECT_EQ(current_resume_record()->depth, 0u);
    }
}

TEST_F(ResumeTest, SitePlusOneResumesAfterTheCall) {
    ResumeRecord chain{};
    chain.depth = 1;
    chain.entries[0] = {0x80100011u, 0};
    arm_resume(chain);
    DedaraContext ctx;
    init_context(&ctx);
    outer(rdram_, &ctx);
    resume_in_progress.store(0);
    EXPECT_EQ(g_waits, 1);
    EXPECT_EQ(counter(rdram_, kOuterBefore), 0u);
    EXPECT_EQ(counter(rdram_, kMiddleBefore), 0u);
    EXPECT_EQ(counter(rdram_, kOuterAfter), 1u);
}

TEST_F(ResumeTest, InnermostIndirectCallUsesTheRestoredRegister) {
    testkit::Fakes other;
    other.add(kOtherTarget);
    ResumeRecord chain{};
    chain.depth = 1;
    chain.entries[0] = {0x80100508u, kBlocking};
    arm_resume(chain);
    DedaraContext ctx;
    init_context(&ctx);
    ctx.t9 = static_cast<int32_t>(kOtherTarget);
    indirect_leaf_caller(rdram_, &ctx);
    resume_in_progress.store(0);
    EXPECT_EQ(other.count(kOtherTarget), 1u);
}

// A frame whose call is direct (no target in its entry) leaves the saved target alone and
// arms nothing: only an indirect frame's step arms the register it restores.
TEST_F(ResumeTest, DirectFrameArmsNoSavedTarget) {
    ResumeRecord chain{};
    chain.depth = 2;
    chain.entries[0] = {0x80100608u, 0};
    chain.entries[1] = {0x80100210u, 0};
    arm_resume(chain);
    current_resume_record()->saved_target = 0x80ABCDE0u;
    DedaraContext ctx;
    init_context(&ctx);
    direct_caller(rdram_, &ctx);
    resume_in_progress.store(0);
    EXPECT_EQ(g_waits, 1);
    EXPECT_EQ(counter(rdram_, kInnerBefore), 0u);
    EXPECT_EQ(counter(rdram_, kInnerAfter), 1u);
    for (const ResumeRecord* r : {&g_in_wait, &g_captured}) {
        EXPECT_EQ(r->armed, 0u);
        EXPECT_EQ(r->saved_target, 0x80ABCDE0u);
    }
}

TEST_F(ResumeTest, ThreadNotBeingResumedRunsNormally) {
    resume_in_progress.store(1);  // another thread's resume is under way; this one has count 0
    DedaraContext ctx;
    init_context(&ctx);
    outer(rdram_, &ctx);
    resume_in_progress.store(0);
    EXPECT_EQ(counter(rdram_, kOuterBefore), 1u);
    EXPECT_EQ(counter(rdram_, kInnerAfter), 1u);
    EXPECT_EQ(g_waits, 0);
}

TEST_F(ResumeTest, DepthBeyondTheLimitCountsButRecordsNothing) {
    for (uint32_t i = 0; i < 300; ++i) call_push(0x1000 + i, i);
    ResumeRecord& r = *current_resume_record();
    EXPECT_EQ(r.depth, 300u);
    EXPECT_EQ(r.entries[255].call_site, 0x1000u + 255);
    for (int i = 0; i < 100; ++i) call_pop();
    EXPECT_EQ(r.depth, 200u);
    EXPECT_EQ(r.entries[199].call_site, 0x1000u + 199);
    EXPECT_EQ(r.entries[255].call_site, 0x1000u + 255);
    for (int i = 0; i < 200; ++i) call_pop();
}

TEST_F(ResumeTest, TakeResumeValueDisarmsAndSignExtends) {
    ResumeRecord& r = *current_resume_record();
    r.armed = 1;
    r.saved_target = 0x80123456u;
    EXPECT_EQ(static_cast<uint64_t>(take_resume_value()), 0xFFFFFFFF80123456ull);
    EXPECT_EQ(r.armed, 0u);
}

TEST_F(ResumeDeathTest, UnknownCallSiteAbortsWithStatusThree) {
    ResumeRecord chain{};
    chain.depth = 3;
    chain.entries[0] = {0x80100999u, 0};
    chain.entries[1] = {0x80100120u, kInner};
    chain.entries[2] = {0x80100210u, 0};
    EXPECT_EXIT(
        {
            arm_resume(chain);
            DedaraContext ctx;
            init_context(&ctx);
            outer(rdram_, &ctx);
        },
        testing::ExitedWithCode(3),
        "\\[bmk\\] save state: resuming a thread failed in 80100000 \\(call site 80100999, frame 1 of 3\\); the game "
        "can't continue");
}

// Asked for a frame at or past the saved count (a record armed with its cursor there), the
// step aborts and names the last frame it took; one before the count it hands out the last
// frame and ends the resume.
TEST_F(ResumeDeathTest, StepPastTheSavedFramesAborts) {
    ResumeRecord& r = *current_resume_record();
    r.entries[0] = {0x80100010u, 0};
    r.entries[1] = {0x80100120u, 0};
    r.entries[2] = {0x80100210u, 0};
    DedaraContext ctx;
    init_context(&ctx);
    struct Row {
        uint32_t cursor, count;
        const char* message;
    } rows[] = {
        {2, 2, "resuming a thread failed in 80100000 \\(call site 80100120, frame 2 of 2\\)"},
        {3, 2, "resuming a thread failed in 80100000 \\(call site 80100210, frame 3 of 2\\)"},
        // A frame past the 256 recorded ones has no call site to name.
        {257, 300, "resuming a thread failed in 80100000 \\(call site 00000000, frame 257 of 300\\)"},
        {1000, 2000, "resuming a thread failed in 80100000 \\(call site 00000000, frame 1000 of 2000\\)"},
    };
    for (const Row& row : rows) {
        EXPECT_EXIT(
            {
                r.cursor = row.cursor;
                r.count = row.count;
                resume_next_call_site(rdram_, &ctx, kOuter);
            },
            testing::ExitedWithCode(3), row.message);
    }
    // Only 256 frames are recorded: a longer count still stops at the 257th step.
    r.entries[255] = {0x80100FF0u, 0};
    EXPECT_EXIT(
        {
            r.cursor = 256;
            r.count = 300;
            resume_next_call_site(rdram_, &ctx, kOuter);
        },
        testing::ExitedWithCode(3), "resuming a thread failed in 80100000 \\(call site 80100FF0, frame 256 of 300\\)");
    // A step that fails after another step of the same chain names its own frame and
    // count: the last step's frame stands in only once the resume has ended (count 0).
    EXPECT_EXIT(
        {
            r.cursor = 0;
            r.count = 3;
            resume_next_call_site(rdram_, &ctx, kOuter);
            r.cursor = 3;
            r.count = 3;
            resume_next_call_site(rdram_, &ctx, kOuter);
        },
        testing::ExitedWithCode(3), "resuming a thread failed in 80100000 \\(call site 80100210, frame 3 of 3\\)");
    r.cursor = 255;
    r.count = 300;
    EXPECT_EQ(resume_next_call_site(rdram_, &ctx, kOuter), 0x80100FF0u);
    EXPECT_EQ(r.cursor, 256u);
    EXPECT_EQ(r.count, 300u);
    r.cursor = 1;
    r.count = 2;
    EXPECT_EQ(resume_next_call_site(rdram_, &ctx, kOuter), 0x80100120u);
    EXPECT_EQ(r.cursor, 0u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(g_waits, 1);
}

// The end of a failed resume flushes every stream before it leaves the process: a line
// still held in a buffered stream is written after the reason.
TEST_F(ResumeDeathTest, AbortFlushesBufferedStreamsFirst) {
    EXPECT_EXIT(
        {
            FILE* held = fdopen(dup(2), "w");
            setvbuf(held, nullptr, _IOFBF, 4096);
            std::fputs("held line\n", held);
            abort_save_state("stopped here");
        },
        testing::ExitedWithCode(3), "stopped here; the game can't continue\n(.|\n)*held line\n");
}

TEST_F(ResumeDeathTest, RoutineWithoutCallSitesAbortsWhenResumed) {
    ResumeRecord chain{};
    chain.depth = 2;
    chain.entries[0] = {0x80100508u, 0x80100600u};
    chain.entries[1] = {0x80100610u, 0};
    register_function_address(0x80100600u, [](uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x80100600); });
    EXPECT_EXIT(
        {
            arm_resume(chain);
            DedaraContext ctx;
            init_context(&ctx);
            indirect_leaf_caller(rdram_, &ctx);
        },
        testing::ExitedWithCode(3), "resuming a thread failed in 80100600 \\(call site 80100610, frame 2 of 2\\)");
}

TEST_F(ResumeDeathTest, EntriesOfASharedBodyResumeOnlyAtTheirOwnCallSites) {
    struct Row {
        uint32_t entry;
        uint32_t site;
        bool resumes;
        uint32_t first_after, second_after;  // counters after a resume
    };
    const Row rows[] = {
        {kShared, 0x80100711u, true, 1, 1},      // after the first call, on through the second
        {kShared, 0x80100751u, true, 0, 1},
        {kSharedLate, 0x80100751u, true, 0, 1},
        {kSharedLate, 0x80100711u, false, 0, 0},  // the first call is the other entry's
        {kSharedLate, 0x80100710u, false, 0, 0},
        {kShared, 0x80100720u, false, 0, 0},      // no call of the body
        {kSharedLate, 0x80100741u, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.entry << " " << r.site);
        Func* entry = r.entry == kShared ? shared_entry : shared_late_entry;
        ResumeRecord chain{};
        chain.depth = 1;
        chain.entries[0] = {r.site, 0};
        if (r.resumes) {
            for (Counter c : {kOuterAfter, kInnerAfter}) sw(rdram_, static_cast<int32_t>(kCounters + 4 * c), 0);
            arm_resume(chain);
            DedaraContext ctx;
            init_context(&ctx);
            entry(rdram_, &ctx);
            resume_in_progress.store(0);
            EXPECT_EQ(counter(rdram_, kOuterAfter), r.first_after);
            EXPECT_EQ(counter(rdram_, kInnerAfter), r.second_after);
            continue;
        }
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)", r.entry,
                      r.site);
        EXPECT_EXIT(
            {
                arm_resume(chain);
                DedaraContext ctx;
                init_context(&ctx);
                entry(rdram_, &ctx);
            },
            testing::ExitedWithCode(3), want);
    }
}

}  // namespace
