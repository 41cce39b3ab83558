// The backup writer: generations, readers' fallback, failures, and a writer killed at
// every point of its work.
#include "dedara/backup_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <random>
#include <sstream>
#include <string_view>

#include "files_fixture.h"
#include "testkit/big_stack.h"
#include "testkit/planted_links.h"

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

// The names a writer's copies of the old file may have besides "<name>.bak" itself.
std::vector<std::string> backup_leftovers(const fs::path& file) {
    const std::string prefix = file.filename().string() + ".bak.";
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
    }
    return found;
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

    // The copy keeps the permissions of the file it copies.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_generation(file, "three"));
    EXPECT_EQ(fs::status(dir / "settings.json.bak").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Under `ulimit -s 64` the main thread's whole stack is 64 KiB: a file of several reads is
// copied to ".bak", and a file that already holds the bytes is recognised, on a stack
// smaller than that (in a child, which an overflow would kill).
TEST(BackupWriter, LargeFilesAreCopiedAndComparedOnAStackSmallerThan64KiB) {
    TempDir dir;
    const fs::path file = dir / "state.bin";
    std::string one(200 * 1024, 'a');
    std::string two(200 * 1024, 'b');
    one[150 * 1024] = 'x';
    // Differs from `two` only past the first reads of the comparison: it is written.
    std::string three = two;
    three[150 * 1024] = 'y';
    EXPECT_EXIT(
        {
            bool ok = true;
            testkit::run_on_stack_of(testkit::kSmallStackBytes, [&] {
                ok = dedara::write_file_with_backup(file, one.data(), one.size(), dedara::kUnboundedBackup) &&
                     dedara::write_file_with_backup(file, two.data(), two.size(), dedara::kUnboundedBackup) &&
                     dedara::write_file_without_backup(file, two.data(), two.size());
            });
            if (!ok || slurp(file) != two || slurp(dir / "state.bin.bak") != one) std::exit(1);
            ok = dedara::write_file_without_backup(file, three.data(), three.size());
            std::exit(ok && slurp(file) == three ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The writer without a backup first looks whether the file already holds the bytes: a
// FIFO in the file's place is no such file, and looking at it never waits for a writer at
// its other end. The FIFO is replaced by the plain file.
TEST(BackupWriter, AFifoInTheWayOfTheWriterWithoutBackupIsReplacedWithoutWaiting) {
    TempDir dir;
    const fs::path file = dir / "stored.z64";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(5);
            const bool ok = dedara::write_file_without_backup(file, "rom", 3);
            std::exit(ok && fs::is_regular_file(fs::symlink_status(file)) && slurp(file) == "rom" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    // A file holding exactly the bytes is left as it is (the same inode); one that differs
    // in a byte or in its length is replaced.
    ASSERT_TRUE(dedara::write_file_without_backup(file, "rom", 3));
    auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0);
        return st.st_ino;
    };
    const ino_t first = inode();
    ASSERT_TRUE(dedara::write_file_without_backup(file, "rom", 3));
    EXPECT_EQ(inode(), first);
    for (const std::string next : {"rom!", "ro", "rpm"}) {
        const ino_t before = inode();
        ASSERT_TRUE(dedara::write_file_without_backup(file, next.data(), next.size()));
        EXPECT_EQ(slurp(file), next);
        EXPECT_NE(inode(), before) << next;
    }
    // A file with a second name is not a file of its own, though it holds the bytes: it is
    // replaced and the other name keeps the old file.
    fs::create_hard_link(file, dir / "other.z64");
    const ino_t linked = inode();
    ASSERT_TRUE(dedara::write_file_without_backup(file, "rpm", 3));
    EXPECT_NE(inode(), linked);
    EXPECT_EQ(fs::hard_link_count(dir / "other.z64"), 1u);
    EXPECT_EQ(slurp(dir / "other.z64"), "rpm");
}

// Writing in place onto a file that is there empties it and writes the new bytes.
TEST(BackupWriter, WritingInPlaceReplacesTheContentOfAFileThatIsThere) {
    TempDir dir;
    const fs::path file = dir / "controllerpak_file_0.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out << "an older and longer note";
    }
    EXPECT_TRUE(dedara::write_file_in_place(file, "note", 4));
    EXPECT_EQ(slurp(file), "note");
}

// Writing into a file changes only the bytes written (a gap past the end reads as zeros);
// a range that reaches past the largest file offset is refused with EFBIG before the file
// is opened, and an empty write at the largest offset itself is no error.
TEST(BackupWriter, WritingIntoAFileKeepsTheRestAndRefusesRangesPastTheLargestOffset) {
    TempDir dir;
    const fs::path file = dir / "controllerpak_header.bin";
    spit(file, "0123456789");
    EXPECT_TRUE(dedara::write_into_plain_file(file, 3, "ab", 2));
    EXPECT_TRUE(dedara::write_into_plain_file(file, 12, "Z", 1));
    EXPECT_EQ(slurp(file), std::string("012ab56789\0\0Z", 13));

    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        bool ok;
    };
    const Case cases[] = {
        {kLargest + 1, 0, false}, {kLargest, 1, false}, {~std::uint64_t{0}, 1, false}, {kLargest, 0, true}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(dedara::write_into_plain_file(file, c.offset, "x", c.size), c.ok) << c.offset << " " << c.size;
        if (!c.ok) {
            EXPECT_EQ(errno, EFBIG) << c.offset << " " << c.size;
        }
        EXPECT_EQ(slurp(file), std::string("012ab56789\0\0Z", 13));
    }
}

// Writing in place onto a FIFO fails at once instead of waiting for a reader at its other
// end, and leaves the FIFO where it is.
TEST(BackupWriter, WritingInPlaceOntoAFifoFailsWithoutWaiting) {
    TempDir dir;
    const fs::path file = dir / "controllerpak_file_0.bin";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(5);
            const bool ok = dedara::write_file_in_place(file, "note", 4);
            std::exit(!ok && fs::is_fifo(fs::symlink_status(file)) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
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

    // A full disk: a writer that may not make files larger than 1 KiB.
    fs::remove(dir / "cfg.json.temp");
    const int status = exit_status_of_child([&] {
        on_a_full_disk(1024);
        const std::string big(1 << 16, 'x');
        if (dedara::write_file_with_backup(file, big.data(), big.size(), dedara::kUnboundedBackup)) ::_exit(1);
        if (!testkit::temporary_files(file).empty()) ::_exit(2);  // removed by the one-call writer
        if (write_generation(file, big)) ::_exit(3);
        ::_exit(fs::exists(dir / "cfg.json.temp") ? 0 : 4);  // kept by the streamed one
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(file), "good");
    fs::remove(dir / "cfg.json.temp");

    // A folder where the file should be cannot be replaced.
    const fs::path folder = dir / "folder.json";
    fs::create_directories(folder / "inner");
    EXPECT_FALSE(write_generation(folder, "x"));
    EXPECT_TRUE(fs::is_directory(folder / "inner"));

    // Without a .temp there is nothing to put in place.
    EXPECT_FALSE(dedara::finalize_output_file_with_backup(dir / "never-written"));

    // No folder to make the temporary file in: both one-call writers fail, and say which
    // file and why; nothing is made.
    const fs::path nowhere = dir / "missing" / "cfg.json";
    dedara::WriteFailure failure;
    EXPECT_FALSE(dedara::write_file_with_backup(nowhere, "x", 1, dedara::kUnboundedBackup, &failure));
    EXPECT_EQ(failure.file, nowhere);
    EXPECT_EQ(failure.reason, "No such file or directory");
    EXPECT_FALSE(dedara::write_file_without_backup(nowhere, "x", 1));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The new file keeps the permissions of the one it replaces; a file (or ".bak") whose
// owner took away its write permission is not replaced, whoever runs the writer (the
// check is the writer's own, on the mode bits: root passes every permission check); and
// the failure names the file that failed. A fresh file gets the writer's 0644 under the
// umask.
TEST(BackupWriter, ModesAreKeptAndReadOnlyFilesAreNotReplaced) {
    using P = fs::perms;
    const auto mode_of = [](const fs::path& p) { return fs::status(p).permissions() & P::mask; };
    const auto write = [](const fs::path& p, const std::string& text, dedara::WriteFailure& failure) {
        return dedara::write_file_with_backup(p, text.data(), text.size(), dedara::kUnboundedBackup, &failure);
    };
    TempDir dir;
    const fs::path file = dir / "q.bmkstate";
    const fs::path bak = dir / "q.bmkstate.bak";
    dedara::WriteFailure failure;

    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write(file, "one", failure));
    ::umask(mask);
    EXPECT_EQ(mode_of(file), P::owner_read | P::owner_write | P::group_read | P::others_read);

    // Kept: the new file and the copy of the old one.
    for (const P kept : {P::owner_read | P::owner_write, P::owner_all | P::group_read}) {
        fs::permissions(file, kept);
        ASSERT_TRUE(write(file, "two", failure));
        EXPECT_EQ(failure.file, fs::path());
        EXPECT_EQ(mode_of(file), kept);
        EXPECT_EQ(mode_of(bak), kept);
    }

    // Read-only: refused however often it is tried; nothing is copied, nothing left behind.
    fs::remove(bak);
    spit(file, "the user's");
    for (const P read_only : {P::owner_read | P::group_read | P::others_read, P::owner_read | P::group_write}) {
        fs::permissions(file, read_only);
        for (int attempt = 0; attempt < 2; ++attempt) {
            errno = 0;
            EXPECT_FALSE(write(file, "new", failure));
            EXPECT_EQ(errno, EACCES);
            EXPECT_EQ(failure.file, file);
            EXPECT_EQ(failure.reason, "it is read-only");
            EXPECT_EQ(failure.text(), file.string() + " (it is read-only)");
            EXPECT_EQ(slurp(file), "the user's");
            EXPECT_EQ(mode_of(file), read_only);
            EXPECT_FALSE(fs::exists(bak));
            EXPECT_EQ(testkit::temporary_files(file), std::vector<std::string>{});
        }
    }

    // The owner's write bit alone makes it writable.
    fs::permissions(file, P::owner_write);
    EXPECT_TRUE(write(file, "three", failure));
    EXPECT_EQ(mode_of(file), P::owner_write);
    fs::permissions(file, P::owner_read | P::owner_write);

    // What fails at the ".bak" is named as the ".bak".
    fs::permissions(bak, P::owner_read);
    EXPECT_FALSE(write(file, "four", failure));
    EXPECT_EQ(failure.text(), bak.string() + " (it is read-only)");
    EXPECT_EQ(failure.name_text(), "q.bmkstate.bak (it is read-only)");
    fs::remove(bak);
    fs::create_directories(bak / "inner");
    EXPECT_FALSE(write(file, "four", failure));
    EXPECT_EQ(failure.text(), bak.string() + " (Is a directory)");
    EXPECT_EQ(slurp(file), "three");

    // A folder in place of the file is named as the file.
    fs::create_directories(dir / "f.json" / "inner");
    EXPECT_FALSE(write(dir / "f.json", "x", failure));
    EXPECT_EQ(failure.text(), (dir / "f.json").string() + " (Is a directory)");
}

// Links planted at ".temp" or ".bak" (to a file outside the folder): neither way of
// writing writes through them, the outside file keeps its content, and what is put in
// place and kept as ".bak" are plain files of their own.
TEST(BackupWriter, PlantedLinksAreNeverWrittenThrough) {
    for (const bool streamed : {true, false}) {
        for (const testkit::PlantedLink& link : testkit::kPlantedLinks) {
            SCOPED_TRACE(testkit::describe(link) + (streamed ? ", streamed" : ", in one call"));
            TempDir dir;
            testkit::OutsideFile outside;
            const fs::path file = dir / "general.json";
            ASSERT_TRUE(write_generation(file, "old"));
            outside.plant(file, link);

            testing::internal::CaptureStderr();
            const bool ok = streamed ? write_generation(file, "new")
                                     : dedara::write_file_with_backup(file, "new", 3, dedara::kUnboundedBackup);
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(ok);
            EXPECT_TRUE(outside.untouched()) << outside.content();
            EXPECT_EQ(slurp(file), "new");
            EXPECT_TRUE(testkit::plain_file(file));
            EXPECT_EQ(slurp(dir / "general.json.bak"), "old");
            EXPECT_TRUE(testkit::plain_file(dir / "general.json.bak"));
            const fs::path at = file.string() + link.suffix;
            // The streamed writer's own "<name>.temp" goes; the one-call writer does not
            // use that name and leaves whatever has it.
            const bool left = !streamed && std::string(link.suffix) == ".temp";
            EXPECT_EQ(testkit::temporary_files(file),
                      left ? std::vector<std::string>{"general.json.temp"} : std::vector<std::string>{});
            EXPECT_EQ(log, left        ? ""
                           : link.hard ? "[files] " + at.string() +
                                             " was a second name of another file; removed this name (the file is "
                                             "left alone)\n"
                                       : "[files] " + at.string() +
                                             " was a link; removed the link (what it named is left alone)\n");

            // The next generation goes through without a word.
            testing::internal::CaptureStderr();
            EXPECT_TRUE(streamed ? write_generation(file, "newer")
                                 : dedara::write_file_with_backup(file, "newer", 5, dedara::kUnboundedBackup));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(slurp(dir / "general.json.bak"), "new");
        }
    }
}

// A file that is itself a link (one the user made) is read through for the backup and
// replaced by a plain file; what it named is left alone.
TEST(BackupWriter, AFileThatIsALinkIsReplacedByAPlainFile) {
    TempDir dir;
    testkit::OutsideFile outside;
    const fs::path file = dir / "sound.json";
    fs::create_symlink(outside.path(), file);
    ASSERT_TRUE(dedara::write_file_with_backup(file, "new", 3, dedara::kUnboundedBackup));
    EXPECT_TRUE(outside.untouched());
    EXPECT_TRUE(testkit::plain_file(file));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(slurp(dir / "sound.json.bak"), testkit::OutsideFile::kText);
}

// A ".temp" that stopped being the writer's own plain file between writing and
// finalizing is never put in place.
TEST(BackupWriter, ATempThatIsNoLongerPlainIsRefused) {
    struct Case {
        const char* what;
        bool hard;
        const char* line;  // after "[files] <temp>"
    };
    const Case cases[] = {
        {"replaced by a link", false, " is a link, not the file written; "},
        {"given a second name", true, " is not a plain file of its own; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testkit::OutsideFile outside;
        const fs::path file = dir / "sound.json";
        ASSERT_TRUE(write_generation(file, "old"));
        std::ofstream out;
        dedara::open_output_file_with_backup(out, file, std::ios::binary);
        out << "new";
        out.close();
        const fs::path temp = dir / "sound.json.temp";
        if (c.hard) {
            fs::create_hard_link(temp, dir / "elsewhere");
        } else {
            fs::remove(temp);
            fs::create_symlink(outside.path(), temp);
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dedara::finalize_output_file_with_backup(file));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[files] " + temp.string() + c.line + file.string() + " was not replaced\n");
        EXPECT_EQ(slurp(file), "old");
        EXPECT_TRUE(testkit::plain_file(file));
        EXPECT_TRUE(outside.untouched());
    }
}

// The backup copy is bounded by what a file of its kind can hold: a larger old file is
// set aside as ".invalid" (sparse here, so that it costs no disk), the ".bak" keeps the
// generation before it, and the new file takes its place.
TEST(BackupWriter, AnOldFileLargerThanItsKindIsSetAsideNotCopied) {
    struct Case {
        std::uint64_t old_size;
        std::uint64_t limit;
        bool copied;
        const char* reason;
    };
    const Case cases[] = {
        {512, 512, true, ""},
        {513, 512, false, "is larger than 512 bytes"},
        {std::uint64_t{2} << 30, 512, false, "is larger than 512 bytes"},
        {std::uint64_t{2} << 30, std::uint64_t{16} << 20, false, "is larger than 16 MiB"},
        {0, 0, true, ""},
        // A last read of a single byte: the whole file, and a chunk of 64 KiB and one byte.
        {1, 512, true, ""},
        {65537, std::uint64_t{1} << 20, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.old_size) + " bytes, limit " + std::to_string(c.limit));
        TempDir dir;
        const fs::path file = dir / "bmk.us.bin";
        spit(dir / "bmk.us.bin.bak", "previous");
        {
            std::ofstream(file, std::ios::binary).put('o');
        }
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(c.old_size)), 0);

        testing::internal::CaptureStderr();
        ASSERT_TRUE(dedara::write_file_with_backup(file, "new", 3, c.limit));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(slurp(file), "new");
        EXPECT_EQ(testkit::temporary_files(file), std::vector<std::string>{});
        if (c.copied) {
            EXPECT_EQ(log, "");
            std::string old_bytes(c.old_size, '\0');
            if (c.old_size > 0) old_bytes[0] = 'o';
            EXPECT_TRUE(slurp(dir / "bmk.us.bin.bak") == old_bytes) << fs::file_size(dir / "bmk.us.bin.bak");
            EXPECT_FALSE(fs::exists(dir / "bmk.us.bin.invalid"));
        } else {
            EXPECT_EQ(log, "[files] " + file.string() + " " + c.reason + "; kept it as " + file.string() +
                               ".invalid rather than copy it to " + file.string() + ".bak\n");
            EXPECT_EQ(slurp(dir / "bmk.us.bin.bak"), "previous");
            EXPECT_EQ(fs::file_size(dir / "bmk.us.bin.invalid"), c.old_size);
        }
    }
}

// A large old file that cannot be moved aside is not destroyed: nothing changes.
TEST(BackupWriter, ALargeOldFileThatCannotBeMovedAsideStays) {
    TempDir dir;
    const fs::path file = dir / "quicksave.bmkstate";
    spit(file, std::string(100, 'o'));
    fs::create_directories(dir / "quicksave.bmkstate.invalid" / "inner");
    for (int n = 1; n < 10; ++n) fs::create_directories(dir / ("quicksave.bmkstate.invalid." + std::to_string(n)) / "inner");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dedara::write_file_with_backup(file, "new", 3, 10));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[files] " + file.string() +
                  " is larger than 10 bytes and could not be moved aside (ten earlier copies are in the way); it was "
                  "not replaced\n");
    EXPECT_EQ(slurp(file), std::string(100, 'o'));
    EXPECT_EQ(testkit::temporary_files(file), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "quicksave.bmkstate.bak"));
}

