// Seeded mutations of a manifest and of a zip package: whatever the bytes, opening ends in
// one status of the table, the tables stay consistent, no size read from the package is
// allocated past the cap, and nothing crashes.
#include <gtest/gtest.h>

#include <string>

#include "dedara/mods/open.h"
#include "testkit/byte_mutator.h"
#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using nlohmann::json;
using testkit::ManifestBuilder;

// Fixed seeds and counts keep the run the same everywhere.
constexpr uint64_t manifest_seed = 0x6D6F646A736F6E31ull;
constexpr uint64_t zip_seed = 0x7A69707061636B32ull;
constexpr int manifest_runs = 4000;
constexpr int zip_runs = 3000;

// The kit's byte edits, and edits of a JSON tree.
class Mutator : public testkit::ByteMutator {
public:
    using ByteMutator::ByteMutator;
    using ByteMutator::mutate;

    // One to three edits of the JSON tree: a value swapped for one of another kind, or a
    // member or element dropped.
    json mutate(json doc) {
        const json replacements[] = {nullptr, true,        5,     2.7,     -1e300, "",   "x", "A",
                                     "1.0",   "../x",      json::array(), json::object(), {"a", "A"}, {1, 2},
                                     "Off",   "bad-mod:1"};
        const std::size_t edits = 1 + below(3);
        for (std::size_t e = 0; e < edits; ++e) {
            json* node = &doc;
            // Walk down to a random depth below the root.
            while ((node->is_object() || node->is_array()) && !node->empty() && (node == &doc || below(3) != 0)) {
                auto it = node->begin();
                std::advance(it, static_cast<std::ptrdiff_t>(below(node->size())));
                if ((it->is_object() || it->is_array()) && !it->empty()) {
                    node = &*it;
                    continue;
                }
                if (below(2)) {
                    *it = replacements[below(std::size(replacements))];
                } else if (node->is_object()) {
                    node->erase(it.key());
                } else {
                    node->erase(it);
                }
                node = nullptr;
                break;
            }
            if (node) *node = replacements[below(std::size(replacements))];
        }
        return doc;
    }

};

std::string rich_manifest() {
    return ManifestBuilder()
        .set("description", "A mod with a bit of everything")
        .set("dependencies", {"base_mod:1.2.0", "other_mod"})
        .set("optional_dependencies", {"*", "extra:0.1.0-beta"})
        .set("native_libraries", {{"lib_b", {"f", "g"}}, {"lib_a", json::array()}})
        .set("enabled_by_default", false)
        .option({{"id", "mode"}, {"name", "Mode"}, {"type", "Enum"}, {"options", {"Off", "Low", "High"}}, {"default", "low"}})
        .option({{"id", "speed"},
                 {"name", "Speed"},
                 {"type", "Number"},
                 {"min", 0},
                 {"max", 10},
                 {"step", 0.5},
                 {"precision", 1},
                 {"percent", false},
                 {"default", 2.5},
                 {"disabled_from", {{"id", "mode"}, {"matches", {"Off"}}}}})
        .option({{"id", "on"}, {"name", "On"}, {"type", "Bool"}, {"default", true}})
        .option({{"id", "title"},
                 {"name", "Title"},
                 {"type", "String"},
                 {"default", "x"},
                 {"hidden_from", {{"id", "on"}, {"matches", false}}}})
        .text();
}

bool in_table(ModOpenStatus s) {
    const auto code = static_cast<int32_t>(s);
    return code >= 0 && code <= 20;
}

void expect_consistent(const ModTables& tables, ModOpenStatus status, const std::string& detail) {
    ASSERT_TRUE(in_table(status)) << static_cast<int32_t>(status);
    if (status == ModOpenStatus::Good) {
        ASSERT_EQ(tables.opened_mods.size(), 1u);
        EXPECT_TRUE(detail.empty());
        EXPECT_TRUE(mod_id_is_usable(tables.opened_mods[0].manifest.mod_id));
        EXPECT_EQ(tables.opened_index_by_id.size(), 1u);
    } else {
        EXPECT_TRUE(tables.opened_mods.empty());
        EXPECT_TRUE(tables.mod_order.empty());
    }
}

