/*
 * Builds the support mail link and the About text from build-time strings and the application's
 * version. The overloads without parameters fetch those values and pass them to the ones with
 * parameters, which work from their arguments alone. The address lives in one static string that
 * setAddress overwrites, so later reads see the replacement.
 */
#include "ui/support.h"

#include <QCoreApplication>

#ifndef VELMORA_HOMEPAGE
#define VELMORA_HOMEPAGE ""
#endif

namespace velmora::Support {

namespace {

// Returns a reference so that setAddress can assign through it. Unlike the home page, the address
// macro has no fallback here, so the build must define it.
QString& current() {
    static QString configured = QStringLiteral(VELMORA_SUPPORT_ADDRESS);
    return configured;
}

} // namespace

QString address() {
    return current();
}

void setAddress(const QString& address) {
    current() = address;
}

QUrl featureRequestURL(const QString& address, const QString& version) {
    const QString subject = QStringLiteral("Velmora: a feature I would like");
    const QString body = QStringLiteral("What I would like Velmora to do:\n\n\n\n(Velmora ") + version +
                         QStringLiteral(", Linux)");
    // Subject and body are percent-encoded because a raw space, line break or & would break the
    // query apart; a line break becomes %0A.
    QString link = QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(body));
    QUrl url(link, QUrl::StrictMode);
    // Strict parsing rejects a malformed link instead of repairing it; the fallback then carries
    // the address without subject and body.
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + address);
    return url;
}

QString homepage() {
    return QStringLiteral(VELMORA_HOMEPAGE);
}

QString aboutText(const QString& version, const QString& homepage) {
    QString text = QStringLiteral("<h3>Velmora %1</h3><p>A stage timer.</p>"
                                  "<p>Licence: GNU General Public License, version 3 or later "
                                  "(GPL-3.0-or-later).</p>")
                       .arg(version.toHtmlEscaped());
    // The two-argument arg() fills both markers in one pass, so a percent sequence inside the
    // address is not taken for a marker.
    if (!homepage.isEmpty())
        text += QStringLiteral("<p><a href=\"%1\">%2</a></p>")
                    .arg(homepage.toHtmlEscaped(), homepage.toHtmlEscaped());
    return text;
}

QString aboutText() {
    return aboutText(QCoreApplication::applicationVersion(), homepage());
}

QUrl featureRequestURL() {
    return featureRequestURL(address(), QCoreApplication::applicationVersion());
}

} // namespace velmora::Support
