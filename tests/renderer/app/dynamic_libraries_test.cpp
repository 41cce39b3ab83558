// Loading of the shader-compiler libraries: the table walk on real libraries in a folder of
// the test's making, the folder cut of the program's path, and the failure messages.
#include "prism/app/dynamic_libraries.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace prism_test {
namespace {

namespace fs = std::filesystem;
using Prism::DynamicLibraryLoader;

// The name a probe library at `path` reports, when it is loaded already; empty otherwise.
std::string loadedProbeName(const fs::path& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return "";
    }
    auto name = reinterpret_cast<const char* (*)()>(dlsym(handle, "probe_name"));
    std::string result = name != nullptr ? name() : "?";
    dlclose(handle);  // drops only the reference taken here
    return result;
}

// The platform loader with the program's path replaced by `programPath` and every load
// attempt recorded.
class LoaderTest : public ::testing::Test {
protected:
    DynamicLibraryLoader loader(const std::string& programPath) {
        DynamicLibraryLoader loader = Prism::platformDynamicLibraryLoader();
        loader.readImagePath = [programPath](const void*, char* buffer, size_t capacity,
                                             unsigned long* errorCode) -> size_t {
            const size_t written = std::min(programPath.size(), capacity);
            std::memcpy(buffer, programPath.data(), written);
            if (written == capacity) {
                *errorCode = 0x7A;
            }
            return written;
        };
        auto load = loader.load;
        loader.load = [this, load](const std::string& path, unsigned long* errorCode) {
            attempts.push_back(path);
            return load(path, errorCode);
        };
        return loader;
    }

    // Runs the load and returns what it wrote on stderr.
    std::string run(const DynamicLibraryLoader& loader, bool* result) {
        testing::internal::CaptureStderr();
        *result = Prism::loadDynamicLibrariesWith(loader);
        return testing::internal::GetCapturedStderr();
    }

    void place(const char* probe, const char* name) { fs::copy_file(probe, folder / name); }

    testkit::TempDir folder;
    std::vector<std::string> attempts;
};

TEST(DynamicLibraryTable, HoldsBothCompilerLibrariesInOrder) {
    const auto& table = Prism::dynamicLibraryTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].fileName, "dxil.dll");
    EXPECT_TRUE(table[0].required);
    EXPECT_EQ(table[1].fileName, "dxcompiler.dll");
    EXPECT_TRUE(table[1].required);
}

TEST(DynamicLibraries, ThisPlatformLoadsNothingAndSucceeds) {
    EXPECT_TRUE(Prism::loadDynamicLibraries());
}

TEST_F(LoaderTest, BothPresentLoadInTableOrder) {
    place(PROBE_DXIL, "dxil.dll");
    place(PROBE_DXCOMPILER, "dxcompiler.dll");
    const std::string dir = folder.path().string() + "/";
    bool result = false;
    EXPECT_EQ(run(loader(dir + "bmk"), &result), "");
    EXPECT_TRUE(result);
    EXPECT_EQ(attempts, (std::vector<std::string>{dir + "dxil.dll", dir + "dxcompiler.dll"}));
    EXPECT_EQ(loadedProbeName(folder / "dxil.dll"), "dxil");
    EXPECT_EQ(loadedProbeName(folder / "dxcompiler.dll"), "dxcompiler");

    // A second run loads nothing new and still succeeds.
    attempts.clear();
    EXPECT_EQ(run(loader(dir + "bmk"), &result), "");
    EXPECT_TRUE(result);
    EXPECT_EQ(attempts.size(), 2u);
}

TEST_F(LoaderTest, AMissingFirstLibraryStopsTheLoad) {
    place(PROBE_DXCOMPILER, "dxcompiler.dll");
    const std::string dir = folder.path().string() + "/";
    bool result = true;
    EXPECT_EQ(run(loader(dir + "bmk"), &result),
              "LoadLibraryW with path " + dir + "dxil.dll failed with error code 0x2\n");
    EXPECT_FALSE(result);
    EXPECT_EQ(attempts, (std::vector<std::string>{dir + "dxil.dll"}));
    EXPECT_EQ(loadedProbeName(folder / "dxcompiler.dll"), "");
}

TEST_F(LoaderTest, AMissingSecondLibraryLeavesTheFirstLoaded) {
    place(PROBE_DXIL, "dxil.dll");
    const std::string dir = folder.path().string() + "/";
    bool result = true;
    EXPECT_EQ(run(loader(dir + "bmk"), &result),
              "LoadLibraryW with path " + dir + "dxcompiler.dll failed with error code 0x2\n");
    EXPECT_FALSE(result);
    EXPECT_EQ(attempts, (std::vector<std::string>{dir + "dxil.dll", dir + "dxcompiler.dll"}));
    EXPECT_EQ(loadedProbeName(folder / "dxil.dll"), "dxil");
}

TEST_F(LoaderTest, AProgramPathOf520UnitsOrMoreFails) {
    for (size_t length : {size_t(520), size_t(521), size_t(4096)}) {
        SCOPED_TRACE(length);
        attempts.clear();
        const std::string path = "/" + std::string(length - 1, 'a');
        bool result = true;
        EXPECT_EQ(run(loader(path), &result), "GetModuleFileNameW failed with error code 0x7A\n");
        EXPECT_FALSE(result);
        EXPECT_TRUE(attempts.empty());
    }
    // 519 units still pass this step: the libraries are then looked for in its folder.
    const std::string path = "/nowhere/" + std::string(519 - 9, 'a');
    ASSERT_EQ(path.size(), 519u);
    bool result = true;
    EXPECT_EQ(run(loader(path), &result),
              "LoadLibraryW with path /nowhere/dxil.dll failed with error code 0x2\n");
    EXPECT_FALSE(result);
}

