// The code-generation kit: every operation run on real host code against a model written
// here, in register, immediate and memory forms; calls with their arguments, results and
// stack alignment; labels and jumps; patchable calls; the protection of executable memory;
// exceptions passing through generated frames.
#define UNW_LOCAL_ONLY
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libunwind.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Z64Ediviv/code_kit.h"
#include "process_maps.h"

namespace Z64Ediviv::kit {
namespace {

// A frame-opening function (args in S0, S1) whose body works on 16 slots at S1.
struct Slots {
    // Every slot starts at zero, and several tests count on it: a store that a jump skips must
    // leave 0 behind, and the loop test adds onto slots 1 and 2 without setting them first.
    int64_t s[16] = {};
};
using Fn = void (*)(void*, Slots*);

// The function pointer leads into the code that the block holds, so the two are kept together and
// fn is called only while the block lives. A null fn means that generate() returned no block.
struct Built {
    std::unique_ptr<ExecutableBlock> block;
    Fn fn = nullptr;
};

// Wraps a body in one complete frame. The entry label is placed before enter(), so the function
// starts with the frame's opening, and its address is asked for only after generate() has produced
// the block.
Built build(const std::function<void(Compiler&)>& body) {
    Compiler c;
    const Label entry = c.label();
    // Five saved registers with both arguments moved into the first two: bodies find the slots
    // through S1 and may use S2 to S4 as well, since ret() gives the caller's values back.
    c.enter(5, true);
    body(c);
    c.ret();
    Built b;
    b.block = c.generate();
    if (b.block) b.fn = reinterpret_cast<Fn>(c.label_address(entry));
    return b;
}

// Slot i lies 8 * i bytes past S1, so slot(3) is byte 24 of the array. This holds only in a frame
// that moved its arguments into saved registers, and only while the body leaves S1 alone.
Mem slot(int i) { return mem(Reg::S1, 8 * i); }

// ASSERT_NE returns from this function only, not from the test that called it. After a failed
// build the test goes on with its slots as it set them, so its own expectations then fail too.
void run(const std::function<void(Compiler&)>& body, Slots& s) {
    Built b = build(body);
    ASSERT_NE(b.fn, nullptr);
    b.fn(nullptr, &s);
}

// Reference results of the two-operand operations.
int64_t model(Op2 op, bool is32, int64_t a, int64_t b) {
    // The 32-bit form works on the low halves and its result is zero-extended: 0x7FFFFFFF + 1 is
    // expected as 0x0000000080000000, not as a negative 64-bit number.
    if (is32) {
        // Masking the count is part of the expected result and also keeps the shifts below defined
        // in C++. A count of 36 shifts by 4 here, and 0x100000041 has the low half 0x41, which
        // shifts by 1.
        const uint32_t x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b), n = y & 31;
        uint32_t r = 0;
        switch (op) {
            case Op2::Add: r = x + y; break;
            case Op2::Sub: r = x - y; break;
            case Op2::And: r = x & y; break;
            case Op2::Or: r = x | y; break;
            case Op2::Xor: r = x ^ y; break;
            case Op2::Shl: case Op2::MShl: r = x << n; break;
            case Op2::Lshr: case Op2::MLshr: r = x >> n; break;
            // The shift is done on the signed type so that the sign bit is copied in: -8 >> 1
            // gives 0xFFFFFFFC. The cast back to unsigned then keeps the widening at the end from
            // extending the sign.
            case Op2::Ashr: case Op2::MAshr: r = static_cast<uint32_t>(static_cast<int32_t>(x) >> n); break;
            case Op2::Rotl: r = std::rotl(x, static_cast<int>(n)); break;
        }
        return static_cast<int64_t>(static_cast<uint64_t>(r));
    }
    // Add, Sub and the left shifts run on unsigned values, where wrapping around is defined; on
    // int64_t an overflow would be undefined. Counts are taken modulo 64, so 36 stays 36 and
    // 0x100000041 becomes 1.
    const uint64_t x = static_cast<uint64_t>(a), y = static_cast<uint64_t>(b), n = y & 63;
    uint64_t r = 0;
    switch (op) {
        case Op2::Add: r = x + y; break;
        case Op2::Sub: r = x - y; break;
        case Op2::And: r = x & y; break;
        case Op2::Or: r = x | y; break;
        case Op2::Xor: r = x ^ y; break;
        case Op2::Shl: case Op2::MShl: r = x << n; break;
        case Op2::Lshr: case Op2::MLshr: r = x >> n; break;
        // This case shifts the signed a instead of x, because x would bring in zeros:
        // 0x8000000000000000 >> 32 has to give 0xFFFFFFFF80000000.
        case Op2::Ashr: case Op2::MAshr: r = static_cast<uint64_t>(a >> n); break;
        case Op2::Rotl: r = std::rotl(x, static_cast<int>(n)); break;
    }
    return static_cast<int64_t>(r);
}

// Each operation, width and value pair gets a generated function of its own that computes the same
// result in four operand forms. All four are held against one model value, so a form that differs
// from the others is named by its slot.
TEST(CodeKitTest, TwoOperandOperationsInEveryOperandForm) {
    const Op2 ops[] = {Op2::Add, Op2::Sub, Op2::And, Op2::Or, Op2::Xor, Op2::Shl, Op2::Lshr,
                       Op2::Ashr, Op2::MShl, Op2::MLshr, Op2::MAshr, Op2::Rotl};
    // The last pair tells the widths apart: its low half is zero and its count of 32 masks to 0 in
    // the 32-bit form, while the 64-bit form really shifts by 32.
    const std::pair<int64_t, int64_t> values[] = {
        {0x7FFFFFFF, 1},                             // 32-bit overflow
        {-8, 1},                                     // arithmetic shift of a negative value
        {0x123456789ABCDEF0, 36},                    // counts past 31
        {-1, 0x100000041},                           // an immediate wider than 32 bits; masked counts
        {static_cast<int64_t>(0x8000000000000000ull), 32},
    };
    for (Op2 op : ops) {
        for (bool is32 : {false, true}) {
            for (const auto& [a, b] : values) {
                Slots s;
                s.s[0] = a;
                s.s[1] = b;
                s.s[4] = s.s[5] = 0x5555555555555555;  // memory destinations of the 32-bit form
                run([&](Compiler& c) {
                    // registers
                    c.mov(Move::Mov, Reg::R0, slot(0));
                    c.mov(Move::Mov, Reg::R3, slot(1));
                    c.op2(op, is32, Reg::R2, Reg::R0, Reg::R3);
                    // The register is stored with a full 8-byte move even after a 32-bit
                    // operation, so its upper half is checked too. It must be zero, as the model
                    // expects.
                    c.mov(Move::Mov, slot(2), Reg::R2);
                    // memory and immediate into a saved register
                    c.op2(op, is32, Reg::S3, slot(0), imm(b));
                    c.mov(Move::Mov, slot(3), Reg::S3);
                    // memory and memory into memory
                    c.op2(op, is32, slot(4), slot(0), slot(1));
                    // an immediate first operand, the destination also the second operand
                    c.mov(Move::Mov, Reg::R1, slot(1));
                    // Here b is lost if the first operand is copied into the destination too
                    // early. For Sub with a = 0x7FFFFFFF and b = 1 the result must be 0x7FFFFFFE;
                    // loading a into R1 first would give a - a = 0.
                    c.op2(op, is32, Reg::R1, imm(a), Reg::R1);
                    c.mov(Move::Mov, slot(5), Reg::R1);
                }, s);
                const int64_t want = model(op, is32, a, b);
                // There are 12 operations, 2 widths and 5 value pairs, 120 runs in one test, so a
                // failure has to say which of them it belongs to.
                const std::string what = "op " + std::to_string(static_cast<int>(op)) + (is32 ? " 32" : " 64") +
                                         " a=" + std::to_string(a) + " b=" + std::to_string(b);
                EXPECT_EQ(s.s[2], want) << what;
                EXPECT_EQ(s.s[3], want) << what;
                if (is32) {  // 4 bytes written, the upper half left alone
                    // With a = 0x7FFFFFFF and b = 1, Add must leave 0x5555555580000000 in the
                    // slot: the low half is the sum and the high half is still the fill pattern.
                    EXPECT_EQ(static_cast<uint64_t>(s.s[4]), 0x5555555500000000ull | static_cast<uint32_t>(want)) << what;
                } else {
                    EXPECT_EQ(s.s[4], want) << what;
                }
                EXPECT_EQ(s.s[5], want) << what;
            }
        }
    }
}

TEST(CodeKitTest, MovesExtendIntoRegistersAndWriteTheirWidthToMemory) {
    struct Case {
        Move kind;
        int64_t reg_result;  // of 0x8081828384858687 moved into a register
        uint32_t bytes;
    };
    // All bytes differ and each has its top bit set, so the width and the kind of extension can be
    // read off the result: the low byte 0x87 becomes 0xFFFFFFFFFFFFFF87 as S8 and stays 0x87 as
    // U8.
    const int64_t v = static_cast<int64_t>(0x8081828384858687ull);
    const Case cases[] = {
        {Move::Mov, v, 8},
        {Move::Mov32, 0x84858687, 4},
        {Move::U32, 0x84858687, 4},
        {Move::S32, static_cast<int64_t>(0xFFFFFFFF84858687ull), 4},
        {Move::S16, static_cast<int64_t>(0xFFFFFFFFFFFF8687ull), 2},
        {Move::U16, 0x8687, 2},
        {Move::S8, static_cast<int64_t>(0xFFFFFFFFFFFFFF87ull), 1},
        {Move::U8, 0x87, 1},
    };
    for (const Case& k : cases) {
        Slots s;
        s.s[0] = v;
        // The three memory destinations start as all ones, so an unsigned move that wrote the
        // whole slot instead of its own width would show zeros above the value.
        s.s[3] = s.s[4] = s.s[5] = -1;
        run([&](Compiler& c) {
            c.mov(k.kind, Reg::R0, slot(0));  // memory to register
            // Whatever the kind under test, the register is saved with a full move, which makes
            // its extension visible in all 64 bits.
            c.mov(Move::Mov, slot(1), Reg::R0);
            c.mov(Move::Mov, Reg::R1, slot(0));
            c.mov(k.kind, Reg::S2, Reg::R1);  // register to register
            c.mov(Move::Mov, slot(2), Reg::S2);
            c.mov(k.kind, slot(3), Reg::R1);     // register to memory
            c.mov(k.kind, slot(4), imm(v));      // immediate to memory
            c.mov(k.kind, slot(5), slot(0));     // memory to memory
            c.mov(k.kind, Reg::R2, imm(v));      // immediate to register
            c.mov(Move::Mov, slot(6), Reg::R2);
        }, s);
        const std::string what = "move " + std::to_string(static_cast<int>(k.kind));
        EXPECT_EQ(s.s[1], k.reg_result) << what;
        EXPECT_EQ(s.s[2], k.reg_result) << what;
        EXPECT_EQ(s.s[6], k.reg_result) << what;
        int64_t written = -1;
        // On a little-endian host the first bytes in memory are the low ones. For a 2-byte move
        // this gives 0xFFFFFFFFFFFF8687, for a 4-byte move 0xFFFFFFFF84858687.
        std::memcpy(&written, &v, k.bytes);  // the low bytes of v over all-ones
        for (int i : {3, 4, 5}) EXPECT_EQ(s.s[i], written) << what << " slot " << i;
    }
}

// One generated function uses the same condition in a set to memory, a set to a register, a jump
// and a select. The expected outcome comes from the plain C++ comparison beside each condition.
TEST(CodeKitTest, ComparisonsSetZeroOrOneAndJumpAndSelect) {
    struct Case {
        Cond cond;
        // The lambdas capture nothing and so convert to plain function pointers. Less, Greater and
        // their OrEqual forms compare as unsigned, the Sig ones as signed: for -1 and 1, Less is
        // false because -1 reads as the largest value, while SigLess is true.
        bool (*holds)(int64_t, int64_t);
    };
    const Case cases[] = {
        {Cond::Equal, [](int64_t a, int64_t b) { return a == b; }},
        {Cond::NotEqual, [](int64_t a, int64_t b) { return a != b; }},
        {Cond::Less, [](int64_t a, int64_t b) { return uint64_t(a) < uint64_t(b); }},
        {Cond::GreaterEqual, [](int64_t a, int64_t b) { return uint64_t(a) >= uint64_t(b); }},
        {Cond::Greater, [](int64_t a, int64_t b) { return uint64_t(a) > uint64_t(b); }},
        {Cond::LessEqual, [](int64_t a, int64_t b) { return uint64_t(a) <= uint64_t(b); }},
        {Cond::SigLess, [](int64_t a, int64_t b) { return a < b; }},
        {Cond::SigGreaterEqual, [](int64_t a, int64_t b) { return a >= b; }},
        {Cond::SigGreater, [](int64_t a, int64_t b) { return a > b; }},
        {Cond::SigLessEqual, [](int64_t a, int64_t b) { return a <= b; }},
    };
    // The last pair needs a comparison of all 64 bits: the low half of 0x100000000 is 0, so a
    // 32-bit comparison would call it less than 3.
    const std::pair<int64_t, int64_t> pairs[] = {{-1, 1}, {1, -1}, {5, 5}, {0x100000000, 3}};
    for (const Case& k : cases) {
        for (const auto& [a, b] : pairs) {
            Slots s;
            s.s[0] = a;
            s.s[1] = b;
            run([&](Compiler& c) {
                c.set_compare(slot(2), k.cond, slot(0), slot(1));
                c.mov(Move::Mov, Reg::R0, slot(0));
                c.set_compare(Reg::R1, k.cond, Reg::R0, imm(b));
                c.mov(Move::Mov, slot(3), Reg::R1);
                // jump taken: slot 4 stays 0
                const Jump taken = c.cmp_jump(k.cond, Reg::R0, slot(1));
                // This store is what the jump passes over, so slot 4 shows which way it went: 0
                // when the condition held, 9 when it did not.
                c.mov(Move::Mov, slot(4), imm(9));
                // The jump is emitted before its target exists. The label made here marks the
                // current place, just past the store, and joins the jump to it.
                c.set_label(taken, c.label());
                // select
                c.mov(Move::Mov, Reg::R2, imm(20));
                // R2 is both the fallback value and the destination: it becomes 10 when the
                // condition holds and keeps its 20 otherwise, so it has to be loaded beforehand.
                c.select(k.cond, slot(0), slot(1), Reg::R2, imm(10));
                c.mov(Move::Mov, slot(5), Reg::R2);
            }, s);
            const bool holds = k.holds(a, b);
            const std::string what = "cond " + std::to_string(static_cast<int>(k.cond)) + " " + std::to_string(a) +
                                     "," + std::to_string(b);
            EXPECT_EQ(s.s[2], holds ? 1 : 0) << what;
            EXPECT_EQ(s.s[3], holds ? 1 : 0) << what;
            EXPECT_EQ(s.s[4], holds ? 0 : 9) << what;
            EXPECT_EQ(s.s[5], holds ? 10 : 20) << what;
        }
    }
}

// Both operations take their inputs from R0 and R1 and leave both results there: low and high half
// of the product, or quotient and remainder. The 77 in R2 must come through unchanged.
TEST(CodeKitTest, WideMultiplyAndDivideKeepR2) {
    struct Mul {
        bool is_signed;
        int64_t a, b;
    };
    for (const Mul& k : {Mul{true, -3, 0x7FFFFFFFFFFFFFFF}, Mul{false, -3, 0x7FFFFFFFFFFFFFFF}, Mul{true, -1, -1},
                         Mul{false, -1, -1}}) {
        Slots s;
        s.s[0] = k.a;
        s.s[1] = k.b;
        run([&](Compiler& c) {
            c.mov(Move::Mov, Reg::R0, slot(0));
            c.mov(Move::Mov, Reg::R1, slot(1));
            c.mov(Move::Mov, Reg::R2, imm(77));
            // The signedness shows only in the high half. For -1 times -1 the low half is 1 either
            // way, while the high half is 0 when signed and 0xFFFFFFFFFFFFFFFE when unsigned.
            c.lmul(k.is_signed);
            c.mov(Move::Mov, slot(2), Reg::R0);
            c.mov(Move::Mov, slot(3), Reg::R1);
            c.mov(Move::Mov, slot(4), Reg::R2);
        }, s);
        // The operands are widened to 128 bits before the multiplication, or the high half would
        // be lost. The unsigned case goes through uint64_t first, so that -3 is not sign-extended
        // to 128 bits.
        const unsigned __int128 p = k.is_signed ? static_cast<unsigned __int128>(static_cast<__int128>(k.a) * k.b)
                                                : static_cast<unsigned __int128>(uint64_t(k.a)) * uint64_t(k.b);
        EXPECT_EQ(uint64_t(s.s[2]), uint64_t(p));
        EXPECT_EQ(uint64_t(s.s[3]), uint64_t(p >> 64));
        EXPECT_EQ(s.s[4], 77);
    }

    struct Div {
        bool is_signed, is32;
        int64_t a, b, quotient, remainder;
    };
    // Division truncates toward zero, so -7 / 2 is -3 with remainder -1. Read as unsigned, -7 is
    // 0xFFFFFFFFFFFFFFF9, which gives 0x7FFFFFFFFFFFFFFC with remainder 1.
    const Div divs[] = {
        {true, false, -7, 2, -3, -1},
        {false, false, -7, 2, 0x7FFFFFFFFFFFFFFC, 1},
        {true, true, 0xFFFFFFF9, 2, -3, -1},            // -7 in the low half
        {false, true, 0x1FFFFFFF9, 2, 0x7FFFFFFC, 1},  // the upper half is ignored
    };
    for (const Div& k : divs) {
        Slots s;
        s.s[0] = k.a;
        s.s[1] = k.b;
        run([&](Compiler& c) {
            c.mov(Move::Mov, Reg::R0, slot(0));
            c.mov(Move::Mov, Reg::R1, slot(1));
            c.mov(Move::Mov, Reg::R2, imm(77));
            c.divmod(k.is_signed, k.is32);
            c.mov(Move::Mov, slot(2), Reg::R0);
            c.mov(Move::Mov, slot(3), Reg::R1);
            c.mov(Move::Mov, slot(4), Reg::R2);
        }, s);
        // The comparison covers all 64 bits, so the signed 32-bit form has to deliver a
        // sign-extended -3, unlike the two-operand operations, whose 32-bit results are
        // zero-extended. The unsigned 32-bit form must have zeros above.
        EXPECT_EQ(s.s[2], k.quotient) << k.a;
        EXPECT_EQ(s.s[3], k.remainder) << k.a;
        EXPECT_EQ(s.s[4], 77);
    }
}

// Float slots as bits.
int64_t f64_bits(double d) { return std::bit_cast<int64_t>(d); }
double as_f64(int64_t v) { return std::bit_cast<double>(v); }
// A single lives in the low 4 bytes of its slot, and the cast drops whatever the upper half holds.
float as_f32(int64_t v) { return std::bit_cast<float>(static_cast<uint32_t>(v)); }
// The upper half can be given a mark, so that a test can see whether a 4-byte write left it alone.
// The shift binds tighter than the |, so only the mark is moved up.
int64_t f32_slot(float f, uint32_t high = 0) {
    return static_cast<int64_t>(uint64_t(high) << 32 | std::bit_cast<uint32_t>(f));
}

TEST(CodeKitTest, FloatArithmeticThroughMemoryAndFr0) {
    const FOp2 ops[] = {FOp2::Add, FOp2::Sub, FOp2::Mul, FOp2::Div};
    for (FOp2 op : ops) {
        // Computes the expected value in the type of its arguments. The single result must be
        // calculated in float, since -0.3 is inexact and a detour through double could round
        // differently; the checks below ask for exact equality.
        const auto f = [&](auto x, auto y) {
            switch (op) {
                case FOp2::Add: return x + y;
                case FOp2::Sub: return x - y;
                case FOp2::Mul: return x * y;
                default: return x / y;
            }
        };
        Slots s;
        s.s[0] = f64_bits(1.5);
        s.s[1] = f64_bits(-0.3);
        s.s[2] = f32_slot(1.5f);
        s.s[3] = f32_slot(-0.3f);
        s.s[5] = f32_slot(0, 0xAAAAAAAA);  // single results keep the other half
        run([&](Compiler& c) {
            c.fop2(op, FType::F64, slot(4), slot(0), slot(1));
            c.fop2(op, FType::F32, slot(5), slot(2), slot(3));
            c.fmov(FType::F64, FR0, slot(1));  // FR0 as the second operand and the destination
            // The second operand must survive until it is used. For Sub the result is 1.5 -
            // (-0.3); loading 1.5 into FR0 first would give 0 instead.
            c.fop2(op, FType::F64, FR0, slot(0), FR0);
            c.fmov(FType::F64, slot(6), FR0);
        }, s);
        EXPECT_EQ(as_f64(s.s[4]), f(1.5, -0.3));
        EXPECT_EQ(as_f32(s.s[5]), f(1.5f, -0.3f));
        EXPECT_EQ(uint64_t(s.s[5]) >> 32, 0xAAAAAAAAu);
        EXPECT_EQ(as_f64(s.s[6]), f(1.5, -0.3));
    }
}

TEST(CodeKitTest, FloatSignsComparesAndConversions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Slots s;
    // The fraction .75 separates truncation from other roundings: toward zero gives -2, while
    // rounding down or to nearest gives -3.
    s.s[0] = f64_bits(-2.75);
    s.s[1] = f32_slot(-0.0f);
    s.s[2] = f64_bits(nan);
    s.s[3] = 0x7FFFFFFFFFFFFFFF;
    run([&](Compiler& c) {
        c.fneg(FType::F64, slot(4), slot(0));
        c.fabs(FType::F64, slot(5), slot(0));
        c.fneg(FType::F32, slot(6), slot(1));
        c.fmov(FType::F32, FR0, slot(1));
        c.fabs(FType::F32, FR0, FR0);
        c.fmov(FType::F32, slot(7), FR0);
        // The first argument chooses the integer's width: false writes 4 bytes, so the upper half
        // of slot 8 keeps its initial zero and the slot reads 0xFFFFFFFE. With true, the later
        // conversions give a full 64-bit -2.
        c.conv_to_int(false, slot(8), FType::F64, slot(0));  // truncates toward zero
        c.conv_to_int(true, Reg::R0, FType::F64, slot(0));
        c.mov(Move::Mov, slot(9), Reg::R0);
        c.conv_from_int(FType::F64, slot(10), true, slot(3));
        c.conv_from_int(FType::F32, slot(11), false, imm(-5));
        c.conv_float(FType::F32, slot(12), slot(0));
        // Reads the single that the conversion two lines up has just put in slot 11, so these
        // lines depend on their order.
        c.conv_float(FType::F64, slot(13), slot(11));
        c.conv_to_int(true, slot(14), FType::F64, slot(0));  // all 8 bytes in memory
    }, s);
    EXPECT_EQ(as_f64(s.s[4]), 2.75);
    EXPECT_EQ(as_f64(s.s[5]), 2.75);
    // The bits are compared, not the floats: -0.0f == 0.0f is true, so a sign bit left set would
    // pass unnoticed.
    EXPECT_EQ(uint32_t(s.s[6]), 0u);           // -(-0.0) = +0.0
    EXPECT_EQ(uint32_t(s.s[7]), 0u);           // |-0.0| = +0.0
    EXPECT_EQ(s.s[8], 0xFFFFFFFE);             // -2 in 4 bytes
    EXPECT_EQ(s.s[9], -2);
    // The largest int64_t has no exact double and rounds up to 2^63; the host's cast rounds the
    // same way and serves as the reference.
    EXPECT_EQ(as_f64(s.s[10]), static_cast<double>(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(as_f32(s.s[11]), -5.0f);
    EXPECT_EQ(as_f32(s.s[12]), -2.75f);
    EXPECT_EQ(as_f64(s.s[13]), -5.0);
    EXPECT_EQ(s.s[14], -2);

    struct Cmp {
        double a, b;
        bool eq, lt, le;
    };
    // A NaN on either side makes all three conditions false. That rules out building LessEqual as
    // "not greater", which would answer true for an unordered pair.
    for (const Cmp& k : {Cmp{1, 2, false, true, true}, Cmp{2, 2, true, false, true}, Cmp{3, 2, false, false, false},
                         Cmp{nan, 2, false, false, false}, Cmp{2, nan, false, false, false}}) {
        for (FType t : {FType::F32, FType::F64}) {
            Slots c0;
            c0.s[0] = t == FType::F64 ? f64_bits(k.a) : f32_slot(float(k.a));
            c0.s[1] = t == FType::F64 ? f64_bits(k.b) : f32_slot(float(k.b));
            run([&](Compiler& c) {
                c.set_fcompare(slot(2), FCond::Equal, t, slot(0), slot(1));
                c.set_fcompare(slot(3), FCond::Less, t, slot(0), slot(1));
                c.fmov(t, FR0, slot(1));
                c.set_fcompare(Reg::R0, FCond::LessEqual, t, slot(0), FR0);
                c.mov(Move::Mov, slot(4), Reg::R0);
            }, c0);
            EXPECT_EQ(c0.s[2], k.eq) << k.a << " " << k.b;
            EXPECT_EQ(c0.s[3], k.lt) << k.a << " " << k.b;
            EXPECT_EQ(c0.s[4], k.le) << k.a << " " << k.b;
        }
    }
}

// Host functions called from generated code.
struct CallLog {
    void* p0 = nullptr;
    void* p1 = nullptr;
    uint64_t w = 0;
    bool aligned = false;
};
// The callee is entered from generated code and has no other way to report what it received. Each
// call of three_args overwrites the whole record, so a test reads the values of the last call.
CallLog g_log;

__attribute__((noinline)) uint64_t three_args(void* a, void* b, uint64_t w) {
    // With a frame pointer the frame address is 16-aligned when the call was.
    g_log = {a, b, w, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 == 0};
    // The factor makes the result depend on all of w: 0x100000005 * 3 is 0x30000000F, which is
    // wrong if either the argument or the result is cut to 32 bits.
    return w * 3;
}
__attribute__((noinline)) uint32_t word_arg(uint32_t w) { return w + 1; }
__attribute__((noinline)) double halve(double d) { return d / 2; }
__attribute__((noinline)) float negate(float f) { return -f; }

TEST(CodeKitTest, CallsTakeArgumentsFromR0AndReturnIntoR0OrFr0) {
    Slots s;
    s.s[0] = f64_bits(9.0);
    s.s[1] = f32_slot(4.0f);
    // Only the address of this variable matters: it is a recognizable first argument that travels
    // through S0 and R0 into the host function.
    int marker = 0;
    Built b = build([&](Compiler& c) {
        // Set once before the first call and stored after the last one, so it covers all four
        // calls and not just one.
        c.mov(Move::Mov, Reg::S2, imm(1234));  // survives the calls
        c.mov(Move::Mov, Reg::R0, Reg::S0);
        c.mov(Move::Mov, Reg::R1, Reg::S1);
        c.mov(Move::Mov, Reg::R2, imm(0x100000005));
        c.call(reinterpret_cast<const void*>(&three_args), Ret::W64);
        c.mov(Move::Mov, slot(2), Reg::R0);
        c.mov(Move::Mov32, Reg::R0, imm(41));
        c.call(reinterpret_cast<const void*>(&word_arg), Ret::W32);
        // Only the low half of a W32 result is taken. A function returning uint32_t need not clear
        // the upper half of the register, so the U32 move does it.
        c.mov(Move::U32, slot(3), Reg::R0);
        c.fmov(FType::F64, FR0, slot(0));
        c.call(reinterpret_cast<const void*>(&halve), Ret::F64);
        c.fmov(FType::F64, slot(4), FR0);
        c.fmov(FType::F32, FR0, slot(1));
        c.call(reinterpret_cast<const void*>(&negate), Ret::F32);
        c.fmov(FType::F32, slot(5), FR0);
        c.mov(Move::Mov, slot(6), Reg::S2);
    });
    ASSERT_NE(b.fn, nullptr);
    b.fn(&marker, &s);
    EXPECT_EQ(g_log.p0, &marker);
    EXPECT_EQ(g_log.p1, &s);
    EXPECT_EQ(g_log.w, 0x100000005u);
    EXPECT_TRUE(g_log.aligned);
    EXPECT_EQ(s.s[2], 0x30000000F);
    EXPECT_EQ(s.s[3], 42);
    EXPECT_EQ(as_f64(s.s[4]), 4.5);
    EXPECT_EQ(as_f32(s.s[5]), -4.0f);
    EXPECT_EQ(s.s[6], 1234);
}

__attribute__((noinline)) void* next_slot(void* p) { return static_cast<char*>(p) + 8; }

// Through a register or not, each kind of integer result lands in R0.
TEST(CodeKitTest, CallsThroughARegisterReturnIntoR0) {
    Slots s;
    Built b = build([&](Compiler& c) {
        // The callee's address goes into R3 because R0 to R2 carry the arguments, and it is loaded
        // anew for each call through a register.
        c.mov(Move::Mov, Reg::R3, imm(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&word_arg))));
        c.mov(Move::Mov32, Reg::R0, imm(41));
        c.call_reg(Reg::R3, Ret::W32);
        c.mov(Move::U32, slot(0), Reg::R0);
        c.mov(Move::Mov, Reg::R3, imm(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&three_args))));
        c.mov(Move::Mov, Reg::R0, Reg::S0);
        c.mov(Move::Mov, Reg::R1, Reg::S1);
        c.mov(Move::Mov, Reg::R2, imm(0x100000007));
        c.call_reg(Reg::R3, Ret::W64);
        c.mov(Move::Mov, slot(1), Reg::R0);
        c.mov(Move::Mov, Reg::R3, imm(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&next_slot))));
        c.mov(Move::Mov, Reg::R0, Reg::S1);
        c.call_reg(Reg::R3, Ret::Pointer);
        c.mov(Move::Mov, slot(2), Reg::R0);
        c.mov(Move::Mov, Reg::R0, Reg::S1);
        c.call(reinterpret_cast<const void*>(&next_slot), Ret::Pointer);
        c.mov(Move::Mov, slot(3), Reg::R0);
    });
    ASSERT_NE(b.fn, nullptr);
    b.fn(nullptr, &s);
    EXPECT_EQ(s.s[0], 42);
    EXPECT_EQ(s.s[1], 0x300000015);
    EXPECT_EQ(s.s[2], static_cast<int64_t>(reinterpret_cast<uintptr_t>(&s.s[1])));
    EXPECT_EQ(s.s[3], static_cast<int64_t>(reinterpret_cast<uintptr_t>(&s.s[1])));
}

