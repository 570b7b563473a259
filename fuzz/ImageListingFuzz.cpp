// SPDX-License-Identifier: MIT
// The module's reply to "ls": the text, its lines and the stored image number.

#include "FuzzCheck.h"
#include "channel/ReplyParsing.h"
#include "update/ImageListing.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Feeds the input through the "ls" reply parsing as one received buffer. The listing text must
// split into non-empty lines without line breaks, and an image number must be found exactly when
// the text holds the bootable image's name.
constexpr std::size_t replyBufferSize = 2048;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // One byte more than the copy below may fill, so the text stays zero-terminated even for an
    // input of 2048 bytes or more.
    std::vector<char> buffer(replyBufferSize + 1, '\0');
    std::memcpy(buffer.data(), data, std::min(size, replyBufferSize));

    const QString text = ImageListing::listingText(buffer.data());
    const QStringList lines = replyLines(text);
    qsizetype characters = 0;
    for (const QString &line : lines) {
        FUZZ_CHECK(!line.isEmpty());
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
        characters += line.size();
    }
    FUZZ_CHECK(characters <= text.size());

    const std::optional<QString> number = ImageListing::bootImageNumber(text);
    if (!text.contains(ImageListing::bootableImageName)) {
        FUZZ_CHECK(!number);
        return 0;
    }
    FUZZ_CHECK(number);
    FUZZ_CHECK(number->size() <= 3);
    FUZZ_CHECK(*number == number->trimmed());
    return 0;
}
