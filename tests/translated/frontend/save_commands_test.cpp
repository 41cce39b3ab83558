// The save thread's start and stop as calls to the OS layer, the save-all command's lines for
// saves that failed, and the start-up check for the Controller Pak manager: START on a port
// whose Pak is known, port 0 first.
#include <gtest/gtest.h>

#include <string>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/audio/driver.h"
#include "translated/boot/routines.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::saves;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);

// The command table of the overlay's data: the loop's entries for commands 2 to 11.
constexpr uint32_t kCommandTable = 0x80295634u;
constexpr uint32_t kTableEntries[10] = {0x801CCD7Cu, 0x801CCD9Cu, 0x801CCDD0u, 0x801CCDE0u, 0x801CCDFCu,
                                        0x801CCE0Cu, 0x801CCE34u, 0x801CCD8Cu, 0x801CCE1Cu, 0x801CCE2Cu};

class SaveCommandsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        plant_command_table();
    }
    void plant_command_table() {
        for (uint32_t k = 0; k < 10; ++k) dedara::sw(rdram_, static_cast<int32_t>(kCommandTable + 4 * k), kTableEntries[k]);
    }
    int64_t call(void (*routine)(uint8_t*, DedaraContext*)) {
        testkit::ContextBuilder b(rdram_, kStack);
        b->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
        return b->v0;
    }
    testkit::Fakes fakes_;
};

TEST_F(SaveCommandsTest, TheStartCreatesTheThreadAndItsQueueAndTheStopRaisesIt) {
    std::vector<std::string> order;
    uint32_t stack_top = 0, priority = 0;
    fakes_.add(os_vram::kThreadCreate, [&](uint8_t* rd, DedaraContext* ctx) {
        order.push_back("create");
        stack_top = rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x10);
        priority = rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x14);
    });
    for (uint32_t r : {os_vram::kMesgQueueCreate, os_vram::kSetEventMesg, os_vram::kThreadStart, os_vram::kMesgSend,
                       os_vram::kThreadSetPri}) {
        fakes_.add(r, [&order, r](uint8_t*, DedaraContext*) { order.push_back(std::to_string(r)); });
    }
    call(save_thread_start);
    const testkit::RecordedCall create = fakes_.calls_to(os_vram::kThreadCreate).at(0);
    EXPECT_EQ(static_cast<uint32_t>(create.a0), 0x802D3B98u);
    EXPECT_EQ(create.a1, 73);
    EXPECT_EQ(static_cast<uint32_t>(create.a2), 0x801CCC8Cu);
    EXPECT_EQ(create.a3, 0);
    EXPECT_EQ(stack_top, 0x8011E540u);
    EXPECT_EQ(priority, 2u);
    const testkit::RecordedCall queue = fakes_.calls_to(os_vram::kMesgQueueCreate).at(0);
    EXPECT_EQ(static_cast<uint32_t>(queue.a0), 0x802D3D48u);
    EXPECT_EQ(static_cast<uint32_t>(queue.a1), 0x802D3D60u);
    EXPECT_EQ(queue.a2, 2);
    const testkit::RecordedCall event = fakes_.calls_to(os_vram::kSetEventMesg).at(0);
    EXPECT_EQ(event.a0, 14);
    EXPECT_EQ(static_cast<uint32_t>(event.a1), 0x802D3D48u);
    EXPECT_EQ(event.a2, 8);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(os_vram::kThreadStart).at(0).a0), 0x802D3B98u);
    EXPECT_EQ(order, (std::vector<std::string>{"create", std::to_string(os_vram::kMesgQueueCreate),
                                               std::to_string(os_vram::kSetEventMesg),
                                               std::to_string(os_vram::kThreadStart)}));

    call(save_thread_stop);
    const testkit::RecordedCall send = fakes_.calls_to(os_vram::kMesgSend).at(0);
    EXPECT_EQ(static_cast<uint32_t>(send.a0), 0x802D3D48u);
    EXPECT_EQ(send.a1, 1);
    EXPECT_EQ(send.a2, 1);
    const testkit::RecordedCall raise = fakes_.calls_to(os_vram::kThreadSetPri).at(0);
    EXPECT_EQ(static_cast<uint32_t>(raise.a0), 0x802D3B98u);
    EXPECT_EQ(raise.a1, 127);
    EXPECT_EQ(order.back(), std::to_string(os_vram::kThreadSetPri));
}

