// Sound objects, their lists and control operations, and starting sounds by number.
#include <algorithm>

#include "sound_fixture.h"

namespace soundtest {
namespace {

using Control = SoundTest;

// Follows sound objects from the pool through the lists to the events they cause. Objects move
// between a free list and a doubly linked in-use list, and playing a sound takes objects and posts
// events to the player's queue, which the tests read back in order of time. Pool, queue and class
// volumes exist only after init, so each test calls it first. Events stay queued from one call to
// the next, so tests that check exact contents flush the earlier ones by target.
uint32_t object_at(uint32_t i) { return kHeapStart + kSoundObjectSize * i; }

TEST_F(Control, SetUpLinksTheFreeListThroughThePoolInOrder) {
    init();
    EXPECT_EQ(w(kSoundFreeHead), object_at(0));
    // The loop stops one object short, because the last one has no successor and must hold 0.
    for (uint32_t i = 0; i + 1 < 64; ++i) ASSERT_EQ(w(object_at(i) + kSoNext), object_at(i + 1)) << i;
    EXPECT_EQ(w(object_at(63) + kSoNext), 0u);
}

TEST_F(Control, ListEndsAndFreeListStackOrder) {
    init();
    const uint32_t desc = add_sound(1, {});
    auto alloc = [&] { return static_cast<uint32_t>(call(sound_object_alloc, {kBank, desc}).v0); };
    const uint32_t a = alloc();
    EXPECT_EQ(w(kSoundInUseHead), a);
    EXPECT_EQ(w(kSoundInUseTail), a);
    EXPECT_EQ(b(a + kSoState), kSndstNew);
    // New objects go in at the head, so the head is the newest and the tail stays on the oldest,
    // a.
    const uint32_t b1 = alloc(), c = alloc();  // list: c, b1, a
    EXPECT_EQ(w(kSoundInUseHead), c);
    call(sound_object_free, {b1});  // middle: neither end moves
    EXPECT_EQ(w(kSoundInUseHead), c);
    EXPECT_EQ(w(kSoundInUseTail), a);
    EXPECT_EQ(w(c + kSoNext), a);
    EXPECT_EQ(w(a + kSoPrev), c);
    call(sound_object_free, {a});  // oldest: the tail moves to its prev
    EXPECT_EQ(w(kSoundInUseTail), c);
    call(sound_object_free, {c});  // the only one: both ends 0
    EXPECT_EQ(w(kSoundInUseHead), 0u);
    EXPECT_EQ(w(kSoundInUseTail), 0u);
    EXPECT_EQ(b(c + kSoState), kSndstFree);
    // Freed objects come back newest-freed first.
    EXPECT_EQ(alloc(), c);
    EXPECT_EQ(alloc(), a);
    EXPECT_EQ(alloc(), b1);
}

TEST_F(Control, AllocationFieldsPriorityAndBaseRatio) {
    init();
    struct Case {
        KeyMap key;
        int32_t decay;
        uint32_t priority, flags;
        double cents;
    };
    // Each step of the base above 60 adds 100 cents, so 72 gives 1200 cents and a ratio of 2. The
    // case with a decay of -1 is the one that expects priority 0x41 and the extra flag 0x02. Of
    // the key map's flags 0x25 only 0x20 reaches the object.
    const Case cases[] = {
        {{.base = 60}, 1000, 0x40, 0x00, 0},
        {{.base = 72}, 1000, 0x40, 0x00, 1200},
        {{.flags = 0x40, .base = 60, .detune = -7}, -1, 0x41, 0x42, -7},
        {{.flags = 0x25, .base = 60, .detune = 30}, 1000, 0x40, 0x20, 0},  // sweep: detune left out
    };
    uint32_t n = 1;
    for (const Case& c : cases) {
        const uint32_t desc = add_sound(n++, c.key, {.decay = c.decay});
        const uint32_t o = static_cast<uint32_t>(call(sound_object_alloc, {kBank, desc}).v0);
        ASSERT_NE(o, 0u);
        EXPECT_EQ(b(o + kSoPriority), c.priority);
        EXPECT_EQ(b(o + kSoFlags), c.flags);
        EXPECT_NEAR(f(o + kSoBaseRatio), std::pow(2.0, c.cents / 1200.0), 1e-4);
        EXPECT_EQ(f(o + kSoPitch), 1.0f);
        EXPECT_EQ(w(o + kSoDesc), desc);
        EXPECT_EQ(h(o + kSoVolume), 0x7FFF);
        EXPECT_EQ(b(o + kSoPan), 64u);
        EXPECT_EQ(w(o + kSoRetries), 2u);
        EXPECT_EQ(w(o + kSoHandlePtr), 0u);
    }
}

TEST_F(Control, PoolExhaustedAllocationChangesNothing) {
    // A pool of a single object, so the second allocation finds the free list empty and must
    // return 0 without disturbing the object in use.
    init(1);
    const uint32_t desc = add_sound(1, {});
    const uint32_t a = static_cast<uint32_t>(call(sound_object_alloc, {kBank, desc}).v0);
    EXPECT_EQ(call(sound_object_alloc, {kBank, desc}).v0, 0);
    EXPECT_EQ(w(kSoundInUseHead), a);
    EXPECT_EQ(w(kSoundFreeHead), 0u);
}

TEST_F(Control, FreeHandleWordAndVoicedCount) {
    init();
    const uint32_t desc = add_sound(1, {});
    const uint32_t o = static_cast<uint32_t>(call(sound_object_alloc, {kBank, desc}).v0);
    set_w(o + kSoHandlePtr, kHandles);
    // A handle word may have been given to a newer sound since. It is cleared only while it still
    // names the object being freed, or the owner would lose track of the newer one.
    set_w(kHandles, 0x80012345u);  // names another object
    set_h(kSoundVoicedCount, 3);
    call(sound_object_free, {o});
    EXPECT_EQ(w(kHandles), 0x80012345u);
    EXPECT_EQ(w(o + kSoHandlePtr), 0u);
    // The count stays at 3 because this object does not carry the voiced flag. The second object
    // does, and freeing it brings the count down to 2.
    EXPECT_EQ(h(kSoundVoicedCount), 3);
    const uint32_t o2 = static_cast<uint32_t>(call(sound_object_alloc, {kBank, desc}).v0);
    set_w(o2 + kSoHandlePtr, kHandles);
    set_w(kHandles, o2);
    set_b(o2 + kSoFlags, kSndflVoiced);
    call(sound_object_free, {o2});
    EXPECT_EQ(w(kHandles), 0u);
    EXPECT_EQ(h(kSoundVoicedCount), 2);
}

TEST_F(Control, StateGetPrioritySetAndNullObjects) {
    init();
    const uint32_t o = static_cast<uint32_t>(call(sound_object_alloc, {kBank, add_sound(1, {})}).v0);
    EXPECT_EQ(call(sound_state_get, {o}).v0, 5);
    EXPECT_EQ(call(sound_state_get, {0}).v0, 0);
    call(sound_priority_set, {o, 0x1F3});
    // The priority is stored in one byte, so 0x1F3 keeps only 0xF3.
    EXPECT_EQ(b(o + kSoPriority), 0xF3u);
    // Object 0 is accepted and ignored: the priority goes nowhere and the stop posts no event.
    call(sound_priority_set, {0, 7});
    call(sound_stop, {0});
    EXPECT_TRUE(pending().empty());
}

TEST_F(Control, StopByMaskMatchesEveryBitOfTheMask) {
    init();
    const uint32_t desc = add_sound(1, {});
    // All bits of a mask must be present, not just one. Mask 17 is 0x11: 0x13 & 0x11 gives 0x11
    // and matches, while 0x03 & 0x11 gives 0x01 and does not.
    const uint32_t flags[] = {0x03, 0x13, 0x11, 0x01, 0x00};
    std::vector<uint32_t> objs;
    for (uint32_t fl : flags) {
        objs.push_back(static_cast<uint32_t>(call(sound_object_alloc, {kBank, desc}).v0));
        set_b(objs.back() + kSoFlags, fl);
    }
    struct Case {
        dedara::Func* fn;
        std::vector<uint32_t> stopped;  // flag values whose object gets a stop
    };
    const Case cases[] = {
        {sounds_stop_mask3, {0x03, 0x13}},
        {sounds_stop_mask17, {0x13, 0x11}},
        {sounds_stop_mask1, {0x03, 0x13, 0x11, 0x01}},
    };
    for (const Case& c : cases) {
        // A stop takes the follow-on flag away from the objects it matches, so the flags are
        // written anew before each case.
        for (size_t i = 0; i < objs.size(); ++i) set_b(objs[i] + kSoFlags, flags[i]);
        call(event_queue_flush_target, {kPlayer + kSpQueue, 0, 0});  // no-op walk
        // Drops the stops posted by the case before, so that pending() shows those of this case
        // alone.
        for (uint32_t o : objs) call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});
        call(c.fn);
        std::vector<uint32_t> got;
        for (const auto& p : pending()) {
            EXPECT_EQ(p.type, kSndevStopChain);
            EXPECT_EQ(p.due, 0u);
            for (size_t i = 0; i < objs.size(); ++i) {
                if (objs[i] == p.target) {
                    got.push_back(flags[i]);
                    EXPECT_EQ(b(objs[i] + kSoFlags) & kSndflFollowOn, 0u);
                }
            }
        }
        // Both sides are sorted because the test is about which objects are stopped, not about the
        // order in which the list is walked.
        std::sort(got.begin(), got.end());
        auto want = c.stopped;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(Control, ClassVolumeSetAndGet) {
    init();
    // Class 3 with the top two bits of the byte set. Those bits belong to the follow-on sound's
    // number, so the object must still count as class 3.
    const uint32_t o1 = static_cast<uint32_t>(call(sound_object_alloc, {kBank, add_sound(1, {.cls = 0xC3})}).v0);
    call(sound_object_alloc, {kBank, add_sound(2, {.cls = 2})});
    const uint32_t o3 = static_cast<uint32_t>(call(sound_object_alloc, {kBank, add_sound(3, {.cls = 3})}).v0);
    EXPECT_EQ(call(sound_class_volume_get, {3}).v0, 0x7FFF);
    // The class is cut to a byte and the volume to a halfword: 0x103 means class 3, and 0x12345 is
    // stored as 0x2345.
    call(sound_class_volume_set, {0x103, 0x12345});
    EXPECT_EQ(call(sound_class_volume_get, {3}).v0, 0x2345);
    const auto p = pending();
    // Only the two objects of class 3 get a refresh, the newest first, since the walk starts at
    // the head of the in-use list.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].type, kSndevVolumeRefresh);
    EXPECT_EQ(p[0].target, o3);
    EXPECT_EQ(p[1].target, o1);
    // Classes beyond the table: set is ignored, get reads full volume.
    const uint32_t table = w(kClassVolumeTablePtr);
    // 8 classes of 2 bytes fill 16 bytes, so this is the first word after the table.
    const uint32_t after = w(table + 16);
    call(sound_class_volume_set, {8, 100});
    call(sound_class_volume_set, {200, 100});
    EXPECT_EQ(w(table + 16), after);
    EXPECT_EQ(call(sound_class_volume_get, {8}).v0, 0x7FFF);
    EXPECT_EQ(pending().size(), 2u);
}

// The class bound is the count the player was set up with, on both sides of 8: a table of
// 4 ends before class 4, and one of 12 holds classes 8 to 11.
TEST_F(Control, ClassVolumeBoundIsTheConfiguredCount) {
    for (uint32_t classes : {4u, 12u}) {
        SetUp();
        init(64, 64, 6, classes);
        const uint32_t table = w(kClassVolumeTablePtr);
        // What lies behind the table is read beforehand and compared later, so the check does not
        // depend on what happens to be there.
        const uint32_t past = h(table + 2 * classes);
        call(sound_class_volume_set, {classes - 1, 0x1234});
        EXPECT_EQ(call(sound_class_volume_get, {classes - 1}).v0, 0x1234) << classes;
        EXPECT_EQ(h(table + 2 * (classes - 1)), 0x1234) << classes;
        call(sound_class_volume_set, {classes, 0x0555});
        EXPECT_EQ(h(table + 2 * classes), past) << classes;
        EXPECT_EQ(call(sound_class_volume_get, {classes}).v0, 0x7FFF) << classes;
    }
}

// --- sound_play -------------------------------------------------------------------------------------

TEST_F(Control, PlaySingleSoundAndFollowOn) {
    init();
    add_sound(5, {.next_low = 0, .delay = 3, .cls = 0});
    const uint32_t head = play(5, kHandles);
    ASSERT_NE(head, 0u);
    EXPECT_EQ(w(kHandles), head);
    EXPECT_EQ(w(head + kSoHandlePtr), kHandles);
    EXPECT_EQ(b(head + kSoFlags), kSndflChainHead);
    EXPECT_EQ(w(kPlayer + kSpLastObject), head);
    auto p = pending();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].type, kSndevPlay);
    EXPECT_EQ(p[0].target, head);
    // One unit of delay is a third of 100000, so 3 units give 100000.
    EXPECT_EQ(p[0].due, 100000u);

