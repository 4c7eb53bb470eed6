/*
 * Checks the log window: text added in pieces is split into lines and shown in a read-only memo.
 * The caller chooses with each piece whether the caret stays or follows to the end. The window
 * holds a limited number of lines and drops the oldest, while the session file, once set, receives
 * the lines that leave the window too. Hiding and showing changes visibility and leaves the text
 * alone.
 */
#include "convert/log_frm.h"

#include "qt_printers.h"
#include "test_files.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(LogWindow, StartsHiddenWithItsGreeting) {
    TlogFrm log;
    EXPECT_EQ(log.objectName(), QStringLiteral("logFrm"));
    EXPECT_EQ(log.windowTitle(), QStringLiteral("LOG"));
    EXPECT_FALSE(log.isVisible());
    EXPECT_EQ(log.size(), QSize(397, 366));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("You are welcome!")});

    auto* memo = log.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo, log.memo());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->geometry(), QRect(1, 23, 395, 341));
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(LogWindow, EachPieceStartsOnANewLine) {
    TlogFrm log;
    // The second line has no break at its end, yet the next piece must not be joined to it.
    log.appendText(QStringLiteral("Duration: 00:00:10.00\nResolution:  320x 240"));
    log.appendText(QStringLiteral("time=1.00 bitrate= 1kbits/s\rtime=2.00 bitrate= 1kbits/s\r"),
                   TlogFrm::Caret::ToEnd);
    // An empty piece adds no line, not even an empty one.
    log.appendText(QString());
    log.appendText(QStringLiteral("video:1kB global headers\r\n"), TlogFrm::Caret::ToEnd);
    EXPECT_EQ(log.lines(),
              (QStringList{"You are welcome!", "Duration: 00:00:10.00", "Resolution:  320x 240",
                           "time=1.00 bitrate= 1kbits/s", "time=2.00 bitrate= 1kbits/s",
                           "video:1kB global headers"}));
}

TEST(LogWindow, CaretFollowsOnlyWhenAsked) {
    TlogFrm log;
    QPlainTextEdit* memo = log.memo();
    // Starts the caret away from the end, so that Keep and ToEnd give different positions.
    memo->moveCursor(QTextCursor::Start);

    log.appendText(QStringLiteral("probe output"), TlogFrm::Caret::Keep);
    EXPECT_EQ(memo->textCursor().position(), 0);

    log.appendText(QStringLiteral("conversion output"), TlogFrm::Caret::ToEnd);
    const QTextCursor caret = memo->textCursor();
    EXPECT_FALSE(caret.hasSelection());
    // The character count includes the document's final paragraph separator, so the last caret
    // position is one less.
    EXPECT_EQ(caret.position(), memo->document()->characterCount() - 1);
}

TEST(LogWindow, ToggleShowsAndHidesAndKeepsTheText) {
    TlogFrm log;
    log.appendText(QStringLiteral("kept"));
    log.toggleVisible();
    EXPECT_TRUE(log.isVisible());
    EXPECT_FALSE(log.isModal());
    log.toggleVisible();
    EXPECT_FALSE(log.isVisible());
    log.toggleVisible();
    log.close(); // the title bar's close button hides it too
    EXPECT_FALSE(log.isVisible());
    EXPECT_EQ(log.lines(), (QStringList{"You are welcome!", "kept"}));
}

TEST(LogWindow, ShowsTheNewestLinesAndFilesThemAll) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("movaro.log"));
    TlogFrm log;
    // Set before any text is added. The greeting is already in the window by then and is not among
    // the lines counted in the file below.
    log.keepSessionLog(file);
    constexpr int Added = TlogFrm::MaxShownLines + 5;
    QString text;
    for (int i = 1; i <= Added; ++i) {
        text += QStringLiteral("time=%1.00 bitrate= 1kbits/s\r").arg(i);
    }
    log.appendText(text, TlogFrm::Caret::ToEnd);
    log.appendText(QStringLiteral("video:1kB global headers"), TlogFrm::Caret::ToEnd);

    // The greeting and the oldest progress lines have left the window.
    const QStringList shown = log.lines();
    ASSERT_EQ(shown.size(), TlogFrm::MaxShownLines);
    // Greeting, 20005 progress lines and summary make 20007 lines. With 20000 kept, seven go: the
    // greeting and times 1 to 6.
    EXPECT_EQ(shown.first(), QStringLiteral("time=7.00 bitrate= 1kbits/s"));
    EXPECT_EQ(shown.last(), QStringLiteral("video:1kB global headers"));

    // The file has every line, in order.
    const QList<QByteArray> filed = testfiles::readAll(file).split('\n');
    // The start line takes index 0, so progress line n is found at index n.
    ASSERT_EQ(filed.size(), Added + 3); // start line, progress, summary, final empty piece
    EXPECT_EQ(filed.at(1), QByteArray("time=1.00 bitrate= 1kbits/s"));
    EXPECT_EQ(filed.at(Added), QByteArray("time=20005.00 bitrate= 1kbits/s"));
    EXPECT_EQ(filed.at(Added + 1), QByteArray("video:1kB global headers"));
}

TEST(LogWindow, TypingChangesNothing) {
    TlogFrm log;
    log.show();
    // The keys go straight to the memo. If it were editable, the letters and the Return would
    // change its lines.
    QTest::keyClicks(log.memo(), QStringLiteral("typed"));
    QTest::keyClick(log.memo(), Qt::Key_Return);
    QTest::keyClick(log.memo(), Qt::Key_Backspace);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("You are welcome!")});
}

} // namespace

TEST(LogWindow, OpensAtTheStartOfItsLines) {
    TlogFrm log;
    // The text is added while the window is hidden, and 400 characters without a space make a line
    // wider than the memo.
    log.appendText(QStringLiteral("Duration: 00:00:10.00, ") + QString(400, QLatin1Char('x')),
                   TlogFrm::Caret::ToEnd);
    QScrollBar* bar = log.memo()->horizontalScrollBar();
    log.toggleVisible();
    // Without a scroll range the next check would hold whatever the window did.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->minimum());
    // Following new output keeps the view at the start of the lines too.
    bar->setValue(bar->maximum());
    // The caret goes to the end of a long line, which would normally pull the view to the right.
    log.appendText(QString(400, QLatin1Char('y')), TlogFrm::Caret::ToEnd);
    EXPECT_EQ(bar->value(), bar->minimum());
}
