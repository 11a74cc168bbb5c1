/*
 * Builds a scrolling form of grouped controls once, in the constructor, and keeps it in step with
 * the Store. An edit leaves as a Command or as a changed copy of the whole Look, and its result
 * comes back through the Store's signals, which run the refresh methods that write values into the
 * widgets. Those methods block the signals of the timer controls and of the list's model, so
 * showing a value does not send it again. Adding, dragging and removing quick messages each build
 * a complete new list and hand it to one setter.
 */
#include "ui/settings_panel.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include "display/colour.h"
#include "engine/characters.h"
#include "engine/rundown.h"
#include "engine/time_text.h"
#include "store/look.h"
#include "store/osc_link.h"
#include "store/store.h"
#include "ui/elided_text.h"
#include "ui/file_dialogs.h"
#include "ui/line_editor.h"
#include "ui/osc_section.h"
#include "ui/support.h"
#include "ui/view_kit.h"

namespace velmora {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// A length in seconds shown as 2:00 or 1:00:00; typing 2:30 or 2.5 (minutes) works too.
class TimeStepper final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return QString::fromStdString(TimeText::split(value)); }
    // Text that cannot be read as a time gives back the current value, so a bad entry changes
    // nothing.
    int valueFromText(const QString& typed) const override {
        return int(Rundown::seconds(typed.toStdString()).value_or(value()));
    }
    // Unfinished or out-of-range text is Intermediate, not Invalid: the spin box refuses a
    // keystroke that makes its text Invalid, and a time could then not be typed through its
    // half-written forms. Text still Intermediate when editing ends is replaced by the previous
    // value.
    QValidator::State validate(QString& input, int&) const override {
        auto seconds = Rundown::seconds(input.toStdString());
        if (seconds && *seconds >= minimum() && *seconds <= maximum())
            return QValidator::Acceptable;
        return QValidator::Intermediate;
    }
};

