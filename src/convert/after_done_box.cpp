/*
 * Turns a power request into a row of the box and enables or disables that row by whether a reason
 * is given.
 */
#include "convert/after_done_box.h"

#include "convert/after_done.h"

#include <QComboBox>
#include <QStandardItemModel>

void showPowerAvailability(QComboBox& afterDoneBox, PowerService::Request what,
                           const QString& reason) {
    AfterDone item = AfterDone::TurnOff;
    switch (what) {
    case PowerService::Request::PowerOff:
        item = AfterDone::TurnOff;
        break;
    case PowerService::Request::Hibernate:
        item = AfterDone::Hibernate;
        break;
    case PowerService::Request::Suspend:
        item = AfterDone::StandBy;
        break;
    }
    // Enumerator values serve as row numbers, so the box must keep AfterDone's order: Hibernate is
    // row 3.
    const int index = static_cast<int>(item);
    auto* model = qobject_cast<QStandardItemModel*>(afterDoneBox.model());
    if (model == nullptr || model->item(index) == nullptr) {
        return;
    }
    QStandardItem* entry = model->item(index);
    entry->setEnabled(reason.isEmpty());
    entry->setToolTip(
        reason.isEmpty()
            ? QString()
            : QStringLiteral("%1 is not available: %2.").arg(afterDoneBox.itemText(index), reason));
    // Disabling an entry leaves it selected, so the choice moves to row 0; a later empty reason
    // does not bring it back.
    if (!reason.isEmpty() && afterDoneBox.currentIndex() == index) {
        afterDoneBox.setCurrentIndex(static_cast<int>(AfterDone::NoAction));
    }
}
