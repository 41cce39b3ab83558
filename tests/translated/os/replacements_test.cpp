// The OS library replacements in the section table: each at its routine's address, in
// the section where that address lies, with ROM size 0, and reachable by address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "dedara/pak.h"
#include "dedara/registry.h"
#include "dedara/save.h"
#include "testkit/testkit.h"
#include "translated/sections.h"

namespace {

using bmk::translated::kSectionBoot;
using bmk::translated::kSectionResident;

// One expected replacement. Both tests walk the same rows, and nothing compares their number with
// the registry, so a replacement without a row here goes unchecked.
struct Row {
    // Index into kSectionSpans. The first test reaches a row only when its loop counter equals
    // this value, so it must be below kNumSections; the lookup test also needs it to be one of the
    // two sections it loads.
    uint32_t section;
    // Full RAM address. The function lists hold offsets, so the section's start is taken off
    // before the two are compared.
    uint32_t vram;
    const char* name;
    // Compared by pointer, so a different function registered under the right name still fails.
    dedara::Func* fn;
};

// The list is built on the first call and then shared, so the reference stays valid for the rest
// of the run. The order of the rows has no effect, because both tests go through all of them.
const std::vector<Row>& rows() {
    // The section of a row must be the one whose span covers its address. The boot span starts at
    // 0x80000400 and is 0x6EC0 bytes long, so it ends at 0x800072C0 and takes in 0x80006320;
    // 0x80032AD0 lies in the resident span, which starts at 0x8000F960.
    static const std::vector<Row> r = {
        {kSectionBoot, 0x80002590, "os_init_dedara", dedara::os_init_dedara},
        {kSectionBoot, 0x80002C20, "noop_80002C20_dedara", dedara::noop_80002C20_dedara},
        {kSectionBoot, 0x80002CA0, "noop_80002CA0_dedara", dedara::noop_80002CA0_dedara},
        {kSectionBoot, 0x80002D50, "pi_create_manager_dedara", dedara::pi_create_manager_dedara},
        {kSectionBoot, 0x80002ED0, "mesg_queue_create_dedara", dedara::mesg_queue_create_dedara},
        {kSectionBoot, 0x800031F0, "vi_create_manager_dedara", dedara::vi_create_manager_dedara},
        {kSectionBoot, 0x80003630, "sp_task_yield_dedara", dedara::sp_task_yield_dedara},
        {kSectionBoot, 0x8000376C, "sp_task_load_dedara", dedara::sp_task_load_dedara},
        {kSectionBoot, 0x80003A60, "sp_task_yielded_dedara", dedara::sp_task_yielded_dedara},
        {kSectionBoot, 0x80003CF0, "zero_80003CF0_dedara", dedara::zero_80003CF0_dedara},
        {kSectionBoot, 0x80004610, "noop_80004610_dedara", dedara::noop_80004610_dedara},
        {kSectionBoot, 0x800047B8, "ull_div_dedara", dedara::ull_div_dedara},
        {kSectionBoot, 0x8000485C, "ll_div_dedara", dedara::ll_div_dedara},
        {kSectionBoot, 0x800048B8, "ll_mul_dedara", dedara::ll_mul_dedara},
        {kSectionBoot, 0x80004A10, "int_disable_dedara", dedara::int_disable_dedara},
        {kSectionBoot, 0x80004A30, "int_restore_dedara", dedara::int_restore_dedara},
        {kSectionBoot, 0x80005B20, "virtual_to_physical_dedara", dedara::virtual_to_physical_dedara},
        {kSectionBoot, 0x80005BA0, "noop_80005BA0_dedara", dedara::noop_80005BA0_dedara},
        {kSectionBoot, 0x800062C0, "noop_800062C0_dedara", dedara::noop_800062C0_dedara},
        {kSectionBoot, 0x800027C0, "thread_create_dedara", dedara::thread_create_dedara},
        {kSectionBoot, 0x80002910, "thread_start_dedara", dedara::thread_start_dedara},
        {kSectionBoot, 0x80002A60, "thread_set_pri_dedara", dedara::thread_set_pri_dedara},
        {kSectionBoot, 0x80002F00, "pi_start_dma_dedara", dedara::pi_start_dma_dedara},
        {kSectionBoot, 0x80003010, "mesg_recv_dedara", dedara::mesg_recv_dedara},
        {kSectionBoot, 0x80003550, "set_event_mesg_dedara", dedara::set_event_mesg_dedara},
        {kSectionBoot, 0x80003910, "mesg_send_dedara", dedara::mesg_send_dedara},
        {kSectionBoot, 0x80004B50, "thread_get_pri_dedara", dedara::thread_get_pri_dedara},
        {kSectionBoot, 0x80004DD0, "mesg_jam_dedara", dedara::mesg_jam_dedara},
        {kSectionBoot, 0x800057F0, "get_count_dedara", dedara::get_count_dedara},
        {kSectionBoot, 0x80006320, "thread_destroy_dedara", dedara::thread_destroy_dedara},
        {kSectionResident, 0x8003CCC0, "set_timer_dedara", dedara::set_timer_dedara},
        {kSectionResident, 0x80041100, "get_time_dedara", dedara::get_time_dedara},
        {kSectionBoot, 0x800035C0, "vi_set_event_dedara", dedara::vi_set_event_dedara},
        {kSectionBoot, 0x800038CC, "sp_task_start_go_dedara", dedara::sp_task_start_go_dedara},
        {kSectionBoot, 0x80003AE0, "vi_swap_buffer_dedara", dedara::vi_swap_buffer_dedara},
        {kSectionBoot, 0x80003B30, "vi_get_current_framebuffer_dedara", dedara::vi_get_current_framebuffer_dedara},
        {kSectionBoot, 0x80003B70, "vi_get_next_framebuffer_dedara", dedara::vi_get_next_framebuffer_dedara},
        {kSectionBoot, 0x80003C60, "vi_set_mode_dedara", dedara::vi_set_mode_dedara},
        {kSectionResident, 0x80032AD0, "vi_set_special_features_dedara", dedara::vi_set_special_features_dedara},
        {kSectionResident, 0x80035BD0, "cont_start_query_dedara", dedara::cont_start_query_dedara},
        {kSectionResident, 0x800368C0, "vi_black_dedara", dedara::vi_black_dedara},
        {kSectionResident, 0x8003A430, "cont_start_read_data_dedara", dedara::cont_start_read_data_dedara},
        {kSectionResident, 0x800344D0, "osPfsFindFile_dedara", dedara::osPfsFindFile_dedara},
        {kSectionResident, 0x800351C0, "osPfsReadWriteFile_dedara", dedara::osPfsReadWriteFile_dedara},
        {kSectionResident, 0x80035530, "osPfsAllocateFile_dedara", dedara::osPfsAllocateFile_dedara},
        {kSectionResident, 0x80035C54, "cont_get_query_dedara", dedara::cont_get_query_dedara},
        {kSectionResident, 0x80035DB0, "pfs_file_state_dedara", dedara::pfs_file_state_dedara},
        {kSectionResident, 0x80036060, "osPfsDeleteFile_dedara", dedara::osPfsDeleteFile_dedara},
        {kSectionResident, 0x800365D0, "eeprom_probe_dedara", dedara::eeprom_probe_dedara},
        {kSectionResident, 0x80036640, "osEepromLongWrite_dedara", dedara::osEepromLongWrite_dedara},
        {kSectionResident, 0x80036780, "osEepromLongRead_dedara", dedara::osEepromLongRead_dedara},
        {kSectionResident, 0x80036CA0, "noop_80036CA0_dedara", dedara::noop_80036CA0_dedara},
        {kSectionResident, 0x800396C0, "ai_set_frequency_dedara", dedara::ai_set_frequency_dedara},
        {kSectionResident, 0x800398E0, "ai_set_next_buffer_dedara", dedara::ai_set_next_buffer_dedara},
        {kSectionResident, 0x80039990, "ai_get_length_dedara", dedara::ai_get_length_dedara},
        {kSectionResident, 0x8003A070, "cont_init_dedara", dedara::cont_init_dedara},
        {kSectionResident, 0x8003A4F4, "cont_get_read_data_dedara", dedara::cont_get_read_data_dedara},
        {kSectionResident, 0x8003C630, "pfs_free_bytes_dedara", dedara::pfs_free_bytes_dedara},
        {kSectionResident, 0x8003C7E0, "osEepromWrite_dedara", dedara::osEepromWrite_dedara},
        {kSectionResident, 0x8003CDA0, "osEepromRead_dedara", dedara::osEepromRead_dedara},
    };
    return r;
}

// Works on the registrations alone, with no section loaded. The name is asked for by section and
// address, while the function and the ROM size come from the built list, so both views of a
// registration have to agree with the row.
TEST(OsReplacementRows, EachSitsAtItsRoutineWithRomSizeZero) {
    // Going section by section builds each list once instead of once per row. A section that no
    // row names gets a list too, but nothing is compared with it.
    for (uint32_t s = 0; s < bmk::translated::kNumSections; ++s) {
        const auto& span = bmk::translated::kSectionSpans[s];
        const auto list = dedara::build_function_list(s, span.ram, span.size);
        for (const Row& r : rows()) {
            if (r.section != s) continue;
            const char* name = dedara::registered_function_name(s, r.vram);
            // A null name ends the whole test here, leaving the later rows and sections unchecked;
            // the other mismatches are only recorded and the loop goes on.
            ASSERT_NE(name, nullptr) << r.name;
            EXPECT_STREQ(name, r.name);
            // Without this flag a replacement missing from the list would pass, since the
            // comparisons below run only for an entry at the right offset.
            bool found = false;
            for (const dedara::FuncEntry& e : list) {
                // For os_init_dedara this looks for 0x80002590 - 0x80000400 = 0x2190. The
                // subtraction is unsigned: an address below the section's start wraps to a huge
                // offset instead of going negative.
                if (e.offset != r.vram - span.ram) continue;
                found = true;
                // The scan doesn't stop at the first match, so a second entry at the same offset
                // is held to the same function and size.
                EXPECT_EQ(e.func, r.fn) << r.name;
                // The resume-entry test relies on this zero: it re-enters the registered routines
                // whose ROM size isn't 0, so a replacement with another size would be run there as
                // a game routine.
                EXPECT_EQ(e.rom_size, 0u) << r.name;
            }
            EXPECT_TRUE(found) << r.name;
        }
    }
}

// Adds nothing to RdramTest; it only gives the lookup test a suite name of its own.
class OsReplacementLookup : public testkit::RdramTest {};

// Here the address is the only key: find_function gets neither section nor name, so the answer
// depends on what has been loaded.
TEST_F(OsReplacementLookup, LoadedSectionsAnswerTheReplacementByAddress) {
    dedara::register_code_sections(bmk::translated::section_table(), bmk::translated::overlay_section_table());
    dedara::reset_code_sections();
    // These two sections are the only ones the rows name. A row from another section would need
    // that section loaded here as well.
    for (uint32_t s : {kSectionBoot, kSectionResident}) {
        const auto& span = bmk::translated::kSectionSpans[s];
        dedara::overlay_load(span.rom, span.ram, span.size);
    }
    // The lookups wait until both sections are in, because the rows mix boot and resident
    // addresses.
    for (const Row& r : rows()) EXPECT_EQ(dedara::find_function(r.vram), r.fn) << r.name;
}

}  // namespace
