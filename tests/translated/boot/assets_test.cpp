// Sprite sets and asset records loaded from a synthetic cartridge.
#include <gtest/gtest.h>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/testkit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
using boot_test::DmaRequest;
using boot_test::FakeOs;
namespace ram = boot_ram;

constexpr uint32_t kRetraceRecord = 0x80250000u;

// A sprite block: records of `size` bytes with LE16 id at +0 and LE32 size at +4.
std::vector<uint8_t> sprite_block(const std::vector<uint16_t>& ids, uint32_t size = 16) {
    std::vector<uint8_t> out;
    for (uint16_t id : ids) {
        std::vector<uint8_t> r(size, 0xCC);
        r[0] = static_cast<uint8_t>(id);
        r[1] = static_cast<uint8_t>(id >> 8);
        for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<uint8_t>(size >> (8 * i));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

class AssetsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        boot_hooks::reset();
        os = std::make_unique<FakeOs>(rdram_);
        os->create_queue(ram::kDmaReplyQueue, ram::kDmaReplySlot, 1);
        os->create_queue(ram::kMainClientQueue, ram::kMainClientSlots, 4);
        dedara::sh(rdram_, static_cast<int32_t>(kRetraceRecord), 1);
        os->on_block = [this](uint32_t queue) {
            if (queue == ram::kMainClientQueue) os->post(queue, kRetraceRecord);
        };
        os->rom.assign(0x200000, 0);
        for (uint32_t i = 0; i < 0x1000; ++i) os->rom[0x20000 + i] = static_cast<uint8_t>(i * 5 + 1);
    }
    void TearDown() override {
        os.reset();
        boot_hooks::reset();
        RdramTest::TearDown();
    }
    void put_rom(uint32_t at, const std::vector<uint8_t>& bytes) {
        if (os->rom.size() < at + bytes.size()) os->rom.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), os->rom.begin() + at);
    }
    // Set s: sprite block at `start`, its 4 KiB block at 0x20000.
    void asset(uint32_t set, uint32_t start, uint32_t size) {
        const uint32_t r = ram::kAssetRecord + 32 * set;
        w32(r + ram::kAssetSpriteStart, start);
        w32(r + ram::kAssetSpriteEnd, start + size);
        w32(r + ram::kAssetBlock4k, 0x20000);
    }
    void special(uint32_t set, std::vector<uint8_t> list) {
        list.resize(14, 0);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(ram::kSpecialIdList + 14 * set), list.data(), 14);
    }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    std::pair<uint32_t, uint32_t> cell(uint32_t record, uint32_t column) {
        const uint32_t c = ram::kSpriteTable + 24 * record + 8 * column;
        return {r32(c), r32(c + 4)};
    }
    std::vector<uint8_t> read(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(addr), out.data(), size);
        return out;
    }
    int64_t call(dedara::Func* fn, std::initializer_list<uint32_t> args) {
        testkit::ContextBuilder ctx(rdram_, ram::kPiRequestMessages - 16);
        unsigned i = 0;
        for (uint32_t a : args) ctx.arg(i++, a);
        ctx->s3 = 0x3333;
        ctx->fp = 0x7777;
        fn(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(ram::kPiRequestMessages - 16));
        EXPECT_EQ(ctx->s3, 0x3333);
        EXPECT_EQ(ctx->fp, 0x7777);
        return ctx->v0;
    }
    std::unique_ptr<FakeOs> os;
};

TEST_F(AssetsTest, RecordsOfASetWithoutSpecialList) {
    put_rom(0x10000, sprite_block({3, 3, 3, 0, 5}));
    asset(3, 0x10000, 80);
    special(3, {});
    call(&sprite_set_load, {0x100, 0x203, 0});
    const uint32_t d = ram::kSpriteDest0;
    EXPECT_EQ(read(d, 80), sprite_block({3, 3, 3, 0, 5}));
    EXPECT_EQ(cell(3, 0), std::make_pair(d, d + 32));  // the third replaces the second
    EXPECT_EQ(cell(0, 0), std::make_pair(0u, d + 48));  // id 0 matches the list's 0
    EXPECT_EQ(cell(5, 0), std::make_pair(d + 64, 0u));
    EXPECT_EQ(cell(200, 0), std::make_pair(0u, d));     // empty cells: block start, second word
    EXPECT_EQ(cell(3, 1), std::make_pair(0u, 0u));      // other columns untouched
    EXPECT_EQ(read(ram::kBlock4kLow, 0x800), std::vector<uint8_t>(os->rom.begin() + 0x20000, os->rom.begin() + 0x20800));
    EXPECT_EQ(read(ram::kBlock4kHigh, 0x800), std::vector<uint8_t>(os->rom.begin() + 0x20800, os->rom.begin() + 0x21000));
    ASSERT_FALSE(os->dmas.empty());
    EXPECT_EQ(os->dmas[0], (DmaRequest{0x10000, d, 80, ram::kDmaReplyQueue}));  // through the retrace-paced read
}

