// SPDX-License-Identifier: MIT
#include "channel/ControlCharacter.h"
#include "channel/DeviceAddress.h"
#include "support/GTestNames.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace {

struct ControlCase {
    const char *name;
    QString value;
    // True where the value must not be put into a command.
    bool refused;
};

void PrintTo(const ControlCase &row, std::ostream *out)
{
    *out << row.name;
}

class ControlCharacters : public testing::TestWithParam<ControlCase> {};

// A command ends at its line break, so a value such as "host\nreboot" placed in a command would
// carry a second command behind the first.
TEST_P(ControlCharacters, RefusesValuesThatCouldEndTheCommandLine)
{
    EXPECT_EQ(containsControlCharacter(GetParam().value), GetParam().refused);
}

// The rows sit at the edges of the control range: 0x1f is the last code before the blank, and 0x7f
// comes right after the tilde. Accented letters pass, so the check is not one for plain ASCII. The
// zero is appended as a QChar so that it is part of the string and does not end it.
INSTANTIATE_TEST_SUITE_P(
    Values, ControlCharacters,
    testing::Values(ControlCase{"Empty", QString(), false},
                    ControlCase{"HostName", QStringLiteral("ftp.example.net"), false},
                    ControlCase{"BlankAndTilde", QStringLiteral("a b~"), false},
                    ControlCase{"NonAscii", QStringLiteral(u"fichier-\u00e9t\u00e9.img"), false},
                    ControlCase{"CarriageReturn", QStringLiteral("host\rfactory RESET"), true},
                    ControlCase{"LineFeed", QStringLiteral("host\nreboot"), true},
                    ControlCase{"Nul", QString(QStringLiteral("host")).append(QChar(0)), true},
                    ControlCase{"Tab", QStringLiteral("\thost"), true},
                    ControlCase{"UnitSeparator", QStringLiteral("host\x1f"), true},
                    ControlCase{"Delete", QStringLiteral("host\x7f"), true}),
    caseName<ControlCase>);

struct AddressCase {
    const char *name;
    const char *address;
    // In these rows the first number alone decides: 0 and 224 to 255 are refused, while 1, 127,
    // 192 and 223 are allowed. Loopback has to pass, because the simulated modules listen there.
    bool device;
};

// Prints the address rather than the name, as the address is what the check judges.
void PrintTo(const AddressCase &row, std::ostream *out)
{
    *out << row.address;
}

class DeviceAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(DeviceAddresses, RefusesAddressesNoModuleCanHave)
{
    in_addr parsed{};
    ASSERT_EQ(::inet_pton(AF_INET, GetParam().address, &parsed), 1);
    EXPECT_EQ(isDeviceAddress(parsed), GetParam().device) << GetParam().address;
}

// The edges of every refused block, and their neighbours that stay allowed.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DeviceAddresses,
    testing::Values(AddressCase{"ThisHost", "0.0.0.0", false},
                    AddressCase{"ThisNetworkEnd", "0.255.255.255", false},
                    AddressCase{"AfterThisNetwork", "1.0.0.0", true},
                    AddressCase{"Private", "192.168.1.20", true},
                    AddressCase{"LoopbackFirst", "127.0.0.1", true},
                    AddressCase{"LoopbackLast", "127.255.255.254", true},
                    AddressCase{"BeforeMulticast", "223.255.255.255", true},
                    AddressCase{"MulticastFirst", "224.0.0.0", false},
                    AddressCase{"MulticastAllHosts", "224.0.0.1", false},
                    AddressCase{"MulticastLast", "239.255.255.255", false},
                    AddressCase{"ReservedFirst", "240.0.0.0", false},
                    AddressCase{"ReservedLast", "255.255.255.254", false},
                    AddressCase{"LimitedBroadcast", "255.255.255.255", false}),
    caseName<AddressCase>);

} // namespace