// The end of every command (and command 8 itself), entered at the extra entry the command
// table names: the front end's next read is started while the front end reads the
// controllers, the read is marked pending, and the thread waits for its next message.
TEST_F(SaveCommandsTest, TheCommandEndStartsTheNextReadAndWaitsForTheNextMessage) {
    dedara::Func* end = save_thread_command_end;
    fakes_.add(frontend::kControllerStartRead);
    fakes_.add(os_vram::kMesgRecv, [](uint8_t*, DedaraContext*) { throw testkit::ThreadAbandoned{}; });
    for (uint32_t reads_on : {1u, 0u}) {
        SCOPED_TRACE(reads_on);
        fakes_.clear_calls();
        wr8(rdram_, frontend::kFePadReadsOn, reads_on);
        wr8(rdram_, frontend::kFePadReadPending, 0);
        testkit::ContextBuilder b(rdram_, kStack);
        EXPECT_THROW(end(rdram_, b), testkit::ThreadAbandoned);
        EXPECT_EQ(fakes_.count(frontend::kControllerStartRead), reads_on);
        EXPECT_EQ(rd8(rdram_, frontend::kFePadReadPending), 1u);
        const testkit::RecordedCall recv = fakes_.calls_to(os_vram::kMesgRecv).at(0);
        EXPECT_EQ(static_cast<uint32_t>(recv.a0), frontend::kSaveQueue);
        EXPECT_EQ(recv.a2, 1);
        EXPECT_EQ(rd8(rdram_, frontend::kFePadReadsOn), reads_on);
    }
}

// A save state taken while a command's call was in flight resumes through whichever of the
// loop's entries the thread was in: each entry takes every command's call site, returns to
// the command's end and waits for the next message.
TEST_F(SaveCommandsTest, EveryEntryResumesAfterEachCommandsCall) {
    dedara::Func* const kEntries[] = {save_thread_main,          save_thread_loop_head,   save_thread_load,
                                      save_thread_save_eeprom,   save_thread_save_all,    save_thread_list,
                                      save_thread_delete,        save_thread_free_pages,  save_thread_manager_check,
                                      save_thread_progress0,     save_thread_progress1,   save_thread_command_end};
    // Each command's last call (the save-all command's sound), and the next read's start.
    constexpr uint32_t kCommandCalls[] = {0x801CCCAEu, 0x801CCCB6u, 0x801CCCD6u, 0x801CCCDEu, 0x801CCCE6u,
                                          0x801CCCEEu, 0x801CCCF6u, 0x801CCCFEu, 0x801CCD06u, 0x801CCD0Eu};
    fakes_.add(os_vram::kMesgRecv, [](uint8_t*, DedaraContext*) { throw testkit::ThreadAbandoned{}; });
    wr8(rdram_, frontend::kFePadReadsOn, 0);
    for (std::size_t e = 0; e < std::size(kEntries); ++e) {
        dedara::Func* entry = kEntries[e];
        for (uint32_t site : kCommandCalls) {
            SCOPED_TRACE(testing::Message() << "entry " << e << " at " << std::hex << site);
            fakes_.clear_calls();
            wr8(rdram_, frontend::kFePadReadPending, 0);
            testkit::ThreadSnapshot s{};
            dedara::init_context(&s.ctx);
            s.ctx.sp = static_cast<int32_t>(kStack - 0x40);  // the loop's frame
            s.chain.depth = 1;
            s.chain.entries[0] = {site + 1, 0};
            EXPECT_THROW(testkit::resume_thread(rdram_, s, entry), testkit::ThreadAbandoned);
            EXPECT_EQ(rd8(rdram_, frontend::kFePadReadPending), 1u);
            EXPECT_EQ(fakes_.count(os_vram::kMesgRecv), 1u);
        }
    }
}

// Command 7 keeps the low byte of the check's answer as the manager's port, then ends the
// command and waits for the next message.
TEST_F(SaveCommandsTest, TheManagerCheckCommandKeepsTheAnswersLowByte) {
    fakes_.add(frontend::kControllerStartRead);
    fakes_.add(os_vram::kMesgRecv, [](uint8_t*, DedaraContext*) { throw testkit::ThreadAbandoned{}; });
    for (uint32_t answer : {0x302u, 0x1u, 0x0u}) {
        SCOPED_TRACE(answer);
        fakes_.add(frontend::kPakManagerStartCheck, [answer](uint8_t*, DedaraContext* ctx) { ctx->v0 = answer; });
        wr8(rdram_, frontend::kPakManagerPort, 0xA5);
        testkit::ContextBuilder b(rdram_, kStack);
        EXPECT_THROW(save_thread_manager_check(rdram_, b), testkit::ThreadAbandoned);
        EXPECT_EQ(rd8(rdram_, frontend::kPakManagerPort), answer & 0xFFu);
    }
}

