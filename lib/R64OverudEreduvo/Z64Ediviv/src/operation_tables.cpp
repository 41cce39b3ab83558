/*
 * Describes MIPS instructions as data for the translator: which operation to emit, which operands
 * it reads and writes, how inputs are converted first and which float checks are wanted. The
 * Tables constructor fills four arrays indexed by InstrId, for two-operand, one-operand, branch
 * and store instructions, and no id is listed in more than one of them. One shared instance,
 * forced into being at start-up, is then read through the find functions, which return null for an
 * id without an entry. Jumps, multiplication, division and coprocessor control moves are left to
 * the translator's own switch.
 */
#include "Z64Ediviv/operation_tables.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace Z64Ediviv {

namespace {

using I = InstrId;
using O = OperandKind;
using U = UnaryOpKind;
using B = BinaryOpKind;
using S = StoreOpKind;

// Serves as the default modifier, so an entry that names none takes its inputs without a
// conversion.
constexpr U M = U::Move;

// The parameter order differs from the struct: operands come before the modifiers here, so entries
// without modifiers or flags can stop early. fm asks for the float mode check and nan for the NaN
// check, both of which the translator emits before the operation.
BinaryOpEntry bin(B kind, O out, O in0, O in1, U mod0 = M, U mod1 = M, bool fm = false, bool nan = false) {
    return BinaryOpEntry{kind, out, mod0, mod1, in0, in1, fm, nan};
}
UnaryOpEntry un(U kind, O out, O in, bool fm = false, bool nan = false) { return UnaryOpEntry{kind, out, in, fm, nan}; }
// The second modifier is fixed to M, so a branch can convert just its first input. link marks
// branches that also call, and likely marks those whose delay slot runs only when the branch is
// taken.
BranchOpEntry br(B cmp, O in0, O in1, U mod0, bool link, bool likely) {
    return BranchOpEntry{cmp, mod0, M, in0, in1, link, likely};
}

// The bool in a pair tells a filled slot from a default one; without it find could not distinguish
// a missing entry from a real one whose values happen to be zero.
struct Tables {
    std::array<std::pair<bool, BinaryOpEntry>, kInstrIdCount> binary{};
    std::array<std::pair<bool, UnaryOpEntry>, kInstrIdCount> unary{};
    std::array<std::pair<bool, BranchOpEntry>, kInstrIdCount> branch{};
    std::array<std::pair<bool, StoreOpEntry>, kInstrIdCount> store{};

