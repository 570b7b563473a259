// SPDX-License-Identifier: MIT
// Starts a program and watches the X server from outside until the program's
// window with the given title is mapped and painted; then reports the times
// since the start and the program's peak resident memory.
//
//   tamsel-startup-probe --title TEXT [--settle-ms N] [--idle-ms N] [--timeout-ms N]
//                        [--snapshot FILE.ppm] [--trace] -- PROGRAM [ARGS...]
//
// Prints first_paint_ms (since the start), first_paint_cpu_ms (on-CPU time of
// the program's threads by then), peak_rss_kb (VmHWM after --settle-ms) and,
// with --idle-ms, idle_cpu_percent: the program's CPU share over that time
// after the settle time.
//
// Meant for a bare X server (Xvfb -br, no window manager): a mapped window
// that its program has not painted yet shows the black root behind it. The
// window counts as painted at the first image of it in which most pixels
// share one colour that is not black (the dialog's face) and the image holds
// several other colours (frames, texts): the toolkit's first complete flush.

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to the child, which thereby inherits
// the probe's environment, DISPLAY included.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Result of parse(), which returns it only with a title and a program to run.
struct Options {
    std::string title;
    int settleMs = 1500;
    // Zero skips the idle measurement and its output line.
    int idleMs = 0;
    // Limits the wait from the start to the first paint; the settle and idle times come on top.
    int timeoutMs = 30000;
    std::string snapshot;
    bool trace = false;
    // Borrowed pointers into argv, closed by a null pointer as posix_spawnp() requires.
    std::vector<char *> command;
};

// Exit code 2 keeps a wrong command line apart from a failed run, which ends with 1.
[[noreturn]] void usage()
{
    std::fputs("usage: tamsel-startup-probe --title TEXT [--settle-ms N] [--idle-ms N] [--timeout-ms N] "
               "[--snapshot FILE.ppm] [--trace] -- PROGRAM [ARGS...]\n",
               stderr);
    std::exit(2);
}

Options parse(int argc, char **argv)
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--")
            break;
        // An option that lacks its value fails the hasValue test in each branch and ends in
        // usage(), as an unknown one does. atoi() turns text that is not a number into 0.
        if (arg == "--title" && hasValue)
            options.title = argv[++i];
        else if (arg == "--settle-ms" && hasValue)
            options.settleMs = std::atoi(argv[++i]);
        else if (arg == "--idle-ms" && hasValue)
            options.idleMs = std::atoi(argv[++i]);
        else if (arg == "--timeout-ms" && hasValue)
            options.timeoutMs = std::atoi(argv[++i]);
        else if (arg == "--snapshot" && hasValue)
            options.snapshot = argv[++i];
        else if (arg == "--trace")
            options.trace = true;
        else
            usage();
    }
    // The increment steps over "--". Without a "--" the index is already argc, the loop does not
    // run and the empty command leads to usage().
    for (++i; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.title.empty() || options.command.empty())
        usage();
    // Added only after the emptiness check, which it would otherwise defeat.
    options.command.push_back(nullptr);
    return options;
}

// xcb hands out replies allocated with malloc, which the caller must free; a null reply is simply
// not freed.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Waits for the server's answer. The 0 asks it to create an atom that does not exist yet, so NONE
// is left for a failed request.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Gives an empty string when the request fails, the property is not set or it has another type.
// The limit of 256 counts 32-bit units, so at most 1024 bytes are read. The value has no
// terminating null, hence the explicit length.
std::string windowTitle(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr),
        &std::free);
    if (!reply)
        return {};
    const auto *text = static_cast<const char *>(xcb_get_property_value(reply.get()));
    return std::string(text, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

struct Frame {
    int width = 0;
    int height = 0;
    // Row by row from the top left, width * height entries.
    std::vector<uint32_t> pixels; // 0xRRGGBB
};

// Fetches the window's current contents. An empty result means that this attempt gave no usable
// image, and the caller tries again on its next round.
std::optional<Frame> grab(xcb_connection_t *connection, xcb_window_t window)
{
    ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    // The copy below assumes four bytes per pixel, the usual layout for depth 24.
    if (!geometry || geometry->depth != 24)
        return std::nullopt;
    ReplyPtr<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                          geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image)
        return std::nullopt; // not viewable yet
    Frame frame{geometry->width, geometry->height, {}};
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    // Guards the memcpy: a window of 400 x 300 needs 120000 * 4 = 480000 bytes.
    if (static_cast<size_t>(xcb_get_image_data_length(image.get())) < count * 4)
        return std::nullopt;
    frame.pixels.resize(count);
    std::memcpy(frame.pixels.data(), xcb_get_image_data(image.get()), count * 4);
    // The top byte carries no colour at depth 24; left in, it could split one colour into several
    // histogram entries.
    for (uint32_t &pixel : frame.pixels)
        pixel &= 0xFFFFFF;
    return frame;
}