// The pixmap starts out undefined, so it is cleared first and the corners outside the rounding
// stay transparent. The half-pixel inset puts the one-pixel outline on whole pixels: the rectangle
// runs from 0.5 to 27.5 across, and its pen covers 0 to 28.
QIcon swatch(const QColor& color) {
    QPixmap pixmap(28, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(color);
    p.drawRoundedRect(QRectF(0.5, 0.5, 27, 15), 3, 3);
    return QIcon(pixmap);
}

// The box is made without a parent; it gets one when the constructor adds it to the content
// column.
QGroupBox* section(const QString& title, const char* name) {
    auto* box = new QGroupBox(title);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(title);
    return box;
}

// A font sized in pixels reports a point size of -1 and is returned unchanged. Otherwise the size
// is multiplied, so 10 points at 0.9 become 9.
QFont smaller(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

// The store, the dialogs and the URL opener are kept as references and must outlive the panel. The
// widget pointers have no value until they are assigned here, so the refresh calls, which use
// nearly all of them, have to stay at the end.
SettingsPanel::SettingsPanel(Store& store, FileDialogs& dialogs, UrlOpener& urls, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_dialogs(dialogs)
    , m_urls(urls) {
    setObjectName(QStringLiteral("settingsPanel"));
    setAccessibleName(QStringLiteral("Settings"));

    // Colour changes.
    auto* changes = section(QStringLiteral("Colour changes"), "colourChangesSection");
    m_warnLabel = kit::named(new QLabel(changes), "warnLabel", QStringLiteral("Warning"));
    m_warn = kit::named(new TimeStepper(changes), "warnStepper", QStringLiteral("Warning"));
    // Values are in seconds, so both steppers run from zero to one hour. refreshState clamps to
    // the same limits, and the two must change together.
    m_warn->setRange(0, 3600);
    m_warn->setSingleStep(10);
    m_dangerLabel = kit::named(new QLabel(changes), "dangerLabel", QStringLiteral("Last call"));
    m_danger = kit::named(new TimeStepper(changes), "dangerStepper", QStringLiteral("Last call"));
    m_danger->setRange(0, 3600);
    m_danger->setSingleStep(5);
    for (QSpinBox* stepper : {m_warn, m_danger}) {
        // Without keyboard tracking, valueChanged waits until typing is finished, so a time typed
        // digit by digit sends one command instead of one for each readable piece.
        stepper->setKeyboardTracking(false);
        stepper->setAlignment(Qt::AlignRight);
        stepper->setMinimumWidth(90);
    }
    m_chime = kit::named(new QCheckBox(QStringLiteral("Sound at warning, last call and zero"), changes),
                         "chimeSwitch", QStringLiteral("Sound at warning, last call and zero"));
    auto* changesForm = new QFormLayout(changes);
    changesForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    changesForm->addRow(m_warnLabel, m_warn);
    changesForm->addRow(m_dangerLabel, m_danger);
    changesForm->addRow(m_chime);
    connect(m_warn, &QSpinBox::valueChanged, this,
            [this](int value) { m_store.send(Command::warnAt(value)); });
    connect(m_danger, &QSpinBox::valueChanged, this,
            [this](int value) { m_store.send(Command::dangerAt(value)); });

    // Display.
    auto* display = section(QStringLiteral("Display"), "displaySection");
    // Makes a switch that sends its command when toggled. The outer lambda may capture by
    // reference because it runs only inside the constructor; the connected one outlives it and
    // therefore copies the command pointer.
    auto flagSwitch = [&](const char* name, const QString& label, Command (*command)(bool)) {
        auto* box = kit::named(new QCheckBox(label, display), name, label);
        connect(box, &QCheckBox::toggled, this, [this, command](bool on) { m_store.send(command(on)); });
        return box;
    };
    // The chime switch sits in the colour changes box, while flagSwitch parents its boxes to the
    // display box, so it is connected separately.
    connect(m_chime, &QCheckBox::toggled, this, [this](bool on) { m_store.send(Command::chime(on)); });
    m_showSeconds = flagSwitch("showSecondsSwitch", QStringLiteral("Show seconds"), &Command::showSeconds);
    m_showClock = flagSwitch("showClockSwitch", QStringLiteral("Show the time of day at the bottom"),
                             &Command::showClock);
    m_showNext = flagSwitch("showNextSwitch", QStringLiteral("Show what comes next"), &Command::showNext);
    m_showSchedule = flagSwitch("showScheduleSwitch", QStringLiteral("Show ahead / behind schedule"),
                                &Command::showSchedule);
    m_font = kit::named(new QComboBox(display), "typefaceChoice", QStringLiteral("Typeface of the time"));
    // The second argument is the value stored in the Look, and the first is only what people read:
    // choosing "Standard" stores "default". refreshLook finds the entry by the stored value, so a
    // label can be reworded freely but a stored value cannot.
    m_font->addItem(QStringLiteral("Rounded"), QStringLiteral("rounded"));
    m_font->addItem(QStringLiteral("Standard"), QStringLiteral("default"));
    m_font->addItem(QStringLiteral("Monospaced"), QStringLiteral("mono"));
    m_font->addItem(QStringLiteral("Serif"), QStringLiteral("serif"));
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // refreshLook does not trigger it.
    connect(m_font, &QComboBox::activated, this, [this](int entry) {
        Look next = m_store.look();
        next.font = m_font->itemData(entry).toString().toStdString();
        m_store.setLook(std::move(next));
    });
    m_logoPicture = kit::named(new QLabel(display), "logoPicture", QStringLiteral("Logo"));
    m_logoButton = kit::named(new QPushButton(display), "logoButton", QStringLiteral("Add your logo"));
    m_logoRemove = kit::named(new QPushButton(QStringLiteral("Remove"), display), "logoRemoveButton",
                              QStringLiteral("Remove the logo"));
    m_logoRemove->setStyleSheet(kit::errorStyle);
    m_logoNote = kit::named(new QLabel(display), "logoNote", QStringLiteral("Logo problem"));
    m_logoNote->setStyleSheet(kit::errorStyle);
    m_logoNote->setFont(smaller(font(), 0.9));
    m_logoNote->setWordWrap(true);
    m_logoNote->hide();
    connect(m_logoButton, &QPushButton::clicked, this, &SettingsPanel::chooseLogo);
    connect(m_logoRemove, &QPushButton::clicked, this, [this] { m_store.clearLogo(); });
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(m_logoPicture);
    logoRow->addWidget(m_logoButton);
    logoRow->addWidget(m_logoRemove);
    logoRow->addStretch(1);
    auto* displayForm = new QFormLayout(display);
    displayForm->addRow(m_showSeconds);
    displayForm->addRow(m_showClock);
    displayForm->addRow(m_showNext);
    displayForm->addRow(m_showSchedule);
    displayForm->addRow(QStringLiteral("Typeface of the time"), m_font);
    displayForm->addRow(logoRow);
    displayForm->addRow(m_logoNote);

    // Colours.
    auto* colours = section(QStringLiteral("Colours"), "coloursSection");
    auto* coloursForm = new QFormLayout(colours);
    // Pointers to members let one picker and one refresh loop serve all five colours. The object
    // names below are matched by position, so a colour added here needs its name at the same place
    // there.
    const std::pair<std::string Look::*, const char*> fields[] = {
        {&Look::normalHex, "Time"},    {&Look::warnHex, "Warning"},    {&Look::dangerHex, "Last call"},
        {&Look::overHex, "Over time"}, {&Look::backHex, "Background"},
    };
    static const char* const names[] = {"timeColour", "warningColour", "lastCallColour", "overTimeColour",
                                        "backgroundColour"};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const QString label = QString::fromLatin1(fields[i].second);
        auto* button = kit::named(new QPushButton(colours), names[i], label);
        // The field and the label are copied into the click handler, because the array and the
        // loop variables are gone by the time a button is pressed.
        auto field = fields[i].first;
        connect(button, &QPushButton::clicked, this, [this, field, label] { pickColor(field, label); });
        coloursForm->addRow(label, button);
        m_colors.emplace_back(field, button);
    }
    auto* standard = kit::named(new QPushButton(QStringLiteral("Back to the standard colours"), colours),
                                "standardColoursButton", QStringLiteral("Back to the standard colours"));
    connect(standard, &QPushButton::clicked, this, &SettingsPanel::standardColors);
    coloursForm->addRow(standard);

    // Quick messages.
    auto* quick = section(QStringLiteral("Quick messages"), "quickMessagesSection");
    m_quickList = kit::named(new QListWidget(quick), "quickList", QStringLiteral("Quick messages"));
    m_quickList->setDragDropMode(QAbstractItemView::InternalMove);
    // Makes a drop move the entry; a copy would leave it in the list twice.
    m_quickList->setDefaultDropAction(Qt::MoveAction);
    m_quickList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A long message ends in "…" within the column; its tooltip holds the whole text.
    m_quickList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_quickList->setTextElideMode(Qt::ElideRight);
    m_quickList->setWordWrap(false);
    // The row numbers are collected before anything is removed, since the removal goes through the
    // Store and may rebuild the list, which would leave the model indexes stale. They come in no
    // particular order; removeQuickRows sorts them.
    m_quickList->installEventFilter(new kit::DeleteKeyFilter(this, [this] {
        std::vector<int> rows;
        for (const QModelIndex& index : m_quickList->selectionModel()->selectedRows())
            rows.push_back(index.row());
        removeQuickRows(rows);
    }));
    // After a drop the widget already holds the new order, so the whole list is read back from its
    // items and stored.
    connect(m_quickList->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        std::vector<std::string> order;
        for (int i = 0; i < m_quickList->count(); ++i)
            order.push_back(m_quickList->item(i)->text().toStdString());
        setQuick(std::move(order));
    });
    m_newQuick = kit::named(new QLineEdit(quick), "newQuickField", QStringLiteral("New quick message"));
    m_newQuick->setPlaceholderText(QStringLiteral("New quick message"));
    auto* addQuick = kit::named(new QPushButton(QStringLiteral("Add"), quick), "addQuickButton",
                                QStringLiteral("Add a quick message"));
    addQuick->setAutoDefault(false);
    connect(addQuick, &QPushButton::clicked, this, &SettingsPanel::addQuickMessage);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_newQuick, 1);
    addRow->addWidget(addQuick);
    m_removeButtons = new QVBoxLayout;
    m_removeButtons->setSpacing(2);
    auto* quickColumn = new QVBoxLayout(quick);
    quickColumn->addWidget(m_quickList);
    quickColumn->addLayout(addRow);
    quickColumn->addLayout(m_removeButtons);

    // About.
    auto* about = section(QStringLiteral("Velmora"), "aboutSection");
    auto* aboutRow = new QHBoxLayout(about);
    // A build without a support address has nowhere to send a request.
    if (!Support::address().isEmpty()) {
        auto* request = kit::named(new QPushButton(QStringLiteral("Request a feature"), about),
                                   "requestFeatureButton", QStringLiteral("Request a feature"));
        connect(request, &QPushButton::clicked, this, [this] { m_urls.open(Support::featureRequestURL()); });
        aboutRow->addWidget(request);
    }
    aboutRow->addStretch(1);
    // The stretch counts as an item of the layout, so a count of one means that no button was
    // added and the box would be empty.
    if (aboutRow->count() == 1)
        about->hide();

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    for (QGroupBox* box : {changes, display, colours, quick})
        column->addWidget(box);
    // The OSC section appears only when the Store has a link at the time the panel is built; one
    // that came later would not be noticed.
    if (OscLink* osc = store.osc())
        column->addWidget(new OscSection(*osc));
    column->addWidget(about);
    column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // Lets the content follow the width of the scroll area. With the horizontal bar switched off,
    // content that kept its own width could be cut off out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content, which must already have its layout at this
    // point to be shown properly.
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(&store, &Store::stateChanged, this, &SettingsPanel::refreshState);
    connect(&store, &Store::lookChanged, this, &SettingsPanel::refreshLook);
    connect(&store, &Store::logoImageChanged, this, &SettingsPanel::refreshLogo);
    // A failure shows the note and a later success clears it. Cancelling the file dialog starts no
    // attempt, so a note from an earlier failure remains.
    connect(&store, &Store::logoSettled, this, [this](bool used) {
        m_logoNote->setText(used ? QString() : QString::fromLatin1(logoProblem));
        m_logoNote->setVisible(!used);
    });
    // The signals only report later changes, so the first values are fetched here.
    refreshState();
    refreshLook();
    refreshLogo();
}

