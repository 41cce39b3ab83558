// Segment loading: the fight's TLB layout, palettes, segment entries and buffers.
#include <gtest/gtest.h>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
using boot_test::FakeOs;
namespace ram = boot_ram;

// No bound is checked; the tests use entries 0 to 32.
uint32_t entry(uint32_t n) { return ram::kSegmentEntry + ram::kSegmentEntrySize * n; }

// Runs the segment routines directly on test RAM, with FakeOs serving cartridge reads from `rom`.
// A test writes the match bytes and variables a routine reads, runs it through `call`, and then
// checks RAM, the TLB entries or the bytes copied from `rom`.
class SegmentsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        os = std::make_unique<FakeOs>(rdram_);
        os->create_queue(ram::kDmaReplyQueue, ram::kDmaReplySlot, 1);
        os->rom.resize(0x20000);
        // Gives the 32-byte records different contents, so a read from the wrong record is
        // noticed. Record n starts with the low byte of 35 x n: the one at 0x1860 is number 195
        // and starts with 0xA9. The pattern repeats after 256 records, or 0x2000 bytes.
        for (std::size_t i = 0; i < os->rom.size(); ++i) os->rom[i] = static_cast<uint8_t>(i / 32 * 3 + i);
        // Sets 0-9: palette records at 0x1000 + 0x400 x set.
        for (uint32_t s = 0; s < 10; ++s) w32(ram::kAssetRecord + 32 * s + ram::kAssetPalettes, 0x1000 + 0x400 * s);
    }
    void TearDown() override {
        os.reset();
        RdramTest::TearDown();
    }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    // Sign-extends, unlike `r16`, so a stored 0xFFFF reads as -1.
    int32_t rs16(uint32_t a) { return dedara::lh(rdram_, static_cast<int32_t>(a)); }
    std::vector<uint8_t> read(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(addr), out.data(), size);
        return out;
    }
    // The expected bytes of a cartridge read. The range must lie inside the 0x20000 bytes set up
    // above, as nothing checks it.
    std::vector<uint8_t> rom(uint32_t offset, uint32_t size) {
        return std::vector<uint8_t>(os->rom.begin() + offset, os->rom.begin() + offset + size);
    }
    // Bytes 0 and 1 hold the two fighters, and bytes 2 and 3 their palette choices.
    void match(uint8_t f1, uint8_t f2, uint8_t p1, uint8_t p2) {
        w8(ram::kMatchSetup, f1);
        w8(ram::kMatchSetup + 1, f2);
        w8(ram::kMatchSetup + 2, p1);
        w8(ram::kMatchSetup + 3, p2);
    }
    // Each call gets a fresh context, so no register value carries over from an earlier one; what
    // the routines share is RAM and the TLB. The stack pointer must come back unchanged.
    void call(dedara::Func* fn, std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder ctx(rdram_);
        unsigned i = 0;
        for (uint32_t a : args) ctx.arg(i++, a);
        fn(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
    }
    std::unique_ptr<FakeOs> os;
};

