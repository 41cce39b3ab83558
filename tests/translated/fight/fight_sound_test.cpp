// The fight's sound requests: numbers, the second player's offset, the voice lockout,
// sound groups (with lists that lose their end marker) and the voice table chain.
#include <gtest/gtest.h>

#include <vector>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kSoundQueuePush = 0x801B2834u;
constexpr uint32_t kGameRandom = 0x801B6578u;
constexpr uint32_t kLockout = 0x801D91B3u;
constexpr uint32_t kGroupTable = 0x801C4BE8u;
constexpr uint32_t kVoiceTable = 0x801B26B0u;
constexpr uint32_t kEndStage = 0x801D9792u;
constexpr uint32_t kEndKind = 0x801D9790u;
constexpr uint32_t kControlLockByte = 0x801D8804u;
constexpr uint32_t kEndLock = 0x801D889Eu;
constexpr uint32_t kList = 0x80200000u;   // group lists in main RAM, made up
constexpr uint32_t kCaller = 0x801B9000u;  // the return address of the routine's caller

class FightSoundTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kSoundQueuePush);
        // The draw: a2 = the next planted random word.
        fakes_.add(kGameRandom, [this](uint8_t*, DedaraContext* ctx) { ctx->a2 = static_cast<int32_t>(random_word_); });
        ctx_.ra = static_cast<int32_t>(kCaller);
        ctx_.fp = static_cast<int32_t>(slot(0));
    }

    std::vector<int32_t> requests() const {
        std::vector<int32_t> out;
        for (const auto& c : fakes_.calls_to(kSoundQueuePush)) out.push_back(static_cast<int32_t>(c.a0));
        return out;
    }
    void call(uint32_t vram, int32_t a0) {
        ctx_.a0 = a0;
        run(vram);
    }

    // A group list at `at` from (id, members) groups; `end` adds the end marker.
    uint32_t plant_list(uint32_t at, const std::vector<std::pair<int32_t, std::vector<int32_t>>>& groups,
                        bool end = true) {
        uint32_t p = at;
        for (const auto& [id, members] : groups) {
            w16(p, static_cast<uint32_t>(id));
            w16(p + 2, static_cast<uint32_t>(members.size()));
            p += 4;
            for (int32_t m : members) {
                w16(p, static_cast<uint32_t>(m));
                p += 2;
            }
        }
        if (end) w16(p, 0);
        return p;
    }

    uint32_t random_word_ = 0;
};

TEST_F(FightSoundTest, PlainRequestsAndTheVoiceLockout) {
    struct Row {
        uint32_t vram;
        uint32_t fp;
        int32_t a0;
        uint32_t lockout;
        std::vector<int32_t> expected;
    };
    const Row rows[] = {
        {0x801B2818, slot(0), 3999, 1, {3999}},  // below 4000: whatever the lockout
        {0x801B2818, slot(0), 3999, 0, {3999}},
        {0x801B2818, slot(0), 4000, 1, {}},
        {0x801B2818, slot(0), 4000, 0, {4000}},
        {0x801B2818, slot(0), -5, 1, {-5}},       // a signed comparison
        {0x801B2814, slot(0), 1999, 1, {3999}},   // the second player's variant
        {0x801B2814, slot(0), 2000, 1, {}},
        {0x801B27C0, slot(0), 5, 0, {5}},         // the object's variant
        {0x801B27C0, slot(1), 5, 0, {2005}},
        {0x801B27C0, slot(9), 5, 0, {2005}},
        {0x801B27C0, slot(1), 2000, 1, {}},       // 4000: a voice, under the lockout
        {0x801B27C0, slot(1), 2000, 0, {4000}},
        {0x801B27C0, slot(0), 4000, 1, {}},
        {0x801B27C0, slot(0), -5, 1, {-5}},       // signed here too
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.vram << " fp " << r.fp << std::dec << " a0 " << r.a0);
        fakes_.clear_calls();
        w8(kLockout, r.lockout);
        ctx_.fp = static_cast<int32_t>(r.fp);
        call(r.vram, r.a0);
        EXPECT_EQ(requests(), r.expected);
        EXPECT_EQ(r8(kLockout), r.lockout);
    }

    // The tail takes the caller's at: 1 requests at once, 0 tests the lockout.
    fakes_.clear_calls();
    w8(kLockout, 1);
    ctx_.at = 1;
    call(0x801B281C, 4500);
    ctx_.at = 0;
    call(0x801B281C, 12);
    EXPECT_EQ(requests(), (std::vector<int32_t>{4500}));
}