struct FrameStats {
    double faceShare = 0; // share of the most common colour
    uint32_t face = 0;
    size_t colours = 0;
};

// Counts each colour once over the whole frame. Of ten pixels with six grey, three white and one
// blue, the face is grey, its share 0.6 and the colours 3. An empty frame gives zeros, which
// painted() rejects.
FrameStats statsOf(const Frame &frame)
{
    std::unordered_map<uint32_t, size_t> histogram;
    for (const uint32_t pixel : frame.pixels)
        ++histogram[pixel];
    FrameStats stats;
    stats.colours = histogram.size();
    size_t most = 0;
    for (const auto &[colour, count] : histogram) {
        if (count > most) {
            most = count;
            stats.face = colour;
        }
    }
    stats.faceShare = frame.pixels.empty() ? 0 : static_cast<double>(most) / static_cast<double>(frame.pixels.size());
    return stats;
}

// The face has to be the most common colour with at least 40 % of the pixels, not necessarily more
// than half. A frame that is 90 % grey with three colours is still refused, since a bare
// background has no texts or frames in it; so is one whose most common colour is black.
bool painted(const FrameStats &stats)
{
    return stats.face != 0 && stats.faceShare >= 0.4 && stats.colours >= 8;
}

void writeSnapshot(const std::string &path, const Frame &frame)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << frame.width << ' ' << frame.height << "\n255\n";
    for (const uint32_t pixel : frame.pixels) {
        // Each cast keeps the low byte: 0x112233 gives 0x11, then 0x22 out of 0x1122, then 0x33.
        const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
        out.write(rgb, 3);
    }
}

// The kernel keeps this high-water mark itself, so one late reading covers the whole run so far.
// The process must still be alive: otherwise there is no such line and the result is -1, which
// main() turns into a failing exit code.
long peakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// On-CPU nanoseconds of each live thread of the process.
std::map<std::string, long long> threadCpuNs(pid_t pid)
{
    std::map<std::string, long long> threads;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With an error code the iterator does not throw when the directory cannot be opened; the map
    // then stays empty.
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long runNs = 0;
        // The first field is the time on the CPU. A thread that ended after the listing cannot be
        // read and is left out.
        if (schedstat >> runNs)
            threads[task.path().filename().string()] = runNs;
    }
    return threads;
}

// Covers only threads alive at the reading; the time of those that ended earlier is missing from
// the sum.
long long totalNs(const std::map<std::string, long long> &threads)
{
    long long sum = 0;
    for (const auto &[thread, ns] : threads)
        sum += ns;
    return sum;
}

