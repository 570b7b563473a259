#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: tamsel_device_info
short_description: List the TAMSEL devices that a host hears on its network
version_added: 1.0.0
description:
  - Without I(devices), runs C(tamsel-firmup-cli scan --json) on the managed host and returns every device that
    announced itself while the program listened, in the order heard, after querying each one for its name, MAC
    address and access mode.
  - With I(devices), runs C(tamsel-firmup-cli query --json) for the devices named, in the order named; listening
    ends as soon as every named IP address was heard.
  - Announcements are broadcasts that routers do not forward, so the managed host must sit in the devices' subnet.
  - Never changes a device, and writes nothing to the program's ledger (C(--ledger-read-only)). The program listens
    on UDP port 55555, so two runs on one host cannot overlap.
  - A scan does not fail for a device that did not answer its query; that device is returned with C(result=failed)
    and its C(reason_code). A scan fails when fewer devices than I(expect_min) were heard, when the port is in use,
    and whenever no report was read (no JSON, JSON that is not a document, an error document, a document of another
    C(schemaVersion)).
  - With I(devices) the task also fails when a named device was not found or did not answer (the program's exit
    status 1); the devices are returned all the same.
author:
  - TAMSEL Firmup Utility maintainers (@ondrel)
extends_documentation_fragment:
  - ondrel.tamsel.attributes
  - ondrel.tamsel.attributes.info_module
  - ondrel.tamsel.attributes.actiongroup_tamsel
  - ondrel.tamsel.common
options:
  # Options of the group that this module gained after its first release.
  language:
    version_added: 2.0.0
  ledger:
    version_added: 2.0.0
  devices:
    description:
      - IPv4 or MAC addresses of the devices to ask; every device heard when left out.
      - Mutually exclusive with I(max) and I(expect_min), which apply to a scan only.
    type: list
    elements: str
    version_added: 2.0.0
  max:
    description:
      - Keep at most this many distinct devices heard (1 to 65536). The program's own default (256) when left out.
    type: int
    version_added: 2.0.0
  jobs:
    description:
      - Query up to this many devices at once, from 1 to 64. The program's own default (4) when left out.
    type: int
  timeout:
    description:
      - Query no further device after this many seconds (0.001 to 604800), counted from the program's start; a query
        under way then takes at most 143 seconds more.
    type: float
    version_added: 2.0.0
  expect_min:
    description:
      - Fail when fewer than this many devices were heard (0 to 65536), for example when a firewall drops the
        announcements.
    type: int
  password:
    description:
      - Accepted and ignored, so that C(module_defaults) for the group can set it for every module; a scan or query
        sends no password.
    version_added: 2.0.0
notes:
  - The module is an C(_info) module; it always reports C(changed=false) and returns no C(ansible_facts).
seealso:
  - module: ondrel.tamsel.tamsel_firmware
  - module: ondrel.tamsel.tamsel_ledger_info
'''

EXAMPLES = r'''
- name: List the devices in this host's subnet
  ondrel.tamsel.tamsel_device_info:
    listen: 10
    expect_min: 1
  register: scan

- name: Show the devices that an update would touch
  ansible.builtin.debug:
    msg: "{{ scan.devices | selectattr('updatable') | map(attribute='ip_address') | list }}"

- name: Ask two devices by MAC address for their firmware version
  ondrel.tamsel.tamsel_device_info:
    devices:
      - 00:06:66:12:ab:cd
      - 00:06:66:12:ab:ce
  register: named

- name: The first 20 devices heard, with their texts in Japanese
  ondrel.tamsel.tamsel_device_info:
    max: 20
    language: ja