    Tables() {
        // Listing an id twice in one group would silently keep the later entry, since the slot is
        // simply overwritten.
        auto put = [](auto& table, I id, auto entry) { table[static_cast<std::size_t>(id)] = {true, entry}; };
        // One operation on one operand.
        for (const auto& [id, e] : std::initializer_list<std::pair<I, UnaryOpEntry>>{
                 {I::lui, un(U::LoadUpper, O::Rt, O::Imm16Unsigned)},
                 {I::mthi, un(M, O::Hi, O::Rs)},
                 {I::mtlo, un(M, O::Lo, O::Rs)},
                 {I::mfhi, un(M, O::Rd, O::Hi)},
                 {I::mflo, un(M, O::Rd, O::Lo)},
                 {I::mtc1, un(M, O::FsWord, O::Rt)},
                 {I::mfc1, un(U::ToInt32, O::Rt, O::FsWord)},
                 {I::dmtc1, un(M, O::FsLong, O::Rt)},
                 {I::dmfc1, un(M, O::Rt, O::FsLong)},
                 {I::mov_s, un(M, O::Fd, O::Fs, true)},
                 {I::mov_d, un(M, O::FdDouble, O::FsDouble, true)},
                 {I::neg_s, un(U::NegFloat, O::Fd, O::Fs, true, true)},
                 {I::abs_s, un(U::AbsFloat, O::Fd, O::Fs, true, true)},
                 {I::sqrt_s, un(U::SqrtFloat, O::Fd, O::Fs, true, true)},
                 {I::neg_d, un(U::NegDouble, O::FdDouble, O::FsDouble, true, true)},
                 {I::abs_d, un(U::AbsDouble, O::FdDouble, O::FsDouble, true, true)},
                 {I::sqrt_d, un(U::SqrtDouble, O::FdDouble, O::FsDouble, true, true)},
                 {I::cvt_s_w, un(U::CvtSFromW, O::Fd, O::FsWord, true)},
                 {I::cvt_d_w, un(U::CvtDFromW, O::FdDouble, O::FsWord, true)},
                 {I::cvt_w_s, un(U::CvtWFromS, O::FdWord, O::Fs, true)},
                 {I::cvt_w_d, un(U::CvtWFromD, O::FdWord, O::FsDouble, true)},
                 {I::cvt_d_s, un(U::CvtDFromS, O::FdDouble, O::Fs, true, true)},
                 {I::cvt_s_d, un(U::CvtSFromD, O::Fd, O::FsDouble, true, true)},
                 {I::cvt_d_l, un(U::CvtDFromL, O::FdDouble, O::FsLong, true)},
                 {I::cvt_s_l, un(U::CvtSFromL, O::Fd, O::FsLong, true)},
                 {I::cvt_l_d, un(U::CvtLFromD, O::FdLong, O::FsDouble, true, true)},
                 {I::cvt_l_s, un(U::CvtLFromS, O::FdLong, O::Fs, true, true)},
                 {I::trunc_w_s, un(U::TruncWFromS, O::FdWord, O::Fs, true)},
                 {I::round_w_s, un(U::RoundWFromS, O::FdWord, O::Fs, true)},
                 {I::ceil_w_s, un(U::CeilWFromS, O::FdWord, O::Fs, true)},
                 {I::floor_w_s, un(U::FloorWFromS, O::FdWord, O::Fs, true)},
                 {I::trunc_w_d, un(U::TruncWFromD, O::FdWord, O::FsDouble, true)},
                 {I::round_w_d, un(U::RoundWFromD, O::FdWord, O::FsDouble, true)},
                 {I::ceil_w_d, un(U::CeilWFromD, O::FdWord, O::FsDouble, true)},
                 {I::floor_w_d, un(U::FloorWFromD, O::FdWord, O::FsDouble, true)},
             }) {
            // The flags vary within this group: neg_s asks for the mode and NaN checks, mov_s and
            // trunc_w_s for the mode check alone, and mfc1 for neither. mfc1 passes its word
            // through ToInt32 on the way to Rt, while dmfc1 uses a plain Move.
            put(unary, id, e);
        }

        // Operations on two operands.
        const O RS = O::Rs, RT = O::Rt, RD = O::Rd, SI = O::Imm16Signed, UI = O::Imm16Unsigned;
        // SA32 serves shifts that a five-bit field cannot express, since it stops at 31: dsll32
        // with a field of 4 shifts by 36.
        const O SA = O::ShiftAmount, SA32 = O::ShiftAmountPlus32;
        // In the variable shifts Rt is the value and Rs the count, the reverse of the arithmetic
        // entries. The count is masked to five bits for 32-bit shifts and six for 64-bit ones, so
        // an Rs of 33 shifts by 1 in sllv and by 33 in dsllv. Forms such as add and addu share one
        // operation, so the tables carry no overflow trap. Loads belong here too, with Rs and the
        // signed immediate as the two parts of the address.
        for (const auto& [id, e] : std::initializer_list<std::pair<I, BinaryOpEntry>>{
                 {I::addu, bin(B::Add32, RD, RS, RT)},
                 {I::add, bin(B::Add32, RD, RS, RT)},
                 {I::addi, bin(B::Add32, RT, RS, SI)},
                 {I::addiu, bin(B::Add32, RT, RS, SI)},
                 {I::negu, bin(B::Sub32, RD, RS, RT)},
                 {I::subu, bin(B::Sub32, RD, RS, RT)},
                 {I::sub, bin(B::Sub32, RD, RS, RT)},
                 {I::daddu, bin(B::Add64, RD, RS, RT)},
                 {I::dadd, bin(B::Add64, RD, RS, RT)},
                 {I::daddi, bin(B::Add64, RT, RS, SI)},
                 {I::daddiu, bin(B::Add64, RT, RS, SI)},
                 {I::dsubu, bin(B::Sub64, RD, RS, RT)},
                 {I::dsub, bin(B::Sub64, RD, RS, RT)},
                 {I::and_, bin(B::And, RD, RS, RT)},
                 {I::or_, bin(B::Or, RD, RS, RT)},
                 {I::nor, bin(B::Nor, RD, RS, RT)},
                 {I::xor_, bin(B::Xor, RD, RS, RT)},
                 {I::andi, bin(B::And, RT, RS, UI)},
                 {I::ori, bin(B::Or, RT, RS, UI)},
                 {I::xori, bin(B::Xor, RT, RS, UI)},
                 {I::sllv, bin(B::ShiftLeft32, RD, RT, RS, M, U::Mask5)},
                 {I::dsllv, bin(B::ShiftLeft64, RD, RT, RS, M, U::Mask6)},
                 {I::srlv, bin(B::ShiftRightLogical32, RD, RT, RS, U::ToUnsigned32, U::Mask5)},
                 {I::dsrlv, bin(B::ShiftRightLogical64, RD, RT, RS, U::ToUnsigned64, U::Mask6)},
                 {I::srav, bin(B::ShiftRightArith32, RD, RT, RS, U::ToSigned64, U::Mask5)},
                 {I::dsrav, bin(B::ShiftRightArith64, RD, RT, RS, U::ToSigned64, U::Mask6)},
                 {I::sll, bin(B::ShiftLeft32, RD, RT, SA)},
                 {I::dsll, bin(B::ShiftLeft64, RD, RT, SA)},
                 {I::dsll32, bin(B::ShiftLeft64, RD, RT, SA32)},
                 {I::srl, bin(B::ShiftRightLogical32, RD, RT, SA, U::ToUnsigned32)},
                 {I::dsrl, bin(B::ShiftRightLogical64, RD, RT, SA, U::ToUnsigned64)},
                 {I::dsrl32, bin(B::ShiftRightLogical64, RD, RT, SA32, U::ToUnsigned64)},
                 {I::sra, bin(B::ShiftRightArith32, RD, RT, SA, U::ToSigned64)},
                 {I::dsra, bin(B::ShiftRightArith64, RD, RT, SA, U::ToSigned64)},
                 {I::dsra32, bin(B::ShiftRightArith64, RD, RT, SA32, U::ToSigned64)},
                 {I::slt, bin(B::Less, RD, RS, RT, U::ToSigned64, U::ToSigned64)},
                 {I::sltu, bin(B::Less, RD, RS, RT, U::ToUnsigned64, U::ToUnsigned64)},
                 {I::slti, bin(B::Less, RT, RS, SI, U::ToSigned64)},
                 {I::sltiu, bin(B::Less, RT, RS, SI, U::ToUnsigned64)},
                 {I::add_s, bin(B::AddFloat, O::Fd, O::Fs, O::Ft, M, M, true, true)},
                 {I::sub_s, bin(B::SubFloat, O::Fd, O::Fs, O::Ft, M, M, true, true)},
                 {I::mul_s, bin(B::MulFloat, O::Fd, O::Fs, O::Ft, M, M, true, true)},
                 {I::div_s, bin(B::DivFloat, O::Fd, O::Fs, O::Ft, M, M, true, true)},
                 {I::add_d, bin(B::AddDouble, O::FdDouble, O::FsDouble, O::FtDouble, M, M, true, true)},
                 {I::sub_d, bin(B::SubDouble, O::FdDouble, O::FsDouble, O::FtDouble, M, M, true, true)},
                 {I::mul_d, bin(B::MulDouble, O::FdDouble, O::FsDouble, O::FtDouble, M, M, true, true)},
                 {I::div_d, bin(B::DivDouble, O::FdDouble, O::FsDouble, O::FtDouble, M, M, true, true)},
                 {I::ld, bin(B::LoadDouble, RT, RS, SI)},
                 {I::lw, bin(B::LoadWord, RT, RS, SI)},
                 {I::lwu, bin(B::LoadWordUnsigned, RT, RS, SI)},
                 {I::lh, bin(B::LoadHalf, RT, RS, SI)},
                 {I::lhu, bin(B::LoadHalfUnsigned, RT, RS, SI)},
                 {I::lb, bin(B::LoadByte, RT, RS, SI)},
                 {I::lbu, bin(B::LoadByteUnsigned, RT, RS, SI)},
                 {I::ldl, bin(B::LoadDoubleLeft, RT, RS, SI)},
                 {I::ldr, bin(B::LoadDoubleRight, RT, RS, SI)},
                 {I::lwl, bin(B::LoadWordLeft, RT, RS, SI)},
                 {I::lwr, bin(B::LoadWordRight, RT, RS, SI)},
                 {I::lwc1, bin(B::LoadWord, O::FtWord, RS, SI)},
                 {I::ldc1, bin(B::LoadDouble, O::FtLong, RS, SI, M, M, true)},
             }) {
            // The logical immediates are zero-extended and the arithmetic ones sign-extended, so
            // 0xFFFF is 65535 for andi but -1 for addiu. negu can keep Rs as its first input
            // because the decoder gives that id when Rs is register 0, which makes the result 0
            // minus Rt.
            put(binary, id, e);
        }
        // Float comparisons: the unordered and negated forms compare as the ordered form;
        // the four forms that are false for ordered operands always give 0.
        struct Compare {
            // s and d are the ids of one condition in its single and double forms, so a row of the
            // list below fills two table slots.
            I s, d;
            B single, dbl;
        };
        for (const Compare& c : std::initializer_list<Compare>{
                 {I::c_eq_s, I::c_eq_d, B::EqualFloat, B::EqualDouble},
                 {I::c_seq_s, I::c_seq_d, B::EqualFloat, B::EqualDouble},
                 {I::c_ueq_s, I::c_ueq_d, B::EqualFloat, B::EqualDouble},
                 {I::c_ngl_s, I::c_ngl_d, B::EqualFloat, B::EqualDouble},
                 {I::c_olt_s, I::c_olt_d, B::LessFloat, B::LessDouble},
                 {I::c_lt_s, I::c_lt_d, B::LessFloat, B::LessDouble},
                 {I::c_ult_s, I::c_ult_d, B::LessFloat, B::LessDouble},
                 {I::c_nge_s, I::c_nge_d, B::LessFloat, B::LessDouble},
                 {I::c_ole_s, I::c_ole_d, B::LessEqualFloat, B::LessEqualDouble},
                 {I::c_le_s, I::c_le_d, B::LessEqualFloat, B::LessEqualDouble},
                 {I::c_ule_s, I::c_ule_d, B::LessEqualFloat, B::LessEqualDouble},
                 {I::c_ngt_s, I::c_ngt_d, B::LessEqualFloat, B::LessEqualDouble},
                 {I::c_f_s, I::c_f_d, B::False, B::False},
                 {I::c_sf_s, I::c_sf_d, B::False, B::False},
                 {I::c_un_s, I::c_un_d, B::False, B::False},
                 {I::c_ngle_s, I::c_ngle_d, B::False, B::False},
             }) {
            // The result goes to FpCondition, which the bc1 branches read later. The NaN flag
            // stays off, so a comparison with a NaN operand does not ask for the NaN check.
            put(binary, c.s, bin(c.single, O::FpCondition, O::Fs, O::Ft, M, M, true));
            put(binary, c.d, bin(c.dbl, O::FpCondition, O::FsDouble, O::FtDouble, M, M, true));
        }

        // Conditional branches.
        const U S64 = U::ToSigned64;
        // Comparisons with zero view the register as signed 64 bits. bc1f branches when
        // FpCondition equals zero and bc1t when it does not. link sends the translator through a
        // call, and likely makes translate_function jump around the delay slot when the branch is
        // not taken; bgezall has both. The unconditional b is not listed because the translator
        // handles it before looking here.
        for (const auto& [id, e] : std::initializer_list<std::pair<I, BranchOpEntry>>{
                 {I::beq, br(B::Equal, RS, RT, M, false, false)},
                 {I::beql, br(B::Equal, RS, RT, M, false, true)},
                 {I::bne, br(B::NotEqual, RS, RT, M, false, false)},
                 {I::bnel, br(B::NotEqual, RS, RT, M, false, true)},
                 {I::bgez, br(B::GreaterEqual, RS, O::Zero, S64, false, false)},
                 {I::bgezl, br(B::GreaterEqual, RS, O::Zero, S64, false, true)},
                 {I::bgtz, br(B::Greater, RS, O::Zero, S64, false, false)},
                 {I::bgtzl, br(B::Greater, RS, O::Zero, S64, false, true)},
                 {I::blez, br(B::LessEqual, RS, O::Zero, S64, false, false)},
                 {I::blezl, br(B::LessEqual, RS, O::Zero, S64, false, true)},
                 {I::bltz, br(B::Less, RS, O::Zero, S64, false, false)},
                 {I::bltzl, br(B::Less, RS, O::Zero, S64, false, true)},
                 {I::bgezal, br(B::GreaterEqual, RS, O::Zero, S64, true, false)},
                 {I::bgezall, br(B::GreaterEqual, RS, O::Zero, S64, true, true)},
                 {I::bltzal, br(B::Less, RS, O::Zero, S64, true, false)},
                 {I::bltzall, br(B::Less, RS, O::Zero, S64, true, true)},
                 {I::bc1f, br(B::Equal, O::FpCondition, O::Zero, M, false, false)},
                 {I::bc1fl, br(B::Equal, O::FpCondition, O::Zero, M, false, true)},
                 {I::bc1t, br(B::NotEqual, O::FpCondition, O::Zero, M, false, false)},
                 {I::bc1tl, br(B::NotEqual, O::FpCondition, O::Zero, M, false, true)},
             }) {
            put(branch, id, e);
        }

        // Stores: the value operand goes to Rs + the sign-extended immediate.
        for (const auto& [id, e] : std::initializer_list<std::pair<I, StoreOpEntry>>{
                 {I::sd, {S::SD, RT}},
                 {I::sdl, {S::SDL, RT}},
                 {I::sdr, {S::SDR, RT}},
                 {I::sw, {S::SW, RT}},
                 {I::swl, {S::SWL, RT}},
                 {I::swr, {S::SWR, RT}},
                 {I::sh, {S::SH, RT}},
                 {I::sb, {S::SB, RT}},
                 {I::sdc1, {S::SDC1, O::FtLong}},
                 {I::swc1, {S::SWC1, O::FtWord}},
             }) {
            // The entries hold just the kind and the value operand, with no float mode flag, so
            // the translator makes that check itself when the kind is SDC1.
            put(store, id, e);
        }
    }
};

// A static inside a function is built when first reached and just once, even with several threads
// calling. A find call that runs before the start-up line below therefore builds the tables itself
// instead of reading unfilled ones.
const Tables& tables() {
    static const Tables t;
    return t;
}

// Built at start-up, before anything translates.
[[maybe_unused]] const bool kBuiltAtStart = (build_operation_tables(), true);

// Returns a pointer into the shared tables, which stay in place until program exit and are not the
// caller's to free. The range test has to come first because table[i] must not be read at or past
// N.
template <typename Entry, std::size_t N>
const Entry* find(const std::array<std::pair<bool, Entry>, N>& table, InstrId id) {
    const auto i = static_cast<std::size_t>(id);
    return i < N && table[i].first ? &table[i].second : nullptr;
}

}  // namespace

// The reference is discarded because the call matters for building the tables; repeating it does
// nothing more.
void build_operation_tables() { (void)tables(); }

const BinaryOpEntry* find_binary_op(InstrId id) { return find(tables().binary, id); }
const UnaryOpEntry* find_unary_op(InstrId id) { return find(tables().unary, id); }
const BranchOpEntry* find_branch_op(InstrId id) { return find(tables().branch, id); }
const StoreOpEntry* find_store_op(InstrId id) { return find(tables().store, id); }

// These four tests compare enumerator positions, so they depend on the order in which OperandKind
// is declared. A kind inserted between Fd and FtLong would count as a float register here,
// whatever it means.
bool is_fpr_operand(OperandKind k) { return k >= OperandKind::Fd && k <= OperandKind::FtLong; }
// Covers single and double operands together; is_double_operand tells the width apart.
bool is_float_operand(OperandKind k) { return k >= OperandKind::Fd && k <= OperandKind::FtDouble; }
bool is_double_operand(OperandKind k) { return k >= OperandKind::FdDouble && k <= OperandKind::FtDouble; }
bool is_word_operand(OperandKind k) { return k >= OperandKind::FdWord && k <= OperandKind::FtWord; }

}  // namespace Z64Ediviv
