// TFiltruAdd and the chapter table of the lists by conditions
#pragma once
// A condition of a list names a chapter, one of its rows and one of its columns, and a minimum
// and a maximum (0 = no bound). The chapter table says which rows, columns and unit the
// condition dialog offers and which record column and divisor a condition reads.
//
//   TFiltruAdd dialog(routines);
//   dialog.Year = "2017";               // chapter 11's only column
//   if (dialog.Execute()) { dialog.Capitol->currentText(); dialog.Minim->Value(); ... }
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class TForm1Routines;
class TNumericF;

namespace condlists {

struct ChapterColumn {
    const char* caption;
    const char* prefix;   // record column prefix: TOT1, SEMII12 ...
    int divisor;          // stored whole number / divisor = shown unit; 1 = none
};

struct ChapterItem {
    const char* caption;  // the item of the chapter list, exactly
    const char* grid;     // the household window's grid holding the row titles; "" for chapter 11
    const char* unit;
    std::vector<ChapterColumn> columns;
};

// The 18 items in list order; chapter 11 is the last.
const std::vector<ChapterItem>& Chapters();
// The chapter code of an item: its text before the first '-', trimmed, upper case.
QString ChapterCode(const QString& itemText);
// The item of a chapter code; nullptr for an unknown code.
const ChapterItem* ChapterOf(const QString& code);
// The rows a chapter offers (chapter 11: its three building quantities).
QStringList ChapterRows(const ChapterItem& item);
// Row 3 of chapter 11, the building type, is a text code: no bound can test it.
bool IsTextRow(const QString& code, int row);

// A condition as stored: row and column counted from 1.
struct Condition {
    qint64 Id = 0;
    QString Cap;
    int Row = 0;
    int Column = 0;
    QString Caption;
    double Minimum = 0;
    double Maximum = 0;
};

// The value read for a condition, as SQL over the chapter alias: "COALESCE(B.TOT1,0)/10000.0";
// a blank number counts as 0. yearSlot (1 to 5) picks chapter 11's column of the working year.
// Throws sql::SqlError for a condition no chapter offers.
QString ValueExpression(const Condition& c, const QString& alias, int yearSlot);

// Whether a condition's value is a whole count (divisor 1, or a building's year): no decimals.
bool IsWholeCount(const Condition& c);

// The test of the list's values VAL1 ... VALn: "WHERE ((VAL1>=? AND VAL1<=?) AND (VAL2>=?))" with
// the bounds in params. Conditions are joined by AND when all are required, else by OR; the
// joins are nested as a balanced tree, so a thousand conditions stay within SQLite's limits.
// Empty when no condition has a bound.
QString ConditionLines(const std::vector<Condition>& conditions, bool allRequired, QVariantList& params);

} // namespace condlists

class TFiltruAdd : public QDialog {
    Q_OBJECT
public:
    explicit TFiltruAdd(TForm1Routines& Routines, QWidget* parent = nullptr);

    QComboBox* Capitol;
    QComboBox* Rand;
    QComboBox* Coloana;
    TNumericF* Minim;
    TNumericF* Maxim;
    QLabel* UM1;
    QLabel* UM2;
    QPushButton* MemoBut;
    QPushButton* CloseBut;
    bool Accepted = false;
    QString Year;   // the working year's text

    bool Execute();
    void CapitolChange();
    void MemoButClick();
    // The chosen chapter's code; "" when none is chosen.
    QString ChapterCodeChosen() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm1Routines& m_routines;
};
