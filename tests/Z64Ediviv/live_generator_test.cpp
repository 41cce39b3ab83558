// The live generator driven by hand, its output run on the RDRAM fixture: entry and return
// hooks, internal calls and gotos, switches with their out-of-range stubs, the patching of
// import and reference calls, function entries, the failures that finish reports,
// trampolines, the protection of the code, and a game thread ended inside generated code.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "Z64Ediviv/live_generator.h"
#include "Z64Ediviv/translator.h"
#include "dedara/context.h"
#include "n64os/threads.h"
#include "process_maps.h"
#include "testkit/game_threads.h"
#include "testkit/mips_assembler.h"
#include "testkit/rdram_fixture.h"

namespace Z64Ediviv {
namespace {

using dedara::mods::DedarailerContext;
using dedara::mods::kSectionImport;

// What the host functions saw, in order.
std::vector<std::string> g_calls;
uint8_t* g_rdram = nullptr;
DedaraContext* g_ctx = nullptr;

std::string who(uint8_t* rdram, DedaraContext* ctx) {
    return rdram == g_rdram && ctx == g_ctx ? "" : " (wrong rdram or context)";
}
void record_hook(uint8_t* rdram, DedaraContext* ctx, std::size_t slot) {
    g_calls.push_back(fmt::format("hook {}{}", slot, who(rdram, ctx)));
}
template <char Name>
void record_call(uint8_t* rdram, DedaraContext* ctx) {
    g_calls.push_back(std::string(1, Name) + who(rdram, ctx));
}
void record_syscall(uint8_t* rdram, DedaraContext* ctx, int32_t address) {
    g_calls.push_back(fmt::format("syscall {:08X}{}", static_cast<uint32_t>(address), who(rdram, ctx)));
}

const void* host(void (*f)(uint8_t*, DedaraContext*)) { return reinterpret_cast<const void*>(f); }

LiveGeneratorRuntimeLinks test_links() {
    LiveGeneratorRuntimeLinks links;
    links.run_hook = &record_hook;
    links.switch_error = &dedara::switch_error;
    return links;
}

// Two sections: 0 relocatable at 0x80100000, 1 fixed at 0x80200000.
DedarailerContext two_sections() {
    DedarailerContext c;
    c.sections.resize(2);
    c.sections[0].ram_addr = 0x80100000;
    c.sections[0].relocatable = true;
    c.sections[1].ram_addr = 0x80200000;
    return c;
}

class LiveGeneratorTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::init_context(&ctx_);
        g_calls.clear();
        g_rdram = rdram_;
        g_ctx = &ctx_;
    }
    std::vector<std::string> run(const LiveGeneratedCode& code, std::size_t index) {
        g_calls.clear();
        code.function_entry(index)(rdram_, &ctx_);
        return g_calls;
    }
    DedaraContext ctx_{};
    DedarailerContext context_ = two_sections();
};

using Calls = std::vector<std::string>;

void import_call(LiveGenerator& g, const DedarailerContext& c, std::size_t import) {
    g.call_reference_symbol(c, kSectionImport, import, 0);
}

TEST_F(LiveGeneratorTest, EntryHooksRunFirstAndReturnHooksLast) {
    LiveGeneratorRuntimeLinks links = test_links();
    links.entry_hooks = {{0, 7}};
    links.return_hooks = {{2, 9}};
    LiveGenerator g(3, links);
    for (std::size_t i = 0; i < 3; ++i) {
        g.begin_function(fmt::format("f{}", i), i);
        import_call(g, context_, 0);
        g.return_from_function(context_, i);
        g.end_function();
    }
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    EXPECT_TRUE(code.patch_import(0, host(&record_call<'A'>)));
    EXPECT_EQ(run(code, 0), (Calls{"hook 7", "A"}));
    EXPECT_EQ(run(code, 1), (Calls{"A"}));
    EXPECT_EQ(run(code, 2), (Calls{"A", "hook 9"}));
}

