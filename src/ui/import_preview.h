#pragma once
// The dialog shown before a list is imported: the first lines of the file as they would be added,
// read in the encoding guessed for it, with a choice of another encoding for files the guess reads
// wrong. Only the beginning of the file is read here, so a large file never holds up the window; the
// lines themselves are read and added by the Store away from this thread, in the encoding chosen.

#include <functional>
#include <string>

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace velmora {

class ImportPreview : public QDialog {
    Q_OBJECT

public:
    // What is read of the file for the preview and the guess.
    static constexpr qint64 previewBytes = 64 * 1024;
    // Lines shown.
    static constexpr int previewLines = 8;

    using AddAction = std::function<void(const QString& encoding)>;

    // Shows the preview of the file at `path` window-modal over `parent` without waiting for it;
    // "Add the lines" hands the chosen encoding to `add` once. A file that cannot be previewed (gone,
    // not a regular file, too large) goes to `add` at once with no encoding, so that the import's own
    // sentence tells the operator why.
    static void ask(QWidget* parent, const QString& path, AddAction add);

    ImportPreview(const QString& path, std::string sample, bool truncated, AddAction add,
                  QWidget* parent = nullptr);

    QString encoding() const;

private:
    void showLines();

    std::string m_sample;
    bool m_truncated;
    AddAction m_add;
    QComboBox* m_encoding;
    QTableWidget* m_lines;
    QLabel* m_note;
    QPushButton* m_addButton;
};

} // namespace velmora
