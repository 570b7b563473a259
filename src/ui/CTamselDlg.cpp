#include "ui/CTamselDlg.h"

#include "app/AppIcon.h"
#include "app/MessageBox.h"
#include "channel/DeviceOperations.h"
#include "channel/ProtocolTiming.h"
#include "discovery/ScanJob.h"
#include "ui/ControlIds.h"
#include "ui/DialogUnits.h"
#include "ui/TextTable.h"
#include "ui/UserMessages.h"
#include "ui/passwordDialog.h"
#include "update/UpdateJob.h"
#include "update/VersionGate.h"


#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimerEvent>
#include <QTreeWidget>

#include <chrono>
#include <system_error>

CTamselDlg *mainDialog = nullptr;

namespace {

constexpr int maxDeviceIpLength = 15;
constexpr int maxAccessModeLength = 31;

QPushButton *makeButton(QWidget *parent, const char *name, int id, int textNumber)
{
    auto *button = new QPushButton(loadText(textNumber), parent);
    identifyControl(button, name, id);
    button->setAutoDefault(false);
    return button;
}

QLabel *makeLabel(QWidget *parent, const char *name, int id, int textNumber)
{
    auto *label = new QLabel(loadText(textNumber), parent);
    identifyControl(label, name, id);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

CTamselDlg::CTamselDlg(DeviceOperations &deviceOperations, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      waitDlg(this),
      operations(deviceOperations)
{
    appIcon = ::appIcon();
    OnInitDialog();
}

CTamselDlg::~CTamselDlg()
{
    closing = true;
    if (ledTimerId != 0)
        killTimer(ledTimerId);
    if (worker.joinable()) {
        // A worker blocked on a call to the GUI thread would wait for ever:
        // dropping the queued call releases it, and every later call returns
        // at once because of `closing`.
        while (!workerFinished) {
            QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
    }
    if (mainDialog == this)
        mainDialog = nullptr;
}

bool CTamselDlg::workerRunning() const
{
    return worker.joinable() && !workerFinished;
}

void CTamselDlg::OnInitDialog()
{
    buildControls();
    setWindowIcon(appIcon);
    setWindowTitle(loadText(186));
    mainDialog = this;
    updateControlState();
    // The scan worker starts on the first show, once the dialog runs.
    writeSelectedDeviceName();
    exitButton->setFocus();
}

void CTamselDlg::buildControls()
{
    identifyControl(this, "IDD_MAIN", IDD_MAIN);
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.size(226, 181));

    exitButton = makeButton(this, "IDCANCEL", IDCANCEL, 230);
    exitButton->setGeometry(units.rect(168, 149, 40, 14));
    connect(exitButton, &QPushButton::clicked, this, &CTamselDlg::reject);

    listLabel = makeLabel(this, "IDC_LIST_LABEL", IDC_LIST_LABEL, 224);
    listLabel->setGeometry(units.rect(15, 15, 102, 8));

    rescanButton = makeButton(this, "IDC_RESCAN", IDC_RESCAN, 225);
    rescanButton->setGeometry(units.rect(170, 13, 40, 14));
    connect(rescanButton, &QPushButton::clicked, this, &CTamselDlg::OnRescan);

    checkLedButton = makeButton(this, "IDC_CHECK_LED", IDC_CHECK_LED, 226);
    checkLedButton->setGeometry(units.rect(168, 101, 40, 14));
    connect(checkLedButton, &QPushButton::clicked, this, &CTamselDlg::OnCheckLed);

    deviceList = new QTreeWidget(this);
    identifyControl(deviceList, "IDC_DEVICE_LIST", IDC_DEVICE_LIST);
    deviceList->setGeometry(units.rect(15, 30, 194, 61));
    deviceList->setRootIsDecorated(false);
    deviceList->setItemsExpandable(false);
    deviceList->setUniformRowHeights(true);
    deviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    deviceList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    deviceList->setSortingEnabled(false);
    deviceList->setAllColumnsShowFocus(true);
    deviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    deviceList->setHeaderLabels({loadText(146), loadText(138), loadText(147), loadText(134)});
    deviceList->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    deviceList->header()->setStretchLastSection(false);
    deviceList->header()->setSectionsMovable(false);
    const int columnWidths[] = {85, 90, 100, 60};
    for (int column = 0; column < 4; ++column)
        deviceList->setColumnWidth(column, columnWidths[column]);
    // Selected rows stay highlighted when the list loses the focus.
    QPalette listPalette = deviceList->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        listPalette.setColor(QPalette::Inactive, role, listPalette.color(QPalette::Active, role));
    deviceList->setPalette(listPalette);
    connect(deviceList, &QTreeWidget::itemSelectionChanged, this, &CTamselDlg::OnDeviceListItemChanged);
    connect(deviceList, &QTreeWidget::itemChanged, this, &CTamselDlg::OnDeviceListItemChanged);

    selectedLabel = makeLabel(this, "IDC_SELECTED_LABEL", IDC_SELECTED_LABEL, 189);
    selectedLabel->setGeometry(units.rect(17, 103, 49, 9));

    selectedDeviceEdit = new QLineEdit(this);
    identifyControl(selectedDeviceEdit, "IDC_SELECTED_DEVICE", IDC_SELECTED_DEVICE);
    selectedDeviceEdit->setReadOnly(true);
    selectedDeviceEdit->setGeometry(units.rect(90, 101, 50, 15));

    updateFirmwareButton = makeButton(this, "IDC_UPDATE_FIRMWARE", IDC_UPDATE_FIRMWARE, 252);
    updateFirmwareButton->setGeometry(units.rect(74, 126, 74, 22));
    connect(updateFirmwareButton, &QPushButton::clicked, this, &CTamselDlg::OnUpdateFirmware);

    setTabOrder(exitButton, rescanButton);
    setTabOrder(rescanButton, checkLedButton);
    setTabOrder(checkLedButton, deviceList);
    setTabOrder(deviceList, selectedDeviceEdit);
    setTabOrder(selectedDeviceEdit, updateFirmwareButton);
}

void CTamselDlg::readSelectedDeviceName()
{
    selectedDeviceName = selectedDeviceEdit->text();
}

void CTamselDlg::writeSelectedDeviceName()
{
    selectedDeviceEdit->setText(selectedDeviceName);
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
    for (QWidget *control : {static_cast<QWidget *>(deviceList), static_cast<QWidget *>(selectedLabel),
                             static_cast<QWidget *>(checkLedButton),
                             static_cast<QWidget *>(updateFirmwareButton)})
        control->setEnabled(hasRows);
    writeSelectedDeviceName();
}

QString CTamselDlg::getSelectedColumn(int column)
{
    readSelectedDeviceName();
    int firstRow = -1;
    for (const QModelIndex &index : deviceList->selectionModel()->selectedIndexes()) {
        if (firstRow < 0 || index.row() < firstRow)
            firstRow = index.row();
    }
    if (firstRow < 0)
        return {};
    return deviceList->topLevelItem(firstRow)->text(column);
}

int CTamselDlg::checkUpdatable()
{
    if (!deviceList->selectionModel()->hasSelection()) {
        showMessage(162);
        return 0;
    }
    if (!isUpdatableVersion(getSelectedColumn(3))) {
        showMessage(136);
        return 0;
    }
    return 1;
}

bool CTamselDlg::startWorker(const std::function<int(OperationOwner &, DeviceOperations &)> &job)
{
    joinFinishedWorker();
    if (worker.joinable())
        return false;
    workerFinished = false;
    try {
        worker = std::thread([this, job] {
            job(*this, operations);
            workerFinished = true;
        });
    } catch (const std::system_error &) {
        workerFinished = true;
        return false;
    }
    operationRunning = true;
    return true;
}

void CTamselDlg::joinFinishedWorker()
{
    // After its end message a worker only returns, so the join is short.
    if (worker.joinable() && !operationRunning)
        worker.join();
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
    const QString accessMode = getSelectedColumn(2);
    // The copies have fixed room; a longer text is refused instead of cut,
    // so that the update never talks to a wrong address.
    if (ip.size() > maxDeviceIpLength || accessMode.size() > maxAccessModeLength) {
        showMessage(247);
        return;
    }
    selectedDeviceName = name;
    {
        const std::lock_guard lock(sharedMutex);
        updateDeviceIpCopy = ip;
        updateAccessModeCopy = accessMode;
    }
    startWorker(updateThreadProc);
    removeAllRows();
    for (QWidget *control : {static_cast<QWidget *>(deviceList), static_cast<QWidget *>(selectedLabel),
                             static_cast<QWidget *>(checkLedButton),
                             static_cast<QWidget *>(updateFirmwareButton)})
        control->setEnabled(false);
    writeSelectedDeviceName();
}

void CTamselDlg::OnCheckLed()
{
    if (operationRunning || ledTimerId != 0 || !checkUpdatable())
        return;
    updateControlState();
    if (operations.toggleLed(*this, getSelectedColumn(1)) != 0)
        return;
    ledTimerId = startTimer(timing().ledBlinkTime);
    if (ledTimerId == 0) {
        // Without a timer the wait dialog would never end: stop the blinking now.
        OnTimer();
        return;
    }
    waitDlg.caption = loadText(170);
    waitDlg.message = loadText(171);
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

void CTamselDlg::showMessage(int textNumber)
{
    runOnGuiThread([textNumber] { ::showMessage(textNumber); });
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
        for (const DeviceEntry &entry : entries)
            deviceList->addTopLevelItem(
                new QTreeWidgetItem({entry.name, entry.ipAddress, entry.accessMode, entry.version}));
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
