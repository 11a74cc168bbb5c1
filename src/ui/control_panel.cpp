/*
 * Lays out the operator's controls for the timer, messages and running order, and keeps them in
 * step with the Store. A press becomes a Command that send() hands to the Store once the focus is
 * settled; the Store's signals then call refresh(), which writes the new state back into the
 * widgets. Keys arrive either through shortcuts owned by the buttons or, for a button that has the
 * focus, through eventFilter(), and both routes end in trigger(), which clicks the button. The
 * shortcuts are switched off while a text field has the focus, so code that moves the focus also
 * has to bring them up to date. build() has to come first, because the other methods use the
 * widgets it makes.
 */
#include "ui/control_panel.h"

#include <chrono>
#include <cmath>

#include <date/tz.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/rundown.h"
#include "engine/time_of_day.h"
#include "store/store.h"
#include "ui/adaptive_grid.h"
#include "ui/control_panel_model.h"
#include "ui/elided_text.h"
#include "ui/single_keys.h"
#include "ui/symbols.h"
#include "ui/view_kit.h"

namespace velmora {
namespace {

// One segment of the mode selector. The number of the mode becomes the button's id in the group,
// which is how a click is turned back into a mode and how refresh() finds the button to check; the
// name becomes the object name.
struct ModeChoice {
    TimerMode mode;
    const char16_t* label;
    const char* name;
};

// The order here is the order of the segments on screen, and also the order in which the arrow
// keys step through them in focusedKey().
constexpr ModeChoice modeChoices[] = {
    {TimerMode::down, u"Count down", "modeDown"},
    {TimerMode::until, u"Until", "modeUntil"},
    {TimerMode::up, u"Count up", "modeUp"},
    {TimerMode::clock, u"Clock", "modeClock"},
};

// Used by refresh() for the blackout button together with black text; change one and the other has
// to stay readable on it.
const QColor blackoutTint(0xFF, 0x95, 0x00);

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kit::font(label->font(), kit::FontRole::headline));
    return label;
}

// Wrapping matters here: the panel has no horizontal scroll bar, so a long line that could not
// wrap would ask for more width than a narrow window can give.
QLabel* footnote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kit::font(label->font(), kit::FontRole::footnote));
    label->setWordWrap(true);
    return label;
}

// A row of checkable buttons of which exactly one is down: the segmented choice.
QButtonGroup* segmented(QWidget* row, const QString& accessibleName) {
    // segment() reaches this layout through row->layout(), so a row has to pass through
    // segmented() before it gets its buttons. The group is a child of the row and is deleted with
    // it.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    row->setAccessibleName(accessibleName);
    auto* group = new QButtonGroup(row);
    group->setExclusive(true);
    return group;
}

// The id is what idClicked reports and what refresh() looks the button up by: the mode's number in
// the mode selector, the index into msgColors in the colour selector.
QToolButton* segment(QButtonGroup* group, QWidget* row, const QString& text, const QString& name, int id) {
    auto* b = new QToolButton(row);
    b->setText(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addButton(b, id);
    row->layout()->addWidget(b);
    return b;
}

// A null widget counts as no text field, since qobject_cast gives null for null, so callers may
// pass a focus widget without checking it. QTimeEdit is covered by QAbstractSpinBox.
bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// Turns seconds since the epoch into the wall-clock time of the current zone, using the offset in
// force at that instant, and drops the seconds. With an offset of two hours, 45000.9 is floored to
// 45000 (12:30 UTC), becomes 52200 with the offset, and gives 14:30. Both roundings go down, so an
// instant before the epoch still lands within its own day.
QTime localTime(double instant) {
    using namespace std::chrono;
    auto at = sys_seconds(seconds(static_cast<long long>(std::floor(instant))));
    auto local = date::local_seconds((at + currentZone()->get_info(at).offset).time_since_epoch());
    auto day = date::floor<date::days>(local);
    date::hh_mm_ss<seconds> time(local - day);
    return QTime(int(time.hours().count()), int(time.minutes().count()));
}

} // namespace

// The widgets are built before the signals are connected and before the first refresh(), which
// writes to nearly all of them. The two calls at the end give the first display and shortcut state
// without waiting for a signal. The schedule timer gets just its interval here; refresh() starts
// and stops it.
ControlPanel::ControlPanel(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    setObjectName(QStringLiteral("controlPanel"));
    setAccessibleName(QStringLiteral("Control"));
    setFocusPolicy(Qt::NoFocus);
    build();

    connect(&m_store, &Store::stateChanged, this, &ControlPanel::refresh);
    connect(&m_store, &Store::lookChanged, this, &ControlPanel::refresh);
    connect(qApp, &QApplication::focusChanged, this, &ControlPanel::refreshShortcuts);
    m_scheduleTimer.setInterval(1000);
    connect(&m_scheduleTimer, &QTimer::timeout, this, &ControlPanel::refreshSchedule);
    refresh();
    refreshShortcuts();
}

ControlPanel::~ControlPanel() = default;

