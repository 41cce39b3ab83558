// The unlock cheats at each read of port 1 and the earned options tier kept by the three
// game hooks, in the order of a run: forced and back lines, the game's own writes taken as
// its value, raises and saves; player 1's health at the start of every fight frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "../window/shell_test_support.h"
#include "dedara/paths.h"
#include "dedara/rdram.h"
#include "hooks/cheats.h"
#include "hooks/game_services.h"
#include "settings/settings.h"
#include "testkit/temp_dir.h"
#include "testkit/testkit.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace bmk {
namespace {

constexpr int32_t kHiddenBoss = int32_t(0x80127C28u);
constexpr int32_t kOptionsTier = int32_t(0x8012823Cu);

class CheatsTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        reset_cheats_for_tests();
        config::reset_settings_for_tests();
        testing::internal::CaptureStderr();
        config::register_options();
        testing::internal::GetCapturedStderr();
        rdram.assign(8 << 20, 0);
    }
    void TearDown() override {
        reset_cheats_for_tests();
        config::reset_settings_for_tests();
        ShellTest::TearDown();
    }

    void set(const char* key, bool on) {
        testing::internal::CaptureStderr();
        config::set_config_value(config::Section::Cheats, key, config::ConfigValue{on});
        testing::internal::GetCapturedStderr();
    }

    std::string poll() {
        testing::internal::CaptureStderr();
        apply_unlock_cheats();
        return testing::internal::GetCapturedStderr();
    }

    uint8_t byte(int32_t address) { return dedara::lbu(rdram.data(), address); }

    std::vector<uint8_t> rdram;
};

TEST_F(CheatsTest, TheHiddenBossIsForcedWhileOnAndPutBack) {
    dedara::sb(rdram.data(), kHiddenBoss, 0);
    set("unlock_vorthak", true);
    // Nothing before the renderer hands over RDRAM.
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(byte(kHiddenBoss), 0);
    set_cheats_rdram(rdram.data());
    EXPECT_EQ(poll(), "[bmk] cheats: 80127C28 forced to 1 (was 0)\n");
    EXPECT_EQ(byte(kHiddenBoss), 1);
    dedara::sb(rdram.data(), kHiddenBoss, 0);  // the game writes, the next poll forces again
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(byte(kHiddenBoss), 1);
    set("unlock_vorthak", false);
    EXPECT_EQ(poll(), "[bmk] cheats: 80127C28 back to 0\n");
    EXPECT_EQ(byte(kHiddenBoss), 0);
    EXPECT_EQ(poll(), "");
    // Off, the byte is left alone.
    dedara::sb(rdram.data(), kHiddenBoss, 3);
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(byte(kHiddenBoss), 3);
}

TEST_F(CheatsTest, TheEarnedTierIsWhatTheGameSaves) {
    set_cheats_rdram(rdram.data());
    set("unlock_options", true);
    // A poll before the settings are loaded forces the tier.
    EXPECT_EQ(poll(), "[bmk] cheats: 8012823C forced to 6 (was 0)\n");
    // The game loads its settings: tier 2, taken by the hook and by the next poll.
    dedara::sb(rdram.data(), kOptionsTier, 2);
    DedaraContext ctx{};
    remember_options_tier(rdram.data(), &ctx);
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(byte(kOptionsTier), 6);
    // Raises: 255 and values below the earned tier change nothing; the tier itself raises it.
    // 255 comes again once the earned tier is below it. Only the low 32 bits of r2 count, as a
    // signed number: all ones is -1 (below every tier), and the bits above them are not looked at.
    // A raise touches no RAM and no register.
    const std::vector<uint8_t> ram_before = rdram;
    for (int64_t r2 : {int64_t{255}, int64_t{1}, int64_t(0xFFFFFFFF00000002u), int64_t{255}, int64_t{0xFFFFFFFF},
                       int64_t{-1}}) {
        ctx.r2 = r2;
        const DedaraContext regs_before = ctx;
        raise_earned_tier(rdram.data(), &ctx);
        EXPECT_EQ(std::memcmp(&ctx, &regs_before, sizeof ctx), 0) << r2;
    }
    EXPECT_TRUE(rdram == ram_before);
    // A save stores the earned tier, 3, in place of the forced one.
    ctx.r9 = 6;
    testing::internal::CaptureStderr();
    save_earned_tier(rdram.data(), &ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] cheats: saving the options tier as 3, not 6\n");
    EXPECT_EQ(ctx.r9, 3);
    // Turned off: the earned tier goes back into RAM, and saves are left alone.
    set("unlock_options", false);
    EXPECT_EQ(poll(), "[bmk] cheats: 8012823C back to 3\n");
    EXPECT_EQ(byte(kOptionsTier), 3);
    ctx.r9 = 3;
    testing::internal::CaptureStderr();
    save_earned_tier(rdram.data(), &ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ctx.r9, 3);
}

