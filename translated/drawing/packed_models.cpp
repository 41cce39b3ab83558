// Packed models: the short items of a packed display list into F3D commands, and the
// delta-coded vertex list into F3D vertices.
#include <cstdint>

#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// buffer_two_pass's frame: the expander's stack argument and what the second pass needs.
namespace two_pass_frame {
constexpr int64_t kFrame = 0x28;
// The expander reads its fifth argument at 0x10 above the sp it is entered with, so this offset
// has to equal kCallerArg4.
constexpr int64_t kListOut = 0x10;  // the expander's fifth argument
constexpr int64_t kVertices = 0x18, kVertexCount = 0x1C, kVertexOut = 0x20;
constexpr int64_t kCallerTextures = 0x10, kCallerVertexOut = 0x14, kCallerListOut = 0x18;
}  // namespace two_pass_frame

constexpr int64_t kCallerArg4 = 0x10;

constexpr uint32_t kSetTextureImage = 0xFDu;
constexpr uint32_t kTriangle = 0xBFu;
constexpr uint32_t kVertexLoad = 0x04u;
constexpr uint32_t kVertexSize = 16u;
constexpr uint32_t kVertexBank = 4096u;  // 256 vertices

}  // namespace

// Expands the display list, then unpacks the vertices it refers to. a0 and a1, the packed list and
// its item count, go straight through to the expander; a2 and a3, the packed vertices and their
// count, wait in the frame for the second pass.
void buffer_two_pass(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002FE7C, 0x8002FE7E, 0x8002FE86);
    using namespace two_pass_frame;
    {
        // These offsets are relative to the caller's sp, so all three reads come before sp is
        // lowered.
        const uint32_t textures = dedara::lwu(rdram, ctx->sp + kCallerTextures);
        const uint32_t vertex_out = dedara::lwu(rdram, ctx->sp + kCallerVertexOut);
        const uint32_t list_out = dedara::lwu(rdram, ctx->sp + kCallerListOut);
        ctx->sp -= kFrame;
        frame_wr(rdram, ctx, kVertices, u32(ctx->a2));
        frame_wr(rdram, ctx, kVertexCount, u32(ctx->a3));
        frame_wr(rdram, ctx, kVertexOut, vertex_out);
        frame_wr(rdram, ctx, kListOut, list_out);
        ctx->a2 = reg(vertex_out);
        ctx->a3 = reg(textures);
    }
    DEDARA_CALL(0x8002FE7E, 0x8002FA20, model_dl_expand);
    ctx->a0 = reg(frame_rd(rdram, ctx, kVertices));
    ctx->a1 = reg(frame_rd(rdram, ctx, kVertexCount));
    ctx->a2 = reg(frame_rd(rdram, ctx, kVertexOut));
    DEDARA_CALL(0x8002FE86, 0x8002FC40, model_vertices_unpack);
    ctx->sp += kFrame;
}

// Turns each item into one 8-byte command, so the output takes 8 times count bytes. The top two
// bits of an item's first byte give its kind and thereby its length of 9, 4, 2 or 3 bytes; a count
// of 0 or less writes nothing.
void model_dl_expand(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002FA20);
    uint32_t in = u32(ctx->a0);
    const int32_t count = static_cast<int32_t>(ctx->a1);
    const uint32_t vertex_out = u32(ctx->a2);
    const uint32_t textures = u32(ctx->a3);
    uint32_t out = dedara::lwu(rdram, ctx->sp + kCallerArg4);
    for (int32_t i = 0; i < count; ++i, out += 8) {
        const uint32_t b0 = rd8(rdram, in);
        switch (b0 & 0xC0u) {
            case 0x00u:  // literal command
                // The first byte only marks the kind and is not copied; its low six bits have no
                // effect.
                for (uint32_t k = 0; k < 8; ++k) wr8(rdram, out + k, rd8(rdram, in + 1 + k));
                in += 9;
                break;
            case 0x40u: {  // texture image; a model without a texture table gets address 0
                wr8(rdram, out, kSetTextureImage);
                for (uint32_t k = 1; k < 4; ++k) wr8(rdram, out + k, rd8(rdram, in + k));
                // The low six bits pick one of up to 64 texture addresses.
                const uint32_t image = textures != 0 ? rd32(rdram, textures + 4 * (b0 & 0x3Fu)) : 0u;
                wr32(rdram, out + 4, image);
                in += 4;
                break;
            }
            case 0x80u: {  // triangle; bytes 1-3 keep what the destination held
                const uint32_t b1 = rd8(rdram, in + 1);
                wr8(rdram, out, kTriangle);
                // Each nibble is a vertex index, stored times 10 as the F3D triangle command
                // expects. Bytes 0x92 0x35 give flag 1 and vertices 2, 3 and 5, hence the word
                // 0x01141E32.
                wr32(rdram, out + 4, ((b0 >> 4) & 3u) << 24 | (b0 & 0x0Fu) * 10u << 16 | (b1 >> 4) * 10u << 8 |
                                         (b1 & 0x0Fu) * 10u);
                in += 2;
                break;
            }
            default: {  // vertex load
                const uint32_t b1 = rd8(rdram, in + 1), b2 = rd8(rdram, in + 2);
                // The high nibble of b2 is the vertex count less one, and the length is the count
                // times 16. 0x30 gives 0x40, four vertices; from 0xF0 on the mask would yield 0,
                // so 0x100 is given directly.
                const uint32_t length = b2 < 0xF0u ? (b2 + 16u) & 0xF0u : 0x100u;
                wr32(rdram, out, kVertexLoad << 24 | b2 << 16 | length);
                // The low six bits of b0 choose a bank of 256 vertices and b1 the vertex in it:
                // 0xC1 with 3 gives vertex_out + 4096 + 48.
                wr32(rdram, out + 4, vertex_out + (b0 & 0x3Fu) * kVertexBank + b1 * kVertexSize);
                in += 3;
                break;
            }
        }
    }
}

