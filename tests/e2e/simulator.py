# SPDX-License-Identifier: MIT
"""tamsel-devsim as a separate process, and what its exchange log says each
simulated module received."""

import json
import os
import subprocess
import threading
import time

from desktop import start_child, stop_child


class Exchange:
    """One line the module received and what it did about it."""

    def __init__(self, at, ip, command, answer):
        self.at = at  # time.monotonic() when the driver read the log line
        self.ip = ip
        self.command = command
        self.answer = answer

    def __repr__(self):
        return f"{self.ip} <- {self.command!r} -> {self.answer}"


class SimulatorProcess:
    def __init__(self, program, scenario, work_directory):
        self.program = program
        self.scenario = scenario
        self.work_directory = work_directory
        self._process = None
        self._lines = []
        self._exchanges = []
        self._lock = threading.Lock()
        self._reader = None

    def start(self, bound_seconds=30):
        path = os.path.join(self.work_directory, "scenario.json")
        with open(path, "w", encoding="utf-8") as file:
            json.dump(self.scenario, file, indent=2)
        self._process = start_child([self.program, "--scenario", path], env=dict(os.environ),
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        deadline = time.monotonic() + bound_seconds
        while time.monotonic() < deadline:
            with self._lock:
                if any(line.startswith("listening on command port") for line in self._lines):
                    return
            if self._process.poll() is not None:
                break
            time.sleep(0.05)
        self._reader.join(2)
        raise RuntimeError("tamsel-devsim did not start:\n" + "\n".join(self.log()))

    def stop(self):
        stop_child(self._process)
        if self._reader:
            self._reader.join(5)
        if self._process and self._process.stdout:
            self._process.stdout.close()

    def _read(self):
        for raw in self._process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            exchange = self._parse(line)
            with self._lock:
                self._lines.append(line)
                if exchange:
                    self._exchanges.append(exchange)

    @staticmethod
    def _parse(line):
        # "<ip> <- <line received>  -> <what the module did>"
        ip, arrow, rest = line.partition(" <- ")
        if not arrow or " " in ip:
            return None
        command, arrow, answer = rest.partition("  -> ")
        if not arrow:
            return None
        return Exchange(time.monotonic(), ip, command, answer)

    def log(self):
        with self._lock:
            return list(self._lines)

    def mark(self):
        """A position in the exchange log; exchanges() can start from it."""
        with self._lock:
            return len(self._exchanges)

    def exchanges(self, ip, since=0):
        with self._lock:
            return [e for e in self._exchanges[since:] if e.ip == ip]

    def commands(self, ip, since=0):
        return [e.command for e in self.exchanges(ip, since)]
