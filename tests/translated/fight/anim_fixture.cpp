/*
 * Plants the tables the animation interpreter reads, sets the registers a behaviour would pass it,
 * and runs it on one slot. The set-up points handler number 3 at its entry arrays and gives
 * fighters 0 and 1 that number and speed 256. A slot has to be selected before a run, since the
 * interpreter finds its object through registers. Fake command handlers and the fake random source
 * take the place of routines by address.
 */
#include "anim_fixture.h"

#include <algorithm>
#include <utility>

namespace fight_test {

void AnimTest::SetUp() {
    FightTest::SetUp();
    w32(kFighterAnimTables + 4 * kFighterHandler, kFighterArray);
    w32(kTypeAnimTables + 4 * kFighterHandler, kTypeArray);
    w32(kReactionAnimTables + 4 * kFighterHandler, kReactionArray);
    for (uint32_t p = 0; p < kDrawOrderSlots; ++p) w8(kDrawOrderList + p, p);
    fighter(0);
    fighter(1);
    select(0);
}

void AnimTest::entry(uint32_t a, uint32_t script, uint32_t number, uint32_t param, uint32_t flags,
                     uint32_t extra) {
    w32(a, script);
    w8(a + 4, number);
    w8(a + 5, param);
    w8(a + 6, flags);
    w8(a + 7, extra);
}

void AnimTest::fighter(uint32_t n) {
    w8(slot(n), kFighterHandler);
    w16(slot(n) + kObjAnimSpeed, 256);
    w32(slot(n) + kObjTimeScaleBase, 0x01000100u);  // speed factor and animation speed 256
}

void AnimTest::select(uint32_t n) {
    ctx_.fp = static_cast<int32_t>(slot(n));
    ctx_.gp = n;
    ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * n);
}

void AnimTest::run_anim(uint32_t n) {
    select(n);
    ctx_.ra = static_cast<int32_t>(kRunCaller);
    run(kAnimScriptRunAt);
}

void AnimTest::plant_command(uint32_t c, uint32_t next, testkit::FakeAction body) {
    w32(kAnimCommandTable + 4 * c, command_handler(c));
    fakes_.add(command_handler(c), [next, body = std::move(body)](uint8_t* rdram, DedaraContext* ctx) {
        if (body) body(rdram, ctx);
        if (next != 0) dedara::get_function(next)(rdram, ctx);
    });
}

void AnimTest::plant_script_set(const std::vector<uint32_t>& scripts, uint32_t handler) {
    // The sets lie 0x100 bytes apart, with a count in byte 3 and the pointers from +4, so one set
    // holds at most 63 scripts before it runs into the next.
    const uint32_t set = kScriptSet + 0x100u * handler;
    w32(kAnimScriptSetTable + 4 * handler, set);
    w8(set + 3, static_cast<uint32_t>(scripts.size()));
    for (std::size_t i = 0; i < scripts.size(); ++i) w32(set + 4 + 4 * static_cast<uint32_t>(i), scripts[i]);
}

void AnimTest::fake_random(std::vector<uint32_t> values) {
    random_values_ = std::move(values);
    random_next_ = 0;
    fakes_.add(kGameRandomAt, [this](uint8_t*, DedaraContext* ctx) {
        // Past the end the last value repeats, so the list must not be empty. The counter is a
        // member, which lets a test set it back to 0 and replay the list.
        const std::size_t i = std::min(random_next_, random_values_.size() - 1);
        ++random_next_;
        ctx->a2 = static_cast<int32_t>(random_values_[i]);
    });
}

RamModel AnimTest::scribble_fighters() {
    scribble(kPlayerExt, kFighterRecordsBytes);
    // Change counters 0: the fighters animate.
    w8(ext(0) + kExtChangeCounter, 0);
    w8(ext(1) + kExtChangeCounter, 0);
    fighter(0);
    fighter(1);
    return fighters_now();
}

}  // namespace fight_test
