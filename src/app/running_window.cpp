/*
 * Lets a second start ask the running Velmora to come forward, over a local socket named after the
 * state file. The request is one line, "forward" and perhaps an activation token; the running side
 * calls its callback, answers with one fixed line and disconnects. It works from the event loop,
 * while the asking side blocks in bounded waits and needs no loop.
 */
#include "running_window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace velmora {

namespace {

// The limit holds for each wait, not for the whole exchange.
constexpr int waitMilliseconds = 3000;
constexpr QByteArrayView request = "forward";
constexpr QByteArrayView done = "forward: done\n";
// A token is short printable text; anything longer is no request of ours.
constexpr qsizetype longestRequest = 4096;

} // namespace

// Both sides get the name here, so they must pass the same stateFile text. Sixteen hex digits keep
// the path short, as Unix limits the length of socket paths.
QString RunningWindow::socketPath(const std::string& stateFile) {
    // Keyed by the state file, like the lock: a test's private home has its own window.
    const QByteArray key =
        QCryptographicHash::hash(QByteArray::fromStdString(stateFile), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("velmora-%1.socket").arg(QString::fromLatin1(key)));
}

RunningWindow::RunningWindow(const std::string& stateFile, Forward forward)
    : m_server(new QLocalServer(this))
    , m_forward(std::move(forward)) {
    const QString path = socketPath(stateFile);
    // This process holds the lock, so a socket left there is a crashed run's.
    QLocalServer::removeServer(path);
    // Takes effect only when set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so all are taken.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // A request can arrive in pieces; nothing is read until its newline is there, and
                // over 4096 bytes without one end the connection.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > longestRequest)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(longestRequest).trimmed();
                if (!line.startsWith(request)) {
                    socket->abort();
                    return;
                }
                const QByteArray token = line.mid(request.size()).trimmed();
                m_forward(token);
                // Written after the callback returns, so the answer tells the other side that it
                // ran. disconnectFromServer() still sends what is pending before it closes.
                socket->write(done.data(), done.size());
                socket->disconnectFromServer();
            });
        }
    });
}

RunningWindow::~RunningWindow() {
    m_server->close();
}

bool RunningWindow::bringForward(const std::string& stateFile, const QByteArray& activationToken) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(stateFile));
    if (!socket.waitForConnected(waitMilliseconds))
        return false;
    QByteArray line = request.toByteArray();
    // A newline inside the token would end the request early, so such a token is left out and the
    // window is asked forward without it.
    if (!activationToken.isEmpty() && !activationToken.contains('\n'))
        line += ' ' + activationToken;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(waitMilliseconds))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(waitMilliseconds))
            return false;
    }
    // readLine() keeps the newline, which is why done ends with one.
    return socket.readLine() == done.toByteArray();
}

} // namespace velmora
