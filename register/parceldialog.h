#pragma once
// The parcel dialog of chapter 2b ("Identificarea pe parcele"): the deed, the holders, the
// place of the parcel, its category, area and neighbours. It checks what was typed and
// writes nothing: the parcels page reads its controls after a true Execute. Made once and
// reused, it keeps its values between showings (adding again to the same household starts
// from the last deed, tarla, neighbours, mentions and holders).
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TForm1Routines;
class TNumericF;

class TParcelaAdd : public QDialog {
    Q_OBJECT
public:
    static constexpr int HoldersLength = 240;
    static constexpr int MentionsLength = 254;

    explicit TParcelaAdd(TForm1Routines& Routines, QWidget* parent = nullptr);

    // The working year (for the lists) and the current household's member lines
    // ("1. POPESCU I. Ion").
    std::function<QString()> YearSource;
    std::function<QStringList()> MemberLines;

    void FillLists();
    void ClearFields(bool Keep);
    void FillHoldersFromMembers();
    bool Execute(bool AddMode, qint64 HouseholdId, const QString& RowCode, const QString& RowCodes);
    // Execute's part before showing the dialog.
    void Prepare(bool AddMode, qint64 HouseholdId, const QString& RowCodes);
    QString HoldersText() const;
    void MemoButClick();
    void Button1Click();

    // The area typed, whole square metres.
    qint64 Area() const;
    // Shows an area in Ha, Ari and mp (12345 m2: 1 ha, 23 ari, 45 mp).
    void SetArea(qint64 SquareMetres);
    // The holders text shown one holder a line (the text after the last ';' is not shown).
    static QStringList HolderLines(const QString& Text);
    // Holders text of lines: " line;" for each cleaned line, trimmed.
    static QString HoldersOf(const QStringList& Lines);
    // The zero date of the date picker: a deed without date.
    static QDate ZeroDate();

    bool Accepted = false;
    bool AddMode = false;
    QString RowCodes;
    qint64 HouseholdId = -1;

    QLabel* TitleL;
    TNumericF* Rand;
    QComboBox* Act;
    QLineEdit* NrAct;
    QDateEdit* DataElib;
    QPlainTextEdit* Titulari;
    QPlainTextEdit* Mentiuni;
    QComboBox* Tarla;
    QLineEdit* NrTarla;
    QLineEdit* NrParc;
    QLineEdit* NrCad;
    QLineEdit* BlocF;
    QComboBox* Incadrare;
    QComboBox* Categ;
    QCheckBox* InLoc;
    TNumericF* Ha;
    TNumericF* Ari;
    TNumericF* mp;
    QLineEdit* VecN;
    QLineEdit* VecE;
    QLineEdit* VecS;
    QLineEdit* VecV;
    QPushButton* MemoBut;
    QPushButton* Button1;
    QPushButton* CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TForm1Routines& m_routines;
};
