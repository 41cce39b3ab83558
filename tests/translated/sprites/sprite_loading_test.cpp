// On-demand sprite loading: the ranges each loader copies and where, the table entries it
// writes from the loaded blocks' length fields, its flag, the retiring of entries over
// the area about to be loaded, and a loader resumed from a save state taken while it
// waited for a cartridge read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

// Both cartridge reads share one fake body. A Transfer keeps the address of the routine that was
// called, so a set that goes through the wrong one of the two fails the comparison even when its
// range is right.
constexpr uint32_t kRomDmaRead = 0x80000740u;
constexpr uint32_t kRomDmaReadBlocks = 0x800007B4u;
constexpr uint32_t kSpriteSetLoad = 0x80020ED8u;
constexpr uint32_t kRandomOffsetsFill = 0x800300C0u;
constexpr uint32_t kStack = 0x80300000u;

// One recorded cartridge read. The defaulted comparison lets a test compare a whole vector at
// once, which checks the order and number of reads along with their ranges.
struct Transfer {
    uint32_t routine, rom, dest, size;
    bool operator==(const Transfer&) const = default;
};
// gtest uses this to print a mismatch in hex, the notation of the expected tables.
std::ostream& operator<<(std::ostream& os, const Transfer& t) {
    return os << std::hex << "{" << t.routine << ", " << t.rom << ", " << t.dest << ", " << t.size << "}";
}
using Entry = std::pair<uint32_t, uint32_t>;

// A chain of frame blocks: each `lengths[i]` bytes long with its length at +4.
std::vector<uint8_t> block_chain(const std::vector<uint32_t>& lengths, uint8_t fill = 0x5A) {
    std::vector<uint8_t> out;
    for (uint32_t len : lengths) {
        // The chain {0x0, 0x8} therefore has its second block at byte 8, while a loader that steps
        // by the stored lengths stays on the first.
        std::vector<uint8_t> b(std::max<uint32_t>(len, 8), fill);  // a zero length still has its field
        // Least significant byte first: 0x203 becomes 03 02 00 00 at +4 to +7. Blocks follow each
        // other without padding, so an odd length puts the next block and its length field at an
        // unaligned address.
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(len >> (8 * i));
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

class SpriteLoadingTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Must reach past the highest range read, 0x543D00 + 0x9A10 = 0x54D710, because the fake
        // copies from this vector without a bounds check. Ranges that were not planted read as
        // zeros.
        rom.assign(0x560000, 0);
        auto copy = [this](uint32_t routine) {
            return [this, routine](uint8_t* rdram, DedaraContext* ctx) {
                const Transfer t{routine, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
                                 static_cast<uint32_t>(ctx->a2)};
                transfers.push_back(t);
                // The hook runs after the read is recorded but before its bytes arrive. It sees
                // RAM as it stood at the call, and if it throws, the read stays on record with
                // nothing copied.
                if (on_transfer) on_transfer(ctx);
                dedara::rdram_write_bytes(rdram, static_cast<int32_t>(t.dest), rom.data() + t.rom, t.size);
            };
        };
        fakes.add(kRomDmaRead, copy(kRomDmaRead));
        fakes.add(kRomDmaReadBlocks, copy(kRomDmaReadBlocks));
        // These two have no body; the tests look at how often they were called and with what
        // arguments.
        fakes.add(kSpriteSetLoad);
        fakes.add(kRandomOffsetsFill);
    }
    void TearDown() override {
        // The fakes hold lambdas that point back at this fixture, so they go before the base class
        // takes down its part.
        fakes.reset();
        RdramTest::TearDown();
    }
    // Replaces just the bytes given and leaves earlier plants alone. The range has to fit inside
    // rom.
    void plant(uint32_t at, const std::vector<uint8_t>& b) { std::copy(b.begin(), b.end(), rom.begin() + at); }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    // A record is 24 bytes, room for three variants of two words. Record 174, variant 1 lies 24 *
    // 174 + 8 = 4184 bytes into the table.
    static uint32_t entry_at(uint32_t r, uint32_t v) { return kSpriteTable + 24 * r + 8 * v; }
    Entry entry(uint32_t r, uint32_t v) { return {r32(entry_at(r, v)), r32(entry_at(r, v) + 4)}; }
    void set_entry(uint32_t r, uint32_t v, Entry e) {
        w32(entry_at(r, v), e.first);
        w32(entry_at(r, v) + 4, e.second);
    }
    // A block of `len` bytes planted in RAM at `at`.
    void ram_block(uint32_t at, uint32_t len) {
        const std::vector<uint8_t> b = block_chain({len});
        // Just the 8-byte head is written, whatever `len` says, so a block can claim a long range
        // without disturbing heads planted inside it.
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(at), b.data(), 8);
    }
    // Runs a routine and checks the calling convention around it: the stack pointer, return
    // address and s0 come back, and the caller's stack area is untouched. The save-state test
    // builds its own context instead, because its routine leaves by an exception.
    void call(dedara::Func* fn, std::initializer_list<uint32_t> args) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        unsigned i = 0;
        for (uint32_t a : args) ctx.arg(i++, a);
        ctx->s0 = 0x1234;
        const testkit::RamModel above = testkit::caller_frame(rdram_, kStack, 0x40, 0x1C0);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        fn(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
        EXPECT_EQ(ctx->s0, 0x1234);
    }

    std::vector<uint8_t> rom;
    // Grows over the whole test, so tests with several cases clear it before each one.
    std::vector<Transfer> transfers;
    std::function<void(DedaraContext*)> on_transfer;
    // Declared last and so destroyed first, while the members its lambdas use still exist.
    testkit::Fakes fakes;
};

