# SPDX-License-Identifier: MIT
"""The stages of the user's session and what each of them must show.

Every wait polls for a condition with a generous bound; nothing relies on a
fixed sleep. The program runs with its real protocol timing."""

import os

from accessibility import AccessibleApplication, wait_for

SCAN_COMMANDS = ["$$$", "get mac", "show io", "get wlan"]


class CheckFailed(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


class SessionChecks:
    def __init__(self, desktop, simulator, program, texts, artifacts):
        self.desktop = desktop
        self.simulator = simulator
        self.program = program
        self.texts = texts
        self.artifacts = artifacts
        self.app = AccessibleApplication("tamsel-firmup")
        self.device_ips = [device["ip"] for device in simulator.scenario["devices"]]
        self._shots = 0
        self.listed_rows = []

    # What is on the screen.

    def shot(self, slug):
        self._shots += 1
        self.desktop.screenshot(os.path.join(self.artifacts, f"{self._shots:02d}-{slug}.png"))

    def record_failure(self, stage):
        try:
            self.desktop.screenshot(os.path.join(self.artifacts, "failure.png"))
        except Exception as error:
            print(f"no failure screenshot: {error}")
        windows = self.app.dump()
        with open(os.path.join(self.artifacts, "failure.txt"), "w", encoding="utf-8") as file:
            file.write(f"stage: {stage}\n\nshowing windows:\n{windows}\n")
        print(f"showing windows at the failure:\n{windows}")

    def showing_titles(self):
        windows = self.app.windows()
        return None if windows is None else [window.name for window in windows]

    def main_window(self, windows=None):
        for window in (self.app.windows() or []) if windows is None else windows:
            if window.name == self.texts[186] and window.find_all("tree"):
                return window
        return None

    def main(self):
        """The main dialog, allowing for a moment in which it cannot be read."""
        return wait_for(self.main_window, 15, "main dialog")

    def selected_name_now(self):
        main = self.main_window()
        return main and self.selected_name(main)

    def message_box(self, windows=None):
        """A showing box titled like the main dialog that is not the main dialog,
        once its text and button are there."""
        for window in (self.app.windows() or []) if windows is None else windows:
            if window.name != self.texts[186] or window.find_all("tree"):
                continue
            if any(label.name for label in window.find_all("label")) and window.find_all("push button"):
                return window
        return None

    def window_gone(self, title):
        titles = self.showing_titles()
        return titles is not None and title not in titles

    @staticmethod
    def rows(main):
        cells = [cell.name for cell in main.find("tree").find_all("table cell")]
        return [cells[i:i + 4] for i in range(0, len(cells), 4)]

    @staticmethod
    def selected_name(main):
        return main.find("text").text

    def button(self, window, text_number):
        return window.find("push button", self.texts[text_number])

    def click(self, node):
        self.desktop.click(*node.centre())

    # What the modules received.

    def check_only_device_talked_to(self, ip, since, expected):
        received = self.simulator.commands(ip, since)
        check(received == expected, f"{ip} received {received}, expected {expected}")
        for other in self.device_ips:
            if other != ip:
                check(not self.simulator.commands(other, since),
                      f"{other} was talked to: {self.simulator.commands(other, since)}")

    # Stages.

    def first_scan(self, rows):
        wait_for(self.main_window, 60, f"main dialog titled {self.texts[186]!r}")
        scanning = wait_for(lambda: self.app.window(self.texts[172], self.texts[173]), 30,
                            "wait dialog of the first scan")
        check(not scanning.find_all("progress bar"), "the scan's wait dialog shows a progress bar")
        check(self.texts[172] in self.desktop.visible_window_titles(), "no X window carries the scan's title")
        self.shot("first-scan")
        self._check_scan_result(rows, since=0)
        main = self.main()
        headings = [h.name for h in main.find("tree").find_all("table column header")]
        check(headings == [self.texts[n] for n in (146, 138, 147, 134)], f"column headings {headings}")
        check(self.selected_name(main) == "", "a device is named before any row was selected")
        # A screen reader names the list and the box after their labels.
        for role, number in (("tree", 224), ("text", 189)):
            name = main.find(role).name
            check(name == self.texts[number], f"the {role} is named {name!r}")
        self.shot("device-list")

    def _check_scan_result(self, rows, since):
        wait_for(lambda: self.window_gone(self.texts[172]), 90, "end of the scan")
        main = self.main()
        check(self.rows(main) == rows, f"rows after the scan: {self.rows(main)}")
        for number in (226, 252, 225, 230):
            check(self.button(main, number).enabled, f"button {self.texts[number]!r} is disabled")
        listed = {row[1] for row in rows}
        for ip in self.device_ips:
            received = self.simulator.commands(ip, since)
            expected = SCAN_COMMANDS if ip in listed else []
            check(received == expected, f"{ip} received {received} during the scan")
        self.listed_rows = rows

    def select_row(self, name):
        self.click(self.main().find("tree").find("table cell", name))
        wait_for(lambda: self.selected_name_now() == name, 15, f"{name} in the selected-device box")

    def select_rows(self, first, second):
        self.select_row(first)
        self.desktop.key("Down")
        wait_for(lambda: self.selected_name_now() == second, 15, f"{second} after the Down key")
        self.shot("row-selected-by-key")
        self.desktop.key("Up")
        wait_for(lambda: self.selected_name_now() == first, 15, f"{first} after the Up key")

    def check_led(self, ip, name):
        since = self.simulator.mark()
        self.click(self.button(self.main(), 226))
        blinking = wait_for(lambda: self.app.window(self.texts[170], self.texts[171]), 40, "LED wait dialog")
        check(not blinking.find_all("progress bar"), "the LED wait dialog shows a progress bar")
        check(self.texts[170] in self.desktop.visible_window_titles(), "no X window carries the LED title")
        self.shot("led-blinking")
        wait_for(lambda: self.window_gone(self.texts[170]), 60, "LED wait dialog closing by itself")
        wait_for(lambda: len(self.simulator.commands(ip, since)) >= 4, 10, "second lites in the simulator log")
        self.check_only_device_talked_to(ip, since, ["$$$", "lites", "$$$", "lites"])
        toggles = [e.at for e in self.simulator.exchanges(ip, since) if e.command == "lites"]
        check(toggles[1] - toggles[0] >= 5.0, f"the LED blinked only {toggles[1] - toggles[0]:.1f} s")
        main = self.main()
        check(self.rows(main) == self.listed_rows and self.selected_name(main) == name,
              "the dialog changed during the LED check")
        self.shot("led-done")

    def update(self, ip, name, message_number, expected_commands, slug, final_position,
               positions_on_the_way=()):
        self.select_row(name)
        since = self.simulator.mark()
        self.click(self.button(self.main(), 252))
        updating = wait_for(lambda: self.app.window(self.texts[252], self.texts[253]), 40, "update wait dialog")
        bar_name = updating.find("progress bar").name
        check(bar_name == self.texts[252], f"the progress bar is named {bar_name!r}")
        check(self.rows(self.main()) == [], "the list still has rows while the update runs")
        self.shot(f"{slug}-updating")

        positions = []

        def result_box():
            windows = self.app.windows() or []
            for window in windows:
                if window.name == self.texts[252] and window.find_all("progress bar"):
                    position = window.find("progress bar").value
                    if not positions or positions[-1] != position:
                        positions.append(position)
            return self.message_box(windows)

        box = wait_for(result_box, 150, "result message of the update")
        labels = [label.name for label in box.find_all("label") if label.name]
        check(labels == [self.texts[message_number]], f"message box says {labels}")
        check(len(box.find_all("push button")) == 1, "the message box has more than one button")
        check(box.find_all("image"), "the message box shows no icon")
        check(self.desktop.visible_window_titles().count(self.texts[186]) == 2,
              "the message box's X window is not titled like the main dialog")
        bar = self.app.window(self.texts[252]).find("progress bar").value
        check(bar == final_position, f"bar at {bar} under the message, expected {final_position}")
        check(positions == sorted(positions), f"the bar went back: {positions}")
        for position in positions_on_the_way:
            check(position in positions, f"bar never seen at {position}: {positions}")
        self.shot(f"{slug}-result")

        self.click(box.find("push button"))
        wait_for(lambda: self.showing_titles() == [self.texts[186]], 30, "message box and wait dialog closing")
        self.check_only_device_talked_to(ip, since, expected_commands)
        main = self.main()
        check(self.rows(main) == [], "rows came back after the update")
        check(self.selected_name(main) == name, f"selected-device box shows {self.selected_name(main)!r}")
        for number in (226, 252):
            check(not self.button(main, number).enabled, f"{self.texts[number]!r} enabled with an empty list")
        for number in (225, 230):
            check(self.button(main, number).enabled, f"{self.texts[number]!r} disabled after the update")
        self.shot(f"{slug}-done")

    def rescan(self, rows):
        since = self.simulator.mark()
        self.click(self.button(self.main(), 225))
        wait_for(lambda: self.app.window(self.texts[172], self.texts[173]), 30, "wait dialog of the rescan")
        self.shot("rescanning")
        self._check_scan_result(rows, since)
        check(self.selected_name(self.main()) == "", "the selected-device box kept a name over the rescan")
        self.shot("rescanned")

    def exit(self):
        self.click(self.button(self.main(), 230))
        code = self.program.wait(30)
        check(code == 0, f"the program ended with status {code}")
