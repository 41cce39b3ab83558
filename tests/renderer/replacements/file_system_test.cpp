// Pack file systems: folders (enumeration, reads, confinement, canonical paths) and zip
// archives written by libzip (base folders, names, methods, buffer sizes, damaged records,
// ZIP64), the mapping's messages, and reads from several threads at once.
#include "prism/replacements/file_system.h"

#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <tuple>
#include <thread>

namespace {

using Prism::FileSystem;
using Prism::FileSystemDirectory;
using Prism::FileSystemZip;
using testkit::PackZipEntry;
using testkit::PackZipMethod;

std::set<std::string> listFiles(const FileSystem& fileSystem) {
    std::set<std::string> paths;
    const auto end = fileSystem.end();
    for (auto it = fileSystem.begin(); !it->equals(*end); it->increment()) {
        paths.insert(it->path());
    }
    return paths;
}

std::vector<uint8_t> loadAll(const FileSystem& fileSystem, const std::string& path) {
    std::vector<uint8_t> bytes(fileSystem.getSize(path));
    if (!fileSystem.load(path, bytes.data(), bytes.size())) {
        ADD_FAILURE() << "cannot load " << path;
    }
    return bytes;
}

class FolderPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = temp.path() / "pack";
        testkit::write_file(root / "prism.json", std::string("{}"));
        testkit::write_file(root / "b.png", testkit::image_like_bytes(300, 1));
        testkit::write_file(root / "ui" / "deep" / "t.dds", testkit::image_like_bytes(40, 2));
        std::filesystem::create_directories(root / "empty-folder");
        testkit::write_file(temp.path() / "outside.png", std::string("outside"));
    }

    testkit::TempDir temp;
    std::filesystem::path root;
};

TEST_F(FolderPackTest, EnumeratesFilesInSubFoldersButNoFolders) {
    FileSystemDirectory pack(root);
    EXPECT_EQ(listFiles(pack), (std::set<std::string>{"prism.json", "b.png", "ui/deep/t.dds"}));

    // Links to files are followed (and named by the file they reach), dangling links are
    // passed over, linked folders are not entered.
    std::filesystem::create_symlink(root / "b.png", root / "linked.png");
    std::filesystem::create_symlink(root / "gone.png", root / "dangling.png");
    std::filesystem::create_directory_symlink(root / "ui", root / "linked-ui");
    std::multiset<std::string> walked;
    const auto end = pack.end();
    for (auto it = pack.begin(); !it->equals(*end); it->increment()) {
        walked.insert(it->path());
    }
    EXPECT_EQ(walked, (std::multiset<std::string>{"prism.json", "b.png", "b.png", "ui/deep/t.dds"}));

    // An entry whose status cannot be read for another reason than its absence (a link to
    // itself) stops the walk with the library's error.
    std::filesystem::create_symlink(root / "loop.png", root / "loop.png");
    EXPECT_THROW(
        {
            for (auto it = pack.begin(); !it->equals(*end); it->increment()) {
            }
        },
        std::filesystem::filesystem_error);
}

TEST_F(FolderPackTest, ReadsFilesAndLeavesTheRestOfALargerBufferUntouched) {
    FileSystemDirectory pack(root);
    EXPECT_EQ(pack.getSize("ui/deep/t.dds"), 40u);
    std::vector<uint8_t> buffer(60, 0xCD);
    ASSERT_TRUE(pack.load("ui/deep/t.dds", buffer.data(), buffer.size()));
    const auto expected = testkit::image_like_bytes(40, 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 40, buffer.end(), [](uint8_t b) { return b == 0xCD; }));
    // A smaller size reads that many bytes and nothing past them.
    for (size_t size : {0u, 1u, 25u, 39u}) {
        std::vector<uint8_t> part(60, 0xCD);
        ASSERT_TRUE(pack.load("ui/deep/t.dds", part.data(), size)) << size;
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + size, part.begin())) << size;
        EXPECT_TRUE(std::all_of(part.begin() + size, part.end(), [](uint8_t b) { return b == 0xCD; })) << size;
    }

    // In a process without standard input the file is opened as descriptor 0, and reads the same.
    const int savedInput = ::dup(0);  // -1: descriptor 0 is free already
    if (savedInput >= 0) {
        ::close(0);
    }
    std::vector<uint8_t> again(40);
    const bool loadedAtZero = pack.load("ui/deep/t.dds", again.data(), again.size());
    if (savedInput >= 0) {
        ::dup2(savedInput, 0);
        ::close(savedInput);
    }
    EXPECT_TRUE(loadedAtZero);
    EXPECT_EQ(again, expected);

    EXPECT_TRUE(pack.exists("ui"));
    EXPECT_FALSE(pack.exists(""));
    EXPECT_FALSE(pack.exists("missing.png"));
    EXPECT_EQ(pack.getSize("missing.png"), 0u);
    EXPECT_EQ(pack.getSize("ui"), 0u);
    EXPECT_FALSE(pack.load("missing.png", buffer.data(), buffer.size()));
}