TEST(CodeKitTest, CallsInAFrameWithoutSavedRegistersAreAlignedToo) {
    Compiler c;
    const Label entry = c.label();
    c.enter(0, false);
    // Only the third argument is set here. The frame did not save the entry arguments, so the test
    // checks w and the alignment and leaves the two pointers alone.
    c.mov(Move::Mov, Reg::R2, imm(8));
    c.call(reinterpret_cast<const void*>(&three_args), Ret::W64);
    c.ret();
    auto block = c.generate();
    ASSERT_TRUE(block);
    // Clears what an earlier test may have left, so that a call that did not happen cannot pass on
    // an old record.
    g_log = {};
    reinterpret_cast<void (*)(void*, void*)>(c.label_address(entry))(nullptr, nullptr);
    EXPECT_EQ(g_log.w, 8u);
    EXPECT_TRUE(g_log.aligned);
}

TEST(CodeKitTest, LoopsDirectCallsAndJumpsPointedLater) {
    Slots s;
    s.s[0] = 5;
    Compiler c;
    const Label entry = c.label();
    c.enter(5, true);
    // The callee's code is emitted in the middle of the caller. Without this jump the caller would
    // run straight into the callee's enter().
    const Jump forward = c.jump();  // over the callee
    const Label callee = c.label();
    c.enter(5, true);
    c.op2(Op2::Add, false, slot(2), slot(2), imm(100));
    c.ret();
    c.set_label(forward, c.label());
    // slot 1 += slot 0 while slot 0 counts down to 0, calling the callee each time
    const Label top = c.label();
    c.op2(Op2::Add, false, slot(1), slot(1), slot(0));
    // The callee opens its frame with its arguments moved into saved registers, so it expects them
    // in R0 and R1 like a function called from the host. They are passed again on each round.
    c.mov(Move::Mov, Reg::R0, Reg::S0);
    c.mov(Move::Mov, Reg::R1, Reg::S1);
    c.set_label(c.call_label(), callee);
    c.op2(Op2::Sub, false, slot(0), slot(0), imm(1));
    // The test sits at the end of the loop, so the body runs at least once and slot 0 must start
    // above zero. From 5 it adds 5, 4, 3, 2 and 1, which is 15, and makes five calls of 100 each.
    c.set_label(c.cmp_jump(Cond::NotEqual, slot(0), imm(0)), top);
    c.ret();
    auto block = c.generate();
    ASSERT_TRUE(block);
    reinterpret_cast<Fn>(c.label_address(entry))(nullptr, &s);
    EXPECT_EQ(s.s[1], 5 + 4 + 3 + 2 + 1);
    EXPECT_EQ(s.s[2], 500);
}