TEST_F(SegmentsTest, FightTlbLayoutMapsEachFightersWindow) {
    // Entries 11-30 are unmapped by the set-up, entry 31 is left alone.
    for (uint32_t index : {12u, 31u}) {
        testkit::ContextBuilder ctx(rdram_);
        // 4 KiB pages with an even page and no odd one (0xFFFFFFFF). Mapping both entries
        // beforehand makes it visible that the set-up clears 12 and leaves 31.
        ctx.arg(0, index).arg(1, 0).arg(2, 0x00E00000).arg(3, 0x00100000).arg(4, 0xFFFFFFFF);
        dedara::map_tlb_entry(rdram_, ctx);
    }
    match(3, 5, 0, 0);
    call(&fight_tlb_setup);
    EXPECT_EQ(dedara::tlb_entry(12).valid, 0);
    EXPECT_EQ(dedara::tlb_entry(31).valid, 1);
    EXPECT_EQ(dedara::tlb_entry(0).virtual_address, 0u);
    EXPECT_EQ(dedara::tlb_entry(0).even_physical, ram::kPalettePage);
    EXPECT_EQ(dedara::tlb_entry(0).odd_physical, 0xFFFFFFFFu);
    // An entry maps two 4 KiB pages, so five entries give a fighter 0xA000 bytes. The window
    // starts at 0x10000 x (fighter + 1): 0x40000 for fighter 3 and 0x60000 for fighter 5. The RAM
    // behind player 2's window follows directly on player 1's, as 0x1DB000 + 0xA000 is 0x1E5000.
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(dedara::tlb_entry(1 + k).virtual_address, 0x40000u + 0x2000u * k);
        EXPECT_EQ(dedara::tlb_entry(1 + k).even_physical, 0x1DB000u + 0x2000u * k);
        EXPECT_EQ(dedara::tlb_entry(1 + k).odd_physical, 0x1DC000u + 0x2000u * k);
        EXPECT_EQ(dedara::tlb_entry(6 + k).virtual_address, 0x60000u + 0x2000u * k);
        EXPECT_EQ(dedara::tlb_entry(6 + k).even_physical, 0x1E5000u + 0x2000u * k);
        EXPECT_EQ(dedara::tlb_entry(6 + k).odd_physical, 0x1E6000u + 0x2000u * k);
    }
    // Player 2's odd pages reach their backing RAM.
    w8(0x801E6005u, 0x77);
    // 0x61005 lies in the odd page of entry 6, which starts at 0x61000 and is backed by 0x1E6000.
    // The byte was written through the direct address, so reading it here goes through the
    // mapping.
    EXPECT_EQ(dedara::lbu(rdram_, 0x61005), 0x77);
    w8(0x801EE00Au, 0x66);
    // The last entry's odd page: 0x69000 is backed by 0x1E6000 + 0x8000 = 0x1EE000.
    EXPECT_EQ(dedara::lbu(rdram_, 0x6900A), 0x66);
    // A fighter's window reaches its backing RAM.
    w8(0x801DC005u, 0x99);
    EXPECT_EQ(dedara::lbu(rdram_, 0x41005), 0x99);

    // The same fighter twice: player 2's entries stay unmapped.
    match(4, 4, 0, 0);
    // Both players would need the window at 0x50000, and one virtual address must not match two
    // TLB entries. Entries 6 to 10 were valid after the first call, so this also shows that old
    // mappings are removed.
    call(&fight_tlb_setup);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(dedara::tlb_entry(1 + k).virtual_address, 0x50000u + 0x2000u * k);
        EXPECT_EQ(dedara::tlb_entry(6 + k).valid, 0);
    }
}

TEST_F(SegmentsTest, FightTlbLayoutWritesOnlyItsFrame) {
    // The 64-byte frame holds the fifth and sixth arguments of the last mapping, s0-s6 and
    // ra; nothing below it or in the caller's frame is written.
    struct Case {
        uint8_t f1, f2;
        // The odd page of the last mapping made, which stays in the frame as its fifth argument.
        // With two fighters that is entry 10, giving 0x1EE000; with the same one twice it is entry
        // 5, giving 0x1E4000.
        uint32_t last_odd;
    };
    for (const Case& c : {Case{3, 5, 0x1E6000u + 0x8000u}, Case{4, 4, 0x1DC000u + 0x8000u}}) {
        SCOPED_TRACE(testing::Message() << int(c.f1) << " " << int(c.f2));
        match(c.f1, c.f2, 0, 0);
        const uint32_t frame = testkit::kDefaultStack - 64;
        testkit::scribble(rdram_, frame - 0x80, 0x80 + 64);
        // Taken after the scribble, so each byte of the frame and of the 0x80 below it must stay
        // as it is, apart from the words set in `want`.
        testkit::RamModel want = testkit::ram_model(rdram_, frame - 0x80, 0x80 + 64);
        testkit::RamModel caller = testkit::caller_frame_whole(rdram_, testkit::kDefaultStack, 0x60);
        testkit::ContextBuilder ctx(rdram_);
        ctx.ra(0x80123450u);
        // Registers 16 to 22 are s0 to s6. Their values differ, so two registers saved or restored
        // in each other's place would be noticed.
        for (unsigned r = 0; r < 7; ++r) {
            ctx.reg(16 + r, 0x70000011 + 0x101 * r);
            want.set32(frame + 0x20 + 4 * r, 0x70000011 + 0x101 * r);
        }
        want.set32(frame + 0x3C, 0x80123450u);
        want.set32(frame + 0x10, c.last_odd);
        want.set32(frame + 0x14, 0xFFFFFFFFu);
        fight_tlb_setup(rdram_, ctx);
        EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
        EXPECT_EQ(testkit::ram_differences(rdram_, caller), "");
        for (unsigned r = 0; r < 7; ++r) EXPECT_EQ(ctx->gpr[16 + r], int32_t(0x70000011 + 0x101 * r)) << r;
        EXPECT_EQ(ctx->ra, static_cast<int32_t>(0x80123450u));
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
    }
}

