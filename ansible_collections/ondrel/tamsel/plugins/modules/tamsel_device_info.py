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
  - Runs C(tamsel-firmup-cli scan --json) on the managed host and returns every device that announced itself
    while the program listened, in the order heard, after querying each one for its name, MAC address and access
    mode.
  - Announcements are broadcasts that routers do not forward, so the managed host must sit in the devices' subnet.
  - Never changes a device. The program listens on UDP port 55555, so two runs on one host cannot overlap.
  - Fails when the program ends with a non-zero exit status (a device did not answer its query, fewer devices
    than I(expect_min) were heard, the port is in use); the devices are returned all the same.
author:
  - TAMSEL Firmup Utility maintainers (@ondrel)
extends_documentation_fragment:
  - action_common_attributes
  - ondrel.tamsel.firmup_cli
attributes:
  check_mode:
    support: full
    details: The module never changes anything; it runs the same scan in check mode.
  diff_mode:
    support: none
  platform:
    platforms: posix
options:
  jobs:
    description:
      - Query up to this many devices at once. The program's own default (4) when left out.
    type: int
notes:
  - The module is an C(_info) module; it always reports C(changed=false).
seealso:
  - module: ondrel.tamsel.tamsel_firmware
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
'''

RETURN = r'''
devices:
  description:
    - One entry per device heard, in the order heard. The program's JSON keys in snake_case.
  returned: when the program printed a report
  type: list
  elements: dict
  contains:
    ip_address:
      description: The device's IPv4 address.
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
    version_before:
      description: The firmware version the device announced; null when it named none.
      type: str
      sample: 2.38.3
    updatable:
      description: An update would start on this device.
      type: bool
    result:
      description: C(ok), C(failed) or C(not-found).
      type: str
    reason_code:
      description: Why the device did not end C(ok), for example C(no-answer); null otherwise.
      type: str
    messages:
      description: The numbered texts the dialog would have shown, each with C(id) and C(text).
      type: list
      elements: dict
    duration_ms:
      description: Time spent on this device.
      type: int
counts:
  description: How many devices ended with each result (C(ok), C(failed), C(not_found), ...) and how many changed.
  returned: when the program printed a report
  type: dict
  sample: {"ok": 3, "failed": 0, "not_found": 0, "changed": 0}
heard:
  description: How many distinct devices were heard.
  returned: when the program printed a report
  type: int
  sample: 3
program:
  description: Name and version of the program that ran.
  returned: when the program printed JSON
  type: dict
  sample: {"name": "tamsel-firmup-cli", "version": "1.0.1.0"}
error:
  description: The program's error document (C(code), C(message)) when the run could not start.
  returned: when the program could not start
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
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.ondrel.tamsel.plugins.module_utils.firmup_cli import (
    finish, run_program, shared_argument_spec, shared_options)


def main():
    module = AnsibleModule(argument_spec=shared_argument_spec(), supports_check_mode=True)
    run = run_program(module, 'scan', shared_options(module.params))
    finish(module, run, changed=False, expect_min=module.params['expect_min'])


if __name__ == '__main__':
    main()
