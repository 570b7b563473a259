#include "update/ImageListing.h"

namespace ImageListing {

QString listingText(const char *replyBytes)
{
    return QString::fromLocal8Bit(replyBytes);
}

QStringList listingLines(const QString &text)
{
    QStringList lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        if (!atEnd && text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        if (i > lineStart)
            lines.append(text.mid(lineStart, i - lineStart));
        lineStart = i + 1;
    }
    return lines;
}

std::optional<QString> bootImageNumber(const QString &text)
{
    const QStringList lines = listingLines(text);
    for (const QString &line : lines) {
        if (line.contains(bootableImageName, Qt::CaseSensitive))
            return line.left(3).trimmed();
    }
    return std::nullopt;
}

} // namespace ImageListing
