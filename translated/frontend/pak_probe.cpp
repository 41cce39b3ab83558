// The save device probe: which controller ports hold a Controller Pak, the EEPROM kind, the
// initialisation of Paks newly put into ports 0 and 1, and the handling of Controller Pak
// error codes with the player's message.
#include "dedara/kit.h"
#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "dedara/pak.h"
#include "dedara/save.h"
#include "frontend_kit.h"
#include "translated/audio/driver.h"
#include "translated/boot/routines.h"
#include "translated/frontend/saves.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace saves;
using namespace ram_access;

namespace {

// A probe rebuilds kPakPresence, one bit per port, and initialises the Paks in ports 0 and 1 whose
// bits were clear before. save_device_probe and pak_error_handle call each other: the probe hands
// a failed initialisation to the handler, and the handler probes again when a Pak seems absent or
// needs initialising anew. kProbeFlag, added to the code, tells the handler that the probe itself
// is calling. Callers test the presence bit after a probe, because a result of 0 can also mean
// that no new Pak was found.
constexpr uint32_t kContStartQuery = 0x80035BD0u;
constexpr uint32_t kContGetQuery = 0x80035C54u;
constexpr uint32_t kProbeFlag = 0x100u;
constexpr uint32_t kCodeReinit = 2, kCodeRepair = 3;

// A result of 0 means the code has no text, and the handler then leaves the current message alone.
uint32_t error_text(uint32_t code) {
    switch (code) {
        case 1: return 0x802954D0u;
        case 10:
        case 11: return 0x802954F0u;
        case 4: return 0x8029551Cu;
        case 7: return 0x80295544u;
        case 8: return 0x80295568u;
        default: return 0;
    }
}

// Initialises port p's Pak when its bit is set now and was clear before the query: true
// when that failed (its bit is then cleared and v0 holds the code for the handler).
bool probe_pak_init(uint8_t* rdram, DedaraContext* ctx, uint32_t port, uint32_t old, uint32_t inserted,
                    uint32_t result) {
    // The arguments old, inserted and result are addresses of words in the caller's frame, not
    // values.
    const uint32_t bit = 1u << port;
    if ((rd8(rdram, kPakPresence) & bit) == 0 || (rd32(rdram, old) & bit) != 0) return false;
    wr32(rdram, inserted, 1);
    ctx->a0 = reg(audio_ram::kControllerQueue);
    ctx->a1 = reg(kPakPfsRecords + kPakPfsRecordSize * port);
    ctx->a2 = port;
    dedara::osPfsInit_dedara(rdram, ctx);  // answers at once
    if (ctx->v0 == 0) {
        wr32(rdram, result, 0);
        return false;
    }
    // With the bit cleared, the next probe sees this Pak as newly inserted and tries to initialise
    // it again.
    wr8(rdram, kPakPresence, rd8(rdram, kPakPresence) & ~bit);
    return true;
}

}  // namespace

