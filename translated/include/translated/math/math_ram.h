#pragma once
// Named game-RAM addresses of the math and utility routines: constants that come with the
// resident section's data, and the few state words the routines keep.
#include <cstdint>

namespace bmk::translated::math_ram {

// Degrees-to-radians factors of the matrix builders.
inline constexpr uint32_t kPerspectiveDegToRad = 0x80048EC0u;  // double
inline constexpr uint32_t kRotateDegToRad = 0x80048EF0u;       // single
inline constexpr uint32_t kRotateRpyDegToRad = 0x80048FB0u;    // single
// Word where the axis rotation keeps its factor across the axis normalisation.
inline constexpr uint32_t kRotateFactorSave = 0x8006EF60u;

// Sine and cosine constant blocks. Each block: c1..c4 (doubles) at +8..+0x20, the reciprocal
// of pi at +0x28, pi high and low parts at +0x30 and +0x38, then the single returned for
// huge or infinite arguments at +0x40.
inline constexpr uint32_t kSinConstants = 0x80048F10u;
inline constexpr uint32_t kCosConstants = 0x80048F60u;
inline constexpr uint32_t kTrigC1 = 0x08u;
inline constexpr uint32_t kTrigC2 = 0x10u;
inline constexpr uint32_t kTrigC3 = 0x18u;
inline constexpr uint32_t kTrigC4 = 0x20u;
inline constexpr uint32_t kTrigInvPi = 0x28u;
inline constexpr uint32_t kTrigPiHigh = 0x30u;
inline constexpr uint32_t kTrigPiLow = 0x38u;
inline constexpr uint32_t kTrigLargeResult = 0x40u;
// Single returned by sine and cosine for a NaN argument.
inline constexpr uint32_t kTrigNanResult = 0x80049230u;

// Look-at constants (doubles).
inline constexpr uint32_t kLookatClamp = 0x80048F00u;
inline constexpr uint32_t kLookatHiliteClamp = 0x80048EE0u;
inline constexpr uint32_t kHiliteThreshold1 = 0x80048ED0u;
inline constexpr uint32_t kHiliteThreshold2 = 0x80048ED8u;

// Random generator states.
inline constexpr uint32_t kRandomShiftState = 0x80048300u;  // doubleword: high word, low word
inline constexpr uint32_t kRandomQuadraticState = 0x80048310u;

// Bit reader state.
inline constexpr uint32_t kBitReaderByte = 0x80066480u;      // byte: bits not yet read
inline constexpr uint32_t kBitReaderBitsLeft = 0x80066484u;  // word, 1..8
inline constexpr uint32_t kBitReaderByteBits = 0x80066488u;  // word, set to 8 when opened
inline constexpr uint32_t kBitReaderAddress = 0x8006648Cu;   // word: address of the current byte
// Arithmetic decoder state (16-bit values in words).
inline constexpr uint32_t kArithValue = 0x80066898u;  // `arith_value`
inline constexpr uint32_t kArithLow = 0x8006689Cu;    // `arith_low`
inline constexpr uint32_t kArithHigh = 0x800668A0u;   // `arith_high`
// The game's model tables of the decoder, set up by the block decoder.
inline constexpr uint32_t kArithCharToIndex = 0x80065B70u;  // `arith_char_to_index`: 256 words
inline constexpr uint32_t kArithIndexToChar = 0x80065F70u;  // `arith_index_to_char`: 258 bytes
inline constexpr uint32_t kArithCumTree = 0x80066078u;      // `arith_cum_tree`: 258 words
inline constexpr uint32_t kArithFreq = 0x80066490u;         // `arith_freq`: 258 words

// Row pointers of the 2D layer, set by the screen composition code (its names).
inline constexpr uint32_t kSpanRowPixels = 0x80061378u;  // colour-plane row address
inline constexpr uint32_t kSpanRowAlpha = 0x8006137Cu;   // byte-plane row address

}  // namespace bmk::translated::math_ram