TEST(CodeKitTest, GenerationFailsForAJumpNeverPointedOrPointedTwice) {
    {
        Compiler c;
        c.enter(5, true);
        // The returned jump is dropped, so nothing can point it any more. This is only known once
        // all code is there, so generate() is what reports it.
        c.jump();
        c.ret();
        EXPECT_EQ(c.generate(), nullptr);
    }
    {
        Compiler c;
        c.enter(5, true);
        const Jump j = c.jump();
        const Label l = c.label();
        c.set_label(j, l);
        // Pointing a jump a second time is an error even at the same label, and failed() reports
        // it before generate() is called.
        c.set_label(j, l);
        c.ret();
        EXPECT_TRUE(c.failed());
        EXPECT_EQ(c.generate(), nullptr);
    }
    // Frames: each limit alone. The arguments need two saved registers to move into.
    struct FrameCase {
        int saved;
        bool args_in_saved;
        bool fails;
    };
    // A frame may have 0 to 5 saved registers, and at least 2 when the arguments move into them.
    // So 1 is refused with the arguments and accepted without.
    for (const FrameCase& k : {FrameCase{6, true, true}, FrameCase{5, false, false}, FrameCase{-1, false, true},
                               FrameCase{0, false, false}, FrameCase{1, true, true}, FrameCase{1, false, false},
                               FrameCase{2, true, false}}) {
        SCOPED_TRACE(std::to_string(k.saved) + (k.args_in_saved ? " with the arguments" : ""));
        Compiler c;
        c.enter(k.saved, k.args_in_saved);
        EXPECT_EQ(c.failed(), k.fails);
    }
    {
        // Two saved registers hold both arguments: the body reaches the slots through S1.
        Slots s;
        Compiler c;
        const Label entry = c.label();
        c.enter(2, true);
        c.mov(Move::Mov, slot(3), imm(41));
        c.ret();
        auto block = c.generate();
        ASSERT_TRUE(block);
        reinterpret_cast<Fn>(c.label_address(entry))(nullptr, &s);
        EXPECT_EQ(s.s[3], 41);
    }
    {
        Compiler c;
        // A label marks a place but opens no frame, so the ret() that follows has nothing to undo.
        c.label();
        c.ret();  // no frame to leave
        EXPECT_TRUE(c.failed());
        EXPECT_EQ(c.generate(), nullptr);
    }
    EXPECT_EQ(Compiler().generate(), nullptr);  // no code
}

