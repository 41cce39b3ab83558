// The animation-script interpreter. Once per frame an object's script moves on: its frame
// timer loses a frame, or the stepper takes frame pairs until one must stay on screen,
// handing every command it meets to the command's handler through the command table.
// Handlers carry on at one of the stepper's entries; the object leaves the interpreter
// through `anim_return_address`. A fighter without a script, and a script that ends in
// command 0, get a fresh script of the object's script set, chosen at random.
//
// Each continuation is a host call followed by a return, so a run nests one host frame
// per command and leaving is the return up that chain. A run that passes too many items
// without leaving meets a script that loops for ever and ends the program.
#include <cstdio>
#include <cstring>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using fight_ram::kObjPushGateCountdown;

namespace {

constexpr uint32_t kHeldFromCounter = 66u;   // a change counter from here on holds the fighter in any state
constexpr uint32_t kAnimatesWhileHeld = 17u; // the fight state in which a counter of 1-65 animates
constexpr uint32_t kFrame = 256u;            // one frame of the timer
constexpr uint32_t kCommand0HoldTimer = 2048u;
constexpr uint32_t kCommand0WaitFlag = 0x10u;
constexpr uint32_t kRoundEndHoldBias = 16u;  // command 0 holds the slot whose number + 16 is marked
constexpr uint32_t kRestartGravity = 96u;
constexpr uint32_t kRestartAcceptAll = 255u;
constexpr uint32_t kLessonFourteen = 14u;
constexpr uint32_t kClockUnitsLimit = 7u;

// Items (frame pairs and commands) passed by the run in progress on this thread.
thread_local uint32_t t_run_items = 0;

uint32_t slot_of(uint32_t o) { return (o - kFightObject) >> 8; }
bool is_fighter(uint32_t o) { return o < slot_address(kFirstSpawnedSlot); }

// A run past the item limit: the script loops without leaving.
[[gnu::cold, gnu::noinline, noreturn]] void report_endless_run(uint32_t o, uint32_t position, int command) {
    char text[200];
    if (command < 0) {
        std::snprintf(text, sizeof text,
                      "fight: the animation script of slot %u does not leave within %u items (frame pair at %08X); "
                      "the script loops for ever",
                      slot_of(o), kAnimItemLimit, position);
    } else {
        std::snprintf(text, sizeof text,
                      "fight: the animation script of slot %u does not leave within %u items (command %d at %08X); "
                      "the script loops for ever",
                      slot_of(o), kAnimItemLimit, command, position);
    }
    dedara::fatal_error("anim_script_run", __LINE__, text);
}

// One more item of the run; past the limit the script loops without leaving.
inline void count_item(uint32_t o, uint32_t position, int command) {
    if (++t_run_items > kAnimItemLimit) [[unlikely]] report_endless_run(o, position, command);
}

// The return address a run stores, which its chain must find there when it comes back. A
// run resumed from a saved state has only the word itself.
uint32_t run_return_address(const uint8_t* rdram, const DedaraContext* ctx) {
    if (dedara::resume_in_progress.load(std::memory_order_relaxed) != 0 &&
        dedara::game_thread_locals.resume.count != 0) {
        return rd32(rdram, kAnimReturnAddress);
    }
    return u32(ctx->ra);
}

[[gnu::cold, gnu::noinline, noreturn]] void report_replaced_return_address(const DedaraContext* ctx, uint32_t found,
                                                                          uint32_t stored) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "fight: the animation script of slot %u left through %08X, but its run stored %08X; another run "
                  "replaced the return address",
                  slot_of(u32(ctx->fp)), found, stored);
    dedara::fatal_error("anim_script_run", __LINE__, text);
}

void check_return_address(const uint8_t* rdram, const DedaraContext* ctx, uint32_t stored) {
    const uint32_t found = rd32(rdram, kAnimReturnAddress);
    if (found != stored) [[unlikely]] report_replaced_return_address(ctx, found, stored);
}

// A fighter that its control holds still: change counter 66 or more, or 1-65 outside
// fight state 17.
bool fighter_held(const uint8_t* rdram, uint32_t o) {
    const uint32_t counter = rd8(rdram, o - kFightObjectStride * 2 + kExtChangeCounter);
    if (counter >= kHeldFromCounter) return true;
    return rd8(rdram, kFightState) != kAnimatesWhileHeld && counter != 0;
}

// The byte at virtual address 0x49; an unmapped page 0 reads as 0.
uint32_t page_zero_hold_byte(const uint8_t* rdram) {
    if (dedara::tlb_page_table.slot[0] < 0) return 0;
    return rd8(rdram, kPageZeroHoldByte);
}

