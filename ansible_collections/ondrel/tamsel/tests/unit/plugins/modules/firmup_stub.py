# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT
"""Runs a module of the collection as Ansible runs it on a managed host - a
Python process that reads its arguments from a file and prints its result as
JSON - with tamsel-firmup-cli replaced by the stub of the integration tests,
which refuses a command line the program would refuse, else prints the
document it is given with the exit status it is given, and records how it was
called. Also builds the program's documents, of schemaVersion 3 unless told."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTION = os.path.normpath(os.path.join(HERE, '..', '..', '..', '..'))
# The folder that holds ansible_collections/.
ROOT = os.path.normpath(os.path.join(COLLECTION, '..', '..', '..'))
STUB = os.path.join(COLLECTION, 'tests', 'integration', 'targets', 'setup_tamsel_stub', 'files', 'tamsel_firmup_stub.py')
PROGRAM = {'name': 'tamsel-firmup-cli', 'version': '2.0.0.0'}

RESULTS = ('ok', 'updated', 'would-update', 'up-to-date', 'not-applicable', 'restart-pending', 'held', 'refused',
           'failed', 'not-done', 'not-found')
VERIFICATIONS = ('confirmed', 'restart-pending', 'not-taken', 'silent', 'not-checked')

# What a module run gave: its result, the stub's calls, its private temporary folder.
ModuleRun = collections.namedtuple('ModuleRun', 'result calls module_tmp')


def device(host, **fields):
    """A device of a report, on 192.0.2.<host>, every key of the contract set."""
    entry = {
        'target': None, 'ipAddress': '192.0.2.%d' % host, 'macAddress': '00:06:66:12:00:%02x' % host,
        'name': 'Wifly-GSX-%02x' % host, 'accessMode': 'infrastructure', 'versionBefore': '2.38.3', 'heard': True,
        'updatable': True, 'result': 'updated', 'reasonCode': None, 'messages': [], 'changed': False, 'path': None,
        'durationMs': 1200, 'verification': None, 'versionAfter': None, 'identityChanged': None, 'pendingSince': None,
        'heldSince': None,
    }
    entry.update(fields)
    return entry


def report(command='update', devices=(), schema=3, **fields):
    """A report whose counts and verifications are those of its devices."""
    devices = list(devices)
    counts = dict((result, sum(1 for entry in devices if entry.get('result') == result)) for result in RESULTS)
    counts['changed'] = sum(1 for entry in devices if entry.get('changed'))
    verifications = dict((word, sum(1 for entry in devices if entry.get('verification') == word))
                         for word in VERIFICATIONS)
    document = {
        'schemaVersion': schema, 'program': PROGRAM, 'command': command, 'dryRun': False, 'heard': len(devices),
        'interrupted': False, 'deadlineReached': False, 'counts': counts, 'verifications': verifications,
        'rollout': {'canary': None, 'maxFailures': None, 'halted': False, 'haltReason': None}, 'ledger': None,
        'devices': devices,
    }
    document.update(fields)
    return document


def error_document(code, message, schema=3):
    return {'schemaVersion': schema, 'program': PROGRAM, 'error': {'code': code, 'message': message}}


def ledger_document(command, key, entries, ledger):
    return {'schemaVersion': 3, 'program': PROGRAM, 'command': command, 'ledger': ledger, key: list(entries)}


def reply(document=None, rc=0, stdout=None, stderr=''):
    if stdout is not None:
        return {'stdout': stdout, 'rc': rc, 'stderr': stderr}
    return {'document': document, 'rc': rc, 'stderr': stderr}


class StubbedModuleTest(unittest.TestCase):
    """Each test gets its own stub and temporary folders."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='tamsel-unit-')
        self.addCleanup(shutil.rmtree, self.work)
        # A ledger that exists, for the reports that name it.
        self.ledger = os.path.join(self.work, 'ledger.sqlite')
        open(self.ledger, 'wb').close()
        self.stub = os.path.join(self.work, 'stub', 'tamsel-firmup-cli')
        os.makedirs(os.path.dirname(self.stub))
        shutil.copy(STUB, os.path.dirname(self.stub))
        with open(self.stub, 'w', encoding='utf-8') as program:
            program.write('#!/bin/sh\nexec %s "$(dirname "$0")/%s" "$@"\n' % (sys.executable, os.path.basename(STUB)))
        os.chmod(self.stub, 0o755)

    def run_module(self, name, arguments, replies, check_mode=False, environment=None):
        """Runs the module with the stub answering replies ({command: [reply...]});
        returns a ModuleRun. Fails the test when the module gave the program a
        command line that the program refuses."""
        folder = os.path.dirname(self.stub)
        if os.path.exists(os.path.join(folder, 'calls.jsonl')):
            os.remove(os.path.join(folder, 'calls.jsonl'))
        with open(os.path.join(folder, 'replies.json'), 'w', encoding='utf-8') as stream:
            json.dump(replies, stream)
        module_tmp = tempfile.mkdtemp(dir=self.work)
        parameters = dict(executable=self.stub)
        parameters.update(arguments)
        parameters.update(_ansible_check_mode=check_mode, _ansible_tmpdir=module_tmp,
                          _ansible_remote_tmp=module_tmp, _ansible_keep_remote_files=False)
        arguments_file = os.path.join(self.work, 'arguments.json')
        with open(arguments_file, 'w', encoding='utf-8') as stream:
            json.dump({'ANSIBLE_MODULE_ARGS': parameters}, stream)

        env = dict((key, value) for key, value in os.environ.items()
                   if key not in ('LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG', 'TAMSEL_DEVICE_PASSWORD'))
        env.update(environment or {})
        env['PYTHONPATH'] = ROOT
        finished = subprocess.run(
            [sys.executable, '-m', 'ansible_collections.ondrel.tamsel.plugins.modules.' + name, arguments_file],
            env=env, cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
            timeout=60, check=False)
        try:
            result = json.loads(finished.stdout)
        except ValueError:
            self.fail('%s printed no result (exit status %d): %s %s'
                      % (name, finished.returncode, finished.stdout, finished.stderr))
        self.assertEqual(finished.returncode, 1 if result.get('failed') else 0, result)
        calls = self.calls()
        self.assertEqual([(call['argv'], call['usage']) for call in calls if call['usage']], [])
        return ModuleRun(result, calls, module_tmp)

    def calls(self):
        log = os.path.join(os.path.dirname(self.stub), 'calls.jsonl')
        if not os.path.exists(log):
            return []
        with open(log, encoding='utf-8') as stream:
            return [json.loads(line) for line in stream if line.strip()]
