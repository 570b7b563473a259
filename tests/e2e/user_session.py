#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Uses the real tamsel-firmup as a person would, on a private virtual desktop
against simulated modules on the real ports: the list after the first scan,
selecting rows with mouse and keyboard, Check LED, an update through a stored
boot image, a failing update, Rescan, an update through the download, Exit.

Input goes in as X mouse and key events; what the program shows is read
through the accessibility interface and the X window titles, what the modules
received from the simulator's exchange log. Screenshots of each stage land in
the artefact directory."""

import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from desktop import VirtualDesktop, start_child, stop_child
from simulator import SimulatorProcess
from texts import LOCALE_ENVIRONMENT, TEXTS

BOOT_IMAGE_IP = "127.0.5.2"
DOWNLOAD_IP = "127.0.5.3"
FAILING_IP = "127.0.5.4"
REFUSING_IP = "127.0.5.5"

LISTING_WITH_IMAGE = ("ls\r\nFL#  SIZ  FLAGS\r\n 11   59  3   wifly3-400.mif\r\n 12  101  3   wifly-GSX-400.img\r\n"
                      "\r\n245 Free, Boot=11, Backup=0\r\n<4.00> ")

# Four modules, so that listening ends as soon as all are heard; the fourth
# announces itself but takes no connection, so it stays off the list. The
# download's answer comes a little after the 30 s of the first attempt, which
# keeps the bar at 30 long enough to be seen.
SCENARIO = {
    "commandPort": 2000,
    "announcementPort": 55555,
    "devices": [
        {"ip": BOOT_IMAGE_IP, "mac": "00:06:66:12:ab:a1", "listing": LISTING_WITH_IMAGE},
        {"ip": DOWNLOAD_IP, "mac": "00:06:66:12:ab:b2", "ftpUpdateDelayMs": 33000},
        {"ip": FAILING_IP, "mac": "00:06:66:12:ab:c3", "setReplies": {"set ftp dir": "ERR: Bad Args\r\n"}},
        {"ip": REFUSING_IP, "mac": "00:06:66:12:ab:d4", "version": "4.41", "refuseConnections": True},
    ],
}

# Demo values: the simulated modules only answer with text, nothing is contacted.
SETTINGS = {
    "FirmwareServerHost": "firmware.example.net",
    "FirmwareServerPassword": "demo_pass",
    "ReachabilityHost": "ping.example.net",
}

# As the simulator logs them; it masks the FTP password.
LOGIN_AND_PING = ["$$$", "ping ping.example.net", "ls"]
DOWNLOAD_SETTINGS = ["set dns backup firmware.example.net", "set ftp port 21", "set ftp dir tamselfirm",
                     "set ftp user download_user", "set ftp pass ********", "set ftp filename wifly3-400.img"]


def expected_rows(texts):
    infrastructure = texts[161]
    return [
        ["Wifly-GSX-a1", BOOT_IMAGE_IP, infrastructure, "2.38.3"],
        ["Wifly-GSX-b2", DOWNLOAD_IP, infrastructure, "2.38.3"],
        ["Wifly-GSX-c3", FAILING_IP, infrastructure, "2.38.3"],
    ]


def stages(session):
    rows = expected_rows(session.texts)
    yield "first scan", lambda: session.first_scan(rows)
    yield "select rows", lambda: session.select_rows("Wifly-GSX-a1", "Wifly-GSX-b2")
    yield "check LED", lambda: session.check_led(BOOT_IMAGE_IP, "Wifly-GSX-a1")
    yield "update through the boot image", lambda: session.update(
        BOOT_IMAGE_IP, "Wifly-GSX-a1", 249, LOGIN_AND_PING + ["boot image 12"], "boot-image",
        final_position=100)
    yield "rescan", lambda: session.rescan(rows)
    yield "failing update", lambda: session.update(
        FAILING_IP, "Wifly-GSX-c3", 247, LOGIN_AND_PING + DOWNLOAD_SETTINGS[:3], "failing",
        final_position=10)
    yield "rescan again", lambda: session.rescan(rows)
    yield "update through the download", lambda: session.update(
        DOWNLOAD_IP, "Wifly-GSX-b2", 249, LOGIN_AND_PING + DOWNLOAD_SETTINGS + ["ftp update"], "download",
        final_position=100, positions_on_the_way=[10, 20, 30])
    yield "exit", session.exit


def write_settings(config_home):
    directory = os.path.join(config_home, "Ondrel")
    os.makedirs(directory)
    with open(os.path.join(directory, "tamsel-firmup.conf"), "w", encoding="utf-8") as file:
        file.write("[General]\n")
        for key, value in SETTINGS.items():
            file.write(f"{key}={value}\n")


def program_environment(language, scratch):
    environment = dict(os.environ)
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"):
        environment.pop(name, None)
    runtime = os.path.join(scratch, "runtime")
    os.mkdir(runtime, 0o700)
    config_home = os.path.join(scratch, "config")
    write_settings(config_home)
    config_dirs = os.path.join(scratch, "system-config")  # keeps the machine's /etc/xdg out
    os.mkdir(config_dirs)
    environment.update(LOCALE_ENVIRONMENT[language])
    environment.update({
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": config_home,
        "XDG_CONFIG_DIRS": config_dirs,
        "XDG_STATE_HOME": os.path.join(scratch, "state"),  # the ledger
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    })
    return environment


def missing_tools():
    missing = [tool for tool in ("Xvfb", "dbus-daemon", "xdotool", "import") if not shutil.which(tool)]
    # Looked up, not imported: on import it would bind to the wrong session bus.
    if importlib.util.find_spec("pyatspi") is None:
        missing.append(f"pyatspi for {sys.executable}")
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--firmup", required=True)
    parser.add_argument("--devsim", required=True)
    parser.add_argument("--language", choices=sorted(TEXTS), required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    # A ctest time-out or Ctrl+C still stops the children and keeps the logs.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    missing = missing_tools()
    if missing:
        print(f"missing: {', '.join(missing)}; scripts/install-deps test installs them", file=sys.stderr)
        return 1

    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    scratch = tempfile.mkdtemp(prefix="tamsel-e2e-")
    desktop = VirtualDesktop(args.artifacts)
    simulator = SimulatorProcess(args.devsim, SCENARIO, args.artifacts)
    program = None
    program_log = open(os.path.join(args.artifacts, "tamsel-firmup.log"), "wb")
    started = time.monotonic()
    try:
        desktop.start()
        os.environ.update(desktop.environment())
        # The accessibility client binds to the session bus named in the environment.
        from session_checks import SessionChecks
        simulator.start()
        program = start_child([args.firmup], env=program_environment(args.language, scratch),
                              stdout=program_log, stderr=subprocess.STDOUT)
        session = SessionChecks(desktop, simulator, program, TEXTS[args.language], args.artifacts)
        for name, run in stages(session):
            stage_start = time.monotonic()
            try:
                run()
            except Exception as error:
                session.record_failure(name)
                print(f"FAILED at stage '{name}': {error}", file=sys.stderr)
                return 1
            print(f"stage '{name}' passed ({time.monotonic() - stage_start:.1f} s)", flush=True)
        print(f"end to end ({args.language}): all stages passed in {time.monotonic() - started:.0f} s; "
              f"screenshots in {args.artifacts}")
        return 0
    finally:
        stop_child(program)
        simulator.stop()
        desktop.stop()
        program_log.close()
        with open(os.path.join(args.artifacts, "simulator.log"), "w", encoding="utf-8") as file:
            file.write("\n".join(simulator.log()) + "\n")
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
