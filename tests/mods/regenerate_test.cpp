// Hooked game functions translated again: the symbol context built from a regeneration
// input (names, indices, words, relocations, functions outside the image), and the
// translated functions with their hook calls standing in for the game's until unloading,
// for game sections and, through the seam over the patch-section accessors, patch sections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dedara/calls.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/load.h"
#include "dedara/mods/manager.h"
#include "testkit/mips_assembler.h"
#include "testkit/rdram_fixture.h"

namespace {

// A routine written with the call kit: calls game_double (0x80000400) directly.
void game_double(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 + ctx->a0); }
// The same code again at 0x80000410.
void game_twice(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 * 2); }
void regen_caller(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000600, 0x80000608);
    DEDARA_CALL(0x80000608, 0x80000400, game_double);
}

using namespace dedara;
using namespace dedara::mods;
using testkit::MipsAssembler;
namespace m = testkit::mips;

// --- the context -------------------------------------------------------------------------

TEST(RegeneratedContext, NamesIndicesAndWords) {
    HookRegenInput input;
    input.sections = {{0x100, 0x80001000, 3, 0, 0, true}, {0x400, 0x80002000, 5, 3, 2, false}};
    input.functions = {{0x0, 8}, {0x8, 4}, {0x10, 10}, {0x0, 4}, {0x4, 4}};
    input.relocs = {{0x0, 0xFFFC, 0x2, 4}, {0x8, 0x12345, 0x40, 5}, {0x4, 0x1FFFF, 0x0, 0x1FF}};
    std::vector<uint8_t> image(0x500);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);

    DedarailerContext c;
    ASSERT_TRUE(build_regenerated_context(c, input, image));
    EXPECT_EQ(c.rom, image);
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_EQ(c.sections[0].name, "patch_section_0");
    EXPECT_EQ(c.sections[1].name, "patch_section_1");
    EXPECT_EQ(c.sections[1].rom_addr, 0x400u);
    EXPECT_EQ(c.sections[1].ram_addr, 0x80002000u);
    EXPECT_EQ(c.sections[0].size, 0u);
    EXPECT_TRUE(c.sections[0].relocatable);
    EXPECT_FALSE(c.sections[1].relocatable);
    EXPECT_EQ(c.section_functions, (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3, 4}}));
    ASSERT_EQ(c.functions.size(), 5u);
    for (std::size_t f = 0; f < 5; ++f) EXPECT_EQ(c.functions[f].name, "patch_function_" + std::to_string(f));
    EXPECT_EQ(c.functions[2].vram, 0x80001010u);
    EXPECT_EQ(c.functions[2].rom, 0x110u);
    EXPECT_EQ(c.functions[2].words.size(), 2u);  // 10 bytes: two words
    EXPECT_EQ(c.functions[3].section_index, 1u);
    EXPECT_EQ(c.functions_by_vram.at(0x80002004), std::vector<std::size_t>{4});
    // Words as stored: bytes 0x110-0x113 read as a host word.
    uint32_t stored;
    std::memcpy(&stored, image.data() + 0x110, 4);
    EXPECT_EQ(c.functions[2].words[0], stored);

    // Relocations: section 0 has the first two, section 1 the last.
    ASSERT_EQ(c.sections[0].relocs.size(), 2u);
    ASSERT_EQ(c.sections[1].relocs.size(), 1u);
    const ContextReloc& event = c.sections[0].relocs[0];
    EXPECT_EQ(event.vram, 0x80001000u);
    EXPECT_EQ(event.target_section, 0xFFFCu);
    EXPECT_EQ(event.symbol_index, 0x2u);  // an event keeps its offset as symbol index
    EXPECT_EQ(event.type, RelocType::Jump26);
    EXPECT_TRUE(event.reference_symbol);
    const ContextReloc& other = c.sections[0].relocs[1];
    EXPECT_EQ(other.target_section, 0x2345u);  // low 16 bits
    EXPECT_EQ(other.target_offset, 0x40u);
    EXPECT_EQ(other.symbol_index, 0u);
    EXPECT_EQ(other.type, RelocType::Hi16);
    // The section is the low 16 bits and the type the low byte, every bit of each.
    const ContextReloc& last = c.sections[1].relocs[0];
    EXPECT_EQ(last.vram, 0x80002004u);
    EXPECT_EQ(last.type, static_cast<RelocType>(0xFF));
    EXPECT_EQ(last.target_section, 0xFFFFu);
    EXPECT_EQ(last.symbol_index, 0u);
}

