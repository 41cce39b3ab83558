#pragma once
// Save states and RAM readings taken at the idle thread's safe point, inside the OS layer's
// turn: what the test reads there is ordered after everything the game threads and the
// idle loop wrote, and a save or load request is served there.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "savestate/requests.h"

namespace safe_point_probe {

// Installs the save-state hooks and a safe point that also runs the probe.
void install();
// `observer` run at every pass of the safe point, after any save or load served there (null
// for none).
void set_pass_observer(void (*observer)(uint8_t* rdram));
// `read` run at the next safe point; -1 when none came within the kit's limit.
int64_t in_turn(std::function<uint64_t()> read);
// Saves or loads through the request queue and waits for the result.
bmk::SaveStateResult save(const std::filesystem::path& path);
bmk::SaveStateResult load(const std::filesystem::path& path);

}  // namespace safe_point_probe
