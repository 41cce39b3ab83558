// The audio thread's set-up, one audio frame and the thread's loop, against faked OS calls
// and a faked synthesizer frame; and the audio start-up over a small cartridge with the
// real synthesizer and players.
#include <deque>
#include <stdexcept>

#include "driver_fixture.h"
#include "translated/boot/hooks.h"
#include "translated/mainloop/mainloop_ram.h"

namespace drivertest {
namespace {

namespace ml = bmk::translated::mainloop;
namespace boot_hooks = bmk::translated::boot_hooks;

constexpr uint32_t kConfig = 0x80400000u;
constexpr uint32_t kDriverCfg = 0x80400040u;
constexpr uint32_t kHeapStart = 0x80410000u;

class AudioThreadTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        for (uint32_t f : {kMesgQueueCreate, kThreadCreate, kThreadStart, kSchedulerAddClient, kSynthGlobalClose}) {
            fakes_.add(f);
        }
        fakes_.add(kAiSetFrequency, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->a0; });
        fakes_.add(kSynthGlobalInit);
        for (uint32_t i = 0; i < 66; ++i) set_w(kFxGameTable + 4 * i, 0x1000 + i);
    }
    void TearDown() override {
        boot_hooks::reset();
        DriverTest::TearDown();
    }
    void create(uint32_t rate, uint32_t fx_type) {
        set_w(kGameAudioHeap + kHeapBase, kHeapStart);
        set_w(kGameAudioHeap + kHeapCurrent, kHeapStart);
        set_w(kGameAudioHeap + kHeapLength, 0x40000);
        set_w(kConfig + kConfigHeap, kGameAudioHeap);
        set_b(kConfig + kConfigFxType, fx_type);
        set_w(kConfig + kConfigFxParams, 0xDEAD0000u);
        set_w(kDriverCfg + kDriverConfigRate, rate);
        set_w(kDriverCfg + kDriverConfigRetraces, 1);
        set_w(kDriverCfg + kDriverConfigCapacity, 4096);
        fakes_.add(kSynthGlobalInit, [this](uint8_t* rdram, DedaraContext* ctx) {
            // The effect table copy is read while the synthesizer is built.
            const uint32_t params = dedara::lwu(rdram, ctx->a1 + kConfigFxParams);
            fx_seen = params == 0xDEAD0000u ? 0 : dedara::lwu(rdram, R(params + 4 * 65));
        });
        call(audio_thread_create, {kConfig, 12, kDriverCfg});
    }
    uint32_t fx_seen = 0;
};

TEST_F(AudioThreadTest, CreateSizesTheFrameAndLaysOutTheHeap) {
    create(22050, 6);
    EXPECT_EQ(w(kFrameSamples), 368u);
    EXPECT_EQ(w(kMinFrameSamples), 352u);
    EXPECT_EQ(w(kMaxFrameSamples), 464u);
    EXPECT_EQ(w(kCommandCapacity), 4096u);
    EXPECT_EQ(w(kConfig + kConfigDmaCtor), kAudioDmaCallbackCreate);
    EXPECT_EQ(w(kConfig + kConfigOutputRate), 22050u);
    EXPECT_EQ(fx_seen, 0x1000u + 65);
    // 32 sample buffers, two command lists, three records each followed by its buffer.
    for (uint32_t i = 0; i < 32; ++i) {
        const uint32_t rec = kAudioDmaBuffers + 20 * i;
        EXPECT_EQ(w(rec + kDmaBufferRam), kHeapStart + 2048 * i);
        EXPECT_EQ(w(rec + kNodeNext), i < 31 ? rec + 20 : 0u);
        EXPECT_EQ(w(rec + kNodePrev), i > 0 ? rec - 20 : 0u);
    }
    EXPECT_EQ(w(kCommandLists), kHeapStart + 65536);
    EXPECT_EQ(w(kCommandLists + 4), kHeapStart + 65536 + 32768);
    uint32_t at = kHeapStart + 65536 + 65536;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t rec = w(kOutputRecords + 4 * i);
        EXPECT_EQ(rec, at);
        EXPECT_EQ(h(rec + kOutputDoneType), 2);
        EXPECT_EQ(w(rec + kOutputDoneRecord), rec);
        EXPECT_EQ(w(rec + kOutputBuffer), at + 144);
        at += 144 + 1856;
    }
    EXPECT_EQ(w(kGameAudioHeap + kHeapCurrent) - kHeapStart, 137072u);
    // Queues: reply, frame, sample DMA; then thread 4 at the given priority.
    const auto q = fakes_.calls_to(kMesgQueueCreate);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(static_cast<uint32_t>(q[0].a0), kAudioReplyQueue);
    EXPECT_EQ(static_cast<uint32_t>(q[1].a0), kAudioFrameQueue);
    EXPECT_EQ(static_cast<uint32_t>(q[2].a0), kSampleDmaQueue);
    EXPECT_EQ(q[2].a2, 32);
    const auto t = fakes_.calls_to(kThreadCreate);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(t[0].a0), kAudioThread);
    EXPECT_EQ(t[0].a1, 4);
    EXPECT_EQ(static_cast<uint32_t>(t[0].a2), kAudioManagerLoop);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kThreadStart)[0].a0), kAudioThread);
}

