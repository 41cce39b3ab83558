/*
 * Walks the instructions of one MIPS function and drives a Generator to emit equivalent code.
 * translate_function decodes the words, finds jump tables, collects label addresses and then calls
 * translate_instruction for one instruction after another; special() takes control flow and
 * table_dispatch() the instructions described by the operation tables. A jump or call emits a copy
 * of its delay slot instruction by recursion, and the walk later emits that instruction again at
 * its own address. The link and likely results of a step make the walk place the after_ and skip_
 * labels used to jump over that second copy.
 */
#include "Z64Ediviv/translator.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "Z64Ediviv/jump_tables.h"

namespace Z64Ediviv {

namespace {

using dedara::mods::ContextFunction;
using dedara::mods::ContextReloc;
using dedara::mods::ContextSection;
using dedara::mods::kSectionAbsolute;
using dedara::mods::kSectionEvent;
using dedara::mods::kSectionImport;

// Section numbers from this value up are not used as an index by translate_call, which searches
// from the calling function's own section instead.
constexpr uint16_t kFirstSpecialSection = 0xFFDC;
constexpr std::size_t kMaxDelaySlotDepth = 16;

template <typename... Args>
void print_error(fmt::format_string<Args...> format, Args&&... args) {
    std::fputs(fmt::format(format, std::forward<Args>(args)...).c_str(), stderr);
}
template <typename... Args>
void print_info(fmt::format_string<Args...> format, Args&&... args) {
    std::fputs(fmt::format(format, std::forward<Args>(args)...).c_str(), stdout);
}

void write_text(std::string* text, std::string_view s) {
    if (text) text->append(s);
}

// Jumps and label placement both build their names here, so the two agree; 0x80001000 gives
// L_80001000.
std::string label_name(uint32_t address) { return fmt::format("L_{:08X}", address); }

// The relocation of one instruction after the translator's decisions.
struct RelocState {
    // Set whenever a relocation sits at the instruction, even if type stays kRelocNone;
    // translate_call still uses the section then.
    bool present = false;
    uint8_t type = kRelocNone;
    uint16_t section = 0;
    uint32_t target_offset = 0;
    uint32_t symbol_index = 0;
    std::optional<uint32_t> reference_symbol;
};

bool section_relocatable(const DedarailerContext& c, uint16_t section) {
    return section < c.sections.size() && c.sections[section].relocatable;
}

bool reference_section_relocatable(const DedarailerContext& c, uint16_t section) {
    return section < c.reference_sections.size() && c.reference_sections[section].relocatable;
}

// Decides what the relocation at vram means for the emitted code. The cursor points at one
// candidate, and an address mismatch means the instruction has none. A relocation against a fixed
// local section leaves type at kRelocNone, so the immediate is used as it stands; one against a
// relocatable section keeps its type and offset.
RelocState resolve_reloc(const FunctionScope& scope, const InstructionStep& step, uint32_t vram) {
    RelocState r;
    const auto& relocs = *scope.relocs;
    if (relocs.empty() || step.reloc_cursor >= relocs.size()) return r;
    const ContextReloc& reloc = relocs[step.reloc_cursor];
    if (reloc.vram != vram) return r;
    const DedarailerContext& c = *scope.context;
    const uint16_t t = reloc.target_section;
    const auto type = static_cast<uint8_t>(reloc.type);
    r.present = true;
    r.section = t;
    r.symbol_index = reloc.symbol_index;
    bool keep = false;
    if (!reloc.reference_symbol) {
        if (t != kSectionAbsolute && section_relocatable(c, t)) {
            r.type = type;
            r.target_offset = reloc.target_offset;
            keep = true;
        }
    } else {
        r.type = type;
        r.target_offset = reloc.target_offset;
        keep = true;
        // A 26-bit jump keeps its symbol even when the section is fixed, because translate_call
        // uses it to emit a reference call. High and low halves lose theirs unless the section is
        // relocatable, is the event or import section, or the option treats all reference sections
        // as relocatable.
        const bool symbol_type = type == kRelocJump26 || type == kRelocHi16 || type == kRelocLo16;
        if (symbol_type) r.reference_symbol = reloc.symbol_index;
        if (symbol_type && t != kSectionEvent && t != kSectionImport &&
            !c.options.all_reference_sections_relocatable &&
            (t == kSectionAbsolute || !reference_section_relocatable(c, t)) && type != kRelocJump26) {
            // The immediate already holds the final address.
            r.type = kRelocNone;
            r.reference_symbol.reset();
        }
    }
    if (keep) {
        const auto mapped = c.bss_section_to_section.find(r.section);
        if (mapped != c.bss_section_to_section.end()) r.section = mapped->second;
    }
    return r;
}

// Translates a single instruction. It holds references to the scope and step, so both must outlive
// it, and step.index must be below the instruction count because the constructor uses it without a
// test. step_.link and step_.likely are its results for the walk.
class InstructionTranslator {
public:
    InstructionTranslator(const FunctionScope& scope, InstructionStep& step)
        : scope_(scope), step_(step), gen_(*scope.generator), context_(*scope.context),
          function_(*scope.function), in_((*scope.instructions)[step.index]) {}

