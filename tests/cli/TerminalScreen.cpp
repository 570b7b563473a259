// SPDX-License-Identifier: MIT
#include "TerminalScreen.h"

#include <QList>
#include <QString>

#include <algorithm>

// Replays a program's terminal output into rows of text that a test can inspect. Bytes collect in
// `pending` until they form one escape sequence or one UTF-8 character, which then goes to
// `escape` or `put`. Both work at the shared cursor, `row` and `column`, and `lineFeed` moves the
// top row into `gone` once the cursor is on the last row. Because unfinished input stays in
// `pending`, a sequence may be split across calls of `feed`.
TerminalScreen::TerminalScreen(int rows, int columns) : height(rows), width(columns), screen(rows) {}

void TerminalScreen::feed(std::string_view bytes)
{
    for (const char byte : bytes) {
        pending.push_back(byte);
        if (pending.front() == '\x1b') {
            // ESC [ parameters final; only CSI sequences come from the program.
            if (pending.size() < 2 || (pending.size() >= 3 && !(byte >= 0x40 && byte <= 0x7e)))
                continue;
            if (pending.size() == 2 && byte != '[') {
                pending.clear();
                continue;
            }
            if (pending.size() == 2)
                continue;
            const std::string parameters = pending.substr(2, pending.size() - 3);
            escape(byte, parameters.empty() ? 0 : std::atoi(parameters.c_str()));
            pending.clear();
            continue;
        }
        const auto lead = static_cast<unsigned char>(pending.front());
        // The lead byte gives the length: 0xe2 lies below 0xf0, so three bytes are awaited before
        // decoding.
        const size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        if (pending.size() < length)
            continue;
        const QString decoded = QString::fromUtf8(pending.data(), static_cast<qsizetype>(pending.size()));
        pending.clear();
        for (const char32_t character : decoded.toUcs4())
            put(character);
    }
}

void TerminalScreen::put(char32_t character)
{
    switch (character) {
    case U'\r':
        column = 0;
        return;
    case U'\n':
        lineFeed();
        return;
    case U'\a':
    case U'\b':
        return;
    default:
        break;
    }
    // The wrap is delayed: at width 80 the 80th character leaves `column` at 80 on the same row,
    // so a CR after it still returns to that row's start.
    if (column >= width) { // wraps before the character that does not fit
        column = 0;
        lineFeed();
    }
    std::u32string &line = screen[static_cast<size_t>(row)];
    // Pads with blanks when the cursor stands past the line's end, as after an LF, which keeps the
    // column. It never shortens the line.
    line.resize(std::max(line.size(), static_cast<size_t>(column) + 1), U' ');
    line[static_cast<size_t>(column)] = character;
    ++column;
}

void TerminalScreen::lineFeed()
{
    if (row + 1 < height) {
        ++row;
        return;
    }
    // `row` stays on the last line here, and adding one line for the one removed keeps `screen` at
    // `height` lines.
    gone.push_back(screen.front());
    screen.erase(screen.begin());
    screen.emplace_back();
}

void TerminalScreen::escape(char final, int count)
{
    std::u32string &line = screen[static_cast<size_t>(row)];
    switch (final) {
    case 'A': // cursor up; it stops at the top
        row = std::max(0, row - std::max(count, 1));
        break;
    case 'J': // erase from the cursor to the end of the screen
        if (count == 0) {
            // The minimum keeps `resize` from lengthening a line that ends before the cursor.
            line.resize(std::min(line.size(), static_cast<size_t>(column)));
            for (size_t below = static_cast<size_t>(row) + 1; below < screen.size(); ++below)
                screen[below].clear();
        }
        break;
    case 'K': // erase in the line: to its end, or (2) all of it
        if (count == 2)
            line.clear();
        else if (count == 0)
            line.resize(std::min(line.size(), static_cast<size_t>(column)));
        break;
    default:
        break;
    }
}

std::vector<std::string> TerminalScreen::lines() const
{
    std::vector<std::string> all;
    for (const auto *part : {&gone, &screen}) {
        for (const std::u32string &line : *part)
            all.push_back(QString::fromUcs4(line.data(), static_cast<qsizetype>(line.size())).toStdString());
    }
    return all;
}
