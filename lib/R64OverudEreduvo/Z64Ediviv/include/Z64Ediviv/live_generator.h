#pragma once
// The live generator: turns the translators' operations into host code through the kit
// and, once every function of a context is done, yields one block of executable code with
// an entry per function and the call sites the linker patches. Also the trampolines that
// call a host function with a fixed third argument.
//
// Host code model of every emitted function: (RDRAM base, context) -> nothing, in a frame
// with S0 = RDRAM base + 0x80000000 (S0 plus a sign-extended N64 address is its host
// address), S1 = the context, S2 = the FP condition bit, S3 = hi, S4 = lo; R0-R3 and FR0
// are scratch. Calls of functions with the translated-function signature pass R0 = RDRAM
// base, R1 = context and a third argument in R2 where the callee takes one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Z64Ediviv/code_kit.h"
#include "Z64Ediviv/generator.h"
#include "dedara/context.h"

namespace Z64Ediviv {

// What generated code calls in the runtime, and where it reads section addresses.
struct LiveGeneratorRuntimeLinks {
    uint32_t base_event_index = 0;  // added to a local event index
    void (*cop0_status_write)(DedaraContext* ctx, uint32_t value) = nullptr;
    int64_t (*cop0_status_read)(const DedaraContext* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t jump_address, uint32_t table_address) = nullptr;
    void (*do_break)(uint32_t address) = nullptr;
    dedara::Func* (*get_function)(uint32_t address) = nullptr;
    void (*syscall_handler)(uint8_t* rdram, DedaraContext* ctx, int32_t address) = nullptr;  // may be absent
    void (*pause_handler)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, DedaraContext* ctx, uint32_t event_index) = nullptr;
    const int32_t* reference_section_addresses = nullptr;  // one per game section, read at run time
    const int32_t* local_section_addresses = nullptr;      // one per context section, read at run time
    void (*run_hook)(uint8_t* rdram, DedaraContext* ctx, std::size_t slot) = nullptr;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;   // function index -> hook slot
    std::unordered_map<std::size_t, std::size_t> return_hooks;  // function index -> hook slot
    // Empty, or per context section the game's section index (low 16 bits used).
    std::vector<uint64_t> game_section_indices;
};

// The working state of one generation.
struct LiveGeneratorState {
    struct OutOfRangeStub {
        std::string function_name;
        uint32_t jump_address = 0;
        uint32_t table_address = 0;
        kit::Jump jump;
    };
    struct ResolvedJumpTable {
        std::vector<kit::Label> labels;
        std::unique_ptr<uint64_t[]> addresses;
    };

    std::string current_function_name;
    std::unordered_map<std::string, kit::Label> labels;
    std::unordered_map<std::string, std::vector<kit::Jump>> pending_gotos;
    std::vector<std::optional<kit::Label>> entry_labels;
    std::vector<std::pair<std::size_t, kit::Call>> internal_calls;
    std::vector<std::vector<std::string>> pending_jump_tables;
    std::vector<std::unique_ptr<uint64_t[]>> pending_table_arrays;
    std::vector<ResolvedJumpTable> resolved_jump_tables;
    std::vector<std::pair<uint64_t, kit::PatchableCall>> reference_calls;
    std::unordered_multimap<std::size_t, kit::PatchableCall> import_calls;
    std::vector<OutOfRangeStub> out_of_range_stubs;
    std::optional<kit::Jump> open_branch;
};

// Placeholders of patchable calls before the linker sets them.
inline constexpr int64_t kImportPlaceholder = -1;
inline constexpr int64_t kReferencePlaceholder = -2;

// The key of a reference call: target offset << 32 | section index.
inline uint64_t reference_call_key(uint16_t section, uint32_t target_offset) {
    return static_cast<uint64_t>(target_offset) << 32 | section;
}

// The output of a generation. Owns the code block and everything whose address the code
// embeds (function names, jump tables); they go away together.
struct LiveGeneratedCode {
    struct ReferenceCallSite {
        uint64_t key = 0;
        uintptr_t patch_address = 0;
    };

    bool good = false;
    std::vector<std::unique_ptr<char[]>> name_strings;
    std::vector<std::unique_ptr<uint64_t[]>> jump_tables;
    std::unique_ptr<kit::ExecutableBlock> code;
    std::size_t code_size = 0;
    std::vector<dedara::Func*> function_entries;
    std::vector<ReferenceCallSite> reference_call_sites;
    std::unordered_multimap<std::size_t, uintptr_t> import_call_sites;
    intptr_t executable_offset = 0;

