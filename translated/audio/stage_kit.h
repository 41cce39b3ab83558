#pragma once
// Helpers of the voice stages and the effects stage: command words, physical addresses,
// the callee-saved registers a routine keeps in its frame, and 16-bit field values.
#include <cstdint>

#include "audio_kit.h"
#include "translated/audio/synth.h"

namespace bmk::translated::audio {

using bmk::translated::put_command;
inline uint32_t op_word(uint32_t op, uint32_t rest) { return (op << 24) | rest; }
// The stages' own physical form of a KSEG0 address (top three bits cleared).
inline uint32_t physical(uint32_t a) { return a & 0x1FFFFFFFu; }
inline int32_t sext16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Callee-saved registers s0..s8 kept as doublewords in the frame from `off` on.
inline void save_sregs(uint8_t* rdram, DedaraContext* ctx, uint32_t off) {
    for (uint32_t i = 0; i < 8; ++i) dedara::sd(rdram, ctx->sp + off + 8 * i, static_cast<uint64_t>(ctx->gpr[16 + i]));
    dedara::sd(rdram, ctx->sp + off + 64, static_cast<uint64_t>(ctx->fp));
}
inline void restore_sregs(uint8_t* rdram, DedaraContext* ctx, uint32_t off) {
    for (uint32_t i = 0; i < 8; ++i) ctx->gpr[16 + i] = static_cast<int64_t>(dedara::ld(rdram, ctx->sp + off + 8 * i));
    ctx->fp = static_cast<int64_t>(dedara::ld(rdram, ctx->sp + off + 64));
}
inline constexpr uint32_t kSavedRegsBytes = 72;

// Ends the program with a message naming the stage whose game data cannot be followed.
[[noreturn]] void stage_data_fault(const char* text, uint32_t stage);

}  // namespace bmk::translated::audio
