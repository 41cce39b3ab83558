// A display-list driver over the RSP fixture's renderer state: lists are built with the
// test kit's builder, planted into RDRAM and walked under a chosen microcode family.
#pragma once

#include "testkit/dl_builder.h"
#include "testkit/rsp_fixture.h"

#include "prism/gbi/gbi.h"
#include "prism/gbi/rdp_draw.h"
#include "prism/rsp/rsp_state.h"

#include <cstdint>

namespace prism_test {

struct GbiFixture : RspFixture {
    Prism::DisplayListDriver driver;
    uint32_t nextTextAddress = 0x7F0000;

    GbiFixture() { driver.setRendererState(state.get()); }

    // Makes a family current the way a game's registered family is: detection fails over
    // empty RDRAM and the driver falls back to it.
    void useFamily(Prism::GbiType type) {
        driver.setFallbackFamily(type);
        nextTextAddress += 0x100;
        driver.selectMicrocode(nextTextAddress, 0x7FF000, true);
    }

    static testkit::GbiFamily builderFamily(Prism::GbiType type) {
        switch (type) {
        case Prism::kGbiF3DEX: return testkit::GbiFamily::F3DEX;
        case Prism::kGbiF3DEX2: return testkit::GbiFamily::F3DEX2;
        case Prism::kGbiS2DEX: return testkit::GbiFamily::S2DEX;
        case Prism::kGbiS2DEX2: return testkit::GbiFamily::S2DEX2;
        default: return testkit::GbiFamily::F3D;
        }
    }

    void run(const testkit::DisplayListBuilder& list, uint32_t address = 0x100000) {
        list.plant(rdram.data(), address);
        driver.runDisplayList(address);
    }

    void runRaw(const testkit::DisplayListBuilder& list, uint32_t address = 0x100000) {
        list.plant(rdram.data(), address);
        driver.runRdpCommands(0, rdram.data() + address, rdram.data() + address + list.size());
    }

    // Triangles of the closed draw calls of every pair and of the open one.
    uint32_t triangles() {
        uint32_t total = state->drawCall.triangleCount;
        Prism::Workload& w = workload();
        for (uint32_t p = 0; p < std::max<uint32_t>(w.pairCount, 1); p++) {
            const Prism::FramebufferPair& fp = w.framebufferPairs[p];
            for (uint32_t j = 0; j < fp.projectionCount; j++) {
                for (uint32_t d = 0; d < fp.projections[j].drawCount; d++) {
                    total += fp.projections[j].drawCalls[d].drawCall.triangleCount;
                }
            }
        }
        return total;
    }
};

}  // namespace prism_test
