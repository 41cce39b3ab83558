// The live generator's labels, gotos, switches, returns and calls, and the operations it
// does not emit yet (refused, so that a translation needing them fails instead of running
// without them).
#include <fmt/format.h>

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

}  // namespace

void LiveGenerator::jump_to_label(std::string_view label) {
    const kit::Jump jump = kit().jump();
    const std::string name(label);
    if (const auto found = state_.labels.find(name); found != state_.labels.end()) {
        kit().set_label(jump, found->second);
    } else {
        state_.pending_gotos[name].push_back(jump);
    }
}

void LiveGenerator::place_label(std::string_view label) {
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

// Not emitted by this generator yet.
void LiveGenerator::emit_binary_op(const BinaryOpEntry&, const InstructionFields&) { refuse(); }
void LiveGenerator::emit_unary_op(const UnaryOpEntry&, const InstructionFields&) { refuse(); }
void LiveGenerator::emit_store_op(const StoreOpEntry&, const InstructionFields&) { refuse(); }
void LiveGenerator::multiply_divide(InstrId, int, int) { refuse(); }
void LiveGenerator::read_fp_control(int) { refuse(); }
void LiveGenerator::write_fp_control(int) { refuse(); }
void LiveGenerator::open_branch(const BranchOpEntry&, const InstructionFields&) { refuse(); }
void LiveGenerator::close_branch() { refuse(); }
void LiveGenerator::call_by_lookup(uint32_t) { refuse(); }
void LiveGenerator::call_by_register(int) { refuse(); }
void LiveGenerator::read_cop0_status(int) { refuse(); }
void LiveGenerator::write_cop0_status(int) { refuse(); }
void LiveGenerator::break_trap(uint32_t) { refuse(); }
void LiveGenerator::pause_self() { refuse(); }
void LiveGenerator::trigger_event(uint32_t) { refuse(); }

}  // namespace Z64Ediviv
