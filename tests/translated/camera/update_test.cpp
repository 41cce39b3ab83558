// The camera step: behaviours, the follow camera's head, the scene limits, the common
// tail, and the registered entries run from the head's state.
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "camera_fixture.h"
#include "dedara/registry.h"
#include "translated/sections.h"

namespace {

using namespace camera_test;

// The return address and the head's stack pointer as the tests expect them. kRa is a recognisable
// value that has to come back in ra after a full run.
constexpr uint32_t kRa = 0x80010123u;
constexpr uint32_t kFrameSp = kStack - kHeadFrame;
// This routine starts at the address where the camera step ends (kEnd in the registry test), so it
// is a separate call that a fake can catch.
constexpr uint32_t kBlend = 0x8002D864u;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Registers and frame words that the head leaves at its dispatch.
struct HeadState {
    // ctx is a full copy of the registers at the moment the tail is entered. The floats are read
    // from the stack frame, because that is where the tail looks for them.
    DedaraContext ctx;
    float tx, ty, tz, scale, distance;
};

// Runs the camera step on two tracked points with behaviour 1, the follow camera. update() runs it
// to its return, while head() stops it at the common tail and hands back registers and frame
// words. Tests plant state in RAM first, run one of the two, then read the camera record back from
// RAM.
class UpdateTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // A scale of 1000 makes the numbers easy to follow: the range 98000 is 98 scene units, and
        // twice the pair distance of 100000 is 200.
        set_f(cr::kSceneScale, 1000.0f);
        set_w(cr::kCameraRange, 98000);
        set_b(ml::kFightRunState, 1);
        // Tracked points: P at (10, 50, 20), Q at (30, 40, 60) in scene units.
        point(kFirstPoint, 10, 50, 20, 0);
        point(kSecondPoint, 30, 40, 60, 0);
        set_w(cr::kPairDistance, 100000);
        // Direction: a = 0.5, b = cos 30 degrees (length 1).
        set_f(cr::kPairDirectionFloats + 4, 0.5f);
        set_f(cr::kPairDirectionFloats, static_cast<float>(std::sqrt(0.75)));
    }
    void point(uint32_t at, float x, float y, float z, int32_t world_z) {
        set_f(at + 0x0C, x), set_f(at + 0x10, y);
        // The world height at + 0x08 is set apart from the scene height at + 0x10. The follow
        // distance compares the former and the target uses the latter, so tests can move one
        // without the other.
        set_f(at + 0x14, z), set_w(at + 0x08, static_cast<uint32_t>(world_z));
    }
    void run(void (*fn)(uint8_t*, DedaraContext*)) {
        auto ctx = context().ra(kRa);
        ctx.arg(0, kFirstPoint).arg(1, kSecondPoint);
        fn(rdram_, ctx);
        // The registers outlive the local context, for expect_returned and for comparing two runs.
        last_ = ctx.ctx();
    }
    void update() { run(camera_update); }
    void expect_returned() const {
        EXPECT_EQ(static_cast<uint32_t>(last_.sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(last_.ra), kRa);
    }
    // Runs the main entry with the common tail faked, keeping what the head left.
    HeadState head() {
        std::optional<HeadState> got;
        // The tail is what restores sp and ra, so after this fake the run has not truly returned:
        // expect_returned does not hold for last_ after head().
        fakes_.add(kTailEntry, [&](uint8_t* rd, DedaraContext* c) {
            auto frame = [&](int64_t off) { return dedara::lwc1(rd, c->sp + off); };
            got = HeadState{*c, frame(0xC4), frame(0xC0), frame(0xBC), frame(0x30), frame(0x9C)};
        });
        update();
        // The real tail must be back before the next update() or direct entry call in the same
        // test.
        fakes_.reset();
        EXPECT_TRUE(got.has_value());
        // If the tail was not reached, the failure is recorded above and zeros are returned, which
        // avoids reading an empty optional.
        return got.value_or(HeadState{});
    }
    float pitch() const { return f(cr::kCameraPitch); }
    float yaw() const { return f(cr::kCameraYaw); }

    testkit::Fakes fakes_;
    DedaraContext last_{};
};

// --- Behaviours ------------------------------------------------------------------------------------

TEST_F(UpdateTest, OtherBehavioursReturnAtOnce) {
    set_position(1, 2, 3);
    set_saved(4, 5, 6, 7, 8);
    set_w(cr::kCameraMoveTimer, 9);
    for (uint32_t behaviour : {0u, 2u, 5u, 0xFFu}) {
        set_b(ml::kFightRunState, behaviour);
        // One block from the range up to and including the move length, so a stray write to a
        // field in between shows without naming each field.
        const auto record = bytes(cr::kCameraRange, cr::kCameraMoveLength + 4 - cr::kCameraRange);
        const auto fight = bytes(cr::kPairDistance, 16);
        update();
        expect_returned();
        EXPECT_EQ(bytes(cr::kCameraRange, cr::kCameraMoveLength + 4 - cr::kCameraRange), record);
        EXPECT_EQ(bytes(cr::kPairDistance, 16), fight);
        EXPECT_EQ(b(ml::kFightRunState), behaviour);
        // Even a run that does nothing opens its frame and stores the return address and the
        // second argument there.
        EXPECT_EQ(w(kFrameSp + 0x14), kRa);
        EXPECT_EQ(w(kFrameSp + 0xCC), kSecondPoint);
    }
}

// Adds a move entry for scene 3: target position (10, 20, 30), pitch 10 and yaw 40, then the
// vertical step, its floor and a settle length of 2 frames. The camera starts at pitch 30, so the
// pitch has 20 degrees to fall.
class MoveTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        scene_ = 3;
        set_scene(scene_);
        const uint32_t e = move_entry(scene_);
        set_f(e + 0, 10), set_f(e + 4, 20), set_f(e + 8, 30), set_f(e + 12, 10), set_f(e + 16, 40);
        set_f(e + cr::kMoveVerticalStep, 0.5f);
        set_f(e + cr::kMoveVerticalFloor, -100.0f);
        set_f(e + cr::kMoveSettleLength, 2.0f);
        set_f(cr::kCameraPitch, 30.0f);
    }
    uint32_t scene_ = 0;
};