// The button is made without a parent and gets one from the layout it is put into, so a caller
// that does not add it to a layout has to delete it. The accessible name starts as the text; where
// that says too little, as with "Set", the caller replaces it.
QPushButton* ControlPanel::button(const QString& text, const QString& name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    // A click leaves the keyboard focus where it was; Tab still reaches the button.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Runs once, from the constructor. Controls are noted in m_focusBefore and m_focusAfter in the
// order Tab should visit them, with the changeable quick messages going between the two lists. The
// steps after the last section depend on order: keys are bound when all their buttons exist, the
// text fields' anchors are added to the lists next, and orderFocus() then reads the finished
// lists.
void ControlPanel::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("controlScroll"));
    scroll->setAccessibleName(QStringLiteral("Control"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so the grids inside it reflow when the window
    // is resized instead of being scrolled sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("controlContent"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    scroll->setWidget(content);

    // 1. Mode selector.
    auto* modeRow = new QWidget(content);
    modeRow->setObjectName(QStringLiteral("modeSelector"));
    m_modes = segmented(modeRow, QStringLiteral("Timer"));
    for (const ModeChoice& choice : modeChoices)
        segment(m_modes, modeRow, QString::fromUtf16(choice.label), QLatin1String(choice.name),
                int(choice.mode));
    // Clicking the segment that is already down still reports a click. No command is sent then,
    // but the focus is given up as it would be after a real change.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        auto mode = TimerMode(id);
        if (mode == m_store.state().mode) {
            clearFocus();
            return;
        }
        send(Command::mode(mode));
    });
    column->addWidget(modeRow);
    for (QAbstractButton* b : m_modes->buttons())
        m_focusBefore.append(b);

    // 2. Transport row.
    auto* transport = new QHBoxLayout;
    transport->setSpacing(10);
    m_startPause = button(QStringLiteral("Start"), QStringLiteral("startPause"));
    m_reset = button(QStringLiteral("Reset"), QStringLiteral("reset"));
    m_blackout = button(QStringLiteral("Blackout"), QStringLiteral("blackout"));
    m_blackout->setToolTip(QStringLiteral("Turns every display black (B)"));
    for (QPushButton* b : {m_startPause, m_reset, m_blackout}) {
        b->setMinimumHeight(36);
        b->setIconSize(QSize(16, 16));
    }
    m_startPause->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    {
        // The prominent button: filled with the accent colour.
        QPalette palette = m_startPause->palette();
        // The disabled colours are left alone, so the button still looks disabled when refresh()
        // disables it.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
            palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
        }
        m_startPause->setPalette(palette);
        m_startPause->setFont(kit::font(m_startPause->font(), kit::FontRole::headline));
    }
    m_reset->setIcon(symbolIcon(Symbol::reset, palette().color(QPalette::ButtonText)));
    // Start/Pause sends what its label says, never a toggle: a press meant as Start stays a start.
    connect(m_startPause, &QPushButton::clicked, this, [this] {
        send(repeatable(m_startPause, m_store.state().running ? Command::pause() : Command::start()));
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { send(Command::reset()); });
    // The command names the state wanted, the opposite of the present one: with blackout off it is
    // blackout(true). A second press in quick succession repeats that command through repeatable()
    // instead of turning the display back on.
    connect(m_blackout, &QPushButton::clicked, this,
            [this] { send(repeatable(m_blackout, Command::blackout(!m_store.state().blackout))); });
    transport->addWidget(m_startPause, 1);
    transport->addWidget(m_reset);
    transport->addWidget(m_blackout);
    m_focusBefore += {m_startPause, m_reset, m_blackout};
    column->addLayout(transport);

    // 3. Length (count-down mode only).
    m_lengthGroup = new QWidget(content);
    m_lengthGroup->setObjectName(QStringLiteral("lengthGroup"));
    {
        auto* group = new QVBoxLayout(m_lengthGroup);
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(8);
        group->addWidget(heading(QStringLiteral("Length"), m_lengthGroup));
        auto* presetBox = new QWidget(m_lengthGroup);
        presetBox->setObjectName(QStringLiteral("presets"));
        auto* grid = new AdaptiveGrid(64, 8, 8, presetBox);
        m_presetGrid = grid;
        for (int minutes : presets) {
            QPushButton* b =
                button(QStringLiteral("%1 min").arg(minutes), QStringLiteral("preset%1").arg(minutes));
            grid->addWidget(b);
            m_focusBefore.append(b);
            // Lengths are sent in seconds, so the preset for 5 minutes sends 300. The minutes are
            // captured by value because the loop variable is gone by the time of the click.
            connect(b, &QPushButton::clicked, this, [this, minutes] { send(Command::set(minutes * 60.0)); });
        }
        group->addWidget(presetBox);

        auto* row = new QHBoxLayout;
        m_length = new QLineEdit(m_lengthGroup);
        m_length->setObjectName(QStringLiteral("lengthField"));
        m_length->setAccessibleName(QStringLiteral("Length"));
        m_length->setPlaceholderText(QStringLiteral("Minutes, or 7:30"));
        m_length->setClearButtonEnabled(false);
        // Lets eventFilter() see Escape in the field; Return arrives through returnPressed
        // instead.
        m_length->installEventFilter(this);
        connect(m_length, &QLineEdit::returnPressed, this, &ControlPanel::setLength);
        QPushButton* set = button(QStringLiteral("Set"), QStringLiteral("setLength"));
        set->setAccessibleName(QStringLiteral("Set the length"));
        connect(set, &QPushButton::clicked, this, &ControlPanel::setLength);
        m_minusMinute = button(QStringLiteral("-1 min"), QStringLiteral("minusMinute"));
        m_plusMinute = button(QStringLiteral("+1 min"), QStringLiteral("plusMinute"));
        connect(m_minusMinute, &QPushButton::clicked, this, [this] { send(Command::add(-60)); });
        connect(m_plusMinute, &QPushButton::clicked, this, [this] { send(Command::add(60)); });
        row->addWidget(m_length, 1);
        row->addWidget(set);
        row->addWidget(m_minusMinute);
        row->addWidget(m_plusMinute);
        group->addLayout(row);
        m_focusBefore += {m_length, set, m_minusMinute, m_plusMinute};

        auto* nudges = new QHBoxLayout;
        struct Nudge {
            const char16_t* label;
            const char* name;
            double seconds;
        };
        for (const Nudge& n : {Nudge{u"-10 s", "minusTen", -10}, Nudge{u"+10 s", "plusTen", 10},
                               Nudge{u"+5 min", "plusFive", 300}}) {
            QPushButton* b = button(QString::fromUtf16(n.label), QLatin1String(n.name));
            // Copied out for the lambda: n refers to an element of a temporary list that is gone
            // after the loop, long before the button is clicked.
            double seconds = n.seconds;
            connect(b, &QPushButton::clicked, this, [this, seconds] { send(Command::add(seconds)); });
            nudges->addWidget(b);
            m_focusBefore.append(b);
        }
        nudges->addStretch(1);
        group->addLayout(nudges);
    }
    column->addWidget(m_lengthGroup);

    // 4. Count down to a time (until mode only).
    m_untilGroup = new QWidget(content);
    m_untilGroup->setObjectName(QStringLiteral("untilGroup"));
    {
        auto* group = new QVBoxLayout(m_untilGroup);
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(8);
        group->addWidget(heading(QStringLiteral("Count down to a time"), m_untilGroup));
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Ends at"), m_untilGroup);
        m_untilTime = new QTimeEdit(m_untilGroup);
        m_untilTime->setObjectName(QStringLiteral("untilTime"));
        m_untilTime->setAccessibleName(QStringLiteral("Ends at"));
        m_untilTime->setDisplayFormat(QStringLiteral("HH:mm"));
        m_untilTime->setWrapping(true);
        // Starts one hour ahead: at 14:20 the field shows 15:20, and at 23:30 it shows 00:30, as
        // just the time of day is kept. It is set here once and refresh() leaves it alone, so a
        // time the operator has dialled in is not overwritten.
        m_untilTime->setTime(localTime(m_store.now() + 3600));
        m_untilTime->installEventFilter(this);
        label->setBuddy(m_untilTime);
        QPushButton* set = button(QStringLiteral("Set"), QStringLiteral("setUntil"));
        set->setAccessibleName(QStringLiteral("Set the end time"));
        connect(set, &QPushButton::clicked, this, &ControlPanel::countDownToTime);
        m_focusBefore += {m_untilTime, set};
        row->addWidget(label);
        row->addWidget(m_untilTime);
        row->addWidget(set);
        row->addStretch(1);
        group->addLayout(row);
        group->addWidget(footnote(QStringLiteral("Useful for breaks and doors: \"back at 11:30\". It counts "
                                                 "down to that time by itself."),
                                  m_untilGroup));
    }
    column->addWidget(m_untilGroup);

    // 5.-6. The message.
    column->addWidget(heading(QStringLiteral("Message to the speaker"), content));
    {
        auto* row = new QHBoxLayout;
        m_message = new QLineEdit(content);
        m_message->setObjectName(QStringLiteral("messageField"));
        m_message->setAccessibleName(QStringLiteral("Message to the speaker"));
        m_message->setPlaceholderText(QStringLiteral("Type a short message"));
        m_message->installEventFilter(this);
        connect(m_message, &QLineEdit::returnPressed, this, &ControlPanel::showMessage);
        m_show = button(QStringLiteral("Show"), QStringLiteral("showMessage"));
        // textChanged is not sent for a field that starts out empty, so the button has to be
        // disabled by hand to match it.
        m_show->setEnabled(false);
        connect(m_message, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_show->setEnabled(!text.isEmpty()); });
        connect(m_show, &QPushButton::clicked, this, &ControlPanel::showMessage);
        m_clear = button(QStringLiteral("Clear"), QStringLiteral("clearMessage"));
        // Takes the message off and also empties the field. Emptying it sends textChanged, which
        // disables Show again. The C key comes through here too, since it clicks this button.
        connect(m_clear, &QPushButton::clicked, this, [this] {
            send(Command::clearMessage());
            m_message->clear();
        });
        row->addWidget(m_message, 1);
        row->addWidget(m_show);
        row->addWidget(m_clear);
        column->addLayout(row);
        m_focusBefore += {m_message, m_show, m_clear};
    }

    // 7. Message colour.
    {
        // The label above its choices: beside them, a larger font would squeeze "Blue" off the row.
        auto* row = new QVBoxLayout;
        row->setSpacing(4);
        auto* label = new QLabel(QStringLiteral("Message colour"), content);
        auto* choices = new QWidget(content);
        choices->setObjectName(QStringLiteral("colourSelector"));
        m_colours = segmented(choices, QStringLiteral("Message colour"));
        // The index doubles as the button's id, and refresh() passes the model's colourChoice to
        // the same group, so both have to count in the order of msgColors. A label "Blue" gives
        // the object name "colourBlue".
        for (int i = 0; i < int(std::size(msgColors)); ++i) {
            QString text = QString::fromUtf16(msgColors[i].label);
            m_focusBefore.append(segment(m_colours, choices, text, QStringLiteral("colour") + text, i));
        }
        connect(m_colours, &QButtonGroup::idClicked, this, [this](int id) {
            std::string key = msgColors[id].key;
            if (key == m_store.state().msgColor) {
                clearFocus();
                return;
            }
            send(Command::messageColour(key));
        });
        label->setBuddy(choices);
        row->addWidget(label);
        row->addWidget(choices);
        column->addLayout(row);
    }

    // 8. Quick messages.
    m_quickBox = new QWidget(content);
    m_quickBox->setObjectName(QStringLiteral("quickMessages"));
    m_quickBox->setAccessibleName(QStringLiteral("Quick messages"));
    // Left empty here and filled by refreshQuick(). Its buttons are not put into the focus lists
    // because they are replaced when the list of messages changes; orderFocus() reads them from
    // the grid each time.
    m_quickGrid = new AdaptiveGrid(110, 8, 8, m_quickBox);
    column->addWidget(m_quickBox);

    // 9. Flash.
    m_flash = new QCheckBox(QStringLiteral("Flash the message"), content);
    m_flash->setObjectName(QStringLiteral("flash"));
    m_flash->setAccessibleName(QStringLiteral("Flash the message"));
    m_flash->setFocusPolicy(Qt::TabFocus);
    // Listens to clicked, which setChecked() does not send, so showing a state that came from the
    // store does not send it back as a command.
    connect(m_flash, &QCheckBox::clicked, this, [this](bool on) { send(Command::flash(on)); });
    column->addWidget(m_flash, 0, Qt::AlignLeft);
    m_focusAfter.append(m_flash);

    // 10. Running order (only with lines).
    m_orderGroup = new QWidget(content);
    m_orderGroup->setObjectName(QStringLiteral("runningOrderGroup"));
    {
        auto* group = new QVBoxLayout(m_orderGroup);
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(8);
        group->addWidget(heading(QStringLiteral("Running order"), m_orderGroup));
        auto* row = new QHBoxLayout;
        m_previous = button(QStringLiteral("Previous"), QStringLiteral("previous"));
        m_next = button(QStringLiteral("Next"), QStringLiteral("next"));
        m_position = new ElidedLabel(m_orderGroup);
        m_position->setObjectName(QStringLiteral("position"));
        m_position->setAlignment(Qt::AlignCenter);
        // Steps name the line they were pressed on, so a press meant for a line already left does nothing.
        connect(m_previous, &QPushButton::clicked, this,
                [this] { send(Command::previous(m_store.state().index)); });
        connect(m_next, &QPushButton::clicked, this, [this] { send(Command::next(m_store.state().index)); });
        row->addWidget(m_previous);
        row->addWidget(m_position, 1);
        row->addWidget(m_next);
        group->addLayout(row);
        m_focusAfter += {m_previous, m_next};

        m_scheduleRow = new QWidget(m_orderGroup);
        m_scheduleRow->setObjectName(QStringLiteral("scheduleRow"));
        auto* scheduleLayout = new QHBoxLayout(m_scheduleRow);
        scheduleLayout->setContentsMargins(0, 0, 0, 0);
        m_scheduleIcon = new QLabel(m_scheduleRow);
        m_schedule = new QLabel(m_scheduleRow);
        m_schedule->setObjectName(QStringLiteral("schedule"));
        m_schedule->setFont(kit::font(m_schedule->font(), kit::FontRole::subheadline));
        // The icon is made as tall as a line of the schedule text, so the font has to be set
        // before this is measured.
        int side = m_schedule->fontMetrics().height();
        m_scheduleIcon->setPixmap(
            symbolIcon(Symbol::clockBadge, palette().color(QPalette::WindowText)).pixmap(side, side));
        scheduleLayout->addWidget(m_scheduleIcon);
        scheduleLayout->addWidget(m_schedule, 1);
        group->addWidget(m_scheduleRow);

        m_notes = new QLabel(m_orderGroup);
        m_notes->setObjectName(QStringLiteral("notes"));
        // Notes are shown as typed. Left to itself QLabel guesses the format, and notes holding
        // something like <b> could be shown as markup.
        m_notes->setTextFormat(Qt::PlainText);
        m_notes->setWordWrap(true);
        m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_notes->setFont(kit::font(m_notes->font(), kit::FontRole::footnote));
        // The rule picks the label by its object name, so it stops applying if the name set above
        // is changed without it.
        m_notes->setStyleSheet(QStringLiteral("QLabel#notes { background-color: rgba(0, 122, 255, 31); "
                                              "border-radius: 8px; padding: 8px; }"));
        group->addWidget(m_notes);
    }
    column->addWidget(m_orderGroup);

    // 11. Keys.
    column->addWidget(
        footnote(QStringLiteral("Keys: Space start / pause, R reset, B blackout, C clear message, "
                                "← → previous / next, ↑ ↓ one minute."),
                 content));
    // Takes up the spare height, so the sections stay together at the top when some of them are
    // hidden.
    column->addStretch(1);

    for (const SingleKey& entry : singleKeys())
        bindKey(entry.key, buttonForKey(entry.key));

    // The flash check box is a QAbstractButton as well and is included. Quick message buttons are
    // made later and get the filter in refreshQuick().
    for (QWidget* w : m_focusBefore + m_focusAfter)
        if (auto* control = qobject_cast<QAbstractButton*>(w))
            takeFocusKeys(control);
    // After each text field, a place for the focus that is no control: an action taken in the
    // field (Return, Escape) leaves the focus there, so the single keys act again and Tab goes on
    // from the field instead of starting over at the top.
    for (QList<QWidget*>* list : {&m_focusBefore, &m_focusAfter}) {
        // The list grows while it is walked. With a field at index 5, its anchor goes in at 6 and
        // the extra step moves on to it, so the loop continues at 7 with the control that used to
        // follow the field.
        for (qsizetype i = 0; i < list->size(); ++i) {
            QWidget* field = list->at(i);
            if (!isTextField(field))
                continue;
            // The anchor shares the field's parent, so it is hidden along with the field's group;
            // clearFocus() checks for that before using it. Having no size and letting the mouse
            // through, it does not get in the way of the controls around it.
            auto* anchor = new QWidget(field->parentWidget());
            anchor->setObjectName(field->objectName() + QStringLiteral("Left"));
            anchor->setAccessibleName(field->accessibleName());
            anchor->setFocusPolicy(Qt::ClickFocus); // never a stop of Tab itself
            anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
            anchor->setGeometry(0, 0, 0, 0);
            m_fieldAnchors.insert(field, anchor);
            list->insert(i + 1, anchor);
            ++i;
        }
    }
    orderFocus();
    fitColumnsToText();
}

