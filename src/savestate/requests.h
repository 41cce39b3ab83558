#pragma once
// Save-state requests: the requests that the main thread (hotkeys, the automatic save
// timer, --load-state) and the VI Thread (step scripts) make, served one at a time in the
// order they came by the safe point on the game's idle thread; the result that callers
// poll; the folder of the quick saves.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/shell_services.h"
#include "savestate/state_file.h"

namespace bmk::savestate {

inline constexpr const char* kQuicksaveName = "quicksave.bmkstate";

// What a save request does when it meets a pending request.
enum class WhenBusy {
    // It is not made: it counts as a failed save whose message says so, and that line is
    // logged (F5 and the automatic save timer).
    Refuse,
    // It waits behind the pending requests, and its result is kept for its caller to take
    // (step scripts, which wait for their own request).
    Queue,
};

// Queues a save and returns its ticket (never 0); 0 when it was refused.
uint64_t request_save_state(const std::filesystem::path& path, const SaveCondition& condition, bool quiet,
                            WhenBusy when_busy = WhenBusy::Refuse);
// Queues a load of the file, read and checked, unless a request is pending. False when a
// request is pending (checked first) or the file is refused (counted as a failed load,
// "load failed: " + the error); `out` receives the reason ("busy" for the pending request).
// Without `out` (a key press) a pending request counts as a failed load too, "load from "
// + path + " not made: another request is pending"; either refusal is then logged as
// "[bmk] save state: " + the message. A caller that takes the reason reports it once,
// itself. With `ticket`, a queued load's ticket is stored there and its result is kept for
// take_request_result.
bool request_load_state(const std::filesystem::path& path, std::string* out = nullptr, uint64_t* ticket = nullptr);
// The result of the kept request `ticket` once it has finished (then forgotten).
std::optional<SaveStateResult> take_request_result(uint64_t ticket);
// True while a request is pending.
bool save_state_busy();
SaveStateResult save_state_last_result();
void set_states_folder(const std::filesystem::path& folder);
// The states folder joined with "quicksave.bmkstate".
std::filesystem::path quicksave_path();
// The save or load still pending whose result no caller takes (a key press, the automatic
// save timer, --load-state): "save to " + path or "load from " + path; empty when none. A
// step's request is not one: its step fails at the end of the run with a line of its own.
std::string untaken_request_pending();
// At the end of the run: no request is served from now on. The one the safe point is making
// is waited for, at most `wait`, and its own line says what became of it; one still being
// made then is said as "[bmk] save state: save to PATH not finished: the run ended while it
// was being made" (or "load from PATH"). Each other request whose result no caller takes is
// not made, and its line says so, "[bmk] save state: save to PATH not made: the run ended
// first (" + why + ")". A quick save pressed under the settings and then a quit used to be
// lost without a word.
void end_save_state_requests(const std::string& why, std::chrono::milliseconds wait = std::chrono::seconds(10));
// Ends the request the safe point serves with a result, logs its message and drains the
// log pipes; the next queued request is then the pending one. The result is ok when the
// outcome is Made.
void finish_save_state_request(SaveStateOutcome outcome, bool was_load, const std::string& message);

// --- the safe point's side ---------------------------------------------------------------

enum class RequestKind : int32_t { None = 0, Save = 1, Load = 2 };

// The kind of the request the safe point serves next (read without the mutex).
RequestKind pending_request_kind();
// The condition of the pending save.
SaveCondition pending_save_condition();
// A conditional save whose condition is unmet: its 10 s limit starts again now.
void restart_request_clock();
// Stores a refusal reason; past 10 s of the game's time since the request time the
// request fails with "save"/"load" + " failed: no safe point (" + reason + ")". True when
// it failed.
bool refuse_pending_request(const std::string& reason);

struct TakenRequest {
    RequestKind kind = RequestKind::None;
    std::filesystem::path path;
    std::shared_ptr<State> state;  // the parsed file of a load
};
// The path and the parsed file of the request the safe point is about to serve (the
// request stays pending until it is finished).
TakenRequest take_pending_request();
// The state of the latest load, kept while its threads point into it.
void keep_restoring_state(std::shared_ptr<State> state);

// Tests: the clock (nanoseconds) the 10 s limit is measured with; null = the game's time,
// which stands still while the game cannot run. Reset forgets requests, results, the
// folder and the restoring state.
void set_request_clock_for_tests(int64_t (*now_ns)());
void reset_save_state_requests_for_tests();

}  // namespace bmk::savestate
