/*
 * Keeps a list of texture replacements, looks for their files in a pack and converts the database
 * to and from JSON. `textures` holds the entries and hashToIndex maps a parsed hash to a position
 * in it, so the two must change together; rebuildHashMap restores the map after the list was
 * replaced as a whole. resolvePaths matches the entries with the files of one file system and
 * records the declared operation and shift beside the effective ones. refreshOperations and
 * refreshShifts recompute the effective values from the declared ones, as is needed once filters
 * or defaults have changed.
 */
#include "prism/replacements/replacement_database.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Prism {
using nlohmann::json;

namespace {

void replaceBackslashes(std::string& text) {
    std::replace(text.begin(), text.end(), '\\', '/');
}

// Changes ASCII letters alone, so the result does not depend on the locale and the bytes of other
// UTF-8 characters stay as they are.
void toLowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// `suffix` has to be lower case, since just the tail of `text` is lowered: 'A.PNG' ends with
// '.png' here, but nothing ends with '.PNG'.
bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    std::string tail = text.substr(text.size() - suffix.size());
    toLowerAscii(tail);
    return tail == suffix;
}

}  // namespace

// '*' stands for a run of characters, also an empty one, and '?' for exactly one. On a mismatch
// the last '*' met takes in one more character and the pattern after it is tried again. With 'a*c'
// on 'abc', the '*' first takes nothing, 'c' fails against 'b', the '*' takes the 'b', and 'c'
// then matches.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
    // Handled apart because the loop reads text[t] before it tests for the end of the text.
    if (text.empty()) {
        return pattern.find_first_not_of('*') == std::string_view::npos;
    }
    const size_t patternSize = pattern.size();
    const size_t textSize = text.size();
    size_t t = 0;
    size_t p = 0;
    bool starRemembered = false;
    size_t starPattern = 0;
    size_t starText = 0;
    // Each pass advances the text, the pattern or the remembered star's text position, all
    // of them bounded, so the loop ends.
    for (;;) {
        if (p < patternSize && (pattern[p] == '?' || pattern[p] == text[t])) {
            t++;
            p++;
        } else if (p < patternSize && pattern[p] == '*') {
            starRemembered = true;
            starPattern = p;
            starText = t;
            p++;
        } else if (starRemembered) {
            starText++;
            t = starText;
            p = starPattern + 1;
        } else {
            return false;
        }
        // The text is used up, so the rest of the pattern may hold nothing but '*': 'ab*' matches
        // 'ab', 'ab?' does not.
        if (t == textSize) {
            return pattern.find_first_not_of('*', p) == std::string_view::npos;
        }
    }
}

// A known hash has its entry overwritten in place, so indices given out earlier stay valid.
uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const uint64_t hash = stringToHash(texture.hashes.prism);
    const auto found = hashToIndex.find(hash);
    if (found != hashToIndex.end()) {
        textures[found->second] = texture;
        return found->second;
    }
    const auto index = static_cast<uint32_t>(textures.size());
    hashToIndex[hash] = index;
    textures.push_back(texture);
    return index;
}

// An unknown hash yields a default-built entry, not an error. The result is a copy; changing it
// does not change the database.
ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto found = hashToIndex.find(hash);
    if (found == hashToIndex.end()) {
        return ReplacementTexture();
    }
    return textures[found->second];
}

// Entries without a prism hash are left out, as they have no key of their own to be found by. When
// two entries share a hash, the later one is found.
void ReplacementDatabase::rebuildHashMap() {
    hashToIndex.clear();
    for (size_t i = 0; i < textures.size(); i++) {
        if (!textures[i].hashes.prism.empty()) {
            hashToIndex[stringToHash(textures[i].hashes.prism)] = static_cast<uint32_t>(i);
        }
    }
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& path,
                                                           ReplacementOperation operation) const {
    if (operation != ReplacementOperation::Auto) {
        return operation;
    }
    ReplacementOperation resolved = config.defaultOperation;
    for (const ReplacementOperationFilter& filter : operationFilters) {
        if (wildcardMatch(filter.wildcard, path)) {
            resolved = filter.operation;
        }
    }
    return resolved;
}

// Follows the same order as resolveOperation: declared value, then last matching filter, then
// default.
ReplacementShift ReplacementDatabase::resolveShift(const std::string& path, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) {
        return shift;
    }
    ReplacementShift resolved = config.defaultShift;
    for (const ReplacementShiftFilter& filter : shiftFilters) {
        if (wildcardMatch(filter.wildcard, path)) {
            resolved = filter.shift;
        }
    }
    return resolved;
}