TEST_F(AudioThreadTest, OtherEffectTypesLeaveTheParametersAlone) {
    create(22090, 3);
    EXPECT_EQ(w(kConfig + kConfigFxParams), 0xDEAD0000u);
    EXPECT_EQ(fx_seen, 0u);
    // 22090 / 60 = 368.17 rounds up to 369 before the multiple of 16.
    EXPECT_EQ(w(kFrameSamples), 384u);
}

// The samples of a frame: the rate over 60 rounded up to a whole sample, then up to a
// multiple of 16; a whole count that is already a multiple stays as it is.
TEST_F(AudioThreadTest, FrameSamplesAtAndJustPastAMultipleOfSixteen) {
    struct Row {
        uint32_t rate, samples;
    };
    for (const Row r : {Row{22080, 368}, Row{22081, 384}, Row{22140, 384}, Row{21120, 352}}) {
        create(r.rate, 3);
        EXPECT_EQ(w(kFrameSamples), r.samples) << r.rate;
        EXPECT_EQ(w(kMinFrameSamples), r.samples - 16) << r.rate;
        EXPECT_EQ(w(kMaxFrameSamples), r.samples + 96) << r.rate;
    }
}

// One frame with a faked synthesizer: `commands` commands written, the queued length
// answered by the audio interface.
class AudioFrameTest : public AudioThreadTest {
protected:
    void SetUp() override {
        AudioThreadTest::SetUp();
        create(22050, 6);
        fakes_.add(kAudioDmaFrameStart);
        fakes_.add(kAiSetNextBuffer);
        fakes_.add(kAiGetLength, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = R(queued_bytes); });
        fakes_.add(kMesgSend);
        fakes_.add(kSynthFrame, [this](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->a1, commands);
            ctx->v0 = ctx->a0 + 8 * commands + extra_bytes;
        });
    }
    uint32_t frame(uint32_t record, uint32_t previous) {
        return static_cast<uint32_t>(call(audio_frame, {record, previous}).v0);
    }
    uint32_t record(uint32_t i) const { return w(kOutputRecords + 4 * i); }

    uint32_t queued_bytes = 0;
    uint32_t commands = 10;
    uint32_t extra_bytes = 0;
};

