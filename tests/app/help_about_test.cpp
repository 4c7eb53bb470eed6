// Help opens our HTML page through the desktop; About shows the version and the two links.
#include "app/about_frm.h"
#include "app/mainfrm.h"
#include "fake_prompter.h"
#include "fake_services.h"
#include "platform/url_opener.h"
#include "qt_printers.h"
#include "test_files.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Checks what the main window's help and about buttons do, with page requests caught by a recorder
// instead of reaching a browser. The fixture lays out a program folder for each test, starts the
// window over it and can inspect the About dialog while it is open. Some tests go through the
// window, others build the dialog directly to give it links of their own. The recorder, the
// prompter and the window belong to the fixture, so what one start leaves in the fakes is still
// there after the next.
class NoFolders final : public FolderOpener {
public:
    bool openFolder(const QString&) override { return true; }
};

// Notes the URL before answering, so a refused page is recorded too. Setting `accept` to false
// plays a desktop that cannot open the page.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened << url;
        return accept;
    }
    QList<QUrl> opened;
    bool accept = true;
};

class HelpAndAbout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // A window whose ExeDir is `exeFolder` below the temporary folder, holding `files`.
    void start(const QString& exeFolder, const QStringList& files = {}) {
        // The services are filled in here and not in SetUp because the program folder differs from
        // call to call.
        services.prompter = &prompter;
        services.killer = &killer;
        services.folderOpener = &folders;
        services.urlOpener = &urls;
        services.exeDir = temp.filePath(exeFolder);
        services.home = temp.filePath(QStringLiteral("home"));
        QDir().mkpath(services.exeDir);
        QDir().mkpath(services.home);
        // The pages are written before the window exists, so they are in place from its first
        // moment.
        for (const QString& file : files) {
            testfiles::writeAll(QDir(services.exeDir).filePath(file), "<html></html>");
        }
        window = std::make_unique<TForm1>(services);
        ASSERT_FALSE(window->startupFailed());
    }

    // Opens About and hands the shown dialog to `inspect`, then closes it.
    void withAbout(const std::function<void(TaboutFrm&)>& inspect) {
        bool seen = false;
        // The click below does not return while the modal dialog is open, so the inspection is
        // queued first and runs from the dialog's own event loop. Capturing locals by reference is
        // sound because they live until that click returns.
        QTimer::singleShot(0, window.get(), [&] {
            auto* about = qobject_cast<TaboutFrm*>(QApplication::activeModalWidget());
            // Leaves only this callback; `seen` then stays false and the check at the end of the
            // function fails as well.
            ASSERT_NE(about, nullptr);
            seen = true;
            inspect(*about);
            about->findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
        });
        // Keeps a dialog that was not closed from hanging the run. The window is the timer's
        // context, so the timer dies with it when a test ends sooner.
        QTimer::singleShot(5000, window.get(), [] {
            if (auto* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "About stayed open";
                modal->close();
            }
        });
        window->findChild<QToolButton*>(QStringLiteral("aboutBtn"))->click();
        EXPECT_TRUE(seen);
    }

    QTemporaryDir temp;
    FakePrompter prompter;
    testwindow::FakeKiller killer;
    NoFolders folders;
    RecordingUrlOpener urls;
    MainWindowServices services;
    std::unique_ptr<TForm1> window;
};

} // namespace

// Covers a folder without an HTML page, one page, two pages given out of order, and names holding
// URL syntax. With b-help.html and a-help.html the second is expected, since the choice goes by
// name and not by order of creation.
TEST_F(HelpAndAbout, HelpOpensTheFirstHtmlPageByNameAsAFileUrl) {
    struct Case {
        const char* exeFolder;
        QStringList files;
        const char* opened; // none: the box says the help is missing
    };
    const Case cases[] = {
        {"none", {QStringLiteral("readme.txt"), QStringLiteral("old.chm")}, nullptr},
        {"one", {QStringLiteral("guide.html")}, "guide.html"},
        {"two", {QStringLiteral("b-help.html"), QStringLiteral("a-help.html")}, "a-help.html"},
        {"odd #1 ?x=y", {QStringLiteral("movaro#help?.html")}, "movaro#help?.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exeFolder);
        // The fakes outlive each case's window, so their records are emptied to keep the counts
        // below to one case.
        prompter.shown.clear();
        urls.opened.clear();
        start(QString::fromLatin1(c.exeFolder), c.files);
        window->findChild<QToolButton*>(QStringLiteral("helpBtn"))->click();
        if (c.opened == nullptr) {
            EXPECT_TRUE(urls.opened.isEmpty());
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text, QStringLiteral(" Help file is constructing !"));
            EXPECT_TRUE(prompter.shown[0].title.isEmpty());
            continue;
        }
        EXPECT_TRUE(prompter.shown.empty());
        ASSERT_EQ(urls.opened.size(), 1);
        const QUrl url = urls.opened[0];
        EXPECT_TRUE(url.isLocalFile());
        // A path pasted into a URL as plain text would break at the first '#': "odd #1 ?x=y/..."
        // would end at "odd " and the rest become a fragment. Having neither fragment nor query
        // shows that these characters were encoded as part of the path.
        EXPECT_FALSE(url.hasFragment());
        EXPECT_FALSE(url.hasQuery());
        EXPECT_EQ(url.toLocalFile(), QDir(services.exeDir).filePath(QString::fromLatin1(c.opened)));
    }
}

