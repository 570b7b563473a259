# -*- coding: utf-8 -*-
# Copyright (c) 2026 Ondrel
# SPDX-License-Identifier: MIT

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):
    # The options that every module hands to tamsel-firmup-cli as they are.
    DOCUMENTATION = r'''
options:
  listen:
    description:
      - Seconds to listen for announcements. The program's own default (10) when left out.
    type: float
  expect_min:
    description:
      - Fail when fewer than this many devices were heard, for example when a firewall drops the announcements.
    type: int
  executable:
    description:
      - Path of C(tamsel-firmup-cli). Found in the managed host's C(PATH) when left out.
    type: path
requirements:
  - C(tamsel-firmup-cli) on the managed host (Debian package C(tamsel-firmup))
'''
