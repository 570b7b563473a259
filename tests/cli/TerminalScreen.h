// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a terminal of a fixed size shows of a program's output, as far as the
// program's progress needs it: text with automatic wrapping, CR, LF, and the
// escapes that move the cursor up and erase; other escapes are skipped. Every
// character takes one column. Lines pushed off the top are kept, in order.
class TerminalScreen {
public:
    TerminalScreen(int rows, int columns);

    void feed(std::string_view bytes); // UTF-8

    const std::vector<std::u32string> &rows() const { return screen; }
    const std::vector<std::u32string> &scrolledOff() const { return gone; }
    // Every line ever shown that is still there: the scrolled-off ones and
    // the screen's, in order, with UTF-8 text.
    std::vector<std::string> lines() const;

private:
    void put(char32_t character);
    void lineFeed();
    void escape(char final, int count);

    int height;
    int width;
    int row = 0;
    int column = 0;
    std::vector<std::u32string> screen;
    std::vector<std::u32string> gone;
    std::string pending; // an escape sequence or a UTF-8 character not yet complete
};
