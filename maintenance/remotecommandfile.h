// RemoteCommandFile: one request or answer of the remote backup service, held in one file.
#pragma once
// Text lines ended by CR LF in Windows-1250: command lines ("/COMMAND value"), one
// "#ATTACH name : size" line per attached file, "/END"; then the attached files' bytes back to
// back, in the order of their lines. An answer's attachments are read from the END of the file:
// the bytes between "/END" and them are not looked at.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QFile;

namespace RemoteCommandFile {

// Writes CommandLines, an "#ATTACH" line for each attachment path that names a file, "/END" and
// the attachments' bytes. False (and no file left) when the file cannot be written or an
// attachment cannot be read; Error then says why.
bool Write(const QString& FileName, const QStringList& CommandLines, const QStringList& Attachments,
           QString* Error = nullptr);

// The text part Write puts before the attachments' bytes.
QByteArray Text(const QStringList& CommandLines, const QStringList& Attachments);

struct Key {
    QString Command;  // trimmed and upper-cased when the line holds a blank, else the line as it is
    QString Value;    // trimmed, at most 1000 characters
};

struct Attachment {
    QString Name;
    qint64 Size = 0;
};

struct Answer {
    QList<Key> Keys;                // the lines before "/END" (or before "/PASS NO"), in order
    QList<Attachment> Attachments;  // from the "#ATTACH" lines
    bool PasswordRefused = false;   // reading stopped at "/PASS NO"
    bool Damaged = false;           // an "#ATTACH" size that is not a whole number of 0 or more,
                                    // a line above MaxLine bytes or more than MaxLines lines
    qint64 TextEnd = -1;            // offset just after the "/END" line; -1 when there is none
    qint64 FileSize = 0;
};

// Bounds on an answer's text part: it is read line by line into memory.
inline constexpr qint64 MaxLine = 64 * 1024;
inline constexpr int MaxLines = 10000;

// Reads the text part of FileName. A missing file reads as an empty answer.
Answer Read(const QString& FileName);

// The attachment names an answer to these request lines may carry: "Stoc.dbf" after
// "/GET_STOC", the identifier as written after "/GET_FILE".
QStringList ExpectedNames(const QStringList& CommandLines);

// True when every attachment has an expected bare name, given once, and the sizes fit between
// the text part and the end of the file.
bool AttachmentsFit(const Answer& Answer, const QStringList& Expected);

// Copies the attachments, taken from the end of In, into Folder (replacing files of the same
// names); after each file, between calls, runs Step. False when a file cannot be written.
bool Extract(QFile& In, const Answer& Answer, const QString& Folder, QString* Error,
             const std::function<void()>& Step);

} // namespace RemoteCommandFile
