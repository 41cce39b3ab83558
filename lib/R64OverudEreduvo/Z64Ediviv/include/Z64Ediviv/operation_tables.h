#pragma once
// The regular MIPS instructions as table entries: operations on one or two operands written
// to one destination, conditional branches and stores, looked up by instruction id. The
// instruction translator hands the entries to the generator, which emits each kind once.
#include <cstdint>

#include "Z64Ediviv/mips_decoder.h"

namespace Z64Ediviv {

enum class OperandKind : uint8_t {
    Rd = 0, Rs = 1, Rt = 2,
    Fd = 3, Fs = 4, Ft = 5,
    FdDouble = 6, FsDouble = 7, FtDouble = 8,
    FdWord = 9, FsWord = 10, FtWord = 11,
    FdWordHigh = 12, FsWordHigh = 13, FtWordHigh = 14,
    FdLong = 15, FsLong = 16, FtLong = 17,
    Imm16Unsigned = 18, Imm16Signed = 19,
    ShiftAmount = 20, ShiftAmountPlus32 = 21,
    FpCondition = 22,
    Hi = 23, Lo = 24,
    Zero = 25,
};

enum class UnaryOpKind : uint8_t {
    Move = 0, ToSigned32, ToUnsigned32, ToSigned64, ToUnsigned64, LoadUpper, Mask5, Mask6, ToInt32,
    NegFloat, NegDouble, AbsFloat, AbsDouble, SqrtFloat, SqrtDouble,
    CvtSFromW, CvtWFromS, CvtDFromW, CvtWFromD, CvtDFromS, CvtSFromD, CvtDFromL, CvtLFromD, CvtSFromL, CvtLFromS,
    TruncWFromS, TruncWFromD, TruncLFromS, TruncLFromD,
    RoundWFromS, RoundWFromD, RoundLFromS, RoundLFromD,
    CeilWFromS, CeilWFromD, CeilLFromS, CeilLFromD,
    FloorWFromS, FloorWFromD, FloorLFromS, FloorLFromD,
};

enum class BinaryOpKind : uint8_t {
    Add32 = 0, Sub32, Add64, Sub64,
    AddFloat, AddDouble, SubFloat, SubDouble, MulFloat, MulDouble, DivFloat, DivDouble,
    And, Or, Nor, Xor,
    ShiftLeft32, ShiftLeft64, ShiftRightLogical32, ShiftRightLogical64, ShiftRightArith32, ShiftRightArith64,
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    EqualFloat, LessFloat, LessEqualFloat, EqualDouble, LessDouble, LessEqualDouble,
    LoadDouble, LoadWord, LoadWordUnsigned, LoadHalf, LoadHalfUnsigned, LoadByte, LoadByteUnsigned,
    LoadDoubleLeft, LoadDoubleRight, LoadWordLeft, LoadWordRight,
    False = 46,
};

enum class StoreOpKind : uint8_t { SD = 0, SDL, SDR, SW, SWL, SWR, SH, SB, SDC1, SWC1 };

struct BinaryOpEntry {
    BinaryOpKind kind;
    OperandKind output;
    UnaryOpKind modifier0, modifier1;
    OperandKind input0, input1;
    bool check_float_mode, check_nan;
};

struct UnaryOpEntry {
    UnaryOpKind kind;
    OperandKind output, input;
    bool check_float_mode, check_nan;
};

struct BranchOpEntry {
    BinaryOpKind comparison;
    UnaryOpKind modifier0, modifier1;
    OperandKind input0, input1;
    bool link, likely;
};

struct StoreOpEntry {
    StoreOpKind kind;
    OperandKind value;
};

// Builds the four tables (once; later calls do nothing).
void build_operation_tables();

// The entry for an instruction id, or null when the table has none.
const BinaryOpEntry* find_binary_op(InstrId id);
const UnaryOpEntry* find_unary_op(InstrId id);
const BranchOpEntry* find_branch_op(InstrId id);
const StoreOpEntry* find_store_op(InstrId id);

// Operand classes.
bool is_fpr_operand(OperandKind k);     // Fd .. FtLong
bool is_float_operand(OperandKind k);   // single or double: Fd .. FtDouble
bool is_double_operand(OperandKind k);  // FdDouble .. FtDouble
bool is_word_operand(OperandKind k);    // FdWord .. FtWord

}  // namespace Z64Ediviv
