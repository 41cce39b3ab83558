// The game entry and the main loop run against fakes of every neighbour: front end,
// fight set-up, drawn and logic-only frames, the tasks sent to the scheduler, the exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "harness.h"
#include "translated/mainloop/game_entry.h"
#include "translated/mainloop/main_loop.h"
#include "translated/mainloop/probes.h"

namespace mainloop_test {
namespace {

// Parameterised cases print as their names.
template <typename T>
    requires requires(const T& t) { t.name; }
void PrintTo(const T& c, std::ostream* os) {
    *os << c.name;
}


using bmk::translated::game_main;
using bmk::translated::game_main_loop;
using testkit::DlCommand;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

std::vector<uint8_t> read_bytes(const uint8_t* rd, uint32_t a, std::size_t n) {
    std::vector<uint8_t> out(n);
    dedara::rdram_read_bytes(rd, static_cast<int32_t>(a), out.data(), static_cast<uint32_t>(n));
    return out;
}

// Calls of one fight step and what follows it, split at each controller read.
std::vector<std::vector<uint32_t>> split_at_reads(const std::vector<uint32_t>& calls) {
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t v : calls) {
        if (v == callee::kControllerRead) {
            out.emplace_back();
        } else if (!out.empty()) {
            out.back().push_back(v);
        }
    }
    return out;
}

bool contains(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

std::vector<uint32_t> without(std::vector<uint32_t> v, std::initializer_list<uint32_t> drop) {
    v.erase(std::remove_if(v.begin(), v.end(), [&](uint32_t x) { return std::find(drop.begin(), drop.end(), x) != drop.end(); }),
            v.end());
    return v;
}

class MainLoopTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        h = std::make_unique<Harness>(rdram_);
        h->plant_cartridge();
        h->plant_resident_tables();
    }
    void TearDown() override {
        h.reset();
        bmk::translated::mainloop::reset_probes();
        RdramTest::TearDown();
    }
    // Runs one call of the main loop (front end, fight, exit).
    void run_loop() {
        wr32(rdram_, ml::kDisplayListAreaPointer, ml::kDisplayListArea);  // as the game entry leaves it
        DedaraContext ctx = fresh_context();
        game_main_loop(rdram_, &ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    }
    // The fight ends through the fight overlay's own store once `frames` fight frames ran.
    void end_fight_after(unsigned frames) {
        h->on_fight_frame = [frames, prev = h->on_fight_frame](unsigned frame, uint8_t* rd) {
            if (prev) prev(frame, rd);
            if (frame + 1 >= frames) wr8(rd, ml::kFightRunState, 0);
        };
    }
    std::unique_ptr<Harness> h;
};

// Calls of a drawn frame from the fight step on (running, scene 3, no sounds).
const std::vector<uint32_t> kDrawnFrame = {
    callee::kControllerStartRead, callee::kFightFrame, callee::kCameraSetRangeMode, callee::kMatrixPoolReset,
    callee::kFxTimerStep, callee::kTrackedPointToScene, callee::kTrackedPointToScene, callee::kCameraUpdate,
    callee::kCameraMatricesBuild, callee::kDepthScale, callee::kDepthScale, callee::kPointProject,
    callee::kDepthScale, callee::kDepthScale, callee::kPointProject, kScenePerFrameCallback,
    callee::kSceneCounterStep, callee::kAnimCountersStep, callee::kParticleBurstsUpdate, callee::kDraw3dScene,
    callee::kSegmentBuffersAssign, kSceneObjectCallback, callee::kSpriteTableLookup, kSceneObjectCallback,
    callee::kFxTableUpdate, callee::kDrawTrackedSprites, callee::kEffectListDraw, callee::kSpriteObjectDraw,
    callee::kEffectListDraw, callee::kParticleBurstsDraw, callee::kDraw3dSceneLate, callee::kDraw2dLayer,
    callee::kSceneDirectionSet, kSceneDrawCallback, callee::kNoop80036CA0, callee::kMesgSend,
};
// The passes that leave a marker, in list order.
const std::vector<uint32_t> kDrawnMarkers = {
    callee::kDraw3dScene,     callee::kDrawTrackedSprites, callee::kEffectListDraw,  callee::kSpriteObjectDraw,
    callee::kEffectListDraw,  callee::kParticleBurstsDraw, callee::kDraw3dSceneLate, callee::kDraw2dLayer,
};
const std::vector<uint32_t> kLogicOnlyFrame = {
    callee::kControllerStartRead, callee::kFightFrame,        callee::kCameraSetRangeMode, callee::kCameraUpdate,
    callee::kSceneFrameUpdate,    callee::kAnimCountersStep,  callee::kFxTimerStep,        callee::kFxTableUpdate,
    callee::kParticleBurstsUpdate,
};

void expect_header(const std::vector<DlCommand>& list, uint32_t parity) {
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0].w0, 0xBC000006u);
    EXPECT_EQ(list[0].w1, 0u);
    EXPECT_EQ(list[1].w0, 0x06000000u);
    EXPECT_EQ(list[1].w1, ml::kFixedInitialDisplayList);
    EXPECT_EQ(list[2].w0, 0xFF10013Fu);
    EXPECT_EQ(list[2].w1, parity == 0 ? 0x003B5000u : 0x003DA800u);
    EXPECT_EQ(list[list.size() - 2].w0, 0xE9000000u);
    EXPECT_EQ(list.back().w0, 0xB8000000u);
}

std::vector<uint32_t> markers(const std::vector<DlCommand>& list) {
    std::vector<uint32_t> out;
    for (std::size_t i = 3; i + 2 < list.size(); ++i) {
        if (list[i].w0 == kMarkerOp) out.push_back(list[i].w1);
    }
    return out;
}

void expect_task_fields(const SentTask& t, std::size_t index) {
    const uint32_t parity = static_cast<uint32_t>(index % 2);
    SCOPED_TRACE(index);
    EXPECT_EQ(t.parity, parity);
    EXPECT_EQ(t.task, ml::kFrameTask + 96 * parity);
    auto w = [&](uint32_t offset) { return t.words[offset / 4]; };
    EXPECT_EQ(w(0x0C), 99u);
    EXPECT_EQ(w(0x10), parity == 0 ? ml::kFrameBuffer0 : ml::kFrameBuffer1);
    EXPECT_EQ(w(0x18), 1u);
    EXPECT_EQ(w(0x1C), 2u);
    EXPECT_EQ(w(0x20), 0x800425F0u);
    EXPECT_EQ(w(0x24), 208u);
    EXPECT_EQ(w(0x28), 0x800426C0u);
    EXPECT_EQ(w(0x2C), 0u);
    EXPECT_EQ(w(0x30), 0x80049640u);
    EXPECT_EQ(w(0x34), 2048u);
    EXPECT_EQ(w(0x38), 0x80068420u);
    EXPECT_EQ(w(0x3C), 1024u);
    EXPECT_EQ(w(0x40), 0u);
    EXPECT_EQ(w(0x44), 0u);
    EXPECT_EQ(w(0x48), parity == 0 ? 0x8006F0B0u : 0x80076450u);
    EXPECT_EQ(w(0x4C), 8u * static_cast<uint32_t>(t.list.size()));
    EXPECT_EQ(w(0x50), 0x8000C3B8u);
    EXPECT_EQ(w(0x54), 2304u);
    EXPECT_EQ(w(0x58), ml::kFrameQueue);
    EXPECT_EQ(w(0x5C), ml::kTaskDoneMessage + 32 * parity);
    EXPECT_LE(t.pending, 1u);
}

