// The live generator's data operations: the table-driven operations on one or two operands,
// the stores, multiply and divide into hi/lo and the FP control register.
//
// Memory: an effective address is formed in 32 bits and XORed with 0x80000000 (plus the
// byte or halfword lane) into an offset from the RDRAM base, as the runtime's accessors do,
// so any register value lands inside the 4 GiB reservation. Addresses below 0x80000000
// are not translated through the TLB here.
//
// The FP control register lives in the thread's register record; reads, writes and every
// conversion that depends on the rounding mode go through the runtime's helpers, so live
// code and translated code on one thread agree.
#include <cmath>
#include <optional>

#include "Z64Ediviv/live_generator.h"
#include "dedara/mips.h"

namespace Z64Ediviv {

using kit::FType;
using kit::imm;
using kit::mem;
using kit::Move;
using kit::Op2;
using kit::Reg;
using O = OperandKind;

namespace {

constexpr int kFprBase = 256;
constexpr int kOddFloatPointer = 528;
// S0 is RDRAM base + 0x80000000: an offset from the base is found at S0 + offset + this.
constexpr int32_t kBaseFromS0 = INT32_MIN;
constexpr int64_t kRdramFromS0 = -0x80000000LL;

// The host memory of an RDRAM offset held in `offset`.
kit::Mem rdram_at(Reg offset) { return mem(Reg::S0, offset, kBaseFromS0); }

// Host functions the generated code calls: the runtime's conversions under the thread's
// rounding mode, its fixed-rule conversions and the square roots.
int32_t host_cvt_w_s(const DedaraContext* ctx, float v) { return dedara::cvt_w_s(ctx, v); }
int32_t host_cvt_w_d(const DedaraContext* ctx, double v) { return dedara::cvt_w_d(ctx, v); }
int64_t host_cvt_l_s(const DedaraContext* ctx, float v) { return dedara::cvt_l_s(ctx, v); }
int64_t host_cvt_l_d(const DedaraContext* ctx, double v) { return dedara::cvt_l_d(ctx, v); }
int32_t host_trunc_w_s(float v) { return dedara::trunc_w_s(v); }
int32_t host_trunc_w_d(double v) { return dedara::trunc_w_d(v); }
int64_t host_trunc_l_s(float v) { return dedara::trunc_l_s(v); }
int64_t host_trunc_l_d(double v) { return dedara::trunc_l_d(v); }
int32_t host_round_w_s(float v) { return dedara::round_w_s(v); }
int32_t host_round_w_d(double v) { return dedara::round_w_d(v); }
int64_t host_round_l_s(float v) { return dedara::to_long(std::nearbyint(static_cast<double>(v))); }
int64_t host_round_l_d(double v) { return dedara::to_long(std::nearbyint(v)); }
int32_t host_ceil_w_s(float v) { return dedara::ceil_w_s(v); }
int32_t host_ceil_w_d(double v) { return dedara::ceil_w_d(v); }
int64_t host_ceil_l_s(float v) { return dedara::to_long(std::ceil(static_cast<double>(v))); }
int64_t host_ceil_l_d(double v) { return dedara::to_long(std::ceil(v)); }
int32_t host_floor_w_s(float v) { return dedara::floor_w_s(v); }
int32_t host_floor_w_d(double v) { return dedara::floor_w_d(v); }
int64_t host_floor_l_s(float v) { return dedara::to_long(std::floor(static_cast<double>(v))); }
int64_t host_floor_l_d(double v) { return dedara::to_long(std::floor(v)); }
float host_sqrt_s(float v) { return std::sqrt(v); }
double host_sqrt_d(double v) { return std::sqrt(v); }
// The FP control register of live code is the thread's own record, the one translated code
// reads and writes (bits 0-23: the rounding mode, flags, enables and causes), not the host's
// rounding mode alone: mod code and game code run on the same threads and pass the register
// between them (a routine saves it with cfc1, changes the mode, and puts it back with ctc1),
// so live code keeps and reads back the same bits as translated code. Keeping only the
// rounding field (a read of 0 to 3) would give back another register than the game code
// stored, and a mode set by live code would not govern the translated code after it.
uint32_t host_cfc1(const DedaraContext* ctx) { return dedara::cfc1_fcsr(ctx); }
void host_ctc1(DedaraContext* ctx, uint32_t value) { dedara::ctc1_fcsr(ctx, value); }

template <typename F>
const void* fn(F* f) {
    return reinterpret_cast<const void*>(f);
}

bool is_gpr(O k) { return k == O::Rd || k == O::Rs || k == O::Rt; }
bool is_high_word(O k) { return k == O::FdWordHigh || k == O::FsWordHigh || k == O::FtWordHigh; }
bool is_immediate(O k) { return k == O::Imm16Unsigned || k == O::Imm16Signed; }
bool is_single(O k) { return k == O::Fd || k == O::Fs || k == O::Ft; }

int field_register(O k, const InstructionFields& f) {
    switch (k) {
        case O::Rd: return f.rd;
        case O::Rs: return f.rs;
        case O::Rt: return f.rt;
        case O::Fd: case O::FdDouble: case O::FdWord: case O::FdLong: return f.fd;
        case O::Fs: case O::FsDouble: case O::FsWord: case O::FsLong: return f.fs;
        default: return f.ft;
    }
}

// The kit operand of a kind other than a general register; null for a kind that cannot be
// mapped. An odd word register loads the pointer to the odd single words into `scratch`.
std::optional<kit::Operand> map_fixed(kit::Compiler& k, O kind, const InstructionFields& f, Reg scratch) {
    switch (kind) {
        case O::Fd: case O::Fs: case O::Ft: case O::FdDouble: case O::FsDouble: case O::FtDouble:
        case O::FdLong: case O::FsLong: case O::FtLong: {
            const int n = field_register(kind, f);
            if (n < 0 || n > 31) return std::nullopt;
            return kit::Operand(mem(Reg::S1, kFprBase + 8 * n));
        }
        case O::FdWord: case O::FsWord: case O::FtWord: {
            const int n = field_register(kind, f);
            if (n < 0 || n > 31) return std::nullopt;
            if (n % 2 == 0) return kit::Operand(mem(Reg::S1, kFprBase + 8 * n));
            k.mov(Move::Mov, scratch, mem(Reg::S1, kOddFloatPointer));
            return kit::Operand(mem(scratch, 8 * (n - 1)));
        }
        case O::Imm16Unsigned: return imm(f.imm);
        case O::Imm16Signed: return imm(static_cast<int16_t>(f.imm));
        case O::ShiftAmount: return imm(f.sa);
        case O::ShiftAmountPlus32: return imm(f.sa + 32);
        case O::Zero: return imm(0);
        case O::FpCondition: return kit::Operand(Reg::S2);
        case O::Hi: return kit::Operand(Reg::S3);
        case O::Lo: return kit::Operand(Reg::S4);
        default: return std::nullopt;
    }
}

// Stores the integer in R0 to an output: 4 bytes for a word or single-float kind, the
// whole register otherwise.
void store_int(kit::Compiler& k, O kind, const kit::Operand& out) {
    const bool narrow = is_word_operand(kind) || is_single(kind);
    k.mov(narrow ? Move::Mov32 : Move::Mov, out, Reg::R0);
}

// R0 = the relocated low half of the section address (plus the target offset).
bool relocated_address(kit::Compiler& k, const LiveGeneratorRuntimeLinks& links, const InstructionFields& f) {
    const int32_t* table = f.reference ? links.reference_section_addresses : links.local_section_addresses;
    if (!table) return false;
    k.mov(Move::Mov, Reg::R0, imm(reinterpret_cast<int64_t>(table + f.reloc_section)));
    k.mov(Move::S32, Reg::R0, mem(Reg::R0));
    if (f.reloc_target_offset != 0) k.op2(Op2::Add, false, Reg::R0, Reg::R0, imm(f.reloc_target_offset));
    return true;
}

// R0 = the RDRAM offset of a + b with the lane XOR (3 bytes, 2 halfwords, 0 otherwise).
void rdram_offset(kit::Compiler& k, const kit::Operand& a, const kit::Operand& b, uint32_t lane) {
    k.op2(Op2::Add, true, Reg::R0, a, b);
    k.op2(Op2::Xor, true, Reg::R0, Reg::R0, imm(static_cast<int32_t>(0x80000000u | lane)));
}

// R0 = the aligned value below the 32-bit address in R0, R1 = the address's byte index
// within it (m = 3 for words, 7 for doublewords); R0 is a zero-extended word or a doubleword.
void aligned_value(kit::Compiler& k, int m) {
    k.op2(Op2::And, false, Reg::R1, Reg::R0, imm(m));
    k.op2(Op2::And, true, Reg::R0, Reg::R0, imm(~m));
    k.op2(Op2::Xor, true, Reg::R0, Reg::R0, imm(INT32_MIN));
    if (m == 7) {
        k.op2(Op2::Rotl, false, Reg::R2, rdram_at(Reg::R0), imm(32));
    } else {
        k.mov(Move::U32, Reg::R2, rdram_at(Reg::R0));
    }
}

}  // namespace

kit::Operand LiveGenerator::read_gpr(int gpr) {
    if (gpr == 0) return imm(0);
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].gpr == gpr) {
            cache_[i].last_use = ++cache_clock_;
            return kit::Operand(i == 0 ? Reg::C0 : Reg::C1);
        }
    }
    return kit::Operand(mem(Reg::S1, 8 * gpr));
}

