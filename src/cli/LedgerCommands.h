// SPDX-License-Identifier: MIT
#pragma once

struct CliContext;
struct CliRequest;

// history, devices and forget: what the ledger holds, without a word to any
// device. Returns the exit status.
int runLedgerCommand(const CliRequest &request, CliContext &context);
