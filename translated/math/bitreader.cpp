// Bit reader and the adaptive arithmetic decoder: a 16-bit coder over a frequency model of
// 257 indices whose counts are kept as a binary-indexed tree.
#include "translated/math/bitreader.h"

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/math/math_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace math_ram;
using math_detail::addr_of;
using dedara::lbu;
using dedara::lwu;
using dedara::sb;
using dedara::sw;

namespace {

// Sign-extends a 32-bit address to 64 bits: 0x80001000 becomes 0xFFFFFFFF80001000.
int64_t ram(uint32_t addr) { return static_cast<int32_t>(addr); }

// The reader's state while the decoder holds it.
struct Reader {
    uint32_t byte;
    // Unread bits in byte, 1 to 8: next() refills as soon as the last one is taken.
    uint32_t bits_left;
    int64_t address;

    // Takes the lowest bit first, so byte 0x05 yields 1, 0, 1 and then five zeros. A refill stores
    // the new address in RAM at once, but byte and bits_left stay in the struct until the caller
    // writes them back.
    uint32_t next(uint8_t* rdram) {
        const uint32_t bit = byte & 1u;
        const uint32_t n = bits_left - 1;
        if (n != 0) {
            bits_left = n;
            byte >>= 1;
        } else {
            bits_left = 8;
            address = addr_of(address + 1);
            sw(rdram, ram(kBitReaderAddress), address);
            byte = lbu(rdram, address);
        }
        return bit;
    }
};

Reader load_reader(const uint8_t* rdram) {
    return Reader{lbu(rdram, ram(kBitReaderByte)), lwu(rdram, ram(kBitReaderBitsLeft)),
                  addr_of(dedara::lw(rdram, ram(kBitReaderAddress)))};
}

uint32_t word_at(const uint8_t* rdram, int64_t table, uint32_t k) {
    return lwu(rdram, table + 4 * static_cast<int64_t>(k));
}
void set_word(uint8_t* rdram, int64_t table, uint32_t k, uint32_t v) {
    sw(rdram, table + 4 * static_cast<int64_t>(k), v);
}

uint32_t lowbit(uint32_t k) { return k & (0u - k); }

// Every count back to 1, the tree to match.
void reset_counts(uint8_t* rdram, int64_t tree, int64_t counts) {
    for (uint32_t k = 1; k <= 257; ++k) {
        set_word(rdram, counts, k, 1);
        set_word(rdram, tree, k, lowbit(k));
    }
    // Index 0 stands for no byte: its count of 0 stops the downward walk in bitstream_decode, and
    // its tree word holds the total, 257 after a reset.
    set_word(rdram, counts, 0, 0);
    set_word(rdram, tree, 0, 257);
}

constexpr uint32_t kCountLimit = 0x3FFF;

}  // namespace

// Loads the first byte straight away, so the stored address names the byte in use, not the next
// one.
void bitreader_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800325F0);
    sw(rdram, ram(kBitReaderBitsLeft), 8);
    sw(rdram, ram(kBitReaderByteBits), 8);
    sw(rdram, ram(kBitReaderAddress), ctx->a0);
    sb(rdram, ram(kBitReaderByte), lbu(rdram, ctx->a0));
}

void bitreader_read_bit(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003262C);
    Reader r = load_reader(rdram);
    const uint32_t bit = r.next(rdram);
    sw(rdram, ram(kBitReaderBitsLeft), r.bits_left);
    sb(rdram, ram(kBitReaderByte), r.byte);
    ctx->v0 = bit;
}