kit::Operand LiveGenerator::write_gpr(int gpr, bool keep_value) {
    std::size_t slot = 0;
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].gpr == gpr) {
            slot = i;
            break;
        }
        if (cache_[i].gpr == 0 || (cache_[slot].gpr != 0 && cache_[i].last_use < cache_[slot].last_use)) slot = i;
    }
    CachedGpr& c = cache_[slot];
    const Reg reg = slot == 0 ? Reg::C0 : Reg::C1;
    if (c.gpr != gpr) {
        if (c.gpr != 0 && c.dirty) kit().mov(Move::Mov, mem(Reg::S1, 8 * c.gpr), reg);
        if (keep_value) kit().mov(Move::Mov, reg, mem(Reg::S1, 8 * gpr));
        c.gpr = gpr;
    }
    c.dirty = true;
    c.last_use = ++cache_clock_;
    return kit::Operand(reg);
}

void LiveGenerator::write_back() {
    for (std::size_t i = 0; i < cache_.size(); ++i) {
        if (cache_[i].gpr != 0 && cache_[i].dirty) {
            kit().mov(Move::Mov, mem(Reg::S1, 8 * cache_[i].gpr), i == 0 ? Reg::C0 : Reg::C1);
            cache_[i].dirty = false;
        }
    }
}

