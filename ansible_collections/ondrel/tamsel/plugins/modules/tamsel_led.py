#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: tamsel_led
short_description: Blink the green LED of TAMSEL devices, to find them in the rack
version_added: 3.0.0
description:
  - Runs C(tamsel-firmup-cli led --json) on the managed host for the devices named in I(devices); each one's green LED
    blinks for five seconds, so that a technician finds the box.
  - A device named by MAC address blinks only once that module confirmed the address itself; the host's neighbour
    table only chooses whom to ask first.
  - A blink leaves nothing behind, so the task never reports C(changed).
  - In check mode the program runs with C(--dry-run) and C(--ledger-read-only) - it finds each device and confirms its
    MAC address, but sends no blink and writes nothing to the ledger.
  - Fails, with a message that names each device that did not end well and why, when a device was not found or could
    not blink (the program's exit status is not 0), and whenever no report was read (no JSON, JSON that is not a
    document, an error document, a document of another C(schemaVersion)). The per-device results are returned all
    the same.
  - Announcements are broadcasts that routers do not forward, so the managed host must sit in the devices' subnet
    when they are named by MAC address. The program holds UDP port 55555 while it runs, so two runs on one host
    cannot overlap.
author:
  - TAMSEL Firmup Utility maintainers (@ondrel)
extends_documentation_fragment:
  - ondrel.tamsel.attributes
  - ondrel.tamsel.attributes.actiongroup_tamsel
  - ondrel.tamsel.common
attributes:
  check_mode:
    support: full
    details: Runs the program's dry run, which finds the devices and sends no blink.
  diff_mode:
    support: none
options:
  devices:
    description:
      - IPv4 or MAC addresses of the devices whose LED should blink, one result per device in the order named.
      - A named device that is not found ends C(not-found) and fails the task.
    type: list
    elements: str
    required: true
  jobs:
    description:
      - Blink up to this many devices at once, from 1 to 64. The program's own default (4) when left out.
    type: int
  timeout:
    description:
      - Start no further device after this many seconds (from 0.001 to 604800), counted from the program's start;
        the devices not started end C(not-done) and fail the task.
    type: float
notes:
  - The program records each blink in its ledger (M(ondrel.tamsel.tamsel_ledger_info) returns them as operation
    C(led)); check mode records nothing.
seealso:
  - module: ondrel.tamsel.tamsel_device_info
  - module: ondrel.tamsel.tamsel_firmware
'''

EXAMPLES = r'''
- name: Blink the LED of two devices, so that a technician finds them in the rack
  ondrel.tamsel.tamsel_led:
    devices:
      - 192.0.2.17
      - 00:06:66:12:ab:ce
    password: "{{ tamsel_device_password }}"

- name: Check that two devices are there and confirm their MAC address, without blinking
  ondrel.tamsel.tamsel_led:
    devices:
      - 00:06:66:12:ab:cd
      - 00:06:66:12:ab:ce
  check_mode: true

- name: Update every device; a failure does not end the play here
  ondrel.tamsel.tamsel_firmware:
    all: true
  register: update
  ignore_errors: true

- name: Blink the devices whose update failed
  ondrel.tamsel.tamsel_led:
    devices: "{{ failed_devices }}"
  vars:
    failed_devices: "{{ update.devices | default([]) | selectattr('result', 'eq', 'failed') | map(attribute='ip_address') | list }}"
  when: failed_devices | length > 0
