// lockwait: what a writer shows while another machine holds the data folder's writers' lock
#pragma once
// A writer (a chapter save, a counter, any statement that writes) that finds the data folder's
// writers' lock held by another machine, a backup there copying the tables for instance, waits
// for it instead of failing: after a short while the progress window shows "Se asteapta
// salvarea de pe alt calculator..." with its "Renunta" button, and the writer goes on as soon as
// the lock is free. Only "Renunta" makes it give up (the engine's "in use" error); the OS lock
// ends with the process that holds it, so a holder that died never keeps anyone waiting.
#include <QtGlobal>

namespace lockwait {

// Installs the wait for the run (the program's entry does; tests and child processes may).
void Install();
void Uninstall();

// The longest wait of this process so far, in milliseconds.
qint64 LongestWait();

// How long a wait goes on before the window shows (ms).
constexpr int kShowAfterMs = 300;

} // namespace lockwait