// 3 (two frames of the move) to 4 (two frames of settling) to 0.
TEST_F(MoveTest, MoveThenSettleThenStop) {
    set_b(ml::kFightRunState, 3);
    // Timer and length are both 2, so the first update is an ordinary frame of the move and the
    // second one ends it.
    set_w(cr::kCameraMoveTimer, 2), set_w(cr::kCameraMoveLength, 2);
    update();
    expect_returned();
    EXPECT_EQ(b(cr::kRoundEndCountdown), 100u);
    // A tenth of the remaining way: (10 - 30) / 10 = -2.
    EXPECT_EQ(pitch(), 28.0f);  // -2.0 a frame: no lower limit while moving
    EXPECT_EQ(w(cr::kCameraMoveTimer), 1u);
    EXPECT_EQ(b(ml::kFightRunState), 3u);
    update();
    const float p2 = 28.0f + (10.0f - 28.0f) / 10.0f;
    EXPECT_EQ(pitch(), p2);
    // The timer reaching 0 starts the settling within the same frame: timer and length are
    // reloaded from the entry, the pitch just reached and the entry's yaw are saved, and the spin
    // angle restarts at 0.
    EXPECT_EQ(b(ml::kFightRunState), 4u);
    EXPECT_EQ(w(cr::kCameraMoveTimer), 2u);
    EXPECT_EQ(w(cr::kCameraMoveLength), 2u);
    EXPECT_EQ(saved(cr::kPosePitch), p2);
    EXPECT_EQ(saved(cr::kPoseYaw), 40.0f);
    EXPECT_EQ(f(cr::kCameraSpinAngle), 0.0f);
    // Cleared by hand, so that a write during the settling would be visible.
    set_b(cr::kRoundEndCountdown, 0);
    update();
    // A tenth would be (10 - 26.2) / 10 = -1.62, which is cut to -1.5 and gives 24.7.
    EXPECT_EQ(pitch(), p2 - 1.5f);  // the lower limit while settling
    EXPECT_EQ(b(ml::kFightRunState), 4u);
    EXPECT_EQ(b(cr::kRoundEndCountdown), 0u);  // timer below 51
    update();
    const float p3 = p2 - 1.5f;
    // Now (10 - 24.7) / 10 = -1.47 lies within the limit and is used whole.
    EXPECT_EQ(pitch(), p3 + (10.0f - p3) / 10.0f);  // within the limit
    EXPECT_EQ(b(ml::kFightRunState), 0u);
    EXPECT_EQ(w(cr::kCameraMoveTimer), 0u);
    const auto record = bytes(cr::kCameraRange, cr::kCameraMoveLength + 4 - cr::kCameraRange);
    update();
    EXPECT_EQ(bytes(cr::kCameraRange, cr::kCameraMoveLength + 4 - cr::kCameraRange), record);
}

TEST_F(MoveTest, MoveEndsWithTheSettleLengthTruncated) {
    // 29.9 becomes 29: the float is truncated to whole frames and not rounded.
    set_f(move_entry(scene_) + cr::kMoveSettleLength, 29.9f);
    set_b(ml::kFightRunState, 3);
    set_w(cr::kCameraMoveTimer, 1), set_w(cr::kCameraMoveLength, 10);
    update();
    EXPECT_EQ(b(ml::kFightRunState), 4u);
    EXPECT_EQ(w(cr::kCameraMoveTimer), 29u);
    EXPECT_EQ(w(cr::kCameraMoveLength), 29u);
}

TEST_F(MoveTest, TimerZeroKeepsFalling) {
    for (uint32_t behaviour : {3u, 4u}) {
        set_b(ml::kFightRunState, behaviour);
        // The change of behaviour hangs on the timer arriving at exactly 0. Started at 0, it goes
        // to -1 and -2 and the behaviour stays.
        set_w(cr::kCameraMoveTimer, 0), set_w(cr::kCameraMoveLength, 5);
        update();
        update();
        EXPECT_EQ(static_cast<int32_t>(w(cr::kCameraMoveTimer)), -2);
        EXPECT_EQ(b(ml::kFightRunState), behaviour);
    }
}

TEST_F(MoveTest, SettlePitchStepsAndFreeze) {
    struct Row {
        // The step is a tenth of the way to the target, held between -1.5 and 1.5: from 10 to 30
        // it would be 2 and becomes 1.5, from 10 to 10.5 it is 0.05.
        float target, from, want;
        int32_t timer = 60;
        uint32_t countdown = 100;  // set while the timer is 51 or more (signed)
    } rows[] = {{30, 10, 11.5f}, {10, 30, 28.5f}, {10.5f, 10, 10.05f},
                {30, 10, 11.5f, 51, 100}, {30, 10, 11.5f, 50, 0}, {30, 10, 11.5f, -1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.timer);
        set_b(ml::kFightRunState, 4);
        set_w(cr::kCameraMoveTimer, static_cast<uint32_t>(r.timer));
        // Reset for each row, since a 100 left by the row before would hide a missing write.
        set_b(cr::kRoundEndCountdown, 0);
        set_f(move_entry(scene_) + 12, r.target);
        set_f(cr::kCameraPitch, r.from);
        update();
        EXPECT_FLOAT_EQ(pitch(), r.want);
        EXPECT_EQ(b(cr::kRoundEndCountdown), r.countdown);
        EXPECT_EQ(static_cast<int32_t>(w(cr::kCameraMoveTimer)), r.timer - 1);
    }
    // While this countdown is not 0, the settling stands still: even the timer, which falls in
    // each row above, keeps its value.
    set_b(cr::kFightEndCountdown, 3);
    const auto record = bytes(cr::kCameraRange, cr::kCameraMoveLength + 4 - cr::kCameraRange);
    update();
    EXPECT_EQ(bytes(cr::kCameraRange, cr::kCameraMoveLength + 4 - cr::kCameraRange), record);
}

TEST_F(MoveTest, SettleSpinsWithTheSpinFlag) {
    set_b(cr::kSceneCameraFlags + scene_, cr::kFlagSpin);
    set_b(ml::kFightRunState, 4);
    set_w(cr::kCameraMoveTimer, 10);
    set_saved(0, 0, 0, 0, 100.0f);
    set_f(cr::kCameraSpinSpeed, 1.0f);
    set_f(cr::kCameraSpinAngle, 3.0f);
    update();
    // The speed grows by 0.25 a frame up to 6. The yaw is the saved 100 plus the angle from before
    // this frame's growth, 3, and then the angle grows by the new speed to 4.25.
    EXPECT_EQ(f(cr::kCameraSpinSpeed), 1.25f);
    EXPECT_EQ(yaw(), 103.0f);
    EXPECT_EQ(f(cr::kCameraSpinAngle), 4.25f);
    set_f(cr::kCameraSpinSpeed, 6.0f);
    update();
    EXPECT_EQ(f(cr::kCameraSpinSpeed), 6.0f);  // no faster than 6
}