// A block from P to E = P + length is retired when P < R + N and E >= R. The lower bound is
// inclusive: a block ending exactly at R goes, one starting exactly at R + N stays. A retired
// entry takes both words of record 0 in the same variant.
TEST_F(SpriteLoadingTest, RetireTakesEveryOverlappingEntryBackToRecordZero) {
    constexpr uint32_t R = 0x80300000u, N = 0x100;
    constexpr uint32_t F = 0x80310000u;  // record 0's block, outside the range
    ram_block(F, 8);
    set_entry(0, 1, {F, F + 4});
    ram_block(R - 0x10, 0x10);  // ends exactly at R
    ram_block(R + N, 0x10);     // starts exactly at R + N
    ram_block(R + 0x80, 0x400);
    ram_block(R - 0x20, 0x10);  // ends before R
    set_entry(1, 1, {R - 0x10, 7});
    set_entry(2, 1, {R + N, 7});
    set_entry(3, 1, {0, R + 8});  // only the second word points in
    set_entry(4, 1, {R + 0x80, 7});
    set_entry(5, 1, {R - 0x20, 7});
    set_entry(254, 1, {R + 0x80, 7});
    set_entry(255, 1, {R + 0x80, 7});  // never examined
    set_entry(4, 0, {R + 0x80, 7});    // another variant
    call(&sprite_entries_retire, {1, R, N});
    EXPECT_EQ(entry(0, 1), Entry(F, F + 4));
    EXPECT_EQ(entry(1, 1), Entry(F, F + 4));
    EXPECT_EQ(entry(2, 1), Entry(R + N, 7));
    EXPECT_EQ(entry(3, 1), Entry(0, R + 8));
    EXPECT_EQ(entry(4, 1), Entry(F, F + 4));
    EXPECT_EQ(entry(5, 1), Entry(R - 0x20, 7));
    EXPECT_EQ(entry(254, 1), Entry(F, F + 4));
    EXPECT_EQ(entry(255, 1), Entry(R + 0x80, 7));
    EXPECT_EQ(entry(4, 0), Entry(R + 0x80, 7));

    // An empty range: only blocks with P < R <= E.
    set_entry(1, 1, {R - 0x10, 7});
    set_entry(2, 1, {R, 7});
    ram_block(R, 0x10);
    // This head covers R - 4 to R + 3 and so spares the length field at R + 4 that the block at R
    // needs. Its 8 bytes end at R + 4, past the empty range's start, so record 6 is retired.
    ram_block(R - 4, 8);
    set_entry(6, 1, {R - 4, 7});
    call(&sprite_entries_retire, {1, R, 0});
    EXPECT_EQ(entry(1, 1), Entry(F, F + 4));
    EXPECT_EQ(entry(2, 1), Entry(R, 7));
    EXPECT_EQ(entry(6, 1), Entry(F, F + 4));
}

