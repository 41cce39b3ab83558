// Opening and linking mod code: a package translated ahead of time runs the library beside
// it, other packages are translated now; imports from the runtime (plain and with the mod's
// index), from the mod itself, from a loaded dependency and from an absent optional one;
// callbacks, hooks, section addresses, and replacements that every call of a game function
// then reaches, with the refusals and their parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dedara/calls.h"
#include "dedara/mods/code_handle.h"
#include "dedara/mods/events.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/link.h"
#include "dedara/mods/manager.h"
#include "mod_code_fixture.h"
#include "testkit/mips_assembler.h"
#include "testkit/rdram_fixture.h"
#include "testkit/temp_dir.h"

namespace {

// A routine written with the call kit: calls game_add (0x80000400) directly.
void kit_caller(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000500, 0x80000508);
    // The callee is named as a function and not just by address, so the call does not go through
    // the address lookup. The replacement tests use it to tell the two routes apart.
    DEDARA_CALL(0x80000508, 0x80000400, modtest::game_add);
}

using namespace dedara;
using namespace dedara::mods;
using testkit::MipsAssembler;
using testkit::MipsModule;
namespace m = testkit::mips;

// Code is assembled for one address and placed at another, so an address that was not relocated
// gives a visibly wrong result.
constexpr uint32_t kModVram = 0x80400000;
constexpr uint32_t kLoadAddress = 0x81000000;

void plain_export(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x91A1; }
// The offset of 0x100 keeps the answer for mod 0 from looking like a v0 that was never written.
void indexed_export(uint8_t*, DedaraContext* ctx, std::size_t mod_index) {
    ctx->v0 = static_cast<int64_t>(mod_index) + 0x100;
}

// v0 = value.
MipsAssembler returns(uint32_t vram, int16_t value) {
    // Three instructions, 12 bytes with the delay slot, so a function that follows this one starts
    // at offset 12.
    MipsAssembler a(vram);
    a.addiu(m::v0, m::zero, value).jr(m::ra).nop();
    return a;
}
// Stores `value` at 0x80200000 (RDRAM offset 0x200000).
MipsAssembler marks(uint32_t vram, int16_t value) {
    // The result goes to memory because the registers of a callback or hook are thrown away
    // afterwards. It also overwrites t0, which lets those tests check that the caller's t0
    // survives.
    MipsAssembler a(vram);
    a.addiu(m::t0, m::zero, value).lui(m::t1, 0x8020).sw(m::t0, 0, m::t1).jr(m::ra).nop();
    return a;
}
// Calls import `import` and returns what it left in v0.
MipsAssembler calls_import(uint32_t vram, uint32_t import) {
    // The call overwrites ra, so it is kept in a stack frame; the context needs a valid sp before
    // this runs. Eight instructions make 0x20 bytes, a size the import test steps by.
    MipsAssembler a(vram);
    a.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp);
    // The target written in the jal is a placeholder. The relocation ties it to entry `import` of
    // the module's import list, so the number must follow the order of the add_import_symbol
    // calls.
    a.reloc(RelocType::Jump26, kSectionImport, 0, true, import).jal(0x80000000);
    a.nop();
    a.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
    return a;
}

class ModLinkTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        // The base fixture goes first because it starts with no exports or sections; the game and
        // the two exports registered below must come after that.
        RdramTest::SetUp();
        game_.install();
        manager_ = std::make_unique<ModManager>();
        register_base_export("plain_export", plain_export);
        register_mod_export("indexed_export", indexed_export);
        mods_ = dir_.path() / "mods";
        std::filesystem::create_directories(mods_);
        ctx_ = DedaraContext{};
        init_context(&ctx_);
        // Generated functions push their frames downward from here. The address is sign-extended
        // like other 32-bit values in the context.
        ctx_.sp = static_cast<int32_t>(0x80300000u);
    }
    void TearDown() override {
        // Undoing the replacements takes the manager as its argument, so it has to happen while
        // the manager still exists.
        restore_replaced_functions(*manager_);
        reset_events();
        reset_hook_slots();
        // The pointer is withdrawn before the manager is destroyed; otherwise the unmet-dependency
        // report would be left with a dangling one.
        set_unmet_dependency_manager(nullptr);
        manager_.reset();
        RdramTest::TearDown();
    }

    // An opened mod whose code is `module`, placed at `load`, package `package` in the mods
    // folder.
    std::size_t add_mod(const std::string& id, MipsModule& module, const std::string& package,
                        uint32_t load = kLoadAddress) {
        // The manifest is moved into the entry below, so everything needed from it is set first
        // and `id` is used afterwards, not manifest.mod_id.
        ModManifest manifest;
        manifest.mod_id = id;
        manifest.display_name = "Mod " + id;
        manifest.mod_root_path = mods_ / package;
        // Adding an entry can move the existing ones in memory. Tests therefore keep the returned
        // index and fetch the entry again through mod(), since a reference held across add_mod
        // could dangle.
        manager_->opened_mods.emplace_back(manager_->content_types, std::move(manifest),
                                           config::Config::Config_for_mod(), std::vector<std::size_t>{},
                                           std::vector<std::size_t>{}, std::vector<uint8_t>{});
        ModEntry& mod = manager_->opened_mods.back();
        *mod.recompiler_context = module.context();
        // Sections are placed 0x1000 apart: with the default address, section 1 goes to
        // 0x81001000. A section of a test module must stay within that size.
        for (std::size_t i = 0; i < mod.recompiler_context->sections.size(); ++i)
            mod.section_load_addresses.push_back(load + 0x1000 * static_cast<uint32_t>(i));
        const std::size_t index = manager_->opened_mods.size() - 1;
        manager_->loaded_index_by_id.emplace(id, index);
        return index;
    }
    ModEntry& mod(std::size_t index) { return manager_->opened_mods[index]; }
    void declare_optional(std::size_t index, const std::string& dependency) {
        ModManifest& manifest = mod(index).manifest;
        // The size before the push is the index the new dependency is about to get, so the map
        // entry has to be made first.
        manifest.dependencies_by_id.emplace(dependency, manifest.dependencies.size());
        manifest.dependencies.push_back({dependency, {}, true});
    }

    CodeModStatus open(std::size_t index, uint32_t base_event = 0) {
        // Clearing first means that a parameter checked afterwards belongs to this step and not to
        // an earlier failure.
        param_.clear();
        return open_mod_code(*manager_, mod(index), base_event, param_);
    }
    CodeModStatus link(std::size_t index) {
        param_.clear();
        // base_patched_ is empty unless a test fills it, so by default no game function counts as
        // patched by the base.
        return link_mod_code(*manager_, mod(index), index, base_patched_, param_);
    }
    CodeModStatus open_and_link(std::size_t index) {
        // Linking works on the code handle that opening creates, so a failed open ends here with
        // its own status and leaves its text in param_.
        const CodeModStatus s = open(index);
        return s != CodeModStatus::Good ? s : link(index);
    }
    uint32_t mark() const {
        uint32_t w;
        std::memcpy(&w, rdram_ + 0x200000, 4);
        return w;
    }
    int64_t run(uint32_t address) {
        // The address goes through the same lookup as a call by address, so a replaced game
        // function is reached too. ctx_ is shared by all runs of a test: argument registers set
        // once remain for later calls unless the code changes them.
        get_function(address)(rdram_, &ctx_);
        return ctx_.v0;
    }

    modtest::SmallGame game_;
    // Held by pointer so that TearDown decides when it is destroyed, after the global state that
    // refers to it has been cleared.
    std::unique_ptr<ModManager> manager_;
    testkit::TempDir dir_;
    std::filesystem::path mods_;
    BasePatchedMap base_patched_;
    std::string param_;
    DedaraContext ctx_{};
};

