// Certificates whose tables print their header rows again on every page they run onto.
#pragma once
// LibreOffice, the print path, ignores the repeated-header mark (\trhdr) of RTF tables. A filled
// certificate whose model marks header rows is therefore handed to LibreOffice once more: each
// marked row gets a bookmark in its first cell, LibreOffice turns the RTF into a .docx exactly
// as it would open it, and the bookmarked leading rows of each table get w:tblHeader, which Word
// and LibreOffice both repeat on every page the table runs onto. The clerk's models stay RTF as
// they were. Certificates made so before were ".fodt"; they still open where a program reads it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace certificates {

// The bookmark names the marks take; nothing else in a document is expected to start so.
extern const char* const kHeaderMark;

// Bookmarks the first cell of every top-level table row that carries \trhdr. The count marked.
int MarkHeaderRows(QByteArray& Rtf);
// Makes the leading marked rows of each table of a WordprocessingML body (word/document.xml)
// header rows (w:tblHeader) and drops every mark. The count of tables given header rows.
int RepeatMarkedRows(QByteArray& DocumentXml);

// The certificate Rtf made again as "<same name>.docx" beside it, with its marked header rows
// repeated, and Rtf removed. "" when its model marks no header rows (Rtf is kept, *Why stays
// empty) or when the conversion failed (Rtf is kept, the reason in *Why). WorkDir is a temporary
// folder of the program's; the conversion's own files go under it.
QString RepeatHeaderRows(const QString& Rtf, const QString& WorkDir, QString* Why = nullptr);

// The document of an issued certificate: "<Folder>/<Id>.docx" when it exists, else an earlier
// ".fodt", else the RTF.
QString IssuedDocument(const QString& Folder, const QString& Id);
// Every form an issued certificate may have, for deleting and copying.
QStringList IssuedForms(const QString& Folder, const QString& Id);

} // namespace certificates
