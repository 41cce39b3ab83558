/*
 * Collects the embedded SPIR-V arrays into one table of pointers and byte sizes, built on first
 * request and shared afterwards. Specialisation modules go into a normal and a compact list with
 * identical slot numbers, so a slot computed from a key fits either list.
 */
#include "prism/raster/raster_shader_blobs.h"

#include <cstdint>

#include "spv_rasterUberVS.h"
#include "spv_rasterUberPS.h"
#include "spv_rasterUberPSMS.h"
#include "spv_rasterUberPSCompact.h"
#include "spv_rasterUberPSMSCompact.h"
#include "spv_ditherNoiseAddPS.h"
#include "spv_ditherNoiseSubPS.h"
#include "spv_ditherNoiseSubOnlyPS.h"
#include "spv_rasterSpecVS.h"
#include "spv_rasterSpecVSFlat.h"
#include "spv_rasterSpecPS.h"
#include "spv_rasterSpecPSMS.h"
#include "spv_rasterSpecPSFlat.h"
#include "spv_rasterSpecPSFlatMS.h"
#include "spv_rasterSpecPSCompact.h"
#include "spv_rasterSpecPSMSCompact.h"
#include "spv_rasterSpecPSFlatCompact.h"
#include "spv_rasterSpecPSFlatMSCompact.h"

namespace Prism {

// Needs the array itself: given a pointer, sizeof would yield the pointer's size.
#define BLOB(name) RasterShaderBlob{name, sizeof(name)}

RasterShaderBlobs makeBlobs() {
    // The entries are positional and share one type, so they must follow the field order of
    // RasterShaderBlobs; a swapped pair would still compile.
    RasterShaderBlobs blobs = {
        {spv_rasterUberVS, sizeof(spv_rasterUberVS)},
        {spv_rasterUberPS, sizeof(spv_rasterUberPS)},
        {spv_rasterUberPSMS, sizeof(spv_rasterUberPSMS)},
        {spv_rasterUberPSCompact, sizeof(spv_rasterUberPSCompact)},
        {spv_rasterUberPSMSCompact, sizeof(spv_rasterUberPSMSCompact)},
        {spv_ditherNoiseAddPS, sizeof(spv_ditherNoiseAddPS)},
        {spv_ditherNoiseSubPS, sizeof(spv_ditherNoiseSubPS)},
        {spv_ditherNoiseSubOnlyPS, sizeof(spv_ditherNoiseSubOnlyPS)},
    };
    const RasterShaderBlob vertex[2] = {BLOB(spv_rasterSpecVS), BLOB(spv_rasterSpecVSFlat)};
    // Runs parallel to pixel and compact below: index 3 puts the flat multisampled module into
    // slot 9 of both lists.
    const uint32_t pixelSlots[4] = {2, 3, 8, 9};
    const RasterShaderBlob pixel[4] = {BLOB(spv_rasterSpecPS), BLOB(spv_rasterSpecPSMS), BLOB(spv_rasterSpecPSFlat),
                                       BLOB(spv_rasterSpecPSFlatMS)};
    const RasterShaderBlob compact[4] = {BLOB(spv_rasterSpecPSCompact), BLOB(spv_rasterSpecPSMSCompact),
                                         BLOB(spv_rasterSpecPSFlatCompact), BLOB(spv_rasterSpecPSFlatMSCompact)};
    // The vertex modules have no compact variant, so both lists get the same two.
    for (uint32_t i = 0; i < 2; i++) {
        blobs.specializationModules[i] = vertex[i];
        blobs.specializationModulesCompact[i] = vertex[i];
    }
    for (uint32_t i = 0; i < 4; i++) {
        blobs.specializationModules[pixelSlots[i]] = pixel[i];
        blobs.specializationModulesCompact[pixelSlots[i]] = compact[i];
    }
    return blobs;
}

// The language makes the first call initialise the static once, even when several threads arrive
// together.
const RasterShaderBlobs& rasterShaderBlobs() {
    static const RasterShaderBlobs blobs = makeBlobs();
    return blobs;
}

}  // namespace Prism