TEST_F(FightSoundTest, GroupMemberByRandomWordAndSelector) {
    plant_list(kList, {{7, {20, 21, 22}}, {9, {3999, 4000}}});
    w32(kGroupTable + 4 * 3, kList);
    struct Row {
        uint32_t selector;
        uint32_t random;
        uint32_t lockout;
        int32_t id;
        std::vector<int32_t> expected;
    };
    const Row rows[] = {
        {0, 0, 0, 7, {20}},
        {0, 4, 1, 7, {21}},
        {0, 0xFFFFFFFEu, 0, 7, {22}},  // the word modulo 3 as unsigned numbers
        {1, 0, 0, 7, {2020}},
        {1, 4, 0, 7, {2021}},
        {0x801D34C0u - 0x801D35C0u, 5, 0, 7, {2022}},  // slot 0 minus player 2's record
        {1234, 0, 0, 7, {4020}},
        {1234, 4, 0, 7, {4021}},
        {1234, 5, 0, 7, {4022}},
        {1234, 5, 2, 7, {}},  // the voice range obeys the lockout
        {0, 0, 0, 8, {}},     // a missing id
        {0, 0, 0, 0, {}},     // id 0
        {0, 0, 1, 9, {3999}},  // a member below 4000 ignores the lockout
        {0, 1, 1, 9, {}},      // member 4000 is a voice: locked out
        {0, 1, 0, 9, {4000}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "selector " << r.selector << " random " << r.random << " id " << r.id);
        fakes_.clear_calls();
        random_word_ = r.random;
        w8(kLockout, r.lockout);
        ctx_.ra = static_cast<int32_t>(kCaller);
        ctx_.a1 = static_cast<int32_t>(r.selector);
        ctx_.v1 = 3;
        call(0x801B277C, r.id);
        EXPECT_EQ(requests(), r.expected);
        EXPECT_EQ(fakes_.count(kGameRandom), r.id == 7 || r.id == 9 ? 1u : 0u);
        if (!r.expected.empty()) {
            // The request returns straight to the caller of the group play.
            EXPECT_EQ(fakes_.calls_to(kSoundQueuePush)[0].ra, static_cast<int32_t>(kCaller));
        }
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kCaller));
        if (r.id != 0) {
            EXPECT_EQ(ctx_.a3, static_cast<int32_t>(kGroupTable));
        }
    }
}

TEST_F(FightSoundTest, GroupSearchWalksToTheEndMarkerAndNoFurther) {
    const uint32_t end = plant_list(kList, {{5, {30}}, {-2, {31, 32, 33, 34}}, {9, {40, 41}}});
    plant_list(end + 2, {{11, {50}}});  // behind the end marker
    w32(kGroupTable + 4 * 0, kList);
    random_word_ = 1;
    struct Row {
        int32_t id;
        std::vector<int32_t> expected;
    };
    const Row rows[] = {{5, {30}}, {-2, {32}}, {9, {41}}, {11, {}}, {4, {}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        fakes_.clear_calls();
        ctx_.v1 = 0;
        ctx_.a1 = 0;
        call(0x801B277C, r.id);
        EXPECT_EQ(requests(), r.expected);
    }

    // The search by itself, from a list address; and the voice entry of the groups.
    fakes_.clear_calls();
    ctx_.v1 = static_cast<int32_t>(kList);
    ctx_.a1 = 0;
    call(0x801B2798, 9);
    ctx_.v1 = 0;
    ctx_.a1 = 1234;
    call(0x801B2778, 5 - 4000);  // id 5 after the entry adds 4000
    EXPECT_EQ(requests(), (std::vector<int32_t>{41, 4030}));
}

TEST_F(FightSoundTest, GroupsWithoutMembersRequestNothing) {
    plant_list(kList, {{3, {}}, {4, {60}}});
    w16(kList + 4 + 2, 0xFFFEu);  // group 4 claims -2 members
    w32(kGroupTable, kList);
    for (int32_t id : {3, 4}) {
        fakes_.clear_calls();
        ctx_.v1 = 0;
        ctx_.a1 = 0;
        call(0x801B277C, id);
        EXPECT_TRUE(requests().empty()) << id;
        EXPECT_EQ(fakes_.count(kGameRandom), 1u);
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kCaller));
    }
}

using FightSoundDeathTest = FightSoundTest;

