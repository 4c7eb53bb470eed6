#include "platform/accessible_names.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QWidget>

namespace {

// "add  movies" is read as "add movies"; "After  Done :" as "After Done".
QString words(const QString& text) {
    QString result = text.simplified();
    result.remove(QLatin1Char('&'));
    while (result.endsWith(QLatin1Char(':'))) {
        result.chop(1);
        result = result.trimmed();
    }
    return result;
}

// A caption laid over a picture button as a child label.
const QLabel* captionOver(const QWidget& button) {
    for (const QLabel* label : button.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->text().trimmed().isEmpty()) {
            return label;
        }
    }
    return nullptr;
}

void describe(QWidget& control, const QString& description) {
    const QString text = words(description);
    if (control.accessibleDescription().isEmpty() && !text.isEmpty() &&
        text != control.accessibleName()) {
        control.setAccessibleDescription(text);
    }
}

} // namespace

void giveAccessibleNames(QWidget& window) {
    QHash<const QWidget*, const QLabel*> buddies;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            buddies.insert(label->buddy(), label);
        }
    }
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->accessibleName().isEmpty()) {
            continue;
        }
        // A field's own tooltip may follow its value (the profile boxes show their choice), so
        // it names nothing.
        if (const QLabel* label = buddies.value(control); label != nullptr) {
            control->setAccessibleName(words(label->text()));
            continue;
        }
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (button != nullptr && !words(button->text()).isEmpty()) {
            // A caption padded with blanks to sit in its picture is read without them.
            if (words(button->text()) != button->text()) {
                control->setAccessibleName(words(button->text()));
            }
            continue;
        }
        if (const QLabel* caption = button != nullptr ? captionOver(*button) : nullptr;
            caption != nullptr) {
            control->setAccessibleName(words(caption->text()));
            describe(*control, caption->toolTip());
        } else if (qobject_cast<QLabel*>(control) == nullptr &&
                   !words(control->toolTip()).isEmpty()) {
            // A label is read by its text; its tooltip says more about it.
            control->setAccessibleName(words(control->toolTip()));
        }
    }
}
