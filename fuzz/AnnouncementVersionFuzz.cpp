// SPDX-License-Identifier: MIT
// A UDP announcement as any sender on the network may shape it.

#include "FuzzCheck.h"
#include "discovery/AnnouncementVersion.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString version = announcementVersion(datagram);

    // The version is the part of one blank-separated word before its comma.
    FUZZ_CHECK(!version.contains(u' '));
    FUZZ_CHECK(!version.contains(u','));
    if (!version.isEmpty()) {
        QByteArray blanked = datagram;
        blanked.replace('\0', ' ');
        FUZZ_CHECK(blanked.contains("Ver"));
        FUZZ_CHECK(blanked.contains(','));
    }
    return 0;
}
