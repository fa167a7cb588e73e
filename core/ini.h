// IniFile, IniWriteError: settings files in the Windows profile-file format.
#pragma once
// Settings files in the Windows profile-file format, shared with data folders and machines
// that earlier builds wrote:
//   [Section]
//   Key=Value
// - section and key names are compared without regard to letter case, and the first match
//   counts; names and values are read with surrounding blanks trimmed, and a value enclosed
//   in a pair of matching quotes (' or ") is read without them;
// - the bytes are Windows-1250; lines end with CR LF (lines of a file that end otherwise are
//   kept as they are);
// - a value Windows-1250 cannot carry exactly (s and t with the comma below, which it would
//   turn into the cedilla forms, or a letter it lacks) is written as "@UTF8:" and its UTF-8
//   bytes, those outside printable ASCII and '%' as %XX: a folder named so is read back as
//   the same folder, and every other value stays as earlier builds write and read it;
// - writing a key changes only that key's line (a new key goes after the last entry of its
//   section, a new section at the end of the file); every other byte of the file stays, so a
//   write never reorders the file, and writing the value already stored writes nothing.
// Every call opens and closes the file: nothing is cached, so a value written by one window,
// process or machine is seen at once by the others. A write goes to a temporary file beside
// the target that replaces it only when complete, so a failed write never leaves half a file.
#include "platform/dbf/writeerror.h"
#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

// A settings file that could not be written. The message names the file.
class IniWriteError : public std::runtime_error {
public:
    // error: the system's error of the write that failed (taken where it is thrown), said in words.
    explicit IniWriteError(const QString& fileName, int error = writeerror::last());
    QString FileName() const { return m_fileName; }
    QString Message() const;
private:
    QString m_fileName;
};

class IniFile {
public:
    explicit IniFile(const QString& fileName) : m_fileName(fileName) {}
    QString FileName() const { return m_fileName; }

    // The value, or def when the file, the section or the key is missing.
    QString ReadString(const QString& section, const QString& key, const QString& def = {}) const;
    // Creates the file, the section and the key as needed. Line breaks in a value are written
    // as blanks: the format has no way to carry them, and a raw one would start a new entry.
    // Throws IniWriteError when the file cannot be written.
    // sync false: when the file keeps its length, only the bytes that change are written over
    // in place, without waiting for the disk (the identifier counters, settings.h); a write that
    // changes the length goes through the temporary file as always.
    void WriteString(const QString& section, const QString& key, const QString& value, bool sync = true);
    // The value stored (empty when none) and, from the same reading of the file, next(that
    // value) written in its place as WriteString writes: a counter's step reads the file once.
    QString ReplaceString(const QString& section, const QString& key,
                          const std::function<QString(const QString&)>& next, bool sync = true);

    // Text <-> file bytes (Windows-1250; s and t with the comma below become the cedilla
    // forms, a letter it lacks '?'): section and key names.
    static QString decode(const QByteArray& bytes);
    static QByteArray encode(const QString& text);
    // A value <-> its stored bytes: Windows-1250 when that carries it exactly, else the
    // "@UTF8:" form.
    static QString decodeValue(const QByteArray& bytes);
    static QByteArray encodeValue(const QString& text);

private:
    void write(const QByteArray& old, const QString& section, const QString& key, const QString& value, bool sync);

    QString m_fileName;
};
