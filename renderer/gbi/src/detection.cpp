// Microcode detection: the starts of the text and data segments hashed against the known
// builds.
#include "prism/gbi/gbi.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace Prism {

namespace {

// detectMicrocode compares entries by address, so a build's text group and data group must both
// point to this one object; an equal copy would not match.
const GbiEntry kF3DEX2Fifo208{"F3DEX2.fifo 2.08", kGbiF3DEX2, {0, 0, 0, 0}, 0};
const GbiEntry kS2DEX2Fifo208{"S2DEX2.fifo 2.08", kGbiS2DEX2, {0, 0, 0, 0}, 0};

struct StateDeleter {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

// The index of the last group whose hash matches the segment's start, or -1.
int matchSegment(const std::vector<GbiHashGroup>& groups, const uint8_t* rdram, uint64_t rdramSize,
                 uint32_t address) {
    // One running state serves all the groups. They are sorted by byte count, so each only adds
    // the bytes beyond the previous length, and taking a digest leaves the state ready for more.
    // Out of order, a short group would be compared with the hash of a longer start.
    std::unique_ptr<XXH3_state_t, StateDeleter> hashState(XXH3_createState());
    XXH3_64bits_reset(hashState.get());
    static const std::array<uint8_t, 256> zeros = {};
    uint64_t hashed = 0;
    uint64_t current = 0;
    int match = -1;
    for (size_t i = 0; i < groups.size(); i++) {
        const GbiHashGroup& g = groups[i];
        if (g.byteCount > hashed) {
            // Bytes past RDRAM's end hash as zero.
            uint64_t position = uint64_t(address) + hashed;
            uint64_t remaining = g.byteCount - hashed;
            // With 0x800000 bytes of RDRAM, address 0x7FFF00 and a length of 1056, the first step
            // hashes 256 real bytes, and the other 800 are zeros fed in pieces of at most 256.
            while (remaining > 0) {
                if (position < rdramSize) {
                    const uint64_t n = std::min(remaining, rdramSize - position);
                    XXH3_64bits_update(hashState.get(), rdram + position, size_t(n));
                    position += n;
                    remaining -= n;
                } else {
                    const uint64_t n = std::min<uint64_t>(remaining, zeros.size());
                    XXH3_64bits_update(hashState.get(), zeros.data(), size_t(n));
                    position += n;
                    remaining -= n;
                }
            }
            current = XXH3_64bits_digest(hashState.get());
            hashed = g.byteCount;
        }
        // The search goes on after a match, so a longer matching group replaces a shorter one.
        if (current == g.hash) {
            match = int(i);
        }
        if (g.hash == kGbiProbeHash) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", static_cast<unsigned long long>(current),
                        static_cast<unsigned>(hashed));
        }
    }
    return match;
}

// N64 byte `offset` of the data segment, or 0 past RDRAM.
uint8_t n64Byte(const uint8_t* rdram, uint64_t rdramSize, uint64_t address) {
    // RDRAM is stored as little-endian host words, so the bytes of each word are reversed: N64
    // byte 0 is at host index 3, byte 1 at index 2.
    const uint64_t host = address ^ 3;
    return host < rdramSize ? rdram[host] : 0;
}

uint32_t n64Word(const uint8_t* rdram, uint64_t rdramSize, uint64_t address) {
    uint32_t v = 0;
    for (uint64_t k = 0; k < 4; k++) {
        // Assembled byte by byte with the most significant first, which also works for addresses
        // that are not word-aligned.
        v = (v << 8) | n64Byte(rdram, rdramSize, address + k);
    }
    return v;
}

uint32_t n64Half(const uint8_t* rdram, uint64_t rdramSize, uint64_t address) {
    return (uint32_t(n64Byte(rdram, rdramSize, address)) << 8) | n64Byte(rdram, rdramSize, address + 1);
}

}  // namespace

