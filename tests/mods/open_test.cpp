// Opening a mod: every status with its detail from packages made here, what an opened
// mod keeps, and the status texts.
#include "dedara/mods/open.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "dedara/mods/file_handle.h"
#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using nlohmann::json;
using testkit::ManifestBuilder;
using testkit::PackageFiles;
namespace fs = std::filesystem;

enum class Form { Folder, ZipFile, Memory };
const Form every_form[] = {Form::Folder, Form::ZipFile, Form::Memory};
const char* form_name(Form f) { return f == Form::Folder ? "folder" : f == Form::ZipFile ? "zip file" : "zip image"; }

struct Opened {
    ModOpenStatus status;
    std::string detail;
};

class ModOpenTest : public ::testing::Test {
protected:
    ModOpenTest() { reset_tables(); }

    void reset_tables() {
        tables_ = std::make_unique<ModTables>();
        testkit::add_standard_mod_types(*tables_);
        tables_->mod_game_ids["brawlmark"] = 0;
    }

    Opened open_path(const fs::path& path, bool requires_manifest = true,
                     const std::vector<std::size_t>& supported = {}) {
        Opened o{ModOpenStatus::Good, "stale"};
        o.status = open_mod_at_path(*tables_, path, o.detail, supported, requires_manifest);
        return o;
    }

    // Writes the package in the given form (named `name`, ".dmod" added for a zip file)
    // and opens it.
    Opened open(Form form, const PackageFiles& files, const std::string& name = "Pack",
                bool requires_manifest = true, const std::vector<std::size_t>& supported = {}) {
        switch (form) {
            case Form::Folder:
                testkit::write_folder_package(data_.mods() / name, files);
                return open_path(data_.mods() / name, requires_manifest, supported);
            case Form::ZipFile:
                testkit::write_zip_package(data_.mods() / (name + ".dmod"), files);
                return open_path(data_.mods() / (name + ".dmod"), requires_manifest, supported);
            case Form::Memory:
                break;
        }
        images_.push_back(testkit::zip_image(files));
        return open_image(images_.back(), requires_manifest, supported);
    }

    Opened open_image(std::span<const uint8_t> image, bool requires_manifest = true,
                      const std::vector<std::size_t>& supported = {}) {
        Opened o{ModOpenStatus::Good, "stale"};
        o.status = open_mod_in_memory(*tables_, image, o.detail, supported, requires_manifest);
        return o;
    }

    testkit::ModDataFolder data_;
    std::deque<std::vector<uint8_t>> images_;  // outlive the mods opened over them
    std::unique_ptr<ModTables> tables_;
};

