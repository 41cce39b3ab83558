#pragma once
// Builds register records the way a caller would: arguments in a0-a3, further words on
// the N64 stack at sp + 0x10, 64-bit arguments in aligned pairs.
#include <cstdint>

#include "dedara/kit.h"

namespace testkit {

inline constexpr uint32_t kDefaultStack = 0x80300000u;

class ContextBuilder {
public:
    explicit ContextBuilder(uint8_t* rdram, uint32_t sp = kDefaultStack);

    // 32-bit argument n (0-3 in registers, 4 and up on the stack), sign-extended.
    ContextBuilder& arg(unsigned n, uint32_t value);
    // 64-bit argument in the register pair / stack pair starting at word slot n (n even).
    ContextBuilder& arg64(unsigned n, uint64_t value);
    ContextBuilder& arg_float(unsigned fpr, float value);
    ContextBuilder& sp(uint32_t value);
    ContextBuilder& ra(uint32_t value);
    ContextBuilder& reg(unsigned n, int64_t value);

    DedaraContext& ctx() { return ctx_; }
    DedaraContext* operator->() { return &ctx_; }
    operator DedaraContext*() { return &ctx_; }

private:
    uint8_t* rdram_;
    DedaraContext ctx_;
};

}  // namespace testkit
