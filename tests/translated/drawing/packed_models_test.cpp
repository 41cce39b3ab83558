// Packed models: display-list expansion, vertex unpacking and the two passes together.
#include <random>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "translated/drawing/unpackers.h"

namespace drawing_test {
namespace {

// The inputs and the outputs lie in separate ranges of RAM, so the range watched by the last test
// can hold both outputs and no input.
constexpr uint32_t kPacked = 0x80200000u;
constexpr uint32_t kPackedVertices = 0x80208000u;
constexpr uint32_t kTextures = 0x80210000u;
constexpr uint32_t kListOut = 0x80120000u;
constexpr uint32_t kVertexOut = 0x80140000u;
// The first packed vertex is a change from the vertex stored here; a later one is a change from
// the vertex before it.
constexpr uint32_t kReference = 0x80048170u;
constexpr uint8_t kFill = 0x77;

// A packed display list, written item by item.
struct PackedList {
    std::vector<uint8_t> bytes;
    uint32_t items = 0;
    // Top bits 00 mark a literal: one header byte and then both words, high byte first, nine bytes
    // in all. The low six bits carry nothing, so a caller may set them to show that the expansion
    // ignores them.
    PackedList& literal(uint32_t w0, uint32_t w1, uint8_t low_bits = 0) {
        bytes.push_back(low_bits & 0x3F);
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(w0 >> s));
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<uint8_t>(w1 >> s));
        return ++items, *this;
    }
    // Top bits 01, with the table index in the low six bits, so the index must stay below 64: a
    // larger one would run into the kind bits. The three bytes end up as the low 24 bits of the
    // image command.
    PackedList& image(uint32_t index, uint8_t b1, uint8_t b2, uint8_t b3) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(0x40 | index), b1, b2, b3});
        return ++items, *this;
    }
    // Top bits 10, room for a flag of two bits, and three vertex numbers of four bits each. The
    // numbers go in as they are; the expansion multiplies them by 10, so 12 becomes 120 in the
    // command.
    PackedList& triangle(uint32_t flag, uint32_t a, uint32_t b, uint32_t c) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(0x80 | flag << 4 | a), static_cast<uint8_t>(b << 4 | c)});
        return ++items, *this;
    }
    // Top bits 11 and a 14-bit vertex number, so 16383 is the largest: 258 gives the bytes 0xC1
    // 0x02. The high four bits of b2 hold the vertex count less one, which makes 0x2F a load of
    // three vertices.
    PackedList& vertices(uint32_t first, uint8_t b2) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(0xC0 | first >> 8), static_cast<uint8_t>(first), b2});
        return ++items, *this;
    }
};

// One 16-byte vertex without its bytes 6 and 7, which the unpacker does not write; the tests check
// those two apart from this comparison.
struct Vertex {
    uint16_t x, y, z, s, t;
    uint8_t c[4];
    bool operator==(const Vertex&) const = default;
};