TEST_F(FolderPackTest, PathsLeadingOutOfTheFolderAreRefused) {
    FileSystemDirectory pack(root);
    const std::string absolute = (temp.path() / "outside.png").string();
    // A ".." step is refused even where it comes back inside the pack.
    for (const std::string& path : {std::string("../outside.png"), std::string("ui/../../outside.png"), absolute,
                                    std::string("ui/../b.png")}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> buffer(16);
        EXPECT_FALSE(pack.exists(path));
        EXPECT_EQ(pack.getSize(path), 0u);
        EXPECT_FALSE(pack.load(path, buffer.data(), buffer.size()));
    }
}

// Links are followed only while they stay in the pack; what a link reaches outside it, and
// a FIFO that would hold the reader, are refused with a line naming the file.
TEST_F(FolderPackTest, LinksOutOfTheFolderAndSpecialFilesAreRefused) {
    std::filesystem::create_symlink(temp.path() / "outside.png", root / "escape.png");
    std::filesystem::create_directory_symlink(temp.path(), root / "outer");
    std::filesystem::create_symlink("ui/deep/t.dds", root / "inside.dds");
    std::filesystem::create_directory_symlink(root, root / "self");
    ASSERT_EQ(::mkfifo((root / "fifo.png").c_str(), 0600), 0);
    FileSystemDirectory pack(root);
    struct Case {
        const char* path;
        const char* line;  // empty: read
    };
    const Case cases[] = {
        {"escape.png", "Refusing escape.png of the texture pack %s: it links outside the pack.\n"},
        {"outer/outside.png", "Refusing outer/outside.png of the texture pack %s: it links outside the pack.\n"},
        // A link to the pack's root names no file inside it.
        {"self", "Refusing self of the texture pack %s: it links outside the pack.\n"},
        {"fifo.png", "Refusing fifo.png of the texture pack %s: it is a FIFO.\n"},
        {"inside.dds", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> buffer(16, 0xCD);
        testing::internal::CaptureStderr();
        const uint64_t size = pack.getSize(c.path);
        const bool loaded = pack.load(c.path, buffer.data(), buffer.size());
        const std::string log = testing::internal::GetCapturedStderr();
        if (*c.line == 0) {
            EXPECT_EQ(size, 40u);
            EXPECT_TRUE(loaded);
            EXPECT_EQ(log, "");
            continue;
        }
        char line[512];
        std::snprintf(line, sizeof line, c.line, root.c_str());
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0xCD));
        EXPECT_EQ(log, std::string(line) + line);  // once for the size, once for the read
    }
}