// The labels show the stored time as it is, while the steppers show it clamped to their range:
// with a warning at 4000 seconds the label says 1:06:40 and the stepper 1:00:00.
void SettingsPanel::refreshState() {
    const TimerState& state = m_store.state();
    const QString warn = text(TimeText::split(TimeText::floorSeconds(state.warnAt)));
    const QString danger = text(TimeText::split(TimeText::floorSeconds(state.dangerAt)));
    m_warnLabel->setText(QStringLiteral("Warning at %1 left").arg(warn));
    m_dangerLabel->setText(QStringLiteral("Last call at %1 left").arg(danger));
    m_warn->setAccessibleName(m_warnLabel->text());
    m_danger->setAccessibleName(m_dangerLabel->text());
    // The blockers last until the end of the method. Without them setValue and setChecked would
    // emit their change signals and send commands back, and a rounded or clamped value would then
    // overwrite the real one in the timer state.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_warn),        QSignalBlocker(m_danger),
                                       QSignalBlocker(m_chime),       QSignalBlocker(m_showSeconds),
                                       QSignalBlocker(m_showClock),   QSignalBlocker(m_showNext),
                                       QSignalBlocker(m_showSchedule)};
    // Clamping is done in 64 bits, before the conversion to int, so a huge value ends at 3600
    // instead of wrapping.
    m_warn->setValue(
        int(std::clamp(TimeText::floorSeconds(state.warnAt), std::int64_t(0), std::int64_t(3600))));
    m_danger->setValue(
        int(std::clamp(TimeText::floorSeconds(state.dangerAt), std::int64_t(0), std::int64_t(3600))));
    m_chime->setChecked(state.chime);
    m_showSeconds->setChecked(state.showSeconds);
    m_showClock->setChecked(state.showClock);
    m_showNext->setChecked(state.showNext);
    m_showSchedule->setChecked(state.showSchedule);
}