// The packed vertex code of a vertex list: for each field either "same as before" or
// a new value, coordinates as a byte or halfword taken away from the previous one.
std::vector<uint8_t> encode_vertices(const std::vector<Vertex>& vs, Vertex prev, std::mt19937& rng) {
    std::vector<uint8_t> out;
    // prev is the caller's start vertex at first and then the vertex just encoded, the same chain
    // that the unpacker follows. The start has to equal the reference in RAM, or the differences
    // decode to other values.
    for (const Vertex& v : vs) {
        uint32_t flags = 0;
        std::vector<uint8_t> data;
        const uint16_t pos[3] = {v.x, v.y, v.z}, was[3] = {prev.x, prev.y, prev.z};
        for (uint32_t k = 0; k < 3; ++k) {
            // Taken modulo 65536 as old minus new, since the decoder subtracts: from 0x0010 to
            // 0x000B gives 5, and from 0xFFF0 to 0xFFF5 gives 0xFFFB, which is -5.
            const uint16_t d = static_cast<uint16_t>(was[k] - pos[k]);
            const auto sd = static_cast<int16_t>(d);
            if (d == 0 && rng() % 2) continue;
            // A small difference goes out as a byte two times in three and as a halfword
            // otherwise. Modes 1 and 2 are picked at random because they decode alike.
            if (sd >= -128 && sd <= 127 && rng() % 3) {
                flags |= (1u + rng() % 2) << (2 * k);
                data.push_back(static_cast<uint8_t>(d));
            } else {
                flags |= 3u << (2 * k);
                data.insert(data.end(), {static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)});
            }
        }
        // Bits 6 to 11 of the flags bring in s, t and the colour bytes as whole new values, not as
        // differences.
        const uint16_t st[2] = {v.s, v.t}, st_was[2] = {prev.s, prev.t};
        for (uint32_t k = 0; k < 2; ++k) {
            if (st[k] == st_was[k] && rng() % 2) continue;
            flags |= 0x40u << k;
            data.insert(data.end(), {static_cast<uint8_t>(st[k] >> 8), static_cast<uint8_t>(st[k])});
        }
        for (uint32_t k = 0; k < 4; ++k) {
            if (v.c[k] == prev.c[k] && rng() % 2) continue;
            flags |= 0x100u << k;
            data.push_back(v.c[k]);
        }
        flags |= (rng() % 16) << 12;  // unused bits
        // The flag halfword has to come before its data but is known only once the fields are
        // done, which is why the data waits in a buffer of its own.
        out.insert(out.end(), {static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags)});
        out.insert(out.end(), data.begin(), data.end());
        prev = v;
    }
    return out;
}

class PackedModelTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // The fill starts 64 bytes early to show a write below the destination, and has room for
        // 1024 commands and 1024 vertices above it.
        for (uint32_t a = kListOut - 64; a < kListOut + 0x2000; ++a) w8(a, kFill);
        for (uint32_t a = kVertexOut - 64; a < kVertexOut + 0x4000; ++a) w8(a, kFill);
        set_vertex(kReference, kReferenceVertex);
        // Bytes 6 and 7 of the reference differ from the fill, so an unpacker that copied them
        // along would be noticed in the output.
        w16(kReference + 6, 0x1357);
        for (uint32_t i = 0; i < 64; ++i) w32(kTextures + 4 * i, 0x80300000u + 0x1000 * i);
    }
    static constexpr Vertex kReferenceVertex = {0x0010, 0xFFF0, 0x0100, 0x0400, 0x0800, {1, 2, 3, 4}};
    void plant(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (uint32_t i = 0; i < bytes.size(); ++i) w8(at + i, bytes[i]);
    }
    void set_vertex(uint32_t at, const Vertex& v) {
        w16(at, v.x), w16(at + 2, v.y), w16(at + 4, v.z), w16(at + 8, v.s), w16(at + 10, v.t);
        for (uint32_t k = 0; k < 4; ++k) w8(at + 12 + k, v.c[k]);
    }
    Vertex vertex(uint32_t at) const {
        Vertex v{r16(at), r16(at + 2), r16(at + 4), r16(at + 8), r16(at + 10), {}};
        for (uint32_t k = 0; k < 4; ++k) v.c[k] = static_cast<uint8_t>(r8(at + 12 + k));
        return v;
    }
    uint16_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    // count is separate from list.items so that a test can ask for zero or a negative number of
    // items. kVertexOut goes in because the vertex commands carry addresses inside the unpacked
    // array.
    void expand(const PackedList& list, int32_t count, uint32_t textures = kTextures) {
        plant(kPacked, list.bytes);
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kPacked).arg(1, static_cast<uint32_t>(count)).arg(2, kVertexOut).arg(3, textures).arg(4, kListOut);
        model_dl_expand(rdram_, ctx);
    }
    void unpack(const std::vector<uint8_t>& packed, int32_t count) {
        plant(kPackedVertices, packed);
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kPackedVertices).arg(1, static_cast<uint32_t>(count)).arg(2, kVertexOut);
        model_vertices_unpack(rdram_, ctx);
    }
    Cmd out(uint32_t i) const { return {r32(kListOut + 8 * i), r32(kListOut + 8 * i + 4)}; }
    std::vector<uint8_t> snapshot(uint32_t from, uint32_t bytes) const {
        std::vector<uint8_t> v(bytes);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(from), v.data(), bytes);
        return v;
    }
};

