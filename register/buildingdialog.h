#pragma once
// The building dialog of chapter 11 ("Cap.11 - Constructii existente"): address, zone, built
// area, building code (type and destination), year of completion and remarks. It checks what
// was typed and writes nothing: the buildings page reads its controls after a true Execute.
//
//   AddCap11->ClearFields();
//   AddCap11->SelectCode("B.2.k.");       // fill for a modification
//   if (AddCap11->Execute("Modificare constructie")) ... AddCap11->BuildingCode() ...
//
// IsDwelling needs no dialog: the certificates ask it of every building code of a household.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1Routines;
class TNumericF;

class TAddCap11 : public QDialog {
    Q_OBJECT
public:
    explicit TAddCap11(TForm1Routines& Routines, QWidget* parent = nullptr);

    // The working year: the year of completion may not pass it.
    std::function<QString()> YearSource;

    // The eight type texts and the 17 destination texts, in list order.
    static const QStringList& Types();
    static const QStringList& Destinations();
    // The first type / destination item a code names (its first four / its fifth and sixth
    // characters), -1 when none.
    static int TypeIndex(const QString& Code);
    static int DestinationIndex(const QString& Code);
    // True only for destination "a." (characters 5-6 of the code, any case).
    static bool IsDwelling(const QString& Code);

    void ClearFields();
    bool Execute(const QString& Title);
    // Execute's part before showing the dialog.
    void Prepare(const QString& Title);
    // Selects the type and destination a code names; none where none matches.
    void SelectCode(const QString& Code);
    // First four characters of the type item and first two of the destination item.
    QString BuildingCode() const;
    void MemoButClick();
    void Tip1Change();

    bool Saved = false;

    QLabel* TitluF;
    QComboBox* Adresa;
    QComboBox* Zona;
    TNumericF* Supraf;
    QComboBox* Tip1;
    QLabel* Tip1L;
    QComboBox* Tip2;
    TNumericF* AnulT;
    QLineEdit* Det;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TForm1Routines& m_routines;
};
