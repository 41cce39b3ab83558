// Every registered routine, re-entered along a saved chain, first looks for the frame's call
// site among its own calls: at a site it does not hold it fails at once naming itself. A
// routine that ran its body instead would repeat the work done before the save.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dedara/registry.h"
#include "dedara/resume.h"
#include "testkit/rdram_fixture.h"
#include "testkit/thread_snapshot.h"

namespace {

// No routine's calls have this id: call-site ids lie inside the game's code.
constexpr uint32_t kForeignSite = 0xFFFFFFF0u;
constexpr uint32_t kStack = 0x803F0000u;
constexpr uint32_t kRegisterArea = 0x80300000u;

// The failed resume's fatal end drains the logs first; here the drain leaves the routine
// instead, so that one process can try them all.
struct ResumeFailed {};
void leave_the_routine() { throw ResumeFailed{}; }

class ResumeEntriesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::set_drain_logs(&leave_the_routine);
    }
    void TearDown() override {
        dedara::set_drain_logs(nullptr);
        forget_the_resume();
        RdramTest::TearDown();
    }
    // Re-enters `entry` along a chain of one frame at `site`, with fresh registers that all
    // hold addresses inside RDRAM: an entry may read its frame before the prologue of the
    // body it shares, and a routine that ran its body instead reads game RAM. True when the
    // resume failed; `said` gets what it wrote to the error stream.
    bool resume_at(dedara::Func* entry, uint32_t site, std::string& said) {
        testkit::ThreadSnapshot s{};
        dedara::init_context(&s.ctx);
        for (int r = 1; r < 32; ++r) s.ctx.gpr[r] = static_cast<int32_t>(kRegisterArea);
        s.ctx.sp = static_cast<int32_t>(kStack);
        s.chain.depth = 1;
        s.chain.entries[0] = {site, 0};
        testing::internal::CaptureStderr();
        bool failed = false;
        try {
            testkit::resume_thread(rdram_, s, entry);
        } catch (const ResumeFailed&) {
            failed = true;
        }
        said = testing::internal::GetCapturedStderr();
        forget_the_resume();
        return failed;
    }
    static void forget_the_resume() {
        dedara::resume_in_progress.store(0);
        std::memset(static_cast<void*>(&dedara::game_thread_locals.resume), 0, sizeof dedara::game_thread_locals.resume);
    }
};

TEST_F(ResumeEntriesTest, EveryRoutineRefusesACallSiteItDoesNotHold) {
    std::vector<dedara::RegisteredFunction> routines;
    for (const dedara::RegisteredFunction& f : dedara::registered_functions()) {
        // Replacements of the console's OS routines are host code that no chain passes.
        if (f.rom_size != 0) routines.push_back(f);
    }
    ASSERT_GT(routines.size(), 1000u);
    for (const dedara::RegisteredFunction& f : routines) {
        SCOPED_TRACE(testing::Message() << f.name << " at " << std::hex << f.vram);
        char want[128];
        std::snprintf(want, sizeof want,
                      "[bmk] save state: resuming a thread failed in %08X (call site %08X, frame 1 of 1); the game "
                      "can't continue\n",
                      f.vram, kForeignSite);
        std::string said;
        EXPECT_TRUE(resume_at(f.func, kForeignSite, said));
        EXPECT_EQ(said, want);
    }
}

// The sound player's event entries share one body; each holds only its own calls. The entry
// at 0x8002EC2C makes two (0x8002E676 and 0x8002E67E), so a frame at a site only the other
// entries reach (0x8002E5C6, 0x8002E5CE) fails at once under its own address.
TEST_F(ResumeEntriesTest, ASharedBodysEntryHoldsOnlyItsOwnCalls) {
    dedara::Func* entry = nullptr;
    for (const dedara::RegisteredFunction& f : dedara::registered_functions()) {
        if (f.vram == 0x8002EC2Cu) entry = f.func;
    }
    ASSERT_NE(entry, nullptr);
    for (const uint32_t site : {0x8002E5C6u, 0x8002E5CEu}) {
        SCOPED_TRACE(testing::Message() << "site " << std::hex << site);
        char want[128];
        std::snprintf(want, sizeof want,
                      "[bmk] save state: resuming a thread failed in 8002EC2C (call site %08X, frame 1 of 1); the game "
                      "can't continue\n",
                      site);
        std::string said;
        EXPECT_TRUE(resume_at(entry, site, said));
        EXPECT_EQ(said, want);
    }
}

}  // namespace
