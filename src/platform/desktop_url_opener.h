#pragma once

#include "platform/url_opener.h"

// The desktop's own choice: the browser for web pages and HTML files.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};
