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

// These six accessors cast each address to int32_t before the access, so callers can write console
// addresses such as 0x802956A0 as plain unsigned constants. Values travel as uint32_t in both
// directions, which keeps comparisons in the tests unsigned: a stored -1 reads back as 0xFFFFFFFF
// from rd32.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

// Stack pointer handed to the routines under test. Their frames grow down from here and the
// checked caller's frame lies from here up, below 0x80200000, where the watched ranges of the
// damage test begin.
constexpr uint32_t kStack = 0x800F0000u;

// The 96 models: where each model's packed streams lie in the unpacked block, its counts,
// its image table and its buffers, as the cartridge's front end lays them out. The fixture
// packs and checks by this table, not by the routine's own.
const FeModelRow kModels[kFeModelCount] = {
    {0x00000u, 116, 0x00164u, 249, 0x801CF4A0u, 0x8029E770u, 0x802974D0u, 0},  // 0
    {0x00B43u, 215, 0x00D38u, 237, 0, 0x8029F700u, 0x80297870u, 0},  // 1
    {0x010A7u, 297, 0x013C8u, 307, 0x801D0CC0u, 0x802A05D0u, 0x8029C820u, 0},  // 2
    {0x01C4Eu, 127, 0x01E0Eu, 111, 0x801D0CD0u, 0x802A19F8u, 0x8029C420u, 0},  // 3
    {0x02131u, 321, 0x0244Bu, 382, 0x801D0CE0u, 0x802A20F0u, 0x8029D170u, 0},  // 4
    {0x02E6Cu, 965, 0x036E9u, 1253, 0x801D14F8u, 0x802A38D0u, 0x802956A0u, 0},  // 5
    {0x04D04u, 78, 0x04E6Bu, 61, 0x801D1508u, 0x802A8720u, 0x8029E500u, 0},  // 6
    {0x0500Cu, 183, 0x0520Du, 179, 0x801D1518u, 0x802A8B20u, 0x8029DB80u, 0},  // 7
    {0x056E4u, 120, 0x05822u, 118, 0, 0x802A9650u, 0x8029E140u, 0x802A9DB0u},  // 8
    {0x05AB9u, 59, 0x05B90u, 52, 0x801D2530u, 0x802AA6F0u, 0x802AA510u, 0},  // 9
    {0x05DC9u, 40, 0x05EABu, 22, 0x801D2950u, 0x802AAB70u, 0x802AAA30u, 0},  // 10
    {0x05F45u, 10, 0x05F61u, 12, 0, 0x802AAD20u, 0x802AACD0u, 0},  // 11
    {0x05F90u, 4, 0x05FA0u, 4, 0, 0x802AAE00u, 0x802AADE0u, 0},  // 12
    {0x05FB4u, 6, 0x05FC8u, 6, 0, 0x802AAE70u, 0x802AAE40u, 0},  // 13
    {0x05FE1u, 6, 0x05FF5u, 8, 0, 0x802AAF00u, 0x802AAED0u, 0},  // 14
    {0x06015u, 4, 0x06025u, 4, 0, 0x802AAFA0u, 0x802AAF80u, 0},  // 15
    {0x06037u, 25, 0x06072u, 30, 0, 0x802AB0B0u, 0x802AAFE0u, 0},  // 16
    {0x060E4u, 4, 0x060F4u, 4, 0, 0x802AB2B0u, 0x802AB290u, 0},  // 17
    {0x06108u, 66, 0x06198u, 72, 0, 0x802AB500u, 0x802AB2F0u, 0},  // 18
    {0x062AFu, 34, 0x062FDu, 38, 0, 0x802ABA90u, 0x802AB980u, 0},  // 19
    {0x06393u, 7, 0x063A9u, 7, 0, 0x802ABD30u, 0x802ABCF0u, 0},  // 20
    {0x063C8u, 22, 0x063FDu, 23, 0, 0x802ABE50u, 0x802ABDA0u, 0},  // 21
    {0x06457u, 37, 0x064ABu, 39, 0, 0x802AC0F0u, 0x802ABFC0u, 0},  // 22
    {0x06547u, 16, 0x0656Fu, 14, 0, 0x802AC3E0u, 0x802AC360u, 0},  // 23
    {0x065A8u, 24, 0x065E1u, 25, 0, 0x802AC580u, 0x802AC4C0u, 0},  // 24
    {0x06646u, 33, 0x06692u, 35, 0, 0x802AC820u, 0x802AC710u, 0},  // 25
    {0x0671Cu, 7, 0x06732u, 6, 0, 0x802ACA90u, 0x802ACA50u, 0},  // 26
    {0x0674Eu, 59, 0x067CFu, 62, 0, 0x802ACCD0u, 0x802ACAF0u, 0},  // 27
    {0x068C1u, 33, 0x0690Du, 35, 0, 0x802AD1C0u, 0x802AD0B0u, 0},  // 28
    {0x06996u, 14, 0x069BAu, 12, 0, 0x802AD460u, 0x802AD3F0u, 0},  // 29
    {0x069EBu, 39, 0x06A43u, 41, 0, 0x802AD660u, 0x802AD520u, 0},  // 30
    {0x06AE3u, 23, 0x06B1Au, 24, 0, 0x802AD9B0u, 0x802AD8F0u, 0},  // 31
    {0x06B7Cu, 25, 0x06BB7u, 26, 0, 0x802ADC00u, 0x802ADB30u, 0},  // 32
    {0x06C21u, 12, 0x06C41u, 12, 0, 0x802ADE00u, 0x802ADDA0u, 0},  // 33
    {0x06C70u, 10, 0x06C8Cu, 10, 0, 0x802ADF10u, 0x802ADEC0u, 0},  // 34
    {0x06CB4u, 27, 0x06CF3u, 28, 0, 0x802AE090u, 0x802ADFB0u, 0},  // 35
    {0x06D65u, 8, 0x06D7Du, 12, 0, 0x802AE290u, 0x802AE250u, 0},  // 36
    {0x06DA8u, 4, 0x06DB8u, 4, 0, 0x802AE370u, 0x802AE350u, 0},  // 37
    {0x06DCAu, 23, 0x06E01u, 26, 0, 0x802AE470u, 0x802AE3B0u, 0},  // 38
    {0x06E66u, 9, 0x06E80u, 11, 0, 0x802AE660u, 0x802AE610u, 0},  // 39
    {0x06EAAu, 6, 0x06EBEu, 7, 0, 0x802AE740u, 0x802AE710u, 0},  // 40
    {0x06EDBu, 13, 0x06EFDu, 13, 0, 0x802AE820u, 0x802AE7B0u, 0},  // 41
    {0x06F31u, 10, 0x06F4Du, 10, 0, 0x802AE940u, 0x802AE8F0u, 0},  // 42
    {0x06F74u, 40, 0x06FCEu, 41, 0, 0x802AEB20u, 0x802AE9E0u, 0},  // 43
    {0x07074u, 24, 0x070ADu, 25, 0, 0x802AEE70u, 0x802AEDB0u, 0},  // 44
    {0x0710Eu, 47, 0x07177u, 51, 0, 0x802AF180u, 0x802AF000u, 0},  // 45
    {0x0723Eu, 33, 0x0728Au, 35, 0, 0x802AF5C0u, 0x802AF4B0u, 0},  // 46
    {0x0730Fu, 37, 0x07363u, 39, 0, 0x802AF920u, 0x802AF7F0u, 0},  // 47
    {0x073FAu, 6, 0x0740Eu, 8, 0, 0x802AFBC0u, 0x802AFB90u, 0},  // 48
    {0x0742Cu, 23, 0x07463u, 24, 0, 0x802AFD00u, 0x802AFC40u, 0},  // 49
    {0x074C3u, 7, 0x074D9u, 7, 0, 0x802AFEC0u, 0x802AFE80u, 0},  // 50
    {0x074F6u, 13, 0x07518u, 13, 0, 0x802AFFA0u, 0x802AFF30u, 0},  // 51
    {0x0754Cu, 12, 0x0756Cu, 12, 0, 0x802B00D0u, 0x802B0070u, 0},  // 52
    {0x0759Bu, 9, 0x075B5u, 9, 0, 0x802B01E0u, 0x802B0190u, 0},  // 53
    {0x075DAu, 10, 0x075F6u, 10, 0, 0x802B02C0u, 0x802B0270u, 0},  // 54
    {0x0761Du, 25, 0x07658u, 30, 0, 0x802B0430u, 0x802B0360u, 0},  // 55
    {0x07710u, 38, 0x07767u, 50, 0, 0x802B0740u, 0x802B0610u, 0},  // 56
    {0x078C2u, 111, 0x079B0u, 136, 0, 0x802B0DE0u, 0x802B0A60u, 0},  // 57
    {0x07D6Cu, 70, 0x07E04u, 79, 0, 0x802B1890u, 0x802B1660u, 0},  // 58
    {0x08046u, 73, 0x080E5u, 83, 0, 0x802B1FD0u, 0x802B1D80u, 0},  // 59
    {0x0834Au, 38, 0x083A0u, 43, 0, 0x802B2630u, 0x802B2500u, 0},  // 60
    {0x084D0u, 32, 0x0851Au, 38, 0, 0x802B29E0u, 0x802B28E0u, 0},  // 61
    {0x0862Du, 84, 0x086E3u, 98, 0, 0x802B2EE0u, 0x802B2C40u, 0},  // 62
    {0x089A4u, 34, 0x089F2u, 44, 0, 0x802B3610u, 0x802B3500u, 0},  // 63
    {0x08B25u, 21, 0x08B58u, 27, 0, 0x802B3980u, 0x802B38D0u, 0},  // 64
    {0x08C13u, 67, 0x08CA5u, 78, 0, 0x802B3D50u, 0x802B3B30u, 0},  // 65
    {0x08ED9u, 33, 0x08F25u, 48, 0, 0x802B4340u, 0x802B4230u, 0},  // 66
    {0x0907Bu, 19, 0x090AAu, 22, 0, 0x802B46E0u, 0x802B4640u, 0},  // 67
    {0x09143u, 42, 0x091A2u, 59, 0, 0x802B4990u, 0x802B4840u, 0},  // 68
    {0x09350u, 32, 0x0939Au, 41, 0, 0x802B4E40u, 0x802B4D40u, 0},  // 69
    {0x094C4u, 111, 0x095B1u, 126, 0, 0x802B5450u, 0x802B50D0u, 0},  // 70
    {0x09942u, 70, 0x099DBu, 86, 0, 0x802B5E60u, 0x802B5C30u, 0},  // 71
    {0x09C41u, 134, 0x09D5Eu, 155, 0, 0x802B67F0u, 0x802B63C0u, 0},  // 72
    {0x0A1C1u, 96, 0x0A290u, 118, 0, 0x802B74A0u, 0x802B71A0u, 0},  // 73
    {0x0A5D9u, 112, 0x0A6C8u, 127, 0, 0x802B7F80u, 0x802B7C00u, 0},  // 74
    {0x0AA52u, 23, 0x0AA89u, 28, 0, 0x802B8830u, 0x802B8770u, 0},  // 75
    {0x0AB54u, 70, 0x0ABECu, 78, 0, 0x802B8C20u, 0x802B89F0u, 0},  // 76
    {0x0AE2Bu, 22, 0x0AE60u, 29, 0, 0x802B91B0u, 0x802B9100u, 0},  // 77
    {0x0AF31u, 42, 0x0AF90u, 55, 0, 0x802B94D0u, 0x802B9380u, 0},  // 78
    {0x0B122u, 39, 0x0B17Bu, 58, 0, 0x802B9980u, 0x802B9840u, 0},  // 79
    {0x0B316u, 29, 0x0B35Au, 37, 0, 0x802B9E10u, 0x802B9D20u, 0},  // 80
    {0x0B463u, 32, 0x0B4ADu, 44, 0, 0x802BA160u, 0x802BA060u, 0},  // 81
    {0x0B5F0u, 182, 0x0B7E2u, 197, 0x801D2960u, 0x802BA420u, 0x80297F30u, 0},  // 82
    {0x0BD08u, 214, 0x0BEE7u, 251, 0, 0x802BB070u, 0x802984E0u, 0},  // 83
    {0x0C566u, 264, 0x0C7AEu, 320, 0, 0x802BC020u, 0x80298B90u, 0},  // 84
    {0x0CFF7u, 195, 0x0D1AFu, 225, 0, 0x802BD420u, 0x802993D0u, 0},  // 85
    {0x0D799u, 149, 0x0D8F1u, 170, 0, 0x802BE230u, 0x802999F0u, 0},  // 86
    {0x0DD5Cu, 152, 0x0DEBBu, 182, 0, 0x802BECD0u, 0x80299EA0u, 0},  // 87
    {0x0E37Au, 89, 0x0E463u, 89, 0, 0x802BF830u, 0x8029A360u, 0x802BFDC0u},  // 88
    {0x0E7BEu, 119, 0x0E8E5u, 128, 0, 0x802C0350u, 0x8029A630u, 0x802C0B50u},  // 89
    {0x0ED5Du, 180, 0x0EF03u, 196, 0, 0x802C1350u, 0x8029A9F0u, 0x802C1F90u},  // 90
    {0x0F5CDu, 134, 0x0F713u, 141, 0, 0x802C2BD0u, 0x8029AF90u, 0x802C34A0u},  // 91
    {0x0FC03u, 180, 0x0FDA9u, 196, 0, 0x802C3D70u, 0x8029B3C0u, 0x802C49B0u},  // 92
    {0x10473u, 104, 0x1057Bu, 109, 0, 0x802C55F0u, 0x8029B960u, 0x802C5CC0u},  // 93
    {0x1094Eu, 105, 0x10A58u, 108, 0, 0x802C6390u, 0x8029BCA0u, 0x802C6A50u},  // 94
    {0x10E16u, 134, 0x10F5Cu, 141, 0, 0x802C7110u, 0x8029BFF0u, 0x802C79E0u},  // 95
};