void SettingsPanel::refreshLook() {
    const Look& look = m_store.look();
    {
        QSignalBlocker blocker(m_font);
        // A typeface that is not in the list gives index -1, which leaves the box with no choice
        // shown while the stored value stays untouched.
        m_font->setCurrentIndex(m_font->findData(text(look.font)));
    }
    for (auto& [field, button] : m_colors) {
        // The caption is written from the parsed colour, not from the stored text, so it agrees
        // with the swatch beside it.
        const QColor colour = colorFromHex(look.*field);
        button->setIcon(swatch(colour));
        button->setText(QStringLiteral("#") + text(hexOf(colour)));
    }

    // The list is rebuilt only when it differs, so a drag inside it is not undone by its own echo.
    std::vector<std::string> shown;
    for (int i = 0; i < m_quickList->count(); ++i)
        shown.push_back(m_quickList->item(i)->text().toStdString());
    if (shown == look.quick)
        return;
    // With the model silent, the view does not follow the clearing and each insertion one by one.
    // The blocker stays in force until the method returns.
    QSignalBlocker blocker(m_quickList->model());
    m_quickList->clear();
    for (const std::string& entry : look.quick) {
        m_quickList->addItem(text(entry));
        m_quickList->item(m_quickList->count() - 1)->setToolTip(text(entry));
    }
    // The view heard nothing of the new rows, so it must be told to read the model again; this
    // also drops the old selection.
    m_quickList->reset();
    // Tall enough for the list (three to eight rows, then it scrolls), so the panel stays compact.
    const int rowHeight = std::max(m_quickList->sizeHintForRow(0), m_quickList->fontMetrics().height() + 4);
    m_quickList->setFixedHeight(std::clamp(m_quickList->count(), 3, 8) * rowHeight +
                                2 * m_quickList->frameWidth() + 4);
    // The button that was clicked may be the one going away: it is deleted once its click is over.
    while (QLayoutItem* item = m_removeButtons->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Taking an item out of the layout does not remove its widget from the box, so until
            // it is deleted the old button would still be drawn over the new ones.
            old->hide();
            old->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget.
        delete item;
    }
    const QFont caption = smaller(font(), 0.85);
    for (std::size_t i = 0; i < look.quick.size(); ++i) {
        const QString label = QStringLiteral("Remove \"%1\"").arg(text(look.quick[i]));
        // The button has no parent yet; adding it to the layout below gives it to the quick
        // messages box.
        auto* button = kit::named(new ElidedButton(label), "removeQuickButton", label);
        button->setFlat(true);
        button->setFont(caption);
        button->setStyleSheet(kit::errorStyle + QStringLiteral(" text-align: left; padding: 1px 4px;"));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { removeQuickRows({int(i)}); });
        m_removeButtons->addWidget(button, 0, Qt::AlignLeft);
    }
}

