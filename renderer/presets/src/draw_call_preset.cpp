/*
 * Turns draw calls into comparable keys, finds the material presets that apply to a key, and
 * converts draw-call presets to and from JSON. The library tests a key against its enabled presets
 * and turns the material names of those that match into indices. Results are kept by key hash, so
 * the presets are walked once for each distinct hash and later lookups are answered from the
 * cache. Reading accepts two document layouts, while writing produces only the one with "key" and
 * "mask".
 */
#include "prism/presets/draw_call_preset.h"

#include <xxhash.h>

#include <algorithm>
#include <utility>

namespace Prism {

namespace {

using namespace presetjson;

constexpr uint32_t kAllBits32 = 0xFFFFFFFFu;

// The key of a "key" or "filter" object.
DrawCallKey readKey(const json& object) {
    DrawCallKey key;
    if (object.contains("textureHashes")) {
        // In this layout the stored hashes are not read: each slot gets all bits set, which counts
        // as a used slot because only zero means empty.
        std::fill(std::begin(key.tmemHashes), std::end(key.tmemHashes), ~uint64_t(0));
    } else if (object.is_object() && object.contains("tmemHashes")) {
        const json& hashes = object.at("tmemHashes");
        if (!hashes.is_array()) {
            (void)hashes.get<std::vector<uint64_t>>();  // the library's type error
        }
        size_t i = 0;
        for (const json& h : hashes) {
            // Entries past the last slot are still converted, so a wrong type there raises an
            // error although the value is not stored.
            const uint64_t value = toU64(h);
            if (i < DrawCallKey::kTextureCount) {
                key.tmemHashes[i] = value;
            }
            i++;
        }
    }
    if (object.contains("combine")) {
        // The combined form packs both words into 64 bits, low word first: 0x0000000200000001
        // gives combineL 1 and combineH 2. It takes precedence over the separate words.
        const uint64_t combine = readU64(object, "combine", 0);
        key.combineL = uint32_t(combine);
        key.combineH = uint32_t(combine >> 32);
    } else {
        key.combineL = readU32(object, "combineL", 0);
        key.combineH = readU32(object, "combineH", 0);
    }
    key.otherModeL = readU32(object, "otherModeL", 0);
    key.otherModeH = readU32(object, "otherModeH", 0);
    key.geometryMode = readU32(object, "geometryMode", 0);
    return key;
}

}  // namespace

DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& call, const std::vector<DrawCallTile>& textures) {
    DrawCallKey key;
    key.combineL = call.combine0;
    key.combineH = call.combine1;
    key.otherModeL = call.otherModeL;
    key.otherModeH = call.otherModeH;
    key.geometryMode = call.geometryMode;
    // A draw may have more tiles than the key has slots; the extra tiles take no part in matching.
    const uint32_t count = std::min(call.tileCount, kTextureCount);
    for (uint32_t i = 0; i < count; i++) {
        // Added in 64 bits so that a large start cannot wrap round to a valid index: 0xFFFFFFFF +
        // 1 becomes 0x100000000 and ends the loop.
        const uint64_t index = uint64_t(call.tileStart) + i;
        if (index >= textures.size()) {
            break;
        }
        const DrawCallTile& texture = textures[index];
        // A tile without a texture id, or one that uses a tile copy, leaves its slot at the
        // default. The other hashes keep the slot of their own tile.
        if (texture.textureId != 0 && texture.usesTileCopy == 0) {
            key.tmemHashes[i] = texture.textureId;
        }
    }
    return key;
}

