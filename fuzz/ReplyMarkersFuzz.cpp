// SPDX-License-Identifier: MIT
// The searches for the markers a module answers with, over one received
// chunk in the reply buffer, as received and with its zero bytes blanked.

#include "FuzzCheck.h"
#include "channel/ReplyParsing.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {
constexpr std::size_t replyBufferSize = 2048;
constexpr const char *markers[] = {"reply from", "=OK", "UPDATE OK", "AOK", "ERR:", "PASS?"};

bool holds(std::string_view text, const char *marker)
{
    return text.find(marker) != std::string_view::npos;
}

// Every marker search agrees with a plain search of the bytes before the first
// zero byte, before and after the zero bytes of the whole buffer are blanked.
void checkSearches(std::vector<char> buffer)
{
    const std::string_view asReceived(buffer.data(), strnlen(buffer.data(), buffer.size()));
    for (const char *marker : markers)
        FUZZ_CHECK(replyContains(buffer.data(), marker) == holds(asReceived, marker));

    std::replace(buffer.begin(), buffer.begin() + replyBufferSize, '\0', ' ');
    const std::string_view blanked(buffer.data(), replyBufferSize);
    for (const char *marker : markers)
        FUZZ_CHECK(replyContains(buffer.data(), marker) == holds(blanked, marker));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The chunk at the start of the buffer, and once more at its very end.
    const std::size_t used = std::min(size, replyBufferSize);
    std::vector<char> buffer(replyBufferSize + 1, '\0');
    std::memcpy(buffer.data(), data, used);
    checkSearches(buffer);
    std::fill(buffer.begin(), buffer.end() - 1, '-');
    std::memcpy(buffer.data() + replyBufferSize - used, data, used);
    checkSearches(buffer);
    return 0;
}
