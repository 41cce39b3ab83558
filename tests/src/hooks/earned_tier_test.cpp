// The earned options tier kept by the cheat hooks while the game's own settings load, front
// end and settings save run: the real translated routines call the hooks, and the EEPROM
// holds what the player earned, not the forced tier. The Controller Pak note's routines, the
// block's checks and the front end's screens stand in by address.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dedara/exit_flag.h"
#include "dedara/paths.h"
#include "dedara/save.h"
#include "hooks/cheats.h"
#include "settings/settings.h"
#include "testkit/front_end_data.h"
#include "testkit/temp_dir.h"
#include "testkit/testkit.h"
#include "translated/frontend/front_end_main.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/hooks/hook_services.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;

class EarnedTierRoutinesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        bmk::reset_cheats_for_tests();
        bmk::config::reset_settings_for_tests();
        dedara::set_data_folder_path(dir_.path());
        testing::internal::CaptureStderr();
        bmk::config::register_options();
        testing::internal::GetCapturedStderr();
        dedara::clear_exit_flag_for_tests();
        dedara::reset_saves_for_tests();
        dedara::set_save_type(dedara::kSaveEeprom4k);
        dedara::init_saves(rdram_, "bmk.us");

        bmk::translated::hooks::HookServices services;
        services.remember_options_tier = &bmk::remember_options_tier;
        services.raise_earned_tier = &bmk::raise_earned_tier;
        services.save_earned_tier = &bmk::save_earned_tier;
        bmk::translated::hooks::set_hook_services(services);

        // The settings save and load: no Controller Pak, block checks that pass.
        fakes_.add(kUnlockLevelUpdate);
        fakes_.add(kSettingsValidate, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        fakes_.add(kPakLoad, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 5; });
        fakes_.add(kPakSave, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });

        // The front end's visit: every screen and service stands in, the first screen
        // starts the match at once.
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        for (uint32_t a :
             {kCameraProjectionSetup, kFeResourceSetup, kFlameEffectInit, kViewSetup, kSaveThreadStart,
              kSaveThreadStop, kRecordsSetDefaults, kPlayerSettingsReset, kPlayerRecordsReset, kProgressEntryClear,
              kSeriesReset, kMusicChange, kMusicPlay, kParticleEffectInit, kRomDmaRead, kInflate,
              kFeFighterRowLoad, kSoundsStopMask1, kSoundsStopMask3, kMenuSelectSetup, kFeCopyMatchBytes,
              kProfileNamesToRecords, kMatchResultCount, kRecordSlotClear, kFeScreenStateReset, kFeLoadScreenData,
              kFeSceneStart, kFeTransitionScreen, kFeVarsReset, kMenuPageEnter, kFeLeavePrepare,
              kPlayerSetupsDefault, kPlayerSetupsFromChoice, kViBlack, kFeMode6ExitStub, kMesgSend}) {
            fakes_.add(a);
        }
        fakes_.add(kGetTimeDedara, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->v1 = 0; });
        fakes_.add(kFeControllerStart, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        fakes_.add(kFunc801C2960, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x81; });  // a ladder won
        fakes_.add(kMesgRecv, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = -1; });
        for (uint32_t s : {kFeMode5Step, kFeMode3Step, kFeMode1Step, kFeMode6Step, kFeMode8Step, kFeMode4Step,
                           kFeMode2Step}) {
            fakes_.add(s, [](uint8_t* rd, DedaraContext*) { wr32(rd, kFeMode, 10); });
        }
        wr32(rdram_, kRecordDirectory, 0x80127D40u);
        wr32(rdram_, kResetType, 1);
    }

    void TearDown() override {
        bmk::translated::hooks::reset_hook_services();
        dedara::reset_saves_for_tests();
        dedara::clear_exit_flag_for_tests();
        dedara::set_data_folder_path({});
        bmk::reset_cheats_for_tests();
        bmk::config::reset_settings_for_tests();
        RdramTest::TearDown();
    }

    // Runs a routine; returns what it wrote to stderr.
    std::string run(void (*routine)(uint8_t*, DedaraContext*), uint32_t a0 = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, a0);
        b->ra = 0x80012278;
        testing::internal::CaptureStderr();
        routine(rdram_, b);
        result_ = b->v0;
        return testing::internal::GetCapturedStderr();
    }

    std::string poll() {
        testing::internal::CaptureStderr();
        bmk::apply_unlock_cheats();
        return testing::internal::GetCapturedStderr();
    }

    void set_unlock(bool on) {
        testing::internal::CaptureStderr();
        bmk::config::set_config_value(bmk::config::Section::Cheats, "unlock_options", bmk::config::ConfigValue{on});
        testing::internal::GetCapturedStderr();
    }

    // The end of a won ladder run, as the fight hands it to the front end, with the
    // settings byte the game raises the tier from.
    void ladder_won(uint32_t setting) {
        wr8(rdram_, kMainMenuChoice, 0);
        wr8(rdram_, kFightExitCode, 0);
        wr8(rdram_, kControlMode, 2);
        wr32(rdram_, kFightResultsBlock, 1);
        wr8(rdram_, kLadderPosition, 10);
        wr8(rdram_, kSettingValues + 1, setting);
    }

    uint8_t eeprom_tier() {
        uint8_t bytes[512];
        dedara::save_read(bytes, 0, 512);
        return bytes[0x2A];
    }

    testkit::TempDir dir_;
    testkit::Fakes fakes_;
    std::unique_ptr<testkit::FrontEndData> data_;
    int64_t result_ = 0;
};

