// Build-time finishing of the raster shaders' SPIR-V modules.
//
//   raster_spirv_tool <in.spv> <out.spv> <out.h> <array name> [--dual-source] [--spec-ops]
//                     [--check]
//
// --dual-source: HLSL cannot place a second colour output at location 0, index 1 through
// the compiler, so the pixel output "pixelAlpha" (SV_TARGET1) is moved there: the
// pipeline's dual-source blending reads it as the second source.
// --spec-ops: the compiler writes operations on specialization constants as
// OpSpecConstantOp, which the specializer does not take; each becomes the plain
// instruction at the top of the entry point's function, in module order.
// --check: the finished module must parse with the specializer.
//
// Writes the finished module and a header holding it as `const uint32_t <name>[]`.

#include "prism/raster/shader_specializer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kOpName = 5;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationIndex = 32;
constexpr uint32_t kOpEntryPoint = 15;
constexpr uint32_t kOpFunction = 54;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpLabel = 248;
constexpr uint32_t kOpSpecConstantOp = 52;

bool readModule(const char* path, std::vector<uint32_t>& words) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "raster_spirv_tool: cannot read %s\n", path);
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if ((bytes.size() % 4) != 0 || bytes.size() < 20) {
        fprintf(stderr, "raster_spirv_tool: %s is not a SPIR-V module\n", path);
        return false;
    }
    words.resize(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (words[0] != kMagic) {
        fprintf(stderr, "raster_spirv_tool: %s is not a SPIR-V module\n", path);
        return false;
    }
    return true;
}

// Calls f(word index, opcode, word count) for every instruction; stops when f returns
// false. Fails on an instruction of no words or one reaching past the end.
template <typename F>
bool forEachInstruction(const std::vector<uint32_t>& words, F f) {
    size_t i = 5;
    while (i < words.size()) {
        const uint32_t opcode = words[i] & 0xFFFF;
        const uint32_t count = words[i] >> 16;
        if (count == 0 || i + count > words.size()) {
            fprintf(stderr, "raster_spirv_tool: malformed instruction at word %zu\n", i);
            return false;
        }
        if (!f(i, opcode, count)) {
            return true;
        }
        i += count;
    }
    return true;
}

std::string literalString(const std::vector<uint32_t>& words, size_t first, size_t end) {
    std::string s;
    for (size_t w = first; w < end; w++) {
        for (int b = 0; b < 4; b++) {
            const char c = char((words[w] >> (8 * b)) & 0xFF);
            if (c == 0) {
                return s;
            }
            s.push_back(c);
        }
    }
    return s;
}

bool moveToSecondSource(std::vector<uint32_t>& words, const std::string& name) {
    uint32_t id = 0;
    bool ok = forEachInstruction(words, [&](size_t i, uint32_t opcode, uint32_t count) {
        if (opcode == kOpName && count >= 3 && literalString(words, i + 2, i + count) == name) {
            id = words[i + 1];
            return false;
        }
        return true;
    });
    if (!ok || id == 0) {
        fprintf(stderr, "raster_spirv_tool: no output named %s\n", name.c_str());
        return false;
    }
    size_t location = 0;
    ok = forEachInstruction(words, [&](size_t i, uint32_t opcode, uint32_t count) {
        if (opcode == kOpDecorate && count == 4 && words[i + 1] == id && words[i + 2] == kDecorationLocation) {
            location = i;
            return false;
        }
        return true;
    });
    if (!ok || location == 0) {
        fprintf(stderr, "raster_spirv_tool: %s has no location\n", name.c_str());
        return false;
    }
    words[location + 3] = 0;
    const uint32_t index[4] = {kOpDecorate | (4u << 16), id, kDecorationIndex, 1};
    words.insert(words.begin() + long(location + 4), index, index + 4);
    return true;
}

