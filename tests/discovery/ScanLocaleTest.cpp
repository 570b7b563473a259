// SPDX-License-Identifier: MIT
#include "ScanFixture.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace {
// Scans three times in one process: hearing nobody keeps the "C" locale, the first device heard
// brings in LC_ALL, and a later change of LC_ALL has no effect.
class ScanLocaleTest : public ScanFixture {};

std::string currentLocale()
{
    // A null locale only queries. The copy matters because a later setlocale call may overwrite
    // the returned text.
    return std::setlocale(LC_ALL, nullptr);
}

// Runs alone in its process: the locale is adopted once per process.
TEST_F(ScanLocaleTest, FirstScanThatHearsADeviceAdoptsTheUserLocaleOnce)
{
    const SimulatedDevice device = module(u"127.0.2.41"_s, u"00:06:66:12:ab:41"_s);
    start({device});
    ASSERT_EQ(currentLocale(), "C");
    ::setenv("LC_ALL", "C.UTF-8", 1);

    scan({});
    EXPECT_EQ(currentLocale(), "C") << "a scan that hears nobody leaves the locale alone";

    scan({device});
    EXPECT_EQ(currentLocale(), "C.UTF-8");

    ::setenv("LC_ALL", "POSIX", 1);
    scan({device});
    EXPECT_EQ(currentLocale(), "C.UTF-8") << "later scans keep the locale they found";
    ::unsetenv("LC_ALL");
}
} // namespace
