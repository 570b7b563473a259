#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The collection's modules and its sample playbook, run by Debian's
ansible-core against this machine as the one gateway host. The modules drive
the real tamsel-firmup-cli, which always uses the real ports (UDP 55555,
TCP 2000), against tamsel-devsim modules on 127.0.11.x.

The program is started through a probe script that notes its command line
and the password file it was handed, then runs it.

The collection reads the program's JSON of the schemaVersions it knows. The
tests of what the modules do with the program's reports need the program of
this release, whose schemaVersion is the newest of them, and are skipped with
any other; with a schemaVersion the collection does not know, the playbook
must fail every gateway with a message that says so, after a dry run that
changed nothing."""

import argparse
import json
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simulator import SimulatorProcess  # noqa: E402

PASSWORD = "Pw-ansible-4b1d-never-shown"
LISTING = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> "
CHANGING = ("set", "boot image", "ftp update")
UPDATE_TASK = "Update the devices this gateway hears"
HOST = "gateway-loopback"
RUN_SECONDS = 300
# The schemaVersions the collection reads; the program of this release prints the last.
SCHEMA_VERSIONS = (2, 3)

args = None  # the command line: where the program, the simulator and the collection are


def module(host, **fields):
    """A simulated module on 127.0.11.<host> on the updatable version, with a
    stored image (the quick boot-image path) and a new version once updated."""
    device = {"ip": "127.0.11.%d" % host, "mac": "00:06:66:11:00:%02x" % host, "version": "2.38.3",
              "listing": LISTING, "versionAfterUpdate": "4.41", "announceIntervalMs": 200}
    device.update(fields)
    return device


def changing_commands(commands):
    return [command for command in commands if command.startswith(CHANGING)]


class Gateway:
    """A private Ansible set-up in a temporary directory whose one managed
    host, in group tamsel_gateways, is this machine over the local connection."""

    def __init__(self, work):
        self.work = work
        self.probe_log = os.path.join(work, "probe.log")
        self.probe = os.path.join(work, "tamsel-firmup-cli-probe")
        with open(self.probe, "w", encoding="utf-8") as script:
            script.write(f"""#!/bin/sh
file=
previous=
for argument in "$@"; do
    [ "$previous" = --password-file ] && file=$argument
    previous=$argument