TEST_F(MainLoopTest, GameEntryRunsFrontEndFightFramesAndExit) {
    uint8_t* rd = rdram_;
    h->task_delay = 3;  // tasks stay pending long enough for logic-only frames
    // Saved settings survive start-up; button masks of both players.
    const uint16_t masks0[6] = {0x8000, 0x4000, 0x0020, 0x0010, 0x0008, 0x0004};
    const uint16_t masks1[6] = {0x8000, 0, 0, 0, 0, 0x0001};
    for (uint32_t k = 0; k < 6; ++k) {
        wr16(rd, ml::kPlayerButtonMasks + 2 * k, masks0[k]);
        wr16(rd, ml::kPlayerButtonMasks + 12 + 2 * k, masks1[k]);
    }
    wr32(rd, ml::kRecordDirectory, 0xDEADBEEF);
    wr8(rd, 0x80127B1F, 0x55);  // last byte of the work area
    wr8(rd, ml::kResetPending, 1);  // a reset left pending by the last run is cleared
    wr8(rd, ml::kSceneCameraFlags + 3, 0x08);
    wr8(rd, ml::kFinishSlot, 1);  // once the match is decided, fighter 1's placement freezes

    // Pads per controller read (read 0 is the one the set-up collects).
    struct Pads {
        uint16_t b0;
        int8_t x0, y0;
        uint16_t b1;
        int8_t x1, y1;
    };
    const std::map<unsigned, Pads> script = {
        {1, {0x8000, 0, 0, 0, -41, 0}},     {2, {0x4800, 0, 0, 0x0001, 0, 0}}, {3, {0x0020, 41, 0, 0x8000, 0, 0}},
        {4, {0x0000, -40, 40, 0, 0, 0}},    {5, {0x0200, 0, -41, 0, 0, 41}},  {14, {0x1000, 0, 0, 0, 0, 0}},
    };
    const std::vector<std::pair<uint32_t, uint32_t>> expected_commands = {
        {0x1, 0x100}, {0x2 | 0x40, 0x20}, {0x4 | 0x200, 0x1}, {0x0, 0x0}, {0x100 | 0x80, 0x40},
    };
    h->on_controller_read = [&](unsigned read, uint8_t*) {
        const auto it = script.find(read);
        const Pads p = it == script.end() ? Pads{} : it->second;
        h->set_pad(0, p.b0, p.x0, p.y0);
        h->set_pad(1, p.b1, p.x1, p.y1);
    };
    h->on_fight_frame = [](unsigned frame, uint8_t* r) {
        if (frame == 4) wr16(r, ml::kRoundEndMarker, 1);
    };

    // Overlays as their entries see them.
    bool front_end_checked = false, fight_checked = false;
    h->fakes.add(callee::kFrontEndMain, [&](uint8_t* r, DedaraContext* ctx) {
        EXPECT_EQ(static_cast<uint32_t>(ctx->a0), ml::kFightResultsBlock);
        EXPECT_EQ(read_bytes(r, callee::kFrontEndMain, h->front_end_image.size()), h->front_end_image);
        EXPECT_EQ(rd8(r, ml::kScatterDivisor), 1u);
        EXPECT_EQ(rd32(r, ml::kFightResultsBlock + 0x18), static_cast<uint32_t>(-3));
        EXPECT_EQ(rd8(r, ml::kResetPending), 0u);
        front_end_checked = true;
        wr8(r, ml::kMatchSetup + 0, 2);
        wr8(r, ml::kMatchSetup + 1, 5);
        wr8(r, ml::kSceneNumber, 3);
        wr8(r, ml::kControlMode, 1);
        wr8(r, ml::kFightMusicTrack, 4);
        wr8(r, ml::kLadderPosition, 6);
    });
    h->fakes.add(callee::kFightInit, [&](uint8_t* r, DedaraContext* ctx) {
        EXPECT_EQ(read_bytes(r, callee::kFightInit, h->fight_image.size()), h->fight_image);
        EXPECT_EQ(static_cast<uint32_t>(ctx->a0), 6u);
        EXPECT_EQ(rd8(r, ml::kScatterDivisor), 10u);
        fight_checked = true;
    });
    unsigned games = 0;
    h->fakes.add(callee::kMusicChange, [&](uint8_t*, DedaraContext* ctx) {
        if (ctx->a0 == 17 && ++games == 1) throw StopRun();
    });

    // The match set-up's four bytes are cleared between the matrix set-up and the controllers'
    // set-up (after the work area's clear); the bytes just below them are not.
    h->fakes.add(callee::kOrthoMatrixInit, [](uint8_t* r, DedaraContext*) {
        for (uint32_t a = ml::kMatchSetup - 4; a < ml::kMatchSetup + 4; ++a) wr8(r, a, 0x40 + (a & 0xF));
    });
    std::vector<uint32_t> setup_bytes;
    h->fakes.add(callee::kControllerSetup, [&](uint8_t* r, DedaraContext*) {
        for (uint32_t a = ml::kMatchSetup - 4; a < ml::kMatchSetup + 4; ++a) setup_bytes.push_back(rd8(r, a));
    });

    DedaraContext ctx = fresh_context();
    const int64_t entry_sp = ctx.sp;
    EXPECT_THROW(game_main(rd, &ctx), StopRun);
    std::vector<uint32_t> want_setup;
    for (uint32_t a = ml::kMatchSetup - 4; a < ml::kMatchSetup; ++a) want_setup.push_back(0x40 + (a & 0xF));
    want_setup.insert(want_setup.end(), {0, 0, 0, 0});
    EXPECT_EQ(setup_bytes, want_setup);
    EXPECT_TRUE(front_end_checked);
    EXPECT_TRUE(fight_checked);
    // The fight's sprite sets: set 2 with character 11, then set 1 with fighter 1's character.
    const auto sets = h->fakes.calls_to(callee::kSpriteSetLoad);
    ASSERT_GE(sets.size(), 2u);
    EXPECT_EQ(std::vector<int64_t>({sets[0].a0, sets[0].a1, sets[0].a2}), std::vector<int64_t>({2, 11, 0}));
    EXPECT_EQ(std::vector<int64_t>({sets[1].a0, sets[1].a1, sets[1].a2}), std::vector<int64_t>({1, 5, 0}));

    // Start-up, once, in its order and with its arguments.
    const auto calls = h->fakes.calls();
    const std::vector<uint32_t> startup = {callee::kMemClear,        callee::kMemClear,       callee::kMesgQueueCreate,
                                           callee::kSchedulerInit,   callee::kViBlack,        callee::kSchedulerAddClient,
                                           callee::kMainQueueSetup,  callee::kAudioInit,      callee::kSoundClassVolumeSet,
                                           callee::kOrthoMatrixInit, callee::kControllerSetup, callee::kViBlack,
                                           callee::kControllerInit};
    ASSERT_GE(calls.size(), startup.size());
    for (std::size_t i = 0; i < startup.size(); ++i) EXPECT_EQ(calls[i].vram, startup[i]) << i;
    // Its neighbours run on the stack below its 0x18-byte frame.
    EXPECT_EQ(calls[0].sp, entry_sp - 0x18);
    EXPECT_EQ(calls[0].a0, static_cast<int32_t>(0x8004A100u));
    EXPECT_EQ(calls[0].a1, 907808);
    EXPECT_EQ(calls[1].a0, static_cast<int32_t>(0x80128240u));
    EXPECT_EQ(calls[1].a1, 308096);
    EXPECT_EQ(calls[2].a0, static_cast<int32_t>(ml::kFrameQueue));
    EXPECT_EQ(calls[2].a1, static_cast<int32_t>(ml::kFrameQueueSlots));
    EXPECT_EQ(calls[2].a2, 8);
    EXPECT_EQ(calls[4].a0, 1);  // the screen blanked, before and after the controllers' set-up
    EXPECT_EQ(calls[11].a0, 1);
    EXPECT_EQ(calls[5].a0, static_cast<int32_t>(ml::kFrameQueueClient));
    EXPECT_EQ(calls[5].a1, static_cast<int32_t>(ml::kFrameQueue));
    EXPECT_EQ(calls[8].a1, 20000);
    EXPECT_EQ(rd32(rd, ml::kRecordDirectory), 0u);
    EXPECT_EQ(rd8(rd, 0x80127B1F), 0u);
    EXPECT_EQ(h->fakes.count(callee::kSchedulerAddClient), 1u);

    // Overlay loads: front end then fight, each read whole and inflated in place.
    const auto reads = h->fakes.calls_to(callee::kRomDmaReadBlocks);
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[0].a0, static_cast<int32_t>(kRomFrontEnd));
    EXPECT_EQ(reads[0].a1, static_cast<int32_t>(ml::kFrontEndStaging));
    EXPECT_EQ(reads[1].a0, static_cast<int32_t>(kRomFight));
    EXPECT_EQ(reads[1].a1, static_cast<int32_t>(ml::kStagingArea));
    const auto inflates = h->fakes.calls_to(callee::kInflate);
    ASSERT_GE(inflates.size(), 5u);
    EXPECT_EQ(inflates[0].a1, static_cast<int32_t>(callee::kFrontEndMain));
    EXPECT_EQ(inflates[0].a2, static_cast<int32_t>(ml::kStagingArea));
    EXPECT_EQ(inflates[1].a1, static_cast<int32_t>(callee::kFightInit));
    EXPECT_EQ(inflates[1].a2, static_cast<int32_t>(ml::kInflateWorkArea));
    EXPECT_EQ(read_bytes(rd, ml::kFighterData0, 3000), h->fighter_image(2));
    EXPECT_EQ(read_bytes(rd, ml::kFighterData1, 3000), h->fighter_image(5));
    EXPECT_EQ(read_bytes(rd, kAssetDestination + 0x1000 * 3, 2000), h->asset_image(3));

    // Frames: drawn ones in their fixed order, logic-only ones while two tasks are pending.
    const auto segments = split_at_reads(h->call_sequence());
    unsigned drawn = 0, logic_only = 0;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& s = segments[i];
        const auto core = without(s, {callee::kSinF, callee::kCosF, callee::kMusicChange, callee::kMusicPlay,
                                      callee::kSoundPlay, callee::kSoundStop, callee::kSoundEventPost});
        if (contains(s, callee::kMesgSend)) {
            std::vector<uint32_t> expected = kDrawnFrame;
            // The fighters' sprite frames are looked up on alternate drawn frames.
            if (drawn % 2 == 1) std::swap(expected[22], expected[23]);
            if (i - 1 >= 4) expected.erase(expected.begin() + 12, expected.begin() + 15);
            ++drawn;
            EXPECT_EQ(core, expected);
        } else if (contains(s, callee::kSceneFrameUpdate)) {
            ++logic_only;
            EXPECT_EQ(core, kLogicOnlyFrame);
        }
    }
    EXPECT_GE(drawn, 5u);
    EXPECT_GE(logic_only, 2u);
    // The first drawn frame starts the fight music: track 4 of the table.
    ASSERT_GE(segments.size(), 2u);
    const auto first = segments[1];
    const auto music = std::find(first.begin(), first.end(), callee::kMusicChange);
    ASSERT_NE(music, first.end());
    EXPECT_EQ(h->fakes.calls_to(callee::kMusicChange)[0].a0, 23);

    // Tasks: alternating parity, fields, headers, passes, closing commands.
    ASSERT_EQ(h->sent.size(), drawn);
    for (std::size_t i = 0; i < h->sent.size(); ++i) {
        SCOPED_TRACE(i);
        expect_task_fields(h->sent[i], i);
        expect_header(h->sent[i].list, static_cast<uint32_t>(i % 2));
        EXPECT_EQ(markers(h->sent[i].list), kDrawnMarkers);
    }

    // Pads to commands in the fight frames.
    ASSERT_GE(h->fight_frame_commands.size(), expected_commands.size());
    for (std::size_t i = 0; i < expected_commands.size(); ++i) {
        EXPECT_EQ(h->fight_frame_commands[i], expected_commands[i]) << i;
    }

    // The decided match: the end-of-match sound (0x110F: class 2, sound 367) and camera.
    const auto plays = h->fakes.calls_to(callee::kSoundPlay);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].a1, 367);
    EXPECT_EQ(plays[0].a2, static_cast<int32_t>(ml::kSoundHandleSlots + 8));
    EXPECT_EQ(rd32(rd, ml::kCameraMoveTimer), 123u);
    EXPECT_EQ(h->fakes.count(callee::kSinF), 1u);
    EXPECT_EQ(h->fakes.count(callee::kCosF), 1u);

    // START on pad 0 (control mode 1) ends the fight with code 1: the class-2 sound is
    // stopped, and nothing is sent after that frame.
    EXPECT_EQ(rd8(rd, ml::kFightExitCode), 1u);
    const auto stops = h->fakes.calls_to(callee::kSoundStop);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(static_cast<uint32_t>(stops[0].a0), 0x80500000u + (367u << 4));
    const auto seq = h->call_sequence();
    const auto post = std::find(seq.begin(), seq.end(), callee::kSoundEventPost);
    ASSERT_NE(post, seq.end());
    EXPECT_FALSE(contains(std::vector<uint32_t>(post, seq.end()), callee::kMesgSend));
    // The exit path collects the pending controller read and returns to the music change.
    EXPECT_EQ(rd32(rd, ml::kPendingTaskCount), 0u);
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq[seq.size() - 1], callee::kMusicChange);
    EXPECT_EQ(seq[seq.size() - 2], callee::kControllerRead);
}

