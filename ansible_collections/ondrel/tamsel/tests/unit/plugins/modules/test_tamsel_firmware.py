# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import describe
from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.firmup_stub import (
    VERIFICATIONS, StubbedModuleTest, device, error_document, reply, report)

SUCCEEDED = [{'id': 249, 'text': 'Updating firmware has been succeeded.\nWhen you use TAMSEL ...'}]
UPDATED = device(1, result='updated', changed=True, path='boot-image', verification='confirmed', versionAfter='4.41',
                 messages=SUCCEEDED)
FAILED = device(2, result='failed', reasonCode='update-failed', changed=True, path='download',
                verification=None, messages=[{'id': 247, 'text': 'Failed to firm up.\nTry again.'}])
PASSWORD = 'Pw-unit-3f9c-never-shown'


def of_schema_version_2(entry):
    """A device as a program of schemaVersion 2 reports it: without heldSince."""
    return dict((key, value) for key, value in entry.items() if key != 'heldSince')


class ReportTest(StubbedModuleTest):
    def test_a_run_without_a_report_fails_whatever_its_exit_status(self):
        cases = [
            # what the program printed, its exit status, what the message says
            ('', 0, 'exit status 0 and printed no JSON: progress / last words'),
            ('', 1, 'exit status 1 and printed no JSON'),
            ('{"schemaVersion": 2, "command": "upd', 0, 'printed output that is not a JSON document'),
            ('[{"schemaVersion": 2}]', 0, 'printed output that is not a JSON document'),
            (json.dumps(error_document('usage', 'update needs either targets or --all')), 0,
             'could not start (usage): update needs either targets or --all'),
            (json.dumps(report(schema=1)), 0,
             'tamsel-firmup-cli 2.0.0.0 printed JSON of schemaVersion 1; this collection reads schemaVersion 2 and 3:'
             ' install the tamsel-firmup release that matches the collection'),
            (json.dumps(report(schema=4)), 0, 'printed JSON of schemaVersion 4'),
            (json.dumps(report(command='scan')), 0, 'printed a report of command scan for command update'),
            (json.dumps(error_document('ledger', 'cannot open /srv/ledger.sqlite: permission denied')), 6,
             'could not start (ledger): cannot open /srv/ledger.sqlite: permission denied Nothing was sent to any'
             ' device'),
            # A program of the release before does not know every option of this one.
            (json.dumps(error_document('usage', "unknown option '--ledger-read-only'", schema=2)), 2,
             "could not start (usage): unknown option '--ledger-read-only' This program prints schemaVersion 2 and"
             " may not know an option of this collection"),
        ]
        for printed, status, message in cases:
            with self.subTest(printed=printed[:40], status=status):
                result, calls = self.run_module('tamsel_firmware', {'all': True}, {'update': [
                    reply(stdout=printed, rc=status, stderr='progress\nlast words\n')]})[:2]
                self.assertTrue(result['failed'], result)
                self.assertIn(message, result['msg'])
                self.assertEqual((result['devices'], result['counts'], result['rc']), ([], None, status))
                self.assertEqual(len(calls), 1)

    def test_failed_changed_and_messages_follow_the_devices(self):
        halted = {'canary': 1, 'maxFailures': None, 'halted': True, 'haltReason': 'canary-failed'}
        locked = dict(halted, canary=None, haltReason='ledger-locked')
        cases = [
            # name, check mode, devices, exit status, extra report keys, failed, changed, words of the message
            ('updated and confirmed', False, [UPDATED], 0, {}, False, True, None),
            ('a second run', False, [device(1, result='up-to-date', versionBefore='4.41', updatable=False)], 0, {},
             False, False, None),
            ('restart pending is no change', False,
             [device(1, result='restart-pending', pendingSince='2026-12-17T21:58:00Z')], 0, {}, False, False, None),
            ('held is no change', False,
             [device(1, result='held', reasonCode='not-taken-before', heldSince='2026-12-16T09:30:00Z')], 0, {}, False,
             False, None),
            ('a program of schemaVersion 2', False, [of_schema_version_2(UPDATED)], 0, {'schemaVersion': 2}, False,
             True, None),
            ('silent after the update, though the exit status is 0', False,
             [UPDATED, device(3, result='updated', changed=True, verification='silent', messages=SUCCEEDED)], 0, {},
             True, True, '1 of 2 device(s) did not end well: 192.0.2.3 (Wifly-GSX-03): updated, verification silent:'
                         ' not heard after its update within verify_wait'),
            ('back on the old version', False,
             [device(4, result='updated', changed=True, verification='not-taken', messages=SUCCEEDED)], 1, {}, True,
             True, '192.0.2.4 (Wifly-GSX-04): updated, verification not-taken: restarted and came back on its old'
                   ' firmware'),
            ('a failed device', False, [UPDATED, FAILED], 1, {}, True, True,
             '192.0.2.2 (Wifly-GSX-02): failed, update-failed "Failed to firm up."'),
            ('the canary failed', False,
             [FAILED, device(5, result='not-done', reasonCode='rollout-halted', changed=False)], 1,
             {'rollout': halted}, True, True,
             'the rollout halted (canary-failed: a canary failed or was not confirmed on its new firmware): no further'
             ' device was started; 2 of 2 device(s) did not end well'),
            ('another program kept the ledger locked', False,
             [UPDATED, device(5, result='not-done', reasonCode='rollout-halted', changed=False)], 1,
             {'rollout': locked}, True, True,
             'the rollout halted (ledger-locked: another program kept the ledger locked)'),
            ('a record that could not be written', False,
             [device(7, result='not-done', reasonCode='not-recorded', changed=False)], 1, {}, True, False,
             '1 of 1 device(s) did not end well: 192.0.2.7 (Wifly-GSX-07): not-done, not-recorded'),
            ('check mode, one would be updated', True,
             [device(1, result='would-update', path='boot-image', verification='not-checked'),
              device(6, result='up-to-date', versionBefore='4.41')], 0, {'dryRun': True}, False, True, None),
            ('check mode, nothing to do', True, [device(6, result='up-to-date', versionBefore='4.41')], 0,
             {'dryRun': True}, False, False, None),
            ('fewer heard than expected', False, [], 1, {'heard': 0}, True, False,
             'heard 0 device(s), fewer than expect_min 1'),
        ]
        for name, check_mode, devices, status, extra, failed, changed, message in cases:
            with self.subTest(name):
                result = self.run_module('tamsel_firmware', {'all': True, 'expect_min': 1}, {'update': [
                    reply(report(devices=devices, **extra), rc=status)]}, check_mode=check_mode).result
                self.assertEqual((result.get('failed', False), result['changed']), (failed, changed), result)
                if message:
                    self.assertIn(message, result['msg'])
                # The dialog's last text of a device that failed its verification says the update succeeded.
                self.assertNotIn('succeeded', result.get('msg', ''))
                self.assertEqual([entry['ip_address'] for entry in result['devices']],
                                 [entry['ipAddress'] for entry in devices])
                self.assertEqual([entry['held_since'] for entry in result['devices']],
                                 [entry.get('heldSince') for entry in devices])

    def test_a_failure_without_a_device_to_blame_says_what_the_program_said(self):
        watch = 'tamsel-firmup-cli: the updated modules could not be watched: UDP port 55555: Address already in use'
        cases = [
            # arguments, the report's devices, the program's standard error, what the message says
            ({'all': True}, [], 'listening\ntamsel-firmup-cli: no device was heard within 1 s\n',
             "heard 0 device(s), fewer than expect_min 1 (announcements do not cross routers: run it on a host in the"
             " devices' subnet, and let UDP port 55555 in); tamsel-firmup-cli said: no device was heard within 1 s"),
            ({'devices': ['192.0.2.1']}, [UPDATED], '192.0.2.1: updated\n%s\n' % watch,
             'tamsel-firmup-cli ended with exit status 1; tamsel-firmup-cli said: the updated modules could not be'
             ' watched: UDP port 55555: Address already in use'),
        ]
        for arguments, devices, stderr, message in cases:
            with self.subTest(arguments=arguments):
                result = self.run_module('tamsel_firmware', arguments, {'update': [
                    reply(report(devices=devices, heard=len(devices)), rc=1, stderr=stderr)]}).result
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])

    def test_a_long_list_of_failed_devices_is_cut_short(self):
        failed = [device(host, result='failed', reasonCode='no-answer') for host in range(10, 25)]
        result = self.run_module('tamsel_firmware', {'all': True}, {'update': [
            reply(report(devices=failed), rc=1)]}).result
        self.assertIn('15 of 15 device(s) did not end well', result['msg'])
        self.assertIn('192.0.2.19 (Wifly-GSX-13): failed, no-answer; and 5 more (see devices)', result['msg'])
        self.assertNotIn('192.0.2.20', result['msg'])
        self.assertEqual(len(result['devices']), 15)

    def test_returns_verification_rollout_and_the_record(self):
        problem = {'code': 'write-failed', 'message': 'disk full'}
        rollout = {'canary': 2, 'maxFailures': 3, 'halted': False, 'haltReason': None}
        pending = device(7, result='restart-pending', pendingSince='2026-12-17T21:58:00Z')
        held = device(8, result='held', reasonCode='not-taken-before', heldSince='2026-12-16T09:30:00Z')
        unnamed = device(9, result='held', reasonCode='not-taken-before', heldSince='2026-12-15T07:00:00Z', name=None)
        result = self.run_module('tamsel_firmware', {'all': True}, {'update': [
            reply(report(devices=[UPDATED, pending, held, unnamed], ledger=problem, rollout=rollout))]}).result
        self.assertFalse(result.get('failed', False), result)
        updated, waiting, kept, _unnamed = result['devices']
        self.assertEqual((updated['verification'], updated['version_after'], updated['changed']),
                         ('confirmed', '4.41', True))
        self.assertEqual((waiting['result'], waiting['pending_since']), ('restart-pending', '2026-12-17T21:58:00Z'))
        self.assertEqual((kept['result'], kept['held_since'], kept['changed']), ('held', '2026-12-16T09:30:00Z', False))
        self.assertEqual(result['rollout'], {'canary': 2, 'max_failures': 3, 'halted': False, 'halt_reason': None})
        self.assertEqual(result['ledger_problem'], problem)
        self.assertEqual((result['counts']['restart_pending'], result['counts']['held'], result['counts']['changed'],
                          result['verifications']['confirmed']), (1, 2, 1, 1))
        self.assertEqual(sorted(result['warnings']), [
            'held, not updated again, as their last update was not taken: they came back on their old firmware'
            ' (force=true tries once more), 2 device(s): 192.0.2.8 (Wifly-GSX-08), update of 2026-12-16T09:30:00Z;'
            ' 192.0.2.9, update of 2026-12-15T07:00:00Z',
            'not updated, as an earlier update waits for their restart (force=true updates them all the same),'
            ' 1 device(s): 192.0.2.7 (Wifly-GSX-07), update of 2026-12-17T21:58:00Z',
            'the ledger could not record all of this run (write-failed): disk full',
        ])

    def test_each_verification_is_said_in_words(self):
        for word in VERIFICATIONS:
            with self.subTest(word):
                said = describe(device(3, verification=word, messages=SUCCEEDED))
                if word == 'not-checked':
                    # Nothing was watched: the dialog's text is all there is.
                    self.assertEqual(said, '192.0.2.3 (Wifly-GSX-03): updated "Updating firmware has been succeeded."')
                else:
                    prefix = '192.0.2.3 (Wifly-GSX-03): updated, verification %s: ' % word
                    self.assertTrue(said.startswith(prefix) and len(said) > len(prefix), said)
                    self.assertNotIn('succeeded', said)

    def test_a_module_waiting_for_its_restart_is_named_by_its_verification(self):
        waiting = device(3, result='updated', changed=True, path='boot-image', verification='restart-pending',
                         messages=SUCCEEDED)
        result = self.run_module('tamsel_firmware', {'all': True}, {'update': [
            reply(report(devices=[UPDATED, waiting]))]}).result
        self.assertFalse(result.get('failed', False), result)
        self.assertEqual(result['warnings'], [
            '1 device(s) took the update and have not restarted yet: 192.0.2.3 (Wifly-GSX-03): updated, verification'
            ' restart-pending: still heard on its old firmware, without a restart: the new one runs after its next'
            ' restart'])

    def test_a_device_missing_keys_is_returned_with_every_key(self):
        sparse = {'ipAddress': '192.0.2.8', 'result': 'up-to-date', 'futureKey': 1}
        result = self.run_module('tamsel_firmware', {'all': True}, {'update': [
            reply(report(devices=[sparse]))]}).result
        (returned,) = result['devices']
        self.assertEqual((returned['verification'], returned['version_after'], returned['future_key']),
                         (None, None, 1))
        self.assertIn('identity_changed', returned)