// The per-scene rules of the move and the settling: entry 1's pitch, floors, the fixed
// pitch of scene 6, its settle bytes, the keep flags and the vertical speed.
TEST_F(MoveTest, SceneRulesOfMoveAndSettle) {
    // For scene 8 the three floats are a threshold, an added height and a base. When the new y is
    // below the threshold it becomes base + (y + added height).
    set_f(cr::kMoveFloorScene8, 100), set_f(cr::kMoveFloorScene8 + 4, 10), set_f(cr::kMoveFloorScene8 + 8, 5);
    set_f(cr::kSettleFloorScene1, 40);
    set_f(cr::kSettleFloorScene8, 100), set_f(cr::kSettleFloorScene8 + 4, 20), set_f(cr::kSettleFloorScene8 + 8, 7);
    for (uint32_t s : {1u, 6u, 8u}) {
        const uint32_t e = move_entry(s);
        set_f(e + 12, 50.0f), set_f(e + 16, 90.0f);
        set_f(e + cr::kMoveVerticalStep, 0.5f), set_f(e + cr::kMoveVerticalFloor, 3.0f);
    }
    // Restores the full starting state for one scene and behaviour, so the cases do not depend on
    // each other. Current and saved values differ, which shows which of the two a rule reads.
    auto start = [&](uint32_t s, uint32_t behaviour) {
        set_scene(s);
        set_b(ml::kFightRunState, behaviour);
        set_w(cr::kCameraMoveTimer, 5), set_w(cr::kCameraMoveLength, 10);
        set_position(1, 0, 2);
        set_saved(7, 0, 8, 20, 33);
        set_f(cr::kCameraPitch, 20.0f), set_f(cr::kCameraYaw, 44.0f);
        set_f(cr::kCameraVerticalSpeed, 2.0f);
        set_f(cr::kCameraStep, 0.0f);
    };
    start(1, 3);
    update();
    // The entry itself is rewritten in RAM: its planted pitch of 50 becomes 80 during the move,
    // and 45 during the settling below.
    EXPECT_EQ(f(move_entry(1) + 12), 80.0f);
    EXPECT_EQ(f(cr::kCameraVerticalSpeed), 3.0f);  // 2.5 raised to the entry's floor
    EXPECT_EQ(f(cr::kCameraY), 2.0f);              // the speed before the step, over the saved y
    EXPECT_EQ(pitch(), 21.5f);                      // (80 - 20) / 10, limited to 1.5

    start(6, 3);
    update();
    EXPECT_EQ(pitch(), 20.0f);  // scene 6 keeps the saved pitch

    start(8, 3);
    // With no vertical speed the new y is the saved 0, so the result shows the scene's floor rule
    // alone.
    set_f(cr::kCameraVerticalSpeed, 0.0f);
    update();
    EXPECT_EQ(f(cr::kCameraY), 15.0f);  // below 100: 5 + (0 + 10)

    start(8, 3);
    // Keeping a value means taking the saved one: x 7 and yaw 33, not the current 1 and 44.
    set_b(cr::kSceneCameraFlags + 8, cr::kFlagKeepX | cr::kFlagKeepYaw);
    update();
    EXPECT_EQ(f(cr::kCameraPosition), 7.0f);
    EXPECT_EQ(yaw(), 33.0f);
    // Each flag keeps only its own value: what the move gives without them stays otherwise.
    set_b(cr::kSceneCameraFlags + 8, 0);
    start(8, 3);
    update();
    const float moved_x = f(cr::kCameraPosition), moved_yaw = yaw();
    // These two guard the loop below: if the plain move happened to land on the saved values, the
    // flags could not be told apart.
    ASSERT_NE(moved_x, 7.0f);
    ASSERT_NE(moved_yaw, 33.0f);
    for (uint32_t flag : {cr::kFlagKeepX, cr::kFlagKeepYaw}) {
        SCOPED_TRACE(flag);
        start(8, 3);
        set_b(cr::kSceneCameraFlags + 8, flag);
        update();
        EXPECT_EQ(f(cr::kCameraPosition), flag == cr::kFlagKeepX ? 7.0f : moved_x);
        EXPECT_EQ(yaw(), flag == cr::kFlagKeepYaw ? 33.0f : moved_yaw);
    }
    // Flags stay in RAM across start(), so they are cleared before the later scene 8 cases.
    set_b(cr::kSceneCameraFlags + 8, 0);

    start(1, 4);
    update();
    EXPECT_EQ(f(move_entry(1) + 12), 45.0f);
    // A tenth of the way is (45 - 20) / 10 = 2.5, cut to 0.75 here and not to the 1.5 of the other
    // scenes tested.
    EXPECT_EQ(pitch(), 20.75f);  // scene 1's own settle limit
    // The y of 2 is raised to the floor of 40 planted for scene 1.
    EXPECT_EQ(f(cr::kCameraY), 40.0f);

    start(6, 4);
    set_f(cr::kCameraY, -5000.0f);
    update();
    EXPECT_EQ(b(cr::kScene6SettleBytes), 0xFFu);
    EXPECT_EQ(b(cr::kScene6SettleBytes + 1), 0xFFu);
    // -5000 is far below the limit of this scene and is raised to -2000.
    EXPECT_EQ(f(cr::kCameraY), -2000.0f);

    start(8, 4);
    update();
    // The saved 0 plus the speed 2 is below the threshold of 100, so the floor rule applies with
    // the settling's own floats: 7 + (2 + 20) = 29.
    EXPECT_EQ(f(cr::kCameraY), 7.0f + (2.0f + 20.0f));

    // A move that ends in scene 8 keeps the saved yaw without the keep-yaw flag.
    start(8, 3);
    // A timer of 1 makes this the last frame of the move, the one that writes the saved yaw.
    set_w(cr::kCameraMoveTimer, 1);
    update();
    EXPECT_EQ(b(ml::kFightRunState), 4u);
    EXPECT_EQ(saved(cr::kPoseYaw), 33.0f);
    start(1, 3);
    set_w(cr::kCameraMoveTimer, 1);
    update();
    // For comparison, scene 1 takes the yaw of its entry, 90, over the saved 33.
    EXPECT_EQ(saved(cr::kPoseYaw), 90.0f);
}

// --- Follow camera head ------------------------------------------------------------------------------

TEST_F(UpdateTest, FollowTargetByRangeMode) {
    // The direction (2000, -1000) shifts the target by (100, -50) from P in mode 2, giving (110,
    // -30), and by the opposite from Q in mode 3, giving (-70, 110). The other modes take the
    // middle of P and Q in x and z, but the height 40 and not the mean of 45.
    set_w(cr::kPairDirection, 2000), set_w(cr::kPairDirection + 4, static_cast<uint32_t>(-1000));
    struct Row {
        uint32_t scene, mode;
        float tx, ty, tz;
    } rows[] = {
        {1, 0, 20, 40, 40},  {1, 1, 20, 40, 40},  {1, 2, 110, 50 - 5.12f, -30}, {1, 3, -70, 40 - 5.12f, 110},
        {0, 2, 110, 50, -30}, {0, 3, -70, 40, 110}, {1, 7, 20, 40, 40},
    };
    for (const Row& r : rows) {
        set_scene(r.scene);
        set_b(cr::kCameraRangeMode, r.mode);
        const HeadState h = head();
        EXPECT_FLOAT_EQ(h.tx, r.tx) << r.scene << "/" << r.mode;
        // In modes 2 and 3 the target sits 5.12 lower in scene 1, while scene 0 uses the point's
        // height as it is.
        EXPECT_FLOAT_EQ(h.ty, r.ty) << r.scene << "/" << r.mode;
        EXPECT_FLOAT_EQ(h.tz, r.tz) << r.scene << "/" << r.mode;
        EXPECT_EQ(h.scale, 1000.0f);
        // The mode is still in v1 at the tail, and the scene limits and the tail read it from
        // there.
        EXPECT_EQ(static_cast<uint32_t>(h.ctx.v1), r.mode);
    }
    // The ground view puts the target at the scene offset.
    set_f(ml::kSceneOffset, -7.0f);
    // With the timer running, the height of the points no longer matters, but the 5.12 of mode 2
    // is still taken off.
    set_b(cr::kGroundViewTimer, 5);
    set_scene(1);
    set_b(cr::kCameraRangeMode, 2);
    EXPECT_FLOAT_EQ(head().ty, -7.0f - 5.12f);
    set_b(cr::kCameraRangeMode, 0);
    EXPECT_FLOAT_EQ(head().ty, -7.0f);
}

