// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOwner.h"
#include "ui/DialogWorker.h"
#include "ui/MainDialogControls.h"
#include "ui/SettingsMessageBox.h"
#include "ui/UiTiming.h"
#include "ui/waitDialog.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class DeviceOperations;
class QTreeWidgetItem;

// The program's main window: the device list, the selected device's name and
// the buttons that start a scan, an LED check or a firmware update. Scan and
// update run on a worker thread that reaches the dialog through
// OperationOwner; every member of that interface may be called from the
// worker and carries out widget work on the GUI thread while the worker waits.
class CTamselDlg : public QDialog, public OperationOwner {
    Q_OBJECT

public:
    explicit CTamselDlg(DeviceOperations &operations, QWidget *parent = nullptr, UiTiming waits = {});
    ~CTamselDlg() override;

    CTamselDlg(const CTamselDlg &) = delete;
    CTamselDlg &operator=(const CTamselDlg &) = delete;

    // True while a scan or update worker thread still runs.
    bool workerRunning() const;

    // 1 when a row is selected and its version is the updatable one; otherwise
    // shows text 162 or 136 and returns 0. GUI thread only.
    int checkUpdatable();
    // The text of that column of the first (lowest) selected row; empty when
    // no row is selected. GUI thread only.
    QString getSelectedColumn(int column);
    // Enables the list, its "Selected Device" label, "Check LED" and "Update
    // firmware" exactly while the list has rows. GUI thread only.
    void updateControlState();
    // What opens the user's settings file from the "Failed to read the
    // settings." box; the desktop's handler of file URLs unless set.
    void setSettingsFileOpener(FileOpener opener);

    // OperationOwner
    QString devicePassword() const override;
    void setDevicePassword(const QString &password) override;
    void runPasswordDialog() override;
    void showMessage(int textNumber) override;
    void showSettingsProblem() override;
    void setWaitTexts(const QString &caption, const QString &message) override;
    void setShowProgress(int showProgress) override;
    void postUserMessage(int message) override;
    void setProgressPosition(int position) override;
    void deleteAllDevices() override;
    void fillDeviceList(const DeviceTable &entries) override;
    void clearSelectedDeviceName() override;
    QString updateDeviceIp() const override;
    QString updateAccessMode() const override;
    AccessMode updateAccessModeValue() const override;

    // The one wait dialog, reused by every operation.
    waitDialog waitDlg;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void OnInitDialog();
    void OnShowWait();
    void OnScanDone();
    void OnUpdateDone();
    void OnRescan();
    void OnCheckLed();
    void OnTimer();
    void OnDeviceListItemChanged();
    void OnUpdateFirmware();

    void writeSelectedDeviceName();
    void readSelectedDeviceName();
    QTreeWidgetItem *firstSelectedRow() const;
    AccessMode selectedAccessMode() const;
    void removeAllRows();
    bool startWorker(const std::function<int(OperationOwner &, DeviceOperations &)> &job);
    void runOnGuiThread(const std::function<void()> &work);

    DeviceOperations &operations;
    FileOpener settingsFileOpener;

    QIcon appIcon;
    DialogWorker *scanThread = nullptr; // the worker while it runs a scan
    QString selectedDeviceName;

    // Read by the worker while the GUI thread may write them.
    mutable std::mutex sharedMutex;
    QString updateDeviceIpCopy;
    QString updateAccessModeCopy;
    AccessMode updateAccessModeValueCopy = AccessMode::Unknown;
    QString storedPassword;

    DialogWorker worker;
    bool operationRunning = false; // from a worker's start until its end message
    std::atomic<bool> closing{false};
    bool initialScanStarted = false;
    int ledTimerId = 0;
    MainDialogControls controls;
    QTreeWidget *const deviceList;
};

// The one main dialog of the process, set while it initialises.
extern CTamselDlg *mainDialog;