TEST_F(AssetsTest, SpecialIdsAreMatchedInOrder) {
    put_rom(0x10000, sprite_block({9, 7, 9, 2}));
    asset(4, 0x10000, 64);
    special(4, {7, 9});
    const uint32_t d = 0x80280000u;
    call(&sprite_set_load, {1, 4, d});
    EXPECT_EQ(cell(9, 1), std::make_pair(d, d + 32));
    EXPECT_EQ(cell(7, 1), std::make_pair(0u, d + 16));
    EXPECT_EQ(cell(2, 1), std::make_pair(d + 48, 0u));
    EXPECT_EQ(cell(100, 1), std::make_pair(d, 0u));  // with a list: the first word
    EXPECT_EQ(read(ram::kBlock4kLow + 0x800, 4), std::vector<uint8_t>(os->rom.begin() + 0x20000, os->rom.begin() + 0x20004));
}

TEST_F(AssetsTest, ATinyBlockIsNotWalked) {
    put_rom(0x10000, sprite_block({3}));
    asset(5, 0x10000, 15);
    special(5, {});
    call(&sprite_set_load, {0, 5, 0x80280000u});
    EXPECT_EQ(cell(3, 0), std::make_pair(0u, 0x80280000u));
}

TEST_F(AssetsTest, SetTwelveKeepsRecord199) {
    put_rom(0x10000, sprite_block({1, 2}));
    asset(12, 0x10000, 32);
    asset(3, 0x10000, 32);
    w32(ram::kSpriteTable + 24 * 199 + 8 + 4, 0x1234);
    call(&sprite_set_load, {1, 12, 0x80280000u});
    EXPECT_EQ(cell(199, 1), std::make_pair(0u, 0x1234u));
    call(&sprite_set_load, {1, 3, 0x80280000u});
    EXPECT_EQ(cell(199, 1), std::make_pair(0u, 0x80280000u));
}

TEST_F(AssetsTest, SetOneGetsItsExtraRecordsOnTheNextParagraph) {
    std::vector<uint8_t> extra(0x1810, 0xAB);
    extra[4] = 0x20;
    extra[5] = extra[6] = extra[7] = 0;
    put_rom(0x119E0, extra);
    // Two records and the bytes after them: a block ending on a boundary keeps it, one
    // ending 1 to 15 bytes past it moves on to the next.
    const struct {
        uint32_t record, size, offset;
    } rows[] = {{16, 32, 0x20}, {16, 33, 0x30}, {16, 34, 0x30}, {20, 40, 0x30}, {16, 47, 0x30}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.size);
        std::vector<uint8_t> block = sprite_block({1, 2}, r.record);
        block.resize(r.size, 0);
        put_rom(0x30000, block);
        asset(1, 0x30000, r.size);
        call(&sprite_set_load, {0, 1, 0x80280000u});
        const uint32_t a = 0x80280000u + r.offset;
        EXPECT_EQ(read(a, 0x1810), extra);
        EXPECT_EQ(cell(176, 0), std::make_pair(0u, a));
        EXPECT_EQ(cell(175, 0), std::make_pair(0u, a + 0x20));
        EXPECT_EQ(cell(2, 0), std::make_pair(0x80280000u + r.record, 0u));
    }
}