// One section with the given functions (in order, each following the last).
MipsModule module_of(const std::vector<MipsAssembler (*)(uint32_t)>& makers) {
    MipsModule module;
    const uint16_t s = module.add_section(kModVram);
    uint32_t vram = kModVram;
    for (std::size_t i = 0; i < makers.size(); ++i) {
        // Each maker is told the address its code will occupy. After a 12-byte first function the
        // second is assembled for 0x8040000C, so the functions lie back to back.
        const MipsAssembler a = makers[i](vram);
        module.add_function(s, a, "");
        vram = a.here();
    }
    return module;
}

// --- opening -----------------------------------------------------------------------------

TEST_F(ModLinkTest, OfflinePackageRunsTheLibraryBesideIt) {
    // The library must share the package's name up to the extension: a.offline.so belongs to
    // a.offline.dmod.
    modtest::copy_library("offline_mod", mods_ / "a.offline.so");
    MipsModule module;
    module.add_section(kModVram);
    module.add_section(kModVram + 0x1000);
    DedarailerContext& c = module.context();
    for (const char* name : {"offline_first", "offline_second", "offline_third", ""}) {
        ContextFunction f;
        // The count is read before the push, so the four functions get offsets 0, 0x10, 0x20 and
        // 0x30. They carry no instructions here; the code comes from the library.
        f.vram = kModVram + 0x10 * static_cast<uint32_t>(c.functions.size());
        f.name = name;
        c.functions.push_back(f);
    }
    c.add_dependency("*");
    c.add_import_symbol("plain_export", 0);
    const std::size_t a = add_mod("a", module, "a.offline.dmod");

    ASSERT_EQ(open(a, 4), CodeModStatus::Good) << param_;
    // The kind of handle shows which way opening went: a loaded library here, a live translation
    // in the next test.
    EXPECT_NE(dynamic_cast<DynamicLibraryCodeHandle*>(mod(a).code_handle.get()), nullptr);
    ASSERT_EQ(link(a), CodeModStatus::Good) << param_;
    // The library's functions are found at their loaded addresses.
    EXPECT_EQ(run(kLoadAddress), static_cast<int32_t>(kLoadAddress + 4));
    // 0x91A1 is what plain_export leaves in v0, so the library's call reached the runtime's
    // function through the import bound at link.
    EXPECT_EQ(run(kLoadAddress + 0x10), 0x91A1);
}

TEST_F(ModLinkTest, OtherPackagesAreTranslatedNow) {
    // The second function returns the address of offset 0x40 in the mod's own section.
    MipsModule module = module_of({[](uint32_t v) { return returns(v, 0x55); }, [](uint32_t v) {
                                       // Both immediates are zero and come entirely from the
                                       // relocations, which name section 0 of the mod itself.
                                       // Placed at 0x81000000, the pair must build 0x81000040.
                                       MipsAssembler a(v);
                                       a.reloc(RelocType::Hi16, 0, 0x40).lui(m::v0, 0);
                                       a.reloc(RelocType::Lo16, 0, 0x40).addiu(m::v0, m::v0, 0).jr(m::ra).nop();
                                       return a;
                                   }});
    const std::size_t a = add_mod("a", module, "a.dmod");
    ASSERT_EQ(open(a), CodeModStatus::Good);
    EXPECT_NE(dynamic_cast<LiveDedarailerCodeHandle*>(mod(a).code_handle.get()), nullptr);
    // This function has no relocations, so it already gives its result after opening, before the
    // link.
    EXPECT_EQ(run(kLoadAddress), 0x55);
    // Linked, the mod's code addresses its section where the mod was placed.
    ASSERT_EQ(link(a), CodeModStatus::Good) << param_;
    // Offset 12 is the end of the first function. The built address has its top bit set, so v0
    // holds it sign-extended.
    EXPECT_EQ(run(kLoadAddress + 12), static_cast<int32_t>(kLoadAddress + 0x40));
}

