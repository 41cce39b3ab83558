// The live generator's emission, run: every operation-table row as a small MIPS function,
// translated, generated and run on the RDRAM fixture beside a model built from the runtime's
// own helpers over seeded random operands; then the worked cases of the data operations,
// the FP control register, relocations, branches, calls and the runtime calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Z64Ediviv/live_generator.h"
#include "Z64Ediviv/operation_tables.h"
#include "Z64Ediviv/translator.h"
#include "dedara/context.h"
#include "dedara/mips.h"
#include "dedara/rdram.h"
#include "pak_crc_mips.h"
#include "testkit/mips_assembler.h"
#include "testkit/rdram_fixture.h"

namespace Z64Ediviv {
namespace {

using namespace testkit::mips;
using dedara::mods::RelocType;
using testkit::MipsAssembler;

constexpr uint32_t kCode = 0x80100000;
constexpr uint32_t kData = 0x80200000;  // the memory the loads and stores work on
constexpr uint32_t kDataSize = 0x100;

// What the runtime calls saw.
std::vector<std::string> g_calls;
const DedaraContext* g_event_ctx = nullptr;  // the context an event is raised with
void record_trigger(uint8_t* rdram, DedaraContext* ctx, uint32_t index) {
    const bool right = rdram == testkit::rdram() && ctx == g_event_ctx;
    g_calls.push_back(fmt::format("event {}{}", index, right ? "" : " with a wrong rdram or context"));
}
void record_hook(uint8_t*, DedaraContext* ctx, std::size_t slot) {
    g_calls.push_back(fmt::format("hook {} t0={}", slot, ctx->t0));
}
void record_break(uint32_t address) { g_calls.push_back(fmt::format("break {:08X}", address)); }
void record_pause(uint8_t* rdram) {
    g_calls.push_back(rdram == testkit::rdram() ? "pause" : "pause with a wrong rdram");
}
void record_status_write(DedaraContext*, uint32_t value) { g_calls.push_back(fmt::format("status {:08X}", value)); }
int64_t fake_status_read(const DedaraContext*) { return 0x12345678; }
void found_function(uint8_t*, DedaraContext* ctx) {
    g_calls.push_back(fmt::format("found a0={:X}", static_cast<uint64_t>(ctx->a0)));
}
uint32_t g_looked_up = 0;
dedara::Func* fake_get_function(uint32_t address) {
    g_looked_up = address;
    return &found_function;
}

int32_t g_sections[4] = {static_cast<int32_t>(kCode), static_cast<int32_t>(kData), 0, 0};

LiveGeneratorRuntimeLinks links() {
    LiveGeneratorRuntimeLinks l;
    l.base_event_index = 40;
    l.cop0_status_write = &record_status_write;
    l.cop0_status_read = &fake_status_read;
    l.switch_error = &dedara::switch_error;
    l.do_break = &record_break;
    l.get_function = &fake_get_function;
    l.pause_handler = &record_pause;
    l.trigger_event = &record_trigger;
    l.reference_section_addresses = g_sections;
    l.local_section_addresses = g_sections;
    l.run_hook = &record_hook;
    return l;
}

// Translates the functions (one section at kCode, the first function is run) into live code.
struct Built {
    LiveGeneratedCode code;
    bool translated = true;
};
Built build(const std::vector<MipsAssembler>& functions, LiveGeneratorRuntimeLinks l = links()) {
    testkit::MipsModule m;
    const uint16_t s = m.add_section(kCode);
    for (std::size_t i = 0; i < functions.size(); ++i) m.add_function(s, functions[i], fmt::format("f{}", i));
    Built b;
    LiveGenerator g(functions.size(), std::move(l));
    for (std::size_t i = 0; i < functions.size(); ++i) {
        b.translated &= translate_function(g, m.context(), i, nullptr, nullptr, true);
    }
    b.code = g.finish();
    return b;
}

// One function: the words, then jr ra; nop.
MipsAssembler function_of(std::initializer_list<uint32_t> words) {
    MipsAssembler a(kCode);
    for (uint32_t w : words) a.word(w);
    a.jr(ra).nop();
    return a;
}

// Instruction words.
uint32_t special(uint32_t funct, int rd, int rs, int rt, int sa = 0) { return r_type(funct, rd, rs, rt, sa); }
uint32_t imm_op(uint32_t op, int rt, int rs, uint16_t imm) { return i_type(op, rt, rs, imm); }
constexpr int kS = 16, kD = 17, kW = 20, kL = 21;

// ---- The model --------------------------------------------------------------------------

DedaraContext copy_context(const DedaraContext& c) {
    DedaraContext r = c;
    r.odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&r) +
                                                   (reinterpret_cast<const uint8_t*>(c.odd_float_base) -
                                                    reinterpret_cast<const uint8_t*>(&c)));
    return r;
}

// Big-endian byte p (0 = most significant) of a doubleword.
uint8_t byte_of(uint64_t v, int p) { return static_cast<uint8_t>(v >> (56 - 8 * p)); }
uint64_t with_byte(uint64_t v, int p, uint8_t b) {
    const int shift = 56 - 8 * p;
    return (v & ~(0xFFull << shift)) | static_cast<uint64_t>(b) << shift;
}
int64_t model_ldl(const uint8_t* rdram, int64_t addr, int64_t rt) {
    uint64_t r = static_cast<uint64_t>(rt);
    const int k = static_cast<int>(addr & 7);
    for (int i = 0; i < 8 - k; ++i) r = with_byte(r, i, dedara::lbu(rdram, addr + i));
    return static_cast<int64_t>(r);
}
int64_t model_ldr(const uint8_t* rdram, int64_t addr, int64_t rt) {
    uint64_t r = static_cast<uint64_t>(rt);
    const int k = static_cast<int>(addr & 7);
    for (int i = 0; i <= k; ++i) r = with_byte(r, 7 - i, dedara::lbu(rdram, addr - i));
    return static_cast<int64_t>(r);
}
void model_sdl(uint8_t* rdram, int64_t addr, int64_t rt) {
    const int k = static_cast<int>(addr & 7);
    for (int i = 0; i < 8 - k; ++i) dedara::sb(rdram, addr + i, byte_of(static_cast<uint64_t>(rt), i));
}
void model_sdr(uint8_t* rdram, int64_t addr, int64_t rt) {
    const int k = static_cast<int>(addr & 7);
    for (int i = 0; i <= k; ++i) dedara::sb(rdram, addr - i, byte_of(static_cast<uint64_t>(rt), 7 - i));
}

