/*
 * Walks a path that does not exist name by name from its root, keeping each name found as written
 * and otherwise taking a folder entry equal to it once both are folded to the cedilla; one name
 * without a match gives back the original path.
 */
#include "core/pathletters.h"

#include "platform/dbf/cp1250.h"

#include <QDir>
#include <QFileInfo>

namespace pathletters {

QString OnDisk(const QString& Path)
{
    const QString clean = QDir::fromNativeSeparators(Path.trimmed());
    if (clean.isEmpty() || QFileInfo::exists(clean) || QFileInfo(clean).isSymLink())
        return Path;
    const QStringList parts = clean.split(QLatin1Char('/'));
    QString found = parts.front();
    for (int i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const QString next = found + QLatin1Char('/') + part;
        // An empty part comes from a doubled or trailing slash and is kept as it is.
        if (part.isEmpty() || QFileInfo::exists(next)) {
            found = next;
            continue;
        }
        const QString folded = cp1250::toCedilla(part);
        QString match;
        // For an absolute path such as /a/b the first part is empty, so the root itself must be
        // listed.
        const QStringList names = QDir(found.isEmpty() ? QStringLiteral("/") : found)
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names)
            if (name != part && cp1250::toCedilla(name) == folded) {
                match = name;
                break;
            }
        if (match.isEmpty())
            return Path;
        found += QLatin1Char('/') + match;
    }
    return Path.contains(QLatin1Char('\\')) ? QDir::toNativeSeparators(found) : found;
}

} // namespace pathletters