// A mode above 3 follows exactly as mode 0 does.
TEST_F(UpdateTest, HighRangeModeActsAsModeZero) {
    set_scene(1);
    set_b(cr::kCameraRangeMode, 0);
    update();
    const auto mode0 = bytes(cr::kCameraSavedPose, 0x28);
    // Plants the same state again, so both runs start alike. The scene and the mode have to be set
    // anew after it.
    SetUp();
    set_scene(1);
    set_b(cr::kCameraRangeMode, 9);
    update();
    EXPECT_EQ(bytes(cr::kCameraSavedPose, 0x28), mode0);
}

TEST_F(UpdateTest, FollowDistance) {
    set_scene(1);
    // Ranges, pair distances and heights are world units and want is in scene units, a thousandth
    // of them. The candidate distance is worked out first. Below the range it becomes the range;
    // otherwise it is held to 400000. That order is why a range of 500000 can exceed the upper
    // bound.
    struct Row {
        uint32_t closeup, ground, scene, event, range, pair;
        int32_t pz;
        float want;
    } rows[] = {
        {1, 0, 1, 0, 98000, 100000, 0, 98},            // close-up: the range
        {0, 0, 1, 0, 98000, 100000, 0, 200},           // twice the pair distance
        {0, 0, 1, 0, 98000, 10, 0, 98},                // below the range
        {0, 0, 1, 0, 98000, 0x40000000, 0, 400},       // 2^31 as unsigned, then the upper bound
        {0, 0, 1, 0, 98000, 10, 50000, 200},           // heights apart: four times the difference
        {0, 0, 1, 0, 98000, 75000, 50000, 200},        // twice the pair distance at 3 x 50000: still four times
        {0, 0, 1, 0, 98000, 75001, 50000, 150.002f},   // one past: twice the pair distance
        {0, 0, 12, 0, 98000, 10, 50000, 98},           // scene 12 keeps the pair distance
        {0, 3, 1, 0, 98000, 10, 50000, 98},            // so does the ground view
        {0, 0, 7, 0, 98000, 10, 50000, 98},            // and scene 7 before its event
        {0, 0, 7, 1, 98000, 10, 50000, 200},
        {0, 0, 1, 0, 500000, 200000, 0, 500},          // range above the upper bound: d0 below it
        {0, 0, 1, 0, 500000, 300000, 0, 400},          // d0 above both
    };
    for (const Row& r : rows) {
        set_b(ml::kCloseupViewTimer, r.closeup);
        set_b(cr::kGroundViewTimer, r.ground);
        set_scene(r.scene);
        set_b(cr::kSceneEventFlag, r.event);
        set_w(cr::kCameraRange, r.range);
        set_w(cr::kPairDistance, r.pair);
        // The second point's world height is 0 from SetUp, so this value is the whole height
        // difference.
        set_w(kFirstPoint + 8, static_cast<uint32_t>(r.pz));
        EXPECT_FLOAT_EQ(head().distance, r.want) << r.scene << " " << r.pair << " " << r.pz;
    }
}

TEST_F(UpdateTest, YawRules) {
    const float c30 = static_cast<float>(std::sqrt(0.75));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        // Without a turn the yaw is 30 for a positive b and 180 - 30 = 150 for a negative one.
        // Side 1 adds 180, so 30 becomes 210. In scene 0 the sign of b replaces the planted side.
        uint32_t scene, side;
        float b, yaw;
        uint32_t side_after;
    } rows[] = {
        {1, 1, c30, 210, 1}, {1, 0, c30, 30, 0}, {1, 0, -c30, 150, 0},
        {0, 0, -c30, 330, 1},  // scene 0 sets the side from the sign: then -30, turned up
        {0, 1, 0.0f, 90, 0},   // 0.0 is not below 0.0
        {0, 0, nan, 0, 1},     // a NaN counts as below (the arcsine of a NaN ratio is 0)
        {4, 1, c30, 30, 0}, {5, 1, c30, 30, 0}, {7, 1, c30, 30, 0}, {8, 1, c30, 30, 0}, {9, 1, c30, 30, 0},
        {10, 1, c30, 30, 0}, {6, 1, c30, 210, 1},  // and 6 is not among them
    };
    for (const Row& r : rows) {
        set_scene(r.scene);
        set_w(cr::kPairSide, r.side);
        set_f(cr::kPairDirectionFloats, r.b);
        // A running timer skips the smoothing, so the saved yaw can be compared with the yaw
        // itself.
        set_w(cr::kCameraMoveTimer, 5);
        const HeadState h = head();
        EXPECT_NEAR(yaw(), r.yaw, 2e-3) << r.scene << " " << r.side << " " << r.b;
        // Scenes 4, 5, 7, 8, 9 and 10 write 0 over the planted side 1, so the side in RAM changes
        // and not just the yaw.
        EXPECT_EQ(w(cr::kPairSide), r.side_after);
        EXPECT_EQ(saved(cr::kPoseYaw), yaw());  // a timed move copies the yaw
        EXPECT_EQ(b(static_cast<uint32_t>(h.ctx.sp) + 0x6F), 0u);
    }
}

// A direction of length 0 takes the planted length; scene 2 aims from the camera at the
// target and never turns the yaw by the pair's side.
TEST_F(UpdateTest, DirectionLengthAndSceneTwo) {
    // The replacement length keeps the ratio at 0 / 2.5 = 0, where 0 / 0 would be a NaN. The odd
    // value 2.5 shows that the length comes from this constant.
    set_d(cr::kDirectionLengthZero, 2.5);
    set_f(cr::kPairDirectionFloats, 0.0f);
    set_f(cr::kPairDirectionFloats + 4, 0.0f);
    set_scene(1);
    const HeadState h = head();
    EXPECT_EQ(dedara::ldc1(rdram_, h.ctx.sp + 0x80), 2.5);
    EXPECT_EQ(yaw(), 0.0f);

    set_scene(2);
    // A negative b would turn the yaw past 90 degrees in other scenes; here the result must stay
    // 0.
    set_f(cr::kPairDirectionFloats, -0.5f);
    set_position(20.0f, 0.0f, 38.0f);  // the target is (20, 40): straight along z
    const HeadState h2 = head();
    EXPECT_EQ(dedara::ldc1(rdram_, h2.ctx.sp + 0x78), 0.0);
    // From the camera at (20, 38) to the target at (20, 40) the difference is (0, 2), so the
    // length is 2.
    EXPECT_EQ(dedara::ldc1(rdram_, h2.ctx.sp + 0x80), 2.0);
    EXPECT_EQ(yaw(), 0.0f);
}