TEST_F(LiveGeneratorTest, InternalCallsAndGotosBothWays) {
    LiveGenerator g(2, test_links());
    g.begin_function("caller", 0);
    g.jump_to_label("skip");  // forward, over a call
    import_call(g, context_, 2);
    g.place_label("skip");
    g.call_function_index(context_, 1);  // begun after this call
    import_call(g, context_, 0);
    g.return_from_function(context_, 0);
    g.end_function();
    g.begin_function("callee", 1);
    g.jump_to_label("second");
    g.place_label("first");
    import_call(g, context_, 1);
    g.jump_to_label("done");
    g.place_label("second");
    import_call(g, context_, 0);
    g.jump_to_label("first");  // backward
    g.place_label("done");
    g.return_from_function(context_, 1);
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    code.patch_import(0, host(&record_call<'A'>));
    code.patch_import(1, host(&record_call<'B'>));
    code.patch_import(2, host(&record_call<'X'>));
    EXPECT_EQ(run(code, 0), (Calls{"A", "B", "A"}));
}

TEST_F(LiveGeneratorTest, FinishFailsWithNoCodeForEveryUnresolvedOrRefusedConstruct) {
    const DedarailerContext c = two_sections();
    struct Case {
        const char* what;
        void (*body)(LiveGenerator&, const DedarailerContext&);
        bool with_syscall_handler;
    };
    const Case cases[] = {
        {"a callee never begun", [](LiveGenerator& g, const DedarailerContext& c) { g.call_function_index(c, 1); }},
        {"a callee beyond the function count",
         [](LiveGenerator& g, const DedarailerContext& c) { g.call_function_index(c, 9); }},
        {"a goto whose label is never placed", [](LiveGenerator& g, const DedarailerContext&) { g.jump_to_label("L"); }},
        {"a switch entry without its label",
         [](LiveGenerator& g, const DedarailerContext& c) {
             JumpTableInfo t;  // in the fixed section, so that the table itself is found
             t.table_address = 0x80200100;
             t.section_index = 1;
             t.entries = {0x80200010};
             g.open_switch(c, t, 4);
         }},
        {"a named call", [](LiveGenerator& g, const DedarailerContext&) { g.call_named_function("f"); }},
        {"a system call without a handler", [](LiveGenerator& g, const DedarailerContext&) { g.system_call(0x80100040); }},
    };
    for (const Case& k : cases) {
        LiveGenerator g(2, test_links());
        g.begin_function("f", 0);
        k.body(g, c);
        g.return_from_function(c, 0);
        g.end_function();
        LiveGeneratedCode code = g.finish();
        EXPECT_FALSE(code.good) << k.what;
        EXPECT_EQ(code.code, nullptr) << k.what;
        EXPECT_TRUE(code.function_entries.empty()) << k.what;
        EXPECT_EQ(code.function_entry(0), nullptr) << k.what;
    }
    LiveGenerator beyond(1, test_links());
    beyond.begin_function("f", 1);  // the index does not exist
    EXPECT_FALSE(beyond.finish().good);
}

TEST_F(LiveGeneratorTest, SystemCallsReachTheHandler) {
    LiveGeneratorRuntimeLinks links = test_links();
    links.syscall_handler = &record_syscall;
    LiveGenerator g(1, links);
    g.begin_function("f", 0);
    g.system_call(0x80100040);
    g.return_from_function(context_, 0);
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    EXPECT_EQ(run(code, 0), (Calls{"syscall 80100040"}));
}

