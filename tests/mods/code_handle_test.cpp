// A mod's native libraries and its code handles: libraries beside the package with their
// API version and exports (and names that would reach outside the mods folder), mod code
// translated ahead of time in a library with its eleven variables, mod code translated at
// load time, reference symbols and the two name lookups of a mod.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dedara/mods/code_handle.h"
#include "dedara/mods/entry.h"
#include "dedara/mods/events.h"
#include "dedara/mods/symbols.h"
#include "mod_code_fixture.h"
#include "testkit/byte_mutator.h"
#include "testkit/mips_assembler.h"
#include "testkit/mod_symbols.h"
#include "testkit/rdram_fixture.h"
#include "testkit/temp_dir.h"

namespace {

using namespace dedara;
using namespace dedara::mods;
using testkit::MipsAssembler;
using testkit::MipsModule;
namespace m = testkit::mips;

ModEntry make_entry(const std::filesystem::path& package, const std::string& id = "test_mod") {
    ModManifest manifest;
    manifest.mod_id = id;
    manifest.display_name = id;
    manifest.mod_root_path = package;
    static const std::vector<ModContentType> kNoContent;
    return ModEntry(kNoContent, std::move(manifest), config::Config::Config_for_mod(), {}, {}, {});
}

// --- native libraries ---------------------------------------------------------------------

class NativeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mods_ = dir_.path() / "mods";
        std::filesystem::create_directories(mods_);
        for (const char* name : {"native_v1", "native_v2", "native_noversion", "native_other"})
            modtest::copy_library(name, mods_ / (std::string(name) + ".so"));
    }
    testkit::TempDir dir_;
    std::filesystem::path mods_;
};

TEST_F(NativeLibraryTest, LoadsTheLibraryBesideThePackageWithItsExports) {
    // A zip package and a folder package both find their libraries in the mods folder.
    for (const char* package : {"extra_mod.dmod", "extra_mod"}) {
        ModEntry mod = make_entry(mods_ / package);
        std::string param;
        ASSERT_EQ(load_native_library(mod, {"native_v1", {"native_add", "native_mark"}}, param), CodeModStatus::Good)
            << package;
        ASSERT_EQ(mod.native_libraries.size(), 1u);
        EXPECT_EQ(mod.native_libraries[0].api_version(), 1);
        ASSERT_EQ(mod.native_exports_by_name.size(), 2u);
        DedaraContext ctx{};
        ctx.a0 = 40;
        ctx.a1 = 2;
        mod.native_exports_by_name.at("native_add")(nullptr, &ctx);
        EXPECT_EQ(ctx.v0, 42);
        mod.native_exports_by_name.at("native_mark")(nullptr, &ctx);
        EXPECT_EQ(ctx.v0, 0x15EC0);
    }
}

TEST_F(NativeLibraryTest, FailuresGiveTheirStatusAndParameter) {
    struct Case {
        ModNativeLibrary library;
        CodeModStatus status;
        std::string param;
    } cases[] = {
        {{"native_noversion", {"native_add"}}, CodeModStatus::NoSpecifiedApiVersion, "native_noversion.so"},
        {{"native_v2", {"native_add"}}, CodeModStatus::WrongApiVersion, "native_v2.so:2"},
        {{"native_v1", {"native_add", "draw"}}, CodeModStatus::FailedToFindNativeExport, "native_v1:draw"},
        {{"missing", {"native_add"}}, CodeModStatus::FailedToLoadNativeLibrary, "missing.so"},
        // Names that would leave the mods folder or name no file of it.
        {{"", {}}, CodeModStatus::FailedToLoadNativeLibrary, ".so"},
        {{".", {}}, CodeModStatus::FailedToLoadNativeLibrary, "..so"},
        {{"..", {}}, CodeModStatus::FailedToLoadNativeLibrary, "...so"},
        {{"../mods/native_v1", {}}, CodeModStatus::FailedToLoadNativeLibrary, "../mods/native_v1.so"},
        {{"sub/native_v1", {}}, CodeModStatus::FailedToLoadNativeLibrary, "sub/native_v1.so"},
        {{"..\\native_v1", {}}, CodeModStatus::FailedToLoadNativeLibrary, "..\\native_v1.so"},
    };
    // Libraries the names "", "." and ".." would reach if they were taken as plain names.
    for (const char* file : {".so", "..so", "...so"}) modtest::copy_library("native_v1", mods_ / file);
    for (const Case& c : cases) {
        ModEntry mod = make_entry(mods_ / "extra_mod.dmod");
        std::string param;
        EXPECT_EQ(load_native_library(mod, c.library, param), c.status) << c.library.name;
        EXPECT_EQ(param, c.param) << c.library.name;
        // The library joins the mod's list whether or not it loaded.
        ASSERT_EQ(mod.native_libraries.size(), 1u) << c.library.name;
        EXPECT_EQ(mod.native_libraries[0].loaded(), c.status != CodeModStatus::FailedToLoadNativeLibrary);
    }
}