constexpr uint32_t kReference = 0x80048170u;  // the vertex before a packed list's first
// pack_model never packs y, z or the colour, so whatever stands here must turn up unchanged in
// every unpacked vertex of every model. That is how expect_models tells a field carried forward
// from one that was cleared.
constexpr uint16_t kRefY = 0xFFF0, kRefZ = 0x0100, kRefS = 0x0400, kRefT = 0x0800;
constexpr uint32_t kRefColour = 0x01020304u;

// The x of vertex i of model m in the test's block: odd vertices repeat the one before.
uint16_t vertex_x(uint32_t m, uint32_t i) { return static_cast<uint16_t>(m * 211 + (i & ~1u) * 7 - 3000); }

// One model packed in the unpacker's format: a vertex load of the whole buffer, an image
// item where the model has a table, then triangles; vertices that change only x, each a
// halfword taken away from the previous one, or (odd vertices) no field at all.
struct PackedModel {
    // The two streams are kept apart because the block stores them apart: SetUp copies commands to
    // the row's commands_at and vertices to its vertices_at.
    std::vector<uint8_t> commands, vertices;
};

// Builds the input for which expect_models knows the output, so the two must change together. The
// item count includes the vertex load and the image item; triangles only fill what is left of
// row.commands. Model 12, with 4 commands and no table, gets one load and three triangles, 9 bytes
// in all.
PackedModel pack_model(uint32_t m, const FeModelRow& row) {
    PackedModel p;
    uint32_t items = 0;
    p.commands.insert(p.commands.end(), {0xC0, 0x00, 0x20});
    ++items;
    if (row.image_table != 0) {
        // The three bytes after 0x40 come back as the low 24 bits of the unpacked image command,
        // so model 2 gives 0xFD020203. Having the model number among them ties each image command
        // to its model.
        p.commands.insert(p.commands.end(), {0x40, static_cast<uint8_t>(m), 0x02, 0x03});
        ++items;
    }
    for (; items < row.commands; ++items) {
        // The corners are three consecutive indices modulo 16, each packed into four bits. Item 2
        // packs as 0x82 0x34; item 15 wraps round to corners 15, 0 and 1 and packs as 0x8F 0x01.
        const uint32_t a = items % 16, b = (items + 1) % 16, c = (items + 2) % 16;
        p.commands.insert(p.commands.end(), {static_cast<uint8_t>(0x80 | a), static_cast<uint8_t>(b << 4 | c)});
    }
    // Must equal the x that SetUp writes into the reference vertex, because the first difference
    // is taken from it. With another value here the x of every vertex in the model would be off by
    // the same amount.
    uint16_t prev = 0x0010;
    for (uint32_t i = 0; i < row.vertices; ++i) {
        if (i % 2 == 1) {
            p.vertices.insert(p.vertices.end(), {0x00, 0x00});
            continue;
        }
        // The unpacker subtracts, so the difference is previous minus new, modulo 65536. For model
        // 0 the first is 16 - (-3000) = 3016, packed as 0x0B 0xC8; vertex 2 rises by 14 and packs
        // as 0xFF 0xF2. prev needs no update on odd vertices, since they repeat its value.
        const uint16_t d = static_cast<uint16_t>(prev - vertex_x(m, i));
        p.vertices.insert(p.vertices.end(), {0x00, 0x03, static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)});
        prev = vertex_x(m, i);
    }
    return p;
}

