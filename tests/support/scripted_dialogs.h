#pragma once

#include "platform/dialog_runner.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

// Runs no event loop: each modal dialog the code under test opens is handed to the next
// script, which works its controls and presses OK or Cancel. A dialog left open by its script,
// or opened when no script is left, closes as Cancel.
class ScriptedDialogs final : public DialogRunner {
public:
    using Script = std::function<void(QDialog&)>;

    struct Opened {
        QString name; // the dialog's object name
        QPoint pos;   // where it was placed
    };

    std::deque<Script> scripts;
    std::vector<Opened> opened;

    int run(QDialog& dialog) override {
        opened.push_back({dialog.objectName(), dialog.pos()});
        dialog.setResult(QDialog::Rejected);
        if (!scripts.empty()) {
            const Script script = scripts.front();
            scripts.pop_front();
            script(dialog);
        }
        const int result = dialog.result();
        dialog.hide();
        return result;
    }

    std::vector<QString> names() const {
        std::vector<QString> result;
        for (const auto& o : opened) {
            result.push_back(o.name);
        }
        return result;
    }
};
