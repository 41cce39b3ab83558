#pragma once
// The function and instruction translators: walk a MIPS function of a symbol context and
// drive a generator with one operation per piece of meaning. Problems in the MIPS code are
// printed (one line each) and make the translation return false.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "Z64Ediviv/generator.h"
#include "Z64Ediviv/mips_decoder.h"

namespace Z64Ediviv {

// Per section of the context, the targets of calls that reach the inside of a section where
// no function starts.
using StaticFunctionLists = std::vector<std::vector<uint32_t>>;

enum class CallTargetResult : uint8_t {
    NotFound = 0,
    Found = 1,
    InsideSection = 2,  // inside the current section, but no function starts there
    Ambiguous = 3,
};

struct CallTarget {
    CallTargetResult result = CallTargetResult::NotFound;
    std::size_t function_index = 0;
};

// Which function of `context` a call from `current_section` to `target` reaches.
CallTarget find_call_target(const DedarailerContext& context, std::size_t current_section, uint32_t target);

// Translates function `function_index` of `context`. `text` receives the few pieces of text
// that text generators want (null: none); it is cleared when the translation fails.
bool translate_function(Generator& generator, const DedarailerContext& context, std::size_t function_index,
                        std::string* text, StaticFunctionLists* static_functions, bool tag_references);

// What all instructions of one function share.
struct FunctionScope {
    Generator* generator = nullptr;
    const DedarailerContext* context = nullptr;
    const dedara::mods::ContextFunction* function = nullptr;
    std::size_t function_index = 0;
    const std::vector<JumpTableInfo>* jump_tables = nullptr;
    const std::unordered_set<uint32_t>* table_loads = nullptr;  // load instructions of jump tables
    const std::vector<Instruction>* instructions = nullptr;
    // The relocations of the function's section, sorted by address.
    const std::vector<dedara::mods::ContextReloc>* relocs = nullptr;
    std::string* text = nullptr;
    bool tag_references = false;
    StaticFunctionLists* static_functions = nullptr;
};

struct InstructionStep {
    std::size_t index = 0;           // of the instruction in the function
    bool in_delay_slot = false;      // on the taken path of a conditional branch (text only)
    bool place_link_label = false;   // put "after_N" behind this instruction
    std::size_t link_counter = 0;
    std::size_t reloc_cursor = 0;
    bool delay_slot = false;         // translated as the delay slot of a branch or jump
    std::size_t delay_depth = 0;     // delay slots this one lies inside (a jump in a delay slot nests)
    // out
    bool link = false;               // the next instruction ends a call (after_N)
    bool likely = false;             // the next instruction is a likely branch's delay slot
};

bool translate_instruction(const FunctionScope& scope, InstructionStep& step);

}  // namespace Z64Ediviv