TEST(RegeneratedContext, SectionWithoutFunctionsAndFunctionsOutsideTheImage) {
    HookRegenInput input;
    input.sections = {{0x0, 0x80001000, 0, 0, 0, false}, {0x10, 0x80002000, 1, 0, 0, false}};
    input.functions = {{0x0, 8}};
    DedarailerContext c;
    ASSERT_TRUE(build_regenerated_context(c, input, std::vector<uint8_t>(0x18)));
    EXPECT_TRUE(c.section_functions[0].empty());
    EXPECT_EQ(c.section_functions[1], std::vector<std::size_t>{0});

    // The function's last word would lie past the image: refused, the context left empty.
    EXPECT_FALSE(build_regenerated_context(c, input, std::vector<uint8_t>(0x14)));
    EXPECT_TRUE(c.functions.empty());
    input.sections[1].rom_addr = 0xFFFFFFF0;
    EXPECT_FALSE(build_regenerated_context(c, input, std::vector<uint8_t>(0x18)));
    // A section whose first function lies past the list.
    input.sections[1] = {0x10, 0x80002000, 1, 5, 0, false};
    EXPECT_FALSE(build_regenerated_context(c, input, std::vector<uint8_t>(0x18)));
}

// --- translated again with the hook calls -----------------------------------------------------

int g_entry_hooks = 0;
int64_t g_seen_a0 = 0;
void count_entry(uint8_t*, DedaraContext* ctx) {
    ++g_entry_hooks;
    g_seen_a0 = ctx->a0;
    ctx->a0 = 1000;  // the hooked function starts from the caller's registers anyway
}
int g_return_hooks = 0;
int64_t g_return_v0 = 0;  // what the hooked function returned when its return hook ran
void count_return(uint8_t*, DedaraContext* ctx) {
    ++g_return_hooks;
    g_return_v0 = ctx->v0;
}

// game_double's MIPS form, as the ROM stores it.
std::vector<uint8_t> double_code() {
    MipsAssembler a(0x80000400);
    a.addu(m::v0, m::a0, m::a0).jr(m::ra).nop().nop();
    return a.bytes();
}

class RegenerateTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        register_code_sections(SectionTableData{sections_, 1, 1}, OverlaySectionTable{by_overlay_, 1});
        reset_code_sections();
        overlay_load(0x1000, 0x80000400, 0x100);
        image_.assign(0x1100, 0);
        const std::vector<uint8_t> code = double_code();
        std::copy(code.begin(), code.end(), image_.begin() + 0x1000);
        std::copy(code.begin(), code.end(), image_.begin() + 0x1010);
        manager_ = std::make_unique<ModManager>();
        set_hook_slot_count(2);
        set_hook_slot_at_return(1, true);
        add_hook_to_slot(0, 0, count_entry);
        add_hook_to_slot(1, 0, count_return);
        g_entry_hooks = g_return_hooks = 0;
        ctx_ = DedaraContext{};
        init_context(&ctx_);
        ctx_.sp = static_cast<int32_t>(0x80300000u);
    }
    void TearDown() override {
        unload_all_mods(*manager_);
        manager_.reset();
        RdramTest::TearDown();
    }
    int64_t call_double(int64_t a0) {
        ctx_.a0 = a0;
        regen_caller(rdram_, &ctx_);
        return ctx_.v0;
    }

    FuncEntry funcs_[2] = {{game_double, 0x0, 0x10}, {game_twice, 0x10, 0x10}};
    SectionTableEntry sections_[1] = {{0x1000, 0x80000400, 0x100, funcs_, 2, nullptr, 0, 0}};
    int32_t by_overlay_[1] = {-1};
    std::vector<uint8_t> image_;
    std::unique_ptr<ModManager> manager_;
    DedaraContext ctx_{};
};

