// The SPIR-V specializer on small assembled modules and on the embedded raster modules.
#include "prism/raster/raster_shader_blobs.h"
#include "prism/raster/render_params.h"
#include "prism/raster/shader_specializer.h"

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Prism::ShaderSpecializer;
using Prism::SpecConstant;

// Reads the whole file in binary mode, so no platform translates bytes that look like line ends. A
// remainder of fewer than four bytes is dropped, and a file that cannot be opened gives an empty
// vector instead of an error. The words keep the byte order of the file.
std::vector<uint32_t> loadFixture(const char* name) {
    std::ifstream file(std::string(RASTER_FIXTURE_DIR) + "/" + name + ".spv", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Turns a specialized module into text in which the tests count instructions. The result of
// Disassemble is not checked: a module it refuses leaves little or no text, so tests that expect
// zero matches also validate the module or look for something that must be present.
std::string disassemble(const std::vector<uint8_t>& module) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string text;
    // The output is a vector of bytes and the library takes 32-bit words, so the bytes are copied
    // instead of casting the pointer.
    std::vector<uint32_t> words(module.size() / 4);
    std::memcpy(words.data(), module.data(), words.size() * 4);
    // Friendly names give types and constants readable ids such as %float and %uint, which the
    // search strings of the tests rely on. Without this option the ids would be bare numbers.
    tools.Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER | SPV_BINARY_TO_TEXT_OPTION_FRIENDLY_NAMES);
    return text;
}

// Checks a module against the Vulkan 1.0 rules. The message is optional and is written on success
// as well, so a string used twice does not keep the text of an earlier failure.
bool validates(const std::vector<uint8_t>& module, std::string* message = nullptr) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    // The consumer has to be set before Validate runs, because the library reports through it
    // during the call. It captures a local string by reference, which works as the tools object
    // does not outlive this function.
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
        messages += m;
        messages += "\n";
    });
    std::vector<uint32_t> words(module.size() / 4);
    std::memcpy(words.data(), module.data(), words.size() * 4);
    const bool ok = tools.Validate(words);
    if (message != nullptr) {
        *message = messages;
    }
    return ok;
}

// Counts plain substrings that do not overlap, so a prefix matches longer names too:
// "OpSpecConstant" also finds OpSpecConstantOp, and "OpConstant %float" finds float constants of
// any value. The search moves on by the length of what, which therefore must have at least one
// character.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        n++;
    }
    return n;
}

// Builds a constant with a single word, the size of a 32-bit value. A test that needs another size
// adds words to the result.
SpecConstant constant(uint32_t id, uint32_t value) {
    SpecConstant c;
    c.specId = id;
    c.values = {value};
    return c;
}

class SpecializerTest : public ::testing::Test {
protected:
    // Runs f with stderr captured and returns what it printed.
    template <typename F>
    std::string stderrOf(F f) {
        // Googletest allows one capture of stderr at a time, so f must not start its own. Taking
        // the captured text ends the capture, and each call therefore returns the output of its
        // own f alone.
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
};

// The checks share one slot, so this also shows that a refused module does not stop the same
// object from parsing a good one later.
TEST_F(SpecializerTest, HeaderChecks) {
    ShaderSpecializer slot;
    // The magic number and version are good and the length is the fault: a SPIR-V header takes
    // five words and this has four.
    const uint32_t shortModule[4] = {0x07230203u, 0x10000u, 0, 1};
    // Starts as true so that the false expected below has to come from the call. The later tests
    // set their result to the opposite of what they expect for the same reason.
    bool ok = true;
    EXPECT_EQ(stderrOf([&] { ok = slot.parse(shortModule, sizeof(shortModule)); }), "Not enough words in SPIR-V.\n");
    EXPECT_FALSE(ok);

    std::vector<uint32_t> module = loadFixture("branch");
    // One above the highest accepted version. The limit itself, 0x10600, is accepted a few lines
    // below, so the bound is inclusive.
    module[1] = 0x10601;
    EXPECT_EQ(stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); }),
              "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n");
    EXPECT_FALSE(ok);
    module[1] = 0x10600;
    EXPECT_TRUE(slot.parse(module.data(), module.size() * 4));

    // This is the magic number 0x07230203 with its bytes reversed, as a module of the other byte
    // order would show it. Such a module is refused, not converted.
    module[0] = 0x03022307u;
    EXPECT_EQ(stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); }),
              "Invalid SPIR-V Magic Number on header.\n");
    EXPECT_FALSE(ok);
}

