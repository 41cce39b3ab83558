// The game side of a front-end frame, as the screen runner does it for a drawn frame: the
// frame's opening and view, the screen's drawing with its elements, and the screen's logic for
// both controllers. Screens: the selection (game type 0, both carousels, both side panels) and
// the options page of the menu pages (the title's elements have their own benchmark). The sound
// player's entries are stand-ins; the frame's hand-over to the scheduler is left out. The
// budget is 2 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dedara/calls.h"
#include "dedara/kit.h"
#include "dedara/registry.h"
#include "dedara/sections.h"
#include "testkit/front_end_data.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/frame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/results.h"
#include "translated/frontend/screens.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/settings_block.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace {

namespace t = bmk::translated;
namespace fe = bmk::translated::frontend;
namespace ml = bmk::translated::mainloop;

constexpr uint32_t kStack = 0x803F0000u;
constexpr uint32_t kPointerWord = 0x807F0000u;
constexpr uint32_t kPlanted = 0x807A0000u;

constexpr uint32_t kCarouselItemP1 = 0x801B6600u, kCarouselItemP2 = 0x801B6D7Cu;
constexpr uint32_t kSidePanelLeft = 0x801B7DFCu, kSidePanelRight = 0x801B944Cu;
constexpr uint32_t kCarouselItemList = 0x801F2E00u;

void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }
uint32_t r32(const uint8_t* r, uint32_t a) { return dedara::lwu(r, static_cast<int32_t>(a)); }

void nothing(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

DedaraContext fresh_context() {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(kStack);
    return ctx;
}

// RDRAM with the front end's fixed data, a frame state as a visit prepares it, the
// selection's elements and the sound player's stand-ins; made once.
uint8_t* ram() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        static testkit::FrontEndData data(r);
        for (uint32_t a : {ml::callee::kSoundPlay, ml::callee::kSoundStop, ml::callee::kMusicPlay,
                           ml::callee::kMusicChange, ml::callee::kMusicSetVolume, 0x8002F57Cu}) {
            dedara::set_call_override(a, nothing);
        }
        for (uint32_t list : {fe::kFeFrameSetupList, fe::kFeViewportList, kCarouselItemList}) {
            w32(r, list, 0xE7000000u);
            w32(r, list + 4, 0);
            w32(r, list + 8, 0xB8000000u);
            w32(r, list + 12, 0);
        }
        for (uint32_t m = 0; m < 11; ++m) {
            w16(r, fe::kCharacterRecord + fe::kCharacterRecordSize * m + 0x10, 200 + m);
            w32(r, fe::kCharacterRecord + fe::kCharacterRecordSize * m + 0x0C, kPlanted + 64 * m);
        }
        DedaraContext ctx = fresh_context();
        ctx.a0 = static_cast<int32_t>(fe::kFeFrameState);
        ctx.a1 = 640;
        ctx.a2 = 480;
        ctx.a3 = 9;
        t::fe_frame_state_init(r, &ctx);
        return r;
    }();
    return rdram;
}

void plant_selection_elements(uint8_t* r) {
    testkit::FrontEndData data(r);
    uint32_t i = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        for (uint32_t k = 0; k < 11; ++k) w32(r, data.slot(i++, side == 0 ? kCarouselItemP1 : kCarouselItemP2, 0, 0x20) + 12, k);
    }
    data.slot(i++, kSidePanelLeft, 0, 0x20);
    data.slot(i++, kSidePanelRight, 0, 0x20);
}

// One drawn frame and both controllers' logic, with no buttons held.
void frame(uint8_t* r, DedaraContext& ctx, dedara::Func* draw, dedara::Func* logic) {
    w32(r, kPointerWord, fe::kDisplayListArea);
    w32(r, fe::kFeFrameCounter, r32(r, fe::kFeFrameCounter) + 1);
    ctx.a0 = static_cast<int32_t>(kPointerWord);
    ctx.a1 = static_cast<int32_t>(fe::kFeFrameState);
    t::fe_frame_setup(r, &ctx);
    ctx.a0 = static_cast<int32_t>(kPointerWord);
    ctx.a1 = static_cast<int32_t>(fe::kFeFrameState);
    t::fe_view_setup(r, &ctx);
    ctx.a0 = static_cast<int32_t>(kPointerWord);
    ctx.a1 = static_cast<int32_t>(fe::kFeFrameState);
    draw(r, &ctx);
    for (uint32_t c = 0; c < 2; ++c) {
        ctx.a0 = c;
        ctx.a2 = 0;
        ctx.a3 = 0;
        w32(r, static_cast<uint32_t>(ctx.sp) + 0x10, fe::kFeFrameState);
        logic(r, &ctx);
    }
}

