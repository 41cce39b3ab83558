/*
 * Forces two bytes of the game's settings block while their options are on, and keeps beside each
 * the value the game itself last gave it. The poll forces or restores both bytes through one latch
 * per cheat. The hooks correct the options latch when the game loads or raises the tier, and swap
 * the latched tier in when it saves.
 */
#include "hooks/cheats.h"

#include <cstdio>

#include "dedara/rdram.h"
#include "settings/settings.h"
#include "translated/frontend/settings_block.h"

namespace bmk {

namespace {

using translated::settings::kHiddenCharacterFlag;
using translated::settings::kOptionsTier;
constexpr uint8_t kHiddenBossOn = 1;
constexpr uint8_t kHighestTier = 6;

struct UnlockLatch {
    bool was_forced = false;
    uint8_t game_value = 0;
};

uint8_t* cheats_rdram = nullptr;
UnlockLatch vorthak_latch;
// Its game value is the tier the player has earned.
UnlockLatch options_latch;

void apply_unlock(const char* key, uint32_t address, uint8_t forced, UnlockLatch& latch) {
    const bool on = config::get_cheat_option(key);
    const uint8_t current = dedara::lbu(cheats_rdram, static_cast<int32_t>(address));
    // A byte that still holds the forced value after a forced poll tells nothing new, so the latch
    // stays. Anything else came from the game: with tier 2 latched and 6 forced, reading 3 latches
    // 3 before 6 is written again.
    if (!(latch.was_forced && current == forced)) latch.game_value = current;
    if (on) {
        dedara::sb(cheats_rdram, static_cast<int32_t>(address), forced);
        if (!latch.was_forced) {
            std::fprintf(stderr, "[bmk] cheats: %08X forced to %u (was %u)\n", address, unsigned(forced),
                         unsigned(latch.game_value));
        }
    } else if (latch.was_forced) {
        dedara::sb(cheats_rdram, static_cast<int32_t>(address), latch.game_value);
        std::fprintf(stderr, "[bmk] cheats: %08X back to %u\n", address, unsigned(latch.game_value));
    }
    latch.was_forced = on;
}

}  // namespace

void set_cheats_rdram(uint8_t* rdram) { cheats_rdram = rdram; }

void apply_unlock_cheats() {
    if (cheats_rdram == nullptr) return;
    apply_unlock("unlock_vorthak", kHiddenCharacterFlag, kHiddenBossOn, vorthak_latch);
    apply_unlock("unlock_options", kOptionsTier, kHighestTier, options_latch);
}

void remember_options_tier(uint8_t* rdram, DedaraContext*) {
    // A loaded tier of 6 would look like the forced value to the next poll, so it is latched here.
    options_latch.game_value = dedara::lbu(rdram, static_cast<int32_t>(kOptionsTier));
}

void raise_earned_tier(uint8_t*, DedaraContext* ctx) {
    const int32_t n = static_cast<int32_t>(ctx->r2);
    // The bound of 254 keeps n + 1 within a byte, and the latch never falls: with 3 latched, n = 3
    // gives 4 and n = 2 changes nothing.
    if (n <= 254 && n >= int32_t(options_latch.game_value)) options_latch.game_value = uint8_t(n + 1);
}

void save_earned_tier(uint8_t*, DedaraContext* ctx) {
    if (!options_latch.was_forced) return;
    std::fprintf(stderr, "[bmk] cheats: saving the options tier as %u, not %u\n", unsigned(options_latch.game_value),
                 static_cast<uint32_t>(ctx->r9));
    ctx->r9 = int64_t(uint64_t(options_latch.game_value));
}

void reset_cheats_for_tests() {
    cheats_rdram = nullptr;
    vorthak_latch = UnlockLatch{};
    options_latch = UnlockLatch{};
}

}  // namespace bmk