TEST_F(SaveCommandsTest, TheManagerCheckAnswersForStartOnAPortWithAPak) {
    struct Row {
        uint32_t presence, probed, start0, start1, result;
        bool reads;
    };
    constexpr uint32_t kStart = 0x1000u;
    uint32_t probe_presence = 0;
    uint32_t buttons[2] = {};
    fakes_.add(frontend::kSaveDeviceProbe, [&](uint8_t* rd, DedaraContext*) { wr8(rd, kPakPresence, probe_presence); });
    // The read's start leaves its argument registers changed, as a callee may.
    fakes_.add(audio_ram::kContStartReadData, [](uint8_t*, DedaraContext* ctx) { ctx->a1 = 0x5A5A; });
    fakes_.add(os_vram::kMesgRecv);
    fakes_.add(audio_ram::kContGetReadData, [&](uint8_t* rd, DedaraContext* ctx) {
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t r = static_cast<uint32_t>(ctx->a0) + 6 * p;
            wr16(rd, r, p < 2 ? buttons[p] : kStart);
            wr16(rd, r + 2, 0);
            wr16(rd, r + 4, 0);
        }
    });
    for (const Row r : {Row{1, 0, kStart, 0, 1, true}, Row{2, 0, 0, kStart, 2, true},
                        Row{3, 0, kStart, kStart, 1, true}, Row{2, 0, kStart, kStart, 2, true},
                        Row{3, 0, 0x0FFF, 0xEFFF, 0, true}, Row{1, 0, 0, kStart, 0, true},
                        Row{0, 0, kStart, kStart, 0, false}, Row{0, 2, kStart, kStart | 0x8000, 2, true}}) {
        fakes_.clear_calls();
        wr8(rdram_, kPakPresence, r.presence);
        probe_presence = r.probed;
        buttons[0] = r.start0;
        buttons[1] = r.start1;
        EXPECT_EQ(call(pak_manager_start_check), r.result) << r.presence << " " << r.start0 << " " << r.start1;
        EXPECT_EQ(fakes_.count(frontend::kSaveDeviceProbe), r.presence == 0 ? 1u : 0u);
        EXPECT_EQ(fakes_.count(audio_ram::kContStartReadData), r.reads ? 1u : 0u);
        if (r.reads) {
            EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(audio_ram::kContStartReadData).at(0).a0),
                      audio_ram::kControllerQueue);
            const testkit::RecordedCall recv = fakes_.calls_to(os_vram::kMesgRecv).at(0);
            EXPECT_EQ(static_cast<uint32_t>(recv.a0), audio_ram::kControllerQueue);
            EXPECT_EQ(recv.a1, 0);
            EXPECT_EQ(recv.a2, 1);
        }
    }
}

