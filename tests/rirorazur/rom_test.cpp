// The stored ROM: byte orders, the check against the registered game, the stored copy
// and the ROM image; and version texts.
#include "dedara/rom.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xxhash.h>

#include "dedara/version.h"
#include "../../lib/R64OverudEreduvo/rirorazur/src/rom/rom_hash.h"
#include "files_fixture.h"
#include "testkit/permissions.h"
#include "testkit/planted_links.h"
#include "testkit/testkit.h"

namespace {

using namespace filestest;
using testkit::CartridgeBuilder;
using testkit::RomByteOrder;

uint64_t xxh3(const std::vector<uint8_t>& b) { return XXH3_64bits(b.data(), b.size()); }

class RomTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        dedara::reset_games_for_tests();
        dedara::reset_rom_for_tests();
        cart_.fill(0x1000, 0x1000, 0x5A).u32(0x8000, 0xDEADBEEFu);
        register_game(cart_.z64());
    }
    void TearDown() override {
        dedara::reset_games_for_tests();
        dedara::reset_rom_for_tests();
        DataFolderTest::TearDown();
    }
    void register_game(const std::vector<uint8_t>& image, const std::string& id = "bmk.us",
                       const std::string& internal_name = "BRAWLMARK") {
        dedara::GameRecord g;
        g.rom_hash = xxh3(image);
        g.internal_name = internal_name;
        g.display_name = "Brawlmark";
        g.game_id = id;
        dedara::register_game(g);
    }
    fs::path place(const std::vector<uint8_t>& bytes, const std::string& name = "pick.rom") {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    fs::path stored() const { return dir_ / "bmk.us.z64"; }

    CartridgeBuilder cart_{0x10000};
};

TEST_F(RomTest, EveryByteOrderIsStoredInCartridgeOrder) {
    for (RomByteOrder order : {RomByteOrder::Z64, RomByteOrder::V64, RomByteOrder::N64}) {
        SCOPED_TRACE(static_cast<int>(order));
        fs::remove(stored());
        const fs::path p = place(cart_.image(order));
        ASSERT_EQ(dedara::rom_select_and_store(p, "bmk.us"), dedara::kRomStored);
        const std::vector<uint8_t> s = dedara::read_file(stored());
        ASSERT_EQ(s.size(), cart_.z64().size());
        EXPECT_EQ(s[0], 0x80);
        EXPECT_EQ(s[1], 0x37);
        EXPECT_EQ(s[2], 0x12);
        EXPECT_EQ(s[3], 0x40);
        EXPECT_EQ(xxh3(s), xxh3(cart_.z64()));
        EXPECT_EQ(testkit::temporary_files(stored()), std::vector<std::string>{});
    }
}

// Reordering runs in wide blocks with a tail: every length around the block edges gives
// the bytes of a byte-by-byte model and the hash of those bytes.
TEST(RomOrder, ReorderingMatchesAByteModelAtEveryLength) {
    uint32_t seed = 12345;
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    // 124, 128, 256 and 16384 + 128 end at or just before a 128-byte step; 160 ends on a
    // 32-byte step after one.
    for (std::size_t size : {5ul, 8ul, 36ul, 100ul, 124ul, 128ul, 132ul, 160ul, 256ul, 16384ul + 128, 32768ul,
                             32772ul, 65536ul + 12, 100003ul}) {
        std::vector<uint8_t> z64(size);
        for (uint8_t& b : z64) b = next();
        z64[0] = 0x80, z64[1] = 0x37, z64[2] = 0x12, z64[3] = 0x40;
        std::vector<uint8_t> padded = z64;
        padded.resize((size + 3) & ~std::size_t{3}, 0);
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(std::to_string(size) + (form == 0 ? " v64" : " n64"));
            // The file as it lies on disk: the padded cartridge bytes swapped, cut to the size.
            std::vector<uint8_t> file(padded.size());
            for (std::size_t i = 0; i < padded.size(); ++i) {
                file[i] = form == 0 ? padded[i ^ 1] : padded[(i & ~std::size_t{3}) + 3 - (i & 3)];
            }
            if (form == 0 && size % 2 == 0) file.resize(size);
            for (const bool with_hash : {false, true}) {
                std::vector<uint8_t> image = file;
                uint64_t hash = 0;
                ASSERT_TRUE(dedara::to_cartridge_order(image, with_hash ? &hash : nullptr));
                EXPECT_EQ(image, padded);
                if (with_hash) {
                    EXPECT_EQ(hash, xxh3(padded));
                }
            }
        }
    }
}

