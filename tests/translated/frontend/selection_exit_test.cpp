// The selection's exit elements: the tint with its sound at the fade's threshold, and the lens
// element's fire, fade and zoom phases, its mesh, and the match start with the scene choice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

// Runs the two exit elements of the selection screen against simulated console memory and checks
// the words, floats and bytes they leave there. Tests write the fade, zoom, flame and choice
// values, call an element once or frame by frame, then read back memory and the calls captured by
// the fakes. The sound, the match start and the lens falloff are faked, so the start shows up as a
// recorded call with its four arguments. Memory carries over between calls within a test, which is
// what lets the phases advance.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kSlot = 0x80101000u;
constexpr uint32_t kGeneratorState = 0x80048310u;
constexpr uint32_t kSoundPlay = 0x8002F594u;
constexpr uint32_t kLensBulge = 0x801B29B4u;
constexpr uint32_t kFade = 0x801F352Cu, kZoom = 0x801F35C0u, kDepth = 0x80292A98u, kSoundDone = 0x802C8581u;
constexpr uint32_t kMesh = 0x802A9650u, kSource = 0x802A9DB0u, kPickTable = 0x801F3524u;
constexpr uint32_t kScene = 0x8004AB78u, kSecondChoice = 0x8004AB7Bu;

// Expected next value of the random generator, worked out apart from the code under test. The
// product is cut to its low 32 bits before the shift, so the result stays below 2^30. For s = 1 it
// is 6 * 7 = 42, shifted to 10.
uint32_t step(uint32_t s) { return static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2; }

class SelectionExitTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(kSoundPlay);
        fakes_.add(kFeStartMatch);
        // The first two float arguments arrive in f12 and f14, but the third comes as raw bits in
        // the integer register a2, hence the bit cast. The answer goes back in f0 and is the same
        // for every vertex, so a test can work out the mesh by hand from bulge_.
        fakes_.add(kLensBulge, [this](uint8_t*, DedaraContext* ctx) {
            bulge_args_.push_back(ctx->fpr[12].f);
            bulge_points_.push_back({ctx->fpr[14].f, std::bit_cast<float>(static_cast<uint32_t>(ctx->a2))});
            ctx->fpr[0].f = bulge_;
        });
        // Set once per test and not per call, so successive elements append to one display list;
        // the tint test relies on this when it measures the cursor's total advance.
        wr32(rdram_, kListWord, kDisplayListArea);
    }
    // Calls one element and checks the calling convention around it: the stack pointer and return
    // address come back unchanged, the 0x200 bytes above the stack pointer are untouched, and the
    // element returns 1. The scribble below the stack pointer and the copy of the caller's frame
    // both have to come before the call.
    void element(void (*fn)(uint8_t*, DedaraContext*)) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, 0x80102000u).arg(2, kSlot).arg(3, 5);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->v0, 1);
    }
    testkit::Fakes fakes_;
    std::vector<float> bulge_args_;
    std::vector<std::pair<float, float>> bulge_points_;  // y and radius of each falloff call
    float bulge_ = 0.0f;
};

TEST_F(SelectionExitTest, TintSoundPlaysOnceAboveFifty) {
    // 50 is the last silent value. The colour word's low byte follows the fade, so 50 appears as
    // 0x32 behind the white 0xFFFFFF.
    wr16(rdram_, kFade, 50);
    element(selection_exit_tint_element);
    EXPECT_EQ(fakes_.count(kSoundPlay), 0u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea), 0xFA000000u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 4), 0xFFFFFF32u);
    wr16(rdram_, kFade, 51);
    element(selection_exit_tint_element);
    element(selection_exit_tint_element);
    // This has to be an assertion that stops the test, because the next lines index the first
    // recorded call.
    ASSERT_EQ(fakes_.count(kSoundPlay), 1u);
    EXPECT_EQ(fakes_.calls_to(kSoundPlay)[0].a1, 70);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kSoundPlay)[0].a2), 0x8004A134u);
    // Three calls at one 8-byte command each; playing the sound adds nothing to the list.
    EXPECT_EQ(rd32(rdram_, kListWord), kDisplayListArea + 24);
}

