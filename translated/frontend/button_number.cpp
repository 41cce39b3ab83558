// The number of the one assignable button held in a front-end input word: A 8, B 7, L 6, R 5,
// C-up 4, C-down 3, C-left 2, C-right 1; no button, several, or any other bit give 0. The
// table's cases fall through one another, each adding one to the count in v0.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/frontend/menu_pages.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace ram_access;

namespace {

constexpr uint32_t kButtonA = 0x8000u, kButtonB = 0x4000u;
constexpr uint32_t kTableLimit = 32;

// The table's case for value b: how many steps it lies above the end (0 for the end itself).
uint32_t case_steps(uint32_t b) {
    switch (b) {
        case 32: return 6;  // L
        case 16: return 5;  // R
        case 8: return 4;   // C-up
        case 4: return 3;   // C-down
        case 2: return 2;   // C-left
        case 1: return 1;   // C-right
        default: return 0;
    }
}

void add_steps(DedaraContext* ctx, uint32_t steps) { ctx->v0 = (u32(ctx->v0) + steps) & 0xFFu; }

}  // namespace

void func_801C8968(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8968);
    (void)rdram;
    const uint32_t b = u32(ctx->a1) & 0xFFFFu;
    ctx->v0 = 0;
    if (b == kButtonA) {
        ctx->v0 = 8;
    } else if (b == kButtonB) {
        ctx->v0 = 7;
    } else if (b <= kTableLimit) {
        add_steps(ctx, case_steps(b));
    }
}

void func_801C8968_801C8A14(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A14);
    (void)rdram;
    add_steps(ctx, 6);
}
void func_801C8968_801C8A20(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A20);
    (void)rdram;
    add_steps(ctx, 5);
}
void func_801C8968_801C8A2C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A2C);
    (void)rdram;
    add_steps(ctx, 4);
}
void func_801C8968_801C8A38(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A38);
    (void)rdram;
    add_steps(ctx, 3);
}
void func_801C8968_801C8A44(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A44);
    (void)rdram;
    add_steps(ctx, 2);
}
void func_801C8968_801C8A50(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A50);
    (void)rdram;
    add_steps(ctx, 1);
}
void func_801C8968_801C8A5C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8A5C);
    (void)rdram;
    add_steps(ctx, 0);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C8968, dedara::kSizeToNext, func_801C8968);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A14, dedara::kSizeToNext, func_801C8968_801C8A14);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A20, dedara::kSizeToNext, func_801C8968_801C8A20);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A2C, dedara::kSizeToNext, func_801C8968_801C8A2C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A38, dedara::kSizeToNext, func_801C8968_801C8A38);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A44, dedara::kSizeToNext, func_801C8968_801C8A44);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A50, dedara::kSizeToNext, func_801C8968_801C8A50);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8A5C, dedara::kSizeToNext, func_801C8968_801C8A5C);

}  // namespace bmk::translated
