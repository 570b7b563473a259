# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT
"""Runs tamsel-firmup-cli with --json on the managed host and reads its document.

The program's JSON is the contract: one document per run, a report or an error
document, of a schemaVersion this collection reads. Keys this code does not
know are passed on untouched (in snake_case), as the contract asks of readers;
keys it knows are always returned, null where the program gave none (a
document of an older schemaVersion lacks the newer keys).
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime
import json
import os
import re
import tempfile

from ansible.module_utils.common.dict_transformations import camel_dict_to_snake_dict
from ansible.module_utils.common.text.converters import to_bytes, to_text

PROGRAM = 'tamsel-firmup-cli'
# The schemaVersions this collection reads; the last one is that of the
# program that ships with this release of the collection.
SCHEMA_VERSIONS = (2, 3)
EXIT_PORT_IN_USE = 3
EXIT_LEDGER = 6

# A device with one of these results still needs a look; the others ended
# well (updated, would-update, up-to-date, not-applicable, restart-pending,
# held, ok).
UNWELL_RESULTS = ('refused', 'failed', 'not-done', 'not-found')
# What the watch after an update found, in words, since the dialog's last
# text only says the update was sent. not-checked (nothing was watched) has
# none: the dialog's text is all there is.
VERIFICATIONS = {
    'confirmed': 'came back on its new firmware',
    'restart-pending': 'still heard on its old firmware, without a restart: the new one runs after its next restart',
    'not-taken': 'restarted and came back on its old firmware',
    'silent': 'not heard after its update within verify_wait',
}
# The device took the update but did not come back with the new version.
FAILED_VERIFICATIONS = ('silent', 'not-taken')
# What stopped a rollout, in words.
HALT_REASONS = {
    'canary-failed': 'a canary failed or was not confirmed on its new firmware',
    'max-failures': 'max_failures devices failed',
    'ledger-locked': 'another program kept the ledger locked',
}
# Why a host hears no device, most often.
NOTHING_HEARD = (" (announcements do not cross routers: run it on a host in the devices' subnet, and let UDP port"
                 " 55555 in)")
# How many devices a failure message names before it points at the list.
DESCRIBED_DEVICES = 10

# The program's messages[].text follow its locale; the modules pin it so that
# what they return does not depend on the controller's or the host's settings.
LANGUAGES = {'en': None, 'ja': 'ja'}

# What the program accepts, so that a wrong value fails before it runs, named
# as the module's option: (lowest, highest, unit).
RANGES = dict(
    listen=(0.001, 3600, 'seconds'),
    timeout=(0.001, 7 * 24 * 3600, 'seconds'),
    jobs=(1, 64, None),
    max=(1, 65536, None),
    expect_min=(0, 65536, None),
    verify_wait=(0, 3600, 'seconds'),
    canary=(1, 65536, None),
    max_failures=(1, 65536, None),
    limit=(0, 1000000, None),
)

# The devices of a report, in the program's keys; each is always returned.
DEVICE_KEYS = ('target', 'ipAddress', 'macAddress', 'name', 'accessMode', 'versionBefore', 'heard', 'updatable',
               'result', 'reasonCode', 'messages', 'changed', 'path', 'durationMs', 'verification', 'versionAfter',
               'identityChanged', 'pendingSince', 'heldSince')

# history's operations and the ledger's devices, in the program's keys.
OPERATION_KEYS = ('id', 'operation', 'started', 'ended', 'durationMs', 'state', 'programVersion', 'user', 'host',
                  'macAddress', 'ipAddress', 'name', 'versionBefore', 'path', 'result', 'reasonCode', 'changed',
                  'verification', 'versionAfter', 'verifiedAt', 'verifiedBy')
LEDGER_DEVICE_KEYS = ('macAddress', 'name', 'ipAddress', 'version', 'accessMode', 'firstSeen', 'lastSeen',
                      'pendingRestartSince')

# What --password-file takes: one line of UTF-8 text without control
# characters, of at most this many bytes.
PASSWORD_BYTES = 4096
CONTROL_CHARACTERS = re.compile('[\x00-\x1f\x7f]')

ISO_DATE = re.compile(r'^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$')


def common_argument_spec():
    """The options of the action group: every module takes them, so that
    module_defaults for group/ondrel.tamsel.tamsel can set them once."""
    return dict(
        executable=dict(type='path'),
        language=dict(type='str', default='en', choices=sorted(LANGUAGES)),
        ledger=dict(type='path'),
        listen=dict(type='float'),
        password=dict(type='str', no_log=True),
    )


def check_options(module, names):
    """Fails the module, before the program runs, for each option out of the
    program's range."""
    problems = []
    for name in names:
        value = module.params.get(name)
        if value is None:
            continue
        lowest, highest, unit = RANGES[name]
        if not lowest <= value <= highest:
            problems.append('%s must be from %s to %s%s, got %s'
                            % (name, lowest, highest, ' ' + unit if unit else '', value))
    since = module.params.get('since')
    if since is not None and not _is_iso_date(since):
        problems.append("since must be an ISO 8601 date or date and time (2026-12-17 or 2026-12-17T10:00:00Z), got '%s'"
                        % since)
    if problems:
        module.fail_json(msg='; '.join(problems))


