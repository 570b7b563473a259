// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Rows as text lines whose columns line up on a terminal (DisplayWidth.h), two
// blanks apart; no trailing blanks.
QString alignedColumns(const QList<QStringList> &rows);
