#pragma once
// A dialog program's windows made the transients of the program's window, from outside: a
// dialog program that can't be told its parent (zenity's file selection takes no --attach)
// would otherwise be a window of its own, lost behind ours when it is clicked.
#include <cstdint>

namespace platform::detail {

class DialogTransient {
public:
    DialogTransient() = default;
    DialogTransient(const DialogTransient&) = delete;
    DialogTransient& operator=(const DialogTransient&) = delete;
    ~DialogTransient() { end(); }

    // Looks for the windows of the processes of `group` among the window manager's clients
    // and makes each that is not yet the transient of `parent` so (again: a toolkit may set
    // the property itself once its window is up). False once it can't (no X display, no
    // window manager's list): no further look is worth it.
    bool look(int group, unsigned long parent);
    // Lets the display go.
    void end();

private:
    void* connection_ = nullptr;
    bool failed_ = false;
    uint32_t client_list_ = 0;  // the atoms, once known
    uint32_t pid_atom_ = 0;
};

}  // namespace platform::detail