// Calls at addresses the console code fixes are made from those addresses: the call-site
// entry each callee finds on top of its thread's chain.
TEST_F(MainLoopTest, CallsAtFixedAddressesPushThoseSites) {
    std::map<uint32_t, std::vector<uint32_t>> sites;
    for (uint32_t vram : {callee::kCameraProjectionSetup, callee::kTrackedPointToScene, callee::kCameraUpdate,
                          callee::kCameraMatricesBuild, callee::kSpriteObjectDraw}) {
        h->fakes.add(vram, [&sites, vram](uint8_t*, DedaraContext*) {
            const dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
            sites[vram].push_back(r.entries[r.depth - 1].call_site);
        });
    }
    end_fight_after(1);
    run_loop();
    using V = std::vector<uint32_t>;
    EXPECT_EQ(sites[callee::kCameraProjectionSetup], (V{0x8000FDC0u}));
    EXPECT_EQ(sites[callee::kTrackedPointToScene], (V{0x80010884u, 0x80010890u}));
    EXPECT_EQ(sites[callee::kCameraUpdate], (V{0x800108C0u}));
    EXPECT_EQ(sites[callee::kCameraMatricesBuild], (V{0x800108C8u}));
    EXPECT_EQ(sites[callee::kSpriteObjectDraw], (V{0x80010CA0u}));
}

TEST_F(MainLoopTest, FrameParityTogglesWithEverySentTask) {
    end_fight_after(5);
    std::vector<uint32_t> parity_in_frame;
    h->on_fight_frame = [&, prev = h->on_fight_frame](unsigned frame, uint8_t* rd) {
        parity_in_frame.push_back(rd8(rd, ml::kFrameParityByte));
        prev(frame, rd);
    };
    run_loop();
    EXPECT_EQ(parity_in_frame, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
    // The last frame (run state 0) is closed and filled but not sent: the parity stays.
    EXPECT_EQ(h->sent.size(), 4u);
    EXPECT_EQ(rd8(rdram_, ml::kFrameParityByte), 0u);
    EXPECT_EQ(rd32(rdram_, ml::kFrameTask + ml::kTaskDisplayList), 0x8006F0B0u);
    EXPECT_EQ(rd32(rdram_, ml::kCurrentTaskPointer), ml::kFrameTask);
}

// The shaded quads that the sprite objects draw are counted per frame: whatever the last
// frame's objects and the frame's first effect pass left in the count, the sprite objects
// start from 0.
TEST_F(MainLoopTest, EveryFramesSpriteObjectsStartTheQuadCountAtZero) {
    constexpr uint32_t kQuadCount = 0x80061BCCu;
    h->on_fight_frame = [](unsigned, uint8_t* rd) { wr8(rd, kQuadCount, 2); };
    end_fight_after(4);
    std::vector<uint32_t> seen;
    h->fakes.add(callee::kEffectListDraw, [](uint8_t* rd, DedaraContext* ctx) {
        wr8(rd, kQuadCount, 1);
        const uint32_t at = static_cast<uint32_t>(ctx->a0);
        ctx->v0 = static_cast<int32_t>(dedara::dl_put(rd, at, frame_dl_buffer(rd), kMarkerOp, callee::kEffectListDraw));
    });
    h->fakes.add(callee::kSpriteObjectDraw, [&seen](uint8_t* rd, DedaraContext* ctx) {
        seen.push_back(rd8(rd, kQuadCount));
        wr8(rd, kQuadCount, 3);  // three quads drawn: no more in this frame
        dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), frame_dl_buffer(rd), kMarkerOp, callee::kSpriteObjectDraw);
    });
    run_loop();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 0, 0, 0}));
}

// The end-sequence counter is the main loop's to clear: a frame that finds the fight run state
// at 2 sets it to 0, a frame at run state 1 leaves it as the fight step left it.
TEST_F(MainLoopTest, AFrameAtRunStateTwoClearsTheEndSequenceCounter) {
    constexpr uint32_t kCounter = 0x8004ABCCu;
    constexpr uint32_t kRunState = 0x8004A2D1u;
    std::vector<uint32_t> seen;  // the counter as each fight frame finds it
    h->on_fight_frame = [&seen](unsigned frame, uint8_t* rd) {
        seen.push_back(rd8(rd, kCounter));
        wr8(rd, kCounter, 0x30 + frame);
        wr8(rd, kRunState, frame == 1 || frame == 3 ? 2 : 1);
    };
    end_fight_after(6);
    run_loop();
    // Frames 2 and 4 follow a frame that left run state 2; the others find the last write.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x00, 0x30, 0x00, 0x32, 0x00, 0x34}));
}

// The degree cycle moves on once a frame that runs, drawn or logic-only, and wraps to 0
// from 359 or more; a pause or the Z toggle holds it in either kind of frame.
struct DegreeCase {
    const char* name;
    uint32_t value;
    uint8_t pause_state, z_toggle;
    bool logic_only;
    uint32_t next;
};

class DegreeCycleTest : public MainLoopTest, public ::testing::WithParamInterface<DegreeCase> {};

