#pragma once
// Fixture of the game-hook tests: RDRAM, the hooks back at program start, and services
// that record what the hooks asked of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace hooks_test {

// What the fake services saw and answer.
struct Recorded {
    std::vector<std::pair<uint32_t, uint32_t>> rdp_lists;
    std::vector<uint32_t> host_message_waits;
    int preemption_checks = 0;
    int health_cheats = 0;
    bool exit = false;
    bool trace = false;
    int32_t aspect = 0;
    uint64_t count = 0;
    double time = 0.0;
    std::map<std::string, std::string> switches;
};
Recorded& recorded();
// Puts the recording services in place (what was recorded starts empty) and leaves the
// hooks' own counters as they are.
void install_fake_services();

struct Parked {};  // thrown by the fake park_forever

class HooksTest : public testkit::RdramTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace hooks_test
