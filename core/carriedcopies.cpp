/*
 * Brings a file in a folder up to date with a resource built into the program, but only while
 * nobody has edited that file. RefreshCopy hashes the resource and the file and compares the two.
 * When they differ, the file's digest must be one the program is known to have written, found
 * either in the folder's record or in the built-in table, before it is overwritten. Each
 * successful write is recorded, so that a later run can tell an untouched copy from an edited one.
 */
#include "core/carriedcopies.h"

#include "core/routines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace carried {
namespace {

// Digests of the templates earlier builds carried, by file name: folders made before the record
// existed hold such copies with nothing to say they are untouched.
struct Earlier {
    const char* file;
    const char* sha256;
};
// A file name may stand on several rows, and a match on any of them counts. Digests must be in
// lowercase hex, since they are compared byte for byte with the output of toHex.
const Earlier kEarlier[] = {
    {"EviPop.xlsx", "3f71f35ad50cdf0529f8173968380b61ee4a6da7c3942af60bbba04b3cd53c45"},
    {"EviPop.xlsx", "a55ea3eaa592c1cdfe1e1f66b5f395cfd2b301f42c3be6e8cbb6d74085aac0c5"},
    {"EviPop.xlsx", "335f5ded7566c7989c6529c6d03044f9e4b3876a94a3809309570ab3b0b82895"},
    {"ListaPers.xlsx", "023f07ed686549bf015e314f641004cda38f5b169ff817b88f83c51f065f5643"},
    {"ListaPers.xlsx", "ca48eb303c56b514ae6fc2cbdb8714d4fa7cf94bea69471a1a5b04b6ca31826a"},
    {"ListaPers.xlsx", "a07f36742c1664d8a848284007186e185193740e569492129b3ed31bd61c8f8c"},
    {"ModelOpis.xlsx", "619accc93838d5c0e27d8c100bcfa85b66a5e28e2f858fc4c657d3dccdae802c"},
    {"ModelOpis.xlsx", "d501f94d346e11c0b82abd5ec1e39d60664a3c00c5e30528f413fffd36967dca"},
    {"ModelOpis.xlsx", "0789ad22b50602585f80406b666c197046ab327cfe58ab509cc3693d2ab4c1e8"},
    {"ModelOpis.xlsx", "80449fb1c31ce88671457f65723b3e8dc4f2ae9559d932069ab95d057a0da15d"},
    {"Adv.rtf", "053258fe580ea85665d562b3c1f60d1ab3552fb3751084918ca6dc962692b850"},
};

QByteArray digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Empty only when the file cannot be opened: a file of zero bytes still gives 64 hex digits.
QByteArray fileDigest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Lowercased so that the spelling on disk does not matter: "EviPop.xlsx" and "EVIPOP.XLSX" both
// give "Copii/evipop.xlsx".
QString key(const QString& FileName)
{
    return QStringLiteral("Copii/") + QFileInfo(FileName).fileName().toLower();
}

void remember(const QString& FileName, const QByteArray& sha)
{
    QSettings record(RecordFile(QFileInfo(FileName).absolutePath()), QSettings::IniFormat);
    record.setValue(key(FileName), QString::fromLatin1(sha));
    record.sync();
}

// An absent record entry reads as an empty text, which would equal an empty digest, so the caller
// must rule out an empty sha first, as RefreshCopy does.
bool carriedBefore(const QString& FileName, const QByteArray& sha)
{
    const QSettings record(RecordFile(QFileInfo(FileName).absolutePath()), QSettings::IniFormat);
    if (record.value(key(FileName)).toString().toLatin1() == sha)
        return true;
    const QString name = QFileInfo(FileName).fileName();
    for (const Earlier& e : kEarlier)
        if (name.compare(QLatin1String(e.file), Qt::CaseInsensitive) == 0 && sha == e.sha256)
            return true;
    return false;
}

} // namespace

QString RecordFile(const QString& Folder)
{
    return QDir(Folder).filePath(QStringLiteral("ModeleCopiate.ini"));
}

CopyResult RefreshCopy(const QString& ResType, const QString& ResName, const QString& FileName)
{
    const QByteArray bytes = TForm1Routines::ResourceBytes(ResType, ResName);
    const bool present = QFileInfo::exists(FileName);
    if (bytes.isEmpty())
        return present ? CopyResult::Kept : CopyResult::Failed;
    const QByteArray carriedSha = digest(bytes);
    if (present) {
        const QByteArray sha = fileDigest(FileName);
        if (sha == carriedSha) {
            // Recorded even though nothing was written: a copy without an entry gets one here, and
            // can still be recognised as untouched once the template changes.
            remember(FileName, sha);
            return CopyResult::Current;
        }
        // An edited copy, an unreadable one or one open in an office program stays as it is.
        if (sha.isEmpty() || !carriedBefore(FileName, sha) || TForm1Routines::FileInUse(FileName))
            return CopyResult::Kept;
    }
    if (!TForm1Routines::SaveResource(ResType, ResName, FileName))
        return present ? CopyResult::Kept : CopyResult::Failed;
    // Recorded only after the write succeeded, so the entry does not name a template that never
    // reached the folder.
    remember(FileName, carriedSha);
    return CopyResult::Written;
}

} // namespace carried
