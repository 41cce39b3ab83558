// Overlay tracking around `inflate`.
#include <gtest/gtest.h>

#include <algorithm>

#include "dedara/rom.h"
#include "hooks_fixture.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/sections.h"

namespace {

using namespace bmk::translated;
using hooks::KnownOverlay;
using hooks::kKnownOverlays;
using hooks_test::recorded;

constexpr uint32_t kPackedCopy = 0x80300000u;  // where the tests put a packed block's head
// Row numbers in kKnownOverlays, not section positions.
constexpr uint32_t kSeg0 = 0, kSeg1 = 1, kSeg2 = 2;

std::vector<uint8_t> block_head(const KnownOverlay& row) {
    std::vector<uint8_t> head(64);
    // The second-lowest byte of the ROM address sets the pattern: byte 0 is that value itself,
    // byte 1 is it XOR 7. Two rows that share this address byte would get equal heads and could
    // not be told apart.
    for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<uint8_t>(row.packed_rom >> 8) ^ static_cast<uint8_t>(i * 7);
    return head;
}

class OverlaysTest : public hooks_test::HooksTest {
protected:
    void SetUp() override {
        HooksTest::SetUp();
        // Ends right after the head of row 2, so the copies below stay in bounds only while no
        // other row has a higher ROM address.
        std::vector<uint8_t> image(kKnownOverlays[2].packed_rom + 64);
        for (const KnownOverlay& row : kKnownOverlays) {
            const auto head = block_head(row);
            std::copy(head.begin(), head.end(), image.begin() + row.packed_rom);
        }
        dedara::set_rom(std::move(image));
        dedara::register_code_sections(section_table(), overlay_section_table());
        // The tests compare the whole list of loaded sections, so each has to start with none left
        // over from the one before.
        dedara::reset_code_sections();
    }

    // Runs the two hooks as `inflate` does for a block whose head is `head`.
    void inflate(const std::vector<uint8_t>& head, uint32_t dst, uint32_t n) {
        // The hooks know a block by its first bytes, compared with the cartridge image, so the
        // head has to lie in RDRAM at the address given in a0.
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kPackedCopy), head.data(), static_cast<uint32_t>(head.size()));
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kPackedCopy).arg(1, dst).arg(2, 0x80380000u);
        hooks::on_inflate_start(rdram_, ctx);
        // Written between the two hooks: the output size reaches the second one through this word
        // in RAM, not through a register.
        dedara::sw(rdram_, static_cast<int32_t>(boot_ram::kInflateOutCount), n);
        ctx->a0 = 0;  // inflate moves its registers on; the hook works from the kept ones
        ctx->a1 = 0;
        hooks::on_inflate_done(rdram_, ctx);
    }
    // Uses the row's own address and size, so no mismatch is reported.
    void inflate_known(uint32_t row) {
        inflate(block_head(kKnownOverlays[row]), kKnownOverlays[row].ram_start, kKnownOverlays[row].size);
    }

    // The runtime's view: positions of the code sections that are loaded now, comparable with the
    // kSection constants.
    static std::vector<uint32_t> loaded_positions() {
        std::vector<uint32_t> out;
        for (const auto& s : dedara::get_loaded_sections()) out.push_back(s.position);
        return out;
    }
    // The hooks' own view, kept apart from the runtime's sections. The two can differ, as they do
    // for resident code and after a restore.
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const auto& o : hooks::snapshot_loaded_overlays()) out.push_back(o.name);
        return out;
    }
};