    call(event_queue_flush_target, {kPlayer + kSpQueue, head, 0xFFFF});
    // Flag 0x10 makes this a follow-on sound. It starts almost at once, at time 1, and its delay
    // goes to a second event that carries the sound number 6 and the bank.
    add_sound(6, {.delay = 3, .flags = 0x10});
    const uint32_t h2 = play(6, kHandles + 4);
    p = pending();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].type, kSndevPlay);
    EXPECT_EQ(p[0].due, 1u);
    EXPECT_EQ(p[1].type, kSndevFollowOn);
    EXPECT_EQ(p[1].target, h2);
    EXPECT_EQ(p[1].value, 6u);
    EXPECT_EQ(p[1].extra, kBank);
    EXPECT_EQ(p[1].due, 100000u);
    EXPECT_EQ(b(h2 + kSoFlags), 0x11u);
}

TEST_F(Control, PlayChainThreeFlagCases) {
    struct Case {
        uint8_t flags5, flags7;
        std::vector<Pending> want;  // targets: 5 = sound 5's object, 7 = sound 7's
        uint32_t head_flags;
    };
    // Delays count from the start of the call and are not added up: 2 units give 66667 and 4 give
    // 133333. A plain sound plays at its own delay. A follow-on sound plays at the delay of the
    // sound before it, or at 1 if it is the first, and its follow-on event comes at its own delay.
    // That event targets the chain's head even when sound 5 caused it.
    const Case cases[] = {
        {0, 0, {{1, 5, 0, 0, 66667}, {1, 7, 0, 0, 133333}}, 0x01},
        {0, 0x10, {{1, 5, 0, 0, 66667}, {1, 7, 0, 0, 66667}, {512, 7, 7, 0, 133333}}, 0x11},
        {0x10, 0, {{1, 5, 0, 0, 1}, {512, 7, 5, 0, 66667}, {1, 7, 0, 0, 133333}}, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags5) << "/" << int(c.flags7));
        TearDown();
        SetUp();
        init();
        add_sound(5, {.next_low = 7, .delay = 2, .flags = c.flags5});
        add_sound(7, {.next_low = 0, .delay = 4, .flags = c.flags7});
        const uint32_t head = play(5, kHandles);
        ASSERT_NE(head, 0u);
        // Objects are added at the head of the list, so the head returned for the chain is the
        // object of its last sound, 7, and the one behind it is that of sound 5.
        const uint32_t o7 = head, o5 = w(head + kSoNext);
        EXPECT_EQ(w(kHandles), o7);
        EXPECT_EQ(b(head + kSoFlags), c.head_flags);
        EXPECT_EQ(b(o5 + kSoFlags), 0u);
        const auto p = pending();
        ASSERT_EQ(p.size(), c.want.size());
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_EQ(p[i].type, c.want[i].type) << i;
            EXPECT_EQ(p[i].target, c.want[i].target == 5 ? o5 : o7) << i;
            EXPECT_EQ(p[i].due, c.want[i].due) << i;
            if (p[i].type == 512) {
                EXPECT_EQ(p[i].value, c.want[i].value);
                EXPECT_EQ(p[i].extra, kBank);
            }
        }
    }
}

