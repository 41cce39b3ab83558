/*
 * Turns raw video interface register words into what the renderer needs: which framebuffer is
 * shown, how large it is and how it is scaled. The VIRegisters methods decode the words on each
 * call and store nothing, and unusable values give 0 or an empty size instead of an error.
 * VIHistory keeps the last three register sets and the last three update counts in two separate
 * rings.
 */
#include "prism/frame/vi_registers.h"

#include <cmath>
#include <cstring>

namespace Prism {

bool VIRegisters::differs(const VIRegisters& other) const {
    return std::memcmp(words, other.words, sizeof(words)) != 0;
}

bool VIRegisters::sameGeometry(const VIRegisters& other) const {
    // Only the width, video spans and scale fields count. The origin is left out, so two buffers
    // shown in turn still match.
    return width() == other.width() &&
           (words[kHorizontalVideo] & 0x3FF03FF) == (other.words[kHorizontalVideo] & 0x3FF03FF) &&
           (words[kVerticalVideo] & 0x3FF03FF) == (other.words[kVerticalVideo] & 0x3FF03FF) &&
           (words[kXScale] & 0xFFF0FFF) == (other.words[kXScale] & 0xFFF0FFF) &&
           (words[kYScale] & 0xFFF) == (other.words[kYScale] & 0xFFF) &&
           ((words[kYScale] >> 16) & 0xFFF) == ((other.words[kYScale] >> 16) & 0xFFF);
}

uint32_t VIRegisters::pixelSize() const {
    const uint32_t t = type();
    return (t == 2 || t == 3) ? t : 0;
}

uint32_t VIRegisters::framebufferAddress() const {
    const uint32_t origin = words[kOrigin];
    if ((type() & 2) == 0) {
        return origin;
    }
    // The address steps back one line: 320 pixels of type 2 take 640 bytes, or 1280 when the
    // serrated current line is odd. An origin smaller than that is returned unchanged, since the
    // subtraction would wrap.
    uint32_t lineBytes = width() << (type() - 1);
    if (serrate() && (words[kCurrentLine] & 1) != 0) {
        lineBytes *= 2;
    }
    return origin < lineBytes ? origin : origin - lineBytes;
}

VISize VIRegisters::framebufferSize() const {
    const uint32_t fullWidth = width();
    const uint32_t xScale = words[kXScale] & 0xFFF;
    const uint32_t yScale = words[kYScale] & 0xFFF;
    if (fullWidth == 0 || yScale == 0) {
        return {};
    }
    uint32_t w = fullWidth;
    if (serrate()) {
        // An X scale of 0 divides by an infinite step: nothing of the line is shown.
        const float shown = xScale == 0 ? 0.0f
                                        : float(int32_t(horizontalEnd()) - int32_t(horizontalStart())) /
                                              (1024.0f / float(xScale));
        // With a width of 640, a span of 640 and an X scale of 512, 320 pixels are shown; 640 /
        // 1.875 is 341, which exceeds that, so the width halves to 320.
        if (float(w) / 1.875f > shown) {
            w /= 2;
        }
    }
    const float lines = float(int32_t(verticalEnd()) - int32_t(verticalStart()));
    const float h = std::nearbyint(lines / ((2.0f * 1024.0f / float(yScale)) * (float(w) / float(fullWidth))));
    if (w == 0 || !(h > 0.0f) || !std::isfinite(h)) {
        return {};
    }
    // Heights 236 to 239 all become 240.
    const float rounded = std::round((h + 2.0f) / 4.0f);
    return {w, uint32_t(4.0f * rounded)};
}

float VIRegisters::horizontalScale() const {
    const uint32_t s = words[kXScale] & 0xFFF;
    return s == 0 ? 0.0f : 1024.0f / float(s);
}

float VIRegisters::verticalScale() const {
    const uint32_t s = words[kYScale] & 0xFFF;
    return s == 0 ? 0.0f : 1024.0f / float(s);
}

void VIHistory::push(const VIRegisters& registers, uint32_t width) {
    entryIndex = (entryIndex + 1) % 3;
    entries[entryIndex].registers = registers;
    entries[entryIndex].width = width;
}

void VIHistory::pushRateSample(uint32_t updates) {
    sampleIndex = (sampleIndex + 1) % 3;
    rateSamples[sampleIndex] = updates;
}

uint32_t VIHistory::refreshRate() const {
    // Three equal nonzero samples are required; 2, 2, 2 gives 30.
    if (rateSamples[0] != 0 && rateSamples[0] == rateSamples[1] && rateSamples[1] == rateSamples[2]) {
        return 60 / rateSamples[0];
    }
    return 0;
}

}  // namespace Prism
