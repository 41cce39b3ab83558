// A planted fight run end to end through the main loop: the front end hands over a match,
// the main loop loads and sets up the fight (the fight's own set-up plants the busy fight's
// tables and fighters), then runs 600 drawn frames on the scheduler's retraces with the
// fight-mode step, the whole fight frame and the frame's drawing passes real. Scripted pads
// make the fighters walk, jump, dash, guard and start a command move; each frame's list
// holds both fighters' images and the arena's model. The main loop's call chain, registers
// and RAM kept at its wait between frames 300 and 301 and put back after frame 600 replay
// frames 301-600 with the same fight RAM and display lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "dedara/registry.h"
#include "harness.h"
#include "testkit/big_stack.h"
#include "testkit/busy_fight.h"
#include "testkit/fight_run.h"
#include "testkit/fight_run_checks.h"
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
namespace run = testkit::fight_run;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kFrames = 600;
constexpr uint32_t kSaveAfter = 300;
// The fight's working area: what a replay must reproduce.
constexpr uint32_t kAreaStart = fr::kPlayerExt;
constexpr uint32_t kAreaBytes = fr::kFightRamAreaBytes;

const uint32_t kRealPasses[] = {callee::kDraw3dScene,      callee::kDrawTrackedSprites, callee::kEffectListDraw,
                                callee::kSpriteObjectDraw, callee::kParticleBurstsDraw, callee::kDraw3dSceneLate,
                                callee::kDraw2dLayer,      callee::kSegmentEntryInit};
void scene_hook(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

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
        dedara::register_function_address(run::kSceneHook, &scene_hook);
        run::install_placement(h->fakes);
        install_fight_setup();
        install_pads();
        run::plant_images(rdram_);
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

    // The arena's set-up names its model list and draw hook; the fight's set-up plants the
    // busy fight and what the drawing passes read of it.
    void install_fight_setup() {
        h->fakes.add(kSceneSetup, [](uint8_t* rd, DedaraContext*) { run::arena_setup(rd); });
        h->fakes.add(callee::kFightInit, [this](uint8_t* rd, DedaraContext*) {
            ++fight_setups;
            run::plant_busy_fight(rd);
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
            h->set_pad(0, run::buttons_for(bf::scripted_p1_commands(f)));
            h->set_pad(1, run::buttons_for(bf::scripted_p2_commands(f)));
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

    // Runs the main loop from its entry until the read for frame `stop`.
    void run_from_entry(uint32_t stop) {
        stop_at = stop;
        testkit::run_on_big_stack([&] {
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
        testkit::run_on_big_stack([&] {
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

    // The fight as scripted: a walk both ways, a jump that lands, a dash, a guard and both
    // players' command move.
    testkit::fight_run::expect_scripted_fight(first_run);

    // Every frame's list: both fighters' images and the arena's model.
    uint32_t missing = 0;
    for (std::size_t i = 0; i < h->sent.size(); ++i) {
        const auto& list = h->sent[i].list;
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.back().w0, 0xB8000000u);
        const bool arena = calls(list, run::kArenaModel);
        bool fighter[2] = {false, false};
        for (const auto& c : list) {
            if (c.opcode() != 0xFD) continue;
            for (uint32_t p = 0; p < 2; ++p)
                fighter[p] |= (c.w1 & 0x1FFFFFFFu) >= (run::kFighterImage[p] & 0x1FFFFFFFu) &&
                              (c.w1 & 0x1FFFFFFFu) < (run::kFighterImage[p] & 0x1FFFFFFFu) + 0x6000u;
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
