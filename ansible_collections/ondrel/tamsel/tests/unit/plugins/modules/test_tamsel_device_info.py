# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.ondrel.tamsel.tests.unit.plugins.modules.firmup_stub import (
    StubbedModuleTest, device, error_document, reply, report)


def scanned(host, **fields):
    fields.setdefault('result', 'ok')
    return device(host, **fields)


class DeviceInfoTest(StubbedModuleTest):
    def test_scan_or_query_with_the_options_given(self):
        cases = [
            ({}, ['scan', '--json', '--ledger-read-only']),
            ({'listen': 3, 'max': 20, 'jobs': 8, 'timeout': 30, 'expect_min': 1, 'password': 'unused'},
             ['scan', '--json', '--listen', '3.0', '--max', '20', '--jobs', '8', '--timeout', '30.0',
              '--expect-min', '1', '--ledger-read-only']),
            ({'devices': ['00:06:66:12:ab:cd', '192.0.2.9'], 'ledger': '/srv/tamsel/ledger.sqlite'},
             ['query', '--json', '--ledger', '/srv/tamsel/ledger.sqlite', '--ledger-read-only', '--',
              '00:06:66:12:ab:cd', '192.0.2.9']),
        ]
        for arguments, argv in cases:
            with self.subTest(arguments=arguments):
                document = reply(report(argv[0], devices=[scanned(9)]))
                result, calls = self.run_module('tamsel_device_info', arguments, {argv[0]: [document]},
                                                check_mode=True)[:2]
                self.assertEqual([call['argv'] for call in calls], [argv])
                self.assertEqual((result.get('failed', False), result['changed']), (False, False), result)

    def test_what_fails_a_scan_and_what_does_not(self):
        cases = [
            # command, devices, exit status, extra report keys, failed, words of the message
            ('scan', [scanned(1), scanned(2, result='failed', reasonCode='no-answer')], 0, {}, False, None),
            ('scan', [], 0, {'heard': None, 'interrupted': True}, False, None),
            ('scan', [scanned(1)], 1, {}, True, 'heard 1 device(s), fewer than expect_min 2'),
            ('query', [scanned(1), scanned(3, result='not-found', reasonCode='not-found', ipAddress=None,
                                           target='00:06:66:12:00:03', heard=False)], 1, {}, True,
             '1 of 2 device(s) did not end well: 00:06:66:12:00:03 (Wifly-GSX-03): not-found, not-found'),
        ]
        for command, devices, status, extra, failed, message in cases:
            with self.subTest(command=command, devices=len(devices), status=status):
                arguments = {'expect_min': 2} if command == 'scan' else {'devices': ['192.0.2.1', '00:06:66:12:00:03']}
                result = self.run_module('tamsel_device_info', arguments, {command: [
                    reply(report(command, devices=devices, **extra), rc=status)]}).result
                self.assertEqual(result.get('failed', False), failed, result)
                if message:
                    self.assertIn(message, result['msg'])
                self.assertEqual(len(result['devices']), len(devices))
                self.assertEqual(result['heard'], extra.get('heard', len(devices)))

    def test_a_run_without_a_report_fails(self):
        cases = [
            (reply(error_document('port-in-use', 'UDP port 55555 is in use'), rc=0),
             'could not start (port-in-use): UDP port 55555 is in use Another run on this host'),
            (reply(report('scan', schema=1)), 'printed JSON of schemaVersion 1'),
        ]
        for answer, message in cases:
            with self.subTest(message=message):
                result = self.run_module('tamsel_device_info', {}, {'scan': [answer]}).result
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])

    def test_options_that_do_not_fit_fail_before_the_program_runs(self):
        cases = [
            ({'max': 0}, 'max must be from 1 to 65536, got 0'),
            ({'jobs': 100}, 'jobs must be from 1 to 64, got 100'),
            ({'devices': ['192.0.2.1'], 'max': 5}, 'parameters are mutually exclusive: devices|max'),
            ({'devices': ['192.0.2.1'], 'expect_min': 1}, 'parameters are mutually exclusive: devices|expect_min'),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                result, calls = self.run_module('tamsel_device_info', arguments, {})[:2]
                self.assertTrue(result['failed'])
                self.assertIn(message, result['msg'])
                self.assertEqual(calls, [])
