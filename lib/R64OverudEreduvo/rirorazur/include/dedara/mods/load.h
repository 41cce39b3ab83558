#pragma once
// Loading every enabled mod for the game being started, and undoing a load: the stages run
// in a fixed order (activation, ROM-patch conflicts and the ROM patch, dependencies,
// placement, opening and linking code, hooks), each reporting all of its failures; a failed
// stage leaves no mod loaded. Also the dependency check between mods, the BPS patches of
// ROM-patch mods, and the hooked game functions translated again with their hook calls.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dedara/game.h"
#include "dedara/mods/code_handle.h"
#include "dedara/mods/link.h"

namespace dedara::mods {

class ModManager;
struct ModEntry;

// --- BPS patches ----------------------------------------------------------------------------

enum class BpsResult : int32_t {
    Good = 0,
    Malformed = 1,       // not a BPS patch, a bad action, a size or checksum that does not match
    SourceMismatch = 2,  // the source image is not the one the patch was made from
};
// Patches bigger targets than this are refused as malformed.
inline constexpr uint64_t kBpsMaxTargetSize = 64ull << 20;
// Applies a "BPS1" patch to `source`. `out` holds the target on success; on failure its
// content is unspecified.
BpsResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                          std::vector<uint8_t>& out);

// --- dependencies ---------------------------------------------------------------------------

// The mod's required dependencies against the mods loaded for the game (`loaded_index_by_id`):
// missing ones (status 3, the id) and ones loaded at a lower version (status 4). A mod with
// dependencies, and every dependency found, can no longer be switched at run time.
void check_mod_dependencies(ModManager& manager, ModEntry& mod,
                            std::vector<std::pair<ModLoadStatus, std::string>>& out);

// --- hooked game functions translated again -------------------------------------------------

// The symbol context of the input's functions over `image` (the code they were translated
// from). False, with the context left empty, when a function lies outside the image.
bool build_regenerated_context(DedarailerContext& out, const HookRegenInput& input, std::span<const uint8_t> image);

// Translates the input's functions with their hook calls and puts each in place of the game
// function it stands for (recorded in the manager's patched functions with an empty mod id,
// so unloading puts the game's back). Null, with nothing put in place, on failure.
std::unique_ptr<ModCodeHandle> build_regenerated_code_handle(ModManager& manager, const HookRegenInput& input,
                                                             std::span<const uint8_t> image);

// The runtime's patch sections as hook regeneration reads them (empty in this game); tests
// may put a table of their own.
struct PatchSectionTable {
    std::size_t (*count)();
    uint32_t (*section_rom)(uint16_t patch);
    // Function `index` of a patch section (its offset and size); false when there is none.
    bool (*function_at)(uint16_t patch, uint64_t index, FuncEntry& out);
    HookRegenSources sources;
    std::span<const uint8_t> (*image)();
};
PatchSectionTable runtime_patch_sections();

// Translates every hooked game function of the list (sorted by section ROM address, then
// vram) again with its hook calls, from `image`; hooks on functions that patch sections
// implement are translated from the patch image.
std::vector<ModLoadErrorDetails> regenerate_hooks(ModManager& manager, const std::vector<HookListEntry>& hooks,
                                                  const SectionVromMap& sections_by_vrom,
                                                  const BasePatchedMap& base_patched, std::span<const uint8_t> image,
                                                  const PatchSectionTable& patches = runtime_patch_sections());

// --- loading --------------------------------------------------------------------------------

// Loads the enabled mods of `game` (custom game modes only when `game_mode` names them),
// placing their code from `load_address` upward; `rdram_used` receives the bytes placed.
// Answers every failure of the stage that stopped the load (none: loaded). A second call
// while mods are loaded prints "Mods already loaded!" and answers nothing.
std::vector<ModLoadErrorDetails> load_all_mods(ModManager& manager, const GameRecord& game,
                                               const std::string& game_mode, uint8_t* rdram, int32_t load_address,
                                               uint32_t& rdram_used);
// Puts back every game function that mod code stands in for, empties the load's tables
// and releases the mods' code.
void unload_all_mods(ModManager& manager);

// Whether the running game has mod code loaded (its call chains then pass through code
// that keeps no call-site record).
bool mod_code_loaded();

}  // namespace dedara::mods