// One-way test that each non-zero hash of this key occurs in the other key, whatever its slot. A
// key without hashes passes against any other.
bool DrawCallKey::hashesFoundIn(const DrawCallKey& other) const {
    for (uint64_t hash : tmemHashes) {
        if (hash == 0) {
            continue;
        }
        bool found = false;
        for (uint64_t candidate : other.tmemHashes) {
            if (candidate == 0) {
                break;
            }
            if (candidate == hash) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Covers every byte of the object, so a field added to the key also changes the hash and splits
// the cached results further.
uint64_t DrawCallKey::hash() const { return XXH3_64bits(this, sizeof(DrawCallKey)); }

bool PresetDrawCall::matches(const DrawCallKey& callKey) const {
    if ((mask.attribute & DrawAttribute::Texture) != 0) {
        // Tested both ways so that neither side may have a hash the other lacks: 5, 7 matches 7,
        // 5, but 5 alone fails against 5, 7 on the second test.
        if (!key.hashesFoundIn(callKey) || !callKey.hashesFoundIn(key)) {
            return false;
        }
    }
    if ((mask.attribute & DrawAttribute::Combine) != 0) {
        if (key.combineL != callKey.combineL && key.combineH != callKey.combineH) {
            return false;
        }
    }
    if ((mask.attribute & DrawAttribute::OtherMode) != 0) {
        // XOR leaves the bits that differ and the mask keeps those that matter. With call 0x0F and
        // key 0x0D the difference is 0x02: mask 0xFD ignores it, mask 0x02 rejects the draw. A
        // zero mask accepts any value.
        if (((callKey.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
            ((callKey.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0) {
            return false;
        }
    }
    if ((mask.attribute & DrawAttribute::GeometryMode) != 0) {
        if (((callKey.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) {
            return false;
        }
    }
    // Reached with every attribute bit off too, so such a preset matches all draws.
    return true;
}

bool PresetDrawCall::readJson(const json& document) {
    if (!PresetBase::readJson(document)) {
        return false;
    }
    if (document.is_object() && document.contains("filter")) {
        const json& filter = document.at("filter");
        key = readKey(filter);
        const uint32_t attributes = readU32(filter, "enabledAttributes", 0);
        // The "filter" layout has no bit masks, so whole words are compared and the attribute bits
        // alone choose the tests.
        mask.otherModeL = kAllBits32;
        mask.otherModeH = kAllBits32;
        mask.geometryMode = kAllBits32;
        // Widened with its sign: 0xFFFFFFFF becomes 64 set bits, while 0x0000000F stays 0x0F.
        mask.attribute = uint64_t(int64_t(int32_t(attributes)));
    } else {
        key = document.contains("key") ? readKey(document.at("key")) : DrawCallKey{};
        DrawCallMask m;
        if (document.contains("mask")) {
            const json& object = document.at("mask");
            // A field missing from a present "mask" object reads as 0, which switches that
            // comparison off. Without the object the mask keeps its defaults.
            m.otherModeL = readU32(object, "otherModeL", 0);
            m.otherModeH = readU32(object, "otherModeH", 0);
            m.geometryMode = readU32(object, "geometryMode", 0);
            m.attribute = readU64(object, "attribute", 0);
        }
        mask = m;
    }
    materialPresetName = readString(document, "materialPresetName", std::string());
    return true;
}

bool PresetDrawCall::writeJson(json& document) const {
    if (!PresetBase::writeJson(document)) {
        return false;
    }
    json keyObject = json::object();
    json hashes = json::array();
    // Empty slots are written as well, so each hash returns to the same slot when read.
    for (uint64_t h : key.tmemHashes) {
        hashes.push_back(h);
    }
    keyObject["tmemHashes"] = std::move(hashes);
    writeUnsigned(keyObject, "combineL", key.combineL);
    writeUnsigned(keyObject, "combineH", key.combineH);
    writeUnsigned(keyObject, "otherModeL", key.otherModeL);
    writeUnsigned(keyObject, "otherModeH", key.otherModeH);
    writeUnsigned(keyObject, "geometryMode", key.geometryMode);
    document["key"] = std::move(keyObject);

    json maskObject = json::object();
    writeUnsigned(maskObject, "otherModeL", mask.otherModeL);
    writeUnsigned(maskObject, "otherModeH", mask.otherModeH);
    writeUnsigned(maskObject, "geometryMode", mask.geometryMode);
    writeUnsigned(maskObject, "attribute", mask.attribute);
    document["mask"] = std::move(maskObject);

    document["materialPresetName"] = materialPresetName;
    return true;
}

std::span<const uint32_t> DrawCallPresetLibrary::match(const DrawCallKey& key,
                                                       const MaterialPresetLibrary& materialLibrary) {
    const uint64_t h = key.hash();
    // A key hash with results was evaluated: its results are only ever added then.
    if (const std::vector<uint32_t>* found = materialsByKeyHash.find(h)) {
        return *found;
    }
    const bool* known = evaluatedKeys.find(h);
    if (known != nullptr && *known) {
        return {};
    }
    // Marked before the walk so that a key without any match is remembered too; the next lookup
    // then returns empty without testing the presets again.
    evaluatedKeys[h] = true;
    for (const auto& [name, preset] : presets) {
        if (!preset.enabled || !preset.matches(key)) {
            continue;
        }
        const auto material = materialLibrary.find(preset.materialPresetName);
        if (material == materialLibrary.end()) {
            continue;
        }
        uint32_t index;
        // Presets that name the same material share one index: names A, B, A give 0, 1, 0. If
        // several of them match one key, the index appears once for each preset.
        const auto indexFound = materialIndexByName.find(material->first);
        if (indexFound != materialIndexByName.end()) {
            index = indexFound->second;
        } else {
            // The size before the push is the position of the new element, so it has to be taken
            // first.
            index = uint32_t(materials.size());
            materials.push_back(material->second);
            materialIndexByName.emplace(material->first, index);
        }
        materialsByKeyHash[h].push_back(index);
    }
    // Looked up with find because no entry exists when nothing matched. The span returned below
    // views the cached list and does not own it.
    const std::vector<uint32_t>* found = materialsByKeyHash.find(h);
    if (found == nullptr) {
        return {};
    }
    return *found;
}

}  // namespace Prism