TEST_F(CheatsTest, TheHighestRaiseIs254) {
    set_cheats_rdram(rdram.data());
    set("unlock_options", true);
    poll();
    DedaraContext ctx{};
    // 254 raises the earned tier to 255; 255 then leaves it there.
    for (int64_t r2 : {254, 255}) {
        ctx.r2 = r2;
        raise_earned_tier(rdram.data(), &ctx);
    }
    ctx.r9 = 6;
    testing::internal::CaptureStderr();
    save_earned_tier(rdram.data(), &ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] cheats: saving the options tier as 255, not 6\n");
    EXPECT_EQ(ctx.r9, 255);
}

TEST_F(CheatsTest, AGameWriteOfTheForcedValueIsNotTakenAsItsOwn) {
    set_cheats_rdram(rdram.data());
    // A boss the player had unlocked before the cheat went on stays unlocked after it.
    struct Row {
        uint8_t before;
        bool game_writes_one;
        const char* forced_line;
        const char* back_line;
        uint8_t after;
    };
    for (const Row& r : {Row{0, true, "[bmk] cheats: 80127C28 forced to 1 (was 0)\n", "[bmk] cheats: 80127C28 back to 0\n", 0},
                         Row{1, false, "[bmk] cheats: 80127C28 forced to 1 (was 1)\n", "[bmk] cheats: 80127C28 back to 1\n", 1}}) {
        SCOPED_TRACE(int(r.before));
        dedara::sb(rdram.data(), kHiddenBoss, r.before);
        set("unlock_vorthak", true);
        EXPECT_EQ(poll(), r.forced_line);
        if (r.game_writes_one) dedara::sb(rdram.data(), kHiddenBoss, 1);  // the game sets it itself while forced
        EXPECT_EQ(poll(), "");
        set("unlock_vorthak", false);
        EXPECT_EQ(poll(), r.back_line);
        EXPECT_EQ(byte(kHiddenBoss), r.after);
    }
}

// Fight frames of a kit-written fight routine that enters through the fight-frame hook, as
// the game's does, and whose body takes 0x1000 off player 1's health.
constexpr uint32_t kPlayerOneHealth = 0x801D3514u;
std::vector<uint32_t> g_health_at_body;

class FightFrameCheatTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::set_data_folder_path(dir_.path());  // the settings files go there
        reset_cheats_for_tests();
        config::reset_settings_for_tests();
        testing::internal::CaptureStderr();
        config::register_options();
        testing::internal::GetCapturedStderr();
        translated::hooks::HookServices services;
        services.apply_infinite_health = &apply_infinite_health;
        translated::hooks::set_hook_services(services);
        g_health_at_body.clear();
        fakes_.add(translated::hooks::kFightFrame, [](uint8_t* rd, DedaraContext* ctx) {
            if (translated::hooks::run_fight_frame(rd, ctx) != 0) return;
            const uint32_t health = dedara::lhu(rd, int32_t(kPlayerOneHealth));
            g_health_at_body.push_back(health);
            dedara::sh(rd, int32_t(kPlayerOneHealth), health - 0x1000);
        });
    }
    void TearDown() override {
        translated::hooks::reset_hook_services();
        reset_cheats_for_tests();
        config::reset_settings_for_tests();
        dedara::set_data_folder_path({});
        RdramTest::TearDown();
    }
    void fight_frame() {
        DedaraContext ctx{};
        ctx.sp = int32_t(0x800F0000u);
        dedara::get_function(translated::hooks::kFightFrame)(rdram_, &ctx);
    }
    void set(bool on) {
        testing::internal::CaptureStderr();
        config::set_config_value(config::Section::Cheats, "infinite_health_p1", config::ConfigValue{on});
        testing::internal::GetCapturedStderr();
    }
    testkit::TempDir dir_;
    testkit::Fakes fakes_;
};

TEST_F(FightFrameCheatTest, PlayerOnesHealthIsFullAtTheStartOfEveryFrame) {
    // On from the first frame, with no RDRAM handed to the unlock cheats.
    dedara::sh(rdram_, int32_t(kPlayerOneHealth), 0x2000);
    const uint32_t player_two = kPlayerOneHealth + 0x100;
    dedara::sh(rdram_, int32_t(player_two), 0x2000);
    set(true);
    for (int i = 0; i < 3; ++i) fight_frame();
    EXPECT_EQ(g_health_at_body, (std::vector<uint32_t>{0x7800, 0x7800, 0x7800}));
    EXPECT_EQ(dedara::lhu(rdram_, int32_t(kPlayerOneHealth)), 0x6800u);  // it drops within the frame
    // Off: nothing is put back.
    set(false);
    fight_frame();
    fight_frame();
    EXPECT_EQ(g_health_at_body, (std::vector<uint32_t>{0x7800, 0x7800, 0x7800, 0x6800, 0x5800}));

    // The cheat writes that halfword and nothing else of RAM.
    set(true);
    std::vector<uint8_t> before(rdram_, rdram_ + (8u << 20));
    apply_infinite_health(rdram_);
    std::vector<uint8_t> after(rdram_, rdram_ + (8u << 20));
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(changed, 1u);  // 0x4800 became 0x7800: one byte differs
    EXPECT_EQ(dedara::lhu(rdram_, int32_t(player_two)), 0x2000u);
    // The switch was stored in the test's own data folder.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "cheats.json"));
}

}  // namespace
}  // namespace bmk
