// The sample DMA cache: hits, misses, odd addresses, the sorted used list, aging at the
// frame start and the free list's order.
#include "driver_fixture.h"

namespace drivertest {
namespace {

constexpr uint32_t kBufferRam = 0x80500000u;

uint32_t record(uint32_t i) { return kAudioDmaBuffers + kAudioDmaBufferRecord * i; }
uint32_t buffer(uint32_t i) { return kBufferRam + kAudioDmaWindow * i; }

struct Dma {
    uint32_t request, rom, ram, size, queue;
};

class AudioDmaTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The records as `audio_thread_create` leaves them: one chain in index order.
        for (uint32_t i = 0; i < kAudioDmaBufferCount; ++i) {
            set_w(record(i) + kNodeNext, i + 1 < kAudioDmaBufferCount ? record(i + 1) : 0);
            set_w(record(i) + kNodePrev, i > 0 ? record(i - 1) : 0);
            set_w(record(i) + kDmaBufferRam, buffer(i));
        }
        fakes_.add(kPiStartDma, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            dmas.push_back({static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a3),
                            dedara::lwu(rdram, R(sp + 0x10)), dedara::lwu(rdram, R(sp + 0x14)),
                            dedara::lwu(rdram, R(sp + 0x18))});
            ctx->v0 = 0;
        });
        fakes_.add(kMesgRecv, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = -1; });
        EXPECT_EQ(call(audio_dma_callback_create, {0x80400000u}).v0, R(kAudioDmaCallback));
        EXPECT_EQ(w(0x80400000u), kAudioDmaState);
    }
    uint32_t fetch(uint32_t addr, uint32_t len) { return static_cast<uint32_t>(call(audio_dma_callback, {addr, len}).v0); }
    void frame_start() { call(audio_dma_frame_start); }
    std::vector<uint32_t> chain(uint32_t head_word) const {
        std::vector<uint32_t> out;
        for (uint32_t r = w(head_word); r != 0 && out.size() < 64; r = w(r + kNodeNext)) out.push_back(r);
        return out;
    }
    std::vector<uint32_t> used() const { return chain(kAudioDmaState + kDmaStateUsed); }
    std::vector<uint32_t> free_list() const { return chain(kAudioDmaState + kDmaStateFree); }
    static uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

    std::vector<Dma> dmas;
};

TEST_F(AudioDmaTest, MissesFetchWholeWindowsAndHitsRefreshTheStamp) {
    set_w(kAudioFrameCounter, 5);
    // First miss: the first free buffer becomes the head; request record 0.
    EXPECT_EQ(fetch(0x907570u, 9), phys(buffer(0)));
    ASSERT_EQ(dmas.size(), 1u);
    EXPECT_EQ(dmas[0].request, kAudioDmaRequests);
    EXPECT_EQ(dmas[0].rom, 0x907570u);
    EXPECT_EQ(dmas[0].ram, buffer(0));
    EXPECT_EQ(dmas[0].size, kAudioDmaWindow);
    EXPECT_EQ(dmas[0].queue, kSampleDmaQueue);
    // A lower address goes to the head; an odd one fetches from the even byte below.
    EXPECT_EQ(fetch(0x100001u, 16), phys(buffer(1)) + 1);
    ASSERT_EQ(dmas.size(), 2u);
    EXPECT_EQ(dmas[1].request, kAudioDmaRequests + 20);
    EXPECT_EQ(dmas[1].rom, 0x100000u);
    EXPECT_EQ(used(), (std::vector<uint32_t>{record(1), record(0)}));
    EXPECT_EQ(w(kAudioDmaCount), 2u);
    // A hit inside a window: no DMA, offset into the buffer, stamp refreshed.
    set_w(kAudioFrameCounter, 6);
    EXPECT_EQ(fetch(0x907570u + 0x700, 0x100), phys(buffer(0)) + 0x700);
    EXPECT_EQ(dmas.size(), 2u);
    EXPECT_EQ(w(record(0) + kDmaBufferStamp), 6u);
    EXPECT_EQ(w(record(1) + kDmaBufferStamp), 5u);
    // Starting inside the window but ending past it: a new window after the last one
    // that starts at or below the address.
    EXPECT_EQ(fetch(0x907570u + 0x7F0, 0x20), phys(buffer(2)));
    EXPECT_EQ(dmas.back().rom, 0x907570u + 0x7F0);
    EXPECT_EQ(used(), (std::vector<uint32_t>{record(1), record(0), record(2)}));
    EXPECT_EQ(w(record(2) + kNodePrev), record(0));
    EXPECT_EQ(free_list().front(), record(3));
}