TEST_F(Control, PlayFailuresAndEnds) {
    init(3);
    add_sound(5, {.next_low = 7});
    add_sound(7, {});
    // Sound 0: nothing at all, the handle word keeps its value.
    set_w(kHandles, 0x1234);
    EXPECT_EQ(play(0, kHandles), 0u);
    EXPECT_EQ(w(kHandles), 0x1234u);
    // A table word of 0 ends the chain before it, without an allocation.
    add_sound(9, {.next_low = 11});
    // Sound 9 names 11 as its successor, whose table word is 0. Sound 9 still plays alone, with
    // one object.
    const uint32_t head = play(9, kHandles);
    EXPECT_NE(head, 0u);
    EXPECT_EQ(in_use_count(), 1u);
    EXPECT_EQ(play(11, kHandles + 4), 0u);
    EXPECT_EQ(in_use_count(), 1u);
    // A cycle 5 -> 7 -> 5 ... takes objects until the pool is empty.
    set_b(w(w(kTable + kSoundTableFirst + 28) + 4) + 0, 5);  // the key map's next-sound byte
    const uint32_t cyc = play(5, kHandles + 8);
    // The object of sound 9 is still in use, so the cycle gets the other two of the three before
    // an allocation fails. What it has taken by then is kept, and the call still returns a head.
    EXPECT_NE(cyc, 0u);
    EXPECT_EQ(w(kSoundFreeHead), 0u);
    EXPECT_EQ(in_use_count(), 3u);
    // The first allocation fails: nothing posted, the handle word becomes 0.
    const size_t before = pending().size();
    set_w(kHandles + 12, 0x5555);
    EXPECT_EQ(play(5, kHandles + 12), 0u);
    EXPECT_EQ(w(kHandles + 12), 0u);
    EXPECT_EQ(pending().size(), before);
}

