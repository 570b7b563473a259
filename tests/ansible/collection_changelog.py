#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The collection's changelog: CHANGELOG.rst is what changelogs/changelog.yaml
renders (scripts/collection-changelog --check), and the script releases
fragments and lays the changelog out as antsibull-changelog does, shown on a
small collection of its own.

    collection_changelog.py FOLDER_THAT_HOLDS_ansible_collections [unittest options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

root = None  # the folder that holds ansible_collections/ and scripts/

GALAXY = "namespace: ondrel\nname: tamsel\nversion: 1.1.0\n"
CHANGES = """\
---
ancestor: 0.9.0
releases:
  1.0.0:
    changes:
      release_summary: The first one.
      bugfixes:
        - zeta - the last fix.
        - alpha - the first fix,
          over two lines.
    modules:
      - name: old_module
        description: Came first
        namespace: ''
    release_date: '2026-01-02'
"""
MODULE = '''DOCUMENTATION = r"""
module: new_module
short_description: Came later
version_added: 1.1.0
"""
'''
# What antsibull-changelog renders of CHANGES, then of the release of 1.1.0.
RENDERED_1_0_0 = """\
===========================
Ondrel.Tamsel Release Notes
===========================

.. contents:: Topics

This changelog describes changes after version 0.9.0.

v1.0.0
======

Release Summary
---------------

The first one.

Bugfixes
--------

- alpha - the first fix, over two lines.
- zeta - the last fix.

New Modules
-----------

- ondrel.tamsel.old_module - Came first
"""
RENDERED_1_1_0 = RENDERED_1_0_0.replace("""
v1.0.0
======
""", """
v1.1.0
======

Release Summary
---------------

The second one.

Minor Changes
-------------

- beta - a change.

Breaking Changes / Porting Guide
--------------------------------

- gamma - a break.

New Modules
-----------

- ondrel.tamsel.new_module - Came later

v1.0.0
======
""")


class CollectionChangelogTest(unittest.TestCase):
    def script(self, *arguments):
        return subprocess.run([sys.executable, os.path.join(root, "scripts", "collection-changelog")]
                              + list(arguments), capture_output=True, text=True, check=False)

    def test_the_collection_changelog_is_in_order(self):
        checked = self.script("--check")
        self.assertEqual(checked.returncode, 0, checked.stderr)

    def small_collection(self):
        """A collection of this test's own, with the real changelog configuration."""
        work = tempfile.TemporaryDirectory(prefix="tamsel-changelog-")
        self.addCleanup(work.cleanup)
        folder = os.path.join(work.name, "tamsel")
        os.makedirs(os.path.join(folder, "changelogs", "fragments"))
        os.makedirs(os.path.join(folder, "plugins", "modules"))
        shutil.copy(os.path.join(root, "ansible_collections", "ondrel", "tamsel", "changelogs", "config.yaml"),
                    os.path.join(folder, "changelogs"))
        for path, text in (("galaxy.yml", GALAXY), ("changelogs/changelog.yaml", CHANGES),
                           ("plugins/modules/new_module.py", MODULE)):
            with open(os.path.join(folder, path), "w", encoding="utf-8") as stream:
                stream.write(text)
        return folder

    def fragment(self, folder, name, text):
        with open(os.path.join(folder, "changelogs", "fragments", name), "w", encoding="utf-8") as stream:
            stream.write(textwrap.dedent(text))

    def read(self, folder, path):
        with open(os.path.join(folder, path), encoding="utf-8") as stream:
            return stream.read()

    def test_renders_and_releases_as_antsibull_changelog_does(self):
        folder = self.small_collection()
        rendered = self.script("--collection", folder)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(self.read(folder, "CHANGELOG.rst"), RENDERED_1_0_0)

        self.fragment(folder, "1.1.0.yml", "release_summary: The second one.\n")
        self.fragment(folder, "beta.yml",
                      "minor_changes:\n  - beta - a change.\nbreaking_changes:\n  - gamma - a break.\n")
        self.fragment(folder, "chore.yml", "trivial:\n  - a test tidied up.\n")
        self.fragment(folder, "notes.txt", "not a fragment")
        released = self.script("release", "--date", "2026-03-04", "--collection", folder)
        self.assertEqual(released.returncode, 0, released.stderr)
        self.assertEqual(self.read(folder, "CHANGELOG.rst"), RENDERED_1_1_0)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "changelogs", "fragments"))), ["notes.txt"])
        changes = self.read(folder, "changelogs/changelog.yaml")
        for recorded in ("release_date: '2026-03-04'", "- 1.1.0.yml", "- chore.yml", "name: new_module"):
            self.assertIn(recorded, changes)
        self.assertNotIn("tidied", changes)
        self.assertEqual(self.script("--check", "--collection", folder).returncode, 0)

        # A later fragment joins the release of the same version.
        self.fragment(folder, "late.yml", "bugfixes:\n  - delta - a late fix.\n")
        self.assertEqual(self.script("release", "--collection", folder).returncode, 0)
        self.assertIn("- delta - a late fix.\n\nNew Modules", self.read(folder, "CHANGELOG.rst"))
        self.assertIn("release_date: '2026-03-04'", self.read(folder, "changelogs/changelog.yaml"))

    def test_check_says_what_is_amiss(self):
        cases = [
            # what is done to a rendered collection, what the check says
            ("edited", "CHANGELOG.rst is not what changelog.yaml renders"),
            ("unknown section", "odd.yml: unknown section 'features'"),
            ("not a list", "odd.yml: bugfixes must be a list of texts"),
            ("waiting", "fragments wait though galaxy.yml's version 1.0.0 is in changelog.yaml"),
            ("module not listed", "module new_module (version_added 1.0.0) is not among the new modules of release"
                                  " 1.0.0"),
        ]
        for change, message in cases:
            with self.subTest(change=change):
                folder = self.small_collection()
                self.assertEqual(self.script("--collection", folder).returncode, 0)
                if change == "edited":
                    with open(os.path.join(folder, "CHANGELOG.rst"), "a", encoding="utf-8") as stream:
                        stream.write("- a line by hand\n")
                elif change == "unknown section":
                    self.fragment(folder, "odd.yml", "features:\n  - foo - a feature.\n")
                elif change == "not a list":
                    self.fragment(folder, "odd.yml", "bugfixes: foo - a fix.\n")
                elif change == "waiting":
                    self.fragment(folder, "fix.yml", "bugfixes:\n  - foo - a fix.\n")
                    with open(os.path.join(folder, "galaxy.yml"), "w", encoding="utf-8") as stream:
                        stream.write(GALAXY.replace("1.1.0", "1.0.0"))
                else:
                    with open(os.path.join(folder, "plugins", "modules", "new_module.py"), "w",
                              encoding="utf-8") as stream:
                        stream.write(MODULE.replace("1.1.0", "1.0.0"))
                checked = self.script("--check", "--collection", folder)
                self.assertEqual(checked.returncode, 1)
                self.assertIn(message, checked.stderr)


def main():
    global root
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    try:
        import yaml  # noqa: F401  pylint: disable=unused-import
    except ImportError:
        print("skipped: needs PyYAML (python3-yaml, with Debian's ansible-core)")
        sys.exit(77)
    root = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
