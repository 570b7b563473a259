#pragma once

#include "channel/OperationOwner.h"

#include <QList>
#include <QString>

#include <mutex>

// The dialog's side of a device operation, without any window: it answers at
// once and keeps what the operation reported, so that a run can be checked
// before its figures are believed.
class BenchOwner : public OperationOwner {
public:
    BenchOwner(QString updateIp = {}, QString updateMode = {});

    QString devicePassword() const override;
    void setDevicePassword(const QString &password) override;
    void runPasswordDialog() override;
    void showMessage(int textNumber) override;
    void setWaitTexts(const QString &caption, const QString &message) override;
    void setShowProgress(int showProgress) override;
    void postUserMessage(int message) override;
    void setProgressPosition(int position) override;
    void deleteAllDevices() override;
    void fillDeviceList(const DeviceTable &entries) override;
    void clearSelectedDeviceName() override;
    QString updateDeviceIp() const override;
    QString updateAccessMode() const override;

    DeviceTable rows() const;
    QList<int> messages() const;
    QList<int> progress() const;
    QList<int> posted() const;
    int passwordDialogs() const;

private:
    mutable std::mutex guard;
    QString ip;
    QString accessMode;
    QString password;
    DeviceTable list;
    QList<int> shownMessages;
    QList<int> positions;
    QList<int> postedMessages;
    int dialogs = 0;
};
