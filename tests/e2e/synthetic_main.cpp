// The program with a synthetic game: the real start-up, with a boot entry written with
// the kit in place of the cartridge's boot code. After checking the boot copy it shows a
// 320 x 240 16-bit framebuffer and, on every retrace, sends a graphics task whose F3D
// display list fills that framebuffer with one colour (e2e::kFillColor); or, with
// BMK_E2E_SCENE=moving, draws a square moving over two framebuffers shown in turn.
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "app/program.h"
#include "common/start_limits.h"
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

// The DP event's queue: the moving scene reuses a frame's areas only once the renderer has
// said the frame before is done.
constexpr uint32_t kDpQueue = 0x80200060u;
constexpr uint32_t kDpMessages = 0x80200080u;
constexpr uint32_t kDpSlot = 0x802000A0u;
// Two of each per-frame area, one per framebuffer.
constexpr uint32_t kMovingTask[2] = {0x80200200u, 0x80200300u};
constexpr uint32_t kMovingList[2] = {0x80203000u, 0x80204000u};
constexpr uint32_t kMovingCamera[2] = {0x80205000u, 0x80205200u};

void put_words(uint8_t* rdram, uint32_t address, const uint32_t* words, size_t count) {
    std::memcpy(rdram + (address - 0x80000000u), words, count * 4);
}

uint32_t halves(int32_t high, int32_t low) { return uint32_t(high & 0xFFFF) << 16 | uint32_t(low & 0xFFFF); }

// A matrix in the RSP's fixed-point layout (16 integer halves, then 16 fraction halves),
// element (r, c) at 4r + c.
void put_matrix(uint8_t* rdram, uint32_t address, const double (&m)[4][4]) {
    int32_t fixed[16];
    for (int i = 0; i < 16; ++i) fixed[i] = int32_t(std::lround(m[i / 4][i % 4] * 65536.0));
    uint32_t words[16];
    for (int i = 0; i < 8; ++i) {
        words[i] = halves(fixed[2 * i] >> 16, fixed[2 * i + 1] >> 16);
        words[8 + i] = halves(fixed[2 * i] & 0xFFFF, fixed[2 * i + 1] & 0xFFFF);
    }
    put_words(rdram, address, words, 16);
}

// The camera of a moving frame at `camera`: projection (+0), modelview moved `shift` pixels to
// the right (+64), a 320 x 240 viewport (+128), the square's four white vertices around the
// picture's centre (+144).
void put_moving_camera(uint8_t* rdram, uint32_t camera, int shift) {
    const double projection[4][4] = {{1.0 / 160, 0, 0, 0}, {0, 1.0 / 120, 0, 0}, {0, 0, 1.0 / 256, 0}, {0, 0, 0, 1}};
    const double modelview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {double(shift), 0, 0, 1}};
    put_matrix(rdram, camera, projection);
    put_matrix(rdram, camera + 64, modelview);
    const uint32_t viewport[4] = {halves(160 << 2, 120 << 2), halves(511, 0), halves(160 << 2, 120 << 2), halves(511, 0)};
    put_words(rdram, camera + 128, viewport, 4);
    const int h = e2e::kSquareSize / 2;
    const int corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int v = 0; v < 4; ++v) {
        const uint32_t vertex[4] = {halves(corners[v][0], corners[v][1]), 0, 0, 0xFFFFFFFFu};
        put_words(rdram, camera + 144 + 16 * uint32_t(v), vertex, 4);
    }
}

// Frame `frame` of the moving scene into framebuffer `image`.
testkit::DisplayListBuilder moving_list(uint32_t image, uint32_t camera) {
    testkit::DisplayListBuilder dl(testkit::GbiFamily::F3D);
    // The game says its rate through the renderer's extended commands: 60 frames a second
    // whatever the retraces the renderer's speed lets it keep.
    dl.extendedControl(1, 0x64)
        .extended(0x64, 9, 60)
        .pipeSync()
        .otherModes(0x00300000u, 0)  // fill mode
        .scissor(0, 0, 0, 320 << 2, 240 << 2)
        .colorImage(0, 2, 320, image)
        .fillColor(uint32_t(e2e::kBackgroundColor) << 16 | e2e::kBackgroundColor)
        .fillRect(0, 0, 319 << 2, 239 << 2)
        .pipeSync()
        .otherModes(0, 0)                 // one cycle, no depth
        .combine(0xFFFFFF, 0xFFFE793Cu)  // the shade colour
        .clearGeometryMode(0xFFFFFFFFu)
        .setGeometryMode(0x204)  // shade, smooth
        .viewport(camera + 128)
        .matrix(camera, true, true, false)
        .matrix(camera + 64, false, true, false)
        .vertex(camera + 144, 4, 0)
        .triangle(0, 1, 2)
        .triangle(0, 2, 3)
        .fullSync()
        .end();
    return dl;
}

// The moving scene: on every retrace the next position drawn into the framebuffer not shown,
// which is shown from then on.
void run_moving_scene(uint8_t* rdram) {
    const uint32_t queue[6] = {0, 0, 0, 0, 8, kDpMessages};
    put_words(rdram, kDpQueue, queue, 6);
    n64os::set_event_mesg(rdram, n64os::kEventDp, kDpQueue, 2);
    uint32_t frame = 0;
    while (!n64os::exit_requested()) {
        if (n64os::mesg_recv(rdram, kQueue, kMessageSlot, 0) != 0) {
            n64os::sleep_ms(1);
            continue;
        }
        const uint32_t parity = frame & 1;
        const uint32_t image = parity != 0 ? e2e::kSecondFramebuffer : e2e::kFramebuffer;
        const int left = e2e::kMoveFirstLeft + e2e::kMoveStep * int(frame % e2e::kMovePositions);
        put_moving_camera(rdram, kMovingCamera[parity], left + e2e::kSquareSize / 2 - 160);
        const testkit::DisplayListBuilder dl = moving_list(image, kMovingCamera[parity] & 0x3FFFFFFu);
        dl.plant(rdram, kMovingList[parity] - 0x80000000u);
        uint32_t task[16] = {};
        task[0] = 1;  // graphics
        task[4] = kMicrocodeText;
        task[6] = kMicrocodeData;
        task[12] = kMovingList[parity];
        task[13] = dl.size();
        put_words(rdram, kMovingTask[parity], task, 16);
        n64os::submit_sp_task(rdram, kMovingTask[parity]);
        // The frame is shown once the renderer is done with it (the submission may give up
        // waiting first when the renderer is slow).
        while (n64os::mesg_recv(rdram, kDpQueue, kDpSlot, 0) != 0) {
            if (n64os::exit_requested()) return;
            n64os::sleep_ms(1);
        }
        n64os::vi_swap_buffer(rdram, 0x80000000u | image);
        frame++;
    }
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

    const char* scene = std::getenv("BMK_E2E_SCENE");
    if (scene != nullptr && std::strcmp(scene, "moving") == 0) {
        run_moving_scene(rdram);
        return;
    }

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
    bmk::prepare_main_thread();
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
