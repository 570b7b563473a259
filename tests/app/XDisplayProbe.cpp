// SPDX-License-Identifier: MIT
#include "XDisplayProbe.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates its replies with malloc(), so they must go back through free(), not delete.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

XDisplayProbe::XDisplayProbe(const QByteArray &displayName)
{
    int screenNumber = 0;
    // xcb_connect() returns an object even when it fails, so the error is asked for separately and
    // the destructor still has to disconnect. For a display named :0.1 the screen number becomes
    // 1.
    connection = xcb_connect(displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The screens can only be stepped through in order: screen 1 takes one step, screen 0 none.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    screen = screens.data;
    pidAtom = atom("_NET_WM_PID");
    nameAtom = atom("_NET_WM_NAME");
    utf8Atom = atom("UTF8_STRING");
}

XDisplayProbe::~XDisplayProbe()
{
    if (connection)
        xcb_disconnect(connection);
}

xcb_atom_t XDisplayProbe::atom(const char *name) const
{
    // The 0 asks the server to create a name it doesn't know yet, so XCB_ATOM_NONE here means that
    // the request failed.
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray XDisplayProbe::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
{
    // The length counts units of 4 bytes, so at most 4096 bytes are fetched and a longer value is
    // cut.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr));
    // A missing property or one of another type also gets a reply, so the type has to be compared.
    if (!reply || reply->type != type)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<xcb_window_t> XDisplayProbe::stackingOrder() const
{
    // The server lists the root's direct children from bottom to top.
    const Reply<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
    if (!reply)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(reply.get());
    return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
}

std::optional<quint32> XDisplayProbe::processOf(xcb_window_t window) const
{
    const QByteArray value = property(window, pidAtom, XCB_ATOM_CARDINAL);
    // Rejects a missing property as well as one with more than a single value.
    if (value.size() != sizeof(quint32))
        return std::nullopt;
    quint32 pid = 0;
    std::memcpy(&pid, value.constData(), sizeof pid);
    return pid;
}

QString XDisplayProbe::titleOf(xcb_window_t window) const
{
    return QString::fromUtf8(property(window, nameAtom, utf8Atom));
}

bool XDisplayProbe::isMapped(xcb_window_t window) const
{
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    // Viewable means that the window's ancestors are mapped too. A window that has vanished gives
    // no reply and counts as not mapped.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

QList<xcb_window_t> XDisplayProbe::mappedWindowsOf(qint64 processId) const
{
    QList<xcb_window_t> windows;
    // Keeps the stacking order, so the last window returned is the topmost.
    for (xcb_window_t window : stackingOrder()) {
        const std::optional<quint32> owner = processOf(window);
        if (owner && qint64(*owner) == processId && isMapped(window))
            windows << window;
    }
    return windows;
}

xcb_window_t XDisplayProbe::mapCoveringWindow()
{
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    // Requests wait in a local buffer, so without the flush the window might not appear. It goes
    // away when the destructor closes the connection.
    xcb_flush(connection);
    return window;
}
