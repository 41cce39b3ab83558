#pragma once
// The runtime's exit flag: set once when the program quits; the runtime's own threads
// (the save writer among them) test it and wind down.
namespace dedara {

void set_exit_flag();
bool exit_flag_is_set();
// Clears the flag (tests only).
void clear_exit_flag_for_tests();

}  // namespace dedara