TEST_F(HelpAndAbout, APageTheDesktopCannotOpenIsNamedInABoxAndF1OpensHelpToo) {
    start(QStringLiteral("exe"), {QStringLiteral("guide.html")});
    urls.accept = false;
    window->helpBtnClick();
    // The page's name, and what happened to it.
    EXPECT_EQ(prompter.texts(QStringLiteral("message")),
              QStringList{QStringLiteral("guide.html\r\n\r\nNo web browser could open the help "
                                         "page ") +
                          QDir(services.exeDir).filePath(QStringLiteral("guide.html")) +
                          QLatin1Char('.')});

    urls.accept = true;
    window->show();
    QApplication::setActiveWindow(window.get());
    // Qt offers a key press as ShortcutOverride before it delivers KeyPress, so both are sent in
    // that order.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &key);
    // One URL from the refused attempt and one from F1; the pair of key events must open the page
    // only once.
    EXPECT_EQ(urls.opened.size(), 2);
}

TEST_F(HelpAndAbout, AboutShowsTheVersionAndLinksCentredBelowTheWindowTop) {
    start(QStringLiteral("exe"));
    window->show();
    // Keeps the dialog's address from the first opening, to be compared with that of the second.
    TaboutFrm* first = nullptr;
    withAbout([&](TaboutFrm& about) {
        first = &about;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About - Movaro"));
        EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("titleBar"))->text(),
                  QStringLiteral("About - Movaro"));
        EXPECT_EQ(about.size(), QSize(444, 345));
        EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                  QStringLiteral("Movaro Version 2.58.16"));
        EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label2"))->text(),
                  QStringLiteral("Support:"));
        EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label3"))->text(),
                  QStringLiteral("Homepage:"));
        // 249 + (795 - 444) / 2, 113 + 94
        EXPECT_EQ(about.pos(), QPoint(424, 207));
        EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    });

    window->move(40, 30);
    withAbout([&](TaboutFrm& about) {
        EXPECT_EQ(&about, first); // made once, then kept
        // The same offsets of 175 and 94 from the window's new corner, so the kept dialog is
        // placed afresh on each opening.
        EXPECT_EQ(about.pos(), QPoint(40 + 175, 30 + 94));
    });
}

TEST_F(HelpAndAbout, OnlyConfiguredLinksAreShownAndTheHelpLinkAlways) {
    start(QStringLiteral("exe"));
    TaboutFrm about(urls, AboutLinks{}, QString());
    int helpOpened = 0;
    about.setHelpAction([&helpOpened] { ++helpOpened; });
    // isVisible() is false for children of a window that is not shown, so without this the checks
    // for hidden labels would prove nothing.
    about.show();
    for (const char* hidden : {"Label2", "supportLabel", "Label3", "HomepageLabel"}) {
        EXPECT_FALSE(about.findChild<QLabel*>(QString::fromLatin1(hidden))->isVisible()) << hidden;
    }
    auto* help = about.findChild<QLabel*>(QStringLiteral("helpLabel"));
    ASSERT_TRUE(help->isVisible());
    const QPointF inside(2, 2);
    // Only a release is sent, inside the label, and that alone must trigger the help action. No
    // button is listed as held, as is the case once the left one is up.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, help->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(help, &release);
    EXPECT_EQ(helpOpened, 1);
    // Help goes through the action that was set, not through the dialog's URL opener.
    EXPECT_TRUE(urls.opened.isEmpty());

    // A site without a product page of its own opens the site.
    TaboutFrm siteOnly(urls, AboutLinks{{}, QStringLiteral("https://example.org"), {}}, QString());
    siteOnly.show();
    EXPECT_FALSE(siteOnly.findChild<QLabel*>(QStringLiteral("supportLabel"))->isVisible());
    EXPECT_TRUE(siteOnly.findChild<QLabel*>(QStringLiteral("HomepageLabel"))->isVisible());
    // The middle link is the site and the last, left empty here, is the product page, so the click
    // falls back to the site.
    siteOnly.HomepageLabelClick();
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org"))});
}

TEST_F(HelpAndAbout, LinksTurnRedUnderThePointerAndOpenTheirPages) {
    start(QStringLiteral("exe"));
    const AboutLinks links{QStringLiteral("https://example.org/help"),
                           QStringLiteral("https://example.org"),
                           QStringLiteral("https://example.org/movaro")};
    TaboutFrm about(urls, links, QString());
    about.show();
    auto* support = about.findChild<QLabel*>(QStringLiteral("supportLabel"));
    auto* homepage = about.findChild<QLabel*>(QStringLiteral("HomepageLabel"));
    EXPECT_EQ(support->text(), links.support);
    // The label shows the site's address, although clicking it opens the product page.
    EXPECT_EQ(homepage->text(), links.site);

    for (QLabel* link : {support, homepage}) {
        // Polishing applies the widget's pending style, so the palette read next holds the colour
        // really in use.
        const auto colour = [link] {
            link->ensurePolished();
            return link->palette().color(QPalette::WindowText);
        };
        EXPECT_EQ(colour(), QColor(Qt::blue));
        // Enter and Leave are sent directly, so the result does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(link, &enter);
        EXPECT_EQ(colour(), QColor(Qt::red));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(colour(), QColor(Qt::blue));

        const QPointF inside(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, inside, link->mapToGlobal(inside),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, link->mapToGlobal(inside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &press);
        QApplication::sendEvent(link, &release);
    }
    // Exactly two entries, in the order of the loop: press and release together open a page once,
    // and the homepage link prefers the product page to the site.
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl(links.support), QUrl(links.productPage)}));
    EXPECT_TRUE(prompter.shown.empty());
}
