// Music control against faked players: loading, stopping and waiting, starting and
// volume, and the tunes the sequence bank cannot give.
#include <atomic>
#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "driver_fixture.h"
#include "translated/hooks/hook_services.h"

namespace drivertest {
namespace {

namespace hooks = bmk::translated::hooks;

// Runs the music routines against recorded fakes: the fixture lays out two players, two sequence
// buffers and a bank header in emulated memory, and a test calls a routine and then reads back the
// neighbour calls and the current-tune halfwords. The routines find players, buffers and bank
// through pointers that SetUp stores, so it has to run before any call. Player state answers come
// from one queue shared by both players, so a test fills it in the order the queries will come.
// Waiting is counted through a host hook that returns at once, which lets a test check hundreds of
// passes without real delay.
constexpr uint32_t kPlayer1 = 0x80400000u, kPlayer2 = 0x80400080u;
constexpr uint32_t kSeqFile = 0x80401000u;
// The buffers lie 0x10000 bytes apart, so a load of up to 15000 bytes into the first cannot reach
// the second.
constexpr uint32_t kBuffer1 = 0x80410000u, kBuffer2 = 0x80420000u;
// Kept below 48, the fixed bound on tune numbers, so that number 20 is refused by the bank's own
// count and not by that bound.
constexpr uint32_t kTunes = 20;

// The count lives outside the fixture because the wait hook captures nothing. SetUp puts it back
// to 0, or the waits of one test would add to those of the next.
std::atomic<uint32_t> g_yields{0};

class MusicTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        g_yields = 0;
        hooks::HookServices services;
        services.wait_host_message_for = [](uint8_t*, uint32_t) { g_yields.fetch_add(1); };
        services.preemption_check = [](uint8_t*) {};
        services.exit_requested = [] { return false; };
        hooks::set_hook_services(services);
        set_w(kMusicPlayers, kPlayer1);
        set_w(kMusicPlayers + 4, kPlayer2);
        set_w(kMusicSeqBuffers, kBuffer1);
        set_w(kMusicSeqBuffers + 4, kBuffer2);
        set_w(kSeqFilePtr, kSeqFile);
        set_h(kSeqFile + kSeqFileCount, kTunes);
        for (uint32_t t = 0; t < kTunes; ++t) {
            // An 8-byte entry for each tune follows the 4-byte header, with the ROM address first.
            // Address and length differ from tune to tune, so a wrong index shows: tune 5 lies
            // 0x5000 into the bank and has length 100 + 2 x 5 = 110.
            set_w(kSeqFile + 4 + 8 * t, kSeqBankRom + 0x1000 * t);
            set_h(kMusicSeqLengths + 2 * t, 100 + 2 * t);
        }
        // Read back as a signed halfword, 0xFFFF is -1 and matches no tune number, so the first
        // change in a test has to load.
        set_h(kMusicTune1, 0xFFFF);
        set_h(kMusicTune2, 0xFFFF);
        for (uint32_t f : {kRomDmaRead, kCspStop, kCspPlay, kCspSetVolume, kCseqInit, kCspSetSequence}) fakes_.add(f);
        // Each query uses up one scripted answer. With the queue empty the answer is 0, stopped,
        // so a test that scripts nothing sees players that are idle from the start.
        fakes_.add(kCspGetState, [this](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = states.empty() ? 0 : states.front();
            if (!states.empty()) states.pop_front();
        });
    }
    void TearDown() override {
        // The hooks are installed for the whole process, not for this object, so they are taken
        // out before the next test can run with them.
        hooks::reset_hook_services();
        DriverTest::TearDown();
    }
    // Every neighbour call after the first load, by address.
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out;
        for (const auto& c : fakes_.calls()) out.push_back(c.vram);
        return out;
    }
    // Every neighbour call with the player (a0) it was handed.
    std::vector<std::pair<uint32_t, uint32_t>> calls_by_player() const {
        // The cast keeps the low 32 bits of the register. Registers are wider and sign-extended,
        // so a player address such as 0x80400000 would not compare equal to its 32-bit constant
        // without it.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : fakes_.calls()) out.emplace_back(c.vram, static_cast<uint32_t>(c.a0));
        return out;
    }

    std::deque<int64_t> states;  // answers of csp_get_state; 0 once empty
};

