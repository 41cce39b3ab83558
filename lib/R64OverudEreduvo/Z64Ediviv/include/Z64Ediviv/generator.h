#pragma once
// The code generator the translators drive: one operation call per piece of meaning of a
// MIPS function, between begin_function and end_function.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Z64Ediviv/mips_decoder.h"
#include "Z64Ediviv/operation_tables.h"
#include "dedara/mods/dedarailer_context.h"

namespace Z64Ediviv {

using dedara::mods::DedarailerContext;

// Relocation types the translators pass on (MIPS ELF numbers).
inline constexpr uint8_t kRelocNone = 0;
inline constexpr uint8_t kRelocJump26 = 4;
inline constexpr uint8_t kRelocHi16 = 5;
inline constexpr uint8_t kRelocLo16 = 6;

// The decoded instruction as the table operations see it.
struct InstructionFields {
    int32_t rd = 0, rs = 0, rt = 0, sa = 0;
    int32_t fd = 0, fs = 0, ft = 0;
    int32_t fp_control_register = 0;
    uint16_t imm = 0;
    // The relocation names a reference symbol (a game section, an import or an event): its
    // section's address comes from the reference section addresses.
    bool reference = false;
    uint8_t reloc_type = kRelocNone;
    uint16_t reloc_section = 0;
    uint32_t reloc_target_offset = 0;
};

// A switch found by the jump-table analysis.
struct JumpTableInfo {
    uint32_t table_address = 0;  // vram of the table
    uint8_t addend_register = 0;
    uint32_t rom_offset = 0;     // offset of the table in the code image
    uint32_t load_address = 0;   // the lw of the entry
    uint32_t add_address = 0;    // the addu of the index
    uint32_t jump_address = 0;   // the jr
    uint16_t section_index = 0;
    uint32_t got_offset = 0;
    bool got = false;  // found through the global offset table
    std::vector<uint32_t> entries;
};

class Generator {
public:
    virtual ~Generator() = default;

    virtual void emit_binary_op(const BinaryOpEntry& op, const InstructionFields& fields) = 0;
    virtual void emit_unary_op(const UnaryOpEntry& op, const InstructionFields& fields) = 0;
    virtual void emit_store_op(const StoreOpEntry& op, const InstructionFields& fields) = 0;
    virtual void begin_function(std::string_view name, std::size_t index) = 0;
    virtual void end_function() = 0;
    virtual void call_by_lookup(uint32_t address) = 0;
    virtual void call_by_register(int gpr) = 0;
    virtual void call_reference_symbol(const DedarailerContext& context, uint16_t section, std::size_t symbol_index,
                                       uint32_t target_offset) = 0;
    virtual void call_function_index(const DedarailerContext& context, std::size_t function_index) = 0;
    virtual void call_named_function(std::string_view name) = 0;
    virtual void jump_to_label(std::string_view label) = 0;
    virtual void place_label(std::string_view label) = 0;
    virtual void declare_table_addend(const JumpTableInfo& table, int gpr) = 0;
    virtual void open_branch(const BranchOpEntry& op, const InstructionFields& fields) = 0;
    virtual void close_branch() = 0;
    virtual void open_switch(const DedarailerContext& context, const JumpTableInfo& table, int gpr) = 0;
    virtual void switch_case(std::size_t case_index, std::string_view label) = 0;
    virtual void switch_default_error(uint32_t jump_address, uint32_t table_address) = 0;
    virtual void close_switch() = 0;
    virtual void return_from_function(const DedarailerContext& context, std::size_t function_index) = 0;
    virtual void check_float_mode(int fpr) = 0;
    virtual void check_nan(int fpr, bool is_double) = 0;
    virtual void read_cop0_status(int gpr) = 0;
    virtual void write_cop0_status(int gpr) = 0;
    virtual void read_fp_control(int gpr) = 0;
    virtual void write_fp_control(int gpr) = 0;
    virtual void multiply_divide(InstrId id, int rs, int rt) = 0;
    virtual void system_call(uint32_t address) = 0;
    virtual void break_trap(uint32_t address) = 0;
    virtual void pause_self() = 0;
    virtual void trigger_event(uint32_t local_event_index) = 0;
    virtual void comment(std::string_view text) = 0;
};

}  // namespace Z64Ediviv
