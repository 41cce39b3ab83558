#pragma once
// Fixture of the scene set-up and callback tests: a poisoned scene block (every word the
// set-up does not write keeps the poison), planted draw-order table sets, fakes of the
// neighbouring loaders and effects with their stack arguments recorded, the real sound
// player on a planted bank, and a set-up saved while it waits for the cartridge.
#include <functional>
#include <optional>

#include "arenas_fixture.h"
#include "testkit/sound_bank.h"
#include "testkit/thread_snapshot.h"
#include "translated/arenas/scenes.h"
#include "translated/drawing/drawing_ram.h"

namespace arenas_test {

namespace dr = bmk::translated::drawing_ram;

inline constexpr uint32_t kPoison = 0xA5C3E1F7u;
inline constexpr uint32_t kRomDmaRead = 0x80000740u;
inline constexpr uint32_t kOverlayImageLoad = 0x800280D4u;
inline constexpr uint32_t kFxSetup = 0x800284CCu;
inline constexpr uint32_t kModelsExpand = 0x8001C11Cu;
inline constexpr uint32_t kBlocksUnpack = 0x8002FEC0u;
inline constexpr uint32_t kRandomShift = 0x80032590u;
inline constexpr uint32_t kSkyListBuild = 0x800198D0u;
inline constexpr uint32_t kSceneSoundHandle = 0x8004A134u;
inline constexpr uint32_t kSoundBankWord = 0x80066B30u;

// A call of a fake with the four stack words above its caller's argument area.
struct SceneCall {
    uint32_t vram;
    uint32_t a[4];
    uint32_t stack[4];
};

class ScenesTest : public ArenasTest {
protected:
    void SetUp() override {
        ArenasTest::SetUp();
        poison(dr::kSceneNodeTable, dr::kModelMatrixCount);
        poison(dr::kFxRowCount, dr::kFxEmitTimer + 4);
        for (uint32_t v : {kOverlayImageLoad, kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead}) {
            fakes.add(v, [this, v](uint8_t* rdram, DedaraContext* ctx) {
                SceneCall c{v, {}, {}};
                for (int i = 0; i < 4; ++i) {
                    c.a[i] = static_cast<uint32_t>(ctx->gpr[4 + i]);
                    c.stack[i] = dedara::lwu(rdram, ctx->sp + 0x10 + 4 * i);
                }
                seen.push_back(c);
                if (on_call) on_call(v, ctx);
            });
        }
    }
    void TearDown() override {
        fakes.reset();
        ArenasTest::TearDown();
    }

    void poison(uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a += 4) w32(a, kPoison);
    }
    uint32_t poison_byte(uint32_t a) const { return (kPoison >> (8 * (3 - (a & 3)))) & 0xFFu; }
    uint32_t poison_half(uint32_t a) const { return (a & 2) ? kPoison & 0xFFFFu : kPoison >> 16; }

