// The console's Video Interface registers as the host reports them at each VI update, what
// they say about the picture on screen (its RDRAM address, size and pixel size), and the
// short history of snapshots that gives the game's frame rate.
#pragma once

#include <cstdint>

namespace Prism {

struct VISize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The fourteen registers in hardware order (56 bytes).
struct VIRegisters {
    enum : uint32_t {
        kStatus, kOrigin, kWidth, kVerticalInterrupt, kCurrentLine, kBurst, kVerticalSync, kHorizontalSync,
        kHorizontalSyncLeap, kHorizontalVideo, kVerticalVideo, kVerticalBurst, kXScale, kYScale, kCount
    };
    uint32_t words[kCount] = {};

    uint32_t type() const { return words[kStatus] & 3; }
    bool serrate() const { return (words[kStatus] & 0x40) != 0; }
    uint32_t horizontalStart() const { return (words[kHorizontalVideo] >> 16) & 0x3FF; }
    uint32_t horizontalEnd() const { return words[kHorizontalVideo] & 0x3FF; }
    uint32_t verticalStart() const { return (words[kVerticalVideo] >> 16) & 0x3FF; }
    uint32_t verticalEnd() const { return words[kVerticalVideo] & 0x3FF; }
    uint32_t width() const { return words[kWidth] & 0xFFF; }

    bool isVisible() const { return horizontalStart() != 0 && type() != 0; }
    bool differs(const VIRegisters& other) const;
    bool sameGeometry(const VIRegisters& other) const;
    // The RDP pixel-size code of the picture: 2 (16-bit), 3 (32-bit), else 0.
    uint32_t pixelSize() const;
    uint32_t framebufferAddress() const;
    // 0 x 0 when the registers describe no picture (a zero width or scale included).
    VISize framebufferSize() const;
    float gamma() const { return (words[kStatus] & 8) != 0 ? 1.0f / 2.2f : 1.0f; }
    // Only the tests call these two: the present step places the picture by the crop and view
    // rectangles.
    float horizontalScale() const;
    float verticalScale() const;
    float horizontalOffset() const { return float((words[kXScale] >> 16) & 0xFFF) / 1024.0f; }
    float verticalOffset() const { return float((words[kYScale] >> 16) & 0xFFF) / 1024.0f; }
};

static_assert(sizeof(VIRegisters) == 56);

struct VIHistory {
    struct Entry {
        VIRegisters registers;
        uint32_t width = 0;
    };
    Entry entries[3] = {};
    uint32_t rateSamples[3] = {};
    uint32_t entryIndex = 0;
    uint32_t sampleIndex = 0;

    void push(const VIRegisters& registers, uint32_t width);
    const Entry& current() const { return entries[entryIndex]; }
    // Counts of VI updates between two picture changes.
    void pushRateSample(uint32_t updates);
    // 60 / sample when the three samples agree and are non-zero, else 0.
    uint32_t refreshRate() const;
};

}  // namespace Prism
