// Loading every enabled mod for a game, end to end: zip packages built here are scanned,
// placed from 0x81000000, translated and linked into a small game whose routines are
// written with the call kit and whose MIPS form lies in the ROM image, so hooked routines
// are translated again. Then each stage's failure, which must leave the game's functions as
// they were and let a later load succeed; and the dependency check.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dedara/calls.h"
#include "dedara/kit.h"
#include "dedara/mods/config_exports.h"
#include "dedara/mods/events.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/load.h"
#include "dedara/mods/manager.h"
#include "dedara/mods/symbols.h"
#include "dedara/rom.h"
#include "dedara/version.h"
#include "testkit/mips_assembler.h"
#include "testkit/mod_package.h"
#include "testkit/mod_symbols.h"
#include "testkit/rdram_fixture.h"

namespace {

// The game: game_double (0x80000400) and game_sum (0x80000410), and routines that call them
// directly.
void game_double(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 + ctx->a0); }
void game_sum(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 + ctx->a1); }
void call_double(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000420, 0x80000428);
    DEDARA_CALL(0x80000428, 0x80000400, game_double);
}
void call_sum(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000430, 0x80000438);
    DEDARA_CALL(0x80000438, 0x80000410, game_sum);
}

using namespace dedara;
using namespace dedara::mods;
using testkit::ManifestBuilder;
using testkit::MipsAssembler;
using testkit::ModSymsWriter;
namespace m = testkit::mips;
namespace fs = std::filesystem;

constexpr uint32_t kModVram = 0x80400000;
constexpr uint32_t kLog = 0x80200000;     // where hooks and callbacks leave their digits
constexpr uint32_t kOption = 0x80100000;  // the option id a mod reads
constexpr int32_t kLoadAddress = static_cast<int32_t>(0x81000000u);
constexpr uint32_t kJal = 3u << 26;

// The ROM image: the game's code at 0x1000, as MIPS.
std::vector<uint8_t> game_rom() {
    MipsAssembler a(0x80000400);
    a.addu(m::v0, m::a0, m::a0).jr(m::ra).nop().nop();
    a.addu(m::v0, m::a0, m::a1).jr(m::ra).nop().nop();
    std::vector<uint8_t> rom(0x1100, 0);
    const std::vector<uint8_t> code = a.bytes();
    std::copy(code.begin(), code.end(), rom.begin() + 0x1000);
    return rom;
}

// One code section of a mod at kModVram: the assembled functions with their relocations.
struct ModCode {
    MipsAssembler a{kModVram};
    std::vector<std::pair<uint32_t, uint32_t>> funcs;  // offset, size
    std::vector<ModSymsWriter::Reloc> relocs;
    uint32_t start = 0;

    uint32_t offset() const { return a.here() - kModVram; }
    void begin() { start = offset(); }
    std::size_t end() {
        funcs.push_back({start, offset() - start});
        return funcs.size() - 1;
    }
    // Appends a digit to the log word.
    void log(int16_t digit) {
        a.lui(m::t1, 0x8020).lw(m::t0, 0, m::t1).sll(m::t0, m::t0, 4).addiu(m::t0, m::t0, digit).sw(m::t0, 0, m::t1);
    }
    void enter() { a.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp); }
    void leave() { a.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop(); }
    void call(uint32_t target, uint32_t value) {
        relocs.push_back({offset(), 4, value, target});
        a.word(kJal).nop();
    }
    // The package's symbol file with this code as its one section; `more` adds the rest.
    std::vector<uint8_t> syms(ModSymsWriter& w) const {
        ModSymsWriter::Section& s = w.section(0, kModVram, static_cast<uint32_t>(a.bytes().size()));
        s.funcs = funcs;
        s.relocs = relocs;
        return w.bytes();
    }
};

std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

void write_code_mod(const fs::path& path, const ManifestBuilder& manifest, const ModCode& code, ModSymsWriter& w) {
    const std::vector<uint8_t> syms = code.syms(w);
    testkit::write_zip_package(path, {manifest.entry(), {"mod_syms.bin", text(syms)}, {"mod_binary.bin", text(code.a.bytes())}});
}

