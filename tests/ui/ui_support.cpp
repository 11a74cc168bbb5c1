#include "ui_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QVBoxLayout>

namespace velmora::test {

namespace {

// Takes answers in the order they were queued. When none is left it returns `none`, which callers
// set to their value for a cancelled dialog.
template <class T>
T takeFront(std::deque<T>& answers, T none) {
    if (answers.empty())
        return none;
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

// The folder is declared first in the class because both paths come from it, and the store last,
// so it is destroyed before the settings and clock it uses.
StoreHarness::StoreHarness(bool serve, std::uint16_t basePort, bool loopbackOnly)
    : settingsPath(dir.filePath(QStringLiteral("Velmora.conf")))
    , settings(settingsPath, QSettings::IniFormat) {
    Store::Services services;
    // Reads the member at each call, so a test moves the store's time by changing `time`.
    services.clock = [this] { return time; };
    services.tickAutomatically = false;
    services.loopbackOnly = loopbackOnly;
    services.basePort = basePort;
    store = std::make_unique<Store>(dir.filePath(QStringLiteral("Velmora.json")).toStdString(), settings,
                                    serve, time, std::move(services));
}

void StoreHarness::edit(const std::function<void(TimerState&)>& change) {
    TimerState state = store->state();
    change(state);
    store->setState(state);
}

// Replaces the running order and leaves the other timer fields alone. A negative `loaded` loads no
// line and keeps title and speaker; otherwise it must be a valid index. lines("AB", 1) loads B
// with "Speaker B".
void StoreHarness::lines(const std::string& letters, std::int64_t loaded, std::int64_t seconds) {
    TimerState next = store->state();
    std::vector<Segment> list;
    for (char c : letters) {
        Segment line;
        line.title = std::string(1, c);
        line.speaker = "Speaker " + std::string(1, c);
        line.seconds = seconds;
        list.push_back(line);
    }
    next.segments = list;
    next.index = loaded;
    if (loaded >= 0) {
        next.title = list[std::size_t(loaded)].title;
        next.speaker = list[std::size_t(loaded)].speaker;
    }
    store->setState(next);
}

std::string StoreHarness::titles() const {
    std::string out;
    for (const Segment& line : store->state().segments)
        out += line.title;
    return out;
}

bool RecordingUrlOpener::open(const QUrl& url) {
    opened.push_back(url);
    // Reports success without opening anything.
    return true;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& title, const QString&) {
    openTitles.push_back(title);
    return takeFront(openAnswers, QString());
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& title, const QString& suggestedName,
                                      const QString&, const QString& suffix) {
    saveTitles.push_back(title);
    suggestedNames.push_back(suggestedName);
    suffixes.push_back(suffix);
    return takeFront(saveAnswers, QString());
}

std::optional<QColor> ScriptedDialogs::color(QWidget*, const QString& title, const QColor& initial) {
    colorTitles.push_back(title);
    initialColors.push_back(initial);
    // The type is spelled out because a bare std::nullopt would not match the queue's element type
    // in takeFront().
    return takeFront(colorAnswers, std::optional<QColor>());
}

Window::Window(QWidget* view) {
    auto* layout = new QVBoxLayout(&window);
    // The layout makes the view a child of `window`, which deletes it unless the view is destroyed
    // first.
    layout->addWidget(view);
    window.resize(440, 900);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    [[maybe_unused]] bool active = QTest::qWaitForWindowActive(&window);
    QApplication::processEvents();
}

std::uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The address was bound with port 0, which lets the system choose; getsockname reads the
    // choice back.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // mouseClick aims at the centre by default, which in a wide check box can lie beyond the
    // label, where a click does nothing.
    if (qobject_cast<QCheckBox*>(button))
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace velmora::test