TEST_F(AudioFrameTest, SampleCountFollowsTheQueuedLengthWithinTheBounds) {
    struct Case {
        uint32_t queued_bytes;
        int32_t samples;
    };
    for (const Case& c : {Case{0, 464}, Case{96 * 4, 368}, Case{97 * 4, 352}, Case{100000, 352}, Case{16 * 4, 448},
                          Case{17 * 4, 432}, Case{0xFFFFC740u, 352},
                          Case{0xFFFFFFFFu, 352}}) {
        queued_bytes = c.queued_bytes;
        frame(record(0), 0);
        EXPECT_EQ(h(record(0) + kOutputSamples), c.samples) << c.queued_bytes;
        EXPECT_EQ(fakes_.calls_to(kSynthFrame).back().a3, c.samples);
    }
}

TEST_F(AudioFrameTest, FrameSendsTheTaskAndAlternatesLists) {
    set_w(kCommandListIndex, 0);
    extra_bytes = 5;  // not a whole command: the size is rounded down
    set_h(record(2) + kOutputSamples, 400);
    EXPECT_EQ(frame(record(1), record(2)), 1u);
    const auto ai = fakes_.calls_to(kAiSetNextBuffer);
    ASSERT_EQ(ai.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(ai[0].a0), w(record(2)));
    EXPECT_EQ(ai[0].a1, 1600);
    const auto s = fakes_.calls_to(kSynthFrame)[0];
    EXPECT_EQ(static_cast<uint32_t>(s.a0), w(kCommandLists));
    EXPECT_EQ(static_cast<uint32_t>(s.a2), w(record(1)) & 0x1FFFFFFFu);
    const auto send = fakes_.calls_to(kMesgSend);
    ASSERT_EQ(send.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(send[0].a0), kAudioTaskQueue);
    EXPECT_EQ(static_cast<uint32_t>(send[0].a1), record(1) + 8);
    EXPECT_EQ(send[0].a2, 1);
    const uint32_t t = record(1) + 8, os = t + 0x18;
    const uint32_t expected_task[16] = {2, 2, 0x800425F0u, 208, 0x80043AD0u, 0, 0x80049E40u, 2048,
                                        0, 0, 0, 0, w(kCommandLists), 80, 0, 1024};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(w(os + 4 * i), expected_task[i]) << i;
    EXPECT_EQ(w(t + 0x0C), 2u);
    EXPECT_EQ(w(t + 0x58), kAudioReplyQueue);
    EXPECT_EQ(w(t + 0x5C), record(1) + 0x68);
    EXPECT_EQ(w(kCommandListIndex), 1u);
    frame(record(2), 0);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kSynthFrame)[1].a0), w(kCommandLists + 4));
    EXPECT_EQ(w(kCommandListIndex), 0u);
}

TEST_F(AudioFrameTest, EmptyListSendsNothing) {
    commands = 0;
    EXPECT_EQ(frame(record(0), 0), 0u);
    EXPECT_EQ(fakes_.count(kMesgSend), 0u);
    EXPECT_EQ(w(kCommandListIndex), 0u);
}

// The synthesizer's commands are checked as they are written: the first that would not fit
// ends the program while the word after the list still holds what it held.
uint8_t* g_rdram_of_death = nullptr;
uint32_t g_after_the_list = 0;

TEST_F(AudioFrameTest, ACommandPastTheCapacityStopsTheProgramBeforeItIsWritten) {
    fakes_.add(kSynthFrame, [this](uint8_t* rdram, DedaraContext* ctx) {
        const uint32_t list = static_cast<uint32_t>(ctx->a0);
        for (uint32_t i = 0; i < commands; ++i) put_command(rdram, list + 8 * i, 0x06000000u, i);
        dedara::sw(rdram, ctx->a1, commands);
        ctx->v0 = R(list + 8 * commands);
    });
    commands = 4096;  // a full list is sent
    EXPECT_EQ(frame(record(0), 0), 1u);
    EXPECT_EQ(w(w(kCommandLists) + 8 * 4095 + 4), 4095u);

    commands = 4097;
    set_w(kCommandListIndex, 0);
    g_rdram_of_death = rdram_;
    g_after_the_list = w(kCommandLists) + 8 * 4096;
    set_w(g_after_the_list, 0xEEEEEEEEu);
    set_w(g_after_the_list + 4, 0xEEEEEEEEu);
    dedara::set_error_callback([](const char* text) {
        std::fprintf(stderr, "%s; after the list: %08X %08X\n", text,
                     dedara::lwu(g_rdram_of_death, static_cast<int32_t>(g_after_the_list)),
                     dedara::lwu(g_rdram_of_death, static_cast<int32_t>(g_after_the_list + 4)));
    });
    EXPECT_DEATH(frame(record(0), 0),
                 "command list at [0-9A-F]{8} is full: command 4097 does not fit in its 4096; the task is not sent; "
                 "after the list: EEEEEEEE EEEEEEEE");
    dedara::set_error_callback(nullptr);
}