// base_lib 1.2.10: exports lib_value, which returns 0x3E.
void write_base_lib(const fs::path& mods) {
    ModCode c;
    c.begin();
    c.a.addiu(m::v0, m::zero, 0x3E).jr(m::ra).nop();
    c.end();
    ModSymsWriter w;
    w.export_func(0, "lib_value");
    write_code_mod(mods / "a_base_lib.dmod",
                   ManifestBuilder().set("id", "base_lib").set("display_name", "Base Lib").set("version", "1.2.10"), c,
                   w);
}

// alpha: replaces game_double with a0 * 3; hooks game_sum at entry (digit 1, then fires its
// event alpha_ready) and at return (digit 3); its function 3 returns lib_value() plus its
// option "level" read through the runtime.
void write_alpha(const fs::path& mods) {
    ModCode c;
    c.begin();
    c.a.addu(m::v0, m::a0, m::a0).addu(m::v0, m::v0, m::a0).jr(m::ra).nop();
    c.end();
    c.begin();
    c.enter();
    c.log(1);
    c.call(ModSymsWriter::kTargetDependencyEvent, 0);
    c.leave();
    c.end();
    c.begin();
    c.log(3);
    c.a.jr(m::ra).nop();
    c.end();
    c.begin();
    c.enter();
    c.call(ModSymsWriter::kTargetImport, 0);
    c.a.sw(m::v0, 0x10, m::sp).lui(m::a0, 0x8010);
    c.call(ModSymsWriter::kTargetImport, 1);
    c.a.lw(m::t0, 0x10, m::sp).addu(m::v0, m::v0, m::t0);
    c.leave();
    c.end();
    ModSymsWriter w;
    w.dependency("*").dependency("base_lib");
    w.import("lib_value", 1).import("dedara_get_config_u32", 0);
    w.event("alpha_ready");
    w.replacement(0, 0x1000, 0x80000400);
    w.hook(1, 0x1000, 0x80000410, 0).hook(2, 0x1000, 0x80000410, 1);
    write_code_mod(mods / "b_alpha.dmod",
                   ManifestBuilder()
                       .set("id", "alpha")
                       .set("display_name", "Alpha")
                       .set("dependencies", {"base_lib:1.2.3"})
                       .option({{"id", "level"}, {"name", "Level"}, {"type", "Number"}, {"default", 7}}),
                   c, w);
}

// beta: hooks game_sum at entry (digit 2) and at return (digit 4), listens to alpha's event
// (digit 5), and hooks game_double, which alpha replaces, at entry (digit 6).
void write_beta(const fs::path& mods) {
    ModCode c;
    for (int16_t digit : {2, 4, 5, 6}) {
        c.begin();
        c.log(digit);
        c.a.jr(m::ra).nop();
        c.end();
    }
    ModSymsWriter w;
    w.dependency("alpha");
    w.dependency_event("alpha_ready", 0);
    w.callback(0, 2);
    w.hook(0, 0x1000, 0x80000410, 0).hook(1, 0x1000, 0x80000410, 1).hook(3, 0x1000, 0x80000400, 0);
    write_code_mod(mods / "c_beta.dmod",
                   ManifestBuilder().set("id", "beta").set("display_name", "Beta").set("dependencies", {"alpha"}), c,
                   w);
}

class LoadAllModsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        register_code_sections(SectionTableData{sections_, 1, 1}, OverlaySectionTable{by_overlay_, 1});
        reset_code_sections();
        overlay_load(0x1000, 0x80000400, 0x20);
        set_rom(game_rom());
        set_project_version({1, 0, 0, ""});
        register_config_exports();
        manager_.set_mods_json_path(data_.path() / "mods.json");
        manager_.set_mod_config_folder(data_.mod_config());
        game_index_ = static_cast<int32_t>(manager_.register_mod_game_id("brawlmark").first);
        game_.mod_game_id = "brawlmark";
        game_.display_name = "Brawlmark";
        write_base_lib(data_.mods());
        write_alpha(data_.mods());
        write_beta(data_.mods());
        for (std::size_t i = 0; i < 6; ++i) dedara::sb(rdram_, static_cast<int32_t>(kOption + i), "level"[i]);
        ctx_ = DedaraContext{};
        init_context(&ctx_);
        ctx_.sp = static_cast<int32_t>(0x80300000u);
    }
    void TearDown() override {
        unload_all_mods(manager_);
        manager_.close_all_mods();
        manager_.enabled_mod_ids.clear();
        set_rom({});
        RdramTest::TearDown();
    }

    // Scans the mods folder and enables every mod in it, in the order base_lib, alpha, beta
    // (then any other).
    void scan() {
        ASSERT_TRUE(write_mods_json(data_.path() / "mods.json", "", {}, {"base_lib", "alpha", "beta"}));
        testing::internal::CaptureStdout();
        const std::vector<ModScanError> errors = manager_.scan_mods_folder(data_.mods());
        manager_.apply_stored_mod_config();
        testing::internal::GetCapturedStdout();
        for (const ModScanError& e : errors) ADD_FAILURE() << e.path << ": " << e.detail;
        for (const ModEntry& mod : manager_.opened_mods) manager_.enabled_mod_ids.insert(mod.manifest.mod_id);
    }
    std::vector<ModLoadErrorDetails> load(const GameRecord& game) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::vector<ModLoadErrorDetails> errors = load_all_mods(manager_, game, "", rdram_, kLoadAddress, used_);
        stdout_ = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return errors;
    }
    std::vector<ModLoadErrorDetails> load() { return load(game_); }

    uint32_t log_word() const {
        uint32_t w;
        std::memcpy(&w, rdram_ + (kLog - 0x80000000u), 4);
        return w;
    }
    int64_t run(Func* f, int64_t a0, int64_t a1 = 0) {
        ctx_.a0 = a0;
        ctx_.a1 = a1;
        f(rdram_, &ctx_);
        return ctx_.v0;
    }
    // The game as it is with no mod loaded.
    void expect_game_untouched() {
        EXPECT_EQ(get_function(0x80000400), &game_double);
        EXPECT_EQ(get_function(0x80000410), &game_sum);
        EXPECT_EQ(find_call_override(0x80000400), nullptr);
        EXPECT_EQ(find_call_override(0x80000410), nullptr);
        EXPECT_TRUE(manager_.patched_functions.empty());
        EXPECT_FALSE(mod_code_loaded());
        EXPECT_EQ(run(call_double, 5), 10);
        EXPECT_EQ(run(call_sum, 5, 6), 11);
    }

    FuncEntry funcs_[2] = {{game_double, 0x0, 0x10}, {game_sum, 0x10, 0x10}};
    SectionTableEntry sections_[1] = {{0x1000, 0x80000400, 0x20, funcs_, 2, nullptr, 0, 0}};
    int32_t by_overlay_[1] = {-1};
    testkit::ModDataFolder data_;
    // The program's manager: the configuration functions for mods read it.
    ModManager& manager_ = mod_manager();
    int32_t game_index_ = -1;
    GameRecord game_;
    DedaraContext ctx_{};
    uint32_t used_ = 0;
    std::string stdout_;
};

