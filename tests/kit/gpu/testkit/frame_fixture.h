// A renderer state over 8 MiB of zeroed RDRAM (host word order: N64 byte a at host a ^ 3)
// with configuration records of its own, and the steps the frame and RDP tests share: plant
// RDRAM bytes, draw as the geometry paths do, mark a pair's drawn area.
#pragma once

#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace prism_test {

struct FrameFixture {
    static constexpr uint32_t kRDRAMBytes = 0x800000;

    std::vector<uint8_t> rdram = std::vector<uint8_t>(kRDRAMBytes, 0);
    uint32_t miRegister = 0;
    uint32_t interruptChecks = 0;
    Prism::EmulatorConfiguration emulator;
    Prism::EnhancementConfiguration enhancement;
    Prism::RenderUserConfig user;
    std::unique_ptr<Prism::RendererState> state;

    FrameFixture() {
        state = std::make_unique<Prism::RendererState>(
            rdram.data(), &miRegister, [this] { interruptChecks++; }, rdram.size());
        state->services.emulatorConfig = &emulator;
        state->services.enhancementConfig = &enhancement;
        state->services.userConfig = &user;
    }

    Prism::RDP& rdp() { return *state->rdp; }
    Prism::Workload& workload() { return state->currentWorkload(); }
    Prism::FramebufferPair& pair() { return workload().currentFramebufferPair(); }

    void setN64Byte(uint32_t address, uint8_t value) { rdram[address ^ 3] = value; }
    uint8_t n64Byte(uint32_t address) const { return rdram[address ^ 3]; }

    // A draw of `triangles` triangles as the geometry paths record one: a pending image
    // change opens the next pair, dirty state is applied, the triangles are counted.
    void draw(uint32_t triangles = 1) {
        rdp().applyPendingFramebufferChange();
        if (state->dirtyMask != 0) {
            state->applyDirtyState();
        }
        state->drawCall.triangleCount += triangles;
    }

    // Rows [top, bottom) of `width` pixels of the current pair drawn in colour.
    void markColorDrawn(int32_t top, int32_t bottom, int32_t width) {
        pair().drawColorArea.merge(Prism::FixedPointRect(0, top * 4, width * 4, bottom * 4));
    }
};

}  // namespace prism_test