// The thread's loop with scripted messages: retraces, other types, the quit message.
class AudioLoopTest : public AudioFrameTest {
protected:
    void SetUp() override {
        AudioFrameTest::SetUp();
        fakes_.add(kMesgRecv, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t q = static_cast<uint32_t>(ctx->a0);
            if (q == kAudioFrameQueue) {
                ASSERT_FALSE(script.empty());
                const int16_t type = script.front();
                script.pop_front();
                dedara::sh(rdram, R(kMessage), static_cast<uint16_t>(type));
                dedara::sw(rdram, ctx->a1, kMessage);
            } else {
                ASSERT_EQ(q, kAudioReplyQueue);
                ASSERT_FALSE(sent.empty());
                dedara::sw(rdram, ctx->a1, sent.front() + 0x60);  // the record's done message
                sent.pop_front();
                ++waits;
            }
        });
        fakes_.add(kMesgSend, [this](uint8_t*, DedaraContext* ctx) { sent.push_back(static_cast<uint32_t>(ctx->a1)); });
        fakes_.add(kAudioDmaFrameStart, [this](uint8_t*, DedaraContext*) { set_w(kAudioFrameCounter, w(kAudioFrameCounter) + 1); });
    }
    static constexpr uint32_t kMessage = 0x80402000u;
    std::deque<int16_t> script;
    std::deque<uint32_t> sent;  // task records sent, not yet answered
    int waits = 0;
};

TEST_F(AudioLoopTest, BuffersReachTheInterfaceTwoFramesLate) {
    script = {1, 1, 4, 7, 1, 10};
    call(audio_manager_loop);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kSchedulerAddClient)[0].a1), kAudioFrameQueue);
    // Frames use records 0, 1, 2 (counter mod 3); the first frame hands nothing and does
    // not wait, the second hands nothing and waits, the third hands the first's buffer.
    const auto frames = fakes_.calls_to(kSynthFrame);
    ASSERT_EQ(frames.size(), 3u);
    const auto ai = fakes_.calls_to(kAiSetNextBuffer);
    ASSERT_EQ(ai.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(ai[0].a0), w(record(0)));
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(fakes_.count(kAiGetLength), 3u + 2u);  // one per frame, one per finished task
    EXPECT_EQ(fakes_.count(kSynthGlobalClose), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kSynthGlobalClose)[0].a0), kGameSynthDriver);
}

TEST_F(AudioLoopTest, EmptyFramesNeitherWaitNorMovePrevious) {
    script = {1, 1, 1, 1, 10};
    int frame_index = 0;
    fakes_.add(kSynthFrame, [&](uint8_t* rdram, DedaraContext* ctx) {
        const uint32_t n = frame_index++ == 2 ? 0 : 4;  // the third frame has no client
        dedara::sw(rdram, ctx->a1, n);
        ctx->v0 = ctx->a0 + 8 * n;
    });
    call(audio_manager_loop);
    EXPECT_EQ(waits, 2);  // frames 2 and 4
    const auto ai = fakes_.calls_to(kAiSetNextBuffer);
    // Frame 3 (empty) and frame 4 both hand the first frame's buffer.
    ASSERT_EQ(ai.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(ai[0].a0), w(record(0)));
    EXPECT_EQ(static_cast<uint32_t>(ai[1].a0), w(record(0)));
}