TEST_F(LiveGeneratorTest, AbsentEntriesAreNull) {
    LiveGenerator g(4, test_links());
    for (std::size_t i : {0u, 2u}) {
        g.begin_function("f", i);
        g.return_from_function(context_, i);
        g.end_function();
    }
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    EXPECT_NE(code.function_entry(0), nullptr);
    EXPECT_NE(code.function_entry(2), nullptr);
    EXPECT_NE(code.function_entry(0), code.function_entry(2));
    EXPECT_EQ(code.function_entry(1), nullptr);
    EXPECT_EQ(code.function_entry(3), nullptr);
    EXPECT_EQ(code.function_entry(4), nullptr);
    EXPECT_GT(code.code_size, 0u);
    EXPECT_FALSE(g.finish().good);  // once only
}

TEST_F(LiveGeneratorTest, ImportAndReferencePatchesReachNewTargetsAtEverySite) {
    LiveGenerator g(1, test_links());
    g.begin_function("f", 0);
    import_call(g, context_, 3);
    g.call_reference_symbol(context_, 1, 0, 0x40);
    import_call(g, context_, 3);
    g.call_reference_symbol(context_, 0, 0, 0x10);
    g.return_from_function(context_, 0);
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    EXPECT_FALSE(g.failed());
    ASSERT_EQ(code.num_reference_call_sites(), 2u);
    EXPECT_EQ(code.reference_call_site_key(0), 0x40ull << 32 | 1);
    EXPECT_EQ(code.reference_call_site_key(1), 0x10ull << 32 | 0);
    EXPECT_EQ(code.import_call_sites.count(3), 2u);

    code.patch_import(3, host(&record_call<'A'>));
    code.patch_reference_call_site(0, host(&record_call<'B'>));
    code.patch_reference_call_site(1, host(&record_call<'C'>));
    EXPECT_EQ(run(code, 0), (Calls{"A", "B", "A", "C"}));
    code.patch_import(3, host(&record_call<'X'>));
    code.patch_reference_call_site(0, host(&record_call<'Y'>));
    code.patch_reference_call_site(1, host(&record_call<'Z'>));
    EXPECT_EQ(run(code, 0), (Calls{"X", "Y", "X", "Z"}));
    EXPECT_TRUE(code.patch_import(99, host(&record_call<'Q'>)));  // no sites: nothing happens
    EXPECT_FALSE(code.patch_reference_call_site(2, host(&record_call<'Q'>)));
    EXPECT_EQ(run(code, 0), (Calls{"X", "Y", "X", "Z"}));

    const testing::ProcessMaps maps = testing::read_process_maps(reinterpret_cast<uintptr_t>(code.function_entry(0)));
    EXPECT_EQ(maps.perms_at, "r-xp");
    EXPECT_FALSE(maps.any_writable_executable);

    // One site of an import on pages that cannot be reopened fails the whole import.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* gone = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    munmap(gone, page);
    code.import_call_sites.emplace(3, reinterpret_cast<uintptr_t>(gone));
    EXPECT_FALSE(code.patch_import(3, host(&record_call<'A'>)));
}

// The translators drive the generator: f calls g (jal with its delay slot) and returns;
// g carries an entry hook, f a return hook.
TEST_F(LiveGeneratorTest, TranslatedCallsAndReturnsRunWithTheirHooks) {
    using namespace testkit::mips;
    constexpr uint32_t kBase = 0x80100000;
    testkit::MipsModule m;
    const uint16_t s = m.add_section(kBase);
    testkit::MipsAssembler f(kBase);
    f.jal(kBase + 0x10).nop();
    f.jr(ra).nop();
    m.add_function(s, f, "f");
    testkit::MipsAssembler g(kBase + 0x10);
    g.jr(ra).nop();
    m.add_function(s, g, "g");

    LiveGeneratorRuntimeLinks links = test_links();
    links.entry_hooks = {{1, 4}};
    links.return_hooks = {{0, 6}};
    LiveGenerator gen(2, links);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(translate_function(gen, m.context(), i, nullptr, nullptr, true));
    }
    LiveGeneratedCode code = gen.finish();
    ASSERT_TRUE(code.good);
    EXPECT_EQ(run(code, 0), (Calls{"hook 4", "hook 6"}));
    EXPECT_EQ(run(code, 1), (Calls{"hook 4"}));
}

