// SPDX-License-Identifier: MIT
// Lists of devices in files, as editors on different systems save them.
#include "fleet/DevicesFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes small device lists to a temporary folder and reads them back with readDevicesFile, which
// answers with a variant: the list of targets, or a QString that describes the problem. One test
// checks the targets and their order, the other how the problem begins for a bad line and for a
// file that is not there. The folder is made anew for each test and removed after it.
class DevicesFileTest : public testing::Test {
protected:
    // The content is sure to be on disk only once file is closed by its destructor, so read it
    // after this returns. WriteOnly truncates, which lets the rows share one name.
    QString write(const QString &name, const QByteArray &content)
    {
        QFile file(directory.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir directory;
};

TEST_F(DevicesFileTest, TargetsInTheOrderListed)
{
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"plain", "192.168.0.5\n00-06-66-12-AB-CD\n"},
        {"comments and blanks", "# site 7\n\n  192.168.0.5   # rack 2\n\t00:06:66:12:ab:cd\n\n"},
        {"CR LF", "192.168.0.5\r\n00:06:66:12:ab:cd\r\n"},
        {"byte order mark", "\xEF\xBB\xBF" "192.168.0.5\r\n00:06:66:12:ab:cd"},
    };
    for (const auto &row : cases) {
        const auto read = readDevicesFile(write(u"list"_s, row.content));
        // The streamed std::get<QString> runs only when the assertion fails, when the variant does
        // hold the text; otherwise it would throw.
        ASSERT_TRUE(std::holds_alternative<QStringList>(read)) << row.name << ": " << std::get<QString>(read).toStdString();
        EXPECT_EQ(std::get<QStringList>(read), (QStringList{u"192.168.0.5"_s, u"00:06:66:12:ab:cd"_s})) << row.name;
    }
}

// The problem names the file exactly as given, even when its name looks like
// a placeholder, and the line, never what the line holds.
TEST_F(DevicesFileTest, ProblemsNameTheFileAndLine)
{
    const struct {
        QString fileName;
        QByteArray content;
        QString problem; // %F: the path
    } cases[] = {
        {u"site1.list"_s, "192.168.0.5\n# fine\nhunter2-secret\n", u"the devices file %F, line 3, holds neither"_s},
        {u"site%1.list"_s, "hunter2-secret\n", u"the devices file %F, line 1, holds neither"_s},
        {u"%2%1.list"_s, "\xEF\xBB\xBF\xEF\xBB\xBF" "192.168.0.5\n", u"the devices file %F, line 1, holds neither"_s},
    };
    for (const auto &row : cases) {
        const QString path = write(row.fileName, row.content);
        const auto read = readDevicesFile(path);
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << row.fileName.toStdString();
        const QString problem = std::get<QString>(read);
        // replace() changes the string in place, hence the copy of the const row.
        EXPECT_TRUE(problem.startsWith(QString(row.problem).replace(u"%F"_s, path))) << problem.toStdString();
        EXPECT_FALSE(problem.contains(u"hunter2"_s)) << problem.toStdString();
    }

    const QString missing = directory.filePath(u"gone%1.list"_s);
    const auto read = readDevicesFile(missing);
    ASSERT_TRUE(std::holds_alternative<QString>(read));
    // arg() does not look again at text it has put in, so the %1 in the file's name stays as it
    // is.
    EXPECT_TRUE(std::get<QString>(read).startsWith(u"cannot read the devices file %1: "_s.arg(missing)))
        << std::get<QString>(read).toStdString();
}

} // namespace