TEST_F(ModOpenTest, StatusesOfThePackageItself) {
    testkit::write_bytes(data_.mods() / "Text.dmod", {'P', 'K', 3, 4, 'x'});
    auto image = testkit::zip_image({ManifestBuilder().entry()});
    testkit::write_bytes(data_.mods() / "Cut.dmod", {image.begin(), image.end() - 30});
    ASSERT_EQ(::mkfifo((data_.mods() / "Pipe").c_str(), 0600), 0);
    testkit::write_folder_package(data_.mods() / "Bare", {{"thumb.png", "png"}});
    testkit::write_folder_package(data_.mods() / "DirManifest", {{"mod.json/", ""}});
    testkit::write_zip_package(data_.mods() / "DirManifest.dmod", {{"mod.json/", ""}});
    testkit::write_zip_package(data_.mods() / "Upper.dmod", {{"Mod.json", ManifestBuilder().text()}});
    testkit::write_zip_package(data_.mods() / "Nested.dmod", {{"Nested/mod.json", ManifestBuilder().text()}});
    testkit::write_zip_package(data_.mods() / "Good.dmod", {ManifestBuilder().entry()});
    // A manifest entry that claims 4 GiB.
    auto huge = testkit::zip_image({ManifestBuilder().entry()}, testkit::ZipMethod::Store);
    const auto records = testkit::find_zip_entry(huge, "mod.json");
    testkit::put_le32(huge, records.local_header + 22, 0xFFFFFFFEu);
    testkit::put_le32(huge, records.central_header + 24, 0xFFFFFFFEu);
    testkit::write_bytes(data_.mods() / "Huge.dmod", huge);

    // No file descriptor left: the package exists but cannot be opened.
    auto without_descriptors = [this](const fs::path& path) {
        {
            // UBSan checks a handle's dynamic type the first time with a pipe, which needs
            // two descriptors: one handle built here records the type beforehand.
            ModOpenStatus warm_status = ModOpenStatus::Good;
            const ZipModFileHandle warm(path, warm_status);
        }
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit none = saved;
        none.rlim_cur = 3;
        ::setrlimit(RLIMIT_NOFILE, &none);
        Opened o = open_path(path);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        return o;
    };

    const struct {
        const char* what;
        std::function<Opened()> open;
        ModOpenStatus status;
        std::string detail = "";
    } cases[] = {
        {"absent", [&] { return open_path(data_.mods() / "Absent.dmod"); }, ModOpenStatus::DoesNotExist},
        {"under a file", [&] { return open_path(data_.mods() / "Good.dmod" / "x"); }, ModOpenStatus::DoesNotExist},
        {"a pipe", [&] { return open_path(data_.mods() / "Pipe"); }, ModOpenStatus::NotFileOrFolder},
        {"unopenable", [&] { return without_descriptors(data_.mods() / "Good.dmod"); }, ModOpenStatus::FileError},
        {"not a zip", [&] { return open_path(data_.mods() / "Text.dmod"); }, ModOpenStatus::InvalidZip},
        {"a truncated zip", [&] { return open_path(data_.mods() / "Cut.dmod"); }, ModOpenStatus::InvalidZip},
        {"a zip image of text", [&] { return open_image(images_.emplace_back(40, uint8_t{'z'})); },
         ModOpenStatus::InvalidZip},
        {"a folder without mod.json", [&] { return open_path(data_.mods() / "Bare"); }, ModOpenStatus::NoManifest},
        // A folder always needs its manifest, whatever the caller says.
        {"a folder without mod.json, none required", [&] { return open_path(data_.mods() / "Bare", false); },
         ModOpenStatus::Good},
        {"mod.json a folder", [&] { return open_path(data_.mods() / "DirManifest"); }, ModOpenStatus::NoManifest},
        {"mod.json a zip folder", [&] { return open_path(data_.mods() / "DirManifest.dmod"); },
         ModOpenStatus::NoManifest},
        {"Mod.json", [&] { return open_path(data_.mods() / "Upper.dmod"); }, ModOpenStatus::NoManifest},
        {"mod.json in a sub-folder", [&] { return open_path(data_.mods() / "Nested.dmod"); },
         ModOpenStatus::NoManifest},
        {"mod.json claiming 4 GiB", [&] { return open_path(data_.mods() / "Huge.dmod"); }, ModOpenStatus::FileError,
         "mod.json is larger than 16 MiB"},
        {"mod.json claiming 4 GiB, in memory", [&] { return open_image(huge); }, ModOpenStatus::FileError,
         "mod.json is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        reset_tables();
        testkit::AllocationWatch::reset();
        const Opened o = c.open();
        EXPECT_LT(testkit::AllocationWatch::largest(), std::size_t{2} << 20) << c.what;
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.detail, c.detail) << c.what;
        if (o.status != ModOpenStatus::Good) {
            EXPECT_TRUE(tables_->opened_mods.empty()) << c.what;
        }
    }
}

