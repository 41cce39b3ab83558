/*
 * Keeps cached textures in numbered slots, stored as parallel arrays that share one index. A hash
 * map leads from a texture's hash to its slot, and an access list ordered from newest to oldest
 * use decides what may be evicted. Evicted slots go on a free list for add to take again, while
 * their textures wait in a separate list until deleteEvicted runs. A slot can also carry a
 * replacement texture, with a flag telling whether the slot holds a counted reference to it.
 */
#include "prism/textures/texture_map.h"

namespace Prism {

void TextureMap::add(uint64_t hash, uint64_t creationFrame, std::unique_ptr<Texture> texture) {
    uint32_t slot;
    if (freeSlots.empty()) {
        // The arrays must grow together, because the code below indexes them all with the same
        // slot.
        slot = uint32_t(textures.size());
        textures.emplace_back();
        cachedTextureDimensions.emplace_back();
        replacementTextures.push_back(nullptr);
        replacementDimensions.emplace_back();
        replacementShiftFlags.push_back(false);
        replacementHeldFlags.push_back(false);
        textureScales.emplace_back();
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessPositions.push_back(accessList.end());
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    // The size has to be read before the move on the next line empties the pointer.
    cachedTextureDimensions[slot] = {float(texture->width), float(texture->height), 1.0f};
    textures[slot] = std::move(texture);
    hashes[slot] = hash;
    creationFrames[slot] = creationFrame;
    replacementTextures[slot] = nullptr;
    replacementDimensions[slot] = {};
    replacementShiftFlags[slot] = false;
    replacementHeldFlags[slot] = false;
    textureScales[slot] = {};
    // The version counts on when a slot is reused, so the new texture can be told from the slot's
    // former one.
    versions[slot]++;
    changeCounter++;
    hashMap[hash] = slot;
    accessList.push_front({slot, creationFrame});
    accessPositions[slot] = accessList.begin();
}

bool TextureMap::find(uint64_t hash, uint32_t& slot) const {
    const auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        return false;
    }
    slot = it->second;
    return true;
}

void TextureMap::touch(uint32_t slot, uint64_t frame) {
    // The slot must be live: eviction sets its position to the list's end, which cannot be erased.
    accessList.erase(accessPositions[slot]);
    accessList.push_front({slot, frame});
    accessPositions[slot] = accessList.begin();
}

bool TextureMap::evict(uint64_t currentFrame, std::vector<uint64_t>& evicted) {
    bool any = false;
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        const Access access = *it;
        const uint64_t age = access.lastUse - creationFrames[access.slot];
        // A texture must stay idle for as long as it had been in use, held between 8 and 128
        // frames. Created at frame 100 and last used at 140, it has age 40 and can go from frame
        // 180 on.
        const uint64_t threshold = (age <= 8) ? 8 : ((age >= 128) ? 128 : age);
        const uint64_t idle = currentFrame - access.lastUse;
        if (idle < threshold) {
            // Entries nearer the front were used no earlier, so the walk can stop here. An entry
            // that is merely under its own threshold does not end it, since thresholds differ.
            if (access.lastUse == currentFrame) {
                break;
            }
            continue;
        }
        const uint32_t slot = access.slot;
        evictedTextures.push_back(std::move(textures[slot]));
        textureScales[slot] = {};
        const uint64_t hash = hashes[slot];
        hashes[slot] = 0;
        creationFrames[slot] = 0;
        freeSlots.push_back(slot);
        // A hash queued twice names only its newest slot: an older slot leaves that alone.
        const auto named = hashMap.find(hash);
        if ((named != hashMap.end()) && (named->second == slot)) {
            hashMap.erase(named);
        }
        evicted.push_back(hash);
        // erase returns the entry behind the removed one, so the decrement at the loop's top lands
        // on the next newer entry.
        it = accessList.erase(it);
        accessPositions[slot] = accessList.end();
        if (replacementHeldFlags[slot] && (replacementTextures[slot] != nullptr)) {
            replacementMap.removeReference(replacementTextures[slot]);
        }
        replacementTextures[slot] = nullptr;
        replacementShiftFlags[slot] = false;
        replacementHeldFlags[slot] = false;
        any = true;
    }
    return any;
}

void TextureMap::replace(uint64_t hash, Texture* replacement, bool halfShift, bool referenced) {
    uint32_t slot = 0;
    if (!find(hash, slot) || (textures[slot] == nullptr)) {
        return;
    }
    // Setting the same replacement again updates the shift flag alone; a second reference would
    // never be given back.
    if (replacementTextures[slot] == replacement) {
        replacementShiftFlags[slot] = halfShift;
        return;
    }
    if ((replacementTextures[slot] != nullptr) && replacementHeldFlags[slot]) {
        replacementMap.removeReference(replacementTextures[slot]);
    }
    replacementTextures[slot] = replacement;
    replacementShiftFlags[slot] = halfShift;
    replacementHeldFlags[slot] = referenced;
    const Texture& cached = *textures[slot];
    // A 256 texel wide replacement for a 64 texel wide texture gives a horizontal scale of 4.
    textureScales[slot] = {float(replacement->width) / float(cached.width),
                           float(replacement->height) / float(cached.height)};
    replacementDimensions[slot] = {float(replacement->width), float(replacement->height), float(replacement->mipmaps)};
    versions[slot]++;
    changeCounter++;
    if (referenced) {
        replacementMap.addReference(replacement);
    }
}

void TextureMap::detachReplacements() {
    for (size_t slot = 0; slot < replacementTextures.size(); slot++) {
        if (replacementTextures[slot] == nullptr) {
            continue;
        }
        replacementTextures[slot] = nullptr;
        replacementShiftFlags[slot] = false;
        replacementHeldFlags[slot] = false;
        textureScales[slot] = {};
        versions[slot]++;
    }
    changeCounter++;
}

void TextureMap::deleteEvicted() {
    evictedTextures.clear();
}

}  // namespace Prism
