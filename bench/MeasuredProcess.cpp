// SPDX-License-Identifier: MIT
#include "MeasuredProcess.h"

#include "BenchReport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

// Keeps the bytes alive for as long as the pointers are used.
class CStringArray {
public:
    explicit CStringArray(const QStringList &texts)
    {
        for (const QString &text : texts)
            storage.append(text.toLocal8Bit());
        // The loop is by reference: data() of a copy would point to bytes that go away with the
        // copy. The list must not change after this.
        for (QByteArray &bytes : storage)
            pointers.push_back(bytes.data());
        // posix_spawn takes no lengths; a null pointer marks the end of both argv and envp.
        pointers.push_back(nullptr);
    }
    char *const *data() { return pointers.data(); }

private:
    QList<QByteArray> storage;
    std::vector<char *> pointers;
};

void openCapture(QTemporaryFile &file)
{
    if (!file.open())
        fail(QStringLiteral("cannot create a temporary file for the program's output"));
}

QByteArray capturedBytes(QTemporaryFile &file)
{
    // The child writes through a duplicate of this descriptor, and duplicates share one file
    // offset, so reading has to go back to the start first.
    file.seek(0);
    return file.readAll();
}

// The program's own high-water mark of resident memory, once it runs the
// program (before the exec, /proc shows the spawning process's).
long sampledPeakKb(pid_t child, const QByteArray &programName)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(child));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    // The first line is "Name:" and the program's name, which the kernel cuts to 15 characters.
    // Any other name means that the exec has not happened yet, and the sample counts as 0.
    if (lines.isEmpty() || lines.first().mid(5).trimmed() != programName.left(15))
        return 0;
    for (const QByteArray &line : lines) {
        // From "VmHWM:    1234 kB" this takes 1234: the label is cut off, the spaces are trimmed
        // and the first word is read.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

MeasuredRun runMeasured(const QString &program, const QStringList &arguments, const QStringList &environment,
                        const QString &outputPath, bool samplePeak)
{
    QTemporaryFile out;
    QTemporaryFile err;
    if (outputPath.isEmpty())
        openCapture(out);
    // Standard error is captured in both cases, also when standard output goes to a named file.
    openCapture(err);
    const QByteArray outputName = outputPath.toLocal8Bit();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputPath.isEmpty())
        posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outputName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, err.handle(), 2);
    CStringArray argv(QStringList{program} + arguments);
    CStringArray envp(environment);

    MeasuredRun run;
    pid_t child = -1;
    run.startedAt = std::chrono::steady_clock::now();
    // No PATH search takes place here, so the program has to be given as a path.
    const int spawnError = posix_spawn(&child, argv.data()[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror() gets that value and not errno.
    if (spawnError != 0)
        fail(QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(spawnError))));

    std::atomic<bool> ended{false};
    std::atomic<long> sampled{0};
    std::thread sampler;
    if (samplePeak) {
        // The name is moved into the thread; the other variables are shared by reference, so the
        // thread has to be joined before this function returns.
        sampler = std::thread([&, name = QFileInfo(program).fileName().toLocal8Bit()] {
            while (!ended) {
                // Taking the maximum keeps the last good value when a sample returns 0, as it does
                // before the exec. Only this thread writes the value, so separate load and store
                // lose nothing.
                sampled = std::max(sampled.load(), sampledPeakKb(child, name));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    int status = 0;
    rusage usage{};
    pid_t waited;
    do {
        // wait4 reports the usage of this one child, where getrusage would cover all children
        // waited for. A signal can interrupt the wait, which is then repeated.
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    ended = true;
    // Joined before the checks below, because a thread still joinable at its destruction would end
    // the benchmark.
    if (sampler.joinable())
        sampler.join();
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - run.startedAt).count();
    if (waited != child)
        fail(QStringLiteral("lost the child process of %1").arg(program));
    // An exit code of 3 stays 3; an end by signal 9 becomes 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A child too short to be sampled leaves 0, and the kernel's own figure is used instead; on
    // Linux both are in kilobytes.
    run.peakRssKb = samplePeak && sampled > 0 ? sampled.load() : usage.ru_maxrss;
    if (outputPath.isEmpty())
        run.standardOutput = capturedBytes(out);
    run.standardError = capturedBytes(err);
    return run;
}