// Key 1 keeps the addition and key 0 the multiplication. The branch and its merge instruction go
// with the dropped side, since a merge left without its branch would not validate.
TEST_F(SpecializerTest, ConstantBranchLeavesOneSide) {
    const std::vector<uint32_t> module = loadFixture("branch");
    ShaderSpecializer slot;
    ASSERT_TRUE(slot.parse(module.data(), module.size() * 4));
    for (uint32_t key : {1u, 0u}) {
        std::vector<uint8_t> out;
        const SpecConstant constants[] = {constant(0, key)};
        // The module is parsed once and specialized for both keys, so specialize() must not leave
        // changes of the first key in the parsed data.
        ASSERT_TRUE(slot.specialize(constants, 1, out, true));
        std::string message;
        EXPECT_TRUE(validates(out, &message)) << message;
        const std::string text = disassemble(out);
        EXPECT_EQ(count(text, "OpSpecConstant"), 0u);
        EXPECT_EQ(count(text, "SpecId"), 0u);
        EXPECT_EQ(count(text, "OpBranchConditional"), 0u);
        EXPECT_EQ(count(text, "OpSelectionMerge"), 0u);
        EXPECT_EQ(count(text, "OpFAdd"), key == 1 ? 1u : 0u) << text;
        EXPECT_EQ(count(text, "OpFMul"), key == 1 ? 0u : 1u) << text;
        EXPECT_EQ(count(text, "OpName"), 0u);
        EXPECT_LT(out.size(), module.size() * 4);
    }
}

// Keys 2 and 7 have cases of their own, storing 2.0 and 3.0. Key 1 has none and takes the default,
// which stores 1.0.
TEST_F(SpecializerTest, SwitchTakesItsCaseOrTheDefault) {
    const std::vector<uint32_t> module = loadFixture("switch");
    ShaderSpecializer slot;
    ASSERT_TRUE(slot.parse(module.data(), module.size() * 4));
    struct Case {
        uint32_t key;
        const char* kept;
    };
    for (const Case& c : {Case{2, "OpConstant %float 2"}, Case{7, "OpConstant %float 3"}, Case{1, "OpConstant %float 1"}}) {
        std::vector<uint8_t> out;
        const SpecConstant constants[] = {constant(0, c.key)};
        ASSERT_TRUE(slot.specialize(constants, 1, out, true));
        std::string message;
        EXPECT_TRUE(validates(out, &message)) << message;
        const std::string text = disassemble(out);
        EXPECT_EQ(count(text, "OpStore"), 1u) << text;
        EXPECT_EQ(count(text, c.kept), 1u) << text;
        // The string has no value in it, so it counts all float constants. Together with the check
        // above, it shows that the constants of the cases not taken were removed.
        EXPECT_EQ(count(text, "OpConstant %float"), 1u) << text;
        // The switch stays, on the first integer constant, with only its target.
        EXPECT_EQ(count(text, "OpSwitch"), 1u);
    }
}

