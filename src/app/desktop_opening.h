#pragma once

#include "dest/folder_opener.h"

class QUrl;
class UrlOpener;

// Folders open through the desktop's opener, as every other URL does, so that one place
// hears of its failures.
class UrlFolderOpener final : public FolderOpener {
public:
    explicit UrlFolderOpener(UrlOpener& opener)
        : opener_(opener) {}

    bool openFolder(const QString& folder) override;

private:
    UrlOpener& opener_;
};

// What the user is told when the desktop's opener could not open `url`: what was to be
// opened and with what, then the opener's own words.
QString openFailureText(const QUrl& url, const QString& reason);
