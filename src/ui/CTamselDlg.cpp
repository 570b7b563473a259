// SPDX-License-Identifier: MIT
#include "ui/CTamselDlg.h"

#include "ui/AppIcon.h"
#include "ui/MessageBox.h"
#include "channel/ChannelStatus.h"
#include "channel/DeviceOperations.h"
#include "channel/ProtocolTiming.h"
#include "discovery/ScanJob.h"
#include "ui/ControlIds.h"
#include "ui/DeviceListColumns.h"
#include "channel/TextTable.h"
#include "channel/UserMessages.h"
#include "ui/passwordDialog.h"
#include "update/UpdateJob.h"
#include "update/VersionGate.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>
#include <QTreeWidget>

#include <utility>

CTamselDlg *mainDialog = nullptr;

namespace {

constexpr int maxDeviceIpLength = 15;
constexpr int maxAccessModeLength = 31;

// Where a row keeps the access mode its column shows, as the scan found it.
constexpr int accessModeColumn = 2;
constexpr int accessModeValueRole = Qt::UserRole;

} // namespace

CTamselDlg::CTamselDlg(DeviceOperations &deviceOperations, QWidget *parent, UiTiming waits)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      waitDlg(this),
      operations(deviceOperations),
      settingsFileOpener([](const QUrl &file) { return QDesktopServices::openUrl(file); }),
      appIcon(::appIcon()),
      worker(waits.workerEndCheck),
      controls(this),
      deviceList(controls.deviceList)
{
    OnInitDialog();
}

CTamselDlg::~CTamselDlg()
{
    closing = true;
    if (ledTimerId != 0)
        killTimer(ledTimerId);
    // A worker blocked on a call to the GUI thread would wait for ever:
    // dropping the queued call releases it, and every later call returns at
    // once because of `closing`.
    worker.finish([this] { QCoreApplication::removePostedEvents(this, QEvent::MetaCall); });
    if (mainDialog == this)
        mainDialog = nullptr;
}

bool CTamselDlg::workerRunning() const
{
    return worker.running();
}

void CTamselDlg::OnInitDialog()
{
    identifyControl(this, "IDD_MAIN", IDD_MAIN);
    setWindowIcon(appIcon);
    setWindowTitle(loadText(TextId::ProgramTitle));
    connect(controls.exitButton, &QPushButton::clicked, this, &CTamselDlg::reject);
    connect(controls.rescanButton, &QPushButton::clicked, this, &CTamselDlg::OnRescan);
    connect(controls.checkLedButton, &QPushButton::clicked, this, &CTamselDlg::OnCheckLed);
    connect(controls.updateFirmwareButton, &QPushButton::clicked, this, &CTamselDlg::OnUpdateFirmware);
    connect(deviceList, &QTreeWidget::itemSelectionChanged, this, &CTamselDlg::OnDeviceListItemChanged);
    connect(deviceList, &QTreeWidget::itemChanged, this, &CTamselDlg::OnDeviceListItemChanged);
    mainDialog = this;
    updateControlState();
    // The scan worker starts on the first show, once the dialog runs.
    writeSelectedDeviceName();
    controls.exitButton->setFocus();
}

void CTamselDlg::readSelectedDeviceName()
{
    selectedDeviceName = controls.selectedDeviceEdit->text();
}

void CTamselDlg::writeSelectedDeviceName()
{
    controls.selectedDeviceEdit->setText(selectedDeviceName);
    update();
}

void CTamselDlg::removeAllRows()
{
    // Emptying the list is no item change: a password typed for the device
    // being updated stays for the update's login.
    const QSignalBlocker blocker(deviceList);
    deviceList->clear();
}

void CTamselDlg::updateControlState()
{
    readSelectedDeviceName();
    const bool hasRows = deviceList->topLevelItemCount() > 0;
    for (QWidget *control : controls.rowDependent())
        control->setEnabled(hasRows);
    writeSelectedDeviceName();
}

QTreeWidgetItem *CTamselDlg::firstSelectedRow() const
{
    int firstRow = -1;
    for (const QModelIndex &index : deviceList->selectionModel()->selectedIndexes()) {
        if (firstRow < 0 || index.row() < firstRow)
            firstRow = index.row();
    }
    return firstRow < 0 ? nullptr : deviceList->topLevelItem(firstRow);
}

