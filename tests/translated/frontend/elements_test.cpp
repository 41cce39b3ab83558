// The front end's state flags, the element dispatcher with its raise queue, the view
// set-up and the shared interpolation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/frontend_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using testkit::FrontEndData;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
// Recorded registers are 64 bits wide and hold a 32-bit word sign-extended, so an address such as
// 0x800E0000 must be widened the same way before it can compare equal.
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x800E0000u;
constexpr uint32_t kRoutine = 0x80401000u;  // element routines, one per test
constexpr uint32_t kMatrixArea = 0x802C9DF0u;  // parity 0's

class ElementsTest : public testkit::RdramTest {
protected:
    // Frame-state word +0xF8 is pointed at the matrix area. The dispatcher tests then expect an
    // element's matrices at that area plus 64 bytes for each one already counted.
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<FrontEndData>(rdram_);
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kFeFrameState + 0xF8, kMatrixArea);
        wr32(rdram_, kPointerWord, kDisplayListArea);
    }
    // Calls a routine that takes one argument and keeps its v0 for the test, so the flag and queue
    // tests can check the return value after the context is gone.
    void call(void (*fn)(uint8_t*, DedaraContext*), uint32_t a0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, a0);
        fn(rdram_, b);
        v0_ = b->v0;
    }
    // Runs one dispatcher pass with the pointer word and the frame state as arguments. Stale stack
    // words are scribbled beforehand, and the stack pointer, the caller's frame and the return
    // address must come out unchanged.
    void run_elements() {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_elements_run(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    std::vector<uint32_t> pointer_table() const {
        std::vector<uint32_t> v;
        // Slots are 20 bytes, so the distance of a pointer from the table's start divided by 20 is
        // the slot number: start + 100 gives 5. The result lists the slots in the order in which
        // the pointer table has them.
        for (uint32_t i = 0; i < 52; ++i) v.push_back((rd32(rdram_, kUiElementPointers + 4 * i) - kUiElementTable) / 20);
        return v;
    }
    std::vector<uint32_t> emitted() const {
        std::vector<uint32_t> v;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kPointerWord); a += 4) v.push_back(rd32(rdram_, a));
        return v;
    }

    std::unique_ptr<FrontEndData> data_;
    // Handlers are registered under a guest address. They take the place of the element routines
    // and matrix functions, and their recorded calls are what the tests inspect.
    testkit::Fakes fakes_;
    int64_t v0_ = 0;
};

TEST_F(ElementsTest, FlagsSetTestAndClearRestartTheirElements) {
    // The last value is the slot's flag mask. Word +16 of a slot holds the frame it started on,
    // with 0xFFFFFFFF for not started; 77 and 78 are marks that show which slot a clear restarts.
    data_->slot(3, 0, 0, 0x10);
    data_->slot(4, 0, 0, 0x20);
    wr32(rdram_, FrontEndData::slot_address(3) + 16, 77);
    wr32(rdram_, FrontEndData::slot_address(4) + 16, 78);
    call(fe_flags_set, 0x31);
    // The test returns the bits that are set, not a plain yes or no: 0x31 and 0x21 share 0x21.
    call(fe_flags_test, 0x21);
    EXPECT_EQ(v0_, 0x21);
    call(fe_flags_clear, 0);  // nothing
    EXPECT_EQ(rd32(rdram_, kFeStateFlags), 0x31u);
    EXPECT_EQ(rd32(rdram_, FrontEndData::slot_address(3) + 16), 77u);
    // 0x31 without 0x10 leaves 0x21. Slot 3 has mask 0x10 and restarts; slot 4 has mask 0x20 and
    // keeps its 78.
    call(fe_flags_clear, 0x10);
    EXPECT_EQ(rd32(rdram_, kFeStateFlags), 0x21u);
    EXPECT_EQ(rd32(rdram_, FrontEndData::slot_address(3) + 16), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(rdram_, FrontEndData::slot_address(4) + 16), 78u);
    // A bit already clear still restarts the slots whose mask has it.
    wr32(rdram_, FrontEndData::slot_address(3) + 16, 5);
    call(fe_flags_clear, 0x10);
    EXPECT_EQ(rd32(rdram_, FrontEndData::slot_address(3) + 16), 0xFFFFFFFFu);
}

// One dispatcher case. The routine's return value is the number of matrices it filled, and a list
// of 0 means the slot has no display list.
struct ElementCase {
    uint32_t returns;
    uint32_t list;
    uint32_t start_count;
    std::vector<uint32_t> words;  // expected commands
};

