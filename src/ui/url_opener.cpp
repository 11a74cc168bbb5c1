/*
 * Passes a link to Qt's desktop services and returns their success flag.
 */
#include "ui/url_opener.h"

#include <QDesktopServices>

namespace velmora {

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

} // namespace velmora
