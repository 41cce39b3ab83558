// The runtime's replacements of the console OS library, each at the N64 address of the
// routine it replaces, in the section where that address lies.
#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "dedara/pak.h"
#include "dedara/registry.h"
#include "dedara/save.h"
#include "translated/sections.h"

namespace {

using namespace dedara;
using bmk::translated::kSectionBoot;
using bmk::translated::kSectionResident;

// Boot segment.
DEDARA_REGISTER(kSectionBoot, 0x80002590, 0, os_init_dedara);
// In the OS library a created thread stays stopped until it is started, so callers need both
// entries, in that order.
DEDARA_REGISTER(kSectionBoot, 0x800027C0, 0, thread_create_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80002910, 0, thread_start_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80002A60, 0, thread_set_pri_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80002C20, 0, noop_80002C20_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80002CA0, 0, noop_80002CA0_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80002D50, 0, pi_create_manager_dedara);
// A queue has to be created before a send, jam or receive uses it. Send appends at the back of the
// queue, while jam, further down, puts its message at the front.
DEDARA_REGISTER(kSectionBoot, 0x80002ED0, 0, mesg_queue_create_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80002F00, 0, pi_start_dma_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003010, 0, mesg_recv_dedara);
DEDARA_REGISTER(kSectionBoot, 0x800031F0, 0, vi_create_manager_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003550, 0, set_event_mesg_dedara);
DEDARA_REGISTER(kSectionBoot, 0x800035C0, 0, vi_set_event_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003630, 0, sp_task_yield_dedara);
// Starting a task takes two calls, load and then start_go. This address and that of start_go are
// not multiples of 16, unlike their neighbours, so do not round them.
DEDARA_REGISTER(kSectionBoot, 0x8000376C, 0, sp_task_load_dedara);
DEDARA_REGISTER(kSectionBoot, 0x800038CC, 0, sp_task_start_go_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003910, 0, mesg_send_dedara);
// Yielding also has two halves: sp_task_yield asks the running task to stop, and this query tells
// afterwards whether it did.
DEDARA_REGISTER(kSectionBoot, 0x80003A60, 0, sp_task_yielded_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003AE0, 0, vi_swap_buffer_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003B30, 0, vi_get_current_framebuffer_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003B70, 0, vi_get_next_framebuffer_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003C60, 0, vi_set_mode_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80003CF0, 0, zero_80003CF0_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80004610, 0, noop_80004610_dedara);
// Division needs an unsigned and a signed entry because the same bits give different quotients:
// 0xFFFFFFFFFFFFFFFE / 2 is 0x7FFFFFFFFFFFFFFF unsigned but -1 signed. The low 64 bits of a
// product are equal either way, so one multiply serves both.
DEDARA_REGISTER(kSectionBoot, 0x800047B8, 0, ull_div_dedara);
DEDARA_REGISTER(kSectionBoot, 0x8000485C, 0, ll_div_dedara);
DEDARA_REGISTER(kSectionBoot, 0x800048B8, 0, ll_mul_dedara);
// Used as a pair: disable returns the previous state and restore takes it back, which lets such
// sections nest.
DEDARA_REGISTER(kSectionBoot, 0x80004A10, 0, int_disable_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80004A30, 0, int_restore_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80004B50, 0, thread_get_pri_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80004DD0, 0, mesg_jam_dedara);
DEDARA_REGISTER(kSectionBoot, 0x800057F0, 0, get_count_dedara);
// For directly mapped addresses the conversion drops the segment bits: 0x80036970 becomes
// 0x00036970.
DEDARA_REGISTER(kSectionBoot, 0x80005B20, 0, virtual_to_physical_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80005BA0, 0, noop_80005BA0_dedara);
DEDARA_REGISTER(kSectionBoot, 0x800062C0, 0, noop_800062C0_dedara);
DEDARA_REGISTER(kSectionBoot, 0x80006320, 0, thread_destroy_dedara);

// Resident code.
DEDARA_REGISTER(kSectionResident, 0x80032AD0, 0, vi_set_special_features_dedara);
DEDARA_REGISTER(kSectionResident, 0x800344D0, 0, osPfsFindFile_dedara);
DEDARA_REGISTER(kSectionResident, 0x800351C0, 0, osPfsReadWriteFile_dedara);
DEDARA_REGISTER(kSectionResident, 0x80035530, 0, osPfsAllocateFile_dedara);
// Controller queries and reads are split into a start and a get; the get belongs after the start's
// completion message has arrived.
DEDARA_REGISTER(kSectionResident, 0x80035BD0, 0, cont_start_query_dedara);
DEDARA_REGISTER(kSectionResident, 0x80035C54, 0, cont_get_query_dedara);
DEDARA_REGISTER(kSectionResident, 0x80035DB0, 0, pfs_file_state_dedara);
DEDARA_REGISTER(kSectionResident, 0x80036060, 0, osPfsDeleteFile_dedara);
DEDARA_REGISTER(kSectionResident, 0x800365D0, 0, eeprom_probe_dedara);
// The EEPROM is addressed in blocks of 8 bytes. The long forms take a byte length spanning several
// blocks, the plain write and read further down a single block.
DEDARA_REGISTER(kSectionResident, 0x80036640, 0, osEepromLongWrite_dedara);
DEDARA_REGISTER(kSectionResident, 0x80036780, 0, osEepromLongRead_dedara);
DEDARA_REGISTER(kSectionResident, 0x800368C0, 0, vi_black_dedara);
DEDARA_REGISTER(kSectionResident, 0x80036CA0, 0, noop_80036CA0_dedara);
DEDARA_REGISTER(kSectionResident, 0x800396C0, 0, ai_set_frequency_dedara);
DEDARA_REGISTER(kSectionResident, 0x800398E0, 0, ai_set_next_buffer_dedara);
DEDARA_REGISTER(kSectionResident, 0x80039990, 0, ai_get_length_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003A070, 0, cont_init_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003A430, 0, cont_start_read_data_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003A4F4, 0, cont_get_read_data_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003C630, 0, pfs_free_bytes_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003C7E0, 0, osEepromWrite_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003CCC0, 0, set_timer_dedara);
DEDARA_REGISTER(kSectionResident, 0x8003CDA0, 0, osEepromRead_dedara);
DEDARA_REGISTER(kSectionResident, 0x80041100, 0, get_time_dedara);

}  // namespace