// A phi takes its value according to the block that control came from. Once a single block is
// left, the phi equals that one value and is replaced by it, so no OpPhi remains. Key 3 shows that
// any nonzero key takes the same side as 1 would, not just one exact value.
TEST_F(SpecializerTest, PhiKeepsOnePairAndFolds) {
    const std::vector<uint32_t> module = loadFixture("phi");
    ShaderSpecializer slot;
    ASSERT_TRUE(slot.parse(module.data(), module.size() * 4));
    for (uint32_t key : {3u, 0u}) {
        std::vector<uint8_t> out;
        const SpecConstant constants[] = {constant(0, key)};
        ASSERT_TRUE(slot.specialize(constants, 1, out, true));
        std::string message;
        EXPECT_TRUE(validates(out, &message)) << message;
        const std::string text = disassemble(out);
        EXPECT_EQ(count(text, "OpBranchConditional"), 0u) << text;
        EXPECT_EQ(count(text, "OpStore"), 1u) << text;
        // The value of the dropped side goes with it.
        EXPECT_EQ(count(text, key != 0 ? "OpConstant %float 1" : "OpConstant %float 2"), 1u) << text;
        EXPECT_EQ(count(text, "OpConstant %float"), 1u) << text;
        EXPECT_EQ(count(text, "OpPhi"), 0u) << text;
    }
}

// An unsigned quotient of two constants folds, and the branch on it keeps one side; a
// division by zero has no value, so the branch stays whole.
TEST_F(SpecializerTest, UnsignedDivisionFoldsUnlessByZero) {
    const std::vector<uint32_t> module = loadFixture("divide");
    ShaderSpecializer slot;
    ASSERT_TRUE(slot.parse(module.data(), module.size() * 4));
    // A quotient of 3 leads to the addition. 7 / 2 drops its remainder and gives 3, just as 6 / 2
    // does, while 7 / 1 gives 7 and leads to the multiplication. With divisor 0 the branch and
    // both sides remain, hence 1, 1, 1.
    struct Case {
        uint32_t dividend, divisor;
        size_t branches, adds, multiplies;
    } cases[] = {{7, 2, 0, 1, 0}, {6, 2, 0, 1, 0}, {7, 1, 0, 0, 1}, {7, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dividend << " / " << c.divisor);
        std::vector<uint8_t> out;
        const SpecConstant constants[] = {constant(0, c.dividend), constant(1, c.divisor)};
        ASSERT_TRUE(slot.specialize(constants, 2, out, true));
        const std::string text = disassemble(out);
        EXPECT_EQ(count(text, "OpBranchConditional"), c.branches) << text;
        EXPECT_EQ(count(text, "OpFAdd"), c.adds) << text;
        EXPECT_EQ(count(text, "OpFMul"), c.multiplies) << text;
    }
}

TEST_F(SpecializerTest, OptimizeOffPatchesOnly) {
    const std::vector<uint32_t> module = loadFixture("branch");
    ShaderSpecializer slot;
    ASSERT_TRUE(slot.parse(module.data(), module.size() * 4));
    std::vector<uint8_t> out;
    const SpecConstant constants[] = {constant(0, 1)};
    ASSERT_TRUE(slot.specialize(constants, 1, out, false));
    const std::string text = disassemble(out);
    // The specialization constant has become an ordinary one that holds the new value. It still
    // reads as %key because names are kept when optimization is off.
    EXPECT_EQ(count(text, "%key = OpConstant %uint 1"), 1u) << text;
    EXPECT_EQ(count(text, "SpecId"), 0u);
    EXPECT_EQ(count(text, "OpBranchConditional"), 1u);
    EXPECT_EQ(count(text, "OpFAdd"), 1u);
    EXPECT_EQ(count(text, "OpFMul"), 1u);
    EXPECT_EQ(count(text, "OpName"), 4u);
    // Only the decoration's four words are gone.
    EXPECT_EQ(out.size(), module.size() * 4 - 16);
}

