// The front end's resources and the attract cycle's fighter row: element slots and the
// 96 models read, inflated and unpacked (with the real inflater and unpacker) into their
// buffers and rest copies, the gaps between them left alone; the row's loads and drawing.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "testkit/byte_mutator.h"
#include "testkit/cartridge.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/drawing/unpackers.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kReference = 0x80048170u;  // the vertex before a packed list's first
constexpr uint16_t kRefY = 0xFFF0, kRefZ = 0x0100, kRefS = 0x0400, kRefT = 0x0800;
constexpr uint32_t kRefColour = 0x01020304u;

// The x of vertex i of model m in the test's block: odd vertices repeat the one before.
uint16_t vertex_x(uint32_t m, uint32_t i) { return static_cast<uint16_t>(m * 211 + (i & ~1u) * 7 - 3000); }

// One model packed in the unpacker's format: a vertex load of the whole buffer, an image
// item where the model has a table, then triangles; vertices that change only x, each a
// halfword taken away from the previous one, or (odd vertices) no field at all.
struct PackedModel {
    std::vector<uint8_t> commands, vertices;
};

PackedModel pack_model(uint32_t m, const FeModelRow& row) {
    PackedModel p;
    uint32_t items = 0;
    p.commands.insert(p.commands.end(), {0xC0, 0x00, 0x20});
    ++items;
    if (row.image_table != 0) {
        p.commands.insert(p.commands.end(), {0x40, static_cast<uint8_t>(m), 0x02, 0x03});
        ++items;
    }
    for (; items < row.commands; ++items) {
        const uint32_t a = items % 16, b = (items + 1) % 16, c = (items + 2) % 16;
        p.commands.insert(p.commands.end(), {static_cast<uint8_t>(0x80 | a), static_cast<uint8_t>(b << 4 | c)});
    }
    uint16_t prev = 0x0010;
    for (uint32_t i = 0; i < row.vertices; ++i) {
        if (i % 2 == 1) {
            p.vertices.insert(p.vertices.end(), {0x00, 0x00});
            continue;
        }
        const uint16_t d = static_cast<uint16_t>(prev - vertex_x(m, i));
        p.vertices.insert(p.vertices.end(), {0x00, 0x03, static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)});
        prev = vertex_x(m, i);
    }
    return p;
}

class FeResourceSetupTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        std::vector<uint8_t> block;
        for (uint32_t m = 0; m < kFeModelCount; ++m) {
            const FeModelRow& row = kFeModelRows[m];
            const PackedModel p = pack_model(m, row);
            const uint32_t command_room = row.vertices_at - row.commands_at;
            ASSERT_LE(p.commands.size(), command_room) << "model " << m;
            if (m + 1 < kFeModelCount) {
                ASSERT_LE(p.vertices.size(), kFeModelRows[m + 1].commands_at - row.vertices_at) << "model " << m;
            }
            block.resize(std::max<std::size_t>(block.size(), row.vertices_at + p.vertices.size()), 0xEE);
            std::copy(p.commands.begin(), p.commands.end(), block.begin() + row.commands_at);
            std::copy(p.vertices.begin(), p.vertices.end(), block.begin() + row.vertices_at);
        }
        stream_ = testkit::zlib_compress(block, 9);
        ASSERT_LE(stream_.size(), kFeModelBlockPackedSize);
        cart_.bytes(kFeModelBlockRom, stream_);
        fakes_.add(boot_vram::kRomDmaRead, [this](uint8_t* rdram, DedaraContext* ctx) {
            const auto& rom = cart_.z64();
            dedara::rdram_write_bytes(rdram, static_cast<int32_t>(ctx->a1), rom.data() + static_cast<uint32_t>(ctx->a0),
                                      static_cast<uint32_t>(ctx->a2));
        });
        // The reference vertex and the image tables.
        wr16(rdram_, kReference + 0, 0x0010);
        wr16(rdram_, kReference + 2, kRefY);
        wr16(rdram_, kReference + 4, kRefZ);
        wr16(rdram_, kReference + 8, kRefS);
        wr16(rdram_, kReference + 10, kRefT);
        wr32(rdram_, kReference + 12, kRefColour);
        for (uint32_t m = 0; m < kFeModelCount; ++m) {
            const uint32_t table = kFeModelRows[m].image_table;
            if (table != 0) wr32(rdram_, table, 0x80400000u + 0x100 * m);
        }
    }
    void setup() {
        testkit::ContextBuilder b(rdram_, kStack);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_resource_setup(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> v(n);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(at), v.data(), n);
        return v;
    }
    // Every model buffer as the test's block makes it.
    void expect_models() {
        for (uint32_t m = 0; m < kFeModelCount; ++m) {
            SCOPED_TRACE(m);
            const FeModelRow& row = kFeModelRows[m];
            ASSERT_EQ(rd32(rdram_, row.list_buffer), 0x04200030u);
            ASSERT_EQ(rd32(rdram_, row.list_buffer + 4), row.vertex_buffer);
            uint32_t item = 1;
            if (row.image_table != 0) {
                ASSERT_EQ(rd32(rdram_, row.list_buffer + 8), 0xFD000203u | m << 16);
                ASSERT_EQ(rd32(rdram_, row.list_buffer + 12), 0x80400000u + 0x100 * m);
                item = 2;
            }
            for (; item < row.commands; ++item) {
                const uint32_t a = item % 16, b = (item + 1) % 16, c = (item + 2) % 16;
                ASSERT_EQ(rd32(rdram_, row.list_buffer + 8 * item), 0xBF000000u) << item;
                ASSERT_EQ(rd32(rdram_, row.list_buffer + 8 * item + 4), (10 * a) << 16 | (10 * b) << 8 | 10 * c) << item;
            }
            for (uint32_t i = 0; i < row.vertices; ++i) {
                const uint32_t v = row.vertex_buffer + 16 * i;
                ASSERT_EQ(rd16(rdram_, v), vertex_x(m, i)) << i;
                ASSERT_EQ(rd16(rdram_, v + 2), kRefY);
                ASSERT_EQ(rd16(rdram_, v + 4), kRefZ);
                ASSERT_EQ(rd16(rdram_, v + 10), kRefT);
                ASSERT_EQ(rd32(rdram_, v + 12), kRefColour);
            }
            if (row.rest_copy != 0) {
                ASSERT_EQ(bytes(row.rest_copy, 16 * row.vertices), bytes(row.vertex_buffer, 16 * row.vertices));
            }
        }
    }
    testkit::CartridgeBuilder cart_{0xC00000};
    testkit::Fakes fakes_;
    std::vector<uint8_t> stream_;
};

