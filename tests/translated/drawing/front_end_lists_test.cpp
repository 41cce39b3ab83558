// The shared drawing routines on the front end's display lists. The front end builds its
// frames at 0x8006F0B0 and 0x80076130 and calls the 3D passes, the blitter and the
// sprite-object pass on them with a pointer word of its own; the fight's list table keeps
// its power-on zeros before the first fight and the fight's buffers (0x8006F0B0 and
// 0x80076450, over the front end's) after one. In every case the commands land whole in
// the front end's list of the frame, and a list that outgrows it writes nothing beyond.
#include <cstring>
#include <vector>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "testkit/display_list.h"
#include "testkit/sprite_object_scene.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/sprites/sprite_object_draw.h"

namespace drawing_test {
namespace {

namespace fe = bmk::translated::frontend;

constexpr uint32_t kFrontEndRuns = 1;  // `scatter_divisor` while the front end runs, 10 in the fight
constexpr uint32_t kFightRuns = 10;
constexpr uint32_t kFeWord = 0x8038FF00u;  // a pointer word on a front-end drawer's stack
constexpr uint32_t kFightArea = 0x8006F0B0u;
constexpr uint32_t kFightBuffer = 29600u;

struct Table {
    const char* when;
    uint32_t parity0, parity1;
};
constexpr Table kTables[] = {
    {"power-on", 0, 0},
    {"after a fight", kFightArea, kFightArea + kFightBuffer},
};

uint32_t fe_list(uint32_t parity) { return parity == 0 ? fe::kDisplayListArea : fe::kFeDisplayList1; }

std::vector<Cmd> read_commands(const uint8_t* rd, uint32_t from, uint32_t to) {
    std::vector<Cmd> out;
    for (uint32_t a = from; a < to; a += 8)
        out.push_back({dedara::lwu(rd, static_cast<int32_t>(a)), dedara::lwu(rd, static_cast<int32_t>(a + 4))});
    return out;
}

// Every command from `from` decodes as a known command of the game's list format.
void expect_decodes(const uint8_t* rd, uint32_t from, size_t count, const std::string& where) {
    const auto decoded = testkit::decode_display_list(rd, from, {count, false});
    ASSERT_EQ(decoded.size(), count) << where;
    for (const testkit::DlCommand& c : decoded) {
        const std::string name = c.name();
        if (name.rfind("OP_", 0) == 0 || name == "G_SPNOOP") {
            ADD_FAILURE() << where << ": " << testkit::format_display_list({c});
            return;
        }
    }
}

// --- The 3D passes of a presentation screen ---------------------------------------------

constexpr uint32_t kHook = 0x80401000u;
constexpr uint32_t kNormaliser = 0x0321u;
constexpr uint32_t kNode = 3;
constexpr uint32_t kNodeList = 0x802A1000u;

class FrontEndScenePassTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        w16(dr::kPerspectiveNormaliser, kNormaliser);
        fakes.add(kHook, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        w32(dr::kSceneDrawHook, kHook);
        w8(dr::kViewContext, 1);  // the presentation screens' view
        w8(dr::kSceneNumber, 1);  // an arena without a tile
        // One kind-0 node in column 0 of both orders.
        w32(dr::kSceneNodeTable + 12 * kNode, kNodeList);
        w8(dr::kNodeOrderEarly, kNode);
        w8(dr::kNodeOrderEarlyCounts, 1);
        w8(dr::kNodeOrderLate, kNode);
        w8(dr::kNodeOrderLateCounts, 1);
        w8(dr::kScatterDivisor, kFrontEndRuns);
    }
    void front_end_frame(const Table& t, uint32_t parity, uint32_t at) {
        w32(dr::kDisplayListBufferTable, t.parity0);
        w32(dr::kDisplayListBufferTable + 4, t.parity1);
        w8(dr::kFrameParityByte, parity);
        w32(kFeWord, at);
    }
    void run(void (*pass)(uint8_t*, DedaraContext*)) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kFeWord).arg(1, bits(0.0f)).arg(2, bits(120.0f)).arg(3, bits(-900.0f));
        ctx.arg(4, bits(0.0f)).arg(5, bits(15.0f)).arg(6, bits(0.0f));
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        pass(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    // The two 3D passes for this scene: clip ratio 2 in the early pass, 3 in
    // the late one, no tile, no scene model, one G_DL node in each.
    static std::vector<Cmd> expected(uint32_t parity) {
        const uint32_t view = 0x0004AAB0u + 64 * parity;
        std::vector<Cmd> v = {{0xE7000000u, 0},         {0xFB000000u, 0},          {0xFA000100u, 0xFFu},
                              {0xBA000903u, 0x00000C00u}, {0xBA001701u, 0},          {0xF9000000u, 1},
                              {0x01020040u, view},        {0x01030040u, 0x0004AB30u}, {0xB4000000u, kNormaliser},
                              {0xBC000404u, 2},           {0xBC000C04u, 2},          {0xBC001404u, 0xFFFEu},
                              {0xBC001C04u, 0xFFFEu},     {0xE7000000u, 0},          {0xB9000002u, 0},
                              {0x06000000u, kNodeList},   {0xE7000000u, 0},          {0xB9000002u, 0}};
        const std::vector<Cmd> late = {{0x01020040u, view},       {0x01030040u, 0x0004AB30u}, {0xE7000000u, 0},
                                       {0xFB000000u, 0},          {0xFA000100u, 0xFFu},       {0xBA001701u, 0},
                                       {0xBA001301u, 0x00080000u}, {0xB9000002u, 0},          {0xF9000000u, 1},
                                       {0xB4000000u, kNormaliser}, {0xBC000404u, 3},          {0xBC000C04u, 3},
                                       {0xBC001404u, 0xFFFDu},    {0xBC001C04u, 0xFFFDu},     {0x06000000u, kNodeList},
                                       {0xE7000000u, 0},          {0xB9000002u, 0}};
        v.insert(v.end(), late.begin(), late.end());
        return v;
    }
};

TEST_F(FrontEndScenePassTest, BothPassesLandInTheFrontEndsListBeforeAndAfterAFight) {
    for (const Table& t : kTables) {
        for (uint32_t parity : {0u, 1u}) {
            const std::string where = std::string(t.when) + ", parity " + std::to_string(parity);
            const uint32_t start = fe_list(parity);
            front_end_frame(t, parity, start);
            run(draw_3d_scene);
            run(draw_3d_scene_late);
            const std::vector<Cmd> want = expected(parity);
            ASSERT_EQ(r32(kFeWord), start + 8 * want.size()) << where;
            EXPECT_EQ(read_commands(rdram_, start, r32(kFeWord)), want) << where;
            expect_decodes(rdram_, start, want.size(), where);
            for (uint32_t a = start; a < r32(kFeWord); a += 4) w32(a, 0);
        }
    }
}

// A list at the end of the front end's first buffer: what fits is written, nothing goes
// into the second buffer (the frame the scheduler may still be showing), and the pointer
// advances as on the console so that the frame's close sees the overlong list.
TEST_F(FrontEndScenePassTest, OverlongListStopsAtTheEndOfItsOwnBuffer) {
    constexpr uint32_t kMarker = 0xA5A5A5A5u;
    const uint32_t end = fe::kDisplayListArea + fe::kFeDisplayListSize;
    for (const Table& t : kTables) {
        for (uint32_t a = end; a < end + 1024; a += 4) w32(a, kMarker);
        front_end_frame(t, 0, end - 16);
        run(draw_3d_scene);
        const std::vector<Cmd> want = expected(0);
        EXPECT_EQ(read_commands(rdram_, end - 16, end), (std::vector<Cmd>{want[0], want[1]})) << t.when;
        EXPECT_EQ(r32(kFeWord), end - 16 + 8 * 18) << t.when;
        for (uint32_t a = end; a < end + 1024; a += 4) ASSERT_EQ(r32(a), kMarker) << t.when << " " << std::hex << a;
    }
}

// The fight's own lists keep their bound while the fight draws, whatever lies behind them.
TEST_F(FrontEndScenePassTest, FightFramesStayInTheFightsBuffer) {
    w8(dr::kScatterDivisor, kFightRuns);
    const uint32_t end = kFightArea + kFightBuffer;  // parity 0's end: inside the front end's second list
    w32(end, 0x5A5A5A5Au);
    front_end_frame(kTables[1], 0, end - 8);
    run(draw_3d_scene);
    EXPECT_EQ(read_commands(rdram_, end - 8, end), (std::vector<Cmd>{{0xE7000000u, 0}}));
    EXPECT_EQ(r32(end), 0x5A5A5A5Au);
}

// --- The sprite-object pass with the blitter, colours and models under it ---------------

class FrontEndSpritePassTest : public testkit::RdramTest {
protected:
    // Runs the planted scene's pass once at `parity` with the list at `start` through the
    // pointer word `word`; returns the commands appended.
    std::vector<Cmd> pass(uint32_t word, uint32_t parity, uint32_t start) {
        testkit::start_sprite_object_frame(rdram_);
        dedara::sb(rdram_, static_cast<int32_t>(dr::kFrameParityByte), parity);
        dedara::sw(rdram_, static_cast<int32_t>(word), start);
        testkit::ContextBuilder ctx(rdram_, testkit::kSceneStack);
        ctx.arg(0, word);
        sprite_object_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), testkit::kSceneStack);
        return read_commands(rdram_, start, dedara::lwu(rdram_, static_cast<int32_t>(word)));
    }
    testkit::Fakes fakes;
};