TEST_F(FolderPackTest, CanonicalPathsStayInsideTheFolder) {
    FileSystemDirectory pack(root);
    struct Case {
        const char* path;
        const char* canonical;
    };
    const Case cases[] = {
        {"a/../b.png", "b.png"},
        {"ui/./deep/../deep/t.dds", "ui/deep/t.dds"},
        {"a/../missing.png", ""},
        {"../outside.png", ""},
        {"../pack/b.png", "b.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack.makeCanonical(c.path), c.canonical) << c.path;
    }
}

TEST_F(FolderPackTest, FilesAboveTheSizeLimitAreNotRead) {
    {
        std::ofstream big(root / "big.dds", std::ios::binary);
    }
    std::filesystem::resize_file(root / "big.dds", Prism::kMaxPackFileSize + 1);  // sparse
    FileSystemDirectory pack(root);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pack.getSize("big.dds"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("big.dds"), std::string::npos);
    std::filesystem::resize_file(root / "big.dds", Prism::kMaxPackFileSize);
    EXPECT_EQ(pack.getSize("big.dds"), Prism::kMaxPackFileSize);
}

class ZipPackTest : public ::testing::Test {
protected:
    std::unique_ptr<FileSystemZip> open(const std::vector<uint8_t>& image, const std::string& base = "") {
        const auto path = temp.path() / ("pack" + std::to_string(count++) + ".zip");
        testkit::write_file(path, image);
        return FileSystemZip::create(path, base);
    }

    testkit::TempDir temp;
    int count = 0;
};

// An entry whose external attributes carry the DOS directory bit (0x10) is a folder even
// without a trailing '/'; the same bit in the internal attributes just before them is not.
TEST_F(ZipPackTest, TheDosDirectoryAttributeMarksAFolder) {
    auto image = testkit::pack_zip_image({{"folder", {}}, {"file.png", testkit::text_bytes("f")}});
    testkit::put_u32le(image, testkit::pack_zip_records(image, "folder").central_header + 38, 0x10);
    image[testkit::pack_zip_records(image, "file.png").central_header + 37] = 0x10;
    auto zip = open(image);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(listFiles(*zip), (std::set<std::string>{"file.png"}));
    EXPECT_FALSE(zip->exists("folder"));
}

TEST_F(ZipPackTest, BaseFolderChoosesThePackRoot) {
    const auto image = testkit::pack_zip_image({
        {"pack/", {}},
        {"pack/prism.json", testkit::text_bytes("{}")},
        {"pack/ui/a.png", testkit::text_bytes("a")},
        {"other/prism.json", testkit::text_bytes("{}")},
        {"top.png", testkit::text_bytes("t")},
    });
    auto inner = open(image, "pack");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(listFiles(*inner), (std::set<std::string>{"prism.json", "ui/a.png"}));
    EXPECT_FALSE(inner->exists("top.png"));

    auto whole = open(image, "");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(listFiles(*whole),
              (std::set<std::string>{"pack/prism.json", "pack/ui/a.png", "other/prism.json", "top.png"}));
    EXPECT_EQ(whole->makeCanonical("pack/../top.png"), "pack/../top.png");

    // A trailing '/' doubles the separator: nothing matches, yet the archive opens.
    auto doubled = open(image, "pack/");
    ASSERT_NE(doubled, nullptr);
    EXPECT_TRUE(listFiles(*doubled).empty());
}

TEST_F(ZipPackTest, BackslashNamesAreFoundWithSlashesAndTheLaterEntryWins) {
    auto zip = open(testkit::pack_zip_image({
        {"ui\\a.png", testkit::text_bytes("first")},
        {"ui/b.png", testkit::text_bytes("b")},
        {"ui/b.png", testkit::text_bytes("b")},
        {"ui\\sub\\c.png", testkit::text_bytes("c")},
    }));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(listFiles(*zip), (std::set<std::string>{"ui/a.png", "ui/b.png", "ui/sub/c.png"}));
    EXPECT_FALSE(zip->exists("ui\\a.png"));
    EXPECT_EQ(loadAll(*zip, "ui/a.png"), testkit::text_bytes("first"));

    auto twice = open(testkit::pack_zip_image({
        {"x/a.png", testkit::text_bytes("earlier")},
        {"x\\a.png", testkit::text_bytes("later")},
    }));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(loadAll(*twice, "x/a.png"), testkit::text_bytes("later"));
}

TEST_F(ZipPackTest, MethodsAndBufferSizes) {
    const auto bytes = testkit::image_like_bytes(100, 7);
    for (PackZipMethod method : {PackZipMethod::Store, PackZipMethod::Deflate, PackZipMethod::Zstd}) {
        SCOPED_TRACE(static_cast<int>(method));
        auto zip = open(testkit::pack_zip_image({{"e.bin", bytes, method}}));
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->getSize("e.bin"), 100u);
        std::vector<uint8_t> small(99);
        EXPECT_FALSE(zip->load("e.bin", small.data(), small.size()));
        std::vector<uint8_t> large(200, 0xEE);
        ASSERT_TRUE(zip->load("e.bin", large.data(), large.size()));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), large.begin()));
        EXPECT_TRUE(std::all_of(large.begin() + 100, large.end(), [](uint8_t b) { return b == 0xEE; }));
        EXPECT_FALSE(zip->load("E.bin", large.data(), large.size()));
    }
}