// Adds to the maps it is given and does not clear them. A hash that is already resolved is kept,
// so with several file systems the one passed first has priority.
void ReplacementDatabase::resolvePaths(const FileSystem* fileSystem, uint32_t fileSystemIndex,
                                       ReplacementResolvedPathMap& resolvedPaths,
                                       std::unordered_set<std::string>& requestedPaths) const {
    // The pack's images by their auto-path key; a later file of the same key replaces an
    // earlier one.
    std::unordered_map<std::string, std::string> nameMap;
    const std::shared_ptr<FileSystemIteratorImplementation> end = fileSystem->end();
    for (std::shared_ptr<FileSystemIteratorImplementation> it = fileSystem->begin(); !it->equals(*end);
         it->increment()) {
        // The reference belongs to the iterator and may change with the next increment; what is
        // kept beyond this pass is copied.
        const std::string& relativePath = it->path();
        std::string extension =
            std::filesystem::path(std::u8string(relativePath.begin(), relativePath.end())).extension().string();
        toLowerAscii(extension);
        if (extension != kReplacementKnownExtensions[0] && extension != kReplacementKnownExtensions[1]) {
            continue;
        }

        const size_t separator = relativePath.find_last_of("/\\");
        const std::string name = separator == std::string::npos ? relativePath : relativePath.substr(separator + 1);
        std::string key;
        // The Rice key lies between the first '#' and the last '_' of the file name:
        // 'GAME#1A2B#0#2_all.png' gives '1A2B#0#2', lowered below to '1a2b#0#2'. A name without
        // both marks in that order cannot be keyed and is passed over.
        if (config.autoPath == ReplacementAutoPath::Rice) {
            const size_t hashMark = name.find('#');
            const size_t underscore = name.rfind('_');
            if (hashMark == std::string::npos || underscore == std::string::npos || underscore < hashMark) {
                continue;
            }
            key = name.substr(hashMark + 1, underscore - hashMark - 1);
        } else {
            // The key ends at the first dot, not the last: '0a1b.x.dds' gives '0a1b'. A name
            // without a dot would be taken whole.
            key = name.substr(0, name.find('.'));
        }
        toLowerAscii(key);

        std::string mappedPath = relativePath;
        replaceBackslashes(mappedPath);
        nameMap[key] = std::move(mappedPath);
    }

    auto addReplacement = [&](uint64_t hash, const std::string& path, ReplacementOperation declaredOperation,
                              ReplacementShift declaredShift) {
        // Also settles duplicates within this database: of two entries with one hash, the first
        // that finds a file is kept.
        if (resolvedPaths.find(hash) != resolvedPaths.end()) {
            return;
        }
        ReplacementResolvedPath resolved;
        resolved.fileSystemIndex = fileSystemIndex;
        resolved.hash = hash;
        resolved.relativePath = path;
        resolved.operation = resolveOperation(path, declaredOperation);
        resolved.declaredOperation = declaredOperation;
        resolved.shift = resolveShift(path, declaredShift);
        resolved.declaredShift = declaredShift;
        // The effective operation counts, not the declared one, so an Auto entry that a filter
        // turns into Preload is requested as well.
        if (resolved.operation == ReplacementOperation::Preload) {
            requestedPaths.insert(path);
        }
        resolvedPaths.emplace(hash, std::move(resolved));
    };

    for (const ReplacementTexture& texture : textures) {
        const uint64_t hash = stringToHash(texture.hashes.prism);
        // An entry with a path is looked up by that path alone; only one without a path goes
        // through the keys gathered above.
        if (!texture.path.empty()) {
            std::string slashed = texture.path;
            replaceBackslashes(slashed);
            // The extension written in the entry is dropped and the known ones are tried in the
            // order of their array. The entry may thus resolve to a file with another known
            // extension, and the first one present wins.
            const std::string base = removeKnownExtension(slashed);
            for (const char* extension : kReplacementKnownExtensions) {
                std::string canonical = fileSystem->makeCanonical(base + extension);
                // Both tests are needed: a folder answers a missing file with an empty text, while
                // a ZIP archive hands the path back untested.
                if (!canonical.empty() && fileSystem->exists(canonical)) {
                    replaceBackslashes(canonical);
                    addReplacement(hash, canonical, texture.operation, texture.shift);
                    break;
                }
            }
        } else {
            const std::string& key =
                config.autoPath == ReplacementAutoPath::Rice ? texture.hashes.rice : texture.hashes.prism;
            const auto found = nameMap.find(key);
            if (found != nameMap.end()) {
                addReplacement(hash, found->second, texture.operation, texture.shift);
            }
        }
    }
}

// Starts from the declared operation. Starting from the effective one would freeze an Auto entry
// at its first result, as resolveOperation returns anything but Auto unchanged. Preload requests
// are not gathered again here.
void ReplacementDatabase::refreshOperations(ReplacementResolvedPathMap& resolvedPaths) const {
    for (auto& [hash, resolved] : resolvedPaths) {
        resolved.operation = resolveOperation(resolved.relativePath, resolved.declaredOperation);
    }
}

void ReplacementDatabase::refreshShifts(ReplacementResolvedPathMap& resolvedPaths) const {
    for (auto& [hash, resolved] : resolvedPaths) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.declaredShift);
    }
}