TEST_F(NativeLibraryTest, SecondLibraryWithTheSameExportIsRefused) {
    ModEntry mod = make_entry(mods_ / "extra_mod.dmod");
    std::string param;
    ASSERT_EQ(load_native_library(mod, {"native_v1", {"native_add"}}, param), CodeModStatus::Good);
    EXPECT_EQ(load_native_library(mod, {"native_other", {"native_other_mark", "native_add"}}, param),
              CodeModStatus::DuplicateExport);
    EXPECT_EQ(param, "native_add");
    // Exports entered before the failure stay.
    EXPECT_TRUE(mod.native_exports_by_name.contains("native_other_mark"));
    EXPECT_EQ(mod.native_libraries.size(), 2u);
}

TEST_F(NativeLibraryTest, LinkThatLeavesTheFolderIsRefused) {
    const std::filesystem::path outside = dir_.path() / "outside";
    std::filesystem::create_directories(outside);
    modtest::copy_library("native_v1", outside / "elsewhere.so");
    std::filesystem::create_symlink(outside / "elsewhere.so", mods_ / "escape.so");
    // A link that stays inside the folder is followed.
    std::filesystem::create_symlink(mods_ / "native_v1.so", mods_ / "alias.so");

    ModEntry mod = make_entry(mods_ / "extra_mod.dmod");
    std::string param;
    EXPECT_EQ(load_native_library(mod, {"escape", {"native_add"}}, param), CodeModStatus::FailedToLoadNativeLibrary);
    EXPECT_EQ(param, "escape.so");
    EXPECT_EQ(load_native_library(mod, {"alias", {"native_add"}}, param), CodeModStatus::Good);
}

TEST_F(NativeLibraryTest, OpenReadsTheApiVersion) {
    EXPECT_EQ(open_native_library(mods_ / "native_v2.so").api_version(), 2);
    EXPECT_EQ(open_native_library(mods_ / "native_noversion.so").api_version(), -1);
    EXPECT_FALSE(open_native_library(mods_ / "absent.so").loaded());
    // A file that is not a library.
    std::filesystem::copy_file(mods_ / "native_v1.so", mods_ / "cut.so");
    std::filesystem::resize_file(mods_ / "cut.so", 100);
    EXPECT_FALSE(open_native_library(mods_ / "cut.so").loaded());
}

// --- mod code in a native library ------------------------------------------------------------

// The context of the offline fixture: four functions, the first three exported by name.
DedarailerContext offline_context(const std::vector<std::string>& names = {"offline_first", "offline_second",
                                                                            "offline_third", ""}) {
    DedarailerContext c;
    c.sections.push_back(ContextSection{});
    c.sections[0].ram_addr = 0x80400000;
    c.sections.push_back(ContextSection{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        ContextFunction f;
        f.vram = 0x80400000 + 0x10 * static_cast<uint32_t>(i);
        f.name = names[i];
        c.functions.push_back(f);
    }
    c.add_dependency("*");
    c.add_import_symbol("first_import", 0);
    return c;
}

class LibraryCodeHandleTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        game_.install();
        modtest::copy_library("offline_mod", dir_ / "a.offline.so");
        modtest::copy_library("offline_mod_partial", dir_ / "partial.offline.so");
    }
    testkit::TempDir dir_;
    modtest::SmallGame game_;
};