int64_t s32(int64_t v) { return static_cast<int32_t>(v); }
// Wrapping 64-bit sums and differences (the low words are what the 32-bit rows keep).
int64_t wrap_add(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrap_sub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
float& fs_(DedaraContext* c, int n) { return dedara::fpr_s(c, n); }
double& fd_(DedaraContext* c, int n) { return dedara::fpr_d(c, n); }

// Register choices of a row: rd = t0, rs = a0, rt = a1; fd, fs, ft as given.
struct Regs {
    int fd, fs, ft;
};
constexpr Regs kEven{2, 4, 6};
constexpr Regs kOdd{3, 5, 7};  // odd singles and words with the float mode off

enum class Operands : uint8_t {
    Integer,   // random 64-bit and sign-extended 32-bit values, small shift amounts
    Memory,    // a0 points into the data area
    Float,     // finite singles and doubles, infinities, signed zeros
    Special,   // conversion and comparison edges: NaN, infinities, ±2^31, halfway values
};

struct Row {
    InstrId id;
    std::function<uint32_t(const Regs&)> word;  // the instruction under test
    std::function<void(uint8_t*, DedaraContext*, const Regs&)> model;
    Operands operands;
    bool odd_too = false;  // also with odd float registers
    // Words run after the instruction to make its effect visible (hi/lo, the FP condition).
    std::function<std::vector<uint32_t>(const Regs&)> after = nullptr;
};

using Ctx = DedaraContext;

// The binary integer rows (rd = rs op rt, or rt = rs op imm).
std::vector<Row> rows() {
    std::vector<Row> r;
    const auto R = [&](InstrId id, uint32_t funct, std::function<int64_t(int64_t, int64_t)> f) {
        r.push_back({id, [=](const Regs&) { return special(funct, t0, a0, a1); },
                     [=](uint8_t*, Ctx* c, const Regs&) { c->t0 = f(c->a0, c->a1); }, Operands::Integer});
    };
    const auto I = [&](InstrId id, uint32_t op, uint16_t imm, std::function<int64_t(int64_t, int64_t)> f) {
        r.push_back({id, [=](const Regs&) { return imm_op(op, a1, a0, imm); },
                     [=](uint8_t*, Ctx* c, const Regs&) { c->a1 = f(c->a0, imm); }, Operands::Integer});
    };
    // Shifts by sa (rd = rt shifted).
    const auto SA = [&](InstrId id, uint32_t funct, int sa, std::function<int64_t(int64_t, int)> f) {
        r.push_back({id, [=](const Regs&) { return special(funct, t0, 0, a1, sa); },
                     [=](uint8_t*, Ctx* c, const Regs&) { c->t0 = f(c->a1, sa); }, Operands::Integer});
    };
    const auto u64 = [](int64_t v) { return static_cast<uint64_t>(v); };
    const auto simm = [](int64_t imm) { return static_cast<int64_t>(static_cast<int16_t>(imm)); };
    R(InstrId::addu, 33, [](int64_t a, int64_t b) { return s32(wrap_add(a, b)); });
    R(InstrId::add, 32, [](int64_t a, int64_t b) { return s32(wrap_add(a, b)); });
    R(InstrId::subu, 35, [](int64_t a, int64_t b) { return s32(wrap_sub(a, b)); });
    R(InstrId::sub, 34, [](int64_t a, int64_t b) { return s32(wrap_sub(a, b)); });
    r.push_back({InstrId::negu, [](const Regs&) { return special(35, t0, 0, a1); },
                 [](uint8_t*, Ctx* c, const Regs&) { c->t0 = s32(wrap_sub(0, c->a1)); }, Operands::Integer});
    R(InstrId::daddu, 45, [=](int64_t a, int64_t b) { return static_cast<int64_t>(u64(a) + u64(b)); });
    R(InstrId::dadd, 44, [=](int64_t a, int64_t b) { return static_cast<int64_t>(u64(a) + u64(b)); });
    R(InstrId::dsubu, 47, [=](int64_t a, int64_t b) { return static_cast<int64_t>(u64(a) - u64(b)); });
    R(InstrId::dsub, 46, [=](int64_t a, int64_t b) { return static_cast<int64_t>(u64(a) - u64(b)); });
    R(InstrId::and_, 36, [](int64_t a, int64_t b) { return a & b; });
    R(InstrId::or_, 37, [](int64_t a, int64_t b) { return a | b; });
    R(InstrId::xor_, 38, [](int64_t a, int64_t b) { return a ^ b; });
    R(InstrId::nor, 39, [](int64_t a, int64_t b) { return ~(a | b); });
    R(InstrId::slt, 42, [](int64_t a, int64_t b) { return int64_t{a < b}; });
    R(InstrId::sltu, 43, [=](int64_t a, int64_t b) { return int64_t{u64(a) < u64(b)}; });
    for (uint16_t imm : {uint16_t{0x7FF0}, uint16_t{0x8010}, uint16_t{0xFFFF}}) {
        I(InstrId::addi, 8, imm, [=](int64_t a, int64_t i) { return s32(wrap_add(a, simm(i))); });
        I(InstrId::addiu, 9, imm, [=](int64_t a, int64_t i) { return s32(wrap_add(a, simm(i))); });
        I(InstrId::daddi, 24, imm, [=](int64_t a, int64_t i) { return static_cast<int64_t>(u64(a) + u64(simm(i))); });
        I(InstrId::daddiu, 25, imm, [=](int64_t a, int64_t i) { return static_cast<int64_t>(u64(a) + u64(simm(i))); });
        I(InstrId::slti, 10, imm, [=](int64_t a, int64_t i) { return int64_t{a < simm(i)}; });
        I(InstrId::sltiu, 11, imm, [=](int64_t a, int64_t i) { return int64_t{u64(a) < u64(simm(i))}; });
        I(InstrId::andi, 12, imm, [](int64_t a, int64_t i) { return a & i; });
        I(InstrId::ori, 13, imm, [](int64_t a, int64_t i) { return a | i; });
        I(InstrId::xori, 14, imm, [](int64_t a, int64_t i) { return a ^ i; });
    }
    // Variable shifts: rd = rt shifted by rs (its low 5 or 6 bits).
    R(InstrId::sllv, 4, [](int64_t s, int64_t v) { return s32(static_cast<uint32_t>(v) << (s & 31)); });
    R(InstrId::srlv, 6, [](int64_t s, int64_t v) { return s32(static_cast<uint32_t>(v) >> (s & 31)); });
    R(InstrId::srav, 7, [](int64_t s, int64_t v) { return s32(static_cast<int32_t>(v) >> (s & 31)); });
    R(InstrId::dsllv, 20, [=](int64_t s, int64_t v) { return static_cast<int64_t>(u64(v) << (s & 63)); });
    R(InstrId::dsrlv, 22, [=](int64_t s, int64_t v) { return static_cast<int64_t>(u64(v) >> (s & 63)); });
    R(InstrId::dsrav, 23, [](int64_t s, int64_t v) { return v >> (s & 63); });
    for (int sa : {0, 1, 13, 31}) {
        SA(InstrId::sll, 0, sa, [](int64_t v, int n) { return s32(static_cast<uint32_t>(v) << n); });
        SA(InstrId::srl, 2, sa, [](int64_t v, int n) { return s32(static_cast<uint32_t>(v) >> n); });
        SA(InstrId::sra, 3, sa, [](int64_t v, int n) { return s32(static_cast<int32_t>(v) >> n); });
        SA(InstrId::dsll, 56, sa, [=](int64_t v, int n) { return static_cast<int64_t>(u64(v) << n); });
        SA(InstrId::dsrl, 58, sa, [=](int64_t v, int n) { return static_cast<int64_t>(u64(v) >> n); });
        SA(InstrId::dsra, 59, sa, [](int64_t v, int n) { return v >> n; });
        SA(InstrId::dsll32, 60, sa, [=](int64_t v, int n) { return static_cast<int64_t>(u64(v) << (n + 32)); });
        SA(InstrId::dsrl32, 62, sa, [=](int64_t v, int n) { return static_cast<int64_t>(u64(v) >> (n + 32)); });
        SA(InstrId::dsra32, 63, sa, [](int64_t v, int n) { return v >> (n + 32); });
    }
    r.push_back({InstrId::lui, [](const Regs&) { return imm_op(15, a1, 0, 0x8765); },
                 [](uint8_t*, Ctx* c, const Regs&) { c->a1 = s32(0x87650000); }, Operands::Integer});

    // hi and lo, seen through mfhi and mflo.
    const auto hilo = [](const Regs&) { return std::vector<uint32_t>{special(16, t2, 0, 0), special(18, t3, 0, 0)}; };
    const auto MD = [&](InstrId id, uint32_t funct, void (*f)(Ctx*, int64_t, int64_t)) {
        r.push_back({id, [=](const Regs&) { return special(funct, 0, a0, a1); },
                     [=](uint8_t*, Ctx* c, const Regs&) {
                         f(c, c->a0, c->a1);
                         c->t2 = c->hi;
                         c->t3 = c->lo;
                     },
                     Operands::Integer, false, hilo});
    };
    MD(InstrId::mult, 24, &dedara::mips_mult);
    // $ra, the last register, on either side.
    r.push_back({InstrId::mult, [](const Regs&) { return special(24, 0, ra, a1); },
                 [](uint8_t*, Ctx* c, const Regs&) {
                     dedara::mips_mult(c, c->ra, c->a1);
                     c->t2 = c->hi;
                     c->t3 = c->lo;
                 },
                 Operands::Integer, false, hilo});
    r.push_back({InstrId::multu, [](const Regs&) { return special(25, 0, a0, ra); },
                 [](uint8_t*, Ctx* c, const Regs&) {
                     dedara::mips_multu(c, c->a0, c->ra);
                     c->t2 = c->hi;
                     c->t3 = c->lo;
                 },
                 Operands::Integer, false, hilo});
    MD(InstrId::multu, 25, &dedara::mips_multu);
    MD(InstrId::div, 26, &dedara::mips_div);
    MD(InstrId::divu, 27, &dedara::mips_divu);
    MD(InstrId::dmult, 28, &dedara::mips_dmult);
    MD(InstrId::dmultu, 29, &dedara::mips_dmultu);
    MD(InstrId::ddiv, 30, &dedara::mips_ddiv);
    MD(InstrId::ddivu, 31, &dedara::mips_ddivu);
    r.push_back({InstrId::mthi, [](const Regs&) { return special(17, 0, a0, 0); },
                 [](uint8_t*, Ctx* c, const Regs&) { c->t2 = c->a0; }, Operands::Integer, false,
                 [](const Regs&) { return std::vector<uint32_t>{special(16, t2, 0, 0)}; }});
    r.push_back({InstrId::mtlo, [](const Regs&) { return special(19, 0, a1, 0); },
                 [](uint8_t*, Ctx* c, const Regs&) { c->t3 = c->a1; }, Operands::Integer, false,
                 [](const Regs&) { return std::vector<uint32_t>{special(18, t3, 0, 0)}; }});
    // Loads and stores: a0 + a small offset in the data area.
    const auto L = [&](InstrId id, uint32_t op, int align, std::function<int64_t(const uint8_t*, int64_t, int64_t)> f) {
        for (int16_t off : {int16_t{-8}, int16_t{-2}, int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}, int16_t{4}, int16_t{17}}) {
            if (off % align != 0) continue;
            r.push_back({id, [=](const Regs&) { return imm_op(op, a1, a0, static_cast<uint16_t>(off)); },
                         [=](uint8_t* m, Ctx* c, const Regs&) { c->a1 = f(m, c->a0 + off, c->a1); }, Operands::Memory});
        }
    };
    L(InstrId::ld, 55, 4, [](const uint8_t* m, int64_t a, int64_t) { return dedara::ld(m, a); });
    L(InstrId::lw, 35, 4, [](const uint8_t* m, int64_t a, int64_t) { return int64_t{dedara::lw(m, a)}; });
    L(InstrId::lwu, 39, 4, [](const uint8_t* m, int64_t a, int64_t) { return int64_t{dedara::lwu(m, a)}; });
    L(InstrId::lh, 33, 2, [](const uint8_t* m, int64_t a, int64_t) { return int64_t{dedara::lh(m, a)}; });
    L(InstrId::lhu, 37, 2, [](const uint8_t* m, int64_t a, int64_t) { return int64_t{dedara::lhu(m, a)}; });
    L(InstrId::lb, 32, 1, [](const uint8_t* m, int64_t a, int64_t) { return int64_t{dedara::lb(m, a)}; });
    L(InstrId::lbu, 36, 1, [](const uint8_t* m, int64_t a, int64_t) { return int64_t{dedara::lbu(m, a)}; });
    // The unaligned forms at every alignment.
    const auto U = [&](InstrId id, uint32_t op, std::function<int64_t(const uint8_t*, int64_t, int64_t)> f) {
        for (int16_t off = 0; off < 8; ++off) {
            r.push_back({id, [=](const Regs&) { return imm_op(op, a1, a0, static_cast<uint16_t>(off)); },
                         [=](uint8_t* m, Ctx* c, const Regs&) { c->a1 = f(m, c->a0 + off, c->a1); }, Operands::Memory});
        }
    };
    U(InstrId::lwl, 34, &dedara::lwl);
    U(InstrId::lwr, 38, &dedara::lwr);
    U(InstrId::ldl, 26, &model_ldl);
    U(InstrId::ldr, 27, &model_ldr);
    // Stores at the offsets their alignment allows (the unaligned forms at every one).
    const auto S = [&](InstrId id, uint32_t op, int align, void (*f)(uint8_t*, int64_t, int64_t)) {
        for (int16_t o = -8; o < 8; ++o) {
            if (o % align != 0 || (o < 0 && o != -8 && o != -2)) continue;
            r.push_back({id, [=](const Regs&) { return imm_op(op, a1, a0, static_cast<uint16_t>(o)); },
                         [=](uint8_t* m, Ctx* c, const Regs&) { f(m, c->a0 + o, c->a1); }, Operands::Memory});
        }
    };
    S(InstrId::sd, 63, 4, [](uint8_t* m, int64_t a, int64_t v) { dedara::sd(m, a, static_cast<uint64_t>(v)); });
    S(InstrId::sw, 43, 4, [](uint8_t* m, int64_t a, int64_t v) { dedara::sw(m, a, static_cast<uint64_t>(v)); });
    S(InstrId::sh, 41, 2, [](uint8_t* m, int64_t a, int64_t v) { dedara::sh(m, a, static_cast<uint64_t>(v)); });
    S(InstrId::sb, 40, 1, [](uint8_t* m, int64_t a, int64_t v) { dedara::sb(m, a, static_cast<uint64_t>(v)); });
    S(InstrId::swl, 42, 1, &dedara::swl);
    S(InstrId::swr, 46, 1, &dedara::swr);
    S(InstrId::sdl, 44, 1, &model_sdl);
    S(InstrId::sdr, 45, 1, &model_sdr);
    // Float loads and stores, and the moves between the register files.
    r.push_back({InstrId::lwc1, [](const Regs& g) { return imm_op(49, g.ft, a0, 4); },
                 [](uint8_t* m, Ctx* c, const Regs& g) { dedara::fpr_w(c, g.ft) = dedara::lwu(m, c->a0 + 4); },
                 Operands::Memory, true});
    r.push_back({InstrId::ldc1, [](const Regs& g) { return imm_op(53, g.ft, a0, 8); },
                 [](uint8_t* m, Ctx* c, const Regs& g) { c->fpr[g.ft].s64 = dedara::ld(m, c->a0 + 8); },
                 Operands::Memory});
    r.push_back({InstrId::swc1, [](const Regs& g) { return imm_op(57, g.ft, a0, 0xFFFC); },
                 [](uint8_t* m, Ctx* c, const Regs& g) { dedara::sw(m, c->a0 - 4, dedara::fpr_w(c, g.ft)); },
                 Operands::Memory, true});
    r.push_back({InstrId::sdc1, [](const Regs& g) { return imm_op(61, g.ft, a0, 8); },
                 [](uint8_t* m, Ctx* c, const Regs& g) { dedara::sd(m, c->a0 + 8, c->fpr[g.ft].u64); },
                 Operands::Memory});
    r.push_back({InstrId::mtc1, [](const Regs& g) { return cop_move(1, 4, a1, g.fs); },
                 [](uint8_t*, Ctx* c, const Regs& g) { dedara::fpr_w(c, g.fs) = static_cast<uint32_t>(c->a1); },
                 Operands::Integer, true});
    r.push_back({InstrId::mfc1, [](const Regs& g) { return cop_move(1, 0, a1, g.fs); },
                 [](uint8_t*, Ctx* c, const Regs& g) { c->a1 = static_cast<int32_t>(dedara::fpr_w(c, g.fs)); },
                 Operands::Float, true});
    r.push_back({InstrId::dmtc1, [](const Regs& g) { return cop_move(1, 5, a1, g.fs); },
                 [](uint8_t*, Ctx* c, const Regs& g) { c->fpr[g.fs].s64 = c->a1; }, Operands::Integer});
    r.push_back({InstrId::dmfc1, [](const Regs& g) { return cop_move(1, 1, a1, g.fs); },
                 [](uint8_t*, Ctx* c, const Regs& g) { c->a1 = c->fpr[g.fs].s64; }, Operands::Float});

    // Float arithmetic.
    const auto F2 = [&](InstrId id, int fmt, uint32_t funct, std::function<void(Ctx*, const Regs&)> f) {
        r.push_back({id, [=](const Regs& g) { return fp_op(fmt, funct, g.fd, g.fs, g.ft); },
                     [=](uint8_t*, Ctx* c, const Regs& g) { f(c, g); }, Operands::Float});
    };
    F2(InstrId::add_s, kS, 0, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = fs_(c, g.fs) + fs_(c, g.ft); });
    F2(InstrId::sub_s, kS, 1, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = fs_(c, g.fs) - fs_(c, g.ft); });
    F2(InstrId::mul_s, kS, 2, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = fs_(c, g.fs) * fs_(c, g.ft); });
    F2(InstrId::div_s, kS, 3, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = fs_(c, g.fs) / fs_(c, g.ft); });
    F2(InstrId::add_d, kD, 0, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = fd_(c, g.fs) + fd_(c, g.ft); });
    F2(InstrId::sub_d, kD, 1, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = fd_(c, g.fs) - fd_(c, g.ft); });
    F2(InstrId::mul_d, kD, 2, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = fd_(c, g.fs) * fd_(c, g.ft); });
    F2(InstrId::div_d, kD, 3, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = fd_(c, g.fs) / fd_(c, g.ft); });
    F2(InstrId::sqrt_s, kS, 4, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = std::sqrt(fs_(c, g.fs)); });
    F2(InstrId::sqrt_d, kD, 4, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = std::sqrt(fd_(c, g.fs)); });
    F2(InstrId::abs_s, kS, 5, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = std::fabs(fs_(c, g.fs)); });
    F2(InstrId::abs_d, kD, 5, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = std::fabs(fd_(c, g.fs)); });
    F2(InstrId::mov_s, kS, 6, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = fs_(c, g.fs); });
    F2(InstrId::mov_d, kD, 6, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = fd_(c, g.fs); });
    F2(InstrId::neg_s, kS, 7, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = -fs_(c, g.fs); });
    F2(InstrId::neg_d, kD, 7, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = -fd_(c, g.fs); });

    // Conversions, over the edges of their ranges.
    const auto C = [&](InstrId id, int fmt, uint32_t funct, std::function<void(Ctx*, const Regs&)> f,
                       bool odd = false) {
        r.push_back({id, [=](const Regs& g) { return fp_op(fmt, funct, g.fd, g.fs, 0); },
                     [=](uint8_t*, Ctx* c, const Regs& g) { f(c, g); }, Operands::Special, odd});
    };
    const auto w = [](Ctx* c, int n) -> uint32_t& { return dedara::fpr_w(c, n); };
    C(InstrId::cvt_s_w, kW, 32, [=](Ctx* c, const Regs& g) { fs_(c, g.fd) = static_cast<float>(static_cast<int32_t>(w(c, g.fs))); });
    C(InstrId::cvt_d_w, kW, 33, [=](Ctx* c, const Regs& g) { fd_(c, g.fd) = static_cast<int32_t>(w(c, g.fs)); });
    C(InstrId::cvt_s_l, kL, 32, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = static_cast<float>(c->fpr[g.fs].s64); });
    C(InstrId::cvt_d_l, kL, 33, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = static_cast<double>(c->fpr[g.fs].s64); });
    C(InstrId::cvt_d_s, kS, 33, [](Ctx* c, const Regs& g) { fd_(c, g.fd) = fs_(c, g.fs); });
    C(InstrId::cvt_s_d, kD, 32, [](Ctx* c, const Regs& g) { fs_(c, g.fd) = static_cast<float>(fd_(c, g.fs)); });
    C(InstrId::cvt_w_s, kS, 36, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::cvt_w_s(c, fs_(c, g.fs)); });
    C(InstrId::cvt_w_d, kD, 36, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::cvt_w_d(c, fd_(c, g.fs)); });
    C(InstrId::cvt_l_s, kS, 37, [](Ctx* c, const Regs& g) { c->fpr[g.fd].s64 = dedara::cvt_l_s(c, fs_(c, g.fs)); });
    C(InstrId::cvt_l_d, kD, 37, [](Ctx* c, const Regs& g) { c->fpr[g.fd].s64 = dedara::cvt_l_d(c, fd_(c, g.fs)); });
    C(InstrId::round_w_s, kS, 12, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::round_w_s(fs_(c, g.fs)); });
    C(InstrId::round_w_d, kD, 12, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::round_w_d(fd_(c, g.fs)); });
    C(InstrId::trunc_w_s, kS, 13, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::trunc_w_s(fs_(c, g.fs)); });
    C(InstrId::trunc_w_d, kD, 13, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::trunc_w_d(fd_(c, g.fs)); });
    C(InstrId::ceil_w_s, kS, 14, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::ceil_w_s(fs_(c, g.fs)); });
    C(InstrId::ceil_w_d, kD, 14, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::ceil_w_d(fd_(c, g.fs)); });
    C(InstrId::floor_w_s, kS, 15, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::floor_w_s(fs_(c, g.fs)); });
    C(InstrId::floor_w_d, kD, 15, [=](Ctx* c, const Regs& g) { w(c, g.fd) = dedara::floor_w_d(fd_(c, g.fs)); });

    // Comparisons, seen through bc1t: t0 = 1 when the condition is set.
    struct Compare {
        InstrId s, d;
        uint32_t funct;
        int rule;  // 0 false, 1 equal, 2 less, 3 less or equal (ordered)
    };
    const auto bc1t_sets_t0 = [](const Regs&) {
        // bc1t +2 (over jr ra; nop), delay slot nop; taken path: addiu t0, zero, 1
        return std::vector<uint32_t>{i_type(17, 1, 8, 3), 0, r_type(8, 0, ra, 0), 0, imm_op(9, t0, 0, 1)};
    };
    for (const Compare& k : std::initializer_list<Compare>{
             {InstrId::c_f_s, InstrId::c_f_d, 48, 0},     {InstrId::c_un_s, InstrId::c_un_d, 49, 0},
             {InstrId::c_eq_s, InstrId::c_eq_d, 50, 1},   {InstrId::c_ueq_s, InstrId::c_ueq_d, 51, 1},
             {InstrId::c_olt_s, InstrId::c_olt_d, 52, 2}, {InstrId::c_ult_s, InstrId::c_ult_d, 53, 2},
             {InstrId::c_ole_s, InstrId::c_ole_d, 54, 3}, {InstrId::c_ule_s, InstrId::c_ule_d, 55, 3},
             {InstrId::c_sf_s, InstrId::c_sf_d, 56, 0},   {InstrId::c_ngle_s, InstrId::c_ngle_d, 57, 0},
             {InstrId::c_seq_s, InstrId::c_seq_d, 58, 1}, {InstrId::c_ngl_s, InstrId::c_ngl_d, 59, 1},
             {InstrId::c_lt_s, InstrId::c_lt_d, 60, 2},   {InstrId::c_nge_s, InstrId::c_nge_d, 61, 2},
             {InstrId::c_le_s, InstrId::c_le_d, 62, 3},   {InstrId::c_ngt_s, InstrId::c_ngt_d, 63, 3},
         }) {
        for (const bool dbl : {false, true}) {
            const int rule = k.rule;
            r.push_back({dbl ? k.d : k.s, [=](const Regs& g) { return fp_op(dbl ? kD : kS, k.funct, 0, g.fs, g.ft); },
                         [=](uint8_t*, Ctx* c, const Regs& g) {
                             const double x = dbl ? fd_(c, g.fs) : fs_(c, g.fs);
                             const double y = dbl ? fd_(c, g.ft) : fs_(c, g.ft);
                             const bool set = rule == 1 ? x == y : rule == 2 ? x < y : rule == 3 ? x <= y : false;
                             if (set) c->t0 = 1;
                         },
                         Operands::Special, false, bc1t_sets_t0});
        }
    }
    return r;
}

