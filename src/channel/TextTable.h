// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "channel/TextId.h"

// The numbered user texts, in English and Japanese.
enum class TextLanguage { English, Japanese };

// Japanese when the first interface language is Japanese, English otherwise.
TextLanguage chooseLanguage(const QStringList &uiLanguages);
// The language of this run, chosen once from the system's interface languages.
TextLanguage runLanguage();

// The text of that number in the run's language; empty for an unknown number.
QString loadText(int number);
QString loadText(int number, TextLanguage language);
