#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The collection's unit tests (ansible_collections/ondrel/tamsel/tests/unit)
with Debian's python3 and ansible-core: each module runs as on a managed host,
against a stub of tamsel-firmup-cli. Needs no built program, no device and no
network.

    collection_units.py FOLDER_THAT_HOLDS_ansible_collections [unittest options]
"""

import importlib
import importlib.util
import os
import sys
import unittest


def main():
    if importlib.util.find_spec("ansible") is None:
        print("skipped: needs Debian's ansible-core (scripts/install-deps test)")
        return 77
    root = os.path.abspath(sys.argv[1])
    sys.path.insert(0, root)
    unit = os.path.join(root, "ansible_collections", "ondrel", "tamsel", "tests", "unit")
    suite = unittest.TestSuite()
    for folder, _, names in sorted(os.walk(unit)):
        for name in sorted(names):
            if name.startswith("test_") and name.endswith(".py"):
                module = os.path.relpath(os.path.join(folder, name[:-3]), root).replace(os.sep, ".")
                suite.addTests(unittest.defaultTestLoader.loadTestsFromModule(importlib.import_module(module)))
    if not suite.countTestCases():
        print("no unit tests found in " + unit)
        return 1
    return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