TEST_P(DegreeCycleTest, AdvancesOnceARunningFrame) {
    const DegreeCase& dc = GetParam();
    // Tasks that never finish: frames 0 and 1 are drawn, every later retrace a logic-only frame.
    h->task_delay = 1000;
    h->max_retraces = 8;
    const unsigned set_at = dc.logic_only ? 2 : 0;
    auto cycle = [](const uint8_t* rd) { return dedara::lhu(rd, static_cast<int32_t>(ml::kDegreeCycle)); };
    // The cycle as each fight frame finds it, and as each drawn frame finds it after its
    // fight step (a paused fight step does not run the fight frame).
    std::vector<uint32_t> at_fight_frame, at_drawn;
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        at_fight_frame.push_back(cycle(rd));
        if (frame != set_at) return;
        wr16(rd, ml::kDegreeCycle, dc.value);
        wr8(rd, ml::kPauseState, dc.pause_state);
        wr8(rd, ml::kMoveListFullView, dc.z_toggle);
    };
    h->fakes.add(callee::kMatrixPoolReset, [&](uint8_t* rd, DedaraContext*) { at_drawn.push_back(cycle(rd)); });
    EXPECT_THROW(run_loop(), StopRun);
    if (dc.logic_only) {
        ASSERT_EQ(at_drawn.size(), 2u);
        ASSERT_GT(at_fight_frame.size(), set_at + 1);
        EXPECT_EQ(at_fight_frame[set_at + 1], dc.next);
    } else {
        ASSERT_EQ(at_drawn.size(), 2u);
        EXPECT_EQ(at_drawn[0], dc.value);
        EXPECT_EQ(at_drawn[1], dc.next);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, DegreeCycleTest,
                         ::testing::Values(DegreeCase{"drawn_0", 0, 0, 0, false, 1},
                                           DegreeCase{"drawn_358", 358, 0, 0, false, 359},
                                           DegreeCase{"drawn_359", 359, 0, 0, false, 0},
                                           DegreeCase{"drawn_360", 360, 0, 0, false, 0},
                                           DegreeCase{"drawn_paused", 100, 1, 0, false, 100},
                                           DegreeCase{"drawn_z_toggle", 100, 0, 1, false, 100},
                                           DegreeCase{"logic_only_100", 100, 0, 0, true, 101},
                                           DegreeCase{"logic_only_358", 358, 0, 0, true, 359},
                                           DegreeCase{"logic_only_359", 359, 0, 0, true, 0},
                                           DegreeCase{"logic_only_z_toggle", 100, 0, 1, true, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each request's class and number at the class boundaries and at the sound-number limit:
// the class's sound is stopped, the entry keeps the number, and only numbers from 1 to
// 429 start a sound.
TEST_F(MainLoopTest, SoundRequestClassBoundariesAndTheNumberLimit) {
    const std::vector<std::vector<uint32_t>> frames = {{5, 2006, 4007}, {1999}, {2000}, {3999}, {4000},
                                                       {5999},          {6000}, {6429}, {6430}};
    std::vector<uint32_t> entries;  // entry 0 as the previous frame left it
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        if (frame >= 2 && frame <= frames.size()) entries.push_back(rd32(rd, ml::kSoundRequestQueue));
        if (frame < frames.size()) {
            for (std::size_t i = 0; i < frames[frame].size(); ++i) {
                wr32(rd, ml::kSoundRequestQueue + 4 * static_cast<uint32_t>(i), frames[frame][i]);
            }
            wr32(rd, ml::kSoundRequestCount, static_cast<uint32_t>(frames[frame].size()));
        }
    };
    end_fight_after(static_cast<unsigned>(frames.size()) + 1);
    run_loop();
    EXPECT_EQ(entries, (std::vector<uint32_t>{1999, 0, 1999, 0, 1999, 0, 429, 430}));
    auto object = [](uint32_t n) { return static_cast<int64_t>(static_cast<int32_t>(0x80500000u + (n << 4))); };
    std::vector<int64_t> stopped;
    for (const auto& c : h->fakes.calls_to(callee::kSoundStop)) stopped.push_back(c.a0);
    EXPECT_EQ(stopped, (std::vector<int64_t>{object(5), object(6), object(6), object(7), object(7), object(7),
                                             object(7), object(429)}));
    std::vector<std::pair<int64_t, int64_t>> played;
    for (const auto& c : h->fakes.calls_to(callee::kSoundPlay)) played.emplace_back(c.a1, c.a2);
    auto slot = [](uint32_t c) { return static_cast<int64_t>(static_cast<int32_t>(ml::kSoundHandleSlots + 4 * c)); };
    EXPECT_EQ(played, (std::vector<std::pair<int64_t, int64_t>>{{5, slot(0)}, {6, slot(1)}, {7, slot(2)}, {429, slot(2)}}));
}

// Fighter placement of a frame: each placed fighter gets its two depth scales and its
// projection; a fighter is skipped while the round end is marked and the finish names it,
// except in scene 11. The first scale's second result is divided by 16 toward zero.
TEST_F(MainLoopTest, FighterPlacementSkipsTheFinishedFighterOutsideSceneEleven) {
    struct Row {
        uint32_t round_end, finish, scene;
        bool placed[2];
    };
    const Row rows[] = {{0, 1, 3, {true, true}}, {1, 1, 3, {true, false}}, {0x100, 0, 3, {false, true}},
                        {1, 1, 11, {true, true}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.round_end << " " << r.finish << " " << r.scene);
        h->fakes.clear_calls();
        h->on_fight_frame = [&r](unsigned, uint8_t* rd) {
            wr16(rd, 0x801D87FCu, r.round_end);
            wr8(rd, 0x801D8801u, r.finish);
            wr8(rd, 0x8004AB78u, r.scene);
            wr8(rd, 0x8004A2FEu, 7);
            for (uint32_t p = 0; p < 2; ++p) wr32(rd, 0x8004A348u + 0x30 * p + 0x1C, 0x160);
        };
        std::vector<std::pair<uint32_t, uint32_t>> scales, expected_scales;  // (a3, stack word)
        h->fakes.add(callee::kDepthScale, [&scales](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t second = rd32(rd, static_cast<uint32_t>(ctx->sp) + 16);
            scales.emplace_back(static_cast<uint32_t>(ctx->a3), second);
            wr32(rd, second, static_cast<uint32_t>(-17));
        });
        end_fight_after(1);
        run_loop();
        EXPECT_EQ(rd8(rdram_, 0x8004A2FEu), 0u);
        std::vector<uint32_t> projections, expected_projections;
        for (const auto& c : h->fakes.calls_to(callee::kPointProject)) projections.push_back(static_cast<uint32_t>(c.a3));
        for (uint32_t p = 0; p < 2; ++p) {
            const uint32_t tracked = 0x8004A348u + 0x30 * p, object = 0x801D34C0u + 0x100 * p;
            if (r.placed[p]) {
                expected_scales.emplace_back(object + 0x68, tracked + 0x1C);
                expected_scales.emplace_back(object + 0x68, object + 0x6C);
                expected_projections.push_back(object + 0x70);
            }
            EXPECT_EQ(rd32(rdram_, tracked + 0x1C), r.placed[p] ? 0xFFFFFFFFu : 0x160u) << p;  // -17 / 16
        }
        // The camera's own projections come before the fighters' (the drawn frame's order).
        ASSERT_GE(projections.size(), expected_projections.size());
        projections.erase(projections.begin(), projections.end() - static_cast<std::ptrdiff_t>(expected_projections.size()));
        EXPECT_EQ(projections, expected_projections);
        ASSERT_GE(scales.size(), expected_scales.size());
        scales.erase(scales.begin(), scales.end() - static_cast<std::ptrdiff_t>(expected_scales.size()));
        EXPECT_EQ(scales, expected_scales);
    }
}

// The fighter sprites of a frame: the fighter whose turn it is has its frame looked up with
// its fade mark (0x60 and 0x90 read as 0), its own side or the other one by its handler,
// no side in scene 12, the grey flag from its signed type byte and its sprite-buffer words
// set; the frame bytes take the lookup's record and frame, and the turn passes on.
TEST_F(MainLoopTest, FighterSpriteLookupOfTheFighterWhoseTurnItIs) {
    struct Row {
        uint32_t turn, fade, handler_matches, type, scene;
        uint32_t s, side, grey;
    };
    const Row rows[] = {
        {0, 0x60, 1, 0x7F, 3, 0, 0, 0},    {1, 0x90, 0, 0x80, 3, 0, 0, 1},     {0, 0x5F, 0, 0x00, 3, 0x5F, 1, 0},
        {1, 0x91, 1, 0xFF, 12, 0x91, 1, 1}, {0, 0x61, 0, 0x01, 12, 0x61, 1, 0}, {1, 0x8F, 1, 0x00, 3, 0x8F, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "turn " << r.turn << " fade " << r.fade << " scene " << r.scene);
        h->fakes.clear_calls();
        bool in_frame = false;
        h->on_fight_frame = [&r, &in_frame](unsigned, uint8_t* rd) {
            in_frame = true;
            wr8(rd, 0x8004AB78u, r.scene);
            wr8(rd, 0x8004E994u, r.turn);
            for (uint32_t p = 0; p < 2; ++p) {
                const uint32_t object = 0x801D34C0u + 0x100 * p;
                wr8(rd, 0x8004E98Cu + p, 4 + p);
                wr8(rd, object + 0x00, r.handler_matches != 0 ? 5 + p : 9);
                wr8(rd, object + 0x94, r.fade);
                wr8(rd, object + 0x8C, r.type);
                wr8(rd, 0x8004E990u + p, 0xEE);
                wr8(rd, 0x8004E992u + p, 0xEE);
            }
            wr8(rd, 0x8004E98Au, 9);
        };
        struct Seen {
            int64_t a0, a1, a2, a3;
            uint32_t s, grey, kind, buffer0, buffer1;
        };
        std::vector<Seen> seen;  // the lookups of the fight frame
        // The fight step rewrites the tracked points' sprite fields; the scene's object
        // callback, called with each record just before its fighter's sprite, sets them here.
        h->fakes.add(kSceneObjectCallback, [](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t tracked = static_cast<uint32_t>(ctx->a0);
            const uint32_t p = (tracked - 0x8004A348u) / 0x30;
            wr16(rd, tracked + 0x22, 0x0123 + 0x100 * p);
            wr8(rd, tracked + 0x20, 0x45 + p);
        });
        h->fakes.add(callee::kSpriteTableLookup, [&seen, &in_frame](uint8_t* rd, DedaraContext* ctx) {
            if (!in_frame) return;
            seen.push_back({ctx->a0, ctx->a1, ctx->a2, ctx->a3, rd32(rd, static_cast<uint32_t>(ctx->sp) + 16),
                            rd8(rd, 0x8004E9A8u), rd8(rd, 0x8004E98Au), rd32(rd, 0x8004F1B8u), rd32(rd, 0x8004F1BCu)});
        });
        end_fight_after(1);
        run_loop();
        const uint32_t p = r.turn;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].a0, static_cast<int64_t>(p));
        EXPECT_EQ(seen[0].a1, static_cast<int64_t>(0x0123 + 0x100 * p));
        EXPECT_EQ(seen[0].a2, static_cast<int64_t>(0x45 + p));
        const uint32_t side = r.scene == 12 ? 0 : r.side;
        EXPECT_EQ(seen[0].a3, static_cast<int64_t>(side));
        EXPECT_EQ(seen[0].s, r.s);
        EXPECT_EQ(seen[0].grey, r.grey);
        EXPECT_EQ(seen[0].kind, 0u);
        EXPECT_EQ(seen[0].buffer0, 0x8004E9B8u + 1024 * p);
        EXPECT_EQ(seen[0].buffer1, 0x8004E9B8u + 1024 * p);
        EXPECT_EQ(rd8(rdram_, 0x8004E992u + p), 0x23u);
        EXPECT_EQ(rd8(rdram_, 0x8004E990u + p), 0x45u + p);
        EXPECT_EQ(rd8(rdram_, 0x8004E992u + (1 - p)), 0xEEu);
        EXPECT_EQ(rd8(rdram_, 0x8004E990u + (1 - p)), 0xEEu);
        EXPECT_EQ(rd8(rdram_, 0x8004E9A8u), 0u);
        EXPECT_EQ(rd32(rdram_, 0x8004F1B8u), 0u);
        EXPECT_EQ(rd32(rdram_, 0x8004F1BCu), 0u);
        EXPECT_EQ(rd8(rdram_, 0x8004E994u), 1 - p);
    }
}