// Runs the front end's set-up against a cartridge image holding the 96 packed models. Only the
// cartridge read is replaced for all tests; inflating and unpacking run for real, so the buffers
// can be compared with what kModels and pack_model predict.
class FeResourceSetupTest : public testkit::RdramTest {
protected:
    // Packs every model at its row's offsets, compresses the whole block, puts it into the
    // cartridge image and prepares the memory the unpacker reads besides the streams: the
    // reference vertex and the image tables.
    void SetUp() override {
        RdramTest::SetUp();
        std::vector<uint8_t> block;
        for (uint32_t m = 0; m < kFeModelCount; ++m) {
            const FeModelRow& row = kModels[m];
            const PackedModel p = pack_model(m, row);
            // Each stream has to end before the next one starts, or the copy below would overwrite
            // a neighbour. For model 0 the commands take 3 + 4 + 114 * 2 = 235 bytes of the 0x164
            // = 356 available.
            const uint32_t command_room = row.vertices_at - row.commands_at;
            ASSERT_LE(p.commands.size(), command_room) << "model " << m;
            // The last model has no successor to collide with; the block simply ends where its
            // vertices end.
            if (m + 1 < kFeModelCount) {
                ASSERT_LE(p.vertices.size(), kModels[m + 1].commands_at - row.vertices_at) << "model " << m;
            }
            // Rows lie in rising order, so the block grows model by model, and the max keeps a
            // resize from ever cutting it. Room left between streams holds 0xEE rather than zero,
            // so an unpacker that reads past a stream meets bytes that are not an empty item.
            block.resize(std::max<std::size_t>(block.size(), row.vertices_at + p.vertices.size()), 0xEE);
            std::copy(p.commands.begin(), p.commands.end(), block.begin() + row.commands_at);
            std::copy(p.vertices.begin(), p.vertices.end(), block.begin() + row.vertices_at);
        }
        stream_ = testkit::zlib_compress(block, 9);
        // The set-up reads a fixed number of bytes from the cartridge, whatever the stream's real
        // length, so a longer stream would arrive cut off and every model test would fail for the
        // wrong reason.
        ASSERT_LE(stream_.size(), kFeModelBlockPackedSize);
        cart_.bytes(kFeModelBlockRom, stream_);
        // Stands in for the cartridge read: a0 is the cartridge offset, a1 the destination, a2 the
        // length. The image is fetched from cart_ at each call, not when the fake is installed, so
        // a test can replace the block after SetUp and the next set-up sees the new bytes.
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
            const uint32_t table = kModels[m].image_table;
            // Only the first word of each table is filled, with an address that depends on the
            // model: 0x80400200 for model 2. A lookup through another model's table would
            // therefore give a wrong image address in the list.
            if (table != 0) wr32(rdram_, table, 0x80400000u + 0x100 * m);
        }
    }
    // Calls the set-up once with a fresh context and checks what it owes its caller: the stack
    // pointer, the return address and the memory above the stack pointer. Tests may call it
    // repeatedly; memory is kept between calls, apart from the stack area filled below.
    void setup() {
        testkit::ContextBuilder b(rdram_, kStack);
        // Fills the 0x800 bytes below the stack pointer before the call, so a routine that reads a
        // local or a stacked argument it never wrote gets junk. This must come before the snapshot
        // and the call.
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
        // The ASSERT checks leave only this helper on the first mismatch, not the test that called
        // it; later statements in that test still run. The trace adds the model number to each
        // failure message.
        for (uint32_t m = 0; m < kFeModelCount; ++m) {
            SCOPED_TRACE(m);
            const FeModelRow& row = kModels[m];
            ASSERT_EQ(rd32(rdram_, row.list_buffer), 0x04200030u);
            // The load command's address must be the model's own vertex buffer, which links the
            // two unpacked halves.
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
                // Each corner index is stored times ten, one per byte. Item 2 has corners 2, 3 and
                // 4, giving 0x00141E28; item 15 has 15, 0 and 1, giving 0x0096000A.
                ASSERT_EQ(rd32(rdram_, row.list_buffer + 8 * item + 4), (10 * a) << 16 | (10 * b) << 8 | 10 * c) << item;
            }
            for (uint32_t i = 0; i < row.vertices; ++i) {
                // An unpacked vertex takes 16 bytes. Only x was packed; the other fields checked
                // here must have been carried from the reference vertex through the whole list.
                const uint32_t v = row.vertex_buffer + 16 * i;
                ASSERT_EQ(rd16(rdram_, v), vertex_x(m, i)) << i;
                ASSERT_EQ(rd16(rdram_, v + 2), kRefY);
                ASSERT_EQ(rd16(rdram_, v + 4), kRefZ);
                ASSERT_EQ(rd16(rdram_, v + 10), kRefT);
                ASSERT_EQ(rd32(rdram_, v + 12), kRefColour);
            }
            if (row.rest_copy != 0) {
                // Comparing with the vertex buffer is enough, as the loop above has just checked
                // that buffer field by field.
                ASSERT_EQ(bytes(row.rest_copy, 16 * row.vertices), bytes(row.vertex_buffer, 16 * row.vertices));
            }
        }
    }
    testkit::CartridgeBuilder cart_{0xC00000};
    testkit::Fakes fakes_;
    // The undamaged compressed block, kept so that each damage round can start from it and its
    // length.
    std::vector<uint8_t> stream_;
};

