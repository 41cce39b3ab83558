// The front end end to end through a fight that sets a record: the loser types a name on the
// results screen, the save thread writes the EEPROM file once, the records pages show the
// name, and the title comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "dedara/rdram.h"
#include "dedara/save.h"
#include "frontend_run.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"

namespace frontend_run {
namespace {

namespace t = bmk::translated;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) {
    uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    wr32(rd, a, static_cast<uint32_t>(bits >> 32));
    wr32(rd, a + 4, static_cast<uint32_t>(bits));
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
    return out;
}

// The records layout of the settings block, written out here as the game keeps it.
constexpr uint32_t kDirectory = 0x80127C70u;  // 26 entries: table address, count, order
constexpr uint32_t kTable0 = 0x80127D40u, kTable1 = 0x80127D90u, kTable2 = 0x80127DE0u, kTable3 = 0x80127E30u;
constexpr uint32_t kCharacterTablesA = 0x80127E80u;  // tables 4 + 2c, 40 bytes each
constexpr uint32_t kCharacterTablesB = 0x80128038u;  // tables 5 + 2c
constexpr uint32_t kSlotLowest = 0x80127B20u, kSlotNames = 0x801281F0u;
constexpr uint32_t kEntry = 8;
// The EEPROM image: 3 bytes per saved record entry from 0x4F, tables 1-3 (10 entries each),
// then the first tables of the character pairs (5 each), then the second ones.
constexpr uint32_t kImageRecords = 0x4F;

uint32_t table_address(uint32_t table) {
    if (table <= 3) return std::vector<uint32_t>{kTable0, kTable1, kTable2, kTable3}[table];
    const uint32_t c = (table - 4) / 2;
    return ((table - 4) % 2 == 0 ? kCharacterTablesA : kCharacterTablesB) + 40 * c;
}
uint32_t image_offset(uint32_t table, uint32_t entry) {
    uint32_t index;
    if (table <= 3) {
        index = 10 * (table - 1);
    } else {
        const uint32_t c = (table - 4) / 2;
        index = (table - 4) % 2 == 0 ? 30 + 5 * c : 85 + 5 * c;
    }
    return kImageRecords + 3 * (index + entry);
}
// A name's 5-bit codes: A-Z 0-25, space 27, full stop 28.
uint32_t glyph(char c) { return c >= 'A' && c <= 'Z' ? static_cast<uint32_t>(c - 'A') : c == '.' ? 28 : 27; }
uint32_t packed_name(const char* name) { return glyph(name[0]) << 10 | glyph(name[1]) << 5 | glyph(name[2]); }
uint32_t name_word(const char* name) {
    return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 | static_cast<uint32_t>(name[2]) << 8;
}

// The Controller Pak data CRC of 32 bytes: polynomial 0x85, the bits from bit 7 down, eight
// zero bits after them.
uint32_t pak_crc(const uint8_t* bytes) {
    uint32_t crc = 0;
    for (uint32_t i = 0; i <= 32; ++i) {
        for (uint32_t bit = 0x80; bit != 0; bit >>= 1) {
            const uint32_t tap = (crc & 0x80) != 0 ? 0x85 : 0;
            crc = (crc << 1) & 0xFF;
            if (i < 32 && (bytes[i] & bit) != 0) crc |= 1;
            crc ^= tap;
        }
    }
    return crc;
}
// The image's four check bytes: byte j sums the CRCs of piece j (32 bytes) of every 128-byte
// block, taken with the check bytes 0.
std::vector<uint32_t> check_bytes(std::vector<uint8_t> image) {
    std::fill(image.end() - 4, image.end(), 0);
    std::vector<uint32_t> sums(4, 0);
    for (std::size_t b = 0; b < image.size(); b += 128) {
        for (uint32_t j = 0; j < 4; ++j) sums[j] = (sums[j] + pak_crc(image.data() + b + 32 * j)) & 0xFF;
    }
    return sums;
}

constexpr const char* kPlantedNames[10] = {"ANA", "BOB", "CAT", "DAN", "EVE", "FOX", "GUS", "HAL", "IDA", "JOE"};
constexpr uint32_t kWinValue = 10;     // side 1's result value in the won fight: first place of table 3
constexpr uint32_t kValueA = 20;       // side 1's value A in the lost fight: first place of its table 4 + 2c

class FrontEndRecordsRunTest : public FrontEndRunTest {
protected:
    // A row of the records pages as drawn: the page and the row's text.
    struct Row {
        int32_t page;
        std::string text;
    };

