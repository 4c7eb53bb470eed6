#include "convert/log_frm.h"

#include "convert/log_lines.h"
#include "convert/session_log.h"

#include "ui_log_frm.h"

#include "platform/accessible_names.h"

#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

constexpr double Opacity = 235.0 / 255.0;
const QColor Silver(0xC0, 0xC0, 0xC0);
const QPoint DesignPosition(700, 182);

} // namespace

TlogFrm::TlogFrm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::TlogFrm>()) {
    ui_->setupUi(this);
    // A dialog frame: the size stays as designed.
    setFixedSize(size());
    move(DesignPosition);
    setWindowOpacity(Opacity);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Silver);
    setPalette(colours);
    setAutoFillBackground(true);
    ui_->Memo1->setMaximumBlockCount(MaxShownLines);
    giveAccessibleNames(*this);
}

TlogFrm::~TlogFrm() = default;

void TlogFrm::keepSessionLog(const QString& path) {
    sessionLog_ = std::make_unique<SessionLog>(path);
}

void TlogFrm::appendText(const QString& text, Caret caret) {
    const QStringList added = SplitLogLines(text);
    if (sessionLog_) {
        sessionLog_->appendLines(added);
    }
    QPlainTextEdit* memo = ui_->Memo1;
    if (!added.isEmpty()) {
        // Inserted through a cursor of its own, so the user's caret and view stay put unless
        // the caller asks to follow the output.
        QTextDocument* document = memo->document();
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        const bool empty = document->isEmpty();
        for (qsizetype i = 0; i < added.size(); ++i) {
            if (i > 0 || !empty) {
                cursor.insertBlock();
            }
            cursor.insertText(added.at(i));
        }
        cursor.endEditBlock();
    }
    if (caret == Caret::ToEnd) {
        QTextCursor end = memo->textCursor();
        end.movePosition(QTextCursor::End);
        memo->setTextCursor(end);
        memo->ensureCursorVisible();
        // Following the output means its last line, read from the start of the line.
        memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->minimum());
    }
}

void TlogFrm::toggleVisible() {
    if (isVisible()) {
        hide();
    } else {
        show();
        // Lines are read from their start, whatever the last caret move scrolled to.
        ui_->Memo1->horizontalScrollBar()->setValue(ui_->Memo1->horizontalScrollBar()->minimum());
    }
}

QStringList TlogFrm::lines() const {
    QStringList result;
    const QTextDocument* document = ui_->Memo1->document();
    if (document->isEmpty()) {
        return result;
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        result << block.text();
    }
    return result;
}

QPlainTextEdit* TlogFrm::memo() const {
    return ui_->Memo1;
}
