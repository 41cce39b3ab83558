// The program with a synthetic game: the real start-up, with a boot entry written with
// the kit in place of the cartridge's boot code. After checking the boot copy it shows a
// 320 x 240 16-bit framebuffer and, on every retrace, sends a graphics task whose F3D
// display list fills that framebuffer with one colour (e2e::kFillColor).
#include <cstring>

#include "app/program.h"
#include "dedara/kit.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/runtime_link.h"
#include "n64os/timers.h"
#include "n64os/vi.h"
#include "synthetic_game.h"
#include "testkit/dl_builder.h"
#include "translated/sections.h"

namespace {

constexpr uint32_t kQueue = 0x80200000u;
constexpr uint32_t kMessages = 0x80200020u;
constexpr uint32_t kMessageSlot = 0x80200040u;
constexpr uint32_t kViMode = 0x80200100u;
constexpr uint32_t kTask = 0x80200200u;
constexpr uint32_t kDisplayList = 0x80200400u;
// The microcode's text and data: nothing the renderer knows, so it decodes F3D.
constexpr uint32_t kMicrocodeText = 0x80201000u;
constexpr uint32_t kMicrocodeData = 0x80202000u;

void put_words(uint8_t* rdram, uint32_t address, const uint32_t* words, size_t count) {
    std::memcpy(rdram + (address - 0x80000000u), words, count * 4);
}

void synthetic_boot(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000400);
    const uint32_t first = dedara::lwu(rdram, static_cast<int32_t>(0x80000400u));
    std::fprintf(stderr, "[e2e] boot entry reached, first boot word %08X\n", first);

    // A message queue of 8 slots for the retrace messages.
    const uint32_t queue[6] = {0, 0, 0, 0, 8, kMessages};
    put_words(rdram, kQueue, queue, 6);
    // A 320 x 240 16-bit mode (the NTSC low-resolution values).
    const uint32_t mode[20] = {0x02000000u, 0x311E,     0x140,      0x03E52239, 0x20D, 0xC15, 0x0C150C15,
                               0x006C02EC,  0x200,      0,          0x280,      0x400, 0x002501FF, 0x000E0204,
                               2,           0x280,      0x400,      0x002501FF, 0x000E0204, 2};
    put_words(rdram, kViMode, mode, 20);
    n64os::vi_set_mode(rdram, kViMode);
    n64os::vi_swap_buffer(rdram, 0x80000000u | e2e::kFramebuffer);
    n64os::vi_set_event(rdram, kQueue, 1, 1);

    testkit::DisplayListBuilder dl(testkit::GbiFamily::F3D);
    dl.pipeSync()
        .otherModes(0x00300000u, 0)  // fill mode
        .scissor(0, 0, 0, 320 << 2, 240 << 2)
        .colorImage(0, 2, 320, e2e::kFramebuffer)
        .fillColor(uint32_t(e2e::kFillColor) << 16 | e2e::kFillColor)
        .fillRect(0, 0, 319 << 2, 239 << 2)
        .fullSync()
        .end();
    uint32_t task[16] = {};
    task[0] = 1;  // graphics
    task[4] = kMicrocodeText;
    task[6] = kMicrocodeData;
    task[12] = kDisplayList;
    task[13] = dl.size();
    put_words(rdram, kTask, task, 16);

    // One task per retrace until the program quits (the retrace messages are polled: this
    // thread is the start thread, not a scheduled game thread).
    while (!n64os::exit_requested()) {
        if (n64os::mesg_recv(rdram, kQueue, kMessageSlot, 0) != 0) {
            n64os::sleep_ms(1);
            continue;
        }
        dl.plant(rdram, kDisplayList - 0x80000000u);
        n64os::submit_sp_task(rdram, kTask);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static dedara::FuncEntry boot_funcs[1] = {{&synthetic_boot, 0, 0x100}};
    static dedara::SectionTableEntry sections[1] = {{0x1000, 0x80000400, 0x100000, boot_funcs, 1, nullptr, 0, 0}};
    static const int32_t overlays[1] = {-1};
    bmk::ProgramGame game;
    game.sections = {sections, 1, 1};
    game.overlays = {overlays, 1};
    game.entrypoint = &synthetic_boot;
    game.rom_hash = e2e::synthetic_cartridge_hash();
    bmk::program_main(argc, argv, game);
}
