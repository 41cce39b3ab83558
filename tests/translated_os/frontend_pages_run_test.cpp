// The front end's menu pages run end to end from power-on on planted page tables: game type 7
// opens the options, an option is changed and saved by the save thread into the EEPROM file, a
// second power-on loads it back; everything is reset through the dialog and the pages are left
// with the save to EEPROM; START held on port 2 with a Controller Pak opens the Pak page on
// that Pak's notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dedara/pak.h"
#include "dedara/save.h"
#include "frontend_run.h"
#include "n64os/messages.h"
#include "translated/frontend/controller_input.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings_block.h"

namespace frontend_run {
namespace {

namespace fe = bmk::translated::frontend;
namespace mp = bmk::translated::menu_pages;
namespace sv = bmk::translated::saves;
namespace st = bmk::translated::settings;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float f) { wr32(rd, a, std::bit_cast<uint32_t>(f)); }
void wrd(uint8_t* rd, uint32_t a, double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    wr32(rd, a, static_cast<uint32_t>(b >> 32));
    wr32(rd, a + 4, static_cast<uint32_t>(b));
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
    return out;
}

// The Controller Pak data check of 32 bytes: the bytes and one zero byte shifted bit by bit, most
// significant first, through an 8-bit register whose carry out applies the generator 0x85.
uint32_t crc8(const uint8_t* bytes) {
    uint32_t crc = 0;
    for (uint32_t i = 0; i <= 32; ++i) {
        const uint32_t byte = i < 32 ? bytes[i] : 0u;
        for (int bit = 7; bit >= 0; --bit) {
            const bool carry = (crc & 0x80u) != 0;
            crc = ((crc << 1) | ((byte >> bit) & 1u)) & 0xFFu;
            if (carry) crc ^= 0x85u;
        }
    }
    return crc;
}

// A name's character as a 5-bit glyph code: the capitals, then blank, full stop, slash, colon
// and comma; anything else is saved as a blank.
uint32_t glyph(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    switch (c) {
        case '.': return 28;
        case '/': return 29;
        case ':': return 30;
        case ',': return 31;
        default: return 27;
    }
}

using Image = std::vector<uint8_t>;

// The EEPROM image a save makes of the settings block in RAM, built from the save layout: the
// ten set-ups as 3-bit fields, the saved options two to a byte, the options tier, the profiles
// with their counters and playing order, the names and low value bytes of record tables 1-25,
// the progress ratings of both ports twice over, and the four check bytes over the image.
Image eeprom_model(const uint8_t* rd) {
    Image im(512, 0);
    uint32_t o = 0;
    for (uint32_t e = 0; e < 10; ++e) {
        uint32_t v = 0;
        for (uint32_t j = 0; j < 6; ++j) v |= rd8(rd, st::kSetupEntryTable + 6 * e + j) << (3 * j);
        im[o++] = v & 0xFF;
        im[o++] = (v >> 8) & 0xFF;
        im[o++] = (v >> 16) & 0xFF;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < st::kSettingValueCount; ++i) {
        const uint32_t count = rd8(rd, st::kSettingValueCounts + i);
        if (count == 0 || count == 255) continue;
        im[0x1E + n / 2] |= static_cast<uint8_t>(rd8(rd, st::kSettingValues + i) << (4 * (n % 2)));
        ++n;
    }
    im[0x2A] = static_cast<uint8_t>(rd8(rd, st::kOptionsTier));
    const auto packed = [rd](uint32_t name) {
        return glyph(rd8(rd, name)) << 10 | glyph(rd8(rd, name + 1)) << 5 | glyph(rd8(rd, name + 2));
    };
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t w = packed(st::kProfileNames + 4 * k);
        im[0x2B + 4 * k] = static_cast<uint8_t>(w >> 8);
        im[0x2C + 4 * k] = w & 0xFF;
        im[0x2D + 4 * k] = static_cast<uint8_t>(rd8(rd, st::kProfileWins + k));
        im[0x2E + 4 * k] = static_cast<uint8_t>(rd8(rd, st::kProfileLosses + k));
    }
    for (uint32_t j = 0; j < 4; ++j) {
        im[0x4B + j] = static_cast<uint8_t>(rd8(rd, st::kProfileQueue + 2 * j) | rd8(rd, st::kProfileQueue + 2 * j + 1) << 4);
    }
    o = 0x4F;
    const auto entries = [&](uint32_t table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t w = packed(table + 8 * i);
            im[o++] = static_cast<uint8_t>(w >> 8);
            im[o++] = w & 0xFF;
            im[o++] = static_cast<uint8_t>(rd8(rd, table + 8 * i + 5));
        }
    };
    entries(0x80127D90u, 10);
    entries(0x80127DE0u, 10);
    entries(0x80127E30u, 10);
    for (uint32_t c = 0; c < 11; ++c) entries(0x80127E80u + 40 * c, 5);
    for (uint32_t c = 0; c < 11; ++c) entries(0x80128038u + 40 * c, 5);
    uint64_t q = 0;
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t m = std::max(rd8(rd, st::kProgressEntries + i), rd8(rd, st::kProgressEntries + 16 + i));
        const uint64_t r = m >= 120 ? 3 : m >= 55 ? 2 : m >= 5 ? 1 : 0;
        q |= r << (2 * i);
    }
    q |= q << 20;
    for (uint32_t j = 0; j < 5; ++j) im[0x1F3 + j] = static_cast<uint8_t>(q >> (8 * j));
    std::array<uint32_t, 4> c{};
    for (uint32_t b = 0; b < 4; ++b) {
        for (uint32_t j = 0; j < 4; ++j) c[j] = (c[j] + crc8(im.data() + 128 * b + 32 * j)) & 0xFF;
    }
    for (uint32_t j = 0; j < 4; ++j) im[0x1FC + j] = static_cast<uint8_t>(c[j]);
    return im;
}

