/*
 * Bakes specialization constants into a SPIR-V module and, when optimizing, folds integer and
 * boolean operations and removes the branches they decide. ShaderSpecializer::parse scans the
 * module into an instruction table, links definitions to their users and sorts the instructions,
 * and must succeed before specialize is called. A Specialization then works on a per-thread copy
 * of the words: it patches the constants, evaluates in sorted order, prunes phis and compacts what
 * is left. Deleted words are overwritten with a marker instead of being erased, so the parsed word
 * positions stay valid until that last step. The parsed slot keeps a pointer to the caller's
 * module, which must outlive it.
 */
#include "prism/raster/shader_specializer.h"

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Prism {

namespace {

constexpr uint32_t kMagic = 0x07230203u;
// The version word holds the major number in bits 16-23 and the minor in bits 8-15, so this is
// SPIR-V 1.6.
constexpr uint32_t kMaxVersion = 0x10600u;
constexpr uint32_t kHeaderWords = 5;
// As a first word this would mean opcode 0xFFFF, which isSupported rejects, so no live instruction
// starts with it. Operand words may hold the same value as a literal, which is why deletion is
// tested on the first word alone.
constexpr uint32_t kDeleted = 0xFFFFFFFFu;
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kNone = ShaderSpecializer::kNone;

struct OpcodeName {
    uint32_t opcode;
    const char* name;
};

// The entries must be in ascending opcode order, because opcodeName searches them by halving.
const OpcodeName kOpcodeNames[] = {
#include "spirv_opcode_names.inc"
};

bool hasResult(uint32_t opcode) {
    bool result = false, type = false;
    // The SPIR-V header provides HasResultAndType when SPV_ENABLE_UTILITY_CODE is defined before
    // it is included.
    spv::HasResultAndType(spv::Op(opcode), &result, &type);
    return result;
}

bool hasResultType(uint32_t opcode) {
    bool result = false, type = false;
    spv::HasResultAndType(spv::Op(opcode), &result, &type);
    return type;
}

// Gate for parse: one opcode outside this list rejects the whole module. An opcode added here also
// needs an entry in operandLayout if it uses ids, otherwise its uses go uncounted and a definition
// it still needs could be deleted.
bool isSupported(uint32_t op) {
    using namespace spv;
    switch (Op(op)) {
    case OpUndef: case OpSource: case OpName: case OpMemberName: case OpExtension: case OpExtInstImport:
    case OpExtInst: case OpMemoryModel: case OpEntryPoint: case OpExecutionMode: case OpCapability:
    case OpTypeVoid: case OpTypeBool: case OpTypeInt: case OpTypeFloat: case OpTypeVector: case OpTypeMatrix:
    case OpTypeImage: case OpTypeSampler: case OpTypeSampledImage: case OpTypeArray: case OpTypeRuntimeArray:
    case OpTypeStruct: case OpTypePointer: case OpTypeFunction: case OpConstantTrue: case OpConstantFalse:
    case OpConstant: case OpConstantComposite: case OpConstantNull: case OpSpecConstant: case OpFunction:
    case OpFunctionParameter: case OpFunctionEnd: case OpFunctionCall: case OpVariable: case OpLoad:
    case OpStore: case OpAccessChain: case OpDecorate: case OpMemberDecorate: case OpVectorShuffle:
    case OpCompositeConstruct: case OpCompositeExtract: case OpCompositeInsert: case OpCopyObject:
    case OpTranspose: case OpSampledImage: case OpImage: case OpImageQuerySizeLod: case OpImageQueryLevels:
    case OpBitcast: case OpSNegate: case OpFNegate: case OpAny: case OpAll: case OpDPdx: case OpDPdy:
    case OpFwidth: case OpPhi: case OpLoopMerge: case OpSelectionMerge: case OpLabel: case OpBranch:
    case OpBranchConditional: case OpSwitch: case OpKill: case OpReturn: case OpReturnValue:
    case OpUnreachable: case OpCopyLogical:
        return true;
    default:
        break;
    }
    // These ranges rely on the numeric order of the SPIR-V opcodes, and everything between the two
    // ends is accepted.
    return (op >= OpImageSampleImplicitLod && op <= OpImageWrite) || (op >= OpConvertFToU && op <= OpConvertUToF) ||
           (op >= OpIAdd && op <= OpSMulExtended) || (op >= OpLogicalEqual && op <= OpFUnordGreaterThanEqual) ||
           (op >= OpShiftRightLogical && op <= OpBitCount);
}

// Which words of an instruction are ids that count as uses.
struct Layout {
    // Offset from the instruction's first word. An instruction with a result type and a result id
    // has those at 1 and 2, so its operands start at 3.
    uint32_t first = 0;
    // Counts operand positions, including the one of a skipped literal; kAll runs to the end of
    // the instruction.
    uint32_t count = 0;  // 0: none
    uint32_t stride = 1;
    uint32_t literal = kNone;  // operand index of a skipped literal
    bool literalIsString = false;
};

// Result types are left out here, as are the labels of branches and the parents of phis;
// buildGraph adds edges for those itself. Since releaseUses follows this layout, the use that a
// result type got from buildGraph is not given back, and such a type stays in the module even
// after its last user is gone.
Layout operandLayout(uint32_t op) {
    using namespace spv;
    switch (Op(op)) {
    case OpExtInst: return {3, kAll, 1, 1, false};
    // In OpEntryPoint word 2 is the function id (position 0), position 1 is the name string and
    // the interface ids follow it. In OpExtInst word 3 is the instruction set id and word 4 the
    // literal instruction number, which is skipped the same way.
    case OpEntryPoint: return {2, kAll, 1, 1, true};
    case OpExecutionMode: case OpDecorate: case OpMemberDecorate: case OpBranchConditional: case OpSwitch:
    case OpReturnValue:
        return {1, 1};
    case OpTypeVector: case OpTypeImage: case OpTypeSampledImage: case OpTypeRuntimeArray: return {2, 1};
    case OpTypeArray: return {2, 2};
    case OpTypeStruct: case OpTypeFunction: return {2, kAll};
    case OpTypePointer: case OpLoad: case OpCompositeExtract: case OpCopyObject: case OpTranspose: case OpImage:
    case OpImageQueryLevels: case OpConvertFToU: case OpConvertFToS: case OpConvertSToF: case OpConvertUToF:
    case OpBitcast: case OpSNegate: case OpFNegate: case OpAny: case OpAll: case OpLogicalNot: case OpNot:
    case OpBitReverse: case OpBitCount: case OpDPdx: case OpDPdy: case OpFwidth: case OpCopyLogical:
        return {3, 1};
    case OpConstantComposite: case OpFunctionCall: case OpAccessChain: case OpCompositeConstruct: return {3, kAll};
    // The id at word 4 of OpVariable is its optional initializer; when it is absent the walk in
    // forEachOperand simply finds the end of the instruction.
    case OpFunction: case OpVariable: return {4, 1};
    case OpStore: return {1, 2};
    case OpVectorShuffle: case OpCompositeInsert: case OpSampledImage: case OpImageQuerySizeLod:
    case OpLogicalEqual: case OpLogicalNotEqual: case OpLogicalOr: case OpLogicalAnd:
        return {3, 2};
    case OpImageSampleImplicitLod: case OpImageSampleExplicitLod: case OpImageSampleProjImplicitLod:
    case OpImageSampleProjExplicitLod: case OpImageFetch: case OpImageRead:
        return {3, kAll, 1, 2, false};
    case OpImageSampleDrefImplicitLod: case OpImageSampleDrefExplicitLod: case OpImageSampleProjDrefImplicitLod:
    case OpImageSampleProjDrefExplicitLod: case OpImageGather: case OpImageDrefGather:
        return {3, kAll, 1, 3, false};
    case OpImageWrite: return {1, kAll, 1, 3, false};
    case OpSelect: case OpBitFieldSExtract: case OpBitFieldUExtract: return {3, 3};
    case OpBitFieldInsert: return {3, 4};
    // Phi operands come in pairs of value and parent label, and the stride of 2 visits just the
    // values.
    case OpPhi: return {3, kAll, 2};
    default: break;
    }
    if ((op >= OpIAdd && op <= OpSMulExtended) || (op >= OpIEqual && op <= OpFUnordGreaterThanEqual) ||
        (op >= OpShiftRightLogical && op <= OpBitwiseAnd)) {
        return {3, 2};
    }
    // Instructions without id uses of this kind end up here, such as OpLabel, OpConstant and
    // OpBranch.
    return {};
}

// Calls f(id) for each id operand of the instruction at `start` with `wordCount` words.
template <typename F>
void forEachOperand(const uint32_t* words, uint32_t start, uint32_t wordCount, F f) {
    const Layout layout = operandLayout(words[start] & 0xFFFF);
    if (layout.count == 0) {
        return;
    }
    const uint32_t end = start + wordCount;
    uint32_t w = start + layout.first;
    for (uint32_t n = 0; w < end && (layout.count == kAll || n < layout.count); n++) {
        if (n == layout.literal) {
            if (layout.literalIsString) {
                size_t length = 0;
                const char* text = reinterpret_cast<const char*>(&words[w]);
                // Limits the search to this instruction, so a string without a terminator cannot
                // lead the read past its end.
                const size_t limit = size_t(end - w) * 4;
                while (length < limit && text[length] != 0) {
                    length++;
                }
                // A string takes its terminating zero and padding up to a whole word: "abc" gives
                // (3 + 4) / 4 = 1 word and "main" gives (4 + 4) / 4 = 2.
                w += uint32_t((length + 4) / 4);
            } else {
                w += 1;
            }
            continue;
        }
        f(words[w]);
        w += layout.stride;
    }
}

// Both removeBlockEdge and prunePhi walk a block until this returns true. A terminator newly
// accepted by isSupported must be added here too, or those walks would run on into the next block.
bool isTerminator(uint32_t op) {
    using namespace spv;
    switch (Op(op)) {
    case OpBranch: case OpBranchConditional: case OpSwitch: case OpKill: case OpReturn: case OpReturnValue:
    case OpUnreachable:
        return true;
    default:
        return false;
    }
}

// Calls f(label id) for each label a merge or branch instruction names.
template <typename F>
void forEachLabel(const uint32_t* words, uint32_t start, uint32_t wordCount, F f) {
    using namespace spv;
    const uint32_t op = words[start] & 0xFFFF;
    const uint32_t end = start + wordCount;
    // Reads past the end of a short instruction are skipped. A label named twice is reported
    // twice, and because parsing and removal both use this function, the edges added and taken
    // away match.
    auto at = [&](uint32_t offset) {
        if (start + offset < end) {
            f(words[start + offset]);
        }
    };
    switch (Op(op)) {
    case OpLoopMerge: at(1); at(2); break;
    case OpSelectionMerge: at(1); break;
    case OpBranch: at(1); break;
    case OpBranchConditional: at(2); at(3); break;
    case OpSwitch:
        // Word 2 is the default label and words 4, 6 and so on are the case labels, each behind a
        // literal of one word.
        for (uint32_t o = 2; start + o < end; o += 2) {
            at(o);
        }
        break;
    default: break;
    }
}

// Per-thread scratch of specialize, kept between calls.
struct Resolution {
    uint32_t state = 0;  // 0 not evaluated, 1 known value, 2 not constant
    // Meaningful in state 1 alone. Booleans are kept as 0 or 1 and signed integers as their bit
    // pattern.
    uint32_t value = 0;
};

// The inDegrees and useCounts vectors are indexed by instruction, resolutions by result id. The
// worklists are separate because they are in use at the same time: removeBlockEdge clears labels
// and released while its caller may still be reading losers.
struct Scratch {
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> useCounts;
    std::vector<Resolution> resolutions;
    std::vector<uint32_t> work;
    std::vector<uint32_t> released;
    std::vector<uint32_t> labels;
    std::vector<uint32_t> words;
    std::vector<uint32_t> kept;
    std::vector<uint32_t> dropped;
    std::vector<uint32_t> losers;
};

// A thread-local copy lets the const specialize method reuse its buffers without writing to the
// parsed slot.
thread_local Scratch tScratch;

// One specialisation over a parsed slot.
class Specialization {
public:
    // The name out is an alias of the scratch words, so edits made through it last until the next
    // run on the same thread.
    Specialization(const ShaderSpecializer& slot, Scratch& s) : m(slot), s(s), out(s.words) {}

    bool run(const SpecConstant* constants, uint32_t count, std::vector<uint8_t>& bytes, bool optimize);

private:
    bool deleted(uint32_t instruction) const { return out[m.instructions[instruction].wordIndex] == kDeleted; }
    uint32_t start(uint32_t instruction) const { return m.instructions[instruction].wordIndex; }
    uint32_t opcode(uint32_t instruction) const { return out[start(instruction)] & 0xFFFF; }
    uint32_t wordCount(uint32_t instruction) const { return out[start(instruction)] >> 16; }
    void deleteWords(uint32_t first, uint32_t count) {
        std::fill(out.begin() + first, out.begin() + first + count, kDeleted);
    }
    // Must not be called on a deleted instruction: the marker reads as a word count of 0xFFFF, and
    // the fill would wipe the code that follows.
    void deleteInstruction(uint32_t instruction) { deleteWords(start(instruction), wordCount(instruction)); }
    // Gives kNone both for an id outside the table and for one that no instruction defines.
    uint32_t definition(uint32_t id) const { return id < m.results.size() ? m.results[id] : kNone; }

    void releaseUses(std::vector<uint32_t>& ids);
    void removeBlockEdge(uint32_t label);
    bool prunePhi(uint32_t phi);
    bool evaluate(uint32_t instruction);
    void fold(uint32_t instruction, uint32_t resultId, uint32_t op, const uint32_t* operands, uint32_t operandCount);

    const ShaderSpecializer& m;
    Scratch& s;
    std::vector<uint32_t>& out;
};

// Treats ids as a worklist in which every entry stands for one lost use, so an id listed twice
// loses two. A definition that reaches zero is deleted and its own operands join the list, which
// clears whole chains without recursion. A decoration counts as a use of its target, so a
// decorated definition is not deleted here just because its other uses are gone.
void Specialization::releaseUses(std::vector<uint32_t>& ids) {
    while (!ids.empty()) {
        const uint32_t id = ids.back();
        ids.pop_back();
        const uint32_t instruction = definition(id);
        if (instruction == kNone || deleted(instruction)) {
            continue;
        }
        if (s.useCounts[instruction] > 0) {
            s.useCounts[instruction]--;
        }
        if (s.useCounts[instruction] == 0) {
            // The operands are gathered before the deletion, which overwrites the words they are
            // read from.
            forEachOperand(out.data(), start(instruction), wordCount(instruction),
                           [&](uint32_t operand) { ids.push_back(operand); });
            deleteInstruction(instruction);
        }
    }
}

// Takes away one edge into a block. The in-degree of a label counts every mention in a branch or
// merge instruction, so the block goes once the last mention is gone, and the labels it names lose
// an edge in turn. A label whose count is already zero, like that of a function's entry block, is
// left alone.
void Specialization::removeBlockEdge(uint32_t label) {
    std::vector<uint32_t>& stack = s.labels;
    std::vector<uint32_t>& collected = s.released;
    stack.clear();
    collected.clear();
    stack.push_back(label);
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const uint32_t labelInstruction = definition(id);
        if (labelInstruction == kNone || s.inDegrees[labelInstruction] == 0) {
            continue;
        }
        if (--s.inDegrees[labelInstruction] != 0) {
            continue;
        }
        // The block is unreachable: delete it up to and including its terminator.
        for (uint32_t i = labelInstruction; i < m.instructions.size(); i++) {
            if (deleted(i)) {
                continue;
            }
            const uint32_t op = opcode(i);
            const uint32_t first = start(i), count = wordCount(i);
            // Labels and operands have to be read before the instruction is deleted.
            forEachLabel(out.data(), first, count, [&](uint32_t named) { stack.push_back(named); });
            forEachOperand(out.data(), first, count, [&](uint32_t operand) { collected.push_back(operand); });
            deleteInstruction(i);
            if (isTerminator(op)) {
                break;
            }
        }
    }
    // Uses are released after all unreachable blocks have gone; definitions inside those blocks
    // are then skipped as already deleted.
    releaseUses(collected);
}

// Drops the incoming pairs whose parent block is gone or no longer jumps to the phi's block, and
// releases their values. It returns false when no live label precedes the phi.
bool Specialization::prunePhi(uint32_t phi) {
    uint32_t blockLabel = kNone;
    // The nearest live label before the phi is that of its own block, since a block begins with
    // its label.
    for (uint32_t i = phi; i >= 1; i--) {
        if (!deleted(i) && opcode(i) == spv::OpLabel) {
            blockLabel = out[start(i) + 1];
            break;
        }
    }
    if (blockLabel == kNone) {
        fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }
    const uint32_t first = start(phi);
    const uint32_t count = wordCount(phi);
    std::vector<uint32_t>& kept = s.kept;
    std::vector<uint32_t>& dropped = s.dropped;
    kept.clear();
    dropped.clear();
    for (uint32_t w = 3; w + 1 < count; w += 2) {
        const uint32_t value = out[first + w];
        const uint32_t parent = out[first + w + 1];
        bool keep = false;
        const uint32_t parentLabel = definition(parent);
        // A live parent label is not enough: its branch may have been folded to lead elsewhere, so
        // the first live terminator behind the label is asked whether it still names this block.
        if (parentLabel != kNone && !deleted(parentLabel) && opcode(parentLabel) == spv::OpLabel) {
            for (uint32_t i = parentLabel; i < m.instructions.size(); i++) {
                if (deleted(i) || !isTerminator(opcode(i))) {
                    continue;
                }
                forEachLabel(out.data(), start(i), wordCount(i), [&](uint32_t target) {
                    keep = keep || (target == blockLabel);
                });
                break;
            }
        }
        if (keep) {
            kept.push_back(value);
            kept.push_back(parent);
        } else {
            dropped.push_back(value);
        }
    }
    // Surviving pairs are packed in place. A phi of 7 words with two pairs that loses one becomes
    // 3 + 2 = 5 words, and the 2 left over are marked deleted.
    const uint32_t newCount = 3 + uint32_t(kept.size());
    std::copy(kept.begin(), kept.end(), out.begin() + first + 3);
    out[first] = (newCount << 16) | spv::OpPhi;
    deleteWords(first + newCount, count - newCount);
    releaseUses(dropped);
    return true;
}

// Computes a result from operands that evaluate has already found constant, at most 64 of them. It
// records the value for later users but leaves the instruction in the module, where it disappears
// if its uses are released. Arithmetic wraps at 32 bits.
void Specialization::fold(uint32_t instruction, uint32_t resultId, uint32_t op, const uint32_t* operands,
                          uint32_t operandCount) {
    using namespace spv;
    Resolution& r = s.resolutions[resultId];
    // A missing operand reads as 0, which lets one-operand instructions share the setup below.
    auto value = [&](uint32_t k) { return k < operandCount ? s.resolutions[operands[k]].value : 0u; };
    const uint32_t a = value(0), b = value(1), c = value(2);
    const int32_t sa = int32_t(a), sb = int32_t(b);
    r.state = 1;
    switch (Op(op)) {
    case OpBitcast: r.value = a; break;
    case OpIAdd: r.value = a + b; break;
    case OpISub: r.value = a - b; break;
    case OpIMul: r.value = a * b; break;
    case OpUDiv:
        // Division by zero has no value to fold to, so the result stays unknown and the
        // instruction is kept.
        if (b == 0) {
            r.state = 2;
        } else {
            r.value = a / b;
        }
        break;
    case OpSDiv:
        // INT32_MIN / -1 overflows an int32_t, which is undefined in C++, so it is not computed
        // here.
        if (b == 0 || (sa == INT32_MIN && sb == -1)) {
            r.state = 2;
        } else {
            r.value = uint32_t(sa / sb);
        }
        break;
    case OpLogicalEqual: r.value = (a != 0) == (b != 0); break;
    case OpLogicalNotEqual: r.value = (a != 0) != (b != 0); break;
    case OpLogicalOr: r.value = (a != 0) || (b != 0); break;
    case OpLogicalAnd: r.value = (a != 0) && (b != 0); break;
    case OpLogicalNot: r.value = a == 0; break;
    // Copies the resolution of the chosen value: operand 0 is the condition, 1 the true value and
    // 2 the false one.
    case OpSelect: r = s.resolutions[operands[a != 0 ? 1 : 2]]; break;
    case OpIEqual: r.value = a == b; break;
    case OpINotEqual: r.value = a != b; break;
    case OpUGreaterThan: r.value = a > b; break;
    case OpUGreaterThanEqual: r.value = a >= b; break;
    case OpULessThan: r.value = a < b; break;
    case OpULessThanEqual: r.value = a <= b; break;
    case OpSGreaterThan: r.value = sa > sb; break;
    case OpSGreaterThanEqual: r.value = sa >= sb; break;
    case OpSLessThan: r.value = sa < sb; break;
    case OpSLessThanEqual: r.value = sa <= sb; break;
    // Masking keeps the C++ shift defined for counts of 32 and more; a count of 33 shifts by 1.
    case OpShiftRightLogical: r.value = a >> (b & 31); break;
    case OpShiftRightArithmetic: r.value = uint32_t(sa >> (b & 31)); break;
    case OpShiftLeftLogical: r.value = a << (b & 31); break;
    case OpBitwiseOr: r.value = a | b; break;
    case OpBitwiseXor: r.value = a ^ b; break;
    case OpBitwiseAnd: r.value = a & b; break;
    case OpNot: r.value = ~a; break;
    case OpPhi:
        // Five words mean one value and parent pair, so the phi equals that value. With more
        // parents the result depends on the path taken.
        if (wordCount(instruction) == 5) {
            r = s.resolutions[operands[0]];
        } else {
            r.state = 2;
        }
        break;
    // Operations not listed, composites and image reads among them, count as not constant, and so
    // do their dependents in evaluate.
    default: r.state = 2; break;
    }
    (void)c;
}

// Handles one live instruction in dependency order. Instructions with a result get a resolution; a
// conditional branch or switch on a known value is rewritten to its one target. False stops the
// whole run.
bool Specialization::evaluate(uint32_t instruction) {
    using namespace spv;
    const uint32_t op = opcode(instruction);
    const uint32_t first = start(instruction);
    if (hasResult(op)) {
        // Pruning comes first, so that a phi left with one live parent can be folded.
        if (op == OpPhi && !prunePhi(instruction)) {
            return false;
        }
        const uint32_t resultId = out[first + (hasResultType(op) ? 2 : 1)];
        Resolution& r = s.resolutions[resultId];
        // Constants are leaves.
        if (op == OpConstantTrue || op == OpConstantFalse) {
            r = {1, op == OpConstantTrue ? 1u : 0u};
            return true;
        }
        if (op == OpConstant) {
            // The type is looked up in the parsed words, which edits to the copy do not change.
            // Just 32-bit integers get a value; floats and other widths are treated as not
            // constant.
            const uint32_t type = definition(out[first + 1]);
            const bool int32 = type != kNone && (m.words[start(type)] & 0xFFFF) == OpTypeInt &&
                               m.words[start(type) + 2] == 32;
            r = int32 ? Resolution{1, out[first + 3]} : Resolution{2, 0};
            return true;
        }
        uint32_t operands[64];
        uint32_t operandCount = 0;
        bool unsolved = false, variable = false;
        uint32_t unsolvedId = 0;
        auto visit = [&](uint32_t id) {
            // Operands beyond 64 are counted but not stored, and the check below then gives up on
            // folding instead of reading past the array.
            if (operandCount < 64) {
                operands[operandCount] = id;
            }
            operandCount++;
            const uint32_t state = id < s.resolutions.size() ? s.resolutions[id].state : 2;
            if (state == 0 && !unsolved) {
                unsolved = true;
                unsolvedId = id;
            }
            variable = variable || state == 2;
        };
        forEachOperand(out.data(), first, wordCount(instruction), visit);
        // Sorted order puts definitions before users, so an operand without a resolution is an
        // error. A phi is the exception and is treated as not constant.
        if (unsolved && op != OpPhi) {
            fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", unsolvedId);
            return false;
        }
        if (variable || (unsolved && op == OpPhi) || operandCount > 64) {
            r = {2, 0};
            return true;
        }
        // An instruction without operands also gets here, such as an OpSpecConstant that was given
        // no value, and fold's default case marks it not constant.
        fold(instruction, resultId, op, operands, operandCount);
        return true;
    }
    if (op == OpBranchConditional) {
        const uint32_t condition = out[first + 1];
        if (s.resolutions[condition].state != 1) {
            return true;
        }
        const uint32_t taken = s.resolutions[condition].value != 0 ? out[first + 2] : out[first + 3];
        const uint32_t other = s.resolutions[condition].value != 0 ? out[first + 3] : out[first + 2];
        const uint32_t branchWords = wordCount(instruction);
        // If both labels are the same, this takes away one of its two edges and the block stays.
        removeBlockEdge(other);
        uint32_t rewriteStart = first;
        uint32_t rewriteWords = branchWords;
        // A selection merge stands directly before its branch and takes 3 words. With the branch
        // decided it has no purpose, so it goes and its mention of the merge label is released.
        // Take a merge block named by the merge and by both arms, in-degree 3: removing the dead
        // arm leaves 2, this call leaves 1, and the block stays reachable through the taken arm.
        if (first >= 3 && (out[first - 3] & 0xFFFF) == OpSelectionMerge && (out[first - 3] >> 16) == 3) {
            removeBlockEdge(out[first - 2]);
            rewriteStart = first - 3;
            rewriteWords += 3;
        }
        deleteWords(rewriteStart, rewriteWords);
        // The new branch starts where the merge or the old branch started, so its position is
        // still one the instruction table knows. A merge and branch of 3 + 4 words become 2 live
        // words and 5 deleted ones.
        out[rewriteStart] = (2u << 16) | OpBranch;
        out[rewriteStart + 1] = taken;
        s.work.clear();
        // The branch no longer reads the condition, so that use is given back, which may delete
        // the comparison behind it.
        s.work.push_back(condition);
        releaseUses(s.work);
        return true;
    }
    if (op == OpSwitch) {
        const uint32_t selector = out[first + 1];
        if (s.resolutions[selector].state != 1) {
            return true;
        }
        const uint32_t v = s.resolutions[selector].value;
        const uint32_t count = wordCount(instruction);
        const uint32_t defaultLabel = out[first + 2];
        uint32_t target = kNone;
        for (uint32_t w = 3; w + 1 < count; w += 2) {
            if (out[first + w] == v) {
                target = out[first + w + 1];
            }
        }
        // Collect first: removing edges may delete words of this very instruction.
        std::vector<uint32_t>& losers = s.losers;
        losers.clear();
        // With selector 2, cases 1 to A and 2 to B and default D, the target is B and the losers
        // are A and D. A label shared with the target loses just the edges of the other mentions.
        for (uint32_t w = 3; w + 1 < count; w += 2) {
            if (out[first + w] != v) {
                losers.push_back(out[first + w + 1]);
            }
        }
        if (target == kNone) {
            target = defaultLabel;
        } else {
            losers.push_back(defaultLabel);
        }
        const uint32_t replacement = m.defaultIntConstant;
        deleteWords(first, count);
        // The switch is kept with a default label alone, so a selection merge before it still has
        // a switch to belong to. Its selector becomes a known integer constant, which lets the
        // original selector go; buildGraph guarantees that constant for modules with a switch.
        out[first] = (3u << 16) | OpSwitch;
        out[first + 1] = replacement;
        out[first + 2] = target;
        for (uint32_t label : losers) {
            removeBlockEdge(label);
        }
        const uint32_t replacementInstruction = definition(replacement);
        if (replacementInstruction != kNone) {
            // Counted before the old selector is released: if both are the same constant, its
            // count could otherwise fall to zero and delete it.
            s.useCounts[replacementInstruction]++;
        }
        s.work.clear();
        s.work.push_back(selector);
        releaseUses(s.work);
    }
    return true;
}

// Patches the constants, optionally folds, prunes phis and compacts. Constants must be patched
// first because evaluate reads their values from the working copy.
bool Specialization::run(const SpecConstant* constants, uint32_t count, std::vector<uint8_t>& bytes, bool optimize) {
    using namespace spv;
    s.inDegrees = m.inDegrees;
    s.useCounts = m.useCounts;
    s.resolutions.assign(m.results.size(), Resolution());
    out.assign(m.words, m.words + m.wordCount);
    bool ok = true;

    // The output is filled on failure as well and may then hold half-edited words, so the return
    // value decides whether it can be used.
    auto finish = [&](bool success) {
        bytes.resize(out.size() * 4);
        std::memcpy(bytes.data(), out.data(), bytes.size());
        return success;
    };

    for (uint32_t k = 0; k < count && ok; k++) {
        const SpecConstant& constant = constants[k];
        // Values for ids the module does not declare are ignored, so one list can serve several
        // modules.
        if (constant.specId >= m.specIds.size() || m.specIds[constant.specId].constantIndex == kNone) {
            continue;
        }
        const ShaderSpecializer::SpecIdEntry& entry = m.specIds[constant.specId];
        const uint32_t first = start(entry.constantIndex);
        const uint32_t op = out[first] & 0xFFFF;
        const uint32_t words = out[first] >> 16;
        // Giving the same id twice fails here, since the first pass has already turned the
        // instruction into an OpConstant.
        if (op != OpSpecConstant) {
            fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", op);
            return finish(false);
        }
        if (words < 4) {
            fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return finish(false);
        }
        // Words 0 to 2 are the opcode, type and result id and the rest is the value: a 32-bit
        // constant has 4 words and takes one value, a 64-bit one has 5 and takes two.
        if (constant.values.size() != size_t(words - 3)) {
            fprintf(stderr, "Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                    constant.specId);
            return finish(false);
        }
        out[first] = (words << 16) | OpConstant;
        std::copy(constant.values.begin(), constant.values.end(), out.begin() + first + 3);
        // SpecId belongs on specialization constants, and this one is now an ordinary constant.
        if (entry.decorationIndex != kNone && !deleted(entry.decorationIndex)) {
            deleteInstruction(entry.decorationIndex);
        }
    }

    if (optimize) {
        for (uint32_t instruction : m.order) {
            if (deleted(instruction)) {
                continue;
            }
            if (!evaluate(instruction)) {
                return finish(false);
            }
        }
        // A decoration is not part of any block, so it outlives a target deleted with its block
        // and would name an undefined id.
        for (uint32_t decoration : m.decorations) {
            if (deleted(decoration)) {
                continue;
            }
            const uint32_t target = definition(out[start(decoration) + 1]);
            if (target != kNone && deleted(target)) {
                deleteInstruction(decoration);
            }
        }
    }
    // A branch may be folded after a phi was evaluated and cut another of its parents, so all
    // surviving phis are pruned once more. Without optimize this is their single pass.
    for (uint32_t phi : m.phis) {
        if (!deleted(phi) && !prunePhi(phi)) {
            return finish(false);
        }
    }

    // Compact the live instructions behind the header.
    uint32_t write = kHeaderWords;
    // Instructions move towards the front, and write does not pass the start of the one being
    // copied, so later ones are intact when read. The header is kept as it is: ids are not
    // renumbered and the bound still holds.
    for (uint32_t i = 0; i < m.instructions.size(); i++) {
        if (deleted(i)) {
            continue;
        }
        const uint32_t op = opcode(i);
        // Names and source information are not needed to run the shader and are dropped when
        // optimizing.
        if (optimize && (op == OpSource || op == OpName || op == OpMemberName)) {
            continue;
        }
        const uint32_t first = start(i), n = wordCount(i);
        std::copy(out.begin() + first, out.begin() + first + n, out.begin() + write);
        write += n;
    }
    // With an empty slot there are fewer words than a header, and the minimum keeps resize from
    // growing the output.
    out.resize(std::min<size_t>(write, out.size()));
    return finish(ok);
}

}  // namespace

// Finds the first entry not below the opcode and returns "Unknown" unless it matches exactly.
const char* ShaderSpecializer::opcodeName(uint32_t opcode) {
    const auto* end = kOpcodeNames + sizeof(kOpcodeNames) / sizeof(kOpcodeNames[0]);
    const auto* it = std::lower_bound(kOpcodeNames, end, opcode,
                                      [](const OpcodeName& entry, uint32_t op) { return entry.opcode < op; });
    return (it != end && it->opcode == opcode) ? it->name : "Unknown";
}

// Forgets the module pointer without freeing it, as the slot does not own the words.
void ShaderSpecializer::clear() {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    inDegrees.clear();
    useCounts.clear();
    order.clear();
    results.clear();
    specIds.clear();
    decorations.clear();
    phis.clear();
    edges.clear();
    defaultIntConstant = kNone;
    parsed = false;
}

// Edges share one vector and form a linked list per instruction, newest first. After edges to 5
// and then 9, the head is the edge to 9, whose next is the one to 5.
void ShaderSpecializer::addEdge(uint32_t from, uint32_t to) {
    edges.push_back({to, instructions[from].edgeHead});
    instructions[from].edgeHead = uint32_t(edges.size() - 1);
}

// The module is not copied and must be aligned for 32-bit reads; bytes after the last whole word
// are ignored. Every step relies on the tables of the one before, so the first failure ends the
// chain, leaving them partly filled and parsed false.
bool ShaderSpecializer::parse(const void* module, size_t byteCount) {
    clear();
    words = static_cast<const uint32_t*>(module);
    wordCount = uint32_t(byteCount / 4);
    parsed = scanInstructions() && buildGraph() && sortInstructions();
    return parsed;
}

bool ShaderSpecializer::scanInstructions() {
    // The SPIR-V header takes five words, or 20 bytes.
    if (wordCount * 4 < 20) {
        fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (words[0] != kMagic) {
        fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > kMaxVersion) {
        fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                kMaxVersion);
        return false;
    }
    const uint32_t bound = words[3];
    // The bound sizes the result table; from a file it is held to what a module of this
    // size can plausibly use (results take two words or more).
    if (bound > 4 * uint64_t(wordCount) + 1024) {
        fprintf(stderr, "SPIR-V Parsing error. Invalid ID bound: %u.\n", bound);
        return false;
    }
    results.assign(bound, kNone);
    instructions.reserve(bound);
    edges.reserve(bound);
    for (uint32_t w = kHeaderWords; w < wordCount;) {
        const uint32_t op = words[w] & 0xFFFF;
        const uint32_t count = words[w] >> 16;
        // A count of zero would keep the loop on the same word forever, and a larger one than
        // remains would read past the module. The subtraction cannot wrap, as w is below wordCount
        // here.
        if (count == 0 || count > wordCount - w) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u has an invalid word count %u.\n", w, count);
            return false;
        }
        const uint32_t index = uint32_t(instructions.size());
        if (hasResult(op)) {
            const uint32_t offset = hasResultType(op) ? 2 : 1;
            if (offset >= count) {
                fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u has an invalid word count %u.\n", w,
                        count);
                return false;
            }
            const uint32_t id = words[w + offset];
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            // Maps the id to its instruction's index, which is what definition looks up later.
            results[id] = index;
        }
        if (op == spv::OpDecorate || op == spv::OpMemberDecorate) {
            decorations.push_back(index);
        } else if (op == spv::OpPhi) {
            phis.push_back(index);
        }
        instructions.push_back({w, kNone});
        w += count;
    }
    return true;
}