TEST_F(ZipPackTest, EntriesOfOtherMethodsAreLeftOut) {
    auto zip = open(testkit::pack_zip_image({
        {"bzip2.png", testkit::text_bytes("x"), PackZipMethod::Other, 12},
        {"lzma.png", testkit::text_bytes("x"), PackZipMethod::Other, 14},
        {"kept.png", testkit::text_bytes("k")},
    }));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(listFiles(*zip), (std::set<std::string>{"kept.png"}));
    EXPECT_FALSE(zip->exists("bzip2.png"));
    EXPECT_EQ(zip->getSize("lzma.png"), 0u);
}

// A frame that decodes to fewer bytes than the directory records: zstd must fill the size
// exactly, deflate may stop short.
TEST_F(ZipPackTest, ShortZstdFailsWhereShortDeflateLoads) {
    const auto bytes = testkit::image_like_bytes(100, 9);
    for (PackZipMethod method : {PackZipMethod::Zstd, PackZipMethod::Deflate}) {
        auto image = testkit::pack_zip_image({{"s.bin", bytes, method}});
        const auto records = testkit::pack_zip_records(image, "s.bin");
        testkit::put_u32le(image, records.central_header + 24, 120);
        auto zip = open(image);
        ASSERT_NE(zip, nullptr);
        std::vector<uint8_t> buffer(120);
        EXPECT_EQ(zip->load("s.bin", buffer.data(), buffer.size()), method == PackZipMethod::Deflate);
    }
}

TEST_F(ZipPackTest, DamagedEntriesFailToLoadButStayListed) {
    const auto bytes = testkit::image_like_bytes(64, 3);
    struct Case {
        const char* name;
        PackZipMethod method;
        void (*damage)(std::vector<uint8_t>&, const testkit::PackZipRecords&);
    };
    const Case cases[] = {
        {"local header signature", PackZipMethod::Store,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) { image[r.local_header] = 'Q'; }},
        {"local header offset past the end", PackZipMethod::Store,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) {
             testkit::put_u32le(image, r.central_header + 42, 0x7FFFFFF0);
         }},
        {"compressed size past the end", PackZipMethod::Deflate,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) {
             testkit::put_u32le(image, r.central_header + 20, 0xFFFFFFF0);
         }},
        {"name length of the local header past the end", PackZipMethod::Store,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) {
             testkit::put_u16le(image, r.local_header + 26, 0xFFFF);
         }},
        {"stored entry larger than its bytes", PackZipMethod::Store,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) {
             testkit::put_u32le(image, r.central_header + 24, 65);
         }},
        {"corrupt deflate stream", PackZipMethod::Deflate,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) {
             for (size_t i = 0; i < r.compressed_size; i++) image[r.data + i] = 0xFF;
         }},
        {"corrupt zstd frame", PackZipMethod::Zstd,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) { image[r.data] ^= 0x5A; }},
        // The stream goes on past the declared size: only the declared bytes are inflated.
        {"deflate stream longer than its compressed size", PackZipMethod::Deflate,
         [](std::vector<uint8_t>& image, const testkit::PackZipRecords& r) {
             testkit::put_u32le(image, r.central_header + 20, static_cast<uint32_t>(r.compressed_size - 4));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = testkit::pack_zip_image({{"d.bin", bytes, c.method}, {"ok.bin", bytes}});
        c.damage(image, testkit::pack_zip_records(image, "d.bin"));
        auto zip = open(image);
        ASSERT_NE(zip, nullptr);
        EXPECT_TRUE(zip->exists("d.bin"));
        std::vector<uint8_t> buffer(200);
        EXPECT_FALSE(zip->load("d.bin", buffer.data(), buffer.size()));
        EXPECT_EQ(loadAll(*zip, "ok.bin"), bytes);
    }
}

