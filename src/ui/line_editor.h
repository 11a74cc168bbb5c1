#pragma once
// The dialog in which the operator changes one line of the running order. It edits its own copy of
// the line; nothing reaches the running order until Save, which hands the copy to the save action
// once and closes. A length that does not read stays as it was, a planned start that is no time of
// day is dropped, and the title, speaker and notes are handed over exactly as typed.

#include <functional>

#include <QDialog>

#include "engine/timer_state.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class LineEditor : public QDialog {
    Q_OBJECT

public:
    using SaveAction = std::function<void(const Segment&)>;

    // `now` gives the current instant, for reading the planned start as a time of today.
    LineEditor(const Segment& line, SaveAction onSave, std::function<double()> now,
               QWidget* parent = nullptr);

    // The copy as it stands (what Save would hand over before reading the fields).
    const Segment& line() const { return m_seg; }

private:
    void save();
    void forgetTime();
    void titleEdited();
    void fitNotes();

    Segment m_seg;
    SaveAction m_onSave;
    std::function<double()> m_now;
    QLineEdit* m_title;
    QLineEdit* m_time;
    QLineEdit* m_speaker;
    QLineEdit* m_startAt;
    QPlainTextEdit* m_notes;
    QPushButton* m_forget;
    QPushButton* m_save;
};

// Text with spaces and tabs (only those) taken off both ends.
std::string trimSpacesAndTabs(const std::string& text);

} // namespace velmora
