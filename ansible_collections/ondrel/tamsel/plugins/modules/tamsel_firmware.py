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
  - In check mode the program runs with C(--dry-run) - login, settings check, internet check and listing, but no
    command that changes a device - and the task reports C(changed) when any device would be updated.
  - Fails when the program ends with a non-zero exit status, with a message that names each device that did not
    end well and why; the per-device results are returned all the same.
  - Announcements are broadcasts that routers do not forward, so the managed host must sit in the devices' subnet.
    The program holds UDP port 55555 while it runs, so never run two updates on one host at once (see the
    collection's sample playbook for C(throttle) and C(serial)).
author:
  - TAMSEL Firmup Utility maintainers (@ondrel)
requirements:
  - the firmware server set in C(/etc/xdg/Ondrel/tamsel-firmup.conf) on the managed host when devices download
    their image
extends_documentation_fragment:
  - action_common_attributes
  - ondrel.tamsel.firmup_cli
attributes:
  check_mode:
    support: full
    details: Runs the program's dry run, which sends no command that changes a device.
  diff_mode:
    support: none
  platform:
    platforms: posix
options:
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
      - Update up to this many devices at once. The program's own default (1) when left out.
    type: int
  timeout:
    description:
      - Start no further device after this many seconds; those devices end C(not-done) and fail the task. A device
        that already took its update command finishes.
    type: float
  password:
    description:
      - The devices' password, for password-locked devices. Handed to the program in a private temporary file,
        never on its command line, and removed when the program ends.
      - A device that asks for a password when none is given ends C(failed) with reason C(password-required).
    type: str
seealso:
  - module: ondrel.tamsel.tamsel_device_info
'''

EXAMPLES = r'''
- name: Update every updatable device in this host's subnet, four at a time
  ondrel.tamsel.tamsel_firmware:
    all: true
    jobs: 4
    expect_min: 1
    password: "{{ tamsel_device_password }}"

- name: Update two devices named by MAC address, within ten minutes
  ondrel.tamsel.tamsel_firmware:
    devices:
      - 00:06:66:12:ab:cd
      - 00:06:66:12:ab:ce
    timeout: 600
  register: update

- name: Show what went wrong where
  ansible.builtin.debug:
    msg: "{{ update.devices | rejectattr('result', 'in', ['updated', 'up-to-date']) | list }}"
  when: update is failed
'''

RETURN = r'''
devices:
  description:
    - One entry per device, the named ones in the order named, with I(all) the ones heard in the order heard.
      The program's JSON keys in snake_case.
  returned: when the program printed a report
  type: list
  elements: dict
  contains:
    target:
      description: The IP or MAC address as named in I(devices); null with I(all).
      type: str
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
    version_before:
      description: The firmware version the device announced before the update; null when unknown.
      type: str
      sample: 2.38.3
    result:
      description:
        - C(updated), C(would-update) (check mode), C(up-to-date), C(not-applicable) (older or unreadable
          firmware, which this program cannot update), C(refused), C(failed), C(not-done) or C(not-found).
      type: str
      sample: updated
    reason_code:
      description:
        - Why the device did not end well, for example C(ad-hoc), C(no-internet), C(wrong-password),
          C(password-required), C(update-failed) or C(deadline); null otherwise.
      type: str
    changed:
      description: The device received a command that changes it.
      type: bool
    path:
      description: C(boot-image) (a stored image) or C(download); null when no listing was read.
      type: str
    messages:
      description: The numbered texts the dialog would have shown, each with C(id) and C(text).
      type: list
      elements: dict
    duration_ms:
      description: Time spent on this device.
      type: int
counts:
  description:
    - How many devices ended with each result, the keys with underscores (C(updated), C(would_update),
      C(up_to_date), C(not_applicable), C(refused), C(failed), C(not_done), C(not_found)), and how many
      C(changed).
  returned: when the program printed a report
  type: dict
  sample: {"updated": 2, "would_update": 0, "up_to_date": 1, "failed": 0, "changed": 2}
heard:
  description: How many distinct devices were heard while listening.
  returned: when the program printed a report
  type: int
dry_run:
  description: The run was a dry run (check mode).
  returned: when the program printed a report
  type: bool
deadline_reached:
  description: I(timeout) passed before every device was started.
  returned: when the program printed a report
  type: bool
interrupted:
  description: A signal stopped the program before its end.
  returned: when the program printed a report
  type: bool
program:
  description: Name and version of the program that ran.
  returned: when the program printed JSON
  type: dict
  sample: {"name": "tamsel-firmup-cli", "version": "1.0.1.0"}
error:
  description: The program's error document (C(code), C(message)) when the run could not start.
  returned: when the program could not start
  type: dict
  sample: {"code": "settings", "message": "the firmware server settings are incomplete"}
cmd:
  description: The program's command line; it never holds the password.
  returned: always
  type: list
  elements: str
rc:
  description: The program's exit status.
  returned: always
  type: int
'''

import os
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_bytes
from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import (
    finish, run_program, shared_argument_spec, shared_options)


def write_password_file(module, password):
    """A file only the module's user can read (mkstemp makes it 0600), in the
    module's own temporary directory."""
    descriptor, path = tempfile.mkstemp(prefix='tamsel-password-', dir=module.tmpdir)
    with os.fdopen(descriptor, 'wb') as stream:
        stream.write(to_bytes(password + '\n', errors='surrogate_or_strict'))
    return path


def main():
    argument_spec = shared_argument_spec()
    argument_spec.update(
        devices=dict(type='list', elements='str'),
        all=dict(type='bool', default=False),
        timeout=dict(type='float'),
        password=dict(type='str', no_log=True),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    params = module.params
    if params['all'] and params['devices']:
        module.fail_json(msg='give either devices or all=true, not both')
    if not params['all'] and not params['devices']:
        module.fail_json(msg='give the devices to update (IP or MAC addresses), or all=true')
    password = params['password']
    if password is not None and ('\n' in password or '\r' in password):
        module.fail_json(msg='the password must be one line')

    options = shared_options(params)
    if params['all']:
        options.append('--all')
    if module.check_mode:
        options.append('--dry-run')

    password_file = None
    try:
        if password is not None:
            password_file = write_password_file(module, password)
            options += ['--password-file', password_file]
        run = run_program(module, 'update', options, targets=params['devices'] or ())
    finally:
        if password_file is not None:
            os.remove(password_file)

    if module.check_mode:
        changed = run.counts().get('would-update', 0) > 0
    else:
        changed = run.counts().get('changed', 0) > 0
    finish(module, run, changed=changed, expect_min=params['expect_min'])


if __name__ == '__main__':
    main()