TEST_F(SegmentsTest, PalettesAreReadByChoiceWithNineReadingRecordZero) {
    match(2, 7, 3, 9);
    // The high bytes 1 and 3 are there to be ignored. If they counted, 0x102 would pick a set far
    // past the ten that exist.
    call(&fighter_palettes_load, {0x102, 0x307});  // only the low bytes count
    // Set 2, record 3: 0x1000 + 0x800 + 0x60 = 0x1860 in the cartridge.
    EXPECT_EQ(read(ram::kFighterPalette1, 32), rom(0x1000 + 0x400 * 2 + 32 * 3, 32));
    // Choice 9 is not used as a record number, so the palette comes from the start of set 7.
    EXPECT_EQ(read(ram::kFighterPalette2, 32), rom(0x1000 + 0x400 * 7, 32));
    // Both arguments whole in the caller's argument slots, above the 24-byte frame.
    EXPECT_EQ(dedara::lw(rdram_, static_cast<int32_t>(testkit::kDefaultStack)), 0x102);
    EXPECT_EQ(dedara::lw(rdram_, static_cast<int32_t>(testkit::kDefaultStack + 4)), 0x307);
    call(&segment_record_read, {0x104, 0x207, 0x803A3FE0});
    // Set 4, record 7, from the low bytes of 0x104 and 0x207: 0x1000 + 0x1000 + 0xE0 = 0x20E0.
    EXPECT_EQ(read(0x803A3FE0, 32), rom(0x1000 + 0x400 * 4 + 32 * 7, 32));
}

// One choice of palette: the inputs that `sprite_palette_select` looks at, and the address of the
// palette it should copy.
struct PaletteCase {
    const char* name;
    uint32_t side;
    uint8_t choice;       // match_setup[2 + side]
    // Written to `kSpriteKind`. The value 11 takes the special palette in place of the fighter's.
    uint8_t override_byte;
    uint8_t scene;
    // Written to `kImageSlotIndex`. It decides the outcome for choice 9 and in scene 12.
    int32_t fb_index;
    uint8_t cpu_flag;
    uint8_t grey;
    uint32_t source;  // 0: zeros
};

class PaletteSelect : public SegmentsTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteSelect, FillsThePaletteSlot) {
    const PaletteCase& c = GetParam();
    // The choice goes to the side under test and the other side gets 0, so a routine that looked
    // at the wrong side would pick another palette.
    match(1, 2, c.side == 0 ? c.choice : 0, c.side == 1 ? c.choice : 0);
    // The routine's slot is at virtual address 0, so entry 0 has to be mapped before it runs.
    call(&fight_tlb_setup);
    const uint32_t sources[] = {ram::kFighterPalette1, ram::kFighterPalette2, ram::kSpecialPalette, 0x803A3FC0u, 0x803A3FE0u};
    for (uint32_t s = 0; s < 5; ++s) {
        // No two of the 80 colours are equal: the first palette runs from 0x1001 to 0x2000 and the
        // second begins at 0x2001. A copy from the wrong source therefore cannot pass.
        for (uint32_t i = 0; i < 16; ++i) w16(sources[s] + 2 * i, 0x1000 * (s + 1) + 0x111 * i + 1);
    }
    w8(ram::kSpriteKind, c.override_byte);
    w8(ram::kSceneNumber, c.scene);
    w32(ram::kImageSlotIndex, static_cast<uint32_t>(c.fb_index));
    w8(ram::kPlayer1CpuFlag, c.cpu_flag);
    w8(ram::kGreyFlag, c.grey);
    // The slot's 16 entries and the halfword past them.
    for (uint32_t i = 0; i < 17; ++i) w16(ram::kPalettePage + 0x80000000u + 2 * i, 0xEEEE);
    // The 0x100 must be ignored, since just the low byte names the side.
    call(&sprite_palette_select, {0x100 + c.side});
    // The halfword after the 16 colours keeps its filler, so exactly 32 bytes were written.
    EXPECT_EQ(r16(0x803A4000u + 2 * 16), 0xEEEEu);
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t expected = c.source ? r16(c.source + 2 * i) : 0;
        if (c.grey) {
            // Averages the three 5-bit channels, rounding down, and leaves the lowest bit, alpha,
            // at 0. For 0x1556 they are 2, 21 and 11, whose sum 34 gives 11, so the grey is
            // 0x5AD6.
            const uint32_t g = ((expected >> 11) + ((expected >> 6) & 0x1F) + ((expected >> 1) & 0x1F)) / 3;
            expected = (g << 11) | (g << 6) | (g << 1);
        }
        // The slot is virtual address 0, backed by the palette page.
        EXPECT_EQ(r16(0x803A4000u + 2 * i), expected) << i;
        EXPECT_EQ(dedara::lhu(rdram_, 2 * i), expected);
    }
}