TEST_F(AudioDmaTest, BuffersAgeOutAtTheThirdFrameStartAndRejoinSecond) {
    set_w(kAudioFrameCounter, 10);
    frame_start();  // frame 11 begins (counter 11)
    fetch(0x2000, 8);   // buffer 0, stamp 11
    fetch(0x4000, 8);   // buffer 1, stamp 11
    EXPECT_EQ(w(kAudioDmaCount), 2u);
    frame_start();  // 12: both DMA completions collected, nothing released
    EXPECT_EQ(fakes_.count(kMesgRecv), 2u);
    for (const auto& c : fakes_.calls_to(kMesgRecv)) {
        EXPECT_EQ(static_cast<uint32_t>(c.a0), kSampleDmaQueue);
        EXPECT_EQ(c.a2, 0);
        // The message word lies in the routine's own 8-byte-aligned frame.
        EXPECT_EQ(c.sp % 8, 0);
        EXPECT_EQ(c.a1 % 4, 0);
        EXPECT_GT(c.a1, c.sp);
        EXPECT_LT(c.a1, c.sp + 0x28);
    }
    EXPECT_EQ(w(kAudioDmaCount), 0u);
    fetch(0x4000, 8);  // buffer 1 used again in frame 12
    frame_start();     // 13: stamp 11 + 1 is not below 13
    EXPECT_EQ(used().size(), 2u);
    frame_start();     // 14: buffer 0 (stamp 11) released, placed second in the free list
    EXPECT_EQ(used(), (std::vector<uint32_t>{record(1)}));
    EXPECT_EQ(free_list()[0], record(2));
    EXPECT_EQ(free_list()[1], record(0));
    EXPECT_EQ(free_list()[2], record(3));
    EXPECT_EQ(w(kAudioFrameCounter), 14u);
    // The next miss takes the buffer that was first all along.
    fetch(0x6000, 8);
    EXPECT_EQ(used(), (std::vector<uint32_t>{record(1), record(2)}));
}

TEST_F(AudioDmaTest, ReleasedBufferBecomesTheOnlyFreeOneWhenNoneIsLeft) {
    for (uint32_t i = 0; i < kAudioDmaBufferCount; ++i) fetch(0x10000 + 0x1000 * i, 4);
    EXPECT_EQ(w(kAudioDmaState + kDmaStateFree), 0u);
    set_w(kAudioFrameCounter, 3);
    frame_start();
    EXPECT_EQ(used().size(), 0u);
    EXPECT_EQ(free_list().size(), kAudioDmaBufferCount);
    EXPECT_EQ(free_list().front(), record(0));
    EXPECT_EQ(w(record(0) + kNodePrev), 0u);  // the head of the list has nothing before it
}

TEST_F(AudioDmaTest, AReleasedBufferLeavesItsUsedNeighboursBehind) {
    for (uint32_t i = 0; i < kAudioDmaBufferCount; ++i) fetch(0x10000 + 0x1000 * i, 4);
    set_w(kAudioFrameCounter, 5);
    fetch(0x10000, 4);  // a hit keeps buffer 0 young
    frame_start();
    // Buffer 1 is released first, while buffer 0 stays before it in the used list: as the
    // only free buffer it has nothing before or after it, the others follow.
    EXPECT_EQ(used(), (std::vector<uint32_t>{record(0)}));
    ASSERT_EQ(free_list().size(), kAudioDmaBufferCount - 1);
    EXPECT_EQ(free_list().front(), record(1));
    EXPECT_EQ(w(record(1) + kNodePrev), 0u);
}

TEST_F(AudioDmaTest, SecondConstructorCallChangesNothing) {
    fetch(0x2000, 8);
    const auto used_before = used();
    const uint32_t free_before = w(kAudioDmaState + kDmaStateFree);
    EXPECT_EQ(call(audio_dma_callback_create, {0x80400010u}).v0, R(kAudioDmaCallback));
    EXPECT_EQ(w(0x80400010u), kAudioDmaState);
    EXPECT_EQ(used(), used_before);
    EXPECT_EQ(w(kAudioDmaState + kDmaStateFree), free_before);
}

TEST_F(AudioDmaTest, MissWithoutFreeBufferStopsWithAMessage) {
    for (uint32_t i = 0; i < kAudioDmaBufferCount; ++i) fetch(0x10000 + 0x1000 * i, 4);
    EXPECT_DEATH(fetch(0x900000, 4), "sample cache has no free buffer for cartridge bytes 00900000");
}

}  // namespace
}  // namespace drivertest