    bool run();

private:
    bool special(bool& handled);
    bool table_dispatch();
    bool translate_call(uint32_t target, bool tail);
    bool translate_branch_target(uint32_t target);
    bool delay_slot(bool in_delay_slot);
    // After a call returns, execution continues past the delay slot, which has already run as part
    // of the call sequence. The jump goes to the after_ label that run() places behind the second
    // copy of the slot. With link unset, as in tail calls, nothing is emitted.
    void link_goto() {
        if (step_.link) gen_.jump_to_label(fmt::format("after_{}", step_.link_counter));
    }
    // The end is exclusive and computed in 64 bits, so a function reaching the top of the address
    // space does not wrap. Four words at 0x80001000 end at 0x80001010, and a target there is
    // outside.
    bool outside_function(uint32_t target) const {
        const uint64_t start = function_.vram;
        return target < start || target >= start + 4 * uint64_t{function_.words.size()};
    }
    bool function_starts_at(uint32_t target) const { return context_.functions_by_vram.count(target) != 0; }
    const std::string& name() const { return function_.name; }
    InstructionFields fields() const;

    const FunctionScope& scope_;
    InstructionStep& step_;
    Generator& gen_;
    const DedarailerContext& context_;
    const ContextFunction& function_;
    const Instruction& in_;
    InstrId id_ = InstrId::invalid;
    RelocState reloc_;
};

InstructionFields InstructionTranslator::fields() const {
    InstructionFields f;
    f.rd = in_.rd();
    f.rs = in_.rs();
    f.rt = in_.rt();
    f.sa = in_.sa();
    f.fd = in_.fd();
    f.fs = in_.fs();
    f.ft = in_.ft();
    f.fp_control_register = in_.fp_control_register();
    f.imm = in_.imm16();
    f.reference = reloc_.reference_symbol.has_value() && scope_.tag_references;
    f.reloc_type = reloc_.type;
    f.reloc_section = reloc_.section;
    f.reloc_target_offset = reloc_.target_offset;
    return f;
}

// Emits the following instruction as part of the current one. The last instruction has no
// successor, which counts as success with nothing emitted. The slot gets its own step, so a link
// or likely result it produces does not reach the walk. in_delay_slot picks the deeper indentation
// in the text.
bool InstructionTranslator::delay_slot(bool in_delay_slot) {
    const std::size_t next = step_.index + 1;
    if (next >= scope_.instructions->size()) return true;
    // A jump in a delay slot is translated with its own delay slot inside it, and so on down a
    // run of jumps; the run a mod can nest this way is bounded, so that neither the recursion
    // nor the work it repeats grows with the run.
    if (step_.delay_depth >= kMaxDelaySlotDepth) {
        print_error("Delay slots nested deeper than {} at 0x{:08X} in {}\n", kMaxDelaySlotDepth, in_.vram, name());
        return false;
    }
    InstructionStep s;
    s.index = next;
    s.delay_depth = step_.delay_depth + 1;
    s.in_delay_slot = in_delay_slot;
    // The after_ label belongs to the copy emitted by the walk; placing it here too would define
    // it twice.
    s.place_link_label = false;
    s.link_counter = step_.link_counter;
    s.reloc_cursor = step_.reloc_cursor;
    const auto& relocs = *scope_.relocs;
    // Moves past the current instruction's relocation so that the slot can match its own. With
    // entries at 0x80001000 and 0x80001004 and a jal at the first address, the cursor steps on to
    // the second.
    if (s.reloc_cursor + 1 < relocs.size() && relocs[s.reloc_cursor].vram < in_.vram + 4) ++s.reloc_cursor;
    s.delay_slot = true;
    return translate_instruction(scope_, s);
}

// Settles how the callee is reached before emitting anything, then emits the slot, the call and
// the jump past the second slot copy. For a tail call link stays unset, and the caller of this
// method emits the function return.
bool InstructionTranslator::translate_call(uint32_t target, bool tail) {
    step_.link = !tail;
    if (reloc_.present && reloc_.section == kSectionEvent) {
        if (!delay_slot(false)) return false;
        gen_.trigger_event(reloc_.symbol_index);
        link_goto();
        return true;
    }
    enum class Kind { Index, Named, Lookup, Reference } kind;
    std::size_t index = 0;
    std::string named;
    if (!reloc_.reference_symbol) {
        const std::size_t section = reloc_.present && reloc_.section < kFirstSpecialSection
                                        ? reloc_.section
                                        : function_.section_index;
        const CallTarget found = find_call_target(context_, section, target);
        switch (found.result) {
            case CallTargetResult::Found:
                kind = Kind::Index;
                index = found.function_index;
                break;
            case CallTargetResult::InsideSection:
                kind = Kind::Named;
                // The target lies in the section but no usable function is known to start there.
                // It gets a name made of section and address, such as static_3_80001234, and is
                // reported through static_functions. The same target may be added more than once.
                named = fmt::format("static_{}_{:08X}", function_.section_index, target);
                if (scope_.static_functions && function_.section_index < scope_.static_functions->size()) {
                    (*scope_.static_functions)[function_.section_index].push_back(target);
                }
                break;
            case CallTargetResult::Ambiguous:
                // find_call_target also answers Ambiguous when the option forces lookup, so the
                // message is kept for a real conflict.
                if (!context_.options.use_lookup_for_all_calls) {
                    print_error("[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                                target, name());
                }
                kind = Kind::Lookup;
                break;
            default:
                print_error("No function found for jal target: 0x{:08X}\n", target);
                return false;
        }
    } else {
        if (reloc_.type != kRelocJump26) {
            print_error("Unsupported reloc type {} on jal instruction in {}\n", reloc_.type, name());
            return false;
        }
        if (!context_.options.skip_call_addend_check) {
            const uint32_t symbol = *reloc_.reference_symbol;
            std::optional<uint32_t> offset;
            if (reloc_.section == kSectionImport) {
                if (symbol < context_.import_symbols.size()) offset = context_.import_symbols[symbol].base.section_offset;
            } else if (reloc_.section == kSectionEvent) {
                if (symbol < context_.event_symbols.size()) offset = context_.event_symbols[symbol].section_offset;
            } else if (symbol < context_.reference_symbols.size()) {
                offset = context_.reference_symbols[symbol].section_offset;
            }
            if (!offset) {
                print_error("Function {} calls symbol {}, which does not exist\n", name(), symbol);
                return false;
            }
            // The call goes to the symbol itself, so the relocation must point exactly at it. A
            // symbol at 0x40 with a target offset of 0x48 would need an addend of 8 and is
            // refused.
            if (*offset != reloc_.target_offset) {
                print_error("Function {} uses a MIPS_R_26 addend, which is not supported yet\n", name());
                return false;
            }
        }
        kind = Kind::Reference;
    }
    // On MIPS the delay slot runs before the callee, so its code has to come out ahead of the
    // call.
    if (!delay_slot(false)) return false;
    switch (kind) {
        case Kind::Index: gen_.call_function_index(context_, index); break;
        case Kind::Named: gen_.call_named_function(named); break;
        case Kind::Lookup: gen_.call_by_lookup(target); break;
        case Kind::Reference:
            gen_.call_reference_symbol(context_, reloc_.section, *reloc_.reference_symbol, reloc_.target_offset);
            break;
    }
    link_goto();
    return true;
}

// Emits the taken path, inside the block opened by open_branch. An outside target where a function
// starts becomes a call followed by a return, because a label cannot be reached across functions.
bool InstructionTranslator::translate_branch_target(uint32_t target) {
    if (outside_function(target)) {
        if (function_starts_at(target)) {
            print_info("Tail call in {} to 0x{:08X}\n", name(), target);
            if (!translate_call(target, true)) return false;
            gen_.return_from_function(context_, scope_.function_index);
            return true;
        }
        print_error("[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", name(), target);
    }
    if (!delay_slot(true)) return false;
    gen_.jump_to_label(label_name(target));
    return true;
}

// The return value reports failure, while handled says whether the instruction is finished; true
// with handled false passes it on to table_dispatch(). The switch reads id_ instead of in_.id, so
// a jump table load is seen as addiu.
bool InstructionTranslator::special(bool& handled) {
    handled = true;
    const uint32_t vram = in_.vram;
    switch (id_) {
        case InstrId::j:
        case InstrId::b: {
            const uint32_t target = in_.target();
            // A jump to its own address would spin forever, so it becomes a pause, with no delay
            // slot copy and no label jump.
            if (target == vram) {
                gen_.pause_self();
                return true;
            }
            if (outside_function(target)) {
                if (!function_starts_at(target)) {
                    print_error("Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", name(), vram, target);
                    return false;
                }
                print_info("[Info] Tail call in {} to 0x{:08X}\n", name(), target);
                if (!translate_call(target, true)) return false;
                gen_.return_from_function(context_, scope_.function_index);
                return true;
            }
            if (!delay_slot(false)) return false;
            gen_.jump_to_label(label_name(target));
            link_goto();
            return true;
        }
        case InstrId::jal: return translate_call(in_.jump_target(), false);
        case InstrId::jr: {
            if (in_.rs() == 31) {
                if (!delay_slot(false)) return false;
                gen_.return_from_function(context_, scope_.function_index);
                link_goto();
                return true;
            }
            // A table belongs to this jump if it records the same address. Its entries become
            // cases that jump to labels, which exist because translate_function adds the entry
            // addresses to the label set. A value that fits no case reaches the default error.
            for (const JumpTableInfo& table : *scope_.jump_tables) {
                if (table.jump_address != vram) continue;
                if (!delay_slot(false)) return false;
                gen_.open_switch(context_, table, in_.rs());
                for (std::size_t i = 0; i < table.entries.size(); ++i) gen_.switch_case(i, label_name(table.entries[i]));
                gen_.switch_default_error(vram, table.table_address);
                gen_.close_switch();
                return true;
            }
            // With no table at this address the register is taken to hold a function address, so
            // the jump becomes a call followed by a return.
            print_info("[Info] Indirect tail call in {}\n", name());
            if (!delay_slot(false)) return false;
            gen_.call_by_register(in_.rs());
            link_goto();
            gen_.return_from_function(context_, scope_.function_index);
            return true;
        }
        case InstrId::jalr:
            if (in_.rd() != 31) {
                print_error("Invalid return address reg for jalr: f{}\n", in_.rd());
                return false;
            }
            step_.link = true;
            if (!delay_slot(false)) return false;
            gen_.call_by_register(in_.rs());
            link_goto();
            return true;
        case InstrId::div:
        case InstrId::divu:
        case InstrId::ddiv:
        case InstrId::ddivu:
        case InstrId::mult:
        case InstrId::multu:
        case InstrId::dmult:
        case InstrId::dmultu:
            // These write both Hi and Lo, which a table entry with a single output cannot express.
            gen_.multiply_divide(id_, in_.rs(), in_.rt());
            return true;
        case InstrId::add:
        case InstrId::addu:
            // The addend is declared ahead of the add, while its register still holds the value
            // from before it. The add itself is then emitted from the tables.
            for (const JumpTableInfo& table : *scope_.jump_tables) {
                if (table.add_address == vram) {
                    gen_.declare_table_addend(table, table.addend_register);
                    break;
                }
            }
            handled = false;  // and on to the table
            return true;
        case InstrId::syscall:
            gen_.system_call(vram);
            // The function returns right after the system call, so the code emitted behind it is
            // reached only through a label.
            gen_.return_from_function(context_, scope_.function_index);
            return true;
        case InstrId::break_: gen_.break_trap(vram); return true;
        case InstrId::nop: write_text(scope_.text, "\n"); return true;
        case InstrId::mfc0:
            if (in_.cop0_register() != 12) {
                print_error("Unhandled cop0 register in mfc0: {}\n", in_.cop0_register());
                return false;
            }
            gen_.read_cop0_status(in_.rt());
            return true;
        case InstrId::mtc0:
            if (in_.cop0_register() != 12) {
                print_error("Unhandled cop0 register in mtc0: {}\n", in_.cop0_register());
                return false;
            }
            gen_.write_cop0_status(in_.rt());
            return true;
        case InstrId::cfc1:
            if (in_.fp_control_register() != 31) {
                print_error("Invalid FP control register for cfc1: {}\n", in_.fp_control_register());
                return false;
            }
            gen_.read_fp_control(in_.rt());
            return true;
        case InstrId::ctc1:
            if (in_.fp_control_register() != 31) {
                print_error("Invalid FP control register for ctc1: {}\n", in_.fp_control_register());
                return false;
            }
            gen_.write_fp_control(in_.rt());
            return true;
        default:
            handled = false;
            return true;
    }
}

// Kinds not named here fall through to ft, so callers must pass float register kinds; float_checks
// filters its operands for that first.
int operand_register(OperandKind k, const InstructionFields& f) {
    switch (k) {
        case OperandKind::Fd: case OperandKind::FdDouble: case OperandKind::FdWord:
        case OperandKind::FdWordHigh: case OperandKind::FdLong: return f.fd;
        case OperandKind::Fs: case OperandKind::FsDouble: case OperandKind::FsWord:
        case OperandKind::FsWordHigh: case OperandKind::FsLong: return f.fs;
        default: return f.ft;
    }
}

void float_checks(Generator& gen, const InstructionFields& f, std::initializer_list<OperandKind> operands, bool fm,
                  bool nan) {
    if (fm) {
        for (OperandKind k : operands) {
            if (is_fpr_operand(k)) gen.check_float_mode(operand_register(k, f));
        }
    }
    if (nan) {
        for (OperandKind k : operands) {
            // The width is chosen per operand because one instruction can mix them: cvt_d_s has a
            // double output and a single input.
            if (is_float_operand(k)) gen.check_nan(operand_register(k, f), is_double_operand(k));
        }
    }
}

bool InstructionTranslator::table_dispatch() {
    const InstructionFields f = fields();
    if (const BinaryOpEntry* op = find_binary_op(id_)) {
        float_checks(gen_, f, {op->output, op->input0, op->input1}, op->check_float_mode, op->check_nan);
        gen_.emit_binary_op(*op, f);
        return true;
    }
    if (const UnaryOpEntry* op = find_unary_op(id_)) {
        float_checks(gen_, f, {op->output, op->input}, op->check_float_mode, op->check_nan);
        gen_.emit_unary_op(*op, f);
        return true;
    }
    if (const BranchOpEntry* op = find_branch_op(id_)) {
        // Opened before the delay slot is translated, so the condition comes ahead of any register
        // the slot changes. When the branch is not taken, the walk's own copy of the next
        // instruction serves as the slot.
        gen_.open_branch(*op, f);
        const uint32_t target = in_.branch_target();
        if (!(op->link ? translate_call(target, false) : translate_branch_target(target))) return false;
        gen_.close_branch();
        step_.likely = op->likely;
        return true;
    }
    if (const StoreOpEntry* op = find_store_op(id_)) {
        if (op->kind == StoreOpKind::SDC1) gen_.check_float_mode(f.ft);
        gen_.emit_store_op(*op, f);
        return true;
    }
    print_error("Unhandled instruction: {}\n", instruction_text(in_));
    return false;
}

bool InstructionTranslator::run() {
    step_.link = false;
    step_.likely = false;
    write_text(scope_.text, step_.in_delay_slot ? "        " : "    ");
    const uint32_t vram = in_.vram;
    std::string target_text;
    if (in_.id == InstrId::j || in_.is_branch()) target_text = label_name(in_.target());
    gen_.comment(fmt::format("0x{:08X}: {}", vram, instruction_text(in_, target_text)));

    // The load that would read a jump table entry is emitted as addiu, so the register receives
    // the entry's address instead of its content. With Rs holding 0x80100000 and an immediate of
    // 0x20 that is 0x80100020. The comment text above still shows the load.
    id_ = scope_.table_loads->count(vram) ? InstrId::addiu : in_.id;
    reloc_ = resolve_reloc(scope_, step_, vram);

    bool handled = false;
    if (!special(handled)) return false;
    if (!handled && !table_dispatch()) return false;
    // Comes behind the instruction's own code, so the jump from the preceding call lands past the
    // slot copy.
    if (step_.place_link_label) gen_.place_label(fmt::format("after_{}", step_.link_counter));
    return true;
}

}  // namespace

bool translate_instruction(const FunctionScope& scope, InstructionStep& step) {
    InstructionTranslator t(scope, step);
    return t.run();
}

// Looks for a function starting at target, as seen from one section. A match in that section wins
// at once. Next comes a target inside the section without such a match, and functions in other
// fixed sections count last; two or more of those are ambiguous.
CallTarget find_call_target(const DedarailerContext& context, std::size_t current_section, uint32_t target) {
    if (context.options.use_lookup_for_all_calls) return {CallTargetResult::Ambiguous, 0};
    bool inside = false;
    if (current_section < context.sections.size()) {
        const ContextSection& s = context.sections[current_section];
        inside = target >= s.ram_addr && uint64_t{target} < uint64_t{s.ram_addr} + s.size;
    }
    std::vector<std::size_t> matches;
    const auto candidates = context.functions_by_vram.find(target);
    if (candidates != context.functions_by_vram.end()) {
        for (std::size_t index : candidates->second) {
            if (index >= context.functions.size()) continue;
            const ContextFunction& f = context.functions[index];
            if (f.words.empty() && (f.vram >> 24) != 0x8F) continue;
            if (f.section_index == current_section) return {CallTargetResult::Found, index};
            // A relocatable section may be loaded at another address, so an equal address there
            // does not identify the callee.
            if (!section_relocatable(context, f.section_index)) matches.push_back(index);
        }
    }
    if (inside) return {CallTargetResult::InsideSection, 0};
    if (matches.empty()) return {CallTargetResult::NotFound, 0};
    if (matches.size() == 1) return {CallTargetResult::Found, matches[0]};
    return {CallTargetResult::Ambiguous, 0};
}

// Failures after begin_function clear text, so no half-written function remains in it. The two
// index checks fail before anything is written and leave text as it was.
bool translate_function(Generator& generator, const DedarailerContext& context, std::size_t function_index,
                        std::string* text, StaticFunctionLists* static_functions, bool tag_references) {
    if (function_index >= context.functions.size()) {
        print_error("Function index {} is out of range ({} functions)\n", function_index, context.functions.size());
        return false;
    }
    const ContextFunction& function = context.functions[function_index];
    if (function.section_index >= context.sections.size()) {
        print_error("Function {} lies in section {}, but only {} sections exist\n", function.name,
                    function.section_index, context.sections.size());
        return false;
    }
    const ContextSection& section = context.sections[function.section_index];

    generator.begin_function(function.name, function_index);
    if (context.options.trace_mode) write_text(text, "    TRACE_ENTRY()\n");

    std::vector<Instruction> instructions;
    instructions.reserve(function.words.size());
    std::set<uint32_t> branch_labels;
    for (std::size_t i = 0; i < function.words.size(); ++i) {
        // The context stores the words with their bytes in the opposite order from what the
        // decoder's bit fields expect.
        const uint32_t word = __builtin_bswap32(function.words[i]);
        const Instruction& in = instructions.emplace_back(decode_instruction(word, function.vram + 4 * static_cast<uint32_t>(i)));
        if (in.is_branch() || in.id == InstrId::j) branch_labels.insert(in.target());
    }

    std::vector<JumpTableInfo> jump_tables;
    if (!find_jump_tables(context, function, instructions, jump_tables)) {
        print_error("Failed to analyze {}\n", function.name);
        if (text) text->clear();
        return false;
    }
    std::unordered_set<uint32_t> table_loads;
    for (const JumpTableInfo& table : jump_tables) {
        // Table entries are jump targets that no branch instruction names, so they are added here
        // to get labels as well.
        branch_labels.insert(table.entries.begin(), table.entries.end());
        table_loads.insert(table.load_address);
    }

    // The walk relies on relocations in address order.
    const std::vector<ContextReloc>* relocs = &section.relocs;
    std::vector<ContextReloc> sorted;
    const auto by_vram = [](const ContextReloc& a, const ContextReloc& b) { return a.vram < b.vram; };
    if (!std::is_sorted(section.relocs.begin(), section.relocs.end(), by_vram)) {
        // The context is const, so a copy is sorted, and it must live as long as scope.relocs
        // points to it. The stable sort keeps the given order of relocations that share an
        // address.
        sorted = section.relocs;
        std::stable_sort(sorted.begin(), sorted.end(), by_vram);
        relocs = &sorted;
    }

    FunctionScope scope;
    scope.generator = &generator;
    scope.context = &context;
    scope.function = &function;
    scope.function_index = function_index;
    scope.jump_tables = &jump_tables;
    scope.table_loads = &table_loads;
    scope.instructions = &instructions;
    scope.relocs = relocs;
    scope.text = text;
    scope.tag_references = tag_references;
    scope.static_functions = static_functions;

    uint32_t vram = function.vram;
    std::size_t reloc_cursor = 0;
    bool in_likely_slot = false;
    std::size_t skip_counter = 0;
    bool link = false;
    std::size_t link_counter = 0;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        // Control falls through to here when the likely branch before it was not taken, so its
        // slot must be skipped. The jump has to precede the label below, because code that jumps
        // straight to the slot's address must still run it.
        if (in_likely_slot) generator.jump_to_label(fmt::format("skip_{}", skip_counter));
        // The set is ordered, so its first element is the next label due; erasing it keeps it from
        // being placed twice.
        if (!branch_labels.empty() && *branch_labels.begin() <= vram) {
            generator.place_label(label_name(*branch_labels.begin()));
            branch_labels.erase(branch_labels.begin());
        }
        while (reloc_cursor + 1 < relocs->size() && (*relocs)[reloc_cursor].vram < vram) ++reloc_cursor;

        // Saved now because link takes the new step's result before the counter is advanced.
        const bool had_link = link;
        InstructionStep step;
        step.index = i;
        step.place_link_label = link;
        step.link_counter = link_counter;
        step.reloc_cursor = reloc_cursor;
        if (!translate_instruction(scope, step)) {
            print_error("Error in recompiling {}, clearing output file\n", function.name);
            if (text) text->clear();
            return false;
        }
        link = step.link;
        if (in_likely_slot) {
            generator.place_label(fmt::format("skip_{}", skip_counter));
            ++skip_counter;
        }
        vram += 4;
        // Advances once the label has been placed, one instruction after the call. If the first
        // call is at index 5, it jumps to after_0, index 6 places after_0, and a later call uses
        // after_1.
        if (had_link) ++link_counter;
        in_likely_slot = step.likely;
    }
    generator.end_function();
    return true;
}

}  // namespace Z64Ediviv