// The id 9 is declared nowhere in the module, so it is passed over without an error. The constant
// that does exist keeps both its default and its decoration.
TEST_F(SpecializerTest, UndeclaredSpecIdChangesNothing) {
    const std::vector<uint32_t> module = loadFixture("branch");
    ShaderSpecializer slot;
    ASSERT_TRUE(slot.parse(module.data(), module.size() * 4));
    std::vector<uint8_t> out;
    const SpecConstant constants[] = {constant(9, 5)};
    ASSERT_TRUE(slot.specialize(constants, 1, out, false));
    // An assertion that stops the test, because the comparison after it reads out.size() bytes
    // from both buffers.
    ASSERT_EQ(out.size(), module.size() * 4);
    EXPECT_EQ(std::memcmp(out.data(), module.data(), out.size()), 0);

    // A value of two words for a 32-bit constant is refused.
    SpecConstant wide = constant(0, 1);
    // The count is checked against the declared type before anything is replaced by it: a 32-bit
    // constant takes one word, and this one now carries two.
    wide.values.push_back(0);
    bool ok = true;
    EXPECT_EQ(stderrOf([&] { ok = slot.specialize(&wide, 1, out, true); }),
              "Optimization error. Value count for specialization constant 0 differs from the expected size.\n");
    EXPECT_FALSE(ok);
}

TEST_F(SpecializerTest, ModuleRules) {
    ShaderSpecializer slot;
    // A 16-bit integer constant is enough for the switch rule.
    const std::vector<uint32_t> switch16 = loadFixture("switch16");
    EXPECT_TRUE(slot.parse(switch16.data(), switch16.size() * 4));

    // Parsing sorts the instructions by what they depend on. The back edge of a loop makes a block
    // depend on itself, so no order exists and the module is refused.
    const std::vector<uint32_t> loop = loadFixture("loop");
    bool ok = true;
    EXPECT_EQ(stderrOf([&] { ok = slot.parse(loop.data(), loop.size() * 4); }),
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from loop "
              "operations).\n");
    EXPECT_FALSE(ok);

    // An opcode outside the supported set is named.
    std::vector<uint32_t> module = loadFixture("branch");
    // The walk used throughout these tests: the header takes five words, then each instruction
    // opens with a word that has its length in words in the high half and its opcode in the low
    // half. Adding the length leads to the next instruction.
    for (size_t w = 5; w < module.size(); w += module[w] >> 16) {
        if ((module[w] & 0xFFFF) == 129) {  // OpFAdd becomes OpFRem's neighbour OpIsNan's number
            // Replaces the opcode and keeps the length, so the walk still finds the following
            // instructions. The exact message below shows that the opcode is refused without a
            // further complaint about its operands.
            module[w] = (module[w] & 0xFFFF0000u) | 156;
        }
    }
    EXPECT_EQ(stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); }), "OpIsNan is not supported yet.\n");
    EXPECT_FALSE(ok);

    // The ranges of supported opcodes at both ends (image instructions 87-99, conversions
    // 109-112, arithmetic 128-152, logic and comparisons 164-191, shifts and bit operations
    // 194-205), and neighbours outside them, in OpFAdd's place.
    const std::pair<uint32_t, const char*> opcodes[] = {
        {87, nullptr},  {99, nullptr},  {109, nullptr}, {112, nullptr}, {128, nullptr},
        {152, nullptr}, {164, nullptr}, {191, nullptr}, {194, nullptr}, {205, nullptr},
        {101, "OpImageQueryFormat"}, {113, "OpUConvert"}, {163, "OpUnordered"},
    };
    for (const auto& [opcode, refusedName] : opcodes) {
        // Loads the fixture anew for each opcode, so every attempt starts from an intact OpFAdd.
        std::vector<uint32_t> changed = loadFixture("branch");
        for (size_t w = 5; w < changed.size(); w += changed[w] >> 16) {
            if ((changed[w] & 0xFFFF) == 129) {
                changed[w] = (changed[w] & 0xFFFF0000u) | opcode;
            }
        }
        // The result of parse() is left unused on purpose of the check that follows: an opcode put
        // in place of another may not fit its operands, and parsing may fail for that reason.
        const std::string message = stderrOf([&] { slot.parse(changed.data(), changed.size() * 4); });
        if (refusedName == nullptr) {
            // Looks only for the refusal of the opcode. Other messages are accepted for a
            // supported opcode, whereas an unsupported one has to produce exactly its own line.
            EXPECT_EQ(message.find("is not supported yet"), std::string::npos) << opcode << ": " << message;
        } else {
            EXPECT_EQ(message, std::string(refusedName) + " is not supported yet.\n") << opcode;
        }
    }
}

