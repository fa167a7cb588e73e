// TAddAtestat, TAddCap13, TAddCap14: the dialogs of the record lists of chapters 12, 13 and 14
#pragma once
// Each dialog collects one row; the page that runs it writes the row with bound values.
// Values() gives the row's values in the order of Columns(); Load fills the dialog from a row.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1Routines;
class TNumericF;
namespace sql { class Query; }

// What the three dialogs share: the title label, "&Memoreaza" / "&Renunt", Enter to the next
// field and the saved flag.
class TRecordDialog : public QDialog {
    Q_OBJECT
public:
    TRecordDialog(TForm1Routines& Routines, const QString& Caption, QWidget* parent);

    virtual QStringList Columns() const = 0;
    virtual QVariantList Values() const = 0;
    virtual void Load(const sql::Query& Row) = 0;
    void MemoButClick();

    bool Saved = false;
    QLabel* TitluF;
    QPushButton *MemoBut, *CloseBut;

protected:
    // The checks of "&Memoreaza"; false after the first failing one has shown its balloon.
    virtual bool check() = 0;
    // The run of Execute once the fields are set.
    bool run(const QString& Title, QWidget* First);
    // Cleans a field's text and writes it back; true when it is not empty.
    static bool clean(QLineEdit* Edit);
    QLineEdit* edit(const char* Name, int MaxLength);
    QDateEdit* date(const char* Name);
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    TForm1Routines& m_routines;
    QFormLayout* m_form;
};

class TAddAtestat : public TRecordDialog {
    Q_OBJECT
public:
    TAddAtestat(TForm1Routines& Routines, QWidget* parent = nullptr);
    void ClearFields();
    bool Execute(bool Add, const QString& Title);
    QStringList Columns() const override;
    QVariantList Values() const override;
    void Load(const sql::Query& Row) override;

    QLineEdit *AvizNr, *Prod1, *Prod2, *Prod3, *Prod4, *AtestNr, *CARSeria, *CARNr;
    QDateEdit *AvizData, *AtestData, *CARData;

protected:
    bool check() override;
};

class TAddCap13 : public TRecordDialog {
    Q_OBJECT
public:
    TAddCap13(TForm1Routines& Routines, QWidget* parent = nullptr);
    // The working year (the household window's).
    std::function<QString()> YearSource;
    bool FillLists(qint64 Idid);
    bool Execute(bool Add, qint64 Idid, const QString& Title);
    QStringList Columns() const override;
    QVariantList Values() const override;
    void Load(const sql::Query& Row) override;

    QComboBox *NumeD, *NumeS, *SPN;
    QLineEdit *LocS, *StrNr, *NrInreg;
    QDateEdit *DataD, *DataInreg;

protected:
    bool check() override;
};

class TAddCap14 : public TRecordDialog {
    Q_OBJECT
public:
    TAddCap14(TForm1Routines& Routines, QWidget* parent = nullptr);
    void ClearFields();
    bool Execute(bool Add, const QString& Title);
    QStringList Columns() const override;
    QVariantList Values() const override;
    void Load(const sql::Query& Row) override;

    QLineEdit *NrO, *Carte, *NrAviz, *NrAdev, *NumeC;
    TNumericF *Supraf, *Pret;
    QDateEdit *DataO, *DataAviz, *DataAdev;

protected:
    bool check() override;
};

namespace records {

// A member's name as the succession list offers it: NUME INIT. PRENUME, or NUME PRENUME
// for a member without initial.
QString MemberName(const QString& Nume, const QString& Init, const QString& Prenume);

} // namespace records
