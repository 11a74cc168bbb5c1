#pragma once
// What the operator-window tests share: a Store without file, server or ticking at a fixed instant,
// its settings in a temporary folder, and a URL opener that only records.

#include <optional>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include "store/store.h"
#include "ui/url_opener.h"

namespace velmora::test {

class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

struct StoreFixture {
    StoreFixture()
        : settingsPath(dir.filePath(QStringLiteral("Velmora.conf")))
        , settings(settingsPath, QSettings::IniFormat)
        , store(std::nullopt, settings, false, 1'000'000, services()) {}

    static Store::Services services() {
        Store::Services services;
        services.clock = [] { return 1'000'000.0; };
        services.tickAutomatically = false;
        return services;
    }

    QTemporaryDir dir;
    QString settingsPath;
    QSettings settings;
    Store store;
    RecordingUrlOpener urlOpener;
};

} // namespace velmora::test