TEST_F(ModLinkTest, OfflineLibraryFailures) {
    MipsModule module = module_of({[](uint32_t v) { return returns(v, 1); }});
    // A function the offline mod replaces that is hooked, at its entry or at its return:
    // refused before its library is looked for (there is none). A hook of another place (a
    // vram or a section one apart) is no hook of it: the library is looked for.
    module.context().replacements.push_back({0, 0x1000, 0x80000400, 0});
    const struct {
        HookSlotKey slot;
        CodeModStatus status;
    } hooks[] = {
        {{0x1000, 0x80000400, false}, CodeModStatus::OfflineModHooked},
        {{0x1000, 0x80000400, true}, CodeModStatus::OfflineModHooked},
        {{0x1000, 0x80000404, false}, CodeModStatus::FailedToLoadOfflineLibrary},
        {{0x1001, 0x80000400, true}, CodeModStatus::FailedToLoadOfflineLibrary},
    };
    for (const auto& h : hooks) {
        // The mods pile up in one manager, so the position in the table makes each id distinct:
        // hooked0 to hooked3.
        const std::size_t hooked = add_mod("hooked" + std::to_string(&h - hooks), module, "hooked.offline.dmod");
        // One slot at a time is known to the manager. If the slot of an earlier row stayed, the
        // last two rows would be refused as hooked instead of reaching the library search.
        manager_->hook_slot_indices.clear();
        manager_->hook_slot_indices.add(h.slot);
        manager_->handled_hook_slots.assign(1, false);
        EXPECT_EQ(open(hooked), h.status) << h.slot.vram << " " << h.slot.at_return;
        EXPECT_EQ(mod(hooked).code_handle, nullptr);
    }

    // No library beside the package.
    module.context().replacements.clear();
    const std::size_t absent = add_mod("absent", module, "absent.offline.dmod");
    EXPECT_EQ(open(absent), CodeModStatus::FailedToLoadOfflineLibrary);
    // The parameter is the full path of the library that was looked for, not that of the package.
    EXPECT_EQ(param_, (mods_ / "absent.offline.so").string());
    EXPECT_EQ(mod(absent).code_handle, nullptr);
}

TEST_F(ModLinkTest, ReplacementsOfHookedPlacesCallTheirSlots) {
    MipsModule module = module_of({[](uint32_t v) { return returns(v, 2); }, [](uint32_t v) { return returns(v, 3); }});
    module.context().replacements.push_back({1, 0x1000, 0x80000440, 0});
    const std::size_t a = add_mod("a", module, "a.dmod");
    // This place is not replaced by the mod. It takes slot 0, so the replaced function's return
    // hook is slot 1 and a mark in the wrong position would show.
    manager_->hook_slot_indices.add({0xC00000, 0x8000F960, false});
    manager_->hook_slot_indices.add({0x1000, 0x80000440, true});
    // One entry per slot must exist before opening, because opening records in this list which
    // slots the translated replacements take care of.
    manager_->handled_hook_slots.assign(2, false);
    set_hook_slot_count(2);
    ASSERT_EQ(open(a), CodeModStatus::Good);
    // Only slot 1 is marked, as the replacement stands for 0x80000440. Slot 0 is left for the
    // hooked game function itself.
    EXPECT_EQ(manager_->handled_hook_slots, (std::vector<bool>{false, true}));
}

// --- imports ------------------------------------------------------------------------------