// Every arrangement of what may stand at the file, its ".temp" and its ".bak" (nothing,
// a small or an oversized file, a link to an outside file, a link that leads nowhere, a
// second name of the outside file, a folder, a FIFO): a write never touches the outside
// file, never waits, and either puts a plain file with the new content in place or
// leaves the file as it was; an old file's content is never lost. The writer's own
// temporary file has another name, so what stands at ".temp" is a leftover: removed
// (a folder is left alone) and never in the way.
TEST(BackupWriter, EveryArrangementOfEntriesIsWrittenSafelyOrRefused) {
    enum Entry { Absent, Small, Oversized, Link, Dangling, HardLink, Folder, Fifo, kEntries };
    const char* names[] = {"absent", "small", "oversized", "link", "dangling", "hard link", "folder", "FIFO"};
    constexpr std::uint64_t kLimit = 64;
    int runs = 0;
    for (int file_entry = 0; file_entry < kEntries; ++file_entry) {
        for (int temp_entry = 0; temp_entry < kEntries; ++temp_entry) {
            for (int bak_entry = 0; bak_entry < kEntries; ++bak_entry) {
                SCOPED_TRACE(std::string("file ") + names[file_entry] + ", .temp " + names[temp_entry] + ", .bak " +
                             names[bak_entry]);
                TempDir dir;
                testkit::OutsideFile outside;
                const fs::path file = dir / "f.bin";
                auto make = [&](const fs::path& at, int entry, const std::string& small) {
                    switch (entry) {
                        case Small: spit(at, small); break;
                        case Oversized:
                            spit(at, "o");
                            ASSERT_EQ(::truncate(at.c_str(), 1 << 20), 0);
                            break;
                        case Link: fs::create_symlink(outside.path(), at); break;
                        case Dangling: fs::create_symlink(dir / "nowhere", at); break;
                        case HardLink: fs::create_hard_link(outside.path(), at); break;
                        case Folder: fs::create_directories(at / "inner"); break;
                        case Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
                        default: break;
                    }
                };
                make(file, file_entry, "old");
                make(dir / "f.bin.temp", temp_entry, "stale");
                make(dir / "f.bin.bak", bak_entry, "older");

                // An independent model of the outcome. The old file is backed up when it
                // is a readable regular file no larger than the limit (links followed);
                // nothing can be written over a folder or a FIFO.
                const bool old_readable = file_entry == Small || file_entry == Link || file_entry == HardLink;
                const bool bak_writable = bak_entry != Folder && bak_entry != Fifo;
                const bool expect_ok =
                    file_entry != Folder && file_entry != Fifo && (!old_readable || bak_writable);

                testing::internal::CaptureStderr();
                const bool ok = dedara::write_file_with_backup(file, "new", 3, kLimit);
                testing::internal::GetCapturedStderr();
                ++runs;
                EXPECT_EQ(ok, expect_ok);
                EXPECT_TRUE(outside.untouched());
                // "<name>.temp" is no name of the one-call writer's: whatever it is stays.
                EXPECT_EQ(testkit::temporary_files(file),
                          temp_entry == Absent ? std::vector<std::string>{} : std::vector<std::string>{"f.bin.temp"});
                if (ok) {
                    EXPECT_TRUE(testkit::plain_file(file));
                    EXPECT_EQ(slurp(file), "new");
                    if (old_readable) {
                        EXPECT_TRUE(testkit::plain_file(dir / "f.bin.bak"));
                        EXPECT_EQ(slurp(dir / "f.bin.bak"),
                                  file_entry == Small ? std::string("old") : std::string(testkit::OutsideFile::kText));
                    }
                    if (file_entry == Oversized) {
                        EXPECT_EQ(fs::file_size(dir / "f.bin.invalid"), 1u << 20);
                    }
                } else if (file_entry == Small) {
                    EXPECT_EQ(slurp(file), "old");
                } else if (file_entry == Folder) {
                    EXPECT_TRUE(fs::is_directory(file / "inner"));
                }
            }
        }
    }
    EXPECT_EQ(runs, kEntries * kEntries * kEntries);
}

