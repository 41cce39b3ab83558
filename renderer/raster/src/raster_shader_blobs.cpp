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

namespace Prism {

const RasterShaderBlobs& rasterShaderBlobs() {
    static const RasterShaderBlobs blobs = {
        {spv_rasterUberVS, sizeof(spv_rasterUberVS)},
        {spv_rasterUberPS, sizeof(spv_rasterUberPS)},
        {spv_rasterUberPSMS, sizeof(spv_rasterUberPSMS)},
        {spv_rasterUberPSCompact, sizeof(spv_rasterUberPSCompact)},
        {spv_rasterUberPSMSCompact, sizeof(spv_rasterUberPSMSCompact)},
        {spv_ditherNoiseAddPS, sizeof(spv_ditherNoiseAddPS)},
        {spv_ditherNoiseSubPS, sizeof(spv_ditherNoiseSubPS)},
        {spv_ditherNoiseSubOnlyPS, sizeof(spv_ditherNoiseSubOnlyPS)},
    };
    return blobs;
}

}  // namespace Prism
