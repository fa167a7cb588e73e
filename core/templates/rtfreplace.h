// TRTFReplace: writes a document from an RTF template whose bracketed markers ("[CONTINUT]")
#pragma once
// Writes a document from an RTF template whose bracketed markers ("[CONTINUT]") stand for
// values: the template's header, then its body once per copy with the markers replaced,
// then the closing brace. The template is handled as Windows-1250 bytes, line by line; the
// service knows of RTF only the header boundary "\pard", "\page" and the group braces.
//
//   TRTFReplace rtf;
//   rtf.RTFSursa = model; rtf.RTFDest = output;
//   if (!rtf.WriteHeader()) return;
//   rtf.AddPair("[NUME]", name);           // a marker added n times in a row fills n lines
//   rtf.Generate(1);
//   rtf.Finish();
//   rtf.ShowDocument();
//
// A value given as text can never act as RTF: its backslashes are doubled, its braces become
// parentheses and its characters outside ASCII are written as \'hh. A fragment the program
// builds itself with its own control words (" \par ", "\tab ") goes in through AddRTF, with
// any text inside it made safe by RTFText.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class TRTFReplace : public QObject {
    Q_OBJECT
public:
    explicit TRTFReplace(QObject* parent = nullptr);

    QString RTFSursa;  // template file
    QString RTFDest;   // output file

    QList<QByteArray> Keys;    // markers, in the order added (Windows-1250)
    QList<QByteArray> Values;  // RTF bytes, parallel to Keys; callers may overwrite them
    int RunNext = -1;          // next entry of a run in progress, -1 for none

    // Creates (or empties) RTFDest and copies the template's header into it. False, with a
    // message for a template that has no "\pard", when nothing could be written.
    bool WriteHeader();
    // Appends a marker and its value as text.
    void AddPair(const QString& Key, const QString& Value);
    // Appends a marker and an RTF fragment the program built, taken as it stands.
    void AddRTF(const QString& Key, const QByteArray& Fragment);
    // Appends the template's body Copies times, "\page" between copies. False (with a
    // message) when the output could not be written.
    bool Generate(int Copies);
    // Appends the closing "}". False (with a message) when the output could not be written.
    bool Finish();
    // Empties both lists and ends any run in progress.
    void Clear();
    // Opens RTFDest with the program the desktop associates with it.
    void ShowDocument();

    // One template line with its markers replaced; the entries whose values went in are
    // added to *used when given.
    QByteArray ReplaceInLine(const QByteArray& Line, QSet<int>* used = nullptr);
    // Count of "{" minus count of "}".
    static int BraceBalance(const QByteArray& Line);

    // Text as RTF bytes: Windows-1250, "\" doubled, braces as parentheses, bytes outside
    // ASCII as \'hh.
    static QByteArray RTFText(const QString& Value);

private:
    bool WriteFailed();
};