TEST_F(LibraryCodeHandleTest, FunctionsByNameOrByIndexAndTheVariablesMakeAGoodHandle) {
    const DedarailerContext context = offline_context();
    DynamicLibraryCodeHandle handle(dir_ / "a.offline.so", context, runtime_code_links(5));
    ASSERT_TRUE(handle.good());
    EXPECT_EQ(handle.api_version(), 1);
    EXPECT_EQ(handle.base_event_index(), 5u);
    handle.set_local_section_address(0, 0x81000000);

    DedaraContext ctx{};
    init_context(&ctx);
    handle.get_function_handle(0)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, static_cast<int32_t>(0x81000005));
    // Function 3 is "mod_func_3"; it reads Status through the runtime's function.
    ctx.status = 0x2400FF01;
    handle.get_function_handle(3)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, 0x2400FF01);
    // Imports are bound through the library's table.
    handle.set_imported_function(0, modtest::game_add);
    ctx.a1 = 5;
    handle.get_function_handle(1)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, 12);
    EXPECT_EQ(handle.get_function_handle(4), nullptr);
}

// The library's variables hold the links it was made with (read through a second opening of
// the same library, which is the same loaded module).
TEST_F(LibraryCodeHandleTest, TheLibrarysVariablesHoldTheLinks) {
    const ModCodeLinks links = runtime_code_links(9);
    DynamicLibraryCodeHandle handle(dir_ / "a.offline.so", offline_context(), links);
    ASSERT_TRUE(handle.good());
    const NativeLibrary view = open_native_library(dir_ / "a.offline.so");
    ASSERT_TRUE(view.loaded());
    auto variable = [&view]<class T>(const char* name, T) { return *static_cast<T*>(view.symbol(name)); };
    EXPECT_EQ(variable("base_event_index", uint32_t{}), 9u);
    EXPECT_EQ(variable("dedara_trigger_event", links.trigger_event), links.trigger_event);
    EXPECT_EQ(variable("get_function", links.get_function), links.get_function);
    EXPECT_EQ(variable("cop0_status_write", links.cop0_status_write), links.cop0_status_write);
    EXPECT_EQ(variable("cop0_status_read", links.cop0_status_read), links.cop0_status_read);
    EXPECT_EQ(variable("switch_error", links.switch_error), links.switch_error);
    EXPECT_EQ(variable("do_break", links.do_break), links.do_break);
    EXPECT_EQ(variable("reference_section_addresses", links.reference_section_addresses),
              links.reference_section_addresses);
}

TEST_F(LibraryCodeHandleTest, MissingFunctionVariableOrLibraryMakesItBad) {
    const DedarailerContext context = offline_context();
    EXPECT_FALSE(DynamicLibraryCodeHandle(dir_ / "partial.offline.so", context, runtime_code_links(0)).good());
    EXPECT_FALSE(DynamicLibraryCodeHandle(dir_ / "absent.offline.so", context, runtime_code_links(0)).good());
    const DedarailerContext renamed = offline_context({"offline_first", "not_exported", "offline_third", ""});
    EXPECT_FALSE(DynamicLibraryCodeHandle(dir_ / "a.offline.so", renamed, runtime_code_links(0)).good());
    // Five functions: mod_func_4 does not exist.
    const DedarailerContext longer = offline_context({"offline_first", "offline_second", "offline_third", "", ""});
    EXPECT_FALSE(DynamicLibraryCodeHandle(dir_ / "a.offline.so", longer, runtime_code_links(0)).good());
}

ContextReloc reference_jump(uint16_t section, uint32_t offset, bool reference = true,
                            RelocType type = RelocType::Jump26) {
    ContextReloc r;
    r.type = type;
    r.target_section = section;
    r.target_offset = offset;
    r.reference_symbol = reference;
    return r;
}

