// Mod code translated ahead of time, as a native library: four functions (three by name, the
// fourth as mod_func_3) and the eleven variables through which such code reaches the
// runtime. FIXTURE_WITHOUT_SECTION_ADDRESSES leaves one variable out.
#include <cstdint>

#include "dedara/context.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
// Inside a linkage block a variable is defined, not only declared.
#define FIXTURE_VARIABLE __attribute__((visibility("default")))

using Func = void(uint8_t* rdram, DedaraContext* ctx);

FIXTURE_EXPORT const uint32_t dedara_api_version = 1;
extern "C" {
FIXTURE_VARIABLE Func* imported_funcs[2];
FIXTURE_VARIABLE Func* reference_symbol_funcs[2];
FIXTURE_VARIABLE uint32_t base_event_index;
FIXTURE_VARIABLE void (*dedara_trigger_event)(uint8_t* rdram, DedaraContext* ctx, uint32_t event_index);
FIXTURE_VARIABLE Func* (*get_function)(uint32_t address);
FIXTURE_VARIABLE void (*cop0_status_write)(DedaraContext* ctx, uint32_t value);
FIXTURE_VARIABLE int64_t (*cop0_status_read)(const DedaraContext* ctx);
FIXTURE_VARIABLE void (*switch_error)(const char* func, uint32_t jump_address, uint32_t table_address);
FIXTURE_VARIABLE void (*do_break)(uint32_t address);
FIXTURE_VARIABLE const int32_t* reference_section_addresses;
#ifndef FIXTURE_WITHOUT_SECTION_ADDRESSES
FIXTURE_VARIABLE uint32_t section_addresses[2];
#endif
}

// v0 = the first section's placed address + the base event index.
FIXTURE_EXPORT void offline_first(uint8_t*, DedaraContext* ctx) {
#ifndef FIXTURE_WITHOUT_SECTION_ADDRESSES
    ctx->v0 = static_cast<int32_t>(section_addresses[0] + base_event_index);
#else
    ctx->v0 = 0;
#endif
}

// Calls import 0 with a0 = 7.
FIXTURE_EXPORT void offline_second(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = 7;
    imported_funcs[0](rdram, ctx);
}

// Calls the game function of reference symbol 0.
FIXTURE_EXPORT void offline_third(uint8_t* rdram, DedaraContext* ctx) { reference_symbol_funcs[0](rdram, ctx); }

// v0 = the status word as read through the runtime.
FIXTURE_EXPORT void mod_func_3(uint8_t*, DedaraContext* ctx) { ctx->v0 = cop0_status_read(ctx); }