// A damaged model block: set-up finishes, and writes nothing between the model buffers'
// range and the staging area, nor into the front-end variables inside that range.
TEST_F(FeResourceSetupTest, DamagedModelBlocksStayInTheirBuffers) {
    testkit::ByteMutator mutator(9907);
    // Ranges exclude their end. 0x802956A0 is the lowest list buffer, model 5's, and 0x802C82B0 is
    // where model 95's rest copy ends: 0x802C79E0 + 16 * 141. The range from 0x802A8AF0 to
    // 0x802A8B20 is the gap between the vertices of models 6 and 7.
    const std::pair<uint32_t, uint32_t> watched[] = {
        {0x80200000u, 0x802956A0u}, {0x802C82B0u, 0x802D4000u}, {kFeStateFlags, kFeStateFlags + 4},
        {0x802A8AF0u, 0x802A8B20u}, {kFeRaiseList, kFeRaiseList + 4 * kFeRaiseListSize}};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        cart_.bytes(kFeModelBlockRom, mutator.mutate(stream_, true));
        for (const auto& [from, to] : watched) {
            // Every word gets a value made from its own address, such as 0xDA7A5A5A at 0x80200000,
            // so a cleared, constant or displaced word is noticed. The model buffers themselves
            // are not compared, since a damaged stream has no expected contents.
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
    // These are the 0x30 bytes between model 6's last vertex and model 7's first, filled with
    // their own low address byte.
    for (uint32_t a = 0x802A8AF0u; a < 0x802A8B20u; ++a) wr8(rdram_, a, a & 0xFFu);
    for (uint32_t k = 0; k < kFeRaiseListSize; ++k) wr32(rdram_, kFeRaiseList + 4 * k, 0x801D2964u + 20 * k);
    wr32(rdram_, kFeRaiseCount, 5);
    // An element record is 20 bytes long. The word at +16 starts as 77 so that the -1 written by
    // the set-up can be told from memory that was never touched.
    for (uint32_t i = 0; i < kUiElementSlotCount; ++i) wr32(rdram_, kUiElementTable + 20 * i + 16, 77);

    setup();
    const auto dma = fakes_.calls_to(boot_vram::kRomDmaRead);
    // One read must bring in all 96 models. The assertion also guards the indexing below, which
    // would run past an empty vector if no read had been made.
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a0), 0x00A6AA60u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a1), 0x802D4000u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a2), 0x8F10u);
    for (uint32_t i = 0; i < kUiElementSlotCount; ++i) {
        EXPECT_EQ(rd32(rdram_, kUiElementPointers + 4 * i), 0x801D2964u + 20 * i);
        EXPECT_EQ(rd32(rdram_, kUiElementTable + 20 * i + 16), 0xFFFFFFFFu);
    }
    // Slot 51 checked with the address written out: 0x801D2964 + 20 * 51 = 0x801D2D60.
    EXPECT_EQ(rd32(rdram_, kUiElementPointers + 4 * 51), 0x801D2D60u);
    EXPECT_EQ(rd32(rdram_, kFeRaiseCount), 0u);
    expect_models();
    // Model 3's vertices start behind the pointer table, the raise list and its count.
    EXPECT_EQ(kModels[3].vertex_buffer, 0x802A19F8u);
    for (const auto& [a, v] : gaps) EXPECT_EQ(rd32(rdram_, a), v) << std::hex << a;
    for (uint32_t a = 0x802A8AF0u; a < 0x802A8B20u; ++a) EXPECT_EQ(rd8(rdram_, a), a & 0xFFu);
    // The raise list is emptied through its count alone; the old entries must still be there.
    for (uint32_t k = 0; k < kFeRaiseListSize; ++k) EXPECT_EQ(rd32(rdram_, kFeRaiseList + 4 * k), 0x801D2964u + 20 * k);
}

