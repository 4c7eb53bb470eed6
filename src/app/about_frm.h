#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TaboutFrm;
}
class UrlOpener;

// The web pages the About dialog links to (settings of the build; a link that is not set is
// not shown).
struct AboutLinks {
    QString support;     // shown and opened by the support link
    QString site;        // shown by the homepage link
    QString productPage; // opened by the homepage link (the site when not set)

    static AboutLinks configured();
};

// The About dialog: the product's name and version and two links. Modal, with a title bar of
// its own that carries the title and a close button only.
class TaboutFrm final : public QDialog {
    Q_OBJECT

public:
    TaboutFrm(UrlOpener& opener, const AboutLinks& links, const QString& bannerFile,
              QWidget* parent = nullptr);
    ~TaboutFrm() override;

    // Centred horizontally on `mainWindow`, 94 pixels below its top.
    void placeOn(const QWidget& mainWindow);

    void supportLabelClick();
    void HomepageLabelClick();
    // The help link, always shown, opens the help page as the Help button does.
    void setHelpAction(std::function<void()> openHelp) { openHelp_ = std::move(openHelp); }
    void helpLabelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TaboutFrm> ui;
    UrlOpener& opener_;
    AboutLinks links_;
    std::function<void()> openHelp_;
};
