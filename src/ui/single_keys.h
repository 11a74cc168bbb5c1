#pragma once
// The single-key shortcuts of the operator, one table for every place that needs them: the control
// panel binds each key to its button, the display window's keys reach the panel through the same
// table, and Help > Keyboard shortcuts lists it. Keys carry no modifier; the arrows repeat while held.

#include <span>

#include <QString>

namespace velmora {

// The controls a single key can press.
enum class KeyTarget { startPause, reset, blackout, clearMessage, previous, next, minusMinute, plusMinute };

struct SingleKey {
    int key;                 // Qt::Key
    const char16_t* keyName; // as shown to people
    const char16_t* effect;  // what it does
    KeyTarget target;
    bool repeats; // acts again while held down
};

std::span<const SingleKey> singleKeys();

// The entry of `key`, or null.
const SingleKey* singleKey(int key);

// The list for Help > Keyboard shortcuts (a small HTML table), with the window's own keys.
QString keyListText();

} // namespace velmora