void first_target(void*, Slots* s) { s->s[0] = 1; }
void second_target(void*, Slots* s) { s->s[0] = 2; }

TEST(CodeKitTest, PatchableCallsAreRewrittenWithoutEverMappingWritableAndExecutable) {
    Compiler c;
    const Label entry = c.label();
    c.enter(5, true);
    // The targets take the slots as their second argument, so S1 is copied to R1. R0 is not set,
    // as both targets ignore their first argument.
    c.mov(Move::Mov, Reg::R1, Reg::S1);
    // The call site holds this value as its 8-byte target until set_jump_address() replaces it. It
    // is no callable address, so fn runs only after the first rewrite.
    const PatchableCall site = c.patchable_call(-2);
    c.ret();
    auto block = c.generate();
    ASSERT_TRUE(block);
    uint64_t placeholder = 0;
    std::memcpy(&placeholder, reinterpret_cast<void*>(c.patch_address(site)), 8);
    EXPECT_EQ(placeholder, uint64_t(-2));

    const auto fn = reinterpret_cast<Fn>(c.label_address(entry));
    testing::ProcessMaps maps = testing::read_process_maps(c.label_address(entry));
    EXPECT_EQ(maps.perms_at, "r-xp");
    EXPECT_FALSE(maps.any_writable_executable);
    Slots s;
    // Two targets are set in turn: the first replaces the placeholder, the second an address
    // already patched in. Their results differ, so a rewrite without effect shows in slot 0.
    for (auto [target, want] : {std::pair{&first_target, 1}, std::pair{&second_target, 2}}) {
        ASSERT_TRUE(set_jump_address(c.patch_address(site), reinterpret_cast<const void*>(target), 0));
        maps = testing::read_process_maps(c.label_address(entry));
        EXPECT_EQ(maps.perms_at, "r-xp");
        EXPECT_FALSE(maps.any_writable_executable);
        fn(nullptr, &s);
        EXPECT_EQ(s.s[0], want);
    }
    // The unwind tables on the page after the code are read-only.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds the entry down to its page and steps to the next one. This finds the tables because
    // the little code generated here fits in a single page.
    EXPECT_EQ(testing::read_process_maps(c.label_address(entry) / page * page + page).perms_at, "r--p");
    // A patch address on no mapping is refused.
    void* gone = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    // Mapping a page and giving it back yields an aligned address with nothing behind it. No other
    // mapping may be made between here and the call below, or the address could be in use again.
    munmap(gone, page);
    EXPECT_FALSE(set_jump_address(reinterpret_cast<uintptr_t>(gone), reinterpret_cast<const void*>(&first_target), 0));
}

