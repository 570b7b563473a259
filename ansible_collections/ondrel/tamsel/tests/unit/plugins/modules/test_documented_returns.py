# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import importlib

import yaml

from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.firmup_stub import (
    StubbedModuleTest, device, error_document, ledger_document, reply, report)
from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.test_tamsel_ledger_info import KNOWN, OPERATION

# Keys that Ansible itself adds to every result.
ANSIBLE_KEYS = {'changed', 'failed', 'msg', 'warnings', 'deprecations', 'invocation'}


class DocumentedReturnsTest(StubbedModuleTest):
    def modules(self):
        """Per module: its arguments, the stub's replies for a run that ends
        well and for one that leaves no report, and the returned lists whose
        entries the documentation lists key by key."""
        return {
            'tamsel_firmware': ({'all': True},
                                {'update': [reply(report(devices=[device(1, result='updated', changed=True,
                                                                         verification='confirmed',
                                                                         versionAfter='4.41')]))]},
                                {'update': [reply(error_document('settings', 'FirmwareServerHost is empty'), rc=2)]},
                                ('devices',)),
            'tamsel_device_info': ({},
                                   {'scan': [reply(report('scan', devices=[device(1, result='ok')]))]},
                                   {'scan': [reply(stdout='', rc=4, stderr='cannot listen\n')]},
                                   ('devices',)),
            'tamsel_led': ({'devices': ['192.0.2.1']},
                           {'led': [reply(report('led', devices=[device(1, result='ok', target='192.0.2.1')]))]},
                           {'led': [reply(error_document('port-in-use', 'UDP port 55555 is in use'), rc=3)]},
                           ('devices',)),
            'tamsel_ledger_info': ({'ledger': self.ledger},
                                   {'history': [reply(ledger_document('history', 'operations', [OPERATION],
                                                                      self.ledger))],
                                    'devices': [reply(ledger_document('devices', 'devices', [KNOWN], self.ledger))]},
                                   {'history': [reply(error_document('usage', 'no such option'), rc=2)]},
                                   ('operations', 'devices')),
        }

    def test_every_documented_key_is_returned_and_every_returned_key_documented(self):
        for name, (arguments, good, bad, lists) in self.modules().items():
            documented = yaml.safe_load(importlib.import_module(
                'ansible_collections.ondrel.tamsel.plugins.modules.' + name).RETURN)
            for outcome, replies in (('ends well', good), ('leaves no report', bad)):
                with self.subTest(module=name, run=outcome):
                    result = self.run_module(name, arguments, replies).result
                    self.assertEqual(result.get('failed', False), outcome == 'leaves no report', result)
                    self.assertEqual(set(result) - ANSIBLE_KEYS, set(documented))
                    self.assertEqual([key for key in documented if documented[key]['returned'] != 'always'], [])
                    for key in lists:
                        entries = result[key]
                        self.assertEqual(len(entries), 1 if outcome == 'ends well' else 0)
                        for entry in entries:
                            self.assertEqual(set(entry), set(documented[key]['contains']))