TEST_F(ModLinkTest, ImportsBindRuntimeOwnAndDependencyExports) {
    MipsModule dep_module = module_of({[](uint32_t v) { return returns(v, 0x3E); }});
    dep_module.context().exported_funcs = {0};
    // The dependency gets its own load address, well away from the default, since both mods stay
    // loaded together.
    const std::size_t dep = add_mod("dep", dep_module, "dep.dmod", 0x81100000);
    mod(dep).exports_by_name["dep_value"] = 0;
    ASSERT_EQ(open_and_link(dep), CodeModStatus::Good) << param_;

    // Functions 0 to 3 each call the import of the same number. Function 4 is the mod's own
    // export, at offset 0x80 after four callers of 0x20 bytes.
    MipsModule module = module_of({[](uint32_t v) { return calls_import(v, 0); },
                                   [](uint32_t v) { return calls_import(v, 1); },
                                   [](uint32_t v) { return calls_import(v, 2); },
                                   [](uint32_t v) { return calls_import(v, 3); },
                                   [](uint32_t v) { return returns(v, 0x44); }});
    DedarailerContext& c = module.context();
    // The second argument of add_import_symbol is an index into these dependencies in the order
    // they are added: 0 is the runtime, 1 the mod itself and 2 the mod `dep`.
    c.add_dependency("*");
    c.add_dependency(".");
    c.add_dependency("dep");
    c.add_import_symbol("plain_export", 0);
    c.add_import_symbol("indexed_export", 0);
    c.add_import_symbol("own_value", 1);
    c.add_import_symbol("dep_value", 2);
    const std::size_t a = add_mod("a", module, "a.dmod");
    mod(a).exports_by_name["own_value"] = 4;
    ASSERT_EQ(open_and_link(a), CodeModStatus::Good) << param_;

    const uint32_t f = kLoadAddress;
    const uint32_t size = 0x20;  // each import caller is eight instructions
    EXPECT_EQ(run(f), 0x91A1);
    // The runtime's function with the mod's index comes through a stub.
    EXPECT_EQ(run(f + size), static_cast<int64_t>(a) + 0x100);
    // Just one of the four imports needed a stub, the one whose function takes the mod index as an
    // extra argument.
    EXPECT_EQ(manager_->trampolines.size(), 1u);
    EXPECT_EQ(run(f + 2 * size), 0x44);
    EXPECT_EQ(run(f + 3 * size), 0x3E);
}

TEST_F(ModLinkTest, ImportAndCallbackFailures) {
    // A known dependency without the name is reported as dependency:name. One that is neither
    // loaded nor declared optional is an internal error, and its text carries the dependency
    // alone.
    struct Case {
        const char* dependency;
        const char* name;
        bool callback;
        CodeModStatus status;
        std::string param;
    } cases[] = {
        {"*", "nope", false, CodeModStatus::InvalidImport, "*:nope"},
        {".", "nope", false, CodeModStatus::InvalidImport, ".:nope"},
        {"dep", "nope", false, CodeModStatus::InvalidImport, "dep:nope"},
        {"ghost", "f", false, CodeModStatus::InternalError,
         "Failed to find import dependency while loading code: ghost"},
        {"*", "no_event", true, CodeModStatus::InvalidCallbackEvent, "*:no_event"},
        {".", "no_event", true, CodeModStatus::InvalidCallbackEvent, ".:no_event"},
        {"dep", "no_event", true, CodeModStatus::InvalidCallbackEvent, "dep:no_event"},
        {"ghost", "ev", true, CodeModStatus::InternalError,
         "Failed to find callback dependency while loading code: ghost"},
    };
    // This mod has a function but publishes no export or event names, so `dep` itself is found and
    // the lookup fails on the name.
    MipsModule dep_module = module_of({[](uint32_t v) { return returns(v, 1); }});
    const std::size_t dep = add_mod("dep", dep_module, "dep.dmod", 0x81100000);
    ASSERT_EQ(open(dep), CodeModStatus::Good);
    for (const Case& k : cases) {
        MipsModule module = module_of({[](uint32_t v) { return returns(v, 1); }});
        DedarailerContext& c = module.context();
        c.add_dependency(k.dependency);
        if (k.callback) {
            c.add_dependency_event(k.name, 0);
            c.add_callback(0, 0);
        } else {
            // No code in the module calls this import. The link still fails, so symbols are
            // resolved from the list and not from the calls.
            c.add_import_symbol(k.name, 0);
        }
        const std::size_t a = add_mod(std::string("m") + k.name + k.dependency, module, "a.dmod");
        ASSERT_EQ(open(a), CodeModStatus::Good);
        EXPECT_EQ(link(a), k.status) << k.dependency << ":" << k.name;
        EXPECT_EQ(param_, k.param);
    }
}

