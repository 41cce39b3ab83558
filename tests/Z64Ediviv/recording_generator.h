/*
 * Stands in for a code-emitting generator and turns each call a translator makes into a line of
 * text, in call order, without producing any code. Operations driven by a table row pass through
 * one helper that also stores the row's kind number and the instruction fields, while the rest are
 * only formatted. Comments go to a list of their own, so changing their wording does not disturb a
 * comparison of operations. Nothing is ever cleared, so a test that wants the stream of one
 * function uses a new object for each translation.
 */
#pragma once
// A generator that writes each operation as one line, for checking the operation streams of
// the translators; table operations also keep their entries and fields.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Z64Ediviv/generator.h"

namespace Z64Ediviv::testing {

class RecordingGenerator : public Generator {
public:
    // The kind string is needed to read table_kind: the number comes from a different enum for
    // unary and store operations, so equal numbers can mean different operations. For a branch it
    // is the comparison.
    struct TableOp {
        std::string kind;  // "binary", "unary", "store", "branch"
        int table_kind = 0;
        InstructionFields fields;
    };

    std::vector<std::string> ops;       // without comments
    std::vector<std::string> comments;
    // Holds table operations only, so its indexes do not match those of ops: after begin_function,
    // a first binary operation is ops[1] but table_ops[0].
    std::vector<TableOp> table_ops;

    // Only the row's kind is kept. Its operands, modifiers and check flags are not recorded, so a
    // test that depends on them has to look at the table itself.
    void emit_binary_op(const BinaryOpEntry& op, const InstructionFields& f) override {
        table("binary", static_cast<int>(op.kind), f);
    }
    void emit_unary_op(const UnaryOpEntry& op, const InstructionFields& f) override {
        table("unary", static_cast<int>(op.kind), f);
    }
    void emit_store_op(const StoreOpEntry& op, const InstructionFields& f) override {
        table("store", static_cast<int>(op.kind), f);
    }
    void begin_function(std::string_view name, std::size_t index) override { add("begin_function {} {}", name, index); }
    void end_function() override { add("end_function"); }
    // Addresses are padded to eight digits, so 0x400 is recorded as 0x00000400; expected strings
    // must match that exactly.
    void call_by_lookup(uint32_t address) override { add("call_by_lookup 0x{:08X}", address); }
    void call_by_register(int gpr) override { add("call_by_register {}", gpr); }
    void call_reference_symbol(const DedarailerContext&, uint16_t section, std::size_t symbol,
                               uint32_t offset) override {
        // The offset is hexadecimal without padding, unlike the addresses elsewhere: 64 is written
        // as 0x40 and zero as 0x0.
        add("call_reference_symbol {} {} 0x{:X}", section, symbol, offset);
    }
    void call_function_index(const DedarailerContext&, std::size_t index) override {
        add("call_function_index {}", index);
    }
    void call_named_function(std::string_view name) override { add("call_named_function {}", name); }
    void jump_to_label(std::string_view label) override { add("goto {}", label); }
    void place_label(std::string_view label) override { add("label {}", label); }
    void declare_table_addend(const JumpTableInfo& table, int gpr) override {
        add("declare_table_addend 0x{:08X} {}", table.table_address, gpr);
    }
    void open_branch(const BranchOpEntry& op, const InstructionFields& f) override {
        table("branch", static_cast<int>(op.comparison), f);
    }
    void close_branch() override { add("close_branch"); }
    void open_switch(const DedarailerContext&, const JumpTableInfo& table, int gpr) override {
        add("open_switch 0x{:08X} {}", table.table_address, gpr);
    }
    void switch_case(std::size_t i, std::string_view label) override { add("case {} {}", i, label); }
    void switch_default_error(uint32_t jump, uint32_t table) override {
        add("switch_default_error 0x{:08X} 0x{:08X}", jump, table);
    }
    void close_switch() override { add("close_switch"); }
    void return_from_function(const DedarailerContext&, std::size_t index) override { add("return {}", index); }
    void check_float_mode(int fpr) override { add("check_float_mode {}", fpr); }
    void check_nan(int fpr, bool is_double) override { add("check_nan {} {}", fpr, is_double ? "d" : "s"); }
    void read_cop0_status(int gpr) override { add("read_cop0_status {}", gpr); }
    void write_cop0_status(int gpr) override { add("write_cop0_status {}", gpr); }
    void read_fp_control(int gpr) override { add("read_fp_control {}", gpr); }
    void write_fp_control(int gpr) override { add("write_fp_control {}", gpr); }
    void multiply_divide(InstrId id, int rs, int rt) override {
        add("multiply_divide {} {} {}", instruction_name(id), rs, rt);
    }
    void system_call(uint32_t address) override { add("system_call 0x{:08X}", address); }
    void break_trap(uint32_t address) override { add("break_trap 0x{:08X}", address); }
    void pause_self() override { add("pause_self"); }
    void trigger_event(uint32_t index) override { add("trigger_event {}", index); }
    // The text is copied into a string, so the caller's view need not outlive the call.
    void comment(std::string_view text) override { comments.emplace_back(text); }

private:
    template <typename... Args>
    void add(fmt::format_string<Args...> format, Args&&... args) {
        // The format string is checked against the argument types at compile time, so a
        // placeholder that does not fit its argument fails the build.
        ops.push_back(fmt::format(format, std::forward<Args>(args)...));
    }
    void table(const char* kind, int table_kind, const InstructionFields& f) {
        // A branch is written as plain open_branch, and its comparison is found only in table_ops;
        // the others carry their number, as in "binary 5". Wrapping the literal in std::string
        // makes this compare characters and not pointers.
        ops.push_back(kind == std::string("branch") ? "open_branch" : fmt::format("{} {}", kind, table_kind));
        table_ops.push_back({kind, table_kind, f});
    }
};

}  // namespace Z64Ediviv::testing
