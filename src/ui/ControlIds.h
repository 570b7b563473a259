// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>
#include <QWidget>

// Layout and control identifiers of the dialogs. Each widget carries its
// identifier's name as objectName and the number as property "controlId", so
// tests and accessibility tools find it.
constexpr int IDD_MAIN = 102;
constexpr int IDD_PASSWORD = 132;
constexpr int IDD_WAIT = 143;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDC_CHECK_LED = 1004;
constexpr int IDC_PASSWORD = 1040;
constexpr int IDC_RESCAN = 1047;
constexpr int IDC_PASSWORD_PROMPT = 1060;
constexpr int IDC_LIST_LABEL = 1063;
constexpr int IDC_DEVICE_LIST = 1082;
constexpr int IDC_SELECTED_DEVICE = 1094;
constexpr int IDC_WAIT_MESSAGE = 1119;
constexpr int IDC_SELECTED_LABEL = 1153;
constexpr int IDC_WAIT_PROGRESS = 1168;
constexpr int IDC_UPDATE_FIRMWARE = 1177;

inline void identifyControl(QWidget *widget, const char *name, int id)
{
    widget->setObjectName(QLatin1StringView(name));
    widget->setProperty("controlId", id);
}
