/*
 * Turns the user's settings and the current sizes into the numbers a workload is drawn with, and
 * decides how many frames to make from it. The pacing counts in ticks, so that rates that do not
 * divide evenly stay exact over time.
 */
#include "prism/queues/workload_queue.h"

#include <algorithm>

namespace Prism {

WorkloadParams computeWorkloadParams(const RenderUserConfig& config, const WorkloadParamsInputs& inputs) {
    WorkloadParams params;
    uint32_t baseHeight = 240;
    if (inputs.viHeight != 0) {
        params.originalAspect = float(inputs.viWidth) / float(inputs.viHeight);
        baseHeight = inputs.viHeight >= 61 ? inputs.viHeight : 60;
    } else {
        params.originalAspect = 4.0f / 3.0f;
    }
    const bool swapChainKnown = inputs.swapChainWidth != 0 && inputs.swapChainHeight != 0;

    switch (config.aspectRatio) {
    case RenderUserConfig::AspectRatio::Manual:
        params.targetAspect = float(config.aspectTarget);
        break;
    case RenderUserConfig::AspectRatio::Expand:
        // Expand never goes narrower than the original: 4:3 in a 1080 by 1920 window stays 4:3.
        params.targetAspect = swapChainKnown ? std::max(params.originalAspect, float(inputs.swapChainWidth) /
                                                                                   float(inputs.swapChainHeight))
                                             : params.originalAspect;
        break;
    default:
        params.targetAspect = params.originalAspect;
        break;
    }

    params.extendedAspectProportion = 0.0f;
    if (config.extAspectRatio == RenderUserConfig::AspectRatio::Expand) {
        params.extendedAspectProportion = 1.0f;
    } else if (config.extAspectRatio == RenderUserConfig::AspectRatio::Manual && swapChainKnown) {
        const float extra = float(config.extAspectTarget) - params.originalAspect;
        const float room = params.targetAspect - params.originalAspect;
        if (extra > 0.0f && room > 0.0f) {
            // The share of the added width in use: from 4:3 to a 16:9 target, an extended target
            // of 14:9 gives 0.222 / 0.444 = 0.5.
            params.extendedAspectProportion = std::clamp(extra / room, 0.0f, 1.0f);
        }
    }

    float multiplier = 1.0f;
    if (config.resolution == RenderUserConfig::Resolution::Manual) {
        multiplier = float(config.resolutionMultiplier);
    } else if (config.resolution == RenderUserConfig::Resolution::WindowIntegerScale && inputs.swapChainHeight != 0) {
        // Rounds up, so the picture is at least as tall as the window: 1080 over 240 gives (1080 +
        // 239) / 240 = 5.
        const uint32_t steps = (inputs.swapChainHeight + baseHeight - 1) / baseHeight;
        multiplier = float(std::max(1u, steps));
    }

    params.aspectScale = params.targetAspect / params.originalAspect;
    params.resolutionScale[0] = multiplier * params.aspectScale;
    params.resolutionScale[1] = multiplier;
    params.downsampleMultiplier = uint32_t(config.downsampleMultiplier);

    switch (config.refreshRate) {
    case RenderUserConfig::RefreshRate::Manual:
        params.targetRate = uint32_t(config.refreshRateTarget);
        // A display rate of 0 is unknown and sets no limit.
        if (inputs.displayRefreshRate != 0 && inputs.displayRefreshRate < params.targetRate) {
            params.targetRate = inputs.displayRefreshRate;
        }
        break;
    case RenderUserConfig::RefreshRate::Display:
        params.targetRate = inputs.displayRefreshRate;
        break;
    default:
        params.targetRate = 0;
        break;
    }
    return params;
}

WorkloadPacing::Decision WorkloadPacing::decide(uint32_t gameRate, uint32_t targetRate, bool canInterpolate) {
    const bool noInterpolation = !canInterpolate || gameRate == 0 || targetRate <= gameRate;
    if (noInterpolation || gameRate != lastGameRate || targetRate != lastTargetRate) {
        accumulatedTicks = 0;
        consumedTicks = 0;
        lastGameRate = gameRate;
        lastTargetRate = targetRate;
    }

    Decision decision;
    if (noInterpolation) {
        decision.frameCount = 1;
        decision.interpolating = false;
        decision.frameDelta = gameRate != 0 ? 1.0f / float(gameRate) : 1.0f / 30.0f;
        return decision;
    }

    accumulatedTicks += targetRate;
    // The remainder carries over. At 24 to 60 the first call has 60 ticks and makes 2 frames,
    // using 48; the next has 120 - 48 = 72 and makes 3. The caller has to add gameRate to
    // consumedTicks for each frame counted here, made or not. It then never passes
    // accumulatedTicks, and the unsigned difference cannot wrap.
    uint64_t frames = (accumulatedTicks - consumedTicks) / gameRate;
    decision.interpolating = true;
    decision.frameDelta = 1.0f / float(targetRate);
    // Gives up one frame after a wait for the display, but never the only one: 3 frames become 2,
    // and the skipped one's ticks are consumed.
    if (frames >= 2 && catchUp) {
        consumedTicks += gameRate;
        frames -= 1;
        catchUp = false;
    }
    decision.frameCount = uint32_t(frames);
    return decision;
}

// Gives the positions, between the previous workload and this one, of the last frame and of this
// frame. At 20 to 60 with 60 ticks accumulated, consumed ticks of 0, 20 and 40 give 0 to 1/3, 1/3
// to 2/3 and 2/3 to 1. At 24 to 60 the second workload starts at (48 + 60 - 120) / 60 = -0.2,
// which is clamped to 0.
void WorkloadPacing::weights(uint32_t gameRate, uint32_t targetRate, float& priorWeight, float& frameWeight) const {
    // Signed: the consumed ticks trail the accumulated ones by up to a target period.
    const double consumed = double(consumedTicks);
    const double accumulated = double(accumulatedTicks);
    const double target = double(targetRate);
    priorWeight = float(std::clamp((consumed + target - accumulated) / target, 0.0, 1.0));
    frameWeight = float(std::clamp((consumed + double(gameRate) + target - accumulated) / target, 0.0, 1.0));
}

}  // namespace Prism
