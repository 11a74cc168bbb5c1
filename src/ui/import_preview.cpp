/*
 * Reads the first part of a file, guesses its encoding and shows the rows it parses to, so the
 * operator can correct the encoding before anything is added. ask() either passes a file it cannot
 * read straight to the add action or opens a dialog that owns the sample and the action. The
 * encoding box drives everything after that: each change decodes the same sample again and refills
 * the table and the note, without going back to the file. Pressing Add calls the action with the
 * encoding then selected; cancelling drops it uncalled.
 */
#include "ui/import_preview.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/command.h"
#include "engine/rundown.h"
#include "engine/time_text.h"

namespace velmora {

void ImportPreview::ask(QWidget* parent, const QString& path, AddAction add) {
    // Only a regular file is opened here: reading a pipe or a device could wait for ever.
    const QFileInfo info(path);
    QFile file(path);
    // The checks run from left to right, so open() is reached only for a regular file within the
    // import's size limit.
    if (!info.isFile() || info.size() > qint64(Rundown::largestImportFile) ||
        !file.open(QIODevice::ReadOnly)) {
        add({});
        return;
    }
    const QByteArray sample = file.read(previewBytes);
    // An empty file also yields no bytes but reports no error; it still gets a dialog, whose note
    // then explains the empty table.
    if (sample.isEmpty() && file.error() != QFileDevice::NoError) {
        add({});
        return;
    }
    // A file of 64 KiB or less is read whole and leaves this false. One of 100 KiB stops at byte
    // 65536, perhaps inside a character or a line, so the guess and the decoding are told of the
    // cut.
    const bool truncated = !file.atEnd();
    auto* preview =
        new ImportPreview(info.fileName(), sample.toStdString(), truncated, std::move(add), parent);
    // open() returns at once and ask() keeps no pointer, so the dialog has to delete itself when
    // it closes.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->open();
}

ImportPreview::ImportPreview(const QString& path, std::string sample, bool truncated, AddAction add,
                             QWidget* parent)
    : QDialog(parent)
    , m_sample(std::move(sample))
    , m_truncated(truncated)
    , m_add(std::move(add)) {
    setObjectName(QStringLiteral("importPreview"));
    setWindowTitle(QStringLiteral("Import a list"));

    auto* file = new QLabel(QFileInfo(path).fileName(), this);
    file->setObjectName(QStringLiteral("fileLabel"));
    file->setTextFormat(Qt::PlainText);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("encodingBox"));
    m_encoding->setAccessibleName(QStringLiteral("Encoding"));
    // Reads m_sample, not the parameter, which the initialiser list has already moved from.
    const std::optional<std::string> guess = Rundown::guessEncoding(m_sample, m_truncated);
    for (const std::string& name : Rundown::importEncodings())
        m_encoding->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // Without a guess the box stays on its first entry, which Qt selects when an empty box is
    // filled.
    if (guess) {
        const QString guessed = QString::fromStdString(*guess);
        // MatchFixedString ignores case, so a guess of "utf-8" finds an entry called "UTF-8"
        // instead of being listed a second time.
        int chosen = m_encoding->findData(guessed, Qt::UserRole, Qt::MatchFixedString);
        // A charset the guess names that is not among the usual ones is offered first.
        if (chosen < 0) {
            m_encoding->insertItem(0, guessed, guessed);
            chosen = 0;
        }
        m_encoding->setCurrentIndex(chosen);
    }

    m_lines = new QTableWidget(0, 3, this);
    m_lines->setObjectName(QStringLiteral("previewTable"));
    m_lines->setAccessibleName(QStringLiteral("First lines"));
    m_lines->setHorizontalHeaderLabels(
        {QStringLiteral("Title"), QStringLiteral("Time"), QStringLiteral("Speaker")});
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    m_lines->verticalHeader()->hide();
    m_lines->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_lines->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_lines->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("previewNote"));
    m_note->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    m_addButton = buttons->addButton(QStringLiteral("Add the lines"), QDialogButtonBox::AcceptRole);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setAccessibleName(QStringLiteral("Add the lines"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_addButton->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File"), file);
    form->addRow(QStringLiteral("Encoding"), m_encoding);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_lines, 1);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    resize(560, 420);

    // Connected only now that the box is filled and the table and note exist, because showLines()
    // uses all three. The first filling is therefore called by hand below.
    connect(m_encoding, &QComboBox::currentIndexChanged, this, &ImportPreview::showLines);
    // The action runs before accept(), while the encoding box is sure to exist: closing schedules
    // the dialog's deletion.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The add action is handed over once, whatever presses follow before the dialog is gone.
        if (AddAction handOver = std::exchange(m_add, nullptr))
            handOver(encoding());
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showLines();
}

QString ImportPreview::encoding() const {
    return m_encoding->currentData().toString();
}

void ImportPreview::showLines() {
    // Emptied first, so that both early returns leave no rows from the encoding tried before.
    m_lines->setRowCount(0);
    const std::optional<std::string> text =
        Rundown::decodeAs(m_sample, encoding().toStdString(), m_truncated);
    // Decoding can succeed and still be wrong: little-endian UTF-16 stores "A" as the bytes 41 00,
    // which a single-byte encoding reads as "A" and a NUL. Such text is refused like text that
    // does not decode.
    if (!text || text->find('\0') != std::string::npos) {
        m_note->setText(QStringLiteral("The file cannot be read as %1.").arg(encoding()));
        return;
    }
    const Rundown::Parsed parsed = Rundown::parseRows(*text, limits::longestRunningOrder);
    if (parsed.segments.empty()) {
        m_note->setText(QString::fromUtf8(Rundown::noLinesMessage));
        return;
    }
    // 20 parsed lines give 8 rows, 5 give 5.
    const int shown = std::min(int(parsed.segments.size()), previewLines);
    m_lines->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        const Segment& line = parsed.segments[std::size_t(row)];
        const QString cells[] = {QString::fromStdString(line.title),
                                 QString::fromStdString(TimeText::split(line.seconds)),
                                 QString::fromStdString(line.speaker)};
        for (int column = 0; column < 3; ++column)
            m_lines->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // "First lines" is said when either the sample or the table was cut: 5 lines from a file read
    // whole are all its lines, 5 from a truncated sample are not.
    m_note->setText(m_truncated || parsed.segments.size() > std::size_t(shown)
                        ? QStringLiteral("The first lines of the file, as they will be added.")
                        : QStringLiteral("The lines of the file, as they will be added."));
}

} // namespace velmora