TEST_F(AudioLoopTest, HaltByteStopsTheThreadForGood) {
    script = {1};
    boot_hooks::set_idle_loop([](uint8_t*) { throw std::runtime_error("idle"); });
    fakes_.add(kSynthFrame, [this](uint8_t* rdram, DedaraContext* ctx) {
        dedara::sw(rdram, ctx->a1, 1);
        ctx->v0 = ctx->a0 + 8;
        set_b(ml::kResetPending, 1);
    });
    EXPECT_THROW(call(audio_manager_loop), std::runtime_error);
    EXPECT_EQ(fakes_.count(kSynthFrame), 1u);
    EXPECT_EQ(fakes_.count(kSynthGlobalClose), 0u);
}

}  // namespace
}  // namespace drivertest

namespace drivertest {
namespace {

// The start-up over a small cartridge: the real synthesizer, players and file set-up;
// the OS calls, the cartridge reads and the sound player faked.
class AudioInitTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        for (uint32_t f : {kMesgQueueCreate, kThreadCreate}) fakes_.add(f);
        fakes_.add(kAiSetFrequency, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->a0; });
        fakes_.add(kThreadStart, [this](uint8_t*, DedaraContext*) { heap_at_start = current(); });
        fakes_.add(kSynthGlobalInit, [this](uint8_t* rdram, DedaraContext* ctx) {
            synth_global_init(rdram, ctx);
            heap_after_synth = current();
        });
        fakes_.add(kSoundPlayerInit, [this](uint8_t* rdram, DedaraContext* ctx) {
            for (uint32_t i = 0; i < 5; ++i) sound_settings.push_back(dedara::lwu(rdram, ctx->a0 + 4 * i));
            sound_settings.back() >>= 16;  // the s16 count
            set_w(kGameAudioHeap + kHeapCurrent, current() + 0x40);  // its own memory
            heap_after_sound = current();
        });
        fakes_.add(kCspSetBank);
        fake_rom_reads();
        rom.resize(0xA00000);
        // Bank files: revision, one bank at 0x10 with no instruments.
        for (uint32_t file : {kMusicBankRom, kSoundBankRom}) {
            rom_half(file, 0x4231);
            rom_half(file + 2, 1);
            rom_word(file + 4, 0x10);
        }
        // Sequence bank: 20 tunes.
        rom_half(kSeqBankRom + 2, 20);
        for (uint32_t i = 0; i < 20; ++i) {
            rom_word(kSeqBankRom + 4 + 8 * i, 0x200 + 0x100 * i);
            rom_word(kSeqBankRom + 8 + 8 * i, 64 + i);
        }
        rom_word(kSeqBankRom + 8 + 8 * 5, 7777);
        rom_word(kSeqBankRom + 8 + 8 * 6, 7778);
        rom_word(kSeqBankRom + 8 + 8 * 7, 0x12345);
        rom_word(kSeqBankRom + 8 + 8 * 8, 0x18001);
        dedara::sdc1(rdram_, R(kRampUsecPerSecond), 1000000.0);
        dedara::sdc1(rdram_, R(kClientUsecPerSecond), 1000000.0);
    }
    uint32_t current() const { return w(kGameAudioHeap + kHeapCurrent); }

    uint32_t heap_at_start = 0, heap_after_synth = 0, heap_after_sound = 0;
    std::vector<uint32_t> sound_settings;
};

