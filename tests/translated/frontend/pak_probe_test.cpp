// The save device probe: presence bits from the controllers' status query, the EEPROM kind
// on every probe, and the handling of Controller Pak codes with their messages.
#include <gtest/gtest.h>

#include <vector>

#include "dedara/controller_device.h"
#include "dedara/pak.h"
#include "dedara/paths.h"
#include "dedara/save.h"
#include "testkit/temp_dir.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/saves.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::saves;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
constexpr uint32_t kContStartQuery = 0x80035BD0u, kContGetQuery = 0x80035C54u, kMesgRecv = 0x80003010u;

struct Status {
    uint8_t accessory, error;
};

class PakProbeTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::reset_saves_for_tests();
        fakes_.add(kContStartQuery);
        fakes_.add(kMesgRecv);
        fakes_.add(kContGetQuery, [this](uint8_t* rd, DedaraContext* ctx) {
            for (uint32_t n = 0; n < 4; ++n) {
                const uint32_t r = static_cast<uint32_t>(ctx->a0) + 4 * n;
                wr32(rd, r, 0x00050000u | status_[n].accessory << 8 | status_[n].error);
            }
        });
        fakes_.add(mainloop::callee::kControllerInit);
    }
    void TearDown() override {
        dedara::reset_saves_for_tests();
        RdramTest::TearDown();
    }
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_, kStack);
        unsigned n = 0;
        for (uint32_t a : args) b.arg(n++, a);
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
    Status status_[4] = {{1, 0}, {1, 0}, {0, 0}, {1, 8}};
};

TEST_F(PakProbeTest, TheQueryRewritesThePresenceBits) {
    wr8(rdram_, kPakPresence, 0xF0);
    status_[0] = {1, 4};
    status_[2] = {1, 0};
    EXPECT_EQ(call(pak_query_status, {0x800683D0u, kPakPresence}), 4);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0x06u);
    ASSERT_EQ(fakes_.count(kMesgRecv), 1u);
    const testkit::RecordedCall recv = fakes_.calls_to(kMesgRecv)[0];
    EXPECT_EQ(static_cast<uint32_t>(recv.a0), 0x800683D0u);
    EXPECT_EQ(recv.a1, 0);
    EXPECT_EQ(recv.a2, 1);
}

// A Pak counts when its status has bit 0 and its error byte is 0; only the four records are
// read (the queue word after them would pass, its third byte odd and its last 0).
TEST_F(PakProbeTest, EachStatusBitAndErrorAlone) {
    struct Row {
        Status s;
        bool present;
    };
    for (const Row r : {Row{{1, 0}, true}, Row{{3, 0}, true}, Row{{0xFF, 0}, true}, Row{{2, 0}, false},
                        Row{{0, 0}, false}, Row{{0xFE, 0}, false}, Row{{1, 1}, false}, Row{{1, 0x80}, false}}) {
        SCOPED_TRACE(testing::Message() << int(r.s.accessory) << " " << int(r.s.error));
        for (Status& s : status_) s = {0, 0};
        status_[1] = r.s;
        wr8(rdram_, kPakPresence, 0xFF);
        EXPECT_EQ(call(pak_query_status, {0x80068300u, kPakPresence}), 0);
        EXPECT_EQ(rd8(rdram_, kPakPresence), r.present ? 0x02u : 0u);
    }
}

TEST_F(PakProbeTest, KnownPaksAreNotInitialisedAgainAndTheEepromKindIsRead) {
    dedara::set_save_type(dedara::kSaveEeprom16k);
    wr8(rdram_, kPakPresence, 0x03);
    wr8(rdram_, kEepromKind, 9);
    EXPECT_EQ(call(save_device_probe), 0);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0x03u);
    EXPECT_EQ(rd8(rdram_, kEepromKind), 2u);
    EXPECT_EQ(fakes_.count(mainloop::callee::kControllerInit), 0u);
    // A pulled Pak just loses its bit.
    status_[1] = {0, 0};
    EXPECT_EQ(call(save_device_probe), 0);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0x01u);
}