// The saved options of an image, in the order of `setting_value_counts`.
std::vector<uint32_t> saved_options(const Image& im) {
    std::vector<uint32_t> out;
    for (uint32_t n = 0; n < 4; ++n) out.push_back((im[0x1E + n / 2] >> (4 * (n % 2))) & 0xFu);
    return out;
}

// Page tables of the overlay's data, a byte, word or float per page.
constexpr uint32_t kItemCounts = 0x80292340u;
constexpr uint32_t kRowStarts = 0x80292600u, kValueX = 0x80292618u, kTitles = 0x80292630u;
// Page 1's first row, plain and with a full Controller Pak.
constexpr uint32_t kLoadRowPlain = 0x8029234Cu, kLoadRowPakFull = 0x80292354u;
constexpr uint32_t kDialogList = 0x80292698u;
constexpr uint32_t kEmptySlotText = 0x8029562Cu;
constexpr uint32_t kNoteListBuffer = mp::kStagingBuffer;

// The options page: the value counts of `setting_value_counts` are its kinds. Rows 4, 5 and 7
// are the page's actions (set-ups, players' reset, the saves page), row 3 a tier header.
constexpr std::array<uint32_t, 8> kOptionKinds = {4, 5, 3, 255, 0, 0, 2, 0};
constexpr uint32_t kChangedOption = 2;  // three values
constexpr uint32_t kSetupRows = 7;

