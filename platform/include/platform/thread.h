#pragma once
// Host thread naming. Linux keeps at most 15 characters of a thread name, so long
// names are shortened by one fixed rule; callers that report names keep the full text.
#include <string>

namespace platform {

// The name the system will show for `name`: "Game Thread 12" -> "GameThread 12" style
// shortening is not done; the name is cut to 15 characters, keeping the tail when it
// is a number so that numbered threads stay distinguishable.
std::string short_thread_name(const std::string& name);

// Names the calling thread (shortened as above), and gives the crash reports its full name
// until it ends. Allocates nothing: a thread the system refuses memory runs on, named or,
// where even that cannot be kept, with the system's name for it alone.
void set_current_thread_name(const std::string& name);

}  // namespace platform
