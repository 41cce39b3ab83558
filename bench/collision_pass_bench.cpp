// One collision pass on a busy frame: 32 live attack entries (fighter 0's attacks and its
// projectile's), fighter 1's own outline, and the 17 contacts that fill the hit list, taken
// down every road of the hit processing (chosen, linked and no reaction, guarded, launch
// and knock-out) and through the whole aftermath. The reaction starts, the effect
// allocation and the sound players are returning stand-ins. The fight's work area is put
// back before each pass (a 28 KB copy, timed with the pass). The counters report the
// reactions started, the hits that reached the aftermath, and the deepest call chain and
// host stack seen by a stand-in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dedara/resume.h"
#include "testkit/rdram_fixture.h"
#include "translated/fight/collision.h"
#include "translated/fight/fight_ram.h"
#include "translated/sections.h"

namespace {

using namespace bmk::translated;
namespace fr = bmk::translated::fight_ram;
namespace cr = bmk::translated::collision_ram;

constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kShapes = 0x80200000u;
constexpr uint32_t kFilterRows = 0x80210000u;
constexpr uint32_t kProperties = 0x80230000u;  // 0x400 bytes per character
constexpr uint32_t kGuardScripts = 0x80240000u;
constexpr uint32_t kGuardScript = 0x80240100u;
constexpr uint32_t kClassStrings = 0x80241000u;
constexpr uint32_t kWorkFirst = 0x801D32C0u, kWorkEnd = 0x801DA0C0u;
constexpr uint32_t kFighter = 1u;
constexpr uint32_t kProjectileCharacter = 6u;

void b(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void h(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void w(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
uint32_t slot(uint32_t n) { return fr::kFightObject + fr::kFightObjectStride * n; }
uint32_t prop(uint32_t character, uint32_t index) { return kProperties + 0x400 * character + 40 * index; }

uint32_t g_contacts = 0;
uint32_t g_depth = 0;
uintptr_t g_stack_top = 0;
uintptr_t g_stack_used = 0;

void note_depth() {
    const uint8_t here = 0;
    g_depth = std::max(g_depth, dedara::game_thread_locals.resume.depth);
    g_stack_used = std::max<uintptr_t>(g_stack_used, g_stack_top - reinterpret_cast<uintptr_t>(&here));
}
void start_reaction(uint8_t*, DedaraContext* ctx) {
    ++g_contacts;
    note_depth();
    ctx->at = 0;
}
void returns(uint8_t*, DedaraContext*) { note_depth(); }
uint32_t g_aftermaths = 0;
void counted_push_setup(uint8_t* rdram, DedaraContext* ctx) {
    ++g_aftermaths;
    hit_push_setup(rdram, ctx);
}


void plant(uint8_t* rd) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    dedara::clear_call_overrides();
    dedara::set_call_override(0x801BC8E4u, &start_reaction);
    dedara::set_call_override(0x801BC920u, &start_reaction);
    dedara::set_call_override(cr::kHitPushSetup, &counted_push_setup);
    for (uint32_t a : {cr::kEffectEntryAlloc, 0x801B277Cu, 0x801B27C0u}) dedara::set_call_override(a, &returns);

    // Fighters 0 and 1 40 units apart on the floor; a diamond outline for every handler.
    for (uint32_t n = 0; n < 2; ++n) {
        b(rd, slot(n), kFighter);
        w(rd, slot(n) + fr::kObjX, n * 40u * 256u);
        w(rd, slot(n) + fr::kObjScreenX, n * 40u * 256u);
        w(rd, slot(n) + 64, 0x01000100u);
        h(rd, slot(n) + fr::kObjHealth, 0x7800);
        b(rd, slot(n) + fr::kObjFacing, 2);
    }
    for (uint32_t k = 0; k < 32; ++k) {
        w(rd, cr::kBodyShapeTable + 4 * k, kShapes + 0x100 * k);
        w(rd, cr::kAttackFilterTable + 4 * k, kFilterRows + 0x40 * k);
        w(rd, cr::kHitPropertiesTable + 4 * k, kProperties + 0x400 * k);
        w(rd, cr::kStateClassTable + 4 * k, kClassStrings + 0x100 * k);
        for (uint32_t variant = 0; variant < 4; ++variant) {
            const uint32_t at = kShapes + 0x100 * k + 9 * variant;
            const uint8_t points[9] = {4, 0, 0, 10, 206, 0, 156, 0xF6, 206};
            for (uint32_t i = 0; i < 9; ++i) b(rd, at + i, points[i]);
        }
    }
    for (uint32_t k = 0; k < 11; ++k) w(rd, cr::kGuardAnimTable + 4 * k, kGuardScripts);
    w(rd, kFilterRows, kGuardScript);
    w(rd, kGuardScripts, kGuardScript);
    b(rd, kGuardScript + 1, 7);
    for (uint32_t i = 0; i < 0x40; i += 2) h(rd, cr::kComboScaleTable + i, 0xC0);
    for (uint32_t i = 0; i < 64; ++i) {
        b(rd, cr::kQuarterWaveTable + i, static_cast<uint32_t>(std::lround(255.0 * std::cos(i * 3.14159265358979 / 128.0))));
    }
    w(rd, fr::kFightClock, 0x00630000u);
    b(rd, fr::kAttackPresetFlag, 1);
    w(rd, fr::kPairDirection, 1000);
    w(rd, fr::kPairDirection + 4, static_cast<uint32_t>(-300));

    // The records: chosen reaction, no reaction, linked on, guarded (class 1), launch and
    // knock-out; each with a spark, a mark and a gauge change.
    for (uint32_t character : {kFighter, kProjectileCharacter}) {
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t p = prop(character, i);
            b(rd, p + 0, 10);
            b(rd, p + 1, 3);
            b(rd, p + 4, 0x3A);
            b(rd, p + 5, 20);
            b(rd, p + 7, 40);
            b(rd, p + 12, 4);
            b(rd, p + 21, 10);
            b(rd, p + 25, 2);
            b(rd, p + 29, 0x12);
            b(rd, p + 32, 8);
        }
        b(rd, prop(character, 1) + 0, 255);    // no reaction
        b(rd, prop(character, 2) + 21, 0x85);  // a link to record 5
        b(rd, prop(character, 3) + 19, 1);     // guarded
        b(rd, prop(character, 4) + 6, 3);      // launch
        b(rd, prop(character, 5) + 34, 0x80);  // lethal
        b(rd, prop(character, 6) + 35, 0x0B);  // drain with transfer
    }
    b(rd, slot(1) + 44, 8);  // fighter 1 guards class 1
    // After the first hit's spark clears the expiry mode, the move-class test lets the
    // attacks of class 2 through against fighter 1's body class 0.
    b(rd, slot(0) + 138, 2);
    b(rd, slot(3) + 138, 2);
    b(rd, cr::kTradeClassTable + cr::kTradeClassRow * 2, 1);
    b(rd, cr::kGuardClassTable + 8, 1);

    // Fighter 0's projectile in slot 3 (character 6), standing where fighter 0 stands.
    b(rd, slot(3), cr::kProjectileHandler);
    b(rd, slot(3) + 84, 0);
    b(rd, slot(3) + 85, kProjectileCharacter);
    b(rd, slot(3) + 97, 5);
    b(rd, slot(3) + fr::kObjFacing, 2);

    // 32 live entries: 30 of fighter 0 and 2 of the projectile, each a level line at
    // height 40 from x 0 to x 45 crossing fighter 1. The sweep lists entries 31 down to 15;
    // the projectile's second contact is thrown out by the block byte its first one sets.
    for (uint32_t n = 0; n < 32; ++n) {
        const uint32_t e = fr::kAttackEntries + fr::kAttackEntrySize * n;
        const uint32_t owner = n == 15 || n == 16 ? 3 : 0;
        b(rd, e + cr::kEntryOwner, owner);
        b(rd, e + cr::kEntryPartner, 0);
        b(rd, e + cr::kEntryLifetime, 9);
        b(rd, e + 3, n % 7);
        const uint8_t quad[8] = {0, 23, 45, 23, 45, 23, 0, 23};
        for (uint32_t i = 0; i < 8; ++i) b(rd, e + 4 + i, quad[i]);
    }
}

void BM_CollisionPassBusyFrame(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant(rd);
    std::vector<uint8_t> work(kWorkEnd - kWorkFirst);
    std::memcpy(work.data(), dedara::rdram_ptr(rd, static_cast<int32_t>(kWorkFirst)), work.size());
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    const uint8_t top = 0;
    g_stack_top = reinterpret_cast<uintptr_t>(&top);
    uint32_t contacts = 0, aftermaths = 0;
    for (auto _ : state) {
        std::memcpy(dedara::rdram_ptr(rd, static_cast<int32_t>(kWorkFirst)), work.data(), work.size());
        g_contacts = 0;
        g_aftermaths = 0;
        ctx.sp = static_cast<int32_t>(kStack);
        ctx.ra = static_cast<int32_t>(0x801AE69Cu);
        collision_update(rd, &ctx);
        contacts = g_contacts;
        aftermaths = g_aftermaths;
        benchmark::DoNotOptimize(ctx.sp);
    }
    if (ctx.sp != static_cast<int32_t>(kStack)) state.SkipWithError("the pass left the stack unbalanced");
    state.counters["reactions"] = contacts;
    state.counters["aftermaths"] = aftermaths;
    state.counters["call_depth"] = g_depth;
    state.counters["host_stack_bytes"] = static_cast<double>(g_stack_used);
    dedara::clear_call_overrides();
    testkit::reset_runtime_state();
}
BENCHMARK(BM_CollisionPassBusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