TEST_F(LoadAllModsTest, ModsReplaceHookListenAndImport) {
    scan();
    ASSERT_EQ(manager_.opened_mods.size(), 3u);
    ASSERT_TRUE(load().empty());
    EXPECT_NE(stdout_.find("Loading mod alpha\n"), std::string::npos);
    EXPECT_TRUE(mod_code_loaded());
    EXPECT_EQ(manager_.running_game_index, game_index_);
    EXPECT_GT(used_, 0u);
    // The first code mod starts at the load address, each next one where the last ended.
    ASSERT_EQ(manager_.code_mods.size(), 3u);
    uint32_t next = 0x81000000u;
    for (std::size_t i : manager_.code_mods) {
        const ModEntry& mod = manager_.opened_mods[i];
        ASSERT_EQ(mod.section_load_addresses.size(), 1u);
        EXPECT_EQ(mod.section_load_addresses[0], next) << mod.manifest.mod_id;
        next = mod.section_load_addresses[0] + static_cast<uint32_t>(mod.recompiler_context->sections[0].size);
        next = ((next + 15) & ~15u) + kModSectionGap;
    }
    EXPECT_EQ(used_, next - 0x81000000u);
    const ModEntry& alpha = manager_.opened_mods[manager_.opened_index_by_id.at("alpha")];

    // The replaced routine, called directly and through the lookup; the replacement itself
    // calls the hook on it (the routine is not translated again).
    EXPECT_EQ(run(call_double, 5), 15);
    EXPECT_EQ(run(get_function(0x80000400), 4), 12);
    EXPECT_EQ(log_word(), 0x66u);
    EXPECT_EQ(manager_.patched_functions.at(&game_double).mod_id, "alpha");
    EXPECT_EQ(manager_.patched_functions.at(&game_sum).mod_id, "");
    std::memset(rdram_ + (kLog - 0x80000000u), 0, 4);
    // The hooked routine: entry hooks in mod order (alpha's event runs beta's callback
    // first), return hooks in reverse, and the routine's own result.
    EXPECT_EQ(run(call_sum, 5, 6), 11);
    EXPECT_EQ(log_word(), 0x15243u);
    EXPECT_EQ(run(get_function(0x80000410), 1, 2), 3);
    EXPECT_EQ(log_word(), 0x1524315243u & 0xFFFFFFFFu);
    // Imports from a dependency and of a configuration function.
    const uint32_t reader = alpha.recompiler_context->functions.at(3).vram - kModVram + alpha.section_load_addresses[0];
    EXPECT_EQ(run(get_function(reader), 0), 0x3E + 7);

    // A second load while loaded changes nothing.
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(stdout_, "Mods already loaded!\n");
    EXPECT_EQ(run(call_double, 5), 15);

    ASSERT_FALSE(manager_.loaded_index_by_id.empty());
    ASSERT_GT(manager_.hook_slot_indices.size(), 0u);
    ASSERT_FALSE(manager_.handled_hook_slots.empty());
    ASSERT_GT(event_count(), 0u);
    ASSERT_GT(hook_slot_count(), 0u);
    unload_all_mods(manager_);
    expect_game_untouched();
    // Everything the load built is gone with the code it pointed into.
    EXPECT_TRUE(manager_.mod_function_entries.empty());
    EXPECT_TRUE(manager_.loaded_index_by_id.empty());
    EXPECT_EQ(manager_.hook_slot_indices.size(), 0u);
    EXPECT_TRUE(manager_.hook_slot_indices.index_by_key.empty());
    EXPECT_TRUE(manager_.handled_hook_slots.empty());
    EXPECT_TRUE(manager_.trampolines.empty());
    EXPECT_EQ(event_count(), 0u);
    EXPECT_EQ(hook_slot_count(), 0u);
    EXPECT_EQ(manager_.event_count, get_num_base_events());
    EXPECT_EQ(manager_.running_game_index, -1);
    EXPECT_EQ(manager_.regenerated_code[0], nullptr);
    EXPECT_EQ(manager_.regenerated_code[1], nullptr);
    for (const ModEntry& mod : manager_.opened_mods) {
        EXPECT_EQ(mod.code_handle, nullptr) << mod.manifest.mod_id;
        EXPECT_TRUE(mod.native_exports_by_name.empty()) << mod.manifest.mod_id;
        EXPECT_TRUE(mod.native_libraries.empty()) << mod.manifest.mod_id;
    }
}

