# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT
"""Runs tamsel-firmup-cli with --json on the managed host and reads its report.

The program's JSON is the contract: schemaVersion 1, a report or an error
document, a result and a reason code per device, counts by result. Keys this
code does not know are passed on untouched, as the contract asks of readers.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

from ansible.module_utils.common.dict_transformations import camel_dict_to_snake_dict
from ansible.module_utils.common.text.converters import to_text

PROGRAM = 'tamsel-firmup-cli'
SCHEMA_VERSION = 1
EXIT_PORT_IN_USE = 3

# A device with one of these results still needs a look; the others ended
# well (updated, would-update, up-to-date, not-applicable, ok).
UNWELL_RESULTS = ('refused', 'failed', 'not-done', 'not-found')


def shared_argument_spec():
    """Options that both modules hand to the program as they are."""
    return dict(
        listen=dict(type='float'),
        jobs=dict(type='int'),
        expect_min=dict(type='int'),
        executable=dict(type='path'),
    )


def shared_options(params):
    """The program's options for the numbers given; the program checks their range."""
    options = []
    for name, flag in (('listen', '--listen'), ('jobs', '--jobs'), ('expect_min', '--expect-min'),
                       ('timeout', '--timeout')):
        if params.get(name) is not None:
            options += [flag, str(params[name])]
    return options


class ProgramRun(object):
    """One run of the program: its command line, exit status and JSON document."""

    def __init__(self, cmd, rc, document, stderr):
        self.cmd = cmd
        self.rc = rc
        self.document = document
        self.stderr = stderr

    @property
    def report(self):
        if self.document is None or 'error' in self.document:
            return None
        return self.document

    def counts(self):
        return (self.report or {}).get('counts') or {}

    def results(self):
        """The report as return values: snake_case keys, counts with underscores."""
        returned = dict(cmd=self.cmd, rc=self.rc)
        if self.document is None:
            returned['stderr'] = self.stderr
            return returned
        returned['program'] = self.document.get('program')
        if self.report is None:
            returned['error'] = self.document.get('error')
            return returned
        returned['devices'] = [camel_dict_to_snake_dict(device) for device in self.report.get('devices', [])]
        returned['counts'] = dict((key.replace('-', '_'), value) for key, value in self.counts().items())
        for key, name in (('heard', 'heard'), ('dryRun', 'dry_run'), ('deadlineReached', 'deadline_reached'),
                          ('interrupted', 'interrupted')):
            if key in self.report:
                returned[name] = self.report[key]
        return returned


def run_program(module, command, options, targets=()):
    """Runs the program with --json and never a shell; targets follow "--", so
    that no device string is ever taken for an option."""
    executable = module.params.get('executable') or module.get_bin_path(PROGRAM, required=True)
    cmd = [executable, command, '--json', '--no-input'] + options
    if targets:
        cmd += ['--'] + list(targets)
    rc, out, err = module.run_command(cmd, expand_user_and_vars=False)
    document = None
    try:
        document = json.loads(out)
    except ValueError:
        pass
    if document is not None and (not isinstance(document, dict) or document.get('schemaVersion') != SCHEMA_VERSION):
        module.fail_json(msg='%s printed JSON of schema version %s; this collection reads version %d'
                             % (PROGRAM, document.get('schemaVersion') if isinstance(document, dict) else None,
                                SCHEMA_VERSION),
                         cmd=cmd, rc=rc)
    return ProgramRun(cmd, rc, document, to_text(err))


def _describe(device):
    address = device.get('ipAddress') or device.get('target') or device.get('macAddress') or 'a device'
    text = address
    if device.get('name'):
        text += ' (%s)' % device['name']
    text += ': %s' % device.get('result')
    if device.get('reasonCode'):
        text += ', %s' % device['reasonCode']
    messages = device.get('messages') or []
    if messages:
        first_line = to_text(messages[-1].get('text', '')).strip().splitlines()
        if first_line:
            text += ' "%s"' % first_line[0].strip()
    return text


def failure_message(run, expect_min=None):
    """Why the run did not end well, from its JSON."""
    if run.document is None:
        said = [line for line in run.stderr.strip().splitlines() if line.strip()][-3:]
        return '%s ended with exit status %d and printed no JSON%s' % (
            PROGRAM, run.rc, (': ' + ' / '.join(said)) if said else '')
    if run.report is None:
        error = run.document.get('error') or {}
        message = '%s could not start (%s): %s' % (PROGRAM, error.get('code'), error.get('message'))
        if run.rc == EXIT_PORT_IN_USE or error.get('code') == 'port-in-use':
            message += (' Another run on this host (another task, a cron job or the dialog) holds the announcement'
                        ' port; runs on one host must not overlap.')
        return message
    parts = []
    if run.report.get('interrupted'):
        parts.append('the run was interrupted (exit status %d)' % run.rc)
    heard = run.report.get('heard')
    if expect_min is not None and heard is not None and heard < expect_min:
        parts.append('heard %d device(s), fewer than expect_min %d' % (heard, expect_min))
    devices = run.report.get('devices') or []
    unwell = [device for device in devices if device.get('result') in UNWELL_RESULTS]
    if unwell:
        parts.append('%d of %d device(s) did not end well: %s'
                     % (len(unwell), len(devices), '; '.join(_describe(device) for device in unwell)))
    if not parts:
        parts.append('%s ended with exit status %d' % (PROGRAM, run.rc))
    return '; '.join(parts)


def warn_if_nothing_heard(module, run):
    if run.report is not None and run.report.get('heard') == 0:
        module.warn('%s heard no device. Announcements do not cross routers: run it on a host in the devices\''
                    ' subnet, and let UDP port 55555 in. Set expect_min to make this fail.' % PROGRAM)


def finish(module, run, changed, expect_min=None):
    """Exits the module: failed when the program's exit status is not 0, with
    the devices returned either way."""
    results = run.results()
    if run.rc != 0:
        module.fail_json(msg=failure_message(run, expect_min), changed=changed, **results)
    warn_if_nothing_heard(module, run)
    module.exit_json(changed=changed, **results)
