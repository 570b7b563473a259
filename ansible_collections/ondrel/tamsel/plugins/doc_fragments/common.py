# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    # The options of the action group group/ondrel.tamsel.tamsel: every module
    # takes them, so that module_defaults can set them once for all.
    DOCUMENTATION = r'''
options:
  executable:
    description:
      - Path of C(tamsel-firmup-cli). Found in the managed host's C(PATH) when left out.
    type: path
  language:
    description:
      - The language of the texts in the returned C(messages) (C(en) English, C(ja) Japanese).
      - The program runs with C(LC_ALL=C.UTF-8) and, for C(ja), C(LANGUAGE=ja); the controller's and the managed
        host's locale settings do not reach it.
    type: str
    choices: [en, ja]
    default: en
    version_added: 2.0.0
  ledger:
    description:
      - The program's ledger, the SQLite file in which it records each update and the devices it met.
      - The program's own default (C($XDG_STATE_HOME/tamsel-firmup/ledger.sqlite) of the user the module runs as)
        when left out.
    type: path
    version_added: 2.0.0
  listen:
    description:
      - Seconds to listen for announcements, from 0.001 to 3600. The program's own default (10) when left out.
      - Not used by M(ondrel.tamsel.tamsel_ledger_info), which reads only the ledger.
    type: float
  password:
    description:
      - The devices' password, for password-locked devices. Used by M(ondrel.tamsel.tamsel_firmware) only; the
        other modules accept it so that C(module_defaults) can set it for the whole group.
      - Handed to the program in a file that only the module's user can read, in the module's private temporary
        directory, never on its command line, and removed when the program ends.
      - Give the password here, from a vault, and not in the task's C(environment) as C(TAMSEL_DEVICE_PASSWORD).
        Ansible writes a task's environment into the command line it shows at C(-vvv), so that the password would
        appear in the output.
    type: str
requirements:
  - C(tamsel-firmup-cli) of the same release as the collection (JSON C(schemaVersion) 2) on the managed host (Debian
    package C(tamsel-firmup))
'''
