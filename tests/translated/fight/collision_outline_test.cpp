// The victim's outline in the edge table (shape variants, y codes, mirror flags, the
// victim's own attack quad, point counts), the bound a second victim meets, the hit list's
// room, a filter list without its end, and the deepest walk on a game thread's stack.
#include <gtest/gtest.h>

#include <string>

#include "collision_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kFiller = 0x77777777u;
// An attack quad that reaches no victim, so the edge table is the last pair's.
constexpr std::array<Point, 4> kNoReach = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}};

class CollisionOutlineTest : public CollisionTest {
protected:
    void fill_edge_area() {
        for (uint32_t a = kEdgeTable; a < 0x801D9560u; a += 4) w32(a, kFiller);
    }
};

TEST_F(CollisionOutlineTest, ShapeVariantsInTheirOrder) {
    for (uint32_t variant = 0; variant < 4; ++variant) shape(kCollisionFighterHandler, variant, {{static_cast<int32_t>(variant + 1), 0}});
    struct Row {
        const char* name;
        uint32_t override_byte, flags;
        int32_t air;
        int32_t variant;
    };
    const Row rows[] = {
        {"default", 0, 0, 0, 0},         {"override 1", 1, 1, 5000, 0}, {"override 4", 4, 0, 0, 3},
        {"flag bit 0", 0, 1, 5000, 1},   {"air 2048", 0, 0, 2048, 0},   {"air 2049", 0, 0, 2049, 2},
        {"below the floor", 0, 0, -256, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1) + kObjShapeOverride, row.override_byte);
        w8(slot(1) + kObjFlags, row.flags);
        w32(slot(1) + kObjHeightAboveFloor, static_cast<uint32_t>(row.air));
        entry(0, 0, 0, 240, kNoReach);
        pass();
        EXPECT_EQ(edge(0).x1, 40 + row.variant + 1);
    }
}

TEST_F(CollisionOutlineTest, BodyAndQuadPointsDecodeTheirYCodes) {
    // Body codes 64, 65, 255, 0 (bias 0) at height 1000.99: offsets 64, -191, -1, 0.
    shape(kCollisionFighterHandler, 0, {{1, 64}, {2, 65}, {3, 255}, {4, 0}});
    w32(slot(1) + kObjHeight, (1000u << 8) | 0xFFu);
    // The victim's own live quad: y bytes 63, 127, 128, 0 (bias 63): offsets 0, 64, -191, -63.
    entry(7, 1, 1, 240, {{{5, 63}, {6, 127}, {7, 128}, {8, 0}}});
    w32(slot(1) + kObjVoiceEntry, attack_entry(7));
    w32(kPairDistance, 156u << 8 | 0xFFu);
    fill_edge_area();
    entry(0, 0, 0, 240, kNoReach);
    pass();
    const int32_t body_y[] = {1000 - 64, 1000 + 191, 1000 + 1, 1000};
    const int32_t quad_y[] = {1000, 1000 - 64, 1000 + 191, 1000 + 63};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edge(i).x1, 40 + static_cast<int32_t>(i) + 1);
        EXPECT_EQ(edge(i).y1, body_y[i]);
        EXPECT_EQ(edge(i).y2, body_y[(i + 1) % 4]);  // the last edge closes on the first point
        EXPECT_EQ(edge(4 + i).x1, 40 + static_cast<int32_t>(i) + 5);
        EXPECT_EQ(edge(4 + i).y1, quad_y[i]);
        EXPECT_EQ(edge(4 + i).y2, quad_y[(i + 1) % 4]);
    }
    EXPECT_EQ(r32(kEdgeTable + 8 * kEdgeRecordSize), kFiller);
}

