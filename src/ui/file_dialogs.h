#pragma once
// What the views ask of the desktop and what would block or leave the program: choosing a file to
// open, a place to save, a colour, and opening a link. The views hold a reference to these seams;
// the program passes the real dialogs, tests pass scripted answers so nothing ever waits on a modal.

#include <optional>

#include <QColor>
#include <QString>
#include <QUrl>

#include "ui/url_opener.h"

class QWidget;

namespace velmora {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // The chosen file, or empty when the operator cancelled. `filter` as QFileDialog takes it.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The place to save to, or empty when cancelled. `suggestedName` is offered in the current folder.
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                                 const QString& filter, const QString& suffix) = 0;
    // The chosen opaque colour, or none when cancelled.
    virtual std::optional<QColor> color(QWidget* parent, const QString& title, const QColor& initial) = 0;
};

// The desktop's own dialogs. Open and save remember the folder last used between calls.
class DesktopFileDialogs final : public FileDialogs {
public:
    QString openFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                         const QString& filter, const QString& suffix) override;
    std::optional<QColor> color(QWidget* parent, const QString& title, const QColor& initial) override;

private:
    QString m_folder;
};

} // namespace velmora
