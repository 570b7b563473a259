// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <xcb/xcb.h>

// Looks at the top-level windows of an X display from outside the program:
// which process owns them, their titles and their stacking order.
class XDisplayProbe {
public:
    explicit XDisplayProbe(const QByteArray &displayName);
    ~XDisplayProbe();
    XDisplayProbe(const XDisplayProbe &) = delete;
    XDisplayProbe &operator=(const XDisplayProbe &) = delete;

    bool isConnected() const { return connection && !xcb_connection_has_error(connection); }

    // The root's children from the bottom of the stack to the top.
    QList<xcb_window_t> stackingOrder() const;
    std::optional<quint32> processOf(xcb_window_t window) const;
    QString titleOf(xcb_window_t window) const;
    bool isMapped(xcb_window_t window) const;

    // The mapped top-level windows of that process.
    QList<xcb_window_t> mappedWindowsOf(qint64 processId) const;

    // Maps a window of the probe's own over the whole screen, on top of all.
    xcb_window_t mapCoveringWindow();

private:
    xcb_atom_t atom(const char *name) const;
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const;

    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    xcb_atom_t nameAtom = XCB_ATOM_NONE;
    xcb_atom_t utf8Atom = XCB_ATOM_NONE;
};
