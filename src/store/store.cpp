#include "store/store.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSettings>

#include "engine/characters.h"
#include "remote/lan_server.h"
#include "store/atomic_file.h"
#include "store/osc_link.h"
#include "store/rundown_file.h"
#include "store/saved.h"

namespace velmora {

namespace {

constexpr double freshRunLimit = 14400; // a run older than 4 hours is not resumed
constexpr int tickMilliseconds = 250;
constexpr int logoSide = 800;
constexpr std::size_t largestPicture = 64 * 1024 * 1024;
constexpr int largestDecodeMegabytes = 1024;
constexpr const char* awakeReason = "A stage timer is running";
// While saving fails, the tick tries again this often even when nothing changes, so the problem
// clears by itself once the disk has room again.
constexpr double saveRetrySeconds = 5;

} // namespace

Store::Store(std::optional<std::string> file, QSettings& defaults, bool serve, double now, Services services,
             QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_writer(std::move(services.writeFile))
    , m_clock(services.clock ? std::move(services.clock) : std::function<double()>(wallClock))
    , m_keepAwake(services.keepAwake ? std::move(services.keepAwake) : std::make_unique<NoKeepAwake>())
    , m_chimes(services.chimes ? std::move(services.chimes) : std::make_unique<NoChimes>())
    , m_loopbackOnly(services.loopbackOnly)
    , m_basePort(services.basePort)
    , m_pagePath(services.pagePath) {
    if (m_file) {
        // Writes cut short by a crash or power cut leave their temporary files behind; none can be
        // under way yet, as only one Velmora runs per state file.
        removeLeftoverTemporaries(*m_file);
        Saved saved = load(*m_file, now);
        TimerState& s = saved.state;
        // A run that began in the future (the clock was set back) or long ago is not resumed.
        if (s.running && (s.startedAt > now || now - s.startedAt > freshRunLimit)) {
            s.running = false;
            s.banked = 0;
        }
        m_state = std::move(saved.state);
        m_look = std::move(saved.look);
    }
    settleCode(defaults);
    if (serve) {
        startServer();
        m_osc = std::make_unique<OscLink>(*this, defaults, m_loopbackOnly);
    }

    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(tickMilliseconds);
    connect(&m_ticker, &QTimer::timeout, this, &Store::tickOnce);
    if (services.tickAutomatically)
        m_ticker.start();

    if (auto path = logoFile()) {
        if (auto bytes = readWholeFile(*path, largestPicture).bytes; bytes && !bytes->empty())
            m_logo = QByteArray(bytes->data(), qsizetype(bytes->size()));
    }
    if (m_look.logoRev != 0 && m_logo.isEmpty()) {
        Look repaired = m_look;
        repaired.logoRev = 0;
        setLook(repaired);
    }
    if (!m_logo.isEmpty())
        handOverLogo();
    keepAwake();
}

Store::~Store() {
    // Stop the server first so that no command or status arrives while the rest goes away; the
    // writer then finishes what was asked of it. OSC checks codes with the server, so it goes first.
    m_osc.reset();
    m_server.reset();
    if (m_awake)
        m_keepAwake->end();
}

void Store::settleCode(QSettings& defaults) {
    // Its length is counted in characters, like every other text; the characters are not examined.
    const std::string stored = defaults.value(QStringLiteral("pairCode")).toString().toStdString();
    if (characters(stored).size() == 6) {
        m_code = stored;
        return;
    }
    char text[16];
    // The system generator draws from the kernel's secure source, uniformly below the bound.
    std::snprintf(text, sizeof text, "%06u", QRandomGenerator::system()->bounded(1000000U));
    m_code = text;
    defaults.setValue(QStringLiteral("pairCode"), QString::fromLatin1(text));
    defaults.sync();
    // The code guards control of the timer: keep the file it lives in private to this user.
    QFile::setPermissions(defaults.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void Store::send(const Command& command) {
    TimerState next = m_state;
    next.apply(command, m_clock());
    setState(std::move(next));
}

void Store::setState(TimerState state) {
    const bool runningFlipped = state.running != m_state.running;
    const bool differs = !(state == m_state);
    m_state = std::move(state);
    if (runningFlipped)
        keepAwake();
    if (differs) {
        changed();
        emit stateChanged();
    }
}

void Store::setLook(Look look) {
    if (look == m_look)
        return;
    m_look = std::move(look);
    changed();
    emit lookChanged();
}

void Store::changed() {
    auto bytes = Saved{m_state, m_look}.encode();
    if (!bytes)
        return;
    auto document = std::make_shared<const std::string>(std::move(*bytes));
    if (!m_file) {
        handOverDocument(std::move(document));
        return;
    }
    m_lastSaveAttempt = m_clock();
    // Browsers get the document only once its write has ended, so nothing they see can be lost by
    // a crash. A failed write hands it over all the same: browsers keep following the show while
    // the disk is full, and the failure is published. The writer's thread runs this; the server
    // takes the document under its own lock, and the Store hears of the outcome on its own thread.
    std::weak_ptr<LANServer> server = m_server;
    m_writer.write(*m_file, document, FileAccess::ownerOnly,
                   [this, server, document, code = m_code](bool ok, int error) {
                       if (auto live = server.lock())
                           live->setDocument(document, code);
                       // The Store outlives its writer, whose thread ends before the Store goes away.
                       QMetaObject::invokeMethod(
                           this, [this, ok, error] { saveFinished(ok, error); }, Qt::QueuedConnection);
                   });
}

void Store::saveFinished(bool ok, int error) {
    QString problem = ok ? QString() : saveProblemText(error);
    if (problem == m_saveProblem)
        return;
    m_saveProblem = std::move(problem);
    emit saveProblemChanged();
}

QString saveProblemText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Velmora cannot save the timer: the disk is full.");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Velmora cannot save the timer: its folder cannot be written to.");
    default:
        return QStringLiteral("Velmora cannot save the timer: its file cannot be written.");
    }
}

void Store::keepAwake() {
    if (m_state.running && !m_awake) {
        m_keepAwake->begin(awakeReason);
        m_awake = true;
    } else if (!m_state.running && m_awake) {
        m_keepAwake->end();
        m_awake = false;
    }
}

void Store::tickOnce() {
    const double now = m_clock();
    TimerState next = m_state;
    if (next.tick(now, currentZone(), &m_plannedStarts))
        setState(std::move(next));
    else if (!m_saveProblem.isEmpty() && !(now - m_lastSaveAttempt < saveRetrySeconds))
        changed(); // the same document again, until a save succeeds
    chimeIfNeeded(now);
}

void Store::chimeIfNeeded(double now) {
    const Phase phase = m_state.phase(now);
    const bool due = m_state.chime && (m_state.running || m_state.mode == TimerMode::until) &&
                     m_lastPhaseIndex == m_state.index && phase > m_lastPhase;
    if (due)
        playChime(phase == Phase::over);
    m_lastPhase = phase;
    m_lastPhaseIndex = m_state.index;
}

void Store::playChime(bool final) {
    QMetaObject::invokeMethod(
        this, [this, final] { m_chimes->play(final ? ChimeSound::final : ChimeSound::warning); },
        Qt::QueuedConnection);
}

std::optional<std::string> Store::logoFile() const {
    if (!m_file)
        return std::nullopt;
    auto slash = m_file->rfind('/');
    std::string folder = slash == std::string::npos ? "" : m_file->substr(0, slash + 1);
    return folder + "Velmora-logo.png";
}

std::optional<QByteArray> Store::smallPNG(const QByteArray& picture, int maxSide) {
    QByteArray data = picture;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // photos come out the way up they were taken
    // A picture is decoded straight at the size it is reduced to where the format allows it (JPEG
    // does so cheaply), so a phone's 48-megapixel photo never needs its full size in memory. The
    // size here is the stored one, before any turn; a turn keeps the longer side.
    const QSize stored = reader.size();
    if (stored.width() > 0 && stored.height() > 0 && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const double scale = double(maxSide) / double(std::max(stored.width(), stored.height()));
        if (scale < 1)
            reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                       std::max(1, int(std::lround(stored.height() * scale)))));
    }
    // Formats that decode whole first (PNG) may use more than Qt's usual allowance, up to a bound
    // that keeps a small machine going; only pictures beyond it (over about 250 megapixels) are
    // refused.
    struct AllocationAllowance {
        int before = QImageReader::allocationLimit();
        AllocationAllowance() { QImageReader::setAllocationLimit(largestDecodeMegabytes); }
        ~AllocationAllowance() { QImageReader::setAllocationLimit(before); }
    } allowance;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const double scale = std::min(1.0, double(maxSide) / double(std::max(image.width(), image.height())));
    // A very thin picture keeps at least one pixel on its short side.
    const int width = std::max(1, int(std::lround(image.width() * scale)));
    const int height = std::max(1, int(std::lround(image.height() * scale)));
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32)
                        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(scaled))
        return std::nullopt;
    return png;
}

