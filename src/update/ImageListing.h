// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

// The module's answer to "ls": one line per stored image, the image's number in
// the first three characters and its name further on.
namespace ImageListing {

// A stored image by this name (exact letter case) can be made the boot image.
inline constexpr QLatin1StringView bootableImageName{"wifly-GSX-400"};

// The reply bytes up to the first zero byte, in the locale's character set.
QString listingText(const char *replyBytes);

// The number of the first line naming the bootable image: its first three
// characters without surrounding white space. Nothing when no line names it.
std::optional<QString> bootImageNumber(const QString &text);

} // namespace ImageListing