TEST_F(AudioInitTest, LoadsTheFilesIntoTheHeapInOrderAndSetsUpThePlayers) {
    call(audio_init);
    EXPECT_EQ(w(kGameAudioHeap + kHeapBase), 0x80128240u);
    EXPECT_EQ(w(kGameAudioHeap + kHeapLength), 308096u);
    EXPECT_EQ(heap_at_start - heap_after_synth, 137072u);
    EXPECT_EQ(w(kSynthDriverPointer), kGameSynthDriver);
    const auto reads = fakes_.calls_to(kRomDmaRead);
    ASSERT_EQ(reads.size(), 5u);
    // The music bank right behind everything the thread's set-up took, then the others.
    const uint32_t music = heap_at_start;
    EXPECT_EQ(static_cast<uint32_t>(reads[0].a1), music);
    EXPECT_EQ(static_cast<uint32_t>(reads[1].a1), music + 54752);
    EXPECT_EQ(static_cast<uint32_t>(reads[2].a1), music + 54752 + 42528);
    EXPECT_EQ(reads[2].a2, 4);
    const uint32_t seq = music + 54752 + 42528 + 16;
    EXPECT_EQ(static_cast<uint32_t>(reads[3].a1), seq);
    EXPECT_EQ(reads[3].a2, 8 * 20 + 4);
    EXPECT_EQ(w(kSeqFilePtr), seq);
    EXPECT_EQ(w(seq + 4 + 8 * 3), kSeqBankRom + 0x500);
    // Bank relocated in place; the sound bank's first bank published.
    EXPECT_EQ(w(music + 4), music + 0x10);
    EXPECT_EQ(w(ml::kSoundBankPtr), music + 54752 + 0x10);
    // Tune 17 loaded into music buffer 1 with its even length.
    const uint32_t buffer1 = seq + 176;
    EXPECT_EQ(w(kMusicSeqBuffers), buffer1);
    EXPECT_EQ(static_cast<uint32_t>(reads[4].a0), kSeqBankRom + 0x200 + 0x1100);
    EXPECT_EQ(static_cast<uint32_t>(reads[4].a1), buffer1);
    EXPECT_EQ(reads[4].a2, 82);
    EXPECT_EQ(h(kMusicTune1), 17);
    // Lengths: odd raised, low 16 bits kept, none past the file's count.
    EXPECT_EQ(hu(kMusicSeqLengths + 2 * 5), 7778u);
    EXPECT_EQ(hu(kMusicSeqLengths + 2 * 6), 7778u);
    EXPECT_EQ(hu(kMusicSeqLengths + 2 * 7), 0x2346u);
    EXPECT_EQ(hu(kMusicSeqLengths + 2 * 8), 0x8002u);
    EXPECT_EQ(hu(kMusicSeqLengths + 2 * 1), 66u);
    for (uint32_t i = 20; i < 48; ++i) EXPECT_EQ(hu(kMusicSeqLengths + 2 * i), 0u) << i;
    // Player 1 right behind buffer 1; the sound player before buffer 2 and player 2.
    EXPECT_EQ(w(kMusicPlayers), buffer1 + 15008);
    EXPECT_EQ(sound_settings, (std::vector<uint32_t>{64, 64, 6, kGameAudioHeap, 8}));
    EXPECT_EQ(w(kMusicSeqBuffers + 4), heap_after_sound);
    EXPECT_EQ(w(kMusicPlayers + 4), heap_after_sound + 15008);
    const auto banks = fakes_.calls_to(kCspSetBank);
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(banks[0].a0), w(kMusicPlayers));
    EXPECT_EQ(static_cast<uint32_t>(banks[1].a0), w(kMusicPlayers + 4));
    EXPECT_EQ(static_cast<uint32_t>(banks[0].a1), music + 0x10);
    EXPECT_EQ(static_cast<uint32_t>(banks[1].a1), music + 0x10);
    // Both players joined the synthesizer, with the sound player's turn between them faked.
    EXPECT_EQ(w(kGameSynthDriver + kDriverPlayers), w(kMusicPlayers + 4));
    EXPECT_EQ(w(w(kMusicPlayers + 4) + kPlayerNext), w(kMusicPlayers));
}

}  // namespace
}  // namespace drivertest
