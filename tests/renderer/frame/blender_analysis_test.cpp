// The blender analysis: how many cycles a draw call blends in, and whether the plain blend
// emulates them or an approximation is needed.
#include "prism/frame/blender_analysis.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BlenderAnalysis, Cases) {
    // Arguments run cycle by cycle, but the word interleaves the cycles: P of both cycles from bit
    // 30 down, then A, M and B, two bits each, with force-blend at bit 14. So omL(0, 0, 1, 0, 0,
    // 0, 1, 0, true) sets bits 22, 20 and 14 and gives 0x00504000.
    auto omL = [](uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2, uint32_t a2, uint32_t m2,
                  uint32_t b2, bool force) {
        return (p1 << 30) | (p2 << 28) | (a1 << 26) | (a2 << 24) | (m1 << 22) | (m2 << 20) | (b1 << 18) | (b2 << 16) |
               (force ? 1u << 14 : 0u);
    };
    // The cycle type sits in bits 20 and 21 of H, so the copy row below writes 2u << 20.
    const uint32_t oneCycle = 0;
    const uint32_t twoCycle = 1u << 20;
    struct Row {
        const char* what;
        uint32_t L, H;
        int used, computed;
        bool simple;
        int approximation;
    };
    // Without force-blend the last cycle is used but not computed. The same fields with M = 1 and
    // B = 1 therefore leave nothing to blend in 1-cycle mode, which is simple, while in 2-cycle
    // mode the first cycle still blends, can overflow and reads memory, which is not.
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
    // The rows check only the totals, so the flags of each cycle are checked here on the 2-cycle
    // example. Both cycles read memory as M with B = 0, which cannot overflow.
    const Prism::BlenderAnalysis example = Prism::analyzeBlender(omL(0, 0, 1, 0, 0, 0, 1, 0, true), twoCycle);
    EXPECT_FALSE(example.cycles[0].passthrough);
    EXPECT_FALSE(example.cycles[0].numeratorCanOverflow);
    EXPECT_TRUE(example.cycles[0].usesFramebufferColor);
    EXPECT_FALSE(example.cycles[1].passthrough);
    EXPECT_TRUE(example.cycles[1].usesFramebufferColor);
    // Cycle 1 read from its own fields: memory colour as P, B = ONE.
    const Prism::BlenderAnalysis second = Prism::analyzeBlender(omL(0, 0, 1, 0, 1, 0, 0, 2, true), twoCycle);
    // Cycle 0 of this word has B = 0 and cannot overflow, so a cycle 1 flag taken from cycle 0's
    // fields would fail the next check.
    EXPECT_FALSE(second.cycles[1].passthrough);
    EXPECT_TRUE(second.cycles[1].numeratorCanOverflow);
    EXPECT_TRUE(second.cycles[1].usesFramebufferColor);
    EXPECT_FALSE(second.simpleEmulation);
}

// Every blender setting of both cycles, with and without force-blend, in each cycle type,
// against a model of the rules written out here: the counts, every cycle's three flags
// (false for the cycles that do not blend), the simple emulation and the approximation. The
// other bits of both words change nothing.
TEST(BlenderAnalysis, EverySettingFollowsTheRules) {
    // The defaults matter: a cycle that does not blend keeps all three flags false, and the
    // comparison below covers both cycles whatever the computed count.
    struct Cycle {
        bool passthrough = false, overflow = false, memory = false;
    };
    size_t mismatches = 0;
    for (uint32_t blender = 0; blender < 0x10000; blender++) {
        // The low two bits of the variant give the cycle type, bit 2 force-blend and bit 3 the
        // noise.
        for (uint32_t variant = 0; variant < 16; variant++) {
            const uint32_t cycleType = variant & 3;
            const bool force = (variant & 4) != 0;
            const bool noise = (variant & 8) != 0;
            // The noise masks leave out the bits under test: 0xBFFF skips bit 14 of L, and
            // 0xFFCFFFFF skips bits 20 and 21 of H.
            const uint32_t L = (blender << 16) | (force ? 1u << 14 : 0u) | (noise ? 0xBFFFu : 0u);
            const uint32_t H = (cycleType << 20) | (noise ? 0xFFCFFFFFu : 0u);
            const uint32_t P[2] = {(L >> 30) & 3, (L >> 28) & 3};
            const uint32_t A[2] = {(L >> 26) & 3, (L >> 24) & 3};
            const uint32_t M[2] = {(L >> 22) & 3, (L >> 20) & 3};
            const uint32_t B[2] = {(L >> 18) & 3, (L >> 16) & 3};
            const int used = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
            // The test for zero keeps copy and fill at 0 cycles instead of -1.
            const int computed = force ? used : (used == 0 ? 0 : used - 1);
            Cycle c[2];
            for (int i = 0; i < computed; i++) {
                // With B = 0 the weights are A and 1 - A, so equal P and M give back the same
                // colour.
                c[i].passthrough = A[i] == 3 || B[i] == 3 || (B[i] == 0 && P[i] == M[i]);
                // Needs the passthrough flag first. B = 3 is already a passthrough, so only B = 1
                // or 2 can overflow.
                c[i].overflow = !c[i].passthrough && B[i] != 0;
                c[i].memory = P[i] == 1 || M[i] == 1;
            }
            bool simple = true;
            int approximation = 0;
            if (computed == 1) {
                simple = !c[0].overflow || !c[0].memory;
            } else if (computed == 2) {
                // The first cycle is held to a stricter rule than the second: it may read memory
                // only as a passthrough, while the second may read it as long as it cannot
                // overflow.
                simple = !(c[0].overflow && c[0].memory) && (c[0].passthrough || !c[0].memory) &&
                         !(c[1].overflow && c[1].memory);
                if (!simple) {
                    // Settings that match this case also match the looser one below, so it has to
                    // be tested first. With P[0] = 2 or a nonzero A only the second can match.
                    if (M[0] == 1 && M[1] == 1 && P[0] == 0 && P[1] == 0 && A[0] == 0 && A[1] == 0 && B[0] == 0 &&
                        B[1] == 0) {
                        approximation = 1;
                    } else if (M[0] == 1 && M[1] == 1 && B[1] == 0 && P[0] != 1 && B[0] == 0 && P[1] == 0) {
                        approximation = 2;
                    }
                }
            }
            const Prism::BlenderAnalysis a = Prism::analyzeBlender(L, H);
            bool same = a.cyclesUsed == used && a.cyclesComputed == computed && a.simpleEmulation == simple &&
                        a.approximation == approximation;
            for (int i = 0; i < 2; i++) {
                same = same && a.cycles[i].passthrough == c[i].passthrough &&
                       a.cycles[i].numeratorCanOverflow == c[i].overflow &&
                       a.cycles[i].usesFramebufferColor == c[i].memory;
            }
            // The counter moves only on a mismatch, so the total is exact while no more than five
            // settings are printed.
            if (!same && mismatches++ < 5) {
                ADD_FAILURE() << std::hex << "L " << L << " H " << H;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
