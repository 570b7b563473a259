// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

// The modal box shown while a long operation runs: a title, a centred message
// and, for an update, a progress bar. The user cannot close it; only the
// operation that opened it ends it with endWait().
class waitDialog : public QDialog {
    Q_OBJECT

public:
    explicit waitDialog(QWidget *parent = nullptr);

    // Set by the starter of an operation before the box opens.
    QString caption;
    QString message;
    QProgressBar *progressBar = nullptr;
    int showProgress = 0; // the bar shows only when this is exactly 1

    // Opens the box modally from the members above, with the bar at 0.
    // Returns when endWait() has ended it.
    int exec() override;
    // Ends the box with result 0; no effect while it is not open.
    void endWait();
    // Moves the bar; no effect while the box is not open.
    void setPosition(int position);
    bool isOpen() const;

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void placeControls();

    QLabel *messageLabel = nullptr;
    bool open = false;
};