TEST_F(UpdateTest, SmoothedYawSteps) {
    // A direction along b gives a yaw of exactly 0.
    set_f(cr::kPairDirectionFloats + 4, 0.0f);
    set_f(cr::kPairDirectionFloats, 1.0f);
    set_scene(1);
    struct Row {
        // w is the saved yaw, want the one after a frame. More than 45 degrees away, it jumps to
        // 45 from the new yaw; nearer, it moves by 0.5; within 0.5 it lands on the new yaw. The
        // way round is the short one, so 360 counts as 0, and a negative result gains 360: -10
        // becomes -9.5, then 350.5.
        float w, want;
    } rows[] = {{50, 45}, {10, 9.5f}, {0.3f, 0}, {0.5f, 0}, {-50, 315}, {-10, 350.5f}, {0, 0}, {360, 0}};
    for (const Row& r : rows) {
        set_saved(0, 0, 0, 0, r.w);
        // The smoothing runs with the timer at 0, and a timed move would copy the yaw instead.
        set_w(cr::kCameraMoveTimer, 0);
        head();
        EXPECT_EQ(yaw(), 0.0f);
        EXPECT_EQ(saved(cr::kPoseYaw), r.want) << r.w;
    }
    // A direction against b turns the yaw to exactly 180, so that w - c and w + c differ:
    // each step's comparison at its value and one past, from both sides.
    set_f(cr::kPairDirectionFloats, -1.0f);
    // At a difference of exactly 45 (225 or 135) the half-degree step already applies, and at
    // exactly 0.5 (180.5 or 179.5) the yaw lands on 180.
    Row around_180[] = {{250, 225},    {226, 225},    {225, 224.5f}, {190, 189.5f}, {181, 180.5f}, {180.5f, 180},
                        {179.5f, 180}, {179, 179.5f}, {170, 170.5f}, {135, 135.5f}, {134, 135},     {100, 135}};
    for (const Row& r : around_180) {
        set_saved(0, 0, 0, 0, r.w);
        set_w(cr::kCameraMoveTimer, 0);
        head();
        EXPECT_EQ(yaw(), 180.0f);
        EXPECT_EQ(saved(cr::kPoseYaw), r.want) << r.w;
    }
}

// The eye on its circle around the target, against the geometry worked by hand.
TEST_F(UpdateTest, EyePosition) {
    set_scene(5);
    set_b(cr::kCameraRangeMode, 0);
    set_w(cr::kCameraMoveTimer, 5);
    const HeadState h = head();
    EXPECT_FLOAT_EQ(h.distance, 200.0f);
    // Height of the target, plus 20, plus a third of what the distance exceeds the range by: 40 +
    // 20 + 102 / 3 = 94.
    EXPECT_NEAR(f(cr::kCameraY), (20.0f + 40.0f) + (200.0f - 98.0f) / 3.0f, 1e-3);
    // At yaw 30 the eye stands 200 x sin 30 to one side and 200 x cos 30 along z from the target
    // (20, 40), at about (-80, 213.2).
    EXPECT_NEAR(f(cr::kCameraPosition), 20.0 - 200.0 * 0.5, 2e-2);
    EXPECT_NEAR(f(cr::kCameraZ), 40.0 + 200.0 * std::sqrt(0.75), 2e-2);
    // The registers the scene limits and the tail read.
    EXPECT_EQ(h.ctx.t2, 5); EXPECT_EQ(h.ctx.t5, 5);
    EXPECT_EQ(h.ctx.a2, 1); EXPECT_EQ(h.ctx.a3, 11);
    EXPECT_EQ(h.ctx.t4, A(cr::kCameraPosition)); EXPECT_EQ(h.ctx.t0, A(cr::kCameraY));
    EXPECT_EQ(h.ctx.v0, A(cr::kCameraZ)); EXPECT_EQ(h.ctx.t1, A(cr::kCameraSavedPose + cr::kPoseYaw));
    EXPECT_EQ(h.ctx.fpr[16].f, 360.0f); EXPECT_EQ(h.ctx.fpr[18].f, 0.0f);
    EXPECT_EQ(static_cast<uint32_t>(h.ctx.sp), kFrameSp);

    // Scene 11 in range mode 1: its own eye height, no distance term.
    set_scene(11);
    set_b(cr::kCameraRangeMode, 1);
    head();
    // The target's height 40 plus 10. The distance, still beyond the range, adds nothing here.
    EXPECT_NEAR(f(cr::kCameraY), 10.0f + 40.0f, 1e-3);
}

// The yaw loops end on infinities and huge values, whether or not a move runs.
TEST_F(UpdateTest, YawLoopsEndOnHugeYaws) {
    set_scene(1);
    // A negative a gives a negative yaw, the case in which 360 is added until the value is back in
    // range.
    set_f(cr::kPairDirectionFloats + 4, -0.5f);
    // 1e300 overflows a float to minus infinity. 1e31 stays finite, but its neighbouring floats
    // are so far apart that adding 360 changes nothing. A loop that waits for the yaw to enter its
    // range would not end in either case.
    for (double factor : {1e300, 1e31}) {
        for (uint32_t timer : {0u, 5u}) {
            set_d(cr::kYawRuleOther, factor);
            // With the timer at 0 the smoothing and its own wrapping run as well; with 5 the yaw
            // is copied.
            set_w(cr::kCameraMoveTimer, timer);
            set_saved(0, 0, 0, 0, 0);
            update();
            expect_returned();
            EXPECT_TRUE(saved(cr::kPoseYaw) < -1e29f) << factor << " " << timer;
            if (factor > 1e100) {
                EXPECT_EQ(saved(cr::kPoseYaw), -kInf);
            }
        }
    }
}

// --- Scene limits ---------------------------------------------------------------------------------------

struct LimitRow {
    // One direct call of a scene entry: range mode, camera position, yaw, shake and event flag
    // going in, the position expected at the tail, and whether the saved yaw is cleared on the
    // way.
    void (*entry)(uint8_t*, DedaraContext*);
    uint32_t mode;
    float x, y, z, yaw;
    int32_t shake;
    uint32_t event;
    float want_x, want_y, want_z;
    bool saved_yaw_zeroed;
    const char* what;
};

