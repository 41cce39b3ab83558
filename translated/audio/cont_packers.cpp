// Five routines of the console library's controller-interface code that nothing calls
// (the runtime serves controllers and the EEPROM itself): the controller read-request
// packer, a byte sum, the two sums of a 28-byte block and the EEPROM request packers.
#include "audio_kit.h"
#include "translated/audio/driver.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// Builds controller and EEPROM request blocks at fixed places in game RAM, and computes 16-bit
// sums over bytes or halfwords. The two EEPROM routines differ only in the lengths, command and
// data they pass to pack_eeprom. A packer fills its block first and lays the request over it, so
// that order matters; sending the block is not done here.
constexpr uint32_t kBlockWords = 15;
constexpr uint32_t kRequestEnd = 0xFE;

// The parameter data points to a host variable holding a RAM address, so nullptr can mean "no
// data" without giving up an address value.
void pack_eeprom(uint8_t* rdram, uint32_t block, uint32_t sent, uint32_t received, uint32_t command, const uint32_t* data) {
    const uint32_t b = kEepromCommandBlock;
    for (uint32_t i = 0; i < kBlockWords; ++i) wr32(rdram, b + 4 * i, 0xFF);
    wr32(rdram, b + kCommandBlockStatus, 1);
    // A zero byte passes over one controller channel, which brings the request to the fifth, the
    // EEPROM's.
    for (uint32_t i = 0; i < 4; ++i) wr8(rdram, b + i, 0);
    wr8(rdram, b + 4, sent);
    wr8(rdram, b + 5, received);
    wr8(rdram, b + 6, command);
    wr8(rdram, b + 7, block & 0xFFu);
    for (uint32_t i = 0; i < 8; ++i) wr8(rdram, b + 8 + i, data != nullptr ? rd8(rdram, *data + i) : 0);
    wr8(rdram, b + 16, kRequestEnd);
}

}  // namespace

// At most seven requests fit in front of the status word; a larger count packs seven.
void cont_pack_read_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003A59C);
    const uint32_t b = kControllerCommandBlock;
    for (uint32_t i = 0; i < 16; ++i) wr32(rdram, b + 4 * i, 0);
    wr32(rdram, b + kCommandBlockStatus, 1);
    uint32_t count = rd8(rdram, kContPackCount);
    if (count > kContPackMaxRequests) count = kContPackMaxRequests;
    static constexpr uint8_t kRequest[8] = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    uint32_t at = b;
    for (uint32_t c = 0; c < count; ++c, at += 8) {
        for (uint32_t i = 0; i < 8; ++i) wr8(rdram, at + i, kRequest[i]);
    }
    // The end mark directly follows the last request: four requests fill bytes 0 to 31 and the
    // mark goes to byte 32. With no request it is byte 0.
    wr8(rdram, at, kRequestEnd);
    (void)ctx;
}

// The sum wraps at 16 bits: 300 bytes of 0xFF make 76500, returned as 10964. A count of zero or
// less returns 0.
void byte_sum(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003B2C0);
    const uint32_t bytes = u32(ctx->a0);
    const int32_t count = s32(ctx->a1);
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum = (sum + rd8(rdram, bytes + static_cast<uint32_t>(i))) & 0xFFFFu;
    ctx->v0 = sum;
}

void halfword_sums(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003B33C);
    const uint32_t block = u32(ctx->a0);
    uint32_t sum = 0, complement = 0;
    // Both results are cleared before the block is read, so a result halfword lying inside the
    // block counts as 0. The two sums always add up to 0xFFF2 modulo 65536; a block of zeros gives
    // 0 and 0xFFF2.
    wr16(rdram, u32(ctx->a1), 0);
    wr16(rdram, u32(ctx->a2), 0);
    for (uint32_t i = 0; i < 14; ++i) {
        const uint32_t h = rd16s(rdram, block + 2 * i) & 0xFFFFu;
        sum = (sum + h) & 0xFFFFu;
        complement = (complement + (~h & 0xFFFFu)) & 0xFFFFu;
    }
    wr16(rdram, u32(ctx->a1), sum);
    wr16(rdram, u32(ctx->a2), complement);
    ctx->v0 = 0;
}

void eeprom_pack_write_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003C990);
    const uint32_t data = u32(ctx->a1);
    // Ten bytes sent are the command, the block number and eight data bytes.
    pack_eeprom(rdram, u32(ctx->a0), 10, 1, 5, &data);
}

void eeprom_pack_read_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003CF90);
    // Two bytes are sent and eight come back, for which the zeroed bytes 8 to 15 leave room.
    pack_eeprom(rdram, u32(ctx->a0), 2, 8, 4, nullptr);
}

DEDARA_REGISTER(kSectionResident, 0x8003A59C, dedara::kSizeToNext, cont_pack_read_request);
DEDARA_REGISTER(kSectionResident, 0x8003B2C0, dedara::kSizeToNext, byte_sum);
DEDARA_REGISTER(kSectionResident, 0x8003B33C, dedara::kSizeToNext, halfword_sums);
DEDARA_REGISTER(kSectionResident, 0x8003C990, dedara::kSizeToNext, eeprom_pack_write_request);
DEDARA_REGISTER(kSectionResident, 0x8003CF90, dedara::kSizeToNext, eeprom_pack_read_request);

}  // namespace bmk::translated
