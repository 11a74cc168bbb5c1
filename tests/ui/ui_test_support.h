#pragma once
// A Store without a server or ticker and with a clock moved by hand, running orders made from
// letters, scripted answers for the file and colour dialogs, and a recorder for opened links.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "store/store.h"
#include "ui/file_dialogs.h"

namespace velmora::test {

constexpr double start = 1'750'000'000;

class StoreHarness {
public:
    StoreHarness()
        : settings(dir.filePath(QStringLiteral("Velmora.conf")), QSettings::IniFormat) {
        Store::Services services;
        services.clock = [this] { return time; };
        services.tickAutomatically = false;
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("Velmora.json")).toStdString(), settings,
                                        false, time, std::move(services));
    }

    // One line per letter: "A" of `seconds` seconds with the speaker "Speaker A", and so on.
    void lines(const std::string& letters, std::int64_t loaded = -1, std::int64_t seconds = 300) {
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

    // The titles of the running order joined: "ABC".
    std::string titles() const {
        std::string out;
        for (const Segment& line : store->state().segments)
            out += line.title;
        return out;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QSettings settings;
    double time = start;
    std::unique_ptr<Store> store;
};

class ScriptedDialogs final : public FileDialogs {
public:
    QString openFileName(QWidget*, const QString& title, const QString&) override {
        openTitles.push_back(title);
        return next(openAnswers);
    }
    QString saveFileName(QWidget*, const QString& title, const QString& suggestedName, const QString&,
                         const QString& suffix) override {
        saveTitles.push_back(title);
        suggestedNames.push_back(suggestedName);
        suffixes.push_back(suffix);
        return next(saveAnswers);
    }
    std::optional<QColor> color(QWidget*, const QString& title, const QColor& initial) override {
        colorTitles.push_back(title);
        initialColors.push_back(initial);
        if (colorAnswers.empty())
            return std::nullopt;
        auto answer = colorAnswers.front();
        colorAnswers.pop_front();
        return answer;
    }

    std::deque<QString> openAnswers; // empty text: cancelled
    std::deque<QString> saveAnswers;
    std::deque<std::optional<QColor>> colorAnswers;
    std::vector<QString> openTitles, saveTitles, suggestedNames, suffixes, colorTitles;
    std::vector<QColor> initialColors;

private:
    static QString next(std::deque<QString>& answers) {
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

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

// Clicks a button where a person would: a check box on its box, which sits at its left end.
inline void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    if (qobject_cast<QCheckBox*>(button))
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    else
        QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace velmora::test