TEST_F(AssetsTest, VariantTwoUnpacksTheCatalogueAndInflatesElevenChunks) {
    // Colour table and the image index: table 0 with four images (the second repeats the
    // first, the fourth points past the table), table 1 with one.
    put_rom(ram::kColourTableRom, std::vector<uint8_t>(256, 0x11));
    std::vector<uint8_t> index(0x820, 0);
    auto le = [&](uint32_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) index[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    le(2, 4, 2);
    le(4, 0x40, 4);
    le(8, 0x20, 4);
    le(12, 0x20, 4);
    le(16, 0x30, 4);
    le(20, 0x50, 4);
    for (uint32_t img : {0x20u, 0x30u}) {  // x, y, width, height of each image
        le(img, img, 2);
        le(img + 2, img + 1, 2);
        le(img + 4, img == 0x20 ? 8 : 4, 2);
        le(img + 6, img == 0x20 ? 3 : 5, 2);
    }
    le(0x40 + 2, 1, 2);
    le(0x40 + 4, 0x20, 4);
    le(0x40 + 8, 0x10, 4);
    le(0x50, 7, 2);
    le(0x50 + 4, 2, 2);
    le(0x50 + 6, 2, 2);
    put_rom(ram::kImageIndexRom, index);
    for (uint32_t t = 0; t < 2; ++t) {
        for (uint32_t f = 0; f < 5; ++f) w32(0x80045FB8u + 8 * f + 4 * t, 0x80270000u + 0x200 * f + 0x100 * t);
    }
    w16(0x80045FB4u, 3);
    w32(0x80270000u + 12, 0xDEAD);  // image 3 of table 0 stays as it was
    std::vector<std::array<uint32_t, 4>> unpacks;
    os->fakes.add(boot_vram::kRleImageDecode, [&](uint8_t* rdram, DedaraContext* ctx) {
        const uint32_t img = static_cast<uint32_t>(ctx->a0);
        unpacks.push_back({img, static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3)});
        const int32_t e = static_cast<int32_t>(ram::kSegmentEntry + 28 * dedara::lw(rdram, static_cast<int32_t>(ram::kImageSlotIndex)));
        const auto le16 = [&](uint32_t a) { return dedara::lbu(rdram, static_cast<int32_t>(a)) | dedara::lbu(rdram, static_cast<int32_t>(a + 1)) << 8; };
        dedara::sh(rdram, e + 0x08, le16(img));
        dedara::sh(rdram, e + 0x0A, le16(img + 2));
        dedara::sh(rdram, e + 0x0C, le16(img + 4));
        dedara::sh(rdram, e + 0x10, le16(img + 4));
        dedara::sh(rdram, e + 0x0E, le16(img + 6));
        dedara::sh(rdram, e + 0x12, le16(img + 6));
    });
    // The packed block: 11 chunks of a length word and a zlib stream, together one block
    // of eleven records.
    std::vector<uint8_t> packed;
    for (uint16_t id = 20; id < 31; ++id) {
        const std::vector<uint8_t> z = testkit::zlib_compress(sprite_block({id}), 9);
        const uint32_t len = static_cast<uint32_t>(4 + z.size() + 3) & ~3u;
        std::vector<uint8_t> chunk(len, 0);
        for (int i = 0; i < 4; ++i) chunk[i] = static_cast<uint8_t>(len >> (24 - 8 * i));
        std::copy(z.begin(), z.end(), chunk.begin() + 4);
        packed.insert(packed.end(), chunk.begin(), chunk.end());
    }
    put_rom(0x50000, packed);
    asset(11, 0x50000, static_cast<uint32_t>(packed.size()));
    special(11, {});

    call(&sprite_set_load, {2, 11, 0});

    const uint32_t b0 = ram::kSpriteImageIndex, b1 = b0 + 0x40;
    EXPECT_EQ(unpacks, (std::vector<std::array<uint32_t, 4>>{{b0 + 0x20, ram::kStagingArea, 0, 0},
                                                             {b0 + 0x30, ram::kStagingArea, 0, b0 + 0x20},
                                                             {b1 + 0x10, ram::kStagingArea, 1, 0}}));
    const uint32_t img0 = ram::kUnpackedImages, img1 = img0 + 2 * 8 * 3, img2 = img1 + 2 * 4 * 5;
    EXPECT_EQ(r32(0x80270000u), img0);
    EXPECT_EQ(r32(0x80270004u), img0);  // repeated offset: the image unpacked last
    EXPECT_EQ(r32(0x80270008u), img1);
    EXPECT_EQ(r32(0x8027000Cu), 0xDEADu);  // past the table and beyond the limit
    EXPECT_EQ(r32(0x80270100u), img2);
    EXPECT_EQ(r16(0x80270200u + 2), 8u);  // widths, heights, origins copied for the repeat
    EXPECT_EQ(r16(0x80270400u + 2), 3u);
    EXPECT_EQ(r16(0x80270600u + 2), 0x20u);
    EXPECT_EQ(r16(0x80270800u + 2), 0x21u);
    EXPECT_EQ(r16(0x80270200u + 4), 4u);
    EXPECT_EQ(r32(ram::kImageSlotIndex), 15u);
    EXPECT_EQ(r32(ram::kSegmentEntry + 28 * 15), img2 + 2 * 2 * 2);
    // The chunks, inflated one after the other, indexed into column 2.
    const uint32_t d = ram::kSpriteDest2;
    for (uint32_t id = 20; id < 31; ++id) EXPECT_EQ(cell(id, 2), std::make_pair(d + 16 * (id - 20), 0u)) << id;
    EXPECT_EQ(cell(5, 2), std::make_pair(0u, d));
    // No 4 KiB block for variant 2.
    EXPECT_EQ(os->dmas.back().dest, ram::kStagingArea);
}