// The three cases separate the two conditions for drawing. With no matrix returned, the list is
// not called; with two matrices but no list, nothing is sent although the count still rises from 4
// to 6. With three matrices and a list, the first matrix is loaded (0x0102), the other two are
// multiplied onto it (0x0100), and the list follows.
class ElementRunTest : public ElementsTest, public ::testing::WithParamInterface<ElementCase> {};

TEST_P(ElementRunTest, MatricesAndDisplayList) {
    const ElementCase& ec = GetParam();
    data_->slot(0, kRoutine, ec.list, 1);
    call(fe_flags_set, 1);
    wr32(rdram_, kFeMatrixCount, ec.start_count);
    // Word +4 is the current frame. Together with the start frame 990 written to the slot, it
    // gives the age of 10 that the routine receives in a3.
    wr32(rdram_, kFeFrameState + 4, 1000);
    wr32(rdram_, FrontEndData::slot_address(0) + 16, 990);
    const uint32_t r = ec.returns;
    fakes_.add(kRoutine, [r](uint8_t*, DedaraContext* ctx) { ctx->v0 = r; });
    run_elements();
    const auto c = fakes_.calls_to(kRoutine).at(0);
    EXPECT_EQ(c.a0, sx(kPointerWord));
    EXPECT_EQ(c.a1, sx(FrontEndData::slot_address(0)));
    // The routine is handed the first free matrix: with two in use that is the area plus 128, the
    // same address the expected load command carries.
    EXPECT_EQ(c.a2, sx(kMatrixArea + 64 * ec.start_count));
    EXPECT_EQ(c.a3, 10);  // age: 1000 - 990
    EXPECT_EQ(emitted(), ec.words);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), ec.start_count + ec.returns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementRunTest,
    ::testing::Values(ElementCase{0, 0x80500000u, 0, {}}, ElementCase{2, 0, 4, {}},
                      ElementCase{3, 0x80500000u, 2,
                                  {0x01020040u, kMatrixArea + 128, 0x01000040u, kMatrixArea + 192, 0x01000040u,
                                   kMatrixArea + 256, 0x06000000u, 0x80500000u}}));

TEST_F(ElementsTest, SlotWithoutRoutineOnlyStartsAndDeadSlotsWait) {
    // Slot 0 has a list but no routine, so its start is stamped with frame 321 and nothing is
    // drawn. Slot 1 waits for flag 2, which is never set, and so keeps 0xFFFFFFFF.
    data_->slot(0, 0, 0x80500000u, 1);
    data_->slot(1, kRoutine, 0, 2);  // not live
    fakes_.add(kRoutine);
    wr32(rdram_, kFeFrameState + 4, 321);
    call(fe_flags_set, 1);
    run_elements();
    EXPECT_EQ(rd32(rdram_, FrontEndData::slot_address(0) + 16), 321u);
    EXPECT_EQ(rd32(rdram_, FrontEndData::slot_address(1) + 16), 0xFFFFFFFFu);
    EXPECT_EQ(fakes_.count(kRoutine), 0u);
    EXPECT_TRUE(emitted().empty());
    // On its first frame an element's age is 0; a flag set by an earlier element is seen by
    // a later one in the same pass.
    data_->slot(0, kRoutine, 0, 1);
    data_->slot(1, kRoutine + 0x10, 0, 4);
    fakes_.add(kRoutine, [](uint8_t* rd, DedaraContext* ctx) {
        // The first element raises flag 4, the mask of slot 1. That slot's routine runs in the
        // same pass just because the dispatcher reads the flags again for it; a copy taken at the
        // start of the pass would miss the change.
        wr32(rd, kFeStateFlags, rd32(rd, kFeStateFlags) | 4);
        ctx->v0 = 0;
    });
    fakes_.add(kRoutine + 0x10);
    run_elements();
    EXPECT_EQ(fakes_.calls_to(kRoutine).at(0).a3, 0);
    EXPECT_EQ(fakes_.count(kRoutine + 0x10), 1u);
}

std::vector<uint32_t> slots_in_order() {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 52; ++i) v.push_back(i);
    return v;
}

