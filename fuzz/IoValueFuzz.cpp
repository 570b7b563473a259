// SPDX-License-Identifier: MIT
// The reply to "show io" and the base-16 reading of its value, held against
// the C library's own conversion.

#include "FuzzCheck.h"
#include "channel/ReplyParsing.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr std::size_t replyBufferSize = 2048;

long libraryHexValue(const char *text, std::size_t maxLength)
{
    const std::string copy(text, strnlen(text, maxLength));
    return std::strtol(copy.c_str(), nullptr, 16);
}

// readIoValue against the rule: the 4 bytes that start 3 bytes after the first
// line feed, and no value when there is no line feed or they would not fit.
void checkReplyBuffer(const std::vector<char> &buffer)
{
    const std::optional<long> value = readIoValue(buffer.data(), buffer.size());
    const std::size_t received = strnlen(buffer.data(), buffer.size());
    const char *lineFeed = static_cast<const char *>(std::memchr(buffer.data(), '\n', received));
    if (!lineFeed) {
        FUZZ_CHECK(!value);
        return;
    }
    const std::size_t start = static_cast<std::size_t>(lineFeed - buffer.data()) + 3;
    if (start + 4 > buffer.size()) {
        FUZZ_CHECK(!value);
        return;
    }
    FUZZ_CHECK(value);
    FUZZ_CHECK(*value == libraryHexValue(buffer.data() + start, 4));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);

    // Any text, any length limit: the same number as strtol in the C locale.
    std::vector<char> text(bytes, bytes + size);
    text.push_back('\0');
    const std::size_t limit = size == 0 ? 0 : data[0] % 16;
    FUZZ_CHECK(parseHexNumber(text.data(), limit) == libraryHexValue(text.data(), limit));
    FUZZ_CHECK(parseHexNumber(text.data(), text.size()) == libraryHexValue(text.data(), text.size()));

    // The reply buffer as the channel fills it: the received bytes, zeros up to
    // its size and the one always-zero byte behind it. The input is placed
    // once at the start and once at the end of a full buffer, behind filler,
    // so that short inputs reach the buffer's last bytes too.
    std::vector<char> buffer(replyBufferSize + 1, '\0');
    const std::size_t used = std::min(size, replyBufferSize);
    std::memcpy(buffer.data(), bytes, used);
    checkReplyBuffer(buffer);
    std::fill(buffer.begin(), buffer.end() - 1, 'x');
    std::memcpy(buffer.data() + replyBufferSize - used, bytes, used);
    checkReplyBuffer(buffer);
    return 0;
}