TEST_F(ZipPackTest, DeclaredSizesAboveTheLimitAreRefused) {
    auto image = testkit::pack_zip_image({{"huge.dds", testkit::image_like_bytes(64, 4), PackZipMethod::Deflate}});
    const auto records = testkit::pack_zip_records(image, "huge.dds");
    testkit::put_u32le(image, records.central_header + 24, 0xF0000000);
    auto zip = open(image);
    ASSERT_NE(zip, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zip->getSize("huge.dds"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("huge.dds"), std::string::npos);
    std::vector<uint8_t> buffer(64);
    EXPECT_FALSE(zip->load("huge.dds", buffer.data(), buffer.size()));

    // The limit itself is a size like any other; one byte more is refused.
    for (const uint64_t declared : {Prism::kMaxPackFileSize, Prism::kMaxPackFileSize + 1}) {
        auto edge = image;
        testkit::put_u32le(edge, records.central_header + 24, uint32_t(declared));
        auto edgeZip = open(edge);
        ASSERT_NE(edgeZip, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(edgeZip->getSize("huge.dds"), declared == Prism::kMaxPackFileSize ? declared : 0u) << declared;
        EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), declared == Prism::kMaxPackFileSize) << declared;
    }
}

// A zstd frame (window 128 KiB, content size given) of `count` copies of `value` in RLE
// blocks of at most 128 KiB, written by hand so that no input of that size is needed.
std::vector<uint8_t> zstdRunFrame(uint32_t count, uint8_t value) {
    std::vector<uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0x80, 0x38, 0, 0, 0, 0};
    testkit::put_u32le(frame, 6, count);
    constexpr uint32_t kBlock = 128 * 1024;
    for (uint32_t left = count; left > 0;) {
        const uint32_t size = std::min(left, kBlock);
        left -= size;
        const uint32_t header = (left == 0 ? 1u : 0u) | (1u << 1) | (size << 3);  // last flag, RLE
        frame.insert(frame.end(), {uint8_t(header), uint8_t(header >> 8), uint8_t(header >> 16), value});
    }
    return frame;
}

TEST_F(ZipPackTest, AnEntryOfExactlyTheSizeLimitLoads) {
    const uint32_t limit = uint32_t(Prism::kMaxPackFileSize);
    PackZipEntry entry{"big.dds", zstdRunFrame(limit, 0x5A), PackZipMethod::Other, 93};
    auto image = testkit::pack_zip_image({entry});
    const auto records = testkit::pack_zip_records(image, "big.dds");
    // One byte more than the limit is refused before anything is decompressed.
    for (const uint32_t declared : {limit, limit + 1}) {
        SCOPED_TRACE(declared);
        auto sized = image;
        testkit::put_u32le(sized, records.local_header + 22, declared);
        testkit::put_u32le(sized, records.central_header + 24, declared);
        auto zip = open(sized);
        ASSERT_NE(zip, nullptr);
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(limit) + 1]);
        buffer[limit] = 0xCD;
        EXPECT_EQ(zip->load("big.dds", buffer.get(), uint64_t(limit) + 1), declared == limit);
        if (declared == limit) {
            EXPECT_EQ(buffer[0], 0x5A);
            EXPECT_EQ(buffer[limit - 1], 0x5A);
            EXPECT_EQ(buffer[limit], 0xCD);
            EXPECT_EQ(std::count(buffer.get(), buffer.get() + limit, 0x5A), std::ptrdiff_t(limit));
        }
    }
}

