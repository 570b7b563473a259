# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os

from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.firmup_stub import (
    StubbedModuleTest, error_document, ledger_document, reply)

OPERATION = {
    'id': 41, 'operation': 'update', 'started': '2026-12-17T22:00:09Z', 'ended': '2026-12-17T22:01:40Z',
    'durationMs': 91000, 'state': 'ended', 'programVersion': '2.0.0.0', 'user': 'gw', 'host': 'gw-north',
    'macAddress': '00:06:66:12:ab:cd', 'ipAddress': '192.0.2.17', 'name': 'Wifly-GSX-cd', 'versionBefore': '2.38.3',
    'path': 'boot-image', 'result': 'updated', 'reasonCode': None, 'changed': True, 'verification': 'confirmed',
    'versionAfter': '4.41', 'verifiedAt': '2026-12-17T22:02:51Z', 'verifiedBy': 'watch',
}
KNOWN = {
    'macAddress': '00:06:66:12:ab:cd', 'name': 'Wifly-GSX-cd', 'ipAddress': '192.0.2.17', 'version': '4.41',
    'accessMode': 'infrastructure', 'firstSeen': '2026-11-02T08:00:00Z', 'lastSeen': '2026-12-17T22:01:40Z',
    'pendingRestartSince': None,
}


def answers(ledger, history=None, devices=None, operations=(OPERATION,)):
    return {'history': [history or reply(ledger_document('history', 'operations', operations, ledger))],
            'devices': [devices or reply(ledger_document('devices', 'devices', [KNOWN], ledger))]}


