// photofile: which attached file (a parcel's or a building's photo) may be handed to the desktop
#pragma once
// A register names its photo files by path, and a register can come from elsewhere (an archive
// that carries extra files, a copied data folder). The desktop opens a file by its type, which
// on Windows is its extension alone: a .bat, .exe or .hta named there would run. So only an
// absolute path to a regular file (not a link) goes to the desktop, and only when it is what the
// chapter keeps: a picture (an image extension and a content the image reader reads as a raster
// image) or a scanned plan (a .pdf beginning with "%PDF-"). The extension is checked as well as
// the content because a file can be a picture and a script at once (a GIF header line then
// batch commands); the extension decides what the desktop does with it.
#include <QString>

namespace photofile {

// Whether the stored path names anything on disk (a file, a folder, a link, dangling or not),
// relative paths against the current folder.
bool Present(const QString& Path);

// Empty when Path may be opened by the desktop; otherwise the message that names the file.
QString Refusal(const QString& Path);

} // namespace photofile
