// Scene C: the thunderstorm arena. Its horizon flashes white at random intervals and the
// thunder follows; the draw hook swaps node models by the camera's place and picks one of
// four groups.
#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scenes.h"
#include "translated/audio/sound.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/unpackers.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

constexpr uint32_t kSceneCColours = 0x80044D2Cu;
// The second colour triple of the block. scene_c_frame copies it back to end a flash, so it has to
// keep the normal horizon colour.
constexpr uint32_t kSceneCHorizon = kSceneCColours + 3;
constexpr uint32_t kThunderSound = 418u;
constexpr float kScale = 140.0f;

// Lists for nodes 0 to 9. They match what scene_c_draw_hook writes for z of 191 or more and y of
// 435 or more; the hook rewrites nodes 1 to 8 and leaves 0 and 9 as set here.
constexpr uint32_t kNodeListsC[10] = {0x80193410u, 0x80194E30u, 0x80196200u, 0x80197620u, 0x8018F5C0u,
                                      0x8018F960u, 0x80198A00u, 0x80199360u, 0x80199DF0u, 0x8018FD00u};

void set_node_list(uint8_t* rdram, uint32_t node, uint32_t list) {
    wr32(rdram, drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * node + drawing_ram::kNodeList, list);
}

}  // namespace

// Loads the colours, fills the node and prop tables, installs the callbacks and draws the first
// wait for lightning. The sky list is used without a test of the view context.
void scene_c_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80015D20, 0x80015D22, 0x80015D2A, 0x80015D32, 0x80015D3A, 0x80015D42, 0x80015D4A);
    ctx->sp -= 0x28;
    ctx->a0 = reg(kSceneCColours);
    DEDARA_CALL(0x80015D22, 0x8001C094u, scene_load_colours);
    for (uint32_t i = 0; i < 10; ++i) {
        set_node_list(rdram, i, kNodeListsC[i]);
        wr16(rdram, drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * i + drawing_ram::kNodeFlags, 0);
    }
    ctx->a0 = 4;
    ctx->a1 = reg(0x800454E0u);
    ctx->a2 = reg(0x800454E4u);
    ctx->a3 = reg(0x80045508u);
    dedara::sw(rdram, ctx->sp + 0x10, 0x8004550Cu);
    DEDARA_CALL(0x80015D2A, 0x8001C474u, scene_copy_tables);
    for (uint32_t r = 0; r < 2; ++r) {
        const uint32_t models[4] = {0x8019A830u, 0x8019AA50u, 0x8019AC90u, 0u};
        for (uint32_t k = 0; k < 4; ++k) wr32(rdram, kPropModelRecords + kPropModelRecordSize * r + 4 * k, models[k]);
        for (uint32_t k = 0; k < 4; ++k) wrf(rdram, kPropPoseRecords + kPropPoseRecordSize * r + 4 * k, 0.0f);
    }
    wr32(rdram, kSceneDrawHook, scene_vram::kSceneCDrawHook);
    wr32(rdram, kSceneObjectCallback, scene_vram::kSceneObjectLightClear);
    wr32(rdram, kScenePerFrameCallback, scene_vram::kSceneCFrame);
    wr32(rdram, kSceneModelList, 0x8018F5C0u);
    wr32(rdram, kSceneDrawCallback, scene_vram::kSceneSkyListBuild);
    wr32(rdram, kCloudImage, 0x801785C0u);
    wrf(rdram, kSceneOffset, 0.0f);
    // Written before fx_setup, whose arguments take the scale back out of RAM as float bits.
    wrf(rdram, kSceneScale, kScale);
    wr8(rdram, kSceneSpriteParameter, 1);
    wr8(rdram, kSceneSpriteParameter2, 0);
    DEDARA_CALL(0x80015D32, 0x80032590u, random_shift);
    // The mask has gaps, so the first wait is not spread evenly over a range: it falls in 0 to 59
    // or 512 to 571.
    wr32(rdram, kSceneEventWord, u32(ctx->v0) & 0x23Bu);
    wr8(rdram, kSceneFightValue, 8);
    ctx->a0 = 0;
    ctx->a1 = reg(rd32(rdram, kSceneScale));
    ctx->a2 = ctx->a1;
    ctx->a3 = 0;
    DEDARA_CALL(0x80015D3A, 0x800284CCu, fx_setup);
    ctx->a0 = reg(0x800453C8u);
    ctx->a1 = reg(0x80045400u);
    ctx->a2 = reg(0x8004541Cu);
    ctx->a3 = reg(0x80045454u);
    dedara::sw(rdram, ctx->sp + 0x10, 0x802E7E74u);
    dedara::sw(rdram, ctx->sp + 0x14, 0x80045470u);
    dedara::sw(rdram, ctx->sp + 0x18, 0x800454A8u);
    dedara::sw(rdram, ctx->sp + 0x1C, 14u);
    DEDARA_CALL(0x80015D42, 0x8001C11Cu, scene_models_expand);
    // The three addresses lie 120 bytes apart, which is 30 words, the count in a3.
    ctx->a0 = reg(0x802E7EECu);
    ctx->a1 = reg(0x802E7E74u);
    ctx->a2 = reg(0x802E7F64u);
    ctx->a3 = 30;
    DEDARA_CALL(0x80015D4A, 0x8002FEC0u, scene_blocks_unpack);
    ctx->sp += 0x28;
}

