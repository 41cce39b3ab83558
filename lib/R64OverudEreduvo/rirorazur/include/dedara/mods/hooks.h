#pragma once
// Hooks: mod functions run at the entry or the return of a game function (or of another
// mod's function). Every distinct hooked place gets a slot number when mods are placed;
// code reaching a hooked place calls run_hook with the slot, which calls every mod
// function of the slot with the caller's registers. Hook functions at a return read the
// hooked function's return value through the dedarahook_get_return_* exports.
//
// The run-time slot table is filled while mods load, before any game thread runs, and
// only read afterwards, so dispatch takes no lock.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "dedara/context.h"

namespace dedara::mods {

class ModManager;

// A hooked place: the ROM address of the hooked function's section, its vram, and whether
// the hook runs at its return.
struct HookSlotKey {
    uint32_t section_vrom = 0;
    uint32_t vram = 0;
    bool at_return = false;
    auto operator<=>(const HookSlotKey&) const = default;
};

// The slot numbers of the hooked places of a load, given out in first-seen order.
struct HookSlotIndices {
    std::map<HookSlotKey, std::size_t> index_by_key;
    std::vector<HookSlotKey> keys;  // position = slot number

    // The key's slot number; a new key gets the next number.
    std::size_t add(const HookSlotKey& key) {
        auto [it, added] = index_by_key.try_emplace(key, keys.size());
        if (added) keys.push_back(key);
        return it->second;
    }
    std::size_t size() const { return keys.size(); }
    void clear() {
        index_by_key.clear();
        keys.clear();
    }
};

// Resizes the run-time slot table: new slots are empty and run at an entry; slots beyond
// `count` are dropped.
void set_hook_slot_count(std::size_t count);
std::size_t hook_slot_count();
void set_hook_slot_at_return(std::size_t slot, bool at_return);
void add_hook_to_slot(std::size_t slot, uint64_t mod_index, Func* func);
// Orders every slot's hooks by the mods' load order: first mod first at an entry, first
// mod last at a return, so entry and return hooks nest.
void sort_hook_slots(const ModManager& manager);
void reset_hook_slots();

// Calls every hook of the slot, each starting from the registers with which run_hook was
// entered; the caller continues with exactly those registers. A slot number out of range
// ends the program.
void run_hook(uint8_t* rdram, DedaraContext* ctx, std::size_t slot);

// The return-value exports. Each reads the registers with which the innermost running
// run_hook of this thread was entered and writes the value into the caller's registers.
void dedarahook_get_return_s32(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_u32(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_ptr(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_s16(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_u16(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_s8(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_u8(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_s64(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_u64(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_float(uint8_t* rdram, DedaraContext* ctx);
void dedarahook_get_return_double(uint8_t* rdram, DedaraContext* ctx);

// Registers the eleven exports above for mods to import from "*".
void register_hook_return_exports();

}  // namespace dedara::mods
