/*
 * Holds the fixed table of single keys and answers from it in three ways: as a whole, by key code,
 * and as HTML for people to read. Nothing here reacts to a key press; callers act on the target
 * they find.
 */
#include "ui/single_keys.h"

#include <Qt>

namespace velmora {

namespace {

// Only the arrows repeat. Holding Space with repeat on would start and pause the timer over and
// over.
constexpr SingleKey table[] = {
    {Qt::Key_Space, u"Space", u"Start / pause", KeyTarget::startPause, false},
    {Qt::Key_R, u"R", u"Reset", KeyTarget::reset, false},
    {Qt::Key_B, u"B", u"Blackout / show", KeyTarget::blackout, false},
    {Qt::Key_C, u"C", u"Clear the message", KeyTarget::clearMessage, false},
    {Qt::Key_Left, u"←", u"Previous line", KeyTarget::previous, true},
    {Qt::Key_Right, u"→", u"Next line", KeyTarget::next, true},
    {Qt::Key_Down, u"↓", u"One minute less", KeyTarget::minusMinute, true},
    {Qt::Key_Up, u"↑", u"One minute more", KeyTarget::plusMinute, true},
};

struct WindowKey {
    const char16_t* keys;
    const char16_t* effect;
};

// These entries only feed the help text; adding one does not create a shortcut.
constexpr WindowKey windowKeys[] = {
    {u"Tab, Shift+Tab", u"Move between the controls"},
    {u"Space, Return", u"Press the control that has the focus"},
    {u"← → in a selector", u"Choose the mode or colour beside"},
    {u"Escape", u"Leave a text field, so the single keys work again"},
    {u"Ctrl+Z, Ctrl+Shift+Z", u"Undo, redo a change of the running order"},
    {u"Ctrl+Q", u"Quit"},
};

} // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const SingleKey> singleKeys() {
    return table;
}

// The pointer leads into the static table and must not be deleted.
const SingleKey* singleKey(int key) {
    for (const SingleKey& entry : table)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

// Texts are inserted unescaped, so an entry must not contain a bare < or &.
QString keyListText() {
    QString text = QStringLiteral("<p>While no text field has the focus, in the operator window and on the "
                                  "display:</p><table cellspacing=\"4\">");
    for (const SingleKey& entry : table)
        text += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf16(entry.keyName), QString::fromUtf16(entry.effect));
    text += QStringLiteral("</table><p>Everywhere:</p><table cellspacing=\"4\">");
    for (const WindowKey& entry : windowKeys)
        text += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf16(entry.keys), QString::fromUtf16(entry.effect));
    return text + QStringLiteral("</table>");
}

} // namespace velmora
