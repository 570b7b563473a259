// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// One run of a program as a child process of its own, so that its peak
// memory is its own and not the benchmark's.
struct MeasuredRun {
    std::chrono::steady_clock::time_point startedAt;
    double wallMs = 0;        // from just before the spawn to the end of the wait
    int exitStatus = -1;      // the exit code; 128 + N when signal N ended it
    long peakRssKb = 0;       // the child's ru_maxrss, or its sampled VmHWM (samplePeak)
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs program with arguments and exactly the given environment ("NAME=value"
// entries), standard input from /dev/null, and waits for its end. Standard
// output and error go to temporary files, so a large report never blocks the
// child on a full pipe. With outputPath, standard output goes to that file
// instead and is not read back (standardOutput stays empty). Calls fail()
// when the program cannot be started.
//
// ru_maxrss starts from the peak of the process that spawned the child (the
// kernel keeps it across the exec), so a benchmark that has grown large
// cannot see a small child's peak there. With samplePeak, a thread reads the
// program's own VmHWM from /proc every 2 ms while it runs instead, for runs
// long enough to be sampled.
MeasuredRun runMeasured(const QString &program, const QStringList &arguments, const QStringList &environment,
                        const QString &outputPath = {}, bool samplePeak = false);
