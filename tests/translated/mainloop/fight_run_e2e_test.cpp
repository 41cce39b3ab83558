// A planted fight run end to end through the main loop: the front end hands over a match,
// the main loop loads and sets up the fight (the fight's own set-up plants the busy fight's
// tables and fighters), then runs 600 drawn frames on the scheduler's retraces with the
// fight-mode step, the whole fight frame and the frame's drawing passes real. Scripted pads
// make the fighters walk, jump, dash, guard and start a command move; each frame's list
// holds both fighters' images and the arena's model. The main loop's call chain, registers
// and RAM kept at its wait between frames 300 and 301 and put back after frame 600 replay
// frames 301-600 with the same fight RAM and display lists.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "dedara/registry.h"
#include "harness.h"
#include "testkit/busy_fight.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"
#include "translated/mainloop/main_loop.h"
#include "translated/sections.h"
#include "translated/sprites/sprites_ram.h"

namespace mainloop_test {
namespace {

namespace bf = testkit::busy_fight;
namespace dr = bmk::translated::drawing_ram;
namespace fr = bmk::translated::fight_ram;
namespace sr = bmk::translated::sprites_ram;
namespace ft = bmk::translated;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kFrames = 600;
constexpr uint32_t kSaveAfter = 300;
// The fight's working area: what a replay must reproduce.
constexpr uint32_t kAreaStart = fr::kPlayerExt;
constexpr uint32_t kAreaBytes = fr::kFightRamAreaBytes;

constexpr uint32_t kSceneHook = 0x80402000u;
constexpr uint32_t kArenaModel = 0x80340000u;  // the arena's model list
constexpr uint32_t kFighterImage[2] = {0x80300000u, 0x80308000u};
constexpr uint32_t kImages = 0x80310000u;  // the 2D layer's images
constexpr uint32_t kDigitImage = 0x8031F000u;

// Runs `fn` on a thread with a stack deep enough for the fight's call cascades.
void on_big_stack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 16u << 20);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    const int rc = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(rc, 0);
    pthread_join(thread, nullptr);
}

const uint32_t kRealPasses[] = {callee::kDraw3dScene,      callee::kDrawTrackedSprites, callee::kEffectListDraw,
                                callee::kSpriteObjectDraw, callee::kParticleBurstsDraw, callee::kDraw3dSceneLate,
                                callee::kDraw2dLayer,      callee::kSegmentEntryInit};