TEST_F(RegenerateTest, HookedFunctionRunsItsSlotsUntilUnloaded) {
    const std::vector<HookListEntry> hooks = {{0x1000, 0x80000400, false, 0}, {0x1000, 0x80000400, true, 1}};
    ASSERT_TRUE(regenerate_hooks(*manager_, hooks, get_sections_by_rom(), {}, image_).empty());
    ASSERT_NE(manager_->regenerated_code[0], nullptr);
    EXPECT_EQ(manager_->regenerated_code[1], nullptr);
    // Recorded like a replacement, with no mod id.
    ASSERT_EQ(manager_->patched_functions.count(&game_double), 1u);
    EXPECT_EQ(manager_->patched_functions.at(&game_double).mod_id, "");

    EXPECT_EQ(call_double(21), 42);
    EXPECT_EQ(g_entry_hooks, 1);
    EXPECT_EQ(g_seen_a0, 21);
    EXPECT_EQ(g_return_hooks, 1);
    get_function(0x80000400)(rdram_, &ctx_);
    EXPECT_EQ(g_entry_hooks, 2);

    unload_all_mods(*manager_);
    EXPECT_EQ(manager_->regenerated_code[0], nullptr);
    EXPECT_EQ(get_function(0x80000400), &game_double);
    EXPECT_EQ(call_double(5), 10);
    EXPECT_EQ(g_entry_hooks, 2);
}

// Two hooked functions of one section: each stands at its own address, recorded there.
TEST_F(RegenerateTest, EveryHookedFunctionOfASectionStandsAtItsOwnAddress) {
    const std::vector<HookListEntry> hooks = {{0x1000, 0x80000400, false, 0}, {0x1000, 0x80000410, false, 0}};
    ASSERT_TRUE(regenerate_hooks(*manager_, hooks, get_sections_by_rom(), {}, image_).empty());
    ASSERT_EQ(manager_->patched_functions.count(&game_twice), 1u);
    EXPECT_EQ(manager_->patched_functions.at(&game_double).vram, 0x80000400u);
    EXPECT_EQ(manager_->patched_functions.at(&game_twice).vram, 0x80000410u);
    Func* second = get_function(0x80000410);
    ASSERT_NE(second, &game_twice);
    ctx_.a0 = 7;
    second(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, 14);
    EXPECT_EQ(g_entry_hooks, 1);
    unload_all_mods(*manager_);
    EXPECT_EQ(get_function(0x80000410), &game_twice);
}

// The code handle of an input over two sections: each function goes in at its own section's
// address plus its offset; an input whose host entries run short of its functions puts
// nothing in place.
TEST_F(RegenerateTest, CodeHandlesPutEachFunctionOfEachSectionInPlace) {
    HookRegenInput input;
    input.sections = {{0x1000, 0x80000400, 0, 0, 0, false}, {0x1008, 0x80000408, 0, 1, 0, false}};
    input.functions = {{0x0, 0x10}, {0x8, 0x10}};
    input.host_entries = {&game_double, &game_twice};
    input.entry_hooks = {{0, 0}, {1, 0}};
    std::unique_ptr<ModCodeHandle> handle = build_regenerated_code_handle(*manager_, input, image_);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(manager_->patched_functions.size(), 2u);
    EXPECT_EQ(manager_->patched_functions.at(&game_double).vram, 0x80000400u);
    EXPECT_EQ(manager_->patched_functions.at(&game_twice).vram, 0x80000410u);
    ctx_.a0 = 7;
    get_function(0x80000410)(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, 14);
    EXPECT_EQ(g_entry_hooks, 1);
    restore_replaced_functions(*manager_);
    handle.reset();

    input.sections = {{0x1000, 0x80000400, 0, 0, 0, false}};
    input.functions = {{0x0, 0x10}, {0x10, 0x10}};
    input.host_entries = {&game_double};
    EXPECT_EQ(build_regenerated_code_handle(*manager_, input, image_), nullptr);
    EXPECT_TRUE(manager_->patched_functions.empty());
    EXPECT_EQ(get_function(0x80000400), &game_double);
}

