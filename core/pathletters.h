// pathletters: a stored path found on disk whatever the form of its s and t
#pragma once
// The tables keep s and t with the cedilla (Windows-1250 has no other), and earlier builds
// wrote the settings so too, while a Romanian keyboard names folders with the comma below: a
// path read back from them may name, with the other form of those letters, a file or folder
// that does exist.
#include <QString>

namespace pathletters {

// Path itself when it exists (or is empty); else the existing path that differs from it only
// in the form of s and t (cedilla or comma below) in any of its names; else Path. A path with
// '\' separators is answered with them.
QString OnDisk(const QString& Path);

} // namespace pathletters
