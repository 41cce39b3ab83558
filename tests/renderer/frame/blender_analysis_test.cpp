// The blender analysis: how many cycles a draw call blends in, and whether the plain blend
// emulates them or an approximation is needed.
#include "prism/frame/blender_analysis.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BlenderAnalysis, Cases) {
    auto omL = [](uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2, uint32_t a2, uint32_t m2,
                  uint32_t b2, bool force) {
        return (p1 << 30) | (p2 << 28) | (a1 << 26) | (a2 << 24) | (m1 << 22) | (m2 << 20) | (b1 << 18) | (b2 << 16) |
               (force ? 1u << 14 : 0u);
    };
    const uint32_t oneCycle = 0;
    const uint32_t twoCycle = 1u << 20;
    struct Row {
        const char* what;
        uint32_t L, H;
        int used, computed;
        bool simple;
        int approximation;
    };
    const Row rows[] = {
        {"1-cycle without force-blend", omL(0, 0, 1, 1, 0, 0, 1, 1, false), oneCycle, 1, 0, true, 0},
        {"copy", omL(0, 0, 1, 1, 0, 0, 1, 1, true), 2u << 20, 0, 0, true, 0},
        {"1-cycle blending with the framebuffer", omL(0, 0, 1, 0, 0, 0, 0, 0, true), oneCycle, 1, 1, true, 0},
        {"1-cycle with an overflowing numerator", omL(0, 0, 1, 2, 0, 0, 0, 0, true), oneCycle, 1, 1, false, 0},
        {"1-cycle overflowing, memory as P", omL(1, 0, 0, 2, 0, 0, 0, 0, true), oneCycle, 1, 1, false, 0},
        {"1-cycle overflowing without memory colour", omL(0, 0, 2, 2, 0, 0, 0, 0, true), oneCycle, 1, 1, true, 0},
        {"1-cycle overflowing, fog and blend colour", omL(3, 1, 2, 1, 1, 0, 1, 0, true), oneCycle, 1, 1, true, 0},
        {"2-cycle example", omL(0, 0, 1, 0, 0, 0, 1, 0, true), twoCycle, 2, 2, false, 1},
        {"2-cycle, second approximation", omL(2, 1, 1, 0, 0, 2, 1, 0, true), twoCycle, 2, 2, false, 2},
        {"2-cycle, first a passthrough", omL(0, 3, 1, 0, 0, 0, 1, 0, true), twoCycle, 2, 2, true, 0},
        {"2-cycle without force-blend", omL(0, 0, 1, 1, 0, 0, 1, 1, false), twoCycle, 2, 1, false, 0},
    };
    for (const Row& row : rows) {
        const Prism::BlenderAnalysis a = Prism::analyzeBlender(row.L, row.H);
        EXPECT_EQ(a.cyclesUsed, row.used) << row.what;
        EXPECT_EQ(a.cyclesComputed, row.computed) << row.what;
        EXPECT_EQ(a.simpleEmulation, row.simple) << row.what;
        EXPECT_EQ(a.approximation, row.approximation) << row.what;
    }
    const Prism::BlenderAnalysis example = Prism::analyzeBlender(omL(0, 0, 1, 0, 0, 0, 1, 0, true), twoCycle);
    EXPECT_FALSE(example.cycles[0].passthrough);
    EXPECT_FALSE(example.cycles[0].numeratorCanOverflow);
    EXPECT_TRUE(example.cycles[0].usesFramebufferColor);
    EXPECT_FALSE(example.cycles[1].passthrough);
    EXPECT_TRUE(example.cycles[1].usesFramebufferColor);
    // Cycle 1 read from its own fields: memory colour as P, B = ONE.
    const Prism::BlenderAnalysis second = Prism::analyzeBlender(omL(0, 0, 1, 0, 1, 0, 0, 2, true), twoCycle);
    EXPECT_FALSE(second.cycles[1].passthrough);
    EXPECT_TRUE(second.cycles[1].numeratorCanOverflow);
    EXPECT_TRUE(second.cycles[1].usesFramebufferColor);
    EXPECT_FALSE(second.simpleEmulation);
}

}  // namespace