// A damaged model block: set-up finishes, and writes nothing between the model buffers'
// range and the staging area, nor into the front-end variables inside that range.
TEST_F(FeResourceSetupTest, DamagedModelBlocksStayInTheirBuffers) {
    testkit::ByteMutator mutator(9907);
    const std::pair<uint32_t, uint32_t> watched[] = {
        {0x80200000u, 0x802956A0u}, {0x802C82B0u, 0x802D4000u}, {kFeStateFlags, kFeStateFlags + 4},
        {0x802A8AF0u, 0x802A8B20u}, {kFeRaiseList, kFeRaiseList + 4 * kFeRaiseListSize}};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        cart_.bytes(kFeModelBlockRom, mutator.mutate(stream_, true));
        for (const auto& [from, to] : watched) {
            for (uint32_t a = from; a < to; a += 4) wr32(rdram_, a, a ^ 0x5A5A5A5Au);
        }
        setup();
        for (const auto& [from, to] : watched) {
            for (uint32_t a = from; a < to; a += 4) ASSERT_EQ(rd32(rdram_, a), a ^ 0x5A5A5A5Au) << std::hex << a;
        }
        ASSERT_EQ(rd32(rdram_, kFeRaiseCount), 0u);
    }
}

TEST_F(FeResourceSetupTest, EveryModelUnpackedIntoItsBuffersWithTheRestCopies) {
    // Other front-end variables inside the buffers' range, and stale element state.
    const std::map<uint32_t, uint32_t> gaps = {{kFeStateFlags, 0x11223344u}, {0x802A19F4u, 0x55667788u}};
    for (const auto& [a, v] : gaps) wr32(rdram_, a, v);
    for (uint32_t a = 0x802A8AF0u; a < 0x802A8B20u; ++a) wr8(rdram_, a, a & 0xFFu);
    for (uint32_t k = 0; k < kFeRaiseListSize; ++k) wr32(rdram_, kFeRaiseList + 4 * k, 0x801D2964u + 20 * k);
    wr32(rdram_, kFeRaiseCount, 5);
    for (uint32_t i = 0; i < kUiElementSlotCount; ++i) wr32(rdram_, kUiElementTable + 20 * i + 16, 77);

    setup();
    const auto dma = fakes_.calls_to(boot_vram::kRomDmaRead);
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a0), 0x00A6AA60u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a1), 0x802D4000u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a2), 0x8F10u);
    for (uint32_t i = 0; i < kUiElementSlotCount; ++i) {
        EXPECT_EQ(rd32(rdram_, kUiElementPointers + 4 * i), 0x801D2964u + 20 * i);
        EXPECT_EQ(rd32(rdram_, kUiElementTable + 20 * i + 16), 0xFFFFFFFFu);
    }
    EXPECT_EQ(rd32(rdram_, kUiElementPointers + 4 * 51), 0x801D2D60u);
    EXPECT_EQ(rd32(rdram_, kFeRaiseCount), 0u);
    expect_models();
    // Model 3's vertices start behind the pointer table, the raise list and its count.
    EXPECT_EQ(kFeModelRows[3].vertex_buffer, 0x802A19F8u);
    for (const auto& [a, v] : gaps) EXPECT_EQ(rd32(rdram_, a), v) << std::hex << a;
    for (uint32_t a = 0x802A8AF0u; a < 0x802A8B20u; ++a) EXPECT_EQ(rd8(rdram_, a), a & 0xFFu);
    for (uint32_t k = 0; k < kFeRaiseListSize; ++k) EXPECT_EQ(rd32(rdram_, kFeRaiseList + 4 * k), 0x801D2964u + 20 * k);
}

