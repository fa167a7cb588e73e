// KeyFence: a message or question window takes only the keys typed after it appeared.
#pragma once
// A key typed while an operation ran waits in the window system's queue; when the operation
// ends by showing a message, that key would reach the message and answer it unread (an Enter
// typed for the grid closing "Eroare la memorarea datelor!"). A fenced window notes the input
// clock each time it shows and drops every key stamped at or before that moment: the window
// stays up until a key typed after it appeared answers it. Dropped, not handed on: the clerk
// typed them before seeing the message, and the message may have changed what they would type.
// Keys with no stamp (made inside the program, or by a test) are let through.
#include <QtGlobal>

class QWidget;

namespace ui {

// The window (a dialog and its children) drops the keys stamped before each of its shows.
void FenceEarlyKeys(QWidget* window);

// The clock the window system stamps input events with (the X server's time under X, the
// platform's own event clock elsewhere); 0 when this platform's clock cannot be read.
quint64 InputClockNow();

// True when a key stamped `stamp` came at or before `shownAt` on that clock.
bool StampedBefore(quint64 stamp, quint64 shownAt);

} // namespace ui
