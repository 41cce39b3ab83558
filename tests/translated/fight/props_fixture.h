/*
 * Places one object in slot 6, fakes the routine that ends its state and the random routine, and
 * lets a derived test run a translated entry on that object. The entry takes its object from
 * registers, so at_object() belongs before each run, while the object's memory keeps its state
 * between runs. Tests steer a frame through what the fakes read at call time: the random queue and
 * the flag given to fake_reach(). The results are then read back from memory and from the recorded
 * calls.
 */
#pragma once
// Shared set-up of the arena objects' tests: the object under test in slot 6, a random
// number fake that hands out queued values (then `fallback_`), and the addresses of the
// neighbours that the props, the debris and the particle emitter reach.
#include <gtest/gtest.h>

#include <deque>

#include "fight_fixture.h"

namespace fight_test {

inline constexpr uint32_t kPropGameRandom = 0x801B6578u;
inline constexpr uint32_t kPropSlotAlloc = 0x801B5A6Cu;
inline constexpr uint32_t kPropAnimStart = 0x801BC5C4u;
inline constexpr uint32_t kPropScriptRun = 0x801BCA80u;
inline constexpr uint32_t kPropDrawOrderMove = 0x801BC52Cu;
inline constexpr uint32_t kPropDrawOrderByDepth = 0x801B487Cu;
inline constexpr uint32_t kPropReachTest = 0x801B3E6Cu;
inline constexpr uint32_t kPropReachTestFlags = 0x801B3E70u;
inline constexpr uint32_t kPropObjectVoice = 0x801B2708u;
inline constexpr uint32_t kPropVoiceChecked = 0x801B2714u;
inline constexpr uint32_t kPropSoundRequest = 0x801B2818u;
inline constexpr uint32_t kPropGravity = 0x801B65F0u;
inline constexpr uint32_t kPropMoveStep = 0x801B2904u;
inline constexpr uint32_t kPropMoveStepSigned = 0x801B28FCu;
inline constexpr uint32_t kPropSinCos = 0x801BA800u;
inline constexpr uint32_t kPropEffectRecordEntry = 0x801BA208u;
inline constexpr uint32_t kPropEffectSetup = 0x801BA190u;
inline constexpr uint32_t kPropPlanarDistance = 0x801C251Cu;
inline constexpr uint32_t kPropRemoveDone = 0x801B2F2Cu;
inline constexpr uint32_t kPropDrawPositionDone = 0x801B47A4u;
inline constexpr uint32_t kPropDebrisSpawn = 0x801B4E1Cu;
inline constexpr uint32_t kPropDebrisAngle0 = 0x801B4E18u;
inline constexpr uint32_t kPropDebrisThree = 0x801B4E14u;
inline constexpr uint32_t kPropFacingAnim = 0x801B43ACu;

inline constexpr uint32_t kPropDebrisTables = 0x801B4D3Cu;
// Tables lie 24 bytes apart: debris_table(4) is 0x801B4D3C + 96 = 0x801B4D9C.
inline uint32_t debris_table(uint32_t n) { return kPropDebrisTables + 24u * n; }

inline constexpr uint32_t kPropArena = 0x801D7452u;
inline constexpr uint32_t kPropVariant = 0x801D7450u;
inline constexpr uint32_t kPropEvents = 0x801D7E84u;
inline constexpr uint32_t kPropOption = 0x801D9ED0u;
inline constexpr uint32_t kPropSpawnWord = 0x801D88BCu;
inline constexpr uint32_t kPropSpeedWord = 0x801D9F34u;

class PropsFixture : public FightTest {
protected:
    static constexpr uint32_t kSlot = 6;
    uint32_t o() const { return slot(kSlot); }

    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kObjectStateDone);
        // A drawn value goes both to kFightRandomState and to a2, so code that reads either place
        // sees the same number. Once the queue is empty, fallback_ is returned without end.
        fakes_.add(kPropGameRandom, [this](uint8_t* rd, DedaraContext* ctx) {
            uint32_t v = fallback_;
            if (!randoms_.empty()) {
                v = randoms_.front();
                randoms_.pop_front();
            }
            dedara::sw(rd, static_cast<int32_t>(kFightRandomState), v);
            ctx->a2 = static_cast<int32_t>(v);
        });
        w32(kPropSpeedWord, 0x01000100u);
        // The first byte must be non-zero here, because removed() takes a zero in it as the sign
        // that the object is gone.
        w8(o(), 30);
        w32(o() + 32, 0x80400000u);
        at_object();
    }
    void at_object() {
        ctx_.fp = static_cast<int32_t>(o());
        ctx_.gp = kSlot;
        ctx_.sp = static_cast<int32_t>(kStack);
    }
    // Fakes for the reach test: `reached` says whether the fighter `fighter` is in reach.
    void fake_reach(const bool* reached, uint32_t fighter = slot(0)) {
        // The flag is captured by pointer and read at each call, so a test can flip it between
        // frames, and the bool must outlive the fake. On a miss t2 keeps what the caller put
        // there.
        auto body = [reached, fighter](uint8_t*, DedaraContext* ctx) {
            if (*reached) {
                ctx->t3 = 0;
                ctx->t2 = static_cast<int32_t>(fighter);
            } else {
                ctx->t3 = 2;
            }
        };
        fakes_.add(kPropReachTest, body);
        fakes_.add(kPropReachTestFlags, body);
    }
    bool removed() const { return r8(o()) == 0; }
    int16_t s16(uint32_t a) const { return static_cast<int16_t>(r16(a)); }

    std::deque<uint32_t> randoms_;
    uint32_t fallback_ = 0x55u;
};

}  // namespace fight_test