// On a full disk the copy of the old file to ".bak" can stop short. Such a copy is
// removed with one line, never kept as the previous generation, and the ".bak" is left as
// it was; the write fails and the file keeps its content.
TEST(BackupWriter, ABackupCopyCutShortIsRemovedAndSaid) {
    struct Case {
        const char* what;
        bool streamed;
        bool earlier_bak;
    };
    const Case cases[] = {
        {"in one call, over an earlier copy", false, true},
        {"streamed, the first copy", true, false},
    };
    constexpr std::size_t kOldSize = 8 << 20;
    constexpr rlim_t kRoom = 2 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir logs;
        const fs::path file = dir / "q.bmkstate";
        const fs::path bak = dir / "q.bmkstate.bak";
        const fs::path said = logs / "stderr.txt";
        spit(file, std::string(kOldSize, 'o'));
        if (c.earlier_bak) spit(bak, "earlier");

        const int status = exit_status_of_child([&] {
            const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::dup2(fd, 2);
            on_a_full_disk(kRoom);
            const bool ok = c.streamed ? write_generation(file, "new")
                                       : dedara::write_file_with_backup(file, "new", 3, dedara::kUnboundedBackup);
            ::_exit(ok ? 1 : 0);
        });
        EXPECT_EQ(status, 0) << "the write is reported as failed";
        const std::string kept = slurp(file);
        EXPECT_EQ(kept.size(), kOldSize);
        EXPECT_EQ(kept.find_first_not_of('o'), std::string::npos);
        if (c.earlier_bak) {
            EXPECT_EQ(slurp(bak), "earlier");
        }
        else EXPECT_FALSE(fs::exists(fs::symlink_status(bak)));
        EXPECT_EQ(backup_leftovers(file), std::vector<std::string>{});
        EXPECT_EQ(slurp(said), "[files] " + file.string() + " could not be copied whole to " + bak.string() +
                                   " (File too large); " + bak.string() + " is left as it was\n");
        // The streamed writer leaves its ".temp" to its caller; the one-call writer removes its own.
        EXPECT_EQ(testkit::temporary_files(file),
                  c.streamed ? std::vector<std::string>{"q.bmkstate.temp"} : std::vector<std::string>{});

        // With room again, the next write keeps the whole old file.
        ASSERT_TRUE(dedara::write_file_with_backup(file, "next", 4, dedara::kUnboundedBackup));
        EXPECT_EQ(fs::file_size(bak), kOldSize);
        EXPECT_EQ(slurp(file), "next");
    }
}

