# SPDX-License-Identifier: MIT
"""Stands in for tamsel-firmup-cli in the collection's tests.

It answers from replies.json beside it: for each command (update, scan, ...),
a list of replies taken in turn, the last one again when the list runs out.
A reply is {"document": {...}} or {"stdout": "..."}, with "rc" and "stderr".
Each call is appended to calls.jsonl beside it: its arguments, the language
settings of its environment and the password file it was handed (mode and
first line), read while the caller still keeps it."""

import json
import os
import stat
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENVIRONMENT = ('LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG', 'TAMSEL_DEVICE_PASSWORD')


def password_file(argv):
    if '--password-file' not in argv:
        return None
    path = argv[argv.index('--password-file') + 1]
    with open(path, encoding='utf-8') as stream:
        first_line = stream.readline().rstrip('\n')
    return {'path': path, 'mode': '%o' % stat.S_IMODE(os.stat(path).st_mode), 'content': first_line}


def main():
    argv = sys.argv[1:]
    command = argv[0] if argv else None
    log = os.path.join(HERE, 'calls.jsonl')
    earlier = []
    if os.path.exists(log):
        with open(log, encoding='utf-8') as stream:
            earlier = [json.loads(line) for line in stream if line.strip()]
    call = {'argv': argv, 'env': dict((name, os.environ.get(name)) for name in ENVIRONMENT),
            'password_file': password_file(argv)}
    with open(log, 'a', encoding='utf-8') as stream:
        stream.write(json.dumps(call) + '\n')

    with open(os.path.join(HERE, 'replies.json'), encoding='utf-8') as stream:
        replies = json.load(stream).get(command) or [{'stderr': 'the stub has no reply for %s\n' % command, 'rc': 2}]
    turn = sum(1 for seen in earlier if seen['argv'][:1] == [command])
    reply = replies[min(turn, len(replies) - 1)]
    sys.stderr.write(reply.get('stderr', ''))
    if 'document' in reply:
        sys.stdout.write(json.dumps(reply['document'], indent=4) + '\n')
    else:
        sys.stdout.write(reply.get('stdout', ''))
    return reply.get('rc', 0)


if __name__ == '__main__':
    sys.exit(main())
