// TListe: the lists of households by conditions on chapter values, and the position index
#pragma once
// "Liste Diverse": the operator builds conditions (TFiltruAdd) in a table private to one
// opening, chooses a locality, a register type and whether all conditions or one must hold,
// and gets the list of the matching households of the working year as a workbook made from
// the template MLIST, one value column per condition. The same window makes the position
// index (template MREP) without showing itself.
//
//   TListe liste(routines, settings);
//   liste.Year = "2017";
//   liste.Execute();                 // the window; "&Arata Lista" writes the list
//   liste.PositionIndexReport();
#include "reports/listconditions.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QComboBox;
class QPushButton;
class QRadioButton;
class QTableWidget;
class TForm1Routines;
class TForm1Settings;
namespace sql { class Query; }

namespace condlists {

// What one list is made of.
struct ListChoice {
    QString DataDir;
    QString Locality;     // "" for every locality
    int Type = 0;         // register type 1-4; 0 for every type
    int Year = 0;         // the working year
    bool AllRequired = true;
    std::vector<Condition> Conditions;   // in IDFIL order
};

// Fills the work table temp.LBun: the candidate households joined with their values VAL1...
// (one line per building for a chapter 11 condition). Engine errors reach the caller.
void FillList(const ListChoice& choice);
// Writes the list into the next report workbook of routines' program folder; returns its path
// ("" when no report name was free). Engine and workbook errors reach the caller.
QString WriteList(TForm1Routines& routines, const ListChoice& choice, bool open);
// The position index of every household not cancelled, the same way.
QString WritePositionIndex(TForm1Routines& routines, bool open);

} // namespace condlists

class TListe : public QDialog {
    Q_OBJECT
public:
    TListe(TForm1Routines& Routines, TForm1Settings& Settings, QWidget* parent = nullptr);
    ~TListe() override;

    QComboBox* Localit;
    QComboBox* TipRA;
    QTableWidget* SMDBGrid3;
    QPushButton* Button1;
    QPushButton* Button2;
    QRadioButton* ConditiiObligatorii;
    QRadioButton* RadioButton2;
    QPushButton* MemoBut;
    QPushButton* CloseBut;
    TFiltruAdd* FiltruAdd;
    std::unique_ptr<sql::Query> Cx;
    QString FiltruPath;

    QString Year;              // the working year's text
    bool OpenReport = true;    // shows the finished workbook
    QString OutputFile;        // the last workbook written

    void Execute();
    void Button1Click();
    void Button2Click();
    void MemoButClick();
    void PositionIndexReport();
    // Opens Cx again and shows the conditions, the last one current.
    void ReopenConditions();
    // The conditions of Cx in IDFIL order.
    std::vector<condlists::Condition> Conditions() const;

private:
    void showError(const QString& text);
    TForm1Routines& m_routines;
    TForm1Settings& m_settings;
};

// Wires the main window's entries "Liste dupa bunuri in proprietate" and "Repertoar Pozitii".
void ConnectConditionLists();