TEST_F(MusicTest, ChangeLoadsTheTuneStopsWaitsAndHandsItOver) {
    // Two running answers and then a stopped one: the routine asks three times and yields after
    // each running answer, which gives the 2 yields and the three state queries below.
    states = {1, 1, 0};
    call(music_change, {5});
    const auto reads = fakes_.calls_to(kRomDmaRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(reads[0].a0), kSeqBankRom + 0x5000);
    EXPECT_EQ(static_cast<uint32_t>(reads[0].a1), kBuffer1);
    EXPECT_EQ(reads[0].a2, 110);
    EXPECT_EQ(h(kMusicTune1), 5);
    EXPECT_EQ(g_yields.load(), 2u);
    // The order matters as much as the calls: the sequence state is set up only after the player
    // has answered stopped, and is handed over only once it is set up.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kRomDmaRead, kCspStop, kCspGetState, kCspGetState, kCspGetState,
                                              kCseqInit, kCspSetSequence}));
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCseqInit)[0].a0), kMusicCseqState1);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCseqInit)[0].a1), kBuffer1);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspSetSequence)[0].a0), kPlayer1);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspSetSequence)[0].a1), kMusicCseqState1);

    // The same tune again: no read, but the stop, the wait and the hand-over run again.
    fakes_.clear_calls();
    call(music_change, {5});
    // One state query is enough here, because the scripted answers are used up and the player
    // reads as stopped at once.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kCspStop, kCspGetState, kCseqInit, kCspSetSequence}));
}

TEST_F(MusicTest, ChangeGivesUpWaitingAfter667Passes) {
    // More running answers than the routine will ever ask for, so only its own limit can end the
    // wait. It asks once before the first yield and once after each of the 667, hence 668 queries,
    // and then hands the tune over although the player never answered stopped.
    states.assign(5000, 1);
    call(music_change, {3});
    EXPECT_EQ(g_yields.load(), 667u);
    EXPECT_EQ(fakes_.count(kCspGetState), 668u);
    EXPECT_EQ(fakes_.count(kCspSetSequence), 1u);
}

TEST_F(MusicTest, SecondPlayerWaitsAsLongAsItTakes) {
    // 1000 running answers go beyond the 667 passes at which the first player's routine gives up.
    // Query 1001 finds the queue empty, reads 0 and ends the wait.
    states.assign(1000, 1);
    call(music_change2, {7});
    EXPECT_EQ(g_yields.load(), 1000u);
    EXPECT_EQ(fakes_.count(kCspGetState), 1001u);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kRomDmaRead)[0].a1), kBuffer2);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCseqInit)[0].a0), kMusicCseqState2);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspStop)[0].a0), kPlayer2);
    EXPECT_EQ(h(kMusicTune2), 7);
    // A stopped player: no yield at all.
    g_yields = 0;
    call(music_change2, {8});
    EXPECT_EQ(g_yields.load(), 0u);
}

TEST_F(MusicTest, TunesTheBankCannotGiveAreRefusedAndTheOldTuneKept) {
    // The two lengths stand on either side of the bound: 15000 still loads, 15002 is refused.
    set_h(kMusicSeqLengths + 2 * 4, 15002);
    set_h(kMusicSeqLengths + 2 * 6, 15000);
    struct Case {
        uint32_t tune;
        bool loads;
    };
    // 48 is the first number past the fixed bound, kTunes the first past the bank's count, and
    // 0xFFFFFFFE is -2 when taken as signed. Tunes 4 and 6 have valid numbers and differ only in
    // their length.
    for (const Case& c : {Case{48, false}, Case{kTunes, false}, Case{0xFFFFFFFEu, false}, Case{4, false},
                          Case{6, true}}) {
        fakes_.clear_calls();
        // Tune 2 is none of the cases, so finding it afterwards proves that a refusal left the
        // current tune alone, and tune 6 cannot pass as already loaded.
        set_h(kMusicTune1, 2);
        call(music_change, {c.tune});
        EXPECT_EQ(fakes_.count(kRomDmaRead), c.loads ? 1u : 0u) << c.tune;
        // A refused tune must not silence the one that is playing, so not even the stop goes out.
        EXPECT_EQ(fakes_.count(kCspStop), c.loads ? 1u : 0u) << c.tune;
        EXPECT_EQ(h(kMusicTune1), c.loads ? static_cast<int32_t>(c.tune) : 2) << c.tune;
    }
}

TEST_F(MusicTest, SeededRunOfDamagedSequenceBanksNeverReadsPastTheBuffer) {
    // The fixed seed makes each run repeatable: the run number printed on a failure always stands
    // for the same bank and tune.
    std::mt19937 rng(57);
    for (int run = 0; run < 300; ++run) {
        // Counts from -5 to 64 cover negative and empty banks as well as counts above the 48
        // entries of the length table.
        const int32_t count = static_cast<int32_t>(rng() % 70) - 5;
        set_h(kSeqFile + kSeqFileCount, static_cast<uint32_t>(count));
        // Lengths run from 0 to 19999, so about a quarter of them are over the 15000 bound.
        for (uint32_t t = 0; t < 48; ++t) set_h(kMusicSeqLengths + 2 * t, rng() % 20000);
        const int32_t tune = static_cast<int32_t>(rng() % 64) - 4;
        set_h(kMusicTune1, 0xFFFF);
        fakes_.clear_calls();
        call(music_change, {static_cast<uint32_t>(tune)});
        const auto reads = fakes_.calls_to(kRomDmaRead);
        // The range tests come first, so the length is looked up only for an index inside the
        // table. A zero or negative count refuses every tune through tune < count.
        const bool valid = tune >= 0 && tune < 48 && tune < count && hu(kMusicSeqLengths + 2 * tune) <= 15000;
        ASSERT_EQ(reads.size(), valid ? 1u : 0u) << run;
        if (valid) {
            EXPECT_EQ(reads[0].a2, hu(kMusicSeqLengths + 2 * static_cast<uint32_t>(tune)));
        }
        EXPECT_EQ(h(kMusicTune1), valid ? tune : -1) << run;
    }
}

