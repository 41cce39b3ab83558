// The backup writer: generations, readers' fallback, failures, and a writer killed at
// every point of its work.
#include "dedara/backup_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <random>

#include "files_fixture.h"

namespace {

using namespace filestest;
using dedara::BackupStep;

bool write_generation(const fs::path& path, const std::string& text) {
    std::ofstream out;
    dedara::open_output_file_with_backup(out, path, std::ios::binary);
    if (!out) return false;
    out << text;
    out.close();
    if (out.fail()) return false;
    return dedara::finalize_output_file_with_backup(path);
}

std::string read_with_fallback(const fs::path& path) {
    std::ifstream in;
    dedara::open_input_file_with_backup(in, path, std::ios::binary);
    if (!in.good()) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BackupWriter, EachGenerationKeepsThePreviousAsBak) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    ASSERT_TRUE(write_generation(file, "one"));
    EXPECT_EQ(slurp(file), "one");
    EXPECT_FALSE(fs::exists(dir / "settings.json.bak"));
    EXPECT_FALSE(fs::exists(dir / "settings.json.temp"));

    ASSERT_TRUE(write_generation(file, "two"));
    EXPECT_EQ(slurp(file), "two");
    EXPECT_EQ(slurp(dir / "settings.json.bak"), "one");
    EXPECT_FALSE(fs::exists(dir / "settings.json.temp"));
}

TEST(BackupWriter, ReadersFallBackToBakWhenTheFileCannotBeOpened) {
    TempDir dir;
    const fs::path file = dir / "save.bin";
    EXPECT_EQ(read_with_fallback(file), "<none>");

    spit(dir / "save.bin.bak", "old");  // only the .bak exists
    EXPECT_EQ(read_with_fallback(file), "old");

    fs::create_directory(file);  // a folder where the file should be
    EXPECT_EQ(read_with_fallback(file), "old");

    fs::remove(file);
    fs::create_symlink("save.bin", file);  // a link to itself cannot be opened
    EXPECT_EQ(read_with_fallback(file), "old");

    fs::remove(file);
    spit(file, "current");  // a file that opens is read as it is
    EXPECT_EQ(read_with_fallback(file), "current");

    std::ifstream only_bak;
    dedara::open_input_backup_file(only_bak, file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(only_bak), {}), "old");
}

TEST(BackupWriter, FailuresLeaveTheFileAndReportFalse) {
    TempDir dir;
    const fs::path file = dir / "cfg.json";
    ASSERT_TRUE(write_generation(file, "good"));

    // A folder in place of the .bak: the copy fails, the file stays, .temp is kept.
    fs::create_directory(dir / "cfg.json.bak");
    EXPECT_FALSE(write_generation(file, "new"));
    EXPECT_EQ(slurp(file), "good");
    EXPECT_EQ(slurp(dir / "cfg.json.temp"), "new");
    fs::remove(dir / "cfg.json.bak");

    // A full disk: the .temp file lands on /dev/full.
    fs::remove(dir / "cfg.json.temp");
    fs::create_symlink("/dev/full", dir / "cfg.json.temp");
    EXPECT_FALSE(write_generation(file, std::string(1 << 16, 'x')));
    EXPECT_EQ(slurp(file), "good");
    fs::remove(dir / "cfg.json.temp");

    // A folder where the file should be cannot be replaced.
    const fs::path folder = dir / "folder.json";
    fs::create_directories(folder / "inner");
    EXPECT_FALSE(write_generation(folder, "x"));
    EXPECT_TRUE(fs::is_directory(folder / "inner"));

    // Without a .temp there is nothing to put in place.
    EXPECT_FALSE(dedara::finalize_output_file_with_backup(dir / "never-written"));
}

// A writer killed at each point between its steps: the reader always gets the old or
// the new content whole.
std::atomic<int> g_kill_at{-1};
void kill_at_step(BackupStep step, const fs::path&) {
    if (static_cast<int>(step) == g_kill_at.load()) ::raise(SIGKILL);
}

TEST(BackupWriter, AWriterKilledBetweenStepsLeavesOldOrNewWhole) {
    const std::string old_text(4096, 'o');
    const std::string new_text(8192, 'n');
    struct Case {
        int kill_at;  // -2: while writing the .temp file
        const char* expect;
    };
    const Case cases[] = {
        {-2, "old"},
        {static_cast<int>(BackupStep::BeforeBackupCopy), "old"},
        {static_cast<int>(BackupStep::BeforeReplace), "old"},
        {static_cast<int>(BackupStep::Replaced), "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill_at);
        TempDir dir;
        const fs::path file = dir / "save.bin";
        ASSERT_TRUE(write_generation(file, old_text));

        const int sig = run_in_child([&] {
            g_kill_at = c.kill_at;
            dedara::set_backup_step_hook(kill_at_step);
            std::ofstream out;
            dedara::open_output_file_with_backup(out, file, std::ios::binary);
            out << new_text.substr(0, 100);
            out.flush();
            if (c.kill_at == -2) ::raise(SIGKILL);
            out << new_text.substr(100);
            out.close();
            dedara::finalize_output_file_with_backup(file);
        });
        EXPECT_EQ(sig, SIGKILL);
        const std::string got = read_with_fallback(file);
        EXPECT_EQ(got, std::string(c.expect) == "old" ? old_text : new_text);

        // The next writer recovers whatever was left behind.
        ASSERT_TRUE(write_generation(file, "after"));
        EXPECT_EQ(slurp(file), "after");
    }
}

TEST(BackupWriter, AWriterKilledAtRandomMomentsNeverLeavesAPartialFile) {
    TempDir dir;
    const fs::path file = dir / "config.json";
    constexpr std::size_t kSize = 4 * 1024 * 1024;
    std::mt19937 rng(1234);
    for (int round = 0; round < 25; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (unsigned gen = 0;; ++gen) write_generation(file, std::string(kSize, static_cast<char>('a' + gen % 26)));
        }
        const timespec pause{0, static_cast<long>(std::uniform_int_distribution<int>(0, 20000)(rng)) * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        const std::string got = read_with_fallback(file);
        if (got == "<none>") continue;  // killed before the first generation was in place
        ASSERT_EQ(got.size(), kSize) << "round " << round;
        ASSERT_EQ(got.find_first_not_of(got[0]), std::string::npos) << "round " << round;
    }
}

}  // namespace
