// The kit's emission: register-machine operations turned into x86-64 instructions, frames
// with their unwind programs, and code generation into executable memory.
#include "Z64Ediviv/code_kit.h"

#include <asmjit/x86.h>

#include <cstring>
#include <unordered_set>
#include <utility>

#include "executable_memory.h"

namespace Z64Ediviv::kit {

namespace x86 = asmjit::x86;
using asmjit::Error;

namespace {

// Host registers of the kit's registers (System V: R0-R2 are the first argument registers).
const x86::Gp kHostRegs[] = {x86::rdi, x86::rsi, x86::rdx, x86::r10, x86::rbx, x86::r12,
                             x86::r13, x86::r14, x86::r15, x86::r8,  x86::r9};
// DWARF numbers of the saved registers, in push order.
constexpr uint8_t kSavedDwarf[kMaxSaved] = {3, 12, 13, 14, 15};

// The kit's own temporaries, outside R0-R3 and S0-S4.
const x86::Gp kT0 = x86::rax;
const x86::Gp kT1 = x86::r11;
const x86::Gp kCount = x86::rcx;
const x86::Xmm kFr0 = x86::xmm0;
const x86::Xmm kF1 = x86::xmm1;
const x86::Xmm kF2 = x86::xmm2;

x86::Gp gp(Reg r) { return kHostRegs[static_cast<int>(r)]; }

x86::Mem memop(const Mem& m, uint32_t size) {
    return m.has_index ? x86::ptr(gp(m.base), gp(m.index), 0, m.disp, size) : x86::ptr(gp(m.base), m.disp, size);
}

bool fits_i32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

uint32_t move_bytes(Move k) {
    switch (k) {
        case Move::Mov: return 8;
        case Move::Mov32: case Move::S32: case Move::U32: return 4;
        case Move::S16: case Move::U16: return 2;
        case Move::S8: case Move::U8: return 1;
    }
    return 8;
}

x86::CondCode cond_code(Cond c) {
    switch (c) {
        case Cond::Equal: return x86::CondCode::kE;
        case Cond::NotEqual: return x86::CondCode::kNE;
        case Cond::Less: return x86::CondCode::kB;
        case Cond::GreaterEqual: return x86::CondCode::kAE;
        case Cond::Greater: return x86::CondCode::kA;
        case Cond::LessEqual: return x86::CondCode::kBE;
        case Cond::SigLess: return x86::CondCode::kL;
        case Cond::SigGreaterEqual: return x86::CondCode::kGE;
        case Cond::SigGreater: return x86::CondCode::kG;
        case Cond::SigLessEqual: return x86::CondCode::kLE;
    }
    return x86::CondCode::kE;
}

void uleb(std::vector<uint8_t>& v, uint64_t x) {
    do {
        uint8_t b = x & 0x7F;
        x >>= 7;
        if (x) b |= 0x80;
        v.push_back(b);
    } while (x);
}

class FlagOnError : public asmjit::ErrorHandler {
public:
    bool* flag = nullptr;
    void handleError(Error, const char*, asmjit::BaseEmitter*) override { *flag = true; }
};

}  // namespace

// The unwind program of one frame: from its enter to the next frame's enter (or the end).
struct FrameProgram {
    std::size_t start = 0;
    std::size_t loc = 0;
    std::vector<uint8_t> ops;