class FrontEndPagesRunTest : public FrontEndRunTest {
protected:
    // A 0-terminated text at `at`, or in the planted area.
    uint32_t text(const std::string& s, uint32_t at = 0) {
        if (at == 0) at = planted(static_cast<uint32_t>(s.size()) + 1);
        for (std::size_t i = 0; i <= s.size(); ++i) wr8(rdram_, at + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
        return at;
    }
    // An item record: the label, then the texts of its values.
    uint32_t record(const std::string& label, uint32_t values, uint32_t at = 0) {
        if (at == 0) at = planted(4 + 4 * 8);
        wr32(rdram_, at, text(label));
        for (uint32_t v = 0; v < values; ++v) wr32(rdram_, at + 4 + 4 * v, text("V" + std::string(1, 'A' + v)));
        return at;
    }
    // A page's tables: its rows' records, kinds and values.
    void page(uint32_t p, const std::string& title, const std::vector<uint32_t>& records, uint32_t kinds,
              uint32_t values) {
        const uint32_t list = planted(4 * 16);
        for (std::size_t r = 0; r < records.size(); ++r) wr32(rdram_, list + 4 * static_cast<uint32_t>(r), records[r]);
        wr8(rdram_, kItemCounts + p, static_cast<uint32_t>(records.size()));
        wr32(rdram_, mp::kPageItemLists + 4 * p, list);
        wrf(rdram_, kRowStarts + 4 * p, 200.0f);
        wrf(rdram_, kValueX + 4 * p, 150.0f);
        wr32(rdram_, kTitles + 4 * p, text(title));
        wr32(rdram_, st::kPageKindLists + 4 * p, kinds);
        wr32(rdram_, st::kPageValueLists + 4 * p, values);
    }

    void plant_run_data() override {
        uint8_t* rd = rdram_;
        // Page 0: the options, their values in the settings block.
        {
            for (uint32_t i = 0; i < st::kSettingValueCount; ++i) {
                wr8(rd, st::kSettingValueCounts + i, i < kOptionKinds.size() ? kOptionKinds[i] : 0);
            }
            std::vector<uint32_t> rows;
            for (uint32_t r = 0; r < kOptionKinds.size(); ++r) {
                const uint32_t k = kOptionKinds[r];
                const std::string label = "OPTION " + std::string(1, 'A' + r);
                rows.push_back(record(label, k == 255 ? 0 : k, r == 0 ? st::kOption0ItemRecord : 0));
            }
            page(0, "OPTIONS", rows, st::kSettingValueCounts, st::kSettingValues);
            // Option 0's texts that the progress level swaps in.
            text("VD", st::kOption0ValueText3);
            text("VF", st::kOption0LevelFiveText3);
            text("VE", st::kOption0LevelFiveText4);
        }
        // Page 1: load (its record chosen by the drawer), save, reset everything, back.
        {
            record("LOAD", 0, kLoadRowPlain);
            record("PAK", 0, kLoadRowPakFull);
            page(1, "DATA", {kLoadRowPlain, record("SAVE", 0), record("RESET", 0), record("BACK", 0)}, planted(8),
                 planted(8));
        }
        page(2, "EXTRA", {}, planted(8), planted(8));
        // Page 3: the six actions and the way back.
        {
            std::vector<uint32_t> rows;
            for (uint32_t r = 0; r < kSetupRows; ++r) rows.push_back(record(r + 1 < kSetupRows ? "ACTION" : "BACK", 0));
            page(3, "BUTTONS", rows, planted(8), planted(8));
            for (uint32_t v = 0; v < 8; ++v) wr32(rd, mp::kSettingValueTexts + 4 * v, text("B" + std::string(1, 'A' + v)));
        }
        page(4, "PLAYERS", {}, planted(8), planted(8));
        // Page 5: the note list the save thread builds; every row an action row.
        page(5, "PAK", {}, planted(24), planted(24));
        wr32(rd, mp::kPakPageItemList, kNoteListBuffer);
        // Texts, floats and the dialog's list of the pages and their panels.
        text("PRESS A", 0x802952FCu);
        text("    PAGES FREE", 0x80295310u);
        text("A AND B DELETE", 0x80295334u);
        text("START LEAVES", 0x80295354u);
        text("NOTES", 0x80295368u);
        text("NOW", 0x80295388u);
        text("GONE", 0x80295398u);
        text("OFF", 0x80292310u);
        text("P1", 0x8029527Cu);
        text("P2", 0x80295280u);
        text("YES", 0x80295284u);
        text("NO", 0x80295288u);
        text("WIN 00 LOST 00", 0x8029528Cu);
        for (uint32_t a : {0x8029529Cu, 0x802952B0u, 0x802952C8u, 0x802952E0u, 0x802952F0u}) text("HELP", a);
        text("EMPTY", kEmptySlotText);
        for (const auto& [a, f] : std::vector<std::pair<uint32_t, float>>{{0x80295458u, 0.8f},
                                                                          {0x80295468u, -1000.0f},
                                                                          {0x8029546Cu, -380.0f},
                                                                          {0x80295470u, 0.6f},
                                                                          {0x80295474u, 0.6f},
                                                                          {0x80295478u, -260.0f},
                                                                          {0x8029547Cu, 0.6f},
                                                                          {0x80295480u, -300.0f},
                                                                          {0x80295484u, 0.6f},
                                                                          {0x80295490u, 0.8f},
                                                                          {0x80295494u, 0.6f},
                                                                          {0x80295430u, 0.8f},
                                                                          {0x80295434u, 0.7f},
                                                                          {0x80295438u, -700.0f},
                                                                          {0x80295450u, -500.0f},
                                                                          {0x80295454u, 0.7f}}) {
            wrf(rd, a, f);
        }
        for (const auto& [a, d] : std::vector<std::pair<uint32_t, double>>{
                 {0x80295460u, 0.05}, {0x80295488u, 0.2}, {0x80295428u, 0.05}, {0x80295440u, 0.05}, {0x80295448u, 0.03}}) {
            wrd(rd, a, d);
        }
        for (uint32_t list : {kDialogList, fe::kEmblemList, fe::kGlyphSetupList}) {
            wr32(rd, list + 0, 0xE7000000u);
            wr32(rd, list + 4, 0);
            wr32(rd, list + 8, 0xB8000000u);
            wr32(rd, list + 12, 0);
        }
    }

    // The sounds the front end asked for, in order (each journal line ends in the sound's number).
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const auto& e : journal().entries()) {
            if (e.rfind("sound ", 0) == 0) out.push_back(e);
        }
        return out;
    }

    // A power-on's way to the pages: the title's idle test moves the attract cycle on to the
    // list of game types after 1001 frames without input, seven steps down and START open the
    // pages at kPagesOpen.
    static constexpr uint32_t kPagesOpen = 1160;
    void to_the_pages() {
        script.clear();
        for (uint32_t k = 0; k < 7; ++k) script.push_back({1100 + 8 * k, 0, kDown, 3});
        script.push_back({kPagesOpen, 0, kStart, 3});
        at_ = kPagesOpen + 30;
    }
    // The next press on port 0, eight frames after the one before.
    void press(uint16_t buttons) {
        script.push_back({at_, 0, buttons, 3});
        at_ += 8;
    }
    // On the options page from row 0: the changed option two steps on, then down to the last row
    // and over to the saves page.
    void change_the_option_and_go_to_the_saves() {
        press(kDown);
        press(kDown);
        press(kRight);
        press(kRight);
        for (uint32_t k = 0; k < 4; ++k) press(kDown);  // rows 4, 5, 6, 7: the tier header is skipped
        press(kA);
    }

    // The EEPROM file, once the save writer has stored `want` (else what it holds at the limit).
    Image eeprom_file(const Image& want) {
        Image got;
        testkit::eventually([&] {
            std::ifstream in(dedara::get_save_file_path(), std::ios::binary);
            got.assign(512, 0);
            if (!in.read(reinterpret_cast<char*>(got.data()), 512)) got.clear();
            return got == want;
        });
        return got;
    }

    uint32_t at_ = 0;
};