// ---- Operands ---------------------------------------------------------------------------

struct Random {
    std::mt19937_64 rng{0x5EEDu};
    uint64_t bits() { return rng(); }
    int64_t integer() {
        switch (rng() % 4) {
            case 0: return static_cast<int64_t>(rng());
            case 1: return static_cast<int32_t>(rng());
            case 2: return static_cast<int64_t>(rng() % 64) - 32;
            default: {
                static constexpr int64_t kEdges[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 0x80000000};
                return kEdges[rng() % std::size(kEdges)];
            }
        }
    }
    double finite() { return std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000), static_cast<int>(rng() % 40) - 30); }
    double special() {
        static constexpr double kEdges[] = {
            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::quiet_NaN(), 2147483648.0, -2147483648.0, 2147483647.0, -2147483649.0,
            2147483647.5, -2147483648.5, 9223372036854775808.0, -9223372036854775808.0, 0.5, 1.5, 2.5, -0.5, -2.5,
            -0.0, 0.0, 1e-40, 3.999999, -3.000001};
        return rng() % 3 == 0 ? finite() : kEdges[rng() % std::size(kEdges)];
    }
};

void fill_floats(DedaraContext& c, Random& rnd, Operands kind) {
    for (int n = 0; n < 32; n += 2) {
        const double d = kind == Operands::Special ? rnd.special() : rnd.finite();
        switch (rnd.bits() % 3) {
            case 0: c.fpr[n].d = d; break;                    // a double
            case 1: {                                          // two singles
                const float lo = static_cast<float>(d);
                const float hi = static_cast<float>(kind == Operands::Special ? rnd.special() : rnd.finite());
                c.fpr[n].u64 = uint64_t{std::bit_cast<uint32_t>(hi)} << 32 | std::bit_cast<uint32_t>(lo);
                break;
            }
            default: {  // integers (words and longs)
                c.fpr[n].s64 = rnd.integer();
                break;
            }
        }
    }
    // Equal operands now and then, so the comparisons see both outcomes.
    if (rnd.bits() % 4 == 0) {
        c.fpr[6] = c.fpr[4];
        c.fpr[7] = c.fpr[5];
    }
}