// The 96 models are unpacked once each, in order, with their rows' arguments: none past the
// last row.
TEST_F(FeResourceSetupTest, EachOfThe96ModelsIsUnpackedOnceInOrder) {
    std::vector<std::vector<uint32_t>> stacked;
    fakes_.add(0x8002FE7Cu, [&](uint8_t* rdram, DedaraContext* ctx) {
        const uint32_t sp = static_cast<uint32_t>(ctx->sp);
        stacked.push_back({rd32(rdram, sp + 0x10), rd32(rdram, sp + 0x14), rd32(rdram, sp + 0x18)});
        buffer_two_pass(rdram, ctx);
    });
    setup();
    const auto calls = fakes_.calls_to(0x8002FE7Cu);
    ASSERT_EQ(calls.size(), 96u);
    for (uint32_t m = 0; m < 96; ++m) {
        SCOPED_TRACE(m);
        const FeModelRow& row = kFeModelRows[m];
        EXPECT_EQ(static_cast<uint32_t>(calls[m].a0), 0x802DEF10u + row.commands_at);
        EXPECT_EQ(static_cast<uint32_t>(calls[m].a1), row.commands);
        EXPECT_EQ(static_cast<uint32_t>(calls[m].a2), 0x802DEF10u + row.vertices_at);
        EXPECT_EQ(static_cast<uint32_t>(calls[m].a3), row.vertices);
        EXPECT_EQ(stacked[m], (std::vector<uint32_t>{row.image_table, row.vertex_buffer, row.list_buffer}));
    }
    expect_models();
}

TEST_F(FeResourceSetupTest, BuffersStayInsideTheirRangeAndASecondVisitRebuildsThem) {
    uint32_t list_bytes = 0, vertex_bytes = 0, rest_bytes = 0;
    for (const FeModelRow& row : kFeModelRows) {
        list_bytes += 8 * row.commands;
        vertex_bytes += 16 * row.vertices;
        if (row.rest_copy != 0) rest_bytes += 16 * row.vertices;
        EXPECT_GE(row.list_buffer, 0x802956A0u);
        EXPECT_LE(row.vertex_buffer + 16 * row.vertices * (row.rest_copy != 0 ? 2 : 1), 0x802C82B0u);
    }
    EXPECT_EQ(list_bytes, 56816u);
    EXPECT_EQ(vertex_bytes, 130800u);
    EXPECT_EQ(rest_bytes, 19616u);

    setup();
    const std::vector<uint8_t> first = bytes(0x802956A0u, 0x802C82B0u - 0x802956A0u);
    // The element routines move vertices and lists between visits; the next visit rebuilds them.
    for (uint32_t i = 0; i < 4; ++i) wr16(rdram_, kFeModelRows[0].vertex_buffer + 16 * i, 0x5A5A);
    wr32(rdram_, kFeModelRows[95].list_buffer, 0);
    wr32(rdram_, kFeModelRows[88].rest_copy, 0x12345678u);
    setup();
    EXPECT_EQ(bytes(0x802956A0u, 0x802C82B0u - 0x802956A0u), first);
    expect_models();
}

