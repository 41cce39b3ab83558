// Byte copy, text length and byte search over game RAM.
#include "translated/math/bytes.h"

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/sections.h"

namespace bmk::translated {

using math_detail::addr_of;

namespace {
// Longest string the game can hold: a walk that reaches it has lost its terminator.
constexpr uint32_t kMaxTextBytes = dedara::kConsoleRamSize;
}  // namespace

void byte_copy(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033F80);
    const int64_t dst = addr_of(ctx->a0);
    int64_t d = dst;
    int64_t s = addr_of(ctx->a1);
    for (uint32_t n = static_cast<uint32_t>(ctx->a2); n != 0; --n) dedara::sb(rdram, d++, dedara::lbu(rdram, s++));
    ctx->v0 = dst;
}

void text_length(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033FAC);
    const int64_t s = addr_of(ctx->a0);
    uint32_t n = 0;
    while (dedara::lbu(rdram, s + n) != 0) {
        if (++n >= kMaxTextBytes)
            dedara::fatal_error("text_length", __LINE__, "text_length: no terminating zero byte within 8 MiB");
    }
    ctx->v0 = n;
}

void text_find_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033FD4);
    const uint8_t c = static_cast<uint8_t>(ctx->a1);
    int64_t p = addr_of(ctx->a0);
    for (uint32_t n = 0;; ++n, ++p) {
        const uint8_t b = dedara::lbu(rdram, p);
        if (b == c) {
            ctx->v0 = p;
            return;
        }
        if (b == 0) {
            ctx->v0 = 0;
            return;
        }
        // The byte just read was number n + 1: the walk stops after 8 MiB of them, as
        // text_length does, before it reads past the end of console RAM.
        if (n + 1 >= kMaxTextBytes)
            dedara::fatal_error("text_find_byte", __LINE__, "text_find_byte: no terminating zero byte within 8 MiB");
    }
}

DEDARA_REGISTER(kSectionResident, 0x80033F80, dedara::kSizeToNext, byte_copy);
DEDARA_REGISTER(kSectionResident, 0x80033FAC, dedara::kSizeToNext, text_length);
DEDARA_REGISTER(kSectionResident, 0x80033FD4, dedara::kSizeToNext, text_find_byte);

}  // namespace bmk::translated
