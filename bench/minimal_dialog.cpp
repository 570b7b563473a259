// SPDX-License-Identifier: MIT
// The main dialog's eight controls in a plain QDialog: same texts, font,
// geometry and enabled states, no logic, no worker, no settings. The start-up
// benchmark compares the program with it.

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Layout units: a quarter of the font's average character width, an eighth of
// its height.
struct Units {
    // The average is taken over 52 letters and rounded: 364 pixels of text give 364 / 26 = 14,
    // then (14 + 1) / 2 = 7 per character. Both values are held at 1 or more, so a tiny font
    // cannot collapse the layout to nothing.
    explicit Units(const QFont &font)
    {
        const QFontMetrics metrics(font);
        const int letters =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        width = std::max(1, (letters / 26 + 1) / 2);
        height = std::max(1, metrics.height());
    }
    // Adding half the divisor rounds to the nearest pixel: with width 7, x(226) is (1582 + 2) / 4
    // = 396.
    int x(int units) const { return (units * width + 2) / 4; }
    int y(int units) const { return (units * height + 4) / 8; }
    QRect rect(int left, int top, int w, int h) const { return {x(left), y(top), x(w), y(h)}; }

    int width;
    int height;
};

QPushButton *button(QDialog *dialog, const QString &text, const QRect &geometry)
{
    auto *control = new QPushButton(text, dialog);
    // Push buttons in a QDialog are auto-default unless told otherwise; Enter could then press
    // one, and the focused one would be drawn as the default button.
    control->setAutoDefault(false);
    control->setGeometry(geometry);
    return control;
}

QLabel *label(QDialog *dialog, const QString &text, const QRect &geometry)
{
    auto *control = new QLabel(text, dialog);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setGeometry(geometry);
    return control;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // CustomizeWindowHint switches off the default title bar hints, so only the title itself is
    // asked for.
    QDialog dialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog.setWindowTitle(QStringLiteral("TAMSEL Firmup Utility"));
    dialog.setFont(QApplication::font());
    // Measured from the dialog's own font, so the font has to be set before this line and every
    // geometry computed after it.
    const Units units(dialog.font());
    dialog.setFixedSize(units.x(226), units.y(181));

    // Tab order follows the order of creation, so moving these calls changes it even though the
    // geometry stays the same.
    QPushButton *exitButton = button(&dialog, QStringLiteral("Exit"), units.rect(168, 149, 40, 14));
    label(&dialog, QStringLiteral("Selecting Device"), units.rect(15, 15, 102, 8));
    button(&dialog, QStringLiteral("Rescan"), units.rect(170, 13, 40, 14));
    QPushButton *checkLed = button(&dialog, QStringLiteral("Check LED"), units.rect(168, 101, 40, 14));

    auto *list = new QTreeWidget(&dialog);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHeaderLabels({QStringLiteral("Device Name"), QStringLiteral("IP Address"),
                           QStringLiteral("Access Mode"), QStringLiteral("Version")});
    // Otherwise the header would widen the last column to fill the view and its width of 60 would
    // not hold.
    list->header()->setStretchLastSection(false);
    // These are pixels, not layout units: the 335 in total do not grow with the font.
    const int columnWidths[] = {85, 90, 100, 60};
    for (int column = 0; column < 4; ++column)
        list->setColumnWidth(column, columnWidths[column]);
    list->setGeometry(units.rect(15, 30, 194, 61));

    QLabel *selectedLabel = label(&dialog, QStringLiteral("Selected Device"), units.rect(17, 103, 49, 9));
    auto *selectedDevice = new QLineEdit(&dialog);
    selectedDevice->setReadOnly(true);
    selectedDevice->setGeometry(units.rect(90, 101, 50, 15));
    QPushButton *update = button(&dialog, QStringLiteral("Update firmware"), units.rect(74, 126, 74, 22));

    // As the program shows itself before its first scan: no rows yet.
    for (QWidget *control : std::initializer_list<QWidget *>{list, selectedLabel, checkLed, update})
        control->setEnabled(false);
    exitButton->setFocus();
    return dialog.exec();
}