// The forms a processor without AVX2 takes, run here whatever this processor has: every
// whole word of the image is reordered, the last one too, across the hashing blocks.
TEST(RomOrder, TheBaselineFormsMatchTheByteModel) {
    uint32_t seed = 777;
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    // 6, 13 and 15: bytes after the last whole word stay as they are.
    for (std::size_t size : {0ul, 4ul, 6ul, 8ul, 12ul, 13ul, 15ul, 16ul, 36ul, 132ul, 16384ul + 4, 16384ul + 8, 32772ul,
                             100004ul}) {
        std::vector<uint8_t> file(size);
        for (uint8_t& b : file) b = next();
        for (const bool swap16 : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (swap16 ? " v64" : " n64"));
            std::vector<uint8_t> model = file;
            for (std::size_t i = 0; i < (size & ~std::size_t{3}); ++i) {
                model[i] = swap16 ? file[i ^ 1] : file[(i & ~std::size_t{3}) + 3 - (i & 3)];
            }
            std::vector<uint8_t> image = file;
            dedara::rom_hash::reorder_baseline(image.data(), image.size(), swap16);
            EXPECT_EQ(image, model);
            image = file;
            EXPECT_EQ(dedara::rom_hash::reorder_and_hash_baseline(image.data(), image.size(), swap16), xxh3(model));
            EXPECT_EQ(image, model);
        }
    }
}

// The forms the program takes on this processor, started at every alignment within a
// vector: the image's words are reordered as the byte model has them, and the bytes on
// either side of the image are left as they were.
TEST(RomOrder, TheChosenFormsReorderOnlyTheImageFromAnyStart) {
    uint32_t seed = 4242;
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16); };
    constexpr std::size_t kGuard = 64;
    for (std::size_t size : {4ul, 28ul, 32ul, 124ul, 128ul, 132ul, 256ul, 16384ul, 16384ul + 128, 16384ul + 132}) {
        for (std::size_t start : {0ul, 1ul, 4ul, 17ul, 31ul}) {
            std::vector<uint8_t> buffer(kGuard + size + kGuard);
            for (uint8_t& b : buffer) b = next();
            for (const bool swap16 : {true, false}) {
                SCOPED_TRACE(std::to_string(size) + " at +" + std::to_string(start) + (swap16 ? " v64" : " n64"));
                std::vector<uint8_t> model = buffer;
                uint8_t* const at = model.data() + kGuard + start;
                const uint8_t* const from = buffer.data() + kGuard + start;
                for (std::size_t i = 0; i < size; ++i) {
                    at[i] = swap16 ? from[i ^ 1] : from[(i & ~std::size_t{3}) + 3 - (i & 3)];
                }
                std::vector<uint8_t> image = buffer;
                dedara::rom_hash::reorder(image.data() + kGuard + start, size, swap16);
                EXPECT_EQ(image, model);
                image = buffer;
                EXPECT_EQ(dedara::rom_hash::reorder_and_hash(image.data() + kGuard + start, size, swap16),
                          XXH3_64bits(model.data() + kGuard + start, size));
                EXPECT_EQ(image, model);
            }
        }
    }
}

