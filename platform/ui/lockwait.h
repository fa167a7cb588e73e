// lockwait: what a writer shows while another machine holds the data folder's writers' lock
#pragma once
// A writer (a chapter save, a counter, any statement that writes) that finds the data folder's
// writers' lock held by another machine, a backup there copying the tables for instance, waits
// for it instead of failing. A short wait shows nothing and takes no input: keys and clicks stay
// queued. A longer one shows a small window "Se asteapta salvarea de pe alt calculator..." with
// its "Renunta" button over the window being worked in; while it shows it answers only Esc and
// "Renunta", every other key and every click on the window worked in (a chapter, ">", a cell) is
// held and handed back, in order, once the program is back in its event loop after the writer;
// other pointer input and closes meant for other windows are dropped. Only
// "Renunta" (or Esc) makes the writer give up (the engine's "in use" error); then the keys and
// clicks held are dropped, not handed back: the writer says that nothing typed was stored, and
// the keys typed during the wait are part of that. The OS lock ends with
// the process that holds it, so a holder that died never keeps anyone waiting.
#include <QtGlobal>

class TContor;

namespace lockwait {

// Installs the wait for the run (the program's entry does; tests and child processes may).
void Install();
void Uninstall();

// The longest wait of this process so far, in milliseconds.
qint64 LongestWait();

// True when the last wait of the GUI thread ended because the operator gave it up.
bool Cancelled();

// The wait's window while it shows, else null.
TContor* ShownWindow();

// How long a wait goes on before the window shows (ms).
constexpr int kShowAfterMs = 1000;

} // namespace lockwait
