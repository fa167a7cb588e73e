// PackagePart, readPackage, writePackage: the parts of a zip package (.docx, .xlsx)
#pragma once
// A word-processing document is small: its parts are read whole into memory and written whole.
// The archive is made in memory and saved in one step, so a failed save leaves no half file and
// the path goes to the system as Qt names it (no library's own file-name encoding is involved).
#include <QByteArray>
#include <QString>

#include <vector>

namespace wb {

struct PackagePart {
    QString name;   // as in the archive, e.g. "word/document.xml"
    QByteArray data;
};

// Every part of the zip package held in Bytes, in archive order. Throws WorkbookError naming
// FileName when Bytes are no zip or a part is larger than any document of ours.
std::vector<PackagePart> readPackage(const QByteArray& Bytes, const QString& FileName);
// The part named Name, or nullptr.
PackagePart* findPart(std::vector<PackagePart>& Parts, const QString& Name);

// Writes the parts, deflated and in the order given, as the zip package Path (replaced whole).
// False with the reason in *Error when it could not be written.
bool writePackage(const QString& Path, const std::vector<PackagePart>& Parts, QString* Error = nullptr);

} // namespace wb