TEST_F(ElementsTest, RaiseMovesQueuedSlotsToTheEnd) {
    // Slots 5 and 10 queue themselves while they run.
    for (uint32_t i : {5u, 10u}) {
        data_->slot(i, kRoutine, 0, 1);
    }
    call(fe_flags_set, 1);
    fakes_.add(kRoutine, [this](uint8_t*, DedaraContext* ctx) {
        // This call happens while the dispatcher is still running, so it gets a stack 0x100 lower
        // to keep off the words in use near kStack. The slot to queue is the one the dispatcher
        // passed in a1.
        testkit::ContextBuilder b(rdram_, kStack - 0x100);
        b.arg(0, static_cast<uint32_t>(ctx->a1));
        fe_list_push(rdram_, b);
        ctx->v0 = 0;
    });
    run_elements();
    // The slots that were not queued close up and keep their order; 5 and 10 follow them in the
    // order in which they were pushed. The emptied count keeps the next pass from moving them
    // again.
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 52; ++i) {
        if (i != 5 && i != 10) expected.push_back(i);
    }
    expected.push_back(5);
    expected.push_back(10);
    EXPECT_EQ(pointer_table(), expected);
    EXPECT_EQ(rd32(rdram_, kFeRaiseCount), 0u);

    // Slot 51 alone: nothing moves.
    data_->plant();
    wr32(rdram_, kFeRaiseList, FrontEndData::slot_address(51));
    wr32(rdram_, kFeRaiseCount, 1);
    run_elements();
    EXPECT_EQ(pointer_table(), slots_in_order());
}

// A queue the callers never make (a slot twice, a slot out of table order) still leaves
// each slot in the table exactly once.
TEST_F(ElementsTest, RaiseKeepsThePermutationWhateverTheQueue) {
    // These cover a duplicate, a pair against table order and a full list of one slot. With 20
    // queued before 3, slot 20 must still end last, unlike the in-order pair 5 and 10, where the
    // later entry does.
    const std::vector<std::vector<uint32_t>> queues = {{7, 7}, {20, 3}, {3, 3, 3, 3, 3, 3, 3}};
    for (const auto& q : queues) {
        data_->plant();
        for (uint32_t t = 0; t < q.size(); ++t) wr32(rdram_, kFeRaiseList + 4 * t, FrontEndData::slot_address(q[t]));
        wr32(rdram_, kFeRaiseCount, static_cast<uint32_t>(q.size()));
        run_elements();
        auto table = pointer_table();
        EXPECT_EQ(table.back(), q[0]);
        // Sorting drops the order and leaves the contents: a lost slot or a doubled one would make
        // the result differ from 0 to 51.
        std::sort(table.begin(), table.end());
        EXPECT_EQ(table, slots_in_order());
    }
    // A count beyond the list's seven entries reads only the seven.
    data_->plant();
    for (uint32_t t = 0; t < 7; ++t) wr32(rdram_, kFeRaiseList + 4 * t, FrontEndData::slot_address(t));
    // 40 claims far more entries than were written. Words past the seventh are not queue entries,
    // and using them as slots could break the permutation.
    wr32(rdram_, kFeRaiseCount, 40);
    run_elements();
    auto table = pointer_table();
    std::sort(table.begin(), table.end());
    EXPECT_EQ(table, slots_in_order());
}

TEST_F(ElementsTest, PushFillsSevenAndDropsTheEighth) {
    for (uint32_t k = 0; k < 7; ++k) {
        call(fe_list_push, FrontEndData::slot_address(k));
        // A push returns the index it filled, 0 to 6. The full list returns 7 and leaves the
        // entries, the count and the word behind them alone.
        EXPECT_EQ(v0_, static_cast<int64_t>(k));
    }
    call(fe_list_push, FrontEndData::slot_address(9));
    EXPECT_EQ(v0_, 7);
    EXPECT_EQ(rd32(rdram_, kFeRaiseCount), 7u);
    EXPECT_EQ(rd32(rdram_, kFeRaiseList + 24), FrontEndData::slot_address(6));
    EXPECT_EQ(rd32(rdram_, kFeRaiseList + 28), 0u);  // the word behind the list
    // A count outside 0-6 (here negative) counts as full.
    wr32(rdram_, kFeRaiseCount, 0xFFFFFFFFu);
    call(fe_list_push, FrontEndData::slot_address(9));
    EXPECT_EQ(rd32(rdram_, kFeRaiseCount), 0xFFFFFFFFu);
    // Used as an index, a count of -1 would address the word just before the list, which is the
    // pointer table's entry for slot 51. That word staying intact shows that the count is tested
    // before the store.
    EXPECT_EQ(rd32(rdram_, kFeRaiseList - 4), FrontEndData::slot_address(51));  // the table's last word
}

