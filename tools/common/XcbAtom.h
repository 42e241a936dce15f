#pragma once

// The atom of `name` on the X connection, made if new; XCB_NONE when the server did not answer. Shared by
// the X test tools.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

inline xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}
