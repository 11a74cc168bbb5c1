#include "ui/support.h"

#include <QCoreApplication>

namespace velmora::Support {

namespace {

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
    QString link = QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(subject)) + QStringLiteral("&body=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(body));
    QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + address);
    return url;
}

QUrl featureRequestURL() {
    return featureRequestURL(address(), QCoreApplication::applicationVersion());
}

} // namespace velmora::Support