TEST_F(UpdateTest, SceneLimits) {
    // Round bounds planted in place of the game's data, so the expected values can be worked out
    // by hand. For scene 3 in mode 0, y is raised to half the distance of x from 100: x = 40 gives
    // 60 / 2 = 30.
    set_f(cr::kLimitScene0ZMax, 500);
    set_f(cr::kLimitScene1X, 100);
    set_f(cr::kLimitScene2XMin, -500), set_f(cr::kLimitScene2ZMax, 600);
    set_f(cr::kLimitScene3YMin, 200), set_f(cr::kLimitScene3XRef, 100);
    set_f(cr::kLimitScene8Z, 100), set_f(cr::kLimitScene8Y, 50), set_f(cr::kLimitScene8ZMax, 1000);
    const LimitRow rows[] = {
        {camera_update_scene0, 0, 1, 2, 500, 0, 0, 0, 1, 2, 500, false, "0 at the bound"},
        {camera_update_scene0, 0, 1, 2, 501, 0, 0, 0, 1, 2, 500, false, "0 above"},
        {camera_update_scene1, 0, 100, 10, 0, 0, 0, 0, 100, 10, 0, false, "1 at the threshold"},
        {camera_update_scene1, 0, 50, 10, 0, 0, 0, 0, 50, 350, 0, false, "1 below"},
        {camera_update_scene1, 0, 300, 10, 0, 0, 0, 0, 300, 300, 0, false, "1 beyond 270"},
        {camera_update_scene2, 0, 80, 1200, 700, 0, -3, 0, 79, 940, 600, false, "2 bounds and shake"},
        {camera_update_scene2, 0, -1000, 0, 0, 0, 0, 0, -500, 0, 0, false, "2 lower x"},
        {camera_update_scene3, 1, 0, 10, 0, 0, 0, 0, 0, 200, 0, false, "3 mode 1"},
        {camera_update_scene3, 0, 40, 10, 0, 0, 0, 0, 40, 30, 0, false, "3 below the reference"},
        {camera_update_scene3, 0, 160, 10, 0, 0, 0, 0, 160, 30, 0, false, "3 above"},
        {camera_update_scene3, 0, 100, 10, 0, 0, 0, 0, 100, 10, 0, false, "3 at"},
        {camera_update_scene4, 1, 100, 0, 0, 90, 0, 0, 50, 0, 0, false, "4 yaw 90"},
        {camera_update_scene4, 1, 400, 0, 0, 300, 0, 0, 230, 0, 0, false, "4 yaw 300"},
        {camera_update_scene4, 1, 1000, 0, 0, 180, 0, 0, 1000, 0, 0, false, "4 yaw 180"},
        {camera_update_scene4, 0, 100, 0, 0, 90, 0, 0, 100, 0, 0, false, "4 mode 0"},
        {camera_update_scene6, 0, 0, 100, -250, 0, 0, 0, 0, 360, -250, false, "6 by z"},
        {camera_update_scene6, 0, 600, 100, -100, 0, 0, 0, 600, 270, -100, false, "6 by x"},
        {camera_update_scene7, 1, 800, 0, 0, 0, 0, 0, 700, 0, 0, true, "7 before the event"},
        {camera_update_scene7, 1, 800, 0, 0, 0, 0, 1, 800, 0, 0, true, "7 after"},
        {camera_update_scene7, 1, -400, 0, 0, 0, 0, 0, -300, 0, 0, true, "7 lower"},
        {camera_update_scene7, 0, 800, 0, 0, 0, 0, 0, 800, 0, 0, false, "7 mode 0"},
        {camera_update_scene8, 0, 0, 0, 150, 0, 0, 0, 0, 100, 150, false, "8 slope"},
        {camera_update_scene8, 0, 0, 0, 5000, 0, 0, 0, 0, 2000, 1000, false, "8 bounds"},
        {camera_update_scene11, 0, 0, 1000, 0, 0, -128, 0, 0, 104, 0, false, "11 shake"},
        {camera_update_scene11, 0, 0, 1000, 0, 0, 0, 0, 0, 1000, 0, false, "11 still"},
        {camera_update_scene12, 0, 5, 5, 5, 33, 0, 0, 110, 146, 700, true, "12 fixed"},
        {camera_update_scene12, 0, 5, 5, 900, 33, 0, 0, 110, 146, 900, true, "12 far z"},
    };
    std::optional<std::array<float, 3>> at_tail;
    // The position is taken on entry to the tail, because the real tail would smooth it and hide
    // what the limit did.
    fakes_.add(kTailEntry, [&](uint8_t*, DedaraContext*) {
        at_tail = std::array<float, 3>{f(cr::kCameraPosition), f(cr::kCameraY), f(cr::kCameraZ)};
    });
    for (const LimitRow& r : rows) {
        set_position(r.x, r.y, r.z);
        set_f(cr::kCameraYaw, r.yaw);
        // 77 marks the saved yaw, so both a clearing and an unwanted write are visible.
        set_saved(0, 0, 0, 0, 77.0f);
        // The shake is a signed byte: -3 is stored as 0xFD. In scene 11 a shake of -128 lowers y
        // from 1000 to 104.
        set_b(cr::kCameraShakeHeight, static_cast<uint32_t>(r.shake));
        set_b(cr::kSceneEventFlag, r.event);
        auto ctx = context();
        // The numbers are MIPS register numbers: 12 is t4, 8 is t0, 2 is v0, 9 is t1, 3 is v1, 6
        // and 7 are a2 and a3. The entries expect addresses and small constants there, as the head
        // leaves them.
        ctx.reg(12, A(cr::kCameraPosition)).reg(8, A(cr::kCameraY)).reg(2, A(cr::kCameraZ));
        ctx.reg(9, A(cr::kCameraSavedPose + cr::kPoseYaw)).reg(3, r.mode).reg(6, 1).reg(7, 11);
        ctx.arg_float(16, 360.0f);
        // Emptied for each row, so that an entry which does not reach the tail fails instead of
        // passing on the previous row's position.
        at_tail.reset();
        r.entry(rdram_, ctx);
        ASSERT_TRUE(at_tail.has_value()) << r.what;
        EXPECT_EQ((*at_tail)[0], r.want_x) << r.what;
        EXPECT_EQ((*at_tail)[1], r.want_y) << r.what;
        EXPECT_EQ((*at_tail)[2], r.want_z) << r.what;
        EXPECT_EQ(saved(cr::kPoseYaw), r.saved_yaw_zeroed ? 0.0f : 77.0f) << r.what;
        if (r.entry == camera_update_scene12) {
            // Scene 12 clears the current yaw along with the saved one.
            EXPECT_EQ(yaw(), 0.0f);
        }
    }
}

// --- Common tail ------------------------------------------------------------------------------------------

class TailTest : public UpdateTest {
protected:
    // The head's registers and frame words: follow distance D, scale S, target height Ty.
    void tail(uint32_t scene, uint32_t mode, float d = 3.0f, float s = 1.0f, float ty = 0.0f) {
        // The scene goes into RAM here and into t2 and t5 below, and the two must agree as they do
        // after the head.
        set_scene(scene);
        dedara::swc1(rdram_, A(kFrameSp + 0x9C), d);
        dedara::swc1(rdram_, A(kFrameSp + 0x30), s);
        dedara::swc1(rdram_, A(kFrameSp + 0xC0), ty);
        // The tail reloads ra from this frame word. The context starts with ra 0, so
        // expect_returned passes only if the reload happens.
        set_w(kFrameSp + 0x14, kRa);
        auto ctx = context().sp(kFrameSp).ra(0);
        ctx.reg(12, A(cr::kCameraPosition)).reg(8, A(cr::kCameraY)).reg(2, A(cr::kCameraZ));
        ctx.reg(9, A(cr::kCameraSavedPose + cr::kPoseYaw)).reg(10, scene).reg(13, scene);
        ctx.reg(3, mode).reg(6, 1).reg(7, 11);
        camera_update_tail(rdram_, ctx);
        last_ = ctx.ctx();
        expect_returned();
    }
    // Pitch from height in degrees: h over the distance, as an arcsine.
    static double model_pitch(double y, double ty, double d, double s, double range, double k) {
        // For d 3000, s 10, range 98000 and k 23040: (30000 - 98000) / 4 + 23040 = 6040, over 10
        // gives 604. With y 30000 and ty 100, h is 29296 and the pitch about 84.15 degrees.
        const double q = ((d * s - range) / 4.0 + k) / s;
        const double h = (y - ty) - q;
        return std::asin(h / std::sqrt(h * h + d * d)) * 180.0 / M_PI;
    }
};

TEST_F(TailTest, SettleSmoothing) {
    struct Row {
        float dx, dy, dz;
    } rows[] = {{0, 0, 0}, {12, 0, 0}, {12, 6, 3}, {-24, 0, 0}};
    for (const Row& r : rows) {
        set_saved(100, 200, 300, 0, 10);
        set_position(100 + r.dx, 200 + r.dy, 300 + r.dz);
        set_w(cr::kCameraMoveTimer, 0);
        tail(5, 0);
        // The camera goes a twelfth of the way from the saved pose to the wanted one: 12 away
        // gives 1, 24 away gives 2. The offsets are chosen so that the quotients are exact floats.
        EXPECT_EQ(f(cr::kCameraPosition), 100 + r.dx / 12);
        EXPECT_EQ(f(cr::kCameraY), 200 + r.dy / 12);
        EXPECT_EQ(f(cr::kCameraZ), 300 + r.dz / 12);
        EXPECT_EQ(saved(cr::kPoseX), f(cr::kCameraPosition));  // the steady finish keeps the pose
        EXPECT_EQ(yaw(), 10.0f);
        // The divisor kept in the frame is 12 when any coordinate differs and 1 when none does.
        // The pitch is eased by this same divisor.
        EXPECT_EQ(dedara::lwc1(rdram_, A(kFrameSp + 0x90)), (r.dx == 0 && r.dy == 0 && r.dz == 0) ? 1.0f : 12.0f);
    }
}

