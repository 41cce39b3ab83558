#pragma once
// What the tests of mod code share: the native libraries that CMake builds for them, copied
// beside a test's packages, and a small game whose code sections mod code calls, replaces
// and hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dedara/sections.h"

namespace modtest {

// The folder the fixture libraries are built into.
inline std::filesystem::path library_dir() { return BMK_MOD_LIBRARY_DIR; }

// Copies fixture library `fixture` (without ".so") to `destination`.
inline void copy_library(const std::string& fixture, const std::filesystem::path& destination) {
    std::filesystem::copy_file(library_dir() / (fixture + ".so"), destination,
                               std::filesystem::copy_options::overwrite_existing);
}

// The game functions: each leaves its mark in v0 (a0 + a1 plus a constant).
inline void game_add(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 + ctx->a1); }
inline void game_mark(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x6A3E; }
inline void game_os_row(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x05; }
inline void game_far(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0xFA2; }

// Section 0 at ROM 0x1000, RAM 0x80000400: game_add at +0, game_mark at +0x40, an OS
// replacement row at +0x100. Section 1 at ROM 0xC00000, RAM 0x8000F960: game_far at +0.
struct SmallGame {
    dedara::FuncEntry boot[3] = {{game_add, 0x0, 0x40}, {game_mark, 0x40, 0x20}, {game_os_row, 0x100, 0}};
    dedara::FuncEntry resident[1] = {{game_far, 0x0, 0x30}};
    dedara::SectionTableEntry sections[2] = {
        {0x1000, 0x80000400, 0x200, boot, 3, nullptr, 0, 0},
        {0xC00000, 0x8000F960, 0x100, resident, 1, nullptr, 0, 1},
    };
    int32_t by_overlay[1] = {-1};

    // Registers the sections and loads both, so the function table holds every function.
    void install() {
        dedara::register_code_sections(dedara::SectionTableData{sections, 2, 2},
                                       dedara::OverlaySectionTable{by_overlay, 1});
        dedara::reset_code_sections();
        dedara::overlay_load(0x1000, 0x80000400, 0x200);
        dedara::overlay_load(0xC00000, 0x8000F960, 0x100);
    }
};

}  // namespace modtest
