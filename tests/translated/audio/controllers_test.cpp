// Controller reading through faked controller replacements, and the console library's
// controller-interface packers and block sums.
#include "driver_fixture.h"
#include "translated/mainloop/mainloop_ram.h"

namespace drivertest {
namespace {

namespace ml = bmk::translated::mainloop;

// Runs the controller routines on console memory and checks what they leave there. The setup,
// presence and read tests register fakes for the library calls, plant input, call a routine and
// then check its result, the calls it made and the pad tables. In the last two of these, the fakes
// also write the replies into the memory the routine names, so the answering mask follows from
// planted error bytes. The packer and sum tests need no fakes and compare whole blocks or sums
// with worked values.
class ControllersTest : public DriverTest {};

TEST_F(ControllersTest, SetupCreatesTheQueueBindsTheSerialEventAndFillsThePadTable) {
    fakes_.add(kMesgQueueCreate);
    fakes_.add(kSetEventMesg);
    set_w(kControllerEventMessage, 0x1234);
    // The result is the address just past the four 6-byte pad records: 0x800683A8 + 4 * 6 =
    // 0x800683C0.
    EXPECT_EQ(call(controller_setup).v0, R(0x800683C0u));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(w(ml::kPadPointerTable + 4 * i), 0x800683A8u + 6 * i);
    const auto q = fakes_.calls_to(kMesgQueueCreate);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(q[0].a0), kControllerQueue);
    EXPECT_EQ(static_cast<uint32_t>(q[0].a1), kControllerSlots);
    EXPECT_EQ(q[0].a2, 8);
    const auto e = fakes_.calls_to(kSetEventMesg);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].a0, 5);
    EXPECT_EQ(static_cast<uint32_t>(e[0].a1), kControllerQueue);
    EXPECT_EQ(e[0].a2, 0x1234);
}

TEST_F(ControllersTest, PresenceCheckCountsPresentPortsThatAnswer) {
    struct Case {
        uint32_t presence;
        uint32_t errors[4];
        uint32_t mask_before, mask, count;
    };
    // The count covers this call alone while the mask accumulates, so they can differ: in the last
    // row port 1 is silent but keeps its old bit, giving mask 0x6 with a count of 1.
    const Case cases[] = {
        {0x5, {0, 8, 0, 8}, 0x0, 0x5, 2},   // first and third ports
        {0xF, {0, 8, 0, 0}, 0x0, 0xD, 3},   // present but not answering: not counted
        {0x0, {0, 0, 0, 0}, 0x0, 0x0, 0},
        // The answering mask is not cleared first: bits of ports gone or silent stay.
        {0x1, {0, 0, 0, 0}, 0xA, 0xB, 1},
        {0x0, {0, 0, 0, 0}, 0xF, 0xF, 0},
        {0x6, {0, 8, 0, 0}, 0x2, 0x6, 1},
    };
    for (const Case& c : cases) {
        set_b(ml::kPresentPads, c.mask_before);
        int attempts = 0;
        fakes_.reset();
        // The fake refers to this pass's attempts and c, so each case must register its own.
        fakes_.add(kContInit, [&](uint8_t* rdram, DedaraContext* ctx) {
            // Fails once, then answers.
            dedara::sb(rdram, ctx->a1, c.presence);
            // A port's status takes four bytes with the error last, so port 2's error goes to a2 +
            // 11.
            for (uint32_t i = 0; i < 4; ++i) dedara::sb(rdram, ctx->a2 + 4 * i + 3, c.errors[i]);
            ctx->v0 = attempts++ == 0 ? -1 : 0;
        });
        call(controller_init);
        EXPECT_EQ(attempts, 2);
        EXPECT_EQ(b(ml::kPresentPads), c.mask);
        EXPECT_EQ(w(kControllerCount), c.count);
    }
}

TEST_F(ControllersTest, ReadWaitsForTheMessageAndRebuildsTheAnsweringMask) {
    fakes_.add(kContStartReadData, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
    fakes_.add(kMesgRecv);
    uint32_t answering = 0xF;
    fakes_.add(kContGetReadData, [&](uint8_t* rdram, DedaraContext* ctx) {
        for (uint32_t i = 0; i < 4; ++i) {
            if (answering >> i & 1) {
                dedara::sh(rdram, ctx->a0 + 6 * i, 0x1000u + i);
                dedara::sb(rdram, ctx->a0 + 6 * i + 4, 0);
            }
        }
    });
    // With nonzero errors planted first, the full mask below can only come from the bytes the fake
    // clears.
    for (uint32_t i = 0; i < 4; ++i) set_b(ml::kPadTable + 6 * i + 4, 0xFF);
    EXPECT_EQ(call(controller_start_read).v0, 0);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kContStartReadData)[0].a0), kControllerQueue);
    EXPECT_EQ(call(controller_read).v0, R(0x800683C0u));
    const auto recv = fakes_.calls_to(kMesgRecv);
    ASSERT_EQ(recv.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(recv[0].a0), kControllerQueue);
    EXPECT_EQ(static_cast<uint32_t>(recv[0].a1), kControllerMessage);
    EXPECT_EQ(recv[0].a2, 1);
    EXPECT_EQ(b(ml::kPresentPads), 0xFu);
    EXPECT_EQ(hu(ml::kPadTable + 6 * 2), 0x1002u);
    // A port that stops answering keeps its record and its error byte.
    set_b(ml::kPadTable + 6 * 1 + 4, 8);
    // The fake holds answering by reference, so the second read sees 0xD and leaves port 1's
    // record untouched. Its bit must then go, unlike in the presence check, where old bits stay.
    answering = 0xD;
    call(controller_read);
    EXPECT_EQ(b(ml::kPresentPads), 0xDu);
    EXPECT_EQ(hu(ml::kPadTable + 6 * 1), 0x1001u);
}

