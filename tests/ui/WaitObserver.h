// SPDX-License-Identifier: MIT
#pragma once

#include "ui/waitDialog.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>

// Records each opening and closing of the wait dialog, with what it showed.
class WaitObserver : public QObject {
public:
    // The dialog's state at one Show event; the n-th entry belongs to the n-th "open" in `events`.
    struct Opening {
        QString title;
        QString message;
        bool barVisible = false;
        int barValue = -1;
    };

    // The dialog must outlive the observer, whose destructor still calls it.
    explicit WaitObserver(waitDialog &dialog) : watched(dialog) { dialog.installEventFilter(this); }
    ~WaitObserver() override { watched.removeEventFilter(this); }

    QStringList events; // "open" and "close", in order
    QList<Opening> openings;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == &watched && event->type() == QEvent::Show) {
            events.append(QStringLiteral("open"));
            const auto *label = watched.findChild<QLabel *>(QStringLiteral("IDC_WAIT_MESSAGE"));
            // isVisibleTo() asks whether the bar would show along with the dialog, so the dialog's
            // own visibility does not matter.
            openings.append({watched.windowTitle(), label ? label->text() : QString(),
                             watched.progressBar->isVisibleTo(&watched), watched.progressBar->value()});
        } else if (object == &watched && event->type() == QEvent::Hide) {
            events.append(QStringLiteral("close"));
        }
        // False passes the event on, so the dialog behaves as if unobserved.
        return false;
    }

private:
    waitDialog &watched;
};