void LiveGenerator::forget() {
    write_back();
    cache_ = {};
}

std::optional<kit::Operand> LiveGenerator::map_operand(OperandKind kind, const InstructionFields& f, kit::Reg scratch,
                                                       bool output, bool keep_value) {
    if (is_gpr(kind)) {
        const int n = field_register(kind, f);
        if (n < 0 || n > 31) return std::nullopt;
        if (n == 0) return output ? std::nullopt : std::optional<kit::Operand>(imm(0));
        return output ? write_gpr(n, keep_value) : read_gpr(n);
    }
    return map_fixed(kit(), kind, f, scratch);
}

void LiveGenerator::emit_binary_op(const BinaryOpEntry& op, const InstructionFields& f) {
    using B = BinaryOpKind;
    if (is_gpr(op.output) && field_register(op.output, f) == 0) return;
    if (is_word_operand(op.input0) || is_word_operand(op.input1) ||
        (is_word_operand(op.output) && op.kind != B::LoadWord)) {
        refuse();
        return;
    }
    if (is_high_word(op.output) || is_high_word(op.input0) || is_high_word(op.input1)) {
        refuse();
        return;
    }
    const bool is_load = op.kind >= B::LoadDouble && op.kind <= B::LoadWordRight;
    std::optional<kit::Operand> in0 = map_operand(op.input0, f, Reg::R1, false);
    std::optional<kit::Operand> in1 = map_operand(op.input1, f, Reg::R1, false);
    if (!in0 || !in1) {
        refuse();
        return;
    }
    if (f.reloc_type != kRelocNone) {
        if (f.reloc_type != kRelocLo16 || !is_immediate(op.input1) ||
            !(op.kind == B::Add32 || op.kind == B::Add64 || is_load) || !relocated_address(kit(), links_, f)) {
            refuse();
            return;
        }
        kit().mov(Move::S16, Reg::R0, Reg::R0);
        in1 = kit::Operand(Reg::R0);
    }
    const UnaryOpKind m0 = op.modifier0, m1 = op.modifier1;
    if (!(m0 == UnaryOpKind::Move || m0 == UnaryOpKind::ToUnsigned32 || m0 == UnaryOpKind::ToSigned64 ||
          m0 == UnaryOpKind::ToUnsigned64) ||
        !(m1 == UnaryOpKind::Move || m1 == UnaryOpKind::ToSigned64 || m1 == UnaryOpKind::ToUnsigned64 ||
          m1 == UnaryOpKind::Mask5 || m1 == UnaryOpKind::Mask6)) {
        refuse();
        return;
    }
    const bool is_signed = m0 == UnaryOpKind::ToSigned64;
    // The output is mapped once its value is ready: an odd word register needs R1.
    const bool reads_output = op.kind >= B::LoadDoubleLeft && op.kind <= B::LoadWordRight;
    const auto out = [&]() { return map_operand(op.output, f, Reg::R1, true, reads_output); };
    // The unaligned loads map it once their address is formed (its old value is merged in).
    const std::optional<kit::Operand> out_now =
        is_word_operand(op.output) || reads_output ? std::optional<kit::Operand>(imm(0)) : out();
    if (!out_now) {
        refuse();
        return;
    }
    const kit::Operand& o = *out_now;
    kit::Compiler& k = kit();
    const auto float_type = [&](bool is_double) { return is_double ? FType::F64 : FType::F32; };
    const auto sign_extend_to_out = [&]() {
        k.mov(Move::S32, Reg::R0, Reg::R0);
        k.mov(Move::Mov, o, Reg::R0);
    };
    switch (op.kind) {
        case B::Add32: case B::Sub32:
            k.op2(op.kind == B::Add32 ? Op2::Add : Op2::Sub, true, Reg::R0, *in0, *in1);
            sign_extend_to_out();
            return;
        case B::Add64: k.op2(Op2::Add, false, o, *in0, *in1); return;
        case B::Sub64: k.op2(Op2::Sub, false, o, *in0, *in1); return;
        case B::AddFloat: case B::AddDouble: case B::SubFloat: case B::SubDouble:
        case B::MulFloat: case B::MulDouble: case B::DivFloat: case B::DivDouble: {
            const int index = static_cast<int>(op.kind) - static_cast<int>(B::AddFloat);
            static constexpr kit::FOp2 kOps[] = {kit::FOp2::Add, kit::FOp2::Sub, kit::FOp2::Mul, kit::FOp2::Div};
            if (o.kind != kit::Operand::Kind::Mem || in0->kind != kit::Operand::Kind::Mem ||
                in1->kind != kit::Operand::Kind::Mem) {
                refuse();
                return;
            }
            k.fop2(kOps[index / 2], float_type(index % 2 == 1), o.m, in0->m, in1->m);
            return;
        }
        case B::And: k.op2(Op2::And, false, o, *in0, *in1); return;
        case B::Or: k.op2(Op2::Or, false, o, *in0, *in1); return;
        case B::Xor: k.op2(Op2::Xor, false, o, *in0, *in1); return;
        case B::Nor:
            k.op2(Op2::Or, false, Reg::R0, *in0, *in1);
            k.op2(Op2::Xor, false, o, Reg::R0, imm(-1));
            return;
        case B::ShiftLeft32:
            k.op2(Op2::MShl, true, Reg::R0, *in0, *in1);
            sign_extend_to_out();
            return;
        case B::ShiftLeft64: k.op2(Op2::MShl, false, o, *in0, *in1); return;
        case B::ShiftRightLogical32:
            k.op2(Op2::MLshr, true, Reg::R0, *in0, *in1);
            sign_extend_to_out();
            return;
        case B::ShiftRightLogical64: k.op2(Op2::MLshr, false, o, *in0, *in1); return;
        case B::ShiftRightArith32:
            // The low word of the value, sign-extended, shifted by the low 5 bits.
            k.op2(Op2::And, true, Reg::R1, *in1, imm(31));
            k.mov(Move::S32, Reg::R0, *in0);
            k.op2(Op2::MAshr, false, Reg::R0, Reg::R0, Reg::R1);
            sign_extend_to_out();
            return;
        case B::ShiftRightArith64: k.op2(Op2::MAshr, false, o, *in0, *in1); return;
        case B::Equal: k.set_compare(o, kit::Cond::Equal, *in0, *in1); return;
        case B::NotEqual: k.set_compare(o, kit::Cond::NotEqual, *in0, *in1); return;
        case B::Less: k.set_compare(o, is_signed ? kit::Cond::SigLess : kit::Cond::Less, *in0, *in1); return;
        case B::LessEqual:
            k.set_compare(o, is_signed ? kit::Cond::SigLessEqual : kit::Cond::LessEqual, *in0, *in1);
            return;
        case B::Greater: k.set_compare(o, is_signed ? kit::Cond::SigGreater : kit::Cond::Greater, *in0, *in1); return;
        case B::GreaterEqual:
            k.set_compare(o, is_signed ? kit::Cond::SigGreaterEqual : kit::Cond::GreaterEqual, *in0, *in1);
            return;
        case B::EqualFloat: case B::LessFloat: case B::LessEqualFloat:
        case B::EqualDouble: case B::LessDouble: case B::LessEqualDouble: {
            const int index = static_cast<int>(op.kind) - static_cast<int>(B::EqualFloat);
            static constexpr kit::FCond kConds[] = {kit::FCond::Equal, kit::FCond::Less, kit::FCond::LessEqual};
            if (in0->kind != kit::Operand::Kind::Mem || in1->kind != kit::Operand::Kind::Mem) {
                refuse();
                return;
            }
            k.set_fcompare(o, kConds[index % 3], float_type(index >= 3), in0->m, in1->m);
            return;
        }
        case B::LoadDouble:
            rdram_offset(k, *in0, *in1, 0);
            k.op2(Op2::Rotl, false, o, rdram_at(Reg::R0), imm(32));
            return;
        case B::LoadWord: case B::LoadWordUnsigned: {
            rdram_offset(k, *in0, *in1, 0);
            k.mov(op.kind == B::LoadWord ? Move::S32 : Move::U32, Reg::R0, rdram_at(Reg::R0));
            const std::optional<kit::Operand> target = is_word_operand(op.output) ? out() : out_now;
            if (!target) {
                refuse();
                return;
            }
            store_int(k, op.output, *target);
            return;
        }
        case B::LoadHalf: case B::LoadHalfUnsigned:
            rdram_offset(k, *in0, *in1, 2);
            k.mov(op.kind == B::LoadHalf ? Move::S16 : Move::U16, Reg::R0, rdram_at(Reg::R0));
            k.mov(Move::Mov, o, Reg::R0);
            return;
        case B::LoadByte: case B::LoadByteUnsigned:
            rdram_offset(k, *in0, *in1, 3);
            k.mov(op.kind == B::LoadByte ? Move::S8 : Move::U8, Reg::R0, rdram_at(Reg::R0));
            k.mov(Move::Mov, o, Reg::R0);
            return;
        case B::LoadWordLeft: case B::LoadWordRight: case B::LoadDoubleLeft: case B::LoadDoubleRight: {
            // The aligned value shifted into place and merged with the bytes of the
            // register it does not cover (big-endian byte order).
            const bool word = op.kind == B::LoadWordLeft || op.kind == B::LoadWordRight;
            const bool left = op.kind == B::LoadWordLeft || op.kind == B::LoadDoubleLeft;
            const int m = word ? 3 : 7;
            k.op2(Op2::Add, true, Reg::R0, *in0, *in1);
            const std::optional<kit::Operand> target = out();
            if (!target) {
                refuse();
                return;
            }
            aligned_value(k, m);  // R2 = value, R1 = byte index
            if (!left) k.op2(Op2::Sub, false, Reg::R1, imm(m), Reg::R1);
            k.op2(Op2::Shl, false, Reg::R1, Reg::R1, imm(3));
            // R0 = mask of the bytes loaded, R2 = the loaded bytes in place
            if (word) {
                k.op2(left ? Op2::Shl : Op2::Lshr, true, Reg::R0, imm(0xFFFFFFFF), Reg::R1);
            } else {
                k.op2(left ? Op2::Shl : Op2::Lshr, false, Reg::R0, imm(-1), Reg::R1);
            }
            k.op2(left ? Op2::Shl : Op2::Lshr, false, Reg::R2, Reg::R2, Reg::R1);
            k.op2(Op2::And, false, Reg::R2, Reg::R2, Reg::R0);
            k.op2(Op2::Xor, false, Reg::R0, Reg::R0, imm(-1));
            k.op2(Op2::And, false, Reg::R0, *target, Reg::R0);
            k.op2(Op2::Or, false, Reg::R0, Reg::R0, Reg::R2);
            if (word) k.mov(Move::S32, Reg::R0, Reg::R0);
            k.mov(Move::Mov, *target, Reg::R0);
            return;
        }
        case B::False: k.mov(Move::Mov, o, imm(0)); return;
    }
    refuse();
}