QString CTamselDlg::getSelectedColumn(int column)
{
    readSelectedDeviceName();
    const QTreeWidgetItem *row = firstSelectedRow();
    return row ? row->text(column) : QString();
}

AccessMode CTamselDlg::selectedAccessMode() const
{
    const QTreeWidgetItem *row = firstSelectedRow();
    return row ? row->data(accessModeColumn, accessModeValueRole).value<AccessMode>() : AccessMode::Unknown;
}

int CTamselDlg::checkUpdatable()
{
    if (!deviceList->selectionModel()->hasSelection()) {
        showMessage(TextId::SelectDevice);
        return 0;
    }
    if (!isUpdatableVersion(getSelectedColumn(3))) {
        showMessage(TextId::AlreadyLatest);
        return 0;
    }
    return 1;
}

bool CTamselDlg::startWorker(const std::function<int(OperationOwner &, DeviceOperations &)> &job)
{
    // After its end message a worker only returns, so this join is short.
    if (!operationRunning && worker.exists())
        worker.join();
    if (!worker.start([this, job] { job(*this, operations); }))
        return false;
    operationRunning = true;
    return true;
}

void CTamselDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!initialScanStarted) {
        initialScanStarted = true;
        if (!scanThread && startWorker(scanThreadProc))
            scanThread = &worker;
    }
}

bool CTamselDlg::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case UM_SHOWWAIT:
        OnShowWait();
        return true;
    case UM_SCANDONE:
        OnScanDone();
        return true;
    case UM_UPDATEDONE:
        OnUpdateDone();
        return true;
    default:
        return QDialog::event(event);
    }
}

