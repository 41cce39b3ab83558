// The configuration and path functions for mods, called the way mod code calls them: on
// RDRAM with the dedara heap, arguments in a0-a2, results in v0 or f0.
#include "dedara/mods/config_exports.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dedara/heap.h"
#include "dedara/rdram.h"
#include "dedara/save.h"
#include "dedara/sections.h"
#include "testkit/mod_package.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace dedara::mods;
using testkit::ManifestBuilder;
namespace fs = std::filesystem;

constexpr uint32_t kArgs = 0x80100000u;  // where the tests put their argument strings
constexpr uint32_t kHeapStart = 0x81000000u;

class ConfigExportsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::init_dedara_heap(rdram_, kHeapStart);
        manager_.register_mod_game_id("brawlmark");
        ManifestBuilder m;
        m.set("id", "mymod")
            .set("version", "3.4.5-dev")
            .set("dependencies", {"base:1.0.0"})
            .option({{"id", "level"}, {"name", "L"}, {"type", "Enum"}, {"options", {"a", "b", "c", "d"}}, {"default", "d"}})
            .option({{"id", "num"}, {"name", "N"}, {"type", "Number"}, {"precision", 1}})
            .option({{"id", "text"}, {"name", "T"}, {"type", "String"}})
            .option({{"id", "flag"}, {"name", "F"}, {"type", "Bool"}, {"default", true}});
        testkit::write_folder_package(data_.mods() / "MyPackage", {m.entry()});
        std::string detail;
        ASSERT_EQ(open_mod_at_path(manager_, data_.mods() / "MyPackage", detail, {}, true), ModOpenStatus::Good)
            << detail;
    }
    void TearDown() override {
        dedara::reset_saves_for_tests();
        dedara::reset_dedara_heap_for_tests();
        RdramTest::TearDown();
    }

    uint32_t put_string(const std::string& text, uint32_t vram = kArgs) {
        for (std::size_t i = 0; i <= text.size(); ++i)
            dedara::sb(rdram_, static_cast<int32_t>(vram + i), i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return vram;
    }
    std::string get_string(int64_t vram) {
        std::string s;
        for (int64_t a = vram; dedara::lbu(rdram_, a) != 0; ++a) s.push_back(static_cast<char>(dedara::lbu(rdram_, a)));
        return s;
    }
    void set_value(const std::string& id, const dedara::config::ConfigValue& v) {
        manager_.opened_mods[0].config.set_option_value(id, v);
    }
    DedaraContext call_with(const std::string& arg) {
        DedaraContext ctx{};
        ctx.a0 = static_cast<int32_t>(put_string(arg));
        return ctx;
    }
    dedara::ModHeapStats heap() { return dedara::mod_heap_stats(rdram_ + dedara::dedara_heap_offset()); }

    testkit::ModDataFolder data_;
    ModManager manager_{std::chrono::milliseconds(50)};
};