// Each vertex starts with a 16-bit flag word telling which fields follow; the others repeat the
// previous vertex. A vertex therefore takes from 2 to 16 packed bytes and must be decoded in order
// from the first. Bytes 6 and 7 of each output vertex are not written.
void model_vertices_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002FC40);
    uint32_t in = u32(ctx->a0);
    const int32_t count = static_cast<int32_t>(ctx->a1);
    uint32_t out = u32(ctx->a2);
    // The previous vertex: position, texture coordinates and the four colour bytes.
    uint32_t pos[3], tex[2], colour[4];
    // The reference vertex stands in as the one before the first, so even the first vertex may
    // omit fields.
    for (uint32_t k = 0; k < 3; ++k) pos[k] = rd16(rdram, kReferenceVertex + 2 * k);
    for (uint32_t k = 0; k < 2; ++k) tex[k] = rd16(rdram, kReferenceVertex + 8 + 2 * k);
    for (uint32_t k = 0; k < 4; ++k) colour[k] = rd8(rdram, kReferenceVertex + 12 + k);
    for (int32_t i = 0; i < count; ++i, out += kVertexSize) {
        const uint32_t flags = rd8(rdram, in) << 8 | rd8(rdram, in + 1);
        in += 2;
        for (uint32_t k = 0; k < 3; ++k) {
            switch ((flags >> (2 * k)) & 3u) {
                case 0: break;
                case 3:
                    // Differences are subtracted, modulo 65536: from 100, the bytes 0xFF 0x38,
                    // which are -200, lead to 300.
                    pos[k] = (pos[k] - (rd8(rdram, in) << 8 | rd8(rdram, in + 1))) & 0xFFFFu;
                    in += 2;
                    break;
                // Codes 1 and 2 both take one signed byte, so 0xFB, which is -5, moves 100 to 105.
                default:
                    pos[k] = (pos[k] - static_cast<uint32_t>(static_cast<int8_t>(rd8(rdram, in)))) & 0xFFFFu;
                    in += 1;
                    break;
            }
            wr16(rdram, out + 2 * k, pos[k]);
        }
        for (uint32_t k = 0; k < 2; ++k) {
            if (flags & (0x40u << k)) {
                // Texture coordinates, like the colour bytes below, are replaced outright, not
                // adjusted by a difference.
                tex[k] = rd8(rdram, in) << 8 | rd8(rdram, in + 1);
                in += 2;
            }
            wr16(rdram, out + 8 + 2 * k, tex[k]);
        }
        for (uint32_t k = 0; k < 4; ++k) {
            // The input advances only for a flagged channel; bits 8 to 11 stand for the four bytes
            // in output order.
            if (flags & (0x100u << k)) colour[k] = rd8(rdram, in++);
            wr8(rdram, out + 12 + k, colour[k]);
        }
    }
}

DEDARA_REGISTER(kSectionResident, 0x8002FA20, dedara::kSizeToNext, model_dl_expand);
DEDARA_REGISTER(kSectionResident, 0x8002FC40, dedara::kSizeToNext, model_vertices_unpack);
DEDARA_REGISTER(kSectionResident, 0x8002FE7C, dedara::kSizeToNext, buffer_two_pass);

}  // namespace bmk::translated