// START held on port 2 at power-on with a Controller Pak there that holds one note: the front end
// opens on the Pak page of port 2, whose list shows the note and the empty slots.
TEST_F(FrontEndPagesRunTest, StartOnPort2WithAPakOpensThePakPageListingItsNote) {
    max_frames = 300;
    paks = 0x2;
    std::filesystem::create_directories(dedara::pak_port_folder(1));
    {
        std::ofstream header(dedara::pak_header_path(1), std::ios::binary);
        const std::vector<char> empty(dedara::kPakNotes * dedara::kPakEntrySize, 0);
        header.write(empty.data(), static_cast<std::streamsize>(empty.size()));
    }
    dedara::PakNoteEntry note;
    note.size = 512;
    note.game_code = 0x4E424B45u;
    note.company_code = 0x3031;
    note.name[0] = 0x1A;  // A
    note.name[1] = 0x1B;  // B
    note.name[2] = 0x10;  // 0
    ASSERT_TRUE(dedara::pak_create_note_file(1, 0, note.size));
    ASSERT_TRUE(dedara::pak_write_header_entry(1, 0, note));
    script = {{0, 1, kStart, 200}};
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(joined(stand_ins_used()), "");
    // The pages from the first frame on (the title's mode 0 may show at frame 0, while the
    // start-up posts wait), and no other screen.
    EXPECT_GE(first_frame_in_mode(2), 0);
    EXPECT_LE(first_frame_in_mode(2), 1);
    for (uint32_t m = 1; m < 16; ++m) {
        if (m != 2) {
            EXPECT_EQ(first_frame_in_mode(m), -1) << m;
        }
    }
    EXPECT_EQ(rd32(rdram_, fe::kFeMode), 2u);
    EXPECT_TRUE(handovers.empty());
    EXPECT_EQ(rd8(rdram_, mp::kMenuPage), mp::kPakPage);
    EXPECT_EQ(rd8(rdram_, fe::kPakManagerPort), 2u);
    // The list: sixteen slots, the note's line first, then the empty slots.
    constexpr uint32_t B = kNoteListBuffer;
    EXPECT_EQ(rd8(rdram_, sv::kPakNoteCount), 16u);
    EXPECT_EQ(rd8(rdram_, mp::kPakPageItemCount), 16u);  // copied by the drawer
    EXPECT_EQ(rd32(rdram_, mp::kPakPageItemList), B);
    EXPECT_EQ(rd32(rdram_, B), B + 64);
    EXPECT_EQ(rd32(rdram_, B + 64), B + 128);
    std::string line;
    for (uint32_t i = 0; i < 30; ++i) line.push_back(static_cast<char>(rd8(rdram_, B + 128 + i)));
    const std::string want = std::string("\x6A") + "AB0" + std::string(13, ' ') + "   " + "    " + "\x6A" + "   2" +
                             std::string(1, '\0');
    EXPECT_EQ(line, want);
    for (uint32_t i = 1; i < 16; ++i) {
        EXPECT_EQ(rd32(rdram_, B + 4 * i), B + 64 + 4 * i) << i;
        EXPECT_EQ(rd32(rdram_, B + 64 + 4 * i), kEmptySlotText) << i;
    }
    // 123 pages of an empty Pak, two of them the note's.
    EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, sv::kPakFreePages)), 121);
}