// The restart's writes: a `fight_object` field or a `player_ext` field and its value.
enum Width : uint8_t { kByte = 1, kHalf = 2, kWord = 4 };
struct RestartWrite {
    bool ext;
    uint32_t offset;
    Width width;
    uint32_t value;
};
// Rows 1-31 of the restart, in the game's order.
constexpr RestartWrite kRestartClears[] = {
    {false, 136, kWord, 0}, {true, 52, kByte, 0},   {true, 166, kHalf, 0},  {true, 152, kByte, 0},
    {true, 147, kByte, 0},  {true, 128, kByte, 0},  {true, 104, kByte, 0},  {true, 96, kWord, 0},
    {true, 76, kWord, 0},   {true, 72, kWord, 0},   {true, 68, kByte, 0},   {true, 59, kByte, 0},
    {true, 2, kByte, 0},    {true, 36, kWord, 0},   {true, 30, kHalf, 0},   {false, 69, kByte, 0},
    {false, 44, kByte, 0},  {false, 46, kHalf, 0},  {false, 168, kHalf, 0}, {false, 170, kByte, 0},
    {false, 96, kWord, 0},  {true, 48, kWord, 0},   {false, 148, kByte, 0}, {false, 192, kByte, 0},
    {true, 16, kHalf, 0},   {false, 204, kByte, 0}, {false, 139, kByte, 0}, {false, 176, kWord, 0},
    {true, 64, kWord, 0},   {false, 184, kHalf, 0}, {false, 40, kHalf, 0},
};
// Rows 33-35.
constexpr RestartWrite kRestartSets[] = {
    {false, 60, kHalf, kRestartGravity},
    {false, 80, kHalf, kRestartAcceptAll},
    {false, 82, kHalf, kRestartAcceptAll},
};

void write_field(uint8_t* rdram, uint32_t a, Width width, uint32_t value) {
    switch (width) {
        case kByte: wr8(rdram, a, value); break;
        case kHalf: wr16(rdram, a, value); break;
        case kWord: wr32(rdram, a, value); break;
    }
}

// Rows 1-37. The `player_ext` rows and the other fighter's row exist for the fighters only;
// a spawned object writes its own record's rows.
void restart_fields(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    const bool fighter = is_fighter(o);
    const uint32_t x = o - kFightObjectStride * 2;
    for (const RestartWrite& w : kRestartClears) {
        if (w.ext && !fighter) continue;
        write_field(rdram, (w.ext ? x : o) + w.offset, w.width, w.value);
    }
    if (fighter) {
        const uint32_t other = o == slot_address(0) ? slot_address(1) : slot_address(0);
        wr8(rdram, other - kFightObjectStride * 2 + 20, 0);
    }
    for (const RestartWrite& w : kRestartSets) write_field(rdram, o + w.offset, w.width, w.value);
    wr32(rdram, o + kObjTimeScale, rd32(rdram, o + kObjTimeScaleBase));
    if (rd8(rdram, kLessonKind) == kLessonFourteen && ctx->gp != 0 &&
        rd8(rdram, kFightClock + 1) < kClockUnitsLimit) {
        wr8(rdram, kLessonResult, kLessonFourteen);
    }
}

}  // namespace

void anim_script_run(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t stored = run_return_address(rdram, ctx);
    DEDARA_PROLOGUE(0x801BCA80, 0x801BCA82, 0x801BCA8A, 0x801BCA92);
    wr32(rdram, kAnimReturnAddress, u32(ctx->ra));
    t_run_items = 0;
    ctx->a1 = reg(rd32(rdram, u32(ctx->fp) + kObjScript));
    if (is_fighter(u32(ctx->fp))) {
        if (fighter_held(rdram, u32(ctx->fp))) goto leave;
        if (ctx->a1 == 0) {
            DEDARA_CALL(0x801BCA82, 0x801BCB60, anim_script_restart);
            goto back;
        }
    } else if (ctx->a1 == 0) {
        // A spawned object without a script has nothing to step.
        goto leave;
    }
    ctx->a0 = reg(rd32(rdram, u32(ctx->fp) + kObjFrameTimer));
    if (static_cast<int32_t>(ctx->a0) < static_cast<int32_t>(kFrame)) {
        DEDARA_CALL(0x801BCA8A, 0x801BCCA4, anim_script_step_at);
    } else {
        DEDARA_CALL(0x801BCA92, 0x801BCCD8, anim_script_tick);
    }
back:
    check_return_address(rdram, ctx, stored);
    return;
leave:
    ctx->ra = reg(rd32(rdram, kAnimReturnAddress));
}

