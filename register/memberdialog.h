#pragma once
// The member dialog of chapter 1 ("Componenta gospodariei"): row number, names, personal
// code, relation to the head, deceased mark, the land the member holds and free mentions.
// It checks what was typed (names, row 1 kept as head, one living head, the code, the same
// code in another household, a second living spouse) and writes nothing: the member page
// reads its controls after a true Execute.
//
//   OmAdd->ClearFields();
//   ... fill the controls for a modification ...
//   if (OmAdd->Execute("Modificare date", idid, headDeceased, "2")) ... read the controls ...
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCNPEdit;
class TForm1Routines;
class TNumericF;

class TOmAdd : public QDialog {
    Q_OBJECT
public:
    static constexpr int LandColumns = 11;
    static constexpr int MentionsLength = 240;

    explicit TOmAdd(TForm1Routines& Routines, QWidget* parent = nullptr);

    // The working year, for the checks' look-ups.
    std::function<QString()> YearSource;

    void ClearFields();
    // True when the operator saved. RowText "1" locks the row number (the head's row).
    bool Execute(const QString& Title, const QString& HouseholdId, bool HeadDeceased, const QString& RowText);
    // Execute's part before showing the dialog.
    void Prepare(const QString& Title, const QString& HouseholdId, bool HeadDeceased, const QString& RowText);
    // COD of a relation text: 1 head, 2 spouse, 3 child, 4 relative, 5 not related, 0 other.
    static int KinshipCode(const QString& Text);
    // The 14 relation texts in list order.
    static const QStringList& Relations();
    // Labels of the land columns SUP1 .. SUP11.
    static const std::array<const char*, LandColumns> LandLabels;
    void MemoButClick();

    QLabel* TitleL;
    TNumericF* NrRand;
    QLineEdit* Nume;
    QLineEdit* Init;
    QLineEdit* Prenume;
    TCNPEdit* CNP;
    QComboBox* Denum;
    QComboBox* Decedat;
    std::array<TNumericF*, LandColumns> SUP{};   // SUP[0] is column SUP1
    QPlainTextEdit* Mentiuni;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool duplicateCodeAccepted();
    bool spouseAccepted();
    QString dataFile(const char* Table) const;

    TForm1Routines& m_routines;
    bool Accepted = false;
    QString HouseholdId;
    QString RowText;
    bool HeadDeceased = false;
};
