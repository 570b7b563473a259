#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ansible's own sanity tests of the collection, as far as Debian's packages
carry them.

ansible-test runs the tests below itself. For its other tests it first
installs pinned tools from the Python package index into virtual
environments, which this machine cannot reach; four of them are run here
directly with ansible-test's own scripts and settings and Debian's packages of
the tools: validate-modules and runtime-metadata (python3-voluptuous), pep8
(pycodestyle) and yamllint. The import, pylint and ansible-doc tests do not
run (ansible-doc rendering is checked by check_collection.sh).

    sanity.py FOLDER_THAT_HOLDS_ansible_collections
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

ANSIBLE_TEST_TESTS = [
    "action-plugin-docs", "compile", "future-import-boilerplate", "ignores", "line-endings",
    "metaclass-boilerplate", "no-assert", "no-basestring", "no-dict-iteritems", "no-dict-iterkeys",
    "no-dict-itervalues", "no-get-exception", "no-illegal-filenames", "no-main-display", "no-smart-quotes",
    "no-unicode-literals", "replace-urlopen", "shebang", "symlinks", "use-argspec-type-path", "use-compat-six",
]
IGNORE_FILE = "tests/sanity/ignore-2.14.txt"


def ignored(collection):
    """(path, test:code) pairs of the collection's ignore file."""
    pairs = set()
    with open(os.path.join(collection, IGNORE_FILE), encoding="utf-8") as lines:
        for line in lines:
            entry = line.split("#", 1)[0].split()
            if entry:
                pairs.add((entry[0], entry[1]))
    return pairs


def files(collection, *extensions):
    """The collection's files that end so, relative to it."""
    found = []
    for folder, _, names in os.walk(collection):
        found += [os.path.relpath(os.path.join(folder, name), collection) for name in names
                  if name.endswith(extensions)]
    return sorted(found)


def collection_version(collection):
    with open(os.path.join(collection, "galaxy.yml"), encoding="utf-8") as galaxy:
        return next(line.split(":", 1)[1].strip() for line in galaxy if line.startswith("version:"))


def main():
    if not shutil.which("ansible-test"):
        print("skipped: needs Debian's ansible-core (scripts/install-deps test)")
        return 77
    import ansible_test
    sanity_scripts = os.path.join(os.path.dirname(ansible_test.__file__), "_util", "controller", "sanity")
    python = "/usr/bin/python3"
    version = "%d.%d" % sys.version_info[:2]
    failures = []

    with tempfile.TemporaryDirectory(prefix="tamsel-sanity-") as work:
        # ansible-test writes its results into the collection and lists files
        # through git when it finds a repository: it runs on a copy outside
        # the source tree, with a home of its own for its environments.
        root = os.path.join(work, "root")
        collection = os.path.join(root, "ansible_collections", "ondrel", "tamsel")
        shutil.copytree(os.path.join(sys.argv[1], "ansible_collections", "ondrel", "tamsel"), collection)
        env = dict(os.environ, HOME=os.path.join(work, "home"), ANSIBLE_COLLECTIONS_PATH=root,
                   PYTHONPATH=root)

        command = ["ansible-test", "sanity", "--color", "no", "--python", version]
        command += ["--test=" + test for test in ANSIBLE_TEST_TESTS]
        if subprocess.run(command, cwd=collection, env=env).returncode != 0:
            failures.append("ansible-test sanity")

        # yamllint reads the documentation of the plugins' Python files.
        plugins = [path for path in files(collection, ".py") if path.startswith("plugins/")]
        modules = [path for path in plugins if path.startswith("plugins/modules/")]
        # "--arg" (argparse takes the option's prefix) also imports each module
        # and checks its arguments against its documentation.
        checked = subprocess.run(
            [python, os.path.join(sanity_scripts, "validate-modules", "validate.py"), "--format", "json",
             "--arg", "--collection", "ansible_collections/ondrel/tamsel", "--collection-version",
             collection_version(collection)]
            + modules, cwd=collection, env=env, capture_output=True, text=True)
        if checked.returncode not in (0, 3) or checked.stderr:
            failures.append("validate-modules did not run: " + checked.stderr)
        else:
            skip = ignored(collection)
            for path, report in json.loads(checked.stdout).items():
                for error in report["errors"]:
                    if (path, "validate-modules:" + error["code"]) not in skip:
                        failures.append("validate-modules: %s: %s %s" % (path, error["code"], error["msg"]))

        metadata = subprocess.run([python, os.path.join(sanity_scripts, "code-smell", "runtime-metadata.py"),
                                   "meta/runtime.yml"], cwd=collection, env=env, capture_output=True, text=True)
        if metadata.returncode != 0 or metadata.stdout or metadata.stderr:
            failures.append("runtime-metadata: " + metadata.stdout + metadata.stderr)

        with open(os.path.join(sanity_scripts, "pep8", "current-ignore.txt"), encoding="utf-8") as codes:
            pep8_ignore = ",".join(code.strip() for code in codes if code.strip())
        pep8 = subprocess.run([python, "-m", "pycodestyle", "--max-line-length", "160", "--config", "/dev/null",
                               "--ignore", pep8_ignore] + files(collection, ".py"), cwd=collection)
        if pep8.returncode != 0:
            failures.append("pep8")

        linted = subprocess.run([python, os.path.join(sanity_scripts, "yamllint", "yamllinter.py")],
                                input="\n".join(files(collection, ".yml", ".yaml") + plugins), cwd=collection,
                                env=env, capture_output=True, text=True)
        messages = json.loads(linted.stdout)["messages"] if linted.returncode == 0 else None
        if messages != []:
            failures.append("yamllint: %s %s" % (messages, linted.stderr))

    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        print("sanity: %d ansible-test tests, validate-modules, runtime-metadata, pep8 and yamllint pass"
              % len(ANSIBLE_TEST_TESTS))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