void anim_cmd_restart(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCB04, 0x801BCB06, 0x801BCB0E, 0x801BCB16);
    if (page_zero_hold_byte(rdram) != 0 && rd8(rdram, kRoundEndCountdown) != 0 &&
        rd8(rdram, ai_ram::kCpuAiLearnTable) == u32(ctx->gp) + kRoundEndHoldBias) {
        ctx->a0 = kCommand0HoldTimer;
        DEDARA_CALL(0x801BCB06, 0x801BCCD8, anim_script_tick);
        return;
    }
    if ((rd8(rdram, u32(ctx->fp) + kObjFlags) & kCommand0WaitFlag) != 0 &&
        rd8(rdram, u32(ctx->fp) + kObjWaitByte) != 0) {
        ctx->a0 = kFrame;
        DEDARA_CALL(0x801BCB0E, 0x801BCCD8, anim_script_tick);
        return;
    }
    wr8(rdram, u32(ctx->fp) + kObjPushGateCountdown, 0);
    DEDARA_CALL(0x801BCB16, 0x801BCB60, anim_script_restart);
}

void anim_script_restart(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCB60, 0x801BCC40, 0x801BCB62);
    restart_fields(rdram, ctx);
    DEDARA_CALL(0x801BCC40, 0x801B6578, game_random);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t set = rd32(rdram, kAnimScriptSetTable + 4 * rd8(rdram, o + kObjHandler));
        const uint32_t n = rd8(rdram, set + 3);
        ctx->a1 = reg(rd32(rdram, set + 4 + ((4 * n - 4) & u32(ctx->a2))));
        wr8(rdram, o + kObjAnimEntryByte, 0);
        wr32(rdram, o + kObjAnimNumber, 0);
    }
    DEDARA_CALL(0x801BCB62, 0x801BCCA4, anim_script_step_at);
}

void anim_command_dispatch(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCC84, 0x801BCC98);
    count_item(u32(ctx->fp), u32(ctx->a1), static_cast<int>(u32(ctx->a2)));
    ctx->a2 = reg(u32(ctx->a2) * 4);
    ctx->t8 = reg(rd32(rdram, kAnimCommandTable + u32(ctx->a2)));
    DEDARA_CALL_INDIRECT(0x801BCC98, ctx->t8);
}

namespace {

// An object record's fields by offset. Records lie word-aligned in KSEG0, where an
// access's host offset is the record's own plus the field's offset with the lane applied,
// so the stepper reads them through the record's host pointer with no address test per
// field; a record anywhere else (mapped, misaligned) goes through the RAM accessors.
struct DirectRecord {
    uint8_t* p;
    uint32_t r8(uint32_t off) const { return p[off ^ 3u]; }
    int32_t r16s(uint32_t off) const {
        int16_t v;
        std::memcpy(&v, p + (off ^ 2u), 2);
        return v;
    }
    void w8(uint32_t off, uint32_t v) const { p[off ^ 3u] = static_cast<uint8_t>(v); }
    void w32(uint32_t off, uint32_t v) const { std::memcpy(p + off, &v, 4); }
};
struct MappedRecord {
    uint8_t* rdram;
    uint32_t o;
    uint32_t r8(uint32_t off) const { return rd8(rdram, o + off); }
    int32_t r16s(uint32_t off) const { return rd16s(rdram, o + off); }
    void w8(uint32_t off, uint32_t v) const { wr8(rdram, o + off, v); }
    void w32(uint32_t off, uint32_t v) const { wr32(rdram, o + off, v); }
};
// Offsets the stepper uses stay below this.
constexpr uint32_t kRecordSpan = 0x100u;
// The record's host pointer when it qualifies for direct access, else null.
uint8_t* direct_record(uint8_t* rdram, uint32_t o) {
    if ((o & 3u) != 0 || o < 0x80000000u || o > 0xFF000000u - kRecordSpan) return nullptr;
    return dedara::rdram_ptr(rdram, reg(o));
}

// The frame stepper's body from the entry `own`: takes pairs until the timer stays
// non-negative (false: the object leaves, ra set) or a command is met (true: a0 = 0,
// a1 = the command, a2 = its number).
template <typename Record>
[[gnu::always_inline]] inline bool step_items(uint8_t* rdram, DedaraContext* ctx, uint32_t own, const Record rec) {
    const uint32_t o = u32(ctx->fp);
    uint32_t a0 = u32(ctx->a0);
    uint32_t a1 = u32(ctx->a1);
    uint32_t a2 = u32(ctx->a2);
    switch (own) {
        case 0x801BCCA0u: a1 += 4; goto read;
        case 0x801BCCA4u: goto read;
        case 0x801BCCA8u: goto loaded;
        case 0x801BCCD8u: goto tick;
        case 0x801BCCDCu: goto set_timer;
        default: goto leave;
    }
read:
    a0 = rd8(rdram, a1);
loaded:
    a2 = rd8(rdram, a1 + 1);
    if (a0 == 0) {
        ctx->a0 = 0;
        ctx->a1 = reg(a1);
        ctx->a2 = reg(a2);
        return true;
    }
    count_item(o, a1, -1);
    ctx->t8 = rec.r16s(kObjAnimSpeed);
    a1 += 2;
    // The pair's time in 1/256 frame at this speed; a speed of 0 gives -1.
    dedara::mips_div(ctx, reg(a0 << 16), ctx->t8);
    ctx->t8 = ctx->lo;
    rec.w8(kObjFrame, a2);
    rec.w32(kObjScript, a1);
    a0 = rec.r8(kObjFrameTimer + 3) + u32(ctx->t8);
tick:
    a0 -= kFrame;
set_timer:
    rec.w32(kObjFrameTimer, a0);
    if (static_cast<int32_t>(a0) < 0) goto read;
leave:
    ctx->a0 = reg(a0);
    ctx->a1 = reg(a1);
    ctx->a2 = reg(a2);
    ctx->ra = reg(rd32(rdram, kAnimReturnAddress));
    return false;
}

bool step_items(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    const uint32_t o = u32(ctx->fp);
    if (uint8_t* p = direct_record(rdram, o)) [[likely]] return step_items(rdram, ctx, own, DirectRecord{p});
    return step_items(rdram, ctx, own, MappedRecord{rdram, o});
}

}  // namespace

