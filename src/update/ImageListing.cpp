// SPDX-License-Identifier: MIT
#include "update/ImageListing.h"

#include "channel/ReplyParsing.h"

namespace ImageListing {

// Picks the number of a bootable stored image out of the module's reply: a line starting " 7 " and
// naming wifly-GSX-400 gives "7".
QString listingText(const char *replyBytes)
{
    return QString::fromLocal8Bit(replyBytes);
}

std::optional<QString> bootImageNumber(const QString &text)
{
    const QStringList lines = replyLines(text);
    for (const QString &line : lines) {
        if (line.contains(bootableImageName, Qt::CaseSensitive))
            return line.left(3).trimmed();
    }
    return std::nullopt;
}

} // namespace ImageListing
