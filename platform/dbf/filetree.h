// filetree: links are never followed where the program removes or lists its own folders
#pragma once
// A folder the program owns (a staging folder, DataBAK, Temp) may have been replaced by a
// symbolic link or a Windows junction to a folder that is not the program's. Removing or
// listing "through" it would empty or move the target. Here a link is a name of its own: it is
// removed or moved as the link, never entered. QDir::removeRecursively follows a link given
// as its path, so program code uses removeTree instead.
#include <QString>

namespace filetree {

// A symbolic link, a junction or another reparse point, as the name itself is (lstat).
bool isLink(const QString& path);
// A real folder: a directory that is no link.
bool isRealFolder(const QString& path);
// The name exists at all, a dangling link included.
bool exists(const QString& path);
// Where a link points (as stored); empty for anything else.
QString linkTarget(const QString& path);
// Removes a file, a link (the link alone) or a folder tree, entering real subfolders only.
// True when nothing is left at the path.
bool removeTree(const QString& path);
// Takes from the folder tree at path, and from everything in it, every right of the group and
// of others, entering real subfolders only and never changing a link or what it points to
// (an installation of an earlier build left its folders 0755 and its files 0644). Returns how
// many entries changed. Windows: 0, the user's profile folders are private already.
int makePrivate(const QString& path);

} // namespace filetree