// Neighbouring cases differ in few inputs, to pin down each condition. Choice 9 gives zeros at
// index 1 but the fighter's palette at index 2. In scene 12, side 0 at index 1 takes the palette
// at 0x803A3FC0, and side 1 at index 0 takes the one at 0x803A3FE0 if the CPU flag is set. The
// other scene 12 cases and scene 13 fall back to the side's own palette.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteSelect,
    ::testing::Values(PaletteCase{"side0", 0, 0, 0, 0, 0, 0, 0, ram::kFighterPalette1},
                      PaletteCase{"side1", 1, 0, 0, 0, 0, 0, 0, ram::kFighterPalette2},
                      PaletteCase{"override_11", 1, 0, 11, 0, 0, 0, 0, ram::kSpecialPalette},
                      PaletteCase{"choice9_blank", 0, 9, 0, 0, 1, 0, 0, 0},
                      PaletteCase{"choice9_index2", 0, 9, 0, 0, 2, 0, 0, ram::kFighterPalette1},
                      PaletteCase{"scene12_index1", 0, 0, 0, 12, 1, 0, 0, 0x803A3FC0u},
                      PaletteCase{"scene12_cpu", 1, 0, 0, 12, 0, 1, 0, 0x803A3FE0u},
                      PaletteCase{"scene12_human", 1, 0, 0, 12, 0, 0, 0, ram::kFighterPalette2},
                      PaletteCase{"scene12_index1_cpu", 0, 0, 0, 12, 1, 1, 0, 0x803A3FC0u},
                      PaletteCase{"scene12_index2_cpu", 1, 0, 0, 12, 2, 1, 0, ram::kFighterPalette2},
                      PaletteCase{"scene13_index1", 0, 0, 0, 13, 1, 1, 0, ram::kFighterPalette1},
                      PaletteCase{"grey", 0, 9, 0, 0, 0, 0, 1, ram::kFighterPalette1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SegmentsTest, GreyKeepsNoAlpha) {
    match(1, 2, 0, 0);
    call(&fight_tlb_setup);
    // White with alpha averages to 31 in each channel, which gives 0xFFFE. The second colour is
    // black with alpha set and must come out as 0.
    w16(ram::kFighterPalette1, 0xFFFF);
    w16(ram::kFighterPalette1 + 2, 0x0001);
    w8(ram::kGreyFlag, 1);
    call(&sprite_palette_select, {0});
    EXPECT_EQ(r16(0x803A4000u), 0xFFFEu);
    EXPECT_EQ(r16(0x803A4002u), 0u);
}

TEST_F(SegmentsTest, EntryFromAnImageHeader) {
    // Width and height are the low halves of two words. The 0x1234 above the height has to be
    // ignored, and the image itself starts after these 8 bytes.
    w32(0x80045AF0u, 0x0000FFFDu);  // width -3
    w32(0x80045AF4u, 0x12340021u);  // height 0x21
    call(&segment_entry_init, {10, 0x80045AF0u});
    const uint32_t e = entry(10);
    EXPECT_EQ(r32(e + 4), 0x80045AF8u);
    // Half the width, rounded towards zero: -3 gives -1, where a plain arithmetic shift would give
    // -2. The height 0x21 gives 0x10.
    EXPECT_EQ(rs16(e + 0x08), -1);
    EXPECT_EQ(rs16(e + 0x0A), 0x10);
    EXPECT_EQ(r16(e + 0x0C), 0xFFFDu);
    EXPECT_EQ(r16(e + 0x0E), 0x21u);
    EXPECT_EQ(r16(e + 0x10), 0xFFFDu);
    EXPECT_EQ(r16(e + 0x12), 0x21u);
    EXPECT_EQ(r16(e + 0x18), 7u);
}

TEST_F(SegmentsTest, BuffersFollowTheParityAndTheirToggles) {
    // Parity 1 selects the second buffer of each pair, so the addresses below are a base plus one
    // step.
    w8(ram::kFrameParityByte, 1);
    w8(ram::kSpriteLoadTurn, 1);
    w32(entry(1), 0xA1);
    w32(entry(1) + 4, 0xA2);
    w32(ram::kSegSparePair, 0xB1);
    w32(ram::kSegSparePair + 4, 0xB2);
    w32(entry(32), 0x1234);
    w8(ram::kSceneNumber, 3);
    call(&segment_buffers_assign);
    // Entry 1 and the spare pair change places, and the pair that entry 1 held before is also kept
    // as the previous pair.
    EXPECT_EQ(r32(entry(1)), 0xB1u);
    EXPECT_EQ(r32(entry(1) + 4), 0xB2u);
    EXPECT_EQ(r32(ram::kSegSparePair), 0xA1u);
    EXPECT_EQ(r32(ram::kSegPreviousPair + 4), 0xA2u);
    EXPECT_EQ(r32(entry(2) + 4), 0x800F3F60u + 0xC300u);
    // Entries 18 to 23 share one block, 0x1800 apart. Entry 23 is the sixth, at 5 x 0x1800 =
    // 0x7800, and 0x9000 is the step for parity 1.
    EXPECT_EQ(r32(entry(23) + 4), 0x8010C560u + 0x9000u + 0x7800u);
    EXPECT_EQ(r32(entry(25)), 0x800CA500u + 0xD020u + 0x6810u);
    EXPECT_EQ(r32(entry(26)), 0x80254860u + 0x17BB0u);  // toggle 0 -> 1
    EXPECT_EQ(r32(entry(31) + 4), 0x800F1B60u + 0x1200u);
    EXPECT_EQ(r32(entry(32)), 0x1234u);  // another scene leaves entry 32
    // Same parity again: the pair swaps back, entries 26 and 27 change halves.
    w8(ram::kSceneNumber, 12);
    call(&segment_buffers_assign);
    EXPECT_EQ(r32(entry(1)), 0xA1u);
    EXPECT_EQ(r32(entry(26)), 0x80254860u);
    EXPECT_EQ(r32(entry(27) + 4), 0x80330B40u);
    // Scene 12 gives entry 32 buffers of its own, again in the half for parity 1.
    EXPECT_EQ(r32(entry(32)), 0x80350000u + 0x7080u);
    EXPECT_EQ(r32(entry(32) + 4), 0x8035E100u + 0x3840u);
    w8(ram::kSceneNumber, 7);
    call(&segment_buffers_assign);
    // In scene 7 the first word is cleared and just the second gets a buffer.
    EXPECT_EQ(r32(entry(32)), 0u);
    EXPECT_EQ(r32(entry(32) + 4), 0x801A3000u + 0x4800u);
}

// Every per-frame buffer of the table in both halves: by the frame parity p, and entries
// 26 and 27 by their own toggle s, which each call flips. Cells the call does not write
// keep what they held.
TEST_F(SegmentsTest, EveryBufferByTheParityAndTheToggle) {
    constexpr uint32_t kKept = 0xDEADBEEFu;
    // One word of an entry that the call writes. The address is `base` for 0 and `base + step` for
    // 1, taken from the parity or, with `by_toggle`, from the toggle after its flip.
    struct Cell {
        uint32_t entry, word;  // word 0 is +0x00, word 1 is +0x04
        uint32_t base, step;   // base + p x step (or s x step)
        bool by_toggle;
    };
    const Cell cells[] = {
        {2, 1, 0x800F3F60u, 0xC300u, false},           {3, 1, 0x800F3F60u + 0x6180u, 0xC300u, false},
        {11, 1, 0x8011EBA0u, 0x3C80u, false},          {16, 1, 0x80126C20u, 0x780u, false},
        {18, 1, 0x8010C560u, 0x9000u, false},          {19, 1, 0x8010C560u + 0x1800u, 0x9000u, false},
        {20, 1, 0x8010C560u + 0x3000u, 0x9000u, false}, {21, 1, 0x8010C560u + 0x4800u, 0x9000u, false},
        {22, 1, 0x8010C560u + 0x6000u, 0x9000u, false}, {23, 1, 0x8010C560u + 0x7800u, 0x9000u, false},
        {24, 0, 0x800CA500u, 0xD020u, false},          {24, 1, 0x800E4540u, 0x6810u, false},
        {25, 0, 0x800CA500u + 0x6810u, 0xD020u, false}, {25, 1, 0x800E7948u, 0x6810u, false},
        {26, 0, 0x80254860u, 0x17BB0u, true},          {26, 1, 0x80264580u, 0x17BB0u, true},
        {27, 0, 0x80320E20u, 0x17BB0u, true},          {27, 1, 0x80330B40u, 0x17BB0u, true},
        {28, 0, 0x800F1560u, 0x200u, false},           {28, 1, 0x800F1960u, 0x100u, false},
        {31, 1, 0x800F1B60u, 0x1200u, false},
    };
    const uint32_t kept[] = {2, 3, 11, 16, 18, 19, 20, 21, 22, 23, 31};  // their word 0
    struct Call {
        uint32_t parity, toggle_before;
    };
    // All four combinations, so that a buffer following the parity instead of the toggle, or the
    // other way round, fails in the runs where the two differ.
    for (const Call c : {Call{0, 0}, Call{0, 1}, Call{1, 0}, Call{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "parity " << c.parity << ", toggle " << c.toggle_before);
        for (uint32_t n = 0; n < 33; ++n) {
            w32(entry(n), kKept);
            w32(entry(n) + 4, kKept);
        }
        w8(ram::kFrameParityByte, c.parity);
        w8(ram::kSegToggle, c.toggle_before);
        // A scene other than 7 and 12, so entry 32 is expected to keep its filler.
        w8(ram::kSceneNumber, 3);
        call(&segment_buffers_assign);
        // The call flips the toggle first and then uses the new value. With 0 before, entry 26
        // gets 0x80254860 + 0x17BB0 = 0x8026C410.
        const uint32_t sw = c.toggle_before ^ 1u;
        EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kSegToggle)), static_cast<int32_t>(sw));
        for (const Cell& e : cells) {
            EXPECT_EQ(r32(entry(e.entry) + 4 * e.word), e.base + (e.by_toggle ? sw : c.parity) * e.step)
                << "entry " << e.entry << " word " << e.word;
        }
        for (uint32_t n : kept) EXPECT_EQ(r32(entry(n)), kKept) << n;
        for (uint32_t n : {4u, 5u, 10u, 12u, 17u, 29u, 30u, 32u}) EXPECT_EQ(r32(entry(n) + 4), kKept) << n;
    }
}