// The fighter row.
class FighterRowTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kFeMapScreenData, kFeSpriteFramesLoad, kFeElementMatrices}) fakes_.add(a);
        fakes_.add(kFeSpriteDraw, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            sizes_.push_back(rd32(rdram, sp + 0x10));
            EXPECT_EQ(rd32(rdram, sp + 0x14), 0u);
            EXPECT_EQ(rd32(rdram, sp + 0x18), 0u);
        });
    }
    void load(uint32_t a, uint32_t b, uint32_t c) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, a).arg(1, b).arg(2, c).arg(3, 0x5A5A).ra(kCallerRa);
        // From the caller's own argument slots up: the routine writes only below its sp.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        fe_fighter_row_load(rdram_, ctx);
        EXPECT_EQ(ctx->v0, 0);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), kCallerRa);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    }
    void draw(uint32_t age) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, 0x80100000u).arg(1, kSlot).arg(2, 0x80110000u).arg(3, age).ra(kCallerRa);
        // From the caller's own argument slots up: the routine writes only below its sp.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        fe_fighter_row_draw(rdram_, ctx);
        EXPECT_EQ(ctx->v0, 0);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), kCallerRa);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    }
    static constexpr uint32_t kSlot = 0x801D2964u + 20 * 9;
    static constexpr uint32_t kCallerRa = 0x80012340u;
    testkit::Fakes fakes_;
    std::vector<uint32_t> sizes_;
};

TEST_F(FighterRowTest, LoadsEachSlotAndMarksFighterEight) {
    wr8(rdram_, kFeFighterRowFlags, 0x05);  // an earlier row's bits
    wr8(rdram_, kFeFlameOn, 1);
    for (uint32_t a : {kFeFillRed, kFeFillGreen, kFeFillBlue}) wr32(rdram_, a, 99);
    load(0x103, 8, 0xFF03);  // only the low bytes count; one fighter twice
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 2u);
    const auto maps = fakes_.calls_to(kFeMapScreenData);
    const auto frames = fakes_.calls_to(kFeSpriteFramesLoad);
    ASSERT_EQ(maps.size(), 3u);
    ASSERT_EQ(frames.size(), 3u);
    const uint32_t fighters[3] = {3, 8, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(maps[i].a0), fighters[i] ^ 0x80u);
        EXPECT_EQ(maps[i].a1, 0);
        EXPECT_EQ(static_cast<uint32_t>(maps[i].a2), 0x800F3F60u);
        EXPECT_EQ(maps[i].a3, fighters[i]);  // the fighter's own screen resource
        EXPECT_EQ(frames[i].a0, i);
        EXPECT_EQ(frames[i].a1, fighters[i]);
        EXPECT_EQ(frames[i].a2, 1);
    }
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 0u);
    for (uint32_t a : {kFeFillRed, kFeFillGreen, kFeFillBlue}) EXPECT_EQ(rd32(rdram_, a), 0u);
    // Every bit of each argument's low byte is kept.
    fakes_.clear_calls();
    load(0xFF, 0x1FF, 0xFFFFFFFFu);
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 0u);
    for (const auto& c : fakes_.calls_to(kFeMapScreenData)) EXPECT_EQ(c.a3, 0xFF);
    for (const auto& c : fakes_.calls_to(kFeSpriteFramesLoad)) EXPECT_EQ(c.a1, 0xFF);
    EXPECT_EQ(fakes_.count(kFeSpriteFramesLoad), 3u);
}

TEST_F(FighterRowTest, DrawsTheRowAndMovesTheCycleOnAt241) {
    load(8, 1, 2);
    wr8(rdram_, kAttractStep, 3);
    wr32(rdram_, kSlot + 16, 1000);
    draw(240);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 3u);
    EXPECT_EQ(rd32(rdram_, kSlot + 16), 1000u);
    EXPECT_EQ(sizes_, (std::vector<uint32_t>{4915, 6144, 6144}));
    const auto draws = fakes_.calls_to(kFeSpriteDraw);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(draws[i].a0), 0x80100000u);
        EXPECT_EQ(draws[i].a1, i);
        EXPECT_EQ(static_cast<uint32_t>(draws[i].a2), (130 + 200 * i) * 4096);
        EXPECT_EQ(static_cast<uint32_t>(draws[i].a3), 0x172000u);
    }
    EXPECT_EQ(fakes_.count(kFeElementMatrices), 1u);
    draw(241);  // advanced, and still drawn in full
    EXPECT_EQ(rd8(rdram_, kAttractStep), 4u);
    EXPECT_EQ(rd32(rdram_, kSlot + 16), 0xFFFFFFFFu);
    EXPECT_EQ(fakes_.count(kFeSpriteDraw), 6u);
    wr8(rdram_, kAttractStep, 255);
    draw(0x80000000u);  // an age with bit 31 set counts as old
    EXPECT_EQ(rd8(rdram_, kAttractStep), 0u);
    load(1, 2, 3);  // a new row clears the old bits
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 0u);
}

}  // namespace