void CTamselDlg::keyPressEvent(QKeyEvent *event)
{
    const bool plainEnter = event->modifiers() == Qt::NoModifier
        || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plainEnter && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // No button is the default: Enter presses the focused push button,
        // and anywhere else it ends the dialog.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            if (button->isEnabled())
                button->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTamselDlg::timerEvent(QTimerEvent *event)
{
    if (ledTimerId != 0 && event->timerId() == ledTimerId)
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CTamselDlg::OnShowWait()
{
    waitDlg.exec();
}

void CTamselDlg::OnScanDone()
{
    scanThread = nullptr;
    operationRunning = false;
    waitDlg.endWait();
    updateControlState();
    writeSelectedDeviceName();
}

void CTamselDlg::OnUpdateDone()
{
    operationRunning = false;
    waitDlg.endWait();
}

void CTamselDlg::OnRescan()
{
    // Also refused while an update worker has started but not yet opened its
    // wait dialog: only one operation may use the command channel.
    if (scanThread || operationRunning)
        return;
    selectedDeviceName.clear();
    writeSelectedDeviceName();
    updateControlState();
    if (startWorker(scanThreadProc))
        scanThread = &worker;
}

void CTamselDlg::OnDeviceListItemChanged()
{
    readSelectedDeviceName();
    setDevicePassword(QString());
    selectedDeviceName = getSelectedColumn(0);
    writeSelectedDeviceName();
}

void CTamselDlg::OnUpdateFirmware()
{
    if (operationRunning || !checkUpdatable())
        return;
    const QString name = getSelectedColumn(0);
    const QString ip = getSelectedColumn(1);
    const QString accessMode = getSelectedColumn(accessModeColumn);
    // The copies have fixed room; a longer text is refused instead of cut,
    // so that the update never talks to a wrong address.
    if (ip.size() > maxDeviceIpLength || accessMode.size() > maxAccessModeLength) {
        showMessage(TextId::UpdateFailed);
        return;
    }
    selectedDeviceName = name;
    {
        const std::lock_guard lock(sharedMutex);
        updateDeviceIpCopy = ip;
        updateAccessModeCopy = accessMode;
        updateAccessModeValueCopy = selectedAccessMode();
    }
    startWorker(updateThreadProc);
    removeAllRows();
    for (QWidget *control : controls.rowDependent())
        control->setEnabled(false);
    writeSelectedDeviceName();
}

void CTamselDlg::OnCheckLed()
{
    if (operationRunning || ledTimerId != 0 || !checkUpdatable())
        return;
    updateControlState();
    if (operations.toggleLed(*this, getSelectedColumn(1)) != ChannelStatus::Success)
        return;
    // A coarse timer may fire up to 5 % early; the blinking must last its full time.
    ledTimerId = startTimer(timing().ledBlinkTime, Qt::PreciseTimer);
    if (ledTimerId == 0) {
        // Without a timer the wait dialog would never end: stop the blinking now.
        OnTimer();
        return;
    }
    waitDlg.caption = loadText(TextId::LedCaption);
    waitDlg.message = loadText(TextId::LedMessage);
    waitDlg.exec();
}

void CTamselDlg::OnTimer()
{
    if (ledTimerId != 0) {
        killTimer(ledTimerId);
        ledTimerId = 0;
    }
    // The wait dialog ends whether or not the second toggle reached the device.
    operations.toggleLed(*this, getSelectedColumn(1));
    waitDlg.endWait();
}

void CTamselDlg::runOnGuiThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    if (closing)
        return;
    QMetaObject::invokeMethod(this, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

QString CTamselDlg::devicePassword() const
{
    const std::lock_guard lock(sharedMutex);
    return storedPassword;
}

void CTamselDlg::setDevicePassword(const QString &password)
{
    const std::lock_guard lock(sharedMutex);
    storedPassword = password;
}

void CTamselDlg::runPasswordDialog()
{
    runOnGuiThread([this] {
        QWidget *owner = QApplication::activeModalWidget();
        passwordDialog dialog(owner ? owner : this);
        dialog.exec();
    });
}

void CTamselDlg::setSettingsFileOpener(FileOpener opener)
{
    settingsFileOpener = std::move(opener);
}

void CTamselDlg::showMessage(int textNumber)
{
    if (textNumber == TextId::ReadFailed) {
        runOnGuiThread([this] { showReadFailure(ReadFailureCause::Device, operations.settingsReport(), settingsFileOpener); });
        return;
    }
    runOnGuiThread([textNumber] { ::showMessage(textNumber); });
}

void CTamselDlg::showSettingsProblem()
{
    runOnGuiThread([this] {
        // Standard error again for whoever started the program from a
        // terminal; the box says the same for everyone else.
        const SettingsReport report = operations.settingsReport();
        printSettingsNotice(report);
        showReadFailure(ReadFailureCause::Settings, report, settingsFileOpener);
    });
}

void CTamselDlg::setWaitTexts(const QString &caption, const QString &message)
{
    runOnGuiThread([this, &caption, &message] {
        waitDlg.caption = caption;
        waitDlg.message = message;
    });
}

void CTamselDlg::setShowProgress(int showProgress)
{
    runOnGuiThread([this, showProgress] { waitDlg.showProgress = showProgress; });
}

void CTamselDlg::postUserMessage(int message)
{
    if (closing)
        return;
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(message)));
}

void CTamselDlg::setProgressPosition(int position)
{
    runOnGuiThread([this, position] { waitDlg.setPosition(position); });
}

void CTamselDlg::deleteAllDevices()
{
    runOnGuiThread([this] { removeAllRows(); });
}

void CTamselDlg::fillDeviceList(const DeviceTable &entries)
{
    runOnGuiThread([this, &entries] {
        for (const DeviceEntry &entry : entries) {
            auto *row = new QTreeWidgetItem({entry.name, entry.ipAddress, entry.accessMode, entry.version});
            row->setData(accessModeColumn, accessModeValueRole, QVariant::fromValue(entry.accessModeValue));
            deviceList->addTopLevelItem(row);
        }
        // An unusual text (a long version) widens its column; the list then scrolls.
        DeviceListColumns::widenToRows(deviceList);
    });
}

void CTamselDlg::clearSelectedDeviceName()
{
    runOnGuiThread([this] {
        selectedDeviceName.clear();
        writeSelectedDeviceName();
    });
}

QString CTamselDlg::updateDeviceIp() const
{
    const std::lock_guard lock(sharedMutex);
    return updateDeviceIpCopy;
}

QString CTamselDlg::updateAccessMode() const
{
    const std::lock_guard lock(sharedMutex);
    return updateAccessModeCopy;
}

AccessMode CTamselDlg::updateAccessModeValue() const
{
    const std::lock_guard lock(sharedMutex);
    return updateAccessModeValueCopy;
}
