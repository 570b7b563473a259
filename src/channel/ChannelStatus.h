// SPDX-License-Identifier: MIT
#pragma once

// Status codes of the command channel. Operations return them as plain ints.
namespace ChannelStatus {
constexpr int Success = 0;
constexpr int SocketError = -1;         // connect, send or receive failed
constexpr int ClosedByDevice = 1;       // a receive delivered no bytes
constexpr int SetSendFailed = 2;        // sendSetCommand could not send
constexpr int EmptyPasswordReply = 3;   // the reply to the password was empty
constexpr int DeviceRefused = 4;        // "ERR:"
constexpr int NoAcknowledgement = 5;    // the polls passed without "AOK" or "ERR:"
constexpr int IoBitSet = 6;             // I/O value has bit 0x200 set
constexpr int IoBitClear = 7;           // I/O value has bit 0x200 clear
constexpr int PasswordRequired = 8;     // prompt met while asking was not allowed
constexpr int TimedOut = 9;             // nothing arrived within the reply wait
} // namespace ChannelStatus
