// Mod events: numbering after the game's events and the placed mods', callbacks in load
// order each from the caller's registers, and the fatal exit of an index out of range.
#include "dedara/mods/events.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dedara/mods/manager.h"
#include "dedara/mods/symbols.h"
#include "testkit/mod_package.h"
#include "testkit/mod_symbols.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace dedara::mods;
using testkit::ModSymsWriter;

// What the callbacks saw, in call order.
struct Seen {
    int id;
    int64_t r2;
};
std::vector<Seen> g_seen;

template <int Id>
void record_and_clobber(uint8_t*, DedaraContext* ctx) {
    g_seen.push_back({Id, ctx->r2});
    ctx->r2 = 1000 + Id;
    ctx->fpr[3].u64 = 0xFFFF;
    ctx->status = 0x1234;
}

DedaraContext context_with_r2(int64_t r2) {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.r2 = r2;
    ctx.r29 = 0x801FFF00;
    return ctx;
}

class ModEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_events();
        g_seen.clear();
    }
    void TearDown() override { reset_events(); }
};

TEST_F(ModEventsTest, EventWithoutCallbacksLeavesTheContext) {
    setup_events(2);
    DedaraContext ctx = context_with_r2(7);
    const DedaraContext before = ctx;
    dedara_trigger_event(nullptr, &ctx, 1);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
}

TEST_F(ModEventsTest, EveryCallbackStartsFromTheCallersRegisters) {
    setup_events(1);
    register_event_callback(0, 0, &record_and_clobber<1>);
    register_event_callback(0, 1, &record_and_clobber<2>);
    DedaraContext ctx = context_with_r2(-5);
    const DedaraContext before = ctx;
    dedara_trigger_event(nullptr, &ctx, 0);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].r2, -5);
    EXPECT_EQ(g_seen[1].r2, -5);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
}

TEST_F(ModEventsTest, CallbacksRunInLoadOrder) {
    ModManager manager{std::chrono::milliseconds(50)};
    manager.mod_order_positions = {2, 0, 1};  // load order: mod 1, mod 2, mod 0
    setup_events(1);
    register_event_callback(0, 0, &record_and_clobber<0>);
    register_event_callback(0, 2, &record_and_clobber<2>);
    register_event_callback(0, 1, &record_and_clobber<1>);
    sort_event_callbacks(manager);
    DedaraContext ctx = context_with_r2(0);
    dedara_trigger_event(nullptr, &ctx, 0);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].id, 1);
    EXPECT_EQ(g_seen[1].id, 2);
    EXPECT_EQ(g_seen[2].id, 0);
    manager.shutdown();
}

template <int... Ids>
constexpr std::array<dedara::Func*, sizeof...(Ids)> recorders(std::integer_sequence<int, Ids...>) {
    return {&record_and_clobber<Ids>...};
}

// Many callbacks of few mods (more than a short sort handles by insertion): each runs once,
// mods in load order. Within one mod the order is not promised, so only the mods are compared.
TEST_F(ModEventsTest, ManyCallbacksOfOneModEachRunOnceInLoadOrder) {
    constexpr int kPerMod = 24;
    constexpr auto funcs = recorders(std::make_integer_sequence<int, 3 * kPerMod>{});
    ModManager manager{std::chrono::milliseconds(50)};
    manager.mod_order_positions = {2, 0, 1};  // load order: mod 1, mod 2, mod 0
    setup_events(1);
    std::multiset<int> registered;
    for (int k = 0; k < kPerMod; ++k) {
        for (int mod = 0; mod < 3; ++mod) {
            register_event_callback(0, static_cast<uint64_t>(mod), funcs[mod * kPerMod + k]);
            registered.insert(mod * kPerMod + k);
        }
    }
    sort_event_callbacks(manager);
    DedaraContext ctx = context_with_r2(0);
    dedara_trigger_event(nullptr, &ctx, 0);
    ASSERT_EQ(g_seen.size(), registered.size());
    std::multiset<int> ran;
    std::vector<int> mods;
    for (const Seen& s : g_seen) {
        ran.insert(s.id);
        mods.push_back(s.id / kPerMod);
    }
    EXPECT_EQ(ran, registered);
    std::vector<int> want(kPerMod, 1);
    want.insert(want.end(), kPerMod, 2);
    want.insert(want.end(), kPerMod, 0);
    EXPECT_EQ(mods, want);
    manager.shutdown();
}

TEST_F(ModEventsTest, ResetAndResize) {
    setup_events(3);
    register_event_callback(2, 0, &record_and_clobber<1>);
    setup_events(2);  // the dropped event takes its callbacks with it
    setup_events(3);
    DedaraContext ctx = context_with_r2(0);
    dedara_trigger_event(nullptr, &ctx, 2);
    EXPECT_TRUE(g_seen.empty());
    reset_events();
    EXPECT_EQ(event_count(), 0u);
}

// Placement numbers the events: 3 of the game, then 2 and 1 of two mods. Triggering one
// past them ends the program with the index and the table size.
class ModEventNumberingTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        testkit::RdramTest::SetUp();
        g_seen.clear();
    }
    void TearDown() override {
        reset_events();
        testkit::RdramTest::TearDown();
    }
};

TEST_F(ModEventNumberingTest, BlocksFollowTheGamesEvents) {
    ModTables tables;
    tables.event_count = 3;
    std::deque<std::vector<uint8_t>> images;
    std::vector<uint32_t> base_indices;
    uint32_t address = 0x81000000;
    for (const std::vector<std::string>& events : {std::vector<std::string>{"a", "b"}, std::vector<std::string>{"c"}}) {
        ModSymsWriter w;
        w.section(0, 0x80400000, 0x8).funcs = {{0, 8}};
        for (const std::string& e : events) w.event(e);
        const std::vector<uint8_t> syms = w.bytes();
        images.push_back(testkit::zip_image({{"mod_syms.bin", std::string(syms.begin(), syms.end())},
                                             {"mod_binary.bin", std::string(8, '\0')}}));
        ModManifest manifest;
        ModOpenStatus status;
        manifest.file_handle = std::make_unique<ZipModFileHandle>(images.back(), status);
        ModEntry mod(tables.content_types, std::move(manifest), dedara::config::Config::Config_for_mod(), {}, {}, {});
        base_indices.push_back(static_cast<uint32_t>(tables.event_count));
        uint32_t used = 0;
        ASSERT_EQ(load_mod_binary(tables, rdram_, {}, mod, static_cast<int32_t>(address), true, used),
                  CodeModStatus::Good);
        address += used;
    }
    EXPECT_EQ(base_indices, (std::vector<uint32_t>{3, 5}));
    ASSERT_EQ(tables.event_count, 6u);

    setup_events(tables.event_count);
    register_event_callback(5, 1, &record_and_clobber<5>);
    DedaraContext ctx = context_with_r2(9);
    dedara_trigger_event(rdram_, &ctx, 5);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(ctx.r2, 9);

    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the manager's save thread runs
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the index line goes to standard output
            dedara_trigger_event(rdram_, &ctx, 6);
        },
        testing::ExitedWithCode(1),
        "Event 6 triggered, but only 6 events have been registered!\n"
        "Encountered an error with loaded mods: event index out of bounds\n"
        "Exiting with exit status '1'. Function dedara_trigger_event, at file "
        "lib/R64OverudEreduvo/rirorazur/src/mod_events:30\n");
}

}  // namespace
