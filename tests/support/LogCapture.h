// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <mutex>

// Collects the program's diagnostic log ("category: message") while it lives,
// with the tamsel.* categories switched on or off by the same rules that
// QT_LOGGING_RULES sets.
class LogCapture {
public:
    explicit LogCapture(bool debugOn)
    {
        QLoggingCategory::setFilterRules(debugOn ? QStringLiteral("tamsel.*.debug=true")
                                                 : QStringLiteral("tamsel.*.debug=false"));
        previous = qInstallMessageHandler(&LogCapture::record);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard lock(mutex());
        store().clear();
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        const std::lock_guard lock(mutex());
        return store();
    }
    // The lines of one category, without the category's name.
    QStringList linesOf(const QString &category) const
    {
        QStringList found;
        const QString prefix = category + QStringLiteral(": ");
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                found.append(line.mid(prefix.size()));
        return found;
    }

private:
    static void record(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        const std::lock_guard lock(mutex());
        store().append(QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ")
                       + message);
    }
    static std::mutex &mutex()
    {
        static std::mutex value;
        return value;
    }
    static QStringList &store()
    {
        static QStringList value;
        return value;
    }

    QtMessageHandler previous = nullptr;
};
