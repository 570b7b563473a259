// SPDX-License-Identifier: MIT
// The program under a Japanese interface (LANGUAGE=ja, set before anything
// reads the language): its words for people in Japanese only, its tables lined
// up as the terminal shows them, the JSON's words as always.
#include "CliFixture.h"

#include "channel/TextTable.h"
#include "cli/ExitStatus.h"
#include "support/GTestNames.h"

#include <QRegularExpression>

#include <algorithm>
#include <cwchar>

#include <locale.h>

namespace {

// Columns a terminal gives the text, from the C library's UTF-8 tables.
int columnsOf(const QString &text)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t before = ::uselocale(utf8);
    int columns = 0;
    for (const char32_t codePoint : text.toUcs4())
        columns += std::max(::wcwidth(static_cast<wchar_t>(codePoint)), 0);
    ::uselocale(before);
    return columns;
}

// The columns at which the cells of a table line start: the line's start and
// wherever text follows two blanks or more.
QList<int> columnStarts(const QString &line)
{
    QList<int> starts;
    int blanks = 2;
    int column = 0;
    for (const char32_t codePoint : line.toUcs4()) {
        if (codePoint != U' ' && blanks >= 2)
            starts.append(column);
        blanks = codePoint == U' ' ? blanks + 1 : 0;
        column += columnsOf(QString::fromUcs4(&codePoint, 1));
    }
    return starts;
}

// Every row that fills each column starts its cells where the headings do.
void expectColumnsLineUp(const QString &table, int filledRows)
{
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QList<int> headings = columnStarts(lines.first());
    int filled = 0;
    for (const QString &line : lines.mid(1)) {
        const QList<int> cells = columnStarts(line);
        if (cells.size() != headings.size())
            continue;
        ++filled;
        EXPECT_EQ(cells, headings) << table.toStdString();
    }
    EXPECT_EQ(filled, filledRows) << table.toStdString();
}

// The program's own English words that a person could meet in its tables
// and notes, as whole words.
const QRegularExpression englishWords(
    u"\\b(MAC Address|Updatable|Result|Why|yes|no|ok|unknown|updated|up-to-date|not-applicable|refused|failed|"
    "not-done|not-found|would-update|ad-hoc|no-answer|path|download|boot-image|changed|Listening|heard|deadline|"
    "waiting|checking|listed|downloading|installed|ended|under way)\\b"_s);

class CliJapaneseTest : public CliFixture {
protected:
    void SetUp() override { ASSERT_EQ(runLanguage(), TextLanguage::Japanese); }
};

// Devices in two access modes, whose Japanese names differ in width, and one
// that answers nothing: each column starts where its heading does.
TEST_F(CliJapaneseTest, ScanTableIsJapaneseAndLinesUp)
{
    QList<SimulatedDevice> devices{cliModule(201), cliModule(202), cliModule(203, u"4.41"_s)};
    devices[1].ioValue = 0x0A00; // ad-hoc
    devices[2].refuseConnections = true;
    start(devices);

    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"1"_s}, devices), ExitStatus::AllWell);
    // The device that answers nothing has no name and no MAC address.
    expectColumnsLineUp(console.stdOut(), 2);
    const QRegularExpressionMatch english = englishWords.match(console.stdOut() + console.stdErr());
    EXPECT_FALSE(english.hasMatch()) << english.captured().toStdString() << "\n"
                                     << console.stdOut().toStdString() << console.stdErr().toStdString();
}

// An update's progress, summary and notes in Japanese; the JSON keeps its words.
TEST_F(CliJapaneseTest, UpdateSummaryIsJapaneseAndTheJsonIsNot)
{
    const SimulatedDevice download = cliModule(211);
    SimulatedDevice adHoc = cliModule(212);
    adHoc.ioValue = 0x0A00;
    const SimulatedDevice older = cliModule(213, u"2.30.1"_s);
    start({download, adHoc, older}, 100);
    const QString nobody = u"127.0.9.219"_s;

    EXPECT_EQ(run({u"update"_s, download.ip, adHoc.ip, older.ip, nobody, u"--listen"_s, u"1.5"_s}),
              ExitStatus::SomeFailed);
    // Neither the address that nobody answers nor the older device, never asked, has a name.
    expectColumnsLineUp(console.stdOut().section(u"\n\n"_s, 0, 0), 2);
    const QRegularExpressionMatch english = englishWords.match(console.stdOut() + console.stdErr());
    EXPECT_FALSE(english.hasMatch()) << english.captured().toStdString() << "\n"
                                     << console.stdOut().toStdString() << console.stdErr().toStdString();

    console.clear();
    EXPECT_EQ(run({u"update"_s, adHoc.ip, nobody, u"--listen"_s, u"1.5"_s, u"--json"_s}), ExitStatus::SomeFailed);
    EXPECT_EQ(jsonDevice(adHoc.ip).value(u"result"_s).toString(), u"refused");
    EXPECT_EQ(jsonDevice(adHoc.ip).value(u"reasonCode"_s).toString(), u"ad-hoc");
}

// Nothing heard: the note says so in Japanese.
TEST_F(CliJapaneseTest, NothingHeardIsSaidInJapanese)
{
    start({});
    EXPECT_EQ(run({u"scan"_s, u"--listen"_s, u"0.2"_s}), ExitStatus::AllWell);
    EXPECT_EQ(console.stdErr().count(u'\n'), 2) << console.stdErr().toStdString(); // listening, nothing heard
    EXPECT_FALSE(englishWords.match(console.stdErr()).hasMatch()) << console.stdErr().toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    // Before the first text is loaded: the run's language is chosen once.
    qputenv("LANGUAGE", "ja");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