TEST_F(RomTest, AShortSwappedFileIsPaddedBeforeReordering) {
    struct Case {
        const char* id;
        std::vector<uint8_t> file, expect;
    };
    const Case cases[] = {
        {"v64", {0x37, 0x80, 0x40, 0x12, 0xAB}, {0x80, 0x37, 0x12, 0x40, 0x00, 0xAB, 0x00, 0x00}},
        {"n64",
         {0x40, 0x12, 0x37, 0x80, 1, 2, 3, 4, 5, 6, 7},
         {0x80, 0x37, 0x12, 0x40, 4, 3, 2, 1, 0, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        register_game(c.expect, c.id);
        ASSERT_EQ(dedara::rom_select_and_store(place(c.file), c.id), dedara::kRomStored) << c.id;
        EXPECT_EQ(dedara::read_file(dir_ / (std::string(c.id) + ".z64")), c.expect) << c.id;
    }
}

TEST_F(RomTest, RejectedImagesGetTheirCodeAndStoreNothing) {
    std::vector<uint8_t> changed = cart_.z64();
    changed[0x9000] ^= 1;
    std::vector<uint8_t> oversized = cart_.z64();
    oversized.resize(oversized.size() + 4, 0);
    const std::vector<uint8_t> other = CartridgeBuilder(0x10000).internal_name("OTHERGAME").z64();
    const std::vector<uint8_t> truncated(cart_.z64().begin(), cart_.z64().begin() + 0x24);
    fs::create_directory(dir_ / "folder.z64");
    struct Case {
        const char* what;
        fs::path path;
        const char* id;
        int code;
    };
    const Case cases[] = {
        {"one byte changed", place(changed, "a"), "bmk.us", dedara::kRomWrongVersion},
        {"trailing bytes", place(oversized, "b"), "bmk.us", dedara::kRomWrongVersion},
        {"another game", place(other, "c"), "bmk.us", dedara::kRomWrongGame},
        {"too short for the name", place(truncated, "d"), "bmk.us", dedara::kRomWrongGame},
        {"n64 order, changed", place(testkit::to_byte_order(changed, RomByteOrder::N64), "e"), "bmk.us",
         dedara::kRomWrongVersion},
        {"a text file", place(bytes_of("hello, this is not a cartridge\n"), "f"), "bmk.us", dedara::kRomNotN64},
        {"three bytes", place({0x80, 0x37, 0x12}, "g"), "bmk.us", dedara::kRomNotN64},
        // Half of a signature is none: each order needs all four of its bytes.
        {"z64 first half", place({0x80, 0x37, 0, 0, 1, 2, 3, 4}, "z1"), "bmk.us", dedara::kRomNotN64},
        {"z64 second half", place({0, 0, 0x12, 0x40, 1, 2, 3, 4}, "z2"), "bmk.us", dedara::kRomNotN64},
        {"v64 first half", place({0x37, 0x80, 0, 0, 1, 2, 3, 4}, "v1"), "bmk.us", dedara::kRomNotN64},
        {"v64 second half", place({0, 0, 0x40, 0x12, 1, 2, 3, 4}, "v2"), "bmk.us", dedara::kRomNotN64},
        {"n64 first half", place({0x40, 0x12, 0, 0, 1, 2, 3, 4}, "n1"), "bmk.us", dedara::kRomNotN64},
        {"n64 second half", place({0, 0, 0x37, 0x80, 1, 2, 3, 4}, "n2"), "bmk.us", dedara::kRomNotN64},
        // Three bytes of a signature are none either: each byte matters alone.
        {"z64, byte 0 off", place({0x81, 0x37, 0x12, 0x40, 1, 2, 3, 4}, "z3"), "bmk.us", dedara::kRomNotN64},
        {"z64, byte 1 off", place({0x80, 0x36, 0x12, 0x40, 1, 2, 3, 4}, "z4"), "bmk.us", dedara::kRomNotN64},
        {"z64, byte 2 off", place({0x80, 0x37, 0x13, 0x40, 1, 2, 3, 4}, "z5"), "bmk.us", dedara::kRomNotN64},
        {"z64, byte 3 off", place({0x80, 0x37, 0x12, 0x41, 1, 2, 3, 4}, "z6"), "bmk.us", dedara::kRomNotN64},
        {"v64, byte 0 off", place({0x36, 0x80, 0x40, 0x12, 1, 2, 3, 4}, "v3"), "bmk.us", dedara::kRomNotN64},
        {"v64, byte 1 off", place({0x37, 0x81, 0x40, 0x12, 1, 2, 3, 4}, "v4"), "bmk.us", dedara::kRomNotN64},
        {"v64, byte 2 off", place({0x37, 0x80, 0x41, 0x12, 1, 2, 3, 4}, "v5"), "bmk.us", dedara::kRomNotN64},
        {"v64, byte 3 off", place({0x37, 0x80, 0x40, 0x13, 1, 2, 3, 4}, "v6"), "bmk.us", dedara::kRomNotN64},
        {"n64, byte 0 off", place({0x41, 0x12, 0x37, 0x80, 1, 2, 3, 4}, "n3"), "bmk.us", dedara::kRomNotN64},
        {"n64, byte 1 off", place({0x40, 0x13, 0x37, 0x80, 1, 2, 3, 4}, "n4"), "bmk.us", dedara::kRomNotN64},
        {"n64, byte 2 off", place({0x40, 0x12, 0x36, 0x80, 1, 2, 3, 4}, "n5"), "bmk.us", dedara::kRomNotN64},
        {"n64, byte 3 off", place({0x40, 0x12, 0x37, 0x81, 1, 2, 3, 4}, "n6"), "bmk.us", dedara::kRomNotN64},
        {"an empty file", place({}, "h"), "bmk.us", dedara::kRomUnreadable},
        {"a missing file", dir_ / "missing.z64", "bmk.us", dedara::kRomUnreadable},
        {"a folder", dir_ / "folder.z64", "bmk.us", dedara::kRomUnreadable},
        {"unregistered id", place(cart_.z64(), "i"), "other.id", dedara::kRomNotRegistered},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dedara::rom_select_and_store(c.path, c.id), c.code) << c.what;
        EXPECT_FALSE(fs::exists(stored())) << c.what;
    }
}

// An image that ends with the header name (0x20 bytes, then the 8 bytes of the name) holds
// the name whole: another version of that game, or another game when its last byte differs.
TEST_F(RomTest, AnImageEndingWithTheHeaderNameIsComparedByIt) {
    register_game(cart_.z64(), "bmk.eight", "BRAWLMAR");
    std::vector<uint8_t> image(cart_.z64().begin(), cart_.z64().begin() + 0x20);
    for (char ch : std::string("BRAWLMAR")) image.push_back(static_cast<uint8_t>(ch));
    EXPECT_EQ(dedara::rom_select_and_store(place(image, "a"), "bmk.eight"), dedara::kRomWrongVersion);
    image[0x27] = 'S';
    EXPECT_EQ(dedara::rom_select_and_store(place(image, "b"), "bmk.eight"), dedara::kRomWrongGame);
    EXPECT_FALSE(fs::exists(dir_ / "bmk.eight.z64"));
}

TEST_F(RomTest, ARecordWithoutInternalNameCallsEveryMismatchAnotherVersion) {
    register_game(cart_.z64(), "noname", "");
    const std::vector<uint8_t> other = CartridgeBuilder(0x10000).internal_name("OTHERGAME").z64();
    EXPECT_EQ(dedara::rom_select_and_store(place(other), "noname"), dedara::kRomWrongVersion);
    // Even an image too short to hold a header name (the signature and four bytes more).
    EXPECT_EQ(dedara::rom_select_and_store(place({0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4}, "short"), "noname"),
              dedara::kRomWrongVersion);
}

TEST_F(RomTest, AFailedStoreIsReportedAndKeepsTheOldCopy) {
    const fs::path p = place(cart_.image(RomByteOrder::V64));

    fs::create_directories(stored() / "x");  // a folder where the stored ROM goes
    EXPECT_EQ(dedara::rom_select_and_store(p, "bmk.us"), dedara::kRomStoreFailed);
    EXPECT_TRUE(fs::is_directory(stored() / "x"));
    fs::remove_all(stored());

    // An old copy that differs (damaged since) is what a failed write must keep.
    std::vector<uint8_t> old_copy = cart_.z64();
    old_copy[0x100] ^= 0xFF;
    place(old_copy, "bmk.us.z64");
    const int status = exit_status_of_child([&] {
        on_a_full_disk(4096);
        ::_exit(dedara::rom_select_and_store(p, "bmk.us"));
    });
    EXPECT_EQ(status, dedara::kRomStoreFailed);
    EXPECT_EQ(dedara::read_file(stored()), old_copy);
    EXPECT_EQ(testkit::temporary_files(stored()), std::vector<std::string>{});
}

// A stored copy that already holds the image is not written again: the file stays the
// one it was, and a full disk does not stop the ROM from being taken.
TEST_F(RomTest, AStoredCopyThatHoldsTheImageIsNotWrittenAgain) {
    const fs::path p = place(cart_.image(RomByteOrder::V64));
    ASSERT_EQ(dedara::rom_select_and_store(p, "bmk.us"), dedara::kRomStored);
    struct stat before;
    ASSERT_EQ(::lstat(stored().c_str(), &before), 0);
    const int status = exit_status_of_child([&] {
        on_a_full_disk(0);
        ::_exit(dedara::rom_select_and_store(p, "bmk.us"));
    });
    EXPECT_EQ(status, dedara::kRomStored);
    struct stat after;
    ASSERT_EQ(::lstat(stored().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the stored copy was replaced";
    EXPECT_EQ(dedara::read_file(stored()), cart_.z64());
}

// Copies of the program started at once on one data folder, each given the ROM: every
// one stores it and finds its stored copy valid, whether or not a good copy was there
// before, and no temporary file is left.
TEST_F(RomTest, CopiesStoringTheRomAtOnceAllSucceed) {
    CartridgeBuilder big(8u << 20);
    big.internal_name("BRAWLMARK").fill(0x1000, 0x100000, 0xA5);
    register_game(big.z64(), "big.us");
    const fs::path p = place(big.image(RomByteOrder::N64), "big.n64");
    const fs::path stored_big = dir_ / "big.us.z64";
    constexpr int kCopies = 6;
    for (const bool stored_before : {false, true, false}) {
        SCOPED_TRACE(stored_before ? "over a good stored copy" : "first store");
        if (!stored_before) fs::remove(stored_big);
        ASSERT_EQ(fs::exists(stored_big), stored_before);
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> copies;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(start[1]);
                char c;
                (void)!::read(start[0], &c, 1);  // all of them start when the pipe closes
                const int code = dedara::rom_select_and_store(p, "big.us");
                if (code != dedara::kRomStored) ::_exit(10 + code);
                dedara::check_all_stored_roms();
                ::_exit(dedara::is_rom_valid("big.us") ? 0 : 1);
            }
            copies.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t pid : copies) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "a signal");
        }
        EXPECT_TRUE(testkit::plain_file(stored_big));
        EXPECT_EQ(xxh3(dedara::read_file(stored_big)), xxh3(big.z64()));
        EXPECT_EQ(testkit::temporary_files(stored_big), std::vector<std::string>{});
    }
}

