// TObsEdit: chapter 16 ("Mentiuni speciale")
#pragma once
// Chapter 16 ("Mentiuni speciale"): one free text per household, stored in Cap16 as numbered
// pieces of at most 120 characters (RAND 1, 2, 3 ...), and the dialog that edits it.
#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace mentions {

inline constexpr int kPieceLength = 120;   // width of Cap16.OBS

// The text as it is stored: blanks and line breaks trimmed at both ends, every line break
// as CR LF; quotes and apostrophes stay as typed.
QString StoredText(const QString& typed);

// The pieces of a stored text, in RAND order. The table keeps its text fields without
// trailing blanks, so a piece that is followed by another never ends in a blank: it ends
// after its last other character and the blanks open the next piece.
QStringList SplitPieces(const QString& text, int length = kPieceLength);

// The text the page shows for a stored text: "~" separates lines (a last "~" adds no empty
// line), CR LF inside a piece is a line break.
QString ShownText(const QString& stored, QChar lineSep = QLatin1Char('~'));

} // namespace mentions

class TObsEdit : public QDialog {
    Q_OBJECT
public:
    explicit TObsEdit(QWidget* parent = nullptr);

    // Shows the editor modally with the focus in the text; true when "&Memoreaza" closed it.
    bool Execute();

    void PopupMenu1Popup();
    void Copie1Click();
    void Lipeste1Click();

    QLabel* TitluL;
    QPlainTextEdit* ObsMemo;
    QPushButton* MemoBut;
    QPushButton* CloseBut;
    QMenu* PopupMenu1;
    QAction* Copie1;
    QAction* Lipeste1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