void LiveGenerator::emit_unary_op(const UnaryOpEntry& op, const InstructionFields& f) {
    using U = UnaryOpKind;
    if (is_gpr(op.output) && field_register(op.output, f) == 0) return;
    if ((is_word_operand(op.output) && is_word_operand(op.input)) || is_high_word(op.output) ||
        is_high_word(op.input)) {
        refuse();
        return;
    }
    kit::Compiler& k = kit();
    const auto out = [&]() { return map_operand(op.output, f, Reg::R2, true); };
    if (f.reloc_type != kRelocNone) {
        if (op.kind != U::LoadUpper || op.input != O::Imm16Unsigned || f.reloc_type != kRelocHi16) {
            refuse();
            return;
        }
        const std::optional<kit::Operand> o = out();
        if (!o || !relocated_address(k, links_, f)) {
            refuse();
            return;
        }
        k.mov(Move::S16, Reg::R1, Reg::R0);
        k.op2(Op2::Sub, false, *o, Reg::R0, Reg::R1);
        return;
    }
    const std::optional<kit::Operand> in = map_operand(op.input, f, Reg::R2, false);
    if (!in) {
        refuse();
        return;
    }
    const bool in_mem = in->kind == kit::Operand::Kind::Mem;
    // A float input or output must be a register slot.
    const auto float_out = [&]() -> std::optional<kit::Mem> {
        const std::optional<kit::Operand> o = out();
        if (!o || o->kind != kit::Operand::Kind::Mem) return std::nullopt;
        return o->m;
    };
    // Calls a conversion helper with FR0 = the input (and R0 = the context when it takes
    // one), then stores its 32- or 64-bit result.
    const auto convert = [&](const void* helper, FType type, bool with_context, bool result64) {
        if (!in_mem) return false;
        forget();  // the cache registers do not survive the call
        k.fmov(type, kit::FR0, in->m);
        if (with_context) k.mov(Move::Mov, Reg::R0, Reg::S1);
        k.call(helper, result64 ? kit::Ret::W64 : kit::Ret::W32);
        if (!result64) k.mov(Move::S32, Reg::R0, Reg::R0);
        const std::optional<kit::Operand> o = out();
        if (!o) return false;
        store_int(k, op.output, *o);
        return true;
    };
    bool ok = true;
    switch (op.kind) {
        case U::Move: {
            const std::optional<kit::Operand> o = out();
            if (!o) {
                ok = false;
                break;
            }
            const bool narrow = is_word_operand(op.output) || is_single(op.output);
            k.mov(narrow ? Move::Mov32 : Move::Mov, *o, *in);
            break;
        }
        case U::ToSigned32: case U::ToInt32: {
            k.mov(Move::S32, Reg::R0, *in);
            const std::optional<kit::Operand> o = out();
            if (!o) {
                ok = false;
                break;
            }
            k.mov(Move::Mov, *o, Reg::R0);
            break;
        }
        case U::LoadUpper: {
            const std::optional<kit::Operand> o = out();
            if (!o || in->kind != kit::Operand::Kind::Imm) {
                ok = false;
                break;
            }
            k.mov(Move::Mov, *o, imm(static_cast<int32_t>(static_cast<uint32_t>(in->imm) << 16)));
            break;
        }
        case U::NegFloat: case U::NegDouble: case U::AbsFloat: case U::AbsDouble: {
            const FType t = op.kind == U::NegDouble || op.kind == U::AbsDouble ? FType::F64 : FType::F32;
            const std::optional<kit::Mem> o = float_out();
            if (!o || !in_mem) {
                ok = false;
                break;
            }
            if (op.kind == U::NegFloat || op.kind == U::NegDouble) {
                k.fneg(t, *o, in->m);
            } else {
                k.fabs(t, *o, in->m);
            }
            break;
        }
        case U::SqrtFloat: case U::SqrtDouble: {
            const bool d = op.kind == U::SqrtDouble;
            if (!in_mem) {
                ok = false;
                break;
            }
            forget();
            k.fmov(d ? FType::F64 : FType::F32, kit::FR0, in->m);
            k.call(d ? fn(&host_sqrt_d) : fn(&host_sqrt_s), d ? kit::Ret::F64 : kit::Ret::F32);
            const std::optional<kit::Mem> o = float_out();
            if (!o) {
                ok = false;
                break;
            }
            k.fmov(d ? FType::F64 : FType::F32, *o, kit::FR0);
            break;
        }
        case U::CvtSFromW: case U::CvtDFromW: case U::CvtSFromL: case U::CvtDFromL: {
            const FType t = op.kind == U::CvtDFromW || op.kind == U::CvtDFromL ? FType::F64 : FType::F32;
            const bool from64 = op.kind == U::CvtSFromL || op.kind == U::CvtDFromL;
            const std::optional<kit::Mem> o = float_out();
            if (!o) {
                ok = false;
                break;
            }
            k.conv_from_int(t, *o, from64, *in);
            break;
        }
        case U::CvtDFromS: case U::CvtSFromD: {
            const std::optional<kit::Mem> o = float_out();
            if (!o || !in_mem) {
                ok = false;
                break;
            }
            k.conv_float(op.kind == U::CvtDFromS ? FType::F64 : FType::F32, *o, in->m);
            break;
        }
        case U::CvtWFromS: ok = convert(fn(&host_cvt_w_s), FType::F32, true, false); break;
        case U::CvtWFromD: ok = convert(fn(&host_cvt_w_d), FType::F64, true, false); break;
        case U::CvtLFromS: ok = convert(fn(&host_cvt_l_s), FType::F32, true, true); break;
        case U::CvtLFromD: ok = convert(fn(&host_cvt_l_d), FType::F64, true, true); break;
        case U::TruncWFromS: ok = convert(fn(&host_trunc_w_s), FType::F32, false, false); break;
        case U::TruncWFromD: ok = convert(fn(&host_trunc_w_d), FType::F64, false, false); break;
        case U::TruncLFromS: ok = convert(fn(&host_trunc_l_s), FType::F32, false, true); break;
        case U::TruncLFromD: ok = convert(fn(&host_trunc_l_d), FType::F64, false, true); break;
        case U::RoundWFromS: ok = convert(fn(&host_round_w_s), FType::F32, false, false); break;
        case U::RoundWFromD: ok = convert(fn(&host_round_w_d), FType::F64, false, false); break;
        case U::RoundLFromS: ok = convert(fn(&host_round_l_s), FType::F32, false, true); break;
        case U::RoundLFromD: ok = convert(fn(&host_round_l_d), FType::F64, false, true); break;
        case U::CeilWFromS: ok = convert(fn(&host_ceil_w_s), FType::F32, false, false); break;
        case U::CeilWFromD: ok = convert(fn(&host_ceil_w_d), FType::F64, false, false); break;
        case U::CeilLFromS: ok = convert(fn(&host_ceil_l_s), FType::F32, false, true); break;
        case U::CeilLFromD: ok = convert(fn(&host_ceil_l_d), FType::F64, false, true); break;
        case U::FloorWFromS: ok = convert(fn(&host_floor_w_s), FType::F32, false, false); break;
        case U::FloorWFromD: ok = convert(fn(&host_floor_w_d), FType::F64, false, false); break;
        case U::FloorLFromS: ok = convert(fn(&host_floor_l_s), FType::F32, false, true); break;
        case U::FloorLFromD: ok = convert(fn(&host_floor_l_d), FType::F64, false, true); break;
        default: ok = false; break;
    }
    if (!ok) refuse();
}