class LedgerInfoTest(StubbedModuleTest):
    def test_history_then_devices_read_only_with_the_options_given(self):
        cases = [
            ({}, ['history', '--json', '--limit', '101', '--ledger-read-only']),
            ({'devices': ['00:06:66:12:ab:cd'], 'since': '2026-12-17T22:00:05Z', 'limit': 10,
              'ledger': '/srv/tamsel/ledger.sqlite', 'listen': 3, 'password': 'unused', 'language': 'ja'},
             ['history', '--json', '--since', '2026-12-17T22:00:05Z', '--limit', '11',
              '--ledger', '/srv/tamsel/ledger.sqlite', '--ledger-read-only', '--', '00:06:66:12:ab:cd']),
        ]
        for arguments, history in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_ledger_info', arguments, answers(self.ledger),
                                                check_mode=True)[:2]
                devices = ['devices', '--json'] + (['--ledger', arguments['ledger']] if 'ledger' in arguments else [])
                self.assertEqual([call['argv'] for call in calls], [history, devices + ['--ledger-read-only']])
                self.assertFalse(result['changed'])
                (operation,) = result['operations']
                self.assertEqual((operation['id'], operation['verification'], operation['version_after'],
                                  operation['duration_ms'], operation['program_version'], operation['verified_at'],
                                  operation['verified_by']),
                                 (41, 'confirmed', '4.41', 91000, '2.0.0.0', '2026-12-17T22:02:51Z', 'watch'))
                (known,) = result['devices']
                self.assertEqual((known['mac_address'], known['pending_restart_since'], known['last_seen']),
                                 ('00:06:66:12:ab:cd', None, '2026-12-17T22:01:40Z'))
                self.assertEqual((result['ledger'], result['truncated']), (self.ledger, False))

    def test_the_default_limit_and_a_cut_list(self):
        since = '2026-12-17T22:00:05Z'
        cases = [
            # arguments, operations on record, the --limit asked for, operations returned, truncated
            ({}, 101, '101', 100, True),
            ({}, 5, '101', 5, False),
            ({'since': since}, 250, None, 250, False),
            ({'since': since, 'limit': 3}, 4, '4', 3, True),
            ({'since': since, 'limit': 3}, 3, '4', 3, False),
            ({'limit': 0}, 150, '0', 150, False),
        ]
        for arguments, on_record, asked, returned, truncated in cases:
            with self.subTest(arguments=arguments, on_record=on_record):
                operations = [dict(OPERATION, id=number) for number in range(on_record, 0, -1)]
                # The stub returns what it is given, whatever --limit says; it holds the limit's count at most.
                if asked not in (None, '0'):
                    operations = operations[:int(asked)]
                result, calls = self.run_module('tamsel_ledger_info', arguments,
                                                answers(self.ledger, operations=operations))[:2]
                argv = calls[0]['argv']
                self.assertEqual(argv[argv.index('--limit') + 1] if '--limit' in argv else None, asked)
                self.assertEqual((len(result['operations']), result['truncated']), (returned, truncated))
                self.assertEqual([operation['id'] for operation in result['operations']],
                                 [operation['id'] for operation in operations[:returned]])
                warned = [warning for warning in result.get('warnings', []) if 'the ledger holds more' in warning]
                self.assertEqual(len(warned), 1 if truncated else 0, result.get('warnings'))

    def test_a_ledger_that_does_not_exist_is_empty_with_a_warning(self):
        elsewhere = os.path.join(self.work, 'state')
        default = os.path.join(elsewhere, 'tamsel-firmup', 'ledger.sqlite')
        named = os.path.join(self.work, 'never-written.sqlite')
        cannot_open = reply(error_document('ledger', 'cannot open the ledger read-only: no such file'), rc=2)
        cases = [
            # arguments, what history answers, the ledger the warning names
            ({'ledger': named}, reply(ledger_document('history', 'operations', [], named)), named),
            ({'ledger': named}, cannot_open, named),
            ({}, cannot_open, default),
        ]
        for arguments, history, missing in cases:
            with self.subTest(arguments=arguments, history=history):
                result, calls = self.run_module('tamsel_ledger_info', arguments, answers(self.ledger, history=history),
                                                environment={'XDG_STATE_HOME': elsewhere})[:2]
                self.assertFalse(result.get('failed', False), result)
                self.assertEqual((result['operations'], result['devices'], result['ledger'], result['truncated']),
                                 ([], [], missing, False))
                self.assertEqual(result['warnings'], ['the ledger %s does not exist: no run on this host recorded'
                                                      ' anything in it yet, or ledger names another file' % missing])
                self.assertEqual([call['argv'][0] for call in calls], ['history'])
                self.assertFalse(os.path.exists(missing))

    def test_a_run_without_a_report_fails_and_says_which(self):
        cases = [
            # replies, commands run, words of the message
            (answers(self.ledger, history=reply(error_document('usage', "unknown command 'history'"), rc=0)),
             ['history'], "could not start (usage): unknown command 'history'"),
            (answers(self.ledger, history=reply(stdout='', rc=2, stderr='cannot open the ledger\n')), ['history'],
             'exit status 2 and printed no JSON: cannot open the ledger'),
            # The ledger exists: the program's refusal is a failure, told as one of a read.
            (answers(self.ledger, history=reply(error_document(
                'ledger', 'cannot use the ledger %s: it is damaged or not an SQLite database (file is not a database);'
                ' it is left as it is' % self.ledger), rc=2)),
             ['history'], 'could not start (ledger): cannot use the ledger %s: it is damaged or not an SQLite database'
             ' (file is not a database); it is left as it is The ledger was only read and is left as it is'
             % self.ledger),
            (answers(self.ledger, devices=reply(error_document(
                'ledger', 'cannot use the ledger %s: it holds no ledger (an empty file or database); it is left as it'
                ' is' % self.ledger), rc=2)),
             ['history', 'devices'], 'it holds no ledger (an empty file or database); it is left as it is The ledger'
             ' was only read'),
            (answers(self.ledger, devices=reply(ledger_document('history', 'operations', [], self.ledger))),
             ['history', 'devices'], 'printed a report of command history for command devices'),
            (answers(self.ledger, devices=reply(dict(ledger_document('devices', 'devices', [], self.ledger),
                                                     schemaVersion=1))),
             ['history', 'devices'], 'printed JSON of schemaVersion 1'),
        ]
        for replies, commands, message in cases:
            with self.subTest(message=message):
                result, calls = self.run_module('tamsel_ledger_info', {'ledger': self.ledger}, replies)[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertNotIn('Nothing was sent', result['msg'])
                self.assertEqual([call['argv'][0] for call in calls], commands)
                self.assertEqual(result['cmd'][1], commands[-1])

    def test_options_that_do_not_fit_fail_before_the_program_runs(self):
        cases = [
            ({'limit': -1}, 'limit must be from 0 to 1000000, got -1'),
            ({'since': 'yesterday'}, "since must be an ISO 8601 date or date and time"),
            ({'since': '2026-13-01'}, "got '2026-13-01'"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_ledger_info', arguments, answers(self.ledger))[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual(calls, [])