// The 96 models are unpacked once each, in order, with their rows' arguments: none past the
// last row.
TEST_F(FeResourceSetupTest, EachOfThe96ModelsIsUnpackedOnceInOrder) {
    std::vector<std::vector<uint32_t>> stacked;
    // Records the stacked arguments, then hands over to the real unpacker so the models still come
    // out. The fifth to seventh arguments lie at sp + 0x10 to 0x18, above the four register slots,
    // and have to be read during the call because the next call reuses that stack space.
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
        const FeModelRow& row = kModels[m];
        // The block is inflated to 0x802DEF10, and the row's offsets count from there. Model 0 has
        // its commands at 0x802DEF10 and its vertices at 0x802DF074.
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
    for (const FeModelRow& row : kModels) {
        list_bytes += 8 * row.commands;
        vertex_bytes += 16 * row.vertices;
        if (row.rest_copy != 0) rest_bytes += 16 * row.vertices;
        EXPECT_GE(row.list_buffer, 0x802956A0u);
        // A rest copy directly follows its vertex buffer, so such a model needs twice the room.
        // Model 95 ends exactly on the limit: 0x802C7110 + 2 * 2256 = 0x802C82B0.
        EXPECT_LE(row.vertex_buffer + 16 * row.vertices * (row.rest_copy != 0 ? 2 : 1), 0x802C82B0u);
    }
    EXPECT_EQ(list_bytes, 56816u);
    EXPECT_EQ(vertex_bytes, 130800u);
    EXPECT_EQ(rest_bytes, 19616u);

    setup();
    // The snapshot spans the whole range, gaps included, so the second comparison also shows
    // whether the later visit disturbs anything between the buffers.
    const std::vector<uint8_t> first = bytes(0x802956A0u, 0x802C82B0u - 0x802956A0u);
    // The element routines move vertices and lists between visits; the next visit rebuilds them.
    for (uint32_t i = 0; i < 4; ++i) wr16(rdram_, kModels[0].vertex_buffer + 16 * i, 0x5A5A);
    wr32(rdram_, kModels[95].list_buffer, 0);
    wr32(rdram_, kModels[88].rest_copy, 0x12345678u);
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
        // The stacked arguments are gone once the draw call returns, so the size at sp + 0x10 is
        // saved here in call order. sizes_ keeps growing over several draws in one test.
        fakes_.add(kFeSpriteDraw, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            sizes_.push_back(rd32(rdram, sp + 0x10));
            EXPECT_EQ(rd32(rdram, sp + 0x14), 0u);
            EXPECT_EQ(rd32(rdram, sp + 0x18), 0u);
        });
    }
    void load(uint32_t a, uint32_t b, uint32_t c) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        // The fourth argument is filler: the expected results depend on the first three only.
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
        // The element slot goes in a1 and its age in a3; the value in a0 must reach each sprite
        // draw unchanged.
        ctx.arg(0, 0x80100000u).arg(1, kSlot).arg(2, 0x80110000u).arg(3, age).ra(kCallerRa);
        // From the caller's own argument slots up: the routine writes only below its sp.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        fe_fighter_row_draw(rdram_, ctx);
        EXPECT_EQ(ctx->v0, 0);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx->ra), kCallerRa);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    }
    // Element slot 9, at 0x801D2A18, in the table of 20-byte records the set-up fills. Its word at
    // +16 is what an expiring row sets to -1.
    static constexpr uint32_t kSlot = 0x801D2964u + 20 * 9;
    static constexpr uint32_t kCallerRa = 0x80012340u;
    testkit::Fakes fakes_;
    std::vector<uint32_t> sizes_;
};

