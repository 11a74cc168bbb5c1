#pragma once
// The application's one controller. It owns the live timer state and look, applies every command,
// ticks the timer four times a second, saves the file after every real change (and only then),
// keeps the machine awake exactly while a timer runs, sounds the chimes when the phase moves on,
// keeps the logo and settles the control code. Everything here runs on the thread that created the
// Store (the main thread), but for reducing a chosen logo picture, which takes a worker thread; the clock,
// the keep-awake facility and the chime player are injected so tests can move time by hand and record what
// happened.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "engine/rundown.h"
#include "engine/timer_state.h"
#include "remote/default_port.h"
#include "remote/wall_clock.h"
#include "store/chime_player.h"
#include "store/file_writer.h"
#include "store/keep_awake.h"
#include "store/look.h"

class QSettings;
class QSocketNotifier;

namespace velmora {

class AddressWatch;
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

    // The logo: any picture is reduced to a PNG of at most 800 pixels on its longer side. Reading,
    // decoding and reducing run on a worker thread, so the display keeps counting while a large
    // photo is reduced; the outcome comes later through logoSettled. A later choice wins over one
    // still being reduced, and so does a removal; a picture that cannot be used changes nothing.
    void setLogo(const QByteArray& picture);
    void setLogoFromFile(const QString& path);
    void clearLogo();
    // The logo decoded, for drawing; null without a logo.
    const QImage& logoPicture() const { return m_logoPicture; }
    static std::optional<QByteArray> smallPNG(const QByteArray& picture, int maxSide);
    std::optional<std::string> logoFile() const;

    // Running-order edits. Every change to the list of lines goes through these: they name lines by
    // their id, keep `index` on the loaded line, never touch the clock, and are the one place where
    // the 500-line cap is checked. Views only ask.
    enum class Edit {
        done,      // the running order changed
        full,      // refused whole: the lines would not fit
        missing,   // no line has that id (removed meanwhile)
        unchanged, // nothing to do
    };
    // Whether `lines` more lines fit.
    bool roomFor(std::size_t lines) const;
    // Appends one line.
    Edit addLine(Segment line);
    // Puts a line at `position` (clamped to the list), the loaded line staying loaded; a line whose id
    // is already in the list is left as it is (unchanged). Undo re-inserts a removed line this way.
    Edit insertLine(std::size_t position, Segment line);
    // A copy of the line with a new id and no actual time, right after it; `copy` receives its id.
    Edit duplicateLine(const Uuid& id, Uuid* copy = nullptr);
    // Replaces the line with `line.id` by `line`. When it is the loaded line, the timer shows its new
    // title and speaker at once; a new length waits until the line is loaded again.
    Edit replaceLine(const Segment& line);
    // Moves the lines (in their present order) to stand before the line at `to` in the list as it is
    // now (`to` = size: at the end). Ids no longer present are left out.
    Edit moveLines(const std::vector<Uuid>& ids, std::size_t to);
    // Removes the lines; the loaded line's removal leaves no line loaded, with the clock untouched.
    Edit removeLines(const std::vector<Uuid>& ids);
    // Appends lines at the end, whole or not at all; nothing else changes (no line is selected).
    Edit appendLines(std::vector<Segment> lines);
    // Undo and redo: carries the change from `from` to `to` over to the lines as they are now, by line
    // identity (see carryOver), so changes made elsewhere in between stay; whole or not at all under
    // the cap. The loaded line stays loaded wherever it now stands, and the timer shows its title and
    // speaker as they now are; a line removed while loaded leaves no line loaded, the clock untouched.
    // When no line is loaded and `relink` names a line that is there afterwards, that line is loaded
    // again without touching the clock (an undo puts back the line the timer was counting for).
    Edit carryLines(const std::vector<Segment>& from, const std::vector<Segment>& to,
                    const std::optional<Uuid>& relink = std::nullopt);

    // Imports: a running order's bytes are decoded and parsed on a worker thread (never this one, so
    // the clock never stalls) and its lines appended here, whole or not at all. `done` hears on this
    // thread whether they were added and the sentence for the operator, once browsers are served a
    // document that holds them. `stillWanted`, asked here just before anything is added, may call the
    // import off (a browser that has stopped waiting): then nothing is added and `done` is not called.
    using ImportDone = std::function<void(bool added, const QString& message)>;
    void importBytes(std::string bytes, std::function<bool()> stillWanted, ImportDone done);
    // The same for a file the operator chose, read as `encoding` when one is given (see
    // `Rundown::decodeAs`) and as its guessed encoding otherwise.
    void importFile(const QString& path, ImportDone done, const QString& encoding = {});
    bool exportRundown(const QString& path) const;

    // One step of the repeating tick.
    void tickOnce();
    // Returns once every change made so far is on disk (saving runs on a thread of its own).
    void flushWrites() { m_writer.flush(); }

    // The LAN server: "http://ADDRESS:PORT/" while it listens and an address is known, else empty.
    QString link() const;
    // Looks up the address again and, unless the server listens, restarts its cycle at once. It
    // also runs by itself shortly after the network changes (an address appears, changes or goes).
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
    // The outcome of the latest logo choice: true when the picture is now the logo.
    void logoSettled(bool used);
    void saveProblemChanged();

private:
    void settleCode(QSettings& defaults);
    void changed();
    void keepAwake();
    void chimeIfNeeded(double now);
    void playChime(bool final);
    void handOverDocument(std::shared_ptr<const std::string> document);
    void handedOver(std::uint64_t serial);
    // Runs `then` once browsers are served the current document.
    void afterHandOver(std::function<void()> then);
    void readInBackground(std::function<Rundown::ImportResult()> read, std::function<bool()> stillWanted,
                          ImportDone done);
    void addImported(Rundown::ImportResult result, const std::function<bool()>& stillWanted,
                     const ImportDone& done);
    void saveFinished(bool ok, int error);
    void handOverLogo();
    struct ReducedLogo {
        QByteArray png;
        QImage picture;
    };
    static std::optional<ReducedLogo> reduceLogo(const QByteArray& picture, int maxSide);
    void startLogo(std::function<std::optional<QByteArray>()> read);
    void applyLogo(std::uint64_t choice, std::optional<ReducedLogo> logo);
    void startServer();
    void serverChanged(int kind, quint16 port);
    void receive(const Command& command);
    void lookUpAddress();
    void watchNetwork();
    void networkMayHaveChanged();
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
    QImage m_logoPicture;
    std::uint64_t m_logoChoice = 0; // counts choices and removals; only the latest choice applies
    // The latest choice, read by the worker so that a choice overtaken before it began is skipped.
    std::shared_ptr<std::atomic<std::uint64_t>> m_latestLogo =
        std::make_shared<std::atomic<std::uint64_t>>(0);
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
    std::unique_ptr<AddressWatch> m_addressWatch;
    std::unique_ptr<QSocketNotifier> m_addressNotifier;
    QTimer m_addressSettle;             // one look-up for a burst of network messages
    QTimer m_addressPoll;               // where the kernel's messages cannot be had
    std::uint64_t m_documentSerial = 0; // documents made so far
    std::uint64_t m_handedOver = 0;     // the newest of them browsers are served
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_waitingForHandOver;
    // Last, so that it goes first: its destruction waits for a read under way.
    QThreadPool m_readers;
    QThreadPool m_pictures; // one worker for logo pictures, waited for before the rest goes away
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
