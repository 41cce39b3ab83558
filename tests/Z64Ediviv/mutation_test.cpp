// Mod code is outside input: a seeded run of damaged functions, relocations, code images
// and symbol tables through the translators ends every function with a clear result and a
// message on failure, and never reads outside what it was given.
#include <gtest/gtest.h>

#include <random>

#include "Z64Ediviv/live_generator.h"
#include "Z64Ediviv/translator.h"
#include "recording_generator.h"
#include "testkit/byte_mutator.h"
#include "testkit/mips_assembler.h"

namespace Z64Ediviv {
namespace {

using namespace testkit::mips;
using dedara::mods::ContextReloc;
using dedara::mods::RelocType;
using testkit::MipsAssembler;
using testkit::MipsModule;

// A module with a switch, calls, likely branches, stack spills, relocations and an event.
MipsModule fixture() {
    MipsModule m;
    const uint16_t s = m.add_section(0x80100000u);
    // The assembler starts at the section's own address, so the label addresses stored in the
    // switch table later are the addresses the code has in that section.
    MipsAssembler a(0x80100000u);
    a.addiu(sp, sp, -24).sw(ra, 16, sp);
    // The Hi16 here and the Lo16 two lines down form one address: 0x8010 in the upper half plus
    // 0x80 gives 0x80100080, the start of the table.
    a.reloc(RelocType::Hi16, 0, 0x80, false).lui(t0, 0x8010);
    // The scaled index is added, then the sum goes through a stack slot and back, so the table
    // address has to be followed across a spill before the load and jr t0.
    a.sll(t1, a0, 2).addu(t0, t0, t1).sw(t0, 20, sp).lw(t0, 20, sp);
    a.reloc(RelocType::Lo16, 0, 0x80, false).lw(t0, 0x80, t0);
    a.jr(t0).nop();
    a.label("c0").reloc(RelocType::Jump26, 0, 0, false).jal(0x80100000u).nop();
    a.label("c1").beql(a0, zero, "c0").addiu(v0, zero, 1);
    a.label("c2").reloc(RelocType::Jump26, 0xFFFC, 0, true, 1).jal(0x80000000u).nop();
    a.bgezal(a1, "c1").nop();
    a.lw(ra, 16, sp).jr(ra).addiu(sp, sp, 24);
    m.add_function(s, a, "mixed");  // 0x80100000 .. 0x80100054
    // Data lands after the function, so the padding must fill the gap exactly: 0x54 bytes of code
    // plus 11 words (0x2C) is 0x80. An instruction added or removed above shifts the table unless
    // this count changes too.
    m.add_data(s, std::vector<uint32_t>(11, 0));  // the table at 0x80100080
    // With a0 = 0, 1 or 2 the jump reaches 0x80100028, 0x80100030 or 0x80100038.
    m.add_data(s, {a.address_of("c0"), a.address_of("c1"), a.address_of("c2")});
    return m;
}

uint32_t interesting_word(std::mt19937_64& rng) {
    static const uint32_t kWords[] = {
        0x03E00008u,                    // jr ra
        0x03200008u,                    // jr t9
        0x0320F809u, 0x0320F009u,       // jalr t9 / jalr fp, t9
        0x10000000u, 0x1000FFFFu,       // b +0, b self
        0x08000000u, 0x0C000000u,       // j / jal
        0x8FA80010u, 0xAFA8FFF0u,       // lw/sw sp
        0x3C088010u, 0x01094021u,       // lui t0 / addu t0, t0, t1
        0x8D080000u, 0x01000008u,       // lw t0, 0(t0) / jr t0
        0x40086000u, 0x40884800u,       // mfc0 / mtc0 of other registers
        0x4448F800u, 0x44C80000u,       // cfc1 / ctc1
        0x46000809u,                    // trunc.l.s
        0x0000000Cu, 0x0000000Du,       // syscall / break
        0x04110000u, 0x45010000u,       // bal / bc1t
        0x8F880000u,                    // lw t0, 0(gp)
    };
    uint32_t w = kWords[rng() % std::size(kWords)];
    // Only the low 16 bits can change, so the opcode and the rs and rt fields stay: 0x8FA80010 xor
    // 0x0020 becomes 0x8FA80030, the same load from 0x30(sp).
    if (rng() % 2) w ^= static_cast<uint32_t>(rng()) & 0xFFFF;  // another offset or target
    return w;
}

void mutate(dedara::mods::DedarailerContext& c, std::mt19937_64& rng, testkit::ByteMutator& bytes) {
    // An empty range yields 0 instead of a division by zero, so code that indexes with the result
    // must first know that its container has an element.
    auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    const std::size_t edits = 1 + below(4);
    for (std::size_t e = 0; e < edits; ++e) {
        // The fixture has one function and one section and no edit adds or removes either, so both
        // references stay valid for the whole edit.
        auto& f = c.functions[below(c.functions.size())];
        auto& sec = c.sections[below(c.sections.size())];
        switch (below(10)) {
            case 0:
            case 1:
                if (!f.words.empty()) {
                    const uint32_t w = below(2) ? interesting_word(rng) : static_cast<uint32_t>(rng());
                    // Words are held in big-endian byte order, so a value written in normal
                    // notation is swapped first: 0x03E00008 is stored as 0x0800E003.
                    f.words[below(f.words.size())] = __builtin_bswap32(w);
                }
                break;
            case 2:
                c.rom = bytes.mutate(c.rom, true);
                break;
            case 3:
                if (!sec.relocs.empty()) {
                    ContextReloc& r = sec.relocs[below(sec.relocs.size())];
                    // The module has a single section, so 0 names it while 1 and 2 lie just past
                    // the list; 0xFFFC is the value the fixture's own event call uses.
                    static const uint16_t kSections[] = {0, 1, 2, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFDC, 0x7FFF};
                    r.target_section = kSections[below(std::size(kSections))];
                    // Half the draws give 4 to 6; the others give any byte, including values that
                    // match no enumerator.
                    r.type = static_cast<RelocType>(below(2) ? 4 + below(3) : rng() & 0xFF);
                    r.reference_symbol = below(2);
                    r.symbol_index = static_cast<uint32_t>(below(2) ? below(4) : rng());
                    r.target_offset = static_cast<uint32_t>(rng());
                }
                break;
            case 4: {
                ContextReloc r;
                // With the fixture's 21 words the index runs from 0 to 22, so the relocation can
                // also sit at 0x80100054 or 0x80100058, beyond the last instruction.
                r.vram = f.vram + 4 * static_cast<uint32_t>(below(f.words.size() + 2));
                r.type = RelocType::Lo16;
                r.target_section = static_cast<uint16_t>(below(3));
                sec.relocs.push_back(r);  // out of address order
                break;
            }
            case 5:
                // The near choice is 0 to 0x9C bytes into the section. The fixture fills 0x8C
                // bytes, so gp can point at code, at the table or slightly past the end.
                sec.gp_ram_addr = below(2) ? sec.ram_addr + 4 * static_cast<uint32_t>(below(40))
                                           : static_cast<uint32_t>(rng());
                break;
            case 6:
                c.bss_section_to_section[static_cast<uint16_t>(below(4))] = static_cast<uint16_t>(below(2) ? below(4) : rng());
                break;
            case 7:
                // With one function the pushed index is 0, 1 or 2, and only 0 exists. Address
                // offset 0 is the function's start, which the fixture's own jal targets.
                c.functions_by_vram[f.vram + 4 * static_cast<uint32_t>(below(8))].push_back(below(c.functions.size() + 2));
                break;
            case 8:
                c.options.all_reference_sections_relocatable = below(2);
                c.options.skip_call_addend_check = below(2);
                c.options.use_lookup_for_all_calls = below(4) == 0;
                break;
            default:
                // The four changes here are drawn independently, one chance in four each, so about
                // a third of these edits (81 in 256) change nothing and a round can leave the
                // module undamaged.
                if (below(4) == 0) f.section_index = static_cast<uint16_t>(below(5));
                // The new length is 0 to three words more than before. A cut to 20 words drops the
                // delay slot of the final jr ra, and growth appends zero words, which decode as
                // nop.
                if (below(4) == 0) f.words.resize(below(f.words.size() + 4));
                if (below(4) == 0) c.reference_symbols.push_back({"s", static_cast<uint32_t>(rng()), 0, true});
                if (below(4) == 0) c.reference_sections.resize(below(4));
                break;
        }
    }
}

TEST(TranslatorMutationTest, DamagedModCodeFailsCleanly) {
    const MipsModule base = fixture();
    {
        // The undamaged fixture translates.
        testing::RecordingGenerator gen;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        auto& c = const_cast<MipsModule&>(base).context();
        c.event_symbols.push_back({"e", 0, dedara::mods::kSectionEvent, true});
        EXPECT_TRUE(translate_function(gen, c, 0, nullptr, nullptr, true));
        ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
    }
    // The fixed seed repeats the same draws on every run. State carries over from round to round,
    // so reproducing a reported round means replaying the ones before it.
    std::mt19937_64 rng(0x66);
    testkit::ByteMutator bytes(0x66);
    std::size_t failed = 0, passed = 0;
    for (int round = 0; round < 3000; ++round) {
        // Each round damages a fresh copy, so edits never pile up beyond the one to four of a
        // single round.
        MipsModule m = base;
        auto& c = m.context();
        mutate(c, rng, bytes);
        // The last index equals functions.size() and names no function; it goes through the same
        // checks as the real ones.
        for (std::size_t i = 0; i < c.functions.size() + 1; ++i) {
            testing::RecordingGenerator gen;
            std::string text;
            StaticFunctionLists lists(1);
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            const bool ok = translate_function(gen, c, i, &text, &lists, true);
            ::testing::internal::GetCapturedStdout();
            // Both captures must be closed on every pass, because GoogleTest allows one capturer
            // per stream and the next pass opens them again.
            const std::string err = ::testing::internal::GetCapturedStderr();
            if (ok) {
                ++passed;
                ASSERT_EQ(gen.ops.back(), "end_function") << "round " << round;
            } else {
                ++failed;
                ASSERT_FALSE(err.empty()) << "round " << round;
                // Text produced before the failure must not reach the caller, so a failed function
                // leaves the string empty and not cut short.
                ASSERT_TRUE(text.empty()) << "round " << round;
                // Operations issued before the error may remain in the recording, but without
                // end_function, which marks a completed function.
                ASSERT_EQ(std::count(gen.ops.begin(), gen.ops.end(), "end_function"), 0) << "round " << round;
            }
        }
    }
    // The run reaches both outcomes.
    EXPECT_GT(failed, 100u);
    EXPECT_GT(passed, 100u);
}

// The same damage through the live generator, the way the code handle drives it: functions
// in order until one fails, then finish. Whatever the translators let through, the
// generator either yields code with an entry for every function or reports failure with
// nothing.
TEST(TranslatorMutationTest, DamagedModCodeThroughTheLiveGenerator) {
    const MipsModule base = fixture();
    std::mt19937_64 rng(0x67);
    testkit::ByteMutator bytes(0x67);
    // The cast keeps the address bits and makes the value negative, as a sign-extended 32-bit MIPS
    // address is. Both links below use this array, so it is declared outside the loop and outlives
    // each generator.
    int32_t sections[4] = {static_cast<int32_t>(0x80100000u), 0, 0, 0};
    std::size_t finished = 0;
    for (int round = 0; round < 1000; ++round) {
        MipsModule m = base;
        auto& c = m.context();
        mutate(c, rng, bytes);
        LiveGeneratorRuntimeLinks links;
        links.local_section_addresses = sections;
        links.reference_section_addresses = sections;
        // The generated code is never run here, so both callbacks can be empty.
        links.run_hook = [](uint8_t*, DedaraContext*, std::size_t) {};
        links.switch_error = [](const char*, uint32_t, uint32_t) {};
        // Odd rounds set zero to two copies of one index from 0 to 3; even rounds keep the
        // default.
        if (round % 2) links.game_section_indices.assign(rng() % 3, rng() % 4);
        LiveGenerator gen(c.functions.size(), links);
        bool all = true;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (std::size_t i = 0; i < c.functions.size() && all; ++i) {
            all = translate_function(gen, c, i, nullptr, nullptr, false);
        }
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        // The captures are already closed at this point, so leaving the round early does not
        // disturb the next one. The generator is dropped without finish().
        if (!all) continue;
        // Counts rounds whose functions all translated, whether or not finish() then reports good
        // code.
        ++finished;
        const LiveGeneratedCode code = gen.finish();
        if (code.good) {
            ASSERT_NE(code.code, nullptr) << "round " << round;
            for (std::size_t i = 0; i < c.functions.size(); ++i) ASSERT_NE(code.function_entry(i), nullptr) << round;
        } else {
            ASSERT_EQ(code.code, nullptr) << "round " << round;
            ASSERT_TRUE(code.function_entries.empty()) << "round " << round;
        }
    }
    EXPECT_GT(finished, 100u);
}

}  // namespace
}  // namespace Z64Ediviv
