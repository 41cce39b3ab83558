#pragma once
// Fixture of the collision pass's tests: two fighters a fixed distance apart, a body shape
// table with shapes planted per handler, attack entries, and readers of the hit list and
// the edge table that the pass leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "translated/fight/collision.h"

namespace fight_test {

using namespace bmk::translated::collision_ram;

inline constexpr uint32_t kPassReturn = 0x801AE69Cu;
inline constexpr uint32_t kShapeArrays = 0x80200000u;   // 0x100 bytes of shapes per handler
inline constexpr uint32_t kFilterRows = 0x80210000u;    // 0x40 bytes of list words per handler
inline constexpr uint32_t kFilterLists = 0x80220000u;   // 0x100 bytes per list
inline constexpr uint32_t kCollisionFighterHandler = 1u;

struct HitRecord {
    uint32_t entry;
    uint32_t victim, attacker, edge_offset, spare;
};

struct EdgeRecord {
    int32_t x1, y1, x2, y2, slope, intercept;
};

inline uint32_t attack_entry(uint32_t n) { return kAttackEntries + kAttackEntrySize * n; }

// A point of an outline: x offset and the raw y code.
using Point = std::pair<int32_t, uint32_t>;

class CollisionTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t h = 0; h < 32; ++h) {
            w32(kBodyShapeTable + 4 * h, kShapeArrays + 0x100 * h);
            w32(kAttackFilterTable + 4 * h, kFilterRows + 0x40 * h);
        }
        // The default victim outline: a diamond 20 wide and 100 high standing on its tip.
        for (uint32_t variant = 0; variant < 4; ++variant) {
            shape(kCollisionFighterHandler, variant, {{0, 0}, {10, 206}, {0, 156}, {-10, 206}});
        }
        fighter(0, 0);
        fighter(1, 40);
    }

    // Fighter `n` on the floor at x = `x` whole units, facing +2, handler 1.
    void fighter(uint32_t n, int32_t x) {
        w8(slot(n), kCollisionFighterHandler);
        w32(slot(n) + kObjX, static_cast<uint32_t>(x * 256));
        w32(slot(n) + kObjScreenX, static_cast<uint32_t>(x * 256));
        w8(slot(n) + kObjFacing, 2);
    }

    void shape(uint32_t handler, uint32_t variant, const std::vector<Point>& points, int count = -1) {
        const uint32_t at = kShapeArrays + 0x100 * handler + 9 * variant;
        w8(at, count < 0 ? static_cast<uint32_t>(points.size()) : static_cast<uint32_t>(count));
        for (std::size_t i = 0; i < points.size() && i < 4; ++i) {
            w8(at + 1 + 2 * static_cast<uint32_t>(i), static_cast<uint32_t>(points[i].first));
            w8(at + 2 + 2 * static_cast<uint32_t>(i), points[i].second);
        }
    }

    // Attack entry `n`; the default quad is a level line at height 40 from x 0 to x 45.
    void entry(uint32_t n, uint32_t owner, uint32_t partner, uint32_t lifetime,
               const std::array<Point, 4>& quad = {{{0, 23}, {45, 23}, {45, 23}, {0, 23}}}) {
        const uint32_t e = attack_entry(n);
        w8(e + kEntryOwner, owner);
        w8(e + kEntryPartner, partner);
        w8(e + kEntryLifetime, lifetime);
        w8(e + 3, 0x5A);
        for (uint32_t i = 0; i < 4; ++i) {
            w8(e + 4 + 2 * i, static_cast<uint32_t>(quad[i].first));
            w8(e + 5 + 2 * i, quad[i].second);
        }
    }

    // Filter list of the owner's handler for filter state `state` (1-based).
    void filter_list(uint32_t handler, uint32_t state, const std::vector<uint32_t>& bytes) {
        const uint32_t list = kFilterLists + 0x100 * (handler * 8 + state);
        w32(kFilterRows + 0x40 * handler + 4 * (state - 1), list);
        for (std::size_t i = 0; i < bytes.size(); ++i) w8(list + static_cast<uint32_t>(i), bytes[i]);
        w8(list + static_cast<uint32_t>(bytes.size()), 0);
    }

    // One pass as the fight frame calls it.
    void pass() {
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = static_cast<int32_t>(kPassReturn);
        run(0x801B6F98u);
    }

    std::vector<HitRecord> hits() const {
        std::vector<HitRecord> out;
        for (uint32_t at = kHitList; at < r32(kHitListEnd) && at < kAttackEntries; at += kHitRecordSize) {
            out.push_back({r32(at), r8(at + 4), r8(at + 5), r8(at + 6), r8(at + 7)});
        }
        return out;
    }

    EdgeRecord edge(uint32_t i) const {
        const uint32_t at = kEdgeTable + kEdgeRecordSize * i;
        return {static_cast<int16_t>(r16(at)),     static_cast<int16_t>(r16(at + 2)), static_cast<int16_t>(r16(at + 4)),
                static_cast<int16_t>(r16(at + 6)), r32s(at + 8),                      r32s(at + 12)};
    }
};

}  // namespace fight_test
