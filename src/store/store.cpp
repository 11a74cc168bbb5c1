#include "store/store.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QSocketNotifier>

#include "engine/characters.h"
#include "engine/line_changes.h"
#include "remote/address_watch.h"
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
    m_readers.setMaxThreadCount(1); // imports are read, and then added, in the order they came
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
    if (!m_logo.isEmpty()) {
        m_logoPicture = QImage::fromData(m_logo);
        handOverLogo();
    }
    m_pictures.setMaxThreadCount(1); // a second large picture waits rather than doubling the memory
    keepAwake();
}

Store::~Store() {
    // A picture still being reduced finishes first; its outcome goes nowhere.
    m_pictures.clear();
    m_pictures.waitForDone();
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
    const std::uint64_t serial = ++m_documentSerial;
    if (!m_file) {
        handOverDocument(std::move(document));
        handedOver(serial);
        return;
    }
    m_lastSaveAttempt = m_clock();
    // Browsers get the document only once its write has ended, so nothing they see can be lost by
    // a crash. A failed write hands it over all the same: browsers keep following the show while
    // the disk is full, and the failure is published. The writer's thread runs this; the server
    // takes the document under its own lock, and the Store hears of the outcome on its own thread.
    std::weak_ptr<LANServer> server = m_server;
    m_writer.write(*m_file, document, FileAccess::ownerOnly,
                   [this, server, document, code = m_code, serial](bool ok, int error) {
                       if (auto live = server.lock())
                           live->setDocument(document, code);
                       // The Store outlives its writer, whose thread ends before the Store goes away.
                       QMetaObject::invokeMethod(
                           this,
                           [this, ok, error, serial] {
                               saveFinished(ok, error);
                               handedOver(serial);
                           },
                           Qt::QueuedConnection);
                   });
}

// A superseded write never reports, but the newer one that replaced it does, with a higher serial.
void Store::handedOver(std::uint64_t serial) {
    m_handedOver = std::max(m_handedOver, serial);
    std::vector<std::function<void()>> due;
    std::erase_if(m_waitingForHandOver, [&](auto& waiting) {
        if (waiting.first > m_handedOver)
            return false;
        due.push_back(std::move(waiting.second));
        return true;
    });
    for (auto& then : due)
        then();
}

void Store::afterHandOver(std::function<void()> then) {
    if (m_handedOver >= m_documentSerial) {
        then();
        return;
    }
    m_waitingForHandOver.emplace_back(m_documentSerial, std::move(then));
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
    auto logo = reduceLogo(picture, maxSide);
    if (!logo)
        return std::nullopt;
    return logo->png;
}

std::optional<Store::ReducedLogo> Store::reduceLogo(const QByteArray& picture, int maxSide) {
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
    return ReducedLogo{png, scaled};
}

void Store::setLogo(const QByteArray& picture) {
    startLogo([picture]() -> std::optional<QByteArray> { return picture; });
}

void Store::setLogoFromFile(const QString& path) {
    startLogo([file = path.toStdString()]() -> std::optional<QByteArray> {
        auto bytes = readWholeFile(file, largestPicture).bytes;
        if (!bytes)
            return std::nullopt;
        return QByteArray(bytes->data(), qsizetype(bytes->size()));
    });
}

void Store::startLogo(std::function<std::optional<QByteArray>()> read) {
    const std::uint64_t choice = ++m_logoChoice;
    m_latestLogo->store(choice);
    // The Store outlives the work: its destructor waits for the worker, and an outcome posted to it
    // is dropped with it.
    m_pictures.start([this, choice, latest = m_latestLogo, read = std::move(read)] {
        if (latest->load() != choice)
            return; // overtaken before it began
        std::optional<ReducedLogo> logo;
        if (auto bytes = read())
            logo = reduceLogo(*bytes, logoSide);
        QMetaObject::invokeMethod(
            this, [this, choice, logo = std::move(logo)]() mutable { applyLogo(choice, std::move(logo)); },
            Qt::QueuedConnection);
    });
}

