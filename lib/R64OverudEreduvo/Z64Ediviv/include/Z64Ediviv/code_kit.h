#pragma once
// The code-generation kit of the live generator: a small register-machine layer over the
// x86-64 assembler (System V calling convention), our own executable memory and the
// unwind information of generated frames.
//
// Registers: four scratch registers R0-R3 (R0-R2 are the first three argument registers,
// so calls take their arguments from R0 on without moves), one float scratch register FR0
// (the first float argument and the float result), five saved registers S0-S4 that keep
// their values across calls. Operations take registers, immediates or memory operands
// (base register plus optional index register plus displacement) in any combination; the
// layer's own temporaries are host registers outside that set.
//
// Executable memory is never writable and executable at once: generated code is copied
// into fresh read-write pages that then become read+execute, and a patch reopens the
// pages for the write only. Every frame opened with enter() gets unwind information, so
// exceptions (a game thread's end) pass through generated frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Z64Ediviv::kit {

// C0 and C1 are two more registers that do not survive calls, left alone by every kit
// operation: the generator keeps values in them between its own operations.
enum class Reg : uint8_t { R0, R1, R2, R3, S0, S1, S2, S3, S4, C0, C1 };
inline constexpr int kMaxSaved = 5;

// Host memory at base + index + disp.
struct Mem {
    Reg base = Reg::R0;
    bool has_index = false;
    Reg index = Reg::R0;
    int32_t disp = 0;
};
inline Mem mem(Reg base, int32_t disp = 0) { return Mem{base, false, Reg::R0, disp}; }
inline Mem mem(Reg base, Reg index, int32_t disp = 0) { return Mem{base, true, index, disp}; }

// An integer operand: a register, an immediate or memory.
struct Operand {
    enum class Kind : uint8_t { Reg, Imm, Mem };
    Kind kind = Kind::Imm;
    Reg reg = Reg::R0;
    int64_t imm = 0;
    Mem m{};

    Operand(Reg r) : kind(Kind::Reg), reg(r) {}  // NOLINT: registers convert
    Operand(Mem x) : kind(Kind::Mem), m(x) {}    // NOLINT: memory converts
    static Operand immediate(int64_t v) {
        Operand o(Reg::R0);
        o.kind = Kind::Imm;
        o.imm = v;
        return o;
    }
};
inline Operand imm(int64_t v) { return Operand::immediate(v); }

// A float operand: FR0 or memory.
struct FOperand {
    bool is_reg = true;
    Mem m{};
    FOperand(Mem x) : is_reg(false), m(x) {}  // NOLINT: memory converts
    static FOperand fr0() { return FOperand(); }

private:
    FOperand() = default;
};
inline const FOperand FR0 = FOperand::fr0();

// Integer moves. A register destination gets the full 64-bit result of the extension
// (Mov32 and U32 zero-extend); a memory destination receives the move's width in bytes.
enum class Move : uint8_t { Mov, Mov32, S32, U32, S16, U16, S8, U8 };

// Two-operand integer operations. Shifts and rotations use the count modulo the width;
// the masked forms state that the mask is meant, the plain forms that the count is in range.
enum class Op2 : uint8_t { Add, Sub, And, Or, Xor, Shl, Lshr, Ashr, MShl, MLshr, MAshr, Rotl };

// Comparisons of a with b.
enum class Cond : uint8_t {
    Equal, NotEqual,
    Less, GreaterEqual, Greater, LessEqual,                      // unsigned
    SigLess, SigGreaterEqual, SigGreater, SigLessEqual,  // signed
};

enum class FType : uint8_t { F32, F64 };
enum class FOp2 : uint8_t { Add, Sub, Mul, Div };
// Ordered float comparisons (false when either operand is NaN).
enum class FCond : uint8_t { Equal, Less, LessEqual };

// What a called function returns: into R0 for the integer kinds, FR0 for the float kinds.
enum class Ret : uint8_t { None, W32, W64, Pointer, F32, F64 };

// Handles. A label is a placed position; a jump or a direct call waits for set_label.
struct Label {
    uint32_t id = 0;
};
struct Jump {
    uint32_t id = 0;
};
struct Call {
    uint32_t id = 0;
};
// An absolute call whose target can be rewritten after generation: `imm_offset` is the
// code offset of the target's 64-bit immediate.
struct PatchableCall {
    std::size_t imm_offset = 0;
};

// A block of generated code in executable memory, with its unwind registration. Released
// (unregistered and unmapped) on destruction.
class ExecutableBlock {
public:
    ~ExecutableBlock();
    ExecutableBlock(const ExecutableBlock&) = delete;
    ExecutableBlock& operator=(const ExecutableBlock&) = delete;

