#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The collection's integration targets
(ansible_collections/ondrel/tamsel/tests/integration/targets), run by
ansible-test on this machine as the test host: the modules as Ansible runs
them, against a stub of tamsel-firmup-cli. Needs no built program, no device
and no network.

    collection_integration.py FOLDER_THAT_HOLDS_ansible_collections [TARGET...]
"""

import os
import shutil
import subprocess
import sys
import tempfile


def main():
    if not shutil.which("ansible-test"):
        print("skipped: needs Debian's ansible-core (scripts/install-deps test)")
        return 77
    version = "%d.%d" % sys.version_info[:2]
    with tempfile.TemporaryDirectory(prefix="tamsel-integration-") as work:
        # ansible-test writes its results into the collection and wants it
        # beneath a folder ansible_collections/: it runs on a copy.
        collection = os.path.join(work, "root", "ansible_collections", "ondrel", "tamsel")
        shutil.copytree(os.path.join(sys.argv[1], "ansible_collections", "ondrel", "tamsel"), collection)
        # Debian's Python first, the one that carries ansible-core.
        env = dict(os.environ, HOME=os.path.join(work, "home"),
                   PATH=os.pathsep.join([os.path.dirname(sys.executable), os.environ.get("PATH", "")]))
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "TAMSEL_DEVICE_PASSWORD"):
            env.pop(name, None)
        command = ["ansible-test", "integration", "--local", "--python", version, "--color", "no"] + sys.argv[2:]
        return 0 if subprocess.run(command, cwd=collection, env=env).returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
