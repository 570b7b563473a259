# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    # The options of the action group group/ondrel.tamsel.tamsel: every module
    # takes them, so that module_defaults can set them once for all. A module
    # older than an option gives the option's version_added itself.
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
  ledger:
    description:
      - The program's ledger, the SQLite file in which it records the devices it met and each update, dry run and
        LED blink.
      - The program's own default (C($XDG_STATE_HOME/tamsel-firmup/ledger.sqlite) of the user the module runs as,
        C(~/.local/state/...) when C(XDG_STATE_HOME) is unset) when left out.
      - In check mode, and always for the C(_info) modules, the program reads the ledger and writes nothing to it
        (C(--ledger-read-only)); a ledger that does not exist is not created then.
    type: path
  listen:
    description:
      - Seconds to listen for announcements, from 0.001 to 3600. The program's own default (10) when left out.
    type: float
  password:
    description:
      - The devices' password, for password-locked devices.
      - Handed to the program in a file that only the module's user can read, in the module's private temporary
        directory, never on its command line, and removed when the program ends.
      - One line of at most 4096 bytes of UTF-8 without control characters. An empty password fails the task before
        the program runs; leave the option out for devices without a password.
      - Give the password here, from a vault, and not in the task's C(environment) as C(TAMSEL_DEVICE_PASSWORD).
        Ansible writes a task's environment into the command line it shows at C(-vvv), so that the password would
        appear in the output.
    type: str
requirements:
  - C(tamsel-firmup-cli) of the same release as the collection on the managed host (Debian package C(tamsel-firmup)).
    The modules read its JSON of C(schemaVersion) 3 and 2, but the program of C(schemaVersion) 2 lacks
    C(--ledger-read-only), which check mode and the C(_info) modules pass, and the C(led) of several devices.
  - Python 3.6 or later on the managed host.
'''
