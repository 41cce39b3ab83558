// Specialisation of prebuilt SPIR-V modules without a compiler: a parsed module's
// specialization constants are set to fixed values, the integer and boolean arithmetic
// that depends only on constants is folded, branches on known conditions are taken
// statically, and the code left unreachable or unused is deleted.
//
// parse runs once per module (on one thread, while no specialize uses the slot);
// afterwards any number of threads may specialize from the slot at once, each with its own
// scratch. Errors print one line on stderr and return false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Prism {

// The value of one specialization constant: its SpecId and its literal words (one for a
// 32-bit value).
struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values;
};

class ShaderSpecializer {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // SpecIds above this are refused when parsing.
    static constexpr uint32_t kMaxSpecId = 4095;

    struct Instruction {
        uint32_t wordIndex = 0;
        uint32_t edgeHead = kNone;
    };
    struct SpecIdEntry {
        uint32_t constantIndex = kNone;
        uint32_t decorationIndex = kNone;
    };
    struct Edge {
        uint32_t end = 0;
        uint32_t next = kNone;
    };

    // The module's words: not owned, they must outlive the slot.
    const uint32_t* words = nullptr;
    uint32_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> useCounts;
    std::vector<uint32_t> order;
    std::vector<uint32_t> results;
    std::vector<SpecIdEntry> specIds;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<Edge> edges;
    uint32_t defaultIntConstant = kNone;
    // Set by a parse that succeeded; a slot that failed is never specialised from.
    bool parsed = false;

    // Empties the slot, then scans the module, builds its graph and sorts it, stopping at
    // the first step that fails. `byteCount` must be a multiple of four for all bytes to
    // count.
    bool parse(const void* module, size_t byteCount);

    // A copy of the module with the given constants set (SpecIds the module does not
    // declare are skipped), folded and pruned when `optimize` is on, into `out` (replaced).
    // On failure `out` holds the module as far as it got.
    bool specialize(const SpecConstant* constants, uint32_t count, std::vector<uint8_t>& out,
                    bool optimize) const;

    // The SPIR-V grammar's name of an opcode, "Unknown" for numbers it does not name.
    static const char* opcodeName(uint32_t opcode);

    bool scanInstructions();
    bool buildGraph();
    bool sortInstructions();

private:
    void clear();
    void addEdge(uint32_t from, uint32_t to);
};

}  // namespace Prism