TEST_F(ElementsTest, ViewSetupLoadsProjectionAndLookAt) {
    wrf(rdram_, kFeFrameState + 0xE0, 0.5f);
    std::vector<uint32_t> perspective_stack;
    // The stack arguments are captured during the call, because the look-at call that follows is
    // made from the same frame and writes its own arguments at the same offsets. The 0xBEEF stored
    // through a1 must come back in the last emitted command.
    fakes_.add(kMtxPerspective, [&](uint8_t* rd, DedaraContext* ctx) {
        dedara::sh(rd, static_cast<int32_t>(ctx->a1), 0xBEEF);
        for (uint32_t off : {0x10u, 0x14u, 0x18u}) perspective_stack.push_back(rd32(rd, static_cast<uint32_t>(ctx->sp) + off));
    });
    fakes_.add(kMtxLookatHilite);
    // Many of the expected stack arguments are 0. Filling the stack with a non-zero pattern shows
    // whether the routine really stored them or merely found them there.
    for (uint32_t a = kStack - 0x100; a < kStack; a += 4) wr32(rdram_, a, 0xDEADBEEFu);  // stale words
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kPointerWord).arg(1, kFeFrameState);
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_1 = b->ra;
    fe_view_setup(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
    EXPECT_EQ(b->ra, ra_before_1) << "the return address";
    EXPECT_EQ(rdf(rdram_, kFeFrameState + 0xD0), -600.0f);
    const auto p = fakes_.calls_to(kMtxPerspective).at(0);
    EXPECT_EQ(p.a0, sx(kFeFrameState + 8));
    EXPECT_EQ(p.a2, sx(bits(33.0f)));
    EXPECT_EQ(p.a3, sx(bits(4.0f / 3.0f)));
    auto stack = [&](const testkit::RecordedCall& c, uint32_t off) {
        // Reading after the return works for the look-at call, as its argument words are not
        // overwritten before the checks.
        return rd32(rdram_, static_cast<uint32_t>(c.sp) + off);
    };
    EXPECT_EQ(perspective_stack, (std::vector<uint32_t>{bits(2.0f), bits(FrontEndData::kFarPlane), bits(1.0f)}));
    const auto l = fakes_.calls_to(kMtxLookatHilite).at(0);
    EXPECT_EQ(l.a0, sx(kFeFrameState + 0x48));
    EXPECT_EQ(l.a1, sx(0x802A8B00u));
    EXPECT_EQ(l.a2, sx(0x802A8AF0u));
    EXPECT_EQ(l.a3, sx(bits(0.0f)));
    // The order is that of the N64 library's guLookAtHilite, from the eye's y onwards, since its x
    // went in a3: eye z 600, target at the origin, up along y, then two light directions. The 0.5
    // is the value planted at +0xE0. The two texture sizes of 32 follow at 0x48 and 0x4C.
    const float expected[] = {0, 600, 0, 0, 0, 0, 1, 0, 0, 0.5f, -1, -60, 0, -10};
    for (uint32_t k = 0; k < 14; ++k) EXPECT_EQ(stack(l, 0x10 + 4 * k), bits(expected[k])) << k;
    EXPECT_EQ(stack(l, 0x48), 32u);
    EXPECT_EQ(stack(l, 0x4C), 32u);
    // The perspective matrix is loaded as the projection (0x0103) and the look-at matrix
    // multiplied onto it (0x0101), so their order matters.
    EXPECT_EQ(emitted(), (std::vector<uint32_t>{0x01030040u, kFeFrameState + 8, 0x01010040u, kFeFrameState + 0x48,
                                                0xB4000000u, 0xBEEFu}));
}

TEST_F(ElementsTest, LerpEnds) {
    // Both ends must come out as the given values; in between, 2 of 8 steps from 3 to 11 gives 3 +
    // 8 * 2 / 8 = 5.
    for (const auto& [i, n, want] : {std::tuple{0, 8, 3.0f}, std::tuple{8, 8, 11.0f}, std::tuple{2, 8, 5.0f}}) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg_float(12, 3.0f).arg_float(14, 11.0f).arg(2, static_cast<uint32_t>(i)).arg(3, static_cast<uint32_t>(n));
        element_lerp(rdram_, b);
        EXPECT_FLOAT_EQ(b->fpr[0].f, want);
    }
}

}  // namespace
