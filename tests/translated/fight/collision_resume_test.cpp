// The collision pass's entries re-entered along a saved call chain: each entry takes the
// call sites its own code reaches and fails, with its own address, at any other.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/fight/collision.h"

namespace fight_test {
namespace {

using namespace bmk::translated;

class CollisionResumeDeathTest : public FightTest {
protected:
    // Re-enters `entry` with a saved chain of one frame at `site`.
    void resume(dedara::Func* entry, uint32_t site) {
        testkit::resume_at_site(rdram_, entry, site);
    }
};

// The edge test's eight exits and the recording's two (the recording is reached from the
// edge test, never the other way), and the pass's other calls, none of them these entries'.
constexpr uint32_t kEdgeTestExits[] = {0x801B7660u, 0x801B7668u, 0x801B7694u, 0x801B769Cu,
                                       0x801B76C8u, 0x801B76D0u, 0x801B76E0u, 0x801B772Cu};
constexpr uint32_t kRecordingExits[] = {0x801B76E0u, 0x801B772Cu};
constexpr uint32_t kSweepCalls[] = {0x801B6F9Au, 0x801B7480u, 0x801B74A0u, 0x801B74C0u};

struct Row {
    const char* name;
    dedara::Func* entry;
    uint32_t address;
    std::vector<uint32_t> own, foreign;
};

std::vector<Row> rows() {
    const std::vector<uint32_t> edge(std::begin(kEdgeTestExits), std::end(kEdgeTestExits));
    const std::vector<uint32_t> recording(std::begin(kRecordingExits), std::end(kRecordingExits));
    std::vector<uint32_t> not_edge(std::begin(kSweepCalls), std::end(kSweepCalls));
    std::vector<uint32_t> not_recording = not_edge;
    not_recording.insert(not_recording.end(), kEdgeTestExits, kEdgeTestExits + 6);
    return {
        {"edge test", collision_update_entry_801B762C, 0x801B762Cu, edge, not_edge},
        {"recording", collision_update_entry_801B76D8, 0x801B76D8u, recording, not_recording},
        {"next candidate", collision_update_entry_801B749C, 0x801B749Cu, {0x801B74A0u, 0x801B74C0u, 0x801B6F9Au},
         {0x801B7480u, 0x801B7660u, 0x801B772Cu}},
        {"head", collision_update, 0x801B6F98u, {0x801B6F9Au, 0x801B7480u, 0x801B7660u, 0x801B772Cu}, {0x801B7828u}},
        {"walk's next record", collision_update_entry_801B7820, 0x801B7820u, {0x801B7828u},
         {0x801B7736u, 0x801B773Eu, 0x801B787Cu, 0x801B7CF4u}},
        {"walk's start", collision_update_entry_801B7734, 0x801B7734u, {0x801B7736u, 0x801B773Eu, 0x801B7CF4u},
         {0x801B7828u}},
        {"walk's admission", collision_update_entry_801B7884, 0x801B7884u, {0x801B788Cu, 0x801B773Eu},
         {0x801B7736u, 0x801B787Cu, 0x801B7828u}},
        {"hit's health", collision_update_entry_801B8988, 0x801B8988u, {0x801B8B2Cu, 0x801B8B34u},
         {0x801B7EC4u, 0x801B86A4u, 0x801B8724u}},
        {"hit's guarded road", collision_update_entry_801B7FAC, 0x801B7FACu, {0x801B85E4u, 0x801B7D36u, 0x801B8B34u},
         {0x801B7EC4u, 0x801B7ECCu, 0x801B86A4u}},
        {"hit's reaction", collision_update_entry_801B86A4, 0x801B86A4u, {0x801B8724u, 0x801B8B34u},
         {0x801B85E4u, 0x801B7D36u, 0x801B80FCu}},
        {"edge-loop step", collision_next_entry_from_object, 0x801B9B04u, {0x801B9B08u, 0x801B9B14u, 0x801B9B1Cu},
         {0x801B7660u}},
    };
}

TEST_F(CollisionResumeDeathTest, EachEntryResumesOnlyAtItsOwnCallSites) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.name);
        // Just after one of its own jumps (a call and a return) the entry returns at once.
        for (uint32_t site : r.own) {
            SCOPED_TRACE(testing::Message() << std::hex << site);
            resume(r.entry, site + 1);
        }
        for (uint32_t site : r.foreign) {
            for (uint32_t id : {site, site + 1}) {
                SCOPED_TRACE(testing::Message() << std::hex << id);
                char want[128];
                std::snprintf(want, sizeof want,
                              "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)", r.address, id);
                EXPECT_EXIT(resume(r.entry, id), testing::ExitedWithCode(3), want);
            }
        }
    }
}

}  // namespace
}  // namespace fight_test