TEST_F(ModLinkTest, CallbacksOnOwnEventsRunAndThoseOfAbsentOptionalDependenciesAreDropped) {
    // Three events give the valid indices 0 to 2. The mod's events begin at base 1, which makes
    // its local event 1 the last one.
    setup_events(3);
    MipsModule module = module_of({[](uint32_t v) { return marks(v, 0x21); }});
    DedarailerContext& c = module.context();
    c.add_dependency(".");
    c.add_dependency("maybe");
    c.add_dependency_event("tick", 0);
    c.add_dependency_event("tock", 1);
    // The second argument picks the dependency event, so the same function is attached to the
    // mod's own tick and to tock of the absent mod.
    c.add_callback(0, 0);
    c.add_callback(0, 1);
    const std::size_t a = add_mod("a", module, "a.dmod");
    mod(a).events_by_name["tick"] = 1;
    // Declaring the dependency optional is what lets the link succeed; without it the missing mod
    // would be an internal error.
    declare_optional(a, "maybe");
    ASSERT_EQ(open(a, 1), CodeModStatus::Good);
    ASSERT_EQ(link(a), CodeModStatus::Good) << param_;
    // Event 2 (base 1 + local 1) runs the callback, which leaves the caller's registers.
    ctx_.t0 = 7;
    dedara_trigger_event(rdram_, &ctx_, 2);
    EXPECT_EQ(mark(), 0x21u);
    // The callback's body put 0x21 into t0, so 7 shows that the trigger ran it on registers of its
    // own.
    EXPECT_EQ(ctx_.t0, 7);
}

using ModLinkDeathTest = ModLinkTest;

TEST_F(ModLinkDeathTest, CallIntoAbsentOptionalDependencyEndsTheProgram) {
    // The call goes to import 1, not 0, so the report has to name the import that was really
    // called: entry 0 is plain_export, which exists.
    MipsModule module = module_of({[](uint32_t v) { return calls_import(v, 1); }});
    DedarailerContext& c = module.context();
    c.add_dependency("*");
    c.add_dependency("extras");
    c.add_import_symbol("plain_export", 0);
    c.add_import_symbol("draw_extra", 1);
    const std::size_t a = add_mod("a", module, "a.dmod");
    declare_optional(a, "extras");
    ASSERT_EQ(open_and_link(a), CodeModStatus::Good) << param_;
    // The link has succeeded, so the failure belongs to the call. It runs in a child process,
    // which ends with status 1 while the test goes on.
    EXPECT_EXIT(run(kLoadAddress), testing::ExitedWithCode(1),
                "Fatal error in mod \"Mod a\": Called function \"draw_extra\" in unmet optional dependency "
                "\"extras\"\\.");
}

// The handler's argument carries the calling mod's index in its low 32 bits whole: a mod
// far down the list (index 0x4000) is the one named.
TEST_F(ModLinkDeathTest, CallIntoAbsentOptionalDependencyNamesAModFarDownTheList) {
    // If the low half were taken as a signed 16-bit number, 0xFFFF would become -1 and spoil the
    // upper bits too.
    constexpr std::size_t kBefore = 0xFFFF;  // an index with each of its low 16 bits set
    // Room for the fillers and the mod under test is made at once, which avoids moving tens of
    // thousands of entries while the list grows.
    manager_->opened_mods.reserve(kBefore + 1);
    for (std::size_t i = 0; i < kBefore; ++i) {
        manager_->opened_mods.emplace_back(manager_->content_types, ModManifest{}, config::Config::Config_for_mod(),
                                           std::vector<std::size_t>{}, std::vector<std::size_t>{},
                                           std::vector<uint8_t>{});
    }
    MipsModule module = module_of({[](uint32_t v) { return calls_import(v, 0); }});
    DedarailerContext& c = module.context();
    c.add_dependency("extras");
    c.add_import_symbol("draw_extra", 0);
    const std::size_t a = add_mod("far", module, "far.dmod");
    // The test proves something only if the mod really sits at index 0xFFFF, so this is checked
    // before anything else.
    ASSERT_EQ(a, kBefore);
    declare_optional(a, "extras");
    ASSERT_EQ(open_and_link(a), CodeModStatus::Good) << param_;
    EXPECT_EXIT(run(kLoadAddress), testing::ExitedWithCode(1),
                "Fatal error in mod \"Mod far\": Called function \"draw_extra\" in unmet optional dependency "
                "\"extras\"\\.");
}