// Compares two register records (floats by their bits, a NaN matching any NaN of its width).
::testing::AssertionResult same_context(const DedaraContext& want, const DedaraContext& got) {
    for (int n = 1; n < 32; ++n) {
        if (want.gpr[n] != got.gpr[n]) {
            return ::testing::AssertionFailure()
                   << fmt::format("r{}: want {:016X}, got {:016X}", n, want.gpr[n], got.gpr[n]);
        }
    }
    for (int n = 0; n < 32; ++n) {
        const uint64_t a = want.fpr[n].u64, b = got.fpr[n].u64;
        if (a == b || (std::isnan(want.fpr[n].d) && std::isnan(got.fpr[n].d))) continue;
        bool halves_nan = true;
        for (int h = 0; h < 2; ++h) {
            const float x = std::bit_cast<float>(static_cast<uint32_t>(a >> (32 * h)));
            const float y = std::bit_cast<float>(static_cast<uint32_t>(b >> (32 * h)));
            if (static_cast<uint32_t>(a >> (32 * h)) != static_cast<uint32_t>(b >> (32 * h)) &&
                !(std::isnan(x) && std::isnan(y))) {
                halves_nan = false;
            }
        }
        if (!halves_nan) {
            return ::testing::AssertionFailure() << fmt::format("f{}: want {:016X}, got {:016X}", n, a, b);
        }
    }
    if (std::memcmp(want.fcsr, got.fcsr, 3) != 0) return ::testing::AssertionFailure() << "fcsr";
    return ::testing::AssertionSuccess();
}

class LiveEmissionTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        g_calls.clear();
    }
};

std::string row_name(InstrId id) { return fmt::format("instruction id {}", static_cast<int>(id)); }

