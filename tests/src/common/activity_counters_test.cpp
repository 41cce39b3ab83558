/*
 * Gives the shared activity counters nonzero values, resets them once and reads them back.
 */
#include "common/activity_counters.h"

#include <gtest/gtest.h>

namespace bmk {
namespace {

// A reset puts every counter back to zero, whatever it held.
TEST(ActivityCountersTest, AResetZeroesEveryCounter) {
    ActivityCounters& c = activity_counters();
    // A counter is covered only when it is listed here.
    std::atomic<uint64_t>* all[] = {&c.dls,
                                    &c.rdplists,
                                    &c.screens,
                                    &c.audtasks,
                                    &c.aibufs,
                                    &c.origin_changes,
                                    &c.audio_input_samples,
                                    &c.audio_input_peak,
                                    &c.audio_output_peak_milli,
                                    &c.audio_output_bytes};
    // The ten counters get 3 to 12, so none is zero beforehand and one that the reset skipped
    // would show, by its index in the list.
    uint64_t value = 3;
    for (auto* counter : all) counter->store(value++);
    reset_activity_counters_for_tests();
    for (size_t i = 0; i < std::size(all); ++i) EXPECT_EQ(all[i]->load(), 0u) << i;
}

}  // namespace
}  // namespace bmk
