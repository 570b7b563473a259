// SPDX-License-Identifier: MIT
// The kernel's neighbour table as read from the system, searched for an
// address; the first input line names the address, the rest is the table.

#include "FuzzCheck.h"
#include "discovery/NeighbourTable.h"

#include <QByteArray>
#include <QString>

namespace {
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QString address = QString::fromLatin1(lineEnd < 0 ? input : input.left(lineEnd));
    const QByteArray table = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);

    for (const QString &wanted : {address, QStringLiteral("192.168.0.10")}) {
        const std::optional<QString> suffix = neighbourMacSuffix(table, wanted);
        if (!suffix)
            continue;
        FUZZ_CHECK(suffix->size() == 2);
        FUZZ_CHECK(isHexDigit(suffix->at(0)) && isHexDigit(suffix->at(1)));
        FUZZ_CHECK(!wanted.isEmpty() && table.contains(wanted.toLatin1()));
    }
    return 0;
}