    void advance(std::size_t offset) {
        const std::size_t delta = offset - loc;
        if (delta == 0) return;
        if (delta < 64) {
            ops.push_back(static_cast<uint8_t>(0x40 | delta));  // DW_CFA_advance_loc
        } else if (delta < 0x100) {
            ops.push_back(0x02);
            ops.push_back(static_cast<uint8_t>(delta));
        } else if (delta < 0x10000) {
            ops.push_back(0x03);
            for (int i = 0; i < 2; ++i) ops.push_back(static_cast<uint8_t>(delta >> (8 * i)));
        } else {
            ops.push_back(0x04);
            for (int i = 0; i < 4; ++i) ops.push_back(static_cast<uint8_t>(delta >> (8 * i)));
        }
        loc = offset;
    }
    void cfa_offset(std::size_t offset, std::size_t value) {
        advance(offset);
        ops.push_back(0x0E);  // DW_CFA_def_cfa_offset
        uleb(ops, value);
    }
    void saved_at(uint8_t dwarf_reg, std::size_t slots_below_cfa) {
        ops.push_back(static_cast<uint8_t>(0x80 | dwarf_reg));  // DW_CFA_offset, factored by -8
        uleb(ops, slots_below_cfa);
    }
    void remember(std::size_t offset) {
        advance(offset);
        ops.push_back(0x0A);
    }
    void restore(std::size_t offset) {
        advance(offset);
        ops.push_back(0x0B);
    }
};

struct Compiler::Impl {
    asmjit::CodeHolder code;
    x86::Assembler a;
    FlagOnError on_error;
    bool failed = false;
    // The open frame.
    bool in_frame = false;
    int saved = 0;
    int pad = 0;
    std::vector<FrameProgram> frames;
    // Jumps and direct calls pointed at labels, bound at generation.
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    std::unordered_set<uint32_t> bound_sources;
    std::vector<uint32_t> placed;  // labels placed by label()
    uint8_t* base = nullptr;

    Impl() {
        code.init(asmjit::Environment::host());
        on_error.flag = &failed;
        code.setErrorHandler(&on_error);
        code.attach(&a);
    }

    std::size_t offset() const { return a.offset(); }

    // src extended by `kind` into the 64-bit register `dst`.
    void load(const Operand& src, Move kind, const x86::Gp& dst) {
        switch (src.kind) {
            case Operand::Kind::Imm: {
                int64_t v = src.imm;
                switch (kind) {
                    case Move::Mov: break;
                    case Move::Mov32: case Move::U32: v = static_cast<uint32_t>(v); break;
                    case Move::S32: v = static_cast<int32_t>(v); break;
                    case Move::S16: v = static_cast<int16_t>(v); break;
                    case Move::U16: v = static_cast<uint16_t>(v); break;
                    case Move::S8: v = static_cast<int8_t>(v); break;
                    case Move::U8: v = static_cast<uint8_t>(v); break;
                }
                a.mov(dst, v);
                return;
            }
            case Operand::Kind::Reg: {
                const x86::Gp s = gp(src.reg);
                switch (kind) {
                    case Move::Mov: if (s != dst) a.mov(dst, s); break;
                    case Move::Mov32: case Move::U32: a.mov(dst.r32(), s.r32()); break;
                    case Move::S32: a.movsxd(dst, s.r32()); break;
                    case Move::S16: a.movsx(dst, s.r16()); break;
                    case Move::U16: a.movzx(dst.r32(), s.r16()); break;
                    case Move::S8: a.movsx(dst, s.r8()); break;
                    case Move::U8: a.movzx(dst.r32(), s.r8()); break;
                }
                return;
            }
            case Operand::Kind::Mem: {
                const Mem& m = src.m;
                switch (kind) {
                    case Move::Mov: a.mov(dst, memop(m, 8)); break;
                    case Move::Mov32: case Move::U32: a.mov(dst.r32(), memop(m, 4)); break;
                    case Move::S32: a.movsxd(dst, memop(m, 4)); break;
                    case Move::S16: a.movsx(dst, memop(m, 2)); break;
                    case Move::U16: a.movzx(dst.r32(), memop(m, 2)); break;
                    case Move::S8: a.movsx(dst, memop(m, 1)); break;
                    case Move::U8: a.movzx(dst.r32(), memop(m, 1)); break;
                }
                return;
            }
        }
    }

