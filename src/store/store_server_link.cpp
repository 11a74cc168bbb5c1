// The seam between the Store and its LAN server: starting it, handing it the document, the code and
// the logo, carrying its statuses and remote commands over to the Store's thread. The server never
// refers to the Store; its callbacks hold the Store through a guarded pointer and only queue work.
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include "remote/address_watch.h"
#include "remote/lan_address.h"
#include "remote/lan_server.h"
#include "store/saved.h"
#include "store/store.h"

namespace velmora {

namespace {

// A change comes as a burst of messages (link up, address, route); one look-up after it settles.
constexpr int addressSettleMilliseconds = 250;
// Without the kernel's messages, the address is looked up this often; one look-up takes some 45
// microseconds of CPU (bench/remote_bench), a share of one core below 0.01 %.
constexpr int addressPollMilliseconds = 2000;

} // namespace

void Store::startServer() {
    if (m_server)
        return;
    std::string page = "Velmora";
    QFile resource(m_pagePath);
    if (resource.open(QIODevice::ReadOnly)) {
        QByteArray bytes = resource.readAll();
        if (!bytes.isEmpty())
            page.assign(bytes.constData(), std::size_t(bytes.size()));
    }
    m_server = LANServer::create(std::move(page), m_loopbackOnly);
    QPointer<Store> self(this);
    m_server->setOnCommand([self](const Command& command) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, command] {
                if (self)
                    self->receive(command);
            },
            Qt::QueuedConnection);
    });
    // An imported running order takes the same way as the operator's: read on a worker thread and
    // added on this one; the browser's reply is sent once the lines are in, and the server never waits.
    m_server->setOnImport([self](std::shared_ptr<ImportJob> job) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, job] {
                if (self)
                    self->importBytes(
                        job->body(), [job] { return job->claim(); },
                        [job](bool added, const QString& message) {
                            job->answer(added, message.toStdString());
                        });
            },
            Qt::QueuedConnection);
    });
    m_server->setOnStatus([self](const LANServer::Status& status) {
        int kind = int(status.kind);
        quint16 port = status.port;
        QMetaObject::invokeMethod(
            self.data(),
            [self, kind, port] {
                if (self)
                    self->serverChanged(kind, port);
            },
            Qt::QueuedConnection);
    });
    handOverLogo();
    // The server has the document and the code before it listens. The document at start is the
    // one the file on disk gives, so it needs no wait for the write that follows.
    if (auto bytes = Saved{m_state, m_look}.encode())
        handOverDocument(std::make_shared<const std::string>(std::move(*bytes)));
    changed();
    m_server->start(m_basePort);
    watchNetwork();
}

void Store::watchNetwork() {
    // A loopback-only server names 127.0.0.1 whatever the network does.
    if (m_loopbackOnly)
        return;
    m_addressSettle.setSingleShot(true);
    m_addressSettle.setInterval(addressSettleMilliseconds);
    connect(&m_addressSettle, &QTimer::timeout, this, &Store::checkNetworkAgain);
    m_addressWatch = std::make_unique<AddressWatch>();
    if (m_addressWatch->fd() >= 0) {
        m_addressNotifier = std::make_unique<QSocketNotifier>(m_addressWatch->fd(), QSocketNotifier::Read);
        connect(m_addressNotifier.get(), &QSocketNotifier::activated, this, &Store::networkMayHaveChanged);
        return;
    }
    m_addressPoll.setInterval(addressPollMilliseconds);
    connect(&m_addressPoll, &QTimer::timeout, this, [this] {
        if (m_port != 0)
            lookUpAddress();
    });
    m_addressPoll.start();
}

void Store::networkMayHaveChanged() {
    // The settle timer is not restarted by later messages, so a flapping link still gets looked at.
    if (m_addressWatch->drain() && !m_addressSettle.isActive())
        m_addressSettle.start();
}

void Store::handOverDocument(std::shared_ptr<const std::string> document) {
    if (m_server)
        m_server->setDocument(std::move(document), m_code);
}

void Store::handOverLogo() {
    if (!m_server)
        return;
    m_server->setLogo(m_logo.isEmpty() ? nullptr
                                       : std::make_shared<const std::string>(m_logo.constData(),
                                                                             std::size_t(m_logo.size())));
}

void Store::receive(const Command& command) {
    send(command);
}

void Store::serverChanged(int kind, quint16 port) {
    using Kind = LANServer::Status::Kind;
    switch (Kind(kind)) {
    case Kind::starting:
        break; // a problem stays shown while the server retries
    case Kind::waiting:
        setPort(0);
        setServerProblem(QString::fromUtf8(waitingProblem));
        break;
    case Kind::failed:
        setPort(0);
        setServerProblem(QString::fromUtf8(failedProblem));
        break;
    case Kind::ready:
        // The address first, so that observers never see the new port with a stale address.
        lookUpAddress();
        setServerProblem(QString());
        setPort(port);
        break;
    }
}

QString Store::link() const {
    if (m_port == 0 || m_address.isEmpty())
        return {};
    return QStringLiteral("http://%1:%2/").arg(m_address).arg(m_port);
}

void Store::checkNetworkAgain() {
    if (m_port != 0)
        lookUpAddress();
    if (m_server)
        m_server->retryIfDown();
}

void Store::lookUpAddress() {
    std::optional<std::string> address =
        m_loopbackOnly ? std::optional<std::string>("127.0.0.1") : LANAddress::ipv4();
    setAddress(address ? QString::fromStdString(*address) : QString());
}

void Store::setPort(quint16 port) {
    if (port == m_port)
        return;
    m_port = port;
    emit portChanged();
}

void Store::setAddress(const QString& address) {
    if (address == m_address)
        return;
    m_address = address;
    emit addressChanged();
}

void Store::setServerProblem(const QString& problem) {
    if (problem == m_serverProblem)
        return;
    m_serverProblem = problem;
    emit serverProblemChanged();
}

} // namespace velmora