// A switch over three entries in each of two functions: "first" with its table in the
// relocatable section, "second" in the fixed one.
constexpr uint32_t kTable0 = 0x80100100, kTable1 = 0x80200100;
constexpr uint32_t kJump0 = 0x80100010, kJump1 = 0x80200010;

void switch_function(LiveGenerator& g, const DedarailerContext& c, const char* name, std::size_t index,
                     uint32_t table_address, uint32_t jump_address, uint16_t section) {
    JumpTableInfo t;
    t.table_address = table_address;
    t.jump_address = jump_address;
    t.section_index = section;
    t.entries = {table_address - 0x80, table_address - 0x60, table_address - 0x40};
    g.begin_function(name, index);
    g.open_switch(c, t, 4);  // a0 holds the address of the selected entry
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        g.place_label(fmt::format("L_{:08X}", t.entries[i]));
        import_call(g, c, i);
        g.return_from_function(c, index);
    }
    g.end_function();
}

class SwitchTest : public LiveGeneratorTest {
protected:
    void SetUp() override {
        LiveGeneratorTest::SetUp();
        LiveGeneratorRuntimeLinks links = test_links();
        links.local_section_addresses = sections_;
        LiveGenerator g(2, links);
        switch_function(g, context_, "first", 0, kTable0, kJump0, 0);
        switch_function(g, context_, "second", 1, kTable1, kJump1, 1);
        code_ = g.finish();
        ASSERT_TRUE(code_.good);
        code_.patch_import(0, host(&record_call<'A'>));
        code_.patch_import(1, host(&record_call<'B'>));
        code_.patch_import(2, host(&record_call<'C'>));
    }
    Calls select(std::size_t function, uint32_t entry_address) {
        ctx_.a0 = static_cast<int32_t>(entry_address);  // sign-extended, as MIPS registers hold it
        return run(code_, function);
    }
    int32_t sections_[2] = {static_cast<int32_t>(0x80100000), static_cast<int32_t>(0x80200000)};
    LiveGeneratedCode code_;
};

TEST_F(SwitchTest, EntriesFollowTheirSectionAndOutOfRangeEndsWithTheFunctionsName) {
    EXPECT_EQ(select(0, kTable0 + 8), (Calls{"C"}));
    EXPECT_EQ(select(0, kTable0), (Calls{"A"}));
    EXPECT_EQ(select(1, kTable1 + 4), (Calls{"B"}));
    // The relocatable section moves after generation: its table moves with it.
    sections_[0] = static_cast<int32_t>(0x80500000);
    EXPECT_EQ(select(0, 0x80500100 + 4), (Calls{"B"}));
    sections_[1] = static_cast<int32_t>(0x80600000);  // the fixed section's table stays
    EXPECT_EQ(select(1, kTable1 + 8), (Calls{"C"}));

    // The runtime's report goes to standard output; the death test reads standard error.
    EXPECT_EXIT((dup2(2, 1), select(0, 0x80500100 + 12)), ::testing::ExitedWithCode(1),
                "Switch-case out of bounds in first at 0x80100010 for jump table at 0x80100100");
    EXPECT_EXIT((dup2(2, 1), select(1, kTable1 + 12)), ::testing::ExitedWithCode(1),
                "Switch-case out of bounds in second at 0x80200010 for jump table at 0x80200100");
    EXPECT_EXIT((dup2(2, 1), select(1, kTable1 - 4)), ::testing::ExitedWithCode(1),
                "Switch-case out of bounds in second at 0x80200010");
}