TEST_F(LoadAllModsTest, EachStageFailureLeavesTheGameAsItWas) {
    const fs::path mods = data_.mods();
    ModCode nothing;
    nothing.begin();
    nothing.a.jr(m::ra).nop();
    nothing.end();
    struct Case {
        const char* what;
        void (*write)(const fs::path& mods);
        std::vector<std::string> extra;  // packages to remove afterwards
        std::string mod_id;
        ModLoadStatus status;
        std::string param;
        bool other_game = false;
    } cases[] = {
        {"invalid game", nullptr, {}, "other_game", ModLoadStatus::InvalidGame, "", true},
        {"newer version",
         [](const fs::path& p) {
             testkit::write_zip_package(p / "d_future.dmod",
                                        {ManifestBuilder().set("id", "future").set("minimum_dedara_version", "99.0.0").entry()});
         },
         {"d_future.dmod"}, "future", ModLoadStatus::MinimumDedaraVersionNotMet, "99.0.0"},
        {"missing dependency",
         [](const fs::path& p) {
             testkit::write_zip_package(p / "d_needy.dmod",
                                        {ManifestBuilder().set("id", "needy").set("dependencies", {"ghost"}).entry()});
         },
         {"d_needy.dmod"}, "needy", ModLoadStatus::MissingDependency, "ghost"},
        {"wrong dependency version",
         [](const fs::path& p) {
             testkit::write_zip_package(
                 p / "d_picky.dmod", {ManifestBuilder().set("id", "picky").set("dependencies", {"base_lib:1.3.0"}).entry()});
         },
         {"d_picky.dmod"}, "picky", ModLoadStatus::WrongDependencyVersion,
         "requires mod \"base_lib\" 1.3.0, got 1.2.10"},
        {"ROM patch conflict",
         [](const fs::path& p) {
             testkit::write_zip_package(p / "d_patch_a.dmod",
                                        {ManifestBuilder().set("id", "patch_a").set("display_name", "Patch A").entry(),
                                         {"patch.bps", "BPS1"}});
             testkit::write_zip_package(p / "e_patch_b.dmod",
                                        {ManifestBuilder().set("id", "patch_b").entry(), {"patch.bps", "BPS1"}});
         },
         {"d_patch_a.dmod", "e_patch_b.dmod"}, "patch_b", ModLoadStatus::RomPatchConflict, "conflicts with Patch A"},
        {"bad ROM patch",
         [](const fs::path& p) {
             testkit::write_zip_package(p / "d_patch_a.dmod",
                                        {ManifestBuilder().set("id", "patch_a").entry(), {"patch.bps", "BPS1 broken"}});
         },
         {"d_patch_a.dmod"}, "patch_a", ModLoadStatus::FailedToLoadPatch, ""},
        // Linked after alpha, whose replacement is then in place.
        {"code failure",
         [](const fs::path& p) {
             ModCode c;
             c.begin();
             c.a.jr(m::ra).nop();
             c.end();
             ModSymsWriter w;
             w.replacement(0, 0x1000, 0x80000480);
             write_code_mod(p / "z_broken.dmod", ManifestBuilder().set("id", "broken"), c, w);
         },
         {"z_broken.dmod"}, "broken", ModLoadStatus::FailedToLoadCode,
         code_mod_status_text(CodeModStatus::InvalidFunctionReplacement) + ":section: 0x1000 func: 0x80000480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.write) c.write(mods);
        scan();
        GameRecord game = game_;
        if (c.other_game) game.mod_game_id = "other_game";
        const std::vector<ModLoadErrorDetails> errors = load(game);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_id, c.mod_id);
        EXPECT_EQ(errors[0].status, c.status);
        EXPECT_EQ(errors[0].error_param, c.param);
        expect_game_untouched();
        EXPECT_EQ(manager_.running_game_index, -1);

        // Without the failing mod the next load succeeds.
        for (const std::string& name : c.extra) fs::remove(mods / name);
        scan();
        ASSERT_TRUE(load().empty());
        EXPECT_EQ(run(call_double, 5), 15);
        unload_all_mods(manager_);
    }
}

