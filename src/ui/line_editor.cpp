/*
 * Fills the form from a private copy of one line and turns the edited fields back into that copy
 * when Save is pressed. The title and the forgotten time change the copy at once, while the other
 * fields are read only in save. Cancel rejects the dialog without calling the save action, so the
 * copy's changes go no further.
 */
#include "ui/line_editor.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "engine/rundown.h"
#include "engine/time_text.h"
#include "ui_line_editor.h"

namespace velmora {

std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text has no first character to keep, and substr would throw if given npos as its
    // start.
    if (first == std::string::npos)
        return {};
    // For " a b\t" the first kept index is 1 and the last is 3, so 3 characters remain: "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

LineEditor::LineEditor(const Segment& line, SaveAction onSave, std::function<double()> now, QWidget* parent)
    : QDialog(parent)
    , m_seg(line)
    , m_onSave(std::move(onSave))
    , m_now(std::move(now)) {
    Ui::LineEditorForm form;
    form.setupUi(this);
    m_title = form.lineTitleField;
    m_time = form.lineTimeField;
    m_speaker = form.lineSpeakerField;
    m_startAt = form.lineStartField;
    m_notes = form.lineNotesField;
    m_forget = form.forgetTimeButton;
    m_title->setText(QString::fromStdString(line.title));
    m_time->setText(QString::fromStdString(TimeText::split(line.seconds)));
    m_speaker->setText(QString::fromStdString(line.speaker));
    m_startAt->setText(QString::fromStdString(line.startAt));
    m_notes->setPlainText(QString::fromStdString(line.notes));
    m_forget->setVisible(m_seg.actual.has_value());

    QDialogButtonBox* buttons = form.buttons;
    auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAccessibleName(QStringLiteral("Save"));
    m_save->setDefault(true);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box's accepted signal is left unconnected, so the dialog closes on Save only through
    // accept() in save, after its title check.
    connect(m_save, &QPushButton::clicked, this, &LineEditor::save);
    connect(m_forget, &QPushButton::clicked, this, &LineEditor::forgetTime);
    connect(m_title, &QLineEdit::textChanged, this, &LineEditor::titleEdited);
    connect(m_notes->document(), &QTextDocument::contentsChanged, this, &LineEditor::fitNotes);
    // The fields were filled before the signals were connected, so the Save button's state and the
    // notes' height are set here by hand.
    titleEdited();
    fitNotes();
}

void LineEditor::titleEdited() {
    m_seg.title = m_title->text().toStdString();
    m_save->setEnabled(!trimSpacesAndTabs(m_seg.title).empty());
}

void LineEditor::forgetTime() {
    m_seg.actual.reset();
    m_forget->hide();
    m_save->setFocus();
}

// The notes field grows with its text from two lines to six, then scrolls.
void LineEditor::fitNotes() {
    // A plain text edit's document reports its height in lines, not pixels; 9 lines are clamped to
    // 6.
    const int lines = std::clamp(int(m_notes->document()->size().height()), 2, 6);
    const QMargins margins = m_notes->contentsMargins();
    const int height = lines * m_notes->fontMetrics().lineSpacing() +
                       2 * int(m_notes->document()->documentMargin()) + margins.top() + margins.bottom() + 2;
    m_notes->setFixedHeight(height);
}

void LineEditor::save() {
    if (trimSpacesAndTabs(m_title->text().toStdString()).empty())
        return;
    m_seg.title = m_title->text().toStdString();
    // A length that reads as 0 is refused too, leaving the seconds already in the copy.
    if (auto seconds = Rundown::seconds(m_time->text().toStdString()); seconds && *seconds >= 1)
        m_seg.seconds = *seconds;
    m_seg.speaker = m_speaker->text().toStdString();
    m_seg.notes = m_notes->toPlainText().toStdString();
    m_seg.startAt = m_startAt->text().toStdString();
    // The clock is asked at Save, not when the dialog opens, and only if a start was entered;
    // m_now must then be callable.
    if (!m_seg.startAt.empty() && !TimerState::todayTime(m_seg.startAt, m_now(), currentZone()))
        m_seg.startAt.clear();
    if (m_onSave)
        m_onSave(m_seg);
    accept();
}

} // namespace velmora