TEST_F(MusicTest, PlayStartsOnlyAStoppedPlayerAtScaledFullVolume) {
    // Three quarters: 0x7FFF x 0xC000 >> 16 = 0x5FFF, where 0x7FFE would give 0x5FFE.
    set_b(kVolumeLevel, 2);
    set_w(kMusicVolumeScales + 8, 0xC000);
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    // The one running answer is for the first start, which must do nothing. After it the queue is
    // empty, so the next start finds the player stopped.
    states = {1};
    call(music_play);
    EXPECT_EQ(fakes_.count(kCspPlay), 0u);
    EXPECT_EQ(fakes_.count(kCspSetVolume), 0u);
    // Its frame is 0x18 bytes: the neighbours see the stack that far down, and it is given back.
    const DedaraContext after = call(music_play);
    EXPECT_EQ(static_cast<uint32_t>(after.sp), testkit::kDefaultStack);
    // Index 1, because query 0 came from the start that was turned down above.
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspGetState)[1].sp), testkit::kDefaultStack - 0x18);
    ASSERT_EQ(fakes_.count(kCspPlay), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspPlay)[0].a0), kPlayer1);
    EXPECT_EQ(fakes_.calls_to(kCspSetVolume)[0].a1, 0x5FFF);
    call(music2_play);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspPlay)[1].a0), kPlayer2);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kCspSetVolume)[1].a0), kPlayer2);
    EXPECT_EQ(fakes_.calls_to(kCspSetVolume)[1].a1, 0x5FFF);
    // The second player too starts only when stopped.
    states = {1};
    call(music2_play);
    EXPECT_EQ(fakes_.count(kCspPlay), 2u);
    EXPECT_EQ(fakes_.count(kCspSetVolume), 2u);
    // Each player's state is asked of that player, and only the player asked is started.
    EXPECT_EQ(calls_by_player(), (Calls{{kCspGetState, kPlayer1},
                                        {kCspGetState, kPlayer1}, {kCspPlay, kPlayer1}, {kCspSetVolume, kPlayer1},
                                        {kCspGetState, kPlayer2}, {kCspPlay, kPlayer2}, {kCspSetVolume, kPlayer2},
                                        {kCspGetState, kPlayer2}}));
}

TEST_F(MusicTest, VolumeIsScaledByTheSettingsLevel) {
    struct Case {
        uint32_t volume, scale;
        int64_t passed;
    };
    set_b(kVolumeLevel, 1);
    // The product is shifted right by 16, so 0x10000 leaves the volume as it is and 0x8000 halves
    // 0x7FFF to 0x3FFF, rounding down. 0x4000 x 0x20000 >> 16 is 0x8000, which reaches the player
    // as the signed halfword -0x8000: the result is not limited to full volume.
    for (const Case& c : {Case{0x7FFF, 0x10000, 0x7FFF}, Case{0x7FFF, 0x8000, 0x3FFF}, Case{0x4000, 0x20000, -0x8000},
                          Case{0x7FFF, 0, 0}}) {
        fakes_.clear_calls();
        set_w(kMusicVolumeScales + 4, c.scale);
        call(music_set_volume, {c.volume});
        call(music2_set_volume, {c.volume});
        const auto v = fakes_.calls_to(kCspSetVolume);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].a1, c.passed) << c.volume << " " << c.scale;
        EXPECT_EQ(static_cast<uint32_t>(v[0].a0), kPlayer1);
        EXPECT_EQ(v[1].a1, c.passed);
        EXPECT_EQ(static_cast<uint32_t>(v[1].a0), kPlayer2);
    }
}

TEST_F(MusicTest, StopPostsTheStopToEachPlayer) {
    call(music_stop);
    call(music2_stop);
    const auto s = fakes_.calls_to(kCspStop);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(s[0].a0), kPlayer1);
    EXPECT_EQ(static_cast<uint32_t>(s[1].a0), kPlayer2);
}

}  // namespace
}  // namespace drivertest