TEST_F(PakProbeTest, CodesSelectTheirMessages) {
    struct Row {
        uint32_t code, result, text;
    };
    for (const Row r : {Row{1, 1, 0x802954D0u}, Row{10, 10, 0x802954F0u}, Row{11, 11, 0x802954F0u},
                        Row{4, 4, 0x8029551Cu}, Row{7, 7, 0x80295544u}, Row{8, 8, 0x80295568u},
                        Row{5, 5, 0x12345678u}, Row{0, 0, 0x12345678u}, Row{3, 0, 0x12345678u},
                        Row{0x107, 7, 0x80295544u}}) {
        wr8(rdram_, kPakPresence, 0x03);
        wr32(rdram_, kSaveMessage, 0x12345678u);
        EXPECT_EQ(call(pak_error_handle, {r.code, 1}), r.result) << r.code;
        EXPECT_EQ(rd32(rdram_, kSaveMessage), r.text) << r.code;
    }
    EXPECT_EQ(fakes_.count(kContStartQuery), 0u) << "no probe while the Pak is known";
}

TEST_F(PakProbeTest, AMissingPakIsProbedOnceAndAnswersOne) {
    dedara::set_save_type(dedara::kSaveNone);
    status_[1] = {0, 0};
    wr8(rdram_, kPakPresence, 0x01);
    wr32(rdram_, kSaveMessage, 0x12345678u);
    EXPECT_EQ(call(pak_error_handle, {7, 1}), 1);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x12345678u);
    EXPECT_EQ(fakes_.count(kContStartQuery), 1u);
    // With the probe's flag there is no probe: the code is handled.
    EXPECT_EQ(call(pak_error_handle, {0x104, 1}), 4);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x8029551Cu);
    EXPECT_EQ(fakes_.count(kContStartQuery), 1u);
    // Code 2 clears the bit and takes the probe's result (here the Pak has been pulled).
    status_[0] = {0, 0};
    wr8(rdram_, kPakPresence, 0x01);
    EXPECT_EQ(call(pak_error_handle, {2, 0}), 0);
    EXPECT_EQ(fakes_.count(kContStartQuery), 2u);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0u);
    EXPECT_EQ(rd8(rdram_, kEepromKind), 0u);
}

// Paks newly put into ports 0 and 1, initialised by the runtime's Controller Pak store: port
// 1 before port 0, one controller set-up for both.
uint64_t g_devices[4] = {};
std::vector<int> g_asked;
uint64_t device_info(int port) {
    g_asked.push_back(port);
    return g_devices[port];
}
constexpr uint64_t kPadWithPak = uint64_t{dedara::kAccessoryControllerPak} << 32 | dedara::kDeviceController;
constexpr uint64_t kPadWithRumble = uint64_t{3} << 32 | dedara::kDeviceController;

class PakProbeNewPaksTest : public PakProbeTest {
protected:
    void SetUp() override {
        PakProbeTest::SetUp();
        dedara::set_data_folder_path(dir_.path());
        dedara::set_save_file("", "bmk.us");  // the Pak folders go under its saves folder
        dedara::reset_pak_for_tests();
        g_asked.clear();
        dedara::set_controller_device_info_callback(device_info);
        for (uint32_t i = 0; i < 2 * kPakPfsRecordSize; i += 4) wr32(rdram_, kPakPfsRecords + i, 0xEEEEEEEEu);
    }
    void TearDown() override {
        dedara::set_controller_device_info_callback(nullptr);
        dedara::reset_pak_for_tests();
        dedara::set_data_folder_path({});
        PakProbeTest::TearDown();
    }
    testkit::TempDir dir_;
};

TEST_F(PakProbeNewPaksTest, TwoNewPaksAreInitialisedPortOneFirstWithOneControllerSetUp) {
    g_devices[0] = g_devices[1] = kPadWithPak;
    wr8(rdram_, kPakPresence, 0);
    wr32(rdram_, kSaveMessage, 0x12345678u);
    EXPECT_EQ(call(save_device_probe), 0);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0x03u);
    EXPECT_EQ(g_asked, (std::vector<int>{1, 0}));
    EXPECT_EQ(rd32(rdram_, kPakPfsRecords + 8), 0u);
    EXPECT_EQ(rd32(rdram_, kPakPfsRecords + kPakPfsRecordSize + 8), 1u);
    EXPECT_EQ(fakes_.count(mainloop::callee::kControllerInit), 1u);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x12345678u);
    // Known Paks are left alone on the next probe.
    EXPECT_EQ(call(save_device_probe), 0);
    EXPECT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(fakes_.count(mainloop::callee::kControllerInit), 1u);
}

