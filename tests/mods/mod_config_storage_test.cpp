// Each mod's stored configuration: which stored files are taken, how each option type is
// read back, and what the save thread writes for a mod.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "dedara/mods/manager.h"
#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using dedara::config::ConfigValue;
using testkit::ManifestBuilder;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ModConfigStorageTest : public ::testing::Test {
protected:
    ModConfigStorageTest() { manager_.register_mod_game_id("brawlmark"); }

    // Opens the mod "cfg" with an Enum (Low, High; default Low), a Number (precision as
    // given, default 1), a String and a Bool option.
    void open_mod(int precision = 0) {
        ManifestBuilder m;
        m.set("id", "cfg")
            .option({{"id", "level"}, {"name", "Level"}, {"type", "Enum"}, {"options", {"Low", "High"}}})
            .option({{"id", "speed"},
                     {"name", "Speed"},
                     {"type", "Number"},
                     {"precision", precision},
                     {"default", 1}})
            .option({{"id", "title"}, {"name", "Title"}, {"type", "String"}, {"default", "none"}})
            .option({{"id", "on"}, {"name", "On"}, {"type", "Bool"}, {"default", false}});
        testkit::write_folder_package(data_.mods() / "cfg", {m.entry()});
        std::string detail;
        ASSERT_EQ(open_mod_at_path(manager_, data_.mods() / "cfg", detail, {}, true), ModOpenStatus::Good) << detail;
    }

    std::vector<ConfigValue> values() const {
        std::vector<ConfigValue> v;
        for (const char* id : {"level", "speed", "title", "on"}) v.push_back(manager_.get_mod_config_value(0, id));
        return v;
    }
    const std::vector<ConfigValue> defaults_{ConfigValue(0u), ConfigValue(1.0), ConfigValue(std::string("none")),
                                             ConfigValue(false)};

    testkit::ModDataFolder data_;
    fs::path file_ = data_.mod_config() / "cfg.json";
    ModManager manager_{std::chrono::milliseconds(50)};
};

TEST_F(ModConfigStorageTest, StoredFilesThatAreNotTakenLeaveTheDefaults) {
    const std::string good_storage = R"("storage":{"level":"High","speed":4,"title":"t","on":true})";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"another mod's file", R"({"mod_id":"other",)" + good_storage + "}"},
        {"the id in other letter case", R"({"mod_id":"CFG",)" + good_storage + "}"},
        {"the id not a string", R"({"mod_id":5,)" + good_storage + "}"},
        {"storage an array", R"({"mod_id":"cfg","storage":[1,2]})"},
        {"no storage", R"({"mod_id":"cfg"})"},
        {"not an object", "[]"},
        {"not json", "{\"mod_id\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(file_, c.text);
        open_mod();
        EXPECT_EQ(values(), defaults_);
        EXPECT_EQ(read_text(file_), c.text);  // nothing written
        manager_.close_all_mods();
    }

    fs::remove(file_);
    open_mod();
    EXPECT_EQ(values(), defaults_);
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ModConfigStorageTest, StoredValuesAreReadByType) {
    write_text(file_, R"({"mod_id":"cfg","mod_version":"9.9.9","dedara_version":"x",
                          "storage":{"level":"hIgH","speed":2.5,"title":"hello","on":true,"unknown":1}})");
    open_mod();
    EXPECT_EQ(values(), (std::vector<ConfigValue>{1u, 2.5, std::string("hello"), true}));
    manager_.close_all_mods();

    // Values of the wrong kind give each option its default, without a word.
    write_text(file_, R"({"mod_id":"cfg","storage":{"level":1,"speed":"2","title":false,"on":"yes"}})");
    testing::internal::CaptureStderr();
    open_mod();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(values(), defaults_);
    manager_.close_all_mods();

    // A corrupt file with a good backup: the backup's values.
    write_text(file_, R"({"mod_id":"cfg","storage":{)");
    write_text(data_.mod_config() / "cfg.json.bak", R"({"mod_id":"cfg","storage":{"title":"from backup"}})");
    open_mod();
    EXPECT_EQ(manager_.get_mod_config_value(0, "title"), ConfigValue(std::string("from backup")));
}

