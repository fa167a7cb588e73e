// KeyFence: a message or question window is answered only by a key pressed after the clerk could see it.
#pragma once
// The rule for keys around a message. A key typed while an operation ran waits in the window
// system's queue; when the operation ends by showing a message, that key would reach the
// message and answer it unread (an Enter typed for the grid closing "Eroare la memorarea
// datelor!"), and a fast clerk typing from paper goes on typing for a second or more after the
// message appears. So a fenced window is answered only by a key pressed after a pause: at least
// kSettleMs after the window showed and after the key before it. Every key of the burst before
// that pause (stamped before the show, or less than kSettleMs after it or after the key before)
// is not the answer: it is kept, and handed back in order to the window typed into once the
// message closes, where it lands as it would have without the message (the rest of a number,
// the Tab to the next cell). Keys with no stamp (made inside the program, or by a test) are let
// through as answers.
#include <QtGlobal>

class QWidget;

namespace ui {

// Why half a second: a clerk who has seen a message stops before answering it, and nobody
// reads one in less; keys of a burst come every 12-80 ms.
constexpr int kSettleMs = 500;

// The window (a dialog and its children) keeps the keys of the burst it interrupted and hands
// them back when it hides.
void FenceEarlyKeys(QWidget* window);

// The clock the window system stamps input events with (the X server's time under X, the
// platform's own event clock elsewhere); 0 when this platform's clock cannot be read.
quint64 InputClockNow();

// True when a key stamped `stamp` came at or before `shownAt` on that clock.
bool StampedBefore(quint64 stamp, quint64 shownAt);

} // namespace ui