done
{{
    printf 'argv'; printf ' %s' "$@"; printf '\\n'
    [ -z "$file" ] || printf 'password-file %s %s %s\\n' "$file" "$(stat -c %a "$file")" "$(cat "$file")"
}} >> {shlex.quote(self.probe_log)}
exec {shlex.quote(args.cli)} "$@"
""")
        os.chmod(self.probe, 0o755)

        settings = os.path.join(work, "config", "Ondrel")
        os.makedirs(settings)
        with open(os.path.join(settings, "tamsel-firmup.conf"), "w", encoding="utf-8") as conf:
            conf.write("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                       "ReachabilityHost=ping.example.invalid\n")
        self.report = os.path.join(work, "report.json")
        self.ledger = os.path.join(work, "ledger.sqlite")
        self.inventory = os.path.join(work, "inventory.json")
        with open(self.inventory, "w", encoding="utf-8") as inventory:
            json.dump({"tamsel_gateways": {"hosts": {HOST: {
                "ansible_connection": "local", "ansible_python_interpreter": sys.executable}}}}, inventory)
        config = os.path.join(work, "ansible.cfg")
        open(config, "w", encoding="utf-8").close()

        self.env = dict(os.environ)
        self.env.pop("TAMSEL_DEVICE_PASSWORD", None)
        self.env.update({
            "ANSIBLE_CONFIG": config,
            "ANSIBLE_COLLECTIONS_PATH": args.collections,
            "ANSIBLE_COLLECTIONS_SCAN_SYS_PATH": "false",
            "ANSIBLE_HOME": os.path.join(work, "home"),
            "ANSIBLE_LOCAL_TEMP": os.path.join(work, "local-tmp"),
            "ANSIBLE_REMOTE_TMP": os.path.join(work, "remote-tmp"),
            # Keeps the module's own temporary directory, so that a password
            # file missing afterwards was removed by the module itself.
            "ANSIBLE_KEEP_REMOTE_FILES": "1",
            "ANSIBLE_CALLBACK_PLUGINS": os.path.join(os.path.dirname(os.path.abspath(__file__)), "callback_plugins"),
            "ANSIBLE_CALLBACKS_ENABLED": "task_results",
            "ANSIBLE_LOAD_CALLBACK_PLUGINS": "1",
            "TAMSEL_TASK_RESULTS": os.path.join(work, "results.json"),
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_RETRY_FILES_ENABLED": "0",
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_CONFIG_DIRS": os.path.join(work, "none"),
            # The program's default ledger, should a run not name one.
            "XDG_STATE_HOME": os.path.join(work, "state"),
            # The modules pin the program's language whatever Ansible's is.
            "LANGUAGE": "ja",
        })

    def _run(self, command):
        """Runs an Ansible command at -vvv; returns its exit status, each
        task's result per host, and everything it printed."""
        results = self.env["TAMSEL_TASK_RESULTS"]
        if os.path.exists(results):
            os.remove(results)
        finished = subprocess.run(command + ["-vvv"], env=self.env, cwd=self.work, capture_output=True, text=True,
                                  timeout=RUN_SECONDS)
        output = finished.stdout + finished.stderr
        if not os.path.exists(results):
            raise AssertionError("no task ran in %s:\n%s" % (command[0], output))
        with open(results, encoding="utf-8") as stream:
            return finished.returncode, json.load(stream), output

    def playbook(self, extra_vars, check=False):
        """Runs the sample playbook by its name in the collection. Returns
        ansible-playbook's exit status, the update task's result, everything
        Ansible printed, and this gateway's entry of the playbook's report."""
        variables = dict(tamsel_executable=self.probe, tamsel_device_password=PASSWORD, tamsel_jobs=4,
                         tamsel_listen=3, tamsel_report=self.report)
        if args.schema in SCHEMA_VERSIONS:
            variables.update(tamsel_ledger=self.ledger, tamsel_verify_wait=30)
        variables.update(extra_vars)
        path = os.path.join(self.work, "vars.json")
        with open(path, "w", encoding="utf-8") as stream:
            json.dump(variables, stream)
        command = ["ansible-playbook", "-i", self.inventory, "ondrel.tamsel.update_firmware", "-e", "@" + path]
        if check:
            command.append("--check")
        if os.path.exists(self.report):
            os.remove(self.report)
        status, results, output = self._run(command)
        if UPDATE_TASK not in results:
            raise AssertionError("the playbook ran no task %r:\n%s" % (UPDATE_TASK, output))
        if not os.path.exists(self.report):
            raise AssertionError("the playbook wrote no report:\n" + output)
        with open(self.report, encoding="utf-8") as stream:
            written = json.load(stream)
        return status, results[UPDATE_TASK][HOST], output, written["gateways"][HOST]

    def module(self, name, arguments, check=False):
        """Runs one module ad hoc; returns the exit status and its result."""
        command = ["ansible", HOST, "-i", self.inventory, "-m", "ondrel.tamsel." + name, "-a", arguments]
        if check:
            command.append("--check")
        status, results, _ = self._run(command)
        (result,) = results.values()
        return status, result[HOST]

    def calls(self):
        """What the probe saw, one entry per start of the program, and empties its log."""
        calls = []
        if os.path.exists(self.probe_log):
            with open(self.probe_log, encoding="utf-8") as log:
                for line in log:
                    kind, _, rest = line.rstrip("\n").partition(" ")
                    if kind == "argv":
                        calls.append({"argv": rest.split(" ")})
                    elif kind == "password-file":
                        path, mode, content = rest.split(" ", 2)
                        calls[-1]["password_file"] = {"path": path, "mode": mode, "content": content}
            os.remove(self.probe_log)
        return calls


def by_address(result):
    return {device["ip_address"]: device for device in result["devices"]}


def program_schema():
    """The schemaVersion of the program under test, from the error document
    of a command line it refuses; it touches no port."""
    finished = subprocess.run([args.cli, "update", "--json"], capture_output=True, text=True, timeout=60)
    return json.loads(finished.stdout).get("schemaVersion")


class GatewayTest(unittest.TestCase):
    def setUp(self):
        self._work = tempfile.TemporaryDirectory(prefix="tamsel-ansible-")
        self.gateway = Gateway(self._work.name)
        self.simulator = None

    def tearDown(self):
        if self.simulator:
            self.simulator.stop()
        self._work.cleanup()

    def simulate(self, devices):
        self.simulator = SimulatorProcess(args.devsim, {"commandPort": 2000, "announcementPort": 55555,
                                                        "devices": devices}, self._work.name)
        self.simulator.start()

    def assert_password_handed_over_privately(self, output, dry_run):
        calls = self.gateway.calls()
        # The ledger's history of the run is read after the update, without a password.
        updates = [call for call in calls if call["argv"][0] == "update"]
        self.assertEqual(len(updates), 1, calls)
        self.assertEqual([call for call in calls if "password_file" in call and call not in updates], [])
        self.assertNotIn(PASSWORD, " ".join(word for call in calls for word in call["argv"]))
        self.assertEqual("--dry-run" in updates[0]["argv"], dry_run)
        handed = updates[0]["password_file"]
        self.assertEqual((handed["mode"], handed["content"]), ("600", PASSWORD))
        self.assertFalse(os.path.exists(handed["path"]), "the password file outlived the run")
        self.assertTrue(os.path.isdir(os.path.dirname(handed["path"])))
        self.assertNotIn(PASSWORD, output)