// Links planted at a temporary name of the stored ROM (to a file outside the data
// folder, leading nowhere, or a second name of an outside file): the ROM is not written
// through them, and the stored ROM is a plain file of its own.
TEST_F(RomTest, APlantedLinkAtTheTempIsNeverWrittenThrough) {
    enum class Planted { Outside, Dangling, Hard };
    const struct {
        const char* what;
        Planted planted;
        bool stored_before;
        const char* line;
    } cases[] = {
        {"a link to an outside file", Planted::Outside, false, " was a link; removed the link (what it named is left alone)\n"},
        {"the same over an old copy", Planted::Outside, true, " was a link; removed the link (what it named is left alone)\n"},
        {"a link leading nowhere", Planted::Dangling, false, " was a link; removed the link (what it named is left alone)\n"},
        {"a second name of an outside file", Planted::Hard, true,
         " was a second name of another file; removed this name (the file is left alone)\n"},
    };
    const fs::path p = place(cart_.image(RomByteOrder::N64));
    // A name of the form the writer gives its temporary files.
    const fs::path temp = dir_ / "bmk.us.z64.temp.0a1b2c";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(stored());
        if (c.stored_before) {
            ASSERT_EQ(dedara::rom_select_and_store(p, "bmk.us"), dedara::kRomStored);
        }
        testkit::OutsideFile outside;
        const fs::path nowhere = outside.path().parent_path() / "nowhere";
        switch (c.planted) {
            case Planted::Outside: fs::create_symlink(outside.path(), temp); break;
            case Planted::Dangling: fs::create_symlink(nowhere, temp); break;
            case Planted::Hard: fs::create_hard_link(outside.path(), temp); break;
        }

        testing::internal::CaptureStderr();
        EXPECT_EQ(dedara::rom_select_and_store(p, "bmk.us"), dedara::kRomStored);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[files] " + temp.string() + c.line);
        EXPECT_TRUE(outside.untouched()) << outside.content().size() << " bytes";
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
        EXPECT_TRUE(testkit::plain_file(stored()));
        EXPECT_EQ(dedara::read_file(stored()), cart_.z64());
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    }
}

