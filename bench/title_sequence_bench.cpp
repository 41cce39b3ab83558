// One title-screen frame of every element routine, each at an age in the middle of its
// animation (the spin, colour fade, rising particles, swing, both slides, the title with its
// image and geometry table, the caption and the game-type wheel), with the real matrix, text,
// image and particle routines beneath; and one frame of the lens and shine rows.
#include <benchmark/benchmark.h>

#include "dedara/kit.h"
#include "dedara/sections.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/title.h"
#include "translated/sections.h"

namespace {

namespace fe = bmk::translated::frontend;
namespace t = bmk::translated;

constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kMatrices = 0x802C9DF0u;
constexpr uint32_t kSlot = 0x801D2964u;

void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }
void wf(uint8_t* r, uint32_t a, float v) { dedara::swc1(r, static_cast<int32_t>(a), v); }
void wd(uint8_t* r, uint32_t a, double v) { dedara::sdc1(r, static_cast<int32_t>(a), v); }

uint8_t* ram() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        // The code sections, so that routines reached by address resolve.
        dedara::register_code_sections(t::section_table(), t::overlay_section_table());
        dedara::reset_code_sections();
        for (uint32_t section : {t::kSectionBoot, t::kSectionResident, t::kSectionFrontEnd}) {
            const auto& span = t::kSectionSpans[section];
            dedara::overlay_load(span.rom, span.ram, span.size);
        }
        w32(r, fe::kFeFrameState, 0);
        wf(r, 0x802927DCu, 140.0f);
        wf(r, 0x802927E0u, 300.0f);
        wf(r, 0x802927E8u, 220.0f);
        wf(r, 0x802927F0u, 330.0f);
        for (uint32_t a : {0x802927F4u, 0x802927FCu, 0x80292888u, 0x80292890u, 0x802928A0u}) wd(r, a, 0.5);
        for (uint32_t a : {0x80292808u, 0x80292810u, 0x80292830u, 0x80292838u, 0x80292848u, 0x80292860u, 0x80292870u,
                           0x802928B8u, 0x802928C0u, 0x80293718u}) {
            wd(r, a, 0.02);
        }
        for (uint32_t a : {0x80292818u, 0x80292840u}) wd(r, a, 1.25);
        for (uint32_t a : {0x80292820u, 0x80292850u, 0x80292858u, 0x80292898u}) wf(r, a, 0.8f);
        wf(r, 0x80293710u, 160.0f);
        dedara::sb(r, static_cast<int32_t>(0x801D2F48u), 0x82);  // the slide's sounds have played
        dedara::sb(r, static_cast<int32_t>(fe::kFeFlameOn), 1);
        w32(r, fe::kFeFillRed, 1);
        w32(r, fe::kFePadCount, 1);
        w32(r, 0x801D2FA8u, 40);
        // The wheel's eight strings.
        for (uint32_t k = 0; k < 8; ++k) {
            w32(r, 0x801D2F20u + 4 * k, 0x80292900u + 16 * k);
            const char* name = "GAME TYPE";
            for (uint32_t i = 0; i < 10; ++i) dedara::sb(r, static_cast<int32_t>(0x80292900u + 16 * k + i), name[i]);
        }
        // Glyphs for the capitals and the blank.
        for (uint32_t c = 'A'; c <= 'Z'; ++c) {
            w32(r, fe::kTextGlyphTable + 8 * (c - 32), 0x80320000u + 0x100 * c);
            wf(r, fe::kTextGlyphTable + 8 * (c - 32) + 4, 1.5f);
        }
        w32(r, 0x802C84D0u, 2);  // both turn sounds played
        w32(r, 0x802D36C0u, fe::kStagingBuffer);
        w32(r, 0x802D3674u, 0x43200000u);  // share total 160.0
        // The geometry tables' entries all inside their windows.
        for (uint32_t i = 0; i < 34; ++i) dedara::sh(r, static_cast<int32_t>(0x80290D68u + 12 * i + 8), 360);
        dedara::sb(r, static_cast<int32_t>(0x801D3008u), 8);  // the lens has passed the row
        return r;
    }();
    return rdram;
}

void element(uint8_t* r, DedaraContext& ctx, void (*fn)(uint8_t*, DedaraContext*), uint32_t age, uint32_t& matrix) {
    ctx.sp = static_cast<int32_t>(kStack);
    ctx.a0 = static_cast<int32_t>(kPointerWord);
    ctx.a1 = static_cast<int32_t>(kSlot);
    ctx.a2 = static_cast<int32_t>(kMatrices + 64 * matrix);
    ctx.a3 = static_cast<int32_t>(age);
    fn(r, &ctx);
    matrix += static_cast<uint32_t>(ctx.v0);
}

void BM_TitleFrameAllElements(benchmark::State& state) {
    uint8_t* r = ram();
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    for (auto _ : state) {
        w32(r, kPointerWord, fe::kDisplayListArea);
        uint32_t matrix = 0;
        element(r, ctx, t::fe_spin_shatter_element, 100, matrix);
        element(r, ctx, t::fe_colour_fade_element, 100, matrix);
        element(r, ctx, t::fe_rise_particles_element, 50, matrix);
        element(r, ctx, t::fe_reflect_swing_element, 200, matrix);
        element(r, ctx, t::fe_reflect_slide_a_element, 100, matrix);
        element(r, ctx, t::fe_reflect_slide_b_element, 100, matrix);
        element(r, ctx, t::fe_reflect_title_element, 100, matrix);
        element(r, ctx, t::fe_text_fade_element, 100, matrix);
        element(r, ctx, t::fe_game_type_wheel_element, 100, matrix);
        // The particles' ring stays below full.
        w32(r, 0x802D3678u, 0);
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(BM_TitleFrameAllElements)->Unit(benchmark::kMicrosecond);

void BM_LensAndShineRowsFrame(benchmark::State& state) {
    uint8_t* r = ram();
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    void (*const rows[16])(uint8_t*, DedaraContext*) = {
        t::lens_element_0,  t::lens_element_1,  t::lens_element_2,  t::lens_element_3,  t::lens_element_4,
        t::lens_element_5,  t::lens_element_6,  t::lens_element_7,  t::shine_element_0, t::shine_element_1,
        t::shine_element_2, t::shine_element_3, t::shine_element_4, t::shine_element_5, t::shine_element_6,
        t::shine_element_7};
    for (auto _ : state) {
        w32(r, kPointerWord, fe::kDisplayListArea);
        w32(r, 0x801D3018u, 10);  // the row clock mid-sweep
        dedara::sb(r, static_cast<int32_t>(0x801D300Cu), 0);
        uint32_t matrix = 0;
        for (auto fn : rows) element(r, ctx, fn, 0, matrix);
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(BM_LensAndShineRowsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