TEST_F(LoaderTest, AnEmptyProgramPathOrAnImageNotFoundFails) {
    DynamicLibraryLoader empty = loader("");
    bool result = true;
    empty.readImagePath = [](const void*, char*, size_t, unsigned long* errorCode) -> size_t {
        *errorCode = 0x5;
        return 0;
    };
    EXPECT_EQ(run(empty, &result), "GetModuleFileNameW failed with error code 0x5\n");
    EXPECT_FALSE(result);

    DynamicLibraryLoader lost = loader("/x/bmk");
    lost.findImage = [](const void*, const void**, unsigned long* errorCode) {
        *errorCode = 0x7E;
        return false;
    };
    EXPECT_EQ(run(lost, &result), "GetModuleHandleExW failed with error code 0x7E\n");
    EXPECT_FALSE(result);
    EXPECT_TRUE(attempts.empty());
}

TEST(FolderOfPath, CutsAfterTheLastSeparatorButNotIntoTheRootName) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Games\\BMK\\bmk.exe", "C:\\Games\\BMK\\"},
        {"C:/Games/BMK/bmk.exe", "C:/Games/BMK/"},
        {"C:\\Games/BMK\\bmk.exe", "C:\\Games/BMK\\"},
        {"/usr/games/bmk", "/usr/games/"},
        {"/bmk", "/"},  // one separator, at the start: no root name, the folder is "/"
        {"C:bmk.exe", "C:"},
        {"C:\\bmk.exe", "C:\\"},
        {"\\\\?\\C:\\long\\bmk.exe", "\\\\?\\C:\\long\\"},
        {"\\\\server\\share\\bmk.exe", "\\\\server\\share\\"},
        {"\\\\server", "\\\\server"},
        {"\\\\s", "\\\\s"},  // the shortest share name
        {"///bmk", "///"},  // three separators open no share name
        {"bmk", ""},
        {"", ""},
        // Drive letters: A to Z in either case, and the characters just outside them.
        {"A:bmk", "A:"}, {"Z:bmk", "Z:"}, {"a:bmk", "a:"}, {"z:bmk", "z:"},
        {"@:bmk", ""}, {"[:bmk", ""}, {"`:bmk", ""}, {"{:bmk", ""},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(Prism::folderOfPath(path), folder) << path;
    }
}

TEST(PlatformLoader, FindsThisProgramsImageAndPath) {
    // The real steps: the test program's own image and its full path.
    DynamicLibraryLoader loader = Prism::platformDynamicLibraryLoader();
    const void* image = nullptr;
    unsigned long errorCode = 0;
    ASSERT_TRUE(loader.findImage(reinterpret_cast<const void*>(&loadedProbeName), &image, &errorCode));
    char buffer[Prism::kModulePathCapacity];
    const size_t length = loader.readImagePath(image, buffer, sizeof(buffer), &errorCode);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof(buffer));
    EXPECT_EQ(fs::path(std::string(buffer, length)), fs::read_symlink("/proc/self/exe"));

    // An address in no library reads the program's path from /proc; a refused read gives
    // nothing and its error.
    const char* notAnImage = buffer;
    errorCode = 0;
    EXPECT_EQ(loader.readImagePath(notAnImage, buffer, sizeof(buffer), &errorCode),
              fs::read_symlink("/proc/self/exe").string().size());
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(loader.readImagePath(notAnImage, buffer, 0, &errorCode), 0u);
    EXPECT_EQ(errorCode, static_cast<unsigned long>(EINVAL));

    // A shared library's image gives its own absolute path, cut to the buffer with the
    // length error when it fills it.
    // getpid lies in the C library in every build: AddressSanitizer takes over strlen and the
    // like, whose addresses then lie in its own library.
    const void* libc = nullptr;
    ASSERT_TRUE(loader.findImage(reinterpret_cast<const void*>(&getpid), &libc, &errorCode));
    errorCode = 0;
    const size_t libcLength = loader.readImagePath(libc, buffer, sizeof(buffer), &errorCode);
    const std::string libcPath(buffer, libcLength);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(libcPath.front(), '/');
    EXPECT_NE(libcPath.find("libc.so"), std::string::npos) << libcPath;
    EXPECT_TRUE(fs::exists(libcPath)) << libcPath;
    EXPECT_EQ(loader.readImagePath(libc, buffer, libcLength + 1, &errorCode), libcLength);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(loader.readImagePath(libc, buffer, libcLength, &errorCode), libcLength);
    EXPECT_EQ(errorCode, static_cast<unsigned long>(ENAMETOOLONG));
    errorCode = 0;
    EXPECT_EQ(loader.readImagePath(libc, buffer, 5, &errorCode), 5u);
    EXPECT_EQ(std::string(buffer, 5), libcPath.substr(0, 5));
    EXPECT_EQ(errorCode, static_cast<unsigned long>(ENAMETOOLONG));
}

}  // namespace
}  // namespace prism_test