TEST_F(ConfigExportsTest, NumbersOfEachOptionType) {
    struct Case {
        const char* option;
        dedara::config::ConfigValue value;  // monostate: leave the default
        int64_t u32;
        double dbl;
    } cases[] = {
        {"level", {}, 3, 3.0},
        {"num", -2.7, -2, -2.7},
        {"num", 5e9, static_cast<int32_t>(0x80000000u), 5e9},
        {"num", -5e9, static_cast<int32_t>(0x80000000u), -5e9},
        {"num", 7.9, 7, 7.9},
        {"flag", {}, 1, 1.0},
        {"flag", false, 0, 0.0},
        {"text", std::string("12"), 0, 0.0},
        {"missing", {}, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        if (!std::holds_alternative<std::monostate>(c.value)) set_value(c.option, c.value);
        DedaraContext ctx = call_with(c.option);
        ctx.v0 = 0x1234;
        dedara_get_config_u32(manager_, rdram_, &ctx, 0);
        EXPECT_EQ(ctx.v0, c.u32);
        ctx = call_with(c.option);
        dedara_get_config_double(manager_, rdram_, &ctx, 0);
        EXPECT_EQ(ctx.fpr[0].d, c.dbl);
    }
    // An index past the opened mods gives the fallbacks.
    DedaraContext ctx = call_with("level");
    dedara_get_config_u32(manager_, rdram_, &ctx, 1);
    EXPECT_EQ(ctx.v0, 0);
}

TEST_F(ConfigExportsTest, StringsAreHeapBlocksRoundedToSixteen) {
    struct Case {
        std::string text;
        uint32_t request;   // (length rounded down to 16) + 16 bytes
        uint32_t fragment;  // that block with its header, as a power of two
    } cases[] = {{"", 16, 32},
                 {"fifteen chars..", 16, 32},
                 {std::string(16, 'x'), 32, 64},
                 {std::string(31, 'w'), 32, 64},
                 {std::string(40, 'y'), 48, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        dedara::init_dedara_heap(rdram_, kHeapStart);  // a fresh heap: its largest request is this one
        set_value("text", c.text);
        const uint32_t before = heap().allocated;
        DedaraContext ctx = call_with("text");
        dedara_get_config_string(manager_, rdram_, &ctx, 0);
        ASSERT_NE(ctx.v0, 0);
        EXPECT_LT(ctx.v0, 0);  // a KSEG0 address, sign-extended
        EXPECT_EQ(static_cast<uint32_t>(ctx.v0) % 16, 0u);
        EXPECT_EQ(get_string(ctx.v0), c.text);
        EXPECT_EQ(heap().allocated - before, c.fragment);
        EXPECT_EQ(heap().largest_request, c.request);

        DedaraContext free_ctx{};
        free_ctx.a0 = ctx.v0;
        dedara_free_config_string(rdram_, &free_ctx);
        EXPECT_EQ(heap().allocated, before);
    }

    // Not a text: 0, and freeing 0 does nothing.
    DedaraContext ctx = call_with("flag");
    dedara_get_config_string(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(ctx.v0, 0);
    const dedara::ModHeapStats before = heap();
    DedaraContext free_ctx{};
    dedara_free_config_string(rdram_, &free_ctx);
    free_ctx.a0 = static_cast<int32_t>(0xC0000000u);  // outside RDRAM
    dedara_free_config_string(rdram_, &free_ctx);
    EXPECT_EQ(heap().allocated, before.allocated);
    EXPECT_EQ(heap().bin_mask, before.bin_mask);
}

TEST_F(ConfigExportsTest, AFullHeapGivesZero) {
    dedara::init_dedara_heap(rdram_, 0x80000000u + dedara::kRdramWritableSize - 256);  // 96 bytes of room
    set_value("text", std::string(100, 'z'));
    DedaraContext ctx = call_with("text");
    dedara_get_config_string(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(ctx.v0, 0);

    // Without a heap nothing is allocated from the console's memory.
    dedara::reset_dedara_heap_for_tests();
    set_value("text", std::string("x"));
    ctx = call_with("text");
    dedara_get_config_string(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(ctx.v0, 0);
}

TEST_F(ConfigExportsTest, StringArgumentsEndInsideRdram) {
    EXPECT_EQ(read_mod_string(rdram_, static_cast<int32_t>(put_string("level"))), "level");
    // A text without its zero byte stops at 64 KiB ...
    const uint32_t at = 0x80200000u;
    for (uint32_t i = 0; i < kMaxModStringLength + 10; ++i) dedara::sb(rdram_, static_cast<int32_t>(at + i), 'a');
    EXPECT_EQ(read_mod_string(rdram_, static_cast<int32_t>(at)).size(), kMaxModStringLength);
    // ... and at the end of the writable RDRAM.
    const uint32_t end = 0x80000000u + dedara::kRdramWritableSize;
    for (uint32_t a = end - 8; a < end; ++a) dedara::sb(rdram_, static_cast<int32_t>(a), 'b');
    EXPECT_EQ(read_mod_string(rdram_, static_cast<int32_t>(end - 8)), "bbbbbbbb");
    // Outside it: empty.
    for (uint32_t vram : {end, 0xFFFFFFF0u, 0x00000010u, 0x7FFFFFFFu}) {
        EXPECT_EQ(read_mod_string(rdram_, static_cast<int32_t>(vram)), "") << std::hex << vram;
    }
}

TEST_F(ConfigExportsTest, ModVersionWritesOnlyAlignedWordsInsideRdram) {
    DedaraContext ctx{};
    ctx.a0 = static_cast<int32_t>(0x80300000u);
    ctx.a1 = static_cast<int32_t>(0x80300004u);
    ctx.a2 = static_cast<int32_t>(0x80300008u);
    dedara_get_mod_version(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(dedara::lw(rdram_, ctx.a0), 3);
    EXPECT_EQ(dedara::lw(rdram_, ctx.a1), 4);
    EXPECT_EQ(dedara::lw(rdram_, ctx.a2), 5);

    dedara::sw(rdram_, static_cast<int32_t>(0x80300010u), 0);
    dedara::sw(rdram_, static_cast<int32_t>(0x80300014u), 0);
    ctx.a0 = static_cast<int32_t>(0x80300012u);  // misaligned
    ctx.a1 = static_cast<int32_t>(0x80000000u + dedara::kRdramWritableSize);
    ctx.a2 = 0;
    dedara_get_mod_version(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(dedara::lw(rdram_, static_cast<int32_t>(0x80300010u)), 0);
    EXPECT_EQ(dedara::lw(rdram_, static_cast<int32_t>(0x80300014u)), 0);
}

TEST_F(ConfigExportsTest, ChangingTheSaveFile) {
    dedara::set_save_file("", "bmk.us");
    const fs::path original = dedara::get_save_file_path();
    for (const char* refused : {"", ".", "..", "a/b", "a\\b", "../escape"}) {
        DedaraContext ctx = call_with(refused);
        testing::internal::CaptureStderr();
        dedara_change_save_file(manager_, rdram_, &ctx, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dedara::get_save_file_path(), original) << refused;
        // One line, from the export itself: it names the mod that asked.
        EXPECT_EQ(err, "Mod mymod may not change the save file to \"" + std::string(refused) +
                           "\": not a plain file name\n");
    }
    DedaraContext ctx = call_with("profile2");
    dedara_change_save_file(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(dedara::get_save_file_path(), data_.path() / "saves" / "mymod" / "profile2.bin");
    EXPECT_TRUE(fs::is_directory(data_.path() / "saves" / "mymod"));
}

TEST_F(ConfigExportsTest, PathsAndDependencies) {
    dedara::set_save_file("", "bmk.us");
    DedaraContext ctx{};
    dedara_get_save_file_path(rdram_, &ctx);
    EXPECT_EQ(get_string(ctx.v0), (data_.path() / "saves" / "bmk.us.bin").string());
    dedara_get_mod_folder_path(rdram_, &ctx);
    EXPECT_EQ(get_string(ctx.v0), data_.mods().string());
    dedara_get_mod_file_path(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(get_string(ctx.v0), (data_.mods() / "MyPackage").string());
    dedara_get_mod_file_path(manager_, rdram_, &ctx, 7);  // no such mod
    EXPECT_EQ(ctx.v0, 0);

    manager_.loaded_index_by_id["base"] = 0;  // the mod itself stands in, version 3.4.5
    const std::pair<const char*, int64_t> deps[] = {{"unlisted", 1}, {"base", 0}};
    for (const auto& [id, status] : deps) {
        ctx = call_with(id);
        dedara_is_dependency_met(manager_, rdram_, &ctx, 0);
        EXPECT_EQ(ctx.v0, status) << id;
    }
    manager_.loaded_index_by_id.clear();
    ctx = call_with("base");
    dedara_is_dependency_met(manager_, rdram_, &ctx, 0);
    EXPECT_EQ(ctx.v0, 2);
}

TEST_F(ConfigExportsTest, TheTenFunctionsAreRegisteredByName) {
    register_config_exports();
    for (const char* name : {"dedara_free_config_string", "dedara_get_save_file_path", "dedara_get_mod_folder_path"}) {
        EXPECT_NE(dedara::find_base_export(name), nullptr) << name;
        EXPECT_EQ(dedara::find_mod_export(name), nullptr) << name;
    }
    for (const char* name : {"dedara_get_config_u32", "dedara_get_config_double", "dedara_get_config_string",
                             "dedara_get_mod_version", "dedara_change_save_file", "dedara_get_mod_file_path",
                             "dedara_is_dependency_met"}) {
        EXPECT_NE(dedara::find_mod_export(name), nullptr) << name;
    }
}

}  // namespace