    // The records that an earlier power-on left in the settings block (RAM keeps them over a
    // reset): every table with its default values and the planted names, both record slots
    // cleared with the last names "...". The directory's first
    // word, the front end's set-up marker, stays 0 so the first visit sets the front end up.
    // Then the overlay's texts, scales and name records that the results screen and the
    // records pages read.
    void plant_run_data() override {
        uint8_t* rd = rdram_;
        for (uint32_t table = 0; table < 26; ++table) {
            const uint32_t d = kDirectory + 8 * table;
            const uint32_t count = table <= 3 ? 10 : 5;
            if (table != 0) wr32(rd, d, table_address(table));
            wr8(rd, d + 4, count);
            wr8(rd, d + 5, table == 3 ? 0 : 1);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t value = table == 0 ? 30 - 3 * i
                                     : table <= 2 ? 11 - i
                                     : table == 3 ? 16 + 3 * i
                                     : table % 2 == 0 ? 15 - 2 * i
                                                      : 35 - 5 * i;
                wr32(rd, table_address(table) + kEntry * i, name_word(kPlantedNames[(table + i) % 10]));
                wr16(rd, table_address(table) + kEntry * i + 4, value);
            }
        }
        for (uint32_t s = 0; s < 2; ++s) {
            wr32(rd, kSlotLowest + 4 * s, 100);
            wr32(rd, kSlotNames + 4 * s, name_word("..."));
        }

        auto text = [this, rd](const std::string& s) {
            const uint32_t a = planted(static_cast<uint32_t>(s.size()) + 1);
            for (std::size_t i = 0; i < s.size(); ++i) wr8(rd, a + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
            return a;
        };
        // Headings of the records pages, titles of the record categories, the statistics' labels.
        for (uint32_t k = 0; k < 13; ++k) wr32(rd, 0x80282D40u + 4 * k, text("LABEL" + std::to_string(k)));
        // Each character's name through its chain of two records.
        for (uint32_t c = 0; c < 11; ++c) {
            const uint32_t q = planted(4);
            wr32(rd, q, text("FIGHTER" + std::to_string(c)));
            const uint32_t p = planted(4);
            wr32(rd, p, q);
            wr32(rd, 0x802831DCu + 4 * c, p);
        }
        // The letter grid's row template, the texts under the grid, the countdown's caption.
        const char* row = " A B C D E F ";
        for (uint32_t i = 0; i < 13; ++i) wr8(rd, 0x80292BFCu + i, static_cast<uint8_t>(row[i]));
        wr8(rd, 0x80292BFCu + 13, 0);
        wr32(rd, 0x80292C0Cu, name_word("END"));
        wr32(rd, 0x80292C10u, name_word("DEL"));
        for (uint32_t i = 0; i < 11; ++i) wr8(rd, 0x80292C14u + i, static_cast<uint8_t>("CONTINUE?"[std::min(i, 9u)]));
        wrf(rd, 0x80292C20u, 1.0f);                 // the name panel's name scale
        wrd(rd, 0x80292C28u, 3.14159265358979 / 180);  // degrees to radians
        wrd(rd, 0x80292C30u, 6.0);                  // the cursor box's factors
        wrd(rd, 0x80292C38u, 6.0);
        wrf(rd, 0x80292C40u, 2.0f);                 // the countdown digit's scale
        wrf(rd, 0x80292C44u, 1.0f);                 // the statistics' name scale
        wrd(rd, 0x80292B40u, 0.05);                 // the records headings' step
        wr32(rd, 0x80282D5Cu, 0xFFFFFFFFu);         // no records page drawn yet
        // The glyphs' set-up list, the tinted element's list and the records pages' emblem: a
        // sync and the end.
        for (uint32_t list : {0x80282C98u, 0x80282DF8u, 0x802850D8u}) {
            wr32(rd, list + 0, 0xE7000000u);
            wr32(rd, list + 4, 0);
            wr32(rd, list + 8, 0xB8000000u);
            wr32(rd, list + 12, 0);
        }
    }