// The whole visit after a power-on with a Controller Pak in port 1: an option changed, the save
// (the EEPROM file, and the game's note on the Pak with the image as it was saved), everything
// reset through the dialog's second choice, and the pages left with the save to EEPROM, which
// stores the reset block in the file.
TEST_F(FrontEndPagesRunTest, AVisitChangesSavesResetsEverythingAndLeavesWithTheSaveToEeprom) {
    paks = 0x1;
    to_the_pages();
    change_the_option_and_go_to_the_saves();
    press(kDown);
    press(kA);  // save
    press(kDown);
    press(kA);  // the dialog
    press(kDown);  // the list stays under the dialog
    press(kLeft);  // the second choice
    press(kA);  // reset everything, and START
    max_frames = at_ + 100;
    run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(joined(stand_ins_used()), "");
    EXPECT_EQ(first_frame_in_mode(2), static_cast<int64_t>(kPagesOpen));
    EXPECT_NE(rd32(rdram_, fe::kFeMode), 2u);
    EXPECT_EQ(rd8(rdram_, mp::kDialogOpen), 0u);
    EXPECT_EQ(rd8(rdram_, mp::kMenuCursor), 2u);
    // Two value sounds, the note created on the Pak, the save done, everything reset.
    std::vector<std::string> numbers;
    for (const auto& e : sounds()) numbers.push_back(e.substr(e.rfind(' ') + 1));
    EXPECT_EQ(numbers, (std::vector<std::string>{"432", "432", "266", "265", "8"})) << joined(sounds());
    // The block as reset: option 1 back at 2, the changed option at 0, every set-up 6 1 3 7 2 0.
    EXPECT_EQ(rd8(rdram_, st::kSettingValues + 1), 2u);
    EXPECT_EQ(rd8(rdram_, st::kSettingValues + kChangedOption), 0u);
    const Image want = eeprom_model(rdram_);
    EXPECT_EQ(saved_options(want), (std::vector<uint32_t>{0, 2, 0, 0}));
    for (uint32_t e = 0; e < 10; ++e) {
        EXPECT_EQ(Image(want.begin() + 3 * e, want.begin() + 3 * e + 3), (Image{0xCE, 0x2E, 0x00})) << e;
    }
    EXPECT_EQ(eeprom_file(want), want);
    // The note holds the image of the save itself: the option at 2, the players' set-ups, no
    // progress, and check bytes that match the 768 bytes.
    int note = -1;
    for (int e = 0; e < dedara::kPakNotes && note < 0; ++e) {
        dedara::PakNoteEntry entry;
        if (dedara::pak_read_header_entry(0, e, entry) && entry.in_use()) note = e;
    }
    ASSERT_GE(note, 0);
    Image pak(768, 0);
    ASSERT_TRUE(dedara::pak_read_note(0, note, 0, pak.data(), 768));
    const Image saved(pak.begin() + 0x70, pak.begin() + 0x270);
    EXPECT_EQ(saved_options(saved), (std::vector<uint32_t>{0, 2, 2, 0}));
    EXPECT_EQ(Image(saved.begin(), saved.begin() + 6), (Image{0xCE, 0x2E, 0x00, 0xCE, 0x2E, 0x00}));
    EXPECT_EQ(pak[0], 2u);
    EXPECT_EQ(Image(pak.begin() + 8, pak.begin() + 0x70), Image(0x68, 0));
    std::array<uint32_t, 4> c{};
    Image zeroed = pak;
    for (uint32_t j = 0; j < 4; ++j) zeroed[0x2FC + j] = 0;
    for (uint32_t b = 0; b < 6; ++b) {
        for (uint32_t j = 0; j < 4; ++j) c[j] = (c[j] + crc8(zeroed.data() + 128 * b + 32 * j)) & 0xFF;
    }
    EXPECT_EQ((std::array<uint32_t, 4>{pak[0x2FC], pak[0x2FD], pak[0x2FE], pak[0x2FF]}), c);
}