void LiveGenerator::emit_store_op(const StoreOpEntry& op, const InstructionFields& f) {
    using S = StoreOpKind;
    if (is_high_word(op.value)) {
        refuse();
        return;
    }
    kit::Compiler& k = kit();
    const std::optional<kit::Operand> value = map_operand(op.value, f, Reg::R1, false);
    const std::optional<kit::Operand> base = map_operand(O::Rs, f, Reg::R1, false);
    if (!value || !base) {
        refuse();
        return;
    }
    kit::Operand offset = imm(static_cast<int16_t>(f.imm));
    if (f.reloc_type != kRelocNone) {
        if (f.reloc_type != kRelocLo16 || !relocated_address(k, links_, f)) {
            refuse();
            return;
        }
        k.mov(Move::S16, Reg::R0, Reg::R0);
        offset = Reg::R0;
    }
    switch (op.kind) {
        case S::SD: case S::SDC1:
            k.op2(Op2::Add, true, Reg::R0, *base, offset);
            k.op2(Op2::Xor, true, Reg::R0, Reg::R0, imm(INT32_MIN));
            k.op2(Op2::Rotl, false, Reg::R2, *value, imm(32));
            k.mov(Move::Mov, rdram_at(Reg::R0), Reg::R2);
            return;
        case S::SW: case S::SWC1:
            // The value's pointer (an odd word register) may sit in R1: R2 takes the value.
            k.mov(Move::U32, Reg::R2, *value);
            rdram_offset(k, *base, offset, 0);
            k.mov(Move::U32, rdram_at(Reg::R0), Reg::R2);
            return;
        case S::SH:
            rdram_offset(k, *base, offset, 2);
            k.mov(Move::U16, rdram_at(Reg::R0), *value);
            return;
        case S::SB:
            rdram_offset(k, *base, offset, 3);
            k.mov(Move::U8, rdram_at(Reg::R0), *value);
            return;
        case S::SWL: case S::SWR: case S::SDL: case S::SDR: {
            // The aligned value keeps the bytes the store does not cover.
            const bool word = op.kind == S::SWL || op.kind == S::SWR;
            const bool left = op.kind == S::SWL || op.kind == S::SDL;
            const int m = word ? 3 : 7;
            k.mov(word ? Move::U32 : Move::Mov, Reg::R3, *value);
            k.op2(Op2::Add, true, Reg::R0, *base, offset);
            aligned_value(k, m);  // R2 = memory, R1 = byte index
            if (!left) k.op2(Op2::Sub, false, Reg::R1, imm(m), Reg::R1);
            k.op2(Op2::Shl, false, Reg::R1, Reg::R1, imm(3));
            k.op2(left ? Op2::Lshr : Op2::Shl, false, Reg::R3, Reg::R3, Reg::R1);
            if (word) {
                k.op2(left ? Op2::Lshr : Op2::Shl, true, Reg::R1, imm(0xFFFFFFFF), Reg::R1);
            } else {
                k.op2(left ? Op2::Lshr : Op2::Shl, false, Reg::R1, imm(-1), Reg::R1);
            }
            k.op2(Op2::And, false, Reg::R3, Reg::R3, Reg::R1);
            k.op2(Op2::Xor, false, Reg::R1, Reg::R1, imm(-1));
            k.op2(Op2::And, false, Reg::R2, Reg::R2, Reg::R1);
            if (word) {
                k.op2(Op2::Or, true, rdram_at(Reg::R0), Reg::R3, Reg::R2);
            } else {
                k.op2(Op2::Or, false, Reg::R3, Reg::R3, Reg::R2);
                k.op2(Op2::Rotl, false, rdram_at(Reg::R0), Reg::R3, imm(32));
            }
            return;
        }
    }
    refuse();
}

