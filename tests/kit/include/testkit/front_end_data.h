#pragma once
// What the front end's core reads from the overlay image at fixed addresses, planted in
// RDRAM: the attract cycle's jump table, `fe_enter_menu_targets`, the save thread's
// command table, the VI mode records 9
// and 23 (each filled with its own index), the VI mode words (9 applied, none waiting), the
// TV type, the far plane and the tune byte; plus element slots and the pointer table the
// tests choose. It also loads the boot, resident and front-end code sections, so that
// their routines resolve by address. Header only: include it from targets that link
// bmk_translated.
#include <cstdint>

#include "dedara/rdram.h"
#include "dedara/sections.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/saves.h"
#include "translated/sections.h"

namespace testkit {

struct FrontEndData {
    static constexpr float kFarPlane = 4000.0f;
    static constexpr uint32_t kInitialTune = 0xFF;  // no tune asked for yet
    static constexpr uint32_t kAttractEntries[6] = {0x801AD318u, 0x801AD344u, 0x801AD3B0u,
                                                    0x801AD3E4u, 0x801AD470u, 0x801AD344u};
    static constexpr uint32_t kEnterMenuEntries[5] = {0x801AED10u, 0x801AED24u, 0x801AED38u, 0x801AED4Cu,
                                                      0x801AED5Cu};
    // The save thread's entries for commands 2 to 11, in command order.
    static constexpr uint32_t kSaveCommandEntries[10] = {0x801CCD7Cu, 0x801CCD9Cu, 0x801CCDD0u, 0x801CCDE0u,
                                                         0x801CCDFCu, 0x801CCE0Cu, 0x801CCE34u, 0x801CCD8Cu,
                                                         0x801CCE1Cu, 0x801CCE2Cu};

    explicit FrontEndData(uint8_t* rdram) : rdram_(rdram) {
        namespace t = bmk::translated;
        dedara::register_code_sections(t::section_table(), t::overlay_section_table());
        dedara::reset_code_sections();
        for (uint32_t section : {t::kSectionBoot, t::kSectionResident, t::kSectionFrontEnd}) {
            const auto& span = t::kSectionSpans[section];
            dedara::overlay_load(span.rom, span.ram, span.size);
        }
        plant();
    }
    // Only the planted data, into a RAM image that no routine runs on (a cartridge's build).
    struct DataOnly {};
    FrontEndData(uint8_t* rdram, DataOnly) : rdram_(rdram) { plant(); }

    void plant() {
        namespace fe = bmk::translated::frontend;
        for (uint32_t k = 0; k < 6; ++k) w32(fe::kAttractJumpTable + 4 * k, kAttractEntries[k]);
        for (uint32_t k = 0; k < 5; ++k) w32(fe::kFeEnterMenuTargets + 4 * k, kEnterMenuEntries[k]);
        for (uint32_t k = 0; k < 10; ++k) w32(fe::kSaveCommandTable + 4 * k, kSaveCommandEntries[k]);
        for (uint32_t index : {9u, 23u}) {
            for (uint32_t b = 0; b < 80; b += 4) w32(vi_record(index) + b, index << 24 | b);
        }
        w32(fe::kFeViModeApplied, 9);
        w32(fe::kFeViModePending, 0xFFFFFFFFu);
        w32(fe::kTvTypeWord, 1);
        dedara::swc1(rdram_, static_cast<int32_t>(fe::kFeFarPlane), kFarPlane);
        dedara::sb(rdram_, static_cast<int32_t>(fe::kFeMusicByte), kInitialTune);
        for (uint32_t i = 0; i < fe::kUiElementSlotCount; ++i) {
            slot(i, 0, 0, 0);
            w32(fe::kUiElementPointers + 4 * i, slot_address(i));
        }
    }

    // Element slot i with its routine, display list and flag mask; not started.
    uint32_t slot(uint32_t i, uint32_t routine, uint32_t list, uint32_t mask) {
        namespace fe = bmk::translated::frontend;
        const uint32_t s = slot_address(i);
        w32(s + fe::kSlotRoutine, routine);
        w32(s + fe::kSlotDisplayList, list);
        w32(s + fe::kSlotMask, mask);
        w32(s + 12, 0);
        w32(s + fe::kSlotStartFrame, 0xFFFFFFFFu);
        return s;
    }

    static uint32_t slot_address(uint32_t i) {
        namespace fe = bmk::translated::frontend;
        return fe::kUiElementTable + fe::kUiElementSlotSize * i;
    }
    static uint32_t vi_record(uint32_t index) { return bmk::translated::frontend::kViModeNtsc + 80 * index; }

private:
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    uint8_t* rdram_;
};

}  // namespace testkit