    // Pass-through spies: the routine's calls are seen, then the routine runs.
    void spy_on_the_run() {
        testkit::Fakes& fakes = threads().fakes();
        fakes.add(t::frontend::kSettingsSave, [this](uint8_t* rd, DedaraContext* ctx) {
            {
                std::lock_guard<std::mutex> lock(spy_mutex_);
                saves_.push_back(static_cast<int32_t>(ctx->a0));
            }
            t::settings_save(rd, ctx);
        });
        fakes.add(t::frontend::kFeSetMode, [this](uint8_t* rd, DedaraContext* ctx) {
            // The visit: the fights ended so far.
            const auto entries = journal().entries();
            const int visit = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                             [](const std::string& e) { return e.rfind("fight ", 0) == 0; }));
            {
                std::lock_guard<std::mutex> lock(spy_mutex_);
                modes_.push_back({static_cast<uint32_t>(ctx->a0), rd32(rd, t::frontend::kFeFrameCounter), visit});
            }
            t::fe_set_mode(rd, ctx);
        });
        fakes.add(t::frontend::kRecordsPageDraw, [this](uint8_t* rd, DedaraContext* ctx) {
            page_ = static_cast<int32_t>(ctx->a2);
            last_page_frame_ = rd32(rd, t::frontend::kFeFrameCounter);
            t::records_page_draw(rd, ctx);
            page_ = -1;
        });
        fakes.add(t::frontend::kFeTextDrawTabbed, [this](uint8_t* rd, DedaraContext* ctx) {
            if (page_ >= 0) {
                std::string s;
                for (uint32_t a = static_cast<uint32_t>(ctx->a2); s.size() < 32 && rd8(rd, a) != 0; ++a) {
                    s.push_back(static_cast<char>(rd8(rd, a)));
                }
                std::lock_guard<std::mutex> lock(spy_mutex_);
                rows_.push_back({page_, s});
            }
            t::fe_text_draw_tabbed(rd, ctx);
        });
    }

    // The drawn rows of `page` (each once).
    std::vector<std::string> rows_of(int32_t page) {
        std::lock_guard<std::mutex> lock(spy_mutex_);
        std::vector<std::string> out;
        for (const Row& r : rows_) {
            if (r.page == page && std::find(out.begin(), out.end(), r.text) == out.end()) out.push_back(r.text);
        }
        return out;
    }

    std::mutex spy_mutex_;
    std::vector<int32_t> saves_;
    struct ModeSet {
        uint32_t mode, frame;
        int visit;
    };
    std::vector<ModeSet> modes_;
    std::atomic<uint32_t> last_page_frame_{0};
    std::vector<Row> rows_;
    std::atomic<int32_t> page_{-1};
};

// A records row as the records pages build it: the fixed-pitch mark, the name, two blanks and
// the value right-aligned in six places.
std::string records_row(const char* name, uint32_t value) {
    std::string v = std::to_string(value);
    return std::string(1, static_cast<char>(106)) + name + "  " + std::string(6 - v.size(), ' ') + v;
}

