// SPDX-License-Identifier: MIT
// The module's reply to "get mac", as the reply buffer holds it.

#include "FuzzCheck.h"
#include "channel/MacReply.h"

#include <QByteArray>

namespace {
constexpr std::size_t replyBufferSize = 2048;
constexpr char canonicalStart[] = "get mac\r\n\r\nMac Addr=";

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > replyBufferSize)
        return 0; // one receive never holds more
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<QByteArray> address = parseMacReply(reply);
    if (!address)
        return 0;

    FUZZ_CHECK(address->size() <= 19);
    for (const char c : *address)
        FUZZ_CHECK(c != '\0' && !isWhiteSpace(c));
    FUZZ_CHECK(macSuffix(*address).size() <= 2);
    if (!address->isEmpty())
        FUZZ_CHECK(reply.contains(*address));

    // The module's own form gives back exactly the address it wrote.
    const QByteArray start(canonicalStart);
    if (reply.startsWith(start)) {
        QByteArray written = reply.mid(start.size());
        const qsizetype zero = written.indexOf('\0');
        if (zero >= 0)
            written.truncate(zero);
        qsizetype end = 0;
        while (end < written.size() && end < 19 && !isWhiteSpace(written.at(end)))
            ++end;
        if (end > 0)
            FUZZ_CHECK(*address == written.left(end));
    }
    return 0;
}
