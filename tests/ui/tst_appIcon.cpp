// SPDX-License-Identifier: MIT
#include "ui/AppIcon.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

const QString iconName = QStringLiteral("org.ondrel.TamselFirmup");

// The colour in the middle of the icon's 16-pixel image.
QColor centreOf(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

} // namespace

// The icon starts as the embedded images and takes the installed theme's
// icon only when asked, after the main window's first paint.
class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void themeWithoutTheIconKeepsTheEmbeddedOne();
    void themeIconArrivesAfterTheFirstPaint();
    void themeIconReplacesTheIconWhereverItWasSet();

private:
    // An icon theme "name" in the temporary directory; with `colour`, it has
    // the program's icon as a 16-pixel image of that colour.
    void makeTheme(const QString &name, const QColor &colour = QColor());

    QTemporaryDir themes;
};

void AppIconTest::makeTheme(const QString &name, const QColor &colour)
{
    const QDir theme(themes.filePath(name));
    QVERIFY(theme.mkpath(QStringLiteral("16x16/apps")));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=" + name.toUtf8()
                + "\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nContext=Applications\nType=Fixed\n");
    index.close();
    if (colour.isValid()) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        QVERIFY(image.save(theme.filePath(QStringLiteral("16x16/apps/%1.png").arg(iconName))));
    }
}

void AppIconTest::initTestCase()
{
    QVERIFY(themes.isValid());
    // Only the test's own themes, never the machine's.
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setFallbackThemeName(QStringLiteral("empty"));
    makeTheme(QStringLiteral("empty"));
    makeTheme(QStringLiteral("red"), Qt::red);
    makeTheme(QStringLiteral("blue"), Qt::blue);
    QApplication::setWindowIcon(appIcon());
}

void AppIconTest::themeWithoutTheIconKeepsTheEmbeddedOne()
{
    QIcon::setThemeName(QStringLiteral("empty"));
    const QIcon before = appIcon();
    adoptThemeIcon();
    QCOMPARE(appIcon().cacheKey(), before.cacheKey());
    QCOMPARE(QApplication::windowIcon().cacheKey(), before.cacheKey());
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        QVERIFY2(appIcon().availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
}

void AppIconTest::themeIconArrivesAfterTheFirstPaint()
{
    QIcon::setThemeName(QStringLiteral("red"));
    const QIcon embedded = appIcon();
    QVERIFY(centreOf(embedded) != QColor(Qt::red));

    QWidget window;
    window.setWindowIcon(appIcon());
    adoptThemeIconOncePainted(&window, UiTiming{.themeIconDelay = std::chrono::milliseconds(20)});
    QCoreApplication::processEvents();
    QCOMPARE(appIcon().cacheKey(), embedded.cacheKey()); // nothing painted yet

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(centreOf(appIcon()), QColor(Qt::red));
    QCOMPARE(centreOf(window.windowIcon()), QColor(Qt::red));
    QCOMPARE(centreOf(QApplication::windowIcon()), QColor(Qt::red));
}

void AppIconTest::themeIconReplacesTheIconWhereverItWasSet()
{
    QIcon::setThemeName(QStringLiteral("blue"));
    QWidget withAppIcon;
    withAppIcon.setWindowIcon(appIcon());
    QWidget following; // no icon of its own: the application's
    QWidget withOtherIcon;
    QPixmap green(16, 16);
    green.fill(Qt::green);
    withOtherIcon.setWindowIcon(QIcon(green));

    adoptThemeIcon();

    QCOMPARE(centreOf(appIcon()), QColor(Qt::blue));
    QCOMPARE(centreOf(QApplication::windowIcon()), QColor(Qt::blue));
    QCOMPARE(centreOf(withAppIcon.windowIcon()), QColor(Qt::blue));
    QCOMPARE(centreOf(following.windowIcon()), QColor(Qt::blue));
    QCOMPARE(centreOf(withOtherIcon.windowIcon()), QColor(Qt::green));
}

QTEST_MAIN(AppIconTest)

#include "tst_appIcon.moc"