// Decides what a key means to a focused button, without touching any widget. Shift, Ctrl and the
// like make it none, while the keypad flag is allowed so that the keypad's Enter works. Arrows
// count just inside a selector, Up like Left and Down like Right; on other buttons they stay free
// for the shortcuts that step lines and minutes.
FocusedKey focusedKeyRole(int key, Qt::KeyboardModifiers modifiers, bool inSelector) {
    if (modifiers & ~Qt::KeypadModifier)
        return FocusedKey::none;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return FocusedKey::press;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return inSelector ? FocusedKey::previous : FocusedKey::none;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return inSelector ? FocusedKey::next : FocusedKey::none;
    default:
        return FocusedKey::none;
    }
}

void ControlPanel::takeFocusKeys(QAbstractButton* control) {
    control->installEventFilter(this);
}

// Buttons without a group give null too, which is how focusedKey() tells a segment from a plain
// button.
QButtonGroup* ControlPanel::selectorOf(QAbstractButton* control) const {
    QButtonGroup* group = control->group();
    return group == m_modes || group == m_colours ? group : nullptr;
}

// Handles one key for the button that has the focus; true means the event goes no further. The
// same key comes by up to three times: as ShortcutOverride, where accepting it makes Qt deliver a
// key press instead of firing the shortcut, then as the press that acts, then as the release.
bool ControlPanel::focusedKey(QAbstractButton* control, QKeyEvent* key) {
    QButtonGroup* selector = selectorOf(control);
    const FocusedKey role = focusedKeyRole(key->key(), key->modifiers(), selector != nullptr);
    if (role == FocusedKey::none)
        return false;
    // Claimed before the shortcuts see it, so Space on Reset resets and Right in the mode selector
    // moves to the next mode instead of the next line.
    if (key->type() == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    // The release is swallowed because the button did not see the press either. Repeats of a held
    // key are swallowed as well, so holding Space acts once.
    if (key->type() == QEvent::KeyRelease)
        return true;
    if (key->isAutoRepeat())
        return true;
    QAbstractButton* target = control;
    if (role != FocusedKey::press) {
        const QList<QAbstractButton*> choices = selector->buttons();
        // A role other than press is given out just for buttons in a selector, so selector is not
        // null here. Right on the first segment gives 0 + 1 = 1, the second one. Left on it gives
        // -1: the key is used up without wrapping round, and without stepping the running order.
        const qsizetype at = choices.indexOf(control) + (role == FocusedKey::next ? 1 : -1);
        if (at < 0 || at >= choices.size())
            return true;
        target = choices.at(at);
        target->setFocus(Qt::TabFocusReason);
        // The segment may already be the chosen one, as when the focus had been moved away from
        // it; then moving the focus is enough.
        if (target->isChecked())
            return true;
    }
    // click() runs its handlers before it returns, so the flag covers exactly the send() caused by
    // this key and makes it leave the focus on the button.
    m_keyboardActivation = true;
    trigger(target);
    m_keyboardActivation = false;
    return true;
}

// Links each widget to the next, from front to back. It has to run again when the quick buttons
// are rebuilt, because new widgets join the end of the window's focus chain, behind the controls
// that should follow them.
void ControlPanel::orderFocus() {
    QList<QWidget*> order = m_focusBefore;
    for (int i = 0; i < m_quickGrid->count(); ++i)
        if (QWidget* w = m_quickGrid->itemAt(i)->widget())
            order.append(w);
    order += m_focusAfter;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// Makes the key work from anywhere in the window, subject to refreshShortcuts(), which goes
// through m_shortcuts. The shortcut is deleted with its button while the list keeps the plain
// pointer, so bind keys to buttons that last as long as the panel, not to quick messages.
void ControlPanel::bindKey(int key, QAbstractButton* target) {
    // The shortcut lives on its button, so it only matches while that button is shown and enabled.
    auto* shortcut = new QShortcut(QKeySequence(key), target);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(singleKey(key) && singleKey(key)->repeats);
    connect(shortcut, &QShortcut::activated, this, [this, target] { trigger(target); });
    m_shortcuts.append(shortcut);
}

// Gives null for a key that is not in the table, which trigger() accepts. The switch has no
// default, so a compiler can warn when a new KeyTarget is not handled.
QAbstractButton* ControlPanel::buttonForKey(int key) const {
    const SingleKey* entry = singleKey(key);
    if (!entry)
        return nullptr;
    switch (entry->target) {
    case KeyTarget::startPause:
        return m_startPause;
    case KeyTarget::reset:
        return m_reset;
    case KeyTarget::blackout:
        return m_blackout;
    case KeyTarget::clearMessage:
        return m_clear;
    case KeyTarget::previous:
        return m_previous;
    case KeyTarget::next:
        return m_next;
    case KeyTarget::minusMinute:
        return m_minusMinute;
    case KeyTarget::plusMinute:
        return m_plusMinute;
    }
    return nullptr;
}

// Presses the button as a click would, so keys and mouse share one handler. The check for
// visibility is needed because click() itself refuses just disabled buttons: without it, a minute
// key could still act while the length group is hidden. The result says whether the button was
// clicked.
bool ControlPanel::trigger(QAbstractButton* target) {
    if (!target || !target->isVisible() || !target->isEnabled())
        return false;
    target->click();
    return true;
}

// Applies the limits of the shortcuts to a key event passed in directly: no modifiers except the
// keypad flag, repeats just for keys whose table entry allows them, and nothing while a text field
// has the focus. True means a button was pressed.
bool ControlPanel::handleKey(QKeyEvent* event) {
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (event->isAutoRepeat() && !(singleKey(event->key()) && singleKey(event->key())->repeats))
        return false;
    if (typing() || isTextField(QApplication::focusWidget()))
        return false;
    return trigger(buttonForKey(event->key()));
}

std::optional<ControlPanel::Field> ControlPanel::typing() const {
    // The field that holds the operator window's focus, even while another window is in front.
    QWidget* focus = window()->focusWidget();
    if (focus == m_length)
        return Field::length;
    if (focus == m_message)
        return Field::message;
    return std::nullopt;
}

// Looks at the focus of the panel's own window and at that of the whole application, so typing in
// another window switches the single keys off as well. Without this, Space or R typed into a
// message would start or reset the timer.
void ControlPanel::refreshShortcuts() {
    QWidget* focus = window()->focusWidget();
    bool on = !isTextField(focus) && !isTextField(QApplication::focusWidget());
    for (QShortcut* shortcut : std::as_const(m_shortcuts))
        shortcut->setEnabled(on);
}

// Moves the focus off the controls: from a text field to its anchor, from another control to
// nowhere. Focus held outside the panel is left alone. This hides QWidget::clearFocus(), which is
// the one called on focus below, so there is no recursion. The shortcuts are brought up to date in
// every case.
void ControlPanel::clearFocus() {
    QWidget* focus = window()->focusWidget();
    // A place left after a text field is no control: the focus may stay there.
    if (focus && (focus == this || isAncestorOf(focus)) && !m_fieldAnchors.values().contains(focus)) {
        if (QWidget* anchor = m_fieldAnchors.value(focus); anchor && anchor->isVisible())
            anchor->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    }
    refreshShortcuts();
}

// Guards against a double press on a button whose command depends on the state. The first click on
// Start sends start; by the second the timer may be running, and a fresh command would be pause.
// Within repeatMilliseconds the same button gets start again. The clock is not restarted by such a
// repeat, so the span counts from the first press.
Command ControlPanel::repeatable(QAbstractButton* control, Command pressed) {
    if (m_lastControl == control && m_lastPress.isValid() && m_lastPress.elapsed() < repeatMilliseconds)
        return m_lastCommand;
    m_lastControl = control;
    m_lastCommand = std::move(pressed);
    m_lastPress.start();
    return m_lastCommand;
}

// The focus is settled before the command goes out, because the refresh that follows a change of
// state can hide or disable the very control that holds it.
void ControlPanel::send(Command c) {
    // A key pressed on a control keeps the focus there, as on any dialog; a click or a shortcut
    // leaves the controls, so the single keys act again.
    if (m_keyboardActivation)
        refreshShortcuts();
    else
        clearFocus();
    m_store.send(c);
}

// Pads both parts to two digits: 9 and 5 give "09:05". An invalid time gives "00:00".
QString ControlPanel::hhmm(QTime time) {
    int hour = time.isValid() ? time.hour() : 0;
    int minute = time.isValid() ? time.minute() : 0;
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// Reached from Return and from the Set button. Text that cannot be read as a length sends nothing
// and stays in the field to be corrected; after a successful send the field is emptied for the
// next entry.
void ControlPanel::setLength() {
    auto seconds = Rundown::seconds(m_length->text().toStdString());
    if (!seconds) {
        clearFocus();
        return;
    }
    send(Command::set(double(*seconds)));
    m_length->clear();
}

// Return comes here even while Show is disabled, hence the check for empty text. The text is left
// in the field, so it can be changed and shown again.
void ControlPanel::showMessage() {
    QString text = m_message->text();
    if (text.isEmpty()) {
        clearFocus();
        return;
    }
    send(Command::message(text.toStdString()));
}

// Turns the time of day into the instant to count down to, reckoned from the store's clock and in
// the same zone that localTime() uses to fill the field.
void ControlPanel::countDownToTime() {
    std::string time = hhmm(m_untilTime->time()).toStdString();
    double now = m_store.now();
    send(Command(Op::until, TimerState::nextTime(time, now, currentZone())));
}

void ControlPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitColumnsToText();
}

void ControlPanel::fitColumnsToText() {
    // Columns at least 64 wide, and wide enough that "60 min" is never cut at a larger font.
    int widest = 64;
    // Starts from the floor of 64 and measures the presets afresh, so the columns can also become
    // narrower again after a return to a smaller font.
    for (int i = 0; i < m_presetGrid->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_presetGrid->itemAt(i)->widget()))
            widest = std::max(widest, kit::widthForText(b));
    m_presetGrid->setMinimumColumnWidth(widest);

    // Quick messages: columns wide enough for a short message to be read whole ("5 minutes left"),
    // up to some eighteen characters; longer ones end in an ellipsis, whole in their tooltips.
    const int cap = m_quickBox->fontMetrics().averageCharWidth() * 18;
    // For a cap of 126, a button that needs 200 is held to 126 and one that needs 90 leaves the
    // width at 110. The floor wins over the cap: with a small font and a cap of 90, the columns
    // stay at 110.
    int quickWidest = 110;
    for (int i = 0; i < m_quickGrid->count(); ++i)
        if (auto* b = dynamic_cast<ElidedButton*>(m_quickGrid->itemAt(i)->widget()))
            quickWidest = std::max(quickWidest, std::min(cap, kit::widthForText(b, b->fullText())));
    m_quickGrid->setMinimumColumnWidth(quickWidest);
}

// A delay of zero runs the call from the event loop, after the events already under way. With the
// panel as its context, the call is dropped if the panel is destroyed first.
void ControlPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Whatever took the focus while the panel was being shown gives it up once things settle.
    QTimer::singleShot(0, this, &ControlPanel::clearFocus);
}