TEST_F(PackedModelTest, ItemsIntoCommands) {
    PackedList list;
    list.literal(0xB8000000u, 0x12345678u, 0x2A)
        .image(5, 0x10, 0x20, 0x30)
        .triangle(1, 10, 3, 12)  // the bytes 0x9A 0x3C
        .vertices(0, 0xF5)
        .vertices(0, 0x2F)
        .vertices(258, 0x00)
        .vertices(63 * 256 + 255, 0xF0);
    ASSERT_EQ(list.bytes[13], 0x9A);
    ASSERT_EQ(list.bytes[14], 0x3C);
    expand(list, static_cast<int32_t>(list.items));
    EXPECT_EQ(out(0), (Cmd{0xB8000000u, 0x12345678u}));
    EXPECT_EQ(out(1), (Cmd{0xFD102030u, 0x80305000u}));  // word 5 of the table
    EXPECT_EQ(out(2), (Cmd{0xBF777777u, 0x01641E78u}));  // flag 1; 100, 30, 120; bytes 1-3 kept
    // 0xF in the high half of the byte means 16 vertices of 16 bytes, hence 0x100 in the low half
    // of the word; 0x2 means three, hence 0x30.
    EXPECT_EQ(out(3), (Cmd{0x04F50100u, kVertexOut}));
    EXPECT_EQ(out(4), (Cmd{0x042F0030u, kVertexOut}));
    EXPECT_EQ(out(5), (Cmd{0x04000010u, kVertexOut + 4128}));  // vertex 258
    EXPECT_EQ(out(6), (Cmd{0x04F00100u, kVertexOut + 16 * (63 * 256 + 255)}));
    EXPECT_EQ(out(7), (Cmd{0x77777777u, 0x77777777u}));
}

TEST_F(PackedModelTest, NoTextureTableGivesImageAddressZeroWithoutReadingIt) {
    // A table at address 0 lies outside game RAM: a read of it would fault.
    PackedList list;
    list.image(5, 1, 2, 3).image(0, 4, 5, 6);
    expand(list, 2, 0);
    EXPECT_EQ(out(0), (Cmd{0xFD010203u, 0}));
    EXPECT_EQ(out(1), (Cmd{0xFD040506u, 0}));
    EXPECT_EQ(out(2), (Cmd{0x77777777u, 0x77777777u}));
}

