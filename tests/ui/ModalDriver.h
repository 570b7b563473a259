// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

// Plays the user in front of modal windows: polls for the frontmost modal
// widget and hands each new one once to `answer`. Message boxes that
// `answer` leaves alone are recorded by text number and closed with OK.
class ModalDriver : public QObject {
public:
    using Answer = std::function<bool(QWidget *modal)>;

    explicit ModalDriver(Answer answerer = {}) : answer(std::move(answerer))
    {
        QObject::connect(&poll, &QTimer::timeout, this, [this] { look(); });
        poll.start(20);
    }

    // Texts of the message boxes seen, line breaks as shown.
    QStringList messageTexts;

private:
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == handled)
            return;
        handled = modal;
        if (answer && answer(modal))
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messageTexts.append(box->text());
            box->button(QMessageBox::Ok)->click();
        } else {
            handled = nullptr; // not ours: look again later
        }
    }

    Answer answer;
    QTimer poll;
    QPointer<QWidget> handled;
};