// Serves two kinds of watched objects: buttons, whose key events go to focusedKey(), and the three
// text fields, for which it takes Escape. Returning true keeps the event from the widget and, for
// a key, from acting a second time.
bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress ||
        event->type() == QEvent::KeyRelease) {
        auto* control = qobject_cast<QAbstractButton*>(watched);
        if (control && control->hasFocus() && focusedKey(control, static_cast<QKeyEvent*>(event)))
            return true;
    }
    // Escape leaves a text field, so the keys work again without reaching for the mouse.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == m_length || watched == m_message || watched == m_untilTime)) {
        clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Carries the state one way, from the store to the widgets, and must not cause a command itself.
// The signal blockers and the use of clicked for the handlers see to that. It can run in the
// middle of a button's click, since send() is called from there.
void ControlPanel::refresh() {
    const TimerState& state = m_store.state();
    const ControlPanelModel shown = controlPanelModel(state);

    {
        QSignalBlocker block(m_modes);
        if (QAbstractButton* b = m_modes->button(int(state.mode)))
            b->setChecked(true);
    }

    // Enabled or disabled before the icon is made below, because the palette of a disabled button
    // answers with its disabled colours.
    m_startPause->setEnabled(shown.startPauseEnabled);
    m_startPause->setText(shown.startPauseText);
    m_startPause->setAccessibleName(shown.startPauseText);
    m_startPause->setIcon(symbolIcon(state.running ? Symbol::pause : Symbol::play,
                                     m_startPause->palette().color(QPalette::ButtonText)));

    m_blackout->setText(shown.blackoutText);
    m_blackout->setAccessibleName(shown.blackoutText);
    m_blackout->setProperty("tinted", state.blackout);
    {
        // Starts from the panel's palette each time, not the button's own, so the normal colours
        // return when the blackout ends.
        QPalette palette = this->palette();
        if (state.blackout) {
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                palette.setColor(group, QPalette::Button, blackoutTint);
                palette.setColor(group, QPalette::ButtonText, Qt::black);
            }
        }
        m_blackout->setPalette(palette);
        m_blackout->setIcon(
            symbolIcon(state.blackout ? Symbol::eye : Symbol::eyeSlash, palette.color(QPalette::ButtonText)));
    }

    m_lengthGroup->setVisible(shown.lengthShown);
    m_untilGroup->setVisible(shown.untilShown);

    m_clear->setEnabled(shown.clearEnabled);
    {
        QSignalBlocker block(m_colours);
        if (shown.colourChoice >= 0) {
            m_colours->button(shown.colourChoice)->setChecked(true);
        } else if (QAbstractButton* b = m_colours->checkedButton()) {
            // An unknown colour name matches no choice: none is shown as picked.
            m_colours->setExclusive(false);
            // An exclusive group does not let its checked button be unchecked, so the rule is
            // lifted for this one step and put back at once.
            b->setChecked(false);
            m_colours->setExclusive(true);
        }
    }
    refreshQuick();
    {
        QSignalBlocker block(m_flash);
        m_flash->setChecked(state.flash);
    }

    m_orderGroup->setVisible(shown.orderShown);
    if (shown.orderShown) {
        m_previous->setEnabled(shown.previousEnabled);
        m_next->setEnabled(shown.nextEnabled);
        m_position->setFullText(shown.position);
        m_position->setAccessibleName(shown.position);
        m_notes->setText(QStringLiteral("Notes: ") + shown.notes);
        m_notes->setVisible(!shown.notes.isEmpty());
        // Starting a running timer would begin its second again, and refreshes coming every half
        // second would then hold the tick off for as long as they lasted.
        if (!m_scheduleTimer.isActive())
            m_scheduleTimer.start();
    } else {
        m_scheduleTimer.stop();
    }
    refreshSchedule();
}

