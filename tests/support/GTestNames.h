// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Names parameterised cases after the `name` field of their row.
template <typename Case> std::string caseName(const testing::TestParamInfo<Case> &row)
{
    return row.param.name;
}
