#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ansible's own sanity tests of the collection, with Debian's packages of the
tools they run.

ansible-test installs each test's tools (pylint, pycodestyle, yamllint,
voluptuous, ...) at pinned versions from the Python package index into a
virtual environment of its own, which it names after those pins and reuses
once it holds its marker file. This machine cannot reach the index: each
environment is made here beforehand, on top of Debian's packages (venv
--system-site-packages), so that ansible-test finds it ready and runs every
sanity test of a collection but changelog (antsibull-changelog is not in
Debian; scripts/collection-changelog and its check, ansible_changelog, stand
in for it). pylint is Debian's 2.16 with ansible-test's collection settings
and plugins.

ansible-test compiles and imports the modules with the Pythons installed, here
only Debian's; the oldest Python of a managed host that tests/config.yml
names is held by a parse of the modules and module_utils with that version's
grammar.

    sanity.py FOLDER_THAT_HOLDS_ansible_collections
"""

import ast
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

PYTHON = "/usr/bin/python3"
# antsibull-changelog, the changelog test's tool, is not packaged in Debian.
NOT_RUN = ["changelog"]


def fill_virtual_environments(collection, home):
    """Makes every virtual environment ansible-test's sanity tests ask for,
    under the name ansible-test gives it, on Debian's packages."""
    # ansible-test's own naming: it hashes the pip commands it would run.
    # Its content layer finds the collection from the working directory.
    os.chdir(collection)
    from ansible_test._internal.commands.sanity import hash_pip_commands
    from ansible_test._internal.host_configs import NativePythonConfig
    from ansible_test._internal.python_requirements import collect_requirements
    from ansible_test._internal.util import ANSIBLE_TEST_DATA_ROOT

    version = "%d.%d" % sys.version_info[:2]
    python = NativePythonConfig(version=version, path=PYTHON)
    pattern = os.path.join(ANSIBLE_TEST_DATA_ROOT, "requirements", "sanity.*.txt")
    names = [os.path.basename(path)[len("sanity."):-len(".txt")] for path in sorted(glob.glob(pattern))]
    for name in names:
        if name in NOT_RUN:
            continue
        # The import test asks for a minimal environment, the others for a full one.
        for minimize in (False, True):
            commands = collect_requirements(python=python, controller=True, virtualenv=False, command=None,
                                            ansible=False, cryptography=False, coverage=False, minimize=minimize,
                                            sanity=name)
            path = os.path.join(home, ".ansible", "test", "venv", "sanity." + name, version,
                                hash_pip_commands(commands))
            if os.path.exists(os.path.join(path, "marker.txt")):
                continue
            subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", "--without-pip", path], check=True)
            with open(os.path.join(path, "meta.install.json"), "w", encoding="utf-8") as stream:
                json.dump([command.serialize() for command in commands], stream, indent=4)
            # Debian's PyYAML is built with libyaml.
            with open(os.path.join(path, "meta.yaml.json"), "w", encoding="utf-8") as stream:
                json.dump(True, stream)
            open(os.path.join(path, "marker.txt"), "w", encoding="utf-8").close()


def oldest_managed_python(collection):
    """The lowest Python version of tests/config.yml's modules.python_requires."""
    with open(os.path.join(collection, "tests", "config.yml"), encoding="utf-8") as stream:
        requires = yaml.safe_load(stream)["modules"]["python_requires"]
    found = re.fullmatch(r">=\s*(\d+)\.(\d+)", requires.strip())
    if not found:
        raise ValueError("tests/config.yml: python_requires %r is not of the form >=X.Y" % requires)
    return int(found.group(1)), int(found.group(2))


def unparsable_on(collection, version):
    """The modules' and module_utils' files that the grammar of that Python
    version does not take, with why."""
    problems = []
    for folder in ("plugins/modules", "plugins/module_utils"):
        for path in sorted(glob.glob(os.path.join(collection, folder, "*.py"))):
            with open(path, encoding="utf-8") as stream:
                source = stream.read()
            try:
                ast.parse(source, filename=path, feature_version=version)
            except SyntaxError as error:
                problems.append("%s:%s: %s" % (os.path.relpath(path, collection), error.lineno, error.msg))
    return problems


def main():
    if not shutil.which("ansible-test"):
        print("skipped: needs Debian's ansible-core (scripts/install-deps test)")
        return 77
    failures = []
    with tempfile.TemporaryDirectory(prefix="tamsel-sanity-") as work:
        # ansible-test writes its results into the collection and lists files
        # through git when it finds a repository: it runs on a copy outside
        # the source tree, with a home of its own for its environments.
        root = os.path.join(work, "root")
        home = os.path.join(work, "home")
        collection = os.path.join(root, "ansible_collections", "ondrel", "tamsel")
        shutil.copytree(os.path.join(sys.argv[1], "ansible_collections", "ondrel", "tamsel"), collection,
                        ignore=shutil.ignore_patterns("__pycache__"))
        fill_virtual_environments(collection, home)

        env = dict(os.environ, HOME=home)
        command = ["ansible-test", "sanity", "--color", "no", "--python", "%d.%d" % sys.version_info[:2]]
        command += ["--skip-test=" + test for test in NOT_RUN]
        if subprocess.run(command, cwd=collection, env=env, check=False).returncode != 0:
            failures.append("ansible-test sanity")

        oldest = oldest_managed_python(collection)
        for problem in unparsable_on(collection, oldest):
            failures.append("not Python %d.%d: %s" % (oldest + (problem,)))

    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("sanity: ansible-test sanity passes but for %s; the modules parse as Python %d.%d"
              % (", ".join(NOT_RUN), oldest[0], oldest[1]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