    // Writes the low `bytes` of `value` to dst; a register destination takes all 64 bits,
    // or the zero-extended low half when bytes is 4.
    void store(const Operand& dst, const x86::Gp& value, uint32_t bytes) {
        if (dst.kind == Operand::Kind::Imm) {
            failed = true;
            return;
        }
        if (dst.kind == Operand::Kind::Reg) {
            const x86::Gp d = gp(dst.reg);
            if (bytes == 4) {
                a.mov(d.r32(), value.r32());
            } else if (d != value) {
                a.mov(d, value);
            }
            return;
        }
        const x86::Mem m = memop(dst.m, bytes);
        switch (bytes) {
            case 8: a.mov(m, value); break;
            case 4: a.mov(m, value.r32()); break;
            case 2: a.mov(m, value.r16()); break;
            default: a.mov(m, value.r8()); break;
        }
    }

    // Applies `inst` (a two-operand ALU or compare instruction) to `left` and b.
    template <typename Fn>
    void with_right(const x86::Gp& left, const Operand& b, bool is32, Fn&& inst) {
        switch (b.kind) {
            case Operand::Kind::Reg: inst(left, is32 ? gp(b.reg).r32() : gp(b.reg)); return;
            case Operand::Kind::Mem: inst(left, memop(b.m, is32 ? 4 : 8)); return;
            case Operand::Kind::Imm:
                if (is32) {
                    inst(left, asmjit::Imm(static_cast<int32_t>(b.imm)));
                } else if (fits_i32(b.imm)) {
                    inst(left, asmjit::Imm(b.imm));
                } else {
                    a.mov(kT1, b.imm);
                    inst(left, kT1);
                }
                return;
        }
    }

    // Flags of a - b (64-bit).
    void compare(const Operand& a_, const Operand& b) {
        x86::Gp left = kT0;
        if (a_.kind == Operand::Kind::Reg) {
            left = gp(a_.reg);
        } else {
            load(a_, Move::Mov, kT0);
        }
        with_right(left, b, false, [&](const x86::Gp& l, const auto& r) { a.cmp(l, r); });
    }

    void fload(FType t, const FOperand& src, const x86::Xmm& dst) {
        if (src.is_reg) {
            if (dst != kFr0) a.movaps(dst, kFr0);
        } else if (t == FType::F32) {
            a.movss(dst, memop(src.m, 4));
        } else {
            a.movsd(dst, memop(src.m, 8));
        }
    }
    void fstore(FType t, const FOperand& dst, const x86::Xmm& src) {
        if (dst.is_reg) {
            if (src != kFr0) a.movaps(kFr0, src);
        } else if (t == FType::F32) {
            a.movss(memop(dst.m, 4), src);
        } else {
            a.movsd(memop(dst.m, 8), src);
        }
    }

    // The float bits of src into T0, changed by `fn`, written to dst.
    template <typename Fn>
    void fbits(FType t, const FOperand& dst, const FOperand& src, Fn&& fn) {
        const x86::Gp bits = t == FType::F32 ? x86::Gp(kT0.r32()) : kT0;
        if (src.is_reg) {
            if (t == FType::F32) a.movd(bits, kFr0); else a.movq(bits, kFr0);
        } else {
            a.mov(bits, memop(src.m, t == FType::F32 ? 4 : 8));
        }
        fn(bits);
        if (dst.is_reg) {
            if (t == FType::F32) a.movd(kFr0, bits); else a.movq(kFr0, bits);
        } else {
            a.mov(memop(dst.m, t == FType::F32 ? 4 : 8), bits);
        }
    }

