/*
 * Wires the game-side modules together by filling tables of callbacks and handing them to the game
 * hooks, the save states and the shell. Small adapters bridge the places where two modules use
 * different types for the same data, such as the event block and the overlay list. Apart from the
 * health write, the callbacks defined here only convert data or forward to another module.
 */
#include "hooks/game_services.h"

#include <cstring>

#include "common/environment.h"
#include "dedara/rdram.h"
#include "diagnostics/hook_switches.h"
#include "hooks/cheats.h"
#include "input/ports.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/renderer_context.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "n64os/vi.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"
#include "settings/settings.h"
#include "steps/step_runner.h"
#include "translated/boot/hooks.h"
#include "translated/fight/fight_ram.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace bmk {

namespace {

namespace hooks = translated::hooks;

constexpr uint32_t kPlayerOneHealth = translated::fight_ram::kFightObject + translated::fight_ram::kObjHealth;
using translated::fight_ram::kFullHealth;

std::optional<std::string> read_switch(const char* name) { return env_switch(name); }

int32_t aspect_ratio() { return n64os::renderer::get_graphics_config().aspect_ratio; }

void get_events(uint8_t* rdram, savestate::EventsBlock& out) {
    n64os::EventsBlock block{};
    n64os::get_events_state(rdram, block);
    // The copy is bytewise, so both block types must have the same size; changing one of them
    // alone stops the build here.
    static_assert(sizeof block == sizeof out);
    std::memcpy(out.data(), block.data(), sizeof block);  // little-endian words, as the host keeps them
}

void set_events(uint8_t* rdram, const savestate::EventsBlock& words) {
    n64os::EventsBlock block{};
    std::memcpy(block.data(), words.data(), sizeof block);
    n64os::set_events_state(rdram, block);
}

std::vector<savestate::SavedOverlay> snapshot_overlays() {
    std::vector<savestate::SavedOverlay> out;
    for (const hooks::LoadedOverlay& o : hooks::snapshot_loaded_overlays()) {
        out.push_back(savestate::SavedOverlay{o.ram_start, o.size, o.name});
    }
    return out;
}

void restore_overlays(const std::vector<savestate::SavedOverlay>& saved) {
    std::vector<hooks::LoadedOverlay> list;
    for (const savestate::SavedOverlay& o : saved) {
        // Address and size are taken over unchanged, but the name goes through overlay_name_for
        // instead of being copied from the saved entry.
        list.push_back(hooks::LoadedOverlay{o.ram_start, o.size, hooks::overlay_name_for(o.name)});
    }
    hooks::restore_loaded_overlays(list);
}

}  // namespace

void apply_infinite_health(uint8_t* rdram) {
    // The option is read at each call, so a change takes effect at the next one. Switching it off
    // only ends the writes: the earlier health is not put back, unlike the bytes of the unlock
    // cheats.
    if (config::get_cheat_option("infinite_health_p1")) dedara::sh(rdram, static_cast<int32_t>(kPlayerOneHealth), kFullHealth);
}

void install_game_hook_services() {
    hooks::HookServices s;
    s.game_time_seconds = &game_time_seconds;
    s.submit_rdp_list = &n64os::submit_rdp_list;
    s.aspect_ratio = &aspect_ratio;
    s.wait_host_message_for = &n64os::wait_host_message_for;
    s.preemption_check = &n64os::preemption_check;
    s.apply_infinite_health = &apply_infinite_health;
    s.raise_earned_tier = &raise_earned_tier;
    s.remember_options_tier = &remember_options_tier;
    s.save_earned_tier = &save_earned_tier;
    s.dispatch_trace_active = &diagnostics::dispatch_trace_active;
    s.cpu_count = &n64os::get_cpu_count;
    s.read_switch = &read_switch;
    // The table is complete before it is handed over, and it is handed over before the hooks are
    // installed below.
    hooks::set_hook_services(s);

    // The first argument tells whether a seed text was given at all (null means none); the second
    // carries the generator state.
    hooks::seed_count_generator(diagnostics::count_seed_text() != nullptr, diagnostics::count_generator_state());
    hooks::install_game_hooks();
    // The boot's idle thread ends in the runtime's idle loop.
    bmk::translated::boot_hooks::set_idle_loop(&n64os::idle_loop);

    // The getters and setters come in pairs: what one captures for a save state, the other puts
    // back, so both must agree on the format. no_rsp_task_pending is a plain query without a
    // counterpart.
    savestate::MachineParts parts;
    parts.get_events = &get_events;
    parts.set_events = &set_events;
    parts.no_rsp_task_pending = &n64os::no_rsp_task_pending;
    parts.snapshot_overlays = &snapshot_overlays;
    parts.restore_overlays = &restore_overlays;
    parts.get_count_generator = &hooks::get_count_generator_state;
    parts.set_count_generator = &hooks::set_count_generator_state;
    savestate::set_machine_parts(parts);
}

void add_save_state_services(ShellServices& services) {
    services.quicksave_path = [] { return savestate::quicksave_path(); };
    // The result of the request is reduced to a bool for the shell: zero becomes false, any other
    // value true.
    services.request_save_state = [](const std::filesystem::path& path, const SaveCondition& condition, bool quiet) {
        return savestate::request_save_state(path, condition, quiet) != 0;
    };
    services.request_load_state = [](const std::filesystem::path& path) { return savestate::request_load_state(path); };
    services.save_state_busy = [] { return savestate::save_state_busy(); };
    services.game_paused = [] { return n64os::game_paused(); };
    services.resume_game = [] { n64os::set_game_paused(false); };
    services.untaken_request_pending = [] { return savestate::untaken_request_pending(); };
    services.save_state_last_result = [] { return savestate::save_state_last_result(); };
    services.steps_loaded = [] { return steps::steps_loaded(); };
    services.steps_finished = [] { return steps::steps_finished(); };
    services.steps_exit_code = [] { return steps::steps_exit_code(); };
    // The buttons and stick values are references, so the step script can change the caller's
    // input in place.
    services.apply_step_input = [](int port, uint16_t& buttons, float& x, float& y) {
        steps::apply_step_input(port, buttons, x, y);
    };
    // Only reads the flags; they are not cleared by the query.
    services.fpu_sticky_flags = [] { return hooks::fpu_sticky_flags.load(); };
}

}  // namespace bmk