TEST_F(Control, FollowOnNumberTakesTwoBitsOfByteTwo) {
    init();
    // The top two bits of 0xC1 are 3, so the follow-on number is 3 x 256 + 0x34 = 820, beyond what
    // the single low byte could hold.
    add_sound(3, {.next_low = 0x34, .cls = 0xC1});
    const uint32_t desc820 = add_sound(820, {});
    const uint32_t head = play(3);
    EXPECT_EQ(w(head + kSoDesc), desc820);
    EXPECT_EQ(in_use_count(), 2u);
}

TEST_F(Control, EventPostAndFlushTarget) {
    init();
    add_sound(1, {});
    const uint32_t o = play(1);
    call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});
    // An event without a target object is dropped instead of queued.
    post(0, 8, 1000);
    EXPECT_TRUE(pending().empty());
    // The type is stored as a halfword, so 0x12345 becomes 0x2345.
    post(o, 0x12345, 77);
    auto p = pending();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].type, 0x2345);
    EXPECT_EQ(p[0].value, 77u);
    call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});

    const uint32_t other = kHeapStart + 0x200;
    const uint32_t ev = 0x80070500u;
    auto put = [&](int32_t type, uint32_t target, uint32_t delay) {
        set_h(ev, static_cast<uint32_t>(type));
        set_w(ev + 4, target);
        call(audio_event_post, {kPlayer + kSpQueue, ev, delay});
    };
    put(1, o, 100);
    put(512, other, 200);
    put(1024, o, 300);
    // An event goes only if its target matches and its type shares a bit with the mask. Type 1 for
    // o is removed. Type 512 shares a bit but has another target, and type 1024 (0x400) shares
    // none with 0x10201.
    call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0x10201});
    p = pending();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].type, 512);
    // Taking out the event at 100 must not bring the later ones forward: they are still due at 200
    // and 300.
    EXPECT_EQ(p[0].due, 200u);
    EXPECT_EQ(p[1].type, 1024);
    EXPECT_EQ(p[1].due, 300u);
    // The removed item went back to the free list: 62 free, 2 pending.
    uint32_t free_items = 0;
    // The limit of 100 ends the count if the free list should run in a circle.
    for (uint32_t i = w(kPlayer + kSpQueue + kQueueFreeList); i != 0 && free_items < 100; i = w(i)) ++free_items;
    EXPECT_EQ(free_items, 62u);
}