void scene_c_draw_hook(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80015BB4);
    const uint32_t x = u32(ctx->a0);
    const int32_t y = static_cast<int32_t>(ctx->a1);
    const uint32_t z = u32(ctx->a2);
    wr8(rdram, drawing_ram::kNodeOrderLateCounts, rd32(rdram, camera_ram::kCameraMoveTimer) != 0 ? 2u : 0u);
    // Nodes 4 and 5 exchange their lists at z = 191. Both lists stay in use; what changes is which
    // node carries which.
    const bool near = static_cast<int32_t>(z) < 191;
    set_node_list(rdram, 4, near ? 0x8018F960u : 0x8018F5C0u);
    set_node_list(rdram, 5, near ? 0x8018F5C0u : 0x8018F960u);
    // The same kind of exchange by height: below 435 each list of nodes 1 to 3 trades places with
    // its partner in nodes 6 to 8.
    const bool low = y < 435;
    const uint32_t pairs[3][2] = {{0x80194E30u, 0x80198A00u}, {0x80196200u, 0x80199360u}, {0x80197620u, 0x80199DF0u}};
    for (uint32_t p = 0; p < 3; ++p) {
        set_node_list(rdram, 1 + p, pairs[p][low ? 1 : 0]);
        set_node_list(rdram, 6 + p, pairs[p][low ? 0 : 1]);
    }
    uint32_t group;
    // The first match wins, and the two slanted lines are tested by sign. At z = 0, x = -300 gives
    // -1000 and group 1, x = 2000 gives -1890 on the second line and group 2, and x = 0 passes
    // both and gives group 3. The sums are unsigned so that they wrap.
    if (static_cast<int32_t>(z) >= 851) {
        group = 0;
    } else if (static_cast<int32_t>(10u * x + 4u * z + 2000u) < 0) {
        group = 1;
    } else if (static_cast<int32_t>(15u * z - 10u * x + 18110u) < 0) {
        group = 2;
    } else {
        group = 3;
    }
    ctx->v0 = group;
}

// Two timers drive the storm: kSceneEventWord counts down to the flash, and kSceneCountdown delays
// the thunder after it.
void scene_c_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80015FBC, 0x80015FBE, 0x80015FC6, 0x80015FCE);
    ctx->sp -= 0x18;
    {
        const int32_t e = rd32s(rdram, kSceneEventWord);
        // White shows while the counter is 14 to 10 and again from 4 to 0, which makes a double
        // flash with a normal gap at 9 to 5.
        if (e < 20 && e % 10 < 5) {
            wr8(rdram, kHorizonSkyColour + 1, 0xFF);
            wr8(rdram, kHorizonSkyColour, 0xFF);
            wr8(rdram, kHorizonSkyColour + 2, 0xFF);
        } else {
            for (uint32_t i = 0; i < 3; ++i) wr8(rdram, kHorizonSkyColour + i, rd8(rdram, kSceneCHorizon + i));
        }
    }
    if (rd16s(rdram, kSceneCountdown) > 0) {
        // The sound starts on the step to 1. The next call takes the counter to 0, where it rests,
        // so the thunder plays once for each flash.
        wr16(rdram, kSceneCountdown, static_cast<uint32_t>(rd16s(rdram, kSceneCountdown) - 1));
        if (rd16s(rdram, kSceneCountdown) == 1) {
            ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
            DEDARA_CALL(0x80015FBE, 0x8002F798u, sound_stop);
            ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
            ctx->a1 = kThunderSound;
            ctx->a2 = reg(mainloop::kSceneSoundHandle);
            DEDARA_CALL(0x80015FC6, 0x8002F594u, sound_play);
        }
    }
    if (rd32s(rdram, kSceneEventWord) > 0) {
        wr32(rdram, kSceneEventWord, rd32(rdram, kSceneEventWord) - 1);
    } else {
        DEDARA_CALL(0x80015FCE, 0x80032590u, random_shift);
        // The next wait is 220 to 731 calls. The thunder counter is set to 70 after its own block
        // has run, so it first drops on the next call and reaches 1 after 69 calls, well before
        // another flash can begin.
        wr32(rdram, kSceneEventWord, 220u + (u32(ctx->v0) & 0x1FFu));
        wr16(rdram, kSceneCountdown, 70);
    }
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x80015BB4, dedara::kSizeToNext, scene_c_draw_hook);
DEDARA_REGISTER(kSectionResident, 0x80015D20, dedara::kSizeToNext, scene_c_setup);
DEDARA_REGISTER(kSectionResident, 0x80015FBC, dedara::kSizeToNext, scene_c_frame);

}  // namespace bmk::translated