TEST_F(TailTest, PitchFromHeightByScene) {
    // K by (scene, range mode): 38400, 23040, 33280, 17920.
    struct Row {
        // Mode 1 has the larger k, and scene 0 has 5120 less than the other scenes in either mode.
        uint32_t scene, mode;
        double k;
    } rows[] = {{1, 1, 38400}, {1, 0, 23040}, {0, 1, 33280}, {0, 0, 17920}, {5, 1, 38400}};
    for (const Row& r : rows) {
        // Saved pose and position agree, so the divisor is 1 and the saved pitch takes the new
        // pitch at once.
        set_saved(0, 30000, 0, 0, 0);
        set_position(0, 30000, 0);
        set_w(cr::kCameraMoveTimer, 0);
        set_b(cr::kCameraShakeHeight, 0);
        tail(r.scene, r.mode, 3000.0f, 10.0f, 100.0f);
        EXPECT_NEAR(pitch(), model_pitch(30000, 100, 3000, 10, 98000, r.k), 2e-3) << r.scene << "/" << r.mode;
        EXPECT_EQ(saved(cr::kPosePitch), pitch());
    }
    // The pitch eases from the saved one by R.
    set_saved(0, 30000, 0, 10.0f, 0);
    // An x offset of 12 brings the divisor back to 12, so the pitch moves a twelfth of the way
    // from 10: about (84.15 - 10) / 12 + 10 = 16.18.
    set_position(12, 30000, 0);
    tail(1, 0, 3000.0f, 10.0f, 100.0f);
    const double p = model_pitch(30000, 100, 3000, 10, 98000, 23040);
    EXPECT_NEAR(saved(cr::kPosePitch), (p - 10.0) / 12.0 + 10.0, 2e-3);
    // A zero distance gives a quotient of exactly 1: straight down at 90 degrees.
    set_saved(0, 30000, 0, 0, 0);
    set_position(0, 30000, 0);
    // With d at 0, h is 30046 and the hypotenuse equals it, so the ratio does not exceed 1 by
    // rounding and the arcsine is defined.
    tail(1, 0, 0.0f, 10.0f, 100.0f);
    EXPECT_EQ(pitch(), 90.0f);
}

TEST_F(TailTest, FixedPitchScenesAndShake) {
    // An eighth of the shake is added to the pitch: -8 turns 5 into 4.
    set_b(cr::kCameraShakeHeight, static_cast<uint32_t>(-8));
    set_w(cr::kCameraMoveTimer, 0);
    set_saved(0, 300, 0, 0, 0), set_position(0, 300, 0);
    tail(11, 0);
    // The pose is saved without the shake. Otherwise the next frame would start from a shaken
    // pitch and the shakes would add up.
    EXPECT_EQ(saved(cr::kPosePitch), 5.0f);
    EXPECT_EQ(pitch(), 4.0f);
    tail(2, 0);
    EXPECT_EQ(pitch(), 4.0f);
    tail(12, 0, 3000.0f, 10.0f, 100.0f);
    EXPECT_EQ(pitch(), 2.0f);
    // Scene 12 shows its fixed pitch, 3 less the shake's 1, but saves the pitch worked out from
    // the height.
    EXPECT_NEAR(saved(cr::kPosePitch), model_pitch(300, 100, 3000, 10, 98000, 23040), 2e-3);
    set_b(cr::kCameraShakeHeight, 0);
    tail(11, 0);
    EXPECT_EQ(pitch(), 5.0f);
}

TEST_F(TailTest, Scene12Orbit) {
    struct Row {
        int32_t t;
        float yaw;
        double r;
    } rows[] = {{120, 0, 200}, {119, 4, 211}, {30, 360, 1200}};
    // The yaw is 4 degrees for each frame below 120, so timer 30 completes the turn at 360.
    // Meanwhile the radius grows from 200 to 1200 around the centre (230, 228).
    for (const Row& r : rows) {
        set_w(cr::kCameraMoveTimer, static_cast<uint32_t>(r.t));
        tail(12, 0);
        EXPECT_EQ(yaw(), r.yaw);
        const double a = r.yaw * M_PI / 180.0;
        EXPECT_NEAR(f(cr::kCameraPosition), 230.0 - r.r * std::sin(a), 2e-2) << r.t;
        EXPECT_NEAR(f(cr::kCameraZ), r.r * std::cos(a) + 228.0, 2e-2) << r.t;
        EXPECT_EQ(f(cr::kCameraY), 146.0f);
        EXPECT_EQ(pitch(), 3.0f);
        EXPECT_EQ(saved(cr::kPoseZ), f(cr::kCameraZ));
        EXPECT_EQ(saved(cr::kPoseYaw), r.yaw);
        EXPECT_EQ(static_cast<int32_t>(w(cr::kCameraMoveTimer)), r.t - 1);
    }
    // From 29 down: x and z set, then the 30-frame blend toward the scene's pose.
    std::vector<std::array<float, 2>> seen;
    // Records the camera at the moment of the call, which shows that x and z are set before the
    // blend and not after it.
    fakes_.add(kBlend, [&](uint8_t*, DedaraContext*) { seen.push_back({f(cr::kCameraPosition), f(cr::kCameraZ)}); });
    set_w(cr::kCameraMoveTimer, 29);
    tail(12, 0);
    ASSERT_EQ(fakes_.count(kBlend), 1u);
    const auto call = fakes_.calls_to(kBlend)[0];
    // A table entry is 20 bytes, five floats, so scene 12's pose starts at 240.
    EXPECT_EQ(call.a0, A(cr::kCameraPoseTable + 20 * 12));
    EXPECT_EQ(call.a1, 29); EXPECT_EQ(call.a2, 30); EXPECT_EQ(call.a3, 1);
    EXPECT_EQ(seen[0][0], 230.0f); EXPECT_EQ(seen[0][1], 1234.0f);
    EXPECT_EQ(f(cr::kCameraY), 146.0f); EXPECT_EQ(pitch(), 3.0f);
    EXPECT_EQ(w(cr::kCameraMoveTimer), 28u);
}

