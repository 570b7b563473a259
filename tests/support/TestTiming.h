// SPDX-License-Identifier: MIT
#pragma once

#include "channel/ProtocolTiming.h"

#include <QtGlobal>

// Protocol timing shortened for tests; installed for the lifetime of the object.
// The other components take their waits when they are made (LedgerTiming,
// SystemTiming, UiTiming, CliTiming): a test hands shorter ones to them there.
class ScopedFastTiming {
public:
    explicit ScopedFastTiming(quint16 commandPort = 2000, quint16 announcementPort = 55555)
        : saved(timing())
    {
        using std::chrono::milliseconds;
        ProtocolTiming fast;
        fast.emptyPollPause = milliseconds(20);
        fast.listenMargin = milliseconds(200);
        fast.probePause = milliseconds(150);
        fast.escapePause = milliseconds(10);
        fast.replyWait = milliseconds(1000);
        fast.connectWait = milliseconds(1000);
        fast.commandPause = milliseconds(30);
        fast.macLookupPingBound = milliseconds(500);
        fast.pingAnswerPause = milliseconds(60);
        fast.listingPause = milliseconds(40);
        fast.downloadStep = milliseconds(30);
        fast.endPause = milliseconds(10);
        fast.ledBlinkTime = milliseconds(300);
        fast.commandPort = commandPort;
        fast.announcementPort = announcementPort;
        setTiming(fast);
    }
    ~ScopedFastTiming() { setTiming(saved); }
    ScopedFastTiming(const ScopedFastTiming &) = delete;
    ScopedFastTiming &operator=(const ScopedFastTiming &) = delete;

    // Change one field of the installed timing.
    template <typename Edit> void edit(Edit change)
    {
        ProtocolTiming t = timing();
        change(t);
        setTiming(t);
    }

private:
    ProtocolTiming saved;
};
