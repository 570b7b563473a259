// SPDX-License-Identifier: MIT
#include "ui/AppIcon.h"

#include <QSize>
#include <QString>

// The icons live in a static library: its resources are registered explicitly,
// since nothing else would pull their initialiser into the program.
static void registerIconResources()
{
    Q_INIT_RESOURCE(resources);
}

static QIcon embeddedIcon()
{
    registerIconResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/icons/tamsel-firmup-%1.png").arg(size), QSize(size, size));
    return icon;
}

static QIcon loadIcon()
{
    // The installed icon theme has the scalable icon (named after the desktop
    // entry) for HiDPI screens; a build that is not installed uses its own images.
    return QIcon::fromTheme(QStringLiteral("org.ondrel.TamselFirmup"), embeddedIcon());
}

QIcon appIcon()
{
    // Adding a file decodes its image at once, and start-up sets the icon on
    // several windows: decode once, the copies share the images.
    // Never destroyed: a pixmap must not outlive the application object.
    static const QIcon *const icon = new QIcon(loadIcon());
    return *icon;
}