TEST_F(TailTest, TimedBlendThenSteady) {
    std::vector<std::array<float, 5>> seen;
    // The fake moves nothing, so the values seen are the blend's starting pose, and the saved pose
    // afterwards equals it.
    fakes_.add(kBlend, [&](uint8_t*, DedaraContext*) {
        seen.push_back({f(cr::kCameraPosition), f(cr::kCameraY), f(cr::kCameraZ), pitch(), yaw()});
    });
    set_position(1, 2, 3), set_f(cr::kCameraYaw, 45.0f);
    set_w(cr::kCameraMoveTimer, 1);
    tail(11, 0);
    ASSERT_EQ(fakes_.count(kBlend), 1u);
    auto call = fakes_.calls_to(kBlend)[0];
    EXPECT_EQ(call.a0, A(cr::kCameraPoseTable + 20 * 11));
    // The timer's current value and the length of 80 frames, the same 80 that the set-up arms for
    // scenes other than 12.
    EXPECT_EQ(call.a1, 1); EXPECT_EQ(call.a2, 80); EXPECT_EQ(call.a3, 0);
    EXPECT_EQ(seen[0], (std::array<float, 5>{1, 2, 3, 5, 45}));
    EXPECT_EQ(saved(cr::kPoseX), 1.0f); EXPECT_EQ(saved(cr::kPoseYaw), 45.0f);
    EXPECT_EQ(w(cr::kCameraMoveTimer), 0u);
    // The next frame settles from the pose the move kept.
    set_position(13, 2, 3);
    tail(11, 0);
    EXPECT_EQ(fakes_.count(kBlend), 1u);
    // The saved x of 1 plus (13 - 1) / 12. Had the timed frame not saved its pose, the settling
    // would start from elsewhere.
    EXPECT_EQ(f(cr::kCameraPosition), 2.0f);

    // Scene 2 starts each timed frame from its fixed pose.
    fakes_.clear_calls();
    seen.clear();
    set_w(cr::kCameraMoveTimer, 7);
    tail(2, 0);
    // Neither the position nor the yaw of 45 left from before takes part: scene 2 overwrites the
    // whole pose first.
    EXPECT_EQ(seen.at(0), (std::array<float, 5>{11, 22, 33, 5, 0}));
    EXPECT_EQ(fakes_.calls_to(kBlend).at(0).a0, A(cr::kCameraPoseTable + 20 * 2));
    EXPECT_EQ(saved(cr::kPoseZ), 33.0f);
    EXPECT_EQ(w(cr::kCameraMoveTimer), 6u);
}

// --- Entries ------------------------------------------------------------------------------------------------

// Every entry of the dispatch, run alone from the state the head leaves there, ends as the
// main entry does.
TEST_F(UpdateTest, EntriesEndAsTheMainEntry) {
    // Limits low enough to act on some of the rows, so that the two runs are compared with a bound
    // in force too.
    set_f(cr::kLimitScene0ZMax, 150), set_f(cr::kLimitScene1X, 100), set_f(cr::kLimitScene2XMin, -500);
    set_f(cr::kLimitScene2ZMax, 150), set_f(cr::kLimitScene3YMin, 200), set_f(cr::kLimitScene8Z, 100);
    set_f(cr::kLimitScene8Y, 50), set_f(cr::kLimitScene8ZMax, 150);
    struct Row {
        // Scenes 5, 9 and 40 have no limit entry and run the tail directly; 40 stands for a number
        // beyond the scenes with rules. A timer above 0 takes the timed paths.
        uint32_t scene;
        void (*entry)(uint8_t*, DedaraContext*);
        uint32_t timer;
    } rows[] = {{0, camera_update_scene0, 0},   {1, camera_update_scene1, 0},   {2, camera_update_scene2, 0},
                {3, camera_update_scene3, 0},   {4, camera_update_scene4, 0},   {5, camera_update_tail, 0},
                {6, camera_update_scene6, 0},   {7, camera_update_scene7, 0},   {8, camera_update_scene8, 0},
                {9, camera_update_tail, 4},     {11, camera_update_scene11, 0}, {12, camera_update_scene12, 0},
                {12, camera_update_scene12, 100}, {2, camera_update_scene2, 6}, {40, camera_update_tail, 0}};
    const uint32_t record_size = cr::kCameraMoveLength + 4 - cr::kCameraRange;
    for (const Row& r : rows) {
        // Called before both runs. The first run changes the camera record and may change the
        // pair's side, so the second needs the same start.
        auto plant = [&] {
            set_scene(r.scene);
            set_b(cr::kCameraRangeMode, 1);
            set_position(5, 6, 7);
            set_saved(15, 6, -3, 2, 20);
            set_f(cr::kCameraPitch, 1), set_f(cr::kCameraYaw, 2);
            set_w(cr::kCameraMoveTimer, r.timer);
            set_w(cr::kPairSide, 0);
        };
        plant();
        update();
        const auto want = bytes(cr::kCameraRange, record_size);
        const auto want_side = w(cr::kPairSide);
        // Copied, because head() overwrites last_.
        const DedaraContext main_end = last_;

        plant();
        const HeadState h = head();
        auto ctx = context();
        // The whole register set is taken over, including the stack pointer into the open frame.
        // The frame words are still in RAM, so the entry finds what the head stored there.
        ctx.ctx() = h.ctx;
        r.entry(rdram_, ctx);
        EXPECT_EQ(bytes(cr::kCameraRange, record_size), want) << "scene " << r.scene << " timer " << r.timer;
        EXPECT_EQ(w(cr::kPairSide), want_side);
        EXPECT_EQ(ctx->sp, main_end.sp);
        EXPECT_EQ(ctx->ra, main_end.ra);
    }
}

// The routine spans 0x8002BA70 up to 0x8002D864: its start and the eleven dispatch targets
// are its entries, each listed in the resident section with its own function and a size that
// reaches the routine's end, and no other entry lies inside it.
TEST(CameraRegistry, TwelveEntriesRunToTheRoutinesEnd) {
    // kEnd is the first address after the routine, so the range test below is half open.
    constexpr uint32_t kStart = 0x8002BA70u, kEnd = 0x8002D864u;
    const struct {
        // Listed by address and not by scene, because the loop compares in the order of the list:
        // scene 12's entry lies before scene 11's, and scenes without limits share the tail.
        uint32_t vram;
        void (*fn)(uint8_t*, DedaraContext*);
    } want[] = {
        {kStart, camera_update},      {0x8002CB40u, camera_update_scene0},  {0x8002CB70u, camera_update_scene1},
        {0x8002CBF4u, camera_update_scene2}, {0x8002CCB4u, camera_update_scene3}, {0x8002CD34u, camera_update_scene4},
        {0x8002CDDCu, camera_update_scene6}, {0x8002CE54u, camera_update_scene7}, {0x8002CEBCu, camera_update_scene8},
        {0x8002CF50u, camera_update_scene12}, {0x8002CFA4u, camera_update_scene11}, {0x8002CFD8u, camera_update_tail},
    };
    const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionResident];
    const auto list = dedara::build_function_list(bmk::translated::kSectionResident, span.ram, span.size);
    size_t k = 0;
    for (const auto& e : list) {
        const uint32_t vram = span.ram + e.offset;
        if (vram < kStart || vram >= kEnd) continue;
        // An assertion that stops the test, since an extra entry would otherwise index past the
        // end of want.
        ASSERT_LT(k, std::size(want)) << std::hex << vram;
        EXPECT_EQ(vram, want[k].vram);
        EXPECT_EQ(e.func, want[k].fn) << std::hex << vram;
        // Sizes overlap on purpose, as each entry falls through to the same end: the tail's is
        // 0x8002D864 - 0x8002CFD8 = 0x88C bytes.
        EXPECT_EQ(e.rom_size, kEnd - want[k].vram) << std::hex << vram;
        ++k;
    }
    // Catches entries missing at the end of the list, which the loop alone would not notice.
    EXPECT_EQ(k, std::size(want));
}

}  // namespace