// Values that the caller keeps in callee-saved registers across the throwing call.
__attribute__((noinline)) void throw_from_host(void*, void*) { throw std::runtime_error("thrown through"); }
// The empty asm claims to read and change v, so the optimizer cannot know the result. Without it
// the values would be folded into constants and no register would have to keep them across the
// call.
__attribute__((noinline)) int64_t opaque(int64_t v) {
    asm volatile("" : "+r"(v));
    return v;
}

TEST(CodeKitTest, ExceptionsPassThroughGeneratedFramesAndRestoreSavedRegisters) {
    Compiler c;
    // A function ahead of the throwing one: the unwinder finds the second frame of the block.
    c.label();
    c.enter(1, false);
    c.ret();
    const Label entry = c.label();
    c.enter(5, true);
    // With S0 and S1 taken by the arguments, this leaves all five saved registers holding foreign
    // values when the exception is thrown. Only the unwinder can bring the caller's values back,
    // since the ret() below is not reached.
    for (Reg r : {Reg::S2, Reg::S3, Reg::S4}) c.mov(Move::Mov, r, imm(-1));  // clobber them
    c.mov(Move::Mov, Reg::R0, Reg::S0);
    c.mov(Move::Mov, Reg::R1, Reg::S1);
    c.call(reinterpret_cast<const void*>(&throw_from_host), Ret::None);
    c.ret();
    auto block = c.generate();
    ASSERT_TRUE(block);
    const auto fn = reinterpret_cast<Fn>(c.label_address(entry));

    // Five values, one for each saved register of the generated frame, are live from here to the
    // checks after the catch.
    const int64_t a = opaque(11), b = opaque(22), d = opaque(33), e = opaque(44), f = opaque(55);
    std::string caught;
    try {
        fn(nullptr, nullptr);
    } catch (const std::runtime_error& err) {
        caught = err.what();
    }
    EXPECT_EQ(caught, "thrown through");
    EXPECT_EQ(opaque(a) + opaque(b) + opaque(d) + opaque(e) + opaque(f), 165);
    // The weights catch an exchange that the plain sum misses: with two values swapped the sum is
    // still 165, but this total changes.
    EXPECT_EQ(a * 10000 + b * 1000 + d * 100 + e * 10 + f, 11 * 10000 + 22 * 1000 + 33 * 100 + 44 * 10 + 55);
}