TEST_F(RegenerateTest, NoHooksTranslateNothing) {
    ASSERT_TRUE(regenerate_hooks(*manager_, {}, get_sections_by_rom(), {}, image_).empty());
    EXPECT_EQ(manager_->regenerated_code[0], nullptr);
    EXPECT_TRUE(manager_->patched_functions.empty());
}

TEST_F(RegenerateTest, FailuresPutNothingInPlace) {
    const std::vector<HookListEntry> hooks = {{0x1000, 0x80000400, false, 0}};
    // The image ends before the function.
    const std::vector<uint8_t> short_image(image_.begin(), image_.begin() + 0x1008);
    std::vector<ModLoadErrorDetails> errors = regenerate_hooks(*manager_, hooks, get_sections_by_rom(), {}, short_image);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_id, "");
    EXPECT_EQ(errors[0].status, ModLoadStatus::FailedToLoadCode);
    EXPECT_EQ(errors[0].error_param, "Code mod loading internal error");
    // A hook into a section the game does not have.
    errors = regenerate_hooks(*manager_, {{0x5000, 0x80000400, false, 0}}, get_sections_by_rom(), {}, image_);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].status, ModLoadStatus::FailedToLoadCode);
    EXPECT_NE(errors[0].error_param.find(":section: 0x5000 func: 0x80000400"), std::string::npos)
        << errors[0].error_param;
    EXPECT_TRUE(manager_->patched_functions.empty());
    // Code that cannot be translated (a system call).
    std::vector<uint8_t> bad = image_;
    bad[0x1003] = 0x0C;
    bad[0x1000] = bad[0x1001] = bad[0x1002] = 0;
    testing::internal::CaptureStderr();
    errors = regenerate_hooks(*manager_, hooks, get_sections_by_rom(), {}, bad);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(manager_->patched_functions.empty());
    EXPECT_EQ(call_double(4), 8);
    EXPECT_EQ(g_entry_hooks, 0);
}

// A patch section (this game has none) through the accessor seam: patch section 0 at ROM
// 0x2000, RAM 0x80000400, implementing game_double.
FuncEntry g_patch_funcs[1] = {{game_double, 0x0, 0x10}};
std::vector<uint8_t> g_patch_image;
std::size_t patch_count() { return 1; }
uint32_t patch_rom(uint16_t) { return 0x2000; }
uint32_t patch_ram(uint16_t) { return 0x80000400; }
bool patch_at(uint16_t, uint64_t index, FuncEntry& out) {
    if (index != 0) return false;
    out = g_patch_funcs[0];
    return true;
}
std::pair<const RelocEntry*, std::size_t> patch_relocs(uint16_t) { return {nullptr, 0}; }
bool patch_find(uint16_t, uint32_t offset, FuncEntry& out) {
    if (offset != 0) return false;
    out = g_patch_funcs[0];
    return true;
}
std::span<const uint8_t> patch_image() { return g_patch_image; }