// Every drawing variable that the fight's start resets, each found holding something else
// before: words, halfwords and bytes at their value after the call (outside scene 12).
TEST_F(SegmentsTest, LoadSegmentResetsEveryDrawingVariable) {
    match(2, 3, 1, 2);
    // An offset inside the fake cartridge, from which the special palette is read.
    w32(ram::kSpecialPaletteRom, 0x8000);
    struct Var {
        uint32_t addr, size, value;
    };
    const Var vars[] = {
        {0x800613B4u, 4, 0},    {0x8004F1B8u, 4, 0},    {0x8004E968u, 4, 0},    {0x8004E980u, 4, 0},
        {0x8004E978u, 4, 1},    {0x800613B0u, 4, 1},    {0x8004E97Cu, 4, 0x1000}, {0x8004D15Eu, 2, 0},
        {0x8004D162u, 2, 0},    {0x8004E988u, 2, 0x42}, {0x8004F282u, 2, 0},    {0x8004E9A8u, 1, 0},
        {0x8004D160u, 1, 0},    {0x8004F284u, 1, 0},    {0x8004F285u, 1, 0},    {0x8004F286u, 1, 0},
        {0x8004F287u, 1, 0},    {0x8004F288u, 1, 0},    {0x8004E9A9u, 1, 0},    {0x8004E9AAu, 1, 0},
        {0x8004E9ACu, 1, 0},    {0x8004E9ADu, 1, 0},    {0x8004E994u, 1, 0},    {0x8004E9ABu, 1, 0xFF},
        {0x8004E9AEu, 1, 0xFF}, {0x8004E9AFu, 1, 0xFF},
    };
    for (const Var& v : vars) {
        // Bytes 0x5A, 0x5B and so on match none of the expected values, so a variable that is not
        // reset fails; a word left alone would read 0x5A5B5C5D.
        for (uint32_t i = 0; i < v.size; ++i) w8(v.addr + i, 0x5A + i);
    }
    call(&load_segment);
    for (const Var& v : vars) {
        // Read at the variable's own width, since a wider read would take in its neighbours.
        const uint32_t got = v.size == 4 ? r32(v.addr) : v.size == 2 ? r16(v.addr) : dedara::lbu(rdram_, static_cast<int32_t>(v.addr));
        EXPECT_EQ(got, v.value) << std::hex << v.addr;
    }
    // The toggle was reset to 0 and the per-frame assignment flipped it once.
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x8004E9B0u)), 1u);
}

