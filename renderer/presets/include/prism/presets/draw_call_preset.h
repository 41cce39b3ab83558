#pragma once
// Draw-call presets pick out the game's draw calls by their combiner, other modes, geometry
// mode and sampled textures, and name the material preset applied to the calls they match.
// The library evaluates its presets once per distinct key: the results are cached by the
// key's 64-bit hash for as long as the library lives.
#include "prism/frame/workload.h"
#include "prism/gpu/projection.h"
#include "prism/presets/material_preset.h"
#include "prism/presets/key_hash_map.h"
#include "prism/presets/preset_base.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Prism {

// The matching key of a draw call. Its 88 bytes are hashed, so the layout is fixed and the
// last four bytes are always 0.
struct DrawCallKey {
    static constexpr uint32_t kTextureCount = 8;

    uint64_t tmemHashes[kTextureCount] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t zeroFill = 0;

    // The key of a draw: its combiner words in the set-combine command's order (combineL is
    // the first word, combine0, with the command byte), other modes and
    // geometry mode, and the TMEM hash of each texture it samples (0 for a framebuffer copy,
    // a texture without hash, and every index past its texture count). Texture records past
    // the end of `textures` count as textures without hash.
    static DrawCallKey fromDrawCall(const DrawCall& call, const std::vector<DrawCallTile>& textures);
    // Every non-zero hash of this key occurs among `other`'s hashes before its first zero.
    bool hashesFoundIn(const DrawCallKey& other) const;
    // XXH3-64 (seed 0) of the 88 bytes.
    uint64_t hash() const;
    bool operator==(const DrawCallKey&) const = default;
};

static_assert(sizeof(DrawCallKey) == 88);

// Attribute bits of a mask: which tests run.
namespace DrawAttribute {
enum : uint64_t { Combine = 0x80, Texture = 0x100, OtherMode = 0x200, GeometryMode = 0x800 };
}

struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint64_t attribute = 0;

    bool operator==(const DrawCallMask&) const = default;
};

class PresetDrawCall : public PresetBase {
public:
    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;

    // The tests the mask's attribute bits select, in order: textures (as sets, both ways),
    // combiner (either word equal), other modes and geometry mode (masked bits equal).
    bool matches(const DrawCallKey& callKey) const;
    // Also reads the older form: "filter" in place of "key" and "mask", "textureHashes" in
    // place of "tmemHashes", "combine" in place of "combineL" and "combineH". A key stored
    // with the combiner words the other way round (the command byte 0xFC in the top of
    // combineH but not of combineL) is read back in command order.
    bool readJson(const json& document) override;
    bool writeJson(json& document) const override;
};

class DrawCallPresetLibrary {
public:
    std::map<std::string, PresetDrawCall> presets;  // by name, byte order
    // Copies of the matched material presets, in the order of their first match.
    std::vector<PresetMaterial> materials;
    std::unordered_map<std::string, uint32_t> materialIndexByName;
    // The material indices of each evaluated key hash, in the order they were found.
    KeyHashMap<std::vector<uint32_t>> materialsByKeyHash;
    KeyHashMap<bool> evaluatedKeys;

    // The indices into `materials` of the materials to apply to a draw with this key, in
    // order. The first call for a key hash evaluates the enabled presets in name order
    // against the key and `materialLibrary`; later calls return that result whatever the
    // presets or the material library became. The range and references into `materials`
    // stay valid until the next call.
    std::span<const uint32_t> match(const DrawCallKey& key, const MaterialPresetLibrary& materialLibrary);
};

}  // namespace Prism
