// The front end's resources, set up at every visit: the element slots with their pointer
// table, and the 96 front-end models read from the cartridge, inflated and unpacked into their
// buffers, nine of them with a rest copy of their vertices.
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/drawing/unpackers.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/title.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace frontend {

// Commands at, commands, vertices at, vertices, image table, vertex buffer, list buffer, rest copy.
const FeModelRow kFeModelRows[kFeModelCount] = {
    {0x00000u, 116, 0x00164u, 249, 0x801CF4A0u, 0x8029E770u, 0x802974D0u, 0},  // 0
    {0x00B43u, 215, 0x00D38u, 237, 0, 0x8029F700u, 0x80297870u, 0},  // 1
    {0x010A7u, 297, 0x013C8u, 307, 0x801D0CC0u, 0x802A05D0u, kFeBackgroundList1, 0},  // 2
    {0x01C4Eu, 127, 0x01E0Eu, 111, 0x801D0CD0u, 0x802A19F8u, kFeBackgroundList, 0},  // 3
    {0x02131u, 321, 0x0244Bu, 382, 0x801D0CE0u, 0x802A20F0u, 0x8029D170u, 0},  // 4
    {0x02E6Cu, 965, 0x036E9u, 1253, 0x801D14F8u, 0x802A38D0u, 0x802956A0u, 0},  // 5
    {0x04D04u, 78, 0x04E6Bu, 61, 0x801D1508u, 0x802A8720u, 0x8029E500u, 0},  // 6
    {0x0500Cu, 183, 0x0520Du, 179, 0x801D1518u, 0x802A8B20u, 0x8029DB80u, 0},  // 7
    {0x056E4u, 120, 0x05822u, 118, 0, 0x802A9650u, 0x8029E140u, 0x802A9DB0u},  // 8
    {0x05AB9u, 59, 0x05B90u, 52, 0x801D2530u, 0x802AA6F0u, kFlyInFighterList, 0},  // 9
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

}  // namespace frontend

namespace {

// The staging area holds the packed block first and the inflater's work space straight after it,
// so the work space moves whenever the packed size changes.
constexpr uint32_t kInflateWork = boot_ram::kStagingArea + kFeModelBlockPackedSize;
// Pins the layout: 0x2000 bytes of work space, then the inflated block. A new packed size or block
// address that breaks this spacing stops the build instead of letting the inflater's output and
// its work space overlap or drift apart.
static_assert(kFeModelBlock == kInflateWork + 0x2000u);
// Guest address of the unpacker, used as the call target for each model row below.
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;

// The routine's stack frame: the unpacker's three stack arguments, the row being unpacked.
constexpr int64_t kSetupFrame = 0x28;
// The row index sits above the three stack arguments at 0x10, 0x14 and 0x18, so filling those in
// for a model leaves it intact.
constexpr uint32_t kSetupRow = 0x20;
constexpr uint32_t kSetupRa = 0x24;

}  // namespace

// The steps depend on each other: the packed block has to be in the staging area before it is
// inflated, each model is unpacked out of the inflated block, and a rest copy is taken from
// vertices already unpacked. The return address and the row index are kept in the guest frame,
// since the calls in between are free to change registers.
void fe_resource_setup(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the routine's own, as registered at the end; the other four match the
    // first argument of the four calls below, in order. A call added, removed or moved has to be
    // changed in both places.
    DEDARA_PROLOGUE(0x801AEE60, 0x801AEE62, 0x801AEE6A, 0x801AEE72, 0x801AEE7A);
    ctx->sp -= kSetupFrame;
    wr32(rdram, FE_FRAME(kSetupRa), u32(ctx->ra));
    // Thirteen rows of four slots make 52 elements. A row takes 80 bytes in the element table but
    // 16 in the pointer table, four bytes for each pointer: row 2, slot 3 has its pointer at
    // offset 32 + 12 = 44, and that pointer leads to offset 160 plus three slot sizes in the
    // element table.
    for (uint32_t r = 0; r < 13; ++r) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t slot = kUiElementTable + 80 * r + kUiElementSlotSize * k;
            wr32(rdram, kUiElementPointers + 16 * r + 4 * k, slot);
            // All bits set, which reads as -1 when signed, so the start frame differs from 0 and
            // from any small frame number. The slot's other fields are not written here and keep
            // whatever they held.
            wr32(rdram, slot + kSlotStartFrame, 0xFFFFFFFFu);
        }
    }
    // Reads the still packed block from the cartridge into the start of the staging area; the size
    // passed is the packed one, the same that places the work space behind it.
    ctx->a0 = reg(kFeModelBlockRom);
    ctx->a1 = reg(boot_ram::kStagingArea);
    ctx->a2 = reg(kFeModelBlockPackedSize);
    DEDARA_CALL(0x801AEE62, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->a0 = reg(boot_ram::kStagingArea);
    ctx->a1 = reg(kFeModelBlock);
    // The third argument is the work space between the packed input and the output. All three
    // areas must stay apart while the inflater runs, since it reads the first while writing the
    // others.
    ctx->a2 = reg(kInflateWork);
    DEDARA_CALL(0x801AEE6A, boot_vram::kInflate, inflate);
    // The counter is a word in guest memory, read again for the test, the row lookup and the
    // increment, so no C++ local has to survive the calls in the body.
    for (wr32(rdram, FE_FRAME(kSetupRow), 0); rd32(rdram, FE_FRAME(kSetupRow)) < kFeModelCount;
         wr32(rdram, FE_FRAME(kSetupRow), rd32(rdram, FE_FRAME(kSetupRow)) + 1)) {
        {
            const FeModelRow& m = kFeModelRows[rd32(rdram, FE_FRAME(kSetupRow))];
            // The table's command and vertex positions are byte offsets into the inflated block,
            // not addresses, and some are odd, as 0x00B43 in row 1. The three buffer addresses are
            // absolute and go through unchanged, including an image table of 0, which most rows
            // have.
            ctx->a0 = reg(kFeModelBlock + m.commands_at);
            ctx->a1 = reg(m.commands);
            ctx->a2 = reg(kFeModelBlock + m.vertices_at);
            ctx->a3 = reg(m.vertices);
            wr32(rdram, FE_FRAME(0x10), m.image_table);
            // The buffers are laid out tightly around the counts. Row 12 has 4 commands of 8 bytes
            // from 0x802AADE0, ending where its vertices start at 0x802AAE00; its 4 vertices of 16
            // bytes end at 0x802AAE40, where row 13's list begins. Raising a count without moving
            // the buffers would write into the next model.
            wr32(rdram, FE_FRAME(0x14), m.vertex_buffer);
            wr32(rdram, FE_FRAME(0x18), m.list_buffer);
        }
        DEDARA_CALL(0x801AEE72, kBufferTwoPass, buffer_two_pass);
        {
            // The row is looked up again because the earlier reference ended with its block,
            // before the call.
            const FeModelRow& m = kFeModelRows[rd32(rdram, FE_FRAME(kSetupRow))];
            // Zero means the model keeps no rest copy; continue still runs the loop's increment,
            // so the next row follows.
            if (m.rest_copy == 0) continue;
            ctx->a0 = reg(m.rest_copy);
            ctx->a1 = reg(m.vertex_buffer);
            // Each unpacked vertex takes 16 bytes. Row 8 has 118 of them, 1888 bytes or 0x760, so
            // its vertices end at 0x802A9DB0, exactly where its rest copy starts. The other eight
            // rows with a copy are laid out the same way.
            ctx->a2 = reg(16 * m.vertices);
        }
        // Must follow the unpacking of the same row; copied earlier, the rest copy would hold
        // whatever the vertex buffer contained before this visit.
        DEDARA_CALL(0x801AEE7A, boot_vram::kMemCopy, mem_copy);
    }
    // The count starts again from zero on every setup, after the last model is in place.
    wr32(rdram, kFeRaiseCount, 0);
    // The saved return address has to be fetched while the stack pointer still marks this frame;
    // the next line gives the frame back.
    ctx->ra = reg(rd32(rdram, FE_FRAME(kSetupRa)));
    ctx->sp += kSetupFrame;
}

// Ties the routine to its guest address within the front-end section, which must agree with the
// first address in its prologue.
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEE60, dedara::kSizeToNext, fe_resource_setup);

}  // namespace bmk::translated
