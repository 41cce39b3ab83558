/*
 * Sets WM_TRANSIENT_FOR on the windows of a process group through an X connection of its own. look
 * is made to be called repeatedly: it connects on first use, keeps the connection and atoms, and
 * writes the property only where it differs. A failed connection is remembered until end, which
 * resets everything so that a later look starts afresh.
 */
#include "dialog_transient_xcb.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::detail {

namespace {

// Asks only for an atom that already exists, so the result is none until some client has created
// the name.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The 32-bit values of a window's property of that type; empty when it has none (or the
// window has gone: the error comes back in the reply, there is no handler to call).
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    std::vector<uint32_t> values;
    // Reads at most 4096 values of 32 bits, 16384 bytes; anything beyond that is left out.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr);
    if (reply != nullptr && reply->format == 32 && reply->type == type) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes, so 12 bytes give 3 values. They are copied before the reply is
        // freed.
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

}  // namespace

bool DialogTransient::look(int group, unsigned long parent) {
    if (failed_ || parent == 0 || group <= 0) return false;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (c == nullptr) {
        int screen = 0;
        c = xcb_connect(nullptr, &screen);
        // xcb_connect does not return null on failure; the error is in the connection, which still
        // has to be disconnected.
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            failed_ = true;
            return false;
        }
        connection_ = c;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    // Asked again on each look while unknown, as a window manager may start later.
    if (client_list_ == XCB_ATOM_NONE) client_list_ = atom(c, "_NET_CLIENT_LIST");
    if (pid_atom_ == XCB_ATOM_NONE) pid_atom_ = atom(c, "_NET_WM_PID");
    const xcb_atom_t client_list = client_list_;
    const xcb_atom_t pid_atom = pid_atom_;
    if (client_list == XCB_ATOM_NONE || pid_atom == XCB_ATOM_NONE) return true;  // none yet
    // The window manager's clients: the dialog's windows are among them once they are mapped.
    for (const uint32_t client : cardinals(c, root, client_list, XCB_ATOM_WINDOW)) {
        const std::vector<uint32_t> pid = cardinals(c, client, pid_atom, XCB_ATOM_CARDINAL);
        // getpgid gives -1 for a process that has gone, which cannot equal the positive group.
        if (pid.size() != 1 || ::getpgid(static_cast<pid_t>(pid[0])) != group) continue;
        const uint32_t over = static_cast<uint32_t>(parent);
        if (cardinals(c, client, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW) == std::vector<uint32_t>{over}) continue;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &over);
    }
    // Property changes wait in the connection's buffer and no reply is read for them, so they must
    // be flushed out.
    xcb_flush(c);
    return true;
}

// Also runs from the destructor, so it has to cope with no connection. Atoms are dropped because
// they belong to the server that gave them.
void DialogTransient::end() {
    if (connection_ != nullptr) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
    connection_ = nullptr;
    failed_ = false;
    client_list_ = XCB_ATOM_NONE;
    pid_atom_ = XCB_ATOM_NONE;
}

}  // namespace platform::detail
