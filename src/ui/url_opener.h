#pragma once
// Opening a link with the desktop's own handler, behind a small interface so tests can record
// what would have been opened instead of starting a mail program.

#include <QUrl>

namespace velmora {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace velmora