void Store::applyLogo(std::uint64_t choice, std::optional<ReducedLogo> logo) {
    if (choice != m_logoChoice)
        return; // another choice or a removal came since
    if (!logo) {
        emit logoSettled(false);
        return;
    }
    if (auto path = logoFile())
        m_writer.write(
            *path, std::make_shared<const std::string>(logo->png.constData(), std::size_t(logo->png.size())));
    m_logo = std::move(logo->png);
    m_logoPicture = std::move(logo->picture);
    emit logoImageChanged();
    handOverLogo();
    Look next = m_look;
    next.logoRev = next.logoRev % 1000000 + 1;
    if (next.logoRev <= 0) // only a hand-edited negative revision gets here; 0 would mean "no logo"
        next.logoRev = 1;
    setLook(std::move(next));
    emit logoSettled(true);
}

void Store::clearLogo() {
    m_latestLogo->store(++m_logoChoice); // a picture still being reduced no longer applies
    if (auto path = logoFile())
        m_writer.remove(*path);
    const bool had = !m_logo.isEmpty();
    m_logo.clear();
    m_logoPicture = QImage();
    if (had)
        emit logoImageChanged();
    handOverLogo();
    Look next = m_look;
    next.logoRev = 0;
    setLook(std::move(next));
}

void Store::importBytes(std::string bytes, std::function<bool()> stillWanted, ImportDone done) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    readInBackground([shared] { return Rundown::importBytes(*shared); }, std::move(stillWanted),
                     std::move(done));
}

void Store::importFile(const QString& path, ImportDone done, const QString& encoding) {
    readInBackground([path = path.toStdString(),
                      encoding = encoding.toStdString()] { return Rundown::readFile(path, encoding); },
                     {}, std::move(done));
}

void Store::readInBackground(std::function<Rundown::ImportResult()> read, std::function<bool()> stillWanted,
                             ImportDone done) {
    QPointer<Store> self(this);
    m_readers.start(
        [self, read = std::move(read), stillWanted = std::move(stillWanted), done = std::move(done)] {
            auto result = std::make_shared<Rundown::ImportResult>(read());
            QMetaObject::invokeMethod(
                self.data(),
                [self, result, stillWanted, done] {
                    if (self)
                        self->addImported(std::move(*result), stillWanted, done);
                },
                Qt::QueuedConnection);
        });
}

// The cap and the sentence are decided here alone, against the running order as it is now.
void Store::addImported(Rundown::ImportResult result, const std::function<bool()>& stillWanted,
                        const ImportDone& done) {
    if (stillWanted && !stillWanted())
        return;
    if (result.segments.empty()) {
        done(false, QString::fromStdString(result.message));
        return;
    }
    const std::size_t count = result.segments.size();
    if (appendLines(std::move(result.segments)) == Edit::full) {
        done(false, QString::fromUtf8(Rundown::tooManyLinesMessage));
        return;
    }
    const QString message = QString::fromStdString(Rundown::addedMessage(count, result.skippedRows));
    afterHandOver([done, message] { done(true, message); });
}

namespace {

std::optional<std::size_t> positionOf(const std::vector<Segment>& lines, const Uuid& id) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].id == id)
            return i;
    return std::nullopt;
}

} // namespace

bool Store::roomFor(std::size_t lines) const {
    return lines <= limits::longestRunningOrder &&
           m_state.segments.size() <= limits::longestRunningOrder - lines;
}

Store::Edit Store::addLine(Segment line) {
    return insertLine(m_state.segments.size(), std::move(line));
}

Store::Edit Store::insertLine(std::size_t position, Segment line) {
    if (positionOf(m_state.segments.items(), line.id))
        return Edit::unchanged;
    if (!roomFor(1))
        return Edit::full;
    TimerState next = m_state;
    position = std::min(position, next.segments.size());
    auto& all = next.segments.edit();
    all.insert(all.begin() + std::ptrdiff_t(position), std::move(line));
    if (next.index >= std::int64_t(position))
        ++next.index;
    setState(std::move(next));
    return Edit::done;
}

