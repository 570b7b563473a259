// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/OperationOwner.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Records what a device operation asks of its dialog, on the caller's thread.
class FakeOwner : public OperationOwner {
public:
    // What the user does in each password dialog, in order: a typed text for
    // OK, std::nullopt for Esc. When the script runs out, the dialog is cancelled.
    QList<std::optional<QString>> passwordAnswers;

    QString password;
    int passwordDialogs = 0;
    QList<int> messages;
    int settingsProblems = 0; // those of the messages that blamed the settings
    QList<int> posted;
    QList<int> progress;
    QString waitCaption;
    QString waitMessage;
    int showProgress = -1;
    int listDeletions = 0;
    int selectedNameClears = 0;
    DeviceTable list;
    QString updateIp;
    AccessMode updateMode = AccessMode::Unknown; // the list shows its text
    QString expectedMac;

    QString devicePassword() const override { return password; }
    void setDevicePassword(const QString &value) override { password = value; }
    void runPasswordDialog() override
    {
        const int index = passwordDialogs++;
        if (index < passwordAnswers.size() && passwordAnswers.at(index))
            password = *passwordAnswers.at(index);
    }
    void showMessage(int textNumber) override { messages.append(textNumber); }
    void showSettingsProblem() override
    {
        ++settingsProblems;
        OperationOwner::showSettingsProblem();
    }
    void setWaitTexts(const QString &caption, const QString &message) override
    {
        waitCaption = caption;
        waitMessage = message;
    }
    void setShowProgress(int value) override { showProgress = value; }
    void postUserMessage(int message) override { posted.append(message); }
    void setProgressPosition(int position) override { progress.append(position); }
    void deleteAllDevices() override
    {
        ++listDeletions;
        list.clear();
    }
    void fillDeviceList(const DeviceTable &entries) override { list += entries; }
    void clearSelectedDeviceName() override { ++selectedNameClears; }
    QString updateDeviceIp() const override { return updateIp; }
    QString updateAccessMode() const override { return accessModeText(updateMode); }
    AccessMode updateAccessModeValue() const override { return updateMode; }
    QString expectedMacAddress() const override { return expectedMac; }
};
