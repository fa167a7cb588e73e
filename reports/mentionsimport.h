// mentions: the special mentions (chapter 16) of another program's "Mentiuni.xls"
#pragma once
// TStatistica::ImportXlsFolder (reports/mentionsimport.cpp) asks for the other program's export
// folder and adds every mention of its "Mentiuni.xls" to the household that carries the
// mention's position identifier in Identificare.IDPOZ. The steps below need no window.
//
// The sheet: row 1 a heading; a mention begins on a row with the identifier in column 2 and
// the text in column 3, and goes on over the rows below whose column 3 is empty, each adding
// "\r" and its column 1. Nothing is replaced: a second run adds every mention again.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace mentions {

// Bad input that stops the import before anything is written; the text is for the operator.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

// The file of the folder: "Mentiuni.xls", else "Mentiuni.xlsx", in any letter case; empty
// when there is neither.
QString SourceFile(const QString& Folder);

// Position identifier -> household (the first in IDPOZ order). Throws ImportError when
// Identificare has no column IDPOZ.
QHash<qint64, qint64> HouseholdsByPosition(const QString& DataDir);

struct Mention {
    qint64 IDID = 0;
    QString Text;   // cleaned
};
// Walks rows 2 .. LastRow; Cell(row, col) is a cell's text. A mention whose identifier names
// no household is passed over, and the row after it is taken as the beginning of a mention.
// An empty identifier reads 0; any other text that is not a whole number throws ImportError.
// Step runs once per row walked.
std::vector<Mention> Collect(int LastRow, const std::function<QString(int, int)>& Cell,
                             const QHash<qint64, qint64>& Households,
                             const std::function<void(int Row)>& Step = {});

// The rows of one mention: pieces of 120 characters.
QStringList Pieces(const QString& Text);

// Appends the mentions to Cap16 in one data-folder transaction, each numbered from RAND 1;
// returns the rows added. A failure adds nothing.
int Store(const QString& DataDir, const std::vector<Mention>& Mentions);

} // namespace mentions
