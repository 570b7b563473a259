# SPDX-License-Identifier: MIT
"""Stands in for tamsel-firmup-cli in the collection's tests.

It first reads its command line as the program does, as far as the collection
uses it: a command, its options (a value after those that take one), and the
targets after "--". A command line the program would refuse ends, as there,
with exit status 2 and an error document of code "usage", whatever the
replies say.

Otherwise it answers from replies.json beside it: for each command (update,
scan, ...), a list of replies taken in turn, the last one again when the list
runs out. A reply is {"document": {...}} or {"stdout": "..."}, with "rc" and
"stderr".

Each call is appended to calls.jsonl beside it: its arguments, the language
settings of its environment, the password file it was handed (mode and first
line, read while the caller still keeps it) and the usage error, if any."""

import json
import os
import stat
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENVIRONMENT = ('LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG', 'TAMSEL_DEVICE_PASSWORD')
SCHEMA_VERSION = 3

# Each command's options: True for those that take a value.
ON_DEVICES = {'--listen': True, '--jobs': True, '--timeout': True}
OPTIONS = {
    'scan': dict(ON_DEVICES, **{'--max': True, '--expect-min': True}),
    'query': dict(ON_DEVICES, **{'--devices': True}),
    'led': dict(ON_DEVICES, **{'--devices': True, '--dry-run': False, '--password-file': True}),
    'update': dict(ON_DEVICES, **{'--devices': True, '--all': False, '--dry-run': False, '--expect-min': True,
                                  '--password-file': True, '--verify-wait': True, '--canary': True,
                                  '--max-failures': True, '--force': False}),
    'history': {'--since': True, '--limit': True},
    'devices': {},
    'forget': {},
}
EVERY_COMMAND = {'--json': False, '--no-input': False, '--ledger': True}
# The commands that write the ledger, and those that read it.
RECORDING = ('scan', 'query', 'led', 'update')
READING = RECORDING + ('history', 'devices')


def read_command_line(argv):
    """(command, options, targets, None) or, for a command line the program
    refuses, (command, options, targets, why)."""
    command = argv[0] if argv else None
    if command not in OPTIONS:
        return command, {}, [], 'unknown command %r' % command
    known = dict(EVERY_COMMAND, **OPTIONS[command])
    if command in RECORDING:
        known['--no-ledger'] = False
    if command in READING:
        known['--ledger-read-only'] = False
    options, targets = {}, []
    words = iter(argv[1:])
    for word in words:
        if word == '--':
            targets += list(words)
        elif word.startswith('-'):
            if word not in known:
                return command, options, targets, '%s does not take %s' % (command, word)
            options[word] = next(words, None) if known[word] else True
            if options[word] is None:
                return command, options, targets, '%s needs a value' % word
        else:
            targets.append(word)
    return command, options, targets, refusal(command, options, targets)


def refusal(command, options, targets):
    """Why the program would refuse these options together, or None."""
    if '--no-ledger' in options and ('--ledger' in options or '--ledger-read-only' in options):
        return '--no-ledger goes with neither --ledger nor --ledger-read-only'
    if command == 'update' and bool(targets or '--devices' in options) == ('--all' in options):
        return 'update needs either targets or --all'
    if command in ('led', 'forget') and not targets and '--devices' not in options:
        return '%s needs at least one target' % command
    if (command == 'update' and '--canary' in options and options.get('--verify-wait') == '0'
            and '--dry-run' not in options):
        return '--canary needs a verification: --verify-wait must not be 0'
    return None


def password_file(options):
    if '--password-file' not in options:
        return None
    path = options['--password-file']
    with open(path, encoding='utf-8') as stream:
        first_line = stream.readline().rstrip('\n')
    return {'path': path, 'mode': '%o' % stat.S_IMODE(os.stat(path).st_mode), 'content': first_line}


def main():
    argv = sys.argv[1:]
    command, options, _targets, usage = read_command_line(argv)
    log = os.path.join(HERE, 'calls.jsonl')
    earlier = []
    if os.path.exists(log):
        with open(log, encoding='utf-8') as stream:
            earlier = [json.loads(line) for line in stream if line.strip()]
    call = {'argv': argv, 'env': dict((name, os.environ.get(name)) for name in ENVIRONMENT),
            'password_file': password_file(options) if not usage else None, 'usage': usage}
    with open(log, 'a', encoding='utf-8') as stream:
        stream.write(json.dumps(call) + '\n')
    if usage:
        sys.stdout.write(json.dumps({'schemaVersion': SCHEMA_VERSION,
                                     'program': {'name': 'tamsel-firmup-cli', 'version': 'stub'},
                                     'error': {'code': 'usage', 'message': usage}}) + '\n')
        return 2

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
