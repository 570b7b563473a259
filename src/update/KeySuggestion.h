// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The known key that a word in a settings file was probably meant to be: the
// same but for letter case, or a letter or two off. Only a known key is ever
// returned, never the word: an unknown word may be a password that slipped
// onto a line of its own.
std::optional<QString> nearestKey(QStringView word, const QStringList &keys);