TEST_F(ZipPackTest, EmptyArchivesAndFilesThatAreNoArchives) {
    auto empty = open(testkit::empty_zip_image());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(listFiles(*empty).empty());

    EXPECT_EQ(open(testkit::text_bytes("{\"not\": \"a zip\"}")), nullptr);

    auto image = testkit::pack_zip_image({{"a.png", testkit::image_like_bytes(500, 5)}, {"b.png", {1, 2, 3}}});
    const auto records = testkit::pack_zip_records(image, "b.png");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto with = [&](size_t offset, uint32_t value, int width) {
        auto copy = image;
        if (width == 2) {
            testkit::put_u16le(copy, offset, static_cast<uint16_t>(value));
        } else {
            testkit::put_u32le(copy, offset, value);
        }
        return copy;
    };
    const size_t end = image.size() - 22;
    const Case cases[] = {
        {"cut in half", std::vector<uint8_t>(image.begin(), image.begin() + image.size() / 2)},
        {"end record cut", std::vector<uint8_t>(image.begin(), image.end() - 3)},
        {"more entries than the directory holds", with(end + 10, 9000, 2)},
        {"entry counts disagree", with(end + 8, 1, 2)},
        {"second disk", with(end + 4, 1, 2)},
        {"directory offset past the end", with(end + 16, 0xFFFFFF00u, 4)},
        {"directory size past the end", with(end + 12, 0x10000000u, 4)},
        {"central header signature", with(records.central_header, 0x02014B51u, 4)},
        {"central name length past the directory", with(records.central_header + 28, 0xFFFF, 2)},
        // Room for two bare headers (2 x 46 bytes), but the first one's name leaves 41 for the second.
        {"directory too short for the last header", with(end + 12, 92, 4)},
        // One byte short of the second header's name.
        {"directory one byte short of the last name", with(end + 12, testkit::get_u32le(image, end + 12) - 1, 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open(c.bytes), nullptr) << c.name;
    }

    // A central header without name, extra field or comment may end the directory exactly.
    auto nameless = open(testkit::pack_zip_image({{"a.png", {1}}, {"", {2}}}));
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(loadAll(*nameless, "a.png"), std::vector<uint8_t>{1});
}

TEST_F(ZipPackTest, ArchiveCommentsAreSkippedEvenWhenTheyLookLikeAnEndRecord) {
    std::vector<uint8_t> lookalike = {'P', 'K', 5, 6};
    lookalike.resize(22, 0xFF);  // an end record whose own comment runs past the file
    lookalike.insert(lookalike.end(), {'p', 'a', 'c', 'k'});
    struct Case {
        const char* name;
        std::vector<uint8_t> comment;
    };
    const Case cases[] = {
        {"an end record whose comment runs past the file", lookalike},
        // The last 22 bytes hold no signature but would give an empty comment (and, all zero,
        // an empty directory).
        {"ending in two zero bytes", {'n', 'o', 't', 'e', 0, 0}},
        {"22 zero bytes", std::vector<uint8_t>(22, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = testkit::pack_zip_image({{"a.png", testkit::text_bytes("a")}});
        testkit::put_u16le(image, image.size() - 2, static_cast<uint16_t>(c.comment.size()));
        image.insert(image.end(), c.comment.begin(), c.comment.end());
        auto zip = open(image);
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(listFiles(*zip), std::set<std::string>{"a.png"});
        EXPECT_EQ(loadAll(*zip, "a.png"), testkit::text_bytes("a"));
    }

    // The record's comment length against the bytes after it: the longest comment there can
    // be, a length one short of the bytes (the record still counts), and one past them (no
    // record is found).
    const struct {
        size_t commentBytes;
        int lengthChange;
        bool opens;
    } lengths[] = {{0xFFFF, 0, true}, {10, -1, true}, {10, 1, false}};
    for (const auto& row : lengths) {
        SCOPED_TRACE(testing::Message() << row.commentBytes << " comment bytes, length " << row.lengthChange);
        auto image = testkit::pack_zip_image({{"a.png", testkit::text_bytes("a")}});
        testkit::put_u16le(image, image.size() - 2, static_cast<uint16_t>(row.commentBytes + row.lengthChange));
        image.resize(image.size() + row.commentBytes, 'c');
        auto zip = open(image);
        EXPECT_EQ(zip != nullptr, row.opens);
        if (zip != nullptr) {
            EXPECT_EQ(loadAll(*zip, "a.png"), testkit::text_bytes("a"));
        }
    }
}

TEST_F(ZipPackTest, Zip64RecordsAreRead) {
    const auto a = testkit::image_like_bytes(333, 11);
    const auto b = testkit::image_like_bytes(70, 12);
    auto image = testkit::pack_zip64_image({{"dir/a.dds", a}, {"b.png", b}});
    auto zip = open(image);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(listFiles(*zip), (std::set<std::string>{"dir/a.dds", "b.png"}));
    EXPECT_EQ(loadAll(*zip, "dir/a.dds"), a);
    EXPECT_EQ(loadAll(*zip, "b.png"), b);

    // The ZIP64 end record must be where its locator says, and hold the directory.
    auto moved = image;
    const size_t locator = image.size() - 22 - 20;
    testkit::put_u32le(moved, locator + 8, testkit::get_u32le(image, locator + 8) + 1);
    EXPECT_EQ(open(moved), nullptr);
    // The ZIP64 end record names this disk for itself and for the directory.
    const size_t record = testkit::get_u32le(image, locator + 8);
    for (const size_t field : {16u, 20u}) {
        auto other = image;
        testkit::put_u32le(other, record + field, 1);
        EXPECT_EQ(open(other), nullptr) << field;
    }
    // The record on another disk, or an archive of two disks, is refused; a disk count of 0
    // is taken as one disk.
    for (const auto& [offset, value, opens] : {std::tuple{4, 1u, false}, {16, 2u, false}, {16, 0u, true}}) {
        auto disks = image;
        testkit::put_u32le(disks, locator + offset, value);
        EXPECT_EQ(open(disks) != nullptr, opens) << offset << " " << value;
    }
    auto shortExtra = image;
    // Cut the ZIP64 field of the first central header to 8 bytes: its offset is then unknown.
    const size_t central = testkit::get_u32le(image, image.size() - 22 - 20 - 56 + 48);
    testkit::put_u16le(shortExtra, central + 46 + 9 + 2, 8);
    EXPECT_EQ(open(shortExtra), nullptr);

    // A central header may widen just one of its sizes, or its local header offset: the ZIP64
    // field then holds only that value, and it fills the value it stands for. A ZIP64 field
    // too short for the widened value (here one of no bytes, the last 4 bytes of the extra
    // field) refuses the archive.
    const std::vector<uint8_t> sizeThree = {0x01, 0x00, 8, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> offsetZero = {0x01, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> emptyField = {0x01, 0x00, 0, 0};
    const struct {
        const char* name;
        size_t widened;  // offset in the central header of the 32-bit value set to 0xFFFFFFFF
        const std::vector<uint8_t>& field;
        bool opens;
    } widenings[] = {
        {"compressed size", 20, sizeThree, true},
        {"uncompressed size", 24, sizeThree, true},
        {"local header offset", 42, offsetZero, true},
        {"compressed size, empty field", 20, emptyField, false},
    };
    for (const auto& w : widenings) {
        SCOPED_TRACE(w.name);
        auto single = testkit::pack_zip_image({{"a.png", {1, 2, 3}}});
        const size_t header = testkit::pack_zip_records(single, "a.png").central_header;
        ASSERT_EQ(testkit::get_u16le(single, header + 10), 0);  // stored
        ASSERT_EQ(testkit::get_u16le(single, header + 30), 0);  // no extra field yet
        ASSERT_EQ(testkit::get_u32le(single, header + 42), 0u);  // the first local header
        testkit::put_u32le(single, header + w.widened, 0xFFFFFFFFu);
        single.insert(single.begin() + long(header + 46 + 5), w.field.begin(), w.field.end());
        testkit::put_u16le(single, header + 30, uint16_t(w.field.size()));
        const size_t end = single.size() - 22;
        testkit::put_u32le(single, end + 12, testkit::get_u32le(single, end + 12) + uint32_t(w.field.size()));
        auto zip = open(single);
        if (!w.opens) {
            EXPECT_EQ(zip, nullptr);
            continue;
        }
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->getSize("a.png"), 3u);
        EXPECT_EQ(loadAll(*zip, "a.png"), (std::vector<uint8_t>{1, 2, 3}));
    }

    // A locator at the very start (or one byte in) of an otherwise empty archive leaves no room
    // for its record before it: the archive is refused, not read as the plain empty one.
    for (size_t lead : {0u, 1u}) {
        std::vector<uint8_t> located(lead + 20, 0);
        testkit::put_u32le(located, lead, 0x07064B50);
        testkit::put_u32le(located, lead + 16, 1);  // one disk, the record at offset 0
        const auto end = testkit::empty_zip_image();
        located.insert(located.end(), end.begin(), end.end());
        EXPECT_EQ(open(located), nullptr) << lead;
    }
}

TEST(MappedFileTest, MessagesNameTheStepAndTheErrorNumber) {
    testkit::TempDir temp;
    Prism::MappedFile file;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(temp.path() / "missing.zip"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CreateFileW for " + (temp.path() / "missing.zip").string() + " failed with error " +
                  std::to_string(ENOENT) + ".\n");

    testkit::write_file(temp.path() / "empty.zip", std::vector<uint8_t>());
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSystemZip::create(temp.path() / "empty.zip", ""), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CreateFileMappingW failed with error " + std::to_string(EINVAL) + ".\n");

    // An empty file is refused and leaves nothing mapped.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(temp.path() / "empty.zip"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CreateFileMappingW failed with error " + std::to_string(EINVAL) + ".\n");
    EXPECT_EQ(file.data(), nullptr);
    EXPECT_EQ(file.size(), 0u);
    // A FIFO without a writer opens at once and is refused by its size.
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.zip").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(temp.path() / "fifo.zip"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CreateFileMappingW failed with error " + std::to_string(EINVAL) + ".\n");
    // A folder opens and has a size (it holds a file), but the system maps no folder: the
    // mapping step fails with its error and nothing is held.
    const std::filesystem::path folder = temp.path() / "folder.zip";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    testkit::write_file(folder / "inside.bin", std::vector<uint8_t>{1});
    struct stat folderStatus {};
    ASSERT_EQ(::stat(folder.c_str(), &folderStatus), 0);
    ASSERT_GT(folderStatus.st_size, 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.open(folder));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MapViewOfFile failed with error " + std::to_string(ENODEV) + ".\n");
    EXPECT_EQ(file.data(), nullptr);
    EXPECT_EQ(file.size(), 0u);

    testkit::write_file(temp.path() / "three.bin", std::vector<uint8_t>{1, 2, 3});
    // The process's own list of mappings shows the file while it is open and not after.
    const auto mapped = [&] {
        std::ifstream maps("/proc/self/maps");
        const std::string name = (temp.path() / "three.bin").string();
        for (std::string line; std::getline(maps, line);) {
            if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(file.open(temp.path() / "three.bin"));
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file.data()[2], 3);
    EXPECT_TRUE(mapped());
    file.close();
    EXPECT_EQ(file.data(), nullptr);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_FALSE(mapped());
    // Opening another file lets go of the one held before.
    testkit::write_file(temp.path() / "four.bin", std::vector<uint8_t>{4, 3, 2, 1});
    ASSERT_TRUE(file.open(temp.path() / "three.bin"));
    ASSERT_TRUE(file.open(temp.path() / "four.bin"));
    EXPECT_FALSE(mapped());
    EXPECT_EQ(file.size(), 4u);
    EXPECT_EQ(file.data()[0], 4);
    file.close();
    // A closed file keeps no descriptor: closing it again, or opening it anew (which closes
    // first), leaves descriptor 0, the standard input, open.
    ASSERT_NE(::fcntl(0, F_GETFD), -1);
    file.close();
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
    ASSERT_TRUE(file.open(temp.path() / "three.bin"));
    file.close();
    EXPECT_NE(::fcntl(0, F_GETFD), -1);

    // A program started with its standard input closed gets descriptor 0 for the file, and
    // closing the file closes that descriptor too. The descriptor is closed on exec: programs
    // the process starts (the file dialog) do not inherit it.
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    const bool opened = file.open(temp.path() / "three.bin");
    const int heldFlags = ::fcntl(0, F_GETFD);
    const bool heldAtZero = heldFlags != -1;
    const bool closedOnExec = heldAtZero && (heldFlags & FD_CLOEXEC) != 0;
    file.close();
    const bool closedAtZero = ::fcntl(0, F_GETFD) == -1 && errno == EBADF;
    ::dup2(savedInput, 0);
    ::close(savedInput);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(heldAtZero);
    EXPECT_TRUE(closedOnExec);
    EXPECT_TRUE(closedAtZero);
}

// Loads run at once on several threads without a lock, as the stream threads do.
TEST_F(ZipPackTest, LoadsFromSeveralThreadsAtOnce) {
    std::vector<PackZipEntry> entries;
    const PackZipMethod methods[] = {PackZipMethod::Store, PackZipMethod::Deflate, PackZipMethod::Zstd};
    for (int i = 0; i < 12; i++) {
        entries.push_back({"img" + std::to_string(i) + ".dds", testkit::image_like_bytes(4096 + i * 100, 20 + i),
                           methods[i % 3]});
    }
    auto zip = open(testkit::pack_zip_image(entries));
    ASSERT_NE(zip, nullptr);
    FileSystemDirectory folder(temp.path());
    for (const PackZipEntry& entry : entries) {
        testkit::write_file(temp.path() / entry.name, entry.bytes);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> buffer;
            for (int round = 0; round < 20; round++) {
                const PackZipEntry& entry = entries[(t + round) % entries.size()];
                for (const FileSystem* fileSystem : {static_cast<const FileSystem*>(zip.get()),
                                                     static_cast<const FileSystem*>(&folder)}) {
                    buffer.assign(fileSystem->getSize(entry.name), 0);
                    if (!fileSystem->load(entry.name, buffer.data(), buffer.size()) || buffer != entry.bytes) {
                        mismatches++;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