// Each row damages one word of a good module. A word count of 0 would keep a walk on the same
// spot, 0xFFFF claims 65535 words, and the huge id bound would ask for enormous tables if they
// were sized by it.
TEST_F(SpecializerTest, MalformedModulesFailWithAMessage) {
    const std::vector<uint32_t> base = loadFixture("branch");
    ShaderSpecializer slot;
    struct Case {
        const char* name;
        size_t word;
        uint32_t value;
    };
    // Word 5 opens the first instruction (OpCapability Shader, two words).
    const Case cases[] = {
        {"word count 0", 5, 17},
        {"instruction past the end", 5, (0xFFFFu << 16) | 17},
        {"huge id bound", 3, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> module = base;
        module[c.word] = c.value;
        bool ok = true;
        const std::string message = stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); });
        EXPECT_FALSE(ok) << c.name;
        // The wording is left open here; what counts is that a refusal does not happen silently.
        EXPECT_FALSE(message.empty()) << c.name;
    }

    // The id bound may reach four per word of the module plus 1024, and no more.
    {
        // For a module of 100 words the limit would be 4 * 100 + 1024 = 1424. Both the limit and
        // the value one above it are tried, which fixes the bound as inclusive.
        const uint32_t limit = uint32_t(4 * base.size() + 1024);
        std::vector<uint32_t> module = base;
        module[3] = limit;
        bool ok = false;
        EXPECT_EQ(stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); }), "");
        EXPECT_TRUE(ok);
        module[3] = limit + 1;
        EXPECT_EQ(stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); }),
                  "SPIR-V Parsing error. Invalid ID bound: " + std::to_string(limit + 1) + ".\n");
        EXPECT_FALSE(ok);
    }

    // A phi whose parent is an id within the bound that no instruction makes is refused.
    {
        std::vector<uint32_t> phi = loadFixture("phi");
        // Ids have to be below the bound, so the old bound is a number that no instruction uses.
        // Raising the bound by 8 brings it into range, and the refusal must then come from the
        // missing definition and not from the range check.
        const uint32_t unused = phi[3];
        phi[3] = unused + 8;
        bool changed = false;
        for (size_t w = 5; w < phi.size(); w += phi[w] >> 16) {
            if ((phi[w] & 0xFFFF) == 245 && !changed) {  // OpPhi: type, result, then value and parent pairs
                // Counting from the opening word, +1 is the type, +2 the result, +3 the first
                // value and +4 the first parent.
                phi[w + 4] = unused;
                changed = true;
            }
        }
        // Without this, a fixture that has lost its phi would leave the module unchanged and the
        // failure below would be misleading.
        ASSERT_TRUE(changed);
        bool ok = true;
        EXPECT_EQ(stderrOf([&] { ok = slot.parse(phi.data(), phi.size() * 4); }),
                  "SPIR-V Parsing error. Invalid Parent ID: " + std::to_string(unused) + ".\n");
        EXPECT_FALSE(ok);
    }

    // A SpecId above 4095 is refused rather than growing the table.
    std::vector<uint32_t> module = base;
    for (size_t w = 5; w < module.size(); w += module[w] >> 16) {
        // Opcode 71 is OpDecorate, with the target at +1, the decoration at +2 and its literal at
        // +3. Decoration 1 is SpecId, so the next line overwrites the id number and leaves other
        // decorations alone.
        if ((module[w] & 0xFFFF) == 71 && module[w + 2] == 1) {
            module[w + 3] = 0x7FFFFFFF;
        }
    }
    bool ok = true;
    EXPECT_NE(stderrOf([&] { ok = slot.parse(module.data(), module.size() * 4); }), "");
    EXPECT_FALSE(ok);
}

