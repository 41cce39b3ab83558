// Registration of the voice stages' and the effects stage's routines and entries in the
// resident section, with the sizes that the effects routines state.
#include <gtest/gtest.h>

#include "dedara/registry.h"
#include "translated/sections.h"

namespace {

// Each row is checked two ways: the name registered for the address, and the entry at that address
// in the list built for the whole section. A non-zero size must match exactly; a zero only
// requires that the built entry is not empty.
TEST(StageRegistry, EveryRoutineAndEntryHasItsAddressNameAndSize) {
    struct Row {
        uint32_t vram;
        const char* name;
        uint32_t size;  // 0: to the next entry
    };
    // The fx_init presets are entries into one routine, so their sizes shrink as their addresses
    // grow and all end at the same place: 0x8003EE70 + 1048 and 0x8003EF50 + 824 both give
    // 0x8003F288. Moving an entry means changing its size by the same distance.
    const Row rows[] = {
        {0x8003EBFC, "resampler_init", 0},      {0x8003EC84, "adpcm_load_init", 0},
        {0x8003ED2C, "env_mixer_init", 0},      {0x8003EDD0, "fx_lowpass_init", 160},
        {0x8003EE70, "fx_init", 1048},          {0x8003EF14, "fx_init_preset1", 884},
        {0x8003EF20, "fx_init_preset2", 872},   {0x8003EF2C, "fx_init_preset5", 860},
        {0x8003EF38, "fx_init_preset3", 848},   {0x8003EF44, "fx_init_preset4", 836},
        {0x8003EF50, "fx_init_preset6", 824},   {0x8003F290, "synth_alloc_fx", 152},
        {0x8003F480, "adpcm_load_param", 0},    {0x8003F654, "raw16_load_pull", 0},
        {0x8003FA00, "adpcm_decode_chunk", 0},  {0x8003FB2C, "adpcm_load_pull", 0},
        {0x8003FFD0, "resampler_param", 0},     {0x800400BC, "resampler_pull", 0},
        {0x800402D0, "env_pow2_scale", 0},      {0x800402F8, "env_split_exponent", 0},
        {0x800403E4, "env_mixer_param", 0},     {0x800404C4, "env_ramp_rate", 0},
        {0x80040694, "env_mixer_subframe", 0},  {0x8004092C, "env_ramp_level", 0},
        {0x800409DC, "env_mixer_pull", 0},      {0x80040A4C, "env_mixer_pull_next", 0},
        {0x80040A90, "env_mixer_pull_start_params", 0}, {0x80040BD0, "env_mixer_pull_levels", 0},
        {0x80040D74, "env_mixer_pull_start", 0}, {0x80040DC8, "env_mixer_pull_stop", 0},
        {0x80040E08, "env_mixer_pull_free", 0}, {0x80040E28, "env_mixer_pull_other", 0},
        {0x800419E0, "fx_mod_step", 0},         {0x80041A88, "fx_lowpass_write", 0},
        {0x80041B40, "fx_delay_save", 0},       {0x80041CC8, "fx_delay_load", 0},
        {0x80041E54, "fx_tap_load", 0},         {0x80042078, "fx_line_param", 0},
        {0x80042290, "fx_param", 24},           {0x800422A8, "fx_pull", 0},
    };
    const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionResident];
    const auto list = dedara::build_function_list(bmk::translated::kSectionResident, span.ram, span.size);
    // A missing name ends the whole test at that row, while a wrong name or size is reported and
    // the remaining rows still run.
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(bmk::translated::kSectionResident, r.vram);
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name) << std::hex << r.vram;
        bool found = false;
        for (const auto& e : list) {
            // List entries hold offsets from the section's start, so the row's address is rebased
            // before comparing.
            if (e.offset != r.vram - span.ram) continue;
            found = true;
            if (r.size != 0) {
                EXPECT_EQ(e.rom_size, r.size) << r.name;
            } else {
                EXPECT_GT(e.rom_size, 0u) << r.name;
            }
        }
        // Without this, a row absent from the list would pass, because the size checks run only on
        // a match.
        EXPECT_TRUE(found) << r.name;
    }
}

}  // namespace
