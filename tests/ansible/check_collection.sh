#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The collection as Ansible sees it: ansible-doc renders every module, each
# module's action_group attribute names the group that meta/runtime.yml gives
# it, and the sample playbook and inventory pass ansible-playbook's syntax check.
#   check_collection.sh FOLDER_THAT_HOLDS_ansible_collections
set -euo pipefail

command -v ansible-doc >/dev/null || { echo "skipped: needs Debian's ansible-core (scripts/install-deps test)"; exit 77; }
root=$(cd "$1" && pwd)
collection=$root/ansible_collections/ondrel/tamsel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/tmp
export ANSIBLE_COLLECTIONS_PATH=$root ANSIBLE_COLLECTIONS_SCAN_SYS_PATH=false ANSIBLE_NOCOLOR=1

listed=$(ansible-doc -t module -l ondrel.tamsel)
modules=(tamsel_device_info tamsel_firmware tamsel_led tamsel_ledger_info)
for module in "${modules[@]}"; do
    grep -q "^ondrel\.tamsel\.$module " <<<"$listed" || { echo "ansible-doc -l does not list $module:"; echo "$listed"; exit 1; }
    page=$(ansible-doc "ondrel.tamsel.$module" 2>"$work/complaints") || { cat "$work/complaints"; exit 1; }
    [[ ! -s $work/complaints ]] || { echo "ansible-doc $module complains:"; cat "$work/complaints"; exit 1; }
    for section in "> ONDREL.TAMSEL.${module^^}" "OPTIONS" "ATTRIBUTES" "EXAMPLES:" "RETURN VALUES:"; do
        grep -qF "$section" <<<"$page" || { echo "ansible-doc $module has no $section:"; echo "$page"; exit 1; }
    done
done
ansible-doc --json "${modules[@]/#/ondrel.tamsel.}" >"$work/docs.json"
/usr/bin/python3 - "$collection/meta/runtime.yml" "$work/docs.json" <<'CHECK'
import json, sys, yaml
with open(sys.argv[1]) as runtime:
    groups = yaml.safe_load(runtime)["action_groups"]
with open(sys.argv[2]) as docs:
    docs = json.load(docs)
for name, entry in sorted(docs.items()):
    claimed = set(entry["doc"]["attributes"]["action_group"]["membership"])
    given = {"ondrel.tamsel." + group for group, members in groups.items() if name.split(".")[-1] in members}
    if claimed != given:
        sys.exit("%s: action_group says %s, meta/runtime.yml %s" % (name, sorted(claimed), sorted(given)))
CHECK
ansible-playbook --syntax-check -i "$collection/examples/inventory.yml" ondrel.tamsel.update_firmware
echo "ansible-doc renders ${#modules[@]} modules in their action group; the sample playbook and inventory pass the syntax check"