void scene_hook(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

// The pad buttons that make the scripted commands: A and B through the button masks, the
// directions as the pad's own.
uint16_t buttons_for(uint32_t commands) {
    uint16_t b = 0;
    if (commands & bf::kButtonA) b |= 0x8000;
    if (commands & bf::kButtonB) b |= 0x4000;
    if (commands & bf::kUp) b |= ml::kButtonUp;
    if (commands & bf::kDown) b |= ml::kButtonDown;
    if (commands & bf::kBack) b |= ml::kButtonLeft;
    if (commands & bf::kForward) b |= ml::kButtonRight;
    return b;
}

struct FrameRecord {
    uint32_t p1_state = 0, p2_state = 0, p1_guard = 0;
    int32_t p1_x = 0, p1_height = 0;
    std::vector<uint8_t> area;  // the fight's working area after the frame
};

class MainLoopFightRunTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        ft::hooks::reset_hook_services();
        ft::hooks::reset_game_hooks_for_tests();
        // The code sections with the fight overlay loaded, and every resident routine by
        // address; the harness's fakes stand in for the neighbours, and the fight frame and
        // the frame's passes are put back.
        dedara::register_code_sections(ft::section_table(), ft::overlay_section_table());
        dedara::reset_code_sections();
        const auto& fight = ft::kSectionSpans[ft::kSectionFight];
        dedara::overlay_load(fight.rom, fight.ram, fight.size);
        for (const auto& f : dedara::registered_functions())
            if (f.section == ft::kSectionResident) dedara::register_function_address(f.vram, f.func);
        h = std::make_unique<Harness>(rdram_);
        h->plant_cartridge();
        h->plant_resident_tables();
        h->max_retraces = 100000;
        for (uint32_t vram : kRealPasses) put_back(ft::kSectionResident, vram);
        put_back(ft::kSectionFight, callee::kFightFrame);
        dedara::register_function_address(kSceneHook, &scene_hook);
        install_placement();
        install_fight_setup();
        install_pads();
        plant_images();
        wr32(rdram_, ml::kDisplayListAreaPointer, ml::kDisplayListArea);
    }
    void TearDown() override {
        h.reset();
        ft::hooks::reset_game_hooks_for_tests();
        RdramTest::TearDown();
    }

    void put_back(uint32_t section, uint32_t vram) {
        dedara::Func* real = routine_at(section, vram);
        ASSERT_NE(real, nullptr) << std::hex << vram;
        dedara::set_call_override(vram, real);
        dedara::register_function_address(vram, real);
    }

    // A scene point carries the fight position at one pixel per 2048 units (a fighter's
    // tracked point too), the screen position is the scene point around the screen's
    // centre, nearness grows with depth.
    void install_placement() {
        h->fakes.add(callee::kTrackedPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t record = static_cast<uint32_t>(ctx->a0);
            dedara::swc1(rd, static_cast<int32_t>(record + 0x0C), static_cast<float>(rd32s(rd, record) >> 11));
            dedara::swc1(rd, static_cast<int32_t>(record + 0x10), static_cast<float>(rd32s(rd, record + 4) >> 11));
            dedara::swc1(rd, static_cast<int32_t>(record + 0x18), static_cast<float>(rd32s(rd, record + 4) >> 11));
        });
        h->fakes.add(callee::kPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::swc1(rd, ctx->a3, static_cast<float>(static_cast<int32_t>(ctx->a0) >> 11));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 16), static_cast<float>(static_cast<int32_t>(ctx->a2) >> 11));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 20), static_cast<float>(static_cast<int32_t>(ctx->a1) >> 11));
        });
        h->fakes.add(callee::kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
            const float z = std::bit_cast<float>(static_cast<uint32_t>(ctx->a2));
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(4096 + 40 * dedara::trunc_w_s(z)));
        });
        h->fakes.add(callee::kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
            const int32_t x = 160 + dedara::trunc_w_s(dedara::fpr_s(ctx, 12));
            const int32_t y = 200 - dedara::trunc_w_s(dedara::fpr_s(ctx, 14));
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(x) << 16);
            dedara::sw(rd, dedara::lw(rd, ctx->sp + 16), static_cast<uint32_t>(y) << 16);
        });
    }

    // The arena's set-up names its model list and draw hook; the fight's set-up plants the
    // busy fight and what the drawing passes read of it.
    void install_fight_setup() {
        h->fakes.add(kSceneSetup, [](uint8_t* rd, DedaraContext*) {
            wr32(rd, ml::kSceneDrawCallback, kSceneDrawCallback);
            wr32(rd, ml::kSceneObjectCallback, kSceneObjectCallback);
            wr32(rd, ml::kScenePerFrameCallback, kScenePerFrameCallback);
            wr32(rd, dr::kSceneModelList, kArenaModel);
            wr32(rd, dr::kSceneDrawHook, kSceneHook);
            wr32(rd, kArenaModel, 0xE7000000u);
            wr32(rd, kArenaModel + 4, 0);
            wr32(rd, kArenaModel + 8, 0xB8000000u);
            wr32(rd, kArenaModel + 12, 0);
        });
        h->fakes.add(callee::kFightInit, [this](uint8_t* rd, DedaraContext*) {
            ++fight_setups;
            bf::plant(rd, false);
            plant_fixed_list_ends(rd);
            for (uint32_t slot = 0; slot < 2; ++slot) {
                for (uint32_t row = 0; row < 256; ++row) wr32(rd, sr::kSpanTable + 1024 * slot + 4 * row, 2u << 16 | 45u);
                wr8(rd, fr::kPlayerExt + 256 * slot + 5, 100);
            }
            for (uint32_t d = 0; d < 10; ++d) wr32(rd, dr::kDigitImageTable + 4 * d, kDigitImage);
            wr32(rd, kDigitImage, 8);
            wr32(rd, kDigitImage + 4, 12);
            // A and B through the first two button masks of both players.
            for (uint32_t p = 0; p < 2; ++p) {
                wr16(rd, ml::kPlayerButtonMasks + 12 * p, 0x8000);
                wr16(rd, ml::kPlayerButtonMasks + 12 * p + 2, 0x4000);
            }
        });
    }

    // Each fight step's controller read sets both pads for its frame; reading for the frame
    // after the last ends the run.
    void install_pads() {
        h->fakes.add(callee::kControllerRead, [this](uint8_t* rd, DedaraContext* ctx) {
            if (dedara::resume_in_progress.load() != 0) dedara::resume_in_progress.store(0);
            for (uint32_t p = 0; p < 4; ++p) wr32(rd, ml::kPadPointerTable + 4 * p, ml::kPadTable + 6 * p);
            wr8(rd, ml::kPresentPads, 0x3);
            ctx->v0 = static_cast<int32_t>(ml::kPadPointerTable);
            if (fight_setups == 0) return;  // the set-up's read
            const uint32_t f = next_frame++;
            if (f > 0) after_frame(rd, f - 1);
            if (f == kSaveAfter && chain.empty()) {
                const auto& r = dedara::game_thread_locals.resume;
                chain.assign(r.entries, r.entries + r.depth);
                saved_ctx = *ctx;
                saved_ram.resize(0x800000);
                dedara::rdram_read_bytes(rd, static_cast<int32_t>(0x80000000u), saved_ram.data(), 0x800000);
                sent_at_save = h->sent.size();
            }
            if (f == stop_at) throw StopRun();
            h->set_pad(0, buttons_for(bf::scripted_p1_commands(f)));
            h->set_pad(1, buttons_for(bf::scripted_p2_commands(f)));
        });
    }

    void after_frame(const uint8_t* rd, uint32_t f) {
        FrameRecord rec;
        rec.p1_state = rd8(rd, fr::kPlayerExt + 128);
        rec.p2_state = rd8(rd, fr::kPlayerExt + fr::kPlayerExtStride + 128);
        rec.p1_guard = rd8(rd, fr::kFightObject + 136);
        rec.p1_x = rd32s(rd, fr::kFightObject + 4);
        rec.p1_height = rd32s(rd, fr::kFightObject + 152);
        rec.area.resize(kAreaBytes);
        dedara::rdram_read_bytes(rd, static_cast<int32_t>(kAreaStart), rec.area.data(), kAreaBytes);
        records->resize(std::max<std::size_t>(records->size(), f + 1));
        (*records)[f] = std::move(rec);
    }

    void plant_image(uint32_t slot, uint32_t plane, int32_t ox, int32_t oy, uint32_t w, uint32_t hgt, uint32_t kind) {
        const uint32_t e = sr::kSegmentEntry + 28 * slot;
        wr32(rdram_, e, plane);
        wr32(rdram_, e + 4, plane + 0x4000);
        wr16(rdram_, e + 8, static_cast<uint32_t>(ox));
        wr16(rdram_, e + 10, static_cast<uint32_t>(oy));
        wr16(rdram_, e + 12, w);
        wr16(rdram_, e + 14, hgt);
        wr16(rdram_, e + 16, w);
        wr16(rdram_, e + 18, hgt);
        wr16(rdram_, e + 24, kind);
        for (uint32_t a = plane; a < plane + 0x6000; a += 4) wr32(rdram_, a, 0x8421F0F0u ^ a);
    }
    void plant_images() {
        plant_image(0, kFighterImage[0], 24, 0, 48, 64, 0);
        plant_image(1, kFighterImage[1], 24, 0, 48, 64, 0);
        plant_image(4, kImages, 0, 0, 128, 16, 0);
        plant_image(5, kImages + 0x2000, 0, 0, 128, 16, 0);
        plant_image(28, kImages + 0x4000, 8, 8, 16, 16, 0);
        plant_image(10, kImages + 0x6000, 4, 4, 8, 8, 7);
        plant_image(8, kImages + 0x8000, 16, 8, 32, 16, 7);
        plant_image(9, kImages + 0xA000, 16, 8, 32, 16, 7);
    }

    // Runs the main loop from its entry until the read for frame `stop`.
    void run_from_entry(uint32_t stop) {
        stop_at = stop;
        on_big_stack([&] {
            DedaraContext ctx = fresh_context();
            try {
                bmk::translated::game_main_loop(rdram_, &ctx);
            } catch (const StopRun&) {
            }
        });
    }
    // Puts back the RAM, registers and call chain kept at frame 300 and re-enters the loop.
    void resume_saved(uint32_t stop) {
        stop_at = stop;
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(0x80000000u), saved_ram.data(),
                                  static_cast<uint32_t>(saved_ram.size()));
        next_frame = kSaveAfter;
        on_big_stack([&] {
            auto& r = dedara::game_thread_locals.resume;
            r.depth = 0;
            r.cursor = 0;
            r.armed = 0;
            r.count = static_cast<uint32_t>(chain.size());
            std::copy(chain.begin(), chain.end(), r.entries);
            dedara::resume_in_progress.store(1);
            DedaraContext ctx = saved_ctx;
            try {
                bmk::translated::game_main_loop(rdram_, &ctx);
            } catch (const StopRun&) {
            }
        });
    }

    std::unique_ptr<Harness> h;
    unsigned fight_setups = 0;
    uint32_t next_frame = 0;
    uint32_t stop_at = 0;
    std::vector<FrameRecord> first_run, replay;
    std::vector<FrameRecord>* records = &first_run;
    std::vector<dedara::CallSiteEntry> chain;
    DedaraContext saved_ctx{};
    std::vector<uint8_t> saved_ram;
    std::size_t sent_at_save = 0;
};