// The stored bytes decide whether a logo exists, and the decoded picture whether it can be drawn.
// Bytes without a usable picture show no preview but still offer "Change the logo" and "Remove".
void SettingsPanel::refreshLogo() {
    const QByteArray bytes = m_store.logoImage();
    const QPixmap picture = QPixmap::fromImage(m_store.logoPicture());
    const bool shown = !bytes.isEmpty() && !picture.isNull();
    if (shown) {
        // The preview fits in 160 by 40. A picture of 1000 by 200 becomes 200 by 40 at first,
        // which is too wide, so it is scaled again from the original to 160 by 32, keeping its
        // sharpness.
        QPixmap scaled = picture.scaledToHeight(40, Qt::SmoothTransformation);
        if (scaled.width() > 160)
            scaled = picture.scaled(160, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_logoPicture->setPixmap(scaled);
    } else {
        m_logoPicture->clear();
    }
    m_logoPicture->setVisible(shown);
    const QString label =
        bytes.isEmpty() ? QStringLiteral("Add your logo") : QStringLiteral("Change the logo");
    m_logoButton->setText(label);
    m_logoButton->setAccessibleName(label);
    m_logoRemove->setVisible(!bytes.isEmpty());
}

void SettingsPanel::chooseLogo() {
    const QString path = m_dialogs.openFileName(
        this, QStringLiteral("Choose a logo"),
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.heic *.heif *.gif *.bmp *.webp *.tif *.tiff *.svg);;"
                       "All files (*)"));
    if (path.isEmpty())
        return; // cancelled: the logo and the note stay as they were
    // The outcome arrives through logoSettled once the picture is read and reduced.
    m_store.setLogoFromFile(path);
}