TEST_F(ModOpenTest, StatusesOfTheManifestInEveryForm) {
    using Edit = std::function<void(ManifestBuilder&)>;
    const json number = {{"id", "n"}, {"name", "N"}, {"type", "Number"}};
    const struct {
        const char* what;
        std::string text;  // the manifest's text when not built
        Edit edit;
        ModOpenStatus status;
        std::string detail;
    } cases[] = {
        {"empty", "", nullptr, ModOpenStatus::FailedToParseManifest, ""},
        {"cut short", R"({"id": "x")", nullptr, ModOpenStatus::FailedToParseManifest, ""},
        {"a list", "[1, 2]", nullptr, ModOpenStatus::InvalidManifestSchema, ""},
        {"id a number", "", [](auto& m) { m.set("id", 5); }, ModOpenStatus::IncorrectManifestFieldType, "id"},
        {"id a path", "", [](auto& m) { m.set("id", "../../x"); }, ModOpenStatus::IncorrectManifestFieldType, "id"},
        {"option without name", "", [](auto& m) { m.option({{"id", "x"}, {"type", "Bool"}}); },
         ModOpenStatus::MissingConfigSchemaField, "name"},
        {"option of type bool", "", [](auto& m) { m.option({{"id", "x"}, {"name", "X"}, {"type", "bool"}}); },
         ModOpenStatus::IncorrectConfigSchemaType, "type"},
        {"enum default no choice", "",
         [](auto& m) {
             m.option({{"id", "x"}, {"name", "X"}, {"type", "Enum"}, {"options", {"A"}}, {"default", "B"}});
         },
         ModOpenStatus::InvalidConfigSchemaDefault, "default"},
        {"version of two numbers", "", [](auto& m) { m.set("version", "1.0"); },
         ModOpenStatus::InvalidVersionString, "1.0"},
        {"minimum version a word", "", [](auto& m) { m.set("minimum_dedara_version", "x"); },
         ModOpenStatus::InvalidMinimumDedaraVersionString, "x"},
        {"dependency with a hyphen", "", [](auto& m) { m.set("dependencies", {"bad-mod"}); },
         ModOpenStatus::InvalidDependencyString, "bad-mod"},
        {"no display name", "", [](auto& m) { m.remove("display_name"); }, ModOpenStatus::MissingManifestField,
         "display_name"},
        {"another game", "", [](auto& m) { m.set("game_id", "other_game"); }, ModOpenStatus::WrongGame,
         "other_game"},
        {"disabled by a number", "",
         [&](auto& m) {
             m.option(number).option(
                 {{"id", "x"}, {"name", "X"}, {"type", "Bool"}, {"disabled_from", {{"id", "n"}, {"matches", {1}}}}});
         },
         ModOpenStatus::InvalidDisableOptionDependency, "disabled_from"},
        {"hidden by nobody", "",
         [](auto& m) {
             m.option({{"id", "x"}, {"name", "X"}, {"type", "Bool"}, {"hidden_from", {{"id", "y"}, {"matches", true}}}});
         },
         ModOpenStatus::InvalidHiddenOptionDependency, "hidden_from"},
        {"enum choices A and a", "",
         [](auto& m) { m.option({{"id", "x"}, {"name", "X"}, {"type", "Enum"}, {"options", {"A", "a"}}}); },
         ModOpenStatus::DuplicateEnumStrings, "options"},
    };
    for (Form form : every_form) {
        for (const auto& c : cases) {
            reset_tables();
            std::string text = c.text;
            if (c.edit) {
                ManifestBuilder m;
                c.edit(m);
                text = m.text();
            }
            const Opened o = open(form, {{"mod.json", text}});
            EXPECT_EQ(o.status, c.status) << c.what << " (" << form_name(form) << ")";
            EXPECT_EQ(o.detail, c.detail) << c.what << " (" << form_name(form) << ")";
            EXPECT_TRUE(tables_->opened_mods.empty());
        }
    }
}

