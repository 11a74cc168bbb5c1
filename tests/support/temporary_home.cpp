/*
 * Redirects five environment variables into a fresh temporary folder on construction and restores
 * them from saved copies on destruction.
 */
#include "support/temporary_home.h"

#include <QDir>
#include <QFile>

namespace velmora::test {

namespace {
struct Variable {
    const char* name;
    const char* folder; // inside the home folder; empty for the home folder itself
};
constexpr Variable variables[] = {
    {"HOME", ""},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_CACHE_HOME", ".cache"},
    {"XDG_STATE_HOME", ".local/state"},
};
} // namespace

TemporaryHome::TemporaryHome() {
    if (!m_dir.isValid())
        return;
    for (const Variable& variable : variables) {
        // An unset variable is saved as nullopt, distinct from one set to empty text, so the
        // destructor knows when to unset.
        m_saved.emplace_back(variable.name, qEnvironmentVariableIsSet(variable.name)
                                                ? std::optional<QByteArray>(qgetenv(variable.name))
                                                : std::nullopt);
        const QString folder =
            *variable.folder ? m_dir.filePath(QLatin1String(variable.folder)) : m_dir.path();
        QDir().mkpath(folder);
        qputenv(variable.name, QFile::encodeName(folder));
    }
}

// The body runs before m_dir is destroyed, so the variables are restored before the folder goes.
TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

} // namespace velmora::test