Store::Edit Store::duplicateLine(const Uuid& id, Uuid* copy) {
    const auto found = positionOf(m_state.segments.items(), id);
    if (!found)
        return Edit::missing;
    Segment line = m_state.segments[*found];
    line.id = Uuid::random();
    line.actual.reset();
    const Uuid made = line.id;
    const Edit edit = insertLine(*found + 1, std::move(line));
    if (edit == Edit::done && copy)
        *copy = made;
    return edit;
}

Store::Edit Store::replaceLine(const Segment& line) {
    const auto found = positionOf(m_state.segments.items(), line.id);
    if (!found)
        return Edit::missing;
    if (m_state.segments[*found] == line)
        return Edit::unchanged;
    TimerState next = m_state;
    next.segments.edit()[*found] = line;
    if (std::int64_t(*found) == next.index) {
        next.title = line.title;
        next.speaker = line.speaker;
    }
    setState(std::move(next));
    return Edit::done;
}

Store::Edit Store::moveLines(const std::vector<Uuid>& ids, std::size_t to) {
    std::set<std::int64_t> from;
    for (const Uuid& id : ids)
        if (auto found = positionOf(m_state.segments.items(), id))
            from.insert(std::int64_t(*found));
    if (from.empty())
        return Edit::missing;
    TimerState next = m_state;
    next.moveSegments(from, std::int64_t(std::min(to, next.segments.size())));
    if (next == m_state)
        return Edit::unchanged;
    setState(std::move(next));
    return Edit::done;
}

Store::Edit Store::removeLines(const std::vector<Uuid>& ids) {
    std::set<std::int64_t> at;
    for (const Uuid& id : ids)
        if (auto found = positionOf(m_state.segments.items(), id))
            at.insert(std::int64_t(*found));
    if (at.empty())
        return Edit::missing;
    TimerState next = m_state;
    next.removeSegments(at);
    setState(std::move(next));
    return Edit::done;
}

Store::Edit Store::appendLines(std::vector<Segment> lines) {
    if (lines.empty())
        return Edit::unchanged;
    if (!roomFor(lines.size()))
        return Edit::full;
    TimerState next = m_state;
    auto& all = next.segments.edit();
    all.insert(all.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    setState(std::move(next));
    return Edit::done;
}

Store::Edit Store::carryLines(const std::vector<Segment>& from, const std::vector<Segment>& to,
                              const std::optional<Uuid>& relink) {
    std::vector<Segment> lines = carryOver(m_state.segments.items(), from, to);
    if (lines == m_state.segments.items())
        return Edit::unchanged;
    // Lines added elsewhere since may leave no room for the ones an undo would bring back.
    if (lines.size() > limits::longestRunningOrder && lines.size() > m_state.segments.size())
        return Edit::full;
    TimerState next = m_state;
    std::optional<Segment> loaded;
    if (next.hasLoadedLine())
        loaded = next.segments[std::size_t(next.index)];
    next.segments = std::move(lines);
    if (loaded) {
        if (const auto found = positionOf(next.segments.items(), loaded->id)) {
            // The length waits until the line is loaded again, as after an edit.
            const Segment& now = next.segments[*found];
            next.index = std::int64_t(*found);
            if (now.title != loaded->title)
                next.title = now.title;
            if (now.speaker != loaded->speaker)
                next.speaker = now.speaker;
        } else {
            next.index = -1;
            next.title.clear();
            next.speaker.clear();
        }
    } else if (relink) {
        if (const auto found = positionOf(next.segments.items(), *relink)) {
            const Segment& back = next.segments[*found];
            next.index = std::int64_t(*found);
            next.title = back.title;
            next.speaker = back.speaker;
        }
    }
    setState(std::move(next));
    return Edit::done;
}

bool Store::exportRundown(const QString& path) const {
    return Rundown::writeExport(path.toStdString(), m_state.segments.items());
}

} // namespace velmora
