#pragma once
// Finds the switch statements of a MIPS function: tracks how each register's value was
// built (lui, addiu, addu of an index, lw of a table entry, also through the stack frame)
// until a jr through a loaded entry, then reads each table's entries from the code image.
#include <cstdint>
#include <vector>

#include "Z64Ediviv/generator.h"
#include "Z64Ediviv/mips_decoder.h"

namespace Z64Ediviv {

struct RegTrack {
    uint32_t upper = 0;        // lui's immediate << 16
    int32_t offset = 0;        // the sign-extended immediate of the addiu that followed
    uint32_t add_address = 0;  // the addu that added an index
    uint8_t addend_register = 0;
    uint32_t got_offset = 0;   // the immediate of a load from $gp
    bool valid_upper = false, valid_offset = false, valid_addend = false, valid_got = false;
    uint32_t entry_load_address = 0;
    uint32_t entry_add_address = 0;
    uint32_t table_address = 0;
    uint8_t entry_addend_register = 0;
    bool valid_loaded = false, valid_got_loaded = false;
};

struct JumpTableTracker {
    RegTrack regs[32]{};
    std::vector<RegTrack> stack;  // one per 4-byte slot of the stack frame
    bool position_independent = false;
};

// One step; false (with a message) for a stack access it cannot follow.
bool track_instruction(const Instruction& instr, std::vector<JumpTableInfo>& tables, JumpTableTracker& tracker);

// All jump tables of `function`, sorted by address, with their entries read from the code
// image. False (with a message) when the analysis fails.
bool find_jump_tables(const DedarailerContext& context, const dedara::mods::ContextFunction& function,
                      const std::vector<Instruction>& instructions, std::vector<JumpTableInfo>& tables);

}  // namespace Z64Ediviv
