/*
 * Tries fonts on a window until its captions fit. Each candidate is really applied to the window
 * and its children, and the check then compares text widths with the positions and sizes the
 * widgets have at that moment. So the geometry must be set before a font is chosen, and the last
 * font applied stays in force.
 */
#include "app/window_font.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

constexpr int Gap = 2;           // between a label's text and the next control
constexpr int ButtonPadding = 8; // both sides of a push button's text together

int advance(const QWidget& widget, const QString& text) {
    return QFontMetrics(widget.font()).horizontalAdvance(text);
}

bool labelFits(const QLabel& label) {
    if (label.text().isEmpty() || label.wordWrap()) {
        return true;
    }
    const QWidget* parent = label.parentWidget();
    // A label at x 10 with text 80 wide ends at 90; with the gap of 2, a control at x 91 is too
    // close and one at 92 is not.
    const int textEnd = label.x() + advance(label, label.text());
    if (qobject_cast<const QAbstractButton*>(parent) != nullptr) {
        return textEnd <= parent->width();
    }
    for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The vertical ranges must overlap: for a label at y 10 of height 20, a control at y 25 is
        // on its row and one at y 30 is not.
        const bool sameRow = sibling->y() < label.y() + label.height() &&
                             label.y() < sibling->y() + sibling->height();
        if (sibling != &label && !sibling->isHidden() && sameRow && sibling->x() > label.x() &&
            qobject_cast<const QLabel*>(sibling) == nullptr && textEnd + Gap > sibling->x()) {
            return false;
        }
    }
    return true;
}

bool itemsFit(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    // The style tells how much width is left for the text beside the arrow and the frame.
    const int room =
        box.style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box)
            .width();
    for (int i = 0; i < box.count(); ++i) {
        if (advance(box, box.itemText(i)) > room) {
            return false;
        }
    }
    return true;
}

} // namespace

bool captionsFit(const QWidget& window) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!labelFits(*label)) {
            return false;
        }
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (advance(*button, button->text()) + ButtonPadding > button->width()) {
            return false;
        }
    }
    for (const QComboBox* box : window.findChildren<QComboBox*>()) {
        if (box->objectName() != QStringLiteral("profileBox") && !itemsFit(*box)) {
            return false;
        }
    }
    return true;
}

QFont chooseWindowFont(QWidget& window, const QStringList& families, const QList<int>& sizes) {
    QStringList installed;
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) {
            installed << family;
        }
    }
    // Keeps the list from being empty, which the loop and installed.first() below rely on.
    if (installed.isEmpty()) {
        installed << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }
    const auto apply = [&window](const QString& family, int size) {
        QFont font(family);
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(size);
        // Fonts set by the style sheet (bold captions) follow the window's font only when the
        // sheet is applied after it.
        const QString sheet = window.styleSheet();
        window.setStyleSheet(QString());
        window.setFont(font);
        window.setStyleSheet(sheet);
        for (QWidget* child : window.findChildren<QWidget*>()) {
            // Widgets not yet shown may not have taken up the sheet's fonts; polishing them now
            // makes the measured widths the real ones.
            child->ensurePolished();
        }
        return font;
    };
    // Size goes before face: with sizes 12, 11 and faces A, B the order is A 12, B 12, A 11, B 11.
    for (const int size : sizes) {
        for (const QString& family : installed) {
            const QFont font = apply(family, size);
            if (captionsFit(window)) {
                return font;
            }
        }
    }
    // Applied anew, because the last attempt may have left another face on the window.
    return apply(installed.first(), sizes.isEmpty() ? 11 : sizes.last());
}
