#pragma once
// A private home folder for one test, so nothing the program reads or writes by its standard
// locations touches the real user's files.

#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace velmora::test {

// While it lives, HOME is a new temporary folder and XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME and XDG_STATE_HOME are its .local/share, .config, .cache and .local/state (all
// created). The variables are put back as they were, set or unset, and the folder is removed when it
// goes. One at a time: the environment belongs to the whole process.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // A path inside the home folder, e.g. filePath(u"Velmora.json"_s).
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString dataHome() const { return m_dir.filePath(QStringLiteral(".local/share")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral(".config")); }

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace velmora::test