// Every row, 24 random operand sets each, even registers and (for word rows) odd ones.
TEST_F(LiveEmissionTest, EveryTableRowAgreesWithTheRuntimeHelpers) {
    build_operation_tables();
    const std::vector<Row> table = rows();
    // Every instruction the tables know has a row here.
    std::vector<bool> covered(kInstrIdCount);
    for (const Row& row : table) covered[static_cast<std::size_t>(row.id)] = true;
    // mfhi and mflo are the observers of the hi/lo rows.
    covered[static_cast<std::size_t>(InstrId::mfhi)] = covered[static_cast<std::size_t>(InstrId::mflo)] = true;
    for (std::size_t i = 0; i < kInstrIdCount; ++i) {
        const auto id = static_cast<InstrId>(i);
        if (find_binary_op(id) || find_unary_op(id) || find_store_op(id)) {
            EXPECT_TRUE(covered[i]) << "no row for " << row_name(id);
        }
    }

    Random rnd;
    for (const Row& row : table) {
        for (const bool odd : {false, true}) {
            if (odd && !row.odd_too) continue;
            const Regs& regs = odd ? kOdd : kEven;
            const uint32_t word = row.word(regs);
            ASSERT_EQ(decode_instruction(word, kCode).id, row.id) << row_name(row.id);
            MipsAssembler a(kCode);
            a.word(word);
            if (row.after) {
                for (uint32_t w : row.after(regs)) a.word(w);
            }
            a.jr(ra).nop();
            Built b = build({a});
            ASSERT_TRUE(b.translated && b.code.good) << row_name(row.id);
            dedara::Func* f = b.code.function_entry(0);

            for (int round = 0; round < 24; ++round) {
                DedaraContext ctx{};
                dedara::init_context(&ctx);
                for (int n = 1; n < 32; ++n) ctx.gpr[n] = rnd.integer();
                ctx.ra = static_cast<int32_t>(0x80300000);
                fill_floats(ctx, rnd, row.operands);
                ctx.fcsr[0] = static_cast<uint8_t>(rnd.bits());  // the rounding mode among other bits
                if (row.operands == Operands::Memory) {
                    // Sign-extended, or with stray upper bits: the low word is the address.
                    const uint64_t upper = rnd.bits() % 2 ? 0xFFFFFFFF00000000ull : rnd.bits() & ~0xFFFFFFFFull;
                    ctx.a0 = static_cast<int64_t>(upper | (kData + 0x40 + 8 * (rnd.bits() % 16)));
                    for (uint32_t o = 0; o < kDataSize; o += 4) dedara::sw(rdram_, kData + o, rnd.bits());
                }
                std::vector<uint8_t> before(rdram_ + (kData & 0x7FFFFFFF), rdram_ + (kData & 0x7FFFFFFF) + kDataSize);
                DedaraContext want = copy_context(ctx);
                row.model(rdram_, &want, regs);
                std::vector<uint8_t> want_memory(rdram_ + (kData & 0x7FFFFFFF),
                                                 rdram_ + (kData & 0x7FFFFFFF) + kDataSize);
                std::memcpy(rdram_ + (kData & 0x7FFFFFFF), before.data(), kDataSize);

                f(rdram_, &ctx);
                ASSERT_TRUE(same_context(want, ctx)) << row_name(row.id) << " regs " << regs.fs << " round " << round;
                ASSERT_EQ(0, std::memcmp(want_memory.data(), rdram_ + (kData & 0x7FFFFFFF), kDataSize))
                    << row_name(row.id) << " round " << round;
            }
        }
    }
}

// Rows run one after another in one function (values stay in host registers between
// operations, and a break's host call sits among them now and then): the models applied
// in the same order agree.
TEST_F(LiveEmissionTest, SequencesOfRowsAgreeWithTheirModelsInOrder) {
    std::vector<Row> table;
    for (Row& row : rows()) {
        if (row.operands != Operands::Special || !row.after) table.push_back(std::move(row));  // not the c.cond rows
    }
    Random rnd;
    for (int program = 0; program < 150; ++program) {
        std::vector<const Row*> picked;
        std::vector<bool> breaks;
        MipsAssembler a(kCode);
        for (int i = 0; i < 14; ++i) {
            const Row& row = table[rnd.bits() % table.size()];
            picked.push_back(&row);
            a.word(row.word(kEven));
            if (row.after) {
                for (uint32_t w : row.after(kEven)) a.word(w);
            }
            breaks.push_back(rnd.bits() % 5 == 0);
            if (breaks.back()) a.word(0x0000000D);
        }
        a.jr(ra).nop();
        Built b = build({a});
        ASSERT_TRUE(b.translated && b.code.good) << program;

        DedaraContext ctx{};
        dedara::init_context(&ctx);
        for (int n = 1; n < 32; ++n) ctx.gpr[n] = rnd.integer();
        fill_floats(ctx, rnd, Operands::Float);
        ctx.fcsr[0] = static_cast<uint8_t>(rnd.bits());
        ctx.a0 = static_cast<int32_t>(kData + 0x40 + 8 * (rnd.bits() % 16));  // never written by a row
        for (uint32_t o = 0; o < kDataSize; o += 4) dedara::sw(rdram_, kData + o, rnd.bits());
        std::vector<uint8_t> before(rdram_ + (kData & 0x7FFFFFFF), rdram_ + (kData & 0x7FFFFFFF) + kDataSize);
        DedaraContext want = copy_context(ctx);
        for (const Row* row : picked) row->model(rdram_, &want, kEven);
        std::vector<uint8_t> want_memory(rdram_ + (kData & 0x7FFFFFFF), rdram_ + (kData & 0x7FFFFFFF) + kDataSize);
        std::memcpy(rdram_ + (kData & 0x7FFFFFFF), before.data(), kDataSize);

        g_calls.clear();
        b.code.function_entry(0)(rdram_, &ctx);
        std::string ids;
        for (const Row* row : picked) ids += fmt::format("{} ", static_cast<int>(row->id));
        ASSERT_TRUE(same_context(want, ctx)) << "program " << program << ": " << ids;
        ASSERT_EQ(0, std::memcmp(want_memory.data(), rdram_ + (kData & 0x7FFFFFFF), kDataSize)) << ids;
        EXPECT_EQ(g_calls.size(), static_cast<std::size_t>(std::count(breaks.begin(), breaks.end(), true)));
    }
}

// ---- Branches ----------------------------------------------------------------------------

struct BranchRow {
    InstrId id;
    uint32_t word;  // with rs = a0, rt = a1 and a zero offset
    std::function<bool(const DedaraContext&)> taken;
    bool likely, link, fp;
};

std::vector<BranchRow> branch_rows() {
    const auto eq = [](const DedaraContext& c) { return c.a0 == c.a1; };
    const auto ne = [](const DedaraContext& c) { return c.a0 != c.a1; };
    const auto lez = [](const DedaraContext& c) { return c.a0 <= 0; };
    const auto gtz = [](const DedaraContext& c) { return c.a0 > 0; };
    const auto ltz = [](const DedaraContext& c) { return c.a0 < 0; };
    const auto gez = [](const DedaraContext& c) { return c.a0 >= 0; };
    // The FP condition comes from c.eq.s f4, f6 just before.
    const auto fp = [](const DedaraContext& c) { return c.fpr[4].f == c.fpr[6].f; };
    const auto nfp = [](const DedaraContext& c) { return !(c.fpr[4].f == c.fpr[6].f); };
    return {
        {InstrId::beq, i_type(4, a1, a0, 0), eq, false, false, false},
        {InstrId::beql, i_type(20, a1, a0, 0), eq, true, false, false},
        {InstrId::bne, i_type(5, a1, a0, 0), ne, false, false, false},
        {InstrId::bnel, i_type(21, a1, a0, 0), ne, true, false, false},
        {InstrId::blez, i_type(6, 0, a0, 0), lez, false, false, false},
        {InstrId::blezl, i_type(22, 0, a0, 0), lez, true, false, false},
        {InstrId::bgtz, i_type(7, 0, a0, 0), gtz, false, false, false},
        {InstrId::bgtzl, i_type(23, 0, a0, 0), gtz, true, false, false},
        {InstrId::bltz, regimm(0, a0, 0), ltz, false, false, false},
        {InstrId::bgez, regimm(1, a0, 0), gez, false, false, false},
        {InstrId::bltzl, regimm(2, a0, 0), ltz, true, false, false},
        {InstrId::bgezl, regimm(3, a0, 0), gez, true, false, false},
        {InstrId::bltzal, regimm(16, a0, 0), ltz, false, true, false},
        {InstrId::bgezal, regimm(17, a0, 0), gez, false, true, false},
        {InstrId::bltzall, regimm(18, a0, 0), ltz, true, true, false},
        {InstrId::bgezall, regimm(19, a0, 0), gez, true, true, false},
        {InstrId::bc1f, i_type(17, 0, 8, 0), nfp, false, false, true},
        {InstrId::bc1t, i_type(17, 1, 8, 0), fp, false, false, true},
        {InstrId::bc1fl, i_type(17, 2, 8, 0), nfp, true, false, true},
        {InstrId::bc1tl, i_type(17, 3, 8, 0), fp, true, false, true},
    };
}

// A branch whose taken path sets t0 = 1 (the not-taken path 2); its delay slot adds 1 to t1.
// Link forms call a second function that sets t0 = 1.
std::vector<MipsAssembler> branch_functions(const BranchRow& row) {
    MipsAssembler f(kCode);
    if (row.fp) f.word(fp_op(kS, 50, 0, 4, 6));  // c.eq.s f4, f6
    if (row.link) {
        const uint32_t callee = f.here() + 4 * 4;
        f.word(row.word | static_cast<uint16_t>((callee - f.here() - 4) / 4));
        f.addiu(t1, t1, 1);
        f.jr(ra).nop();
        MipsAssembler g(callee);
        g.jr(ra).addiu(t0, zero, 1);
        return {f, g};
    }
    f.branch_to(row.word, "taken");
    f.addiu(t1, t1, 1);
    f.jr(ra).addiu(t0, zero, 2);
    f.label("taken").jr(ra).addiu(t0, zero, 1);
    return {f};
}

