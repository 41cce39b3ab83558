/*
 * Reports a fatal message on stderr, adds a box in attended runs, then exits with status 1.
 */
#include "app/exit_with_message.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "app/startup_options.h"

namespace bmk {

void exit_with_message(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // Flushed before the box, which blocks until it is dismissed.
    std::fflush(stderr);
    if (!unattended_run()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kProductName, text.c_str(), nullptr);
    }
    std::exit(1);
}

}  // namespace bmk