// The checkpoints pin down the rates. The flame top falls from 100 to 20 in four frames, 20 a
// frame, while the fade stays 0. In the next twelve frames the fade gains 240, also 20 a frame,
// and the zoom goes from 9 to 21. From frame 4 to 29 the flame top climbs from 20 to 270, 10 a
// frame.
TEST_F(SelectionExitTest, PhasesUpToTheMatchStart) {
    wr32(rdram_, kFlameTop, 100);
    wrf(rdram_, kZoom, 9.0f);
    wr8(rdram_, kCursorItem + 0, 3);
    wr8(rdram_, kCursorItem + 1, 6);
    wr8(rdram_, kSelectionColour + 0, 1);
    wr8(rdram_, kSelectionColour + 1, 2);
    wr8(rdram_, settings::kMainMenuChoice, 1);
    int frame = 0;
    // The cap ends the loop if the start is not reached; the frame count below then fails instead
    // of the test hanging.
    while (fakes_.count(kFeStartMatch) == 0 && frame < 100) {
        element(selection_exit_lens_element);
        ++frame;
        if (frame == 4) {
            EXPECT_EQ(rd32s(rdram_, kFlameTop), 20);
            EXPECT_EQ(rd16s(rdram_, kFade), 0);
        }
        if (frame == 16) {
            EXPECT_EQ(rd16s(rdram_, kFade), 240);
            EXPECT_EQ(rdf(rdram_, kZoom), 21.0f);
        }
    }
    EXPECT_EQ(frame, 29);
    EXPECT_EQ(rd16s(rdram_, kFade), 255);
    EXPECT_EQ(rd32s(rdram_, kFlameTop), 270);
    EXPECT_EQ(rd32s(rdram_, kFlameLeft), 0);
    EXPECT_EQ(rd32s(rdram_, kFlameRight), 639);
    EXPECT_EQ(rd16s(rdram_, kPanelYShift), 16 * 29);
    const auto start = fakes_.calls_to(kFeStartMatch).at(0);
    EXPECT_EQ(start.a0, 3);
    EXPECT_EQ(start.a1, 6);
    EXPECT_EQ(start.a2, 1);
    EXPECT_EQ(start.a3, 2);
    EXPECT_EQ(fakes_.calls_to(kSoundPlay).at(0).a1, 377);
    // The list: this frame's matrix-free call of the lens list.
    EXPECT_EQ(rd32(rdram_, rd32(rdram_, kListWord) - 8), 0x06000000u);
    // The cursor points just past the last 8-byte command, so minus 8 and minus 4 are that
    // command's two words.
    EXPECT_EQ(rd32(rdram_, rd32(rdram_, kListWord) - 4), 0x801F35C8u);
    // The fire sinks until 470 and is then hidden.
    wr32(rdram_, kFlameTop, 470);
    wr8(rdram_, kFeFlameOn, 1);
    element(selection_exit_lens_element);
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 0u);
    EXPECT_EQ(fakes_.count(kFeStartMatch), 2u) << "the start repeats while the front end stays";
}

TEST_F(SelectionExitTest, SceneChoice) {
    // The inputs go to the control mode, the menu choice, the two button choices, the special
    // match kind and the generator. A nonzero first choice gives the scene one below it, so 4
    // expects 3; with 0 the scene is drawn. The second choice is expected unchanged in its own
    // byte.
    struct Row {
        uint32_t cpu, game_type, choice0, choice1;
        int32_t mode_before;
        uint32_t seed;
        uint32_t scene;  // 0xFF: drawn, computed below
        int32_t mode_after;
        uint32_t second;
    };
    const Row rows[] = {
        {2, 0, 5, 4, 7, 1, 6, 7, 0x99},      // the computer's character; nothing else touched
        {0, 0, 4, 2, 1, 1, 3, 0, 2},         // the first choice, mode 1 cleared
        {0, 1, 3, 3, 0, 1, 2, 1, 3},         // both choices 3: mode 1
        {2, 1, 3, 3, 0, 1, 2, 1, 3},         // a computer outside game type 0: the choices still decide
        {0, 1, 3, 3, 2, 1, 2, 2, 3},         // ... unless mode 2
        {0, 1, 3, 2, 0, 1, 2, 0, 2},         // the first choice 3 alone: no mode 1
        {0, 1, 2, 3, 0, 1, 1, 0, 3},         // the second choice 3 alone: no mode 1
        {0, 4, 0, 0, 0, 12345, 0xFF, 0, 0},  // drawn from the table
        {0, 3, 0, 5, 0, 777, 0xFF, 0, 5},    // drawn from 0-10
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.choice0 * 100 + r.game_type);
        // With the fade full and the zoom at 9 a single call reaches the match start. Rows share
        // one memory, so every input is written again for each of them.
        wr16(rdram_, kFade, 255);
        wrf(rdram_, kZoom, 9.0f);
        wr8(rdram_, kControlMode, r.cpu);
        wr8(rdram_, settings::kMainMenuChoice, r.game_type);
        wr8(rdram_, kButtonChoice + 0, r.choice0);
        wr8(rdram_, kButtonChoice + 1, r.choice1);
        wr32(rdram_, kSpecialMatchKind, static_cast<uint32_t>(r.mode_before));
        // A marker that no row uses as a choice, so the first row can show that the byte was left
        // alone.
        wr8(rdram_, kSecondChoice, 0x99);
        wr8(rdram_, kCursorItem + 1, 6);
        // Entries from 40 up lie outside 0-10, so a scene taken from the table cannot pass for one
        // drawn directly.
        for (uint32_t i = 0; i < 7; ++i) wr8(rdram_, kPickTable + i, 40 + i);
        wr32(rdram_, kGeneratorState, r.seed);
        element(selection_exit_lens_element);
        uint32_t scene = r.scene;
        // Seed 12345 steps to 609657826, which is 1 modulo 7 and picks table entry 41. Seed 777
        // steps to 2418802, which is 1 modulo 11 and gives scene 1.
        if (scene == 0xFF) scene = r.game_type == 4 ? 40 + step(r.seed) % 7 : step(r.seed) % 11;
        EXPECT_EQ(rd8(rdram_, kScene), scene);
        EXPECT_EQ(rd32s(rdram_, kSpecialMatchKind), r.mode_after);
        EXPECT_EQ(rd8(rdram_, kSecondChoice), r.second);
    }
}