// A flash level of 32 or more replaces the scene by the fill and skips the sprite and
// effect passes; the overlay image list follows them in scenes 2, 4, 6 and 9 only.
TEST_F(MainLoopTest, FlashLevelAndSceneChooseTheFramesPasses) {
    struct Row {
        uint32_t flash, scene;
        bool passes, overlay;
    };
    const Row rows[] = {{31, 3, true, false}, {32, 3, false, false}, {31, 2, true, true}, {31, 4, true, true},
                        {31, 6, true, true},  {31, 9, true, true},   {32, 9, false, false}, {31, 7, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "flash " << r.flash << " scene " << r.scene);
        h->fakes.clear_calls();
        h->on_fight_frame = [&r](unsigned, uint8_t* rd) {
            wr8(rd, 0x801D7E88u, r.flash);
            wr8(rd, 0x8004AB78u, r.scene);
        };
        end_fight_after(1);
        run_loop();
        const size_t pass = r.passes ? 1 : 0;
        EXPECT_EQ(h->fakes.count(callee::kDraw3dScene), pass);
        EXPECT_EQ(h->fakes.count(callee::kDrawTrackedSprites), pass);
        EXPECT_EQ(h->fakes.count(callee::kEffectListDraw), 2 * pass);
        EXPECT_EQ(h->fakes.count(callee::kSpriteObjectDraw), pass);
        EXPECT_EQ(h->fakes.count(callee::kParticleBurstsDraw), pass);
        EXPECT_EQ(h->fakes.count(callee::kDraw3dSceneLate), pass);
        EXPECT_EQ(h->fakes.count(callee::kDrawOverlayImageList), r.overlay ? 1u : 0u);
        EXPECT_EQ(h->fakes.count(callee::kDraw2dLayer), 1u);
    }
}

// Task replies count the Z-toggle counter up while the full view is on, and it stops at 4.
TEST_F(MainLoopTest, TaskRepliesCountTheZToggleCounterUpToFour) {
    h->on_fight_frame = [](unsigned, uint8_t* rd) { wr8(rd, ml::kMoveListFullView, 1); };
    end_fight_after(9);
    run_loop();
    EXPECT_GE(h->sent.size(), 6u);
    EXPECT_EQ(rd8(rdram_, ml::kZToggleCounter), 4u);
}

struct ProbeRecord {
    uint32_t site, value, s6, stored_before;
};
std::vector<ProbeRecord> g_probes;

TEST_F(MainLoopTest, EveryStoreOfTheListPointerIsShownToTheProbe) {
    g_probes.clear();
    bmk::translated::mainloop::set_dl_pointer_store_probe([](uint8_t* rd, DedaraContext* ctx, uint32_t site, uint32_t value) {
        g_probes.push_back({site, value, static_cast<uint32_t>(ctx->s6), rd32(rd, ml::kDisplayListPointer)});
    });
    end_fight_after(3);
    run_loop();
    // 2 x 4 header stores, the frame's start, then per frame at least one store per marker
    // pass that returns its pointer and the two closing commands.
    EXPECT_GE(g_probes.size(), 9u + 3u * 5u);
    for (const ProbeRecord& p : g_probes) {
        EXPECT_EQ(p.s6, ml::kDisplayListPointer);
        EXPECT_EQ(p.value % 8, 0u);
        EXPECT_GE(p.value, 0x8006F0B0u);
        EXPECT_LE(p.value, 0x8006F0B0u + 59200u);
        EXPECT_EQ(p.site % 4, 2u);  // never a real instruction address
    }
    // Each probe sees the value before it is stored: the next probe finds it in place,
    // unless a pass that advances the word itself ran in between.
    EXPECT_EQ(g_probes.back().value, rd32(rdram_, ml::kDisplayListPointer));
    EXPECT_EQ(g_probes[1].stored_before, ml::kDisplayListArea);
}

// The set-up leaves the list pointer behind the header of the parity the byte holds when
// the fight begins (a fight after an odd number of frames starts at parity 1), as the
// reset-warning event is set.
class SetUpParityTest : public MainLoopTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SetUpParityTest, PointsTheListBehindTheHeaderOfTheCurrentParity) {
    const uint32_t parity = GetParam();
    wr8(rdram_, ml::kFrameParityByte, parity);
    std::vector<std::array<uint32_t, 4>> at_event;
    h->fakes.add(callee::kSetEventMesg, [&](uint8_t* rd, DedaraContext* ctx) {
        at_event.push_back({static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
                            static_cast<uint32_t>(ctx->a2), rd32(rd, ml::kDisplayListPointer)});
    });
    end_fight_after(1);
    run_loop();
    ASSERT_EQ(at_event.size(), 1u);
    EXPECT_EQ(at_event[0],
              (std::array<uint32_t, 4>{14, 0x8004A168u, 0x8004A1E8u, (parity ? 0x80076450u : 0x8006F0B0u) + 3 * 8}));
}

INSTANTIATE_TEST_SUITE_P(Parities, SetUpParityTest, ::testing::Values(0u, 1u));

// Resetting the probes empties both slots: neither probe is called afterwards.
TEST_F(MainLoopTest, ResetProbesEmptiesBothSlots) {
    namespace mp = bmk::translated::mainloop;
    static int seen;
    seen = 0;
    mp::set_dl_pointer_store_probe([](uint8_t*, DedaraContext*, uint32_t, uint32_t) { seen += 1; });
    mp::set_controller_table_probe([](uint8_t*, DedaraContext*, uint32_t, uint32_t) { seen += 10; });
    DedaraContext ctx = fresh_context();
    mp::probe_dl_pointer_store(rdram_, &ctx, 2, 0);
    mp::probe_controller_table(rdram_, &ctx, 2, 0);
    EXPECT_EQ(seen, 11);
    mp::reset_probes();
    mp::probe_dl_pointer_store(rdram_, &ctx, 2, 0);
    mp::probe_controller_table(rdram_, &ctx, 2, 0);
    EXPECT_EQ(seen, 11);
}

// --- Sound requests and music ----------------------------------------------------------

TEST_F(MainLoopTest, SoundRequestsStartOneSoundPerClass) {
    const std::vector<std::vector<uint32_t>> frames = {{5, 2006, 4005}, {7}, {6005}, {2000}, {2430}, {}};
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        if (frame < frames.size()) {
            for (std::size_t i = 0; i < frames[frame].size(); ++i) {
                wr32(rd, ml::kSoundRequestQueue + 4 * static_cast<uint32_t>(i), frames[frame][i]);
            }
            wr32(rd, ml::kSoundRequestCount, static_cast<uint32_t>(frames[frame].size()));
        }
    };
    end_fight_after(6);
    run_loop();
    auto object = [](uint32_t n) { return static_cast<int64_t>(static_cast<int32_t>(0x80500000u + (n << 4))); };
    const auto plays = h->fakes.calls_to(callee::kSoundPlay);
    ASSERT_EQ(plays.size(), 5u);
    const uint32_t slots[5] = {0, 1, 2, 0, 2};
    const int64_t numbers[5] = {5, 6, 5, 7, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(plays[i].a1, numbers[i]) << i;
        EXPECT_EQ(plays[i].a2, static_cast<int32_t>(ml::kSoundHandleSlots + 4 * slots[i])) << i;
    }
    // {7} stops the class-0 sound, 6005 the class-2 one, 2000 (sound 0) and 2430 the
    // class-1 one (and start nothing); the exit stops nothing more (slot 3 is empty).
    const auto stops = h->fakes.calls_to(callee::kSoundStop);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].a0, object(5));
    EXPECT_EQ(stops[1].a0, object(5));
    EXPECT_EQ(stops[2].a0, object(6));
    EXPECT_EQ(stops[3].a0, object(6));
    EXPECT_EQ(rd32(rdram_, ml::kSoundRequestCount), 0u);
    // Entries keep the sound numbers they were turned into.
    EXPECT_EQ(rd32(rdram_, ml::kSoundRequestQueue), 430u);
}

