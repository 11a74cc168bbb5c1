#pragma once
// The settings tab's section for show-control desks: whether OSC is on, the UDP port it listens
// on, the targets that receive the timer's status, and whether it listens now or why it cannot.
// Changes are saved and take effect when a field is left; the fields show the saved values.

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace velmora {

class OscLink;

class OscSection : public QGroupBox {
    Q_OBJECT
public:
    explicit OscSection(OscLink& osc, QWidget* parent = nullptr);

private:
    void apply();
    void refresh();

    OscLink& m_osc;
    QCheckBox* m_enabled;
    QSpinBox* m_port;
    QLineEdit* m_targets;
    QLabel* m_condition;
    QString m_targetProblem;
};

} // namespace velmora
