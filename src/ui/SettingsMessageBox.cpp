// SPDX-License-Identifier: MIT
#include "ui/SettingsMessageBox.h"

#include "channel/TextTable.h"
#include "ui/MessageBox.h"
#include "update/UserSettingsFile.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <cstdio>

namespace {

QString section(int heading, const QStringList &lines)
{
    return loadText(heading) + u'\n' + lines.join(u'\n');
}

void openUserSettingsFile(const SettingsReport &report, const FileOpener &openFile)
{
    // value() gives an empty string past the end of the list: with no files nothing happens, and
    // with just one the call below gets an empty second argument.
    const QString path = report.files.value(0);
    if (path.isEmpty())
        return;
    if (const QString reason = createUserSettingsFile(path, report.files.value(1)); !reason.isEmpty()) {
        // The two-argument arg() fills both places in one pass, so a path that itself contains
        // "%2" is left as it is.
        showMessageText(loadText(TextId::SettingsFileNotCreated).arg(path, reason));
        return;
    }
    // fromLocalFile() keeps characters such as # and % as part of the path instead of reading them
    // as URL syntax.
    if (!openFile(QUrl::fromLocalFile(path)))
        showMessageText(loadText(TextId::SettingsFileNotOpened).arg(path));
}

} // namespace

QString readFailureDetails(ReadFailureCause cause, const SettingsReport &report)
{
    QStringList parts;
    if (cause == ReadFailureCause::Device)
        parts.append(loadText(TextId::SettingsReadDeviceRefused));
    if (!report.problems.isEmpty())
        parts.append(section(TextId::SettingsProblemsHeading, report.problems));
    if (!report.warnings.isEmpty())
        parts.append(section(TextId::SettingsWarningsHeading, report.warnings));
    QStringList files;
    for (const QString &path : report.files)
        files.append(report.absentFiles.contains(path) ? loadText(TextId::SettingsFileAbsent).arg(path) : path);
    parts.append(section(TextId::SettingsFilesHeading, files));
    parts.append(loadText(TextId::SettingsTakeEffectAtStart));
    // A blank line separates the parts. For the cause Device with no problems and one warning
    // there are four: the refusal, the warnings, the files and the closing note.
    return parts.join(QStringLiteral("\n\n"));
}

void showReadFailure(ReadFailureCause cause, const SettingsReport &report, const FileOpener &openFile)
{
    QMessageBox box(QMessageBox::Warning, loadText(TextId::ProgramTitle), messageText(TextId::ReadFailed),
                    QMessageBox::Ok, messageOwner());
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(readFailureDetails(cause, report));
    // Qt sizes the box to its one-line message; the details name paths, so
    // the box gets the width of a long line.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(box.fontMetrics().horizontalAdvance(u'x') * 80, 0, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // A button with ActionRole closes the box like any other, so the choice is read from
    // clickedButton() after exec().
    QPushButton *openButton = box.addButton(loadText(TextId::OpenSettingsButton), QMessageBox::ActionRole);
    openButton->setObjectName(QStringLiteral("openSettingsFile"));
    // OK is both the default and the escape button, so Esc never opens the file, nor does Enter
    // while the focus is still where it started.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // The file is handled once exec() has returned, so a failure message appears after this box
    // has closed, not on top of it.
    if (box.clickedButton() == openButton)
        openUserSettingsFile(report, openFile);
}

void printSettingsNotice(const SettingsReport &report)
{
    // Written whole: a NUL byte must not hide the lines after it.
    const QByteArray notice = report.notice().toLocal8Bit();
    if (notice.isEmpty())
        return;
    std::fwrite(notice.constData(), 1, static_cast<size_t>(notice.size()), stderr);
    std::fflush(stderr);
}
