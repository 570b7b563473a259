// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The command-line program's name, as its messages and its JSON give it.
inline constexpr char programName[] = "tamsel-firmup-cli";

inline QString programNameText()
{
    return QString::fromLatin1(programName);
}