// A branch to a label within the bound that no instruction defines is refused at parsing,
// so no specialisation ever follows an edge to a missing block.
TEST_F(SpecializerTest, ABranchToAMissingLabelIsRefused) {
    std::vector<uint32_t> module = loadFixture("branch");
    // The same step as with the phi above: the old bound becomes an id that is in range but
    // undefined.
    const uint32_t unused = module[3];
    module[3] = unused + 8;
    bool changed = false;
    for (size_t w = 5; w < module.size(); w += module[w] >> 16) {
        if ((module[w] & 0xFFFF) == 250 && !changed) {  // OpBranchConditional: condition, true, false
            // Replaces the false label. The condition and the true label stay valid, so the edge
            // to the missing block is the one thing wrong.
            module[w + 3] = unused;
            changed = true;
        }
    }
    ASSERT_TRUE(changed);
    ShaderSpecializer slot;
    bool parsed = true;
    EXPECT_EQ(stderrOf([&] { parsed = slot.parse(module.data(), module.size() * 4); }),
              "SPIR-V Parsing error. Invalid Operand ID: " + std::to_string(unused) + ".\n");
    EXPECT_FALSE(parsed);
    // The flag has to agree with the return value, so code that looks at the slot later does not
    // take a refused module for a usable one.
    EXPECT_FALSE(slot.parsed);
}

