#pragma once
// What the operator-window tests share: a Store with its file and settings in a temporary folder,
// no ticking and a clock moved by hand; a shown, active window to put a view in; scripted answers
// for the file and colour dialogs; a recorder for opened links; finding and clicking controls.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QColor>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "store/store.h"
#include "ui/file_dialogs.h"
#include "ui/url_opener.h"

class QAbstractButton;

namespace velmora::test {

// 2025-06-15 12:00:00 UTC, a Sunday.
constexpr double noon = 1'749'988'800;

class StoreHarness {
public:
    // `serve`: the Store runs its server, on loopback only unless `loopbackOnly` is false, from
    // `basePort` up.
    explicit StoreHarness(bool serve = false, std::uint16_t basePort = 8787, bool loopbackOnly = true);

    // Changes the live state the way another part of the program would.
    void edit(const std::function<void(TimerState&)>& change);
    // One line per letter: "A" of `seconds` seconds with the speaker "Speaker A", and so on.
    void lines(const std::string& letters, std::int64_t loaded = -1, std::int64_t seconds = 300);
    // The titles of the running order joined: "ABC".
    std::string titles() const;
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString settingsPath;
    QSettings settings;
    double time = noon;
    std::unique_ptr<Store> store;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    std::vector<QUrl> opened;
};

// The harness's parts by the names the operator window takes, for fixtures that derive from it.
struct StoreFixture {
    StoreHarness harness;
    Store& store = *harness.store;
    QSettings& settings = harness.settings;
    const QString& settingsPath = harness.settingsPath;
    RecordingUrlOpener urlOpener;
};

class ScriptedDialogs final : public FileDialogs {
public:
    QString openFileName(QWidget*, const QString& title, const QString&) override;
    QString saveFileName(QWidget*, const QString& title, const QString& suggestedName, const QString&,
                         const QString& suffix) override;
    std::optional<QColor> color(QWidget*, const QString& title, const QColor& initial) override;

    std::deque<QString> openAnswers; // empty text: cancelled
    std::deque<QString> saveAnswers;
    std::deque<std::optional<QColor>> colorAnswers;
    std::vector<QString> openTitles, saveTitles, suggestedNames, suffixes, colorTitles;
    std::vector<QColor> initialColors;
};

// A top-level window holding one view, shown and made the active window, so keys and focus behave
// as they do for the operator.
class Window {
public:
    explicit Window(QWidget* view);
    QWidget window;
};

// A loopback port that nothing listens on now, chosen by the system.
std::uint16_t freePort();

// The visible control inside `root` whose accessible name is `name`.
template <class T = QWidget>
T* byAccessibleName(QWidget* root, const QString& name) {
    for (T* child : root->findChildren<T*>())
        if (child->accessibleName() == name && child->isVisibleTo(root))
            return child;
    return nullptr;
}

template <class T = QWidget>
T* byName(QWidget* root, const char* name) {
    return root->findChild<T*>(QLatin1String(name));
}

// Like byName, and a failure when there is none.
template <class T = QWidget>
T* child(QWidget* root, const char* name) {
    T* found = byName<T>(root, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks a button where a person would: a check box on its box, which sits at its left end.
void click(QAbstractButton* button);

} // namespace velmora::test
