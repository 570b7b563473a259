// SPDX-License-Identifier: MIT
#pragma once

// What tamsel-firmup-cli tells the script that started it.
namespace ExitStatus {
// Every requested device ended well: updated (or would be), up to date, not
// applicable, waiting for its restart on record; ok for query and led.
constexpr int AllWell = 0;
// A device failed, was refused, not found or not done, an update was not
// verified (silent, not taken), too few devices were heard, or the deadline came.
constexpr int SomeFailed = 1;
// Wrong command line, unreadable devices or password file, incomplete
// settings, a ledger that history, devices or forget cannot read.
constexpr int UsageOrSettings = 2;
constexpr int PortInUse = 3;       // another program holds the announcement port
constexpr int ListenFailed = 4;    // the announcement port cannot be listened on for another reason
constexpr int OutputFailed = 5;    // the report could not be written; it takes the place of 0 and 1 only
constexpr int LedgerUnusable = 6;  // a real update whose ledger cannot be used: no module changes off the record
constexpr int Interrupted = 130;   // SIGINT (Ctrl+C): the run did not come to its end
constexpr int Terminated = 143;    // SIGTERM: likewise
} // namespace ExitStatus
