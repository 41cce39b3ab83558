#include "window/exit_with_message.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "common/startup_options.h"
#include "window/window.h"

namespace bmk {

void exit_with_message(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (!unattended_run()) {
        // A box drawn in this process, which no signal closes, ends the start on one as
        // this does once its box is closed.
        show_message_box(SDL_MESSAGEBOX_ERROR, kProductName, text.c_str(), nullptr, BoxEnding::exit_status(1));
    }
    // A termination signal that came before the end, or closed the box, is said: the box
    // used to stay up past SIGTERM, SIGHUP and SIGINT until SIGKILL. The start ends with
    // status 1 either way.
    say_termination_signal();
    std::exit(1);
}

}  // namespace bmk