// Two switches in one function: the second's table is resolved at the function's end too.
TEST_F(LiveGeneratorTest, EveryTableOfAFunctionIsResolved) {
    int32_t sections[1] = {static_cast<int32_t>(0x80100000)};
    LiveGeneratorRuntimeLinks links = test_links();
    links.local_section_addresses = sections;
    LiveGenerator g(1, links);
    JumpTableInfo first, second;
    first.table_address = kTable0;
    first.jump_address = kJump0;
    first.entries = {kTable0 - 0x80, kTable0 - 0x60};
    second.table_address = kTable0 + 0x100;
    second.jump_address = kJump0 + 8;
    second.entries = {kTable0 - 0x40, kTable0 - 0x20};
    g.begin_function("f", 0);
    g.open_switch(context_, first, 4);  // on a0
    g.place_label(fmt::format("L_{:08X}", first.entries[0]));
    g.open_switch(context_, second, 5);  // on a1
    g.place_label(fmt::format("L_{:08X}", first.entries[1]));
    import_call(g, context_, 0);
    g.return_from_function(context_, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        g.place_label(fmt::format("L_{:08X}", second.entries[i]));
        import_call(g, context_, 1 + i);
        g.return_from_function(context_, 0);
    }
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    code.patch_import(0, host(&record_call<'A'>));
    code.patch_import(1, host(&record_call<'B'>));
    code.patch_import(2, host(&record_call<'C'>));
    ctx_.a0 = static_cast<int32_t>(kTable0);
    ctx_.a1 = static_cast<int32_t>(kTable0 + 0x100 + 4);
    EXPECT_EQ(run(code, 0), (Calls{"C"}));
    ctx_.a0 = static_cast<int32_t>(kTable0 + 4);
    EXPECT_EQ(run(code, 0), (Calls{"A"}));
}

// Mod functions may have no name: the report then names none.
TEST_F(LiveGeneratorTest, OutOfRangeInANamelessFunctionReportsAnEmptyName) {
    int32_t sections[1] = {static_cast<int32_t>(0x80100000)};
    LiveGeneratorRuntimeLinks links = test_links();
    links.local_section_addresses = sections;
    LiveGenerator g(1, links);
    switch_function(g, context_, "", 0, kTable0, kJump0, 0);
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    ctx_.a0 = static_cast<int32_t>(kTable0 + 12);
    EXPECT_EXIT((dup2(2, 1), run(code, 0)), ::testing::ExitedWithCode(1),
                "Switch-case out of bounds in  at 0x80100010 for jump table at 0x80100100");
}

TEST_F(LiveGeneratorTest, GameSectionIndicesChooseTheSectionAddressOfARegeneratedTable) {
    // Every one of the low 16 bits picks the section: the last of 65536 holds the address.
    std::vector<int32_t> sections(0x10000, 0);
    sections[0xFFFF] = static_cast<int32_t>(0x80700000);
    LiveGeneratorRuntimeLinks links = test_links();
    links.local_section_addresses = sections.data();
    links.game_section_indices = {0xABCDFFFF, 0};  // context section 0 is game section 0xFFFF
    LiveGenerator g(1, links);
    switch_function(g, context_, "f", 0, kTable0, kJump0, 0);
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    code.patch_import(1, host(&record_call<'B'>));
    ctx_.a0 = static_cast<int32_t>(0x80700100 + 4);
    EXPECT_EQ(run(code, 0), (Calls{"B"}));
}

