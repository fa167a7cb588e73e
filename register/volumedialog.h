// TVolAdd: the volume dialog
#pragma once
// The volume dialog: adds a register volume or changes the one the household list shows.
// The caller fills the controls (FillLocalities, then the volume and capacity edits), runs
// Execute and, when it returns true, reads the controls or calls AddVolume. The routines that
// write the volume and its households without a window are in register/household.h.
//
//   VolAdd->FillLocalities();
//   if (VolAdd->Execute("Adaugare volum nou", {}))
//       VolAdd->AddVolume(anulin);
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TForm1Log;
class TForm1Routines;
class TNumericF;

class TVolAdd : public QDialog {
    Q_OBJECT
public:
    TVolAdd(TForm1Routines& Routines, TForm1Log& Log, QWidget* parent = nullptr);

    // The register years the households are written for (the main window's year list);
    // the five register years when left empty.
    std::function<QStringList()> YearSource;

    // The household window's progress panel, when there is one.
    std::function<void(int)> ProgressBegin;
    std::function<void()> ProgressStep;
    std::function<void()> ProgressEnd;

    // Refills the locality and SIRUTA lists from the volumes (item k of both belongs
    // together) and selects their first items. The volume and capacity keep their texts.
    void FillLocalities();
    // Runs the dialog; IDVOL is the volume being modified, empty for a new one. True when
    // "&Memoreaza" validated and closed it. The input controls are filled by the caller.
    bool Execute(const QString& Title, const QString& IDVOL);

    // Adds the volume the controls describe, with its household at position 1 and the log
    // line; ANULIN is that household's year of entry.
    void AddVolume(const QString& ANULIN);
    // One household in volume IDVOL; its identifier comes back in IDID.
    void CreateHousehold(const QString& IDVOL, const QString& POZ, const QString& PAG,
                         const QString& ROL, const QString& ANULAT, const QString& ANULIN,
                         QString& IDID);

    void MemoButClick();
    void LocalitCChange(int Index);

    QLabel* TitleL;
    QComboBox* LocalitC;
    QComboBox* TipRAC;
    QComboBox* SirutaC;
    TNumericF* VolumE;
    TNumericF* NrFileE;
    QFrame* RenumP;
    QCheckBox* RenumC;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QStringList years() const;

    TForm1Routines& m_routines;
    TForm1Log& m_log;
    bool m_accepted = false;
    bool m_busy = false;
    QString m_idvol;
};