// Each one-call writer writes a temporary file of its own. One left by a killed writer is
// removed by the next write, without a word; a writer still at work keeps its file while
// others write, and puts it in place after them: the last whole file put in place wins.
int g_paused_ready = -1;
int g_paused_go = -1;
void pause_before_replace(BackupStep step, const fs::path&) {
    if (step != BackupStep::BeforeReplace) return;
    char c = 'r';
    if (::write(g_paused_ready, &c, 1) != 1) ::_exit(5);
    if (::read(g_paused_go, &c, 1) != 1) ::_exit(6);
}

void kill_before_replace(BackupStep step, const fs::path&) {
    if (step == BackupStep::BeforeReplace) ::raise(SIGKILL);
}

TEST(BackupWriter, WritersOfOneFileEachHaveTheirOwnTemporaryFile) {
    TempDir dir;
    const fs::path file = dir / "general.json";
    ASSERT_TRUE(dedara::write_file_with_backup(file, "old", 3, dedara::kUnboundedBackup));

    // A writer killed before its file was put in place leaves it behind.
    EXPECT_EQ(run_in_child([&] {
                  dedara::set_backup_step_hook(kill_before_replace);
                  dedara::write_file_with_backup(file, "killed", 6, dedara::kUnboundedBackup);
              }),
              SIGKILL);
    const std::vector<std::string> killed = testkit::temporary_files(file);
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(slurp(dir / killed[0]), "killed");

    // The next writer removes it, and stops before putting its own file in place.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    struct Child {
        pid_t pid;
        ~Child() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } late{::fork()};
    if (late.pid == 0) {
        g_paused_ready = ready[1];
        g_paused_go = go[0];
        dedara::set_backup_step_hook(pause_before_replace);
        ::_exit(dedara::write_file_with_backup(file, "late", 4, dedara::kUnboundedBackup) ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::vector<std::string> held = testkit::temporary_files(file);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NE(held[0], killed[0]);
    EXPECT_EQ(slurp(dir / held[0]), "late");

    // Another writer meanwhile leaves the paused writer's file alone.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(dedara::write_file_with_backup(file, "meanwhile", 9, dedara::kUnboundedBackup));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slurp(file), "meanwhile");
    EXPECT_EQ(testkit::temporary_files(file), held);

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(late.pid, &status, 0), late.pid);
    late.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp(file), "late");
    EXPECT_TRUE(testkit::plain_file(file));
    EXPECT_EQ(slurp(dir / "general.json.bak"), "old");
    EXPECT_EQ(testkit::temporary_files(file), std::vector<std::string>{});
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// The cleaner of leftover temporary files takes only names of exactly the writers' form
// ("<name>.temp." or "<name>.bak.temp." and six lowercase hexadecimal digits) that hold a
// plain file, a link or a second name, and says each removal in one line. A user's own
// names and files of other types are left, and what a link names is never touched.
TEST(BackupWriter, TheCleanerRemovesOnlyTheWritersOwnLeftoversAndSaysEach) {
    enum Kind { Notes, Fifo, Folder, Link, HardLink };
    struct Case {
        const char* name;
        Kind kind;
        const char* line;  // after "[files] <path>", or null when the name is left
    };
    const char* const kLeftover = ", a temporary file that an unfinished write left behind\n";
    const char* const kLink = " was a link; removed the link (what it named is left alone)\n";
    const char* const kSecond = " was a second name of another file; removed this name (the file is left alone)\n";
    const Case cases[] = {
        {"general.json.temp", Notes, nullptr},
        {"general.json.temp.MyCopy", Notes, nullptr},
        {"general.json.temp.FIFOAA", Fifo, nullptr},
        {"general.json.temp.0a1b2c", Notes, kLeftover},
        {"general.json.bak.temp.9f8e7d", Notes, kLeftover},
        {"general.json.temp.3d4e5f", Fifo, nullptr},
        {"general.json.temp.678abc", Folder, nullptr},
        {"general.json.temp.abcdef", Link, kLink},
        {"general.json.temp.012345", HardLink, kSecond},
        {"general.json.temp.0A1B2C", Notes, nullptr},
        {"general.json.temp.0a1b2", Notes, nullptr},
        {"general.json.temp.0a1b2c3", Notes, nullptr},
        {"general.json.temp.0a1b2c.txt", Notes, nullptr},
        {"general.jsonx.temp.0a1b2c", Notes, nullptr},
        {"general.json.temp..0a1b2", Notes, nullptr},
    };
    TempDir dir;
    testkit::OutsideFile outside;
    const fs::path file = dir / "general.json";
    ASSERT_TRUE(dedara::write_file_with_backup(file, "old", 3, dedara::kUnboundedBackup));
    for (const Case& c : cases) {
        const fs::path at = dir / c.name;
        switch (c.kind) {
            case Notes: spit(at, std::string("my notes in ") + c.name); break;
            case Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
            case Folder: fs::create_directories(at / "inner"); break;
            case Link: fs::create_symlink(outside.path(), at); break;
            case HardLink: fs::create_hard_link(outside.path(), at); break;
        }
    }

    testing::internal::CaptureStderr();
    ASSERT_TRUE(dedara::write_file_with_backup(file, "new", 3, dedara::kUnboundedBackup));
    const std::string said = testing::internal::GetCapturedStderr();

    std::vector<std::string> expected_lines, lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = dir / c.name;
        if (c.line) {
            expected_lines.push_back("[files] " + (c.line == kLeftover ? "removed " + at.string() : at.string()) +
                                     c.line);
            EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
            continue;
        }
        const fs::file_status status = fs::symlink_status(at);
        switch (c.kind) {
            case Notes: EXPECT_EQ(slurp(at), std::string("my notes in ") + c.name); break;
            case Fifo: EXPECT_TRUE(fs::is_fifo(status)); break;
            case Folder: EXPECT_TRUE(fs::is_directory(at / "inner")); break;
            default: ADD_FAILURE(); break;
        }
    }
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    std::sort(expected_lines.begin(), expected_lines.end());
    EXPECT_EQ(lines, expected_lines);
    EXPECT_TRUE(outside.untouched());
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(slurp(dir / "general.json.bak"), "old");
}