TEST_F(RomTest, StoredCopyIsCheckedAndLoaded) {
    EXPECT_FALSE(dedara::is_rom_valid("bmk.us"));
    ASSERT_EQ(dedara::rom_select_and_store(place(cart_.image(RomByteOrder::N64)), "bmk.us"), dedara::kRomStored);
    dedara::check_all_stored_roms();
    EXPECT_TRUE(dedara::is_rom_valid("bmk.us"));
    EXPECT_TRUE(dedara::get_rom().empty());

    ASSERT_TRUE(dedara::stored_rom_load("bmk.us"));
    const auto rom = dedara::get_rom();
    EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), cart_.z64());
    EXPECT_FALSE(dedara::stored_rom_load("unknown"));
}

// Started with standard input closed, the program gets descriptor 0 for the first file it
// opens: a ROM read through it is read like any other.
TEST_F(RomTest, ARomOpenedAsDescriptorZeroIsRead) {
    const fs::path rom = place(cart_.image(RomByteOrder::V64));
    const int saved_stdin = ::dup(0);
    ASSERT_GE(saved_stdin, 0);
    ::close(0);
    std::string why;
    const std::vector<uint8_t> bytes = dedara::read_file(rom, &why);
    const int32_t stored_as = dedara::rom_select_and_store(rom, "bmk.us");
    const bool zero_was_free = ::fcntl(0, F_GETFD) == -1;
    ::dup2(saved_stdin, 0);
    ::close(saved_stdin);
    ASSERT_TRUE(zero_was_free);  // every descriptor the reads opened was closed again
    EXPECT_EQ(bytes, cart_.image(RomByteOrder::V64)) << why;
    EXPECT_EQ(stored_as, dedara::kRomStored);
    EXPECT_EQ(dedara::read_file(stored()), cart_.z64());
}

