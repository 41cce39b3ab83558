// The planted fight frame of the sprite-object draw pass.
#include "testkit/sprite_object_scene.h"

#include <cmath>

#include "dedara/kit.h"

namespace testkit {

namespace {

// Game RAM of the scene (the translated area headers name these).
constexpr uint32_t kListBufferTable = 0x8004A310u;
// Selects one of the two list buffers and one of the two view matrices. The scene plants 0 here,
// yet fills both matrices.
constexpr uint32_t kFrameParity = 0x80044904u;
constexpr uint32_t kDrawOrderList = 0x801D7400u;
constexpr uint32_t kFightObjects = 0x801D34C0u;
constexpr uint32_t kSegmentEntries = 0x8004CDC0u;
constexpr uint32_t kColourTable = 0x80045BB8u;
constexpr uint32_t kMatchSetup = 0x8004E98Cu;
constexpr uint32_t kSceneNumber = 0x8004AB78u;
constexpr uint32_t kSceneScale = 0x8004AB74u;
constexpr uint32_t kSceneOffset = 0x8004AB70u;
constexpr uint32_t kObjectCallback = 0x8004A924u;
// Four records of 16 bytes, which end at 0x8004A8C8, the start of the poses; a fifth model would
// overwrite the first pose.
constexpr uint32_t kPropModels = 0x8004A888u;
constexpr uint32_t kPropPoses = 0x8004A8C8u;
constexpr uint32_t kModelCount = 0x8004ADA0u;
constexpr uint32_t kCameraPosition = 0x800694BCu;
// One 4 x 4 float matrix for each frame parity, 64 bytes apart. The pair ends at 0x800695F0,
// exactly where the projection matrix starts.
constexpr uint32_t kCameraViewMatrix = 0x80069570u;
constexpr uint32_t kCameraProjection = 0x800695F0u;
constexpr uint32_t kSizeConstant = 0x80048DACu;
constexpr uint32_t kDegreeFactor = 0x80048FB0u;
constexpr uint32_t kMirrorDegToRad = 0x80045AE0u;
constexpr uint32_t kSpriteSetTable = 0x80045EF0u;
constexpr uint32_t kImageSets = 0x80045FB4u;
constexpr uint32_t kFloorImageMode = 0x8004AB79u;

// Neighbours stood in for.
constexpr uint32_t kFighterDraw = 0x8001E37Cu;
constexpr uint32_t kSpriteTableLookup = 0x8001D824u;
constexpr uint32_t kSpriteFramesLoad = 0x800241FCu;
constexpr uint32_t kLightCallback = 0x80016958u;

// Image data of every slot: a 32 x 48 image.
constexpr uint32_t kImagePlanes = 0x80400000u;
constexpr uint32_t kImageWidth = 32, kImageHeight = 48;

// The four helpers take addresses as unsigned numbers and cast them for the runtime, so 0x80044904
// arrives as a negative int32_t.
void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }
void wf(uint8_t* r, uint32_t a, float v) { dedara::swc1(r, static_cast<int32_t>(a), v); }

// Fills the 28-byte entry n and leaves the bytes it does not name as they were. Image data repeats
// after eight entries: entry 10 uses the addresses of entry 2, 0x80408000 and 0x80424000. Eight
// steps of 0x4000 end at 0x20000, where the second group of addresses starts.
void describe_image(uint8_t* r, uint32_t n, uint32_t mode) {
    const uint32_t e = kSegmentEntries + 28 * n;
    w32(r, e + 0, kImagePlanes + 0x4000 * (n % 8));
    w32(r, e + 4, kImagePlanes + 0x20000 + 0x2000 * (n % 8));
    w16(r, e + 8, kImageWidth / 2);
    w16(r, e + 10, kImageHeight / 2);
    w16(r, e + 12, kImageWidth);
    w16(r, e + 14, kImageHeight);
    w16(r, e + 16, kImageWidth);
    w16(r, e + 18, kImageHeight);
    w16(r, e + 24, mode);
}

struct Planted {
    uint32_t kind, anim, frame, side, character;
    int32_t x, z, height;
    uint32_t extra;  // model number, fixed byte or alternate set by kind
};

// Writes one 256-byte object record; fields it does not write keep what the RAM held. Some values
// come from the slot and not from the row, so moving a row of the table changes them too: slot 6
// gets 0x80 at +36, slot 10 gets 20 at +151.
void plant_object(uint8_t* r, uint32_t slot, const Planted& p) {
    const uint32_t o = kFightObjects + 256 * slot;
    w8(r, o, p.kind);
    w32(r, o + 4, static_cast<uint32_t>(p.x));
    w32(r, o + 8, static_cast<uint32_t>(p.z));
    w32(r, o + 12, static_cast<uint32_t>(p.height));
    w8(r, o + 20, p.frame);
    w8(r, o + 36, slot % 3 == 0 ? 0x80 : 0);
    w16(r, o + 52, p.anim);
    w8(r, o + 84, p.side);
    w8(r, o + 85, p.character);
    w8(r, o + 142, slot % 8);
    w8(r, o + 151, slot % 5 == 0 ? 20 : 0);
    w32(r, o + 152, 30);
    w8(r, o + 180, p.side);
    // The extra value goes to a different offset for each group of kinds that uses it; for other
    // kinds it is ignored.
    if (p.kind == 21) w8(r, o + 58, p.extra);
    if (p.kind == 40 || p.kind == 59) w8(r, o + 86, p.extra);
    if (p.kind == 61) w8(r, o + 148, p.extra);
    // Applies to the third row of the table, which lands in slot 4 with kind 18.
    if (p.kind == 18 && slot == 4) w16(r, o + 202, 40);  // one clip band
}

}  // namespace

