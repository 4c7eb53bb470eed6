// What a screen reader is told: every control the keyboard reaches, in the main window and in
// each dialog, has a name; picture buttons are named by their caption or tooltip; the job
// list's cells read as their text.
#include "app/about_frm.h"
#include "convert/log_frm.h"
#include "platform/url_opener.h"
#include "preview/crop_dialog.h"
#include "preview/trim_dialog.h"
#include "preview/volume_dialog.h"
#include "profiles/saveas_frm.h"
#include "profiles/setting_frm.h"
#include "scripted_dialogs.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QComboBox>

#include "main_window_fixture.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace {

QString accessibleText(QWidget& widget, QAccessible::Text kind) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    return face == nullptr ? QString() : face->text(kind);
}

// The object names of the window's controls that take the focus and have no name to be read
// by. A spin box's or an editable box's own line edit is read as the box.
QStringList unnamedControls(QWidget& window) {
    QStringList unnamed;
    QList<QWidget*> controls = window.findChildren<QWidget*>();
    controls.prepend(&window);
    for (QWidget* control : controls) {
        if (control->window() != &window || control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        QWidget* parent = control->parentWidget();
        if (parent != nullptr && (qobject_cast<QAbstractSpinBox*>(parent) != nullptr ||
                                  qobject_cast<QComboBox*>(parent) != nullptr)) {
            continue;
        }
        if (accessibleText(*control, QAccessible::Name).trimmed().isEmpty()) {
            unnamed << control->objectName() + QLatin1Char('(') +
                           QString::fromLatin1(control->metaObject()->className()) +
                           QLatin1Char(')');
        }
    }
    return unnamed;
}

// The text of the label that names `widget` through a relation, as screen readers on Linux
// read a box: its name there is its current choice.
QString labelOf(QWidget& widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    if (face == nullptr) {
        return {};
    }
    const auto labels = face->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

class NoUrls final : public UrlOpener {
public:
    bool openUrl(const QUrl&) override { return false; }
};

using MainWindow = testwindow::MainWindow;

TEST_F(MainWindow, EveryFocusableControlHasAName) {
    EXPECT_EQ(unnamedControls(*window), QStringList());

    struct Case {
        const char* control;
        const char* name;
        const char* description;
    };
    // Picture buttons by their caption or tooltip, fields by their label, the rest by name.
    const Case cases[] = {
        {"addButton", "Add", "add movies"},
        {"trimBtn", "Trim", "select start time and end time"},
        {"effectBtn", "Effect", ""},
        {"previewBtn", "Play", ""},
        {"shotDirButton", "Open Snapshot Folder", ""},
        {"settingBtn", "Advanced Profile Settings", ""},
        {"logBtn", "View Log", ""},
        {"mUpBtn", "Move Up", ""},
        {"startButton", "Start", "Converts the list; during a run, a press offers to stop"},
        {"closeBtn", "Close", ""},
        {"pathdir", "Destination", ""},
        {"TrackBar1", "Position", "The second of the source that Play starts at"},
        {"listview", "Files",
         "The files to convert: source, file size, duration, destination and status"},
        {"listEdit", "Destination file name", ""},
    };
    for (const Case& c : cases) {
        QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        EXPECT_EQ(accessibleText(*control, QAccessible::Name), QString::fromUtf8(c.name))
            << c.control;
        if (*c.description != '\0') {
            EXPECT_EQ(accessibleText(*control, QAccessible::Description),
                      QString::fromUtf8(c.description))
                << c.control;
        }
    }

    // A box is read as its choice and named by its label, or by its tooltip without one.
    const std::pair<const char*, const char*> boxes[] = {{"profileBox", "Profile:"},
                                                         {"VQualityBtn", "Video Quality:"},
                                                         {"afterDoneBox", "After  Done :"}};
    for (const auto& [box, label] : boxes) {
        EXPECT_EQ(labelOf(*window->findChild<QWidget*>(QString::fromLatin1(box))),
                  QString::fromUtf8(label))
            << box;
    }
    auto* filesAtOnce = window->findChild<QWidget*>(QStringLiteral("filesAtOnceBox"));
    EXPECT_EQ(accessibleText(*filesAtOnce, QAccessible::Description),
              QStringLiteral("Files at once"));
}

TEST_F(MainWindow, TheListsCellsReadAsTheirText) {
    const int row = addRow(QStringLiteral("clip.flv"), QStringLiteral("00:01:00"),
                           services.home + QStringLiteral("/TOVU"));
    window->jobs().setCell(row, JobListModel::StatusColumn, JobStatus::Failed);
    window->jobs().setCellNote(row, JobListModel::StatusColumn,
                               QStringLiteral("the transcoder stopped"));

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(
        window->findChild<QWidget*>(QStringLiteral("listview")));
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 1);
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column) {
        cells << table->cellAt(row, column)->text(QAccessible::Name);
    }
    EXPECT_EQ(cells, (QStringList{QStringLiteral("clip.flv"), QStringLiteral("5 MB"),
                                  QStringLiteral("00:01:00"), QStringLiteral("out.mp4"),
                                  QStringLiteral("failed")}));
    EXPECT_EQ(table->cellAt(row, JobListModel::StatusColumn)->text(QAccessible::Description),
              QStringLiteral("the transcoder stopped"));
}

TEST_F(MainWindow, EveryDialogsFocusableControlHasAName) {
    NoUrls urls;
    ScriptedDialogs dialogs;
    TsaveasFrm saveAs;
    TrimServices trim;
    trim.prompter = &prompter;
    trim.killer = &killer;
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(std::make_unique<TaboutFrm>(
        urls, AboutLinks{QStringLiteral("https://a"), QStringLiteral("https://b"), {}}, QString()));
    windows.push_back(std::make_unique<TlogFrm>());
    windows.push_back(std::make_unique<TCropFrm>());
    windows.push_back(std::make_unique<TEffectFrm>());
    windows.push_back(std::make_unique<TtrimFrm>(trim));
    windows.push_back(std::make_unique<TSettingFrm>(prompter, dialogs, saveAs));
    for (const auto& dialog : windows) {
        EXPECT_EQ(unnamedControls(*dialog), QStringList()) << dialog->objectName().toStdString();
    }
    EXPECT_EQ(unnamedControls(saveAs), QStringList());

    // Fields are read by their labels, without the colon.
    EXPECT_EQ(accessibleText(*windows[2]->findChild<QWidget*>(QStringLiteral("Upedit")),
                             QAccessible::Name),
              QStringLiteral("Top"));
    EXPECT_EQ(accessibleText(*windows[4]->findChild<QWidget*>(QStringLiteral("edit1")),
                             QAccessible::Name),
              QStringLiteral("Set Start Time"));
    EXPECT_EQ(accessibleText(*windows[4]->findChild<QWidget*>(QStringLiteral("endBtn")),
                             QAccessible::Name),
              QStringLiteral("Set End Poiont"));
    EXPECT_EQ(accessibleText(*saveAs.findChild<QWidget*>(QStringLiteral("profileEdit1")),
                             QAccessible::Name),
              QStringLiteral("Please name this new profile"));
}

} // namespace
