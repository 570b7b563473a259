// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <gtest/gtest.h>

namespace {
// Runs a helper program through QProcess and gives the tests blocking calls for its output and its
// end. Each wait is bounded by this many milliseconds, and running out of it is a test failure
// except in the destructor, which only cleans up.
constexpr int brokenChildBound = 60000;
}

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments)
{
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(brokenChildBound)) << program.toStdString();
}

ChildProcess::~ChildProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(brokenChildBound);
    }
}

QByteArray ChildProcess::readLine()
{
    // Output may arrive in pieces, so one wait need not bring a whole line; it loops until a line
    // end is there.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(brokenChildBound)) {
            ADD_FAILURE() << "no line from the child: " << process.readAllStandardError().toStdString();
            return {};
        }
    }
    return process.readLine().trimmed();
}

void ChildProcess::closeInput()
{
    process.closeWriteChannel();
}

void ChildProcess::kill()
{
    process.kill();
    EXPECT_TRUE(process.waitForFinished(brokenChildBound));
}

int ChildProcess::waitForExit()
{
    EXPECT_TRUE(process.waitForFinished(brokenChildBound));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray ChildProcess::errorOutput()
{
    return process.readAllStandardError();
}