class CurrentProgramTest(GatewayTest):
    """A program of a schemaVersion that the collection does not read."""

    def setUp(self):
        super().setUp()
        if args.schema in SCHEMA_VERSIONS:
            self.skipTest("the collection reads the program's schemaVersion %s" % args.schema)

    def test_every_gateway_fails_with_a_message_that_names_both_versions(self):
        plain = module(2)
        self.simulate([plain])
        mark = self.simulator.mark()
        status, result, output, reported = self.gateway.playbook({}, check=True)
        self.assertNotEqual(status, 0, output)
        self.assertTrue(result["failed"], result)
        self.assertIn("printed JSON of schemaVersion %s; this collection reads schemaVersion %s"
                      % (args.schema, " and ".join(str(version) for version in SCHEMA_VERSIONS)), result["msg"])
        self.assertEqual((result["devices"], result["counts"], result["program"]["name"]),
                         ([], None, "tamsel-firmup-cli"))
        # The program did run its dry run, and changed nothing.
        self.assertEqual(changing_commands(self.simulator.commands(plain["ip"], mark)), [])
        self.assertIn("ls", self.simulator.commands(plain["ip"], mark))
        self.assert_password_handed_over_privately(output, dry_run=True)
        self.assertEqual((reported["visited"], reported["failed"], reported["msg"]), (True, True, result["msg"]))