// Manifests a user can leave in a package that must not hold the start or cost its memory:
// each is refused with a status and a detail that say what is wrong, and the next package
// opens as usual.
TEST_F(ModOpenTest, HostileManifestsAreRefusedWithTheirReason) {
    const fs::path outside = data_.path() / "outside.json";
    std::ofstream(outside) << ManifestBuilder().text();
    testkit::write_folder_package(data_.mods() / "Fifo", {{"thumb.png", "png"}});
    ASSERT_EQ(::mkfifo((data_.mods() / "Fifo" / "mod.json").c_str(), 0600), 0);
    testkit::write_folder_package(data_.mods() / "LinkOut", {{"thumb.png", "png"}});
    fs::create_symlink(outside, data_.mods() / "LinkOut" / "mod.json");
    testkit::write_folder_package(data_.mods() / "DotDot", {{"thumb.png", "png"}});
    fs::create_symlink("../../outside.json", data_.mods() / "DotDot" / "mod.json");
    testkit::write_folder_package(data_.mods() / "Device", {{"thumb.png", "png"}});
    fs::create_symlink("/dev/zero", data_.mods() / "Device" / "mod.json");
    testkit::write_folder_package(data_.mods() / "Socket", {{"thumb.png", "png"}});
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (data_.mods() / "Socket" / "mod.json").c_str());
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A link inside the package, and a package that is itself a link to a folder elsewhere.
    testkit::write_folder_package(data_.mods() / "LinkIn", {{"real/manifest.json", ManifestBuilder().text()}});
    fs::create_symlink("real/manifest.json", data_.mods() / "LinkIn" / "mod.json");
    testkit::write_folder_package(data_.path() / "elsewhere" / "Linked", {ManifestBuilder().set("id", "linked").entry()});
    fs::create_directory_symlink(data_.path() / "elsewhere" / "Linked", data_.mods() / "Linked");

    {
        const std::string deep = std::string(8u << 20, '[');
        const std::string huge = "{\"pad\": \"" + std::string(17u << 20, ' ') + "\"}";
        testkit::write_folder_package(data_.mods() / "DeepFolder", {{"mod.json", deep}});
        testkit::write_zip_package(data_.mods() / "DeepZip.dmod", {{"mod.json", deep}});
        testkit::write_folder_package(data_.mods() / "HugeFolder", {{"mod.json", huge}});
        testkit::write_zip_package(data_.mods() / "HugeZip.dmod", {{"mod.json", huge}});
    }
    const struct {
        const char* what;
        std::function<Opened()> open;
        ModOpenStatus status;
        std::string detail;
    } cases[] = {
        {"mod.json a FIFO", [&] { return open_path(data_.mods() / "Fifo"); }, ModOpenStatus::FileError,
         "mod.json is a FIFO"},
        {"mod.json a link out", [&] { return open_path(data_.mods() / "LinkOut"); }, ModOpenStatus::FileError,
         "mod.json links outside the package"},
        {"mod.json a relative link out", [&] { return open_path(data_.mods() / "DotDot"); }, ModOpenStatus::FileError,
         "mod.json links outside the package"},
        {"mod.json a device", [&] { return open_path(data_.mods() / "Device"); }, ModOpenStatus::FileError,
         "mod.json links outside the package"},
        {"mod.json a socket", [&] { return open_path(data_.mods() / "Socket"); }, ModOpenStatus::FileError,
         "mod.json is a socket"},
        {"mod.json a link inside", [&] { return open_path(data_.mods() / "LinkIn"); }, ModOpenStatus::Good, ""},
        {"the package a link", [&] { return open_path(data_.mods() / "Linked"); }, ModOpenStatus::Good, ""},
        {"8 MB of [ in a folder", [&] { return open_path(data_.mods() / "DeepFolder"); },
         ModOpenStatus::FailedToParseManifest, "is nested more than 64 levels deep"},
        {"8 MB of [ in a zip", [&] { return open_path(data_.mods() / "DeepZip.dmod"); },
         ModOpenStatus::FailedToParseManifest, "is nested more than 64 levels deep"},
        {"17 MB in a folder", [&] { return open_path(data_.mods() / "HugeFolder"); },
         ModOpenStatus::FileError, "mod.json is larger than 16 MiB"},
        {"17 MB in a zip", [&] { return open_path(data_.mods() / "HugeZip.dmod"); },
         ModOpenStatus::FileError, "mod.json is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        reset_tables();
        testkit::AllocationWatch::reset();
        const Opened o = c.open();
        // Nothing near the parser's cost of a deep document: at most the file's own bytes.
        EXPECT_LE(testkit::AllocationWatch::largest(), std::size_t{9} << 20) << c.what;
        EXPECT_EQ(o.status, c.status) << c.what;
        EXPECT_EQ(o.detail, c.detail) << c.what;
        EXPECT_EQ(tables_->opened_mods.size(), o.status == ModOpenStatus::Good ? 1u : 0u) << c.what;
    }
    ::close(socket);
}