def check_password(module):
    """Fails the module, before the program runs, for a password that the
    program would refuse to read from its file."""
    password = module.params.get('password')
    if password is None:
        return
    if password == '':
        module.fail_json(msg='password is empty: leave it out for devices without a password')
    if '\n' in password or '\r' in password:
        module.fail_json(msg='the password must be one line')
    if CONTROL_CHARACTERS.search(password):
        module.fail_json(msg='the password must not hold control characters (tabs, escapes, ...)')
    if len(to_bytes(password, errors='surrogate_or_strict')) > PASSWORD_BYTES:
        module.fail_json(msg='the password must be at most %d bytes of UTF-8' % PASSWORD_BYTES)


def _is_iso_date(text):
    if not ISO_DATE.match(text):
        return False
    try:
        datetime.datetime.strptime(text[:10], '%Y-%m-%d')
    except ValueError:
        return False
    return True


def program_options(params, names):
    """The program's options for the values given, in the order named."""
    options = []
    for name in names:
        value = params.get(name)
        if value is None or value is False:
            continue
        flag = '--' + name.replace('_', '-')
        options += [flag] if value is True else [flag, str(value)]
    return options


def pinned_environment(language):
    """Sets the program's language for this module process and its program:
    C.UTF-8 for everything, the messages in the language asked for."""
    os.environ.pop('LANGUAGE', None)
    if LANGUAGES[language]:
        os.environ['LANGUAGE'] = LANGUAGES[language]
    return {'LC_ALL': 'C.UTF-8'}


def write_password_file(module, password):
    """A file only the module's user can read (mkstemp makes it 0600), in the
    module's own temporary directory."""
    descriptor, path = tempfile.mkstemp(prefix='tamsel-password-', dir=module.tmpdir)
    with os.fdopen(descriptor, 'wb') as stream:
        stream.write(to_bytes(password + '\n', errors='surrogate_or_strict'))
    return path


def _utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%SZ')