    void epilogue_and(bool tail, const void* target) {
        if (!in_frame) {
            failed = true;
            return;
        }
        FrameProgram& f = frames.back();
        f.remember(offset());
        std::size_t cfa = 8 + 8 * static_cast<std::size_t>(saved);
        if (pad) {
            a.add(x86::rsp, pad);
            f.cfa_offset(offset(), cfa);
        }
        for (int i = saved - 1; i >= 0; --i) {
            a.pop(kHostRegs[static_cast<int>(Reg::S0) + i]);
            cfa -= 8;
            f.cfa_offset(offset(), cfa);
        }
        if (tail) {
            // jmp [rip + 0] with the target right behind it: one indirect jump, no register
            uint8_t bytes[14] = {0xFF, 0x25, 0, 0, 0, 0};
            const uint64_t address = reinterpret_cast<uint64_t>(target);
            std::memcpy(bytes + 6, &address, sizeof(address));
            a.embed(bytes, sizeof(bytes));
        } else {
            a.ret();
        }
        f.restore(offset());
    }
};

Compiler::Compiler() : impl_(std::make_unique<Impl>()) {}
Compiler::~Compiler() = default;

bool Compiler::failed() const { return impl_->failed; }

void Compiler::enter(int saved, bool args_in_saved, bool makes_calls) {
    Impl& m = *impl_;
    if (saved < 0 || saved > kMaxSaved || (args_in_saved && saved < 2)) {
        m.failed = true;
        return;
    }
    m.in_frame = true;
    m.saved = saved;
    m.pad = makes_calls && saved % 2 == 0 ? 8 : 0;  // return address + pushes + pad = a multiple of 16
    FrameProgram f;
    f.start = f.loc = m.offset();
    for (int i = 0; i < saved; ++i) {
        m.a.push(kHostRegs[static_cast<int>(Reg::S0) + i]);
        f.cfa_offset(m.offset(), 16 + 8 * static_cast<std::size_t>(i));
        f.saved_at(kSavedDwarf[i], 2 + static_cast<std::size_t>(i));
    }
    if (m.pad) {
        m.a.sub(x86::rsp, m.pad);
        f.cfa_offset(m.offset(), 8 + 8 * static_cast<std::size_t>(saved) + m.pad);
    }
    m.frames.push_back(std::move(f));
    if (args_in_saved) {
        m.a.mov(gp(Reg::S0), gp(Reg::R0));
        m.a.mov(gp(Reg::S1), gp(Reg::R1));
    }
}

void Compiler::ret() { impl_->epilogue_and(false, nullptr); }

void Compiler::tail_call(const void* target) { impl_->epilogue_and(true, target); }

Label Compiler::label() {
    Impl& m = *impl_;
    const asmjit::Label l = m.a.newLabel();
    m.a.bind(l);
    m.placed.push_back(l.id());
    return Label{l.id()};
}

Jump Compiler::jump() {
    const asmjit::Label l = impl_->a.newLabel();
    impl_->a.jmp(l);
    return Jump{l.id()};
}

Jump Compiler::cmp_jump(Cond cond, Operand a, Operand b) {
    Impl& m = *impl_;
    m.compare(a, b);
    const asmjit::Label l = m.a.newLabel();
    m.a.j(cond_code(cond), l);
    return Jump{l.id()};
}

void Compiler::jump_to(Reg target) { impl_->a.jmp(gp(target)); }

void Compiler::set_label(Jump jump, Label label) {
    Impl& m = *impl_;
    if (!m.bound_sources.insert(jump.id).second) {
        m.failed = true;
        return;
    }
    m.bindings.emplace_back(jump.id, label.id);
}

void Compiler::set_label(Call call, Label label) { set_label(Jump{call.id}, label); }

void Compiler::mov(Move kind, Operand dst, Operand src) {
    Impl& m = *impl_;
    if (dst.kind == Operand::Kind::Imm) {
        m.failed = true;
        return;
    }
    if (dst.kind == Operand::Kind::Reg) {
        m.load(src, kind, gp(dst.reg));
        return;
    }
    const uint32_t bytes = move_bytes(kind);
    if (src.kind == Operand::Kind::Imm && (bytes < 8 || fits_i32(src.imm))) {
        const x86::Mem d = memop(dst.m, bytes);
        switch (bytes) {
            case 8: m.a.mov(d, src.imm); break;
            case 4: m.a.mov(d, static_cast<int32_t>(src.imm)); break;
            case 2: m.a.mov(d, static_cast<int16_t>(src.imm)); break;
            default: m.a.mov(d, static_cast<int8_t>(src.imm)); break;
        }
        return;
    }
    m.load(src, kind, kT0);
    m.store(dst, kT0, bytes);
}

void Compiler::op2(Op2 op, bool is32, Operand dst, Operand a, Operand b) {
    Impl& m = *impl_;
    m.load(a, is32 ? Move::Mov32 : Move::Mov, kT0);
    const x86::Gp acc = is32 ? x86::Gp(kT0.r32()) : kT0;
    const bool shift = op == Op2::Shl || op == Op2::Lshr || op == Op2::Ashr || op == Op2::MShl || op == Op2::MLshr ||
                       op == Op2::MAshr || op == Op2::Rotl;
    if (shift) {
        const auto emit = [&](const auto& count) {
            switch (op) {
                case Op2::Shl: case Op2::MShl: m.a.shl(acc, count); break;
                case Op2::Lshr: case Op2::MLshr: m.a.shr(acc, count); break;
                case Op2::Ashr: case Op2::MAshr: m.a.sar(acc, count); break;
                default: m.a.rol(acc, count); break;
            }
        };
        if (b.kind == Operand::Kind::Imm) {
            emit(asmjit::Imm(b.imm & (is32 ? 31 : 63)));
        } else {
            m.load(b, Move::Mov32, kCount);
            emit(x86::cl);
        }
    } else {
        m.with_right(acc, b, is32, [&](const x86::Gp& l, const auto& r) {
            switch (op) {
                case Op2::Add: m.a.add(l, r); break;
                case Op2::Sub: m.a.sub(l, r); break;
                case Op2::And: m.a.and_(l, r); break;
                case Op2::Or: m.a.or_(l, r); break;
                default: m.a.xor_(l, r); break;
            }
        });
    }
    m.store(dst, kT0, is32 ? 4 : 8);
}

void Compiler::set_compare(Operand dst, Cond cond, Operand a, Operand b) {
    Impl& m = *impl_;
    m.compare(a, b);
    m.a.set(cond_code(cond), kT0.r8());
    m.a.movzx(kT0.r32(), kT0.r8());
    m.store(dst, kT0, 8);
}

void Compiler::select(Cond cond, Operand a, Operand b, Reg dst, Operand if_true) {
    Impl& m = *impl_;
    m.load(if_true, Move::Mov, kCount);  // before the compare: moves leave the flags alone
    m.compare(a, b);
    m.a.cmov(cond_code(cond), gp(dst), kCount);
}

void Compiler::lmul(bool is_signed) {
    x86::Assembler& a = impl_->a;
    a.mov(kT1, x86::rdx);
    a.mov(kT0, x86::rdi);
    if (is_signed) a.imul(x86::rdx, x86::rax, x86::rsi); else a.mul(x86::rdx, x86::rax, x86::rsi);
    a.mov(x86::rdi, x86::rax);
    a.mov(x86::rsi, x86::rdx);
    a.mov(x86::rdx, kT1);
}

void Compiler::divmod(bool is_signed, bool is32) {
    x86::Assembler& a = impl_->a;
    a.mov(kT1, x86::rdx);
    if (is32) {
        a.mov(x86::eax, x86::edi);
        if (is_signed) {
            a.cdq(x86::edx, x86::eax);
            a.idiv(x86::edx, x86::eax, x86::esi);
            a.movsxd(x86::rdi, x86::eax);
            a.movsxd(x86::rsi, x86::edx);
        } else {
            a.xor_(x86::edx, x86::edx);
            a.div(x86::edx, x86::eax, x86::esi);
            a.mov(x86::edi, x86::eax);
            a.mov(x86::esi, x86::edx);
        }
    } else {
        a.mov(x86::rax, x86::rdi);
        if (is_signed) {
            a.cqo(x86::rdx, x86::rax);
            a.idiv(x86::rdx, x86::rax, x86::rsi);
        } else {
            a.xor_(x86::edx, x86::edx);
            a.div(x86::rdx, x86::rax, x86::rsi);
        }
        a.mov(x86::rdi, x86::rax);
        a.mov(x86::rsi, x86::rdx);
    }
    a.mov(x86::rdx, kT1);
}

void Compiler::fmov(FType type, FOperand dst, FOperand src) {
    Impl& m = *impl_;
    m.fload(type, src, kF1);
    m.fstore(type, dst, kF1);
}

void Compiler::fop2(FOp2 op, FType type, FOperand dst, FOperand a, FOperand b) {
    Impl& m = *impl_;
    m.fload(type, a, kF1);
    m.fload(type, b, kF2);
    const bool s = type == FType::F32;
    switch (op) {
        case FOp2::Add: if (s) m.a.addss(kF1, kF2); else m.a.addsd(kF1, kF2); break;
        case FOp2::Sub: if (s) m.a.subss(kF1, kF2); else m.a.subsd(kF1, kF2); break;
        case FOp2::Mul: if (s) m.a.mulss(kF1, kF2); else m.a.mulsd(kF1, kF2); break;
        case FOp2::Div: if (s) m.a.divss(kF1, kF2); else m.a.divsd(kF1, kF2); break;
    }
    m.fstore(type, dst, kF1);
}

void Compiler::fneg(FType type, FOperand dst, FOperand src) {
    Impl& m = *impl_;
    m.fbits(type, dst, src, [&](const x86::Gp& bits) {
        if (type == FType::F32) m.a.xor_(bits, asmjit::Imm(INT32_MIN)); else m.a.btc(bits, 63);
    });
}

void Compiler::fabs(FType type, FOperand dst, FOperand src) {
    Impl& m = *impl_;
    m.fbits(type, dst, src, [&](const x86::Gp& bits) {
        if (type == FType::F32) m.a.and_(bits, asmjit::Imm(INT32_MAX)); else m.a.btr(bits, 63);
    });
}

void Compiler::set_fcompare(Operand dst, FCond cond, FType type, FOperand a, FOperand b) {
    Impl& m = *impl_;
    m.fload(type, a, kF1);
    m.fload(type, b, kF2);
    const auto ucomi = [&](const x86::Xmm& l, const x86::Xmm& r) {
        if (type == FType::F32) m.a.ucomiss(l, r); else m.a.ucomisd(l, r);
    };
    switch (cond) {
        case FCond::Equal:  // equal and ordered
            ucomi(kF1, kF2);
            m.a.sete(x86::al);
            m.a.setnp(x86::cl);
            m.a.and_(x86::al, x86::cl);
            break;
        case FCond::Less:  // b above a: false when unordered
            ucomi(kF2, kF1);
            m.a.seta(x86::al);
            break;
        case FCond::LessEqual:
            ucomi(kF2, kF1);
            m.a.setae(x86::al);
            break;
    }
    m.a.movzx(x86::eax, x86::al);
    m.store(dst, kT0, 8);
}

void Compiler::conv_from_int(FType type, FOperand dst, bool src64, Operand src) {
    Impl& m = *impl_;
    m.load(src, src64 ? Move::Mov : Move::S32, kT0);
    m.a.xorps(kF1, kF1);
    if (type == FType::F32) m.a.cvtsi2ss(kF1, kT0); else m.a.cvtsi2sd(kF1, kT0);
    m.fstore(type, dst, kF1);
}

void Compiler::conv_to_int(bool dst64, Operand dst, FType type, FOperand src) {
    Impl& m = *impl_;
    m.fload(type, src, kF1);
    const x86::Gp r = dst64 ? kT0 : x86::Gp(kT0.r32());
    if (type == FType::F32) m.a.cvttss2si(r, kF1); else m.a.cvttsd2si(r, kF1);
    if (!dst64 && dst.kind == Operand::Kind::Reg) {
        m.a.movsxd(gp(dst.reg), x86::eax);
        return;
    }
    m.store(dst, kT0, dst64 ? 8 : 4);
}

void Compiler::conv_float(FType dst_type, FOperand dst, FOperand src) {
    Impl& m = *impl_;
    const FType src_type = dst_type == FType::F32 ? FType::F64 : FType::F32;
    m.fload(src_type, src, kF1);
    if (dst_type == FType::F64) m.a.cvtss2sd(kF1, kF1); else m.a.cvtsd2ss(kF1, kF1);
    m.fstore(dst_type, dst, kF1);
}

void Compiler::call(const void* target, Ret ret) {
    Impl& m = *impl_;
    m.a.mov(kT0, reinterpret_cast<uint64_t>(target));
    m.a.call(kT0);
    if (ret == Ret::W32 || ret == Ret::W64 || ret == Ret::Pointer) m.a.mov(gp(Reg::R0), kT0);
}

void Compiler::call_reg(Reg target, Ret ret) {
    Impl& m = *impl_;
    m.a.call(gp(target));
    if (ret == Ret::W32 || ret == Ret::W64 || ret == Ret::Pointer) m.a.mov(gp(Reg::R0), kT0);
}

Call Compiler::call_label() {
    const asmjit::Label l = impl_->a.newLabel();
    impl_->a.call(l);
    return Call{l.id()};
}

PatchableCall Compiler::patchable_call(int64_t placeholder) {
    Impl& m = *impl_;
    uint8_t bytes[12] = {0x48, 0xB8};  // mov rax, imm64
    for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(placeholder) >> (8 * i));
    bytes[10] = 0xFF;  // call rax
    bytes[11] = 0xD0;
    const std::size_t at = m.offset();
    m.a.embed(bytes, sizeof(bytes));
    return PatchableCall{at + 2};
}

