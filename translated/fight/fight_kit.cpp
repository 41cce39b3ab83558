// The fight kit's fatal end of a walk that does not end.
#include <cstdio>

#include "fight_kit.h"

namespace bmk::translated::fight {

void walk_overrun(const char* what, uint32_t start) {
    char text[160];
    std::snprintf(text, sizeof text, "fight: the %s at %08X does not end within %u steps; the game data is broken",
                  what, start, kWalkLimit);
    dedara::fatal_error("fight walk", __LINE__, text);
}

}  // namespace bmk::translated::fight
