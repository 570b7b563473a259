# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.firmup_stub import (
    StubbedModuleTest, error_document, ledger_document, reply)

OPERATION = {
    'id': 41, 'operation': 'update', 'started': '2026-12-17T22:00:09Z', 'ended': '2026-12-17T22:01:40Z',
    'durationMs': 91000, 'state': 'ended', 'programVersion': '2.0.0.0', 'user': 'gw', 'host': 'gw-north',
    'macAddress': '00:06:66:12:ab:cd', 'ipAddress': '192.0.2.17', 'name': 'Wifly-GSX-cd', 'versionBefore': '2.38.3',
    'path': 'boot-image', 'result': 'updated', 'reasonCode': None, 'changed': True, 'verification': 'confirmed',
    'versionAfter': '4.41',
}
KNOWN = {
    'macAddress': '00:06:66:12:ab:cd', 'name': 'Wifly-GSX-cd', 'ipAddress': '192.0.2.17', 'version': '4.41',
    'accessMode': 'infrastructure', 'firstSeen': '2026-11-02T08:00:00Z', 'lastSeen': '2026-12-17T22:01:40Z',
    'pendingRestartSince': None,
}


def answers(history=None, devices=None):
    return {'history': [history or reply(ledger_document('history', 'operations', [OPERATION]))],
            'devices': [devices or reply(ledger_document('devices', 'devices', [KNOWN]))]}


class LedgerInfoTest(StubbedModuleTest):
    def test_history_then_devices_with_the_options_given(self):
        cases = [
            ({}, ['history', '--json']),
            ({'devices': ['00:06:66:12:ab:cd'], 'since': '2026-12-17T22:00:05Z', 'limit': 10,
              'ledger': '/srv/tamsel/ledger.sqlite', 'listen': 3, 'password': 'unused'},
             ['history', '--json', '--since', '2026-12-17T22:00:05Z', '--limit', '10',
              '--ledger', '/srv/tamsel/ledger.sqlite', '--', '00:06:66:12:ab:cd']),
        ]
        for arguments, history in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_ledger_info', arguments, answers(), check_mode=True)[:2]
                devices = ['devices', '--json'] + (['--ledger', arguments['ledger']] if 'ledger' in arguments else [])
                self.assertEqual([call['argv'] for call in calls], [history, devices])
                self.assertFalse(result['changed'])
                (operation,) = result['operations']
                self.assertEqual((operation['id'], operation['verification'], operation['version_after'],
                                  operation['duration_ms'], operation['program_version']),
                                 (41, 'confirmed', '4.41', 91000, '2.0.0.0'))
                (known,) = result['devices']
                self.assertEqual((known['mac_address'], known['pending_restart_since'], known['last_seen']),
                                 ('00:06:66:12:ab:cd', None, '2026-12-17T22:01:40Z'))
                self.assertEqual(result['ledger'], '/home/gw/.local/state/tamsel-firmup/ledger.sqlite')

    def test_a_run_without_a_report_fails_and_says_which(self):
        cases = [
            # replies, commands run, words of the message
            (answers(history=reply(error_document('usage', "unknown command 'history'"), rc=0)), ['history'],
             "could not start (usage): unknown command 'history'"),
            (answers(history=reply(stdout='', rc=2, stderr='cannot open the ledger\n')), ['history'],
             'exit status 2 and printed no JSON: cannot open the ledger'),
            (answers(devices=reply(ledger_document('history', 'operations', []))), ['history', 'devices'],
             'printed a report of command history for command devices'),
            (answers(devices=reply(dict(ledger_document('devices', 'devices', []), schemaVersion=1))),
             ['history', 'devices'], 'printed JSON of schemaVersion 1'),
        ]
        for replies, commands, message in cases:
            with self.subTest(message=message):
                result, calls = self.run_module('tamsel_ledger_info', {}, replies)[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual([call['argv'][0] for call in calls], commands)
                self.assertEqual(result['cmd'][1], commands[-1])

    def test_options_that_do_not_fit_fail_before_the_program_runs(self):
        cases = [
            ({'limit': 0}, 'limit must be from 1 to 1000000, got 0'),
            ({'since': 'yesterday'}, "since must be an ISO 8601 date or date and time"),
            ({'since': '2026-13-01'}, "got '2026-13-01'"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_ledger_info', arguments, answers())[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual(calls, [])