// The frame stepper, entered at any of its six entries.
static void anim_script_step_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BCCA0, 0x801BCCA2, 0,
        0x801BCCA4, 0x801BCCA2, 0,
        0x801BCCA8, 0x801BCCA2, 0,
        0x801BCCD8, 0x801BCCA2, 0,
        0x801BCCDC, 0x801BCCA2, 0,
        0x801BCCE4, 0x801BCCA2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BCCA2);
    if (!step_items(rdram, ctx, own)) return;
    DEDARA_CALL(0x801BCCA2, 0x801BCC84, anim_command_dispatch);
}

void anim_script_step(uint8_t* rdram, DedaraContext* ctx) { anim_script_step_from(rdram, ctx, 0x801BCCA0); }
void anim_script_step_at(uint8_t* rdram, DedaraContext* ctx) { anim_script_step_from(rdram, ctx, 0x801BCCA4); }
void anim_script_step_loaded(uint8_t* rdram, DedaraContext* ctx) { anim_script_step_from(rdram, ctx, 0x801BCCA8); }
void anim_script_tick(uint8_t* rdram, DedaraContext* ctx) { anim_script_step_from(rdram, ctx, 0x801BCCD8); }
void anim_script_set_timer(uint8_t* rdram, DedaraContext* ctx) { anim_script_step_from(rdram, ctx, 0x801BCCDC); }
void anim_script_leave(uint8_t* rdram, DedaraContext* ctx) { anim_script_step_from(rdram, ctx, 0x801BCCE4); }

DEDARA_REGISTER(kSectionFight, 0x801BCA80, dedara::kSizeToNext, anim_script_run);
DEDARA_REGISTER(kSectionFight, 0x801BCB04, dedara::kSizeToNext, anim_cmd_restart);
DEDARA_REGISTER(kSectionFight, 0x801BCB60, dedara::kSizeToNext, anim_script_restart);
DEDARA_REGISTER(kSectionFight, 0x801BCC84, dedara::kSizeToNext, anim_command_dispatch);
DEDARA_REGISTER(kSectionFight, 0x801BCCA0, dedara::kSizeToNext, anim_script_step);
DEDARA_REGISTER(kSectionFight, 0x801BCCA4, dedara::kSizeToNext, anim_script_step_at);
DEDARA_REGISTER(kSectionFight, 0x801BCCA8, dedara::kSizeToNext, anim_script_step_loaded);
DEDARA_REGISTER(kSectionFight, 0x801BCCD8, dedara::kSizeToNext, anim_script_tick);
DEDARA_REGISTER(kSectionFight, 0x801BCCDC, dedara::kSizeToNext, anim_script_set_timer);
DEDARA_REGISTER(kSectionFight, 0x801BCCE4, 0x10, anim_script_leave);

}  // namespace bmk::translated