TEST_F(OverlaysTest, FightOverlayReplacesFrontEndAndBack) {
    inflate_known(kSeg1);
    EXPECT_EQ(listed(), std::vector<std::string>{"seg1"});
    EXPECT_EQ(loaded_positions(), std::vector<uint32_t>{kSectionFrontEnd});
    EXPECT_EQ(dedara::get_section_address(kSectionFrontEnd), static_cast<int32_t>(0x801ACB20u));

    testing::internal::CaptureStderr();
    // seg1 spans 801ACB20 to 80295660 and seg2 starts inside it at 801AD900, so both cannot stay
    // loaded.
    inflate_known(kSeg2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[bmk] unloaded seg1 at 801ACB20\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[bmk] loaded seg2 at 801AD900\n"), std::string::npos) << log;
    // The old overlay has to go first, since the two share addresses.
    EXPECT_LT(log.find("unloaded seg1"), log.find("loaded seg2"));
    EXPECT_EQ(listed(), std::vector<std::string>{"seg2"});
    EXPECT_EQ(loaded_positions(), std::vector<uint32_t>{kSectionFight});

    inflate_known(kSeg1);
    EXPECT_EQ(listed(), std::vector<std::string>{"seg1"});
    EXPECT_EQ(loaded_positions(), std::vector<uint32_t>{kSectionFrontEnd});
}

TEST_F(OverlaysTest, DataOverAnOverlayUnloadsIt) {
    inflate_known(kSeg2);
    // seg2 ends at 801AD900 + 259C0 = 801D32C0. Output from 801D3000 to 801D3400 therefore covers
    // its last 2C0 bytes, and even a partial overlap unloads the whole overlay.
    testing::internal::CaptureStderr();
    // An unknown block whose output reaches into the fight overlay's last bytes.
    inflate(std::vector<uint8_t>(64, 0xAB), 0x801D3000u, 0x400);
    const std::string log = testing::internal::GetCapturedStderr();
    // The unknown block adds no line of its own: it is not listed as loaded.
    EXPECT_EQ(log, "[bmk] unloaded seg2 at 801AD900\n");
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(loaded_positions().empty());

    // Output just past an overlay's end leaves it alone.
    inflate_known(kSeg2);
    // The end address is exclusive: output that starts exactly at 801D32C0 does not overlap.
    inflate(std::vector<uint8_t>(64, 0xAB), 0x801AD900u + 0x259C0u, 0x100);
    EXPECT_EQ(listed(), std::vector<std::string>{"seg2"});
    // Output that ends at an overlay's first byte leaves it; one byte further unloads it.
    inflate(std::vector<uint8_t>(64, 0xAB), 0x801AD800u, 0x100);
    EXPECT_EQ(listed(), std::vector<std::string>{"seg2"});
    // 801AD800 + 100 is 801AD900, which still only touches the overlay; with 101 the output takes
    // in its first byte.
    inflate(std::vector<uint8_t>(64, 0xAB), 0x801AD800u, 0x101);
    EXPECT_TRUE(listed().empty());
}

TEST_F(OverlaysTest, ResidentCodeIsLoadedButNeverListed) {
    inflate_known(kSeg0);
    // Resident code stays out of the overlay list even though its section is loaded.
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(loaded_positions(), std::vector<uint32_t>{kSectionResident});
    // Data written over the resident range does not unload it.
    inflate(std::vector<uint8_t>(64, 0x11), 0x80010000u, 0x1000);
    EXPECT_EQ(loaded_positions(), std::vector<uint32_t>{kSectionResident});
}

TEST_F(OverlaysTest, SizeOrAddressMismatchIsReportedAndCorrected) {
    struct Row {
        uint32_t dst, n;
        const char* log;
    };
    // Both wrong, the size alone, the address alone: each is reported and loaded at its
    // address with the known size.
    const Row rows[] = {
        {0x801ACB40u, 0x1234,
         "[bmk] inflate t=12.50 80300000 -> 801ACB40 (1234 bytes)\n"
         "[bmk] seg1 inflated to 801ACB40 (1234 bytes), expected 801ACB20 (E8B40 bytes)\n"
         "[bmk] loaded seg1 at 801ACB40\n"},
        {0x801ACB20u, 0x1234,
         "[bmk] inflate t=12.50 80300000 -> 801ACB20 (1234 bytes)\n"
         "[bmk] seg1 inflated to 801ACB20 (1234 bytes), expected 801ACB20 (E8B40 bytes)\n"
         "[bmk] loaded seg1 at 801ACB20\n"},
        {0x801ACB40u, 0xE8B40,
         "[bmk] inflate t=12.50 80300000 -> 801ACB40 (E8B40 bytes)\n"
         "[bmk] seg1 inflated to 801ACB40 (E8B40 bytes), expected 801ACB20 (E8B40 bytes)\n"
         "[bmk] loaded seg1 at 801ACB40\n"},
    };
    // Turns on the first line of each expected log; the other two are printed without it.
    recorded().switches["BMK_LOG_INFLATE"] = "1";
    recorded().time = 12.5;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.log);
        // Empties the list between rows. Otherwise seg1 from the row before would be unloaded
        // first and add a line to the exact log.
        hooks::restore_loaded_overlays({});
        testing::internal::CaptureStderr();
        // The head is that of seg1 in each row, so the block is recognised whatever its address
        // and size are.
        inflate(block_head(kKnownOverlays[kSeg1]), r.dst, r.n);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.log);
        const auto list = hooks::snapshot_loaded_overlays();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].ram_start, r.dst);
        // The table's size is kept, not the reported one. With 1234 in its place, a later write
        // beyond the first 1234 bytes would not count as an overlap.
        EXPECT_EQ(list[0].size, 0xE8B40u);
        EXPECT_EQ(dedara::get_section_address(kSectionFrontEnd), static_cast<int32_t>(r.dst));
    }
}

