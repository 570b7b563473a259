# SPDX-License-Identifier: MIT
"""Reads the program's windows through the accessibility interface (AT-SPI).

Each snapshot is a fresh copy of the showing windows into plain objects, so
that checks compare values and a window that closes halfway through a read
only costs a retry. Import this module only once DISPLAY and
DBUS_SESSION_BUS_ADDRESS name the private desktop: pyatspi binds to the bus
when it is loaded."""

import time

import pyatspi


class Node:
    def __init__(self, role, name, enabled, extents, text=None, value=None):
        self.role = role
        self.name = name
        self.enabled = enabled
        self.extents = extents  # (x, y, width, height) on the screen, or None
        self.text = text  # contents of an editable/read-only text field
        self.value = value  # current value of a progress bar
        self.children = []

    def descendants(self):
        for child in self.children:
            yield child
            yield from child.descendants()

    def find_all(self, role, name=None):
        return [n for n in self.descendants() if n.role == role and (name is None or n.name == name)]

    def find(self, role, name=None):
        found = self.find_all(role, name)
        if len(found) != 1:
            raise LookupError(f"expected one {role} {name!r} in {self.name!r}, found {len(found)}")
        return found[0]

    def centre(self):
        if not self.extents or self.extents[2] <= 0 or self.extents[3] <= 0:
            raise LookupError(f"{self.role} {self.name!r} has no place on the screen")
        x, y, width, height = self.extents
        return x + width // 2, y + height // 2

    def dump(self, depth=0):
        line = "  " * depth + f"{self.role} {self.name!r}"
        if not self.enabled:
            line += " disabled"
        if self.text is not None:
            line += f" text={self.text!r}"
        if self.value is not None:
            line += f" value={self.value}"
        return "\n".join([line] + [child.dump(depth + 1) for child in self.children])


def _copy(accessible):
    states = accessible.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return None
    role = accessible.getRoleName()
    extents = None
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        extents = (box.x, box.y, box.width, box.height)
    except NotImplementedError:
        pass
    text = value = None
    if role == "text":
        text = accessible.queryText().getText(0, -1)
    elif role == "progress bar":
        value = accessible.queryValue().currentValue
    node = Node(role, accessible.name, states.contains(pyatspi.STATE_ENABLED), extents, text, value)
    for child in accessible:
        if child is not None:
            copied = _copy(child)
            if copied is not None:
                node.children.append(copied)
    return node


class AccessibleApplication:
    """The showing windows of one running application, found by its name."""

    def __init__(self, name):
        self.name = name

    def _application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for application in desktop:
            if application is not None and application.name == self.name:
                return application
        return None

    def windows(self):
        """Showing top-level windows, or None while the application is not reachable."""
        for _ in range(5):
            application = self._application()
            if application is None:
                return None
            try:
                application.clear_cache()
                windows = [_copy(child) for child in application if child is not None]
                return [window for window in windows if window is not None]
            except Exception:  # a window went away while it was read; read again
                time.sleep(0.1)
        return None

    def window(self, title, containing=None):
        """The showing window with this title (and a label with this text), or None."""
        for window in self.windows() or []:
            if window.name == title and (containing is None or window.find_all("label", containing)):
                return window
        return None

    def dump(self):
        windows = self.windows()
        if windows is None:
            return f"(application {self.name} not reachable)"
        return "\n".join(window.dump() for window in windows) or "(no showing window)"


def wait_for(condition, bound_seconds, what, interval=0.25):
    """Polls condition() until it returns something truthy, which it returns."""
    deadline = time.monotonic() + bound_seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what}: not seen within {bound_seconds} s")
        time.sleep(interval)
