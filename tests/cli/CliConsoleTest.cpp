// SPDX-License-Identifier: MIT
// The console and the live progress on a pseudo-terminal of a set size, as a
// terminal would show them.
#include "TerminalScreen.h"
#include "cli/Console.h"
#include "cli/ProgressDisplay.h"
#include "cli/StandardConsole.h"
#include "support/GTestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <thread>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A pseudo-terminal of rows x columns whose output is collected as it comes.
class Pty {
public:
    Pty(int rows, int columns)
    {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return;
        reader = std::thread([this] {
            char buffer[4096];
            ssize_t got = 0;
            // Ends with EIO once the program's side is closed.
            while ((got = ::read(master, buffer, sizeof buffer)) > 0) {
                const std::lock_guard lock(guard);
                written.append(buffer, static_cast<size_t>(got));
            }
        });
    }
    ~Pty()
    {
        closeProgramSide();
        if (master >= 0)
            ::close(master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    int programSide() const { return slave; }

    // All that the program wrote, once it is done writing.
    std::string output()
    {
        closeProgramSide();
        const std::lock_guard lock(guard);
        return written;
    }

private:
    void closeProgramSide()
    {
        if (slave >= 0) {
            ::close(slave);
            slave = -1;
        }
        if (reader.joinable())
            reader.join();
    }

    int master = -1;
    int slave = -1;
    std::thread reader;
    std::mutex guard;
    std::string written;
};

bool isProgressLine(const std::string &line)
{
    static const std::regex progress(R"(^127\.0\.9\.\d+: +\d+% )");
    return std::regex_search(line, progress);
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}

struct LiveCase {
    std::string name;
    int rows;
    int columns;
    int devices;
    int jobs;
};

void PrintTo(const LiveCase &shape, std::ostream *out)
{
    *out << shape.name;
}

class LiveProgress : public testing::TestWithParam<LiveCase> {};

// An update of many devices, jobs at a time, each through the stages of a
// download, with a note and a signal's notice on the way: the live lines
// never reach the top of the screen, so that no redraw scrolls and none of
// them is left behind; the note and the notice stay; the totals end it.
TEST_P(LiveProgress, StaysWithinTheScreen)
{
    const LiveCase &shape = GetParam();
    Pty pty(shape.rows, shape.columns);
    ASSERT_GE(pty.programSide(), 0);
    {
        StandardConsole console(pty.programSide(), pty.programSide());
        ProgressDisplay progress(console);
        QStringList addresses;
        for (int device = 0; device < shape.devices; ++device)
            addresses.append(u"127.0.9.%1"_s.arg(device + 1));
        progress.setDevices(addresses);
        for (int first = 0; first < shape.devices; first += shape.jobs) {
            const int last = std::min(first + shape.jobs, shape.devices);
            if (first == shape.jobs)
                console.err(u"a note\n"_s);
            std::vector<std::unique_ptr<OperationTracker>> devices;
            for (int device = first; device < last; ++device)
                devices.push_back(progress.track(addresses[device], false));
            for (const int position : {0, 10, 10, 40, 70, 100}) {
                for (const auto &device : devices)
                    device->progressed(position);
                if (first == shape.jobs && position == 40)
                    console.notice(u"a notice"_s);
            }
            for (const auto &device : devices)
                device->ended(OperationOutcome::of(Operation::Update, Result::Updated));
        }
        progress.end();
    }
    TerminalScreen screen(shape.rows, shape.columns);
    screen.feed(pty.output());

    const std::vector<std::string> lines = screen.lines();
    EXPECT_TRUE(screen.scrolledOff().empty()) << joined(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isProgressLine), 0) << joined(lines);
    // The totals as the last line, wrapped as a terminal wraps a long line.
    std::vector<std::string> shown;
    for (const std::string &line : lines) {
        if (!shown.empty() && shown.back().size() == static_cast<size_t>(shape.columns))
            shown.back() += line;
        else if (!line.empty())
            shown.push_back(line);
    }
    const std::vector<std::string> expected{
        "a note", "a notice", u"%1 of %1 devices ended, 0 under way, 0 waiting"_s.arg(shape.devices).toStdString()};
    EXPECT_EQ(shown, expected) << joined(lines);
}

const LiveCase liveCases[] = {
    {"FleetOnAStandardTerminal", 24, 80, 42, 8},
    {"MoreUnderWayThanRows", 10, 80, 20, 16},
    {"NarrowTerminal", 24, 24, 6, 3},
};
INSTANTIATE_TEST_SUITE_P(Shapes, LiveProgress, testing::ValuesIn(liveCases), caseName<LiveCase>);

// A console on a terminal whose size the test sets; it keeps what the
// progress asks of it.
class SizedConsole : public Console {
public:
    void out(const QString &) override { ADD_FAILURE() << "progress on standard output"; }
    void err(const QString &text) override { logged.append(text); }
    std::optional<TerminalSize> errTerminalSize() const override { return size; }
    void setLiveLines(const QStringList &lines) override { live = lines; }
    void beginPrompt(int, const QString &) override { ADD_FAILURE() << "a prompt from the progress"; }
    void endPrompt() override { ADD_FAILURE() << "a prompt from the progress"; }
    QString outError() const override { return {}; }