bool rewriteSpecConstantOps(std::vector<uint32_t>& words) {
    uint32_t entryFunction = 0;
    std::vector<uint32_t> moved;      // the rewritten instructions, in module order
    std::vector<uint32_t> kept;       // everything else
    std::vector<uint32_t> movedIds;
    kept.assign(words.begin(), words.begin() + 5);
    bool ok = forEachInstruction(words, [&](size_t i, uint32_t opcode, uint32_t count) {
        if (opcode == kOpEntryPoint && entryFunction == 0 && count >= 3) {
            entryFunction = words[i + 2];
        }
        if (opcode == kOpSpecConstantOp && count >= 4) {
            moved.push_back(((count - 1) << 16) | (words[i + 3] & 0xFFFF));
            moved.push_back(words[i + 1]);
            moved.push_back(words[i + 2]);
            moved.insert(moved.end(), words.begin() + long(i + 4), words.begin() + long(i + count));
            movedIds.push_back(words[i + 2]);
        } else {
            kept.insert(kept.end(), words.begin() + long(i), words.begin() + long(i + count));
        }
        return true;
    });
    if (!ok) {
        return false;
    }
    if (moved.empty()) {
        return true;
    }
    // Insert after the entry function's first label and the variables that open its block.
    size_t insertAt = 0;
    bool inEntry = false, afterLabel = false, inFunctions = false;
    std::vector<uint32_t> sorted = movedIds;
    std::sort(sorted.begin(), sorted.end());
    ok = forEachInstruction(kept, [&](size_t i, uint32_t opcode, uint32_t count) {
        if (opcode == kOpFunction) {
            inFunctions = true;
            inEntry = count >= 3 && kept[i + 2] == entryFunction;
        }
        if (!inFunctions) {
            // Global constants and variables must not use a moved result.
            const bool composite = opcode == 44 || opcode == 51;
            const size_t firstId = composite ? 3 : (opcode == kOpVariable ? 4 : count);
            for (size_t w = i + firstId; w < i + count; w++) {
                if (std::binary_search(sorted.begin(), sorted.end(), kept[w])) {
                    fprintf(stderr, "raster_spirv_tool: a global instruction uses specialization constant operation %%%u\n",
                            kept[w]);
                    insertAt = 1;
                    return false;
                }
            }
            return true;
        }
        if (inEntry && opcode == kOpLabel) {
            afterLabel = true;
            return true;
        }
        if (afterLabel && opcode != kOpVariable) {
            insertAt = i;
            return false;
        }
        return true;
    });
    if (!ok || insertAt <= 1) {
        fprintf(stderr, "raster_spirv_tool: no place for the specialization constant operations\n");
        return false;
    }
    kept.insert(kept.begin() + long(insertAt), moved.begin(), moved.end());
    words = std::move(kept);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: raster_spirv_tool <in.spv> <out.spv> <out.h> <array name> [--dual-source]\n");
        return 2;
    }
    std::vector<uint32_t> words;
    if (!readModule(argv[1], words)) {
        return 1;
    }
    bool check = false;
    for (int a = 5; a < argc; a++) {
        if (std::strcmp(argv[a], "--dual-source") == 0) {
            if (!moveToSecondSource(words, "pixelAlpha")) {
                return 1;
            }
        } else if (std::strcmp(argv[a], "--spec-ops") == 0) {
            if (!rewriteSpecConstantOps(words)) {
                return 1;
            }
        } else if (std::strcmp(argv[a], "--check") == 0) {
            check = true;
        } else {
            fprintf(stderr, "raster_spirv_tool: unknown option %s\n", argv[a]);
            return 2;
        }
    }
    if (check) {
        Prism::ShaderSpecializer specializer;
        if (!specializer.parse(words.data(), words.size() * 4)) {
            fprintf(stderr, "raster_spirv_tool: the specializer refuses %s\n", argv[1]);
            return 1;
        }
    }
    // A build tool: it writes the outputs the build names, in the build tree, and is no part
    // of the program, so the program's writer is not used here.
    std::ofstream module(argv[2], std::ios::binary | std::ios::trunc);
    module.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
    std::ofstream header(argv[3], std::ios::trunc);
    header << "// Generated by raster_spirv_tool.\n#pragma once\nconst uint32_t " << argv[4] << "[] = {";
    for (size_t i = 0; i < words.size(); i++) {
        char text[16];
        snprintf(text, sizeof(text), "%s0x%08x", (i % 8) == 0 ? "\n    " : " ", words[i]);
        header << text << ",";
    }
    header << "\n};\n";
    if (!module || !header) {
        fprintf(stderr, "raster_spirv_tool: cannot write the outputs\n");
        return 1;
    }
    return 0;
}