void bitstream_decode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032688);
    // 48-byte frame holding the saved s0-s7 and fp; they are not changed here.
    const int64_t frame = ctx->sp - 48;
    for (int i = 0; i < 8; ++i) sw(rdram, frame + 40 - 4 * i, ctx->gpr[16 + i]);
    sw(rdram, frame + 8, ctx->fp);

    // Needed by cvt_w_d below: low must round down just as the integer division for new_high does,
    // or neighbouring intervals would overlap.
    dedara::set_rounding_mode(ctx, dedara::RoundingMode::TowardZero);

    const int64_t tree = addr_of(ctx->a0);
    const int64_t counts = addr_of(ctx->a1);
    const int64_t to_byte = addr_of(ctx->a2);
    const int64_t to_index = addr_of(ctx->a3);

    uint32_t value = lwu(rdram, ram(kArithValue));
    uint32_t low = lwu(rdram, ram(kArithLow));
    uint32_t high = lwu(rdram, ram(kArithHigh));
    // Read before a possible reset, because c and h come from the old counts and must be scaled by
    // the old total.
    const uint32_t total = word_at(rdram, tree, 0);

    // Where the code value falls in [0, TOTAL).
    const uint32_t range = high - low + 1;
    dedara::mips_divu(ctx, total * (value - low + 1) - 1, range);
    const uint32_t cum = static_cast<uint32_t>(ctx->lo);

    // Tree search from the top of the range down.
    uint32_t v = 256, c = 1;
    // Tree word x sums the counts of the lowbit(x) indices just above x, so c gathers the counts
    // above v; it starts at 1 for index 257. On a freshly reset model, cum 10 accepts steps 8 and
    // 1 and ends with c = 10 and i = 247.
    for (uint32_t s = 128; s != 0; s >>= 1) {
        const uint32_t t = c + word_at(rdram, tree, v - s);
        if (cum >= t) {
            c = t;
            v -= s;
        }
    }
    const uint32_t i = v;
    const uint32_t h = c + word_at(rdram, counts, i);

    if (total == kCountLimit) reset_counts(rdram, tree, counts);

    // Move the value to the lowest index with the same count.
    const uint32_t fi = word_at(rdram, counts, i);
    uint32_t j = i;
    // Raising the count at the lowest equal index keeps the counts in falling order: 5, 3, 3, 3
    // with i = 4 gives j = 2, and then 5, 4, 3, 3.
    while (word_at(rdram, counts, j - 1) == fi) {
        if (--j == 0)
            dedara::fatal_error("bitstream_decode", __LINE__,
                                "bitstream_decode: count table without its zero sentinel");
    }
    const uint8_t byte_i = lbu(rdram, to_byte + i);
    const uint8_t byte_j = lbu(rdram, to_byte + j);
    sb(rdram, to_byte + i, byte_j);
    sb(rdram, to_byte + j, byte_i);
    set_word(rdram, to_index, byte_j, i);
    set_word(rdram, to_index, byte_i, j);

    // Count it.
    set_word(rdram, counts, j, word_at(rdram, counts, j) + 1);
    set_word(rdram, tree, 0, word_at(rdram, tree, 0) + 1);
    // Clearing the lowest set bit at each step visits the words whose sums include j: j = 8
    // updates words 7, 6 and 4.
    for (uint32_t x = j - 1; x > 0; x &= x - 1) set_word(rdram, tree, x, word_at(rdram, tree, x) + 1);

    // Narrow the interval.
    dedara::mips_divu(ctx, range * h, total);
    const uint32_t new_high = low + static_cast<uint32_t>(ctx->lo) - 1;
    const double scaled =
        (static_cast<double>(static_cast<int32_t>(range)) * static_cast<double>(static_cast<int32_t>(c))) /
        static_cast<double>(static_cast<int32_t>(total));
    low = low + static_cast<uint32_t>(dedara::cvt_w_d(ctx, scaled));
    high = new_high;

    // Shift out settled bits.
    Reader r = load_reader(rdram);
    for (;;) {
        // Both ends lie in the lower half, so there is nothing to subtract before the shift.
        if ((high & 0x8000u) == 0) {
        } else if (low & 0x8000u) {
            low -= 0x8000u;
            high -= 0x8000u;
            value -= 0x8000u;
        } else if ((low & 0x4000u) && !(high & 0x4000u)) {
            // The ends straddle the middle closely: 0x5000 and 0x9FFF become 0x1000 and 0x5FFF,
            // then 0x2000 and 0xBFFF after the shift.
            low -= 0x4000u;
            high -= 0x4000u;
            value -= 0x4000u;
        } else {
            // The interval now spans at least 0x4002 codes, more than kCountLimit, so an index
            // with a count above 0 keeps a non-empty share.
            break;
        }
        low = 2 * low;
        high = 2 * high + 1;
        value = 2 * value + r.next(rdram);
    }

    sw(rdram, ram(kArithLow), low);
    sw(rdram, ram(kArithHigh), high);
    sw(rdram, ram(kArithValue), value);
    sw(rdram, ram(kBitReaderBitsLeft), r.bits_left);
    sb(rdram, ram(kBitReaderByte), r.byte);
    // The byte that stood at index i before the swap.
    ctx->v0 = byte_i;
}

DEDARA_REGISTER(kSectionResident, 0x800325F0, dedara::kSizeToNext, bitreader_init);
DEDARA_REGISTER(kSectionResident, 0x8003262C, dedara::kSizeToNext, bitreader_read_bit);
DEDARA_REGISTER(kSectionResident, 0x80032688, dedara::kSizeToNext, bitstream_decode);

}  // namespace bmk::translated