// The build name the data segment carries, and the sizes the F3DEX2 and S2DEX2 builds record.
void printMicrocodeName(const uint8_t* rdram, uint64_t rdramSize, uint32_t data) {
    std::array<char, 2048> buffer;
    for (uint32_t k = 0; k < buffer.size(); k++) {
        // The text has to be read through the byte swap; searched directly in RDRAM, its letters
        // would be out of order within each word.
        buffer[k] = char(n64Byte(rdram, rdramSize, uint64_t(data) + k));
    }
    const std::string_view all(buffer.data(), buffer.size());
    const size_t start = all.find("RSP");
    if (start == std::string_view::npos) {
        return;
    }
    size_t end = start;
    // The name ends at a zero, a newline or another code up to 10. The unsigned cast keeps bytes
    // from 0x80 up from counting as negative and ending it early.
    while (end < all.size() && uint8_t(all[end]) > 10) {
        end++;
    }
    const std::string_view name = all.substr(start, end - start);
    if (name.empty()) {
        return;
    }
    // The view has no terminating zero, so its length is passed along.
    std::fprintf(stderr, "Detected name in data: %.*s\n", int(name.size()), name.data());
    if (name.size() < 5) {
        return;
    }
    // The offsets below are used only for names containing "2."; for other builds just the name is
    // printed.
    const bool version2 = name.find("2.") != std::string_view::npos;
    if (name.find("F3DEX") != std::string_view::npos && version2) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     n64Word(rdram, rdramSize, uint64_t(data) + 0x410) +
                         n64Half(rdram, rdramSize, uint64_t(data) + 0x414) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", n64Half(rdram, rdramSize, uint64_t(data) + 0x380));
    }
    if (name.find("S2DEX") != std::string_view::npos && version2) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     n64Word(rdram, rdramSize, uint64_t(data) + 0x31C) +
                         n64Half(rdram, rdramSize, uint64_t(data) + 0x320) + 1);
    }
}

MicrocodeDatabase::MicrocodeDatabase(std::vector<GbiHashGroup> textGroups, std::vector<GbiHashGroup> dataGroups)
    : text(std::move(textGroups)), data(std::move(dataGroups)) {
    // matchSegment's running hash depends on this order. The stable sort keeps groups of equal
    // length as they were given, and among those the last match wins.
    auto byCount = [](const GbiHashGroup& a, const GbiHashGroup& b) { return a.byteCount < b.byteCount; };
    std::stable_sort(text.begin(), text.end(), byCount);
    std::stable_sort(data.begin(), data.end(), byCount);
}

const MicrocodeDatabase& MicrocodeDatabase::builtIn() {
    // Built once, on the first call. The data groups may stand in any order here, since the
    // constructor puts 912 ahead of 1056.
    static const MicrocodeDatabase database(
        {
            {5008, 0xCF55FAE288BFE48DULL, {&kF3DEX2Fifo208}},
            {6336, 0x9300F34F3B438634ULL, {&kS2DEX2Fifo208}},
        },
        {
            {1056, 0x3D4CAB9C82AD3772ULL, {&kF3DEX2Fifo208}},
            {912, 0x507670688A6E0671ULL, {&kS2DEX2Fifo208}},
        });
    return database;
}

GbiOpTable* detectMicrocode(GbiRegistry& registry, const MicrocodeDatabase& database, const uint8_t* rdram,
                            uint64_t rdramSize, uint32_t textAddress, uint32_t dataAddress, bool* notInDatabase) {
    if (notInDatabase != nullptr) {
        *notInDatabase = false;
    }
    const int textMatch = matchSegment(database.text, rdram, rdramSize, textAddress);
    const int dataMatch = matchSegment(database.data, rdram, rdramSize, dataAddress);
    if (textMatch < 0 || dataMatch < 0) {
        // The caller says what becomes of the lists, and says it once: a message here
        // claimed at every start that the game could not be drawn while its lists were
        // decoded under the fallback family all the same.
        if (notInDatabase != nullptr) {
            *notInDatabase = true;
        }
        return nullptr;
    }
    const GbiEntry* chosen = nullptr;
    const auto& dataEntries = database.data[size_t(dataMatch)].entries;
    // A hash may belong to several builds, so only one listed for both segments is accepted, and
    // the last such entry in the text group wins.
    for (const GbiEntry* entry : database.text[size_t(textMatch)].entries) {
        if (std::find(dataEntries.begin(), dataEntries.end(), entry) != dataEntries.end()) {
            chosen = entry;
        }
    }
    if (chosen == nullptr) {
        std::fprintf(stderr,
                     "Unable to find a GBI that is shared between the text and data segment. Is the GBI database "
                     "configured incorrectly?\n");
        return nullptr;
    }
    GbiOpTable& table = registry.table(chosen->type);
    // Type 0 marks a table that has not been set up, so this happens once per family. The RDP
    // handlers go in first because the family's own commands are laid over them.
    if (table.type == 0) {
        table.type = chosen->type;
        installRdpHandlers(table, true);
        setupFamily(table, chosen->type);
    }
    // Set on each detection and not only at set-up, because builds of one family share a table but
    // may differ in these values.
    table.flags = chosen->flags;
    table.pointLighting = chosen->pointLighting;
    return &table;
}

}  // namespace Prism