TEST_F(AssetsTest, ARecordFoundAtAnUnalignedAddressIsMovedDown) {
    put_rom(0x49FC0, sprite_block({1}));
    put_rom(0x49FD0, sprite_block({2}, 0x13));
    std::vector<uint8_t> wanted = sprite_block({0x42}, 0x20);
    put_rom(0x49FE3, wanted);
    const uint32_t r3 = ram::kAssetRecord + 32 * 3;
    w32(r3 + ram::kAssetBlock4k, 0x20000);
    const uint32_t d = 0x80280000u;
    EXPECT_EQ(call(&sprite_record_load, {1, 0x83, d, 0x42}), 0x23);
    EXPECT_EQ(read(d, 0x20), wanted);
    ASSERT_GE(os->dmas.size(), 4u);
    EXPECT_EQ(os->dmas[2], (DmaRequest{0x49FE0, d, 16, ram::kDmaReplyQueue}));
    EXPECT_EQ(os->dmas[3], (DmaRequest{0x49FE0, d, 0x26, ram::kDmaReplyQueue}));
    EXPECT_EQ(cell(0x42, 1), std::make_pair(d, 0u));
    EXPECT_EQ(cell(1, 1), std::make_pair(0u, d));
    EXPECT_EQ(read(ram::kBlock4kLow + 0x800, 4), std::vector<uint8_t>(os->rom.begin() + 0x20000, os->rom.begin() + 0x20004));

    // The fixed range of set 1, with its flag; variant 2 is refused.
    put_rom(0x1EB6C0, sprite_block({0x84}));
    EXPECT_EQ(call(&sprite_record_load, {0, 1, d, 0x84}), 16);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kSpriteRecordFlags)), 1u);
    const std::size_t dmas = os->dmas.size();
    EXPECT_EQ(call(&sprite_record_load, {2, 1, d, 0x84}), 0);
    EXPECT_EQ(os->dmas.size(), dmas);
}

// The selector is compared as a signed value: one with the top bit set is a set number of
// its own (its asset record, reached with the address wrapping), not the 0x80 range.
TEST_F(AssetsTest, ANegativeSelectorIsNotTheHighRange) {
    const uint32_t d = 0x80280000u;
    const uint32_t selector = 0xFFFFFF83u;
    put_rom(0x61000, sprite_block({0x42}));
    put_rom(0x49FC0, sprite_block({0x42}));
    asset(selector, 0x61000, 16);
    EXPECT_EQ(call(&sprite_record_load, {0, selector, d, 0x42}), 16);
    ASSERT_FALSE(os->dmas.empty());
    EXPECT_EQ(os->dmas[0].offset, 0x61000u);
}