TEST_F(FrontEndSpritePassTest, SpritesLandInTheFrontEndsListBeforeAndAfterAFight) {
    testkit::plant_sprite_object_scene(rdram_);
    testkit::add_sprite_object_scene_fakes(fakes);
    // The fighters' stand-in writes into whatever list it is given.
    fakes.add(0x8001E37Cu, [](uint8_t* r, DedaraContext* ctx) {
        const uint32_t word = static_cast<uint32_t>(ctx->a0);
        uint32_t at = dedara::lwu(r, static_cast<int32_t>(word));
        for (uint32_t i = 0; i < testkit::kSceneFighterCommands; ++i, at += 8) {
            dedara::sw(r, static_cast<int32_t>(at), 0xE4000000u | i);
            dedara::sw(r, static_cast<int32_t>(at + 4), static_cast<uint32_t>(ctx->a1));
        }
        dedara::sw(r, static_cast<int32_t>(word), at);
    });
    const std::vector<uint8_t> planted(rdram_, rdram_ + dedara::kConsoleRamSize);
    auto replant = [&] { std::memcpy(rdram_, planted.data(), planted.size()); };

    for (uint32_t parity : {0u, 1u}) {
        // The same frame drawn by the fight into its own buffer.
        replant();
        const std::vector<Cmd> fight = pass(testkit::kSceneDisplayListPointer, parity,
                                            testkit::kSceneListBuffer + parity * testkit::kSceneListBufferSize);
        ASSERT_GT(fight.size(), 1000u);
        ASSERT_LE(fight.size() * 8, fe::kFeDisplayListSize);
        for (const Table& t : kTables) {
            const std::string where = std::string(t.when) + ", parity " + std::to_string(parity);
            replant();
            dedara::sw(rdram_, static_cast<int32_t>(dr::kDisplayListBufferTable), t.parity0);
            dedara::sw(rdram_, static_cast<int32_t>(dr::kDisplayListBufferTable + 4), t.parity1);
            dedara::sb(rdram_, static_cast<int32_t>(dr::kScatterDivisor), kFrontEndRuns);
            const std::vector<Cmd> drawn = pass(kFeWord, parity, fe_list(parity));
            EXPECT_EQ(drawn, fight) << where;
            expect_decodes(rdram_, fe_list(parity), drawn.size(), where);
        }
    }
}

}  // namespace
}  // namespace drawing_test