TEST_F(LibraryCodeHandleTest, ReferenceSymbolsSkipImportsAndEvents) {
    DedarailerContext context = offline_context();
    context.sections[0].relocs = {
        reference_jump(kSectionImport, 0),               // an import: no entry
        reference_jump(kSectionEvent, 0),                // an event: no entry
        reference_jump(0, 0x10, false),                  // inside the mod: no entry
        reference_jump(0, 0x10, true, RelocType::Hi16),  // not a call: no entry
        reference_jump(0, 0x40),                         // entry 0: game_mark
    };
    context.sections[1].relocs = {reference_jump(1, 0x0)};  // entry 1: game_far
    DynamicLibraryCodeHandle handle(dir_ / "a.offline.so", context, runtime_code_links(0));
    ASSERT_TRUE(handle.good());
    std::string param;
    ASSERT_EQ(handle.populate_reference_symbols(context, param), CodeModStatus::Good);
    DedaraContext ctx{};
    handle.get_function_handle(2)(rdram_, &ctx);  // calls reference symbol 0
    EXPECT_EQ(ctx.v0, 0x6A3E);
    // Both entries, in order, read through a second opening of the same library.
    const NativeLibrary view = open_native_library(dir_ / "a.offline.so");
    Func* const* entries = static_cast<Func* const*>(view.symbol("reference_symbol_funcs"));
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[0], &modtest::game_mark);
    EXPECT_EQ(entries[1], &modtest::game_far);
}

TEST_F(LibraryCodeHandleTest, UnresolvedReferenceSymbolNamesSectionAndOffset) {
    DedarailerContext context = offline_context();
    context.sections[0].relocs = {reference_jump(0x1A, 0x340)};
    DynamicLibraryCodeHandle handle(dir_ / "a.offline.so", context, runtime_code_links(0));
    std::string param;
    EXPECT_EQ(handle.populate_reference_symbols(context, param), CodeModStatus::InvalidReferenceSymbol);
    EXPECT_EQ(param, "section: 1a func offset: 0x340");
}

// --- mod code translated at load time -------------------------------------------------------

class LiveCodeHandleTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        game_.install();
    }
    void TearDown() override {
        reset_events();
        RdramTest::TearDown();
    }
    modtest::SmallGame game_;
};

// Section 0 at 0x80400000: function 0 returns the address of its section + 0x10; function 1
// calls the game's game_mark (section 0 + 0x40) by reference and returns; function 2 returns
// the address of the game's section 0 + 0x30, its halves left zero as in an object file.
MipsModule live_module(uint16_t reference_section = 0, uint32_t reference_offset = 0x40) {
    MipsModule module;
    module.context().options.all_reference_sections_relocatable = true;  // as placement sets it
    const uint16_t s = module.add_section(0x80400000);
    MipsAssembler f0(0x80400000);
    f0.reloc(RelocType::Hi16, s, 0x10).lui(m::v0, 0x8040);
    f0.reloc(RelocType::Lo16, s, 0x10).addiu(m::v0, m::v0, 0x10);
    f0.jr(m::ra).nop();
    module.add_function(s, f0, "section_address");
    MipsAssembler f1(f0.here());
    f1.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp);
    f1.reloc(RelocType::Jump26, reference_section, reference_offset, true).jal(0x80000000);
    f1.nop();
    f1.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
    module.add_function(s, f1, "calls_game");
    MipsAssembler f2(f1.here());
    f2.reloc(RelocType::Hi16, 0, 0x30, true).lui(m::v0, 0);
    f2.reloc(RelocType::Lo16, 0, 0x30, true).addiu(m::v0, m::v0, 0);
    f2.jr(m::ra).nop();
    module.add_function(s, f2, "game_address");
    return module;
}

TEST_F(LiveCodeHandleTest, TranslatedCodeReadsItsSectionAddressAndCallsTheGame) {
    MipsModule module = live_module();
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(3), {}, {}, {}, false);
    ASSERT_TRUE(handle.good());
    EXPECT_EQ(handle.api_version(), 1);
    EXPECT_EQ(handle.base_event_index(), 3u);
    std::string param;
    ASSERT_EQ(handle.populate_reference_symbols(module.context(), param), CodeModStatus::Good);

    DedaraContext ctx{};
    init_context(&ctx);
    ctx.sp = static_cast<int32_t>(0x80300000u);
    handle.get_function_handle(0)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, 0x10);  // the section is not placed yet: its address is 0
    handle.set_local_section_address(0, 0x81000400);
    handle.get_function_handle(0)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, static_cast<int32_t>(0x81000410u));
    ctx.ra = 0x1234;
    handle.get_function_handle(1)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, 0x6A3E);
    EXPECT_EQ(ctx.ra, 0x1234);
    EXPECT_EQ(ctx.sp, static_cast<int32_t>(0x80300000u));
    // A game symbol's address comes from where the game's section is (0x80000400), not
    // from the mod's own section of the same index.
    handle.get_function_handle(2)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, static_cast<int32_t>(0x80000430u));
}

