#pragma once
// The video interface: the state the game sets through the VI routines, and the VI Thread
// that releases retraces on a timetable (or in lockstep with the game), sends each
// retrace's registers to the Gfx Thread and posts the VI and AI messages.
#include <array>
#include <cstddef>
#include <cstdint>

namespace n64os {

// One field of a VI mode.
struct ViField {
    uint32_t origin;
    uint32_t y_scale;
    uint32_t v_start;
    uint32_t v_burst;
    uint32_t v_intr;
};

// The console's VI mode record (in RDRAM, host word order, or the built-in default).
struct ViModeRecord {
    uint32_t type;  // the type byte; not used
    uint32_t control;
    uint32_t width;
    uint32_t burst;
    uint32_t v_sync;
    uint32_t h_sync;
    uint32_t leap;
    uint32_t h_start;
    uint32_t x_scale;
    uint32_t v_current;
    ViField field[2];
};
static_assert(sizeof(ViModeRecord) == 0x50);
static_assert(offsetof(ViModeRecord, field) == 0x28);

// The mode used before the game sets one and for the dummy frames.
extern const ViModeRecord kDefaultViMode;

// The VI registers of one retrace, in this order.
struct ViRegisters {
    uint32_t status;
    uint32_t origin;
    uint32_t width;
    uint32_t v_intr;
    uint32_t v_current;
    uint32_t burst;
    uint32_t v_sync;
    uint32_t h_sync;
    uint32_t leap;
    uint32_t h_start;
    uint32_t v_start;
    uint32_t v_burst;
    uint32_t x_scale;
    uint32_t y_scale;
};
static_assert(sizeof(ViRegisters) == 14 * 4);

// Feature bit that blanks the picture.
inline constexpr uint32_t kViFeatureBlack = 0x20;

// VI replacement bodies; all change the next VI state record.
void vi_set_event(uint8_t* rdram, uint32_t mq, uint32_t msg, uint32_t retrace_count);
void vi_swap_buffer(uint8_t* rdram, uint32_t framebuffer);
void vi_set_mode(uint8_t* rdram, uint32_t mode);
void vi_set_special_features(uint32_t flags);
void vi_black(uint8_t flag);
uint32_t vi_get_next_framebuffer();
uint32_t vi_get_current_framebuffer();

// The registers the Gfx Thread last handed to the renderer.
ViRegisters* get_vi_regs();
// A copy of that block, for threads other than the Gfx Thread.
ViRegisters presented_vi_regs();

void set_game_paused(bool paused);
// True while the game is paused: it gets no VIs, so its threads wait.
bool game_paused();
// Posts the controller event's message (source SI) when the game registered one.
void send_si_message();

// The events block that save states store: the four event pairs and the VI state, 96
// bytes, little-endian.
inline constexpr std::size_t kEventsBlockSize = 96;
using EventsBlock = std::array<uint8_t, kEventsBlockSize>;
void get_events_state(uint8_t* rdram, EventsBlock& out);
void set_events_state(uint8_t* rdram, const EventsBlock& block);

void vi_thread_main();

// Tests: the VI state as at program start.
void reset_vi_for_tests();

}  // namespace n64os
