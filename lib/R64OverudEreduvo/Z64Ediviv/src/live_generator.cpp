// The live generator's core: the function frame with its entry hook, the end of a
// function (jump tables and gotos), finishing into one executable block with its entries,
// patch sites and switch stubs, the generated-code record and the trampolines.
#include "Z64Ediviv/live_generator.h"

#include <cstring>
#include <unordered_map>

namespace Z64Ediviv {

using kit::imm;
using kit::Move;
using kit::Op2;
using kit::Reg;

namespace {
// The RDRAM base is S0 plus this.
constexpr int64_t kRdramFromS0 = -0x80000000LL;
}  // namespace

LiveGenerator::LiveGenerator(std::size_t function_count, LiveGeneratorRuntimeLinks links)
    : compiler_(std::make_unique<kit::Compiler>()), links_(std::move(links)) {
    // One slot per function index, empty until begin_function places a label there; finish reads
    // an empty slot as a function that was not generated.
    state_.entry_labels.resize(function_count);
}

LiveGenerator::~LiveGenerator() = default;

void LiveGenerator::pass_rdram_and_context() {
    forget();  // every call leaves the cache registers undefined
    // Undoes the bias that begin_function put into S0: with RDRAM at 0x10000000, S0 holds
    // 0x90000000, and adding -0x80000000 gives 0x10000000 again.
    kit().op2(Op2::Add, false, Reg::R0, Reg::S0, imm(kRdramFromS0));
    kit().mov(Move::Mov, Reg::R1, Reg::S1);
}

void LiveGenerator::begin_function(std::string_view name, std::size_t index) {
    // The compiler is gone once finish has succeeded, so a generator that has delivered its code
    // refuses further functions.
    if (!compiler_ || index >= state_.entry_labels.size()) {
        refuse();
        return;
    }
    state_.current_function_name = std::string(name);
    cache_ = {};
    // The label comes before the frame is opened, so internal calls and outside callers both run
    // the entry code.
    state_.entry_labels[index] = kit().label();
    kit().enter(kit::kMaxSaved, true);
    // Subtracting the negative offset adds 0x80000000. This must come before the hook call,
    // because pass_rdram_and_context expects the biased S0.
    kit().op2(Op2::Sub, false, Reg::S0, Reg::S0, imm(kRdramFromS0));
    if (const auto hook = links_.entry_hooks.find(index); hook != links_.entry_hooks.end()) {
        if (!links_.run_hook) {
            refuse();
            return;
        }
        pass_rdram_and_context();
        // The hook's own value travels as the third argument, after RDRAM and context.
        kit().mov(Move::Mov, Reg::R2, imm(static_cast<int64_t>(hook->second)));
        kit().call(reinterpret_cast<const void*>(links_.run_hook), kit::Ret::None);
    }
}

// Turns the label names collected for this function into labels. Names are scoped to one function,
// so the label map is emptied at the end and the next function may reuse them.
void LiveGenerator::end_function() {
    forget();
    for (std::size_t t = 0; t < state_.pending_jump_tables.size(); ++t) {
        LiveGeneratorState::ResolvedJumpTable resolved;
        bool complete = true;
        for (const std::string& name : state_.pending_jump_tables[t]) {
            const auto found = state_.labels.find(name);
            if (found == state_.labels.end()) {
                refuse();
                complete = false;
                break;
            }
            resolved.labels.push_back(found->second);
        }
        if (!complete) continue;
        // Tables and arrays are paired by index t. The array needs a slot for each label, since
        // finish fills it by position.
        resolved.addresses = std::move(state_.pending_table_arrays[t]);
        state_.resolved_jump_tables.push_back(std::move(resolved));
    }
    state_.pending_jump_tables.clear();
    state_.pending_table_arrays.clear();
    // A goto still waiting here cannot be met later, because this function's labels are dropped
    // just below.
    if (!state_.pending_gotos.empty()) refuse();
    state_.pending_gotos.clear();
    state_.labels.clear();
}

LiveGeneratedCode LiveGenerator::finish() {
    if (failed_ || !compiler_) return {};
    // Calls are bound only now so that a function can call one generated after it: function 0 may
    // call function 3 as long as slot 3 has been filled by this point.
    for (const auto& [index, call] : state_.internal_calls) {
        if (index >= state_.entry_labels.size() || !state_.entry_labels[index]) return {};
        kit().set_label(call, *state_.entry_labels[index]);
    }
    state_.internal_calls.clear();

    LiveGeneratedCode out;
    if (!state_.out_of_range_stubs.empty()) {
        if (!links_.switch_error) return {};
        // The stubs embed raw pointers to these names, so the copies are handed to the result and
        // must live as long as the code. Three stubs from two functions give two copies, three
        // error calls and one shared return.
        std::unordered_map<std::string, const char*> names;  // one copy per function
        std::vector<kit::Jump> to_return;
        for (const LiveGeneratorState::OutOfRangeStub& stub : state_.out_of_range_stubs) {
            kit().set_label(stub.jump, kit().label());
            auto [name, added] = names.try_emplace(stub.function_name, nullptr);
            if (added) {
                auto copy = std::make_unique<char[]>(stub.function_name.size() + 1);
                std::memcpy(copy.get(), stub.function_name.c_str(), stub.function_name.size() + 1);
                name->second = copy.get();
                out.name_strings.push_back(std::move(copy));
            }
            kit().mov(Move::Mov, Reg::R0, imm(reinterpret_cast<int64_t>(name->second)));
            kit().mov(Move::Mov32, Reg::R1, imm(stub.jump_address));
            kit().mov(Move::Mov32, Reg::R2, imm(stub.table_address));
            kit().call(reinterpret_cast<const void*>(links_.switch_error), kit::Ret::None);
            to_return.push_back(kit().jump());
        }
        // When the error call returns, its stub jumps here and leaves the function. One return
        // serves stubs of different functions because begin_function opens the same frame for
        // each.
        const kit::Label common = kit().label();
        kit().ret();
        for (const kit::Jump& j : to_return) kit().set_label(j, common);
        state_.out_of_range_stubs.clear();
    }

    // Addresses exist only after this step; entries, patch sites and jump tables are all read from
    // the compiler below.
    out.code = kit().generate();
    if (!out.code) return {};
    out.code_size = out.code->code_size();
    out.executable_offset = 0;

    out.function_entries.resize(state_.entry_labels.size(), nullptr);
    for (std::size_t i = 0; i < state_.entry_labels.size(); ++i) {
        if (state_.entry_labels[i]) {
            out.function_entries[i] = reinterpret_cast<dedara::Func*>(kit().label_address(*state_.entry_labels[i]));
        }
    }
    for (const auto& [key, call] : state_.reference_calls) {
        out.reference_call_sites.push_back({key, kit().patch_address(call)});
    }
    state_.reference_calls.clear();
    // An import called from several places keeps one entry per call, and patch_import visits them
    // all.
    for (const auto& [import, call] : state_.import_calls) out.import_call_sites.emplace(import, kit().patch_address(call));
    state_.import_calls.clear();
    for (LiveGeneratorState::ResolvedJumpTable& table : state_.resolved_jump_tables) {
        for (std::size_t i = 0; i < table.labels.size(); ++i) table.addresses[i] = kit().label_address(table.labels[i]);
        out.jump_tables.push_back(std::move(table.addresses));
    }
    state_.resolved_jump_tables.clear();

    // Released only after the last address has been read. From here on, finish returns an empty
    // result.
    compiler_.reset();
    failed_ = false;
    // Only this path sets good; the early returns above hand back a default result.
    out.good = true;
    return out;
}

// The index counts recorded reference calls in order, not functions; the key stored beside each
// site tells the caller which target it wants.
bool LiveGeneratedCode::patch_reference_call_site(std::size_t i, const void* target) {
    if (i >= reference_call_sites.size()) return false;
    return kit::set_jump_address(reference_call_sites[i].patch_address, target, executable_offset);
}

// Repoints each call of one import. A failed site does not stop the rest from being patched, and
// an import without call sites yields true.
bool LiveGeneratedCode::patch_import(std::size_t import_index, const void* target) {
    bool ok = true;
    const auto [first, last] = import_call_sites.equal_range(import_index);
    for (auto it = first; it != last; ++it) ok &= kit::set_jump_address(it->second, target, executable_offset);
    return ok;
}

// Null means either an index out of range or a function that was not generated.
dedara::Func* LiveGeneratedCode::function_entry(std::size_t i) const {
    return i < function_entries.size() ? function_entries[i] : nullptr;
}

// Builds a small block that loads word into R2, the third argument register, and jumps to target,
// which then returns straight to the trampoline's caller.
Trampoline make_trampoline(const void* target, uint64_t word) {
    kit::Compiler c;
    const kit::Label entry = c.label();
    c.enter(0, false, false);  // leaves by the tail call only
    c.mov(Move::Mov, Reg::R2, imm(static_cast<int64_t>(word)));
    c.tail_call(target);
    std::unique_ptr<kit::ExecutableBlock> block = c.generate();
    if (!block) return {};
    Trampoline t;
    // The entry address has to be taken while the local compiler still exists.
    t.entry = reinterpret_cast<void*>(c.label_address(entry));
    // Ownership passes to a raw pointer, so the block lives until trampoline_free is called.
    t.code = block.release();
    return t;
}

void trampoline_free(Trampoline& trampoline) {
    delete trampoline.code;
    // Clearing both pointers makes a second call on the same object harmless, as deleting null
    // does nothing.
    trampoline.code = nullptr;
    trampoline.entry = nullptr;
}

}  // namespace Z64Ediviv
