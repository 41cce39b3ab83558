#pragma once
// BMK_FRAME_LOG: one line per display list (D), RDP command list (R) and screen update
// (S), with the game time and the framebuffer addresses drawn and shown.
#include <cstdint>
#include <cstdio>
#include <optional>

namespace bmk::diagnostics {

// The log file, opened (created or truncated) on the first call; null when the switch
// is unset or the file cannot be opened.
std::FILE* frame_log_file();

// The colour image a display list draws to most (the lowest address among equals), 0
// when it draws nothing.
uint32_t main_color_image(const uint8_t* rdram, uint32_t display_list);
// The colour image set within the first 64 bytes of an RDP list, 0 when there is none.
uint32_t rdp_list_color_image(const uint8_t* rdram, uint32_t start, uint32_t end);

// The writers, on the thread that delivers the graphics events. `main_image`: the list's
// main colour image when a walk has found it already.
void frame_log_display_list(const uint8_t* rdram, uint32_t display_list,
                            std::optional<uint32_t> main_image = std::nullopt);
void frame_log_rdp_list(const uint8_t* rdram, uint32_t start, uint32_t end);
void frame_log_screen(uint32_t vi_origin);

// Closes the file and forgets the switch.
void reset_frame_log_for_tests();

}  // namespace bmk::diagnostics