// Takes off one extension at most, whatever its case, and returns a path without a known one
// unchanged.
std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    for (const char* extension : kReplacementKnownExtensions) {
        if (endsWithIgnoringCase(path, extension)) {
            return path.substr(0, path.size() - std::char_traits<char>::length(extension));
        }
    }
    return path;
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    // Sixteen digits and the closing zero. The padding keeps the width fixed: 0x1a becomes
    // '000000000000001a'.
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

// Reads hexadecimal digits up to the first other character, so '000000000000001a' gives 26 again.
// Text without digits gives 0, and a value too large for the type gives its maximum; neither is
// reported.
uint64_t ReplacementDatabase::stringToHash(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

void to_json(json& j, const ReplacementConfiguration& config) {
    // The version written is 3 whatever the field holds. The default shift is written out too, so
    // a reader need not derive it from the version.
    j = json{
        {"autoPath", config.autoPath},
        {"configurationVersion", 3u},
        {"defaultOperation", config.defaultOperation},
        {"defaultShift", config.defaultShift},
        {"hashVersion", config.hashVersion},
    };
}

void from_json(const json& j, ReplacementConfiguration& config) {
    // A configuration written before version 3 had no half-texel shift by default.
    config.configurationVersion = j.value("configurationVersion", 1u);
    config.autoPath = j.value("autoPath", ReplacementAutoPath::Prism);
    config.defaultOperation = j.value("defaultOperation", ReplacementOperation::Stream);
    // Depends on configurationVersion, which must be read before it. Without the key, version 3
    // gives Half, while version 2, or a missing version taken as 1, gives None.
    config.defaultShift =
        j.value("defaultShift", config.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None);
    config.hashVersion = j.value("hashVersion", 1u);
}

void to_json(json& j, const ReplacementHashes& hashes) {
    j = json{{"prism", hashes.prism}, {"rice", hashes.rice}};
}

void from_json(const json& j, ReplacementHashes& hashes) {
    // "prismv1" is the older name of "prism".
    hashes.prism = j.contains("prism") ? j.value("prism", std::string()) : j.value("prismv1", std::string());
    hashes.rice = j.value("rice", std::string());
}

void to_json(json& j, const ReplacementTexture& texture) {
    j = json{{"path", texture.path}, {"hashes", texture.hashes}};
    // Auto is left out of the output, and from_json reads a missing key back as Auto, so the value
    // survives the round trip.
    if (texture.operation != ReplacementOperation::Auto) {
        j["operation"] = texture.operation;
    }
    if (texture.shift != ReplacementShift::Auto) {
        j["shift"] = texture.shift;
    }
}

void from_json(const json& j, ReplacementTexture& texture) {
    texture.path = j.value("path", std::string());
    texture.hashes = j.value("hashes", ReplacementHashes());
    texture.operation = j.value("operation", ReplacementOperation::Auto);
    texture.shift = j.value("shift", ReplacementShift::Auto);
}

void to_json(json& j, const ReplacementOperationFilter& filter) {
    j = json{{"operation", filter.operation}, {"wildcard", filter.wildcard}};
}

void from_json(const json& j, ReplacementOperationFilter& filter) {
    filter.wildcard = j.value("wildcard", std::string());
    // wildcardMatch compares characters as they are and resolved paths use '/', so a pattern
    // written with backslashes would not match them without this step.
    replaceBackslashes(filter.wildcard);
    filter.operation = j.value("operation", ReplacementOperation::Stream);
}

void to_json(json& j, const ReplacementShiftFilter& filter) {
    j = json{{"shift", filter.shift}, {"wildcard", filter.wildcard}};
}

void from_json(const json& j, ReplacementShiftFilter& filter) {
    filter.wildcard = j.value("wildcard", std::string());
    // Needed for the same reason as in the operation filters: shifts are matched against the same
    // paths.
    replaceBackslashes(filter.wildcard);
    filter.shift = j.value("shift", ReplacementShift::Half);
}

void to_json(json& j, const ReplacementDatabase& database) {
    j = json{
        {"configuration", database.config},
        {"extraFiles", database.extraFiles},
        {"operationFilters", database.operationFilters},
        {"shiftFilters", database.shiftFilters},
        {"textures", database.textures},
    };
}

// Reads into a local first: a value of the wrong type makes the JSON library throw, and `database`
// then stays as it was. A missing section falls back to its default, which for the lists is empty.
void from_json(const json& j, ReplacementDatabase& database) {
    ReplacementDatabase read;
    read.config = j.value("configuration", ReplacementConfiguration());
    read.textures = j.value("textures", std::vector<ReplacementTexture>());
    read.operationFilters = j.value("operationFilters", std::vector<ReplacementOperationFilter>());
    read.shiftFilters = j.value("shiftFilters", std::vector<ReplacementShiftFilter>());
    read.extraFiles = j.value("extraFiles", std::vector<std::string>());
    // The map is not part of the JSON, so it has to be built from the textures once they are read.
    read.rebuildHashMap();
    // Raised only after the configuration has been read, because the version in the JSON decides
    // the default shift. That shift is now held explicitly, so the new number does not alter it.
    read.config.configurationVersion = 3;
    database = std::move(read);
}

}  // namespace Prism