void plant_sprite_object_scene(uint8_t* r) {
    w32(r, kListBufferTable, kSceneListBuffer);
    // The second buffer follows the first directly, so the two form one range of 2 *
    // kSceneListBufferSize bytes, the limit the fighter fake checks against.
    w32(r, kListBufferTable + 4, kSceneListBuffer + kSceneListBufferSize);
    w8(r, kFrameParity, 0);
    w8(r, kSceneNumber, 2);
    wf(r, kSceneScale, 1.0f);
    wf(r, kSceneOffset, 0.0f);
    wf(r, kDegreeFactor, static_cast<float>(M_PI / 180.0));
    wf(r, kMirrorDegToRad, static_cast<float>(M_PI / 180.0));
    w8(r, kMatchSetup, 1);
    w8(r, kMatchSetup + 1, 3);
    w32(r, kObjectCallback, kLightCallback);

    // Camera 400 units in front of the scene's origin: depth scale 4096 there.
    wf(r, kCameraPosition + 8, 400.0f);
    wf(r, kSizeConstant, 4096.0f * 400.0f);
    for (uint32_t parity = 0; parity < 2; ++parity) {
        const uint32_t m = kCameraViewMatrix + 64 * parity;
        // A step of 20 bytes is one row and one column of four-byte floats, so this sets the
        // diagonal.
        for (uint32_t i = 0; i < 4; ++i) wf(r, m + 20 * i, 1.0f);
        // Element 14 is the z translation: a point at z = 50 comes out at depth -350.
        wf(r, m + 56, -400.0f);
    }
    wf(r, kCameraProjection, 1.0f);
    wf(r, kCameraProjection + 20, 1.0f);

    for (uint32_t n = 0; n < 34; ++n) describe_image(r, n, n % 3 == 0 ? 5 : 0);
    for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t i = 0; i < 9; ++i) w8(r, kColourTable + 9 * n + i, (n * 31 + i * 17) & 0xFF);
    // Frame slots of the characters' anims: row c of (key, slot) pairs.
    for (uint32_t c = 0; c < 10; ++c) {
        // Fourteen bytes hold the seven pairs. Some anims planted below, such as 88 and 175, have
        // no pair here, so the scene also has objects whose anim the rows do not list.
        const uint32_t row = kSpriteSetTable + 14 * c;
        const uint32_t pairs[7][2] = {{40, 0}, {41, 1}, {42, 2}, {109, 3}, {116, 4}, {176, 1}, {0, 0}};
        for (uint32_t k = 0; k < 7; ++k) {
            w8(r, row + 2 * k, pairs[k][0]);
            w8(r, row + 2 * k + 1, pairs[k][1]);
        }
    }
    // Two built-in image sets of four images.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t arrays = 0x80300000u + 0x1000 * k;
        w16(r, kImageSets + 2 * k, 4);
        // The pointers are grouped by array, not by set: for each of the five arrays the pointers
        // of both sets lie side by side. Set 1, array 2 is at kImageSets + 24 and holds
        // 0x80301200.
        for (uint32_t a = 0; a < 5; ++a) w32(r, kImageSets + 4 + 8 * a + 4 * k, arrays + 0x100 * a);
        for (uint32_t i = 0; i < 4; ++i) {
            w32(r, arrays + 4 * i, kImagePlanes + 0x800 * i);
            w16(r, arrays + 0x100 + 2 * i, kImageWidth);
            w16(r, arrays + 0x200 + 2 * i, kImageHeight);
            w16(r, arrays + 0x300 + 2 * i, kImageWidth / 2);
            w16(r, arrays + 0x400 + 2 * i, kImageHeight / 2);
        }
    }
    // Four prop models of two parts each, posed.
    for (uint32_t m = 0; m < 4; ++m) {
        w32(r, kPropModels + 16 * m + 12, 0x80500000u + 0x100 * m);
        w32(r, kPropModels + 16 * m + 8, 0x80500080u + 0x100 * m);
        for (uint32_t i = 0; i < 3; ++i) wf(r, kPropPoses + 20 * m + 4 * i, 15.0f * (m + i));
        wf(r, kPropPoses + 20 * m + 12, m % 2 ? 1.0f : 0.0f);
    }
    w8(r, kFloorImageMode, 0);

    // Draw order: slot p at position p; the fighters at 20 and 11.
    for (uint32_t p = 0; p < 40; ++p) w8(r, kDrawOrderList + p, p);
    // Two swaps, so the list still names each of the 40 slots once.
    w8(r, kDrawOrderList + 0, 20);
    w8(r, kDrawOrderList + 20, 0);
    w8(r, kDrawOrderList + 1, 11);
    w8(r, kDrawOrderList + 11, 1);
    for (uint32_t f = 0; f < 2; ++f) {
        const uint32_t o = kFightObjects + 256 * f;
        // Slots 0 and 1 do not go through plant_object; this word, 4096 and 4296, is what the
        // scene gives them.
        w32(r, o + 112, 4096 + 200 * f);
    }

    // Row i lands in slot i + 2, after the two fighters, so 38 rows fill the 40 slots of the draw
    // order. The row of zeros leaves slot 37 with kind 0 among planted ones.
    const Planted objects[38] = {
        {18, 40, 1, 0, 2, -60, 20, 0, 0},   {18, 40, 2, 0, 2, -40, 10, 0, 0},  {18, 41, 3, 1, 4, 60, 0, 0, 0},
        {18, 42, 1, 1, 4, 80, -30, 0, 0},   {18, 88, 3, 0, 2, 0, 40, 0, 0},    {30, 21, 1, 0, 2, 10, 0, 50, 0},
        {30, 21, 2, 1, 4, 20, 0, 60, 0},    {30, 109, 1, 0, 2, -30, 0, 0, 0},  {30, 175, 1, 0, 2, 30, 0, 0, 0},
        {30, 176, 2, 1, 4, 35, 5, 0, 0},    {21, 5, 1, 0, 0, -100, 0, 40, 0},  {21, 6, 2, 0, 0, -90, 0, 40, 0},
        {21, 7, 1, 0, 0, 0, 0, 0, 1},       {26, 3, 1, 0, 0, 90, 0, 30, 0},    {17, 1, 1, 0, 0, 100, 50, 0, 0},
        {17, 2, 3, 0, 0, -110, 50, 0, 0},   {17, 1, 9, 0, 0, 120, 60, 0, 0},   {33, 0, 0, 0, 0, 0, 0, 0, 0},
        {33, 0, 0, 1, 0, 0, 0, 0, 0},       {40, 0, 0, 1, 0, -150, -100, 0, 0}, {40, 0, 0, 2, 0, 150, -100, 0, 1},
        {40, 0, 0, 0, 0, 0, -150, 0, 2},    {41, 0, 1, 0, 0, -200, 50, 20, 0}, {41, 0, 1, 1, 0, 200, 50, 20, 0},
        {56, 0, 1, 0, 2, -20, 60, 0, 0},    {56, 0, 2, 1, 4, 20, 60, 0, 0},    {56, 0, 3, 0, 2, 40, 70, 0, 0},
        {56, 0, 4, 1, 4, -40, 70, 0, 0},    {59, 0, 0, 0, 0, 100, -120, 0, 1}, {59, 0, 0, 0, 0, -100, -120, 0, 0},
        {61, 40, 1, 0, 0, 50, 30, 70, 0},   {61, 40, 1, 0, 0, -50, 30, 70, 0}, {61, 12, 2, 0, 0, 0, 80, 90, 119},
        {31, 0, 0, 0, 0, 5, 5, 0, 0},       {31, 0, 0, 1, 0, -5, 5, 0, 0},     {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {18, 116, 1, 1, 4, 70, 20, 0, 0},   {30, 178, 1, 0, 2, 0, 0, 0, 0},
    };
    for (uint32_t i = 0; i < 38; ++i) plant_object(r, 2 + i, objects[i]);
}

