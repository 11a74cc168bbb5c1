#include "ui/support.h"

#include <QCoreApplication>

namespace velmora::Support {

QString address() {
    return QStringLiteral(VELMORA_SUPPORT_ADDRESS);
}

QUrl featureRequestURL() {
    return featureRequestURL(QCoreApplication::applicationVersion());
}

QUrl featureRequestURL(const QString& version) {
    const QString subject = QStringLiteral("Velmora: a feature I would like");
    const QString body =
        QStringLiteral("What I would like Velmora to do:\n\n\n\n(Velmora %1, Linux)").arg(version);
    QByteArray link = "mailto:" + address().toUtf8() + "?subject=" + QUrl::toPercentEncoding(subject) +
                      "&body=" + QUrl::toPercentEncoding(body);
    QUrl url = QUrl::fromEncoded(link, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl(QStringLiteral("mailto:") + address());
    return url;
}

} // namespace velmora::Support
