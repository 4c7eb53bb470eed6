#pragma once

#include "platform/prompter.h"

#include <QStringList>

#include <deque>

// Records every box the code under test shows and answers from queues the test fills.
class FakePrompter : public Prompter {
public:
    struct Shown {
        QString kind; // "message", "information", "confirm", "error", "files", "folder"
        QString text;
        QString title;
        QString detail;
        Default defaultButton = Default::Yes;
    };

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;     // default: No
    std::deque<QStringList> fileAnswers; // default: cancelled
    std::deque<QString> folderAnswers;   // default: cancelled

    void message(const QString& text, const QString& title = {}) override {
        shown.push_back({QStringLiteral("message"), text, title, {}});
    }
    void information(const QString& text, const QString& detail = {}) override {
        shown.push_back({QStringLiteral("information"), text, {}, detail});
    }
    bool confirm(const QString& text, const QString& detail = {},
                 Default button = Default::Yes) override {
        shown.push_back({QStringLiteral("confirm"), text, {}, detail, button});
        return pop(confirmAnswers, false);
    }
    void error(const QString& text) override {
        shown.push_back({QStringLiteral("error"), text, {}, {}});
    }
    // The folder the file dialog opens in is its detail.
    QStringList openFiles(const QString& title, const QString& filter,
                          const QString& folder) override {
        shown.push_back({QStringLiteral("files"), filter, title, folder});
        return pop(fileAnswers, QStringList());
    }
    QString existingFolder(const QString& title, const QString&) override {
        shown.push_back({QStringLiteral("folder"), QString(), title, {}});
        return pop(folderAnswers, QString());
    }

    // The detail texts of the boxes of one kind, in order.
    QStringList details(const QString& kind) const {
        QStringList result;
        for (const auto& s : shown) {
            if (s.kind == kind) {
                result << s.detail;
            }
        }
        return result;
    }

    QStringList texts(const QString& kind) const {
        QStringList result;
        for (const auto& s : shown) {
            if (s.kind == kind) {
                result << s.text;
            }
        }
        return result;
    }

private:
    template <typename T>
    static T pop(std::deque<T>& queue, T fallback) {
        if (queue.empty()) {
            return fallback;
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};