void add_sprite_object_scene_fakes(Fakes& fakes) {
    fakes.add(kFighterDraw, [](uint8_t* r, DedaraContext* ctx) {
        const uint32_t word = static_cast<uint32_t>(ctx->a0);
        uint32_t at = dedara::lwu(r, static_cast<int32_t>(word));
        for (uint32_t i = 0; i < kSceneFighterCommands; ++i, at += 8) {
            // Skips a command that would not fit whole: the last one that fits starts 8 bytes
            // before the end of the two buffers. The pointer still advances by 8, so the word
            // written back counts skipped commands too.
            if (at - kSceneListBuffer + 8 <= 2 * kSceneListBufferSize) {
                w32(r, at, 0xE4000000u | i);
                w32(r, at + 4, static_cast<uint32_t>(ctx->a1));
            }
        }
        w32(r, word, at);
    });
    // The lookup makes its slot current and describes a 32 x 48 frame there, its mode by
    // the record number.
    fakes.add(kSpriteTableLookup, [](uint8_t* r, DedaraContext* ctx) {
        const uint32_t n = static_cast<uint32_t>(ctx->a0);
        w32(r, 0x8004E968u, n);
        if (n < 40) describe_image(r, n, static_cast<uint32_t>(ctx->a1) % 2 ? 5 : 0);
    });
    fakes.add(kSpriteFramesLoad, [](uint8_t* r, DedaraContext*) { w8(r, 0x8004F285u, 1); });
    fakes.add(kLightCallback, [](uint8_t* r, DedaraContext* ctx) {
        const uint32_t rec = static_cast<uint32_t>(ctx->a0);
        w16(r, rec + 40, 30);
        w16(r, rec + 42, static_cast<uint32_t>(-12) & 0xFFFF);
        w16(r, rec + 44, 0);
    });
}

// Rewinds the display list pointer to the start of the first buffer and sets the model count to 0.
// The planting function does neither, so a frame needs this call as well.
void start_sprite_object_frame(uint8_t* r) {
    w32(r, kSceneDisplayListPointer, kSceneListBuffer);
    w32(r, kModelCount, 0);
}

}  // namespace testkit