class ProgramRun(object):
    """One run of the program: its command line, exit status, standard error
    and, when it printed one this collection accepts, its report."""

    def __init__(self, command, cmd, rc, out, err, started):
        self.command = command
        self.cmd = cmd
        self.rc = rc
        self.stderr = to_text(err)
        self.started = started
        self.document = _read_document(out)
        self.printed = bool(to_text(out).strip())
        self.problem = self._why_no_report()
        self.report = None if self.problem else self.document

    def _why_no_report(self):
        document = self.document
        if document is None:
            said = last_words(self.stderr)
            return '%s ended with exit status %d and printed %s%s' % (
                PROGRAM, self.rc, 'output that is not a JSON document' if self.printed else 'no JSON',
                (': ' + said) if said else '')
        if document.get('schemaVersion') not in SCHEMA_VERSIONS:
            return ('%s %sprinted JSON of schemaVersion %s; this collection reads schemaVersion %s: install the'
                    ' tamsel-firmup release that matches the collection' % (
                        PROGRAM, self.program_version() + ' ' if self.program_version() else '',
                        document.get('schemaVersion'), ' and '.join(str(known) for known in SCHEMA_VERSIONS)))
        if 'error' in document:
            return self._why_not_started(document)
        if document.get('command') != self.command:
            return '%s printed a report of command %s for command %s' % (PROGRAM, document.get('command'),
                                                                         self.command)
        return None

    def _why_not_started(self, document):
        error = document.get('error') or {}
        message = '%s could not start (%s): %s' % (PROGRAM, error.get('code'), error.get('message'))
        if self.rc == EXIT_PORT_IN_USE or error.get('code') == 'port-in-use':
            message += (' Another run on this host (another task, a cron job or the dialog) holds the'
                        ' announcement port; runs on one host must not overlap.')
        elif self.command == 'update' and (self.rc == EXIT_LEDGER or error.get('code') == 'ledger'):
            message += (' Nothing was sent to any device: an update records each change in the ledger before'
                        ' making it, so its ledger must open. The module\'s user must be able to write the ledger'
                        ' file (ledger) and its folder.')
        elif error.get('code') == 'ledger':
            message += (' The ledger was only read and is left as it is: a file that is damaged or holds no ledger'
                        ' stays so. Check that ledger names the ledger file.')
        elif error.get('code') == 'usage' and document.get('schemaVersion') != SCHEMA_VERSIONS[-1]:
            message += (' This program prints schemaVersion %s and may not know an option of this collection'
                        ' (made for schemaVersion %d): install the tamsel-firmup release that matches the'
                        ' collection.' % (document.get('schemaVersion'), SCHEMA_VERSIONS[-1]))
        return message

    def program_version(self):
        program = self.document.get('program') if self.document else None
        return program.get('version') if isinstance(program, dict) else None

    def get(self, key):
        return self.report.get(key) if self.report is not None else None

    def results(self):
        """What every module returns of a run, whether or not it printed a report."""
        program = self.document.get('program') if self.document else None
        error = self.document.get('error') if self.document and self.document.get('schemaVersion') in SCHEMA_VERSIONS \
            else None
        return dict(cmd=self.cmd, rc=self.rc, stderr=self.stderr, program=program, error=error)

    def snake(self, key):
        """A dict of the report in snake_case keys (counts' hyphens too), or None."""
        value = self.get(key)
        if not isinstance(value, dict):
            return value
        return camel_dict_to_snake_dict(dict((name.replace('-', '_'), count) for name, count in value.items()))

    def entries(self, key, keys):
        """A list of the report (its devices, history's operations) in
        snake_case, every key of the contract present."""
        entries = []
        for entry in self.get(key) or []:
            complete = dict((name, None) for name in keys)
            complete.update(entry)
            entries.append(camel_dict_to_snake_dict(complete))
        return entries

    def devices(self):
        return self.entries('devices', DEVICE_KEYS)


def _read_document(out):
    try:
        document = json.loads(to_text(out))
    except ValueError:
        return None
    return document if isinstance(document, dict) else None