TEST_F(RegenerateTest, FunctionsOfPatchSectionsAreTranslatedFromThePatchImage) {
    g_patch_image.assign(0x2010, 0);
    const std::vector<uint8_t> code = double_code();
    std::copy(code.begin(), code.end(), g_patch_image.begin() + 0x2000);
    const PatchSectionTable patches{&patch_count, &patch_rom, &patch_at, HookRegenSources{&patch_ram, &patch_relocs, &patch_find},
                                    &patch_image};
    const BasePatchedMap base_patched = {{&game_double, PatchedFunctionRef{0, 0}}};
    // The game image holds no code at all: only the patch image is read.
    const std::vector<uint8_t> empty_game(0x1100, 0xFF);
    ASSERT_TRUE(regenerate_hooks(*manager_, {{0x1000, 0x80000400, false, 0}}, get_sections_by_rom(), base_patched,
                                 empty_game, patches)
                    .empty());
    EXPECT_EQ(manager_->regenerated_code[0], nullptr);
    ASSERT_NE(manager_->regenerated_code[1], nullptr);
    EXPECT_EQ(call_double(8), 16);
    EXPECT_EQ(g_entry_hooks, 1);

    // A patch image without the function: both handles go, nothing stays in place.
    unload_all_mods(*manager_);
    g_patch_image.assign(0x100, 0);
    const std::vector<ModLoadErrorDetails> errors = regenerate_hooks(
        *manager_, {{0x1000, 0x80000400, false, 0}}, get_sections_by_rom(), base_patched, empty_game, patches);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(manager_->regenerated_code[1], nullptr);
    EXPECT_TRUE(manager_->patched_functions.empty());
    EXPECT_EQ(call_double(3), 6);
}

// A patch section whose function list answers by index but not by offset, or by offset with
// a function of no ROM bytes: the second input cannot be built, and its failure comes back
// as it is, with no second handle and the game function left as it was.
enum class Lookup { Absent, NoRomBytes };
Lookup g_lookup = Lookup::Absent;
bool patch_find_failing(uint16_t, uint32_t offset, FuncEntry& out) {
    if (offset != 0 || g_lookup == Lookup::Absent) return false;
    out = FuncEntry{game_double, 0x0, 0x0};
    return true;
}

TEST_F(RegenerateTest, APatchFunctionThatCannotBeHookedFailsWithItsOwnReason) {
    g_patch_image.assign(0x2010, 0);
    const std::vector<uint8_t> code = double_code();
    std::copy(code.begin(), code.end(), g_patch_image.begin() + 0x2000);
    const PatchSectionTable patches{&patch_count, &patch_rom, &patch_at,
                                    HookRegenSources{&patch_ram, &patch_relocs, &patch_find_failing}, &patch_image};
    const BasePatchedMap base_patched = {{&game_double, PatchedFunctionRef{0, 0}}};
    const struct {
        Lookup lookup;
        const char* param;
    } cases[] = {
        {Lookup::Absent, "Function to be hooked does not exist:section: 0x2000 func: 0x80000400"},
        {Lookup::NoRomBytes, "Function is not hookable:section: 0x2000 func: 0x80000400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        g_lookup = c.lookup;
        const std::vector<ModLoadErrorDetails> errors = regenerate_hooks(
            *manager_, {{0x1000, 0x80000400, false, 0}}, get_sections_by_rom(), base_patched, image_, patches);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].status, ModLoadStatus::FailedToLoadCode);
        EXPECT_EQ(errors[0].error_param, c.param);
        EXPECT_EQ(manager_->regenerated_code[0], nullptr);
        EXPECT_EQ(manager_->regenerated_code[1], nullptr);
        EXPECT_TRUE(manager_->patched_functions.empty());
        EXPECT_EQ(get_function(0x80000400), &game_double);
        EXPECT_EQ(call_double(3), 6);
        EXPECT_EQ(g_entry_hooks, 0);
    }
}

