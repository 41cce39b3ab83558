// The live generator's labels, gotos, conditional branches, switches, returns, calls, the
// coprocessor-0 Status accesses and the calls into the runtime for system calls, breaks,
// self-jumps and events.
#include <fmt/format.h>

#include <optional>

#include "Z64Ediviv/live_generator.h"

namespace Z64Ediviv {

using kit::imm;
using kit::mem;
using kit::Move;
using kit::Op2;
using kit::Reg;

namespace {

// The context slot of a general register, or the immediate 0 for r0.
kit::Operand gpr_operand(int gpr) { return gpr == 0 ? imm(0) : kit::Operand(mem(Reg::S1, 8 * gpr)); }

bool valid_gpr(int gpr) { return gpr >= 0 && gpr < 32; }

// A branch operand: a general register, the FP condition bit or the immediate 0.
std::optional<kit::Operand> branch_operand(OperandKind kind, const InstructionFields& f) {
    switch (kind) {
        case OperandKind::Rs: return gpr_operand(f.rs);
        case OperandKind::Rt: return gpr_operand(f.rt);
        case OperandKind::Rd: return gpr_operand(f.rd);
        case OperandKind::FpCondition: return kit::Operand(Reg::S2);
        case OperandKind::Zero: return imm(0);
        default: return std::nullopt;
    }
}

}  // namespace

void LiveGenerator::jump_to_label(std::string_view label) {
    forget();
    const kit::Jump jump = kit().jump();
    const std::string name(label);
    if (const auto found = state_.labels.find(name); found != state_.labels.end()) {
        kit().set_label(jump, found->second);
    } else {
        state_.pending_gotos[name].push_back(jump);
    }
}

void LiveGenerator::place_label(std::string_view label) {
    forget();
    const kit::Label placed = kit().label();
    const std::string name(label);
    if (const auto pending = state_.pending_gotos.find(name); pending != state_.pending_gotos.end()) {
        for (const kit::Jump& jump : pending->second) kit().set_label(jump, placed);
        state_.pending_gotos.erase(pending);
    }
    state_.labels.try_emplace(name, placed);
}

void LiveGenerator::open_switch(const DedarailerContext& context, const JumpTableInfo& table, int gpr) {
    if (!valid_gpr(gpr) || table.section_index >= context.sections.size()) {
        refuse();
        return;
    }
    forget();
    std::vector<std::string> names;
    names.reserve(table.entries.size());
    for (uint32_t entry : table.entries) names.push_back(fmt::format("L_{:08X}", entry));
    state_.pending_jump_tables.push_back(std::move(names));
    auto addresses = std::make_unique<uint64_t[]>(table.entries.size());  // zero-filled
    const uint64_t* array = addresses.get();
    state_.pending_table_arrays.push_back(std::move(addresses));

    kit().mov(Move::Mov, Reg::R0, gpr_operand(gpr));
    const dedara::mods::ContextSection& section = context.sections[table.section_index];
    if (section.relocatable) {
        std::size_t index = table.section_index;
        if (!links_.game_section_indices.empty()) {
            if (index >= links_.game_section_indices.size()) {
                refuse();
                return;
            }
            index = links_.game_section_indices[index] & 0xFFFF;
        }
        if (!links_.local_section_addresses) {
            refuse();
            return;
        }
        kit().mov(Move::Mov, Reg::R1, imm(reinterpret_cast<int64_t>(links_.local_section_addresses + index)));
        kit().mov(Move::S32, Reg::R1, mem(Reg::R1));
        if (table.table_address != section.ram_addr) {
            kit().op2(Op2::Add, false, Reg::R1, Reg::R1,
                      imm(static_cast<int32_t>(table.table_address - section.ram_addr)));
        }
        kit().op2(Op2::Sub, false, Reg::R0, Reg::R0, Reg::R1);
    } else {
        kit().op2(Op2::Sub, false, Reg::R0, Reg::R0, imm(static_cast<int32_t>(table.table_address)));
    }
    const kit::Jump out_of_range =
        kit().cmp_jump(kit::Cond::GreaterEqual, Reg::R0, imm(4 * static_cast<int64_t>(table.entries.size())));
    state_.out_of_range_stubs.push_back(
        {state_.current_function_name, table.jump_address, table.table_address, out_of_range});
    kit().op2(Op2::Add, false, Reg::R0, Reg::R0, Reg::R0);
    kit().mov(Move::Mov, Reg::R1, imm(reinterpret_cast<int64_t>(array)));
    kit().mov(Move::Mov, Reg::R0, mem(Reg::R1, Reg::R0));
    kit().jump_to(Reg::R0);
}

void LiveGenerator::return_from_function(const DedarailerContext&, std::size_t function_index) {
    forget();
    if (const auto hook = links_.return_hooks.find(function_index); hook != links_.return_hooks.end()) {
        if (!links_.run_hook) {
            refuse();
            return;
        }
        pass_rdram_and_context();
        kit().mov(Move::Mov, Reg::R2, imm(static_cast<int64_t>(hook->second)));
        kit().call(reinterpret_cast<const void*>(links_.run_hook), kit::Ret::None);
    }
    kit().ret();
}

void LiveGenerator::call_function_index(const DedarailerContext&, std::size_t function_index) {
    pass_rdram_and_context();
    state_.internal_calls.emplace_back(function_index, kit().call_label());
}

void LiveGenerator::call_reference_symbol(const DedarailerContext&, uint16_t section, std::size_t symbol_index,
                                          uint32_t target_offset) {
    pass_rdram_and_context();
    if (section == dedara::mods::kSectionImport) {
        state_.import_calls.emplace(symbol_index, kit().patchable_call(kImportPlaceholder));
    } else {
        state_.reference_calls.emplace_back(reference_call_key(section, target_offset),
                                            kit().patchable_call(kReferencePlaceholder));
    }
}

void LiveGenerator::call_named_function(std::string_view) { refuse(); }

void LiveGenerator::system_call(uint32_t address) {
    // Without a handler a system call cannot be translated: refusing fails the code's
    // load instead of leaving a call through an empty pointer.
    if (!links_.syscall_handler) {
        refuse();
        return;
    }
    pass_rdram_and_context();
    kit().mov(Move::Mov32, Reg::R2, imm(address));
    kit().call(reinterpret_cast<const void*>(links_.syscall_handler), kit::Ret::None);
}

void LiveGenerator::open_branch(const BranchOpEntry& op, const InstructionFields& fields) {
    if (state_.open_branch || !(op.modifier0 == UnaryOpKind::Move || op.modifier0 == UnaryOpKind::ToSigned64) ||
        op.modifier1 != UnaryOpKind::Move || is_word_operand(op.input0) || is_word_operand(op.input1) ||
        fields.reloc_type != kRelocNone) {
        refuse();
        return;
    }
    // The paths part here: memory holds every register on both (the cached ones stay
    // valid on the taken path).
    write_back();
    const auto operand = [&](OperandKind kind) -> std::optional<kit::Operand> {
        switch (kind) {
            case OperandKind::Rs: return read_gpr(fields.rs);
            case OperandKind::Rt: return read_gpr(fields.rt);
            case OperandKind::Rd: return read_gpr(fields.rd);
            default: return branch_operand(kind, fields);
        }
    };
    const std::optional<kit::Operand> a = operand(op.input0);
    const std::optional<kit::Operand> b = operand(op.input1);
    if (!a || !b) {
        refuse();
        return;
    }
    // The jump skips the taken path: it tests the inverted comparison.
    const bool is_signed = op.modifier0 == UnaryOpKind::ToSigned64;
    kit::Cond skip = kit::Cond::Equal;
    switch (op.comparison) {
        case BinaryOpKind::Equal: skip = kit::Cond::NotEqual; break;
        case BinaryOpKind::NotEqual: skip = kit::Cond::Equal; break;
        case BinaryOpKind::Less: skip = is_signed ? kit::Cond::SigGreaterEqual : kit::Cond::GreaterEqual; break;
        case BinaryOpKind::LessEqual: skip = is_signed ? kit::Cond::SigGreater : kit::Cond::Greater; break;
        case BinaryOpKind::Greater: skip = is_signed ? kit::Cond::SigLessEqual : kit::Cond::LessEqual; break;
        case BinaryOpKind::GreaterEqual: skip = is_signed ? kit::Cond::SigLess : kit::Cond::Less; break;
        default: refuse(); return;
    }
    state_.open_branch = kit().cmp_jump(skip, *a, *b);
}

void LiveGenerator::close_branch() {
    if (!state_.open_branch) {
        refuse();
        return;
    }
    forget();
    kit().set_label(*state_.open_branch, kit().label());
    state_.open_branch.reset();
}

void LiveGenerator::call_by_lookup(uint32_t address) {
    kit().mov(Move::Mov32, Reg::R0, imm(address));
    call_looked_up();
}

void LiveGenerator::call_by_register(int gpr) {
    if (!valid_gpr(gpr)) {
        refuse();
        return;
    }
    kit().mov(Move::Mov32, Reg::R0, read_gpr(gpr));
    call_looked_up();
}

// R0 holds the N64 address: the runtime finds its host function, which is called with
// rdram and context.
void LiveGenerator::call_looked_up() {
    if (!links_.get_function) {
        refuse();
        return;
    }
    forget();
    kit().call(reinterpret_cast<const void*>(links_.get_function), kit::Ret::Pointer);
    kit().mov(Move::Mov, Reg::R3, Reg::R0);
    pass_rdram_and_context();
    kit().call_reg(Reg::R3, kit::Ret::None);
}

void LiveGenerator::read_cop0_status(int gpr) {
    if (!valid_gpr(gpr) || !links_.cop0_status_read) {
        refuse();
        return;
    }
    if (gpr == 0) return;
    forget();
    kit().mov(Move::Mov, Reg::R0, Reg::S1);
    kit().call(reinterpret_cast<const void*>(links_.cop0_status_read), kit::Ret::W64);
    kit().mov(Move::Mov, mem(Reg::S1, 8 * gpr), Reg::R0);
}

void LiveGenerator::write_cop0_status(int gpr) {
    if (!valid_gpr(gpr) || !links_.cop0_status_write) {
        refuse();
        return;
    }
    forget();
    kit().mov(Move::Mov, Reg::R0, Reg::S1);
    kit().mov(Move::Mov32, Reg::R1, gpr_operand(gpr));
    kit().call(reinterpret_cast<const void*>(links_.cop0_status_write), kit::Ret::None);
}

void LiveGenerator::break_trap(uint32_t address) {
    if (!links_.do_break) {
        refuse();
        return;
    }
    forget();
    kit().mov(Move::Mov32, Reg::R0, imm(address));
    kit().call(reinterpret_cast<const void*>(links_.do_break), kit::Ret::None);
}

void LiveGenerator::pause_self() {
    if (!links_.pause_handler) {
        refuse();
        return;
    }
    forget();
    kit().op2(Op2::Add, false, Reg::R0, Reg::S0, imm(-0x80000000LL));
    kit().call(reinterpret_cast<const void*>(links_.pause_handler), kit::Ret::None);
}

void LiveGenerator::trigger_event(uint32_t local_event_index) {
    if (!links_.trigger_event) {
        refuse();
        return;
    }
    pass_rdram_and_context();
    kit().mov(Move::Mov32, Reg::R2, imm(static_cast<uint32_t>(local_event_index + links_.base_event_index)));
    kit().call(reinterpret_cast<const void*>(links_.trigger_event), kit::Ret::None);
}

}  // namespace Z64Ediviv