TEST_F(RomTest, AStoredRomDeletedAfterTheCheckIsNotReportedPresent) {
    ASSERT_EQ(dedara::rom_select_and_store(place(cart_.z64()), "bmk.us"), dedara::kRomStored);
    dedara::check_all_stored_roms();
    ASSERT_TRUE(dedara::stored_rom_load("bmk.us"));
    ASSERT_TRUE(dedara::is_rom_valid("bmk.us"));

    fs::remove(stored());
    EXPECT_FALSE(dedara::is_rom_valid("bmk.us"));
    EXPECT_FALSE(dedara::stored_rom_load("bmk.us"));
    EXPECT_EQ(dedara::get_rom().size(), cart_.z64().size());  // the image stays as it was
    dedara::check_all_stored_roms();
    EXPECT_FALSE(dedara::is_rom_valid("bmk.us"));
}

// A stored copy that fails its check is set aside as "bmk.us.z64.invalid", as the data
// folder's other files are, with one line saying why; a huge one is refused by its size
// and moved without being read. A folder in its place is left alone.
TEST_F(RomTest, AStoredRomThatFailsItsCheckIsSetAside) {
    std::vector<uint8_t> damaged = cart_.z64();
    damaged[0x100] ^= 0xFF;
    enum class Form { Damaged, Empty, Huge, Fifo };
    const struct {
        const char* what;
        Form form;
        std::string reason;
    } cases[] = {
        {"one byte changed", Form::Damaged, "was damaged (it does not match the game's ROM)"},
        {"an empty file", Form::Empty, "is empty"},
        {"a 100 GiB file", Form::Huge,
         "is 100 GiB (107374182400 bytes), 107307073536 bytes larger than any N64 ROM (64 MiB at most)"},
        {"a FIFO", Form::Fifo, "is a FIFO"},
    };
    const fs::path aside = dir_ / "bmk.us.z64.invalid";
    auto plant = [&](Form form) {
        switch (form) {
            case Form::Damaged: place(damaged, "bmk.us.z64"); break;
            case Form::Empty: place({}, "bmk.us.z64"); break;
            case Form::Huge:
                place(damaged, "bmk.us.z64");
                fs::resize_file(stored(), std::uint64_t{100} << 30);
                break;
            case Form::Fifo: ASSERT_EQ(::mkfifo(stored().c_str(), 0600), 0); break;
        }
    };
    auto check_aside = [&](Form form) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(stored())));
        switch (form) {
            case Form::Damaged: EXPECT_EQ(dedara::read_file(aside), damaged); break;
            case Form::Empty: EXPECT_EQ(fs::file_size(aside), 0u); break;
            case Form::Huge: EXPECT_EQ(fs::file_size(aside), std::uint64_t{100} << 30); break;
            case Form::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(aside))); break;
        }
    };
    const std::string line = "[rom] The stored ROM " + stored().string() + " ";
    const std::string moved = "; it was set aside as " + aside.string() + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Through the start's check.
        plant(c.form);
        testing::internal::CaptureStderr();
        dedara::check_all_stored_roms();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + c.reason + moved);
        EXPECT_FALSE(dedara::is_rom_valid("bmk.us"));
        check_aside(c.form);
        // The next check finds nothing there and says nothing.
        testing::internal::CaptureStderr();
        dedara::check_all_stored_roms();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        // Through the load at game start, over the earlier ".invalid".
        plant(c.form);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dedara::stored_rom_load("bmk.us"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line + c.reason + moved);
        EXPECT_TRUE(dedara::get_rom().empty());
        check_aside(c.form);
        fs::remove(aside);
    }

    // A folder with content at ".invalid" is kept; the copy takes the next free name.
    fs::create_directories(aside / "mine");
    place(damaged, "bmk.us.z64");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dedara::stored_rom_verify(*dedara::find_game("bmk.us")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              line + cases[0].reason + "; it was set aside as " + aside.string() + ".1\n");
    EXPECT_TRUE(fs::is_directory(aside / "mine"));
    EXPECT_EQ(dedara::read_file(dir_ / "bmk.us.z64.invalid.1"), damaged);

    // A folder in its place fails the check and is left alone.
    fs::create_directories(stored() / "keep");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dedara::stored_rom_verify(*dedara::find_game("bmk.us")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::is_directory(stored() / "keep"));
}

