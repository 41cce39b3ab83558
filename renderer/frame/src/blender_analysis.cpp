/*
 * Sorts blender setups into those that plain blending can reproduce and those that it cannot. The
 * selectors of a cycle are cut from otherModeL, each computed cycle is classified, and the two
 * results are merged into simpleEmulation. Some two-cycle setups that fail get an approximation
 * number instead, which drawRenderFlags packs into the render flags. frameFlush warns about draws
 * that have neither.
 */
#include "prism/frame/blender_analysis.h"

namespace Prism {

namespace {

uint32_t field(uint32_t word, uint32_t shift) { return (word >> shift) & 3u; }

}  // namespace

BlenderInputs blenderInputs(uint32_t otherModeL, uint32_t cycle) {
    if (cycle == 0) {
        return {field(otherModeL, 30), field(otherModeL, 22), field(otherModeL, 26), field(otherModeL, 18)};
    }
    return {field(otherModeL, 28), field(otherModeL, 20), field(otherModeL, 24), field(otherModeL, 16)};
}

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH) {
    BlenderAnalysis result;
    const uint32_t cycleType = field(otherModeH, 20);
    result.cyclesUsed = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
    const bool forceBlend = ((otherModeL >> 14) & 1u) != 0;
    if (forceBlend) {
        result.cyclesComputed = result.cyclesUsed;
    } else {
        // Without force blend the last cycle is not computed: two-cycle mode goes from 2 to 1 and
        // one-cycle mode from 1 to 0. Cycle types 2 and 3 use 0 cycles and must not wrap below
        // zero.
        result.cyclesComputed = result.cyclesUsed == 0 ? 0 : result.cyclesUsed - 1;
    }
    if (result.cyclesComputed == 0) {
        result.simpleEmulation = true;
        return result;
    }

    const BlenderInputs first = blenderInputs(otherModeL, 0);
    BlenderCycleAnalysis& cycle0 = result.cycles[0];
    bool plain = true;
    if (first.a == 3 || first.b == 3) {
        cycle0.passthrough = true;
    } else if (first.b == 0 && first.p == first.m) {
        cycle0.passthrough = true;
    } else if (first.b != 0) {
        cycle0.numeratorCanOverflow = true;
        plain = false;
    }
    cycle0.usesFramebufferColor = first.p == 1 || first.m == 1;
    if (result.cyclesComputed == 1) {
        // A numerator that can overflow is emulated plainly as long as it reads no
        // framebuffer colour.
        result.simpleEmulation = plain || !cycle0.usesFramebufferColor;
        return result;
    }

    const BlenderInputs second = blenderInputs(otherModeL, 1);
    BlenderCycleAnalysis& cycle1 = result.cycles[1];
    if (second.a == 3 || second.b == 3 || (second.p == second.m && second.b == 0)) {
        cycle1.passthrough = true;
    } else if (second.b != 0) {
        cycle1.numeratorCanOverflow = true;
    }
    cycle1.usesFramebufferColor = second.p == 1 || second.m == 1;
    result.simpleEmulation = (!cycle0.usesFramebufferColor || cycle0.passthrough) &&
                             !(cycle1.numeratorCanOverflow && cycle1.usesFramebufferColor);
    if (!result.simpleEmulation) {
        // This test comes first because its setups also meet the looser one below. With first.p ==
        // 2 and the rest unchanged, the setup fails here and gets approximation 2.
        if (first.m == 1 && second.m == 1 && first.p == 0 && second.p == 0 && first.a == 0 && second.a == 0 &&
            first.b == 0 && second.b == 0) {
            result.approximation = 1;
        } else if (first.m == 1 && second.m == 1 && second.b == 0 && first.p != 1 && first.b == 0 && second.p == 0) {
            result.approximation = 2;
        }
    }
    return result;
}

}  // namespace Prism