bool Store::setLogo(const QByteArray& picture) {
    auto png = smallPNG(picture, logoSide);
    if (!png)
        return false;
    if (auto path = logoFile())
        m_writer.write(*path,
                       std::make_shared<const std::string>(png->constData(), std::size_t(png->size())));
    m_logo = *png;
    emit logoImageChanged();
    handOverLogo();
    Look next = m_look;
    next.logoRev = next.logoRev % 1000000 + 1;
    if (next.logoRev <= 0) // only a hand-edited negative revision gets here; 0 would mean "no logo"
        next.logoRev = 1;
    setLook(std::move(next));
    return true;
}

bool Store::setLogoFromFile(const QString& path) {
    auto bytes = readWholeFile(path.toStdString(), largestPicture).bytes;
    if (!bytes)
        return false;
    return setLogo(QByteArray(bytes->data(), qsizetype(bytes->size())));
}

void Store::clearLogo() {
    if (auto path = logoFile())
        m_writer.remove(*path);
    const bool had = !m_logo.isEmpty();
    m_logo.clear();
    if (had)
        emit logoImageChanged();
    handOverLogo();
    Look next = m_look;
    next.logoRev = 0;
    setLook(std::move(next));
}

QString Store::importRundown(const QString& path) {
    Rundown::ImportResult result = Rundown::readFile(path.toStdString());
    // Refused here, where it comes in, rather than saved and found too long later.
    if (m_state.segments.size() + result.segments.size() > limits::longestRunningOrder)
        return QString::fromUtf8(Rundown::tooManyLinesMessage);
    appendLines(std::move(result.segments));
    return QString::fromStdString(result.message);
}

void Store::appendLines(std::vector<Segment> lines) {
    if (lines.empty() || m_state.segments.size() + lines.size() > limits::longestRunningOrder)
        return;
    TimerState next = m_state;
    auto& all = next.segments.edit();
    all.insert(all.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    setState(std::move(next));
}

bool Store::exportRundown(const QString& path) const {
    return Rundown::writeExport(path.toStdString(), m_state.segments.items());
}

} // namespace velmora