class ModMutation : public ::testing::Test {
protected:
    void open_image(const std::vector<uint8_t>& image, ModOpenStatus& status, std::string& detail) {
        ModTables tables;
        testkit::add_standard_mod_types(tables);
        tables.mod_game_ids["brawlmark"] = 0;
        status = open_mod_in_memory(tables, image, detail, {}, true);
        expect_consistent(tables, status, detail);
    }
    testkit::ModDataFolder data_;
};

TEST_F(ModMutation, MutatedManifests) {
    const std::string seed_text = rich_manifest();
    const std::vector<uint8_t> seed(seed_text.begin(), seed_text.end());
    Mutator mutator(manifest_seed);
    int good = 0;
    for (int run = 0; run < manifest_runs; ++run) {
        SCOPED_TRACE(run);
        std::vector<uint8_t> bytes;
        if (run % 2) {
            bytes = mutator.mutate(seed);
        } else {
            const std::string text = mutator.mutate(json::parse(seed_text)).dump();
            bytes.assign(text.begin(), text.end());
        }
        ModManifest manifest;
        std::string detail;
        dedara::config::Config config = dedara::config::Config::Config_for_mod();
        const ModOpenStatus status = parse_mod_manifest(manifest, bytes, detail, &config);
        ASSERT_TRUE(in_table(status));
        ASSERT_NE(status, ModOpenStatus::DuplicateMod);
        ASSERT_NE(status, ModOpenStatus::WrongGame);
        if (status == ModOpenStatus::Good) {
            ++good;
            EXPECT_TRUE(mod_id_is_usable(manifest.mod_id));
        }
        // Now and then the whole way: inside a package, opened from memory.
        if (run % 16 == 0) {
            const std::string text(bytes.begin(), bytes.end());
            ModOpenStatus opened;
            open_image(testkit::zip_image({{"mod.json", text}}), opened, detail);
            if (status != ModOpenStatus::Good) {
                EXPECT_EQ(opened, status);
            }
        }
        if (HasFatalFailure()) return;
    }
    // The mutations leave some manifests whole, so the good path runs too.
    EXPECT_GT(good, 0);
}

TEST_F(ModMutation, MutatedZipPackages) {
    const std::vector<uint8_t> seed_deflate = testkit::zip_image(
        {{"mod.json", rich_manifest()}, {"thumb.png", std::string(300, 'p')}, {"patch.bps", "BPS1patch"}});
    const std::vector<uint8_t> seed_store = testkit::zip_image(
        {{"mod.json", rich_manifest()}, {"mod_syms.bin", std::string(64, 's')}, {"thumb.dds", "DDS "}},
        testkit::ZipMethod::Store);
    Mutator mutator(zip_seed);
    int good = 0;
    for (int run = 0; run < zip_runs; ++run) {
        SCOPED_TRACE(run);
        // Mostly edits in place: a shifted end record alone makes the image no zip at all.
        const std::vector<uint8_t> image = mutator.mutate(run % 2 ? seed_deflate : seed_store, run % 5 != 0);
        testkit::AllocationWatch::reset();
        ModOpenStatus status;
        std::string detail;
        open_image(image, status, detail);
        if (status == ModOpenStatus::Good) ++good;

        // The reader alone, asked for every name, whatever the manifest held.
        ModOpenStatus reader_status;
        ZipModFileHandle reader(image, reader_status);
        ASSERT_TRUE(reader_status == ModOpenStatus::Good || reader_status == ModOpenStatus::InvalidZip);
        if (reader_status == ModOpenStatus::Good) {
            for (const char* name : {"mod.json", "thumb.png", "thumb.dds", "patch.bps", "mod_syms.bin", "absent"}) {
                bool found = false;
                const std::vector<uint8_t> bytes = reader.read_file(name, found);
                if (!found) {
                    EXPECT_TRUE(bytes.empty());
                }
                EXPECT_LE(bytes.size(), image.size() * 1100);  // no more than deflate can expand
            }
        }
        EXPECT_LE(testkit::AllocationWatch::largest(), max_mod_file_size);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(good, 0);
}

}  // namespace
