#pragma once
// The application's one controller. It owns the live timer state and look, applies every command,
// ticks the timer four times a second, saves the file after every real change (and only then),
// keeps the machine awake exactly while a timer runs, sounds the chimes when the phase moves on,
// keeps the logo and settles the control code. Everything here runs on the thread that created the
// Store (the main thread); the clock, the keep-awake facility and the chime player are injected so
// tests can move time by hand and record what happened.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include "engine/timer_state.h"
#include "remote/default_port.h"
#include "remote/wall_clock.h"
#include "store/chime_player.h"
#include "store/file_writer.h"
#include "store/keep_awake.h"
#include "store/look.h"

class QSettings;

namespace velmora {

class LANServer;
class OscLink;

class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(velmora::TimerState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(velmora::Look look READ look WRITE setLook NOTIFY lookChanged)
    Q_PROPERTY(quint16 port READ port NOTIFY portChanged)
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(QString serverProblem READ serverProblem NOTIFY serverProblemChanged)
    Q_PROPERTY(QByteArray logoImage READ logoImage NOTIFY logoImageChanged)
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    struct Services {
        std::function<double()> clock;        // seconds since 1970; the wall clock when empty
        std::unique_ptr<KeepAwake> keepAwake; // nothing kept awake when empty
        std::unique_ptr<ChimePlayer> chimes;  // silent when empty
        bool tickAutomatically = true;        // false: tests call tickOnce() themselves
        bool loopbackOnly = false;            // serve 127.0.0.1 only, and name it in the link
        std::uint16_t basePort = defaultPort; // the first port the server tries
        QString pagePath = QStringLiteral(":/web/remote.html");
        FileWriter::WriteFunction writeFile; // writeAtomically when empty; tests make it fail
    };

    // `file`: the state file (see defaultFile), none to run without one. `defaults`: where the
    // control code is kept. `serve`: start the LAN server. `now`: the instant of the start.
    Store(std::optional<std::string> file, QSettings& defaults, bool serve, double now, Services services,
          QObject* parent = nullptr);
    ~Store() override;

    const TimerState& state() const { return m_state; }
    const Look& look() const { return m_look; }
    quint16 port() const { return m_port; }
    QString address() const { return m_address; }             // empty: none
    QString serverProblem() const { return m_serverProblem; } // empty: none
    QByteArray logoImage() const { return m_logo; }           // empty: no logo
    // Why the timer is not being saved, as a sentence for the operator; empty while saves succeed.
    QString saveProblem() const { return m_saveProblem; }
    const std::string& code() const { return m_code; }
    const std::optional<std::string>& file() const { return m_file; }
    double now() const { return m_clock(); }

    // Applies one command at the current time; a command that changes nothing saves nothing.
    void send(const Command& command);
    // Assignments run the change handling: keep-awake when `running` flips, then save and publish
    // when the value really differs.
    void setState(TimerState state);
    void setLook(Look look);

    // The logo: any picture is reduced to a PNG of at most 800 pixels on its longer side.
    bool setLogo(const QByteArray& picture);
    bool setLogoFromFile(const QString& path);
    void clearLogo();
    static std::optional<QByteArray> smallPNG(const QByteArray& picture, int maxSide);
    std::optional<std::string> logoFile() const;

    // Running orders from and to CSV files; the result is the sentence shown to the operator.
    QString importRundown(const QString& path);
    // Appends lines at the end of the running order; nothing else changes (no line is selected, the
    // timer is untouched). Lines that would make it longer than a running order may be are refused whole.
    void appendLines(std::vector<Segment> lines);
    bool exportRundown(const QString& path) const;

    // One step of the repeating tick.
    void tickOnce();
    // Returns once every change made so far is on disk (saving runs on a thread of its own).
    void flushWrites() { m_writer.flush(); }

    // The LAN server: "http://ADDRESS:PORT/" while it listens and an address is known, else empty.
    QString link() const;
    // Looks up the address again and, unless the server listens, restarts its cycle at once.
    void checkNetworkAgain();
    LANServer* server() const { return m_server.get(); }
    // The OSC endpoint for show-control desks; none when the Store does not serve.
    OscLink* osc() const { return m_osc.get(); }

signals:
    void stateChanged();
    void lookChanged();
    void portChanged();
    void addressChanged();
    void serverProblemChanged();
    void logoImageChanged();
    void saveProblemChanged();

private:
    void settleCode(QSettings& defaults);
    void changed();
    void keepAwake();
    void chimeIfNeeded(double now);
    void playChime(bool final);
    void handOverDocument(std::shared_ptr<const std::string> document);
    void saveFinished(bool ok, int error);
    void handOverLogo();
    void startServer();
    void serverChanged(int kind, quint16 port);
    void receive(const Command& command);
    void lookUpAddress();
    void setPort(quint16 port);
    void setAddress(const QString& address);
    void setServerProblem(const QString& problem);

    TimerState m_state;
    Look m_look;
    quint16 m_port = 0;
    QString m_address;
    QString m_serverProblem;
    std::string m_code;
    std::optional<std::string> m_file;
    QTimer m_ticker;
    bool m_awake = false;
    QByteArray m_logo;
    Phase m_lastPhase = Phase::normal;
    std::int64_t m_lastPhaseIndex = -1;
    PlannedStarts m_plannedStarts; // in memory only: which planned starts have fired
    QString m_saveProblem;
    double m_lastSaveAttempt = 0;

    FileWriter m_writer;
    std::function<double()> m_clock;
    std::unique_ptr<KeepAwake> m_keepAwake;
    std::unique_ptr<ChimePlayer> m_chimes;
    bool m_loopbackOnly = false;
    std::uint16_t m_basePort = defaultPort;
    QString m_pagePath;
    std::shared_ptr<LANServer> m_server;
    std::unique_ptr<OscLink> m_osc;
};

// The sentences the operator sees while other devices cannot reach the timer.
inline constexpr const char* waitingProblem =
    "Other devices cannot reach this timer yet: check that this computer is on "
    "Wi-Fi and that its firewall lets Velmora accept connections.";
inline constexpr const char* failedProblem =
    "Other devices cannot reach this timer just now. It keeps trying by itself.";

// The sentence for a save that failed with `error` (an errno value).
QString saveProblemText(int error);

} // namespace velmora

Q_DECLARE_METATYPE(velmora::TimerState)
Q_DECLARE_METATYPE(velmora::Look)