'''

RETURN = r'''
devices:
  description:
    - One entry per device, in the order named. The program's JSON keys in snake_case, every key below always present.
    - Empty when no report was read.
  returned: always
  type: list
  elements: dict
  contains:
    target:
      description: The IP or MAC address as named in I(devices) (MAC addresses in lower case with colons).
      type: str
      sample: 00:06:66:12:ab:cd
    ip_address:
      description: The device's IPv4 address; null for a MAC address that matched no device heard.
      type: str
      sample: 192.0.2.17
    mac_address:
      description: Lower-case MAC address, as the device confirmed it; null when unknown.
      type: str
      sample: 00:06:66:12:ab:cd
    name:
      description: The name the dialog shows; null when unknown.
      type: str
      sample: Wifly-GSX-cd
    access_mode:
      description: C(ad-hoc), C(access-point), C(infrastructure), C(password-locked) or null.
      type: str
    version_before:
      description: The firmware version the device announced; null when it was not heard.
      type: str
    heard:
      description: The device's announcement was heard while the program listened.
      type: bool
    updatable:
      description: An update would start on this device (heard on 2.38.3, not in ad-hoc mode).
      type: bool
    result:
      description:
        - C(ok) (the LED blinked, or in check mode the device was found and confirmed its MAC address), C(not-found),
          C(failed) or C(refused) (see I(reason_code)), or C(not-done) (after I(timeout)).
      type: str
      sample: ok
    reason_code:
      description: Why the device did not end C(ok), for example C(not-found), C(no-answer), C(wrong-password),
        C(password-required) or C(deadline); null otherwise.
      type: str
    messages:
      description: The numbered texts the dialog would have shown, each with C(id) and C(text) (in I(language)).
      type: list
      elements: dict
    changed:
      description: Always false; a blink changes nothing that lasts.
      type: bool
    path:
      description: Always null for a blink.
      type: str
    duration_ms:
      description: Time spent on this device, in milliseconds.
      type: int
    verification:
      description: Always null for a blink.
      type: str
    version_after:
      description: Always null for a blink.
      type: str
    identity_changed:
      description: The device answered at a known address with another MAC address than the ledger's, with
        C(previous_mac_address); null otherwise.
      type: dict
    pending_since:
      description: Always null for a blink.
      type: str
    held_since:
      description: Always null for a blink.
      type: str
counts:
  description: How many devices ended with each result (C(ok), C(failed), C(not_found), C(not_done), ...); null when
    no report was read.
  returned: always
  type: dict
  sample: {"ok": 2, "failed": 0, "not_found": 0, "not_done": 0, "changed": 0}
heard:
  description: How many distinct devices were heard while listening; null when no report was read.
  returned: always
  type: int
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
ledger_problem:
  description: What went wrong with the ledger, with C(code) and C(message); null when every blink was recorded or no
    report was read.
  returned: always
  type: dict
started:
  description: When the module started the program, in UTC on the managed host's clock, to the second; the
    I(since) of M(ondrel.tamsel.tamsel_ledger_info) for this run's records.
  returned: always
  type: str
  sample: "2026-12-18T09:12:40Z"
program:
  description: Name and version of the program that ran; null when it printed no JSON document.
  returned: always
  type: dict
  sample: {"name": "tamsel-firmup-cli", "version": "3.0.0.0"}
error:
  description: The program's error document (C(code), C(message)) when the run could not start; null otherwise.
  returned: always
  type: dict
cmd:
  description: The program's command line; it never holds the password.
  returned: always
  type: list
  elements: str
rc:
  description: The program's exit status (1 when a device was not found or did not blink, 3 when another run holds
    the announcement port).
  returned: always
  type: int
stderr:
  description: What the program wrote to standard error (its progress and complaints).
  returned: always
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import (
    check_options, check_password, common_argument_spec, failure_message, program_options, run_program,
    unwell_devices)

NUMBERS = ('listen', 'jobs', 'timeout')


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(
        devices=dict(type='list', elements='str', required=True),
        jobs=dict(type='int'),
        timeout=dict(type='float'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    if not params['devices']:
        module.fail_json(msg='give the devices whose LED should blink (IP or MAC addresses)')
    check_password(module)
    check_options(module, NUMBERS)

    options = program_options(params, NUMBERS)
    if module.check_mode:
        options.append('--dry-run')
    run = run_program(module, 'led', options, targets=params['devices'], read_only=module.check_mode, password=True)

    returned = run.results()
    returned.update(devices=run.devices(), counts=run.snake('counts'), heard=run.get('heard'),
                    dry_run=run.get('dryRun'), deadline_reached=run.get('deadlineReached'),
                    interrupted=run.get('interrupted'), ledger_problem=run.get('ledger'), started=run.started)
    problem = run.get('ledger')
    if problem:
        module.warn('the ledger could not record all of this run (%s): %s' % (problem.get('code'), problem.get('message')))
    if run.problem or run.rc != 0 or unwell_devices(run):
        module.fail_json(msg=failure_message(run), changed=False, **returned)
    module.exit_json(changed=False, **returned)


if __name__ == '__main__':
    main()
