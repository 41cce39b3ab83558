// The operation tables: their sizes, and the rows whose choices matter most.
#include <gtest/gtest.h>

#include <map>

#include "Z64Ediviv/operation_tables.h"

namespace Z64Ediviv {
namespace {

using O = OperandKind;
using U = UnaryOpKind;
using B = BinaryOpKind;

TEST(OperationTablesTest, TablesHoldTheirRowsOnly) {
    build_operation_tables();
    std::size_t binary = 0, unary = 0, branch = 0, store = 0;
    for (std::size_t i = 0; i < kInstrIdCount; ++i) {
        const auto id = static_cast<InstrId>(i);
        const int in_tables = (find_binary_op(id) != nullptr) + (find_unary_op(id) != nullptr) +
                              (find_branch_op(id) != nullptr) + (find_store_op(id) != nullptr);
        EXPECT_LE(in_tables, 1) << instruction_name(id);
        binary += find_binary_op(id) != nullptr;
        unary += find_unary_op(id) != nullptr;
        branch += find_branch_op(id) != nullptr;
        store += find_store_op(id) != nullptr;
    }
    EXPECT_EQ(binary, 92u);
    EXPECT_EQ(unary, 35u);
    EXPECT_EQ(branch, 20u);
    EXPECT_EQ(store, 10u);
    // Handled by the translator itself, or not at all: the 64-bit results of trunc, round,
    // ceil and floor, the jumps, b, and the coprocessor-0 and control-register moves.
    for (InstrId id : {InstrId::trunc_l_s, InstrId::trunc_l_d, InstrId::round_l_s, InstrId::ceil_l_d,
                       InstrId::floor_l_s, InstrId::b, InstrId::j, InstrId::jal, InstrId::jr, InstrId::jalr,
                       InstrId::mfc0, InstrId::cfc1, InstrId::mult, InstrId::syscall, InstrId::nop}) {
        EXPECT_EQ(find_binary_op(id), nullptr) << instruction_name(id);
        EXPECT_EQ(find_unary_op(id), nullptr) << instruction_name(id);
        EXPECT_EQ(find_branch_op(id), nullptr) << instruction_name(id);
    }
}

TEST(OperationTablesTest, RowsThatCarryTheSemantics) {
    // mfc1 sign-extends the word into the GPR; dmfc1 copies all 64 bits.
    const UnaryOpEntry* mfc1 = find_unary_op(InstrId::mfc1);
    ASSERT_NE(mfc1, nullptr);
    EXPECT_EQ(mfc1->kind, U::ToInt32);
    EXPECT_EQ(mfc1->input, O::FsWord);
    EXPECT_EQ(mfc1->output, O::Rt);
    const UnaryOpEntry* dmfc1 = find_unary_op(InstrId::dmfc1);
    ASSERT_NE(dmfc1, nullptr);
    EXPECT_EQ(dmfc1->kind, U::Move);
    EXPECT_EQ(dmfc1->input, O::FsLong);
    // sltiu: the sign-extended immediate compared as an unsigned 64-bit value.
    const BinaryOpEntry* sltiu = find_binary_op(InstrId::sltiu);
    ASSERT_NE(sltiu, nullptr);
    EXPECT_EQ(sltiu->kind, B::Less);
    EXPECT_EQ(sltiu->input1, O::Imm16Signed);
    EXPECT_EQ(sltiu->modifier0, U::ToUnsigned64);
    // The unordered, ordered and negated comparisons: one comparison, fm but no NaN check.
    struct Cmp {
        InstrId id;
        B kind;
    };
    for (const Cmp& c : {Cmp{InstrId::c_un_s, B::False}, Cmp{InstrId::c_ngle_d, B::False},
                         Cmp{InstrId::c_ueq_s, B::EqualFloat}, Cmp{InstrId::c_nge_d, B::LessDouble},
                         Cmp{InstrId::c_ngt_s, B::LessEqualFloat}}) {
        const BinaryOpEntry* e = find_binary_op(c.id);
        ASSERT_NE(e, nullptr) << instruction_name(c.id);
        EXPECT_EQ(e->kind, c.kind) << instruction_name(c.id);
        EXPECT_EQ(e->output, O::FpCondition);
        EXPECT_TRUE(e->check_float_mode);
        EXPECT_FALSE(e->check_nan);
    }
    // Shifts by register use the low 5 (6) bits of rs; srav's operand is taken signed.
    const BinaryOpEntry* srav = find_binary_op(InstrId::srav);
    ASSERT_NE(srav, nullptr);
    EXPECT_EQ(srav->input0, O::Rt);
    EXPECT_EQ(srav->input1, O::Rs);
    EXPECT_EQ(srav->modifier0, U::ToSigned64);
    EXPECT_EQ(srav->modifier1, U::Mask5);
    EXPECT_EQ(find_binary_op(InstrId::dsll32)->input1, O::ShiftAmountPlus32);
    // negu reads rs, which the decoder leaves as $zero.
    EXPECT_EQ(find_binary_op(InstrId::negu)->kind, B::Sub32);
    // Loads: lwc1 writes the FPR's raw word, ldc1 its 64 bits.
    EXPECT_EQ(find_binary_op(InstrId::lwc1)->output, O::FtWord);
    EXPECT_EQ(find_binary_op(InstrId::ldc1)->output, O::FtLong);
    // Branches: link and likely flags, signed comparisons against zero.
    const BranchOpEntry* bgezall = find_branch_op(InstrId::bgezall);
    ASSERT_NE(bgezall, nullptr);
    EXPECT_TRUE(bgezall->link);
    EXPECT_TRUE(bgezall->likely);
    EXPECT_EQ(bgezall->comparison, B::GreaterEqual);
    EXPECT_EQ(bgezall->modifier0, U::ToSigned64);
    EXPECT_EQ(bgezall->input1, O::Zero);
    const BranchOpEntry* bc1t = find_branch_op(InstrId::bc1t);
    ASSERT_NE(bc1t, nullptr);
    EXPECT_EQ(bc1t->comparison, B::NotEqual);
    EXPECT_EQ(bc1t->input0, O::FpCondition);
    EXPECT_FALSE(bc1t->likely);
    EXPECT_FALSE(find_branch_op(InstrId::beq)->likely);
    EXPECT_TRUE(find_branch_op(InstrId::beql)->likely);
    // Stores.
    EXPECT_EQ(find_store_op(InstrId::sdc1)->value, O::FtLong);
    EXPECT_EQ(find_store_op(InstrId::swc1)->value, O::FtWord);
    EXPECT_EQ(find_store_op(InstrId::sb)->kind, StoreOpKind::SB);
}

// The float-mode and NaN check flags of every row: the float arithmetic, square roots, negations,
// absolute values and the conversions from a float check both; moves, comparisons, the other
// conversions and ldc1 check the float mode only; every other row checks neither.
TEST(OperationTablesTest, EveryRowCarriesItsFloatChecks) {
    using I = InstrId;
    struct Flags {
        bool fm, nan;
    };
    std::map<InstrId, Flags> binary, unary;
    for (I id : {I::add_s, I::sub_s, I::mul_s, I::div_s, I::add_d, I::sub_d, I::mul_d, I::div_d})
        binary[id] = {true, true};
    for (I id : {I::c_eq_s, I::c_seq_s, I::c_ueq_s, I::c_ngl_s, I::c_olt_s, I::c_lt_s, I::c_ult_s, I::c_nge_s,
                 I::c_ole_s, I::c_le_s, I::c_ule_s, I::c_ngt_s, I::c_f_s, I::c_sf_s, I::c_un_s, I::c_ngle_s,
                 I::c_eq_d, I::c_seq_d, I::c_ueq_d, I::c_ngl_d, I::c_olt_d, I::c_lt_d, I::c_ult_d, I::c_nge_d,
                 I::c_ole_d, I::c_le_d, I::c_ule_d, I::c_ngt_d, I::c_f_d, I::c_sf_d, I::c_un_d, I::c_ngle_d, I::ldc1})
        binary[id] = {true, false};
    for (I id : {I::neg_s, I::abs_s, I::sqrt_s, I::neg_d, I::abs_d, I::sqrt_d, I::cvt_d_s, I::cvt_s_d, I::cvt_l_d,
                 I::cvt_l_s})
        unary[id] = {true, true};
    for (I id : {I::mov_s, I::mov_d, I::cvt_s_w, I::cvt_d_w, I::cvt_w_s, I::cvt_w_d, I::cvt_d_l, I::cvt_s_l,
                 I::trunc_w_s, I::round_w_s, I::ceil_w_s, I::floor_w_s, I::trunc_w_d, I::round_w_d, I::ceil_w_d,
                 I::floor_w_d})
        unary[id] = {true, false};
    std::size_t seen = 0;
    for (std::size_t i = 0; i < kInstrIdCount; ++i) {
        const auto id = static_cast<InstrId>(i);
        if (const BinaryOpEntry* e = find_binary_op(id)) {
            const Flags want = binary.contains(id) ? binary[id] : Flags{false, false};
            EXPECT_EQ(e->check_float_mode, want.fm) << instruction_name(id);
            EXPECT_EQ(e->check_nan, want.nan) << instruction_name(id);
            seen += binary.contains(id);
        }
        if (const UnaryOpEntry* e = find_unary_op(id)) {
            const Flags want = unary.contains(id) ? unary[id] : Flags{false, false};
            EXPECT_EQ(e->check_float_mode, want.fm) << instruction_name(id);
            EXPECT_EQ(e->check_nan, want.nan) << instruction_name(id);
            seen += unary.contains(id);
        }
    }
    EXPECT_EQ(seen, binary.size() + unary.size());  // every listed row is in its table
}

TEST(OperationTablesTest, OperandClasses) {
    // Every operand kind with its class: an FPR at all, a float (single or double), a double,
    // a word. The kinds are listed here in their numeric order, so each range is seen at both
    // ends and one past.
    const struct {
        O kind;
        bool fpr, flt, dbl, word;
    } rows[] = {
        {O::Rd, false, false, false, false},          {O::Rs, false, false, false, false},
        {O::Rt, false, false, false, false},          {O::Fd, true, true, false, false},
        {O::Fs, true, true, false, false},            {O::Ft, true, true, false, false},
        {O::FdDouble, true, true, true, false},       {O::FsDouble, true, true, true, false},
        {O::FtDouble, true, true, true, false},       {O::FdWord, true, false, false, true},
        {O::FsWord, true, false, false, true},        {O::FtWord, true, false, false, true},
        {O::FdWordHigh, true, false, false, false},   {O::FsWordHigh, true, false, false, false},
        {O::FtWordHigh, true, false, false, false},   {O::FdLong, true, false, false, false},
        {O::FsLong, true, false, false, false},       {O::FtLong, true, false, false, false},
        {O::Imm16Unsigned, false, false, false, false}, {O::Imm16Signed, false, false, false, false},
        {O::ShiftAmount, false, false, false, false}, {O::ShiftAmountPlus32, false, false, false, false},
        {O::FpCondition, false, false, false, false}, {O::Hi, false, false, false, false},
        {O::Lo, false, false, false, false},          {O::Zero, false, false, false, false},
    };
    for (const auto& r : rows) {
        const int k = static_cast<int>(r.kind);
        EXPECT_EQ(is_fpr_operand(r.kind), r.fpr) << k;
        EXPECT_EQ(is_float_operand(r.kind), r.flt) << k;
        EXPECT_EQ(is_double_operand(r.kind), r.dbl) << k;
        EXPECT_EQ(is_word_operand(r.kind), r.word) << k;
    }
}

}  // namespace
}  // namespace Z64Ediviv
