// The mod list file: reading each member, applying it to the opened mods, writing it, and
// the save thread that gathers requests into one write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "dedara/mods/manager.h"
#include "testkit/mod_package.h"
#include "testkit/planted_links.h"

namespace {

using namespace dedara::mods;
using testkit::ManifestBuilder;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kGather = 50ms;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Waits (bounded) until the file exists.
bool wait_for_file(const fs::path& path) {
    for (int i = 0; i < 400 && !fs::exists(path); ++i) std::this_thread::sleep_for(5ms);
    return fs::exists(path);
}

class ModListTest : public ::testing::Test {
protected:
    ModListTest() {
        manager_.register_mod_game_id("brawlmark");
        manager_.set_mods_json_path(list_);
    }

    // Opens folder packages in this order.
    void open(const std::vector<ManifestBuilder>& manifests) {
        for (const ManifestBuilder& m : manifests) {
            const std::string id = m.json()["id"].get<std::string>();
            testkit::write_folder_package(data_.mods() / id, {m.entry()});
            std::string detail;
            ASSERT_EQ(open_mod_at_path(manager_, data_.mods() / id, detail, {}, true), ModOpenStatus::Good) << detail;
        }
    }
    static ManifestBuilder mod(const std::string& id, bool by_default = true) {
        return ManifestBuilder().set("id", id).set("enabled_by_default", by_default);
    }