    std::size_t num_reference_call_sites() const { return reference_call_sites.size(); }
    uint64_t reference_call_site_key(std::size_t i) const { return reference_call_sites.at(i).key; }
    // Points reference call site i at `target`; false for a site that does not exist or
    // pages that cannot be reopened.
    bool patch_reference_call_site(std::size_t i, const void* target);
    // Points every call site of the import at `target` (none: nothing happens).
    bool patch_import(std::size_t import_index, const void* target);
    // The host entry of function i; null when it has none.
    dedara::Func* function_entry(std::size_t i) const;
};

class LiveGenerator : public Generator {
public:
    LiveGenerator(std::size_t function_count, LiveGeneratorRuntimeLinks links);
    ~LiveGenerator() override;

    void emit_binary_op(const BinaryOpEntry& op, const InstructionFields& fields) override;
    void emit_unary_op(const UnaryOpEntry& op, const InstructionFields& fields) override;
    void emit_store_op(const StoreOpEntry& op, const InstructionFields& fields) override;
    void begin_function(std::string_view name, std::size_t index) override;
    void end_function() override;
    void call_by_lookup(uint32_t address) override;
    void call_by_register(int gpr) override;
    void call_reference_symbol(const DedarailerContext& context, uint16_t section, std::size_t symbol_index,
                               uint32_t target_offset) override;
    void call_function_index(const DedarailerContext& context, std::size_t function_index) override;
    void call_named_function(std::string_view name) override;
    void jump_to_label(std::string_view label) override;
    void place_label(std::string_view label) override;
    void declare_table_addend(const JumpTableInfo& table, int gpr) override {}
    void open_branch(const BranchOpEntry& op, const InstructionFields& fields) override;
    void close_branch() override;
    void open_switch(const DedarailerContext& context, const JumpTableInfo& table, int gpr) override;
    void switch_case(std::size_t case_index, std::string_view label) override {}
    void switch_default_error(uint32_t jump_address, uint32_t table_address) override {}
    void close_switch() override {}
    void return_from_function(const DedarailerContext& context, std::size_t function_index) override;
    void check_float_mode(int fpr) override {}
    void check_nan(int fpr, bool is_double) override {}
    void read_cop0_status(int gpr) override;
    void write_cop0_status(int gpr) override;
    void read_fp_control(int gpr) override;
    void write_fp_control(int gpr) override;
    void multiply_divide(InstrId id, int rs, int rt) override;
    void system_call(uint32_t address) override;
    void break_trap(uint32_t address) override;
    void pause_self() override;
    void trigger_event(uint32_t local_event_index) override;
    void comment(std::string_view text) override {}

    // Called once, after the last function.
    LiveGeneratedCode finish();

    bool failed() const { return failed_; }

private:
    kit::Compiler& kit() { return *compiler_; }
    // Sets R0 = RDRAM base and R1 = context for a callee with the translated-function signature.
    void pass_rdram_and_context();
    // Calls the function found for the N64 address in R0.
    void call_looked_up();
    void refuse() { failed_ = true; }

    // The register cache: up to two general registers live in C0 and C1 between operations.
    // They are written back before every label, jump, branch, call and return, so every
    // path that meets another finds the registers in the context.
    struct CachedGpr {
        int gpr = 0;  // 0: the slot is free
        bool dirty = false;
        uint64_t last_use = 0;
    };
    kit::Operand read_gpr(int gpr);
    // The operand to write general register `gpr` to; with keep_value a newly cached
    // register is loaded with the register's value first.
    kit::Operand write_gpr(int gpr, bool keep_value);
    void write_back();  // stores the changed registers; they stay cached
    void forget();      // write_back, then nothing is cached
    // An operand of an operation; general registers go through the cache. Null for a
    // kind that cannot be mapped. An odd word register loads its pointer into `scratch`.
    std::optional<kit::Operand> map_operand(OperandKind kind, const InstructionFields& fields, kit::Reg scratch,
                                            bool output, bool keep_value = false);

    std::unique_ptr<kit::Compiler> compiler_;
    LiveGeneratorRuntimeLinks links_;
    LiveGeneratorState state_;
    bool failed_ = false;
    std::array<CachedGpr, 2> cache_{};
    uint64_t cache_clock_ = 0;
};

// A stub calling `target`(RDRAM base, context, word) for callers that pass only the first two.
struct Trampoline {
    kit::ExecutableBlock* code = nullptr;
    void* entry = nullptr;
};
Trampoline make_trampoline(const void* target, uint64_t word);
void trampoline_free(Trampoline& trampoline);

}  // namespace Z64Ediviv
