#include "app/window_keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QShortcut>

namespace {

// Return on the focused Start button presses it, as it would a push button.
class ReturnPresses final : public QObject {
public:
    ReturnPresses(QAbstractButton& button, std::function<void()> press)
        : QObject(&button)
        , press_(std::move(press)) {
        button.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* button = static_cast<QAbstractButton*>(watched);
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button->isEnabled()) {
                press_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> press_;
};

} // namespace

void installWindowKeys(QWidget& window, QAbstractItemView& list, QAbstractButton& startButton,
                       const QList<QWidget*>& tabOrder, const WindowKeyActions& actions) {
    auto* add = new QShortcut(QKeySequence::Open, &window);
    QObject::connect(add, &QShortcut::activated, &window, actions.addFiles);
    auto* rename = new QShortcut(QKeySequence(Qt::Key_F2), &window);
    QObject::connect(rename, &QShortcut::activated, &window, actions.renameOutput);
    // In the list itself only: Delete in a text box (the name editor too) deletes text.
    auto* remove = new QShortcut(QKeySequence::Delete, &list, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(remove, &QShortcut::activated, &list, actions.removeRows);
    auto* selectAll =
        new QShortcut(QKeySequence::SelectAll, &list, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(selectAll, &QShortcut::activated, &list, [&list] { list.selectAll(); });
    new ReturnPresses(startButton, actions.start);
    const std::pair<QKeySequence, std::function<void()>> commands[] = {
        {WindowKey::Trim, actions.trim},       {WindowKey::Crop, actions.crop},
        {WindowKey::Effect, actions.effect},   {WindowKey::Log, actions.log},
        {WindowKey::StopRun, actions.stopRun}, {WindowKey::StopRunToo, actions.stopRun}};
    for (const auto& [key, action] : commands) {
        auto* shortcut = new QShortcut(key, &window);
        // The log and stopping are also reached from the log window, which takes the focus
        // when it opens; a modal dialog still holds them back.
        if (key != WindowKey::Trim && key != WindowKey::Crop && key != WindowKey::Effect) {
            shortcut->setContext(Qt::ApplicationShortcut);
        }
        QObject::connect(shortcut, &QShortcut::activated, &window, action);
    }
    // Tab leaves the list for the next control; the arrow keys move within it.
    list.setTabKeyNavigation(false);
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    }
}

QString hintWithKeys(const QString& text, const QList<QKeySequence>& keys) {
    QStringList names;
    for (const QKeySequence& key : keys) {
        names << key.toString(QKeySequence::NativeText);
    }
    const QString line = names.join(QStringLiteral(" or "));
    return text.isEmpty() ? line : text + QLatin1Char('\n') + line;
}