// A drawn frame draws the overlay image list in scenes 2, 4, 6 and 9 only.
class OverlayPassTest : public MainLoopTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OverlayPassTest, OverlayImagesAreDrawnInScenes2469Only) {
    const uint32_t scene = GetParam();
    h->fakes.add(callee::kFrontEndMain, [scene](uint8_t* r, DedaraContext*) { wr8(r, ml::kSceneNumber, scene); });
    end_fight_after(2);
    run_loop();
    ASSERT_FALSE(h->sent.empty());
    const bool drawn = scene == 2 || scene == 4 || scene == 6 || scene == 9;
    for (const auto& task : h->sent) {
        const std::vector<uint32_t> m = markers(task.list);
        EXPECT_EQ(std::count(m.begin(), m.end(), callee::kDrawOverlayImageList), drawn ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, OverlayPassTest, ::testing::Range(1u, 11u));

struct MusicCase {
    const char* name;
    uint32_t scene;
    uint32_t request;
    uint8_t music_enabled;
    std::vector<int64_t> changes;  // every music_change after the first frame's
};

class MusicRequestTest : public MainLoopTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(MusicRequestTest, MusicFollowsRequestsAndTheWantedTrack) {
    const MusicCase& mc = GetParam();
    h->fakes.add(callee::kFrontEndMain, [&](uint8_t* r, DedaraContext*) {
        wr8(r, ml::kSceneNumber, mc.scene);
        wr8(r, ml::kFightMusicTrack, 4);
    });
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        if (frame == 0 && mc.music_enabled == 0) wr8(rd, ml::kMusicEnabled, 0);
        if (frame == 1) {
            wr32(rd, ml::kSoundRequestQueue, mc.request);
            wr32(rd, ml::kSoundRequestCount, 1);
        }
        if (frame == 2) wr8(rd, ml::kFightMusicTrack, 9);
    };
    end_fight_after(4);
    run_loop();
    std::vector<int64_t> changes;
    for (const auto& c : h->fakes.calls_to(callee::kMusicChange)) changes.push_back(c.a0);
    EXPECT_EQ(changes, mc.changes);
    EXPECT_EQ(h->fakes.count(callee::kMusicPlay), mc.changes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, MusicRequestTest,
    ::testing::Values(MusicCase{"sequence43_stays", 3, 0x742, 1, {23, 43, 9}},
                      MusicCase{"sequence46", 3, 0xF17, 1, {23, 46, 9}},
                      MusicCase{"sequence46_first_value", 3, 0x747, 1, {23, 46, 9}},
                      MusicCase{"scene12_replaces_at_once", 12, 0x742, 1, {41, 43, 41}},
                      MusicCase{"disabled", 3, 0x16E7, 0, {46}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Display-list overflow ---------------------------------------------------------------

struct OverflowCase {
    const char* name;
    int32_t fill;          // commands the 2D layer appends on a parity-1 frame (below 0: takes back)
    bool expect_overflow;
};

class OverflowTest : public MainLoopTest, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(OverflowTest, ListOfMoreThan3700CommandsIsSentEmpty) {
    const OverflowCase& oc = GetParam();
    const uint32_t beyond = 0x80076450u + 29600u;  // game RAM after buffer 1
    wr32(rdram_, beyond, 0xA5A5A5A5u);
    wr32(rdram_, beyond + 4, 0x5A5A5A5Au);
    h->fakes.add(callee::kDraw2dLayer, [&](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t word = static_cast<uint32_t>(ctx->a0);
        uint32_t p = rd32(rd, word);
        const int32_t n = rd8(rd, ml::kFrameParityByte) == 1 ? oc.fill : 1;
        for (int32_t i = 0; i < n; ++i, p += 8) {
            wr32(rd, p, kMarkerOp);
            wr32(rd, p + 4, static_cast<uint32_t>(i));
        }
        if (n < 0) p -= 8u * static_cast<uint32_t>(-n);
        wr32(rd, word, p);
    });
    h->fakes.add(callee::kFrontEndMain, [](uint8_t* r, DedaraContext*) {
        wr8(r, ml::kSceneNumber, 3);
        wr8(r, ml::kInfoBandFlag, 1);  // the band appends behind the layer
    });
    end_fight_after(3);
    run_loop();
    ASSERT_EQ(h->sent.size(), 2u);
    const SentTask& t = h->sent[1];
    // The band (5 commands) and the closing pair follow the 3 header commands, 7 markers
    // and the layer's fill.
    const int32_t total = 3 + 7 + oc.fill + 5 + 2;
    EXPECT_EQ(t.words[ml::kTaskDisplayListSize / 4], 8u * static_cast<uint32_t>(total));
    if (oc.expect_overflow) {
        ASSERT_EQ(t.list.size(), 5u);
        expect_header(t.list, 1);
        // Frame 3 (parity 0) finds its own header intact.
        EXPECT_EQ(rd32(rdram_, 0x8006F0B0u), 0xBC000006u);
    } else {
        EXPECT_EQ(t.list.size(), static_cast<size_t>(total));
        expect_header(t.list, 1);
    }
    EXPECT_EQ(rd32(rdram_, beyond), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(rdram_, beyond + 4), 0x5A5A5A5Au);
}

INSTANTIATE_TEST_SUITE_P(Limits, OverflowTest,
                         ::testing::Values(OverflowCase{"exactly_3700", 3700 - 17, false},
                                           OverflowCase{"one_more", 3700 - 16, true},
                                           OverflowCase{"closing_pair_past_the_end", 3700 - 15, true},
                                           OverflowCase{"band_at_the_limit", 3700 - 12, true},
                                           // The list closed one command below its buffer's start.
                                           OverflowCase{"pointer_below_the_buffer", -18, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pass that writes far past the end of its buffer through the bounded append: nothing
// lands outside the frame's buffer (the other parity's buffer and the RAM behind stay as
// they were), every later pass still runs, and the frame goes out as its header, a full
// synchronisation and an end.
class PassOverflowTest : public MainLoopTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PassOverflowTest, OverlongPassIsHeldToItsBufferAndTheFrameDropped) {
    const uint32_t parity = GetParam();
    constexpr uint32_t kBuffer0 = 0x8006F0B0u, kBuffer1 = 0x80076450u;
    constexpr uint32_t kBehind = kBuffer1 + 29600u;  // game RAM after the second buffer
    constexpr uint32_t kBehindBytes = 0x2000u;
    constexpr uint32_t kCommands = 4000u;  // 300 more than a buffer holds
    for (uint32_t a = kBehind; a < kBehind + kBehindBytes; a += 4) wr32(rdram_, a, 0xA5A5A5A5u);
    const uint32_t own = parity == 0 ? kBuffer0 : kBuffer1;
    const uint32_t other = parity == 0 ? kBuffer1 : kBuffer0;
    std::vector<uint8_t> other_before, behind_before;
    unsigned drawn = 0;
    h->fakes.add(callee::kDraw3dScene, [&](uint8_t* rd, DedaraContext* ctx) {
        if (drawn++ != parity) return;
        other_before = read_bytes(rd, other, 29600u);
        behind_before = read_bytes(rd, kBehind, kBehindBytes);
        const dedara::DlBuffer buf{own, own + 29600u};
        for (uint32_t i = 0; i < kCommands; ++i) dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), buf, 0xDE000000u, i);
    });
    std::vector<uint8_t> other_after, behind_after;
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        if (frame != parity + 1) return;  // the frame after the overlong one, before its passes
        other_after = read_bytes(rd, other, 29600u);
        behind_after = read_bytes(rd, kBehind, kBehindBytes);
    };
    end_fight_after(3);
    run_loop();

    ASSERT_FALSE(other_before.empty());
    EXPECT_EQ(other_after, other_before);
    EXPECT_EQ(behind_after, behind_before);
    // The buffer's last command is the pass's: what followed it was not written.
    EXPECT_EQ(rd32(rdram_, own + 29600u - 8), 0xDE000000u);

    // Every later pass ran in that frame.
    const auto frames = split_at_reads(h->call_sequence());
    ASSERT_GE(frames.size(), parity + 2);
    const auto& frame = frames[parity + 1];
    const auto scene = std::find(frame.begin(), frame.end(), callee::kDraw3dScene);
    ASSERT_NE(scene, frame.end());
    const std::vector<uint32_t> after(scene + 1, frame.end());
    for (uint32_t pass : {callee::kDrawTrackedSprites, callee::kEffectListDraw, callee::kSpriteObjectDraw,
                          callee::kParticleBurstsDraw, callee::kDraw3dSceneLate, callee::kDraw2dLayer}) {
        EXPECT_TRUE(contains(after, pass)) << std::hex << pass;
    }

    // The frame is dropped: its task carries only the header and the closing pair.
    ASSERT_GE(h->sent.size(), parity + 1);
    const SentTask& t = h->sent[parity];
    EXPECT_EQ(t.words[ml::kTaskDisplayList / 4], own);
    EXPECT_GT(t.words[ml::kTaskDisplayListSize / 4], 29600u);
    ASSERT_EQ(t.list.size(), 5u);
    expect_header(t.list, parity);
    EXPECT_EQ(t.list[3].w0, 0xE9000000u);
    EXPECT_EQ(t.list[4].w0, 0xB8000000u);
}

INSTANTIATE_TEST_SUITE_P(Parities, PassOverflowTest, ::testing::Values(0u, 1u),
                         [](const auto& info) { return "parity" + std::to_string(info.param); });

// --- The reset warning -----------------------------------------------------------------------

TEST_F(MainLoopTest, ResetWarningParksTheThreadBlockedOnItsQueue) {
    h->on_fight_frame = [&](unsigned frame, uint8_t*) {
        if (frame == 1) h->queue.push_back(ml::kResetMessage);
    };
    h->max_retraces = 40;
    EXPECT_THROW(run_loop(), StopRun);
    EXPECT_EQ(rd8(rdram_, ml::kResetPending), 1u);
    EXPECT_EQ(h->fight_frames, 2u);
    // From the reset message on, the thread only waits on its frame queue, blocking.
    const auto calls = h->fakes.calls();
    const auto sent_last = std::find_if(calls.rbegin(), calls.rend(),
                                        [](const testkit::RecordedCall& c) { return c.vram != callee::kMesgRecv; });
    ASSERT_NE(sent_last, calls.rend());
    const std::size_t tail = static_cast<std::size_t>(std::distance(calls.rbegin(), sent_last));
    EXPECT_GE(tail, 30u);
    for (std::size_t i = calls.size() - tail; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].a0, static_cast<int32_t>(ml::kFrameQueue));
        EXPECT_EQ(calls[i].a2, 1);
        EXPECT_EQ(calls[i].depth, calls.back().depth);
    }
    EXPECT_GE(calls.back().depth, 1u);
    EXPECT_LE(calls.back().depth, 256u);
}

// --- Resuming a saved call chain ---------------------------------------------------------------

TEST_F(MainLoopTest, ResumesASavedChainInsideTheFightStep) {
    end_fight_after(8);
    // At the fourth fight step's controller read, keep the thread's call chain, its
    // registers and RAM, and stop the run there.
    DedaraContext saved{};
    std::vector<dedara::CallSiteEntry> chain;
    std::vector<uint8_t> ram;
    unsigned reads = 0;
    h->fakes.add(callee::kControllerRead, [&](uint8_t* rd, DedaraContext* ctx) {
        if (dedara::resume_in_progress.load() != 0) dedara::resume_in_progress.store(0);
        for (uint32_t p = 0; p < 4; ++p) wr32(rd, ml::kPadPointerTable + 4 * p, ml::kPadTable + 6 * p);
        wr8(rd, ml::kPresentPads, 3);
        ctx->v0 = static_cast<int32_t>(ml::kPadPointerTable);
        if (++reads == 5 && chain.empty()) {
            const auto& r = dedara::game_thread_locals.resume;
            chain.assign(r.entries, r.entries + r.depth);
            saved = *ctx;
            ram = read_bytes(rd, 0x80000000u, 0x800000);
            throw StopRun();
        }
    });
    EXPECT_THROW(run_loop(), StopRun);
    ASSERT_EQ(chain.size(), 2u);  // the loop's call of the fight step, the step's controller read
    EXPECT_EQ(h->fight_frames, 3u);

    // Restore RAM and re-enter the loop with the chain, as a loaded state does.
    dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(0x80000000u), ram.data(), static_cast<uint32_t>(ram.size()));
    auto& r = dedara::game_thread_locals.resume;
    r.depth = 0;
    r.cursor = 0;
    r.armed = 0;
    r.count = static_cast<uint32_t>(chain.size());
    std::copy(chain.begin(), chain.end(), r.entries);
    dedara::resume_in_progress.store(1);
    DedaraContext ctx = saved;
    game_main_loop(rdram_, &ctx);
    EXPECT_EQ(dedara::resume_in_progress.load(), 0u);
    EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    EXPECT_EQ(r.depth, 0u);
    EXPECT_EQ(h->fight_frames, 8u);
    // The frames after the resume carry on the parity sequence.
    for (std::size_t i = 0; i < h->sent.size(); ++i) expect_task_fields(h->sent[i], i);
    EXPECT_EQ(h->sent.size(), 7u);
}

// --- Pause steps while both buffers are busy ---------------------------------------------------

struct PauseCase {
    const char* name;
    uint8_t state;
    uint32_t expected_delay;
    uint32_t drawn_delay;  // after the drawn frame's overlay step, as its panel is drawn
    uint32_t lead = 0;     // leading glyph entries the fight has put in the list
};

class PauseStepTest : public MainLoopTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseStepTest, DelayStepsOnRetracesWithTwoTasksPending) {
    const PauseCase& pc = GetParam();
    h->task_delay = 1000;  // tasks never finish: after two frames every retrace is a pause step
    h->max_retraces = 30;
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        if (frame == 0) {
            wr8(rd, ml::kPauseState, pc.state);
            wr8(rd, ml::kPauseDelay, 32);
        }
    };
    std::vector<uint32_t> at_panel;
    h->fakes.add(callee::kDraw2dPanel, [&](uint8_t* rd, DedaraContext* ctx) {
        at_panel.push_back(rd8(rd, ml::kPauseDelay));
        dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), frame_dl_buffer(rd), kMarkerOp, callee::kDraw2dPanel);
    });
    EXPECT_THROW(run_loop(), StopRun);
    EXPECT_EQ(h->sent.size(), 2u);
    EXPECT_EQ(h->fight_frames, 1u);
    EXPECT_EQ(rd8(rdram_, ml::kPauseDelay), pc.expected_delay);
    ASSERT_FALSE(at_panel.empty());
    EXPECT_EQ(at_panel[0], pc.drawn_delay);
}

