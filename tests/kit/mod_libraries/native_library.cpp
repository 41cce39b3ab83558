// A mod's native library as tests load it. Built several times: with the API version 1 or 2
// (FIXTURE_API_VERSION) or none, and with the second export named apart or like the first
// library's (FIXTURE_SECOND_EXPORT).
#include <cstdint>

#include "dedara/context.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FIXTURE_API_VERSION
FIXTURE_EXPORT const uint32_t dedara_api_version = FIXTURE_API_VERSION;
#endif

// v0 = a0 + a1.
FIXTURE_EXPORT void native_add(uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(ctx->a0 + ctx->a1); }

// v0 = 0x5EC0 with the library's own mark in the high half.
FIXTURE_EXPORT void FIXTURE_SECOND_EXPORT(uint8_t*, DedaraContext* ctx) {
    ctx->v0 = static_cast<int32_t>(0x5EC0 | (FIXTURE_MARK << 16));
}