void LiveGenerator::multiply_divide(InstrId id, int rs, int rt) {
    if (rs < 0 || rs > 31 || rt < 0 || rt > 31) {
        refuse();
        return;
    }
    kit::Compiler& k = kit();
    const kit::Operand a = read_gpr(rs);
    const kit::Operand b = read_gpr(rt);
    switch (id) {
        case InstrId::mult: case InstrId::multu: {
            const Move ext = id == InstrId::mult ? Move::S32 : Move::U32;
            k.mov(ext, Reg::R0, a);
            k.mov(ext, Reg::R1, b);
            k.lmul(id == InstrId::mult);
            k.op2(Op2::Ashr, false, Reg::S3, Reg::R0, imm(32));
            k.mov(Move::S32, Reg::S4, Reg::R0);
            return;
        }
        case InstrId::dmult: case InstrId::dmultu:
            k.mov(Move::Mov, Reg::R0, a);
            k.mov(Move::Mov, Reg::R1, b);
            k.lmul(id == InstrId::dmult);
            k.mov(Move::Mov, Reg::S3, Reg::R1);
            k.mov(Move::Mov, Reg::S4, Reg::R0);
            return;
        case InstrId::div: case InstrId::divu: case InstrId::ddiv: case InstrId::ddivu: break;
        default: return;
    }
    const bool is64 = id == InstrId::ddiv || id == InstrId::ddivu;
    const bool is_signed = id == InstrId::div || id == InstrId::ddiv;
    const Move ext = is64 ? Move::Mov : (is_signed ? Move::S32 : Move::U32);
    const Move result = is64 ? Move::Mov : Move::S32;
    k.mov(ext, Reg::R0, a);
    k.mov(ext, Reg::R1, b);
    if (id == InstrId::ddiv) {
        // The most negative dividend over -1 divides by 1 instead: lo = the dividend, hi = 0.
        k.op2(Op2::Xor, false, Reg::R2, Reg::R0, imm(INT64_MIN));
        k.op2(Op2::Xor, false, Reg::R3, Reg::R1, imm(-1));
        k.op2(Op2::Or, false, Reg::R2, Reg::R2, Reg::R3);
        k.select(kit::Cond::Equal, Reg::R2, imm(0), Reg::R1, imm(1));
    }
    const kit::Jump by_zero = k.cmp_jump(kit::Cond::Equal, Reg::R1, imm(0));
    // div divides the sign-extended words in 64 bits, so INT32_MIN / -1 cannot trap.
    k.divmod(is_signed, id == InstrId::divu);
    k.mov(result, Reg::S3, Reg::R1);
    k.mov(result, Reg::S4, Reg::R0);
    const kit::Jump done = k.jump();
    k.set_label(by_zero, k.label());
    k.mov(result, Reg::S3, Reg::R0);
    if (is_signed) {
        k.op2(Op2::Xor, false, Reg::R0, Reg::R0, imm(-1));
        k.op2(Op2::Ashr, false, Reg::R0, Reg::R0, imm(63));
        k.op2(Op2::Or, false, Reg::S4, Reg::R0, imm(1));
    } else {
        k.mov(Move::Mov, Reg::S4, imm(-1));
    }
    k.set_label(done, k.label());
}

// cfc1 and ctc1 $31 go through the thread's record, as translated code's do (see host_cfc1).
void LiveGenerator::read_fp_control(int rt) {
    if (rt < 0 || rt > 31) {
        refuse();
        return;
    }
    if (rt == 0) return;
    forget();
    kit().mov(Move::Mov, Reg::R0, Reg::S1);
    kit().call(fn(&host_cfc1), kit::Ret::W32);
    kit().mov(Move::S32, Reg::R0, Reg::R0);
    kit().mov(Move::Mov, mem(Reg::S1, 8 * rt), Reg::R0);
}

void LiveGenerator::write_fp_control(int rt) {
    if (rt < 0 || rt > 31) {
        refuse();
        return;
    }
    forget();
    kit().mov(Move::U32, Reg::R1, rt == 0 ? imm(0) : kit::Operand(mem(Reg::S1, 8 * rt)));
    kit().mov(Move::Mov, Reg::R0, Reg::S1);
    kit().call(fn(&host_ctc1), kit::Ret::None);
}

}  // namespace Z64Ediviv
