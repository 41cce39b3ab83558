// A first start of the front end on the OS layer, with the save thread's stand-in: the
// blocking posts leave the controller poll's answer in place before the front end reads
// it, and leaving ends the save thread before the visit returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "n64os/messages.h"
#include "n64os/threads.h"
#include "testkit/front_end_data.h"
#include "testkit/front_end_save_thread.h"
#include "testkit/os.h"
#include "testkit/testkit.h"
#include "translated/frontend/front_end_main.h"
#include "translated/frontend/frontend_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

class FrontEndVisitTest : public testkit::GameThreadTest {};

TEST_F(FrontEndVisitTest, PostsOrderThePollsAnswerAndTheSaveThreadEndsFirst) {
    testkit::GameThreads& gt = threads();
    testkit::Journal& log = journal();
    testkit::FrontEndData data(rdram_);
    dedara::sw(rdram_, static_cast<int32_t>(kResetType), 0);  // cold boot
    // The frame queue the front end drains, empty.
    n64os::N64MesgQueue* q = n64os::mesg_queue(rdram_, kFrameQueue);
    *q = n64os::N64MesgQueue{0, 0, 0, 0, 8, gt.alloc(32)};

    testkit::Fakes& fakes = gt.fakes();
    for (uint32_t a : {kCameraProjectionSetup, kFeResourceSetup, kFlameEffectInit, kViewSetup, kRecordsSetDefaults,
                       kPlayerSettingsReset, kPlayerRecordsReset, kProgressEntryClear, kSeriesReset,
                       kMusicChange, kMusicPlay, kParticleEffectInit, kMenuPageEnter, kFeLeavePrepare,
                       kPlayerSetupsDefault, kSoundsStopMask3, kViBlack}) {
        fakes.add(a);
    }
    fakes.add(kGetTimeDedara, [](uint8_t*, DedaraContext* ctx) {
        ctx->v0 = 0;
        ctx->v1 = 0;
    });
    fakes.add(kFeControllerStart, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
    for (uint32_t s : {kFeMode5Step, kFeMode2Step}) {
        fakes.add(s, [&log, s](uint8_t* rd, DedaraContext*) {
            log.add(s == kFeMode2Step ? "menus" : "title");
            dedara::sw(rd, static_cast<int32_t>(kFeMode), 10);
        });
    }
    testkit::FrontEndSaveThread save(gt, log);
    save.pak_port = 2;
    save.install();

    const uint32_t park = gt.create_queue(1);
    const uint32_t main = gt.create(3, 10, [&log, park](uint8_t* rd, DedaraContext* ctx) {
        ctx->a0 = static_cast<int32_t>(kFightResultsBlock);
        front_end_main(rd, ctx);
        log.add("visit returns");
        n64os::mesg_recv(rd, park, 0, n64os::kMesgBlock);
    });
    gt.boot({main});
    ASSERT_TRUE(log.wait_for_size(8));
    const std::vector<std::string> entries = log.entries();
    std::vector<std::string> saves;
    for (const auto& e : entries) {
        if (e.rfind("save", 0) == 0) saves.push_back(e);
    }
    EXPECT_EQ(saves, (std::vector<std::string>{"save 7", "save 2", "save 0", "save 0", "save 1", "save thread ends"}));
    EXPECT_EQ(entries.back(), "visit returns");
    // The poll's answer was there when the front end chose its first screen.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "menus"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "title"), entries.end());
}

}  // namespace
