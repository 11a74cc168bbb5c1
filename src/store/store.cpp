#include "store/store.h"

#include <chrono>
#include <cstdio>

#include <sys/random.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSettings>

#include "store/atomic_file.h"
#include "store/rundown_file.h"
#include "store/saved.h"

namespace velmora {

namespace {

constexpr double freshRunLimit = 14400; // a run older than 4 hours is not resumed
constexpr int tickMilliseconds = 250;
constexpr int logoSide = 800;
constexpr std::size_t largestPicture = 64 * 1024 * 1024;
constexpr const char* awakeReason = "A stage timer is running";

// A uniformly drawn number below `bound` from the kernel's secure random source.
std::uint32_t secureRandomBelow(std::uint32_t bound) {
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound; // reject the uneven tail
    for (;;) {
        std::uint32_t value = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(&value);
        std::size_t got = 0;
        while (got < sizeof value) {
            ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
            if (n > 0)
                got += std::size_t(n);
        }
        if (value < limit)
            return value % bound;
    }
}

} // namespace

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

Store::Store(std::optional<std::string> file, QSettings& defaults, bool serve, double now, Services services,
             QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_clock(services.clock ? std::move(services.clock) : std::function<double()>(wallClock))
    , m_keepAwake(services.keepAwake ? std::move(services.keepAwake) : std::make_unique<NoKeepAwake>())
    , m_chimes(services.chimes ? std::move(services.chimes) : std::make_unique<NoChimes>())
    , m_loopbackOnly(services.loopbackOnly)
    , m_basePort(services.basePort)
    , m_pagePath(services.pagePath) {
    if (m_file) {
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
    if (serve)
        startServer();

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
    // writer then finishes what was asked of it.
    m_server.reset();
    if (m_awake)
        m_keepAwake->end();
}

void Store::settleCode(QSettings& defaults) {
    QString stored = defaults.value(QStringLiteral("pairCode")).toString();
    if (stored.size() == 6) {
        m_code = stored.toStdString();
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%06u", unsigned(secureRandomBelow(1000000)));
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
    if (m_file)
        m_writer.write(*m_file, document); // a failure is retried by the next change
    handOverDocument(std::move(document));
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
    if (next.tick(now))
        setState(std::move(next));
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
    appendLines(std::move(result.segments));
    return QString::fromStdString(result.message);
}

void Store::appendLines(std::vector<Segment> lines) {
    if (lines.empty())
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