TEST_F(SpriteLoadingTest, FrameSetsByCharacter) {
    plant(0x131F0, block_chain({0x100, 0x203, 0x40}));
    plant(0x1D630, block_chain({0x80}));
    plant(0x24D50, block_chain({0x90}));
    plant(0x119E0, block_chain({0x30, 0x10}));
    plant(0x8B60, block_chain({0x70}));
    struct Case {
        uint32_t c, p;
        std::vector<Transfer> transfers;
        std::vector<std::pair<uint32_t, Entry>> entries;
        uint32_t first_block_5 = 0x105;  // length of character 5's first block
    };
    const uint32_t b0 = 0x8020B480u, b1 = 0x802D7A40u;
    // Entries follow from the planted lengths: character 2 gets offsets 0, 0x100 and 0x100 + 0x203
    // = 0x303. Character 5's second set lands behind its first block, rounded up to 16 bytes:
    // 0x105 and 0x101 both give 0x110, and 0 gives 0.
    const std::vector<Case> cases = {
        {2, 1, {{kRomDmaRead, 0x131F0, b1, 0xA440}},
         {{153, {b1, 0}}, {171, {b1 + 0x100, 0}}, {174, {0, b1 + 0x303}}}},
        {3, 0, {{kRomDmaRead, 0x1D630, b0, 0x7720}}, {{174, {b0, 0}}}},
        {4, 1, {{kRomDmaReadBlocks, 0x24D50, b1, 0x9F50}, {kRomDmaReadBlocks, 0x471430, 0x8023D400u, 0x1B70}},
         {{171, {b1, 0}}}},
        {5, 0, {{kRomDmaRead, 0x543D00, b0, 0x9A10}, {kRomDmaRead, 0x119E0, b0 + 0x110, 0x1810}},
         {{174, {b0, 0}}, {176, {0, b0 + 0x110}}, {175, {0, b0 + 0x140}}}},
        {5, 1, {{kRomDmaRead, 0x543D00, b1, 0x9A10}, {kRomDmaRead, 0x119E0, b1 + 0x110, 0x1810}},
         {{174, {b1, 0}}, {176, {0, b1 + 0x110}}, {175, {0, b1 + 0x140}}}, 0x101},
        // A first block of length 0: the second set lands on it, Y taken before that read.
        {5, 1, {{kRomDmaRead, 0x543D00, b1, 0x9A10}, {kRomDmaRead, 0x119E0, b1, 0x1810}},
         {{174, {b1, 0}}, {176, {0, b1}}, {175, {0, b1 + 0x30}}}, 0},
        {0, 0, {{kRomDmaRead, 0x8B60, 0x802257A0u, 0x8E80}}, {{176, {0, 0x802257A0u}}}},
        {1, 1, {{kRomDmaRead, 0x8B60, 0x802F1D60u, 0x8E80}}, {{176, {0, 0x802F1D60u}}}},
        {9, 1, {{kRomDmaRead, 0x8B60, 0x802F1D60u, 0x8E80}}, {{176, {0, 0x802F1D60u}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.c << " player " << c.p);
        transfers.clear();
        fakes.clear_calls();
        // Clearing the 256 records makes sure an expected entry was written by this case and not
        // left by an earlier one that uses the same record.
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kSpriteTable), std::vector<uint8_t>(256 * 24).data(), 256 * 24);
        plant(0x543D00, block_chain({c.first_block_5}));
        w8(kMatchSetup + c.p, c.c);
        w8(kSpriteLoadFlags + 1, 1);  // its callers never call it with the flag set: it loads all the same
        call(&sprite_frames_load, {c.p});
        EXPECT_EQ(transfers, c.transfers);
        for (const auto& [r, e] : c.entries) EXPECT_EQ(entry(r, c.p), e) << "record " << r;
        // The byte was already 1 before the call, so this checks that it stays set. The step from
        // 0 to 1 is checked in the save-state test.
        EXPECT_EQ(r8(kSpriteLoadFlags + 1), 1u);
        EXPECT_EQ(r8(kSpriteLoadFlags), 0u);
    }
}

// Player 1 loads, yet variant 0 is the one retired over the model block, which runs from
// 0x8023D400 to 0x8023D400 + 0x1B70 = 0x8023EF70. The same entry in variant 1 stays.
TEST_F(SpriteLoadingTest, CharacterFourRetiresVariantZeroAndFillsTheOffsetTable) {
    plant(0x24D50, block_chain({0x90}));
    ram_block(0x8023D800u, 0x20);
    ram_block(0x80100000u, 8);
    set_entry(0, 0, {0x80100000u, 0xA1});
    set_entry(50, 0, {0x8023D800u, 3});  // inside the model block, variant 0
    set_entry(50, 1, {0x8023D800u, 3});
    w8(kMatchSetup + 1, 4);
    call(&sprite_frames_load, {1});
    EXPECT_EQ(entry(50, 0), Entry(0x80100000u, 0xA1));
    EXPECT_EQ(entry(50, 1), Entry(0x8023D800u, 3));
    const auto fills = fakes.calls_to(kRandomOffsetsFill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(fills[0].a0), 0x8023E408u);
    EXPECT_EQ(static_cast<uint32_t>(fills[0].a1), 0x8023F0F0u);
    EXPECT_EQ(fills[0].a2, 147);
}

