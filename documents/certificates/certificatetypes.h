// TDefAdev, TAdeverintaF: the new-type dialog and the certificate form's type management.
#pragma once
// Certificate types are rows of Adeverinte with a model file "ModAdev<IDADEV>.rtf" each.
// The issue itself (numbers, holder, filling the model) is in certificateissue.cpp.
#include "documents/certificates/certificateissue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

class TForm1Log;
class TForm1Routines;
class TNumericF;
class TAdeverintaF;
class TRTFReplace;

class TDefAdev : public QDialog {
    Q_OBJECT
public:
    TDefAdev(TForm1Log& Log, TForm1Routines& Routines, TAdeverintaF& Form, QWidget* parent = nullptr);

    QLineEdit* TipAdev;
    TNumericF* TaxaT;
    QLineEdit* Serveste;
    QLineEdit* Obs;
    QList<QCheckBox*> CheckBoxes;   // CheckBox1 .. CheckBox22
    QPushButton* MemoBut;
    QPushButton* CloseBut;
    QPushButton* Button3;   // "&Editeaza Matrita"
    QPushButton* Button1;   // "&Refa Matrita initiala"

    bool Execute();
    void MemoButClick();
    void Button3Click();
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TForm1Log& m_log;
    TForm1Routines& m_routines;
    TAdeverintaF& m_form;
    quint8 Confirmed = 0;
};

class TAdeverintaF : public QDialog {
    Q_OBJECT
public:
    TAdeverintaF(TForm1Log& Log, TForm1Routines& Routines, QWidget* parent = nullptr);
    ~TAdeverintaF() override;

    QComboBox* TipAdev;
    QLabel* Obs;
    QLabel* ObsLabel;   // "Descriere"
    QLineEdit* NrAdev;
    QDateEdit* DataAdev;
    QLineEdit* NrChit;
    QDateEdit* DataChit;
    QComboBox* Titular;
    QComboBox* Titular2;
    QComboBox* Calitate;
    QPlainTextEdit* AlteMentiuni;
    QLineEdit* Serveste;
    QLineEdit* Intocmit;
    QPushButton* ListButon;
    QPushButton* CloseBut;
    QPushButton* AddModelBut;
    QPushButton* Button3;
    QPushButton* Button2;
    QPushButton* BitBtn1;
    TDefAdev* DefAdev;

    // The type list from Adeverinte, then the two paying-agency types re-added when missing.
    void FillTypes();
    void EnsureDefaultTypes();
    void TipAdevChange();
    void AddModelButClick();
    void Button2Click();
    void Button3Click();
    void ObsClick();
    void BitBtn1Click();

    // True when Name is an item of the type list, compared without regard to case.
    bool HasType(const QString& Name) const;

    // --- the issue ---
    // What the household window shows of its current household, the working year and the
    // certificates folder (the settings window's text); given by whoever opens the form.
    std::function<certificates::HouseholdView()> CurrentHousehold;
    std::function<QString()> YearSource;
    std::function<QString()> CertificatesFolder;

    // Fills and shows the form; the IDADEVEL of the certificate issued, "" when none was.
    QString Execute();
    void FillLists();
    void ListButonClick();

    quint8 Issued = 0;
    QString HouseholdId;
    QString IssuedId;
    double YearlyIncome = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QString table() const;
    // IDADEV, SERVESTE, OBS of the type named Name (ignoring case); IDADEV empty when none.
    struct TypeRow { QString Id, Serveste, Obs; };
    TypeRow findType(const QString& Name) const;
    // The marker values of the issue, added to Rtf in their order; throws on a read error.
    void collectValues(TRTFReplace& Rtf);
    void addPersons(TRTFReplace& Rtf, const QString& Detailed);
    int year() const;
    void insertType(const QString& Id, const QString& Name, const QString& Serveste, const QString& Obs);
    void selectType(const QString& Name);

    TForm1Log& m_log;
    TForm1Routines& m_routines;
    certificates::HouseholdView m_household;
};
