// Save states of the front end's save thread: taken while it waits for its next command and
// while the Controller Pak manager's check waits for the controllers, each restored state
// brings the thread back to that wait, and it goes on serving commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "n64os/messages.h"
#include "n64os/threads.h"
#include "safe_point_probe.h"
#include "savestate/requests.h"
#include "savestate/state_file.h"
#include "scheduler_game.h"
#include "testkit/front_end_data.h"
#include "translated/audio/driver.h"
#include "translated/boot/routines.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/sections.h"

namespace {

using namespace scheduler_game;
namespace fe = bmk::translated::frontend;
namespace saves = bmk::translated::saves;
namespace savestate = bmk::savestate;
using bmk::translated::os_vram::kMesgBlock;

constexpr uint32_t kSaveScenario = 0x8000FE00u;
constexpr uint32_t kLoads = 0x80231100u;  // commands 2 served
constexpr uint32_t kControllerQueue = bmk::translated::audio_ram::kControllerQueue;

// The main thread's part: starts the save thread, then posts each word it is handed on the
// park queue as a save command.
void save_scenario(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FE00, 0x8000FE02, 0x8000FE0A, 0x8000FE12);
    ctx->sp -= 32;
    DEDARA_CALL_VRAM(0x8000FE02, fe::kSaveThreadStart);
    for (;;) {
        ctx->a0 = sx(kParkQueue);
        ctx->a1 = ctx->sp + 16;
        ctx->a2 = kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FE0A, bmk::translated::os_vram::kMesgRecv);
        ctx->a0 = sx(fe::kSaveQueue);
        ctx->a1 = dedara::lw(rdram, ctx->sp + 16);
        ctx->a2 = kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FE12, bmk::translated::os_vram::kMesgSend);
    }
}

class SaveThreadStateTest : public SchedulerGameTest {
protected:
    void SetUp() override {
        SchedulerGameTest::SetUp();
        savestate::reset_save_state_requests_for_tests();
        safe_point_probe::install();
        dir = std::filesystem::temp_directory_path() / ("bmk_save_thread_state_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        savestate::set_states_folder(dir);
        // The front end's routines (the resident section stays out: the scheduler's game
        // has its own routines at those addresses).
        const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionFrontEnd];
        dedara::overlay_load(span.rom, span.ram, span.size);
        // The save thread's command table, from the overlay's data.
        for (uint32_t k = 0; k < 10; ++k) {
            dedara::sw(rdram_, sx(fe::kSaveCommandTable + 4 * k), testkit::FrontEndData::kSaveCommandEntries[k]);
        }
        dedara::register_function_address(kSaveScenario, &save_scenario);
        testkit::Fakes& f = threads().fakes();
        f.add(fe::kSaveCmdLoad, [](uint8_t* rd, DedaraContext*) {
            dedara::sw(rd, sx(kLoads), dedara::lwu(rd, sx(kLoads)) + 1);
        });
        f.add(bmk::translated::audio_ram::kContStartReadData);  // the read's message comes from the test
        f.add(bmk::translated::audio_ram::kContGetReadData, [](uint8_t* rd, DedaraContext* ctx) {
            for (uint32_t p = 0; p < 4; ++p) dedara::sh(rd, ctx->a0 + 6 * p, p == 0 ? 0x1000 : 0);
        });
        // The controller queue, 8 slots, empty.
        n64os::N64MesgQueue* q = n64os::mesg_queue(rdram_, kControllerQueue);
        *q = n64os::N64MesgQueue{0, 0, 0, 0, 8, threads().alloc(32)};
        dedara::sb(rdram_, sx(saves::kPakPresence), 1);
    }
    void TearDown() override {
        SchedulerGameTest::TearDown();
        savestate::reset_save_state_requests_for_tests();
        std::filesystem::remove_all(dir);
    }
    static int64_t in_turn(std::function<uint64_t()> read) { return safe_point_probe::in_turn(std::move(read)); }
    int64_t word(uint32_t a) { return in_turn([this, a]() -> uint64_t { return dedara::lwu(rdram_, sx(a)); }); }
    int64_t byte(uint32_t a) { return in_turn([this, a]() -> uint64_t { return dedara::lbu(rdram_, sx(a)); }); }
    static void post(uint32_t queue, uint32_t msg) { n64os::post_host_message(queue, msg, false, n64os::MessageSource::SI); }
    std::vector<std::pair<uint32_t, uint32_t>> saved_chain(const std::filesystem::path& path) {
        std::string error;
        const std::shared_ptr<savestate::State> state = savestate::read_state_file(path, error);
        EXPECT_TRUE(state) << error;
        std::vector<std::pair<uint32_t, uint32_t>> out;
        if (!state) return out;
        for (const savestate::SavedThread& t : state->threads) {
            if (t.thread != fe::kSaveThreadRecord) continue;
            for (const auto& e : t.chain) out.emplace_back(e.call_site, e.target);
        }
        return out;
    }
    // The save thread waits on the controller queue.
    bool check_waits() {
        return in_turn([this]() -> uint64_t {
                   for (auto* c : n64os::copy_thread_list()) {
                       if (c->thread == fe::kSaveThreadRecord) {
                           return c->blocked.load() == 1 &&
                                  n64os::thread_record(rdram_, c->thread)->queue == kControllerQueue;
                       }
                   }
                   return 0;
               }) == 1;
    }
    bool served(uint32_t a, int64_t want) {
        return testkit::eventually([&] { return settled() && (a == kLoads ? word(a) : byte(a)) == want; });
    }
    std::filesystem::path dir;
};

TEST_F(SaveThreadStateTest, AStateTakenInTheReceiveRestoresTheWaitingThread) {
    boot(kSaveScenario, false);
    post(kParkQueue, 2);
    ASSERT_TRUE(served(kLoads, 1));
    const auto path = dir / "receive.bmkstate";
    const bmk::SaveStateResult saved = safe_point_probe::save(path);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved_chain(path), (std::vector<std::pair<uint32_t, uint32_t>>{{0x801CCC8Eu, 0}}));
    post(kParkQueue, 2);
    ASSERT_TRUE(served(kLoads, 2));

    const bmk::SaveStateResult loaded = safe_point_probe::load(path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(served(kLoads, 1));
    post(kParkQueue, 2);
    ASSERT_TRUE(served(kLoads, 2));
    post(kParkQueue, 0x102);  // low byte 2 in another word: a load as well
    ASSERT_TRUE(served(kLoads, 3));
}

TEST_F(SaveThreadStateTest, AStateTakenInTheManagerChecksWaitRestoresThatWait) {
    boot(kSaveScenario, false);
    post(kParkQueue, 7);
    // The check waits for the controllers' message.
    ASSERT_TRUE(testkit::eventually([&] { return settled() && check_waits(); }));
    const auto path = dir / "check.bmkstate";
    const bmk::SaveStateResult saved = safe_point_probe::save(path);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved_chain(path),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x801CCCF6u, 0}, {0x801CDEA6u, 0}}));
    EXPECT_EQ(byte(fe::kPakManagerPort), 0);
    post(kControllerQueue, 0);
    ASSERT_TRUE(served(fe::kPakManagerPort, 1));

    const bmk::SaveStateResult loaded = safe_point_probe::load(path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(served(fe::kPakManagerPort, 0));
    post(kControllerQueue, 0);
    ASSERT_TRUE(served(fe::kPakManagerPort, 1));
    post(kParkQueue, 2);
    ASSERT_TRUE(served(kLoads, 1));
}

}  // namespace