TEST_F(FighterRowTest, LoadsEachSlotAndMarksFighterEight) {
    wr8(rdram_, kFeFighterRowFlags, 0x05);  // an earlier row's bits
    wr8(rdram_, kFeFlameOn, 1);
    for (uint32_t a : {kFeFillRed, kFeFillGreen, kFeFillBlue}) wr32(rdram_, a, 99);
    // The low bytes are 3, 8 and 3. Fighter 8 stands in slot 1, so only bit 1 is set and the flags
    // read 2; had the old 0x05 been kept, they would read 7.
    load(0x103, 8, 0xFF03);  // only the low bytes count; one fighter twice
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 2u);
    const auto maps = fakes_.calls_to(kFeMapScreenData);
    const auto frames = fakes_.calls_to(kFeSpriteFramesLoad);
    ASSERT_EQ(maps.size(), 3u);
    ASSERT_EQ(frames.size(), 3u);
    const uint32_t fighters[3] = {3, 8, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        // The first argument is the fighter number with bit 7 flipped: 0x83 for fighter 3 and 0x88
        // for fighter 8.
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
    // All three arguments end in 0xFF, so each load must see 255, neither masked to fewer bits nor
    // sign-extended to -1. No fighter 8 is among them, so the flag left by the first load must go.
    load(0xFF, 0x1FF, 0xFFFFFFFFu);
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 0u);
    for (const auto& c : fakes_.calls_to(kFeMapScreenData)) EXPECT_EQ(c.a3, 0xFF);
    for (const auto& c : fakes_.calls_to(kFeSpriteFramesLoad)) EXPECT_EQ(c.a1, 0xFF);
    // The loop over the frame loads would pass on an empty list, so the number of calls is checked
    // as well.
    EXPECT_EQ(fakes_.count(kFeSpriteFramesLoad), 3u);
}