// A patch that writes `bytes` at `at` and keeps the rest of the image.
std::vector<uint8_t> rom_patch(const std::vector<uint8_t>& source, std::size_t at, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> target = source;
    std::copy(bytes.begin(), bytes.end(), target.begin() + static_cast<std::ptrdiff_t>(at));
    std::vector<uint8_t> p = {'B', 'P', 'S', '1'};
    auto number = [&p](uint64_t v) {
        for (;;) {
            const uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                p.push_back(0x80 | x);
                return;
            }
            p.push_back(x);
            --v;
        }
    };
    number(source.size());
    number(target.size());
    number(0);
    number((at - 1) << 2 | 0);  // source read
    number((bytes.size() - 1) << 2 | 1);  // target read
    p.insert(p.end(), bytes.begin(), bytes.end());
    number(((source.size() - at - bytes.size()) - 1) << 2 | 0);  // source read
    auto put_crc = [&p](const std::vector<uint8_t>& data) {
        const auto c = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(c >> (8 * i)));
    };
    put_crc(source);
    put_crc(target);
    put_crc(p);
    return p;
}

TEST_F(LoadAllModsTest, RomPatchReplacesTheImageWhileHooksReadTheCodeAsItWas) {
    // The patch turns game_sum's first instruction into a0 + a0.
    MipsAssembler twice(0x80000410);
    twice.addu(m::v0, m::a0, m::a0);
    const std::vector<uint8_t> source = game_rom();
    const std::vector<uint8_t> patch = rom_patch(source, 0x1010, twice.bytes());
    testkit::write_zip_package(data_.mods() / "d_patch.dmod",
                               {ManifestBuilder().set("id", "patch").entry(), {"patch.bps", text(patch)}});
    scan();
    ASSERT_TRUE(load().empty());
    const std::span<const uint8_t> rom = get_rom();
    ASSERT_EQ(rom.size(), source.size());
    EXPECT_TRUE(std::equal(rom.begin() + 0x1010, rom.begin() + 0x1014, twice.bytes().begin()));
    // game_sum, hooked by alpha and beta, was translated again from the image taken before
    // the patch.
    EXPECT_EQ(run(call_sum, 2, 3), 5);
    EXPECT_EQ(log_word(), 0x15243u);
}

TEST_F(LoadAllModsTest, NoModForTheGame) {
    fs::remove_all(data_.mods());
    fs::create_directories(data_.mods());
    scan();
    ASSERT_TRUE(load().empty());
    EXPECT_EQ(used_, 0u);
    EXPECT_EQ(manager_.event_count, get_num_base_events());
    EXPECT_EQ(manager_.running_game_index, game_index_);
    EXPECT_FALSE(mod_code_loaded());
}

TEST_F(LoadAllModsTest, CustomGameModeLoadsOnlyWhenSelected) {
    fs::remove_all(data_.mods());
    fs::create_directories(data_.mods());
    write_base_lib(data_.mods());
    testkit::write_zip_package(data_.mods() / "b_mode.dmod",
                               {ManifestBuilder().set("id", "mode").set("custom_gamemode", true).entry()});
    scan();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_all_mods(manager_, game_, "", rdram_, kLoadAddress, used_).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading mod base_lib\n");
    // base_lib brings code but replaces no game function: a second load while it is loaded
    // changes nothing either.
    ASSERT_TRUE(manager_.patched_functions.empty());
    ASSERT_TRUE(mod_code_loaded());
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(stdout_, "Mods already loaded!\n");
    unload_all_mods(manager_);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(load_all_mods(manager_, game_, "mode", rdram_, kLoadAddress, used_).empty());
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("Loading mod base_lib\n"), std::string::npos);
    EXPECT_NE(lines.find("Loading mod mode\n"), std::string::npos);
}

