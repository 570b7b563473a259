// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"
#include "LoopbackSender.h"
#include "cli/CliProgram.h"
#include "cli/Console.h"
#include "support/FleetTestTiming.h"
#include "support/FreePort.h"
#include "support/TestTiming.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

// Keeps what the program printed; errHook and outHook see each text on
// standard error and standard output once it is kept.
class BufferConsole : public Console {
public:
    void out(const QString &text) override
    {
        std::function<void(const QString &)> hook;
        {
            const std::lock_guard lock(guard);
            output += text;
            hook = outHook;
        }
        if (hook)
            hook(text);
    }
    void err(const QString &text) override
    {
        std::function<void(const QString &)> hook;
        {
            const std::lock_guard lock(guard);
            errors += text;
            hook = errHook;
        }
        if (hook)
            hook(text);
    }
    std::optional<TerminalSize> errTerminalSize() const override { return std::nullopt; }
    void setLiveLines(const QStringList &) override { ADD_FAILURE() << "live lines on a console that is no terminal"; }
    void beginPrompt(int, const QString &) override { ADD_FAILURE() << "a prompt of its own in a test"; }
    void endPrompt() override { ADD_FAILURE() << "a prompt of its own in a test"; }
    QString outError() const override
    {
        const std::lock_guard lock(guard);
        return outputFails;
    }

    QString stdOut() const
    {
        const std::lock_guard lock(guard);
        return output;
    }
    QString stdErr() const
    {
        const std::lock_guard lock(guard);
        return errors;
    }

    void clear()
    {
        const std::lock_guard lock(guard);
        output.clear();
        errors.clear();
    }

    std::function<void(const QString &)> errHook;
    std::function<void(const QString &)> outHook;
    QString outputFails; // what outError() says: standard output took nothing of what it got

private:
    mutable std::mutex guard;
    QString output;
    QString errors;
};

inline SimulatedDevice cliModule(int host, const QString &version = u"2.38.3"_s)
{
    SimulatedDevice device;
    device.ip = u"127.0.9.%1"_s.arg(host);
    device.mac = u"00:06:66:12:ab:%1"_s.arg(host, 2, 16, QLatin1Char('0'));
    device.version = version;
    device.announceIntervalMs = 0; // the test announces, or the device announces nothing
    return device;
}

// Simulated modules on 127.0.9.x, short protocol timing on their command port
// and a free announcement port, and the program run in-process on a console
// buffer, with settings that name harmless test values.
class CliFixture : public testing::Test {
protected:
    CliFixture()
    {
        settings.firmwareServerHost = u"ftp.example.invalid"_s;
        settings.firmwareServerPassword = u"test-ftp-pass"_s;
        settings.reachabilityHost = u"ping.example.invalid"_s;
    }

    // announceEveryMs 0: the devices never announce by themselves.
    void start(const QList<SimulatedDevice> &devices, int announceEveryMs = 0)
    {
        announcementPort = freeUdpPort();
        ASSERT_NE(announcementPort, 0);
        QList<SimulatedDevice> playing = devices;
        for (SimulatedDevice &device : playing) {
            if (announceEveryMs > 0)
                device.announceIntervalMs = announceEveryMs;
        }
        QString error;
        ASSERT_TRUE(simulator.start(playing, 0, announceEveryMs > 0 ? announcementPort : 0, &error))
            << error.toStdString();
        fast.emplace(simulator.commandPort(), announcementPort);
    }

    int run(const QStringList &arguments)
    {
        CliContext context(console);
        context.loadSettings = [this] { return settings; };
        context.environmentPassword = environmentPassword;
        context.terminalPrompt = terminalPrompt;
        context.stop = &stop;
        context.macLookup = MacAddressLookup({u"/bin/true"_s}, neighbourTablePath);
        context.ledgerPath = ledgerPath;
        if (!systemSleepLock) {
            context.keepAwake = [this]() -> std::shared_ptr<void> {
                ++sleepLocks;
                return std::make_shared<int>(0);
            };
        }
        context.clock = [this] { return std::chrono::steady_clock::now() + clockAhead.load(); };
        context.fleetTiming = fastFleetTiming();
        context.ledgerTiming = ledgerTiming;
        context.setFinalDocument = setFinalDocument;
        return runCli(QStringList{u"tamsel-firmup-cli"_s} + arguments, context);
    }

    // Runs the program while the devices announce in this order, once it listens.
    int runWhileAnnouncing(const QStringList &arguments, const QList<SimulatedDevice> &announcing)
    {
        std::promise<int> done;
        auto status = done.get_future();
        std::thread program([&] { done.set_value(run(arguments)); });
        EXPECT_TRUE(waitUntilUdpPortBound(announcementPort, std::chrono::seconds(10)));
        for (const SimulatedDevice &device : announcing) {
            const LoopbackSender sender(device.ip);
            EXPECT_TRUE(sender.send(announcementPort, "WiFly Ver " + device.version.toUtf8() + ", Build 4172"))
                << device.ip.toStdString();
        }
        program.join();
        return status.get();
    }

    // The one device of a JSON report, or the one named.
    QJsonObject jsonDevice(const QString &ip = {}) const
    {
        const QJsonArray devices = jsonOutput().value(u"devices"_s).toArray();
        for (const QJsonValue &device : devices) {
            if (ip.isEmpty() || device.toObject().value(u"ipAddress"_s).toString() == ip)
                return device.toObject();
        }
        ADD_FAILURE() << "no device " << ip.toStdString() << " in " << console.stdOut().toStdString();
        return {};
    }

    static QList<int> messageIds(const QJsonObject &device)
    {
        QList<int> ids;
        const QJsonArray messages = device.value(u"messages"_s).toArray();
        for (const QJsonValue &message : messages)
            ids.append(message.toObject().value(u"id"_s).toInt());
        return ids;
    }

    QJsonObject jsonOutput() const
    {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(console.stdOut().toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << console.stdOut().toStdString();
        return document.object();
    }

    void TearDown() override { simulator.stop(); }

    DeviceSimulator simulator;
    std::optional<ScopedFastTiming> fast;
    quint16 announcementPort = 0;
    BufferConsole console;
    FirmwareSettings settings;
    std::optional<QString> environmentPassword;
    PasswordSource::Prompt terminalPrompt;
    std::atomic<bool> stop{false};
    std::function<void(std::function<QByteArray()>)> setFinalDocument; // empty: no signal ends the run at once
    QString neighbourTablePath = u"/nonexistent/neighbour-table"_s;
    QTemporaryDir ledgerDirectory;
    QString ledgerPath = ledgerDirectory.filePath(u"ledger.sqlite"_s);
    LedgerTiming ledgerTiming;        // the ledger's waits for the next run
    std::atomic<int> sleepLocks{0};   // taken by the run, unless it takes the system's
    bool systemSleepLock = false;
    // How far the run's clock is ahead of the real one: moving it on passes a deadline.
    std::atomic<std::chrono::steady_clock::duration> clockAhead{std::chrono::steady_clock::duration::zero()};
};
