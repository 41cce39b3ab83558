// Hook slots: dispatch in load order (nested at entry and return), every hook from the
// caller's registers, nested dispatch, the return-value exports, per-thread saved
// registers and the fatal exit of a slot out of range.
#include "dedara/mods/hooks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <set>
#include <utility>
#include <vector>

#include "dedara/mods/manager.h"
#include "dedara/sections.h"

namespace {

using namespace dedara::mods;

// One run of a recorder. `id` tells which function ran and `r2` is what it found on entry, taken
// before it overwrites the register.
struct Seen {
    int id;
    int64_t r2;
};
// Grows in the order the hooks run, so positions in it are what the order tests compare. SetUp
// empties it, and a test that dispatches several slots separately must clear it between them.
std::vector<Seen> g_seen;

// Each `Id` makes a distinct function, so one template supplies as many distinguishable hooks as a
// test needs. The value of r2 is recorded before the registers are spoiled. Without that order the
// record would show the hook's own 1000 + Id instead of what the dispatcher handed it.
template <int Id>
void record_and_clobber(uint8_t*, DedaraContext* ctx) {
    g_seen.push_back({Id, ctx->r2});
    ctx->r2 = 1000 + Id;
    ctx->r31 = 0;
    ctx->fpr[0].u64 = 0xFFFFFFFFFFFFFFFFull;
}

// The cast to int32_t sign-extends the address, so r31 holds 0xFFFFFFFF80001234, the form a 32-bit
// address has in a 64-bit register.
DedaraContext context_with(int64_t r2) {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.r2 = r2;
    ctx.r31 = static_cast<int32_t>(0x80001234u);
    return ctx;
}

class ModHooksTest : public ::testing::Test {
protected:
    // Slots outlive a test, so they are reset on both sides: before, against leftovers of other
    // suites in the same process, and after, so that none of these hooks stays behind.
    void SetUp() override {
        reset_hook_slots();
        g_seen.clear();
    }
    void TearDown() override { reset_hook_slots(); }
};

TEST_F(ModHooksTest, EmptySlotLeavesTheContext) {
    set_hook_slot_count(1);
    DedaraContext ctx = context_with(3);
    const DedaraContext before = ctx;
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
    // Outside run_hook the saved registers are the zero record again.
    dedarahook_get_return_s32(nullptr, &ctx);
    // The export overwrites r2 with the saved value: the 3 put there by context_with becomes 0.
    // Had it read the context instead, 3 would remain.
    EXPECT_EQ(ctx.r2, 0);
}

TEST_F(ModHooksTest, LoadOrderNestsEntryAndReturnHooks) {
    ModManager manager{std::chrono::milliseconds(50)};
    manager.mod_order_positions = {1, 0};  // mod 1 (A) loads first, then mod 0 (B)
    set_hook_slot_count(2);
    set_hook_slot_at_return(1, true);
    // Both slots get B before A, the reverse of the load order, so slot 0 can only come out as A,
    // B if the sort reorders it.
    for (std::size_t slot : {0, 1}) {
        add_hook_to_slot(slot, 0, &record_and_clobber<'B'>);
        add_hook_to_slot(slot, 1, &record_and_clobber<'A'>);
    }
    // Sorting comes after the last hook is added, since a hook added later would not have been
    // placed by it.
    sort_hook_slots(manager);

    DedaraContext ctx = context_with(11);
    run_hook(nullptr, &ctx, 0);
    run_hook(nullptr, &ctx, 1);
    ASSERT_EQ(g_seen.size(), 4u);
    // Slot 0 contributes A, B and slot 1 contributes B, A. The mod that loaded first is therefore
    // the outermost at both ends of the hooked function.
    EXPECT_EQ(g_seen[0].id, 'A');
    EXPECT_EQ(g_seen[1].id, 'B');
    EXPECT_EQ(g_seen[2].id, 'B');
    EXPECT_EQ(g_seen[3].id, 'A');
    manager.shutdown();
}

// Expands the sequence into a table whose element i is the recorder with id i, so an index into
// the table and the id found later in g_seen are the same number.
template <int... Ids>
constexpr std::array<dedara::Func*, sizeof...(Ids)> recorders(std::integer_sequence<int, Ids...>) {
    return {&record_and_clobber<Ids>...};
}

// Many hooks of few mods on one place (more than a short sort handles by insertion), at
// entry and at return: each runs once, mods in load order (reversed at return). Within one
// mod the order is not promised, so only the mods are compared.
TEST_F(ModHooksTest, ManyHooksOfOneModEachRunOnceInLoadOrder) {
    constexpr int kPerMod = 24;
    // 72 recorders, 24 in a row for each mod. The owner is recovered by division: mod 2 with k = 5
    // gets id 53, and 53 / 24 is 2.
    constexpr auto funcs = recorders(std::make_integer_sequence<int, 3 * kPerMod>{});
    ModManager manager{std::chrono::milliseconds(50)};
    manager.mod_order_positions = {2, 0, 1};  // load order: mod 1, mod 2, mod 0
    set_hook_slot_count(2);
    set_hook_slot_at_return(1, true);
    for (std::size_t slot : {0, 1}) {
        for (int k = 0; k < kPerMod; ++k) {
            // The inner loop runs over the mods, so hooks arrive interleaved as 0, 1, 2, 0, 1, 2.
            // The sort must gather each mod's 24 hooks into one block.
            for (int mod = 0; mod < 3; ++mod) add_hook_to_slot(slot, static_cast<uint64_t>(mod), funcs[mod * kPerMod + k]);
        }
    }
    sort_hook_slots(manager);
    for (std::size_t slot : {0, 1}) {
        SCOPED_TRACE(slot == 0 ? "at entry" : "at return");
        g_seen.clear();
        DedaraContext ctx = context_with(5);
        run_hook(nullptr, &ctx, slot);
        ASSERT_EQ(g_seen.size(), 3u * kPerMod);
        // A multiset keeps repeats, so a hook that ran twice in place of another is noticed even
        // though the total of 72 still fits.
        std::multiset<int> ran;
        std::vector<int> mods;
        for (const Seen& seen : g_seen) {
            ran.insert(seen.id);
            mods.push_back(seen.id / kPerMod);
        }
        std::multiset<int> all;
        for (int id = 0; id < 3 * kPerMod; ++id) all.insert(id);
        EXPECT_EQ(ran, all);
        // Positions {2, 0, 1} put mod 1 first, mod 2 second and mod 0 last. The return slot
        // expects the same list backwards.
        const std::vector<int> order = slot == 0 ? std::vector<int>{1, 2, 0} : std::vector<int>{0, 2, 1};
        std::vector<int> want;
        for (int mod : order) want.insert(want.end(), kPerMod, mod);
        EXPECT_EQ(mods, want);
    }
    manager.shutdown();
}

TEST_F(ModHooksTest, EveryHookStartsFromTheCallersRegisters) {
    set_hook_slot_count(1);
    add_hook_to_slot(0, 0, &record_and_clobber<1>);
    add_hook_to_slot(0, 1, &record_and_clobber<2>);
    DedaraContext ctx = context_with(-77);
    const DedaraContext before = ctx;
    run_hook(nullptr, &ctx, 0);
    ASSERT_EQ(g_seen.size(), 2u);
    // The first hook left 1001 or 1002 in r2, depending on which ran first. The other must still
    // find the caller's -77, so the registers are put back between hooks and not just at the end.
    EXPECT_EQ(g_seen[1].r2, -77);
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
}

// A hook of slot 0 reaches a hooked place with slot 1; each level reads its own saved
// registers.
std::vector<int64_t> g_returns;
// The final write of 0 is a trap: if the nested dispatch let it through, the outer hook would read
// 0 where it expects its own 222.
void inner_hook(uint8_t* rdram, DedaraContext* ctx) {
    dedarahook_get_return_s32(rdram, ctx);
    g_returns.push_back(ctx->r2);
    ctx->r2 = 0;
}
// Setting 222 first makes the two levels differ: the nested dispatch saves 222 as its caller's
// registers, while the outer level's saved value stays 111.
void outer_hook(uint8_t* rdram, DedaraContext* ctx) {
    ctx->r2 = 222;
    run_hook(rdram, ctx, 1);
    g_returns.push_back(ctx->r2);  // as the outer hook left it before the nested dispatch
    dedarahook_get_return_s32(rdram, ctx);
    g_returns.push_back(ctx->r2);
}

TEST_F(ModHooksTest, NestedDispatch) {
    set_hook_slot_count(2);
    add_hook_to_slot(0, 0, &outer_hook);
    add_hook_to_slot(1, 0, &inner_hook);
    g_returns.clear();
    DedaraContext ctx = context_with(111);
    run_hook(nullptr, &ctx, 0);
    // In order of the pushes: the inner hook's saved value, the outer hook's r2 after the nested
    // dispatch, and the outer level's saved value, which must be back in force once the inner
    // level has ended.
    EXPECT_EQ(g_returns, (std::vector<int64_t>{222, 222, 111}));
    EXPECT_EQ(ctx.r2, 111);
}

TEST_F(ModHooksTest, ReturnValueExports) {
    using Export = void (*)(uint8_t*, DedaraContext*);
    // Inputs carry extra high bits to show the narrowing. For s32, 0x1FFFFFFFF is cut to
    // 0xFFFFFFFF and sign-extended to -1; for s8, 0x1F0 is cut to 0xF0, which is -16. Even the u32
    // reader sign-extends: 0x80000000 gives -2147483648. The float readers replace the low 32 bits
    // of a register and leave the high half as ones.
    const struct {
        const char* name;
        Export fn;
        int64_t r2, r3;
        uint64_t f0, f1;
        int64_t want_r2, want_r3;
        uint64_t want_f0, want_f1;
    } cases[] = {
        // The caller's registers start at r2 = r3 = 0x55 and f0 = f1 = all ones.
        {"s32", dedarahook_get_return_s32, 0x1FFFFFFFF, 9, 0, 0, -1, 0x55, ~0ull, ~0ull},
        {"u32", dedarahook_get_return_u32, 0x80000000, 9, 0, 0, -2147483648ll, 0x55, ~0ull, ~0ull},
        {"ptr", dedarahook_get_return_ptr, 0x80123450, 9, 0, 0, static_cast<int32_t>(0x80123450u), 0x55, ~0ull, ~0ull},
        {"s16", dedarahook_get_return_s16, 0xFFFF, 0, 0, 0, -1, 0x55, ~0ull, ~0ull},
        {"u16", dedarahook_get_return_u16, 0xFFFF, 0, 0, 0, 65535, 0x55, ~0ull, ~0ull},
        {"u16 of a wide value", dedarahook_get_return_u16, 0x12348001, 0, 0, 0, 0x8001, 0x55, ~0ull, ~0ull},
        {"s8", dedarahook_get_return_s8, 0x1F0, 0, 0, 0, -16, 0x55, ~0ull, ~0ull},
        {"u8", dedarahook_get_return_u8, 0x1F0, 0, 0, 0, 0xF0, 0x55, ~0ull, ~0ull},
        {"s64", dedarahook_get_return_s64, 0x7FFFFFFF, 0x1FFFFFFFE, 0, 0, 0x7FFFFFFF, -2, ~0ull, ~0ull},
        {"u64", dedarahook_get_return_u64, 0x80000000, 5, 0, 0, -2147483648ll, 5, ~0ull, ~0ull},
        {"float", dedarahook_get_return_float, 0, 0, 0x123456783F800000ull, 7, 0x55, 0x55, 0xFFFFFFFF3F800000ull,
         ~0ull},
        {"double", dedarahook_get_return_double, 0, 0, 0xAAAAAAAA00000001ull, 0xBBBBBBBB00000002ull, 0x55, 0x55,
         0xFFFFFFFF00000001ull, 0xFFFFFFFF00000002ull},
    };
    // Both are static because the hook must be a plain function pointer. A lambda converts to one
    // only without captures, and statics can be used without capturing.
    static Export current;
    static DedaraContext result;
    for (const auto& c : cases) {
        // Without the reset, the hooks of earlier cases would pile up in slot 0 and run again with
        // the new `current`.
        reset_hook_slots();
        set_hook_slot_count(1);
        current = c.fn;
        // The registers are filled with known values before the export runs. Whatever the export
        // writes must then come from the saved registers, and what it leaves alone still shows
        // 0x55 or all ones. The result is copied out inside the hook, because run_hook discards
        // the hook's registers.
        add_hook_to_slot(0, 0, [](uint8_t* rdram, DedaraContext* ctx) {
            ctx->r2 = ctx->r3 = 0x55;
            ctx->fpr[0].u64 = ctx->fpr[1].u64 = ~0ull;
            current(rdram, ctx);
            result = *ctx;
        });
        DedaraContext ctx = context_with(c.r2);
        ctx.r3 = c.r3;
        ctx.fpr[0].u64 = c.f0;
        ctx.fpr[1].u64 = c.f1;
        run_hook(nullptr, &ctx, 0);
        EXPECT_EQ(result.r2, c.want_r2) << c.name;
        EXPECT_EQ(result.r3, c.want_r3) << c.name;
        EXPECT_EQ(result.fpr[0].u64, c.want_f0) << c.name;
        EXPECT_EQ(result.fpr[1].u64, c.want_f1) << c.name;
    }
}

TEST_F(ModHooksTest, ExportsAreRegisteredByName) {
    dedara::reset_sections_for_tests();  // no export left by an earlier test
    register_hook_return_exports();
    using Export = void (*)(uint8_t*, DedaraContext*);
    const std::pair<const char*, Export> exports[] = {
        {"dedarahook_get_return_s32", &dedarahook_get_return_s32},
        {"dedarahook_get_return_u32", &dedarahook_get_return_u32},
        {"dedarahook_get_return_ptr", &dedarahook_get_return_ptr},
        {"dedarahook_get_return_s16", &dedarahook_get_return_s16},
        {"dedarahook_get_return_u16", &dedarahook_get_return_u16},
        {"dedarahook_get_return_s8", &dedarahook_get_return_s8},
        {"dedarahook_get_return_u8", &dedarahook_get_return_u8},
        {"dedarahook_get_return_s64", &dedarahook_get_return_s64},
        {"dedarahook_get_return_u64", &dedarahook_get_return_u64},
        {"dedarahook_get_return_float", &dedarahook_get_return_float},
        {"dedarahook_get_return_double", &dedarahook_get_return_double},
    };
    // Comparing addresses, not just presence, also catches a name that is bound to the wrong
    // reader.
    for (const auto& [name, fn] : exports) EXPECT_EQ(dedara::find_base_export(name), fn) << name;
}

// Hooks on two threads at once each read their own thread's saved registers.
void thread_hook(uint8_t* rdram, DedaraContext* ctx) {
    // On entry r2 is still the caller's value, so it serves as the expected result for the saved
    // registers of this thread.
    const int64_t mine = ctx->r2;
    // Giving up the processor here lets another thread dispatch between the save and the read,
    // which is when shared storage would be overwritten.
    std::this_thread::yield();
    dedarahook_get_return_s32(rdram, ctx);
    if (ctx->r2 != mine) {
        // One shared counter limits the report to the first mismatch, instead of up to 8000 from
        // the four threads.
        static std::atomic<int> reported{0};
        if (reported++ == 0) ADD_FAILURE() << "saw " << ctx->r2 << " instead of " << mine;
    }
}

TEST_F(ModHooksTest, SavedRegistersArePerThread) {
    // The slot table is complete before a thread starts, and the threads do nothing but dispatch
    // from it.
    set_hook_slot_count(1);
    add_hook_to_slot(0, 0, &thread_hook);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                // With i below 2000 the ranges of the threads never overlap: thread 1 uses 100000
                // to 101999. A value from another thread can therefore not pass as its own.
                DedaraContext ctx = context_with(t * 100000 + i);
                run_hook(nullptr, &ctx, 0);
            }
        });
    }
    for (std::thread& th : threads) th.join();
}

TEST_F(ModHooksTest, SlotOutOfRangeIsFatal) {
    // Two slots make 0 and 1 valid, so 2 is the first index outside the range.
    set_hook_slot_count(2);
    DedaraContext ctx = context_with(0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the manager's save thread runs
    // The death test matches only what the child writes to standard error, so standard output is
    // redirected there to get the slot line into the compared text. This happens in the child and
    // leaves the test program's own output as it was.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the slot line goes to standard output
            run_hook(nullptr, &ctx, 2);
        },
        testing::ExitedWithCode(1),
        "Hook slot 2 triggered, but only 2 hook slots have been registered!\n"
        "Encountered an error with loaded mods: hook slot out of bounds\n"
        "Exiting with exit status '1'. Function run_hook, at file lib/R64OverudEreduvo/rirorazur/src/mod_hooks:34\n");
}

}  // namespace
