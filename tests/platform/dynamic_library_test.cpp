// Host libraries opened by absolute path only.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// The absolute path of the library that holds `symbol` in this process.
std::string library_of(const void* symbol) {
    Dl_info info{};
    if (::dladdr(symbol, &info) == 0 || !info.dli_fname) return "";
    return std::filesystem::canonical(info.dli_fname).string();
}

// A name without a leading slash is refused before the loader could search for it, even
// the name of a library the loader would find; an absolute path is opened.
TEST(DynamicLibraryTest, OnlyAbsolutePathsAreOpened) {
    const std::string libm = library_of(reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::cos)));
    ASSERT_FALSE(libm.empty());
    ASSERT_EQ(libm.front(), '/');
    const std::string name = std::filesystem::path(libm).filename().string();
    for (const std::string& relative : {std::string(), name, "./" + name, "x86_64-linux-gnu/" + name}) {
        SCOPED_TRACE(relative);
        std::string error = "untouched";
        EXPECT_EQ(platform::open_dynamic_library(relative, error), nullptr);
        EXPECT_EQ(error, "not an absolute path");
    }

    std::string error;
    void* library = platform::open_dynamic_library(libm, error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_NE(platform::dynamic_library_symbol(library, "cos"), nullptr);
    EXPECT_EQ(platform::dynamic_library_symbol(library, "no_such_symbol_here"), nullptr);
    // No library is no library (not the loader's search of every loaded one), and no name
    // finds nothing.
    EXPECT_EQ(platform::dynamic_library_symbol(nullptr, "cos"), nullptr);
    EXPECT_EQ(platform::dynamic_library_symbol(library, nullptr), nullptr);
    platform::close_dynamic_library(library);

    const std::string missing = std::filesystem::path(libm).parent_path().string() + "/libbmk-none.so";
    library = platform::open_dynamic_library(missing, error);
    EXPECT_EQ(library, nullptr);
    EXPECT_NE(error.find("cannot open shared object file"), std::string::npos) << error;
}

// Closing gives the library back to the loader: one that nothing else holds is unloaded
// (the loader no longer finds it among the loaded ones). libBrokenLocale comes with the C
// library and nothing here loads it otherwise.
TEST(DynamicLibraryTest, ClosingUnloadsTheLibrary) {
    const std::string libc = library_of(reinterpret_cast<const void*>(&::dladdr));
    ASSERT_FALSE(libc.empty());
    const std::string path = std::filesystem::path(libc).parent_path().string() + "/libBrokenLocale.so.1";
    ASSERT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "already loaded";

    std::string error;
    void* library = platform::open_dynamic_library(path, error);
    ASSERT_NE(library, nullptr) << error;
    void* again = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again, library);
    if (again) ::dlclose(again);

    platform::close_dynamic_library(library);
    EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    platform::close_dynamic_library(nullptr);  // nothing to close
}

}  // namespace
