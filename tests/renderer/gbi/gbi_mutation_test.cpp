// Seeded damage to valid display lists, their records and raw RDP buffers: every walk ends
// (budget, RDRAM bounds) and nothing reads or writes outside RDRAM.
#include "gbi_fixture.h"

#include "testkit/byte_mutator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using prism_test::GbiFixture;
using testkit::ByteMutator;
using testkit::DisplayListBuilder;
using testkit::GbiFamily;
using testkit::RdpTriangle;

// The lists start at 1 MiB and their records at 2 MiB. A damaged list is capped at 0x1000 bytes,
// so planting one cannot overwrite the records.
constexpr uint32_t kList = 0x100000;
constexpr uint32_t kData = 0x200000;
constexpr int kRuns = 150;

class GbiMutationTest : public ::testing::Test, public GbiFixture {
protected:
    // Damage can turn a command into a branch back into its own list, and the budget is what ends
    // such a walk.
    void SetUp() override { driver.setCommandBudget(20000); }

    // Segment 1 is set to kData first, so each 0x01 address below lands in what plantData writes:
    // 0x01000100 resolves to 0x200100, the first vertex. Offsets here and there must change
    // together.
    DisplayListBuilder sceneList(GbiFamily family) {
        DisplayListBuilder b(family);
        b.segment(1, kData)
            .viewport(0x01000080)
            .matrix(0x01000000, true, true, false)
            .matrix(0x01000040, false, true, true)
            .vertex(0x01000100, 8, 0)
            .triangle(0, 1, 2)
            .triangle(3, 4, 5)
            .colorImage(0, 2, 320, 0x300000)
            .scissor(0, 0, 0, 1280, 960)
            .textureImage(0, 2, 32, 0x01000400)
            .tile(7, 0, 2, 8, 0)
            .loadTile(7, 0, 0, 124, 124)
            .tile(0, 0, 2, 8, 0, 0, 5)
            .texRect(0, 0, 256, 256, 0, 0, 0, 1024, 1024)
            .fillRect(0, 0, 100, 100)
            .displayList(0x01000600)
            .popMatrix()
            .extendedControl(1, 0x64)
            .extended(0x64, 2, 0x80)
            .raw(0x00100010, 0x00400040)
            .raw(0, 0x04000400)
            .extended(0x64, 20, 0x0400)
            .raw(0, 0x01000100)
            .extended(0x64, 48, 0)
            .raw(0, 0x01000000)
            .objectLoadTexture(0x01000300)
            .background1Cycle(0x01000340)
            .backgroundCopy(0x01000340)
            .end();
        return b;
    }

    // Runs before each walk of the list test, because the previous run left its damage in these
    // records.
    void plantData() {
        plantFixedMatrix(kData, Prism::identityMatrix());
        plantFixedMatrix(kData + 0x40, Prism::identityMatrix());
        plantViewport(kData + 0x80, 640, 480, 511, 640, 480, 511);
        for (uint32_t i = 0; i < 8; i++) {
            plantVertex(kData + 0x100 + 16 * i, int16_t(10 * i), int16_t(5 * i), 0, 32, 32);
        }
        // A texture-load object and a 64 x 64 background record.
        setN64Word(kData + 0x300, 0x33);
        setN64Word(kData + 0x304, 0x01000800);
        setN64Half(kData + 0x30A, 63);
        setN64Half(kData + 0x30C, 16);
        // Sizes are in quarter pixels, so 256 is 64 pixels, and the scales of 1024 are 1.0. The
        // halves 0x0100 and 0x0800 form one segmented address, 0x01000800, the image the
        // texture-load object also names.
        const uint16_t bg[16] = {0, 256, 0, 256, 0, 256, 0, 256, 0x0100, 0x0800, 0, 0x0002, 0, 0, 1024, 1024};
        for (uint32_t i = 0; i < 16; i++) {
            setN64Half(kData + 0x340 + 2 * i, bg[i]);
        }
        // Encoded for F3D whichever family is current, so the other families also meet a nested
        // list that was not built for them.
        DisplayListBuilder inner(GbiFamily::F3D);
        inner.triangle(1, 2, 3).end();
        inner.plant(rdram.data(), kData + 0x600);
    }

