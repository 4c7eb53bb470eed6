#pragma once

class QUrl;

// Hands a URL (a web page, a local file) to the desktop's default application. Tests use a
// fake.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop took the URL.
    virtual bool openUrl(const QUrl& url) = 0;
};