// Rebuilds the buttons when the messages differ from those last shown, and otherwise leaves them
// be. That matters beyond speed: refresh() can run inside the click of a quick button, and
// rebuilding each time would delete that button during its own click and lose the focus.
void ControlPanel::refreshQuick() {
    const std::vector<std::string>& quick = m_store.look().quick;
    if (quick == m_shownQuick && m_quickGrid->count() == int(quick.size()))
        return;
    m_shownQuick = quick;
    // The item taken out now belongs to this loop, and deleting it does not delete its widget, so
    // both are deleted. The loop ends when the grid is empty and hands back null.
    while (QLayoutItem* item = m_quickGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int i = 0;
    for (const std::string& entry : quick) {
        QString text = QString::fromStdString(entry);
        auto* b = new ElidedButton(text, m_quickBox);
        b->setObjectName(QStringLiteral("quick%1").arg(i++));
        b->setFocusPolicy(Qt::TabFocus);
        // The text is captured by value: quick refers to the store's own list, which may change
        // while the button exists.
        connect(b, &QPushButton::clicked, this, [this, entry] { send(Command::message(entry)); });
        takeFocusKeys(b);
        m_quickGrid->addWidget(b);
    }
    m_quickBox->setVisible(!quick.empty());
    // New texts can need other column widths, and new buttons need their place between the fixed
    // controls in the Tab order.
    fitColumnsToText();
    orderFocus();
}

// Called by the timer as well as by refresh(), because the text depends on the current time and
// can change while the state does not. Without lines, or when there is no text to give, the whole
// row is hidden, icon included.
void ControlPanel::refreshSchedule() {
    const TimerState& state = m_store.state();
    std::optional<std::string> text;
    if (!state.segments.empty())
        text = state.scheduleText(m_store.now());
    m_schedule->setText(text ? QString::fromStdString(*text) : QString());
    m_scheduleRow->setVisible(text.has_value());
}

} // namespace velmora