TEST_F(ModOpenTest, DuplicateIdsAreRefusedEvenWhenTheFirstWasNot) {
    // Opened, then a second package with its id.
    EXPECT_EQ(open(Form::ZipFile, {ManifestBuilder().entry()}, "First").status, ModOpenStatus::Good);
    Opened o = open(Form::Folder, {ManifestBuilder().set("display_name", "Again").entry()}, "Second");
    EXPECT_EQ(o.status, ModOpenStatus::DuplicateMod);
    EXPECT_EQ(o.detail, "test_mod");
    EXPECT_EQ(tables_->opened_mods.size(), 1u);

    // For another game, so never opened: its id still counts.
    reset_tables();
    o = open(Form::ZipFile, {ManifestBuilder().set("game_id", "other").entry()}, "Third");
    EXPECT_EQ(o.status, ModOpenStatus::WrongGame);
    EXPECT_EQ(o.detail, "other");
    o = open(Form::Memory, {ManifestBuilder().entry()});
    EXPECT_EQ(o.status, ModOpenStatus::DuplicateMod);
    EXPECT_EQ(o.detail, "test_mod");
    EXPECT_TRUE(tables_->opened_mods.empty());
    EXPECT_TRUE(tables_->seen_mod_ids.contains("test_mod"));
}