// Reads go through dedara::lbu because the host keeps the bytes of each word in reverse order;
// indexing rdram directly would give them out of sequence.
std::vector<uint32_t> bytes_of(const DriverTest&, uint8_t* rdram, uint32_t at, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(dedara::lbu(rdram, R(at + i)));
    return out;
}

TEST_F(ControllersTest, ReadRequestPackerWritesOneRequestPerControllerAndTheEndByte) {
    const std::vector<uint32_t> request = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t count : {0u, 4u, 7u, 9u, 255u}) {
        // The fill pattern shows that the packer itself writes the zeros between the end byte and
        // the last word.
        for (uint32_t i = 0; i < 16; ++i) set_w(kControllerCommandBlock + 4 * i, 0xA5A5A5A5u);
        set_b(kContPackCount, count);
        call(cont_pack_read_request);
        // Seven 8-byte requests take 56 bytes, which leaves room for the end byte at 56 and the
        // last word at 60. An eighth would run over both.
        const uint32_t packed = count > 7 ? 7 : count;
        std::vector<uint32_t> expected;
        for (uint32_t k = 0; k < packed; ++k) expected.insert(expected.end(), request.begin(), request.end());
        expected.push_back(0xFE);
        expected.resize(60, 0);
        expected.insert(expected.end(), {0, 0, 0, 1});
        EXPECT_EQ(bytes_of(*this, rdram_, kControllerCommandBlock, 64), expected) << count;
    }
}

TEST_F(ControllersTest, ByteAndHalfwordSums) {
    constexpr uint32_t kData = 0x80400000u;
    for (uint32_t i = 0; i < 258; ++i) set_b(kData + i, 0xFF);
    // 258 * 0xFF = 0x100FE, which keeps 0x00FE in 16 bits; 257 bytes would give exactly 0xFFFF, so
    // this is the shortest run that wraps.
    EXPECT_EQ(call(byte_sum, {kData, 258}).v0, 0x00FE);
    EXPECT_EQ(call(byte_sum, {kData, 0}).v0, 0);
    // The count is signed: this is -1 and adds nothing.
    EXPECT_EQ(call(byte_sum, {kData, 0xFFFFFFFFu}).v0, 0);
    EXPECT_EQ(call(byte_sum, {kData, 3}).v0, 0x2FD);

    constexpr uint32_t kBlock = 0x80401000u, kSum = 0x80401100u, kComp = 0x80401104u;
    set_h(kSum, 0x7777);
    set_h(kComp, 0x7777);
    EXPECT_EQ(call(halfword_sums, {kBlock, kSum, kComp}).v0, 0);
    EXPECT_EQ(hu(kSum), 0u);
    // Each zero halfword has the complement 0xFFFF, and 14 * 0xFFFF = 0xDFFF2 keeps 0xFFF2.
    EXPECT_EQ(hu(kComp), 0xFFF2u);
    // 14 halfwords 0x8001: sum 14 * 0x8001 = 0x7000E -> 0x000E; complements 14 * 0x7FFE.
    for (uint32_t i = 0; i < 14; ++i) set_h(kBlock + 2 * i, 0x8001);
    set_h(kBlock + 28, 0x1111);  // past the block
    call(halfword_sums, {kBlock, kSum, kComp});
    EXPECT_EQ(hu(kSum), (14u * 0x8001u) & 0xFFFFu);
    EXPECT_EQ(hu(kComp), (14u * 0x7FFEu) & 0xFFFFu);
}

TEST_F(ControllersTest, EepromPackersFillTheBlock) {
    constexpr uint32_t kData = 0x80400000u;
    const uint32_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < 8; ++i) set_b(kData + i, data[i]);
    auto expected_block = [](std::vector<uint32_t> head) {
        std::vector<uint32_t> out = head;
        while (out.size() < 60) {
            // The size before the push is the offset of the byte being added, so every filler word
            // reads 0x000000FF.
            const uint32_t k = static_cast<uint32_t>(out.size()) % 4;
            out.push_back(k == 3 ? 0xFF : 0);
        }
        out.insert(out.end(), {0, 0, 0, 1});
        return out;
    };
    // Only the low byte of the block number is kept, so 0x103 asks for block 3. The request sends
    // 2 bytes and leaves 8 zero bytes for the answer.
    call(eeprom_pack_read_request, {0x103});
    EXPECT_EQ(bytes_of(*this, rdram_, kEepromCommandBlock, 64),
              expected_block({0, 0, 0, 0, 2, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0, 0, 0xFF}));
    // Here 10 bytes are sent, the command, the block number and the 8 data bytes, and 1 is
    // received. The end byte stays at offset 16, since the data fills the space that the read
    // request leaves for its answer.
    call(eeprom_pack_write_request, {7, kData});
    EXPECT_EQ(bytes_of(*this, rdram_, kEepromCommandBlock, 64),
              expected_block({0, 0, 0, 0, 10, 1, 5, 7, 1, 2, 3, 4, 5, 6, 7, 8, 0xFE, 0, 0, 0xFF}));
}

}  // namespace
}  // namespace drivertest
