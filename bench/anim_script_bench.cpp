// The animation-script interpreter over a fight's worth of objects: 40 objects step planted
// scripts (frame pairs at mixed speeds, a field command and a jump back) for 1,000 frames,
// and a host-only model of the same stepping for comparison.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "testkit/anim_script.h"
#include "testkit/rdram_fixture.h"
#include "translated/fight/anim.h"
#include "translated/fight/fight_ram.h"
#include "translated/sections.h"

namespace {

namespace ar = bmk::translated::anim_ram;
namespace fr = bmk::translated::fight_ram;
using namespace bmk::translated;

// Times the translated script interpreter against a plain C++ model stepping the same bytes. plant
// copies one looping script per object into game memory, sets speeds and script pointers, and
// hooks the two commands into the interpreter's table; the timed loop then calls anim_script_run
// once per object per frame. The model keeps its state in HostObject records and reads the script
// vectors directly. Neither run rewinds between iterations, so a script has to end in its jump or
// the stepping would run past its last byte.
constexpr uint32_t kFrames = 1000;
constexpr uint32_t kObjects = 40;
constexpr uint32_t kScriptBase = 0x801CA000u;
// Room for one script. As the host model reads it, a script takes 24 bytes: 8 of pairs, 4 of field
// command, 4 of pairs, 2 of jump command, 2 of padding and a 4-byte address. Past 0x40 bytes,
// neighbouring scripts would overlap.
constexpr uint32_t kScriptStride = 0x40u;
constexpr uint32_t kFieldCommand = 50;
constexpr uint32_t kJumpCommand = 51;
constexpr uint32_t kFieldHandler = 0x801CF320u;
constexpr uint32_t kJumpHandler = 0x801CF330u;
constexpr uint32_t kCaller = 0x801B2EFAu;
constexpr int32_t kSpeeds[] = {256, 512, 300, 128, 200};

// Script of object n: four pairs, a field command (byte +200 := n), two pairs, then a
// jump back to the start through an aligned address word.
std::vector<uint8_t> script_bytes(uint32_t n) {
    testkit::AnimScript s(kScriptBase + kScriptStride * n);
    s.label("top").pair(1, 1).pair(2, 2).pair(1, 3).pair(3, 4);
    s.command(kFieldCommand, {200, static_cast<uint8_t>(n)});
    s.pair(1, 5).pair(2, 6).command(kJumpCommand).word_to("top");
    return s.bytes();
}

uint32_t rd_w(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }

// Command 50: byte fp + op1 := op2, then the next item.
void field_command(uint8_t* rdram, DedaraContext* ctx) {
    // a1 points at the command's own zero byte, so the operands sit at +2 and +3. It stays there
    // for anim_script_step, while the jump puts its target in a1 and enters at
    // anim_script_step_at.
    const uint32_t a1 = static_cast<uint32_t>(ctx->a1);
    dedara::sb(rdram, ctx->fp + dedara::lbu(rdram, a1 + 2), dedara::lbu(rdram, a1 + 3));
    anim_script_step(rdram, ctx);
}
// Command 51: continue at the address in the next aligned word.
void jump_command(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t word = (static_cast<uint32_t>(ctx->a1) + 2 + 3) & ~3u;
    ctx->a1 = static_cast<int32_t>(rd_w(rdram, word));
    anim_script_step_at(rdram, ctx);
}

void plant(uint8_t* rd) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const SectionSpan& fight = kSectionSpans[kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    // A command needs both halves: the table word holds the handler's game address, and this
    // registration ties that address to a host function.
    dedara::register_function_address(kFieldHandler, &field_command);
    dedara::register_function_address(kJumpHandler, &jump_command);
    dedara::sw(rd, static_cast<int32_t>(ar::kAnimCommandTable + 4 * kFieldCommand), kFieldHandler);
    dedara::sw(rd, static_cast<int32_t>(ar::kAnimCommandTable + 4 * kJumpCommand), kJumpHandler);
    for (uint32_t n = 0; n < kObjects; ++n) {
        const uint32_t o = fr::kFightObject + fr::kFightObjectStride * n;
        const std::vector<uint8_t> bytes = script_bytes(n);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            dedara::sb(rd, static_cast<int32_t>(kScriptBase + kScriptStride * n + i), bytes[i]);
        }
        dedara::sb(rd, static_cast<int32_t>(o), 9);
        dedara::sh(rd, static_cast<int32_t>(o + ar::kObjAnimSpeed), kSpeeds[n % 5]);
        dedara::sw(rd, static_cast<int32_t>(o + fr::kObjScript), kScriptBase + kScriptStride * n);
    }
}