// A stored copy that only may not be opened (its permissions deny it; the process here
// gives up its power to override them, as root has it) is no damaged copy: it is said to
// be unreadable and stays where it is, through the start's check and the load alike.
TEST_F(RomTest, AStoredRomThatMayNotBeOpenedIsLeftWhereItIs) {
    ASSERT_EQ(dedara::rom_select_and_store(place(cart_.z64()), "bmk.us"), dedara::kRomStored);
    dedara::check_all_stored_roms();  // valid until its permissions change
    ASSERT_TRUE(dedara::is_rom_valid("bmk.us"));
    ASSERT_EQ(::chmod(stored().c_str(), 0), 0);
    TempDir logs;
    const fs::path said = logs / "stderr.txt";
    const int status = exit_status_of_child([&] {
        const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, 2);
        if (!testkit::give_up_file_permission_override()) ::_exit(10);
        // The check and the load each find it unreadable and no longer valid (between them
        // it is made readable, and valid, again).
        dedara::check_all_stored_roms();
        if (dedara::is_rom_valid("bmk.us")) ::_exit(11);
        if (::chmod(stored().c_str(), 0644) != 0) ::_exit(14);
        dedara::check_all_stored_roms();
        if (!dedara::is_rom_valid("bmk.us")) ::_exit(15);
        if (::chmod(stored().c_str(), 0) != 0) ::_exit(16);
        if (dedara::stored_rom_load("bmk.us")) ::_exit(12);
        if (dedara::is_rom_valid("bmk.us")) ::_exit(13);
        ::_exit(0);
    });
    ASSERT_EQ(status, 0);
    const std::string line =
        "[rom] The stored ROM " + stored().string() + " cannot be read (Permission denied); it is left where it is\n";
    EXPECT_EQ(slurp(said), line + line);
    EXPECT_FALSE(fs::exists(dir_ / "bmk.us.z64.invalid"));
    ASSERT_EQ(::chmod(stored().c_str(), 0644), 0);
    EXPECT_EQ(dedara::read_file(stored()), cart_.z64());
}

// Files no cartridge image can be are refused with their reason before they cost memory:
// by their size (a sparse 100 GiB file once ended the program), or by their type (a device
// hands out bytes without end, a FIFO would hold the reader).
TEST_F(RomTest, TheReaderRefusesWhatCannotBeARom) {
    const fs::path fifo = dir_ / "fifo.z64";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto sparse = [&](const std::string& name, std::uint64_t size) {
        const fs::path p = place({0x80, 0x37, 0x12, 0x40}, name);
        fs::resize_file(p, size);
        return p;
    };
    const std::uint64_t limit = std::uint64_t{64} << 20;
    const struct {
        const char* what;
        fs::path path;
        std::string why;
    } refused[] = {
        {"one byte over", sparse("over.z64", limit + 1),
         "is 64.0 MiB (67108865 bytes), 1 byte larger than any N64 ROM (64 MiB at most)"},
        {"two bytes over", sparse("over2.z64", limit + 2),
         "is 64.0 MiB (67108866 bytes), 2 bytes larger than any N64 ROM (64 MiB at most)"},
        {"1 GiB and a half", sparse("disc.iso", (std::uint64_t{3} << 29)),
         "is 1.5 GiB (1610612736 bytes), 1543503872 bytes larger than any N64 ROM (64 MiB at most)"},
        {"100 GiB", sparse("huge.z64", std::uint64_t{100} << 30),
         "is 100 GiB (107374182400 bytes), 107307073536 bytes larger than any N64 ROM (64 MiB at most)"},
        {"a device", "/dev/zero", "is a device"},
        {"a FIFO", fifo, "is a FIFO"},
        {"an empty file", place({}, "empty.z64"), "is empty"},
        {"a missing file", dir_ / "missing.z64", "cannot be opened (No such file or directory)"},
        // A file that opens but whose read fails: this process's memory from address 0.
        {"a failing read", "/proc/self/mem", "cannot be read (Input/output error)"},
    };
    // Every descriptor a refused read opened is closed again.
    auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto descriptors = open_descriptors();
    for (const auto& c : refused) {
        std::string why;
        EXPECT_TRUE(dedara::read_file(c.path, &why).empty()) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_EQ(open_descriptors(), descriptors) << c.what;
        EXPECT_EQ(dedara::rom_select_and_store(c.path, "bmk.us"), dedara::kRomUnreadable) << c.what;
        EXPECT_FALSE(fs::exists(stored())) << c.what;
    }

    // The largest a ROM can be is read whole.
    const fs::path largest = sparse("largest.z64", limit);
    std::string why;
    const std::vector<uint8_t> bytes = dedara::read_file(largest, &why);
    ASSERT_EQ(bytes.size(), limit) << why;
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[limit - 1], 0);
    EXPECT_EQ(dedara::rom_select_and_store(largest, "bmk.us"), dedara::kRomWrongGame);
}