// Regenerated game code has no sections of its own: its section 0 is the game's section 0
// (0x80000400), for its own relocations as for its references.
TEST_F(LiveCodeHandleTest, RegeneratedCodeTakesItsSectionsFromTheGame) {
    MipsModule module = live_module();
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(0), {}, {}, {}, true);
    ASSERT_TRUE(handle.good());
    DedaraContext ctx{};
    init_context(&ctx);
    handle.get_function_handle(0)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, static_cast<int32_t>(0x80000410u));
    handle.get_function_handle(2)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, static_cast<int32_t>(0x80000430u));
}

// Mod code reaches the game's functions by address and the Status register through the
// runtime: a call through t9 to game_mark (0x80000440), then Status written from a2 and read
// back into v1.
TEST_F(LiveCodeHandleTest, ModCodeCallsByAddressAndUsesStatusThroughTheRuntime) {
    MipsModule module;
    const uint16_t s = module.add_section(0x80400000);
    MipsAssembler f(0x80400000);
    f.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp);
    f.lui(m::t9, 0x8000).addiu(m::t9, m::t9, 0x440);
    f.jalr(m::t9).nop();
    f.word(m::cop_move(0, 4, m::a2, 12));  // mtc0 a2, Status
    f.word(m::cop_move(0, 0, m::v1, 12));  // mfc0 v1, Status
    f.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
    module.add_function(s, f, "runtime_user");
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(0), {}, {}, {}, false);
    ASSERT_TRUE(handle.good());
    DedaraContext ctx{};
    init_context(&ctx);
    ctx.sp = static_cast<int32_t>(0x80300000u);
    ctx.a2 = 0x20000001;
    handle.get_function_handle(0)(rdram_, &ctx);
    EXPECT_EQ(ctx.v0, 0x6A3E);
    EXPECT_EQ(ctx.v1, 0x20000001);
    EXPECT_EQ(static_cast<uint32_t>(ctx.status), 0x20000001u);
}

// A callback of global event 4 that notes its a0.
std::vector<int64_t> g_event_a0;
void note_event(uint8_t*, DedaraContext* ctx) { g_event_a0.push_back(ctx->a0); }

// Mod code raises its local events as global ones: local 1 of a mod whose events start at 3
// is event 4, run with the caller's registers.
TEST_F(LiveCodeHandleTest, ModCodeRaisesItsEventsAfterItsBase) {
    MipsModule module;
    const uint16_t s = module.add_section(0x80400000);
    MipsAssembler f(0x80400000);
    f.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp);
    f.reloc(RelocType::Jump26, kSectionEvent, 0, true, 1).jal(0x80000000).addiu(m::a0, m::zero, 77);
    f.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
    module.add_function(s, f, "raises");
    reset_events();
    setup_events(6);
    register_event_callback(4, 0, &note_event);
    g_event_a0.clear();
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(3), {}, {}, {}, false);
    ASSERT_TRUE(handle.good());
    DedaraContext ctx{};
    init_context(&ctx);
    ctx.sp = static_cast<int32_t>(0x80300000u);
    handle.get_function_handle(0)(rdram_, &ctx);
    EXPECT_EQ(g_event_a0, (std::vector<int64_t>{77}));
}

TEST_F(LiveCodeHandleTest, UnresolvedReferenceSymbolNamesSectionAndOffset) {
    MipsModule module = live_module(0x1A, 0x340);
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(0), {}, {}, {}, false);
    ASSERT_TRUE(handle.good());
    std::string param;
    EXPECT_EQ(handle.populate_reference_symbols(module.context(), param), CodeModStatus::InvalidReferenceSymbol);
    EXPECT_EQ(param, "section: 1a func offset: 0x340");
}

