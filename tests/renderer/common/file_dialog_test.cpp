#include "prism/common/file_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialog.h"
#include "prism/common/user_paths.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A stand-in for the dialog program: a shell script that records its arguments, one a line.
class FileDialogTest : public testing::Test {
protected:
    // No dialog is on screen before one opens (the first test of a run sees the initial state)
    // nor after each one closes.
    void SetUp() override { EXPECT_FALSE(Prism::fileDialogOpen.load()); }
    void TearDown() override { platform::FileDialog::set_program_for_tests("zenity"); }

    fs::path script(const std::string& body) {
        const fs::path path = dir_ / ("dialog" + std::to_string(scripts_++));
        std::ofstream out(path);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / "args").string() << "'\n"
            << body << "\n";
        out.close();
        ::chmod(path.c_str(), 0755);
        platform::FileDialog::set_program_for_tests(path.string());
        return path;
    }

    std::vector<std::string> arguments() {
        std::ifstream in(dir_ / "args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    testkit::TempDir dir_;
    int scripts_ = 0;
};

TEST_F(FileDialogTest, EachDialogPassesItsKindAndFilters) {
    const std::string chosen = (dir_ / "chosen file.png").string();
    script("echo '" + chosen + "'");
    // U+10000, the first character past the 16-bit range, is the surrogate pair D800 DC00;
    // U+1F600 (D83D DE00) and U+10FFFF (DBFF DFFF) use every bit of both halves.
    const std::vector<Prism::FileFilter> filters = {
        {"Images", "png,dds"},
        {"\xC3\x9C" "bersicht \xF0\x90\x80\x80", "json"},
        {"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "txt"},
        // The last and first character of each length: U+007F, U+0080, U+07FF, U+0800, and
        // U+D7FF, U+E000 and U+FFFF on both sides of the surrogates.
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", "bin"}};

    const std::string kEdgesFilter =
        "--file-filter=\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF | *.bin";
    EXPECT_EQ(Prism::FileDialog::getOpenFileName(filters), fs::path(chosen));
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--file-filter=Images | *.png *.dds",
                                                     "--file-filter=\xC3\x9C" "bersicht \xF0\x90\x80\x80 | *.json",
                                                     "--file-filter=\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF | *.txt",
                                                     kEdgesFilter}));
    EXPECT_FALSE(Prism::fileDialogOpen.load());

    EXPECT_EQ(Prism::FileDialog::getSaveFileName(filters), fs::path(chosen));
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                     "--file-filter=Images | *.png *.dds",
                                                     "--file-filter=\xC3\x9C" "bersicht \xF0\x90\x80\x80 | *.json",
                                                     "--file-filter=\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF | *.txt",
                                                     kEdgesFilter}));

    EXPECT_EQ(Prism::FileDialog::getDirectoryPath(), fs::path(chosen));
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--directory"}));

    EXPECT_TRUE(Prism::FileDialog::initialize());
    Prism::FileDialog::finish();
}

// Filter texts are UTF-16: a surrogate without its partner reaches the program as U+FFFD
// (EF BF BD), and the characters beside it are kept.
TEST_F(FileDialogTest, LoneSurrogatesReachTheProgramAsTheReplacementCharacter) {
    script("echo /chosen");
    const std::string kReplacement = "\xEF\xBF\xBD";
    const struct {
        std::u16string description;
        std::string expected;
    } rows[] = {
        {u"A\xD800", "A" + kReplacement},                              // high half at the end
        {u"A\xDC00", "A" + kReplacement},                              // low half after a plain character
        {u"\xDBFF" u"B", kReplacement + "B"},                          // high half before a plain character
        {u"\xDC00\xD800", kReplacement + kReplacement},               // the halves the wrong way round
        {u"\xDC00\xDFFF", kReplacement + kReplacement},               // two low halves
        {u"\xD800\xE000", kReplacement + "\xEE\x80\x80"},             // high half before U+E000
        {u"\xD800\xD800\xDC00", kReplacement + "\xF0\x90\x80\x80"},  // a lone half, then a pair
    };
    for (const auto& row : rows) {
        Prism::FileFilter filter("", "bin");
        filter.description = row.description;
        EXPECT_EQ(Prism::FileDialog::getOpenFileName({filter}), fs::path("/chosen"));
        EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--file-filter=" + row.expected + " | *.bin"}))
            << row.expected;
    }
}

TEST_F(FileDialogTest, CancelErrorAndMissingProgramGiveAnEmptyPath) {
    const struct {
        const char* name;
        std::optional<std::string> body;  // none: no dialog program at all
    } rows[] = {{"cancel", "exit 1"}, {"error", "exit 5"}, {"no output", "exit 0"}, {"killed", "kill -9 $$"},
                {"missing", std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.body) {
            script(*row.body);
        } else {
            platform::FileDialog::set_program_for_tests((dir_ / "no-such-dialog").string());
        }
        EXPECT_TRUE(Prism::FileDialog::getOpenFileName({{"Any", "bin"}}).empty());
        EXPECT_TRUE(Prism::FileDialog::getDirectoryPath().empty());
        EXPECT_FALSE(Prism::fileDialogOpen.load());
    }
}

TEST_F(FileDialogTest, OpenStateIsSetWhileTheDialogIsOnScreen) {
    const fs::path started = dir_ / "started", go = dir_ / "go";
    script("touch '" + started.string() + "'\nn=0\nwhile [ ! -e '" + go.string() +
           "' ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\necho /tmp/x");
    fs::path result;
    std::thread dialog([&] { result = Prism::FileDialog::getOpenFileName({}); });
    bool seen = false;
    for (int i = 0; i < 3000 && !seen; ++i) {
        seen = fs::exists(started);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Prism::fileDialogOpen.load());
    std::ofstream(go).put('\n');
    dialog.join();
    EXPECT_EQ(result, fs::path("/tmp/x"));
    EXPECT_FALSE(Prism::fileDialogOpen.load());
}

// Sets an environment variable for a scope (unset with null) and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserPathsTest, LocalDataFolder) {
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } rows[] = {
        {"/data/share", "/home/u", "/data/share/prism"},
        {"relative/share", "/home/u", "/home/u/.local/share/prism"},
        {"", "/home/u", "/home/u/.local/share/prism"},
        {nullptr, "/home/u", "/home/u/.local/share/prism"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {nullptr, "home/u", ""},
    };
    for (const auto& row : rows) {
        ScopedEnv xdg("XDG_DATA_HOME", row.xdg);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(Prism::UserPaths::getLocalDataFolder("prism"), fs::path(row.expected))
            << (row.xdg ? row.xdg : "(unset)") << " " << (row.home ? row.home : "(unset)");
    }
}

TEST(UserPathsTest, SetupDerivesTheFourNames) {
    Prism::UserPaths paths;
    EXPECT_TRUE(paths.isEmpty());
    paths.setup("/data/prism");
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.folder, fs::path("/data/prism"));
    EXPECT_EQ(paths.gamesFolder, fs::path("/data/prism/games"));
    EXPECT_EQ(paths.userConfigPath, fs::path("/data/prism/prism.json"));
    EXPECT_EQ(paths.imguiIniPath, fs::path("/data/prism/prism-imgui.ini"));
    EXPECT_EQ(paths.logPath, fs::path("/data/prism/prism.log"));
    // An empty folder keeps what was derived before.
    paths.setup("");
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(paths.userConfigPath, fs::path("/data/prism/prism.json"));
    EXPECT_EQ(paths.gamesFolder, fs::path("/data/prism/games"));
}

}  // namespace