// A held through the save row's save with a Controller Pak in port 1, the save held up after
// the Pak's write until the front end has drawn three more frames (as a console's EEPROM and
// Pak transfers take frames): meanwhile the front end keeps the pads of the last completed
// read, so the press stays one press and the block is saved once (one note created, one
// sound 265).
TEST_F(FrontEndPagesRunTest, AHeldThroughAPakSaveThatSpansFramesSavesOnce) {
    constexpr uint32_t kGate = kRecords + 0x200, kGateSlot = kRecords + 0x220;
    constexpr uint32_t kHeldFrames = 3;
    paks = 0x1;
    to_the_pages();
    change_the_option_and_go_to_the_saves();
    press(kDown);
    script.push_back({at_, 0, kA, 60});  // the save, held
    max_frames = at_ + 120;
    // Shared with the fakes, which the game threads still call after the test body returns.
    struct Hold {
        std::atomic<uint32_t> release_at{0};  // the frame that lets the held save go on; 0 = none
        std::atomic<uint32_t> frames_held{0};
    };
    const auto hold = std::make_shared<Hold>();
    testkit::GameThreads& gt = threads();
    gt.fakes().add(fe::kSettingsSave, [hold](uint8_t* rd, DedaraContext* ctx) {
        const int32_t target = static_cast<int32_t>(ctx->a0);
        const uint32_t before = rd32(rd, fe::kFeFrameCounter);
        bmk::translated::settings_save(rd, ctx);
        if (target != 0 || hold->frames_held.load() != 0) return;
        *n64os::mesg_queue(rd, kGate) = n64os::N64MesgQueue{0, 0, 0, 0, 1, kGateSlot};
        hold->release_at = before + kHeldFrames;
        n64os::mesg_recv(rd, kGate, kGateSlot, n64os::kMesgBlock);
        hold->frames_held = rd32(rd, fe::kFeFrameCounter) - before;
    });
    gt.fakes().add(fe::kFeControllerPoll, [hold](uint8_t* rd, DedaraContext* ctx) {
        bmk::translated::fe_controller_poll(rd, ctx);
        const uint32_t at = hold->release_at.load();
        if (at != 0 && rd32(rd, fe::kFeFrameCounter) >= at) {
            hold->release_at = 0;
            n64os::mesg_send(rd, kGate, 0, 0);
        }
    });
    run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(joined(stand_ins_used()), "");
    EXPECT_GE(hold->frames_held.load(), kHeldFrames);
    std::vector<std::string> numbers;
    for (const auto& e : sounds()) numbers.push_back(e.substr(e.rfind(' ') + 1));
    EXPECT_EQ(numbers, (std::vector<std::string>{"432", "432", "266", "265"})) << joined(sounds());
}