def run_program(module, command, options, targets=(), read_only=False, password=False):
    """Runs the program with --json, never through a shell, in a pinned
    language; targets follow "--", so that no device string is ever taken for
    an option. read_only has the program read its ledger and write nothing.
    With password, the password, if any, goes in a private file removed
    after."""
    params = module.params
    executable = params.get('executable') or module.get_bin_path(PROGRAM, required=True)
    cmd = [executable, command, '--json'] + options
    if params.get('ledger'):
        cmd += ['--ledger', params['ledger']]
    if read_only:
        cmd.append('--ledger-read-only')
    password_file = None
    try:
        if password and params.get('password') is not None:
            password_file = write_password_file(module, params['password'])
            cmd += ['--password-file', password_file]
        if targets:
            cmd += ['--'] + list(targets)
        environment = pinned_environment(params.get('language') or 'en')
        started = _utc_now()
        rc, out, err = module.run_command(cmd, expand_user_and_vars=False, environ_update=environment)
    finally:
        if password_file is not None:
            os.remove(password_file)
    return ProgramRun(command, cmd, rc, out, err, started)


def device_name(device):
    """A device for a message: its address and, when known, its name."""
    text = device.get('ipAddress') or device.get('target') or device.get('macAddress') or 'a device'
    if device.get('name'):
        text += ' (%s)' % device['name']
    return text


def describe(device):
    """A device for a message: its address, name, result, reason, and either
    what its verification found or the first line of the dialog's last text."""
    text = '%s: %s' % (device_name(device), device.get('result'))
    if device.get('reasonCode'):
        text += ', %s' % device['reasonCode']
    verification = device.get('verification')
    if verification in VERIFICATIONS:
        return text + ', verification %s: %s' % (verification, VERIFICATIONS[verification])
    messages = device.get('messages') or []
    if messages:
        first_line = to_text(messages[-1].get('text', '')).strip().splitlines()
        if first_line:
            text += ' "%s"' % first_line[0].strip()
    return text


def describe_all(devices):
    named = '; '.join(describe(device) for device in devices[:DESCRIBED_DEVICES])
    if len(devices) > DESCRIBED_DEVICES:
        named += '; and %d more (see devices)' % (len(devices) - DESCRIBED_DEVICES)
    return named


def unwell_devices(run):
    return [device for device in run.get('devices') or []
            if device.get('result') in UNWELL_RESULTS or device.get('verification') in FAILED_VERIFICATIONS]


def last_words(stderr, count=3):
    """What the program said last on standard error, for a message: its own
    complaints (the lines it starts with its name) when it made any, else its
    last lines."""
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    prefix = PROGRAM + ': '
    complaints = [line[len(prefix):] for line in lines if line.startswith(prefix)]
    return ' / '.join((complaints or lines)[-count:])


def failure_message(run, expect_min=None):
    """Why the run did not end well, from its report."""
    if run.problem:
        return run.problem
    parts = []
    if run.get('interrupted'):
        parts.append('the run was interrupted (exit status %d)' % run.rc)
    heard = run.get('heard')
    if expect_min is not None and heard is not None and heard < expect_min:
        parts.append('heard %d device(s), fewer than expect_min %d' % (heard, expect_min)
                     + (NOTHING_HEARD if heard == 0 else ''))
    rollout = run.get('rollout') or {}
    if rollout.get('halted'):
        reason = rollout.get('haltReason')
        parts.append('the rollout halted (%s%s): no further device was started'
                     % (reason, ': ' + HALT_REASONS[reason] if reason in HALT_REASONS else ''))
    if run.get('deadlineReached'):
        parts.append('the deadline (timeout) passed before every device was started')
    unwell = unwell_devices(run)
    if unwell:
        parts.append('%d of %d device(s) did not end well: %s'
                     % (len(unwell), len(run.get('devices') or []), describe_all(unwell)))
    else:
        if not parts:
            parts.append('%s ended with exit status %d' % (PROGRAM, run.rc))
        said = last_words(run.stderr)
        if said:
            parts.append('%s said: %s' % (PROGRAM, said))
    return '; '.join(parts)


def warn_if_nothing_heard(module, run):
    if run.get('heard') == 0:
        module.warn('%s heard no device%s. Set expect_min to make this fail.' % (PROGRAM, NOTHING_HEARD))
