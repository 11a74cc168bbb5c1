#pragma once
// The operator's main view: mode, start / pause / reset, blackout, length, counting down to a time
// of day, the message to the speaker with its colour and flashing, and stepping through the running
// order. It holds no timer logic: every control sends one command to the Store, and everything
// shown is read back from the Store's state and look, so changes from browsers show at once.
// The single-key shortcuts (Space, R, B, C, the arrows; no modifiers) belong to buttons: a key acts
// only while no text field has the focus and its button is on screen and enabled. Every action
// leaves the text fields, so the keys work again after any click or Return. A control reached with
// Tab takes Space and Return for itself, and the arrows move within the mode and colour selectors;
// Tab follows the order on screen.

#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include "engine/command.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QTimeEdit;

namespace velmora {

class AdaptiveGrid;
class ElidedLabel;
class Store;

// What a key does to the control that holds the keyboard focus: press it, move to the previous or
// next choice of its selector, or nothing (the key stays a shortcut).
enum class FocusedKey { none, press, previous, next };
FocusedKey focusedKeyRole(int key, Qt::KeyboardModifiers modifiers, bool inSelector);

class ControlPanel : public QWidget {
    Q_OBJECT

public:
    // The length buttons, in whole minutes.
    static constexpr int presets[] = {1, 2, 3, 5, 10, 15, 20, 30, 45, 60};
    static constexpr qint64 repeatMilliseconds = 600; // see repeatable()

    enum class Field { length, message };

    explicit ControlPanel(Store& store, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // A key press from another window of the program (the display window): carries out the
    // shortcut it stands for under the same rules as in the operator window. True when it acted.
    bool handleKey(QKeyEvent* event);

    // The text field that has the keyboard focus, if any.
    std::optional<Field> typing() const;

    // The hour and minute of `time` as "HH:MM".
    static QString hhmm(QTime time);

    // Reads the length field and sets that length; ignores text that is no length.
    void setLength();
    // Shows the typed message; nothing for an empty field.
    void showMessage();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QPushButton* button(const QString& text, const QString& name);
    void send(Command command);
    // A second press of the same control within 600 ms (a double click, a double Space) repeats the
    // first press's command whatever the label shows by then, so it never undoes the first.
    Command repeatable(QAbstractButton* control, Command pressed);
    void clearFocus();
    void refresh();
    void refreshQuick();
    void refreshSchedule();
    void refreshShortcuts();
    void bindKey(int key, QAbstractButton* target);
    QAbstractButton* buttonForKey(int key) const;
    bool trigger(QAbstractButton* target);
    void takeFocusKeys(QAbstractButton* control);
    bool focusedKey(QAbstractButton* control, QKeyEvent* key);
    QButtonGroup* selectorOf(QAbstractButton* control) const;
    void orderFocus();
    // The preset and quick-message columns wide enough for their texts at the font in use.
    void fitColumnsToText();
    void countDownToTime();

    Store& m_store;

    QButtonGroup* m_modes = nullptr;
    QAbstractButton* m_lastControl = nullptr; // the repeat rule's last press
    Command m_lastCommand;
    QElapsedTimer m_lastPress;
    QPushButton* m_startPause = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_blackout = nullptr;

    QWidget* m_lengthGroup = nullptr;
    AdaptiveGrid* m_presetGrid = nullptr;
    QLineEdit* m_length = nullptr;
    QPushButton* m_minusMinute = nullptr;
    QPushButton* m_plusMinute = nullptr;

    QWidget* m_untilGroup = nullptr;
    QTimeEdit* m_untilTime = nullptr;

    QLineEdit* m_message = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_clear = nullptr;
    QButtonGroup* m_colours = nullptr;
    QWidget* m_quickBox = nullptr;
    AdaptiveGrid* m_quickGrid = nullptr;
    std::vector<std::string> m_shownQuick;
    QCheckBox* m_flash = nullptr;

    QWidget* m_orderGroup = nullptr;
    QPushButton* m_previous = nullptr;
    ElidedLabel* m_position = nullptr;
    QPushButton* m_next = nullptr;
    QWidget* m_scheduleRow = nullptr;
    QLabel* m_scheduleIcon = nullptr;
    QLabel* m_schedule = nullptr;
    QLabel* m_notes = nullptr;
    QTimer m_scheduleTimer;

    QList<QShortcut*> m_shortcuts;
    // The controls before and after the quick messages, in the order they appear.
    QList<QWidget*> m_focusBefore;
    QList<QWidget*> m_focusAfter;
    // The place in the Tab order right after each text field where an action in it leaves the focus.
    QHash<QWidget*, QWidget*> m_fieldAnchors;
    // Set while a control acts on a key pressed on it: the focus stays there for the next key.
    bool m_keyboardActivation = false;
};

} // namespace velmora