TEST_F(SpriteLoadingTest, Record199RetiresTheHighRangeAndTheTailThenLoads) {
    plant(0x8B60, block_chain({0x70}));
    // The high range runs from h = 0x80320E20 to 0x80350580 and the tail from d to d + 0x8E80 =
    // 0x802FABE0. They do not touch, so records 10 and 12 each prove a separate retire.
    const uint32_t b = 0x802D7A40u, d = 0x802F1D60u, h = b + 300000;
    ram_block(0x80100000u, 8);
    set_entry(0, 1, {0x80100000u, 0xB1});
    ram_block(h + 194400 - 8, 8);  // the last bytes of the high range
    ram_block(h + 194400, 8);      // just behind it
    ram_block(d + 0x100, 8);
    set_entry(10, 1, {h + 194400 - 8, 1});
    set_entry(11, 1, {h + 194400, 1});
    set_entry(12, 1, {d + 0x100, 1});
    set_entry(199, 1, {0, 0x78});
    // Stays empty if no transfer happens, so the check below also fails when the hook never ran.
    std::optional<uint32_t> flag_at_transfer;
    on_transfer = [&](DedaraContext*) { flag_at_transfer = r8(kSpriteLoadFlags + 4); };
    call(&func_8002453C, {1});
    EXPECT_EQ(entry(10, 1), Entry(0x80100000u, 0xB1));
    EXPECT_EQ(entry(11, 1), Entry(h + 194400, 1));
    EXPECT_EQ(entry(12, 1), Entry(0x80100000u, 0xB1));
    EXPECT_EQ(transfers, (std::vector<Transfer>{{kRomDmaRead, 0x8B60, d, 0x8E80}}));
    EXPECT_EQ(flag_at_transfer, 1u);  // set before the transfer
    EXPECT_EQ(entry(199, 1), Entry(0, d));
}