    testkit::ModDataFolder data_;
    fs::path list_ = data_.path() / "mods.json";
    ModManager manager_{kGather};
};

TEST_F(ModListTest, ReadingEachMember) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        bool result;
        std::string mode;
        std::set<std::string> enabled;
        std::vector<std::string> order;
    } cases[] = {
        {"absent", nullptr, false, "old", {}, {"kept"}},
        {"not json", "{", false, "old", {}, {"kept"}},
        {"an array", "[1, 2]", true, "old", {}, {"kept"}},
        {"all members", R"({"enabled_mods":["b"],"latest_game_mode":"mm","mod_order":["a","b"]})", true, "mm",
         {"b"}, {"a", "b"}},
        {"a number among the enabled", R"({"enabled_mods":["a", 5]})", true, "old", {}, {"kept"}},
        {"a number in the order", R"({"mod_order":["a", 5]})", true, "old", {}, {}},
        {"order not an array", R"({"mod_order":"a", "enabled_mods":"a"})", true, "old", {}, {"kept"}},
        {"game mode a number", R"({"latest_game_mode":5})", true, "", {}, {"kept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(list_);
        if (c.file) write_text(list_, c.file);
        std::string mode = "old";
        std::set<std::string> enabled;
        std::vector<std::string> order{"kept"};
        EXPECT_EQ(read_mods_json(list_, mode, enabled, order), c.result);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(ModListTest, ACorruptFileFallsBackToItsBackup) {
    write_text(list_, R"({"enabled_mods":["a"])");
    write_text(data_.path() / "mods.json.bak", R"({"enabled_mods":["b"],"mod_order":["b","a"]})");
    open({mod("a", false), mod("b", false)});
    manager_.apply_stored_mod_config();
    EXPECT_EQ(manager_.enabled_mod_ids_copy(), std::set<std::string>{"b"});
    EXPECT_EQ(manager_.mod_order_ids(), (std::vector<std::string>{"b", "a"}));
}

// A FIFO by the list's name would hold the start until something writes to it: it is
// refused with a line, and its backup is read instead.
TEST_F(ModListTest, AListThatIsNoRegularFileIsRefusedAndItsBackupRead) {
    ASSERT_EQ(::mkfifo(list_.c_str(), 0600), 0);
    write_text(data_.path() / "mods.json.bak", R"({"enabled_mods":["b"]})");
    std::string mode;
    std::set<std::string> enabled;
    std::vector<std::string> order;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(read_mods_json(list_, mode, enabled, order));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error reading the mod list " + list_.string() + ": it is a FIFO\n");
    EXPECT_EQ(enabled, std::set<std::string>{"b"});
    EXPECT_TRUE(fs::is_fifo(list_));
}

TEST_F(ModListTest, NewModsComeFirstThenTheStoredOrder) {
    write_text(list_, R"({"enabled_mods":["b","gone"],"mod_order":["gone","a","b"],"latest_game_mode":"arcade"})");
    // c is opened first and is not in the file; d is not listed and off by default.
    open({mod("c"), mod("b"), mod("a"), mod("d", false)});
    manager_.apply_stored_mod_config();

    EXPECT_EQ(manager_.mod_order_ids(), (std::vector<std::string>{"c", "d", "a", "b"}));
    // The position of each mod index (c=0, b=1, a=2, d=3) in the order.
    const std::size_t positions[] = {0, 3, 2, 1};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(manager_.get_mod_order_index(i), positions[i]) << i;
    // a is listed and not enabled, although it is enabled by default.
    EXPECT_EQ(manager_.enabled_mod_ids_copy(), (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(manager_.latest_game_mode(), "arcade");

    // Applying asks for no write; a save request writes only opened mods, in this layout.
    std::this_thread::sleep_for(kGather * 3);
    EXPECT_FALSE(fs::exists(data_.path() / "mods.json.bak"));
    manager_.set_mod_enabled("d", true, true);
    ASSERT_TRUE(wait_for_file(data_.path() / "mods.json.bak"));
    manager_.shutdown();
    EXPECT_EQ(read_text(list_),
              "{\n"
              "    \"enabled_mods\": [\n"
              "        \"b\",\n"
              "        \"c\",\n"
              "        \"d\"\n"
              "    ],\n"
              "    \"latest_game_mode\": \"arcade\",\n"
              "    \"mod_order\": [\n"
              "        \"c\",\n"
              "        \"d\",\n"
              "        \"a\",\n"
              "        \"b\"\n"
              "    ]\n"
              "}");
    EXPECT_EQ(testkit::temporary_files(data_.path() / "mods.json"), std::vector<std::string>{});
}

TEST_F(ModListTest, WithoutAFileModsEnabledByDefaultAreOnInOpeningOrder) {
    open({mod("x", false), mod("y"), mod("z")});
    manager_.apply_stored_mod_config();
    EXPECT_EQ(manager_.mod_order_ids(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(manager_.enabled_mod_ids_copy(), (std::set<std::string>{"y", "z"}));
    EXPECT_EQ(manager_.latest_game_mode(), "");
}

TEST_F(ModListTest, RequestsCloseTogetherGiveOneWrite) {
    const auto start = std::chrono::steady_clock::now();
    manager_.set_latest_game_mode("first");
    std::this_thread::sleep_for(kGather / 3);
    manager_.set_latest_game_mode("second");
    const bool written_early = fs::exists(list_);
    // A machine too busy to send the second request within the interval proves nothing.
    if (std::chrono::steady_clock::now() - start >= kGather) GTEST_SKIP() << "the requests were not close together";
    // Nothing is written while requests keep coming.
    EXPECT_FALSE(written_early);
    ASSERT_TRUE(wait_for_file(list_));
    std::this_thread::sleep_for(kGather * 4);
    EXPECT_FALSE(fs::exists(data_.path() / "mods.json.bak"));  // a second write would leave one
    json doc;
    ASSERT_TRUE(dedara::config::parse_json_text(read_text(list_), doc));
    EXPECT_EQ(doc["latest_game_mode"], "second");

    // A request without a name that opens no mod sends nothing.
    manager_.set_mod_enabled("nobody", true, true);
    std::this_thread::sleep_for(kGather * 4);
    EXPECT_FALSE(fs::exists(data_.path() / "mods.json.bak"));
}

TEST_F(ModListTest, ShutdownWritesWhatIsPending) {
    auto manager = std::make_unique<ModManager>(std::chrono::milliseconds(60'000));
    manager->set_mods_json_path(list_);
    manager->set_latest_game_mode("last");
    manager->shutdown();
    EXPECT_TRUE(fs::exists(list_));
    manager->shutdown();  // a second call does nothing
    manager.reset();
    json doc;
    ASSERT_TRUE(dedara::config::parse_json_text(read_text(list_), doc));
    EXPECT_EQ(doc["latest_game_mode"], "last");
}

TEST_F(ModListTest, AFailedWriteKeepsThePreviousFile) {
    write_text(list_, "previous");
    fs::create_directories(data_.path() / "mods.json.bak");  // the previous file cannot be kept
    EXPECT_FALSE(write_mods_json(list_, "m", {}, {}));
    EXPECT_EQ(read_text(list_), "previous");
}

TEST_F(ModListTest, DamagedFilesNeverCrashApplying) {
    open({mod("a"), mod("b")});
    const std::string good = R"({"enabled_mods":["a","b"],"latest_game_mode":"arcade","mod_order":["b","a"]})";
    std::mt19937 rng(20261217);
    for (int round = 0; round < 300; ++round) {
        std::string text = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
                case 0: text[at] = static_cast<char>(rng() % 256); break;
                case 1: text.erase(at, 1 + rng() % 8); break;
                default: text.insert(at, 1, "[]{}\",:5"[rng() % 8]); break;
            }
            if (text.empty()) text = "{";
        }
        write_text(list_, text);
        {
            std::lock_guard lock(manager_.opened_mods_mutex);
            manager_.enabled_mod_ids.clear();
            manager_.auto_enabled_mod_ids.clear();
        }
        manager_.apply_stored_mod_config();
        // Every opened mod keeps exactly one place in the order.
        std::vector<std::string> order = manager_.mod_order_ids();
        std::sort(order.begin(), order.end());
        ASSERT_EQ(order, (std::vector<std::string>{"a", "b"})) << text;
    }
}

}  // namespace