TEST_F(FighterRowTest, DrawsTheRowAndMovesTheCycleOnAt241) {
    load(8, 1, 2);
    wr8(rdram_, kAttractStep, 3);
    wr32(rdram_, kSlot + 16, 1000);
    // 240 is the last age at which the row stays: step and slot must be untouched.
    draw(240);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 3u);
    EXPECT_EQ(rd32(rdram_, kSlot + 16), 1000u);
    // Fighter 8 in slot 0 is drawn at 4915 and the others at 6144. The draw routine is not given
    // the fighters, so this size follows from the flag bits the load left behind.
    EXPECT_EQ(sizes_, (std::vector<uint32_t>{4915, 6144, 6144}));
    const auto draws = fakes_.calls_to(kFeSpriteDraw);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(draws[i].a0), 0x80100000u);
        EXPECT_EQ(draws[i].a1, i);
        // Columns lie 200 apart, at 130, 330 and 530 times 4096; the other coordinate is the same
        // for all, 370 * 4096 = 0x172000.
        EXPECT_EQ(static_cast<uint32_t>(draws[i].a2), (130 + 200 * i) * 4096);
        EXPECT_EQ(static_cast<uint32_t>(draws[i].a3), 0x172000u);
    }
    EXPECT_EQ(fakes_.count(kFeElementMatrices), 1u);
    draw(241);  // advanced, and still drawn in full
    EXPECT_EQ(rd8(rdram_, kAttractStep), 4u);
    EXPECT_EQ(rd32(rdram_, kSlot + 16), 0xFFFFFFFFu);
    EXPECT_EQ(fakes_.count(kFeSpriteDraw), 6u);
    // The step is a single byte, so moving on from 255 wraps to 0.
    wr8(rdram_, kAttractStep, 255);
    // Compared as a signed number this age would be negative and the row would never expire; the
    // step's change shows the comparison is unsigned.
    draw(0x80000000u);  // an age with bit 31 set counts as old
    EXPECT_EQ(rd8(rdram_, kAttractStep), 0u);
    load(1, 2, 3);  // a new row clears the old bits
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 0u);
}

}  // namespace