// A cancelled dialog returns no colour and leaves the look alone.
void SettingsPanel::pickColor(std::string Look::*field, const QString& name) {
    auto chosen = m_dialogs.color(this, name, colorFromHex(m_store.look().*field));
    if (!chosen)
        return;
    // The copy is taken after the dialog has closed, so a change that reached the Store while it
    // was open is not overwritten by an older look.
    Look next = m_store.look();
    next.*field = hexOf(*chosen);
    m_store.setLook(std::move(next));
}

// A default-constructed Look carries the standard colours. Only the five colour fields are taken
// from it, so the typeface and the quick messages survive.
void SettingsPanel::standardColors() {
    const Look standard;
    Look next = m_store.look();
    next.normalHex = standard.normalHex;
    next.warnHex = standard.warnHex;
    next.dangerHex = standard.dangerHex;
    next.overHex = standard.overHex;
    next.backHex = standard.backHex;
    m_store.setLook(std::move(next));
}

void SettingsPanel::addQuickMessage() {
    const std::string trimmed = trimSpacesAndTabs(m_newQuick->text().toStdString());
    // The field is emptied even when the text is then turned down for being blank, already listed
    // or one more than the 24 allowed.
    m_newQuick->clear();
    const std::vector<std::string>& quick = m_store.look().quick;
    if (trimmed.empty() || int(quick.size()) >= mostQuickMessages ||
        std::find(quick.begin(), quick.end(), trimmed) != quick.end())
        return;
    std::vector<std::string> next = quick;
    next.push_back(firstCharacters(trimmed, longestQuickMessage));
    setQuick(std::move(next));
}

// Starts from the Store's current look, so the colours and the typeface pass through unchanged.
void SettingsPanel::setQuick(std::vector<std::string> quick) {
    Look next = m_store.look();
    next.quick = std::move(quick);
    m_store.setLook(std::move(next));
}

// Accepts rows in any order and with repeats. Erasing from the highest down keeps the lower
// numbers valid: rows 3, 1, 3 of a, b, c, d, e become 1, 3, then d goes, then b, leaving a, c, e.
// Were the repeat kept, the second 3 would take e as well. Rows outside the list are skipped.
void SettingsPanel::removeQuickRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::string> next = m_store.look().quick;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (*row >= 0 && *row < int(next.size()))
            next.erase(next.begin() + *row);
    setQuick(std::move(next));
}

} // namespace velmora