// Every call site by reference is looked up: one after a call the game has is refused too.
TEST_F(LiveCodeHandleTest, AnUnresolvedReferenceAfterAResolvedOneIsRefused) {
    MipsModule module = live_module();
    const ContextFunction& last = module.context().functions.back();
    MipsAssembler f3(last.vram + 4 * static_cast<uint32_t>(last.words.size()));
    f3.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp);
    f3.reloc(RelocType::Jump26, 0x1A, 0x340, true).jal(0x80000000);
    f3.nop();
    f3.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
    module.add_function(0, f3, "calls_nothing");
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(0), {}, {}, {}, false);
    ASSERT_TRUE(handle.good());
    std::string param;
    EXPECT_EQ(handle.populate_reference_symbols(module.context(), param), CodeModStatus::InvalidReferenceSymbol);
    EXPECT_EQ(param, "section: 1a func offset: 0x340");
}

// A call's relocation into one of the mod's own sections names the section its target is
// looked up in, for every number below 0xFFDC; 0xFFDC and up are special numbers, and the
// call is looked up in the caller's own section, as it is without a relocation. A symbol
// file of 0xFFDD sections reaches both: section 1 calls (through relocation section s, or
// with none), sections 0xFFDB and 0xFFDC each hold one function, the rest are empty.
TEST_F(LiveCodeHandleTest, CallRelocationsBelowTheSpecialSectionNumbersNameTheTargetsSection) {
    constexpr uint32_t kSections = 0xFFDD;
    constexpr uint32_t kNone = 0x10000;  // no relocation on the call
    MipsAssembler own(0x80400020);       // section 1 + 0x20
    own.jr(m::ra).addiu(m::v0, m::zero, 0x11);
    MipsAssembler below(0x80500000);  // section 0xFFDB
    below.jr(m::ra).addiu(m::v0, m::zero, 0x22);
    MipsAssembler first_special(0x80600000);  // section 0xFFDC
    first_special.jr(m::ra).addiu(m::v0, m::zero, 0x33);

    struct Case {
        uint32_t section;  // of the call's relocation
        uint32_t target;
        bool good;
        int32_t v0;
    } cases[] = {
        {0xFFDB, 0x80500000, true, 0x22},
        {0xFFDC, 0x80400020, true, 0x11},
        // The function of section 0xFFDC is no function of the caller's section.
        {0xFFDC, 0x80600000, false, 0},
        {kNone, 0x80400020, true, 0x11},
    };
    for (const Case& c : cases) {
        MipsAssembler caller(0x80400000);
        caller.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp).jal(c.target).nop();
        caller.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
        std::vector<uint8_t> binary = caller.bytes();
        for (const MipsAssembler* a : {&own, &below, &first_special}) {
            const std::vector<uint8_t> b = a->bytes();
            binary.insert(binary.end(), b.begin(), b.end());
        }

        testkit::ModSymsWriter w;
        for (uint32_t i = 0; i < kSections; ++i) {
            if (i == 1) {
                testkit::ModSymsWriter::Section& s1 = w.section(0x0, 0x80400000, 0x28);
                s1.funcs = {{0x0, 0x20}, {0x20, 0x8}};
                if (c.section != kNone)  // on the jal
                    s1.relocs = {{0x8, 4, 0x0, testkit::ModSymsWriter::local_section(c.section)}};
                continue;
            }
            testkit::ModSymsWriter::Section& s = i == 0xFFDB   ? w.section(0x28, 0x80500000, 0x8)
                                                 : i == 0xFFDC ? w.section(0x30, 0x80600000, 0x8)
                                                               : w.section(0x0, 0x80700000, 0x0);
            if (i >= 0xFFDB) s.funcs = {{0x0, 0x8}};
        }
        DedarailerContext context;
        testing::internal::CaptureStdout();
        const ModSymbolsResult parsed = parse_mod_symbols(w.bytes(), binary, {}, context);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(parsed, ModSymbolsResult::Good) << c.section;
        ASSERT_EQ(context.sections.size(), kSections);

        testing::internal::CaptureStderr();
        LiveDedarailerCodeHandle handle(context, runtime_code_links(0), {}, {}, {}, false);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(handle.good(), c.good) << std::hex << c.section << " " << c.target;
        if (!c.good) {
            EXPECT_NE(err.find("No function found for jal target: 0x80600000\n"), std::string::npos) << err;
            continue;
        }
        DedaraContext ctx{};
        init_context(&ctx);
        ctx.sp = static_cast<int32_t>(0x80300000u);
        handle.get_function_handle(0)(rdram_, &ctx);
        EXPECT_EQ(ctx.v0, c.v0) << std::hex << c.section << " " << c.target;
    }
}

