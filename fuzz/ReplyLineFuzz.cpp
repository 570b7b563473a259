// SPDX-License-Identifier: MIT
// findReplyLine over a reply text and a key, both from the input: the bytes
// before the first zero byte are the key, the rest is the reply.

#include "FuzzCheck.h"
#include "channel/ReplyParsing.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QString key = split < 0 ? QStringLiteral("Join") : QString::fromLocal8Bit(input.left(split));
    const QString text = QString::fromLocal8Bit(split < 0 ? input : input.mid(split + 1));

    const QString value = findReplyLine(text, key);
    FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n'));
    if (!text.contains(key))
        FUZZ_CHECK(value.isEmpty());
    if (!value.isEmpty()) {
        // The value is the end of one line: a line break or the end of the text follows it.
        FUZZ_CHECK(text.contains(value + u'\r') || text.contains(value + u'\n') || text.endsWith(value));
        FUZZ_CHECK(value.size() + key.size() + 1 <= text.size());
    }
    return 0;
}