TEST_F(Control, PitchSweepStepPostsTheNextPitch) {
    init();
    add_sound(1, {.flags = 0x20, .detune = -10});
    const uint32_t o = play(1);
    call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});
    dedara::swc1(rdram_, R(o + kSoPitch), 1.5f);
    call(sound_pitch_sweep_step, {o});
    const auto p = pending();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].type, kSndevPitch);
    EXPECT_EQ(p[0].due, 33333u);
    DedaraContext r = call(cents_to_ratio, {static_cast<uint32_t>(-10)});
    // The factor comes from the routine itself, so the posted value can be compared bit for bit.
    // The check against std::pow then confirms that it really is a drop of 10 cents, from 1.5 to
    // about 1.4914.
    const float ratio = dedara::fpr_s(&r, 0);
    EXPECT_EQ(p[0].value, float_bits(1.5f * ratio));
    EXPECT_NEAR(bits_float(p[0].value), 1.5 * std::pow(2.0, -10.0 / 1200.0), 1e-5);
    // The step only posts the new pitch as an event and does not change the object's own value.
    EXPECT_EQ(f(o + kSoPitch), 1.5f);
}

TEST_F(Control, ListCounts) {
    // Two of the four objects are taken, which leaves two, so both counts are 2.
    init(4);
    add_sound(1, {});
    play(1);
    play(1);
    const auto c = call(sound_list_counts, {0x80070600u, 0x80070602u});
    EXPECT_EQ(c.v0, 2);
    EXPECT_EQ(h(0x80070600u), 2);
    EXPECT_EQ(h(0x80070602u), 2);
}

