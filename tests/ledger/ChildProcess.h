// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Another process on the ledger: the ledger_child helper or python3's sqlite3
// module. Waits are bounded only so that a broken child cannot hang the test.
class ChildProcess {
public:
    ChildProcess(const QString &program, const QStringList &arguments);
    ~ChildProcess();

    // The next line the child prints, without its end; empty when it ended first.
    QByteArray readLine();
    void closeInput();
    void kill();
    // The exit status after a normal end, -1 otherwise.
    int waitForExit();
    QByteArray errorOutput();
    qint64 pid() const { return process.processId(); }

private:
    QProcess process;
};

inline const QString ledgerChildProgram = QStringLiteral(TAMSEL_LEDGER_CHILD);
inline const QString python3Program = QStringLiteral(TAMSEL_PYTHON3);