// The reason the shell gives for a file over the limit, for sizes in each unit: a whole
// number of the unit is written without a fraction, anything else with one decimal; the
// units go up to EiB, where the largest size a file can have (2^63 - 1 bytes) lies.
// A file whose size says 0 but that holds bytes, as the kernel's own files do, is read on
// past the size it was told: /proc/self/cmdline holds this program's arguments.
TEST(RomReader, AFileThatHoldsMoreThanItsSizeSaysIsReadWhole) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::vector<uint8_t> cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(cmdline.size(), 1u);
    ASSERT_EQ(fs::file_size("/proc/self/cmdline"), 0u);
    std::string why;
    EXPECT_EQ(dedara::read_file("/proc/self/cmdline", &why), cmdline) << why;
}

TEST(RomSize, TheTooLargeReasonNamesTheSizeInItsLargestUnit) {
    const struct {
        std::uint64_t size;
        const char* reason;
    } cases[] = {
        {67633152, "is 64.5 MiB (67633152 bytes), 524288 bytes larger than any N64 ROM (64 MiB at most)"},
        {1073741824, "is 1 GiB (1073741824 bytes), 1006632960 bytes larger than any N64 ROM (64 MiB at most)"},
        {1099511627776,
         "is 1 TiB (1099511627776 bytes), 1099444518912 bytes larger than any N64 ROM (64 MiB at most)"},
        {1649267441664,
         "is 1.5 TiB (1649267441664 bytes), 1649200332800 bytes larger than any N64 ROM (64 MiB at most)"},
        {9223372036854775807,
         "is 8.0 EiB (9223372036854775807 bytes), 9223372036787666943 bytes larger than any N64 ROM (64 MiB at "
         "most)"},
    };
    for (const auto& c : cases) EXPECT_EQ(dedara::rom_too_large_reason(c.size), c.reason) << c.size;
}

TEST(Version, TextsParseByTheirRules) {
    struct Case {
        const char* text;
        bool ok;
        dedara::Version v;
    };
    const Case cases[] = {
        {"0.4.1", true, {0, 4, 1, ""}},
        {"1.2.3-beta", true, {1, 2, 3, "-beta"}},
        {"1.2.3+7", true, {1, 2, 3, "+7"}},
        {"0.4.1-rc.1", true, {0, 4, 1, "-rc.1"}},
        {"65535.0.65535", true, {65535, 0, 65535, ""}},
        {"9.19.99", true, {9, 19, 99, ""}},
        {"1.2a.3", false, {}},
        // The characters beside the digits ('/' before '0', ':' after '9') end a number.
        {"1.2.3/", false, {}},
        {"1.2.3:", false, {}},
        {"1.2", false, {}},
        {"1..3", false, {}},
        {"1.2.3x", false, {}},
        {"65536.0.0", false, {}},
        {"1.2.", false, {}},
        {".1.2", false, {}},
        {"1.a.2", false, {}},
        {"1a.2.3", false, {}},
        {"1.2.-3", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        dedara::Version out{9, 9, 9, "keep"};
        EXPECT_EQ(dedara::version_from_string(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.v) << c.text;
        }
        else EXPECT_EQ(out, (dedara::Version{9, 9, 9, "keep"})) << c.text;
    }
    // A text that is the start of a longer one ends where its view ends.
    const std::string longer = "1.2.34";
    dedara::Version part;
    ASSERT_TRUE(dedara::version_from_string(std::string_view(longer).substr(0, 5), part));
    EXPECT_EQ(part, (dedara::Version{1, 2, 3, ""}));
    EXPECT_EQ(dedara::version_to_string({0, 4, 1, ""}), "0.4.1");
    EXPECT_EQ(dedara::version_to_string({1, 2, 3, "-rc.1"}), "1.2.3-rc.1");
}

}  // namespace