// Each frame's unwind information covers its own code and no more: from its entry up to the
// next frame's entry, the last one up to the end of the code. A frame that holds no code
// (opened with nothing to save, right before the next) gets none, so the next frame's
// entry is the next's alone. The unwinder reads the ranges back from the registered
// information; the entries are the labels placed at each enter().
TEST(CodeKitTest, EachFramesUnwindRangeEndsWhereTheNextFrameBegins) {
    Compiler c;
    std::vector<Label> entries;
    // The numbers are the saved registers of each frame, so the frames differ in their opening
    // code; -1 stands for the frame without code.
    for (int saved : {1, 4, -1, 2, 5}) {
        const Label entry = c.label();
        if (saved < 0) {
            c.enter(0, false, false);  // emits nothing
            continue;
        }
        // The empty frame's label is left out of the list because it has the same address as the
        // next frame's, and that address must belong to the next frame alone.
        entries.push_back(entry);
        c.enter(saved, false);
        c.mov(Move::Mov, Reg::R0, imm(saved));
        c.ret();
    }
    auto block = c.generate();
    ASSERT_TRUE(block);
    std::vector<unw_word_t> bounds;
    for (const Label& l : entries) bounds.push_back(c.label_address(l));
    // The end of the code closes the list, so every frame has its end in the entry after its own:
    // four frames give five bounds.
    bounds.push_back(reinterpret_cast<unw_word_t>(block->code()) + block->code_size());
    ASSERT_EQ(bounds.front(), reinterpret_cast<unw_word_t>(block->code()));
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        ASSERT_LT(bounds[k], bounds[k + 1]);
        // The frame's first and last byte find it; the byte after its last is the next one's.
        for (const unw_word_t ip : {bounds[k], bounds[k + 1] - 1}) {
            SCOPED_TRACE(::testing::Message() << "frame " << k << ", ip at +" << ip - bounds[k]);
            unw_proc_info_t info{};
            ASSERT_EQ(unw_get_proc_info_by_ip(unw_local_addr_space, ip, &info, nullptr), 0);
            EXPECT_EQ(info.start_ip, bounds[k]);
            EXPECT_EQ(info.end_ip, bounds[k + 1]);
        }
    }
    // Past the code there is no frame of the block.
    unw_proc_info_t info{};
    // The last bound is one past the final byte of code, so a lookup there must fail; a range that
    // reached too far would still find the last frame.
    EXPECT_NE(unw_get_proc_info_by_ip(unw_local_addr_space, bounds.back(), &info, nullptr), 0);
}