std::unique_ptr<ExecutableBlock> Compiler::generate() {
    Impl& m = *impl_;
    if (m.failed) return nullptr;
    for (const auto& [source, target] : m.bindings) {
        if (!m.code.isLabelValid(target) || !m.code.isLabelBound(target)) return nullptr;
        if (m.code.bindLabel(asmjit::Label(source), m.code.textSection()->id(), m.code.labelOffset(target)) !=
            asmjit::kErrorOk) {
            return nullptr;
        }
    }
    if (m.failed || m.code.hasUnresolvedLinks()) return nullptr;
    if (m.code.flatten() != asmjit::kErrorOk || m.code.resolveUnresolvedLinks() != asmjit::kErrorOk) return nullptr;
    const std::size_t size = m.code.codeSize();
    if (size == 0) return nullptr;

    std::vector<FrameRange> ranges;
    for (std::size_t i = 0; i < m.frames.size(); ++i) {
        const std::size_t end = i + 1 < m.frames.size() ? m.frames[i + 1].start : size;
        if (end > m.frames[i].start) ranges.push_back({m.frames[i].start, end, &m.frames[i].ops});
    }
    std::unique_ptr<ExecutableBlock> block = BlockAccess::make();
    uint8_t* base = BlockAccess::map(*block, size, ranges, [&](uint8_t* dst) {
        return m.code.relocateToBase(reinterpret_cast<uint64_t>(dst)) == asmjit::kErrorOk &&
               m.code.copyFlattenedData(dst, size, asmjit::CopySectionFlags::kPadSectionBuffer) == asmjit::kErrorOk;
    });
    if (!base) return nullptr;
    m.base = base;
    return block;
}

uintptr_t Compiler::label_address(Label label) const {
    return reinterpret_cast<uintptr_t>(impl_->base) + impl_->code.labelOffset(label.id);
}

uintptr_t Compiler::patch_address(PatchableCall call) const {
    return reinterpret_cast<uintptr_t>(impl_->base) + call.imm_offset;
}

}  // namespace Z64Ediviv::kit