TEST_F(CollisionOutlineTest, VictimQuadOnlyWhenEveryConditionHolds) {
    struct Row {
        const char* name;
        bool added;
        uint32_t last_attack, attacker_handler, distance, quad_lifetime, quad_owner;
    };
    const Row rows[] = {
        {"all hold", true, attack_entry(7), kCollisionFighterHandler, 156u << 8, 240, 1},
        {"no entry", false, 0, kCollisionFighterHandler, 156u << 8, 240, 1},
        {"projectile attacker", false, attack_entry(7), kProjectileHandler, 156u << 8, 240, 1},
        {"157 apart", false, attack_entry(7), kCollisionFighterHandler, 157u << 8, 240, 1},
        {"expired", false, attack_entry(7), kCollisionFighterHandler, 0, 0, 1},
        {"reused by another owner", false, attack_entry(7), kCollisionFighterHandler, 0, 240, 0},
    };
    shape(kProjectileHandler, 0, {{0, 0}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        entry(7, row.quad_owner, row.quad_owner, row.quad_lifetime, {{{5, 63}, {6, 63}, {7, 63}, {8, 63}}});
        w32(slot(1) + kObjVoiceEntry, row.last_attack);
        w8(slot(0), row.attacker_handler);
        w32(kPairDistance, row.distance);
        fill_edge_area();
        entry(0, 0, 0, 240, kNoReach);
        pass();
        EXPECT_EQ(r32(kEdgeTable + 4 * kEdgeRecordSize) != kFiller, row.added);
    }
}

TEST_F(CollisionOutlineTest, MirrorFlagsNegateXAndFlipWhenTheVictimIsNotBeyond) {
    // Victim facing -2 with the side beyond the attacker: its x offsets are negated.
    w8(slot(1) + kObjFacing, 0xFE);
    entry(0, 0, 0, 240, kNoReach);
    pass();
    EXPECT_EQ(edge(1).x1, 40 - 10);
    EXPECT_EQ(edge(1).y1, 50);

    // Both facing +2 with equal side coordinates: both flags set, so the attack quad points
    // away and misses, while with the victim beyond it hits.
    w8(slot(1) + kObjFacing, 2);
    for (int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        w32(slot(1) + kObjScreenX, static_cast<uint32_t>(side));
        entry(0, 0, 0, 240);
        pass();
        EXPECT_EQ(hits().size(), side == 0 ? 0u : 1u);
        EXPECT_EQ(edge(1).x1, side == 0 ? 40 - 10 : 40 + 10);
    }
}

TEST_F(CollisionOutlineTest, PointCountsOutsideOneToFourAreHeldInside) {
    testing::internal::CaptureStderr();
    for (int count : {0, 7}) {
        SCOPED_TRACE(count);
        shape(kCollisionFighterHandler, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, count);
        w32(slot(1) + kObjVoiceEntry, 0);
        fill_edge_area();
        entry(0, 0, 0, 240, kNoReach);
        pass();
        if (count == 0) {
            // One point: one zero-length edge from p0 to p0.
            EXPECT_EQ(edge(0).x1, 41);
            EXPECT_EQ(edge(0).x2, 41);
            EXPECT_EQ(r32(kEdgeTable + kEdgeRecordSize), kFiller);
        } else {
            EXPECT_EQ(edge(3).x2, 41);
            EXPECT_EQ(r32(kEdgeTable + 4 * kEdgeRecordSize), kFiller);
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("body shape"), std::string::npos) << err;
}

TEST_F(CollisionOutlineTest, SecondVictimMeetsTheBoundTheFirstLeft) {
    // A spawned object at x 0 attacks both fighters at x 40.
    w8(slot(4), 30);
    fighter(0, 40);
    struct Row {
        const char* name;
        uint32_t immune_first;
        int32_t second_x;
        std::vector<uint32_t> victims;
    };
    const Row rows[] = {
        {"first measured: bound is its mirror flag", 0, 40, {0}},
        {"second on the owner: d2 0 passes", 0, 0, {0, 1}},
        {"first skipped early: bound stays", 1, 40, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fighter(1, row.second_x);
        w8(slot(0) + kObjAttackImmunity, row.immune_first);
        fill_edge_area();
        entry(0, 4, 4, 240);
        pass();
        std::vector<uint32_t> victims;
        for (const auto& h : hits()) victims.push_back(h.victim);
        EXPECT_EQ(victims, row.victims);
        if (row.second_x == 0) {
            EXPECT_EQ(edge(0).x1, 0);  // slot 1 reached the edge table
        }
    }
}

TEST_F(CollisionOutlineTest, SeventeenRecordsFitAndTheAttackEntriesStayIntact) {
    w8(kAttackPresetFlag, 7);  // every expiring entry hits directly
    for (uint32_t n = 0; n < 32; ++n) entry(n, 0, 0, 1);
    testing::internal::CaptureStderr();
    pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r32(kHitListEnd), kAttackEntries);
    EXPECT_EQ(hits().size(), 17u);
    for (uint32_t n = 0; n < 32; ++n) {
        SCOPED_TRACE(n);
        const uint32_t e = attack_entry(n);
        EXPECT_EQ(r8(e + kEntryOwner), 0u);
        EXPECT_EQ(r8(e + kEntryPartner), 0u);
        EXPECT_EQ(r8(e + kEntryLifetime), 0u);
        EXPECT_EQ(r8(e + 3), 0x5Au);
        EXPECT_EQ(r8(e + 5), 23u);
    }
    EXPECT_NE(err.find("hit list full"), std::string::npos) << err;
}

TEST_F(CollisionOutlineTest, FilterListWithoutItsEndStopsWithAMessage) {
    w8(ext(1) + kExtFilterState, 1);
    w8(slot(0) + kObjStateCopy, 50);
    filter_list(kCollisionFighterHandler, 1, {});
    const uint32_t list = r32(kFilterRows + 0x40 * kCollisionFighterHandler);
    for (uint32_t i = 0; i < (1u << 16) + 8; ++i) w8(list + i, 7);
    entry(0, 0, 0, 240);
    EXPECT_DEATH(pass(), "attack filter list at 80220900 does not end");
}

TEST_F(CollisionOutlineTest, DeepestWalkFitsAGameThreadStack) {
    // 30 entries of a spawned object at the fighters' spot, both fighters measured against
    // it (d2 0), each with its own live quad: 8 edge records per pair, and the attack
    // quads far above them so that every record is stepped over.
    w8(slot(2), 30);
    w32(slot(2) + kObjHeight, 100000u << 8);
    fighter(0, 0);
    fighter(1, 0);
    w32(slot(1) + kObjScreenX, 1);
    for (uint32_t n = 0; n < 30; ++n) entry(n, 2, 2, 240);
    entry(30, 0, 0, 240, kNoReach);
    entry(31, 1, 1, 240, kNoReach);
    w32(slot(0) + kObjVoiceEntry, attack_entry(30));
    w32(slot(1) + kObjVoiceEntry, attack_entry(31));
    run_on_game_stack([&] { pass(); });
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kPassReturn));
    for (const auto& h : hits()) EXPECT_GE(h.entry, attack_entry(30));
}

}  // namespace
}  // namespace fight_test
