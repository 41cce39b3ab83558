#include "testkit/context_builder.h"

namespace testkit {

ContextBuilder::ContextBuilder(uint8_t* rdram, uint32_t sp) : rdram_(rdram) {
    dedara::init_context(&ctx_);
    ctx_.sp = static_cast<int32_t>(sp);
}

ContextBuilder& ContextBuilder::arg(unsigned n, uint32_t value) {
    if (n < 4) {
        ctx_.gpr[4 + n] = static_cast<int32_t>(value);
    } else {
        dedara::sw(rdram_, ctx_.sp + 0x10 + 4 * (n - 4), value);
    }
    return *this;
}

ContextBuilder& ContextBuilder::arg64(unsigned n, uint64_t value) {
    arg(n, static_cast<uint32_t>(value >> 32));
    arg(n + 1, static_cast<uint32_t>(value));
    return *this;
}

ContextBuilder& ContextBuilder::arg_float(unsigned fpr, float value) {
    dedara::fpr_s(&ctx_, static_cast<int>(fpr)) = value;
    return *this;
}

ContextBuilder& ContextBuilder::sp(uint32_t value) {
    ctx_.sp = static_cast<int32_t>(value);
    return *this;
}

ContextBuilder& ContextBuilder::ra(uint32_t value) {
    ctx_.ra = static_cast<int32_t>(value);
    return *this;
}

ContextBuilder& ContextBuilder::reg(unsigned n, int64_t value) {
    if (n != 0 && n < 32) ctx_.gpr[n] = value;
    return *this;
}

}  // namespace testkit