    // Damages the words, pads them to whole commands and plants them at `address`.
    void plantMutated(ByteMutator& m, const std::vector<uint32_t>& words, uint32_t address, size_t limit) {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        bytes = m.mutate(bytes);
        // Damage may change the length: 13 bytes become 16, the last three zero. Both callers pass
        // a limit that is a multiple of 8, so the cap keeps commands whole. After a shorter
        // result, the bytes already in RDRAM follow it.
        bytes.resize(std::min(limit, (bytes.size() + 7) & ~size_t(7)), 0);
        std::memcpy(rdram.data() + address, bytes.data(), bytes.size());
    }

    // Keeps a run's outcome from depending on the one before. The extended opcode is held by the
    // driver, not the renderer state, so it is cleared separately.
    void resetFrame() {
        workload().reset(0);
        state->drawCall = Prism::DrawCall{};
        rsp().reset();
        rdp().reset();
        driver.clearExtendedOpcode();
    }
};

// Holds no expectation on the output: it passes when every walk returns.
TEST_F(GbiMutationTest, DamagedListsAndRecordsNeverFault) {
    struct Family {
        Prism::GbiType type;
        GbiFamily builder;
    };
    const Family families[] = {{Prism::kGbiF3D, GbiFamily::F3D},
                               {Prism::kGbiF3DEX, GbiFamily::F3DEX},
                               {Prism::kGbiF3DEX2, GbiFamily::F3DEX2},
                               {Prism::kGbiS2DEX2, GbiFamily::S2DEX2}};
    // Runs on across the families, so the 600 runs use seeds 0x5EED0000 to 0x5EED0257 and a
    // failure repeats with the same damage.
    uint64_t seed = 0x5EED0000;
    testing::internal::CaptureStderr();
    for (const Family& f : families) {
        useFamily(f.type);
        const DisplayListBuilder list = sceneList(f.builder);
        for (int run = 0; run < kRuns; run++) {
            ByteMutator m(seed++);
            resetFrame();
            plantData();
            plantMutated(m, list.words(), kList, 0x1000);
            // Damage the records too: vertices, matrices, the background and object records.
            std::vector<uint32_t> data(0x180);
            // 0x180 words are 0x600 bytes, which stops just short of the nested list at kData +
            // 0x600; that list stays undamaged.
            std::memcpy(data.data(), rdram.data() + kData, data.size() * 4);
            plantMutated(m, data, kData, 0x600);
            driver.runDisplayList(kList);
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(GbiMutationTest, DamagedRawBuffersNeverFault) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder raw(GbiFamily::Rdp);
    RdpTriangle t;
    // Shaded, textured and depth-tested, so its edge words are followed by all three coefficient
    // blocks.
    t.command = 0x0F;
    t.yh = 0;
    t.ym = 40;
    t.yl = 80;
    t.xh = 10 << 16;
    t.xm = 10 << 16;
    t.dxmdy = 1 << 16;
    t.xl = 20 << 16;
    t.dxldy = -(1 << 16);
    t.shade[0] = 100 << 16;
    t.shadeDx[0] = 1 << 16;
    t.tex[2] = 1 << 16;
    t.texDx[2] = 1 << 14;
    raw.colorImage(0, 2, 320, 0x300000).scissor(0, 0, 0, 1280, 960).otherModes(1u << 19, 0).rdpTriangle(t);
    raw.texRect(0, 0, 64, 64, 0, 0, 0, 1024, 1024).fillRect(0, 0, 40, 40).rdpTriangle(t);
    user.aspectRatio = Prism::RenderUserConfig::AspectRatio::Expand;
    testing::internal::CaptureStderr();
    for (int run = 0; run < 4 * kRuns; run++) {
        ByteMutator m(0xBADD0000 + uint64_t(run));
        resetFrame();
        plantMutated(m, raw.words(), kList, 0x1000);
        // Walk it in three pieces so that damaged lengths straddle buffers.
        const uint8_t* p = rdram.data() + kList;
        // The cuts are byte offsets and may fall inside a command. The + 1 lets the second cut
        // reach the end, leaving the last piece empty.
        const size_t cut1 = m.below(raw.size()), cut2 = cut1 + m.below(raw.size() - cut1 + 1);
        driver.runRdpCommands(0, p, p + cut1);
        driver.runRdpCommands(0, p + cut1, p + cut2);
        driver.runRdpCommands(0, p + cut2, p + raw.size());
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