// A ROM patch that fails leaves no mod counted as loaded: a later load that no longer
// activates a mod does not find it there as a dependency.
TEST_F(LoadAllModsTest, AFailedRomPatchLeavesNoModCountedAsLoaded) {
    testkit::write_zip_package(data_.mods() / "d_patch.dmod",
                               {ManifestBuilder().set("id", "patch").entry(), {"patch.bps", "BPS1 broken"}});
    testkit::write_zip_package(data_.mods() / "e_mode.dmod",
                               {ManifestBuilder().set("id", "mode").set("custom_gamemode", true).entry()});
    testkit::write_zip_package(data_.mods() / "f_needs_mode.dmod",
                               {ManifestBuilder().set("id", "needs_mode").set("dependencies", {"mode"}).entry()});
    scan();
    testing::internal::CaptureStdout();
    const std::vector<ModLoadErrorDetails> failed = load_all_mods(manager_, game_, "mode", rdram_, kLoadAddress, used_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].mod_id, "patch");
    EXPECT_EQ(failed[0].status, ModLoadStatus::FailedToLoadPatch);
    EXPECT_TRUE(manager_.loaded_index_by_id.empty());
    EXPECT_EQ(manager_.running_game_index, -1);
    expect_game_untouched();

    // Without the patch and outside its game mode, "mode" is not active: its dependent fails.
    manager_.enabled_mod_ids.erase("patch");
    const std::vector<ModLoadErrorDetails> errors = load();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_id, "needs_mode");
    EXPECT_EQ(errors[0].status, ModLoadStatus::MissingDependency);
    EXPECT_EQ(errors[0].error_param, "mode");
    expect_game_untouched();
}

// A mod enabled only because an enabled mod needs it loads with it.
TEST_F(LoadAllModsTest, AModEnabledByItsDependentLoadsToo) {
    scan();
    manager_.enabled_mod_ids.clear();
    manager_.set_mod_enabled("alpha", true, false);
    ASSERT_FALSE(manager_.enabled_mod_ids_copy().contains("base_lib"));
    ASSERT_TRUE(manager_.auto_enabled_mod_ids_copy().contains("base_lib"));
    EXPECT_TRUE(load().empty());
    EXPECT_NE(stdout_.find("Loading mod base_lib\n"), std::string::npos) << stdout_;
    EXPECT_NE(stdout_.find("Loading mod alpha\n"), std::string::npos) << stdout_;
    EXPECT_EQ(stdout_.find("Loading mod beta\n"), std::string::npos) << stdout_;
}

TEST_F(LoadAllModsTest, DependencyVersionsCompareAsNumbers) {
    scan();
    ModEntry probe = std::move(manager_.opened_mods[manager_.opened_index_by_id.at("alpha")]);
    manager_.loaded_index_by_id = {{"base_lib", manager_.opened_index_by_id.at("base_lib")}};
    std::vector<std::pair<ModLoadStatus, std::string>> out;
    struct Case {
        Version required;
        bool optional;
        std::vector<std::pair<ModLoadStatus, std::string>> expected;
    } cases[] = {
        {{1, 2, 3, ""}, false, {}},
        {{1, 2, 10, "-beta"}, false, {}},
        {{1, 3, 0, ""}, false, {{ModLoadStatus::WrongDependencyVersion, "requires mod \"base_lib\" 1.3.0, got 1.2.10"}}},
        {{2, 0, 0, ""}, true, {}},
    };
    ModEntry& base_lib = manager_.opened_mods[manager_.opened_index_by_id.at("base_lib")];
    for (const Case& c : cases) {
        probe.manifest.dependencies = {{"base_lib", c.required, c.optional}, {"absent_optional", {}, true}};
        probe.runtime_toggleable = true;
        base_lib.runtime_toggleable = true;
        check_mod_dependencies(manager_, probe, out);
        EXPECT_EQ(out, c.expected) << version_to_string(c.required);
        EXPECT_FALSE(probe.runtime_toggleable);
        // A mod something requires stays loaded while it runs; an optional need leaves it free.
        EXPECT_EQ(base_lib.runtime_toggleable, c.optional) << version_to_string(c.required);
    }
    probe.manifest.dependencies = {{"ghost", {}, false}};
    check_mod_dependencies(manager_, probe, out);
    EXPECT_EQ(out, (std::vector<std::pair<ModLoadStatus, std::string>>{{ModLoadStatus::MissingDependency, "ghost"}}));
    // A loaded entry that points past the opened mods is no mod.
    manager_.loaded_index_by_id = {{"base_lib", manager_.opened_mods.size()}};
    probe.manifest.dependencies = {{"base_lib", {}, false}};
    check_mod_dependencies(manager_, probe, out);
    EXPECT_EQ(out,
              (std::vector<std::pair<ModLoadStatus, std::string>>{{ModLoadStatus::MissingDependency, "base_lib"}}));
}

}  // namespace
