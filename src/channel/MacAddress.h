// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// A MAC address in one spelling: six lower-case hexadecimal pairs joined by
// ':', from either ':' or '-' between the pairs and either letter case, as a
// user, a module or the neighbour table writes it. None for anything else.
std::optional<QString> normalisedMacAddress(const QString &text);