class CommandLineTest(StubbedModuleTest):
    def test_options_reach_the_program_as_its_own(self):
        cases = [
            ({'all': True}, False, ['update', '--json', '--all']),
            ({'all': True}, True, ['update', '--json', '--all', '--dry-run', '--ledger-read-only']),
            ({'devices': ['00:06:66:12:AB:CD', '-192.0.2.7'], 'listen': 2.5, 'jobs': 4, 'timeout': 600,
              'expect_min': 0, 'verify_wait': 5, 'canary': 1, 'max_failures': 2, 'force': True,
              'ledger': '/srv/tamsel/ledger.sqlite'}, False,
             ['update', '--json', '--listen', '2.5', '--jobs', '4', '--timeout', '600.0', '--expect-min', '0',
              '--verify-wait', '5', '--canary', '1', '--max-failures', '2', '--force',
              '--ledger', '/srv/tamsel/ledger.sqlite', '--', '00:06:66:12:AB:CD', '-192.0.2.7']),
            # A dry run's canary passes at would-update: it needs no verification.
            ({'all': True, 'verify_wait': 0, 'canary': 2, 'ledger': '/srv/tamsel/ledger.sqlite'}, True,
             ['update', '--json', '--verify-wait', '0', '--canary', '2', '--all', '--dry-run',
              '--ledger', '/srv/tamsel/ledger.sqlite', '--ledger-read-only']),
            ({'all': True, 'force': False, 'verify_wait': 30}, False, ['update', '--json', '--verify-wait', '30',
                                                                       '--all']),
        ]
        for arguments, check_mode, argv in cases:
            with self.subTest(arguments=arguments, check_mode=check_mode):
                calls = self.run_module('tamsel_firmware', arguments, {'update': [reply(report())]},
                                        check_mode=check_mode).calls
                self.assertEqual([call['argv'] for call in calls], [argv])

    def test_the_password_goes_in_a_private_file_that_is_gone_afterwards(self):
        for check_mode in (False, True):
            with self.subTest(check_mode=check_mode):
                result, calls, module_tmp = self.run_module(
                    'tamsel_firmware', {'all': True, 'password': PASSWORD}, {'update': [reply(report())]},
                    check_mode=check_mode)
                (call,) = calls
                handed = call['password_file']
                self.assertEqual((handed['mode'], handed['content']), ('600', PASSWORD))
                self.assertEqual(os.path.dirname(handed['path']), module_tmp)
                self.assertFalse(os.path.exists(handed['path']))
                self.assertNotIn(PASSWORD, json.dumps(call['argv']))
                self.assertNotIn(PASSWORD, json.dumps(result))

    def test_the_language_is_pinned_unless_asked_for(self):
        cases = [
            # the module's environment, its arguments, the program's LANGUAGE
            ({'LANGUAGE': 'ja', 'LANG': 'C.UTF-8'}, {}, None),
            ({'LANGUAGE': 'ja:en', 'LC_ALL': 'C.UTF-8', 'LC_MESSAGES': 'ja_JP.UTF-8'}, {'language': 'en'}, None),
            ({'LANGUAGE': 'de'}, {'language': 'ja'}, 'ja'),
        ]
        for environment, arguments, language in cases:
            with self.subTest(environment=environment, arguments=arguments):
                arguments = dict(arguments, all=True)
                calls = self.run_module('tamsel_firmware', arguments, {'update': [reply(report())]},
                                        environment=environment).calls
                (call,) = calls
                self.assertEqual((call['env']['LANGUAGE'], call['env']['LC_ALL']), (language, 'C.UTF-8'))

    def test_wrong_options_fail_before_the_program_runs(self):
        cases = [
            ({'all': True, 'jobs': 0}, 'jobs must be from 1 to 64, got 0'),
            ({'all': True, 'jobs': 65}, 'jobs must be from 1 to 64, got 65'),
            ({'all': True, 'listen': 0}, 'listen must be from 0.001 to 3600 seconds, got 0.0'),
            ({'all': True, 'listen': 3601, 'timeout': 0}, 'listen must be from 0.001 to 3600 seconds, got 3601.0; '
                                                          'timeout must be from 0.001 to 604800 seconds, got 0.0'),
            ({'all': True, 'expect_min': -1}, 'expect_min must be from 0 to 65536, got -1'),
            ({'all': True, 'verify_wait': -5}, 'verify_wait must be from 0 to 3600 seconds, got -5'),
            ({'all': True, 'canary': 0}, 'canary must be from 1 to 65536, got 0'),
            ({'all': True, 'max_failures': 0}, 'max_failures must be from 1 to 65536, got 0'),
            ({'all': True, 'language': 'de'}, 'value of language must be one of: en, ja, got: de'),
            ({'all': True, 'devices': ['192.0.2.1']}, 'give either devices or all=true, not both'),
            ({}, 'give the devices to update (IP or MAC addresses), or all=true'),
            ({'all': True, 'password': 'two\nlines'}, 'the password must be one line'),
            ({'all': True, 'password': ''}, 'password is empty: leave it out for devices without a password'),
            ({'all': True, 'password': 'tab\there'}, 'the password must not hold control characters'),
            ({'all': True, 'password': 'p' * 4097}, 'the password must be at most 4096 bytes of UTF-8'),
            ({'all': True, 'canary': 2, 'verify_wait': 0},
             'canary needs verify_wait above 0: a canary passes only once its verification confirms the new firmware'),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_firmware', arguments, {'update': [reply(report())]})[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual(calls, [])
