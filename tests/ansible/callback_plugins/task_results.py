# SPDX-License-Identifier: MIT
"""Keeps each task's result per host in the JSON file that TAMSEL_TASK_RESULTS
names, so that a test reads the results while Ansible prints its usual output.
ansible-core alone has no callback that prints JSON."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'task_results'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self._results = {}

    def _keep(self, result, status):
        # Callbacks get results without the keys that their event already says.
        kept = dict(result._result, failed=status == 'failed', skipped=status == 'skipped')
        self._results.setdefault(result._task.get_name(), {})[result._host.get_name()] = kept
        with open(os.environ['TAMSEL_TASK_RESULTS'], 'w') as stream:
            json.dump(self._results, stream, default=str)

    def v2_runner_on_ok(self, result):
        self._keep(result, 'ok')

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._keep(result, 'failed')

    def v2_runner_on_skipped(self, result):
        self._keep(result, 'skipped')