// A patch section whose functions lie in the other order than the game functions they
// implement: patch section 0 at ROM 0x3000, RAM 0x80000800 holds patch_address at +0x0
// (standing for game_twice; it reads the address of the game's section 0 + 0x30 through a
// relocated pair, its halves left zero) and patch_double at +0x10 (standing for game_double).
void patch_address_host(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }
void patch_double_host(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 + ctx->a0); }
FuncEntry g_crossed_funcs[2] = {{patch_address_host, 0x0, 0x10}, {patch_double_host, 0x10, 0x10}};
// Fields: offset, target offset, target section, type.
RelocEntry g_crossed_relocs[2] = {{0x0, 0x30, 0, 5}, {0x4, 0x30, 0, 6}};
std::vector<uint8_t> g_crossed_image;
uint32_t crossed_rom(uint16_t) { return 0x3000; }
uint32_t crossed_ram(uint16_t) { return 0x80000800; }
bool crossed_at(uint16_t, uint64_t index, FuncEntry& out) {
    if (index > 1) return false;
    out = g_crossed_funcs[index];
    return true;
}
std::pair<const RelocEntry*, std::size_t> crossed_relocs(uint16_t) { return {g_crossed_relocs, 2}; }
bool crossed_find(uint16_t, uint32_t offset, FuncEntry& out) {
    for (const FuncEntry& f : g_crossed_funcs) {
        if (f.offset == offset) {
            out = f;
            return true;
        }
    }
    return false;
}
std::span<const uint8_t> crossed_image() { return g_crossed_image; }

// The hooks come in the game's order (game_double at entry, then game_twice at return); the
// patch functions are translated in their own section's order, so that each gets the
// relocations inside it, and each calls its own hook's slot.
TEST_F(RegenerateTest, PatchFunctionsAreTakenInTheirSectionsOrderWithTheirRelocations) {
    MipsAssembler address(0x80000800);
    address.lui(m::v0, 0).addiu(m::v0, m::v0, 0).jr(m::ra).nop();
    const std::vector<uint8_t> low = address.bytes(), high = double_code();
    g_crossed_image.assign(0x3020, 0);
    std::copy(low.begin(), low.end(), g_crossed_image.begin() + 0x3000);
    std::copy(high.begin(), high.end(), g_crossed_image.begin() + 0x3010);
    const PatchSectionTable patches{&patch_count, &crossed_rom, &crossed_at,
                                    HookRegenSources{&crossed_ram, &crossed_relocs, &crossed_find}, &crossed_image};
    const BasePatchedMap base_patched = {{&game_double, PatchedFunctionRef{0, 1}}, {&game_twice, PatchedFunctionRef{0, 0}}};
    const std::vector<HookListEntry> hooks = {{0x1000, 0x80000400, false, 0}, {0x1000, 0x80000410, true, 1}};
    ASSERT_TRUE(regenerate_hooks(*manager_, hooks, get_sections_by_rom(), base_patched, image_, patches).empty());
    EXPECT_EQ(manager_->regenerated_code[0], nullptr);
    ASSERT_NE(manager_->regenerated_code[1], nullptr);
    ASSERT_EQ(manager_->patched_functions.size(), 2u);
    EXPECT_EQ(manager_->patched_functions.at(&patch_address_host).vram, 0x80000800u);
    EXPECT_EQ(manager_->patched_functions.at(&patch_double_host).vram, 0x80000810u);

    Func* address_fn = get_function(0x80000800);
    ASSERT_NE(address_fn, &patch_address_host);
    ctx_.v0 = 0x5A;
    address_fn(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, static_cast<int32_t>(0x80000430u));
    EXPECT_EQ(g_entry_hooks, 0);
    EXPECT_EQ(g_return_hooks, 1);
    EXPECT_EQ(g_return_v0, static_cast<int32_t>(0x80000430u));  // run at the return
    Func* double_fn = get_function(0x80000810);
    ASSERT_NE(double_fn, &patch_double_host);
    ctx_.a0 = 9;
    double_fn(rdram_, &ctx_);
    EXPECT_EQ(ctx_.v0, 18);
    EXPECT_EQ(g_entry_hooks, 1);
    EXPECT_EQ(g_return_hooks, 1);
}

}  // namespace
