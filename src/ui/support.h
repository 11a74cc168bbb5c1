#pragma once
// The mail link for feature requests: to the support address (a build setting), with a subject and
// a body that ends with the version and the system, e.g. "(Velmora 1.2, Linux)". A build without a
// support address offers no feature request at all. The About box's text: the version, the licence
// and the home page where the packager set one.

#include <QString>
#include <QUrl>

namespace velmora::Support {

// The support address this build was configured with; empty when there is none.
QString address();
// Replaces the configured address for the rest of the process (tests show both forms with it).
void setAddress(const QString& address);

QUrl featureRequestURL(const QString& address, const QString& version);
// With the configured address and the application's version.
QUrl featureRequestURL();

// The project's home page as the packager set it; empty when none was set.
QString homepage();
// The About box: the version, the licence and, only when there is one, the home page.
QString aboutText(const QString& version, const QString& homepage);
QString aboutText();

} // namespace velmora::Support