TEST_F(SegmentsTest, LoadSegmentTwiceGivesTheSameState) {
    match(2, 3, 1, 2);
    w32(ram::kSpecialPaletteRom, 0x8000);
    // Width 40 and height 20 of the image header that the load turns into entry 10.
    w32(0x80045AF0u, 40);
    w32(0x80045AF4u, 20);
    // Leftovers as an earlier fight might leave them. The load has to replace them and not build
    // on them.
    w32(ram::kImageSlotIndex, 7);
    w8(ram::kGreyFlag, 1);
    w8(0x8004E9ABu, 0);
    call(&load_segment);
    // Covers 0x8004CD80 up to 0x8004ED80, which takes in the toggle and many of the drawing
    // variables.
    const std::vector<uint8_t> first = read(0x8004CD80u, 0x2000);
    EXPECT_EQ(r32(ram::kImageSlotIndex), 0u);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kGreyFlag)), 0u);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x8004E9ABu)), 0xFFu);
    EXPECT_EQ(r16(0x8004E988u), 0x42u);
    EXPECT_EQ(r32(0x8004E97Cu), 0x1000u);
    EXPECT_EQ(r32(entry(0)), 0x8009FA30u);
    EXPECT_EQ(r32(entry(0) + 4), 0x800C1C70u);
    EXPECT_EQ(r32(ram::kSegSparePair), 0x8007D7F0u);
    EXPECT_EQ(r32(entry(1)), 0x8008E910u);
    EXPECT_EQ(r16(entry(10) + 0x0C), 40u);
    EXPECT_EQ(r32(ram::kSegEntry17Image), 0x801264A0u);
    EXPECT_EQ(read(ram::kSpecialPalette, 32), rom(0x8000, 32));
    // Fighter 3 with choice 2: 0x1000 + 0xC00 + 0x40 = 0x1C40.
    EXPECT_EQ(read(ram::kFighterPalette2, 32), rom(0x1000 + 0x400 * 3 + 32 * 2, 32));
    // Fighter 2's window, 0x10000 x (2 + 1).
    EXPECT_EQ(dedara::tlb_entry(1).virtual_address, 0x30000u);
    call(&load_segment);
    // The load ends up swapping pairs and flipping the toggle, so the second run matches the first
    // just because both are set back to their starting values beforehand.
    EXPECT_EQ(read(0x8004CD80u, 0x2000), first);
}

}  // namespace
