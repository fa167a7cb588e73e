// writeerror: why a write failed, in the clerk's words
#pragma once
// A write that fails is told with what failed, where, and why in plain Romanian words taken
// from the system's error (errno; GetLastError on Windows): "Discul E:\ este plin", "nu aveti
// drept de scriere in ...". Never the library's bare text ("Unknown error"). Where the error
// code was lost on the way (a buffered write that failed at its flush), the disk is looked at:
// no free space left says full.
#include <QString>

namespace writeerror {

// The system's error of the call that just failed on this thread, as an errno value.
int last();
// Why writing at path failed: a sentence without its final stop.
QString why(const QString& path, int error);
// "<what> <path>: <why>." — what names the operation ("Nu pot scrie arhiva").
QString text(const QString& what, const QString& path, int error);

} // namespace writeerror
