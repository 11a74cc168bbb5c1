// The operator window's layouts hold at every system font size from 8 to 14 pt and every window size
// from the minimum to 2560x1440: on each tab no visible button's text is cut (a long quick message
// is elided and shows whole in its tooltip), no control overlaps another, nothing is cut off at the
// side of its column, and the join link stays clear of the QR code's white box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include "ui/control_panel.h"
#include "ui/elided_text.h"
#include "ui/join_card.h"
#include "ui/operator_window.h"
#include "ui/running_order_view.h"
#include "ui/settings_panel.h"
#include "ui_support.h"

namespace velmora {
namespace {

const std::string longMessage =
    "Please wrap up now: the next speaker is waiting at the side of the stage with the microphone";

bool insideInternals(const QWidget* w) {
    // The parts of compound controls (a picker's text line, a list's header and scroll bars) are the
    // control's own business.
    for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up) ||
            qobject_cast<const QAbstractItemView*>(up))
            return true;
    return false;
}

bool isControl(const QWidget* w) {
    if (qobject_cast<const QAbstractButton*>(w) && qobject_cast<const QTabWidget*>(w->parentWidget()))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || w->objectName() == QLatin1String("qrCode") ||
           (qobject_cast<const QLabel*>(w) && !static_cast<const QLabel*>(w)->text().isEmpty());
}

// The part of `w` that can be seen: its rectangle in window coordinates clipped by every ancestor.
QRect seen(const QWidget* w, const QWidget* window) {
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
        r &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return r;
}

std::string describe(const QWidget* w) {
    QString name = w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        name += QStringLiteral(" \"") + b->text() + u'"';
    if (auto* l = qobject_cast<const QLabel*>(w))
        name += QStringLiteral(" \"") + l->text().left(30) + u'"';
    const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    name += QStringLiteral(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return (QString::fromLatin1(w->metaObject()->className()) + u' ' + name).toStdString();
}

// The width the style gives a button's label, and the width its text (and icon) takes.
int labelRoom(QAbstractButton* button) {
    QStyle* style = button->style();
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
    }
    if (qobject_cast<QCheckBox*>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
    }
    return button->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

int labelNeed(QAbstractButton* button) {
    int need = button->fontMetrics().horizontalAdvance(button->text());
    if (!button->icon().isNull() && qobject_cast<QPushButton*>(button))
        need += button->iconSize().width() + 4;
    return need;
}

void checkLayout(QWidget* window, const std::string& where) {
    SCOPED_TRACE(where);
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && isControl(w) && !insideInternals(w))
            controls.push_back(w);
    for (QWidget* w : controls) {
        const QRect own(w->mapTo(window, QPoint(0, 0)), w->size());
        const QRect visible = seen(w, window);
        if (visible.isEmpty())
            continue; // scrolled out of view
        // Nothing is cut at the side: a scroll area only ever hides whole rows above or below.
        EXPECT_EQ(visible.left(), own.left()) << describe(w);
        EXPECT_EQ(visible.right(), own.right()) << describe(w);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (auto* elided = dynamic_cast<ElidedButton*>(button)) {
                if (button->text() != elided->fullText()) {
                    EXPECT_EQ(button->toolTip(), elided->fullText()) << describe(w);
                }
            } else {
                EXPECT_GE(labelRoom(button), labelNeed(button)) << describe(w);
                EXPECT_GE(button->height(), button->fontMetrics().height()) << describe(w);
            }
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* a = controls[i];
            QWidget* b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect overlap = seen(a, window) & seen(b, window);
            EXPECT_TRUE(overlap.isEmpty()) << describe(a) << " overlaps " << describe(b);
        }
    }
}

class LayoutSweep : public ::testing::Test {
protected:
    LayoutSweep()
        : h(true, test::freePort()) {
        h.lines("ABCDEFGHIJ", 3);
        h.edit([](TimerState& s) {
            s.title = "A title long enough to need more room than the position line has to give it";
            s.segments.edit()[3].notes = "Mic 2, slides from the laptop, the clicker is on the lectern";
            s.message = longMessage;
        });
        Look look = h.store->look();
        look.quick.push_back(longMessage);
        h.store->setLook(look);
        OperatorViews views;
        views.control = new ControlPanel(*h.store);
        views.runningOrder = new RunningOrderView(*h.store, dialogs);
        views.settings = new SettingsPanel(*h.store, dialogs, urlOpener);
        views.joinCard = new JoinCard(*h.store);
        window = std::make_unique<OperatorWindow>(*h.store, h.settings, urlOpener, views);
    }
    ~LayoutSweep() override { QApplication::setFont(original); }

    test::StoreHarness h;
    test::ScriptedDialogs dialogs;
    test::RecordingUrlOpener urlOpener;
    std::unique_ptr<OperatorWindow> window;
    QFont original = QApplication::font();
};

TEST_F(LayoutSweep, EveryTabHoldsAtEveryFontSizeAndWindowSize) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.store->link().isEmpty(); }, 5000));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    const QSize sizes[] = {{0, 0},      {1000, 650},  {1280, 700}, {1280, 781},
                           {1366, 768}, {1920, 1080}, {2560, 1440}};
    for (int points = 8; points <= 14; ++points) {
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // The views take the new font in turn and the window refits its columns after them.
        QTest::qWait(50);
        for (QSize size : sizes) {
            window->resize(size.expandedTo(window->minimumSize()));
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                QApplication::processEvents();
                checkLayout(window.get(), QStringLiteral("%1 pt, %2x%3, %4")
                                              .arg(points)
                                              .arg(window->width())
                                              .arg(window->height())
                                              .arg(tabs->tabText(tab))
                                              .toStdString());
                if (HasFailure())
                    return; // one picture of the fault is enough
            }
        }
    }
}

TEST_F(LayoutSweep, LongQuickMessagesAreElidedWithTheWholeTextAsTooltip) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* list = window->findChild<QListWidget*>(QStringLiteral("quickList"));
    ASSERT_TRUE(list);
    QListWidgetItem* item = list->item(list->count() - 1);
    EXPECT_EQ(item->text().toStdString(), longMessage);
    EXPECT_EQ(item->toolTip().toStdString(), longMessage);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "long rows end in an ellipsis";
    auto* button =
        window->findChild<ElidedButton*>(QStringLiteral("quick%1").arg(h.store->look().quick.size() - 1));
    ASSERT_TRUE(button);
    EXPECT_NE(button->text().toStdString(), longMessage);
    EXPECT_EQ(button->toolTip().toStdString(), longMessage);
}

} // namespace
} // namespace velmora