// The writers' form: "general.json", ".bak" or nothing, ".temp." and six lower-case hex digits.
bool has_writers_form(std::string_view name) {
    constexpr std::string_view kBase = "general.json", kBak = ".bak", kTemp = ".temp.";
    if (!name.starts_with(kBase)) return false;
    name.remove_prefix(kBase.size());
    if (name.starts_with(kBak)) name.remove_prefix(kBak.size());
    if (!name.starts_with(kTemp)) return false;
    name.remove_prefix(kTemp.size());
    return name.size() == 6 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Seeded names near the writers' form (a character changed, added or taken away), of
// each kind: the cleaner takes exactly those that a model of the form and the
// kind say are a writer's leftovers, and leaves every other one as it was.
TEST(BackupWriter, TheCleanerTakesOnlyWhatTheFormAndKindSayOverMutatedNames) {
    const std::string bases[] = {"general.json.temp.0a1b2c", "general.json.bak.temp.9f8e7d"};
    const char kAlphabet[] = "0123456789abcdefABCDEFxyz.-_ \t\x01\x7f\xc3";
    std::mt19937 rng(20261229);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    TempDir dir;
    testkit::OutsideFile outside;
    const fs::path file = dir / "general.json";
    ASSERT_TRUE(dedara::write_file_with_backup(file, "old", 3, dedara::kUnboundedBackup));
    struct Planted {
        std::string name;
        int kind;  // 0 a plain file, 1 a link, 2 a FIFO, 3 a folder
    };
    std::vector<Planted> planted;
    for (int i = 0; i < 300; ++i) {
        std::string name = bases[pick(2)];
        for (std::size_t k = name.size() - 6; k < name.size(); ++k) name[k] = "0123456789abcdef"[pick(16)];
        const std::size_t at = name.size() - 1 - pick(12);
        const char c = kAlphabet[pick(sizeof kAlphabet - 1)];
        switch (pick(4)) {
            case 0: name[at] = c; break;
            case 1: name.insert(at, 1, c); break;
            case 2: name.erase(at, 1); break;
            default: break;  // a name as the writers make it
        }
        if (name.find('/') != std::string::npos || name == "general.json.bak" ||
            std::any_of(planted.begin(), planted.end(), [&](const Planted& p) { return p.name == name; })) {
            continue;
        }
        const Planted p{name, static_cast<int>(pick(4))};
        const fs::path path = dir / p.name;
        switch (p.kind) {
            case 0: spit(path, "kept " + p.name); break;
            case 1: fs::create_symlink(outside.path(), path); break;
            case 2: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
            default: fs::create_directories(path); break;
        }
        planted.push_back(p);
    }
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dedara::write_file_with_backup(file, "new", 3, dedara::kUnboundedBackup));
    const std::string said = testing::internal::GetCapturedStderr();
    int removed = 0;
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name + " of kind " + std::to_string(p.kind));
        const bool taken = has_writers_form(p.name) && (p.kind == 0 || p.kind == 1);
        const fs::path path = dir / p.name;
        const fs::file_status status = fs::symlink_status(path);
        if (taken) {
            ++removed;
            EXPECT_FALSE(fs::exists(status));
            EXPECT_NE(said.find(path.string()), std::string::npos);
            continue;
        }
        switch (p.kind) {
            case 0: EXPECT_EQ(slurp(path), "kept " + p.name); break;
            case 1: EXPECT_TRUE(fs::is_symlink(status)); break;
            case 2: EXPECT_TRUE(fs::is_fifo(status)); break;
            default: EXPECT_TRUE(fs::is_directory(status)); break;
        }
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), removed);
    EXPECT_GT(removed, 30);
    EXPECT_TRUE(outside.untouched());
    EXPECT_EQ(slurp(file), "new");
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