// The walk ends at the range's end: a record with the wanted id just past it is not read,
// and the load gives 0 bytes after the two headers of the range.
TEST_F(AssetsTest, TheWalkStopsAtTheEndOfTheRange) {
    const uint32_t d = 0x80280000u;
    put_rom(0x60000, sprite_block({1, 2}));
    put_rom(0x60020, sprite_block({0x42}));
    asset(5, 0x60000, 32);
    EXPECT_EQ(call(&sprite_record_load, {0, 5, d, 0x42}), 0);
    ASSERT_GE(os->dmas.size(), 2u);
    EXPECT_EQ(os->dmas[0].offset, 0x60000u);
    EXPECT_EQ(os->dmas[1].offset, 0x60010u);
    EXPECT_EQ(os->dmas.size(), 4u) << "two headers, then the two halves of the 4 KiB block";

    // An end one byte further takes the record at 0x60020 in.
    os->dmas.clear();
    asset(7, 0x60000, 33);
    EXPECT_EQ(call(&sprite_record_load, {0, 7, d, 0x42}), 16);
    ASSERT_GE(os->dmas.size(), 3u);
    EXPECT_EQ(os->dmas[2].offset, 0x60020u);

    // The end is compared unsigned: one with its top bit set lies above every record, so
    // the walk goes on past the first two headers to the wanted record.
    os->dmas.clear();
    asset(6, 0x60000, 0x90000000u - 0x60000u);
    EXPECT_EQ(call(&sprite_record_load, {0, 6, d, 0x42}), 16);
    ASSERT_GE(os->dmas.size(), 4u);
    EXPECT_EQ(os->dmas[2], (DmaRequest{0x60020, d, 16, ram::kDmaReplyQueue}));
    EXPECT_EQ(os->dmas[3], (DmaRequest{0x60020, d, 16, ram::kDmaReplyQueue}));
}

// The fixed ranges belong to set 1 with id 0x84 and set 4 with id 0x85 only: either id in
// another set, or the other id in those sets, reads the set's own record and sets no flag.
TEST_F(AssetsTest, FixedRangesNeedBothTheirSetAndTheirId) {
    const uint32_t d = 0x80280000u;
    put_rom(0x1EB6C0, sprite_block({0x84}));
    put_rom(0x469650, sprite_block({0x85}));
    struct Row {
        uint32_t set, id, start;
        bool flagged;
    };
    for (const Row& r : {Row{1, 0x84, 0x1EB6C0, true}, Row{2, 0x84, 0x60000, false}, Row{1, 0x85, 0x61000, false},
                         Row{4, 0x85, 0x469650, true}, Row{5, 0x85, 0x62000, false}, Row{4, 0x84, 0x63000, false}}) {
        SCOPED_TRACE(testing::Message() << r.set << " " << r.id);
        if (!r.flagged) {
            put_rom(r.start, sprite_block({static_cast<uint16_t>(r.id)}));
            asset(r.set, r.start, 16);
        } else {
            asset(r.set, 0x64000, 16);  // the record's own range holds nothing
        }
        dedara::sb(rdram_, static_cast<int32_t>(ram::kSpriteRecordFlags), 0);
        os->dmas.clear();
        EXPECT_EQ(call(&sprite_record_load, {0, r.set, d, r.id}), 16);
        ASSERT_FALSE(os->dmas.empty());
        EXPECT_EQ(os->dmas[0].offset, r.start);
        EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kSpriteRecordFlags)), r.flagged ? 1u : 0u);
    }
}

TEST_F(AssetsTest, PackedBlocksUpTo800BytesGoToTheirSlot) {
    std::vector<uint8_t> data(700);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 13);
    put_rom(0x40000, testkit::zlib_compress(data, 9));
    for (uint32_t size : {800u, 801u}) {
        const uint32_t r = ram::kAssetRecord + 32 * 6;
        w32(r + ram::kAssetPackedStart, 0x40000);
        w32(r + ram::kAssetPackedEnd, 0x40000 + size);
        os->dmas.clear();
        call(&asset_record_load, {0x102, 0x306});
        const std::vector<uint8_t> slot = read(0x8011EBA0u, 700);  // slot 2: 0x8011E560 + 2 x 800
        if (size == 800) {
            EXPECT_EQ(slot, data);
            EXPECT_EQ(os->dmas.size(), 1u);
        } else {
            EXPECT_TRUE(os->dmas.empty());
        }
        std::vector<uint8_t> zero(700, 0);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(0x8011EBA0u), zero.data(), 700);
    }
}

}  // namespace