// Game type 7 after a power-on without a save: the third option is stepped twice, the saves
// page's save row has the save thread store the block in the EEPROM file, and START leaves the
// pages with the save to EEPROM.
class FrontEndPagesPowerOn : public FrontEndPagesRunTest {
public:
    void TestBody() override {}
    void set_up() { SetUp(); }
    void tear_down() { TearDown(); }

    // The first power-on: returns the EEPROM file and its place in the data folder.
    Image change_and_save(std::filesystem::path& file) {
        max_frames = kPagesOpen + 200;
        to_the_pages();
        change_the_option_and_go_to_the_saves();
        press(kDown);
        press(kA);  // save
        press(kStart);
        run(1);
        EXPECT_EQ(joined(problems()), "");
        EXPECT_EQ(joined(stand_ins_used()), "");
        EXPECT_EQ(first_frame_in_mode(2), static_cast<int64_t>(kPagesOpen));
        EXPECT_NE(rd32(rdram_, fe::kFeMode), 2u);  // START left the pages
        // Two value sounds, then the save's sound once the save thread has stored everything.
        const auto heard = sounds();
        EXPECT_GE(heard.size(), 3u) << joined(journal().entries());
        if (heard.size() >= 3) {
            EXPECT_TRUE(heard[0].ends_with(" 432") && heard[1].ends_with(" 432") && heard[2].ends_with(" 265"))
                << joined(heard);
        }
        // The option's two steps from its reset value 0, in the block and in the file.
        EXPECT_EQ(rd8(rdram_, st::kSettingValues + kChangedOption), 2u);
        const Image want = eeprom_model(rdram_);
        EXPECT_EQ(saved_options(want), (std::vector<uint32_t>{0, 2, 2, 0}));  // options 0, 1, 2 and 6
        file = dedara::get_save_file_path().lexically_relative(folder.path());
        const Image got = eeprom_file(want);
        EXPECT_EQ(got, want);
        return got;
    }

    // The second power-on, on a data folder that holds `saved` at `file`: the start-up's load
    // brings the option back over the block's reset.
    void load(const std::filesystem::path& file, const Image& saved) {
        std::filesystem::create_directories((folder.path() / file).parent_path());
        std::ofstream(folder.path() / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
        set_up();
        max_frames = 120;
        run(1);
        EXPECT_EQ(joined(problems()), "");
        EXPECT_EQ(rd8(rdram_, st::kSettingValues + kChangedOption), 2u);
        EXPECT_EQ(rd8(rdram_, st::kSettingValues + 1), 2u);
        // Everything the file holds is back in the block: saved again, it gives the same image.
        EXPECT_EQ(eeprom_model(rdram_), saved);
    }
};

TEST(FrontEndPagesPowerOnsTest, GameType7ChangesAnOptionSavesItAndASecondPowerOnLoadsIt) {
    std::filesystem::path file;
    Image saved;
    {
        FrontEndPagesPowerOn first;
        first.set_up();
        saved = first.change_and_save(file);
        first.tear_down();
    }
    ASSERT_FALSE(saved.empty());
    FrontEndPagesPowerOn second;
    second.load(file, saved);
    second.tear_down();
}

}  // namespace
}  // namespace frontend_run