void run(benchmark::State& state, dedara::Func* draw, dedara::Func* logic) {
    uint8_t* r = ram();
    DedaraContext ctx = fresh_context();
    for (int k = 0; k < 60; ++k) frame(r, ctx, draw, logic);  // past the slides
    for (auto _ : state) frame(r, ctx, draw, logic);
}

void BM_FrontEndSelectionFrame(benchmark::State& state) {
    uint8_t* r = ram();
    plant_selection_elements(r);
    DedaraContext ctx = fresh_context();
    ctx.a0 = 0;
    ctx.a1 = 0;
    ctx.a2 = 0;
    t::menu_select_setup(r, &ctx);
    run(state, t::fe_mode5_draw, t::selection_screen_logic);
}
BENCHMARK(BM_FrontEndSelectionFrame)->Unit(benchmark::kMicrosecond);

// The options page of the menu pages: eight rows (three options, a tier header, the page's three
// actions and a fourth option) whose records hold a label and value texts, the options' values
// in the settings block as a reset leaves them.
void plant_options_page(uint8_t* r) {
    namespace st = bmk::translated::settings;
    namespace mp = bmk::translated::menu_pages;
    constexpr uint32_t kKinds[8] = {4, 5, 3, 255, 0, 0, 2, 0};
    constexpr uint32_t kSetup[6] = {6, 1, 3, 7, 2, 0};
    constexpr uint32_t kText = 0x41424300u;  // "ABC"
    const uint32_t list = kPlanted + 0x1000, records = list + 0x40, text = records + 0x400;
    w32(r, text, kText);
    for (uint32_t i = 0; i < st::kSettingValueCount; ++i) {
        w8(r, st::kSettingValueCounts + i, i < 8 ? kKinds[i] : 0);
        w8(r, st::kSettingValues + i, i == 1 ? 2 : 0);
    }
    for (uint32_t e = 0; e < 2; ++e) {
        for (uint32_t j = 0; j < 6; ++j) w8(r, st::kSetupEntryTable + 6 * e + j, kSetup[j]);
    }
    for (uint32_t row = 0; row < 8; ++row) {
        const uint32_t record = row == 0 ? st::kOption0ItemRecord : records + 0x40 * row;
        w32(r, list + 4 * row, record);
        for (uint32_t k = 0; k < 9; ++k) w32(r, record + 4 * k, text);
    }
    w8(r, 0x80292340u, 8);  // the page's item count
    w32(r, mp::kPageItemLists, list);
    w32(r, st::kPageKindLists, st::kSettingValueCounts);
    w32(r, st::kPageValueLists, st::kSettingValues);
    w32(r, mp::kPageRowStarts, 0x43480000u);  // 200.0
    w32(r, 0x80292618u, 0x43160000u);         // the values' x, 150.0
    w32(r, 0x80292630u, text);                // the title
    w32(r, 0x80295458u, 0x3F4CCCCDu);         // label scale 0.8
    w32(r, 0x80295490u, 0x3F4CCCCDu);         // centred rows' scale 0.8
}

void BM_FrontEndMenuPagesFrame(benchmark::State& state) {
    uint8_t* r = ram();
    if (dedara::registered_function_name(t::kSectionFrontEnd, fe::kMenuPagesDraw) == nullptr ||
        dedara::registered_function_name(t::kSectionFrontEnd, fe::kMenuPagesLogic) == nullptr) {
        state.SkipWithError("the menu pages' drawing and logic are not built");
        return;
    }
    testkit::FrontEndData data(r);
    plant_options_page(r);
    DedaraContext ctx = fresh_context();
    ctx.a0 = 0;
    dedara::get_function(fe::kMenuPageEnter)(r, &ctx);
    run(state, dedara::get_function(fe::kMenuPagesDraw), dedara::get_function(fe::kMenuPagesLogic));
}
BENCHMARK(BM_FrontEndMenuPagesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
