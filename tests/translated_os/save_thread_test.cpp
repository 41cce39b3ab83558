// The front end's save thread on the OS layer: the order in which posted commands run
// against the front end's blocking posts, the arguments each command hands on, the
// controller hand-over around every message, the end by message 1, and a save of every
// target through the real save routines with the EEPROM file written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dedara/controller_device.h"
#include "dedara/pak.h"
#include "dedara/paths.h"
#include "dedara/save.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "testkit/front_end_data.h"
#include "testkit/os.h"
#include "testkit/temp_dir.h"
#include "testkit/testkit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::saves;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
std::string num(int64_t v) { return std::to_string(v); }

constexpr uint32_t kControllerQueue = audio_ram::kControllerQueue;

class SaveThreadOnOsTest : public testkit::GameThreadTest {
protected:
    void SetUp() override {
        GameThreadTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        testkit::Fakes& f = threads().fakes();
        testkit::Journal& log = journal();
        f.add(kSaveCmdLoad, [&log](uint8_t* rd, DedaraContext*) {
            log.add("load, pending " + num(rd8(rd, kFePadReadPending)));
        });
        f.add(kSettingsSave, [this, &log](uint8_t* rd, DedaraContext* ctx) {
            const int32_t target = static_cast<int32_t>(ctx->a0);
            log.add("save " + num(target) + ", full " + num(rd8(rd, kPakFullFlag)));
            if (target == 0) wr8(rd, kPakFullFlag, 1);
            ctx->v0 = outcome_[target + 1];
        });
        f.add(mainloop::callee::kSoundPlay, [&log](uint8_t* rd, DedaraContext* ctx) {
            log.add("sound " + num(ctx->a1) + " " + num(ctx->a0) + " " + num(ctx->a2) + ", full " +
                    num(rd8(rd, kPakFullFlag)));
        });
        f.add(kPakNotesList, [&log](uint8_t* rd, DedaraContext* ctx) {
            log.add("list " + num(ctx->a0));
            wr8(rd, kPakNoteCount, 9);
        });
        f.add(kPakNoteDelete, [&log](uint8_t*, DedaraContext* ctx) {
            log.add("delete " + num(ctx->a0) + " " + num(ctx->a1));
        });
        f.add(kPakFreePagesGet, [&log](uint8_t*, DedaraContext* ctx) { log.add("free " + num(ctx->a0)); });
        f.add(kPakProgressUpdate, [&log](uint8_t*, DedaraContext* ctx) { log.add("progress " + num(ctx->a0)); });
        f.add(kPakManagerStartCheck, [this, &log](uint8_t*, DedaraContext* ctx) {
            log.add("check");
            ctx->v0 = 0x300 | manager_answer_;
        });
        // The front end's controller read: the start posts the read's message to the
        // controller queue, the read takes it.
        f.add(kControllerStartRead, [&log](uint8_t* rd, DedaraContext*) {
            log.add("start read");
            n64os::mesg_send(rd, kControllerQueue, 0x5A, 0);
        });
        f.add(kControllerRead, [&log](uint8_t* rd, DedaraContext*) {
            n64os::mesg_recv(rd, kControllerQueue, 0, n64os::kMesgBlock);
            log.add("read");
        });
        n64os::N64MesgQueue* q = n64os::mesg_queue(rdram_, kControllerQueue);
        *q = n64os::N64MesgQueue{0, 0, 0, 0, 8, threads().alloc(32)};
        park_ = threads().create_queue(1);
    }

