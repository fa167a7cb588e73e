// KeyFence: a message or question window takes only the keys typed after the clerk could see it.
#pragma once
// A key typed while an operation ran waits in the window system's queue; when the operation
// ends by showing a message, that key would reach the message and answer it unread (an Enter
// typed for the grid closing "Eroare la memorarea datelor!"). A fenced window notes the input
// clock each time it shows and holds back every key stamped before the show plus a settle
// time (kSettleMs): the window stays up until a key the clerk pressed after seeing it
// answers it.
// Why a settle time, and why it restarts: a clerk typing from paper at 40-80 ms per key does
// not look at the screen; a new window is noticed and read no sooner than about half a
// second after it is painted, so an Enter stamped within that time was typed as data, not as
// an answer. While held keys keep coming (each within the settle time of the one before), the
// burst is still running from the paper: the fence moves on with it. The first key after a
// pause of the settle time answers: the clerk who stops, reads and presses Enter is obeyed.
// Held keys are not handed on (the clerk typed them before seeing the message, and the
// message may change what they would type), nor lost in silence: the fence keeps the values
// they typed (TakeHeldValues) and the window tells the clerk which were not stored.
// The keys held include those the window system addressed to a window the message blocks (a
// burst read before the message took the keyboard): Qt drops such a key before any event
// filter, so the fence takes them where the window system hands them over.
// Keys with no stamp (made inside the program, or by a test) are let through.
//
// Key routing (InstallKeyRouting): a burst goes where the actions it sets off send the focus.
// A button pressed by its "&" shortcut acts at once (Qt's animated click acts a tenth of a
// second later, and the keys typed meanwhile went to the field that had the focus). The keys
// the window system still addresses to a window a dialog opened since then blocks, or to a
// dialog that has closed (its focus change comes behind them in the queue), go to the dialog
// now in front, or back to the window that opened the closed one, which takes the keyboard.
#include <QStringList>
#include <QtGlobal>

class QWidget;

namespace ui {

// How long after a fenced window shows, or after the last key it held, a key still counts as
// typed before the clerk could see the window (milliseconds on the input clock).
inline constexpr quint32 kSettleMs = 500;

// The window (a dialog and its children) holds back the keys stamped before each of its
// shows plus the settle time.
void FenceEarlyKeys(QWidget* window);

// The values typed in the keys the fence held back from the window since it last showed, in
// the order typed (digits and signs as typed; Tab, Enter and space end a value; Backspace
// takes back a character); cleared by the call.
QStringList TakeHeldValues(QWidget* window);

// Puts the key routing described above in place for the run (idempotent).
void InstallKeyRouting();

// The clock the window system stamps input events with (the X server's time under X, the
// platform's own event clock elsewhere); 0 when this platform's clock cannot be read.
quint64 InputClockNow();

// True when a key stamped `stamp` came at or before `shownAt` on that clock.
bool StampedBefore(quint64 stamp, quint64 shownAt);

} // namespace ui