TEST_F(PackedModelTest, ZeroOrNegativeCountsWriteNothing) {
    PackedList list;
    list.triangle(0, 1, 2, 3);
    const std::vector<uint8_t> before = snapshot(kListOut - 64, 256);
    const std::vector<uint8_t> vbefore = snapshot(kVertexOut - 64, 256);
    for (int32_t n : {0, -1, INT32_MIN}) {
        expand(list, n);
        // The flags 0x0FFF would bring in a new value for each field, so even one vertex unpacked
        // by mistake would change the output.
        unpack({0x0F, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, n);
    }
    EXPECT_EQ(snapshot(kListOut - 64, 256), before);
    EXPECT_EQ(snapshot(kVertexOut - 64, 256), vbefore);
}

TEST_F(PackedModelTest, VertexFieldsFromTheirFlags) {
    const Vertex ref = kReferenceVertex;
    struct Case {
        const char* what;
        std::vector<uint8_t> packed;
        Vertex want;
    };
    // The lowest three pairs of flag bits are the modes of x, y and z. 0x09 is mode 1 for x and
    // mode 2 for y: 0x0010 - 5 = 0x000B and 0xFFF0 + 5 = 0xFFF5. With 0x03, x becomes 0x0010 -
    // 0x8010, which is 0x8000 in 16 bits.
    const Case cases[] = {
        {"flag 0 copies the reference", {0x00, 0x00}, ref},
        {"unused bits 15-12", {0xF0, 0x00}, ref},
        {"mode 1 and 2 subtract a signed byte", {0x00, 0x09, 0x05, 0xFB},
         {0x000B, 0xFFF5, 0x0100, 0x0400, 0x0800, {1, 2, 3, 4}}},
        {"mode 3 with 0xFFFF adds 1", {0x00, 0x30, 0xFF, 0xFF}, {0x0010, 0xFFF0, 0x0101, 0x0400, 0x0800, {1, 2, 3, 4}}},
        {"mode 3 wraps in 16 bits", {0x00, 0x03, 0x80, 0x10}, {0x8000, 0xFFF0, 0x0100, 0x0400, 0x0800, {1, 2, 3, 4}}},
        {"s and t", {0x00, 0xC0, 0x12, 0x34, 0xAB, 0xCD}, {0x0010, 0xFFF0, 0x0100, 0x1234, 0xABCD, {1, 2, 3, 4}}},
        {"colour bytes 13 and 15", {0x0A, 0x00, 0x99, 0x88}, {0x0010, 0xFFF0, 0x0100, 0x0400, 0x0800, {1, 0x99, 3, 0x88}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> packed = c.packed;
        packed.insert(packed.end(), {0x00, 0x00});  // a second vertex copies the first
        unpack(packed, 2);
        EXPECT_EQ(vertex(kVertexOut), c.want);
        // Had the second vertex been taken from the reference again, this would fail in the cases
        // that change a field.
        EXPECT_EQ(vertex(kVertexOut + 16), c.want);
        EXPECT_EQ(r16(kVertexOut + 6), 0x7777u);  // bytes 6-7 keep what was there
        EXPECT_EQ(r16(kVertexOut + 22), 0x7777u);
        EXPECT_EQ(r8(kVertexOut + 32), kFill);
        EXPECT_EQ(vertex(kReference), ref);  // the reference is not changed
    }
}

TEST_F(PackedModelTest, EncodedVerticesRoundTrip) {
    std::mt19937 rng(1205);
    for (int round = 0; round < 100; ++round) {
        SetUp();
        // 300 vertices take at most 4800 bytes, packed or unpacked, since a packed vertex with
        // each field present is 2 + 6 + 4 + 4 = 16 bytes long.
        const uint32_t n = 1 + rng() % 300;
        std::vector<Vertex> vs;
        Vertex v = kReferenceVertex;
        for (uint32_t i = 0; i < n; ++i) {
            // Half of the draws leave the field alone, a quarter move it by a signed byte and a
            // quarter replace it. A move by -128 makes a difference of +128, which no longer fits
            // a signed byte and has to go out as a halfword.
            auto step = [&rng](uint16_t& f) {
                const uint32_t kind = rng() % 4;
                if (kind == 1) f = static_cast<uint16_t>(f + static_cast<int8_t>(rng()));
                if (kind == 2) f = static_cast<uint16_t>(rng());
            };
            step(v.x), step(v.y), step(v.z), step(v.s), step(v.t);
            for (auto& c : v.c)
                if (rng() % 3 == 0) c = static_cast<uint8_t>(rng());
            vs.push_back(v);
        }
        unpack(encode_vertices(vs, kReferenceVertex, rng), static_cast<int32_t>(n));
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(vertex(kVertexOut + 16 * i), vs[i]) << "round " << round << " vertex " << i;
            ASSERT_EQ(r16(kVertexOut + 16 * i + 6), 0x7777u);
        }
        ASSERT_EQ(r8(kVertexOut + 16 * n), kFill);
    }
}

TEST_F(PackedModelTest, TwoPassesFromTheCallersStackWords) {
    PackedList list;
    list.vertices(1, 0x20).image(2, 0, 0, 0).triangle(0, 0, 1, 2);
    plant(kPacked, list.bytes);
    plant(kPackedVertices, {0x00, 0x39, 0x01, 0x02, 0xFF, 0xFE,  // x - 1, y - 2, z + 2
                            0x00, 0x00});
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, kPacked).arg(1, list.items).arg(2, kPackedVertices).arg(3, 2);
    ctx.arg(4, kTextures).arg(5, kVertexOut).arg(6, kListOut);
    testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
    const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
    if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before = ctx->ra;
    buffer_two_pass(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    EXPECT_EQ(out(0), (Cmd{0x04200030u, kVertexOut + 16}));
    EXPECT_EQ(out(1), (Cmd{0xFD000000u, 0x80302000u}));
    EXPECT_EQ(out(2), (Cmd{0xBF777777u, 0x00000A14u}));
    const Vertex want = {0x000F, 0xFFEE, 0x0102, 0x0400, 0x0800, {1, 2, 3, 4}};
    EXPECT_EQ(vertex(kVertexOut), want);
    EXPECT_EQ(vertex(kVertexOut + 16), want);
    EXPECT_EQ(r8(kVertexOut + 32), kFill);
    EXPECT_EQ(out(3), (Cmd{0x77777777u, 0x77777777u}));
}

// A scene's texture blocks unpacked into the destinations that its model's image items
// then address.
TEST_F(PackedModelTest, ImageItemsAddressTheUnpackedBlocks) {
    constexpr uint32_t kDestinations = 0x80218000u, kSources = 0x8021800Cu, kDescriptors = 0x80218018u;
    constexpr uint32_t kCoded = 0x8021A000u;
    const uint32_t images[] = {0x80160000u, 0x80161000u, 0x80162000u};
    for (uint32_t i = 0; i < 3; ++i) {
        w32(kDestinations + 4 * i, images[i]);
        w32(kSources + 4 * i, kCoded + 0x10 * i);
        w16(kDescriptors + 2 * i, 2);  // method 0, two values
        // For block 2 the bytes are 0x30 0x01 0x81: the first two are the value 0x3001, and the
        // last one yields the same value again.
        plant(kCoded + 0x10 * i, {static_cast<uint8_t>(0x10 * (i + 1)), 0x01, 0x81});
    }
    testkit::ContextBuilder blocks = context();
    blocks.arg(0, kSources).arg(1, kDestinations).arg(2, kDescriptors).arg(3, 3);
    scene_blocks_unpack(rdram_, blocks);

    PackedList list;
    list.image(2, 0x10, 0, 0).image(0, 0x10, 0, 0);
    expand(list, 2, kDestinations);
    EXPECT_EQ(out(0).w1, images[2]);
    EXPECT_EQ(out(1).w1, images[0]);
    EXPECT_EQ(r16(out(0).w1), 0x3001u);
    EXPECT_EQ(r16(out(0).w1 + 2), 0x3001u);
    EXPECT_EQ(r16(out(1).w1), 0x1001u);
}

// Seeded damage to packed models: the commands and vertices land only in their
// destinations, count by count.
TEST_F(PackedModelTest, MutatedModelsWriteOnlyTheirDestinations) {
    std::mt19937 rng(3205);
    constexpr uint32_t kWatchFrom = kListOut - 0x100, kWatchBytes = 0x40000;
    for (int round = 0; round < 150; ++round) {
        SetUp();
        // Random bytes need no repair to be a list, because the two top bits of a byte name one of
        // four item kinds. The longest item has 9 bytes, so 299 items need at most 2691 of these
        // 4096.
        std::vector<uint8_t> bytes(0x1000);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        plant(kPacked, bytes);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        plant(kPackedVertices, bytes);
        const uint32_t items = rng() % 300, count = rng() % 500;
        const std::vector<uint8_t> before = snapshot(kWatchFrom, kWatchBytes);
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kPacked).arg(1, items).arg(2, kPackedVertices).arg(3, count);
        ctx.arg(4, rng() % 2 ? kTextures : 0).arg(5, kVertexOut).arg(6, kListOut);
        buffer_two_pass(rdram_, ctx);
        const std::vector<uint8_t> after = snapshot(kWatchFrom, kWatchBytes);
        for (uint32_t off = 0; off < kWatchBytes; ++off) {
            const uint32_t a = kWatchFrom + off;
            // An item becomes one 8-byte command, whatever its kind, so the item count alone
            // bounds the list.
            const bool list = a >= kListOut && a < kListOut + 8 * items;
            const bool vertices = a >= kVertexOut && a < kVertexOut + 16 * count;
            if (!list && !vertices) {
                ASSERT_EQ(after[off], before[off]) << "round " << round << " at " << std::hex << a;
            }
        }
    }
}

}  // namespace
}  // namespace drawing_test