class NewProgramTest(GatewayTest):
    """The modules on the reports of the program of this release."""

    def setUp(self):
        super().setUp()
        if args.schema != SCHEMA_VERSIONS[-1]:
            self.skipTest("needs tamsel-firmup-cli of schemaVersion %d; this one prints %s"
                          % (SCHEMA_VERSIONS[-1], args.schema))

    def test_check_mode_then_update_then_nothing_left_to_do(self):
        plain, locked, current = (module(2), module(3, password=PASSWORD), module(4, version="4.41"))
        # Announces 2.38.3 on and on: updated, and waiting for its restart.
        pending = module(11, versionAfterUpdate="")
        self.simulate([plain, locked, current, pending])
        updatable = (plain["ip"], locked["ip"])

        # Every device heard, as the sample playbook does by default. A dry
        # run changes nothing, so it is also harmless to modules that some
        # other program plays on this machine; the counts may include them.
        mark = self.simulator.mark()
        status, result, output, reported = self.gateway.playbook({}, check=True)
        self.assertEqual(status, 0, output)
        self.assertTrue(result["changed"], result)
        self.assertTrue(result["dry_run"])
        self.assertEqual(by_address(result)[current["ip"]]["result"], "up-to-date")
        for ip in updatable + (pending["ip"],):
            self.assertEqual((by_address(result)[ip]["result"], by_address(result)[ip]["path"]),
                             ("would-update", "boot-image"))
            commands = self.simulator.commands(ip, mark)
            self.assertIn("ls", commands)
            self.assertEqual(changing_commands(commands), [])
        self.assert_password_handed_over_privately(output, dry_run=True)
        self.assertEqual((reported["visited"], reported["failed"], reported["dry_run"]), (True, False, True))
        # Check mode reads the ledger and writes nothing to it: the dry run is not on record.
        self.assertEqual(reported["history"], [], reported)
        self.assertFalse(os.path.exists(self.gateway.ledger))

        # The real runs name their devices, one by MAC address.
        named = {"tamsel_devices": [plain["mac"], locked["ip"], current["ip"], pending["ip"]],
                 "tamsel_verify_wait": 3}
        mark = self.simulator.mark()
        status, result, output, reported = self.gateway.playbook(named)
        self.assertEqual(status, 0, output)
        self.assertTrue(result["changed"], result)
        self.assertEqual((result["counts"]["updated"], result["counts"]["up_to_date"], result["counts"]["changed"]),
                         (3, 1, 3), result)
        self.assertEqual((by_address(result)[pending["ip"]]["result"], by_address(result)[pending["ip"]]["verification"]),
                         ("updated", "restart-pending"))
        for ip in updatable:
            device = by_address(result)[ip]
            self.assertEqual((device["result"], device["version_before"], device["changed"], device["verification"],
                              device["version_after"]), ("updated", "2.38.3", True, "confirmed", "4.41"))
            self.assertIn("boot image 12", self.simulator.commands(ip, mark))
            # English, though Ansible runs with LANGUAGE=ja.
            self.assertTrue(device["messages"][-1]["text"].startswith("Updating firmware has been succeeded"), device)
        self.assertEqual(by_address(result)[current["ip"]]["result"], "up-to-date")
        self.assert_password_handed_over_privately(output, dry_run=False)
        recorded = {operation["ip_address"]: operation for operation in reported["history"]
                    if operation["operation"] == "update"}
        for ip in updatable:
            self.assertEqual((recorded[ip]["result"], recorded[ip]["verification"]), ("updated", "confirmed"))

        # The second run finds nothing to do: the module waiting for its
        # restart on record is no change.
        mark = self.simulator.mark()
        status, result, output, _ = self.gateway.playbook(named)
        self.assertEqual(status, 0, output)
        self.assertFalse(result["changed"], result)
        self.assertEqual((result["counts"]["up_to_date"], result["counts"]["restart_pending"], result["counts"]["updated"]),
                         (3, 1, 0), result)
        self.assertEqual(by_address(result)[pending["ip"]]["result"], "restart-pending")
        self.assertEqual({by_address(result)[device["ip"]]["version_before"] for device in (plain, locked, current)},
                         {"4.41"})
        for device in (plain, locked, current, pending):
            self.assertEqual(changing_commands(self.simulator.commands(device["ip"], mark)), [])
        self.assert_password_handed_over_privately(output, dry_run=False)

    def test_failing_devices_scan_and_busy_port(self):
        failing, current, ad_hoc = (module(5, bootImageOk=False), module(6, version="4.41"),
                                    module(7, ioValue="8f08", wlanJoin="4"))
        self.simulate([failing, current, ad_hoc])

        named = [failing["ip"], current["mac"], ad_hoc["ip"]]
        status, result, output, reported = self.gateway.playbook({"tamsel_devices": named})
        self.assertNotEqual(status, 0, output)
        self.assertTrue(result["failed"], result)
        self.assertEqual(result["attempts"], 1, "only a busy port is worth another attempt")
        for expected in ("2 of 3 device(s) did not end well", failing["ip"] + " (Wifly-GSX-05): failed, update-failed",
                         ad_hoc["ip"] + " (Wifly-GSX-07): refused, ad-hoc"):
            self.assertIn(expected, result["msg"])
        self.assertEqual([device["target"] for device in result["devices"]], named)
        self.assertEqual(by_address(result)[current["ip"]]["result"], "up-to-date")
        self.assertEqual((result["counts"]["failed"], result["counts"]["refused"]), (1, 1), result)
        self.assert_password_handed_over_privately(output, dry_run=False)
        self.assertEqual((reported["failed"], reported["msg"]), (True, result["msg"]))

        info_arguments = "listen=3 executable=" + self.gateway.probe
        status, result = self.gateway.module("tamsel_device_info", info_arguments, check=True)
        self.assertEqual(status, 0, result)
        self.assertFalse(result["skipped"], "an info module runs in check mode too")
        self.assertFalse(result["changed"])
        # Modules that another program plays on this machine may be heard too.
        devices = {ip: device for ip, device in by_address(result).items() if ip.startswith("127.0.11.")}
        self.assertEqual(set(devices), {failing["ip"], current["ip"], ad_hoc["ip"]})
        self.assertEqual(result["heard"], len(result["devices"]))
        self.assertEqual(devices[ad_hoc["ip"]]["access_mode"], "ad-hoc")
        self.assertEqual([devices[ip]["updatable"] for ip in (failing["ip"], current["ip"], ad_hoc["ip"])],
                         [True, False, False])

        status, result = self.gateway.module("tamsel_device_info", info_arguments + " devices=" + ad_hoc["mac"])
        self.assertEqual(status, 0, result)
        self.assertEqual([(device["target"], device["ip_address"]) for device in result["devices"]],
                         [(ad_hoc["mac"], ad_hoc["ip"])])
        self.assertEqual(result["cmd"][1], "query")

        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as holder:
            holder.bind(("", 55555))
            status, result = self.gateway.module("tamsel_device_info", info_arguments)
        self.assertNotEqual(status, 0, result)
        self.assertEqual((result["rc"], result["error"]["code"]), (3, "port-in-use"), result)
        self.assertIn("Another run on this host", result["msg"])

    def test_a_failed_canary_halts_the_rollout_and_a_device_back_on_its_old_version_fails(self):
        # stubborn is never heard again after its update.
        failing, plain, stubborn = (module(8, bootImageOk=False), module(9),
                                    module(10, restartAfterUpdate={"then": "never"}))
        self.simulate([failing, plain, stubborn])

        mark = self.simulator.mark()
        status, result, output, reported = self.gateway.playbook(
            {"tamsel_devices": [failing["ip"], plain["ip"]], "tamsel_canary": 1, "tamsel_jobs": 1})
        self.assertNotEqual(status, 0, output)
        self.assertEqual((result["rollout"]["halted"], result["rollout"]["halt_reason"]), (True, "canary-failed"))
        self.assertEqual((by_address(result)[plain["ip"]]["result"], by_address(result)[plain["ip"]]["reason_code"]),
                         ("not-done", "rollout-halted"))
        self.assertEqual(changing_commands(self.simulator.commands(plain["ip"], mark)), [])
        self.assertIn("the rollout halted (canary-failed", reported["msg"])

        status, result, output, _ = self.gateway.playbook({"tamsel_devices": [stubborn["ip"]], "tamsel_verify_wait": 5})
        self.assertNotEqual(status, 0, output)
        self.assertEqual(by_address(result)[stubborn["ip"]]["verification"], "silent")
        self.assertIn("%s (Wifly-GSX-0a): updated, verification silent" % stubborn["ip"], result["msg"])

    def test_led_finds_in_check_mode_blinks_for_real_and_fails_a_device_not_found(self):
        plain, locked = module(12), module(13, password=PASSWORD)
        self.simulate([plain, locked])
        common = "listen=3 jobs=2 executable=%s ledger=%s password=%s" % (self.gateway.probe, self.gateway.ledger,
                                                                          PASSWORD)
        # A MAC address names a module that confirms it; a module that wants a
        # password can confirm nothing before its login, so it is named by address.
        named = "devices=%s,%s " % (plain["mac"], locked["ip"]) + common

        mark = self.simulator.mark()
        status, result = self.gateway.module("tamsel_led", named, check=True)
        self.assertEqual(status, 0, result)
        self.assertEqual((result["changed"], result["dry_run"]), (False, True), result)
        self.assertEqual([(device["target"], device["result"]) for device in result["devices"]],
                         [(plain["mac"], "ok"), (locked["ip"], "ok")])
        for device in (plain, locked):
            self.assertNotIn("lites", self.simulator.commands(device["ip"], mark))
        (call,) = self.gateway.calls()
        self.assertEqual(call["argv"][:2], ["led", "--json"])
        self.assertIn("--dry-run", call["argv"])
        self.assertIn("--ledger-read-only", call["argv"])

        mark = self.simulator.mark()
        status, result = self.gateway.module("tamsel_led", named)
        self.assertEqual(status, 0, result)
        self.assertEqual((result["changed"], result["dry_run"]), (False, False), result)
        for device in (plain, locked):
            self.assertIn("lites", self.simulator.commands(device["ip"], mark))
        (call,) = self.gateway.calls()
        self.assertEqual((call["password_file"]["mode"], call["password_file"]["content"]), ("600", PASSWORD))

        # This test's own ledger holds the two blinks and nothing of the check before them.
        status, history = self.gateway.module("tamsel_ledger_info", "executable=%s ledger=%s"
                                              % (self.gateway.probe, self.gateway.ledger))
        self.assertEqual(status, 0, history)
        recorded = [(operation["operation"], operation["ip_address"]) for operation in history["operations"]]
        self.assertEqual(sorted(recorded), sorted([("led", plain["ip"]), ("led", locked["ip"])]))
        self.gateway.calls()

        absent = "00:06:66:11:00:99"
        status, result = self.gateway.module("tamsel_led", "devices=%s,%s " % (plain["ip"], absent) + common)
        self.assertNotEqual(status, 0, result)
        self.assertTrue(result["failed"], result)
        self.assertFalse(result["changed"])
        self.assertIn("1 of 2 device(s) did not end well: %s: not-found" % absent, result["msg"])
        self.assertEqual([device["result"] for device in result["devices"]], ["ok", "not-found"])


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", required=True, help="the tamsel-firmup-cli to run")
    parser.add_argument("--devsim", required=True, help="the tamsel-devsim to run")
    parser.add_argument("--collections", required=True, help="the folder that holds ansible_collections/")
    args, rest = parser.parse_known_args()
    args.collections, args.cli, args.devsim = (os.path.abspath(path)
                                               for path in (args.collections, args.cli, args.devsim))
    if not shutil.which("ansible-playbook"):
        print("skipped: needs Debian's ansible-core (scripts/install-deps test)")
        sys.exit(77)
    args.schema = program_schema()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
