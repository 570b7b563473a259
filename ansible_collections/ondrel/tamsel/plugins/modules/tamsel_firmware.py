#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: tamsel_firmware
short_description: Update the firmware of TAMSEL devices
version_added: 1.0.0
description:
  - Runs C(tamsel-firmup-cli update --json) on the managed host for the devices named in I(devices), or for every
    updatable device it hears with I(all=true).
  - Only devices on firmware 2.38.3 are updated; a device on newer firmware is up to date, so a second run over the
    same devices reports C(changed=false).
  - The rules on record in the program's ledger hold in a real run and in check mode alike. A device whose earlier
    update still waits for its restart ends C(restart-pending); a device whose last update ended C(updated) but was
    later found not taken (it came back on 2.38.3) ends C(held) and is not updated again. Neither is a change or a
    failure; the task warns of each such device, and I(force=true) updates them all the same.
  - After an update the program waits up to I(verify_wait) seconds for the device to announce its new version. A
    device that stays silent (C(silent)) or comes back on the old version (C(not-taken)) fails the task.
  - In check mode the program runs with C(--dry-run) and C(--ledger-read-only) - login, settings check, internet
    check and listing, but no command that changes a device, and nothing written to the ledger - and the task
    reports C(changed) when any device would be updated.
  - Fails, with a message that names each device that did not end well and why, when the program's exit status is
    not 0, when a device failed its verification, and whenever no report was read (no JSON, JSON that is not a
    document, an error document, a document of another C(schemaVersion)). The per-device results are returned all
    the same.
  - Announcements are broadcasts that routers do not forward, so the managed host must sit in the devices' subnet.
    The program holds UDP port 55555 while it runs, so never run two updates on one host at once (see the
    collection's sample playbook for C(throttle), C(serial) and the retry on exit status 3).
author:
  - TAMSEL Firmup Utility maintainers (@ondrel)
requirements:
  - the firmware server set in C(/etc/xdg/Ondrel/tamsel-firmup.conf) on the managed host when devices download
    their image
extends_documentation_fragment:
  - ondrel.tamsel.attributes
  - ondrel.tamsel.attributes.actiongroup_tamsel
  - ondrel.tamsel.common
attributes:
  check_mode:
    support: full
    details: Runs the program's dry run, which sends no command that changes a device.
  diff_mode:
    support: none
options:
  # Options of the group that this module gained after its first release.
  language:
    version_added: 2.0.0
  ledger:
    version_added: 2.0.0
  devices:
    description:
      - IPv4 or MAC addresses of the devices to update. Mutually exclusive with I(all=true).
      - A named device that is not heard ends C(not-found) and fails the task.
    type: list
    elements: str
  all:
    description:
      - Update every updatable device the program hears instead of I(devices).
    type: bool
    default: false
  jobs:
    description:
      - Update up to this many devices at once, from 1 to 64. The program's own default (1) when left out.
    type: int
  timeout:
    description:
      - Start no further device after this many seconds (from 0.001 to 604800), counted from the program's start;
        the devices not started end C(not-done) and fail the task.
      - This is not the run's length. Devices already under way finish, and each updated device's verification
        follows, so that the run can last up to I(timeout) + 150.5 seconds (a download under way when the deadline
        passes) + I(verify_wait). Give C(async) at least that much.
    type: float
  expect_min:
    description:
      - Fail when fewer than this many devices were heard (0 to 65536), for example when a firewall drops the
        announcements. With I(all=true) the program expects at least 1 when left out.
    type: int
  verify_wait:
    description:
      - Seconds to wait, after a device's update, for it to announce the new version (0 to 3600); C(0) checks
        nothing and every device's C(verification) is C(not-checked). The program's own default (90) when left out.
    type: int
    version_added: 2.0.0
  canary:
    description:
      - Update this many devices first (at least 1). The rest start only if every canary came back on the new
        firmware (its C(verification) C(confirmed)); otherwise no other device starts (C(rollout.halted),
        C(halt_reason=canary-failed)). In check mode a canary passes at C(would-update).
      - Needs I(verify_wait) above 0 outside check mode, since only the verification confirms a canary; the task
        fails before the program runs otherwise.
    type: int
    version_added: 2.0.0
  max_failures:
    description:
      - Start no further device once this many have failed (at least 1) (C(halt_reason=max-failures)).
    type: int
    version_added: 2.0.0
  force:
    description:
      - Lift both rules on record in the ledger. Without it a device whose earlier update waits for its restart ends
        C(restart-pending), and a device whose last update was later found not taken ends C(held); neither is a
        change nor a failure.
    type: bool
    default: false
    version_added: 2.0.0
notes:
  - The program records each update in its ledger before the device receives its first changing command;
    M(ondrel.tamsel.tamsel_ledger_info) returns what it recorded. Nothing changes a device off the record. A ledger
    that cannot be opened ends the run before anything is sent (C(rc=6), error code C(ledger)); a device whose record
    could not be written is left alone (C(not-done), reason C(not-recorded)); a ledger that another program keeps
    locked stops the rollout (C(halt_reason=ledger-locked)). A record that could not be completed after the change
    is reported in I(ledger_problem), with a warning.
  - Exit status 3 (another run holds the announcement port) is worth another attempt later; exit status 6 (the
    ledger) is not, until the ledger is mended.
seealso:
  - module: ondrel.tamsel.tamsel_device_info
  - module: ondrel.tamsel.tamsel_ledger_info
'''

EXAMPLES = r'''
- name: What an update would do, changing nothing (also the task's behaviour under --check)
  ondrel.tamsel.tamsel_firmware:
    all: true
    password: "{{ tamsel_device_password }}"
  check_mode: true
  register: preview

- name: Devices that would be updated
  ansible.builtin.debug:
    msg: "{{ preview.devices | selectattr('result', 'eq', 'would-update') | map(attribute='ip_address') | list }}"

- name: Update every updatable device in this host's subnet, four at a time, two canaries first
  ondrel.tamsel.tamsel_firmware:
    all: true
    jobs: 4
    canary: 2
    max_failures: 3
    expect_min: 1
    password: "{{ tamsel_device_password }}"

- name: Update two devices named by MAC address; try again while another run holds the port (exit status 3)
  ondrel.tamsel.tamsel_firmware:
    devices:
      - 00:06:66:12:ab:cd
      - 00:06:66:12:ab:ce
  register: update
  # A task that failed before the program ran has no rc.
  until: update.rc | default(0) != 3
  retries: 3
  delay: 60
  # The next task reads the devices of a failed update.
  ignore_errors: true

- name: A long run, without holding the connection open; async covers timeout + 150.5 s + verify_wait
  ondrel.tamsel.tamsel_firmware:
    all: true
    jobs: 8
    timeout: 3000
    verify_wait: 120
  async: 3300
  poll: 30

- name: Show what went wrong where
  ansible.builtin.debug:
    msg: "{{ update.devices | default([]) | rejectattr('result', 'in', ['updated', 'up-to-date']) | list }}"
  when: update is failed
'''

RETURN = r'''
devices:
  description:
    - One entry per device, the named ones in the order named, with I(all) the ones heard in the order heard.
      The program's JSON keys in snake_case, every key below always present.
    - Empty when no report was read.
  returned: always
  type: list
  elements: dict
  contains:
    target:
      description: The IP or MAC address as named in I(devices) (MAC addresses in lower case with colons); null with
        I(all).
      type: str
      sample: 00:06:66:12:ab:cd
    ip_address:
      description: The device's IPv4 address; null for a MAC address that matched no device heard.
      type: str
      sample: 192.0.2.17
    mac_address:
      description: Lower-case MAC address; null when unknown.
      type: str
      sample: 00:06:66:12:ab:cd
    name:
      description: The name the dialog shows; null when unknown.
      type: str
      sample: Wifly-GSX-cd
    access_mode:
      description: C(ad-hoc), C(access-point), C(infrastructure), C(password-locked) or null.
      type: str
      sample: infrastructure
    version_before:
      description: The firmware version the device announced before the update; null when unknown.
      type: str
      sample: 2.38.3
    heard:
      description: The device's announcement was heard while the program listened.
      type: bool
    updatable:
      description: An update would start on this device (heard on 2.38.3, not in ad-hoc mode).
      type: bool
    result:
      description:
        - C(updated), C(would-update) (check mode), C(up-to-date), C(not-applicable) (older or unreadable
          firmware, which this program cannot update), C(restart-pending) (an earlier update waits for the device's
          restart; see I(force)), C(held) (its last update was later found not taken; see I(force)), C(refused),
          C(failed), C(not-done) or C(not-found).
      type: str
      sample: updated
    reason_code:
      description:
        - Why the device did not end well, for example C(ad-hoc), C(no-internet), C(wrong-password),
          C(password-required), C(update-failed), C(deadline), C(rollout-halted) or C(not-recorded) (its record in
          the ledger could not be written, so it was left alone); C(not-taken-before) for C(held); null otherwise.
      type: str
    messages:
      description: The numbered texts the dialog would have shown, each with C(id) and C(text) (in I(language)).
      type: list
      elements: dict
      sample: [{"id": 249, "text": "Updating firmware has been succeeded.\nWhen you use TAMSEL with new firmware, ..."}]
    changed:
      description: The device received a command that changes it. The task's C(changed) is true when any device's is.
      type: bool
    path:
      description: C(boot-image) (a stored image) or C(download); null when no listing was read.
      type: str
    duration_ms:
      description: Time spent on this device, in milliseconds.
      type: int
    verification:
      description:
        - How the device came back after its update, C(confirmed) (it announces the new version), C(restart-pending)
          (it took the update and has not restarted yet), C(not-taken) (it came back on the old version), C(silent)
          (no announcement within I(verify_wait)) or C(not-checked) (nothing to check, check mode, or
          I(verify_wait=0)).
        - C(not-taken) and C(silent) fail the task.
      type: str
      sample: confirmed
    version_after:
      description: The version the device announced after the update, when C(confirmed); null otherwise.
      type: str
      sample: "4.41"
    identity_changed:
      description: The device answered at a known address with another MAC address than the ledger's, with
        C(previous_mac_address); null otherwise.
      type: dict
    pending_since:
      description: For C(restart-pending), when the earlier update ended (UTC, ISO 8601); null otherwise.
      type: str
    held_since:
      description: For C(held), when the update that was not taken ended (UTC, ISO 8601); null otherwise, and with a
        program of C(schemaVersion) 2.
      type: str
      sample: "2026-12-17T21:58:00Z"
      version_added: 3.0.0
counts:
  description:
    - How many devices ended with each result, the keys with underscores (C(updated), C(would_update),
      C(up_to_date), C(not_applicable), C(restart_pending), C(held), C(refused), C(failed), C(not_done),
      C(not_found), C(ok)), and how many C(changed). Null when no report was read.
  returned: always
  type: dict
  sample: {"updated": 2, "would_update": 0, "up_to_date": 1, "restart_pending": 0, "held": 0, "failed": 0, "changed": 2}
verifications:
  description:
    - How many devices ended with each verification (C(confirmed), C(restart_pending), C(not_taken), C(silent),
      C(not_checked)). Null when no report was read.
  returned: always
  type: dict
  sample: {"confirmed": 2, "restart_pending": 0, "not_taken": 0, "silent": 0, "not_checked": 1}
rollout:
  description:
    - The staged rollout, with C(canary) and C(max_failures) as asked (null when not), C(halted) and C(halt_reason)
      (C(canary-failed), C(max-failures), C(ledger-locked) (another program kept the ledger locked) or null). Null
      when no report was read.
  returned: always
  type: dict
  sample: {"canary": 2, "max_failures": null, "halted": false, "halt_reason": null}
ledger_problem:
  description:
    - What went wrong with the ledger, with C(code) (C(unavailable), C(write-failed), C(moved-aside), ...) and
      C(message); null when every record was written or no report was read.
    - A device whose record could not be written before its change was left alone (C(not-done), C(not-recorded)).
  returned: always
  type: dict
  sample: {"code": "write-failed", "message": "the disk is full"}
heard:
  description: How many distinct devices were heard while listening; null when no report was read or a signal
    ended the run at once.
  returned: always
  type: int
  sample: 3
dry_run:
  description: The run was a dry run (check mode); null when no report was read.
  returned: always
  type: bool
deadline_reached:
  description: I(timeout) passed before every device was started; null when no report was read.
  returned: always
  type: bool
interrupted:
  description: A signal stopped the program before its end; null when no report was read.
  returned: always
  type: bool
started:
  description: When the module started the program, in UTC on the managed host's clock, to the second; the
    I(since) of M(ondrel.tamsel.tamsel_ledger_info) for this run's records.
  returned: always
  type: str
  sample: "2026-12-17T22:00:05Z"
program:
  description: Name and version of the program that ran; null when it printed no JSON document.
  returned: always
  type: dict
  sample: {"name": "tamsel-firmup-cli", "version": "2.0.0.0"}
error:
  description: The program's error document (C(code), C(message)) when the run could not start; null otherwise.
  returned: always
  type: dict
  sample: {"code": "settings", "message": "the firmware server settings are incomplete"}
cmd:
  description: The program's command line; it never holds the password.
  returned: always
  type: list
  elements: str
rc:
  description: The program's exit status (3 when another run holds the announcement port, 6 when the ledger
    cannot be opened).
  returned: always
  type: int
stderr:
  description: What the program wrote to standard error (its progress and complaints).
  returned: always
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import (
    check_options, check_password, common_argument_spec, describe_all, device_name, failure_message, program_options,
    run_program, unwell_devices, warn_if_nothing_heard)

NUMBERS = ('listen', 'jobs', 'timeout', 'expect_min', 'verify_wait', 'canary', 'max_failures')


def results(run):
    returned = run.results()
    returned.update(
        devices=run.devices(), counts=run.snake('counts'), verifications=run.snake('verifications'),
        rollout=run.snake('rollout'), ledger_problem=run.get('ledger'), heard=run.get('heard'),
        dry_run=run.get('dryRun'), deadline_reached=run.get('deadlineReached'), interrupted=run.get('interrupted'),
        started=run.started)
    return returned


def on_record(devices, result, since):
    """The devices that a rule on record kept from their update, each with
    when the update that set the rule ended."""
    kept = ['%s, update of %s' % (device_name(device), device.get(since) or 'unknown date')
            for device in devices if device.get('result') == result]
    return '%d device(s): %s' % (len(kept), '; '.join(kept)) if kept else None


def warn_of_the_record(module, run):
    devices = run.get('devices') or []
    pending = on_record(devices, 'restart-pending', 'pendingSince')
    if pending:
        module.warn('not updated, as an earlier update waits for their restart (force=true updates them all the '
                    'same), %s' % pending)
    held = on_record(devices, 'held', 'heldSince')
    if held:
        module.warn('held, not updated again, as their last update was not taken: they came back on their old '
                    'firmware (force=true tries once more), %s' % held)
    waiting = [device for device in devices if device.get('verification') == 'restart-pending']
    if waiting:
        module.warn('%d device(s) took the update and have not restarted yet: %s' % (len(waiting), describe_all(waiting)))
    problem = run.get('ledger')
    if problem:
        module.warn('the ledger could not record all of this run (%s): %s' % (problem.get('code'), problem.get('message')))


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(
        devices=dict(type='list', elements='str'),
        all=dict(type='bool', default=False),
        jobs=dict(type='int'),
        timeout=dict(type='float'),
        expect_min=dict(type='int'),
        verify_wait=dict(type='int'),
        canary=dict(type='int'),
        max_failures=dict(type='int'),
        force=dict(type='bool', default=False),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    if params['all'] and params['devices']:
        module.fail_json(msg='give either devices or all=true, not both')
    if not params['all'] and not params['devices']:
        module.fail_json(msg='give the devices to update (IP or MAC addresses), or all=true')
    check_password(module)
    check_options(module, NUMBERS)
    if params['canary'] is not None and params['verify_wait'] == 0 and not module.check_mode:
        module.fail_json(msg='canary needs verify_wait above 0: a canary passes only once its verification confirms '
                             'the new firmware')

    options = program_options(params, NUMBERS + ('force', 'all'))
    if module.check_mode:
        options.append('--dry-run')
    run = run_program(module, 'update', options, targets=params['devices'] or (), read_only=module.check_mode,
                      password=True)

    returned = results(run)
    devices = run.get('devices') or []
    if module.check_mode:
        changed = any(device.get('result') == 'would-update' for device in devices)
    else:
        changed = any(device.get('changed') for device in devices)
    warn_of_the_record(module, run)
    if run.problem or run.rc != 0 or unwell_devices(run):
        # The program expects a device with all=true unless told otherwise.
        expect_min = params['expect_min'] if params['expect_min'] is not None or not params['all'] else 1
        module.fail_json(msg=failure_message(run, expect_min), changed=changed, **returned)
    warn_if_nothing_heard(module, run)
    module.exit_json(changed=changed, **returned)


if __name__ == '__main__':
    main()