TEST_F(LiveEmissionTest, EveryBranchRowTakesItsPathWithItsDelaySlot) {
    build_operation_tables();
    std::vector<bool> covered(kInstrIdCount);
    Random rnd;
    for (const BranchRow& row : branch_rows()) {
        covered[static_cast<std::size_t>(row.id)] = true;
        ASSERT_EQ(decode_instruction(row.word, kCode).id, row.id);
        Built b = build(branch_functions(row));
        ASSERT_TRUE(b.translated && b.code.good) << row_name(row.id);
        for (int round = 0; round < 32; ++round) {
            DedaraContext ctx{};
            dedara::init_context(&ctx);
            for (int n = 1; n < 32; ++n) ctx.gpr[n] = rnd.integer();
            if (round % 4 == 0) ctx.a1 = ctx.a0;
            if (round % 8 == 1) ctx.a0 = 0;
            fill_floats(ctx, rnd, Operands::Float);
            DedaraContext want = copy_context(ctx);
            const bool taken = row.taken(ctx);
            if (!row.likely || taken) want.t1 = s32(wrap_add(want.t1, 1));
            if (taken) want.t0 = 1;
            else if (!row.link) want.t0 = 2;
            b.code.function_entry(0)(rdram_, &ctx);
            ASSERT_TRUE(same_context(want, ctx)) << row_name(row.id) << " taken " << taken << " round " << round;
        }
    }
    for (std::size_t i = 0; i < kInstrIdCount; ++i) {
        if (find_branch_op(static_cast<InstrId>(i))) {
            EXPECT_TRUE(covered[i]) << row_name(static_cast<InstrId>(i));
        }
    }
}

// bgez with rs = 0 compares the immediate 0 with 0: always taken. beq r0, r0 is a plain b.
TEST_F(LiveEmissionTest, BranchesOnRegisterZeroAreAlwaysTaken) {
    for (const uint32_t word : {regimm(1, zero, 0), i_type(4, zero, zero, 0), regimm(17, zero, 0)}) {
        BranchRow row{decode_instruction(word, kCode).id, word, nullptr, false, word == regimm(17, zero, 0), false};
        Built b = build(branch_functions(row));
        ASSERT_TRUE(b.code.good);
        DedaraContext ctx{};
        dedara::init_context(&ctx);
        b.code.function_entry(0)(rdram_, &ctx);
        EXPECT_EQ(ctx.t0, 1) << row_name(row.id);
        EXPECT_EQ(ctx.t1, 1) << row_name(row.id);
    }
}

TEST_F(LiveEmissionTest, BranchNestingAndStrayClosesAreRefused) {
    const BranchOpEntry& beq = *find_branch_op(InstrId::beq);
    InstructionFields f;
    f.rs = a0;
    f.rt = a1;
    struct Case {
        const char* what;
        std::function<void(LiveGenerator&)> body;
    };
    const Case cases[] = {
        {"a branch opened while one is open", [&](LiveGenerator& g) { g.open_branch(beq, f); g.open_branch(beq, f); g.close_branch(); }},
        {"a close without an open branch", [&](LiveGenerator& g) { g.close_branch(); }},
        {"a branch with a relocation", [&](LiveGenerator& g) {
             InstructionFields r = f;
             r.reloc_type = kRelocLo16;
             g.open_branch(beq, r);
             g.close_branch();
         }},
        {"a branch on a word operand", [&](LiveGenerator& g) {
             BranchOpEntry e = beq;
             e.input0 = OperandKind::FsWord;
             g.open_branch(e, f);
             g.close_branch();
         }},
        {"a branch on a word second operand", [&](LiveGenerator& g) {
             BranchOpEntry e = beq;
             e.input1 = OperandKind::FtWord;
             g.open_branch(e, f);
             g.close_branch();
         }},
        {"a branch whose first operand cannot be read", [&](LiveGenerator& g) {
             BranchOpEntry e = beq;
             e.input0 = OperandKind::Hi;
             g.open_branch(e, f);
             g.close_branch();
         }},
        {"a branch whose second operand cannot be read", [&](LiveGenerator& g) {
             BranchOpEntry e = beq;
             e.input1 = OperandKind::Lo;
             g.open_branch(e, f);
             g.close_branch();
         }},
        {"a branch with a masked operand", [&](LiveGenerator& g) {
             BranchOpEntry e = beq;
             e.modifier1 = UnaryOpKind::Mask5;
             g.open_branch(e, f);
             g.close_branch();
         }},
    };
    for (const Case& c : cases) {
        LiveGenerator g(1, links());
        g.begin_function("f", 0);
        c.body(g);
        g.return_from_function({}, 0);
        g.end_function();
        EXPECT_FALSE(g.finish().good) << c.what;
    }
}

// Operands and modifiers that no table row has and the generator cannot express refuse the
// operation: a word input, a word output of any kind but LoadWord, a high word anywhere,
// and modifiers outside each input's list (the two lists differ: ToUnsigned32 only for
// input 0, Mask5 and Mask6 only for input 1). An output of register 0 emits nothing first.
TEST_F(LiveEmissionTest, BinaryOperationsTheGeneratorCannotExpressAreRefused) {
    using O = OperandKind;
    using U = UnaryOpKind;
    const BinaryOpEntry add_s = *find_binary_op(InstrId::add_s);  // Fd = Fs + Ft
    const BinaryOpEntry lwc1 = *find_binary_op(InstrId::lwc1);    // FtWord = [Rs + imm]
    const BinaryOpEntry sltu = *find_binary_op(InstrId::sltu);    // Rd = Rs < Rt
    InstructionFields f;
    f.rd = t0;
    f.rs = a0;
    f.rt = a1;
    f.fd = 2;
    f.fs = 4;
    f.ft = 6;
    struct Case {
        const char* what;
        BinaryOpEntry entry;
        bool good;
        int rd = t0;
    };
    const auto with = [](BinaryOpEntry e, auto&& change) {
        change(e);
        return e;
    };
    const Case cases[] = {
        {"add.s as it is", add_s, true},
        {"lwc1 as it is: a word output of LoadWord", lwc1, true},
        {"a word first input", with(add_s, [](auto& e) { e.input0 = O::FsWord; }), false},
        {"a word second input", with(add_s, [](auto& e) { e.input1 = O::FtWord; }), false},
        {"a word output of an addition", with(add_s, [](auto& e) { e.output = O::FdWord; }), false},
        {"a word output of LoadWordUnsigned",
         with(lwc1, [](auto& e) { e.kind = BinaryOpKind::LoadWordUnsigned; }), false},
        {"a word input with register 0 as the output: nothing to emit",
         with(sltu, [](auto& e) { e.input0 = O::FsWord; }), true, 0},
        {"a high-word output", with(add_s, [](auto& e) { e.output = O::FdWordHigh; }), false},
        {"a high-word first input", with(add_s, [](auto& e) { e.input0 = O::FsWordHigh; }), false},
        {"a high-word second input", with(add_s, [](auto& e) { e.input1 = O::FtWordHigh; }), false},
        {"sltu as it is", sltu, true},
        {"ToUnsigned32 on the first input", with(sltu, [](auto& e) { e.modifier0 = U::ToUnsigned32; }), true},
        {"ToUnsigned32 on the second input", with(sltu, [](auto& e) { e.modifier1 = U::ToUnsigned32; }), false},
        {"Mask6 on the second input", with(sltu, [](auto& e) { e.modifier1 = U::Mask6; }), true},
        {"Mask6 on the first input", with(sltu, [](auto& e) { e.modifier0 = U::Mask6; }), false},
        {"ToSigned32 on the first input", with(sltu, [](auto& e) { e.modifier0 = U::ToSigned32; }), false},
        {"ToSigned32 on the second input", with(sltu, [](auto& e) { e.modifier1 = U::ToSigned32; }), false},
    };
    for (const Case& c : cases) {
        InstructionFields fields = f;
        fields.rd = c.rd;
        LiveGenerator g(1, links());
        g.begin_function("f", 0);
        g.emit_binary_op(c.entry, fields);
        g.return_from_function({}, 0);
        g.end_function();
        EXPECT_EQ(g.finish().good, c.good) << c.what;
    }
}

// ---- Worked cases of the data operations ---------------------------------------------------

struct Outcome {
    DedaraContext ctx{};
    bool good = false;
};

class DataCaseTest : public LiveEmissionTest {
protected:
    // Runs the words as one function on a fresh record prepared by `set`.
    Outcome run(std::initializer_list<uint32_t> words, const std::function<void(DedaraContext&)>& set = nullptr) {
        Outcome r;
        dedara::init_context(&r.ctx);
        if (set) set(r.ctx);
        Built b = build({function_of(words)});
        r.good = b.translated && b.code.good;
        if (r.good) b.code.function_entry(0)(rdram_, &r.ctx);
        return r;
    }
    uint8_t* host(uint32_t address) { return rdram_ + (address - 0x80000000u); }
};

TEST_F(DataCaseTest, IntegerEdges) {
    // addiu and lw into r0 do nothing (the load is not performed: its address would fault).
    Outcome z = run({imm_op(9, zero, a0, 5), imm_op(35, zero, a0, 0)}, [](DedaraContext& c) { c.a0 = 0x40000000; });
    ASSERT_TRUE(z.good);
    EXPECT_EQ(z.ctx.r0, 0);
    // addu overflows into the sign-extended word.
    Outcome add = run({special(33, t0, a0, a1)}, [](DedaraContext& c) {
        c.a0 = 0x7FFFFFFF;
        c.a1 = 1;
    });
    EXPECT_EQ(static_cast<uint64_t>(add.ctx.t0), 0xFFFFFFFF80000000ull);
    // sra of -8 by 1; srav takes the low 5 bits of rs (33 -> 1).
    Outcome sra = run({special(3, t0, 0, a1, 1), special(7, t1, a0, a1)}, [](DedaraContext& c) {
        c.a1 = -8;
        c.a0 = 33;
    });
    EXPECT_EQ(sra.ctx.t0, -4);
    EXPECT_EQ(sra.ctx.t1, -4);
}

