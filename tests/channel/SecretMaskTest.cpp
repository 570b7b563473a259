// SPDX-License-Identifier: MIT
#include "channel/Logging.h"
#include "channel/SecretMask.h"
#include "support/GTestNames.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <ostream>

namespace {

// Passwords without a character in common with the text around them, so that
// any character of theirs in the log is a leak.
const QByteArray device = "Qz#kW!xJ";
const QByteArray ftp = "Vy%mH&uZ";
const QByteArray mask = maskedSecret;

struct MaskCase {
    const char *name;
    QList<QByteArray> secrets;
    QList<QByteArray> reads;
    QList<QByteArray> shown;
};

void PrintTo(const MaskCase &row, std::ostream *out)
{
    *out << row.name;
}

class SecretMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretMaskTest, ShowsEachReadWithTheSecretsMasked)
{
    SecretMask secrets;
    for (const QByteArray &secret : GetParam().secrets)
        secrets.add(secret);
    QList<QByteArray> shown;
    for (const QByteArray &read : GetParam().reads)
        shown.append(secrets.masked(read));
    EXPECT_EQ(shown, GetParam().shown);
}

const MaskCase maskCases[] = {
    {"no_secret_sent", {}, {"pass " + ftp}, {"pass " + ftp}},
    {"empty_secret_ignored", {""}, {"AOK\r\n"}, {"AOK\r\n"}},
    {"whole_in_one_read", {ftp}, {"pass " + ftp + "\r\nAOK"}, {"pass " + mask + "\r\nAOK"}},
    {"every_occurrence", {ftp}, {ftp + " " + ftp + ftp}, {mask + " " + mask}},
    {"split_in_two", {ftp}, {"pass Vy%m", "H&uZ\r\nAOK"}, {"pass " + mask, mask + "\r\nAOK"}},
    {"split_in_three", {ftp}, {"pass Vy", "%mH", "&uZ\r\n"}, {"pass " + mask, mask, mask + "\r\n"}},
    {"split_right_before", {ftp}, {"pass ", ftp + "\r\n"}, {"pass ", mask + "\r\n"}},
    {"split_right_after", {ftp}, {"pass " + ftp, "\r\nAOK"}, {"pass " + mask, "\r\nAOK"}},
    // What only looked like the start of a secret stays masked: the read was
    // logged before the next one showed it.
    {"start_that_goes_on_otherwise", {ftp}, {"pass Vy%", "AOK"}, {"pass " + mask, "AOK"}},
    {"every_secret_not_only_the_last", {device, ftp},
     {"pass " + device + " ftp " + ftp + "\r\n"}, {"pass " + mask + " ftp " + mask + "\r\n"}},
    {"older_secret_split", {device, ftp}, {"pass Qz#k", "W!xJ\r\n"}, {"pass " + mask, mask + "\r\n"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecretMaskTest, testing::ValuesIn(maskCases), caseName<MaskCase>);

// Every way of cutting a reply into up to three reads shows all of it but the
// secrets, and nothing of them.
TEST(SecretMask, NoCutOfTheReplyLeaksAnything)
{
    const QByteArray reply = "set ftp pass " + ftp + "\r\nAOK " + device + "\r\n<4.00> ";
    QByteArray expected = reply;
    expected.replace(ftp, "").replace(device, "");
    for (qsizetype first = 0; first <= reply.size(); ++first) {
        for (qsizetype second = first; second <= reply.size(); ++second) {
            SecretMask secrets;
            secrets.add(device);
            secrets.add(ftp);
            QByteArray shown;
            for (const QByteArray &read : {reply.first(first), reply.sliced(first, second - first), reply.sliced(second)})
                shown += secrets.masked(read);
            SCOPED_TRACE(shown.toStdString());
            for (const char c : device + ftp)
                ASSERT_FALSE(shown.contains(c)) << "cut at " << first << ", " << second;
            ASSERT_EQ(shown.replace(mask, ""), expected) << "cut at " << first << ", " << second;
        }
    }
}

TEST(SecretMask, ClearForgetsTheSecretsAndTheCarriedStart)
{
    SecretMask secrets;
    secrets.add(ftp);
    EXPECT_EQ(secrets.masked("pass Vy%m"), "pass " + mask);
    secrets.clear();
    EXPECT_EQ(secrets.masked("H&uZ"), QByteArray("H&uZ"));
    EXPECT_EQ(secrets.masked(ftp), ftp);
}

} // namespace