    uint8_t* code() const { return base_; }
    std::size_t code_size() const { return code_size_; }
    std::size_t mapping_size() const { return mapping_size_; }

    struct Unwind;  // the block's registration with the unwinders

private:
    friend struct BlockAccess;
    ExecutableBlock();
    uint8_t* base_ = nullptr;
    std::size_t code_size_ = 0;
    std::size_t mapping_size_ = 0;
    std::unique_ptr<Unwind> unwind_;
};

// Rewrites the target of a patchable call at `patch_address` (the executable address of
// its immediate). The writable view lies `executable_offset` bytes below the executable
// one (0 for this kit). False when the pages cannot be reopened. The pages are not
// executable during the write: no thread may run code in them meanwhile (the linker
// patches before the code first runs).
bool set_jump_address(uintptr_t patch_address, const void* target, intptr_t executable_offset);

class Compiler {
public:
    Compiler();
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    // An operation failed (an encoding the assembler refused, a bad operand); generate()
    // then yields nothing.
    // Only the tests call this: it serves mods, which are never loaded.
    bool failed() const;

    // Frames. enter() opens a frame saving S0..S(saved-1); with args_in_saved the two
    // pointer arguments move to S0 and S1, else they stay in R0 and R1. The stack is
    // 16-byte aligned at every call made inside the frame; a frame that leaves only by
    // ret() or tail_call() and makes no calls may say so (makes_calls false) and skip
    // the alignment.
    void enter(int saved, bool args_in_saved, bool makes_calls = true);
    void ret();
    // Leaves the current frame and jumps to `target`; the callee's return returns from
    // this function with its result.
    void tail_call(const void* target);

    // Labels and jumps.
    Label label();
    Jump jump();
    Jump cmp_jump(Cond cond, Operand a, Operand b);  // 64-bit compare; jumps when a cond b
    void jump_to(Reg target);                        // jump through a register
    void set_label(Jump jump, Label label);

    // Integer operations.
    void mov(Move kind, Operand dst, Operand src);
    // dst = a op b; the 32-bit form computes on the low halves and writes 32 bits (a
    // register destination is zero-extended).
    void op2(Op2 op, bool is32, Operand dst, Operand a, Operand b);
    // dst = (a cond b) ? 1 : 0, 64-bit compare.
    void set_compare(Operand dst, Cond cond, Operand a, Operand b);
    // dst = if_true when (a cond b), else dst unchanged.
    void select(Cond cond, Operand a, Operand b, Reg dst, Operand if_true);
    // R1:R0 = R0 * R1 as a 128-bit product.
    void lmul(bool is_signed);
    // R0 = R0 / R1, R1 = R0 % R1; the 32-bit form divides the low halves and extends
    // the results (sign for signed, zero for unsigned). The divisor must not be 0.
    void divmod(bool is_signed, bool is32);

    // Float operations.
    void fmov(FType type, FOperand dst, FOperand src);
    void fop2(FOp2 op, FType type, FOperand dst, FOperand a, FOperand b);
    void fneg(FType type, FOperand dst, FOperand src);
    void fabs(FType type, FOperand dst, FOperand src);
    void set_fcompare(Operand dst, FCond cond, FType type, FOperand a, FOperand b);
    // dst = the signed integer src (32 or 64 bits) as a float.
    void conv_from_int(FType type, FOperand dst, bool src64, Operand src);
    // dst = the float src as a signed integer (32 or 64 bits), truncating.
    // Only the tests call this: it serves mods, which are never loaded.
    void conv_to_int(bool dst64, Operand dst, FType type, FOperand src);
    // F32 <-> F64.
    void conv_float(FType dst_type, FOperand dst, FOperand src);

    // Calls. Arguments are in R0.. (integer) or FR0 (one float); the scratch registers do
    // not survive a call, the saved ones do.
    void call(const void* target, Ret ret);
    // The same through a register holding the target (R3 keeps it clear of the arguments).
    void call_reg(Reg target, Ret ret);
    Call call_label();  // a direct call, target set by set_label
    void set_label(Call call, Label label);
    // mov rax, imm64; call rax, with `placeholder` as the first target.
    PatchableCall patchable_call(int64_t placeholder);

    // Generates the code into a new executable block; null when nothing can be generated
    // (a failed operation, a jump never pointed at a label, no code). After success the
    // addresses below are final.
    std::unique_ptr<ExecutableBlock> generate();
    uintptr_t label_address(Label label) const;
    uintptr_t patch_address(PatchableCall call) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Z64Ediviv::kit