TEST_F(ModConfigStorageTest, ASaveRequestWritesTheModsFile) {
    struct Case {
        int precision;
        const char* speed_text;
    } cases[] = {{0, "\"speed\": 3"}, {2, "\"speed\": 3.7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precision);
        fs::remove(file_);
        open_mod(c.precision);
        {
            std::lock_guard lock(manager_.config_mutex);
            manager_.opened_mods[0].config.set_option_value("speed", 3.7);
            manager_.opened_mods[0].config.set_option_value("level", 1u);
        }
        manager_.request_mod_config_save("cfg");
        manager_.request_mod_config_save("not_opened");
        for (int i = 0; i < 400 && !fs::exists(file_); ++i) std::this_thread::sleep_for(5ms);
        const std::string text = read_text(file_);
        EXPECT_NE(text.find(c.speed_text), std::string::npos) << text;
        json doc;
        ASSERT_TRUE(dedara::config::parse_json_text(text, doc));
        EXPECT_EQ(doc["mod_id"], "cfg");
        EXPECT_EQ(doc["mod_version"], "1.0.0");
        EXPECT_EQ(doc["storage"]["level"], "High");
        // Keys in ascending order, four spaces of indentation.
        EXPECT_EQ(text.rfind("{\n    \"dedara_version\"", 0), 0u) << text;
        EXPECT_FALSE(fs::exists(data_.mod_config() / "not_opened.json"));
        manager_.close_all_mods();
    }
}

TEST_F(ModConfigStorageTest, DamagedStoredFilesGiveValuesOfTheRightKind) {
    const std::string good =
        R"({"mod_id":"cfg","storage":{"level":"High","speed":4,"title":"t","on":true}})";
    std::mt19937 rng(1217);
    for (int round = 0; round < 200; ++round) {
        std::string text = good;
        for (int e = 0, edits = 1 + static_cast<int>(rng() % 4); e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0: text[at] = static_cast<char>(rng() % 256); break;
                case 1: text.erase(at, 1 + rng() % 6); break;
                default: text.insert(at, 1, "[]{}\",:5"[rng() % 8]); break;
            }
        }
        write_text(file_, text);
        open_mod();
        const std::vector<ConfigValue> v = values();
        ASSERT_EQ(v.size(), defaults_.size());
        for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].index(), defaults_[i].index()) << text;
        EXPECT_EQ(read_text(file_), text);  // never rewritten by reading
        manager_.close_all_mods();
    }
}

// A whole-number option keeps any number a mod gives it: the value truncated toward zero
// is written as an integer, however large, and read back as it was written.
TEST_F(ModConfigStorageTest, WholeNumbersBeyond32BitsSurviveASaveAndReload) {
    struct Case {
        double value;
        const char* written;
        double read;
    } cases[] = {
        {5e9, "\"speed\": 5000000000", 5e9},
        {-5e9, "\"speed\": -5000000000", -5e9},
        {4294967296.75, "\"speed\": 4294967296", 4294967296.0},
        {-2.5, "\"speed\": -2", -2.0},
        {1e20, "\"speed\": 1e+20", 1e20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fs::remove(file_);
        open_mod(0);
        {
            std::lock_guard lock(manager_.config_mutex);
            auto& config = manager_.opened_mods[0].config;
            config.set_option_value("speed", c.value);
            ASSERT_TRUE(config.save_config());
        }
        EXPECT_NE(read_text(file_).find(c.written), std::string::npos) << read_text(file_);
        manager_.close_all_mods();
        open_mod(0);
        EXPECT_EQ(manager_.get_mod_config_value(0, "speed"), ConfigValue(c.read));
        manager_.close_all_mods();
    }
    // Stored by hand as a fraction or beyond 32 bits: taken as the number it is.
    write_text(file_, R"({"mod_id":"cfg","storage":{"speed":6e9}})");
    open_mod(0);
    EXPECT_EQ(manager_.get_mod_config_value(0, "speed"), ConfigValue(6e9));
}

}  // namespace
