// Damaged Controller Pak notes of the game, loaded through the runtime's Pak store: a note
// saved by the game is damaged by a seeded run (some with their check bytes made to match
// again, some with a damaged header entry or a cut note file); every load answers with a
// clear code, a note that fails its check changes nothing in the settings block, and no
// load writes outside the block and the save image.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dedara/controller_device.h"
#include "dedara/os_replacements.h"
#include "dedara/pak.h"
#include "dedara/paths.h"
#include "dedara/save.h"
#include "testkit/byte_mutator.h"
#include "testkit/front_end_data.h"
#include "testkit/temp_dir.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/audio/driver.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/hooks/hook_services.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::saves;
using namespace bmk::translated::settings;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int kPort = 1;
constexpr uint32_t kGuard = 0x400;

uint64_t pak_everywhere(int) { return uint64_t{dedara::kAccessoryControllerPak} << 32 | dedara::kDeviceController; }

class PakNoteDamageTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        testkit::FrontEndData sections(rdram_);  // the routines reached by address resolve
        dedara::set_data_folder_path(dir_.path());
        dedara::set_save_file("", "bmk.us");  // the Pak folders go under its saves folder
        dedara::reset_pak_for_tests();
        dedara::set_controller_device_info_callback(pak_everywhere);
        fakes_.add(mainloop::callee::kSoundPlay);
        // The checks of the block read tables of the overlay's data, which these tests lack.
        fakes_.add(frontend::kSettingsValidate);
        fakes_.add(frontend::kUnlockLevelUpdate);
        for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValueCounts + i, 1 + i % 6);
        testkit::ContextBuilder init(rdram_, kStack);
        init.arg(0, audio_ram::kControllerQueue).arg(1, kPakPfsRecords + kPakPfsRecordSize * kPort).arg(2, kPort);
        dedara::osPfsInit_dedara(rdram_, init);
        ASSERT_EQ(init->v0, 0);
        wr8(rdram_, kPakPresence, 1u << kPort);
    }
    void TearDown() override {
        dedara::set_controller_device_info_callback(nullptr);
        dedara::reset_pak_for_tests();
        dedara::reset_saves_for_tests();
        dedara::set_data_folder_path({});
        hooks::reset_hook_services();
        RdramTest::TearDown();
    }
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), int64_t a0 = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, static_cast<uint32_t>(a0));
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->v0;
    }
    std::vector<uint8_t> ram(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(rd8(rdram_, at + i));
        return v;
    }
    void put(uint32_t at, const std::vector<uint8_t>& v) {
        for (uint32_t i = 0; i < v.size(); ++i) wr8(rdram_, at + i, v[i]);
    }
    testkit::TempDir dir_;
    testkit::Fakes fakes_;
};

TEST_F(PakNoteDamageTest, DamagedNotesLoadWithAClearCodeAndWriteOnlyTheBlock) {
    for (uint32_t k = 0; k < 8; ++k) wr8(rdram_, kProfileQueue + k, k < 3 ? k + 1 : 0);
    wr32(rdram_, kProfileNames, 0x41424300u);
    for (uint32_t k = 0; k < 12; ++k) wr8(rdram_, kProgressEntries + kProgressEntrySize * kPort + k, 10 + k);
    ASSERT_EQ(call(settings_save, kPort), 0);
    int note = -1;
    for (int e = 0; e < dedara::kPakNotes && note < 0; ++e) {
        dedara::PakNoteEntry entry;
        if (dedara::pak_read_header_entry(kPort, e, entry) && entry.in_use()) note = e;
    }
    ASSERT_GE(note, 0);
    dedara::PakNoteEntry good_entry;
    ASSERT_TRUE(dedara::pak_read_header_entry(kPort, note, good_entry));
    std::vector<uint8_t> good(kSaveImageSize);
    ASSERT_TRUE(dedara::pak_read_note(kPort, note, 0, good.data(), kSaveImageSize));
    // The saved note loads back as it is.
    ASSERT_EQ(call(settings_load_pak), 0);
    const std::vector<uint8_t> block = ram(kSettingsBlock, kSettingsBlockSize);

    testkit::ByteMutator mutator(0x9A4B07Eu);
    int loaded = 0, refused = 0;
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        put(kSettingsBlock, block);
        std::vector<uint8_t> bytes = mutator.mutate(good, true);
        const uint32_t kind = static_cast<uint32_t>(mutator.below(4));
        if (kind == 0) {
            // Check bytes made to match the damage.
            put(kSaveImage, bytes);
            testkit::ContextBuilder b(rdram_, kStack);
            b.arg(0, kSaveImage).arg(1, kSaveImageSize);
            save_checks_write(rdram_, b);
            bytes = ram(kSaveImage, kSaveImageSize);
        }
        ASSERT_TRUE(dedara::pak_write_note(kPort, note, 0, bytes.data(), kSaveImageSize));
        dedara::PakNoteEntry entry = good_entry;
        if (kind == 3) entry.size = static_cast<uint32_t>(mutator.below(4) == 0 ? 0xFFFFFFE0u : mutator.below(2048));
        ASSERT_TRUE(dedara::pak_write_header_entry(kPort, note, entry));
        if (kind == 2) std::filesystem::resize_file(dedara::pak_note_file_path(kPort, note), mutator.below(kSaveImageSize));

        // Marked guards before and after the block and the save image.
        for (uint32_t a : {kSettingsBlock - kGuard, kSettingsBlock + kSettingsBlockSize, kSaveImage - kGuard}) {
            for (uint32_t i = 0; i < kGuard; i += 4) wr32(rdram_, a + i, 0xA5A5A5A5u);
        }
        const std::vector<uint8_t> after_image = ram(kSaveImage + kSaveImageSize, kSaveStatusArea - kSaveImage - kSaveImageSize);
        const int64_t code = call(settings_load_pak);
        ASSERT_TRUE(code == 0 || code == 1 || code == 5) << code;
        for (uint32_t a : {kSettingsBlock - kGuard, kSettingsBlock + kSettingsBlockSize, kSaveImage - kGuard}) {
            for (uint32_t i = 0; i < kGuard; ++i) ASSERT_EQ(rd8(rdram_, a + i), 0xA5u) << std::hex << a + i;
        }
        ASSERT_EQ(ram(kSaveImage + kSaveImageSize, static_cast<uint32_t>(after_image.size())), after_image);
        if (code != 0) {
            ++refused;
            ASSERT_EQ(ram(kSettingsBlock, kSettingsBlockSize), block);
        } else {
            ++loaded;
            if (kind == 0) {
                for (uint32_t k = 0; k < 12; ++k) {
                    ASSERT_EQ(rd8(rdram_, kProgressEntries + kProgressEntrySize * kPort + k), bytes[0x17 + 8 * k]);
                }
            }
        }
        if (kind == 2) {
            ASSERT_TRUE(dedara::pak_create_note_file(kPort, note, kSaveImageSize));
        }
    }
    // Both outcomes came up.
    EXPECT_GT(loaded, 20);
    EXPECT_GT(refused, 100);
}

}  // namespace
