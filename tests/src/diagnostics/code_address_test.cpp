// Code-address lines: modules from the process's mappings, symbols from the ELF
// symbol tables, names demangled without allocating.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/code_address.h"

namespace diagtest {
__attribute__((noinline)) int resolve_me(int x) {
    asm volatile("");
    return x * 3 + 1;
}
}  // namespace diagtest

namespace {

struct DemangleCase {
    const char* mangled;
    const char* plain;
    bool handled;
};

TEST(Demangle, FunctionNamesWithoutParameters) {
    const DemangleCase cases[] = {
        {"_ZN3bmk11diagnostics12crash_filterERKN8platform9FaultInfoE", "bmk::diagnostics::crash_filter", true},
        {"_ZNK3Foo3barEv", "Foo::bar", true},
        {"_ZN3FooC2Ev", "Foo::Foo", true},
        {"_ZN3FooD1Ev", "Foo::~Foo", true},
        {"_ZN12_GLOBAL__N_16helperEi", "(anonymous namespace)::helper", true},
        {"_ZL6helperi", "helper", true},
        {"_ZSt9terminatev", "std::terminate", true},
        {"_ZNSt6thread6detachEv", "std::thread::detach", true},
        {"_ZN3foo3barB5cxx11Ev", "foo::bar", true},
        {"_ZN3foo3barEv.cold", "foo::bar [clone .cold]", true},
        {"main", "main", true},
        {"func_80001000", "func_80001000", true},
        // Forms left as they are.
        {"_Z3maxIiET_S0_S0_", "_Z3maxIiET_S0_S0_", false},
        {"_ZN3FooplERKS_", "_ZN3FooplERKS_", false},
        {"_ZN3FooIiE3getEv", "_ZN3FooIiE3getEv", false},
        {"_ZZ4mainE1x", "_ZZ4mainE1x", false},
        {"_ZN99short", "_ZN99short", false},
        {"_ZN", "_ZN", false},
        // A nested name with no component (only qualifiers or local marks before its end).
        {"_ZNE", "_ZNE", false},
        {"_ZNKEv", "_ZNKEv", false},
        {"_ZNLEv", "_ZNLEv", false},
    };
    for (const auto& c : cases) {
        char out[256];
        EXPECT_EQ(platform::demangle_function_name(c.mangled, out, sizeof out), c.handled) << c.mangled;
        EXPECT_STREQ(out, c.plain) << c.mangled;
    }
}

TEST(Demangle, TruncatesToTheBuffer) {
    char out[8];
    platform::demangle_function_name("_ZN3bmk11diagnostics4dumpEv", out, sizeof out);
    EXPECT_STREQ(out, "bmk::di");
}

class CodeAddressTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::CodeAddressResolver> resolver = std::make_unique<platform::CodeAddressResolver>();
    platform::CodeAddress where{};
    void SetUp() override { resolver->refresh(); }
};

TEST_F(CodeAddressTest, NamesAFunctionOfTheProgram) {
    const auto start = reinterpret_cast<uint64_t>(&diagtest::resolve_me);
    resolver->describe(start + 2, false, where);
    EXPECT_STREQ(where.module, "test_shell");
    EXPECT_GT(where.module_offset, 0u);
    EXPECT_LE(where.module_offset, start + 2);
    EXPECT_STREQ(where.symbol, "diagtest::resolve_me");
    EXPECT_EQ(where.symbol_offset, 2u);

    // A return address right behind the routine's start still names it.
    resolver->describe(start + 1, true, where);
    EXPECT_STREQ(where.symbol, "diagtest::resolve_me");
    EXPECT_EQ(where.symbol_offset, 1u);
}

TEST_F(CodeAddressTest, NamesALibraryFunction) {
    resolver->describe(reinterpret_cast<uint64_t>(&::getpid), false, where);
    EXPECT_EQ(std::string(where.module).rfind("libc.so", 0), 0u) << where.module;
    EXPECT_NE(std::string(where.symbol).find("getpid"), std::string::npos) << where.symbol;
    EXPECT_EQ(where.symbol_offset, 0u);
}

TEST_F(CodeAddressTest, CodeOutsideAnyModuleHasNoNames) {
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    resolver->refresh();
    resolver->describe(reinterpret_cast<uint64_t>(page) + 16, false, where);
    munmap(page, 4096);
    EXPECT_STREQ(where.module, "?");
    EXPECT_EQ(where.module_offset, 0u);
    EXPECT_STREQ(where.symbol, "");
    // An address nothing maps.
    resolver->describe(8, false, where);
    EXPECT_STREQ(where.module, "?");
}

}  // namespace