TEST_F(DataCaseTest, ByteAndHalfwordLanesAndDoublewordOrder) {
    const uint32_t a = kData + 0x21;
    rdram_[(a - 0x80000000u) ^ 3] = 0x9C;
    Outcome lb = run({imm_op(32, t0, a0, 0)}, [&](DedaraContext& c) { c.a0 = static_cast<int32_t>(a); });
    EXPECT_EQ(lb.ctx.t0, static_cast<int8_t>(0x9C));

    const uint32_t h = kData + 0x42;
    ASSERT_TRUE(run({imm_op(41, a1, a0, 0)}, [&](DedaraContext& c) {
        c.a0 = static_cast<int32_t>(h);
        c.a1 = 0x1234ABCD;
    }).good);
    uint16_t half;
    std::memcpy(&half, rdram_ + ((h - 0x80000000u) ^ 2), 2);
    EXPECT_EQ(half, 0xABCD);

    const uint32_t d = kData + 0x80;
    ASSERT_TRUE(run({imm_op(63, a1, a0, 0)}, [&](DedaraContext& c) {
        c.a0 = static_cast<int32_t>(d);
        c.a1 = 0x0123456789ABCDEF;
    }).good);
    uint32_t words[2];
    std::memcpy(words, host(d), 8);
    EXPECT_EQ(words[0], 0x01234567u);
    EXPECT_EQ(words[1], 0x89ABCDEFu);
    // A register with stray upper bits addresses by its low word, as translated code does.
    Outcome stray = run({imm_op(35, t0, a0, 4)}, [&](DedaraContext& c) { c.a0 = static_cast<int64_t>(0x1234567800000000ull | d); });
    EXPECT_EQ(static_cast<uint32_t>(stray.ctx.t0), 0x89ABCDEFu);
}

TEST_F(DataCaseTest, DivisionEdges) {
    // hi and lo read back through mfhi t2, mflo t3.
    const auto divide = [&](uint32_t funct, int64_t a, int64_t b) {
        Outcome r = run({special(funct, 0, a0, a1), special(16, t2, 0, 0), special(18, t3, 0, 0)}, [&](DedaraContext& c) {
            c.a0 = a;
            c.a1 = b;
        });
        return std::pair<int64_t, int64_t>{r.ctx.t2, r.ctx.t3};
    };
    EXPECT_EQ(divide(30, INT64_MIN, -1), (std::pair<int64_t, int64_t>{0, INT64_MIN}));  // ddiv
    EXPECT_EQ(divide(26, 5, 0), (std::pair<int64_t, int64_t>{5, -1}));                  // div
    EXPECT_EQ(divide(26, -5, 0), (std::pair<int64_t, int64_t>{-5, 1}));
    EXPECT_EQ(divide(30, -5, 0), (std::pair<int64_t, int64_t>{-5, 1}));                 // ddiv
    EXPECT_EQ(divide(27, -5, 0), (std::pair<int64_t, int64_t>{-5, -1}));                // divu
    EXPECT_EQ(divide(26, INT32_MIN, -1), (std::pair<int64_t, int64_t>{0, INT32_MIN}));
    EXPECT_EQ(divide(26, -7, 2), (std::pair<int64_t, int64_t>{-1, -3}));
}

TEST_F(DataCaseTest, FloatRegisterHalves) {
    // mfc1 of an odd register with the float mode off reads the high half of the even slot.
    Outcome mfc1 = run({cop_move(1, 0, a1, 5)}, [](DedaraContext& c) { c.fpr[4].u64 = 0x89ABCDEF01234567ull; });
    EXPECT_EQ(static_cast<uint64_t>(mfc1.ctx.a1), 0xFFFFFFFF89ABCDEFull);
    // ... the last register, $f31, the high half of $f30's slot.
    Outcome last = run({cop_move(1, 0, a1, 31)}, [](DedaraContext& c) { c.fpr[30].u64 = 0x7654321089ABCDEFull; });
    EXPECT_TRUE(last.good);
    EXPECT_EQ(static_cast<uint64_t>(last.ctx.a1), 0x76543210ull);
    // mov.s writes the low half only.
    Outcome mov = run({fp_op(kS, 6, 2, 4)}, [](DedaraContext& c) {
        c.fpr[2].u64 = 0x1111111122222222ull;
        c.fpr[4].u64 = 0x333333333F800000ull;
    });
    EXPECT_EQ(mov.ctx.fpr[2].u64, 0x111111113F800000ull);
}

TEST_F(DataCaseTest, FpControlLivesInTheThreadsRecord) {
    // ctc1 keeps bits 0-23, cfc1 reads them back; cvt.w.s then truncates (mode 1).
    Outcome r = run({cop_move(1, 6, a0, 31), cop_move(1, 2, a1, 31), fp_op(kS, 36, 2, 4)}, [](DedaraContext& c) {
        c.a0 = static_cast<int32_t>(0xFF03F0F1u);
        c.fpr[4].f = -2.75f;
    });
    EXPECT_EQ(r.ctx.a1, 0x03F0F1);
    EXPECT_EQ(dedara::cfc1_fcsr(&r.ctx), 0x03F0F1u);
    EXPECT_EQ(static_cast<int32_t>(r.ctx.fpr[2].u32), -2);
    // A mode set by other code on the thread is the one live code reads and converts with.
    Outcome other = run({cop_move(1, 2, a1, 31), fp_op(kS, 36, 2, 4)}, [](DedaraContext& c) {
        dedara::ctc1_fcsr(&c, 3);  // downward
        c.fpr[4].f = 2.5f;
    });
    EXPECT_EQ(other.ctx.a1, 3);
    EXPECT_EQ(static_cast<int32_t>(other.ctx.fpr[2].u32), 2);
    // Live code reads the register translated code stored whole, and a ctc1 of it puts back
    // the same bits (bit 24 and up are not kept by either).
    Outcome whole = run({cop_move(1, 2, a1, 31), cop_move(1, 6, a2, 31)}, [](DedaraContext& c) {
        dedara::ctc1_fcsr(&c, 0x00F083u);
        c.a2 = static_cast<int32_t>(0x01ABCDE2u);
    });
    EXPECT_EQ(whole.ctx.a1, 0x00F083);
    EXPECT_EQ(dedara::cfc1_fcsr(&whole.ctx), 0xABCDE2u);
    EXPECT_EQ(dedara::rounding_mode(&whole.ctx), dedara::RoundingMode::Up);
    // round.w rounds half to even whatever the mode.
    for (const auto& [in, out] : std::initializer_list<std::pair<float, int32_t>>{{2.5f, 2}, {-2.5f, -2}, {3.5f, 4}, {0.5f, 0}}) {
        Outcome round = run({fp_op(kS, 12, 2, 4)}, [&](DedaraContext& c) {
            dedara::ctc1_fcsr(&c, 2);
            c.fpr[4].f = in;
        });
        EXPECT_EQ(static_cast<int32_t>(round.ctx.fpr[2].u32), out) << in;
    }
}

// lui a0, %hi(sym); lw a1, %lo(sym)(a0); addiu a2, a0, %lo(sym); lwr a3, %lo(sym + 3)(a0); ld t0, %lo(sym)(a0) with sym at offset 0x8010 of
// section 1: the section's address is read when the code runs.
TEST_F(DataCaseTest, RelocatedHalvesFollowTheSectionAddress) {
    const auto code = [] {
        MipsAssembler a(kCode);
        a.reloc(RelocType::Hi16, 1, 0x8010).lui(a0, 0);
        a.reloc(RelocType::Lo16, 1, 0x8010).lw(a1, 0, a0);
        a.reloc(RelocType::Lo16, 1, 0x8010).addiu(a2, a0, 0);
        a.reloc(RelocType::Lo16, 1, 0x8013).word(testkit::mips::i_type(38, a3, a0, 0));  // lwr, the last load kind
        a.reloc(RelocType::Lo16, 1, 0x8010).word(testkit::mips::i_type(55, t0, a0, 0));  // ld, the first
        a.jr(ra).nop();
        return a;
    };
    testkit::MipsModule m;
    const uint16_t s = m.add_section(kCode);
    m.add_section(kData);
    m.add_function(s, code(), "f");
    LiveGenerator g(1, links());
    ASSERT_TRUE(translate_function(g, m.context(), 0, nullptr, nullptr, true));
    LiveGeneratedCode out = g.finish();
    ASSERT_TRUE(out.good);
    for (const uint32_t section : {kData, kData + 0x100000}) {
        g_sections[1] = static_cast<int32_t>(section);
        dedara::sw(rdram_, section + 0x8010, 0xCAFEF00D);
        dedara::sw(rdram_, section + 0x8014, 0x12345678);
        DedaraContext ctx{};
        dedara::init_context(&ctx);
        out.function_entry(0)(rdram_, &ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx.a1), 0xCAFEF00Du) << std::hex << section;
        EXPECT_EQ(ctx.a2, static_cast<int32_t>(section + 0x8010));
        EXPECT_EQ(static_cast<uint32_t>(ctx.a3), 0xCAFEF00Du) << std::hex << section;
        EXPECT_EQ(static_cast<uint64_t>(ctx.t0), 0xCAFEF00D12345678u) << std::hex << section;
    }
    g_sections[1] = static_cast<int32_t>(kData);

    // The wrong half on either instruction is refused.
    for (const bool upper_on_add : {true, false}) {
        MipsAssembler a(kCode);
        if (upper_on_add) {
            a.reloc(RelocType::Hi16, 1, 0).addiu(a2, a0, 0);
        } else {
            a.reloc(RelocType::Lo16, 1, 0).lui(a0, 0);
        }
        a.jr(ra).nop();
        testkit::MipsModule bad;
        const uint16_t bs = bad.add_section(kCode);
        bad.add_section(kData);
        bad.add_function(bs, a, "f");
        LiveGenerator bg(1, links());
        translate_function(bg, bad.context(), 0, nullptr, nullptr, true);
        EXPECT_FALSE(bg.finish().good) << upper_on_add;
    }
}

