#pragma once
// One running window per user: the windowed Velmora that holds the lock listens on a local socket
// named after its state file, in the user's private runtime folder, and a second start with windows
// asks it to come forward instead of showing a dialog. A headless Velmora does not listen, so a
// second start then says that Velmora is already running, as before.

#include <functional>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace velmora {

class RunningWindow : public QObject {
public:
    using Forward = std::function<void(const QByteArray& activationToken)>;

    // Listens for second starts on the files of `stateFile`; `forward` brings the window forward.
    RunningWindow(const std::string& stateFile, Forward forward);
    ~RunningWindow() override;

    // A second start's request: true when a running window took it (and came forward).
    static bool bringForward(const std::string& stateFile, const QByteArray& activationToken);

    // The socket's path for `stateFile`.
    static QString socketPath(const std::string& stateFile);

private:
    QLocalServer* m_server = nullptr;
    Forward m_forward;
};

} // namespace velmora