// A broken list or queue stops the program with a message instead of walking forever.
TEST_F(Control, BrokenListsEndWithAClearMessage) {
    // In this style each death test starts the program afresh and runs the test again up to the
    // statement that should die, so the set-up before it has to give the same state each time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    init();
    add_sound(1, {});
    const uint32_t a = play(1);
    // The object becomes its own neighbour in both directions, so a walk that looks for a 0 link
    // would never finish.
    set_w(a + kSoNext, a);  // a cycle
    set_w(a + kSoPrev, a);
    // The statement dies in a child process, so memory here is unchanged and the next checks meet
    // the same broken list.
    EXPECT_DEATH(call(sounds_stop_mask1), "in-use sound list does not end");
    EXPECT_DEATH(call(sound_class_volume_set, {0, 5}), "in-use sound list does not end");
    EXPECT_DEATH(call(sound_list_counts, {0x80070600u, 0x80070602u}), "does not end");
    const uint32_t item = w(kPlayer + kSpQueue + kQueuePendingList);
    ASSERT_NE(item, 0u);
    set_w(item, item);
    // With a mask of 0 no event matches, so nothing is removed that could break the circle, and
    // the walk itself has to notice it.
    EXPECT_DEATH(call(event_queue_flush_target, {kPlayer + kSpQueue, a, 0}), "event queue does not end");
}

}  // namespace
}  // namespace soundtest
