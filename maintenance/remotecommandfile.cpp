/*
 * Puts a request into a single file and takes an answer apart again. The text part is built first
 * because it announces the sizes, then the attachments are copied behind it in the same order. On
 * the way back, Read only gathers keys, sizes and offsets. AttachmentsFit then judges them against
 * the names from ExpectedNames, and Extract does its arithmetic and joins paths without checks of
 * its own, so it must run only after AttachmentsFit returned true for the same Answer.
 */
#include "maintenance/remotecommandfile.h"

#include "core/ini.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>


namespace RemoteCommandFile {

namespace {

constexpr qint64 kChunk = 1 << 20;

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Copies Size bytes from In's position to Out.
bool copyBytes(QFile& In, QIODevice& Out, qint64 Size)
{
    // An empty read means error or early end, so a source shorter than Size fails instead of
    // looping forever. Size 0 succeeds at once.
    while (Size > 0) {
        const QByteArray piece = In.read(std::min(Size, kChunk));
        if (piece.isEmpty() || Out.write(piece) != piece.size())
            return false;
        Size -= piece.size();
    }
    return true;
}

// Extract appends the name to a folder path, so separators, a colon or ".." could lead outside
// that folder.
bool bareName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           !name.contains(QChar(0));
}

} // namespace

QByteArray Text(const QStringList& CommandLines, const QStringList& Attachments)
{
    QStringList lines = CommandLines;
    for (const QString& path : Attachments) {
        const QFileInfo fi(path);
        // A path that is not a file gets no line here; Write then fails on it.
        if (fi.isFile())
            lines << QStringLiteral("#ATTACH %1 : %2").arg(fi.fileName()).arg(fi.size());
    }
    lines << QStringLiteral("/END");
    return IniFile::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool Write(const QString& FileName, const QStringList& CommandLines, const QStringList& Attachments, QString* Error)
{
    // The request lives until it is sent and goes then: it is not synced to the disk (that
    // would cost more than the upload of a small archive), and a failed one is removed.
    QFile out(FileName);
    // Closes before removing, since Windows refuses to delete an open file.
    const auto failed = [&](const QString& text) {
        out.close();
        QFile::remove(FileName);
        fail(Error, text);
        return false;
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failed(QStringLiteral("Nu se poate scrie fisierul %1!").arg(FileName));
    const QByteArray text = Text(CommandLines, Attachments);
    if (out.write(text) != text.size())
        return failed(QStringLiteral("Nu se poate scrie fisierul %1!").arg(FileName));
    for (const QString& path : Attachments) {
        QFile in(path);
        if (!QFileInfo(path).isFile() || !in.open(QIODevice::ReadOnly) || !copyBytes(in, out, in.size()))
            return failed(QStringLiteral("Nu se poate citi fisierul %1!").arg(path));
    }
    // Earlier writes may have only reached QFile's buffer, so a full disk can first show here.
    if (!out.flush())
        return failed(QStringLiteral("Nu se poate scrie fisierul %1!").arg(FileName));
    return true;
}

Answer Read(const QString& FileName)
{
    Answer answer;
    QFile in(FileName);
    if (!in.open(QIODevice::ReadOnly))
        return answer;
    answer.FileSize = in.size();
    for (int count = 0; !in.atEnd(); ++count) {
        // The extra byte leaves room for the line feed; a piece of 65536 bytes or more without one
        // is refused.
        QByteArray raw = in.readLine(MaxLine + 1);
        // The text part is small: a line or a count beyond the bounds is no answer.
        if (count >= MaxLines || (raw.size() >= MaxLine && !raw.endsWith('\n'))) {
            answer.Damaged = true;
            break;
        }
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString line = IniFile::decode(raw);
        if (line.trimmed().toUpper() == QLatin1String("/END")) {
            // readLine has consumed the line's ending too: "/END" CR LF starting at offset 100
            // gives 106.
            answer.TextEnd = in.pos();
            break;
        }
        Key key;
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0) {
            key.Command = line;
        } else {
            key.Command = line.left(blank).trimmed().toUpper();
            key.Value = line.mid(blank + 1, 1000).trimmed();
        }
        // Stops before the key is appended, so Keys lacks it and TextEnd stays -1.
        if (key.Command == QLatin1String("/PASS") && key.Value.toUpper() == QLatin1String("NO")) {
            answer.PasswordRefused = true;
            break;
        }
        if (key.Command == QLatin1String("#ATTACH")) {
            const qsizetype colon = key.Value.indexOf(QLatin1Char(':'));
            bool whole = colon >= 0;
            // "Stoc.dbf : 1200" gives 1200; an empty, non-numeric or overflowing size clears
            // whole.
            const qint64 size = whole ? key.Value.mid(colon + 1).trimmed().toLongLong(&whole) : 0;
            if (!whole || size < 0) {
                answer.Damaged = true;
                break;
            }
            answer.Attachments.append({key.Value.left(colon).trimmed(), size});
        }
        // "#ATTACH" lines land in Keys as well as in Attachments.
        answer.Keys.append(key);
    }
    return answer;
}

QStringList ExpectedNames(const QStringList& CommandLines)
{
    QStringList names;
    for (const QString& line : CommandLines) {
        const QString t = line.trimmed();
        const qsizetype blank = t.indexOf(QLatin1Char(' '));
        const QString command = (blank < 0 ? t : t.left(blank)).toUpper();
        if (command == QLatin1String("/GET_STOC"))
            names << QStringLiteral("Stoc.dbf");
        else if (command == QLatin1String("/GET_FILE") && blank > 0)
            names << t.mid(blank + 1).trimmed();
    }
    return names;
}

bool AttachmentsFit(const Answer& Answer, const QStringList& Expected)
{
    if (Answer.Damaged)
        return false;
    if (Answer.Attachments.isEmpty())
        return true;
    if (Answer.TextEnd < 0)
        return false;
    QStringList seen;
    // Subtracting from what is left avoids a sum that could overflow. With FileSize 1000 and
    // TextEnd 100, room is 900; sizes 600 and 400 fail, as 400 exceeds the remaining 300.
    qint64 room = Answer.FileSize - Answer.TextEnd;
    for (const Attachment& a : Answer.Attachments) {
        if (!bareName(a.Name) || !Expected.contains(a.Name) || seen.contains(a.Name) || a.Size > room)
            return false;
        seen << a.Name;
        room -= a.Size;
    }
    return true;
}

bool Extract(QFile& In, const Answer& Answer, const QString& Folder, QString* Error, const std::function<void()>& Step)
{
    qint64 total = 0;
    for (const Attachment& a : Answer.Attachments)
        total += a.Size;
    // With FileSize 1000 and attachments of 800 bytes in total, copying starts at offset 200.
    if (!In.seek(Answer.FileSize - total)) {
        fail(Error, QStringLiteral("Nu se poate citi fisierul %1!").arg(In.fileName()));
        return false;
    }
    for (const Attachment& a : Answer.Attachments) {
        // QSaveFile replaces the target only on commit, so a failed copy leaves an existing file
        // intact; attachments committed earlier in the loop stay.
        QSaveFile out(Folder + QLatin1Char('/') + a.Name);
        if (!out.open(QIODevice::WriteOnly) || !copyBytes(In, out, a.Size) || !out.commit()) {
            fail(Error, QStringLiteral("Nu se poate scrie fisierul %1!").arg(out.fileName()));
            return false;
        }
        if (Step)
            Step();
    }
    return true;
}

} // namespace RemoteCommandFile