// Both unwinders a process may raise its exceptions with find the generated frames: the
// test binary's exceptions go through libunwind (above); GCC's unwinder walks them too.
struct GccWalk {
    // The range runs from block_begin up to but not including block_end. Frames are visited from
    // the innermost outward, so the second counter shows whether the walk got out of the generated
    // code at all.
    uintptr_t block_begin = 0, block_end = 0;
    int frames_in_block = 0;
    int frames_after_block = 0;
};
GccWalk g_walk;

__attribute__((noinline)) void walk_with_gcc_unwinder(void*, void*) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process. Looking the
    // functions up through that handle makes sure that GCC's versions are used, not those of the
    // unwinder the test binary is linked with.
    void* gcc = dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(gcc, nullptr);
    using Trace = _Unwind_Reason_Code (*)(_Unwind_Trace_Fn, void*);
    using GetIp = _Unwind_Ptr (*)(_Unwind_Context*);
    const auto trace = reinterpret_cast<Trace>(dlsym(gcc, "_Unwind_Backtrace"));
    // The callback must convert to a plain function pointer and so cannot capture anything; a
    // static variable can be used in it without a capture.
    static GetIp get_ip;
    get_ip = reinterpret_cast<GetIp>(dlsym(gcc, "_Unwind_GetIP"));
    ASSERT_TRUE(trace && get_ip);
    trace(
        [](_Unwind_Context* context, void*) {
            const uintptr_t ip = get_ip(context);
            if (ip >= g_walk.block_begin && ip < g_walk.block_end) {
                ++g_walk.frames_in_block;
            } else if (g_walk.frames_in_block > 0) {
                // Counts only once the block has been seen, so the host frames inside it, such as
                // this function's own, are left out.
                ++g_walk.frames_after_block;
            }
            return _URC_NO_REASON;
        },
        nullptr);
    dlclose(gcc);
}

