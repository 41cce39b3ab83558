/*
 * Holds the process's one set of counters; the reset zeroes them in separate stores, so increments
 * from running threads can land in between.
 */
#include "common/activity_counters.h"

namespace bmk {
namespace {
ActivityCounters counters;
}

ActivityCounters& activity_counters() { return counters; }

void reset_activity_counters_for_tests() {
    for (auto* c : {&counters.dls, &counters.rdplists, &counters.screens, &counters.audtasks, &counters.aibufs,
                    &counters.origin_changes, &counters.audio_input_samples, &counters.audio_input_peak,
                    &counters.audio_output_peak_milli, &counters.audio_output_bytes}) {
        c->store(0);
    }
}

}  // namespace bmk