    std::optional<TerminalSize> size;
    QStringList live;
    QStringList logged;
};

// The size is read at each redraw: the live lines follow a window that
// shrinks or grows, and give way to a line per stage, as in a log, where
// they do not fit or the size is not known.
TEST(CliConsoleTest, ProgressFollowsTheTerminalsSize)
{
    SizedConsole console;
    ProgressDisplay progress(console);
    QStringList addresses;
    for (int device = 1; device <= 12; ++device)
        addresses.append(u"127.0.9.%1"_s.arg(device));
    progress.setDevices(addresses);
    const struct {
        std::optional<TerminalSize> size;
        qsizetype liveLines; // devices under way that fit, and the totals
    } steps[] = {
        {TerminalSize{24, 80}, 9}, {TerminalSize{6, 80}, 5}, {TerminalSize{2, 80}, 0},
        {std::nullopt, 0},         {TerminalSize{24, 80}, 9},
    };
    std::vector<std::unique_ptr<OperationTracker>> devices;
    for (const QString &address : addresses.first(8))
        devices.push_back(progress.track(address, false));
    int position = 0;
    for (const auto &step : steps) {
        console.size = step.size;
        console.logged.clear();
        for (const auto &device : devices)
            device->progressed(position);
        position += 10;
        EXPECT_EQ(console.live.size(), step.liveLines) << (step.size ? step.size->rows : 0);
        if (step.liveLines > 0) {
            EXPECT_EQ(console.live.last(), u"0 of 12 devices ended, 8 under way, 4 waiting"_s);
            EXPECT_TRUE(console.logged.isEmpty());
        } else {
            EXPECT_EQ(console.logged.size(), 8);
        }
    }
}

// A module is watched from the moment it took its update, before the
// update's own end: the update's last steps neither hide the watch nor bring
// back a device whose verdict already ended it.
TEST(CliConsoleTest, WatchedDeviceKeepsItsWatchLine)
{
    SizedConsole console;
    console.size = TerminalSize{24, 80};
    ProgressDisplay progress(console);
    progress.setDevices({u"127.0.9.1"_s, u"127.0.9.2"_s});
    std::vector<std::unique_ptr<OperationTracker>> devices;
    for (const QString &address : {u"127.0.9.1"_s, u"127.0.9.2"_s}) {
        devices.push_back(progress.track(address, true));
        devices.back()->progressed(70);
        devices.back()->updateTaken();
        devices.back()->progressed(100);
    }
    ASSERT_EQ(console.live.size(), 3) << console.live.join(u'\n').toStdString();
    EXPECT_TRUE(console.live[0].startsWith(u"127.0.9.1: waiting for the module"_s)) << console.live[0].toStdString();

    // A verdict that comes before the update's own end, as a quick one does.
    devices[1]->verified(Verification::Confirmed, u"4.41"_s);
    devices[1]->progressed(100);
    devices[1]->ended(OperationOutcome::of(Operation::Update, Result::Updated));
    EXPECT_EQ(console.live.size(), 2) << console.live.join(u'\n').toStdString();
    EXPECT_EQ(console.live.last(), u"1 of 2 devices ended, 1 under way, 0 waiting"_s);
}

} // namespace