TEST_F(SpriteLoadingTest, BlockSetsByCharacterAndScene) {
    plant(0x1EB6C0, block_chain({0x20, 0x20}));
    // Lengths 0x10, 0x11 and 0x12 put the four entries at 0, 0x10, 0x21 and 0x33. The last length,
    // 0x13, does not enter into them.
    plant(0x2C2270, block_chain({0x10, 0x11, 0x12, 0x13}));
    plant(0x469650, block_chain({0x40, 0x8}));
    plant(0x53CC30, block_chain({0x0, 0x8}));  // a zero length: both entries on one block
    struct Case {
        uint32_t c, p, scene;
        std::vector<Transfer> transfers;
        std::vector<std::pair<uint32_t, Entry>> entries;
    };
    // Character 4 in scene 12 loads to the shared address for either player; the other loading
    // cases use the player's own area.
    const uint32_t a0 = 0x802A9F90u, a1 = 0x80376550u, shared = 0x80320000u;
    const std::vector<Case> cases = {
        {1, 0, 0, {{kRomDmaRead, 0x1EB6C0, a0, 0x7B30}}, {{132, {a0, 0}}, {133, {a0 + 0x20, 0}}}},
        {2, 1, 0, {{kRomDmaRead, 0x2C2270, a1, 0xCE20}},
         {{132, {a1, 0}}, {134, {a1 + 0x10, 0}}, {173, {a1 + 0x21, 0}}, {188, {a1 + 0x33, 0}}}},
        {4, 1, 12, {{kRomDmaRead, 0x469650, shared, 0x6D30}}, {{133, {shared, 0}}, {134, {shared + 0x40, 0}}}},
        {4, 0, 12, {{kRomDmaRead, 0x469650, shared, 0x6D30}}, {{133, {shared, 0}}, {134, {shared + 0x40, 0}}}},
        {5, 0, 3, {{kRomDmaRead, 0x53CC30, a0, 0x70D0}}, {{131, {a0, 0}}, {134, {a0, 0}}}},
        {3, 1, 0, {}, {{131, {0x99, 0x98}}, {132, {0x99, 0x98}}, {133, {0x99, 0x98}}, {134, {0x99, 0x98}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.c << " player " << c.p);
        transfers.clear();
        // Marker values: a load replaces both words, the second with 0, while character 3 has no
        // set and must leave them as they are.
        for (uint32_t r : {131u, 132u, 133u, 134u, 173u, 188u}) set_entry(r, c.p, {0x99, 0x98});  // not read
        w8(kMatchSetup + c.p, c.c);
        w8(kSceneNumber, c.scene);
        w8(kSpriteLoadFlags + 2, 0);
        w8(kSpriteLoadFlags + 3, 0);
        call(&asset_block_select_load, {c.p});
        EXPECT_EQ(transfers, c.transfers);
        for (const auto& [r, e] : c.entries) EXPECT_EQ(entry(r, c.p), e) << "record " << r;
        // The flag belongs to the player: +2 for player 0, +3 for player 1, and 3 - p picks the
        // other one. It is raised for character 3 too, although nothing is loaded.
        EXPECT_EQ(r8(kSpriteLoadFlags + 2 + c.p), 1u);
        EXPECT_EQ(r8(kSpriteLoadFlags + 3 - c.p), 0u);
    }
}

TEST_F(SpriteLoadingTest, SpriteBankAndItsPalette) {
    constexpr uint32_t kSubRecords = 0x123400u;
    // The palette's cartridge address comes from this word of record 12. Record 186 takes the next
    // 32 bytes, from 0x123420; the other records tried take the first 32.
    w32(kAssetRecord + 32 * 12 + 0x18, kSubRecords);
    for (uint32_t rec : {177u, 185u, 186u, 187u, 5u}) {
        SCOPED_TRACE(rec);
        transfers.clear();
        fakes.clear_calls();
        // The first argument counts as a byte: 0x101 reaches the set loader as 1.
        call(&sprite_bank_load, {0x101, rec});
        const auto sets = fakes.calls_to(kSpriteSetLoad);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].a0, 1);
        EXPECT_EQ(sets[0].a1, 12);
        EXPECT_EQ(sets[0].a2, 0);
        EXPECT_EQ(transfers, (std::vector<Transfer>{{kRomDmaRead, kSubRecords + (rec == 186 ? 32u : 0u), 0x8004CDA0u, 32}}));
        EXPECT_EQ(r8(kSpriteLoadFlags), 1u);
    }
}

TEST_F(SpriteLoadingTest, ALoadSavedWhileWaitingForTheCartridgeFinishesAfterTheRestore) {
    plant(0x543D00, block_chain({0x105}));
    plant(0x119E0, block_chain({0x30, 0x10}));
    w8(kMatchSetup + 1, 5);
    std::optional<testkit::ThreadSnapshot> saved;
    on_transfer = [&](DedaraContext* ctx) {
        if (transfers.size() == 2 && !saved) {
            // The state has to be captured before the throw, which unwinds the host frames it
            // describes.
            saved = testkit::capture_thread(ctx);
            throw testkit::ThreadAbandoned{};
        }
    };
    testkit::ContextBuilder ctx(rdram_, kStack);
    ctx.arg(0, 1);
    ctx->s1 = 0x5151;
    EXPECT_THROW(sprite_frames_load(rdram_, ctx), testkit::ThreadAbandoned);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->chain.depth, 1u);
    // The flag goes up after the second read, so a load abandoned there is not yet marked as done.
    EXPECT_EQ(r8(kSpriteLoadFlags + 1), 0u);

    // The restore: host frames gone, registers and RAM as saved.
    const uint32_t b = 0x802D7A40u;
    testkit::resume_thread(rdram_, *saved, &sprite_frames_load);
    // The first read, the second as recorded when it was abandoned, and the second again after the
    // restore. The first is not repeated.
    EXPECT_EQ(transfers.size(), 3u);
    EXPECT_EQ(transfers.back(), (Transfer{kRomDmaRead, 0x119E0, b + 0x110, 0x1810}));
    EXPECT_EQ(entry(174, 1), Entry(b, 0));
    EXPECT_EQ(entry(176, 1), Entry(0, b + 0x110));
    EXPECT_EQ(entry(175, 1), Entry(0, b + 0x140));
    EXPECT_EQ(r8(kSpriteLoadFlags + 1), 1u);
    // The resumed run works on the saved context, so the restored registers are found there and
    // not in ctx.
    EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kStack);
    EXPECT_EQ(saved->ctx.s1, 0x5151);
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
}

}  // namespace