// --- hooks and section addresses -----------------------------------------------------------

TEST_F(ModLinkTest, HooksJoinTheirSlots) {
    MipsModule module = module_of({[](uint32_t v) { return marks(v, 0x5A); }});
    // Function 0 of the mod is to run at the return of the game function at 0x80000400 in the
    // section at ROM 0x1000.
    module.context().hooks.push_back({0, 0x1000, 0x80000400, kHookAtReturn});
    const std::size_t a = add_mod("a", module, "a.dmod");
    ASSERT_EQ(open(a), CodeModStatus::Good);
    // Placement did not name the place: refused.
    EXPECT_EQ(link(a), CodeModStatus::InternalError);
    EXPECT_EQ(param_, "Failed to register hook");

    // The key must match the hook in all three parts, including at_return. As the first key added
    // it has index 0, the slot dispatched below.
    manager_->hook_slot_indices.add({0x1000, 0x80000400, true});
    set_hook_slot_count(1);
    // The refused link left the opened mod usable, so it can be linked again without opening it
    // anew.
    ASSERT_EQ(link(a), CodeModStatus::Good) << param_;
    // The hook body runs from the caller's registers, which the caller keeps.
    ctx_.t0 = 1;
    run_hook(rdram_, &ctx_, 0);
    EXPECT_EQ(mark(), 0x5Au);
    // The hook's body loads 0x5A into t0; the caller still sees its own 1.
    EXPECT_EQ(ctx_.t0, 1);
}

// --- replacements -------------------------------------------------------------------------

TEST_F(ModLinkTest, ReplacementReachesEveryCallOfTheGameFunction) {
    MipsModule module = module_of({[](uint32_t v) { return returns(v, 0x77); }});
    module.context().replacements.push_back({0, 0x1000, 0x80000400, 0});
    const std::size_t a = add_mod("a", module, "a.dmod");
    ASSERT_EQ(open_and_link(a), CodeModStatus::Good) << param_;
    // Fetched once so that the lookups below can be compared by address, which is stricter than
    // comparing results.
    Func* replacement = mod(a).code_handle->get_function_handle(0);

    // The stand-in: calls by address and the function lookup reach the mod's function.
    EXPECT_EQ(find_call_override(0x80000400), replacement);
    EXPECT_EQ(get_function(0x80000400), replacement);
    // The record is keyed by the game's own function, not by its address, and holds the mod that
    // took it.
    ASSERT_EQ(manager_->patched_functions.count(&modtest::game_add), 1u);
    EXPECT_EQ(manager_->patched_functions.at(&modtest::game_add).mod_id, "a");
    // A routine that calls the game function directly now runs the mod's.
    ctx_.a0 = 1;
    // The game's function would answer 3 for these arguments. They are set once and used again
    // after the restore, where 3 is expected.
    ctx_.a1 = 2;
    kit_caller(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, 0x77);

    // Another routine at the same address (an overlay sharing the RAM) keeps its own.
    register_function_address(0x80000400, modtest::game_far);
    EXPECT_EQ(run(0x80000400), 0xFA2);
    kit_caller(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, 0x77);
    // The address belongs to game_add again before the restore, as the checks that follow expect
    // to find it there.
    register_function_address(0x80000400, modtest::game_add);

    // TearDown restores once more, so a second restore with nothing left to undo has to be
    // harmless.
    restore_replaced_functions(*manager_);
    EXPECT_EQ(find_call_override(0x80000400), nullptr);
    EXPECT_EQ(get_function(0x80000400), &modtest::game_add);
    kit_caller(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, 3);
}