// The menu's texts go into the glyph list from the first free entry (at most 15), one
// entry past them is cut, and after the panel the list is cut back at the first of them.
TEST_P(PauseStepTest, OverlayTextsGoBehindTheFightsGlyphs) {
    const PauseCase& pc = GetParam();
    h->task_delay = 1000;
    h->max_retraces = 30;
    constexpr uint32_t kEntries = 32;
    const uint32_t k = std::min(pc.lead, 15u);
    // Every field of every entry distinct and non-zero, but the first field of entry `lead`.
    std::vector<uint8_t> laid;
    for (uint32_t e = 0; e < kEntries; ++e) {
        for (uint32_t f = 0; f < 4; ++f) {
            const uint32_t v = e == pc.lead && f == 0 ? 0 : 0x1100 + 0x10 * e + f;
            laid.push_back(static_cast<uint8_t>(v >> 8));
            laid.push_back(static_cast<uint8_t>(v));
        }
    }
    h->on_fight_frame = [&](unsigned frame, uint8_t* rd) {
        if (frame != 0) return;
        wr8(rd, ml::kPauseState, pc.state);
        wr8(rd, ml::kPauseDelay, 32);
        const char* text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (uint32_t i = 0; i < 20; ++i) wr8(rd, ml::kPauseTextFirst + i, static_cast<uint8_t>(text[i]));
        dedara::rdram_write_bytes(rd, static_cast<int32_t>(ml::kGlyphList), laid.data(), 8 * kEntries);
    };
    std::vector<std::vector<uint8_t>> at_panel, want_at_panel;
    h->fakes.add(callee::kDraw2dPanel, [&](uint8_t* rd, DedaraContext* ctx) {
        // The model: the list as laid (or as the previous frame left it), with the entries
        // the overlay writes for the delay it has reached.
        at_panel.push_back(read_bytes(rd, ml::kGlyphList, 8 * kEntries));
        std::vector<uint8_t> want = want_at_panel.empty() ? laid : want_at_panel.back();
        const int32_t d = static_cast<int32_t>(rd8(rd, ml::kPauseDelay));
        auto put = [&](uint32_t e, uint32_t c, int32_t v, uint32_t x, uint32_t y) {
            const uint32_t f[4] = {c, static_cast<uint32_t>(v) & 0xFFFF, x, y};
            for (uint32_t i = 0; i < 4; ++i) {
                want[8 * e + 2 * i] = static_cast<uint8_t>(f[i] >> 8);
                want[8 * e + 2 * i + 1] = static_cast<uint8_t>(f[i]);
            }
        };
        const uint32_t first = 'A', second = 'I', third = 'M', fourth = 'Q';
        if (pc.state <= 2) {
            for (uint32_t j = 0; j < 5; ++j) put(k + j, first + j, (491520 - 4096 * d) / 130, 0x4180 + 0x700 * j, 0x5A00);
            for (uint32_t j = 0; j < 4; ++j) put(k + 5 + j, second + j, (4096 * d + 245760) / 130, 0x4500 + 0x700 * j, 0x7300);
        } else {
            for (uint32_t j = 0; j < 4; ++j) put(k + j, second + j, 4096, 0x4500 + 0x700 * j, 0x5A00);
            for (uint32_t j = 0; j < 2; ++j) put(k + 4 + j, third + j, (491520 - 4096 * d) / 160, 0x3C00 + 0x700 * j, 0x7400);
            for (uint32_t j = 0; j < 3; ++j) put(k + 6 + j, fourth + j, (4096 * d + 245760) / 160, 0x5500 + 0x700 * j, 0x7300);
        }
        want[8 * (k + 9)] = want[8 * (k + 9) + 1] = 0;
        want_at_panel.push_back(want);
        dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), frame_dl_buffer(rd), kMarkerOp, callee::kDraw2dPanel);
    });
    EXPECT_THROW(run_loop(), StopRun);
    ASSERT_FALSE(at_panel.empty());
    for (std::size_t i = 0; i < at_panel.size(); ++i) EXPECT_EQ(at_panel[i], want_at_panel[i]) << "panel " << i;
    std::vector<uint8_t> after = want_at_panel.back();
    after[8 * k] = after[8 * k + 1] = 0;
    EXPECT_EQ(read_bytes(rdram_, ml::kGlyphList, 8 * kEntries), after);
}