// After a reset both controllers choose a match. The first fight is a win for side 1 with the
// result value 10 (its record slot keeps it); controller 0 acknowledges, controller 1 continues
// and both confirm the same match. The second fight is a loss for side 1, whose slot is closed:
// the value 10 takes first place in table 3 and value A 20 in its character's first table. On
// the results screen controller 0 types B, M and K on the letter grid (the third letter
// confirms), which asks the save thread for one EEPROM save; the countdown runs out,
// controller 1 acknowledges its win and the title returns. There START opens the list of game
// types and Z the records pages; three steps with Z show pages 1 to 3 and START leaves for the
// title again.
TEST_F(FrontEndRecordsRunTest, LossWithRecordsTakesANameSavesItAndShowsItOnTheRecordsPages) {
    reset_type = 1;
    max_frames = 1600;
    script = {{30, 0, kStart, 4, 0}, {60, 0, kStart, 4, 0}, {150, 0, kRight, 4, 0}, {150, 1, kLeft, 4, 0},
              {200, 0, kA, 4, 0},    {230, 1, kA, 4, 0}};
    // The won fight's results: controller 0 acknowledges its win, controller 1 continues.
    script.push_back({30, 0, kA, 4, 1});
    script.push_back({60, 1, kStart, 4, 1});
    script.push_back({200, 0, kA, 4, 1});  // the same two characters confirmed again
    script.push_back({230, 1, kA, 4, 1});
    // The lost fight's results. The letter grid has 6 cells a row, the cursor moves in eighths
    // of a cell and starts on the end cell (row 4, column 5); holds stop short of a cell and
    // the cursor glides on to it.
    const std::vector<Press> name = {
        {10, 0, static_cast<uint16_t>(kUp | kLeft), 30, 2},  // to B (row 0, column 1)
        {50, 0, kA, 4, 2},
        {60, 0, kDown, 14, 2},  // to M (row 2, column 0)
        {60, 0, kLeft, 6, 2},
        {85, 0, kA, 4, 2},
        {95, 0, kUp, 6, 2},  // to K (row 1, column 4)
        {95, 0, kRight, 30, 2},
        {140, 0, kA, 4, 2},    // the third letter confirms the name
        {150, 0, kA, 250, 2},  // held: the countdown runs six times as fast
        {450, 1, kA, 4, 2},    // the winner acknowledges: back to the title
        {500, 0, kStart, 4, 2},  // the list of game types
        {530, 0, kZ, 4, 2},      // the records pages
        {600, 0, kZ, 4, 2},      // pages 1, 2 and 3
        {640, 0, kZ, 4, 2},
        {680, 0, kZ, 4, 2},
        {720, 0, kStart, 4, 2},  // back to the title
    };
    script.insert(script.end(), name.begin(), name.end());
    FightResult win;
    win.winner_side = 1;
    win.result_value = kWinValue;
    FightResult loss;
    loss.winner_side = 2;
    loss.value_a[0] = kValueA;
    results = {win, loss};
    spy_on_the_run();
    const auto handovers = run(3);

    EXPECT_EQ(joined(problems()), "");
    const auto used = stand_ins_used();
    EXPECT_TRUE(used.empty()) << joined(used);
    ASSERT_EQ(handovers.size(), 2u) << "frames " << frames() << ": " << joined(journal().entries());
    const uint32_t c = handovers[0].match_setup[0];  // side 1's character
    ASSERT_LT(c, 10u);

    // The name in the records: table 1's first place (12 wins) and the first place of
    // the character's first table (value A 20), the earlier entries one place lower.
    const uint32_t bmk = name_word("BMK");
    EXPECT_EQ(rd32(rdram_, kTable3), bmk);
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(kTable3 + 4)), kWinValue);
    EXPECT_EQ(rd32(rdram_, kTable3 + kEntry), name_word(kPlantedNames[3]));
    EXPECT_EQ(rd32(rdram_, kTable1), name_word(kPlantedNames[1]));  // one win: no place in table 1
    EXPECT_EQ(rd32(rdram_, table_address(4 + 2 * c)), bmk);
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(table_address(4 + 2 * c) + 4)), kValueA);
    EXPECT_EQ(rd32(rdram_, kSlotNames), bmk);  // the next entry starts from it

    // One save, to the EEPROM.
    {
        std::lock_guard<std::mutex> lock(spy_mutex_);
        EXPECT_EQ(saves_, std::vector<int32_t>{-1});
    }
    // The file: each entry its packed name (high byte first) and its value's low byte.
    struct Expected {
        uint32_t offset;
        uint32_t bytes[3];
    };
    const uint32_t character_table = 4 + 2 * c;
    const std::vector<Expected> expected = {
        {image_offset(1, 0), {packed_name(kPlantedNames[1]) >> 8, packed_name(kPlantedNames[1]) & 0xFF, 11}},
        {image_offset(3, 0), {packed_name("BMK") >> 8, packed_name("BMK") & 0xFF, kWinValue}},
        {image_offset(3, 1), {packed_name(kPlantedNames[3]) >> 8, packed_name(kPlantedNames[3]) & 0xFF, 16}},
        {image_offset(character_table, 0), {packed_name("BMK") >> 8, packed_name("BMK") & 0xFF, kValueA}},
        {image_offset(character_table, 1),
         {packed_name(kPlantedNames[character_table % 10]) >> 8, packed_name(kPlantedNames[character_table % 10]) & 0xFF, 15}},
        {image_offset(character_table + 1, 0),
         {packed_name(kPlantedNames[(character_table + 1) % 10]) >> 8,
          packed_name(kPlantedNames[(character_table + 1) % 10]) & 0xFF, 35}},
    };
    std::vector<uint8_t> file;
    const bool written = testkit::eventually([&] {
        std::ifstream in(dedara::get_save_file_path(), std::ios::binary);
        file.assign(512, 0);
        if (!in.read(reinterpret_cast<char*>(file.data()), 512)) return false;
        for (const Expected& e : expected) {
            for (uint32_t k = 0; k < 3; ++k) {
                if (file[e.offset + k] != e.bytes[k]) return false;
            }
        }
        return true;
    });
    EXPECT_TRUE(written);
    for (const Expected& e : expected) {
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(file[e.offset + k], e.bytes[k]) << "offset " << e.offset + k;
        }
    }
    // Its check bytes match, so a load takes it.
    EXPECT_EQ(check_bytes(file), (std::vector<uint32_t>{file[508], file[509], file[510], file[511]}));

    // The records pages: the overall ranking (10 points for first place in table 1) and
    // table 1, each with the name; then START back to the title.
    const auto page0 = rows_of(0);
    const auto page3 = rows_of(3);
    EXPECT_NE(std::find(page0.begin(), page0.end(), records_row("BMK", 10)), page0.end()) << joined(page0);
    EXPECT_NE(std::find(page3.begin(), page3.end(), records_row("BMK", kWinValue)), page3.end()) << joined(page3);
    EXPECT_TRUE(rows_of(4).empty());
    // The last visit's modes: the title once the winner acknowledged, the records pages on Z,
    // the title again on START; no records page drawn after it.
    {
        std::lock_guard<std::mutex> lock(spy_mutex_);
        std::vector<ModeSet> last;
        for (const ModeSet& m : modes_) {
            if (m.visit == 2) last.push_back(m);
        }
        std::string seq;
        for (const ModeSet& m : last) seq += std::to_string(m.mode) + "@" + std::to_string(m.frame) + " ";
        ASSERT_GE(last.size(), 3u) << seq;
        EXPECT_EQ(last[0].mode, 0u) << seq;
        EXPECT_GE(last[0].frame, 450u) << seq;
        const auto records = std::find_if(last.begin(), last.end(), [](const ModeSet& m) { return m.mode == 3; });
        ASSERT_NE(records, last.end()) << seq;
        EXPECT_GE(records->frame, 530u) << seq;
        ASSERT_NE(records + 1, last.end()) << seq;
        EXPECT_EQ(records[1].mode, 0u) << seq;
        EXPECT_GE(records[1].frame, 720u) << seq;
        EXPECT_EQ(std::count_if(last.begin(), last.end(), [](const ModeSet& m) { return m.mode != 0; }), 1) << seq;
        EXPECT_LE(last_page_frame_.load(), records[1].frame) << seq;
    }
    EXPECT_EQ(rd32(rdram_, t::frontend::kFeMode), 0u);
}

}  // namespace
}  // namespace frontend_run