// Unaligned loads whose base and merged register sit in host registers (one of them taking
// a register over from another value) read the right bytes and merge the right value.
TEST_F(DataCaseTest, UnalignedLoadsWithTheirRegistersInHostRegisters) {
    dedara::sw(rdram_, kData + 0x10, 0x11223344);
    dedara::sw(rdram_, kData + 0x14, 0x55667788);
    for (const uint32_t load : {imm_op(34, a1, a0, 1), imm_op(38, a1, a0, 1), imm_op(26, a1, a0, 1), imm_op(27, a1, a0, 1)}) {
        Outcome r = run({imm_op(9, a0, a0, 0x10), imm_op(9, t0, zero, 1), load}, [](DedaraContext& c) {
            c.a0 = static_cast<int32_t>(kData);
            c.a1 = static_cast<int64_t>(0xAAAAAAAABBBBBBBBull);
        });
        DedaraContext want{};
        dedara::init_context(&want);
        want.a1 = static_cast<int64_t>(0xAAAAAAAABBBBBBBBull);
        const int64_t address = kData + 0x11;
        switch (load >> 26) {
            case 34: want.a1 = dedara::lwl(rdram_, address, want.a1); break;
            case 38: want.a1 = dedara::lwr(rdram_, address, want.a1); break;
            case 26: want.a1 = model_ldl(rdram_, address, want.a1); break;
            default: want.a1 = model_ldr(rdram_, address, want.a1); break;
        }
        EXPECT_EQ(r.ctx.a1, want.a1) << (load >> 26);
        EXPECT_EQ(r.ctx.a0, static_cast<int32_t>(kData + 0x10));
        EXPECT_EQ(r.ctx.t0, 1);
    }
}

// A whole routine with loops, branches and values kept across them: the Controller Pak
// check value of a 32-byte block.
TEST_F(DataCaseTest, ARecompiledLoopGivesTheCheckValues) {
    Built b = build({testing_routines::pak_crc8_in_mips(kCode)});
    ASSERT_TRUE(b.translated && b.code.good);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // the rest of the 32 are zero
        int32_t check;
    };
    std::vector<uint8_t> last_one(32, 0), all_ff(32, 0xFF);
    last_one[31] = 1;
    const Case cases[] = {
        {"zeros", {}, 0x00},        {"a last byte of 1", last_one, 0x85}, {"a first byte of 1", {1}, 0x04},
        {"abc", {0x61, 0x62, 0x63}, 0xA0}, {"all 0xFF", all_ff, 0x0A},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 40; ++i) dedara::sb(rdram_, kData + i, i < c.bytes.size() ? c.bytes[i] : 0);
        dedara::sb(rdram_, kData + 32, 0x5A);  // past the block: never read
        DedaraContext ctx{};
        dedara::init_context(&ctx);
        ctx.a0 = static_cast<int32_t>(kData);
        b.code.function_entry(0)(rdram_, &ctx);
        EXPECT_EQ(ctx.v0, c.check) << c.what;
        EXPECT_EQ(ctx.a0, static_cast<int32_t>(kData + 33)) << c.what;
    }
}

// ---- Calls and the runtime -----------------------------------------------------------------

TEST_F(DataCaseTest, CallsByAddressAndByRegisterFindTheirFunction) {
    Outcome r = run({r_type(9, ra, t9, 0), 0}, [](DedaraContext& c) {  // jalr t9
        c.t9 = static_cast<int64_t>(0x1234567880400010ull);  // the low word is the address
        c.a0 = 0xABC;
    });
    ASSERT_TRUE(r.good);
    EXPECT_EQ(g_looked_up, 0x80400010u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"found a0=ABC"}));

    g_calls.clear();
    LiveGenerator g(1, links());
    g.begin_function("f", 0);
    g.call_by_lookup(0x80400020);
    g.return_from_function({}, 0);
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.a0 = 7;
    code.function_entry(0)(rdram_, &ctx);
    EXPECT_EQ(g_looked_up, 0x80400020u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"found a0=7"}));
}

TEST_F(DataCaseTest, StatusBreakPauseAndEvents) {
    // mfc0 a1, $12; mtc0 a0, $12; mtc0 zero, $12; mfc0 zero, $12; break
    Outcome r = run({cop_move(0, 0, a1, 12), cop_move(0, 4, a0, 12), cop_move(0, 4, zero, 12), cop_move(0, 0, zero, 12),
                     0x0000000D},
                    [](DedaraContext& c) { c.a0 = static_cast<int64_t>(0xFFFFFFFF20000001ull); });
    ASSERT_TRUE(r.good);
    EXPECT_EQ(r.ctx.a1, 0x12345678);
    EXPECT_EQ(r.ctx.r0, 0);  // a read into r0 is dropped
    EXPECT_EQ(g_calls, (std::vector<std::string>{"status 20000001", "status 00000000",
                                                 fmt::format("break {:08X}", kCode + 16)}));

    g_calls.clear();
    LiveGenerator g(1, links());
    g.begin_function("f", 0);
    g.pause_self();
    g.trigger_event(2);  // base event index 40
    g.trigger_event(24);  // sharing no bit with the base
    g.return_from_function({}, 0);
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    DedaraContext ctx{};
    g_event_ctx = &ctx;
    code.function_entry(0)(rdram_, &ctx);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pause", "event 42", "event 64"}));
}

TEST_F(DataCaseTest, TheReturnHookRunsAfterTheReturnsDelaySlot) {
    LiveGeneratorRuntimeLinks l = links();
    l.return_hooks = {{0, 3}};
    MipsAssembler f(kCode);
    f.jr(ra).addiu(t0, zero, 5);
    Built b = build({f}, l);
    ASSERT_TRUE(b.code.good);
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    b.code.function_entry(0)(rdram_, &ctx);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"hook 3 t0=5"}));
}

TEST_F(DataCaseTest, RuntimeCallsWithoutTheirLinkAreRefused) {
    struct Case {
        const char* what;
        void (*clear)(LiveGeneratorRuntimeLinks&);
        void (*body)(MipsAssembler&);  // then jr ra; nop
    };
    const Case cases[] = {
        {"lookup", [](LiveGeneratorRuntimeLinks& l) { l.get_function = nullptr; },
         [](MipsAssembler& a) { a.word(r_type(9, ra, t9, 0)).nop(); }},
        {"status read", [](LiveGeneratorRuntimeLinks& l) { l.cop0_status_read = nullptr; },
         [](MipsAssembler& a) { a.word(cop_move(0, 0, a1, 12)); }},
        {"status write", [](LiveGeneratorRuntimeLinks& l) { l.cop0_status_write = nullptr; },
         [](MipsAssembler& a) { a.word(cop_move(0, 4, a1, 12)); }},
        {"break", [](LiveGeneratorRuntimeLinks& l) { l.do_break = nullptr; }, [](MipsAssembler& a) { a.word(0x0000000D); }},
        {"section addresses", [](LiveGeneratorRuntimeLinks& l) { l.local_section_addresses = nullptr; },
         [](MipsAssembler& a) { a.reloc(RelocType::Lo16, 0, 0x10).addiu(a2, a0, 0); }},
        // A jump to itself is the thread pausing itself.
        {"pause", [](LiveGeneratorRuntimeLinks& l) { l.pause_handler = nullptr; },
         [](MipsAssembler& a) { a.j(kCode).nop(); }},
        // Hooks are run through the runtime (with it, they run: see the return hook's test).
        {"return hook", [](LiveGeneratorRuntimeLinks& l) { l.return_hooks = {{0, 3}}, l.run_hook = nullptr; },
         [](MipsAssembler&) {}},
        {"entry hook", [](LiveGeneratorRuntimeLinks& l) { l.entry_hooks = {{0, 3}}, l.run_hook = nullptr; },
         [](MipsAssembler&) {}},
        // A call relocated to the event section raises an event.
        {"event", [](LiveGeneratorRuntimeLinks& l) { l.trigger_event = nullptr; },
         [](MipsAssembler& a) { a.reloc(RelocType::Jump26, dedara::mods::kSectionEvent, 0, true, 2).jal(0x80000000u).nop(); }},
    };
    for (const Case& c : cases) {
        // With its link the same function translates.
        for (const bool linked : {true, false}) {
            LiveGeneratorRuntimeLinks l = links();
            if (!linked) c.clear(l);
            MipsAssembler a(kCode);
            c.body(a);
            a.jr(ra).nop();
            Built b = build({a}, l);
            EXPECT_EQ(b.code.good, linked) << c.what;
        }
    }
}

}  // namespace
}  // namespace Z64Ediviv
