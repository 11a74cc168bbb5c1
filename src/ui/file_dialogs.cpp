/*
 * Runs the desktop's modal file and colour dialogs and turns a cancelled one into an empty path or
 * no colour. Opening and saving share m_folder: both start there and move it only once a file is
 * picked, so cancelling leaves it alone.
 */
#include "ui/file_dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {

namespace {

QString startFolder(const QString& remembered) {
    // Checked at each call, since the folder may have been removed or unmounted meanwhile; then
    // Documents is tried, and last the home folder.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

QString DesktopFileDialogs::openFileName(QWidget* parent, const QString& title, const QString& filter) {
    QString path = QFileDialog::getOpenFileName(parent, title, startFolder(m_folder), filter);
    if (!path.isEmpty())
        m_folder = QFileInfo(path).absolutePath();
    return path;
}

QString DesktopFileDialogs::saveFileName(QWidget* parent, const QString& title, const QString& suggestedName,
                                         const QString& filter, const QString& suffix) {
    // A dialog object rather than the static getSaveFileName(), which offers no way to set a
    // default suffix.
    QFileDialog dialog(parent, title, startFolder(m_folder), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix); // "Running order" becomes "Running order.csv"
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    m_folder = QFileInfo(path).absolutePath();
    return path;
}

std::optional<QColor> DesktopFileDialogs::color(QWidget* parent, const QString& title,
                                                const QColor& initial) {
    QColor chosen = QColorDialog::getColor(initial, parent, title);
    // QColorDialog reports cancelling as an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

} // namespace velmora