'''

RETURN = r'''
devices:
  description:
    - One entry per device, in the order heard (scan) or named (I(devices)). The program's JSON keys in snake_case,
      every key below always present. Empty when no report was read.
  returned: always
  type: list
  elements: dict
  contains:
    target:
      description: The IP or MAC address as named in I(devices) (MAC addresses in lower case with colons); null for
        a scan.
      type: str
    ip_address:
      description: The device's IPv4 address; null for a MAC address that matched no device heard.
      type: str
      sample: 192.0.2.17
    mac_address:
      description: Lower-case MAC address; null when the device could not be asked and the neighbour table
        does not know it.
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
      description: The firmware version the device announced; null when it was not heard or named none.
      type: str
      sample: 2.38.3
    heard:
      description: The device's announcement was heard while the program listened (false for a named device that
        answered without being heard, for example from another subnet).
      type: bool
    updatable:
      description: An update would start on this device (heard on 2.38.3, not in ad-hoc mode).
      type: bool
    result:
      description: C(ok) (it answered, or asked for a password), C(failed) (see I(reason_code)), C(not-found) or
        C(not-done) (after I(timeout)).
      type: str
      sample: ok
    reason_code:
      description: Why the device did not end C(ok), for example C(no-answer) or C(deadline); null otherwise.
      type: str
    messages:
      description: The numbered texts the dialog would have shown, each with C(id) and C(text) (in I(language)).
      type: list
      elements: dict
    changed:
      description: Always false; nothing is sent that changes a device.
      type: bool
    path:
      description: Always null for a scan or query.
      type: str
    duration_ms:
      description: Time spent on this device, in milliseconds.
      type: int
    verification:
      description: Always null for a scan or query.
      type: str
    version_after:
      description: Always null for a scan or query.
      type: str
    identity_changed:
      description: The device answered at a known address with another MAC address than the ledger's, with
        C(previous_mac_address); null otherwise.
      type: dict
    pending_since:
      description: Always null for a scan or query.
      type: str
    held_since:
      description: Always null for a scan or query.
      type: str
      version_added: 3.0.0
counts:
  description: How many devices ended with each result (C(ok), C(failed), C(not_found), C(not_done), ...) and how many
    changed; null when no report was read.
  returned: always
  type: dict
  sample: {"ok": 3, "failed": 0, "not_found": 0, "changed": 0}
heard:
  description: How many distinct devices were heard; null when no report was read or a signal ended the run at once.
  returned: always
  type: int
  sample: 3
deadline_reached:
  description: I(timeout) passed before every device was queried; null when no report was read.
  returned: always
  type: bool
interrupted:
  description: A signal stopped the program before its end; null when no report was read.
  returned: always
  type: bool
program:
  description: Name and version of the program that ran; null when it printed no JSON document.
  returned: always
  type: dict
  sample: {"name": "tamsel-firmup-cli", "version": "2.0.0.0"}
error:
  description: The program's error document (C(code), C(message)) when the run could not start; null otherwise.
  returned: always
  type: dict
  sample: {"code": "port-in-use", "message": "UDP port 55555 is in use"}
cmd:
  description: The program's command line.
  returned: always
  type: list
  elements: str
rc:
  description: The program's exit status.
  returned: always
  type: int
stderr:
  description: What the program wrote to standard error (its progress and complaints).
  returned: always
  type: str
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import (
    check_options, common_argument_spec, failure_message, program_options, run_program, warn_if_nothing_heard)

NUMBERS = ('listen', 'max', 'jobs', 'timeout', 'expect_min')


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(
        devices=dict(type='list', elements='str'),
        max=dict(type='int'),
        jobs=dict(type='int'),
        timeout=dict(type='float'),
        expect_min=dict(type='int'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True,
                           mutually_exclusive=[('devices', 'max'), ('devices', 'expect_min')])
    check_options(module, NUMBERS)
    devices = module.params['devices']
    run = run_program(module, 'query' if devices else 'scan', program_options(module.params, NUMBERS),
                      targets=devices or (), read_only=True)

    returned = run.results()
    returned.update(devices=run.devices(), counts=run.snake('counts'), heard=run.get('heard'),
                    deadline_reached=run.get('deadlineReached'), interrupted=run.get('interrupted'))
    if run.problem or run.rc != 0:
        module.fail_json(msg=failure_message(run, module.params['expect_min']), changed=False, **returned)
    warn_if_nothing_heard(module, run)
    module.exit_json(changed=False, **returned)


if __name__ == '__main__':
    main()
