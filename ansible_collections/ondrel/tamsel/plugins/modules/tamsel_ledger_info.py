#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: tamsel_ledger_info
short_description: Return what the TAMSEL update ledger of a host recorded
version_added: 2.0.0
description:
  - Runs C(tamsel-firmup-cli history --json) and C(tamsel-firmup-cli devices --json) on the managed host and returns
    the operations its ledger recorded (updates, dry runs, LED blinks), newest first, and every device it knows.
  - Reads the ledger only, with C(--ledger-read-only), so that it neither writes nor creates it. It does not listen
    on the network nor talk to a device.
  - A ledger that does not exist yet (no run recorded anything on this host, or I(ledger) names another file) is no
    failure; the lists are empty and the task warns, naming the path.
  - Fails when either program run ends with a non-zero exit status, and whenever no report was read (no JSON, JSON
    that is not a document, an error document, a document of another C(schemaVersion)).
author:
  - TAMSEL Firmup Utility maintainers (@ondrel)
extends_documentation_fragment:
  - ondrel.tamsel.attributes
  - ondrel.tamsel.attributes.info_module
  - ondrel.tamsel.attributes.actiongroup_tamsel
  - ondrel.tamsel.common
options:
  devices:
    description:
      - IPv4 or MAC addresses; only the operations on these devices. Every operation when left out.
      - Does not narrow the returned I(devices), which lists every device the ledger knows.
    type: list
    elements: str
  since:
    description:
      - Only the operations started at or after this time, an ISO 8601 date or date and time. A time with C(Z) or an
        offset is taken as such (C(2026-12-17T22:00:05Z), C(2026-12-17T23:00:05+01:00)), one without a zone as UTC,
        a date alone as that day's start in UTC (C(2026-12-17)).
      - The C(started) that M(ondrel.tamsel.tamsel_firmware) returns selects that run's operations.
    type: str
  limit:
    description:
      - At most this many operations, the newest (0 to 1000000; C(0) for all of them).
      - Without I(since) it defaults to 100; with I(since) there is no limit unless one is given. I(truncated) and a
        warning say when the ledger holds more.
    type: int
  language:
    description:
      - Accepted and ignored, so that C(module_defaults) for the group can set it for every module; the ledger's
        records hold codes, not texts.
  listen:
    description:
      - Accepted and ignored, so that C(module_defaults) for the group can set it for every module; reading the
        ledger listens to nothing.
  password:
    description:
      - Accepted and ignored, so that C(module_defaults) for the group can set it for every module; reading the
        ledger sends no password.
notes:
  - The module is an C(_info) module; it always reports C(changed=false) and returns no C(ansible_facts).
  - The ledger is the program's file on the managed host; to gather the ledgers of many hosts, register this
    module's result on each and collect them on the controller (see the collection's sample playbook).
seealso:
  - module: ondrel.tamsel.tamsel_firmware
  - module: ondrel.tamsel.tamsel_device_info
'''

EXAMPLES = r'''
- name: Update, then read what the ledger recorded of this run
  ondrel.tamsel.tamsel_firmware:
    all: true
  register: update

- name: This run's operations
  ondrel.tamsel.tamsel_ledger_info:
    since: "{{ update.started }}"
  register: history

- name: The last ten operations on one device
  ondrel.tamsel.tamsel_ledger_info:
    devices:
      - 00:06:66:12:ab:cd
    limit: 10

- name: Devices still waiting for a restart after their update
  ansible.builtin.debug:
    msg: "{{ history.devices | selectattr('pending_restart_since') | map(attribute='mac_address') | list }}"