    // Boots a main game thread (priority 10) that starts the save thread and runs `body`.
    void run(testkit::GameThreads::Body body) {
        testkit::GameThreads& gt = threads();
        const uint32_t park = park_;
        const uint32_t main = gt.create(3, 10, [body, park](uint8_t* rd, DedaraContext* ctx) {
            save_thread_start(rd, ctx);
            body(rd, ctx);
            n64os::mesg_recv(rd, park, 0, n64os::kMesgBlock);
        });
        gt.boot({main});
    }
    static void post(uint8_t* rd, uint32_t word) { n64os::mesg_send(rd, kSaveQueue, word, n64os::kMesgBlock); }
    // The journal once it holds `n` entries.
    std::vector<std::string> entries(std::size_t n) {
        EXPECT_TRUE(journal().wait_for_size(n)) << "journal: " << testing::PrintToString(journal().entries());
        return journal().entries();
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    uint32_t park_ = 0;
    uint32_t manager_answer_ = 0;
    uint32_t outcome_[3] = {0, 0, 0};  // settings_save's answer for the EEPROM, port 0, port 1
};

TEST_F(SaveThreadOnOsTest, AfterTheFourthStartUpPostTheCheckHasRunAndTheLoadWaits) {
    manager_answer_ = 2;
    testkit::Journal& log = journal();
    run([&log](uint8_t* rd, DedaraContext* ctx) {
        for (uint32_t word : {7u, 2u, 0u, 0u}) post(rd, word);
        log.add("posted, port " + num(rd8(rd, kPakManagerPort)));
        save_thread_stop(rd, ctx);
        log.add("stopped, queue " + num(n64os::mesg_queue(rd, kSaveQueue)->valid_count) + ", priority " +
                num(n64os::thread_get_priority(rd, kSaveThreadRecord)));
    });
    EXPECT_EQ(entries(4), (std::vector<std::string>{"check", "posted, port 2", "load, pending 0",
                                                     "stopped, queue 0, priority 127"}));
}

TEST_F(SaveThreadOnOsTest, AWarmStartLoadsNothing) {
    testkit::Journal& log = journal();
    run([&log](uint8_t* rd, DedaraContext* ctx) {
        for (uint32_t word : {7u, 0u, 0u, 0u}) post(rd, word);
        log.add("posted, port " + num(rd8(rd, kPakManagerPort)));
        save_thread_stop(rd, ctx);
        log.add("stopped");
    });
    EXPECT_EQ(entries(3), (std::vector<std::string>{"check", "posted, port 0", "stopped"}));
}

// While the front end reads the pads every frame, each message collects the read in flight
// and starts the next once its command is done: the controller queue keeps its one message.
TEST_F(SaveThreadOnOsTest, EveryMessageHandsTheControllersBackWithTheQueueBalanced) {
    testkit::Journal& log = journal();
    run([&log](uint8_t* rd, DedaraContext* ctx) {
        wr8(rd, kFePadReadsOn, 1);
        n64os::mesg_send(rd, kControllerQueue, 0x5A, 0);  // the front end's read in flight
        wr8(rd, kFePadReadPending, 1);
        for (uint32_t word : {0x101u, 0x108u, 0x10Cu, 0xFFu, 2u}) post(rd, word);
        save_thread_stop(rd, ctx);
        log.add("controller queue " + num(n64os::mesg_queue(rd, kControllerQueue)->valid_count) + ", pending " +
                num(rd8(rd, kFePadReadPending)));
    });
    std::vector<std::string> want;
    for (int k = 0; k < 4; ++k) {
        want.push_back("read");
        want.push_back("start read");
    }
    for (const char* e : {"read", "load, pending 0", "start read"}) want.push_back(e);
    want.push_back("controller queue 1, pending 1");
    EXPECT_EQ(entries(want.size()), want);
}

// Without the per-frame reads (as the front end runs here) the thread touches no controller
// message at all.
TEST_F(SaveThreadOnOsTest, WithoutPerFrameReadsTheControllerQueueIsLeftAlone) {
    testkit::Journal& log = journal();
    run([&log](uint8_t* rd, DedaraContext* ctx) {
        n64os::mesg_send(rd, kControllerQueue, 0x5A, 0);
        for (uint32_t word : {0u, 2u, 0u}) post(rd, word);
        save_thread_stop(rd, ctx);
        log.add("controller queue " + num(n64os::mesg_queue(rd, kControllerQueue)->valid_count) + ", pending " +
                num(rd8(rd, kFePadReadPending)));
    });
    EXPECT_EQ(entries(2), (std::vector<std::string>{"load, pending 0", "controller queue 1, pending 1"}));
}

TEST_F(SaveThreadOnOsTest, WordOneEndsTheThreadAndWhatFollowsStaysQueued) {
    testkit::Journal& log = journal();
    run([&log](uint8_t* rd, DedaraContext*) {
        post(rd, 1);
        post(rd, 3);
        // Below the save thread's priority for a moment: it runs and ends.
        n64os::thread_set_priority(rd, 0, 1);
        const n64os::N64MesgQueue* q = n64os::mesg_queue(rd, kSaveQueue);
        log.add("queue " + num(q->valid_count) + ", next " + num(rd32(rd, q->messages + 4 * q->first)));
        n64os::thread_set_priority(rd, 0, 10);
    });
    EXPECT_EQ(entries(1), (std::vector<std::string>{"queue 1, next 3"}));
}

TEST_F(SaveThreadOnOsTest, CommandsRunInOrderWithTheirArguments) {
    manager_answer_ = 1;
    outcome_[1] = 7;  // port 0's Pak is full
    outcome_[2] = 1;  // no Pak in port 1
    testkit::Journal& log = journal();
    testing::internal::CaptureStderr();
    run([&log](uint8_t* rd, DedaraContext* ctx) {
        wr8(rd, kPakNoteCount, 5);
        ctx->a0 = static_cast<int32_t>(0x800F3F60u);
        ctx->a1 = 1;
        save_request_arg(rd, ctx);
        log.add("request " + num(ctx->v0) + ", buffer " + num(rd32(rd, kSaveStatusArea)));
        for (uint32_t word : {0xFFFFFF04u, (3u << 16) | (1u << 8) | 5u, (0x8001u << 16) | 5u, (1u << 8) | 6u, 3u, 9u,
                              10u, 11u, 7u}) {
            post(rd, word);
        }
        save_thread_stop(rd, ctx);
        log.add("stopped, port " + num(rd8(rd, kPakManagerPort)) + ", count " + num(rd8(rd, kPakNoteCount)) +
                ", full " + num(rd8(rd, kPakFullFlag)));
    });
    const std::vector<std::string> got = entries(15);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, (std::vector<std::string>{"request 5, buffer " + num(0x800F3F60u), "list 1", "list -1",
                                              "delete 3 1", "delete 32769 0", "free 1", "save -1, full 0",
                                              "save 0, full 0", "save 1, full 1",
                                              // a0: the sound bank pointer, 0 here
                                              "sound 265 0 " + num(static_cast<int32_t>(kResultsSoundRef)) + ", full 1",
                                              "save -1, full 0", "progress 0", "progress 1", "check",
                                              "stopped, port 1, count 9, full 0"}));
    EXPECT_NE(err.find("[bmk] saves: the settings were not saved to port 1's Controller Pak (code 7)\n"),
              std::string::npos)
        << err;
    // No Pak in port 1 is the usual case: no line for it.
    EXPECT_EQ(err.find("port 2's"), std::string::npos) << err;
    EXPECT_EQ(err.find("EEPROM"), std::string::npos) << err;
}