    std::vector<SceneCall> calls_to(uint32_t vram) const {
        std::vector<SceneCall> out;
        for (const SceneCall& c : seen)
            if (c.vram == vram) out.push_back(c);
        return out;
    }
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> out;
        for (const SceneCall& c : seen) out.push_back(c.vram);
        return out;
    }

    // Node i's word +0, halfword +4 and word +8.
    uint32_t node_list(uint32_t i) const { return r32(dr::kSceneNodeTable + dr::kSceneNodeSize * i); }
    uint32_t node_flags(uint32_t i) const { return r16(dr::kSceneNodeTable + dr::kSceneNodeSize * i + 4); }
    uint32_t node_argument(uint32_t i) const { return r32(dr::kSceneNodeTable + dr::kSceneNodeSize * i + 8); }
    // Transform slot s of array k (0-2 position, 3-5 angles).
    static uint32_t slot(uint32_t k, uint32_t s) { return dr::kNodePlacementTable + dr::kPlacementArrayStride * k + 4 * s; }

    // Plants one table set: first-pass counts and their entries, second-pass counts and entries.
    // Entries are numbered group * 16 + row so every copied byte tells where it came from.
    void plant_set(const uint32_t (&at)[4], const std::vector<uint8_t>& first, const std::vector<uint8_t>& late) {
        const std::vector<uint8_t>* counts[2] = {&first, &late};
        for (int pass = 0; pass < 2; ++pass) {
            uint32_t j = 0;
            for (uint32_t g = 0; g < counts[pass]->size(); ++g) {
                w8(at[2 * pass] + g, (*counts[pass])[g]);
                for (uint32_t k = 0; k < (*counts[pass])[g]; ++k) w8(at[2 * pass + 1] + j++, 0x80 * pass + g * 16 + k);
            }
        }
    }
    // The rows of group g of one pass (0 first, 1 late) up to `rows`.
    std::vector<uint32_t> group_rows(int pass, uint32_t g, uint32_t rows) const {
        std::vector<uint32_t> out;
        const uint32_t table = pass == 0 ? dr::kNodeOrderEarly : dr::kNodeOrderLate;
        for (uint32_t k = 0; k < rows; ++k) out.push_back(r8(table + g + 7 * k));
        return out;
    }
    uint32_t count(int pass, uint32_t g) const {
        return r8((pass == 0 ? dr::kNodeOrderEarlyCounts : dr::kNodeOrderLateCounts) + g);
    }

    // Runs a set-up, saves it at its first cartridge read (the fake of `reader`), abandons it and
    // re-enters it from the saved chain; returns the number of frames on that chain.
    uint32_t setup_restored(dedara::Func* setup, uint32_t reader) {
        std::optional<testkit::ThreadSnapshot> saved;
        on_call = [&](uint32_t v, DedaraContext* ctx) {
            if (v == reader && !saved) {
                saved = testkit::capture_thread(ctx);
                throw testkit::ThreadAbandoned{};
            }
        };
        testkit::ContextBuilder ctx(rdram_, kStack);
        EXPECT_THROW(setup(rdram_, ctx), testkit::ThreadAbandoned);
        EXPECT_TRUE(saved.has_value());
        if (!saved) return 0;
        testkit::resume_thread(rdram_, *saved, setup);
        EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kStack);
        on_call = {};
        return saved->chain.depth;
    }

    // The real sound player with sounds `numbers` planted, its bank in the game's bank word.
    void use_sound_player(std::initializer_list<uint32_t> numbers) {
        sound.plant(rdram_, fakes);
        sound.init();
        w32(kSoundBankWord, sound.layout().bank);
        for (uint32_t n : numbers) {
            sound.add_sound(n);
            planted_sounds.push_back(n);
        }
    }
    // Plants sound n as a sustained sound: it plays until a stop reaches it.
    void sustained_sound(uint32_t n) {
        sound.add_sound(n, {}, {.decay = -1});
        planted_sounds.push_back(n);
    }
    // Plays sound n into the scene's handle word, as an earlier sound of the scene would have
    // been; returns its object.
    uint32_t earlier_sound(uint32_t n) {
        const uint32_t o = sound.play(n, kSceneSoundHandle);
        EXPECT_EQ(r32(kSceneSoundHandle), o);
        return o;
    }
    // The planted sound that `object` plays: 0 for no object or an unknown descriptor.
    uint32_t sound_of(uint32_t object) const {
        if (object == 0) return 0;
        for (uint32_t n : planted_sounds)
            if (r32(sound.descriptor_slot(n)) == r32(object + bmk::translated::sound_ram::kSoDesc)) return n;
        return 0;
    }
    // The sound now in the handle word, checked to be a chain head that names the word.
    uint32_t handle_sound() const {
        const uint32_t o = r32(kSceneSoundHandle);
        if (o != 0) {
            EXPECT_EQ(r32(o + bmk::translated::sound_ram::kSoHandlePtr), kSceneSoundHandle);
        }
        return sound_of(o);
    }
    // Pending events of one type for `object` (their values).
    std::vector<uint32_t> pending_values(int32_t type, uint32_t object) const {
        std::vector<uint32_t> out;
        for (const testkit::SoundPending& p : sound.pending_of(type, object)) out.push_back(p.value);
        return out;
    }
    bool stop_pending(uint32_t object) const {
        return !sound.pending_of(bmk::translated::sound_ram::kSndevStopChain, object).empty();
    }
    bool play_pending(uint32_t object) const {
        return !sound.pending_of(bmk::translated::sound_ram::kSndevPlay, object).empty();
    }

    testkit::Fakes fakes;
    testkit::SoundPlayerRig sound;
    std::vector<uint32_t> planted_sounds;
    std::vector<SceneCall> seen;
    std::function<void(uint32_t, DedaraContext*)> on_call;
};

}  // namespace arenas_test
