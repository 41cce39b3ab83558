// A texture pack's database ("prism.json"): which image replaces which game texture (keyed by
// the texture's TMEM hash), how each image is loaded and how its texel coordinates are
// shifted, with wildcard filters that decide for the entries that leave it open. Converts to
// and from JSON; reading fails as a whole with the JSON library's exception on a parse or
// type error. Not synchronised: its owner guards it.
#pragma once

#include "prism/replacements/file_system.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Prism {

// Pack files and the extensions of replacement images, in order of preference.
inline constexpr const char* kReplacementDatabaseFilename = "prism.json";
inline constexpr const char* kLowMipCacheFilename = "prism-low-mip-cache.bin";
inline constexpr const char* kReplacementKnownExtensions[] = {".dds", ".png"};

enum class ReplacementAutoPath : uint32_t { Prism = 0, Rice = 1 };
enum class ReplacementOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : uint32_t { None = 0, Half = 1, Auto = 2 };

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Prism;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;
    uint32_t hashVersion = 5;
};

struct ReplacementHashes {
    std::string prism;
    std::string rice;
};

struct ReplacementTexture {
    std::string path;
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

// One database entry resolved to an image file of a pack.
struct ReplacementResolvedPath {
    uint32_t fileSystemIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementOperation declaredOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift declaredShift = ReplacementShift::Auto;
};

using ReplacementResolvedPathMap = std::unordered_map<uint64_t, ReplacementResolvedPath>;

// '*' matches any run of characters ('/' included), '?' any one character; everything else
// matches itself, byte for byte. The whole text must match.
bool wildcardMatch(std::string_view pattern, std::string_view text);

struct ReplacementDatabase {
    ReplacementConfiguration config;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    std::unordered_map<uint64_t, uint32_t> hashToIndex;

    // Replaces the entry of the same prism hash, or appends; returns the entry's index.
    uint32_t addReplacement(const ReplacementTexture& texture);
    // A copy of the entry of the hash, or a default entry.
    ReplacementTexture getReplacement(uint64_t hash) const;
    void rebuildHashMap();
    // The declared operation, or for `Auto` the default overridden by the last matching filter.
    ReplacementOperation resolveOperation(const std::string& path, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string& path, ReplacementShift shift) const;

    // Adds one resolved path per entry whose image exists in the file system (the first
    // entry of a hash wins, and hashes already in the map stay); the paths that resolve to
    // `Preload` go into `requestedPaths`. Errors of the file system propagate as exceptions.
    void resolvePaths(const FileSystem* fileSystem, uint32_t fileSystemIndex, ReplacementResolvedPathMap& resolvedPaths,
                      std::unordered_set<std::string>& requestedPaths) const;
    void refreshOperations(ReplacementResolvedPathMap& resolvedPaths) const;
    void refreshShifts(ReplacementResolvedPathMap& resolvedPaths) const;

    // The path without a final ".dds" or ".png" (in any ASCII case).
    static std::string removeKnownExtension(const std::string& path);
    // "%016llx".
    static std::string hashToString(uint64_t hash);
    // Base-16 as strtoull reads it: 0 without digits, all ones when too large.
    static uint64_t stringToHash(const std::string& text);
};

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementAutoPath, {
    {ReplacementAutoPath::Prism, "prism"},
    {ReplacementAutoPath::Rice, "rice"},
})

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementOperation, {
    {ReplacementOperation::Preload, "preload"},
    {ReplacementOperation::Stream, "stream"},
    {ReplacementOperation::Stall, "stall"},
    {ReplacementOperation::Auto, "auto"},
})

NLOHMANN_JSON_SERIALIZE_ENUM(ReplacementShift, {
    {ReplacementShift::None, "none"},
    {ReplacementShift::Half, "half"},
    {ReplacementShift::Auto, "auto"},
})

void to_json(nlohmann::json& j, const ReplacementConfiguration& config);
void from_json(const nlohmann::json& j, ReplacementConfiguration& config);
void to_json(nlohmann::json& j, const ReplacementHashes& hashes);
void from_json(const nlohmann::json& j, ReplacementHashes& hashes);
void to_json(nlohmann::json& j, const ReplacementTexture& texture);
void from_json(const nlohmann::json& j, ReplacementTexture& texture);
void to_json(nlohmann::json& j, const ReplacementOperationFilter& filter);
void from_json(const nlohmann::json& j, ReplacementOperationFilter& filter);
void to_json(nlohmann::json& j, const ReplacementShiftFilter& filter);
void from_json(const nlohmann::json& j, ReplacementShiftFilter& filter);
void to_json(nlohmann::json& j, const ReplacementDatabase& database);
void from_json(const nlohmann::json& j, ReplacementDatabase& database);

}  // namespace Prism