TEST(CodeKitTest, GccUnwinderWalksThroughGeneratedFrames) {
    Compiler c;
    const Label entry = c.label();
    c.enter(4, true);  // an even count: the frame is padded to keep calls aligned
    // S0 is null in the call below, so the jump is taken and the early return is passed over at
    // run time. It is there for the unwind information it leaves in the middle of the frame.
    const Jump go_on = c.cmp_jump(Cond::Equal, Reg::S0, imm(0));
    c.ret();  // an early return before the call: the frame state comes back after it
    c.set_label(go_on, c.label());
    // The inner function does not exist yet, so the call is emitted open and pointed once its
    // label is known; left unpointed, it would make generate() fail.
    const Call call_inner = c.call_label();
    c.ret();
    const Label inner = c.label();
    c.enter(5, true);
    c.call(reinterpret_cast<const void*>(&walk_with_gcc_unwinder), Ret::None);
    c.ret();
    c.set_label(call_inner, inner);
    auto block = c.generate();
    ASSERT_TRUE(block);
    // Both counters start again at zero here. The range must be set before the generated code
    // runs, because the callback compares each address with it.
    g_walk = {reinterpret_cast<uintptr_t>(block->code()), reinterpret_cast<uintptr_t>(block->code()) + block->code_size()};
    reinterpret_cast<Fn>(c.label_address(entry))(nullptr, nullptr);
    EXPECT_EQ(g_walk.frames_in_block, 2);  // the inner function and its caller
    EXPECT_GE(g_walk.frames_after_block, 3);  // on into this test and the test runner
}

}  // namespace
}  // namespace Z64Ediviv::kit
