// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <chrono>

// Every fixed pause, time-out and port of the device protocol. The program
// always runs with the defaults; tests install shorter waits and free ports.
// The waits of the ledger, the sleep lock, the windows and the command line
// live with those components (ledger/LedgerTiming.h, system/SystemTiming.h,
// ui/UiTiming.h, cli/CliTiming.h).
struct ProtocolTiming {
    using ms = std::chrono::milliseconds;

    // Announcement listener
    ms emptyPollPause{500};           // after a poll that found no datagram
    int maxEmptyPolls = 20;           // empty polls in all before listening ends
    ms listenMargin{1000};            // slack on top of the polls before a busy sender is cut off

    // Connection
    ms connectWait{20000};            // longest wait for a connect; at most the reply wait

    // Login and command mode
    ms probePause{1000};              // connect, then look for the password prompt
    ms escapePause{250};              // before and after "$$$"
    ms replyWait{20000};              // longest wait for any reply

    // Queries and settings commands
    ms commandPause{500};             // after "get mac", "get wlan", "show io" and before each settings poll
    int settingsPolls = 5;            // receives that may pass without "AOK"/"ERR:"

    // Physical address lookup
    ms macLookupPingBound{2000};      // longest wait for the system ping to finish

    // Internet access check and update
    ms pingAnswerPause{3000};         // after "ping <host>"
    ms listingPause{1500};            // after "ls" and after "boot image N"
    ms downloadStep{10000};           // each of the three steps of a download attempt
    ms endPause{500};                 // before the update closes the connection

    // LED check
    ms ledBlinkTime{5000};            // between the two "lites"

    quint16 announcementPort = 55555; // UDP, receive only
    quint16 commandPort = 2000;       // TCP text command port of a module
};

// The timing in force. Read from any thread; change it only while no device
// operation runs.
const ProtocolTiming& timing();
void setTiming(const ProtocolTiming& replacement);

// Sleeps the calling thread for one of the pauses above.
void pause(std::chrono::milliseconds duration);