// One pass of the thread's loop per message: the whole word is first compared with 1 and 8,
// then its low byte picks the command's entry from the command table and the upper bits are
// its arguments. A table word that is not one of the loop's command entries is logged and
// the command does nothing; words outside the table's span are never read.
TEST_F(SaveCommandsTest, EachMessageRunsItsCommandWithItsArguments) {
    constexpr uint32_t kThreadDestroy = 0x80006320u;
    struct Call {
        uint32_t routine;
        int64_t a0, a1;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    for (uint32_t r : {kThreadDestroy, frontend::kSaveThreadStop, frontend::kSaveCmdLoad, frontend::kSettingsSave,
                       frontend::kPakNotesList, frontend::kPakFreePagesGet, frontend::kPakProgressUpdate, mainloop::callee::kSoundPlay,
                       frontend::kControllerRead, frontend::kControllerStartRead}) {
        fakes_.add(r, [&calls, r](uint8_t*, DedaraContext* ctx) {
            // The stop and the load take no arguments.
            const bool no_args = r == frontend::kSaveThreadStop || r == frontend::kSaveCmdLoad;
            calls.push_back({r, no_args ? 0 : ctx->a0, r == mainloop::callee::kSoundPlay ? ctx->a1 : 0});
            if (r == mainloop::callee::kSoundPlay) {
                EXPECT_EQ(static_cast<uint32_t>(ctx->a2), 0x8004A12Cu);
            }
        });
    }
    fakes_.add(frontend::kPakNoteDelete, [&calls](uint8_t*, DedaraContext* ctx) {
        calls.push_back({frontend::kPakNoteDelete, ctx->a0, ctx->a1});
    });
    fakes_.add(frontend::kPakManagerStartCheck, [&calls](uint8_t*, DedaraContext* ctx) {
        calls.push_back({frontend::kPakManagerStartCheck, 0, 0});
        ctx->v0 = 0x102;
    });
    struct Row {
        uint32_t message;
        std::vector<Call> calls;
        uint32_t at = 0, word = 0;  // a table word changed for the row (at 0: none)
        std::string log = "";
    };
    const uint32_t kDel = frontend::kPakNoteDelete, kList = frontend::kPakNotesList, kFree = frontend::kPakFreePagesGet, kSave = frontend::kSettingsSave;
    const uint32_t kProgress = frontend::kPakProgressUpdate, kSound = mainloop::callee::kSoundPlay;
    const std::vector<Row> rows = {
        {1, {{kThreadDestroy, 0, 0}}},
        {8, {{frontend::kSaveThreadStop, 0, 0}}},
        {0x102, {{frontend::kSaveCmdLoad, 0, 0}}},
        {3, {{kSave, -1, 0}, {kSave, 0, 0}, {kSave, 1, 0}, {kSound, 0x80123450 - 0x100000000, 265}}},
        {0x104, {{kList, 1, 0}}},
        {0xFFFFFF04u, {{kList, -1, 0}}},
        {0x00030105u, {{kDel, 3, 1}}},
        {0x8000C205u, {{kDel, 0x8000, 0xC2}}},
        {0x206, {{kFree, 2, 0}}},
        {0xFFFFFE06u, {{kFree, -2, 0}}},
        {7, {{frontend::kPakManagerStartCheck, 0, 0}}},
        {9, {{kSave, -1, 0}}},
        {10, {{kProgress, 0, 0}}},
        {11, {{kProgress, 1, 0}}},
        {0, {}},
        {0x101, {}},  // command 1 with arguments: not the stop
        {0x108, {}},  // command 8 with arguments: not the pre-reset message
        {12, {}},
        {0xFF, {}},
        // The table decides: command 2 through command 9's entry, command 9 through the end.
        {2, {{kSave, -1, 0}}, kCommandTable, 0x801CCD8Cu},
        {9, {}, kCommandTable + 28, 0x801CCE34u},
        {0x108, {{frontend::kSaveCmdLoad, 0, 0}}, kCommandTable + 24, 0x801CCD7Cu},
        {11, {{kProgress, 0, 0}}, kCommandTable + 36, 0x801CCE1Cu},
        {10, {{kProgress, 1, 0}}, kCommandTable + 32, 0x801CCE2Cu},
        // Only the ten words are the table: the words on either side are not read.
        {12, {}, kCommandTable + 40, 0x801CCD7Cu},
        {0x101, {}, kCommandTable - 4, 0x801CCD7Cu},
        // Words that name no command entry: the loop's own start and head, an address inside
        // a command, and 0.
        {3, {}, kCommandTable + 4, 0x801CCC8Cu,
         "[bmk] saves: save command 3 was skipped: its entry in the command table (0x801CCC8C) is not one of the "
         "save thread's commands\n"},
        {4, {}, kCommandTable + 8, 0x801CCCF4u,
         "[bmk] saves: save command 4 was skipped: its entry in the command table (0x801CCCF4) is not one of the "
         "save thread's commands\n"},
        {2, {}, kCommandTable, 0x801CCD80u,
         "[bmk] saves: save command 2 was skipped: its entry in the command table (0x801CCD80) is not one of the "
         "save thread's commands\n"},
        {11, {}, kCommandTable + 36, 0,
         "[bmk] saves: save command 11 was skipped: its entry in the command table (0x00000000) is not one of the "
         "save thread's commands\n"},
    };
    dedara::sw(rdram_, static_cast<int32_t>(mainloop::kSoundBankPtr), 0x80123450u);
    wr8(rdram_, frontend::kFePadReadsOn, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.message);
        fakes_.clear_calls();
        calls.clear();
        int received = 0;
        fakes_.add(os_vram::kMesgRecv, [&](uint8_t* rd, DedaraContext* ctx) {
            if (received++ > 0) throw testkit::ThreadAbandoned{};
            dedara::sw(rd, static_cast<int32_t>(ctx->a1), r.message);
        });
        plant_command_table();
        if (r.at != 0) dedara::sw(rdram_, static_cast<int32_t>(r.at), r.word);
        wr8(rdram_, kPakFullFlag, 1);
        wr8(rdram_, frontend::kFeResetFadeFlag, 0);
        wr8(rdram_, frontend::kPakManagerPort, 0xA5);
        wr8(rdram_, frontend::kFePadReadPending, 0);
        testkit::ContextBuilder b(rdram_, kStack);
        testing::internal::CaptureStderr();
        EXPECT_THROW(save_thread_main(rdram_, b), testkit::ThreadAbandoned);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.log);
        EXPECT_EQ(calls, r.calls);
        EXPECT_EQ(rd8(rdram_, frontend::kFePadReadPending), 1u) << "the command ended and handed the reads back";
        EXPECT_EQ(received, 2) << "the thread waits for its next message";
        EXPECT_EQ(rd8(rdram_, kPakFullFlag), 0u);
        EXPECT_EQ(rd8(rdram_, frontend::kFeResetFadeFlag), r.message == 8 ? 1u : 0u);
        EXPECT_EQ(rd8(rdram_, frontend::kPakManagerPort), r.message == 7 ? 0x02u : 0xA5u);
    }
}