bool calls(const std::vector<testkit::DlCommand>& list, uint32_t target) {
    return std::any_of(list.begin(), list.end(),
                       [&](const testkit::DlCommand& c) { return c.w0 == 0x06000000u && c.w1 == target; });
}

TEST_F(MainLoopFightRunTest, SixHundredFramesThroughTheMainLoopAndAReplayFromFrame300) {
    run_from_entry(kFrames);
    ASSERT_EQ(fight_setups, 1u);
    ASSERT_EQ(first_run.size(), kFrames);
    ASSERT_EQ(h->sent.size(), kFrames) << "one drawn frame per fight frame";
    ASSERT_EQ(chain.size(), 2u);  // the loop's call of the fight step, the step's controller read

    // Walking forward moves player 1 towards player 2, walking back away.
    const auto& r = first_run;
    EXPECT_GT(r[59].p1_x, r[19].p1_x);
    EXPECT_LT(r[79].p1_x, r[59].p1_x);
    bool airborne = false;
    for (uint32_t f = 80; f < 120; ++f) airborne |= r[f].p1_height > 0;
    EXPECT_TRUE(airborne) << "jump";
    EXPECT_EQ(r[119].p1_height, 0) << "landed";
    std::set<uint32_t> p1_states, p2_states;
    for (const auto& rec : r) {
        p1_states.insert(rec.p1_state);
        p2_states.insert(rec.p2_state);
    }
    EXPECT_TRUE(p1_states.count(bf::kJumpStates)) << "jump";
    EXPECT_TRUE(p1_states.count(bf::kDashForward)) << "dash";
    EXPECT_TRUE(p1_states.count(bf::kMoveState)) << "command move";
    EXPECT_TRUE(p2_states.count(bf::kMoveState));
    bool guarded = false;
    for (uint32_t f = 174; f < 200; ++f) guarded |= r[f].p1_guard == bf::kGuardAnims;
    EXPECT_TRUE(guarded) << "guard";

    // Every frame's list: both fighters' images and the arena's model.
    uint32_t missing = 0;
    for (std::size_t i = 0; i < h->sent.size(); ++i) {
        const auto& list = h->sent[i].list;
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().w0, 0xB8000000u);
        const bool arena = calls(list, kArenaModel);
        bool fighter[2] = {false, false};
        for (const auto& c : list) {
            if (c.opcode() != 0xFD) continue;
            for (uint32_t p = 0; p < 2; ++p)
                fighter[p] |= (c.w1 & 0x1FFFFFFFu) >= (kFighterImage[p] & 0x1FFFFFFFu) &&
                              (c.w1 & 0x1FFFFFFFu) < (kFighterImage[p] & 0x1FFFFFFFu) + 0x6000u;
        }
        if (!arena || !fighter[0] || !fighter[1]) {
            if (++missing <= 3)
                ADD_FAILURE() << "frame " << i << " arena " << arena << " fighters " << fighter[0] << fighter[1] << "\n"
                              << testkit::format_display_list(list);
        }
    }
    EXPECT_EQ(missing, 0u);

    // The state kept at frame 300, put back after frame 600, replays frames 301-600.
    ASSERT_EQ(sent_at_save, kSaveAfter);
    const std::vector<SentTask> first_sent(h->sent.begin() + kSaveAfter, h->sent.end());
    h->sent.resize(sent_at_save);
    records = &replay;
    replay.resize(kSaveAfter);
    resume_saved(kFrames);
    ASSERT_EQ(replay.size(), kFrames);
    ASSERT_EQ(h->sent.size(), kFrames);
    uint32_t ram_differs = 0, list_differs = 0;
    for (uint32_t f = kSaveAfter; f < kFrames; ++f) {
        if (replay[f].area != first_run[f].area) ++ram_differs;
        const auto& a = h->sent[f];
        const auto& b = first_sent[f - kSaveAfter];
        bool same = a.list.size() == b.list.size() && std::equal(a.words, a.words + 24, b.words);
        for (std::size_t k = 0; same && k < a.list.size(); ++k)
            same = a.list[k].w0 == b.list[k].w0 && a.list[k].w1 == b.list[k].w1 && a.list[k].address == b.list[k].address;
        if (!same) ++list_differs;
    }
    EXPECT_EQ(ram_differs, 0u);
    EXPECT_EQ(list_differs, 0u);
}

}  // namespace
}  // namespace mainloop_test
