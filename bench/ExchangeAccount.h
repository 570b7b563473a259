// SPDX-License-Identifier: MIT
#pragma once

#include "channel/ProtocolTiming.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

// Adds up the pauses and waits that the device protocol itself prescribes for
// an exchange that really happened, from the command lines the simulated
// modules received and the announcement polls that found nothing. Reply
// time-outs are bounds, not waits, and count only as far as they are used:
// the simulated modules answer at once.
class ExchangeAccount {
public:
    explicit ExchangeAccount(const ProtocolTiming &timing);

    // Every line that one module received, in order.
    void addModuleCommands(const QStringList &lines);
    void addEmptyAnnouncementPolls(int count);
    // The pause before an update closes its connection.
    void addUpdateEnd();

    std::chrono::milliseconds total() const;
    // "4 x login (1000+250+250 ms) + ...", for the printed figures.
    QString formula() const;
    // Lines that no rule covers; a run with any of them is not accounted for.
    QStringList unaccounted() const { return unknownLines; }

private:
    struct Item {
        QString what;
        std::chrono::milliseconds each;
        QString eachText;
        int count = 0;
    };
    Item &item(const QString &what);

    ProtocolTiming wait;
    std::vector<Item> items;
    QStringList unknownLines;
};