INSTANTIATE_TEST_SUITE_P(States, PauseStepTest,
                         ::testing::Values(PauseCase{"first_item_falls", 1, 0, 28}, PauseCase{"second_item_climbs", 2, 60, 36},
                                           PauseCase{"confirmation_falls", 3, 0, 28},
                                           PauseCase{"confirmation_climbs", 4, 60, 36},
                                           PauseCase{"first_page_after_3", 1, 0, 28, 3},
                                           PauseCase{"first_page_after_14", 2, 60, 36, 14},
                                           PauseCase{"confirmation_after_15", 3, 0, 28, 15},
                                           PauseCase{"confirmation_after_20", 4, 60, 36, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Fight set-up from the front end's choices ------------------------------------------------

TEST_F(MainLoopTest, SettingsListLengthsAreHeldToElevenCharacters) {
    for (uint32_t k = 0; k < 22; ++k) wr8(rdram_, ml::kCharacterLists + k, 0x40 + k);
    wr8(rdram_, ml::kCharacterListSizes + 0, 200);
    wr8(rdram_, ml::kCharacterListSizes + 1, 0);
    h->on_fight_frame = [](unsigned, uint8_t*) { throw StopRun(); };
    EXPECT_THROW(run_loop(), StopRun);
    EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 1), 11u);
    for (uint32_t k = 0; k < 11; ++k) EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 2 + k), 0x40 + k);
    EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 13), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 16 + 1), 0u);
    EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 16 + 2), 0u);
}

TEST_F(MainLoopTest, TheSecondPlayersListIsCopiedAfterTheFirst) {
    for (uint32_t k = 0; k < 22; ++k) wr8(rdram_, ml::kCharacterLists + k, 0x40 + k);
    wr8(rdram_, ml::kCharacterListSizes + 0, 1);
    wr8(rdram_, ml::kCharacterListSizes + 1, 3);
    for (uint32_t k = 0; k < 16; ++k) wr8(rdram_, ml::kPlayerLists + 16 + k, 0x77);
    h->on_fight_frame = [](unsigned, uint8_t*) { throw StopRun(); };
    EXPECT_THROW(run_loop(), StopRun);
    EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 1), 1u);
    EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 2), 0x40u);
    // Player 2's list: its first byte cleared, its length, its three characters (from its
    // own eleven-byte row), and the bytes past them as they were.
    const std::vector<uint32_t> want = {0, 3, 0x4B, 0x4C, 0x4D, 0x77};
    for (uint32_t k = 0; k < want.size(); ++k) EXPECT_EQ(rd8(rdram_, ml::kPlayerLists + 16 + k), want[k]) << k;
}

struct SetupCase {
    const char* name;
    uint32_t special_kind;
    uint32_t control_mode;
    uint32_t music_choice;
    uint32_t expected_scene;
    uint32_t expected_first;  // characters loaded for the two fighters
    uint32_t expected_second;
    bool music_expected;
};

class FightSetupTest : public MainLoopTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(FightSetupTest, SceneAndFightersFollowTheChoice) {
    const SetupCase& sc = GetParam();
    std::vector<uint8_t> setup_around, setup_at_lookup;  // match_setup and 4 bytes either side
    h->fakes.add(callee::kFrontEndMain, [&](uint8_t* r, DedaraContext*) {
        wr8(r, ml::kMatchSetup + 0, 2);
        wr8(r, ml::kMatchSetup + 1, 5);
        wr8(r, ml::kMatchSetup + 2, 4);
        wr8(r, ml::kMatchSetup + 3, 9);
        wr8(r, ml::kSceneNumber, 3);
        wr8(r, ml::kControlMode, sc.control_mode);
        wr8(r, ml::kFightMusicTrack, 4);
        wr32(r, ml::kSpecialMatchKind, sc.special_kind);
        wr8(r, ml::kLadderPosition, sc.music_choice);
        setup_around = read_bytes(r, ml::kMatchSetup - 4, 12);
        for (uint32_t q = 0; q < 2; ++q) wr8(r, 0x801D3360u + 256 * q, 0x40 + q);
    });
    // What each sprite lookup is handed: its five arguments and the words and bytes that
    // choose where the frame and its row spans go.
    struct Lookup {
        uint32_t a0, a1, a2, a3, arg4, cursor, word1, kind, frame_bytes;
        bool operator==(const Lookup&) const = default;
    };
    std::vector<Lookup> lookups;
    h->fakes.add(callee::kSpriteTableLookup, [&lookups, &setup_at_lookup](uint8_t* r, DedaraContext* c) {
        if (lookups.empty()) {
            setup_at_lookup = read_bytes(r, ml::kMatchSetup - 4, 12);
            for (uint32_t q = 0; q < 2; ++q) setup_at_lookup.push_back(static_cast<uint8_t>(rd8(r, 0x801D3360u + 256 * q)));
        }
        lookups.push_back({static_cast<uint32_t>(c->a0), static_cast<uint32_t>(c->a1), static_cast<uint32_t>(c->a2),
                           static_cast<uint32_t>(c->a3), rd32(r, static_cast<uint32_t>(c->sp) + 0x10),
                           rd32(r, ml::kSpanCursor), rd32(r, ml::kSpriteBufferWord1), rd8(r, ml::kSpriteKind),
                           rd32(r, ml::kSpriteFrameBytes)});
    });
    end_fight_after(1);
    run_loop();
    // The fight's first frames: player 0's image into slot 0 with its spans in the first
    // table, player 1's into slot 1 with the second (mirrored outside scene 12), then the
    // shared frame with no spans kept.
    ASSERT_GE(lookups.size(), 3u);
    const uint32_t mirrored = sc.expected_scene == 12 ? 0 : 1;
    EXPECT_EQ(lookups[0], (Lookup{0, 0, 1, 0, 0, 0x8004E9B8u, 0, 0, lookups[0].frame_bytes}));
    EXPECT_EQ(lookups[1], (Lookup{1, 0, 1, mirrored, 0, 0x8004EDB8u, 0, 0, lookups[0].frame_bytes}));
    EXPECT_EQ(lookups[2], (Lookup{17, 72, 19, 2, 0, 0, 0, 4, 0x01010000u}));
    EXPECT_EQ(rd8(rdram_, ml::kSceneNumber), sc.expected_scene);
    // In scene 12 the fighters (and with control mode 1 the palette choices) are copied
    // across and the second palette choice cleared; no byte around them changes.
    std::vector<uint8_t> want_setup = setup_around;
    if (sc.expected_scene == 12 && sc.control_mode == 1) {
        want_setup[4 + 0] = want_setup[4 + 1];
        want_setup[4 + 2] = want_setup[4 + 3];
    } else if (sc.expected_scene == 12) {
        want_setup[4 + 1] = want_setup[4 + 0];
    }
    if (sc.expected_scene == 12) want_setup[4 + 3] = 0;  // cleared after the scene's palettes are read
    // Each fighter whose palette choice is 9 has its fight byte set.
    for (uint32_t q = 0; q < 2; ++q) want_setup.push_back(want_setup[4 + 2 + q] == 9 ? 1 : 0x40 + q);
    EXPECT_EQ(setup_at_lookup, want_setup);
    const auto reads = h->fakes.calls_to(callee::kRomDmaReadBlocks);
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[2].a0, static_cast<int32_t>(kRomFighterBase + 0x1000 * sc.expected_first));
    EXPECT_EQ(reads[3].a0, static_cast<int32_t>(kRomFighterBase + 0x1000 * sc.expected_second));
    EXPECT_EQ(h->fakes.count(callee::kMusicChange) == 1, sc.music_expected);
    EXPECT_EQ(rd32(rdram_, ml::kCameraPosition), dedara::lwu(rdram_, static_cast<int32_t>(ml::kCameraPoseTable +
                                                                                   20 * sc.expected_scene)));
    if (sc.control_mode == 3) {
        EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(ml::kDemoTimer)), 1200u - 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, FightSetupTest,
    ::testing::Values(SetupCase{"plain", 0, 1, 0, 3, 2, 5, true},
                      SetupCase{"kind1_scene11_no_music", 1, 3, 0, 11, 2, 5, false},
                      SetupCase{"kind2_scene12_mode1_takes_fighter1", 2, 1, 0, 12, 5, 5, true},
                      SetupCase{"kind2_scene12_mode2_takes_fighter0", 2, 2, 0, 12, 2, 2, true},
                      SetupCase{"kind2_in_demo_keeps_scene", 2, 3, 0, 3, 2, 5, true},
                      SetupCase{"music_choice_10_clears_kind", 1, 1, 10, 3, 2, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mainloop_test
