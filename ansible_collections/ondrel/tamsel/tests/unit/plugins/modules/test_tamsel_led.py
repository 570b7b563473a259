# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.firmup_stub import (
    StubbedModuleTest, device, error_document, reply, report)

PASSWORD = 'Pw-led-71c2-never-shown'
MAC = '00:06:66:12:00:03'


def blinked(host, **fields):
    fields.setdefault('result', 'ok')
    fields.setdefault('target', '192.0.2.%d' % host)
    return device(host, **fields)


NOT_FOUND = blinked(3, result='not-found', reasonCode='not-found', target=MAC, ipAddress=None, macAddress=None,
                    name=None, heard=False, versionBefore=None)


class LedTest(StubbedModuleTest):
    def test_options_reach_the_program_and_check_mode_is_a_dry_run_that_records_nothing(self):
        cases = [
            ({'devices': ['192.0.2.17']}, False, ['led', '--json', '--', '192.0.2.17']),
            ({'devices': [MAC, '192.0.2.17'], 'listen': 2, 'jobs': 2, 'timeout': 30,
              'ledger': '/srv/tamsel/ledger.sqlite'}, True,
             ['led', '--json', '--listen', '2.0', '--jobs', '2', '--timeout', '30.0', '--dry-run',
              '--ledger', '/srv/tamsel/ledger.sqlite', '--ledger-read-only', '--', MAC, '192.0.2.17']),
        ]
        for arguments, check_mode, argv in cases:
            with self.subTest(arguments=arguments, check_mode=check_mode):
                devices = [blinked(17, target=target) for target in arguments['devices']]
                result, calls = self.run_module('tamsel_led', arguments, {'led': [
                    reply(report('led', devices=devices, dryRun=check_mode))]}, check_mode=check_mode)[:2]
                self.assertEqual([call['argv'] for call in calls], [argv])
                self.assertEqual((result.get('failed', False), result['changed'], result['dry_run']),
                                 (False, False, check_mode), result)
                self.assertEqual([entry['target'] for entry in result['devices']], arguments['devices'])

    def test_the_password_goes_in_a_private_file_that_is_gone_afterwards(self):
        run = self.run_module('tamsel_led', {'devices': ['192.0.2.17'], 'password': PASSWORD},
                              {'led': [reply(report('led', devices=[blinked(17)]))]})
        (call,) = run.calls
        handed = call['password_file']
        self.assertEqual((handed['mode'], handed['content']), ('600', PASSWORD))
        self.assertEqual(os.path.dirname(handed['path']), run.module_tmp)
        self.assertFalse(os.path.exists(handed['path']))
        self.assertNotIn(PASSWORD, json.dumps(call['argv']) + json.dumps(run.result))

    def test_a_device_not_found_or_not_blinking_fails_the_task_naming_it(self):
        cases = [
            # devices, exit status, failed, words of the message
            ([blinked(1), blinked(2)], 0, False, None),
            ([blinked(1), NOT_FOUND], 1, True,
             '1 of 2 device(s) did not end well: 00:06:66:12:00:03: not-found, not-found'),
            ([blinked(4, result='failed', reasonCode='wrong-password',
                      messages=[{'id': 241, 'text': 'Password is wrong.\nTry again.'}])], 1, True,
             '192.0.2.4 (Wifly-GSX-04): failed, wrong-password "Password is wrong."'),
            # The exit status alone says so.
            ([blinked(1)], 1, True, 'tamsel-firmup-cli ended with exit status 1'),
        ]
        for devices, status, failed, message in cases:
            with self.subTest(devices=[entry['result'] for entry in devices], status=status):
                result = self.run_module('tamsel_led', {'devices': [entry['target'] for entry in devices]}, {'led': [
                    reply(report('led', devices=devices), rc=status)]}).result
                self.assertEqual((result.get('failed', False), result['changed']), (failed, False), result)
                if message:
                    self.assertIn(message, result['msg'])
                self.assertEqual(len(result['devices']), len(devices))

    def test_a_run_without_a_report_fails(self):
        cases = [
            (reply(error_document('port-in-use', 'UDP port 55555 is in use'), rc=3),
             'could not start (port-in-use): UDP port 55555 is in use Another run on this host'),
            (reply(report('update', devices=[blinked(1)])), 'printed a report of command update for command led'),
            (reply(stdout='', rc=2, stderr='tamsel-firmup-cli: led takes one target\n'),
             'ended with exit status 2 and printed no JSON: led takes one target'),
        ]
        for answer, message in cases:
            with self.subTest(message=message):
                result = self.run_module('tamsel_led', {'devices': ['192.0.2.1']}, {'led': [answer]}).result
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual(result['devices'], [])

    def test_options_that_do_not_fit_fail_before_the_program_runs(self):
        cases = [
            ({}, 'missing required arguments: devices'),
            ({'devices': []}, 'give the devices whose LED should blink (IP or MAC addresses)'),
            ({'devices': ['192.0.2.1'], 'jobs': 65}, 'jobs must be from 1 to 64, got 65'),
            ({'devices': ['192.0.2.1'], 'password': ''}, 'password is empty'),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_led', arguments, {})[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual(calls, [])