'''

RETURN = r'''
operations:
  description:
    - The operations recorded, newest first, the program's JSON keys in snake_case. Empty when no report was read.
  returned: always
  type: list
  elements: dict
  contains:
    id:
      description: The record's number in the ledger.
      type: int
    operation:
      description: C(update), C(dry-run) or C(led).
      type: str
      sample: update
    started:
      description: When the operation started (UTC, ISO 8601).
      type: str
      sample: "2026-12-17T22:00:09Z"
    ended:
      description: When it ended; null while it runs or when it was cut short.
      type: str
    duration_ms:
      description: Its length in milliseconds; null when it did not end.
      type: int
    state:
      description: C(ended), C(running) or C(interrupted).
      type: str
    program_version:
      description: The version of the program that recorded it.
      type: str
    user:
      description: The user the program ran as.
      type: str
    host:
      description: The host the program ran on.
      type: str
    mac_address:
      description: The device's MAC address; null when unknown.
      type: str
    ip_address:
      description: The device's IPv4 address; null when unknown.
      type: str
    name:
      description: The device's name; null when unknown.
      type: str
    version_before:
      description: The firmware version before the operation; null when unknown.
      type: str
    path:
      description: C(boot-image), C(download) or null.
      type: str
    result:
      description: The device's result, as C(tamsel_firmware) returns it (C(updated), C(failed), ...); null while it
        runs.
      type: str
    reason_code:
      description: The reason code, as C(tamsel_firmware) returns it; null when none.
      type: str
    changed:
      description: The device received a command that changes it.
      type: bool
    verification:
      description: C(confirmed), C(restart-pending), C(not-taken), C(silent), C(not-checked) or null.
      type: str
    version_after:
      description: The version announced after the update, when confirmed; null otherwise.
      type: str
    verified_at:
      description: When the verification was decided (UTC, ISO 8601); null when it was not, and with a program of
        C(schemaVersion) 2.
      type: str
      sample: "2026-12-17T22:02:51Z"
      version_added: 3.0.0
    verified_by:
      description: How it was decided, C(watch) (the program watched the device after the update) or C(sighting)
        (a later scan heard the device's version); null when it was not, and with a program of C(schemaVersion) 2.
      type: str
      sample: watch
      version_added: 3.0.0
devices:
  description:
    - Every device the ledger knows, the program's JSON keys in snake_case. Empty when no report was read.
  returned: always
  type: list
  elements: dict
  contains:
    mac_address:
      description: Lower-case MAC address.
      type: str
      sample: 00:06:66:12:ab:cd
    name:
      description: The device's name; null when unknown.
      type: str
    ip_address:
      description: The IPv4 address it was last met at.
      type: str
    version:
      description: The firmware version it last announced.
      type: str
    access_mode:
      description: C(ad-hoc), C(access-point), C(infrastructure), C(password-locked) or null.
      type: str
    first_seen:
      description: When the program first met it (UTC, ISO 8601).
      type: str
    last_seen:
      description: When the program last met it (UTC, ISO 8601).
      type: str
    pending_restart_since:
      description: When an update ended that still waits for the device's restart; null otherwise.
      type: str
ledger:
  description: The path of the ledger the program read, or of the one that does not exist; null when no report was
    read.
  returned: always
  type: str
  sample: /var/lib/tamsel/.local/state/tamsel-firmup/ledger.sqlite
truncated:
  description: The ledger holds more operations than I(limit) (by default 100 without I(since)) let through; null
    when no report was read.
  returned: always
  type: bool
  version_added: 3.0.0
program:
  description: Name and version of the program that ran; null when it printed no JSON document.
  returned: always
  type: dict
  sample: {"name": "tamsel-firmup-cli", "version": "2.0.0.0"}
error:
  description: The program's error document (C(code), C(message)) when a run could not start; null otherwise.
  returned: always
  type: dict
cmd:
  description: The command line of the last program run (C(history), then C(devices); the one that failed).
  returned: always
  type: list
  elements: str
rc:
  description: The exit status of that run.
  returned: always
  type: int
stderr:
  description: What that run wrote to standard error.
  returned: always
  type: str
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import (
    LEDGER_DEVICE_KEYS, OPERATION_KEYS, RANGES, check_options, common_argument_spec, failure_message, program_options,
    run_program)

# The operations returned without since or limit: enough for the last runs of a
# site, not a whole ledger in a registered variable.
DEFAULT_LIMIT = 100


def default_ledger():
    """The program's own ledger of the user the module runs as."""
    state = os.environ.get('XDG_STATE_HOME')
    if not state or not os.path.isabs(state):
        state = os.path.join(os.environ.get('HOME', '/'), '.local', 'state')
    return os.path.join(state, 'tamsel-firmup', 'ledger.sqlite')


def missing_ledger(module, history):
    """The ledger's path when it does not exist, whether the program read
    nothing from it or refused it; None otherwise."""
    if history.report is not None and history.rc == 0:
        path = history.get('ledger')
    elif (history.results()['error'] or {}).get('code') == 'ledger':
        path = module.params['ledger'] or default_ledger()
    else:
        return None
    return path if path and not os.path.exists(path) else None


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(
        devices=dict(type='list', elements='str'),
        since=dict(type='str'),
        limit=dict(type='int'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    check_options(module, ('limit',))
    params = module.params

    limit = params['limit']
    if limit is None and params['since'] is None:
        limit = DEFAULT_LIMIT
    # One more than wanted tells whether the ledger holds more.
    asked = limit + 1 if limit and limit < RANGES['limit'][1] else limit
    returned = dict(operations=[], devices=[], ledger=None, truncated=None)
    history = run_program(module, 'history', program_options(dict(since=params['since'], limit=asked), ('since', 'limit')),
                          targets=params['devices'] or (), read_only=True)
    returned.update(history.results())
    missing = missing_ledger(module, history)
    if missing:
        module.warn('the ledger %s does not exist: no run on this host recorded anything in it yet, or ledger names '
                    'another file' % missing)
        returned.update(ledger=missing, truncated=False)
        module.exit_json(changed=False, **returned)
    if history.problem or history.rc != 0:
        module.fail_json(msg=failure_message(history), changed=False, **returned)
    operations = history.entries('operations', OPERATION_KEYS)
    truncated = bool(limit) and len(operations) > limit
    if truncated:
        module.warn('only the newest %d operations are returned; the ledger holds more (set limit, 0 for all, or '
                    'since)' % limit)
    returned.update(operations=operations[:limit] if limit else operations, ledger=history.get('ledger'),
                    truncated=truncated)

    known = run_program(module, 'devices', [], read_only=True)
    returned.update(known.results(), devices=known.entries('devices', LEDGER_DEVICE_KEYS))
    if known.problem or known.rc != 0:
        module.fail_json(msg=failure_message(known), changed=False, **returned)
    module.exit_json(changed=False, **returned)


if __name__ == '__main__':
    main()