// A switch's table is found through its section: one beyond the context's, a relocatable one
// without section addresses, or a regenerated one whose section has no game section is
// refused; each beside the same switch that can be found.
TEST_F(LiveGeneratorTest, SwitchesWhoseTableCannotBeFoundAreRefused) {
    struct Case {
        const char* what;
        uint16_t section;
        bool second_relocatable;
        bool addresses;
        std::vector<uint64_t> game_sections;
        bool good;
    };
    const Case cases[] = {
        {"a fixed section needs no addresses", 1, false, false, {}, true},
        {"a section beyond the context's", 2, false, true, {}, false},
        {"a relocatable section with addresses", 0, false, true, {}, true},
        {"a relocatable section without them", 0, false, false, {}, false},
        {"a regenerated table's game section", 1, true, true, {2, 0}, true},
        {"a section past the game section list", 1, true, true, {2}, false},
    };
    int32_t sections[3] = {static_cast<int32_t>(0x80100000), static_cast<int32_t>(0x80200000), 0};
    for (const Case& k : cases) {
        DedarailerContext c = two_sections();
        c.sections[1].relocatable = k.second_relocatable;
        LiveGeneratorRuntimeLinks links = test_links();
        if (k.addresses) links.local_section_addresses = sections;
        links.game_section_indices = k.game_sections;
        LiveGenerator g(1, links);
        switch_function(g, c, "f", 0, k.section == 0 ? kTable0 : kTable1, k.section == 0 ? kJump0 : kJump1, k.section);
        EXPECT_EQ(g.finish().good, k.good) << k.what;
    }
}

uint64_t g_word = 0;
uint64_t trampoline_target(uint8_t* rdram, DedaraContext* ctx, uint64_t word) {
    g_word = word;
    g_calls.push_back("target" + who(rdram, ctx));
    return word * 10 + 1;
}

TEST_F(LiveGeneratorTest, TrampolinesPassTheirWordAndReturnTheTargetsResult) {
    Trampoline t = make_trampoline(reinterpret_cast<const void*>(&trampoline_target), 5);
    ASSERT_NE(t.entry, nullptr);
    ASSERT_NE(t.code, nullptr);
    const testing::ProcessMaps maps = testing::read_process_maps(reinterpret_cast<uintptr_t>(t.entry));
    EXPECT_EQ(maps.perms_at, "r-xp");
    EXPECT_FALSE(maps.any_writable_executable);
    const auto call = reinterpret_cast<uint64_t (*)(uint8_t*, DedaraContext*)>(t.entry);
    EXPECT_EQ(call(rdram_, &ctx_), 51u);
    EXPECT_EQ(g_word, 5u);
    EXPECT_EQ(g_calls, (Calls{"target"}));
    trampoline_free(t);
    EXPECT_EQ(t.code, nullptr);
    EXPECT_EQ(t.entry, nullptr);
}

// A game thread that ends (thread_destroy of itself) inside a host call made by generated
// code unwinds through the generated frame to the thread's host main function.
testkit::Journal* g_journal = nullptr;
void end_this_thread(uint8_t* rdram, DedaraContext*) {
    g_journal->add("ending");
    n64os::thread_destroy(rdram, 0);
}
void never_reached(uint8_t*, DedaraContext*) { g_journal->add("after the end"); }

class GeneratedFrameThreadTest : public testkit::GameThreadTest {};

TEST_F(GeneratedFrameThreadTest, AGameThreadEndedInsideGeneratedCodeUnwindsCleanly) {
    const DedarailerContext c = two_sections();
    LiveGenerator g(1, test_links());
    g.begin_function("f", 0);
    import_call(g, c, 0);
    import_call(g, c, 1);
    g.return_from_function(c, 0);
    g.end_function();
    LiveGeneratedCode code = g.finish();
    ASSERT_TRUE(code.good);
    code.patch_import(0, host(&end_this_thread));
    code.patch_import(1, host(&never_reached));
    dedara::Func* entry = code.function_entry(0);

    testkit::Journal& log = journal();
    g_journal = &log;
    struct Guard {
        testkit::Journal* log;
        ~Guard() { log->add("frames below unwound"); }
    };
    const uint32_t t = threads().create(5, 10, [entry, &log](uint8_t* rdram, DedaraContext* ctx) {
        Guard guard{&log};
        log.add("enter");
        entry(rdram, ctx);
        log.add("returned");
    });
    threads().boot({t});
    ASSERT_TRUE(log.wait_for_size(3));
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"enter", "ending", "frames below unwound"}));
}

}  // namespace
}  // namespace Z64Ediviv