// There is no expectation on the results: the test passes if all 2000 rounds finish. Many damaged
// modules are refused, and those that still parse are specialized as well, so both steps meet
// unusual input.
TEST_F(SpecializerTest, SeededMutationsNeverCrash) {
    const std::vector<uint32_t> base = loadFixture("phi");
    // A fixed seed makes each run produce the same modules, so a failing round can be repeated.
    // Adding or removing a draw anywhere in the loop changes all the modules after it.
    std::mt19937 random(1234);
    for (int round = 0; round < 2000; round++) {
        std::vector<uint32_t> module = base;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; e++) {
            const size_t w = random() % module.size();
            switch (random() % 3) {
            case 0: module[w] = random(); break;
            case 1: module[w] ^= 1u << (random() % 32); break;
            // Shortens the module, down to one word at the least. That keeps the size above zero
            // for the remainder taken by the next edit.
            default: module.resize(std::max<size_t>(1, random() % module.size())); break;
            }
            if (module.empty()) {
                break;
            }
        }
        ShaderSpecializer slot;
        // The messages are captured and dropped, as up to 2000 refusals would flood the output of
        // the test run.
        testing::internal::CaptureStderr();
        if (slot.parse(module.data(), module.size() * 4)) {
            std::vector<uint8_t> out;
            const SpecConstant constants[] = {constant(0, random() % 3)};
            slot.specialize(constants, 1, out, true);
        }
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace

namespace {

// The first word of an OpEntryPoint instruction's operands: its execution model.
uint32_t executionModel(const Prism::RasterShaderBlob& blob) {
    const size_t words = blob.size / 4;
    for (size_t i = 5; i < words;) {
        const uint32_t wordCount = blob.data[i] >> 16;
        // A length of 0 would leave i where it is and the loop would not end.
        if (wordCount == 0) {
            break;
        }
        if ((blob.data[i] & 0xFFFFu) == 15u) {  // OpEntryPoint
            return blob.data[i + 1];
        }
        i += wordCount;
    }
    // Neither 0 (Vertex) nor 4 (Fragment), so a blob without an entry point fails the comparison
    // in the test below.
    return ~0u;
}

// The specialisation slots: the two vertex modules (smooth and flat) at 0 and 1 in both tables,
// the four pixel modules at 2, 3, 8 and 9 (compact ones in the compact table), and nothing in
// the slots between.
TEST(RasterModulesTest, TheSlotsHoldTheirModules) {
    using namespace Prism;
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    const RasterShaderBlob* tables[] = {blobs.specializationModules, blobs.specializationModulesCompact};
    // Collects addresses, so a module shared by two slots counts once.
    std::set<const uint32_t*> seen;
    for (const RasterShaderBlob* slots : tables) {
        for (uint32_t slot = 0; slot < 10; slot++) {
            const bool vertex = slot < 2;
            const bool pixel = slot == 2 || slot == 3 || slot == 8 || slot == 9;
            if (!vertex && !pixel) {
                EXPECT_EQ(slots[slot].data, nullptr) << slot;
                EXPECT_EQ(slots[slot].size, 0u) << slot;
                continue;
            }
            // Stops the test before executionModel() reads through the pointer.
            ASSERT_NE(slots[slot].data, nullptr) << slot;
            EXPECT_EQ(executionModel(slots[slot]), vertex ? 0u : 4u) << slot;  // Vertex or Fragment
            seen.insert(slots[slot].data);
        }
    }
    // Two vertex modules shared by both tables and eight pixel modules of their own.
    EXPECT_EQ(seen.size(), 10u);
    // The two tables have to hold the same vertex modules, not equal copies. Of the 12 addresses
    // inserted, two are therefore repeats, which gives the 10 counted above.
    EXPECT_EQ(blobs.specializationModules[0].data, blobs.specializationModulesCompact[0].data);
    EXPECT_EQ(blobs.specializationModules[1].data, blobs.specializationModulesCompact[1].data);
    EXPECT_NE(blobs.specializationModules[0].data, blobs.specializationModules[1].data);
}

// The embedded raster modules specialised for a table of keys: every output validates, the
// constants are gone, and the pixel code shrinks.
TEST(RasterModulesTest, SpecialisedModulesValidate) {
    using namespace Prism;
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    // The first two rows are the extremes, with all bits clear and all bits set, where every field
    // takes its lowest or highest value. The rest mix modes and flags.
    const RenderParams keys[] = {
        {0, 0, 0, 0, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0x00FFFE04u, 0xFFFDF6FBu, 0x00504240u, 0x00102000u, RenderFlags::smoothShading},  // 1-cycle texture blend
        {0x00127E24u, 0xFFFFF9FCu, 0xC8112078u, 0x00102000u | (1u << 20), RenderFlags::linearFiltering},
        {0, 0, 0x00000000u, 2u << 20, RenderFlags::rectangle | RenderFlags::upscaled},  // copy
        {0x00FFFFFFu, 0xFFFE793Cu, 0x0C192078u | 3u, (1u << 20) | (1u << 16), RenderFlags::scaleLOD | (1u << 5)},
    };
    for (const bool compact : {false, true}) {
        const RasterShaderBlob* slots = compact ? blobs.specializationModulesCompact : blobs.specializationModules;
        // These are the occupied slots that the test above establishes; the ones between have no
        // data to parse. Two tables, six slots and six keys make 72 specialized modules.
        for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
            ShaderSpecializer module;
            ASSERT_TRUE(module.parse(slots[slot].data, slots[slot].size)) << "slot " << slot;
            for (const RenderParams& key : keys) {
                // The order of the ids is not the order of the key's fields: ids 0 and 1 are the
                // other-mode words, which come third and fourth in the initialisers above. Each
                // value is therefore named with its id, and passing the key as five plain words
                // would mix them up.
                const SpecConstant constants[] = {constant(0, key.omL), constant(1, key.omH), constant(2, key.ccL),
                                                  constant(3, key.ccH), constant(4, key.flags)};
                std::vector<uint8_t> out;
                ASSERT_TRUE(module.specialize(constants, 5, out, true)) << "slot " << slot;
                std::string message;
                EXPECT_TRUE(validates(out, &message)) << "slot " << slot << " key flags " << key.flags << ": " << message;
                const std::string text = disassemble(out);
                EXPECT_EQ(count(text, "OpSpecConstant"), 0u);
                // The texel code, which the tiles' records decide and no key folds, is most of
                // what a two-cycle key sampling both tiles bilinearly keeps.
                if (slot >= 2) {
                    // A pixel module has to lose more than a fifth of its size: from 10000 bytes,
                    // the output must stay under 8000. The vertex modules in slots 0 and 1 have no
                    // such limit.
                    EXPECT_LT(out.size(), slots[slot].size * 4 / 5) << "slot " << slot << " key flags " << key.flags;
                }
            }
        }
    }
}

}  // namespace
