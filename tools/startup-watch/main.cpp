// Hears the startup-notification messages on $DISPLAY's root window, as a window manager's startup monitor
// does (the busy pointer of a launch): kestrova-startup-watch. Prints each whole message on a line of its
// own as it comes ("new: ID=… …", "remove: ID=…"), until it is ended or the server goes.
#include "../common/XcbAtom.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

int main() {
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "kestrova-startup-watch: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
    // Messages are put together per sending window: two senders may interleave their pieces.
    std::map<xcb_window_t, std::string> pieces;
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->format == 8 &&
            (message->type == begin || message->type == more)) {
            std::string &text = pieces[message->window];
            if (message->type == begin)
                text.clear();
            text.append(reinterpret_cast<const char *>(message->data.data8), 20);
            if (const auto end = text.find('\0'); end != std::string::npos) {
                std::printf("%s\n", text.substr(0, end).c_str());
                std::fflush(stdout);
                pieces.erase(message->window);
            }
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
