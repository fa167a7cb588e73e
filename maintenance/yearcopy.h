// TMutaAnF: the copy of chosen chapters of chosen households from one register year to another,
// and the two chapter 2a copies within a year; TZonareF (building zones per locality) with its
// chapter 7 semester copy beside it.
#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class TForm1Log;
class TForm1Routines;

// What one copy does: years as the year list shows them, their slots (1-5) in that list, the
// household filters ("" = every value) and the chapter boxes checked (numbers 1-19, no 4).
struct YearCopyChoice {
    QString Source, Target;
    int SourceSlot = 0, TargetSlot = 0;
    QString TipRA, Localit, Volum, Poz;
    QList<int> Boxes;
};

class TMutaAnF : public QDialog {
public:
    TMutaAnF(TForm1Routines& routines, TForm1Log& log, QWidget* parent = nullptr);

    // Refills the lists from years and the data folder; shows the dialog; true when accepted.
    bool Execute(const QStringList& years);
    void FillLists(const QStringList& years);
    void MemoButClick();
    YearCopyChoice Choice() const;
    // Copies with the dialog's choices; messages, LASTPACK and the log line as a copy ends.
    void CopyYear();

    // The copy itself, all in one data-folder transaction: a failure changes nothing.
    // Throws dbf::Error (Locked when another writer holds the folder) or sql::SqlError.
    static void CopyChapters(const QString& dataDir, const YearCopyChoice& choice);
    // Tests make a chapter's copy fail through this (called before each table's copy).
    static std::function<void(const QString& code)> BeforeCopyChapter;

    // Chapter 2a of the year: row 5 = row 4 - row 6 where TOT4 >= TOT6; row 12 = row 11.
    static void CopyVineToBearing(const QString& dataDir, const QString& year);
    static void CopyForestRows(const QString& dataDir, const QString& year);

    QComboBox *DinAnul, *InAnul, *TipRA, *Localit, *Volum, *Poz;
    QCheckBox* CheckBox[20] = {};   // CheckBox[k] is "CheckBox<k>"; no 0 and no 4
    QPushButton *MemoBut, *CloseBut;
    bool Accepted = false;

private:
    TForm1Routines& m_routines;
    TForm1Log& m_log;
};

// "Zonare constructii": every building of the households of one locality gets one zone.
class TZonareF : public QDialog {
public:
    TZonareF(TForm1Routines& routines, TForm1Log& log, QWidget* parent = nullptr);

    void Execute();
    void FillLists();
    // Sets the zone; the window stays open for the next locality.
    void MemoButClick();
    // The change itself, in one data-folder transaction (cancelled households too).
    static void SetZone(const QString& dataDir, const QString& locality, const QString& zone);

    // Chapter 7 of the year: the second semester takes the first, rows 1-121.
    static void CopyCap7SemIToSemII(const QString& dataDir, const QString& year);

    QComboBox *Localit, *Zona;
    QPushButton *MemoBut, *CloseBut;

private:
    TForm1Routines& m_routines;
    TForm1Log& m_log;
};

// Gives the main window its year copy and its chapter copy commands.
void ConnectYearCopy();
