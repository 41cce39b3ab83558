// The program with a synthetic game: the real start-up, with a boot entry written with
// the kit in place of the cartridge's boot code.
#include "app/program.h"
#include "dedara/kit.h"
#include "synthetic_game.h"
#include "translated/sections.h"

namespace {
// Checks the boot copy, then returns: the Game Start Thread ends and the runtime keeps
// pacing frames until the frame limit.
void synthetic_boot(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000400);
    const uint32_t first = dedara::lwu(rdram, static_cast<int32_t>(0x80000400u));
    std::fprintf(stderr, "[e2e] boot entry reached, first boot word %08X\n", first);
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
