// Registration of the synthesizer's routines in the resident section.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "dedara/registry.h"
#include "translated/sections.h"

namespace {

// Compares the function registry of the resident section with tables written out by hand. One test
// goes from address to name and then looks for the same routine in the section's function list.
// The other goes the opposite way, collecting what the list holds within one handler's address
// range. List entries carry offsets from the section's start in RAM, so addresses are converted
// before they are compared.
TEST(AudioRegistry, EveryRoutineHasItsAddressAndName) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    const Row rows[] = {
        {0x800375F0, "audio_heap_alloc"},   {0x80039820, "list_unlink"},          {0x80039850, "list_link"},
        {0x80039874, "synth_global_close"}, {0x800398AC, "synth_global_init"},    {0x800399A0, "func_800399A0"},
        {0x800399A8, "time_to_samples"},    {0x80039A00, "pvoice_free"},          {0x80039A98, "param_free"},
        {0x80039AB0, "param_alloc"},        {0x80039AE0, "func_80039AE0"},        {0x80039AE8, "synth_frame"},
        {0x80039D70, "synth_init"},         {0x8003A690, "event_queue_flush_type"}, {0x8003A7AC, "audio_event_post"},
        {0x8003A8D0, "event_queue_next"},   {0x8003A95C, "event_queue_init"},     {0x8003A9D0, "synth_add_player"},
        {0x8003AB08, "synth_alloc_voice"},  {0x8003AC50, "synth_set_volume"},     {0x8003ACF0, "synth_start_voice"},
        {0x8003AD80, "synth_set_pan"},      {0x8003AE10, "synth_set_pitch"},      {0x8003AEA0, "synth_set_fx_mix"},
        {0x8003AF40, "synth_stop_voice"},   {0x8003AFC0, "synth_free_voice"},     {0x8003B070, "cents_to_ratio"},
        {0x8003D0A0, "channel_set_instrument"}, {0x8003D0F4, "channel_reset_perf"}, {0x8003D174, "channels_init_from_bank"},
        {0x8003D228, "func_8003D228"},      {0x800419B0, "synth_set_priority"},   {0x8003EAD0, "synth_delete"},
        {0x8003EB10, "save_filter_init"},   {0x8003EB54, "main_bus_init"},        {0x8003EBA8, "aux_bus_init"},
        {0x8003F330, "main_bus_param"},     {0x8003F360, "main_bus_pull"},        {0x80040F30, "aux_bus_param"},
        {0x80040F60, "aux_bus_pull"},       {0x80041040, "save_param"},           {0x80041074, "save_pull"},
        {0x80041190, "audio_copy"},         {0x800419C0, "filter_init"},
    };
    const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionResident];
    const auto list = dedara::build_function_list(bmk::translated::kSectionResident, span.ram, span.size);
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(bmk::translated::kSectionResident, r.vram);
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name) << std::hex << r.vram;
        bool found = false;
        for (const auto& e : list) {
            if (e.offset == r.vram - span.ram) {
                found = true;
                EXPECT_GT(e.rom_size, 0u) << r.name;
            }
        }
        EXPECT_TRUE(found) << r.name;
    }
}

// The compact player's event handler and its 21 further entries: each runs the handler
// from its point to the handler's end at 0x80038960, and no other entry lies inside it.
TEST(AudioRegistry, CompactHandlerEntriesRunToTheHandlersEnd) {
    // The range is half-open: an entry that starts at kEnd belongs to the next routine and is not
    // collected.
    constexpr uint32_t kStart = 0x8003834Cu, kEnd = 0x80038960u;
    const uint32_t entries[] = {
        kStart,      0x8003838Cu, 0x800383B0u, 0x800383ECu, 0x80038414u, 0x80038440u, 0x8003846Cu, 0x8003847Cu,
        0x8003849Cu, 0x800384E8u, 0x8003854Cu, 0x80038658u, 0x800386E0u, 0x800386FCu, 0x8003871Cu, 0x80038780u,
        0x800387A4u, 0x80038810u, 0x800388ACu, 0x800388C8u, 0x800388FCu, 0x8003890Cu,
    };
    const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionResident];
    const auto list = dedara::build_function_list(bmk::translated::kSectionResident, span.ram, span.size);
    std::vector<uint32_t> inside;
    for (const auto& e : list) {
        const uint32_t vram = span.ram + e.offset;
        if (vram >= kStart && vram < kEnd) {
            inside.push_back(vram);
            // The entries overlap, since all of them run to the same end: the first covers
            // 0x80038960 - 0x8003834C = 0x614 bytes, the last, at 0x8003890C, only the final 0x54
            // of them.
            EXPECT_EQ(e.rom_size, kEnd - vram) << std::hex << vram;
        }
    }
    // Comparing whole vectors checks number and order as well: an extra, absent or repeated entry
    // fails, and so does a list that does not give these addresses in ascending order.
    EXPECT_EQ(inside, std::vector<uint32_t>(std::begin(entries), std::end(entries)));
}

}  // namespace
