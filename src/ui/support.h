#pragma once
// Where the operator asks for a new feature: a mail link to the support address with a ready subject
// and a body that ends with the version, such as "(Velmora 1.2, Linux)". The Help menu and the
// settings panel both open it.

#include <QString>
#include <QUrl>

namespace velmora::Support {

// The address feature requests go to (a build setting).
QString address();

// The mail link for `version`; the application's version when none is given.
QUrl featureRequestURL();
QUrl featureRequestURL(const QString& version);

} // namespace velmora::Support