// Command 3 through the real save routines, on the runtime's EEPROM and Controller Pak stores
// (the block's checks stand in, as they read tables of the overlay's data).
uint64_t g_port_devices[4] = {};
uint64_t port_device(int port) { return g_port_devices[port]; }
constexpr uint64_t kPadWithPak = uint64_t{dedara::kAccessoryControllerPak} << 32 | dedara::kDeviceController;

class SaveThreadStoresTest : public testkit::GameThreadTest {
protected:
    void SetUp() override {
        GameThreadTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        dedara::set_data_folder_path(dir_.path());
        dedara::reset_saves_for_tests();
        dedara::reset_pak_for_tests();
        dedara::set_save_type(dedara::kSaveEeprom4k);
        dedara::init_saves(rdram_, "bmk.us");
        for (uint64_t& d : g_port_devices) d = dedara::kDeviceController;
        dedara::set_controller_device_info_callback(port_device);
        testkit::Fakes& f = threads().fakes();
        testkit::Journal& log = journal();
        f.add(kSettingsValidate);
        f.add(kUnlockLevelUpdate);
        f.add(mainloop::callee::kControllerInit);
        f.add(mainloop::callee::kSoundPlay, [&log](uint8_t*, DedaraContext* ctx) { log.add("sound " + num(ctx->a1)); });
        // The controllers' status query: a port reports an accessory when its device has one.
        f.add(kPakQueryStatus, [](uint8_t* rd, DedaraContext* ctx) {
            uint32_t bits = 0;
            for (uint32_t p = 0; p < 4; ++p) bits |= (g_port_devices[p] >> 32) != 0 ? 1u << p : 0u;
            wr8(rd, static_cast<uint32_t>(ctx->a1), bits);
            ctx->v0 = 0;
        });
    }
    void TearDown() override {
        GameThreadTest::TearDown();
        dedara::set_controller_device_info_callback(nullptr);
        dedara::reset_saves_for_tests();
        dedara::reset_pak_for_tests();
        dedara::set_data_folder_path({});
    }
    // Posts command 3, stops the thread and notes what the status area shows.
    std::vector<std::string> save_all() {
        testkit::Journal& log = journal();
        const uint32_t park = threads().create_queue(1);
        const uint32_t main = threads().create(3, 10, [&log, park](uint8_t* rd, DedaraContext* ctx) {
            for (uint32_t i = 0; i < 12; ++i) wr8(rd, settings::kProgressEntries + i, 30 + i);
            save_thread_start(rd, ctx);
            n64os::mesg_send(rd, kSaveQueue, 3, n64os::kMesgBlock);
            save_thread_stop(rd, ctx);
            log.add("stopped, presence " + num(rd8(rd, kPakPresence)) + ", eeprom " + num(rd8(rd, kEepromKind)));
            n64os::mesg_recv(rd, park, 0, n64os::kMesgBlock);
        });
        threads().boot({main});
        EXPECT_TRUE(testkit::eventually([&] { return !journal().entries().empty() && journal().entries().back().rfind("stopped", 0) == 0; }));
        return journal().entries();
    }
    // The EEPROM file once it holds the image now in RAM.
    bool eeprom_file_holds_the_image() {
        std::vector<char> want(512);
        for (uint32_t i = 0; i < 512; ++i) want[i] = static_cast<char>(rd8(rdram_, kEepromImage + i));
        return testkit::eventually([&] {
            std::ifstream in(dedara::get_save_file_path(), std::ios::binary);
            std::vector<char> got(512);
            return in.read(got.data(), 512) && got == want;
        });
    }
    static int notes_on(int port) {
        int n = 0;
        for (int e = 0; e < dedara::kPakNotes; ++e) {
            dedara::PakNoteEntry entry;
            if (dedara::pak_read_header_entry(port, e, entry) && entry.in_use()) ++n;
        }
        return n;
    }

    testkit::TempDir dir_;
    std::unique_ptr<testkit::FrontEndData> data_;
};

TEST_F(SaveThreadStoresTest, WithoutPaksOnlyTheEepromIsWrittenAndTheSoundStillPlays) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_all(), (std::vector<std::string>{"sound 265", "stopped, presence 0, eeprom 1"}));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dedara::get_save_file_path().parent_path(), dir_.path() / "saves");
    EXPECT_TRUE(eeprom_file_holds_the_image());
    // Ports without a Pak are the usual case: the save logs nothing for them.
    EXPECT_EQ(err.find("[bmk] saves:"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dedara::pak_header_path(0)));
}

TEST_F(SaveThreadStoresTest, APakInPortZeroGetsTheGamesNote) {
    g_port_devices[0] = kPadWithPak;
    EXPECT_EQ(save_all(), (std::vector<std::string>{"sound 266", "sound 265", "stopped, presence 1, eeprom 1"}));
    EXPECT_TRUE(eeprom_file_holds_the_image());
    EXPECT_EQ(notes_on(0), 1);
    EXPECT_FALSE(std::filesystem::exists(dedara::pak_header_path(1)));
}

}  // namespace