TEST_F(EarnedTierRoutinesTest, TheSaveKeepsTheEarnedTierWhileTheCheatHoldsTheByte) {
    // Off: the game saves its tier, untouched and silently.
    wr8(rdram_, kOptionsTier, 2);
    EXPECT_EQ(run(settings_save, 0xFFFFFFFFu), "");
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(eeprom_tier(), 2);

    // A new run: the first poll comes before the settings are loaded.
    wr8(rdram_, kOptionsTier, 0);
    set_unlock(true);
    bmk::set_cheats_rdram(rdram_);
    EXPECT_EQ(poll(), "[bmk] cheats: 8012823C forced to 6 (was 0)\n");
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 6u);
    // The load puts the saved tier into RAM; the hook takes it, the next poll forces 6 again
    // without a line.
    EXPECT_EQ(run(settings_load), "");
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 2u);
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 6u);

    // A won ladder with the settings byte at 3: the game's own raise sees 6 and stores
    // nothing, the hook raises the earned tier to 4.
    ladder_won(3);
    run(front_end_main, kFightResultsBlock);
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 6u);
    EXPECT_EQ(poll(), "");

    // Every save stores the earned tier and says so, even when the two are equal.
    EXPECT_EQ(run(settings_save, 0xFFFFFFFFu), "[bmk] cheats: saving the options tier as 4, not 6\n");
    EXPECT_EQ(eeprom_tier(), 4);
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 6u);
    wr8(rdram_, kOptionsTier, 4);
    EXPECT_EQ(run(settings_save, 0xFFFFFFFFu), "[bmk] cheats: saving the options tier as 4, not 4\n");
    EXPECT_EQ(poll(), "");

    // A settings byte below the earned tier raises nothing.
    ladder_won(2);
    run(front_end_main, kFightResultsBlock);
    // Turned off: the earned tier goes back into RAM, and saves are the game's own again.
    set_unlock(false);
    EXPECT_EQ(poll(), "[bmk] cheats: 8012823C back to 4\n");
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 4u);
    wr8(rdram_, kOptionsTier, 5);
    EXPECT_EQ(run(settings_save, 0xFFFFFFFFu), "");
    EXPECT_EQ(eeprom_tier(), 5);
}

TEST_F(EarnedTierRoutinesTest, AFailedLoadLeavesTheTierThePollsSaw) {
    // The EEPROM holds tier 1 with a damaged byte: the load fails before the hook.
    wr8(rdram_, kOptionsTier, 1);
    run(settings_save, 0xFFFFFFFFu);
    uint8_t bytes[512];
    dedara::save_read(bytes, 0, 512);
    bytes[0x40] ^= 0x10;
    dedara::save_write(bytes, 0, 512);

    wr8(rdram_, kOptionsTier, 3);
    set_unlock(true);
    bmk::set_cheats_rdram(rdram_);
    EXPECT_EQ(poll(), "[bmk] cheats: 8012823C forced to 6 (was 3)\n");
    EXPECT_EQ(run(settings_load), "");
    EXPECT_EQ(result_, 1);
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 6u);
    EXPECT_EQ(run(settings_save, 0xFFFFFFFFu), "[bmk] cheats: saving the options tier as 3, not 6\n");
    set_unlock(false);
    EXPECT_EQ(poll(), "[bmk] cheats: 8012823C back to 3\n");
}

}  // namespace
