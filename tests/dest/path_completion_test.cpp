/*
 * Checks the completion of a typed path from a sorted list of earlier ones. The text before the
 * caret is the prefix; the first longer entry that begins with it, whatever the case of its
 * letters, replaces the whole text. The caret stays where it was and the added part is selected,
 * so that the next typed character overwrites it.
 */
#include "dest/path_completion.h"

#include <gtest/gtest.h>

namespace {

TEST(PathCompletion, CompletesFromTheSortedHistory) {
    const QStringList history{QStringLiteral("/media/Movies"), QStringLiteral("/media/Movies/2008"),
                              QStringLiteral("/media/Music"), QStringLiteral("/srv/Share")};
    struct Case {
        const char* what;
        const char* text;
        int caret;
        const char* completed; // nullptr: nothing changes
    };
    const Case cases[] = {
        {"first match after the prefix", "/media/M", 8, "/media/Movies"},
        {"the next typed character narrows it", "/media/Mu", 9, "/media/Music"},
        {"prefix compared in upper case, entry keeps its case", "/MEDIA/m", 8, "/media/Movies"},
        {"text after the caret does not count", "/media/Mxyz", 8, "/media/Movies"},
        {"an equal entry is passed over for a longer one", "/MEDIA/MOVIES", 13,
         "/media/Movies/2008"},
        {"nothing longer: nothing", "/media/Music", 12, nullptr},
        {"no entry begins so", "/home", 5, nullptr},
        {"caret at the start", "/media", 0, nullptr},
        {"empty text", "", 0, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = completePath(history, QString::fromUtf8(c.text), c.caret);
        if (c.completed == nullptr) {
            EXPECT_FALSE(result.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.what;
        const QString completed = QString::fromUtf8(c.completed);
        EXPECT_EQ(result->text, completed) << c.what;
        EXPECT_EQ(result->caret, c.caret) << c.what;
        // For "/media/M" with the caret at 8 the result is "/media/Movies" with 13 characters, so
        // the last five are selected.
        EXPECT_EQ(result->selectionLength, completed.size() - c.caret) << c.what;
    }
}

} // namespace