// The ".bak" holds a whole earlier file or is absent at every moment: a writer killed
// while it copies the old file leaves the earlier ".bak" as it was (or none where there
// was none), and the next write removes the half-made copy and keeps the old file whole.
TEST(BackupWriter, AWriterKilledWhileItCopiesTheOldFileLeavesTheEarlierBakWhole) {
    const std::string earlier(1 << 20, 'e');
    const std::string old_text(4 << 20, 'o');
    struct Case {
        const char* what;
        bool streamed;
        bool earlier_bak;
    };
    const Case cases[] = {
        {"in one call, over an earlier copy", false, true},
        {"in one call, the first copy", false, false},
        {"streamed, over an earlier copy", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "quicksave.bmkstate";
        const fs::path bak = dir / "quicksave.bmkstate.bak";
        spit(file, old_text);
        if (c.earlier_bak) spit(bak, earlier);

        const int sig = run_in_child([&] {
            g_kill_at = static_cast<int>(BackupStep::BackupCopyBegun);
            dedara::set_backup_step_hook(kill_at_step);
            if (c.streamed) write_generation(file, "new");
            else dedara::write_file_with_backup(file, "new", 3, dedara::kUnboundedBackup);
        });
        ASSERT_EQ(sig, SIGKILL);
        EXPECT_TRUE(slurp(file) == old_text);
        if (c.earlier_bak) {
            EXPECT_TRUE(testkit::plain_file(bak));
            const std::string kept = slurp(bak);
            EXPECT_TRUE(kept == earlier) << kept.size() << " bytes, " << kept.substr(0, 1);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(bak)));
        }

        testing::internal::CaptureStderr();
        ASSERT_TRUE(c.streamed ? write_generation(file, "next")
                               : dedara::write_file_with_backup(file, "next", 4, dedara::kUnboundedBackup));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(slurp(file), "next");
        EXPECT_TRUE(slurp(bak) == old_text);
        EXPECT_EQ(backup_leftovers(file), std::vector<std::string>{});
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
        // The previous generation is whole or absent.
        const std::string bak = slurp(dir / "config.json.bak");
        if (!fs::exists(dir / "config.json.bak")) continue;
        ASSERT_EQ(bak.size(), kSize) << "round " << round;
        ASSERT_EQ(bak.find_first_not_of(bak[0]), std::string::npos) << "round " << round;
    }
}

}  // namespace