TEST_F(ModLinkTest, ReferenceCallsOfLaterModsReachTheReplacement) {
    MipsModule replacer = module_of({[](uint32_t v) { return returns(v, 0x66); }});
    replacer.context().replacements.push_back({0, 0x1000, 0x80000440, 0});
    const std::size_t a = add_mod("a", replacer, "a.dmod");
    // The replacing mod is linked first: the caller's reference has to be resolved when the
    // replacement is already in place.
    ASSERT_EQ(open_and_link(a), CodeModStatus::Good) << param_;

    MipsModule caller = module_of({[](uint32_t v) {
        MipsAssembler f(v);
        f.addiu(m::sp, m::sp, -0x18).sw(m::ra, 0x14, m::sp);
        // This relocation refers to the game's section 0, not the mod's own, so offset 0x40 means
        // the game function at 0x80000440.
        f.reloc(RelocType::Jump26, 0, 0x40, true).jal(0x80000000);
        f.nop();
        f.lw(m::ra, 0x14, m::sp).addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
        return f;
    }});
    const std::size_t b = add_mod("b", caller, "b.dmod", 0x81100000);
    ASSERT_EQ(open_and_link(b), CodeModStatus::Good) << param_;
    // The game's own function at that address would give 0x6A3E, so 0x66 shows that the call
    // reached the other mod.
    EXPECT_EQ(run(0x81100000), 0x66);
}

TEST_F(ModLinkTest, ReplacementRefusals) {
    MipsModule first = module_of({[](uint32_t v) { return returns(v, 0x11); }});
    // This mod takes 0x8000F960 for good, which sets up the last case below: a second claim on the
    // same function.
    first.context().replacements.push_back({0, 0xC00000, 0x8000F960, 0});
    const std::size_t a = add_mod("first", first, "first.dmod");
    ASSERT_EQ(open_and_link(a), CodeModStatus::Good) << param_;
    // Marks the game function at 0x80000440 as already patched by the base, for the third case and
    // for the forced replacement at the end.
    base_patched_ = {{&modtest::game_mark, PatchedFunctionRef{0, 0}}};

    // The first two rows ask for a section or a function that does not exist. In the last two the
    // place exists but is taken: by the base, where the parameter is the place, or by another mod,
    // where it is that mod's id.
    struct Case {
        uint32_t section_vrom;
        uint32_t vram;
        uint32_t flags;
        CodeModStatus status;
        std::string param;
    } cases[] = {
        {0x2000, 0x80000400, 0, CodeModStatus::InvalidFunctionReplacement, "section: 0x2000 func: 0x80000400"},
        {0x1000, 0x80000480, 0, CodeModStatus::InvalidFunctionReplacement, "section: 0x1000 func: 0x80000480"},
        {0x1000, 0x80000440, 0, CodeModStatus::BaseDedaraConflict, "section: 0x1000 func: 0x80000440"},
        {0xC00000, 0x8000F960, 0, CodeModStatus::ModConflict, "first"},
    };
    for (const Case& k : cases) {
        MipsModule module = module_of({[](uint32_t v) { return returns(v, 0x22); }});
        module.context().replacements.push_back({0, k.section_vrom, k.vram, k.flags});
        const std::size_t b = add_mod("second", module, "second.dmod", 0x81100000);
        // Opening accepts all of these replacements; the claim on a game function is judged at
        // link.
        ASSERT_EQ(open(b), CodeModStatus::Good);
        EXPECT_EQ(link(b), k.status) << k.param;
        EXPECT_EQ(param_, k.param);
    }
    // Nothing was written by the refusals: the first mod keeps its function, the patched
    // one stays the game's.
    EXPECT_EQ(run(0x8000F960), 0x11);
    EXPECT_EQ(run(0x80000440), 0x6A3E);
    // The one record left is that of the first mod, so a refused link adds none.
    EXPECT_EQ(manager_->patched_functions.size(), 1u);

    // With the flag that allows it, a function the base patches may be replaced.
    MipsModule forced = module_of({[](uint32_t v) { return returns(v, 0x33); }});
    // The same place as the third case, differing only in the flag.
    forced.context().replacements.push_back({0, 0x1000, 0x80000440, kReplacementForce});
    const std::size_t c = add_mod("forced", forced, "forced.dmod", 0x81200000);
    ASSERT_EQ(open_and_link(c), CodeModStatus::Good) << param_;
    EXPECT_EQ(run(0x80000440), 0x33);
}

}  // namespace