// Runs as a second pass because decorations, branches and calls can name ids defined further on.
// Edges go from a definition to its users, and from a branch or merge to the labels it names.
bool ShaderSpecializer::buildGraph() {
    using namespace spv;
    bool hasSwitch = false;
    const uint32_t bound = uint32_t(results.size());
    for (uint32_t i = 0; i < instructions.size(); i++) {
        const uint32_t first = instructions[i].wordIndex;
        const uint32_t op = words[first] & 0xFFFF;
        const uint32_t count = words[first] >> 16;
        if (!isSupported(op)) {
            fprintf(stderr, "%s is not supported yet.\n", opcodeName(op));
            return false;
        }
        if (hasResultType(op)) {
            const uint32_t type = words[first + 1];
            if (type >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", type);
                return false;
            }
            if (results[type] == kNone) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", type);
                return false;
            }
            addEdge(results[type], i);
            // Remembers the id of the first integer constant, which a folded switch takes as its
            // selector.
            if (op == OpConstant && defaultIntConstant == kNone &&
                (words[instructions[results[type]].wordIndex] & 0xFFFF) == OpTypeInt) {
                defaultIntConstant = words[first + 2];
            }
        }
        bool ok = true;
        forEachOperand(words, first, count, [&](uint32_t id) {
            // The callback cannot break out of the walk, so after an error the remaining calls
            // return at once.
            if (!ok) {
                return;
            }
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                ok = false;
            } else if (results[id] == kNone) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
                ok = false;
            } else {
                addEdge(results[id], i);
            }
        });
        if (!ok) {
            return false;
        }
        if (op == OpPhi) {
            // Parent labels are at words 4, 6 and so on, which operandLayout skips. Their edges
            // place the labels before the phi in the sorted order.
            for (uint32_t w = 4; w < count; w += 2) {
                const uint32_t parent = words[first + w];
                if (parent >= bound || results[parent] == kNone) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent);
                    return false;
                }
                addEdge(results[parent], i);
            }
        }
        forEachLabel(words, first, count, [&](uint32_t label) {
            if (!ok) {
                return;
            }
            if (label >= bound || results[label] == kNone) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", label);
                ok = false;
                return;
            }
            // This edge runs from the branch to the label, so the label's in-degree becomes the
            // number of mentions that removeBlockEdge counts down. A loop's back edge closes a
            // cycle this way, and sortInstructions rejects the module.
            addEdge(i, results[label]);
        });
        if (!ok) {
            return false;
        }
        if (op == OpSwitch) {
            hasSwitch = true;
        }
        if (op == OpDecorate && count >= 4 && words[first + 2] == DecorationSpecId) {
            const uint32_t specId = words[first + 3];
            // The id is an index into specIds, so the limit also bounds the size of that table.
            if (specId > kMaxSpecId) {
                fprintf(stderr, "SPIR-V Parsing error. SpecId %u is above %u.\n", specId, kMaxSpecId);
                return false;
            }
            if (specId >= specIds.size()) {
                specIds.resize(specId + 1);
            }
            // The target id needs no check of its own here: the operand walk above has already
            // verified it.
            specIds[specId] = {results[words[first + 1]], i};
        }
    }
    if (hasSwitch && defaultIntConstant == kNone) {
        fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                        "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

// Counts edges, checks that the graph has no cycle and derives the order in which evaluate visits
// instructions. The counts stay in the slot as starting values for every later specialize call.
bool ShaderSpecializer::sortInstructions() {
    const uint32_t n = uint32_t(instructions.size());
    inDegrees.assign(n, 0);
    useCounts.assign(n, 0);
    for (uint32_t i = 0; i < n; i++) {
        for (uint32_t e = instructions[i].edgeHead; e != kNone; e = edges[e].next) {
            inDegrees[edges[e].end]++;
            useCounts[i]++;
        }
    }
    // The check uses up its in-degrees, so it works on a copy.
    std::vector<uint32_t> remaining = inDegrees;
    std::vector<uint32_t> stack;
    std::vector<uint32_t> sorted;
    sorted.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        if (remaining[i] == 0) {
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        sorted.push_back(i);
        for (uint32_t e = instructions[i].edgeHead; e != kNone; e = edges[e].next) {
            if (--remaining[edges[e].end] == 0) {
                stack.push_back(edges[e].end);
            }
        }
    }
    // Instructions on a cycle, or behind one, never reach zero and are missing from the list.
    if (sorted.size() < n) {
        fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph "
                        "(possibly from loop operations).\n");
        return false;
    }
    std::vector<uint32_t> depth(n, 0);
    for (uint32_t i : sorted) {
        for (uint32_t e = instructions[i].edgeHead; e != kNone; e = edges[e].next) {
            // Depth is the longest path from an instruction without dependencies. An integer type
            // has depth 0, a constant of it 1, and an addition of that constant 2.
            depth[edges[e].end] = std::max(depth[edges[e].end], depth[i] + 1);
        }
    }
    order.resize(n);
    for (uint32_t i = 0; i < n; i++) {
        order[i] = i;
    }
    // Every edge leads to a greater depth, so definitions come before their users. Equal depths
    // fall back to module order, which leaves no ties and makes the result repeatable.
    std::sort(order.begin(), order.end(),
              [&](uint32_t x, uint32_t y) { return depth[x] != depth[y] ? depth[x] < depth[y] : x < y; });
    return true;
}

// Needs a successful parse, which is not checked here. The slot itself is just read, so one parse
// can serve many sets of constants.
bool ShaderSpecializer::specialize(const SpecConstant* constants, uint32_t count, std::vector<uint8_t>& out,
                                   bool optimize) const {
    Specialization specialization(*this, tScratch);
    return specialization.run(constants, count, out, optimize);
}

}  // namespace Prism
