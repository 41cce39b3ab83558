#include "fight_fixture.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "testkit/big_stack.h"
#include "testkit/thread_snapshot.h"
#include "translated/hooks/hook_services.h"
#include "translated/sections.h"

namespace fight_test {

const std::vector<uint32_t>& neighbour_addresses() {
    static const std::vector<uint32_t> all = {
        callee::kRoundEndPhase,      callee::kEndOfFrameStep,       callee::kCameraShakeStep,
        callee::kHitPauseStep,       callee::kLessonFlow,           callee::kScreenMessages,
        callee::kInputRingRecord,    callee::kInputRingDraw,        callee::kFunc801B12C4,
        callee::kEmptyReturn801BB918, callee::kFightVoiceRequest,   callee::kRoundEndWait,
        callee::kRoundEndCheck,      callee::kFightFrameAbort,      callee::kFighterAutoFacePhase,
        callee::kObjectInteractOthers, callee::kGameRandom,         callee::kPadButtonsUpdate,
        callee::kFighterDistanceAdjust, callee::kFighterStagePhase, callee::kCollisionUpdate,
        callee::kStageEffectInit,    callee::kStageEffectUpdate,    callee::kEmptyReturn801BAC68,
        callee::kEmptyReturn801BAC70, callee::kRoundSetupPlayers,   callee::kFightersPlaceForRound,
        callee::kCpuAiRun,
    };
    return all;
}

void FightTest::SetUp() {
    // The base setup comes first because the later steps and the tests work on its RDRAM.
    RdramTest::SetUp();
    bmk::translated::hooks::reset_hook_services();
    bmk::translated::hooks::reset_game_hooks_for_tests();
    dedara::register_code_sections(ft::section_table(), ft::overlay_section_table());
    dedara::reset_code_sections();
    const auto& fight = ft::kSectionSpans[ft::kSectionFight];
    dedara::overlay_load(fight.rom, fight.ram, fight.size);
    dedara::init_context(&ctx_);
    // The cast sign-extends the address into the 64-bit register: 0x80300000 becomes
    // 0xFFFFFFFF80300000, the form a 32-bit load gives on the N64's CPU.
    ctx_.sp = static_cast<int32_t>(kStack);
    ctx_.ra = static_cast<int32_t>(0x80011850u);
}

void FightTest::TearDown() {
    // Fakes go before the bodies, since planted fakes hold raw pointers into `bodies_`.
    fakes_.reset();
    bodies_.clear();
    bmk::translated::hooks::reset_game_hooks_for_tests();
    RdramTest::TearDown();
}

void FightTest::fake_neighbours() {
    for (uint32_t a : neighbour_addresses()) fakes_.add(a);
}

void FightTest::plant_state_handler(uint32_t number, uint32_t continuation, testkit::FakeAction body) {
    // Number 3, for example, gives address 0x801B3030, stored 12 bytes into the table.
    const uint32_t address = state_handler_address(number);
    w32(kObjectTypeHandlers + 4 * number, address);
    // A deque keeps earlier elements in place when it grows at the end, so pointers held by
    // earlier fakes stay valid.
    const testkit::FakeAction* run_body = &bodies_.emplace_back(std::move(body));
    fakes_.add(address, [continuation, run_body](uint8_t* rdram, DedaraContext* ctx) {
        if (*run_body) (*run_body)(rdram, ctx);
        dedara::get_function(continuation)(rdram, ctx);
    });
}

void FightTest::plant_effect_handlers(testkit::FakeAction body) {
    // Kind 0 points straight at the continuation: it runs no body and records no fake call.
    w32(kEffectHandlerTable, kEffectHandlerDone);
    // One body serves every kind from 1 up.
    const testkit::FakeAction* run_body = &bodies_.emplace_back(std::move(body));
    for (uint32_t kind = 1; kind < kEffectKinds; ++kind) {
        const uint32_t address = effect_handler_address(kind);
        w32(kEffectHandlerTable + 4 * kind, address);
        fakes_.add(address, [run_body](uint8_t* rdram, DedaraContext* ctx) {
            if (*run_body) (*run_body)(rdram, ctx);
            dedara::get_function(kEffectHandlerDone)(rdram, ctx);
        });
    }
}

std::vector<uint32_t> FightTest::call_order(const std::vector<uint32_t>& watched) const {
    std::vector<uint32_t> out;
    // Follows the order of the calls, not of `watched`, and keeps repeats; a routine without a
    // fake never appears.
    for (const testkit::RecordedCall& c : fakes_.calls()) {
        if (std::find(watched.begin(), watched.end(), c.vram) != watched.end()) out.push_back(c.vram);
    }
    return out;
}

void FightTest::fake_ends_run_naming(uint32_t callee, uint32_t site) {
    fakes_.add(callee, [site](uint8_t*, DedaraContext*) {
        std::fprintf(stderr, "reached from %08X\n", site);
        // Ends the process at once, without unwinding through the translated frames or running
        // exit handlers.
        std::_Exit(7);
    });
}

void FightTest::expect_resume_reaches(uint32_t entry, uint32_t site) {
    SCOPED_TRACE(testing::Message() << std::hex << entry << " at " << site);
    char want[48];
    std::snprintf(want, sizeof want, "reached from %08X", site);
    // The statement runs in a child process, so the exit and its RAM changes don't reach the test
    // itself. The fake naming the same `site` must be planted beforehand; both the status and the
    // text have to match.
    EXPECT_EXIT(testkit::resume_at_site(rdram_, dedara::get_function(entry), site), testing::ExitedWithCode(7), want);
}

void run_on_game_stack(const std::function<void()>& fn) { testkit::run_on_big_stack(fn); }

}  // namespace fight_test