TEST_F(PakProbeNewPaksTest, PortOneFailingLosesItsBitAndMessageWhilePortZeroStillAnswersZero) {
    g_devices[0] = kPadWithPak;
    g_devices[1] = kPadWithRumble;
    wr8(rdram_, kPakPresence, 0);
    EXPECT_EQ(call(save_device_probe), 0);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0x01u);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x802954F0u);  // the text of code 11
    EXPECT_EQ(g_asked, (std::vector<int>{1, 0}));
    EXPECT_EQ(rd32(rdram_, kPakPfsRecords + 8), 0u);
    EXPECT_EQ(rd32(rdram_, kPakPfsRecords + kPakPfsRecordSize + 8), 0xEEEEEEEEu);
    EXPECT_EQ(fakes_.count(mainloop::callee::kControllerInit), 1u);
    // Alone, port 1's failure is the probe's answer.
    g_asked.clear();
    g_devices[0] = 0;
    status_[0] = {0, 8};
    wr8(rdram_, kPakPresence, 0);
    EXPECT_EQ(call(save_device_probe), 11);
    EXPECT_EQ(rd8(rdram_, kPakPresence), 0u);
    EXPECT_EQ(g_asked, (std::vector<int>{1}));
}

// Called from elsewhere on a port whose bit is clear, the handler probes once: a Pak the probe
// finds is handled (code 7 selects the full-Pak text), one it misses answers 1 with no text.
TEST_F(PakProbeNewPaksTest, TheHandlersProbeFindsOrMissesThePakOnEachPort) {
    for (uint32_t port = 0; port < 4; ++port) {
        for (const bool found : {true, false}) {
            SCOPED_TRACE(testing::Message() << "port " << port << (found ? " found" : " missing"));
            const uint32_t probes = fakes_.count(kContStartQuery);
            for (Status& s : status_) s = {0, 0};
            for (uint64_t& d : g_devices) d = 0;
            if (found) {
                status_[port] = {1, 0};
                g_devices[port] = kPadWithPak;
            }
            g_asked.clear();
            wr8(rdram_, kPakPresence, 0);
            wr32(rdram_, kSaveMessage, 0x12345678u);
            EXPECT_EQ(call(pak_error_handle, {7, port}), found ? 7 : 1);
            EXPECT_EQ(rd32(rdram_, kSaveMessage), found ? 0x80295544u : 0x12345678u);
            EXPECT_EQ(rd8(rdram_, kPakPresence), found ? 1u << port : 0u);
            EXPECT_EQ(fakes_.count(kContStartQuery), probes + 1);
            // Only a new Pak in port 0 or 1 is initialised.
            EXPECT_EQ(g_asked, found && port < 2 ? std::vector<int>{static_cast<int>(port)} : std::vector<int>{});
        }
    }
}

// Code 2 clears the port's bit before its probe, so a Pak still in the port is new to the probe
// and initialised again; the probe's 0 is the answer and the other port keeps its bit.
TEST_F(PakProbeNewPaksTest, CodeTwoInitialisesAPakStillInItsPortAgain) {
    for (uint32_t port = 0; port < 2; ++port) {
        SCOPED_TRACE(testing::Message() << "port " << port);
        for (Status& s : status_) s = {1, 0};
        g_devices[0] = g_devices[1] = kPadWithPak;
        g_asked.clear();
        const uint32_t inits = fakes_.count(mainloop::callee::kControllerInit);
        wr8(rdram_, kPakPresence, 0x0F);
        wr32(rdram_, kSaveMessage, 0x12345678u);
        EXPECT_EQ(call(pak_error_handle, {2, port}), 0);
        EXPECT_EQ(g_asked, std::vector<int>{static_cast<int>(port)});
        EXPECT_EQ(rd8(rdram_, kPakPresence), 0x0Fu);
        EXPECT_EQ(fakes_.count(mainloop::callee::kControllerInit), inits + 1);
        EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x12345678u);
    }
}

}  // namespace