void BM_AnimScriptRun40Objects(benchmark::State& state) {
    testkit::reset_runtime_state();
    uint8_t* rd = testkit::rdram();
    plant(rd);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    for (auto _ : state) {
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (uint32_t n = 0; n < kObjects; ++n) {
                ctx.fp = static_cast<int32_t>(fr::kFightObject + fr::kFightObjectStride * n);
                ctx.gp = n;
                ctx.ra = static_cast<int32_t>(kCaller);
                anim_script_run(rd, &ctx);
            }
        }
        benchmark::DoNotOptimize(ctx.a0);
    }
    // Rate plus invert gives seconds per frame of 40 objects: an iteration of 2 ms over 1,000
    // frames reports 2 microseconds.
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    testkit::reset_runtime_state();
}
BENCHMARK(BM_AnimScriptRun40Objects)->Unit(benchmark::kMillisecond);

// The same stepping on host records and host script bytes.
struct HostObject {
    // Counts in 1/256 of a frame; a new pair is read once less than 256 is left.
    int32_t timer = 0;
    uint32_t position = 0;  // offset in the script
    uint8_t frame = 0;
    int32_t speed = 256;
    std::array<uint8_t, 256> fields{};
};

void host_frame(HostObject& o, const std::vector<uint8_t>& s) {
    if (o.timer >= 256) {
        o.timer -= 256;
        return;
    }
    uint32_t p = o.position;
    for (;;) {
        const uint32_t d = s[p];
        // A zero first byte marks a command, so a pair's duration can't be 0.
        if (d == 0) {
            const uint32_t c = s[p + 1];
            if (c == kFieldCommand) {
                o.fields[s[p + 2]] = s[p + 3];
                p += 4;
            } else {
                // Aligning the offset equals aligning the game address, as base and stride are
                // multiples of 4. The word holds a game address, so the script's own start is
                // subtracted: for object 3, 0x801CA0C0 - 0x801CA0C0 gives offset 0.
                const uint32_t w = (p + 2 + 3) & ~3u;
                p = (static_cast<uint32_t>(s[w]) << 24 | s[w + 1] << 16 | s[w + 2] << 8 | s[w + 3]) - (kScriptBase + kScriptStride * o.fields[255]);
            }
            continue;
        }
        // Duration over speed in 1/256 frames: duration 1 gives 256 at speed 256 and 128 at speed
        // 512. The zero test avoids an undefined division.
        const int32_t q = o.speed == 0 ? -1 : static_cast<int32_t>(d << 16) / o.speed;
        o.frame = s[p + 1];
        p += 2;
        o.position = p;
        // The current frame is paid for here. At speed 512 pair (1, 1) leaves 128 - 256 = -128, so
        // the loop goes on; the mask turns -128 into 128, and pair (2, 2) gives 128 + 256 - 256 =
        // 128, which ends the frame.
        o.timer = (o.timer & 0xFF) + q - 256;
        if (o.timer >= 0) return;
    }
}

void BM_AnimScriptHostModel40Objects(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> scripts;
    std::vector<HostObject> objects(kObjects);
    for (uint32_t n = 0; n < kObjects; ++n) {
        scripts.push_back(script_bytes(n));
        objects[n].speed = kSpeeds[n % 5];
        objects[n].fields[255] = static_cast<uint8_t>(n);  // the script's own index, for its jump words
    }
    for (auto _ : state) {
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (uint32_t n = 0; n < kObjects; ++n) host_frame(objects[n], scripts[n]);
        }
        benchmark::DoNotOptimize(objects.data());
    }
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimScriptHostModel40Objects)->Unit(benchmark::kMillisecond);

}  // namespace