TEST_F(FightSoundDeathTest, GroupListsThatNeverEndStopWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A member count of -2 holds the walk on its group.
    plant_list(kList, {{3, {}}});
    w16(kList + 2, 0xFFFEu);
    w32(kGroupTable + 4 * 6, kList);
    ctx_.v1 = 6;
    ctx_.a0 = 9;
    EXPECT_DEATH(run(0x801B277C), "Sound group list 6 at 0x80200000 has no end marker");

    // Two groups that lead to each other, reached by the search entry.
    plant_list(kList + 0x100, {{3, {}}});
    w16(kList + 0x100 + 2, 0xFFFCu);  // back 4 bytes
    plant_list(kList + 0xFC, {{2, {}}}, false);  // on 4 bytes
    ctx_.v1 = static_cast<int32_t>(kList + 0x100);
    ctx_.a0 = 9;
    EXPECT_DEATH(run(0x801B2798), "Sound group list at 0x80200100 has no end marker");

    // A group of one member leads to one that holds: the walk stops on the second after
    // its 4096 groups, and the message names both places.
    plant_list(kList + 0x200, {{3, {1}}, {2, {}}}, false);
    w16(kList + 0x206 + 2, 0xFFFEu);
    ctx_.v1 = static_cast<int32_t>(kList + 0x200);
    ctx_.a0 = 9;
    EXPECT_DEATH(run(0x801B2798),
                 "Sound group list at 0x80200200 has no end marker within 4096 groups \\(stopped at 0x80200206\\)");
}

TEST_F(FightSoundTest, VoiceEntryOfAnObjectThroughTheVoiceTable) {
    w16(kVoiceTable + 12, 0x0105);  // entry 3: lockout frames (low byte taken), voice 17
    w16(kVoiceTable + 14, 17);
    w16(kVoiceTable + 16, 30);  // entry 4: voice -3
    w16(kVoiceTable + 18, 0xFFFDu);
    ctx_.fp = static_cast<int32_t>(slot(12));

    w8(slot(12) + 172, 0);
    run(0x801B2708);
    EXPECT_TRUE(requests().empty());

    w8(kLockout, 9);  // set already: the chain sets it but does not obey it
    w8(slot(12) + 172, 3);
    run(0x801B2708);
    EXPECT_EQ(requests(), (std::vector<int32_t>{4017}));
    EXPECT_EQ(r8(kLockout), 5u);
    EXPECT_EQ(ctx_.a1, static_cast<int32_t>(kVoiceTable));

    fakes_.clear_calls();
    w8(slot(12) + 172, 4);
    run(0x801B2708);
    EXPECT_EQ(requests(), (std::vector<int32_t>{3997}));
    EXPECT_EQ(r8(kLockout), 30u);

    // Any voice block being set refuses the voice and leaves the lockout alone.
    struct Block {
        uint32_t address;
        bool half;
    };
    const Block blocks[] = {{kEndStage, true}, {kEndKind, false}, {kControlLockByte, false}, {kEndLock, false}};
    w8(slot(12) + 172, 3);
    for (const Block& b : blocks) {
        SCOPED_TRACE(testing::Message() << std::hex << b.address);
        fakes_.clear_calls();
        w8(kLockout, 0);
        b.half ? w16(b.address, 0x100) : w8(b.address, 1);
        run(0x801B2708);
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(r8(kLockout), 0u);
        EXPECT_NE(ctx_.a1, 0);  // the block's value
        b.half ? w16(b.address, 0) : w8(b.address, 0);
    }

    // The voice request entry with its own block value, and the table entry by itself.
    fakes_.clear_calls();
    ctx_.a0 = 3;
    ctx_.a1 = 0;
    run(0x801B274C);
    ctx_.a0 = 3;
    ctx_.a1 = 2;
    run(0x801B274C);
    EXPECT_EQ(requests(), (std::vector<int32_t>{4017}));
}

TEST_F(FightSoundTest, SecondEntryAddsA2ToV1BeforeTheObjectsRequest) {
    ctx_.fp = static_cast<int32_t>(slot(2));
    ctx_.v1 = 0x10;
    ctx_.a2 = 0x22;
    call(0x801B27BC, 40);
    EXPECT_EQ(requests(), (std::vector<int32_t>{2040}));
    // v1 is replaced by slot 0's address on the way.
    EXPECT_EQ(ctx_.v1, static_cast<int32_t>(slot(0)));
}

}  // namespace
}  // namespace fight_test
