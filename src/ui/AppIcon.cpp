// SPDX-License-Identifier: MIT
#include "ui/AppIcon.h"

#include <QApplication>
#include <QEvent>
#include <QImageReader>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

// The icons live in a static library: its resources are registered explicitly,
// since nothing else would pull their initialiser into the program. (Outside
// the anonymous namespace: the macro declares the initialiser.)
static void registerIconResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// Read as PNG outright: a reader left to guess the format loads every image
// plug-in of the system to ask it first.
QPixmap embeddedImage(int size)
{
    QImageReader reader(QStringLiteral(":/icons/tamsel-firmup-%1.png").arg(size), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon embeddedIcon()
{
    registerIconResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(embeddedImage(size));
    return icon;
}

// Never destroyed: a pixmap must not outlive the application object.
QIcon &sharedIcon()
{
    // Start-up sets the icon on several windows: decode once, the copies
    // share the images.
    static QIcon *const icon = new QIcon(embeddedIcon());
    return *icon;
}

// Waits for the first paint of one window, then adopts the theme's icon a
// little later: the start-up windows (the first scan opens its wait dialog
// right away) reach the screen before the theme's index is read.
class ThemeIconAfterFirstPaint : public QObject {
public:
    ThemeIconAfterFirstPaint(QWidget *window, std::chrono::milliseconds wait) : QObject(window), delay(wait)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(delay, this, [this] {
                adoptThemeIcon();
                deleteLater();
            });
        }
        return false;
    }

private:
    const std::chrono::milliseconds delay;
};

} // namespace

QIcon appIcon()
{
    return sharedIcon();
}

void adoptThemeIcon()
{
    // The installed icon theme has the scalable icon (named after the desktop
    // entry) for HiDPI screens; a build that is not installed keeps its own images.
    const QIcon themed = QIcon::fromTheme(QStringLiteral("org.ondrel.TamselFirmup"));
    if (themed.isNull() || themed.availableSizes().isEmpty())
        return;
    const qint64 previous = sharedIcon().cacheKey();
    sharedIcon() = themed;
    // Windows that follow the application's icon change with it.
    if (QApplication::windowIcon().cacheKey() == previous)
        QApplication::setWindowIcon(themed);
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (widget->testAttribute(Qt::WA_SetWindowIcon) && widget->windowIcon().cacheKey() == previous)
            widget->setWindowIcon(themed);
    }
}

void adoptThemeIconOncePainted(QWidget *window, UiTiming waits)
{
    new ThemeIconAfterFirstPaint(window, waits.themeIconDelay);
}