// CPU used between two readings; a thread that was not there before counts whole.
long long usedNs(const std::map<std::string, long long> &before, const std::map<std::string, long long> &after)
{
    long long sum = 0;
    for (const auto &[thread, ns] : after) {
        const auto earlier = before.find(thread);
        // With A at 5 before, and A at 8 and B at 2 after, the sum is 3 + 2 = 5. A thread that is
        // gone from the second reading adds nothing.
        sum += ns - (earlier == before.end() ? 0 : earlier->second);
    }
    return sum;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Asks politely first and checks 300 times at 10 ms intervals, about three seconds, before it
// kills. Waiting for the child also reaps it, so no zombie stays behind.
void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    // A server that has only just started may not take connections yet.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure, and that one has to be released before the
    // next attempt. A hundred pauses of 20 ms give the server about two seconds.
    for (int attempt = 0; xcb_connection_has_error(connection) && attempt < 100; ++attempt) {
        xcb_disconnect(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(connection)) {
        const char *display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tamsel-startup-probe: cannot open the display %s\n", display ? display : "(unset)");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Asks for map events of the root's children. This has to precede the spawn, or a quick
    // program could map its window unnoticed; the atom replies below also prove that the server
    // has handled this request.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    xcb_flush(connection);

    pid_t pid = 0;
    // Taken before the spawn, so that creating the process counts as start-up time.
    const Clock::time_point start = Clock::now();
    if (posix_spawnp(&pid, options.command[0], nullptr, nullptr, options.command.data(), environ) != 0) {
        std::fprintf(stderr, "tamsel-startup-probe: cannot start %s\n", options.command[0]);
        return 1;
    }

    xcb_window_t target = XCB_WINDOW_NONE;
    double mappedMs = -1;
    double paintedMs = -1;
    double paintedCpuMs = -1;
    std::optional<Frame> firstPainted;
    // Lets the loop sleep on the connection instead of spinning.
    pollfd events{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (paintedMs < 0 && msSince(start) < options.timeoutMs) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            // The mask removes the bit that marks events sent by another client. Only the first
            // window with the right title is taken, and its title is read just once, when it is
            // mapped.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && target == XCB_WINDOW_NONE) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                std::string title = windowTitle(connection, map->window, netWmName, utf8);
                if (title.empty())
                    title = windowTitle(connection, map->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
                if (title == options.title) {
                    target = map->window;
                    mappedMs = msSince(start);
                }
            }
            std::free(event);
        }
        if (target != XCB_WINDOW_NONE) {
            // Taken before the grab, so that transferring and analysing the image are not charged
            // to the program.
            const double grabbedMs = msSince(start);
            if (std::optional<Frame> frame = grab(connection, target)) {
                const FrameStats stats = statsOf(*frame);
                if (options.trace)
                    std::fprintf(stderr, "%8.1f ms  face %06x %.3f  colours %zu\n", grabbedMs, stats.face,
                                 stats.faceShare, stats.colours);
                if (painted(stats)) {
                    // The flush happened between the previous image and this one.
                    paintedMs = grabbedMs;
                    // Nanoseconds to milliseconds. This is read after the image was analysed, so
                    // it can include a little work done since paintedMs.
                    paintedCpuMs = static_cast<double>(totalNs(threadCpuNs(pid))) / 1e6;
                    firstPainted = std::move(frame);
                    break;
                }
            }
        }
        // Seeing the end here also reaps the child, so this path needs no stop().
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fputs("tamsel-startup-probe: the program ended before its window was painted\n", stderr);
            return 1;
        }
        // Painting sends no event that was asked for here, so the 2 ms timeout sets the pace of
        // the grabs, while a map event wakes the loop at once.
        poll(&events, 1, 2);
    }
    if (paintedMs < 0) {
        std::fputs("tamsel-startup-probe: no painted window in time\n", stderr);
        // The child must not outlive a failed run and disturb the next one on the same display.
        stop(pid);
        return 1;
    }
    // firstPainted is set together with paintedMs, so it holds a frame here.
    if (!options.snapshot.empty())
        writeSnapshot(options.snapshot, *firstPainted);

    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    // Read before stop(), because the figure disappears with the process.
    const long peakKb = peakResidentKb(pid);
    double idlePercent = -1;
    if (options.idleMs > 0) {
        const auto before = threadCpuNs(pid);
        const Clock::time_point idleStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(options.idleMs));
        const auto after = threadCpuNs(pid);
        // Divided by the time that really passed, as a sleep may overrun: 30000000 ns are 30 ms,
        // and over 1000 ms that makes 3 %. Several busy threads can exceed 100 %.
        idlePercent = 100.0 * static_cast<double>(usedNs(before, after)) / 1e6 / msSince(idleStart);
    }
    // Zero means that the child has not ended. This must be asked before stop(), which ends it in
    // any case.
    const bool stillRunning = waitpid(pid, nullptr, WNOHANG) == 0;
    stop(pid);
    xcb_disconnect(connection);

    std::printf("window_mapped_ms: %.1f\nfirst_paint_ms: %.1f\nfirst_paint_cpu_ms: %.2f\npeak_rss_kb: %ld\n",
                mappedMs, paintedMs, paintedCpuMs, peakKb);
    // The initial -1 marks a measurement that was not requested.
    if (idlePercent >= 0)
        std::printf("idle_cpu_percent: %.3f\n", idlePercent);
    if (!stillRunning)
        std::fputs("tamsel-startup-probe: the program ended by itself after its window was painted\n", stderr);
    // The figures are printed either way; the exit code tells whether the program lived through
    // the measurement and its memory could be read.
    return peakKb > 0 && stillRunning ? 0 : 1;
}