// A note-list request: the buffer's address in the status area, command 4 with the port
// from bit 8 sent to the save thread's queue (waiting while it is full), and the note count
// as the post finds it.
TEST_F(SaveCommandsTest, ANoteListRequestSendsCommandFourWithThePort) {
    fakes_.add(os_vram::kMesgSend);
    for (uint32_t port : {0u, 1u}) {
        SCOPED_TRACE(port);
        fakes_.clear_calls();
        wr8(rdram_, 0x802D3B8Eu, 9 + port);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, 0x800F3F60u).arg(1, port);
        b->ra = kCallerRa;
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        save_request_arg(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(b->ra, kCallerRa);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->v0, 9 + port);
        EXPECT_EQ(rd32(rdram_, 0x802D3B80u), 0x800F3F60u);
        const auto sends = fakes_.calls_to(os_vram::kMesgSend);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(sends[0].a0), 0x802D3D48u);
        EXPECT_EQ(sends[0].a1, port == 0 ? 0x004 : 0x104);
        EXPECT_EQ(sends[0].a2, 1);
    }
}

// The save-all command saves to the EEPROM, then to port 0's and port 1's Controller Paks,
// and logs one line for each save whose outcome is not 0, naming the port as the player
// counts it (port 0 is "port 1"); a port without a Pak (outcome 1) is the usual case and
// gets no line.
TEST_F(SaveCommandsTest, TheSaveAllCommandLogsEachSaveThatDidNotReachItsTarget) {
    struct Row {
        uint32_t eeprom, port0, port1;
        std::string log;
    };
    uint32_t outcome[3] = {};
    fakes_.add(frontend::kSettingsSave,
               [&](uint8_t*, DedaraContext* ctx) { ctx->v0 = outcome[static_cast<int32_t>(ctx->a0) + 1]; });
    fakes_.add(mainloop::callee::kSoundPlay);
    fakes_.add(frontend::kControllerStartRead);
    fakes_.add(os_vram::kMesgRecv, [](uint8_t*, DedaraContext*) { throw testkit::ThreadAbandoned{}; });
    const std::string kEeprom = "[bmk] saves: the settings were not saved to the EEPROM (the cartridge has none)\n";
    const std::string kPort1 = "[bmk] saves: the settings were not saved to port 1's Controller Pak (code 2)\n";
    const std::string kPort2 = "[bmk] saves: the settings were not saved to port 2's Controller Pak (code 7)\n";
    for (const Row& r : {Row{0, 0, 0, ""}, Row{1, 0, 0, kEeprom}, Row{0, 2, 0, kPort1}, Row{0, 0, 7, kPort2},
                         Row{1, 2, 7, kEeprom + kPort1 + kPort2}, Row{0, 1, 1, ""}, Row{1, 1, 7, kEeprom + kPort2},
                         Row{0, 2, 1, kPort1}}) {
        SCOPED_TRACE(testing::Message() << r.eeprom << " " << r.port0 << " " << r.port1);
        fakes_.clear_calls();
        outcome[0] = r.eeprom;
        outcome[1] = r.port0;
        outcome[2] = r.port1;
        testkit::ContextBuilder b(rdram_, kStack);
        testing::internal::CaptureStderr();
        EXPECT_THROW(save_thread_save_all(rdram_, b), testkit::ThreadAbandoned);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.log);
        ASSERT_EQ(fakes_.count(frontend::kSettingsSave), 3u);
        for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(fakes_.calls_to(frontend::kSettingsSave).at(t).a0, t - 1);
    }
}

}  // namespace