TEST_F(LiveCodeHandleTest, CodeThatCannotBeTranslatedMakesItBad) {
    MipsModule module;
    const uint16_t s = module.add_section(0x80400000);
    MipsAssembler f(0x80400000);
    f.word(0x0000000C).jr(m::ra).nop();  // a system call, which mod code has no handler for
    module.add_function(s, f, "bad");
    testing::internal::CaptureStderr();
    LiveDedarailerCodeHandle handle(module.context(), runtime_code_links(0), {}, {}, {}, false);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(handle.good());
}

TEST_F(LiveCodeHandleTest, SeededMutationsOfModCodeTranslateOrRefuse) {
    // Branches, a loop, loads and stores, calls by reference and to an import.
    MipsModule seed;
    const uint16_t s = seed.add_section(0x80400000);
    MipsAssembler f0(0x80400000);
    f0.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp).label("loop");
    f0.lw(m::t0, 0, m::a0).addiu(m::a0, m::a0, 4).bne(m::t0, m::zero, "loop").addu(m::v0, m::v0, m::t0);
    f0.reloc(RelocType::Jump26, kSectionImport, 0, true, 0).jal(0x80000000).nop();
    f0.reloc(RelocType::Jump26, 0, 0x40, true).jal(0x80000000).nop();
    f0.beql(m::v0, m::zero, "out").sltiu(m::v1, m::v0, 9).label("out");
    f0.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
    seed.add_function(s, f0, "f0");
    seed.context().add_dependency("*");
    seed.context().add_import_symbol("plain", 0);

    testkit::ByteMutator mutator(0x69);
    int good = 0;
    for (int run = 0; run < 400; ++run) {
        DedarailerContext context = seed.context();
        for (ContextFunction& f : context.functions) {
            std::vector<uint8_t> bytes(f.words.size() * 4);
            std::memcpy(bytes.data(), f.words.data(), bytes.size());
            bytes = mutator.mutate(bytes, true);
            std::memcpy(f.words.data(), bytes.data(), bytes.size());
        }
        testing::internal::CaptureStderr();
        LiveDedarailerCodeHandle handle(context, runtime_code_links(0), {}, {}, {}, false);
        testing::internal::GetCapturedStderr();
        if (!handle.good()) continue;
        ++good;
        std::string param;
        const CodeModStatus status = handle.populate_reference_symbols(context, param);
        EXPECT_TRUE(status == CodeModStatus::Good || status == CodeModStatus::InvalidReferenceSymbol);
        EXPECT_NE(handle.get_function_handle(0), nullptr);
    }
    EXPECT_GT(good, 0);
}

// --- lookups of a mod ---------------------------------------------------------------------

TEST_F(LiveCodeHandleTest, ExportsPreferTranslatedCodeAndEventsAddTheBase) {
    MipsModule module = live_module();
    ModEntry mod = make_entry("");
    mod.code_handle = std::make_unique<LiveDedarailerCodeHandle>(module.context(), runtime_code_links(7),
                                                                 std::unordered_map<std::size_t, std::size_t>{},
                                                                 std::unordered_map<std::size_t, std::size_t>{},
                                                                 std::vector<uint64_t>{}, false);
    mod.exports_by_name["shared"] = 1;
    mod.native_exports_by_name["shared"] = modtest::game_far;
    mod.native_exports_by_name["native_only"] = modtest::game_far;
    mod.events_by_name["ready"] = 2;

    Func* f = nullptr;
    ASSERT_TRUE(get_export_function(mod, "shared", f));
    EXPECT_EQ(f, mod.code_handle->get_function_handle(1));
    ASSERT_TRUE(get_export_function(mod, "native_only", f));
    EXPECT_EQ(f, &modtest::game_far);
    EXPECT_FALSE(get_export_function(mod, "absent", f));
    uint32_t index = 0;
    ASSERT_TRUE(get_global_event_index(mod, "ready", index));
    EXPECT_EQ(index, 9u);
    EXPECT_FALSE(get_global_event_index(mod, "absent", index));
}

}  // namespace
