// Package readers: exact names, damaged entries, sizes past the cap, construction statuses.
#include "dedara/mods/file_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>

#include "testkit/mod_package.h"
#include "testkit/standard_input_closed.h"
#include "testkit/temp_dir.h"

namespace {

using namespace dedara::mods;
using testkit::PackageFiles;
namespace fs = std::filesystem;

// The iterator pair copies by length, so zero bytes in the content are kept.
std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The same files behind each of the three readers.
class EveryReader : public ::testing::TestWithParam<int> {
protected:
    // The test parameter picks the form: 0 a folder, 1 a zip file, and anything else a zip held in
    // memory. The files lie in the fixture's folder or buffer, which outlive the handle a test
    // holds.
    std::unique_ptr<ModFileHandle> open(const PackageFiles& files) {
        // Starts as a failure, so a constructor that forgot to write the status would be noticed.
        ModOpenStatus status = ModOpenStatus::DoesNotExist;
        std::unique_ptr<ModFileHandle> handle;
        switch (GetParam()) {
            case 0:
                testkit::write_folder_package(dir_ / "Pack", files);
                handle = std::make_unique<LooseModFileHandle>(dir_ / "Pack", status);
                break;
            case 1:
                testkit::write_zip_package(dir_ / "Pack.dmod", files);
                handle = std::make_unique<ZipModFileHandle>(dir_ / "Pack.dmod", status);
                break;
            default:
                // The image is kept in the fixture and not in a local, so its bytes are still
                // there after this method returns.
                image_ = testkit::zip_image(files);
                handle = std::make_unique<ZipModFileHandle>(image_, status);
                break;
        }
        // An ASSERT cannot be used here, because it returns without a value and this method
        // returns a handle.
        EXPECT_EQ(status, ModOpenStatus::Good);
        return handle;
    }
    testkit::TempDir dir_;
    std::vector<uint8_t> image_;
};

// The name "thumb.png/" ends in a slash and so makes a folder. The large file is there to show
// that a read gives the whole content and not just a first block.
TEST_P(EveryReader, NamesMatchExactlyAndFilesReadWhole) {
    const std::string big(300000, 'x');
    auto handle = open({{"Mod.json", "upper"},
                        {"sub/mod.json", "nested"},
                        {"thumb.png/", ""},
                        {"data/big.bin", big},
                        {"empty.bin", ""}});
    // Before the reads that matter `found` holds the opposite of what is expected, so a reader
    // that leaves it alone fails.
    bool found = true;
    // Only the exact name at the root is the manifest.
    EXPECT_FALSE(handle->file_exists("mod.json"));
    EXPECT_TRUE(handle->read_file("mod.json", found).empty());
    EXPECT_FALSE(found);
    EXPECT_EQ(text_of(handle->read_file("sub/mod.json", found)), "nested");
    EXPECT_TRUE(found);
    // A folder is not a file.
    EXPECT_FALSE(handle->file_exists("thumb.png"));
    handle->read_file("thumb.png", found);
    EXPECT_FALSE(found);

    EXPECT_EQ(text_of(handle->read_file("data/big.bin", found)), big);
    EXPECT_TRUE(found);
    // An empty file and an absent one both give no bytes. Only `found` tells them apart, so
    // callers have to check it and not the size.
    EXPECT_TRUE(handle->read_file("empty.bin", found).empty());
    EXPECT_TRUE(found);
    // The name is 11 bytes long: the 9 of "empty.bin", a zero byte and an x. A lookup that treated
    // it as a C string would stop at the zero and wrongly find "empty.bin".
    EXPECT_FALSE(handle->file_exists(std::string("empty.bin\0x", 11)));
}

// The last argument turns the parameter into a readable test name. GoogleTest needs these names to
// be unique and made of plain characters.
INSTANTIATE_TEST_SUITE_P(Forms, EveryReader, ::testing::Values(0, 1, 2), [](const auto& info) {
    return std::string(info.param == 0 ? "Folder" : info.param == 1 ? "ZipFile" : "ZipInMemory");
});

TEST(ZipReader, NameCaseIsKeptOnTheZipForm) {
    // Whatever the file system does, the zip form never folds case.
    const auto image = testkit::zip_image({{"Mod.json", "upper"}});
    ModOpenStatus status;
    ZipModFileHandle handle(image, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    EXPECT_TRUE(handle.file_exists("Mod.json"));
    EXPECT_FALSE(handle.file_exists("MOD.JSON"));
}

// file_exists answers from the package's list of entries, while read_file has to decode and check
// the data. A caller therefore cannot take a true from the first as a promise that the second will
// succeed.
TEST(ZipReader, DamagedEntriesAreNotFoundThoughTheyExist) {
    const std::string content = "0123456789abcdef";
    // Stored entries lie in the image byte for byte, so one changed byte damages the content and
    // leaves the structure around it intact.
    auto image = testkit::zip_image({{"a.bin", content}, {"b.bin", content}, {"c.bin", "fine"}},
                                    testkit::ZipMethod::Store);
    // a.bin: one data byte changed, so its CRC fails.
    image[testkit::find_zip_entry(image, "a.bin").data + 3] ^= 0x20;
    // b.bin: a compression method nobody knows.
    const auto b = testkit::find_zip_entry(image, "b.bin");
    // A zip records the method twice, in the local header and in the central directory. Both are
    // changed so that they agree and the method itself is the only fault.
    testkit::put_le16(image, b.local_header + 8, 77);
    testkit::put_le16(image, b.central_header + 10, 77);

    ModOpenStatus status;
    ZipModFileHandle handle(image, status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    for (const char* name : {"a.bin", "b.bin"}) {
        SCOPED_TRACE(name);
        bool found = true;
        EXPECT_TRUE(handle.file_exists(name));
        EXPECT_TRUE(handle.read_file(name, found).empty());
        EXPECT_FALSE(found);
    }
    // The good entry is read last, to show that the two failed reads have not spoilt the handle.
    bool found = false;
    EXPECT_EQ(text_of(handle.read_file("c.bin", found)), "fine");
    EXPECT_TRUE(found);
}

// Each case leaves the 64 stored bytes alone and changes only the size claimed for them.
TEST(ZipReader, RecordedSizesAreNotTrusted) {
    struct Case {
        const char* what;
        uint32_t claimed;
    };
    const Case cases[] = {
        {"4 GiB", 0xFFFFFFFEu},
        {"one byte past the cap", static_cast<uint32_t>(max_mod_file_size + 1)},
        {"more than the data holds, under the cap", 0x01000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = testkit::zip_image({{"mod.json", "{}"}, {"big.bin", std::string(64, 'z')}},
                                        testkit::ZipMethod::Store);
        const auto big = testkit::find_zip_entry(image, "big.bin");
        // The uncompressed size also stands in both headers, at offset 22 in the local one and 24
        // in the central one, and both get the same claim.
        testkit::put_le32(image, big.local_header + 22, c.claimed);
        testkit::put_le32(image, big.central_header + 24, c.claimed);

        ModOpenStatus status;
        // Reset before the handle is made, so that what the constructor allocates counts too.
        testkit::AllocationWatch::reset();
        ZipModFileHandle handle(image, status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        bool found = true;
        EXPECT_TRUE(handle.read_file("big.bin", found).empty());
        EXPECT_FALSE(found);
        // No single allocation may pass 2 MiB. The last case claims 0x01000000 bytes, which is 16
        // MiB and under the cap, so a buffer of the claimed size made up front would fail here.
        EXPECT_LE(testkit::AllocationWatch::largest(), std::size_t{2} << 20);
        // The rest of the package still reads.
        EXPECT_EQ(text_of(handle.read_file("mod.json", found)), "{}");
    }
}

TEST(FolderReader, FilesPastTheCapAreNotFound) {
    testkit::TempDir dir;
    testkit::write_folder_package(dir / "Pack", {{"mod.json", "{}"}});
    fs::resize_file(dir / "Pack" / "mod.json", max_mod_file_size + 1);  // sparse, costs no disk
    ModOpenStatus status;
    LooseModFileHandle handle(dir / "Pack", status);
    ASSERT_EQ(status, ModOpenStatus::Good);
    // Reset after the handle is made, so only the read is measured.
    testkit::AllocationWatch::reset();
    bool found = true;
    EXPECT_TRUE(handle.read_file("mod.json", found).empty());
    EXPECT_FALSE(found);
    // The file is longer than the cap but the read stays under 1 MiB, so the size has to be
    // checked before a buffer is made for the content.
    EXPECT_LT(testkit::AllocationWatch::largest(), std::size_t{1} << 20);
    // The cap limits reading only, and the file still counts as present.
    EXPECT_TRUE(handle.file_exists("mod.json"));
}

// In a process started without its standard input the package file gets descriptor 0,
// which is as good as any other: the package opens, reads and keeps it until it closes.
TEST(ZipReader, APackageOnDescriptorZeroOpensAndReads) {
    testkit::TempDir dir;
    testkit::write_zip_package(dir / "Pack.dmod", {{"mod.json", "{\"id\": 7}"}});
    // Comes after the package is written, so that writing it does not take descriptor 0. POSIX
    // gives a newly opened file the lowest free descriptor, which is then 0 for the package.
    testkit::StandardInputClosed closed;
    {
        ModOpenStatus status = ModOpenStatus::DoesNotExist;
        ZipModFileHandle handle(dir / "Pack.dmod", status);
        ASSERT_EQ(status, ModOpenStatus::Good);
        // Shows that the package really sits on descriptor 0. Without this the test could pass on
        // some other descriptor and prove nothing.
        EXPECT_FALSE(testkit::StandardInputClosed::free());
        bool found = false;
        EXPECT_EQ(text_of(handle.read_file("mod.json", found)), "{\"id\": 7}");
        EXPECT_TRUE(found);
    }
    // The handle went out of scope just above, so the descriptor has to be free again. A reader
    // that took 0 to mean "no file" would leave it open.
    EXPECT_TRUE(testkit::StandardInputClosed::free());
}

// A reader that only knows whole files gets the size limit from the base form, by the size
// of what it read: up to the limit the file is handed out, one byte past it the file is
// refused with the reason (in MiB when the limit is whole MiB, else in bytes), and an
// absent file is only absent. `why` is cleared first and may be left out.
class WholeFiles final : public ModFileHandle {
public:
    explicit WholeFiles(std::map<std::string, std::vector<uint8_t>> files) : files_(std::move(files)) {}
    // Overrides only the whole read. read_file_up_to is inherited, and that is the method under
    // test.
    std::vector<uint8_t> read_file(const std::string& name, bool& found) const override {
        const auto it = files_.find(name);
        // `found` is set before the iterator is used, because the end iterator must not be
        // dereferenced.
        found = it != files_.end();
        return found ? it->second : std::vector<uint8_t>{};
    }
    bool file_exists(const std::string& name) const override { return files_.count(name) != 0; }

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

// The limit is inclusive: four bytes pass at 4 and are refused at 3. A limit of 0 still lets an
// empty file through, and its message counts in bytes and not as 0 MiB. An absent file leaves the
// reason empty, which is how a caller tells it from one that is too large.
TEST(OtherReaders, TheLimitIsCheckedOnWhatReadFileGave) {
    const std::vector<uint8_t> four = {'a', 'b', 'c', 'd'};
    const std::vector<uint8_t> mib(std::size_t{1} << 20, 'm');
    std::vector<uint8_t> mib_and_one = mib;
    mib_and_one.push_back('!');
    const WholeFiles files({{"four.bin", four}, {"mib.bin", mib}, {"mib1.bin", mib_and_one}, {"none.bin", {}}});
    struct Case {
        const char* name;
        uint64_t limit;
        bool found;
        const std::vector<uint8_t>* bytes;
        const char* why;
    };
    const std::vector<uint8_t> nothing;
    const Case cases[] = {
        {"four.bin", 4, true, &four, ""},
        {"four.bin", 3, false, &nothing, "is larger than 3 bytes"},
        {"four.bin", 0, false, &nothing, "is larger than 0 bytes"},
        {"none.bin", 0, true, &nothing, ""},
        {"mib.bin", std::uint64_t{1} << 20, true, &mib, ""},
        {"mib1.bin", std::uint64_t{1} << 20, false, &nothing, "is larger than 1 MiB"},
        {"mib1.bin", (std::uint64_t{1} << 20) + 1, true, &mib_and_one, ""},
        {"absent.bin", 100, false, &nothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " up to " << c.limit);
        // Starts as the opposite of the expected value, so each call has to write it, whether the
        // file is found or not.
        bool found = !c.found;
        // Old text that has to be gone after every call, also after one that succeeds.
        std::string why = "stale";
        EXPECT_EQ(files.read_file_up_to(c.name, c.limit, found, &why), *c.bytes);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(why, c.why);
        // Repeats the call without a reason text, which must change neither the bytes nor `found`.
        found = !c.found;
        EXPECT_EQ(files.read_file_up_to(c.name, c.limit, found, nullptr), *c.bytes);
        EXPECT_EQ(found, c.found);
    }
}

TEST(PackageReaders, ConstructionStatuses) {
    testkit::TempDir dir;
    testkit::write_bytes(dir / "notes.txt", {'h', 'i'});
    testkit::write_bytes(dir / "empty.dmod", {});
    auto image = testkit::zip_image({{"mod.json", std::string(200, ' ')}});
    testkit::write_bytes(dir / "good.dmod", image);
    // A zip is read from the directory at its end, so the first half of one cannot be opened.
    testkit::write_bytes(dir / "truncated.dmod", {image.begin(), image.begin() + image.size() / 2});
    // Opening a pipe for reading normally waits for a writer, and there is none here. The reader
    // has to tell from the file's kind that this is no folder, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    struct Case {
        const char* what;
        // Each row holds a function and not a status, so the readers are constructed inside the
        // loop, one for each labelled check.
        std::function<ModOpenStatus()> open;
        ModOpenStatus expected;
    };
    // The path is captured by value, because the parameter is gone by the time the inner function
    // runs.
    auto folder = [](fs::path p) {
        return [p] {
            ModOpenStatus s;
            LooseModFileHandle h(p, s);
            return s;
        };
    };
    auto zip_file = [](fs::path p) {
        return [p] {
            ModOpenStatus s;
            ZipModFileHandle h(p, s);
            return s;
        };
    };
    auto zip_memory = [](std::vector<uint8_t> bytes) {
        return [bytes] {
            ModOpenStatus s;
            ZipModFileHandle h(bytes, s);
            return s;
        };
    };
    // Something that exists but is no folder gives NotFileOrFolder, while a path with nothing
    // there gives FileError. For zips, bytes that can be had but not understood give InvalidZip,
    // whether they come from a file or from memory.
    const Case cases[] = {
        {"folder reader on a folder", folder(dir.path()), ModOpenStatus::Good},
        {"folder reader on a file", folder(dir / "notes.txt"), ModOpenStatus::NotFileOrFolder},
        {"folder reader on a pipe", folder(dir / "pipe"), ModOpenStatus::NotFileOrFolder},
        {"folder reader on nothing", folder(dir / "absent"), ModOpenStatus::FileError},
        {"zip reader on a zip", zip_file(dir / "good.dmod"), ModOpenStatus::Good},
        {"zip reader on a file that cannot be opened", zip_file(dir / "absent.dmod"), ModOpenStatus::FileError},
        {"zip reader on text", zip_file(dir / "notes.txt"), ModOpenStatus::InvalidZip},
        {"zip reader on an empty file", zip_file(dir / "empty.dmod"), ModOpenStatus::InvalidZip},
        {"zip reader on a truncated zip", zip_file(dir / "truncated.dmod"), ModOpenStatus::InvalidZip},
        {"zip image of text", zip_memory({'h', 'i'}), ModOpenStatus::InvalidZip},
        {"empty zip image", zip_memory({}), ModOpenStatus::InvalidZip},
        {"truncated zip image", zip_memory({image.begin(), image.end() - 10}), ModOpenStatus::InvalidZip},
    };
    for (const Case& c : cases) EXPECT_EQ(c.open(), c.expected) << c.what;
}

}  // namespace