// Takes the controller queue in a0 and the address of the presence byte in a1; v0 returns the
// error byte of port 0's record.
void pak_query_status(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CCBA0, 0x801CCBA2, 0x801CCBAA, 0x801CCBB2);
    static constexpr int64_t kFrame = 0x30;
    static constexpr uint32_t kStatus = 0x10, kQueue = 0x20, kByte = 0x24, kFrameRa = 0x2C;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kQueue), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kByte), u32(ctx->a1));
    wr8(rdram, u32(ctx->a1), 0);
    DEDARA_CALL(0x801CCBA2, kContStartQuery, dedara::cont_start_query_dedara);
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kQueue)));
    ctx->a1 = 0;
    // The answers may be fetched only once the query has finished, so this waits on the queue for
    // its completion message.
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL(0x801CCBAA, os_vram::kMesgRecv, dedara::mesg_recv_dedara);
    ctx->a0 = reg(FE_FRAME(kStatus));
    DEDARA_CALL(0x801CCBB2, kContGetQuery, dedara::cont_get_query_dedara);
    {
        const uint32_t byte = rd32(rdram, FE_FRAME(kByte));
        for (uint32_t n = 0; n < 4; ++n) {
            const uint32_t record = FE_FRAME(kStatus) + 4 * n;
            // A record is four bytes, with the status at 2 and the error at 3. A port counts when
            // status bit 0 is set and the error is 0: Paks in ports 0 and 2 give 1 | 4 = 5.
            if ((rd8(rdram, record + 2) & 1) != 0 && rd8(rdram, record + 3) == 0) wr8(rdram, byte, rd8(rdram, byte) | 1u << n);
        }
        ctx->v0 = reg(rd8(rdram, FE_FRAME(kStatus) + 3));
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

void save_device_probe(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CCF4C, 0x801CCF4E, 0x801CCF56, 0x801CCF5E, 0x801CCF66, 0x801CCF6E);
    static constexpr int64_t kFrame = 0x20;
    static constexpr uint32_t kOld = 0x10, kInserted = 0x14, kResult = 0x18, kFrameRa = 0x1C;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    // The old bits must be copied before the query, which clears the presence byte as its first
    // step; otherwise each Pak would look new.
    wr32(rdram, FE_FRAME(kOld), rd8(rdram, kPakPresence));
    wr32(rdram, FE_FRAME(kInserted), 0);
    wr32(rdram, FE_FRAME(kResult), 0);
    ctx->a0 = reg(audio_ram::kControllerQueue);
    ctx->a1 = reg(kPakPresence);
    DEDARA_CALL(0x801CCF4E, kPakQueryStatus, pak_query_status);
    ctx->a0 = reg(audio_ram::kControllerQueue);
    DEDARA_CALL(0x801CCF56, kEepromProbe, dedara::eeprom_probe_dedara);
    wr8(rdram, kEepromKind, u32(ctx->v0) & 0xFFu);
    // Port 1, then port 0: a Pak whose bit is new is initialised.
    if (probe_pak_init(rdram, ctx, 1, FE_FRAME(kOld), FE_FRAME(kInserted), FE_FRAME(kResult))) {
        ctx->a0 = reg(u32(ctx->v0) | kProbeFlag);
        ctx->a1 = 1;
        DEDARA_CALL(0x801CCF5E, kPakErrorHandle, pak_error_handle);
        wr32(rdram, FE_FRAME(kResult), u32(ctx->v0));
    }
    if (probe_pak_init(rdram, ctx, 0, FE_FRAME(kOld), FE_FRAME(kInserted), FE_FRAME(kResult))) {
        ctx->a0 = reg(u32(ctx->v0) | kProbeFlag);
        ctx->a1 = 0;
        DEDARA_CALL(0x801CCF66, kPakErrorHandle, pak_error_handle);
        wr32(rdram, FE_FRAME(kResult), u32(ctx->v0));
    }
    // Set by a newly found Pak even when its initialisation failed; the controllers are set up
    // once, after both ports are done.
    if (rd32(rdram, FE_FRAME(kInserted)) != 0) {
        DEDARA_CALL(0x801CCF6E, mainloop::callee::kControllerInit, controller_init);
    }
    ctx->v0 = reg(rd32(rdram, FE_FRAME(kResult)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Takes the code in a0 and the port in a1, tries to recover, and returns the code that remains, 0
// if it was resolved. pak_load and pak_save ignore that result and simply repeat their step.
void pak_error_handle(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD410, 0x801CD412, 0x801CD41A);
    static constexpr int64_t kFrame = 0x20;
    static constexpr uint32_t kCode = 0x10, kPort = 0x14, kFlag = 0x18, kFrameRa = 0x1C;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kCode), u32(ctx->a0) & ~kProbeFlag);
    wr32(rdram, FE_FRAME(kFlag), u32(ctx->a0) & kProbeFlag);
    wr32(rdram, FE_FRAME(kPort), u32(ctx->a1));
    // After a failed initialisation the bit is already clear, so without the flag this test would
    // probe again from inside the probe and could repeat without end.
    if ((rd8(rdram, kPakPresence) & (1u << rd32(rdram, FE_FRAME(kPort)))) == 0 && rd32(rdram, FE_FRAME(kFlag)) == 0) {
        DEDARA_CALL(0x801CD412, kSaveDeviceProbe, save_device_probe);
        if ((rd8(rdram, kPakPresence) & (1u << rd32(rdram, FE_FRAME(kPort)))) == 0) {
            ctx->v0 = 1;
            goto done;
        }
    }
    // Repair comes before reinitialisation so that a code 2 from the repair is still dealt with by
    // the next step.
    if (rd32(rdram, FE_FRAME(kCode)) == kCodeRepair) {
        ctx->a0 = reg(kPakPfsRecords + kPakPfsRecordSize * rd32(rdram, FE_FRAME(kPort)));
        dedara::pfs_noop_dedara(rdram, ctx);  // the file system's repair: answers at once
        wr32(rdram, FE_FRAME(kCode), u32(ctx->v0));
    }
    if (rd32(rdram, FE_FRAME(kCode)) == kCodeReinit) {
        // The probe initialises a Pak only if its bit was clear beforehand, so the bit is dropped
        // to force that. The probe's result then replaces the code.
        wr8(rdram, kPakPresence, rd8(rdram, kPakPresence) & ~(1u << rd32(rdram, FE_FRAME(kPort))));
        DEDARA_CALL(0x801CD41A, kSaveDeviceProbe, save_device_probe);
        wr32(rdram, FE_FRAME(kCode), u32(ctx->v0));
    }
    {
        const uint32_t text = error_text(rd32(rdram, FE_FRAME(kCode)));
        if (text != 0) wr32(rdram, kSaveMessage, text);
    }
    ctx->v0 = reg(rd32(rdram, FE_FRAME(kCode)));
done:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801CCBA0, 236, pak_query_status);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCF4C, 320, save_device_probe);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD410, 384, pak_error_handle);

}  // namespace bmk::translated
