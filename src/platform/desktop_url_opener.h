#pragma once

#include "platform/url_opener.h"

#include <QObject>

#include <functional>

class QString;

// The desktop's own choice: the file manager for folders, the browser for web pages and HTML
// files, through the desktop's opener (xdg-open). The opener runs as a child rather than
// detached, as Qt starts it, so that its failure ("no method available") reaches the user
// and not only a terminal.
class DesktopUrlOpener final : public UrlOpener {
public:
    // Hears of a URL the opener could not open, with the opener's last words; called from the
    // event loop after openUrl has returned.
    using Failed = std::function<void(const QUrl& url, const QString& reason)>;

    explicit DesktopUrlOpener(Failed failed = {});
    ~DesktopUrlOpener() override;

    bool openUrl(const QUrl& url) override;

    // An opener still running after this has started a program in the foreground (the
    // generic desktop does so): how that program ends later says nothing about the opening.
    static constexpr int ReportWithinMs = 10000;

private:
    QObject openers_; // parent of the openers still running
    Failed failed_;
};
