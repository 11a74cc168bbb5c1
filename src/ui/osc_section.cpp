/*
 * Shows the OSC link's settings in a form and writes edits back. A toggled box or a field that is
 * left runs apply, which gathers all the fields into one OscSettings for the link; refresh then
 * loads the form from the link again, as it also does when the link's condition changes. The note
 * about left-out targets is kept here: apply sets it and refresh shows it.
 */
#include "ui/osc_section.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>

#include "store/osc_link.h"
#include "ui/view_kit.h"

namespace velmora {
namespace {

// Commas, semicolons and white space separate targets in any mix: "a:1, b:2;c:3" gives three, and
// blank text gives an empty list.
QStringList splitTargets(const QString& text) {
    QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    return parts;
}

} // namespace

OscSection::OscSection(OscLink& osc, QWidget* parent)
    : QGroupBox(QStringLiteral("Show control (OSC)"), parent)
    , m_osc(osc) {
    setObjectName(QStringLiteral("oscSection"));
    setAccessibleName(title());
    m_enabled = kit::named(
        new QCheckBox(QStringLiteral("Take commands from show-control desks and send them the status")),
        "oscEnabled", QStringLiteral("Use OSC"));
    m_port = kit::named(new QSpinBox, "oscPort", QStringLiteral("OSC port"));
    m_port->setRange(1, 65535);
    m_targets = kit::named(new QLineEdit, "oscTargets", QStringLiteral("Send the status to"));
    m_targets->setPlaceholderText(QStringLiteral("HOST:PORT, up to eight"));
    m_condition = kit::named(new QLabel, "oscCondition", QStringLiteral("OSC condition"));
    m_condition->setWordWrap(true);
    m_condition->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(m_enabled);
    form->addRow(QStringLiteral("UDP port"), m_port);
    form->addRow(QStringLiteral("Send the status to"), m_targets);
    form->addRow(m_condition);

    connect(m_enabled, &QCheckBox::toggled, this, &OscSection::apply);
    connect(m_port, &QSpinBox::editingFinished, this, &OscSection::apply);
    connect(m_targets, &QLineEdit::editingFinished, this, &OscSection::apply);
    connect(&osc, &OscLink::conditionChanged, this, &OscSection::refresh);
    refresh();
}

void OscSection::apply() {
    OscSettings settings;
    settings.enabled = m_enabled->isChecked();
    settings.port = quint16(m_port->value());
    QStringList bad;
    for (const OscTarget& target : oscTargets(splitTargets(m_targets->text()), &bad))
        settings.targets.append(QString::fromStdString(target.text()));
    m_targetProblem = bad.isEmpty() ? QString()
                                    : QStringLiteral("Left out (not HOST:PORT, or more than eight): %1.")
                                          .arg(bad.join(QStringLiteral(", ")));
    // Equal settings are not stored again, but the form still needs a refresh: a newly refused
    // target changes the note without changing the settings.
    if (settings == m_osc.settings()) {
        refresh();
        return;
    }
    m_osc.setSettings(settings);
    refresh();
}

void OscSection::refresh() {
    const OscSettings& settings = m_osc.settings();
    // setChecked emits toggled, which runs apply; unblocked, it would store the port and targets
    // still standing in the fields before the link's values reach them.
    const QSignalBlocker blockEnabled(m_enabled);
    const QSignalBlocker blockPort(m_port);
    const QSignalBlocker blockTargets(m_targets);
    m_enabled->setChecked(settings.enabled);
    m_port->setValue(settings.port);
    // A focused field keeps its text, so a condition change does not wipe a half-typed target.
    if (!m_targets->hasFocus())
        m_targets->setText(settings.targets.join(QStringLiteral(", ")));
    QString text = m_osc.condition();
    if (!m_targetProblem.isEmpty())
        text += QLatin1Char(' ') + m_targetProblem;
    m_condition->setText(text);
}

} // namespace velmora