TEST_F(SelectionExitTest, TeamModeColoursAndComputerMember) {
    wr16(rdram_, kFade, 255);
    wrf(rdram_, kZoom, 9.0f);
    wr8(rdram_, kSelector, 0x28);
    wr8(rdram_, kControlMode, 2);
    wr32(rdram_, kGeneratorState, 31);
    element(selection_exit_lens_element);
    // The scene came from the computer's character, so the only draw is the colours'.
    const uint32_t r = step(31);
    // Seed 31 steps to 4000, so the colours are 0 and 1. Side 1 takes side 0's colour plus one
    // without wrapping, which keeps the two different.
    EXPECT_EQ(rd8(rdram_, kSelectionColour + 0), r % 5);
    EXPECT_EQ(rd8(rdram_, kSelectionColour + 1), r % 5 + 1);
    // The lists are 11 bytes per side. Control mode 2 makes side 1 the computer, and the last
    // entry of its list receives 10 while side 0's stays 0.
    EXPECT_EQ(rd8(rdram_, settings::kCharacterLists + 11 + 10), 10u);
    EXPECT_EQ(rd8(rdram_, settings::kCharacterLists + 10), 0u);
    const auto start = fakes_.calls_to(kFeStartMatch).at(0);
    EXPECT_EQ(start.a2, static_cast<int64_t>(r % 5));
}

TEST_F(SelectionExitTest, LensMesh) {
    wr16(rdram_, kFade, 0x1A5);  // alpha is the low byte
    wr32(rdram_, kFlameTop, 0);
    wrf(rdram_, kZoom, 12.0f);
    wrd(rdram_, kDepth, -2.5);
    bulge_ = 45.0f;
    // Vertex 0 at the back, vertex 1 and 117 at the front.
    const int16_t xs[] = {100, -300, 77}, ys[] = {50, 120, -9}, zs[] = {5, 6, 100};
    // The first two vertices and the last of the 118; depths 5 and 6 sit on either side of the
    // split between back and front. The alpha bytes start at 0x77 so that both 0xA5 and 0 prove a
    // write.
    const uint32_t at[] = {0, 1, 117};
    for (int v = 0; v < 3; ++v) {
        wr16(rdram_, kSource + 16 * at[v] + 0, static_cast<uint16_t>(xs[v]));
        wr16(rdram_, kSource + 16 * at[v] + 2, static_cast<uint16_t>(ys[v]));
        wr16(rdram_, kSource + 16 * at[v] + 4, static_cast<uint16_t>(zs[v]));
        wr8(rdram_, kMesh + 16 * at[v] + 15, 0x77);
    }
    wr8(rdram_, kSource + 15, 0x3C);  // the source follows the mesh's last vertex
    element(selection_exit_lens_element);
    EXPECT_EQ(rd8(rdram_, kSource + 15), 0x3Cu) << "118 vertices, no more";
    EXPECT_EQ(bulge_args_.at(0), 12.0f) << "the zoom before this frame's step";
    EXPECT_EQ(bulge_points_.at(0), (std::pair<float, float>{5.0f, 200.0f}));
    EXPECT_EQ(rd8(rdram_, kMesh + 15), 0xA5u);
    EXPECT_EQ(rd16s(rdram_, kMesh + 0), 0) << "a back vertex keeps its position";
    // The factor is 1.5 * 75 + 256 = 368.5, cut to 368, an 8-bit fixed-point scale of about 1.44.
    // Vertex 1 has x = -300: -110400 >> 8 is -432, since the shift rounds down. Its y is 172 + 18
    // = 190. The depth -37 agrees with -2.5 * 15 = -37.5 cut towards zero.
    const float g = 45.0f / 3.0f, h = g / 10.0f;  // 15, 1.5
    const int32_t k = static_cast<int32_t>(h * 75.0f + 256.0f);  // 368
    ASSERT_EQ(k, 368);
    for (int v = 1; v < 3; ++v) {
        const uint32_t d = kMesh + 16 * at[v];
        EXPECT_EQ(rd16s(rdram_, d + 0), (xs[v] * k) >> 8);
        EXPECT_EQ(rd16s(rdram_, d + 2), ((ys[v] * k) >> 8) + 18);
        EXPECT_EQ(rd16s(rdram_, d + 4), -37);
        EXPECT_EQ(rd8(rdram_, d + 15), 0u);
    }
}

}  // namespace
