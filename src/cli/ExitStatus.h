// SPDX-License-Identifier: MIT
#pragma once

// What tamsel-firmup-cli tells the script that started it.
namespace ExitStatus {
constexpr int AllWell = 0;         // every requested device ended well (updated or already up to date)
constexpr int SomeFailed = 1;      // at least one device failed or was refused
constexpr int UsageOrSettings = 2; // wrong command line, unreadable password file, incomplete settings
constexpr int PortInUse = 3;       // another program holds the announcement port
constexpr int ListenFailed = 4;    // the announcement port cannot be listened on for another reason
constexpr int OutputFailed = 5;    // the report could not be written; it takes the place of 0 and 1 only
constexpr int Interrupted = 130;   // SIGINT (Ctrl+C): the run did not come to its end
constexpr int Terminated = 143;    // SIGTERM: likewise
} // namespace ExitStatus