TEST_F(ModOpenTest, AnOpenedModKeepsItsPackageContentAndPlace) {
    ASSERT_EQ(open(Form::ZipFile, {ManifestBuilder().set("id", "first").entry()}, "First").status,
              ModOpenStatus::Good);
    const Opened o = open(Form::ZipFile,
                          {{"thumb.png", "PNG bytes"},
                           {"patch.bps", "BPS1"},
                           {"thumb.dds", "DDS bytes"},
                           {"mod_syms.bin", "syms"},
                           ManifestBuilder().set("id", "second").entry()},
                          "X.offline");
    ASSERT_EQ(o.status, ModOpenStatus::Good) << o.detail;
    EXPECT_EQ(o.detail, "");

    ASSERT_EQ(tables_->opened_mods.size(), 2u);
    const ModEntry& entry = tables_->opened_mods[1];
    EXPECT_EQ(entry.manifest.mod_id, "second");
    EXPECT_EQ(entry.manifest.mod_root_path, data_.mods() / "X.offline.dmod");
    ASSERT_NE(entry.manifest.file_handle, nullptr);
    EXPECT_TRUE(entry.manifest.file_handle->file_exists("patch.bps"));  // the reader stays with the mod
    EXPECT_EQ(entry.content_types, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(entry.runtime_toggleable);
    EXPECT_EQ(std::string(entry.thumbnail.begin(), entry.thumbnail.end()), "DDS bytes");
    EXPECT_EQ(entry.game_indices, std::vector<std::size_t>{0});
    EXPECT_TRUE(entry.section_load_addresses.empty());

    EXPECT_EQ(tables_->opened_index_by_id.at("second"), 1u);
    EXPECT_EQ(tables_->opened_index_by_file_name.at("X.offline.dmod"), 1u);
    EXPECT_EQ(tables_->opened_index_by_file_name.at("First.dmod"), 0u);
    EXPECT_EQ(tables_->mod_order, (std::vector<std::size_t>{0, 1}));

    EXPECT_EQ(entry.config.get_id(), "second");
    EXPECT_EQ(entry.config.get_file_name(), "second.json");
    EXPECT_TRUE(entry.config.is_mod());
    EXPECT_EQ(entry.config.get_json_config()["mod_version"], "1.0.0");

    // Another folder's package of a file name already taken: the name keeps its first mod.
    const fs::path again = data_.mods() / "elsewhere" / "First.dmod";
    fs::create_directories(again.parent_path());
    testkit::write_zip_package(again, {ManifestBuilder().set("id", "third").entry()});
    ASSERT_EQ(open_path(again).status, ModOpenStatus::Good);
    EXPECT_EQ(tables_->opened_index_by_id.at("third"), 2u);
    EXPECT_EQ(tables_->opened_index_by_file_name.at("First.dmod"), 0u);
    EXPECT_EQ(tables_->mod_order, (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(ModOpenTest, ContentAndThumbnailVariants) {
    const struct {
        const char* what;
        PackageFiles extra;
        std::vector<std::size_t> supported;
        std::vector<std::size_t> content;
        std::string thumbnail;
    } cases[] = {
        {"nothing", {}, {}, {}, ""},
        {"a PNG only", {{"thumb.png", "PNG"}, {"patch.bps", "p"}}, {}, {1}, "PNG"},
        {"only what the container supports", {{"mod_syms.bin", "s"}, {"patch.bps", "p"}}, {1}, {1}, ""},
        {"supported list in its own order", {{"mod_syms.bin", "s"}, {"patch.bps", "p"}}, {1, 0}, {1, 0}, ""},
        {"content in a sub-folder does not count", {{"code/mod_syms.bin", "s"}}, {}, {}, ""},
        // Only a direct caller can name an id past the registered types: it finds nothing.
        {"ids past the registered types", {{"mod_syms.bin", "s"}, {"patch.bps", "p"}}, {2, 1}, {1}, ""},
    };
    for (Form form : every_form) {
        for (const auto& c : cases) {
            reset_tables();
            PackageFiles files = c.extra;
            files.push_back(ManifestBuilder().entry());
            const std::string name = std::string("Pack") + std::to_string(images_.size()) + c.what[0];
            ASSERT_EQ(open(form, files, name, true, c.supported).status, ModOpenStatus::Good) << c.what;
            const ModEntry& entry = tables_->opened_mods.at(0);
            EXPECT_EQ(entry.content_types, c.content) << c.what << " (" << form_name(form) << ")";
            EXPECT_EQ(std::string(entry.thumbnail.begin(), entry.thumbnail.end()), c.thumbnail) << c.what;
            EXPECT_EQ(entry.runtime_toggleable, c.content.empty()) << c.what;
        }
    }
}

TEST_F(ModOpenTest, APackageWithoutManifestWhereNoneIsRequired) {
    tables_->mod_game_ids["second_game"] = 1;
    ASSERT_EQ(open(Form::ZipFile, {{"patch.bps", "p"}}, "Extra", false).status, ModOpenStatus::Good);
    const ModManifest& m = tables_->opened_mods.at(0).manifest;
    EXPECT_EQ(m.mod_id, "Extra");
    EXPECT_EQ(m.display_name, "Extra");
    EXPECT_EQ(m.authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(m.version, dedara::Version{});
    EXPECT_EQ(m.minimum_dedara_version, dedara::Version{});
    EXPECT_TRUE(m.enabled_by_default);
    EXPECT_FALSE(m.custom_gamemode);
    std::vector<std::string> games = m.mod_game_ids;
    std::sort(games.begin(), games.end());
    EXPECT_EQ(games, (std::vector<std::string>{"brawlmark", "second_game"}));
    EXPECT_EQ(tables_->opened_mods[0].game_indices.size(), 2u);

    // From memory there is no file name to take the id from.
    const Opened o = open(Form::Memory, {{"patch.bps", "p"}}, "", false);
    EXPECT_EQ(o.status, ModOpenStatus::IncorrectManifestFieldType);
    EXPECT_EQ(o.detail, "id");
}

TEST_F(ModOpenTest, StoredValuesOfTheModAreLoadedWhenItOpens) {
    const auto manifest = [](const char* id) {
        return ManifestBuilder()
            .set("id", id)
            .option({{"id", "speed"}, {"name", "Speed"}, {"type", "Number"}, {"default", 1}})
            .option({{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Low", "High"}}})
            .entry();
    };
    auto store = [this](const char* id, const json& doc) {
        std::ofstream(data_.mod_config() / (std::string(id) + ".json")) << doc.dump();
    };
    store("mine", {{"mod_id", "mine"}, {"mod_version", "0.0.1"}, {"storage", {{"speed", 3}, {"mode", "high"}}}});
    store("copied", {{"mod_id", "mine"}, {"storage", {{"speed", 3}}}});
    store("upper", {{"mod_id", "UPPER"}, {"storage", {{"speed", 3}}}});
    store("listed", {{"mod_id", "listed"}, {"storage", json::array()}});
    store("number", {{"mod_id", "number"}, {"storage", 5}});

    // Loading again gives the load's answer: true for values taken and for a mod with no
    // stored file, false for a file refused. Neither opening nor loading says a word.
    const struct {
        const char* id;
        double speed;
        uint32_t mode;
        bool loaded;
    } cases[] = {{"mine", 3, 1, true},    {"copied", 1, 0, false}, {"upper", 1, 0, false},
                 {"listed", 1, 0, false}, {"number", 1, 0, false}, {"unstored", 1, 0, true}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        ASSERT_EQ(open(Form::Memory, {manifest(c.id)}).status, ModOpenStatus::Good) << c.id;
        auto& config = tables_->opened_mods.back().config;
        EXPECT_EQ(std::get<double>(config.get_option_value("speed")), c.speed) << c.id;
        EXPECT_EQ(std::get<uint32_t>(config.get_option_value("mode")), c.mode) << c.id;
        EXPECT_EQ(parse_mod_config_storage(c.id, config), c.loaded) << c.id;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.id;
    }
    // Opening writes nothing.
    EXPECT_FALSE(fs::exists(data_.mod_config() / "unstored.json"));
}

TEST(ModStatusTexts, TablesAndUnknownCodes) {
    EXPECT_EQ(mod_open_status_text(ModOpenStatus::Good), "Good");
    EXPECT_EQ(mod_open_status_text(ModOpenStatus::WrongGame), "Mod is for a different game");
    EXPECT_EQ(mod_open_status_text(ModOpenStatus::DuplicateEnumStrings),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    EXPECT_EQ(mod_open_status_text(static_cast<ModOpenStatus>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(mod_open_status_text(static_cast<ModOpenStatus>(-3)), "Unknown mod opening error: -3");
    EXPECT_EQ(mod_load_status_text(ModLoadStatus::FailedToLoadPatch), "Invalid ROM patch");
    EXPECT_EQ(mod_load_status_text(static_cast<ModLoadStatus>(8)), "Unknown mod loading error 8");
    EXPECT_EQ(code_mod_status_text(CodeModStatus::WrongApiVersion), "Mod DLL has an unsupported API version");
    EXPECT_EQ(code_mod_status_text(CodeModStatus::HasSymsButNoBinary), "Mod has a symbol file but no binary file");
    EXPECT_EQ(code_mod_status_text(static_cast<CodeModStatus>(24)), "Unknown code mod error 24");
}

}  // namespace
