#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class SessionLog;
namespace Ui {
class TlogFrm;
}

// The log window: the raw output of every probe and conversion, in the order read. Created
// hidden; read-only; never cleared. It shows the newest MaxShownLines lines, so a long run
// cannot fill the memory; the session's whole log goes to a file (keepSessionLog).
class TlogFrm final : public QWidget {
    Q_OBJECT

public:
    enum class Caret { Keep, ToEnd };

    // About two hours of progress lines.
    static constexpr int MaxShownLines = 20000;

    explicit TlogFrm(QWidget* parent = nullptr);
    ~TlogFrm() override;

    // From now on every line appended also goes to the file at `path` (see SessionLog).
    void keepSessionLog(const QString& path);

    // Adds a piece of output, starting on a new line; each "\r", "\n" or "\r\n" in it ends a
    // line. With Caret::ToEnd the caret moves behind the new text, nothing selected, and the
    // memo scrolls to it (the progress monitor's way); Caret::Keep leaves it (the probe's).
    void appendText(const QString& text, Caret caret = Caret::Keep);

    // The main window's "View Log" button: hides a showing log, shows a hidden one without
    // making it modal.
    void toggleVisible();

    // The memo's lines, as the user reads them.
    QStringList lines() const;
    QPlainTextEdit* memo() const;

private:
    std::unique_ptr<Ui::TlogFrm> ui_;
    std::unique_ptr<SessionLog> sessionLog_;
};
