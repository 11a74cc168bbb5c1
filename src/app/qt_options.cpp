/*
 * Sorts the raw arguments in one pass: Qt's options are dropped with their values, and the rest is
 * kept in order for Velmora's own parser. The words that decide the kind of application are noted
 * on the way.
 */
#include "qt_options.h"

namespace velmora {

namespace {

// The option's name without its one or two dashes and without "=value"; empty for no option.
QString optionName(const QString& argument) {
    if (!argument.startsWith(u'-') || argument == QLatin1String("-") || argument == QLatin1String("--"))
        return {};
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // Without "=" indexOf gives -1, and left(-1) keeps the whole name; "--style=fusion" gives
    // "style".
    return name.left(name.indexOf(u'='));
}

template <std::size_t N>
bool among(const QString& name, const char* const (&names)[N]) {
    for (const char* candidate : names)
        if (name == QLatin1String(candidate))
            return true;
    return false;
}

} // namespace

QtOptions findQtOptions(const QStringList& arguments) {
    QtOptions found;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The program's own name is never taken for an option, and it stays first in rest.
        const QString name = i == 0 ? QString() : optionName(argument);
        if (among(name, qtValueOptions)) {
            if (name == QLatin1String("platform"))
                found.platformNamed = true;
            // "-style fusion" uses up two arguments, "-style=fusion" one.
            if (!argument.contains(u'='))
                ++i; // its value
            continue;
        }
        if (among(name, qtFlagOptions))
            continue;
        if (name == QLatin1String("headless"))
            found.headless = true;
        if (name == QLatin1String("help") || name == QLatin1String("h") || name == QLatin1String("version"))
            found.helpOrVersion = true;
        found.rest.append(argument);
    }
    return found;
}

} // namespace velmora
