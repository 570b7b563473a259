#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The collection's sample playbook over five gateways, all of them this
machine over the local connection, each with its own stub of
tamsel-firmup-cli (the collection's test stub) that answers what the test
gives it: how the rollout goes on or stops, check mode, the retry while the
port is busy, and the report on the controller. Needs no built program.

    sample_playbook.py FOLDER_THAT_HOLDS_ansible_collections [unittest options]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
UPDATE_TASK = "Update the devices this gateway hears"
GATEWAYS = ["gw-%d" % number for number in range(1, 6)]
PROGRAM = {"name": "tamsel-firmup-cli", "version": "2.0.0.0"}
RUN_SECONDS = 240

root = None  # the folder that holds ansible_collections/


def device(host, **fields):
    entry = {"target": None, "ipAddress": "192.0.2.%d" % host, "macAddress": "00:06:66:12:00:%02x" % host,
             "name": "Wifly-GSX-%02x" % host, "accessMode": "infrastructure", "versionBefore": "2.38.3",
             "heard": True, "updatable": True, "result": "updated", "reasonCode": None, "messages": [],
             "changed": True, "path": "boot-image", "durationMs": 900, "verification": "confirmed",
             "versionAfter": "4.41", "identityChanged": None, "pendingSince": None, "heldSince": None}
    entry.update(fields)
    return entry


def report(devices, dry_run=False):
    return {"schemaVersion": 3, "program": PROGRAM, "command": "update", "dryRun": dry_run, "heard": len(devices),
            "interrupted": False, "deadlineReached": False, "counts": {}, "verifications": {},
            "rollout": {"canary": None, "maxFailures": None, "halted": False, "haltReason": None}, "ledger": None,
            "devices": devices}


def history(operation, ledger):
    return {"schemaVersion": 3, "program": PROGRAM, "command": "history", "ledger": ledger,
            "operations": [{"id": 1, "operation": operation, "started": "2026-12-17T22:00:09Z"}]}


def answers(update, ledger):
    """A gateway's stub: the update's replies in turn, and its ledger."""
    known = {"schemaVersion": 3, "program": PROGRAM, "command": "devices", "ledger": ledger, "devices": []}
    return {"update": update, "history": [{"document": history("update", ledger), "rc": 0}],
            "devices": [{"document": known, "rc": 0}]}


def well(host, dry_run=False):
    if dry_run:
        return {"document": report([device(host, result="would-update", changed=False, verification="not-checked",
                                           versionAfter=None)], dry_run=True), "rc": 0}
    return {"document": report([device(host)]), "rc": 0}


def current(host, dry_run=False):
    """A gateway whose one device is up to date already."""
    return {"document": report([device(host, result="up-to-date", versionBefore="4.41", updatable=False,
                                       changed=False, path=None, verification=None, versionAfter=None)],
                               dry_run=dry_run), "rc": 0}


REFUSED = {"document": report([device(9, result="refused", reasonCode="ad-hoc", changed=False, path=None,
                                      verification=None, versionAfter=None)], dry_run=True), "rc": 1}
BUSY = {"document": {"schemaVersion": 3, "program": PROGRAM,
                     "error": {"code": "port-in-use", "message": "UDP port 55555 is in use"}}, "rc": 3}


class SamplePlaybookTest(unittest.TestCase):
    def setUp(self):
        self._work = tempfile.TemporaryDirectory(prefix="tamsel-sample-playbook-")
        self.work = self._work.name
        self.addCleanup(self._work.cleanup)
        stub_files = os.path.join(root, "ansible_collections", "ondrel", "tamsel", "tests", "integration", "targets",
                                  "setup_tamsel_stub", "files")
        hosts = {}
        for gateway in GATEWAYS:
            folder = os.path.join(self.work, gateway)
            shutil.copytree(stub_files, folder)
            open(self.ledger(gateway), "w", encoding="utf-8").close()
            hosts[gateway] = {"tamsel_executable": os.path.join(folder, "tamsel-firmup-cli")}
        self.inventory = os.path.join(self.work, "inventory.json")
        with open(self.inventory, "w", encoding="utf-8") as stream:
            json.dump({"tamsel_gateways": {"hosts": hosts, "vars": {
                "ansible_connection": "local", "ansible_python_interpreter": sys.executable,
                "tamsel_device_password": "Pw-sample-0b7e", "tamsel_retry_delay": 0}}}, stream)
        self.report = os.path.join(self.work, "report.json")

    def ledger(self, gateway):
        return os.path.join(self.work, gateway, "ledger.sqlite")

    def answer(self, dry_run=False, everyone=well, **updates):
        """Each gateway's update replies; a gateway not named answers as everyone says."""
        for number, gateway in enumerate(GATEWAYS, 1):
            replies = updates.get(gateway.replace("-", "_")) or [everyone(number, dry_run)]
            with open(os.path.join(self.work, gateway, "replies.json"), "w", encoding="utf-8") as stream:
                json.dump(answers(replies, self.ledger(gateway)), stream)

    def calls(self, gateway):
        log = os.path.join(self.work, gateway, "calls.jsonl")
        if not os.path.exists(log):
            return []
        with open(log, encoding="utf-8") as stream:
            return [json.loads(line)["argv"] for line in stream]

    def playbook(self, check=False):
        """Runs the sample playbook; returns its exit status, the update
        task's result per gateway, the report and everything Ansible printed."""
        results = os.path.join(self.work, "results.json")
        config = os.path.join(self.work, "ansible.cfg")
        open(config, "w", encoding="utf-8").close()
        env = dict(os.environ, ANSIBLE_CONFIG=config, ANSIBLE_COLLECTIONS_PATH=root,
                   ANSIBLE_COLLECTIONS_SCAN_SYS_PATH="false", ANSIBLE_HOME=os.path.join(self.work, "home"),
                   ANSIBLE_LOCAL_TEMP=os.path.join(self.work, "local-tmp"),
                   ANSIBLE_REMOTE_TMP=os.path.join(self.work, "remote-tmp"),
                   ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, "callback_plugins"),
                   ANSIBLE_CALLBACKS_ENABLED="task_results", ANSIBLE_LOAD_CALLBACK_PLUGINS="1",
                   TAMSEL_TASK_RESULTS=results, ANSIBLE_NOCOLOR="1", ANSIBLE_RETRY_FILES_ENABLED="0")
        command = ["ansible-playbook", "-i", self.inventory, "ondrel.tamsel.update_firmware",
                   "-e", json.dumps({"tamsel_report": self.report})] + (["--check"] if check else [])
        finished = subprocess.run(command, env=env, cwd=self.work, capture_output=True, text=True,
                                  timeout=RUN_SECONDS)
        output = finished.stdout + finished.stderr
        self.assertTrue(os.path.exists(results), output)
        with open(results, encoding="utf-8") as stream:
            update = json.load(stream).get(UPDATE_TASK, {})
        written = None
        if os.path.exists(self.report):
            with open(self.report, encoding="utf-8") as stream:
                written = json.load(stream)
        return finished.returncode, update, written, output

    def test_check_mode_visits_every_gateway_and_reports_the_failed_ones(self):
        unreadable = {"stdout": "", "rc": 0, "stderr": "cannot read the settings\n"}
        self.answer(dry_run=True, gw_1=[REFUSED], gw_3=[unreadable])
        status, update, written, output = self.playbook(check=True)

        self.assertEqual(status, 2, output)
        for gateway in GATEWAYS:
            first = [argv[:4] for argv in self.calls(gateway)[:1]]
            self.assertEqual(first, [["update", "--json", "--all", "--dry-run"]], gateway)
        self.assertIsNotNone(written, "no report was written:\n" + output)
        self.assertTrue(written["check_mode"])
        self.assertEqual(sorted(written["gateways"]), GATEWAYS)
        failed = dict((gateway, entry["failed"]) for gateway, entry in written["gateways"].items())
        self.assertEqual(failed, {"gw-1": True, "gw-2": False, "gw-3": True, "gw-4": False, "gw-5": False})
        self.assertIn("192.0.2.9 (Wifly-GSX-09): refused, ad-hoc", written["gateways"]["gw-1"]["msg"])
        self.assertIn("printed no JSON: cannot read the settings", written["gateways"]["gw-3"]["msg"])
        self.assertEqual(written["gateways"]["gw-2"]["devices"][0]["result"], "would-update")
        self.assertEqual(written["gateways"]["gw-4"]["history"][0]["operation"], "update")
        self.assertTrue(update["gw-1"]["failed"])
        # The recap fails the gateways whose dry run did not end well, and only those.
        for gateway, bad in failed.items():
            self.assertRegex(output, r"%s\s+: ok=\d+\s+changed=\d+\s+unreachable=0\s+failed=%d" % (gateway, bad))

    def test_a_real_run_stops_at_the_first_failed_gateway_after_reporting_it(self):
        failing = {"document": report([device(2, result="failed", reasonCode="update-failed",
                                              verification=None, versionAfter=None)]), "rc": 1}
        self.answer(gw_1=[BUSY, well(1)], gw_2=[failing])
        status, update, written, output = self.playbook()

        self.assertEqual(status, 2, output)
        self.assertEqual((update["gw-1"]["attempts"], update["gw-1"]["failed"]), (2, False))
        self.assertEqual([argv[0] for argv in self.calls("gw-1")], ["update", "update", "history", "devices"])
        self.assertNotIn("--dry-run", self.calls("gw-1")[0])
        self.assertEqual((update["gw-2"]["attempts"], update["gw-2"]["failed"]), (1, True))
        for gateway in GATEWAYS[2:]:
            self.assertEqual(self.calls(gateway), [], gateway)
        self.assertIsNotNone(written, "no report was written:\n" + output)
        for gateway in GATEWAYS[2:]:
            self.assertEqual(written["gateways"][gateway], {"visited": False})
        self.assertFalse(written["check_mode"])
        self.assertEqual(written["gateways"]["gw-1"]["devices"][0]["verification"], "confirmed")
        self.assertTrue(written["gateways"]["gw-2"]["failed"])
        self.assertIn("192.0.2.2 (Wifly-GSX-02): failed, update-failed", written["gateways"]["gw-2"]["msg"])
        self.assertNotIn("Pw-sample-0b7e", json.dumps(written))

    def test_a_run_with_nothing_to_update_changes_nothing(self):
        self.answer(everyone=current)
        status, update, written, output = self.playbook()

        self.assertEqual(status, 0, output)
        self.assertEqual(sorted(update), GATEWAYS)
        self.assertEqual([gateway for gateway in GATEWAYS if update[gateway]["changed"]], [])
        # Writing the report on the controller is no change either.
        for gateway in GATEWAYS:
            self.assertRegex(output, r"%s\s+: ok=\d+\s+changed=0\s+unreachable=0\s+failed=0" % gateway)
        self.assertIsNotNone(written, "no report was written:\n" + output)
        self.assertEqual(written["gateways"]["gw-5"]["devices"][0]["result"], "up-to-date")


def main():
    global root
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if not shutil.which("ansible-playbook"):
        print("skipped: needs Debian's ansible-core (scripts/install-deps test)")
        sys.exit(77)
    root = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