TEST_F(OverlaysTest, ShortCartridgeImageSkipsTheRowsItCannotHold) {
    // One byte too short for the 64-byte head of row 1, so the row has to be passed over without
    // reading beyond the image.
    dedara::set_rom(std::vector<uint8_t>(kKnownOverlays[1].packed_rom + 63));
    testing::internal::CaptureStderr();
    inflate_known(kSeg1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(loaded_positions().empty());

    // An image that holds the head's first 63 bytes and ends there does not match, even
    // with the 64th byte in the memory just past its end.
    std::vector<uint8_t> image(kKnownOverlays[1].packed_rom + 64);
    const auto head = block_head(kKnownOverlays[1]);
    std::copy(head.begin(), head.end(), image.begin() + kKnownOverlays[1].packed_rom);
    // Shrinking with resize keeps the allocation, so the matching last byte stays in the buffer
    // behind the new end. Building a shorter vector afresh would lose it, and a read past the end
    // could go unnoticed.
    image.resize(image.size() - 1);
    dedara::set_rom(std::move(image));
    testing::internal::CaptureStderr();
    inflate_known(kSeg1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(loaded_positions().empty());
}

TEST_F(OverlaysTest, RestoreReplacesTheListWithKnownNames) {
    inflate_known(kSeg1);
    // An array of its own has an address of its own, which lets the pointer comparison below tell
    // the two equal texts apart.
    static const char kSeg2Copy[] = "seg2";  // a name that is not the table's own text
    // The first entry matches a known name; the second matches none and is listed as "?", with its
    // place in the list kept.
    hooks::restore_loaded_overlays({{0x801AD900u, 0x259C0u, kSeg2Copy}, {0x80200000u, 0x100u, "overlay9"}});
    const auto list = hooks::snapshot_loaded_overlays();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].name, kKnownOverlays[2].name);
    EXPECT_NE(list[0].name, kSeg2Copy);  // the table's text, not the caller's
    EXPECT_STREQ(list[1].name, "?");
    // The list alone changes: the code sections are the save state's to restore.
    EXPECT_EQ(loaded_positions(), std::vector<uint32_t>{kSectionFrontEnd});
}

TEST_F(OverlaysTest, InstalledIntoTheBootSeams) {
    // Reset here and again at the end, so that hooks installed by this test do not stay in the
    // boot code's seams for others.
    boot_hooks::reset();
    hooks::install_game_hooks();
    testkit::ContextBuilder ctx(rdram_);
    // The temporary vector lives until the end of this statement, so its data pointer is valid
    // during the copy.
    dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kPackedCopy), block_head(kKnownOverlays[kSeg2]).data(), 64);
    ctx.arg(0, kPackedCopy).arg(1, kKnownOverlays[kSeg2].ram_start);
    // The same steps as in the fixture's inflate, but called through the boot seams, which shows
    // that install_game_hooks connected them.
    boot_hooks::on_inflate_start(rdram_, ctx);
    dedara::sw(rdram_, static_cast<int32_t>(boot_ram::kInflateOutCount), kKnownOverlays[kSeg2].size);
    testing::internal::CaptureStderr();
    boot_hooks::on_inflate_done(rdram_, ctx);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed(), std::vector<std::string>{"seg2"});

    ctx.arg(0, 0x80100000u).arg(3, 0x40);
    // A nonzero start value, so the 0 below must come from the hook.
    ctx->v0 = 5;
    boot_hooks::submit_rdp_buffer(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 0);
    ASSERT_EQ(recorded().rdp_lists.size(), 1u);
    boot_hooks::reset();
}

}  // namespace
