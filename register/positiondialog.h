// TModiROL: the position dialog
#pragma once
// The position dialog: where a household is filed (locality, register type, volume,
// position, page), its roll number, whether the position is cancelled and whether it is new
// in the working year. It checks the roll number's uniqueness in the locality, the volume,
// the capacity and a taken position; it writes nothing: the position commands of the
// household list do the writing from its controls after a true Execute.
//
//   ModiROL->FillLists(localities);            // the household list's locality items
//   ... select locality, type and volume, fill NumeL ...
//   if (ModiROL->Execute("Adaugare pozitie", "-1", idvol, true, nrfile)) {
//       if (ModiROL->InsertHere) ... make room ...
//       ... create the household from PozitiaE, PagE, ROLE, Anulat, PozNoua ...
//   }
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1Routines;
class TForm1Settings;
class TNumericF;

class TModiROL : public QDialog {
    Q_OBJECT
public:
    TModiROL(TForm1Routines& Routines, TForm1Settings& Settings, QWidget* parent = nullptr);

    // Localities: the items of the household list's locality list, in their order.
    void FillLists(const QStringList& Localities);
    // IDID "-1" for a new position; Locked disables the locality, type and volume lists;
    // Capacity is the capacity of the volume the caller shows. True when saved.
    bool Execute(const QString& Title, const QString& IDID, const QString& IDVOL, bool Locked,
                 int Capacity);

    void MemoButClick();

    // After a true Execute: the volume chosen, and whether the operator agreed to insert at a
    // taken position (the caller then moves that position and the later ones up by one).
    QString IdVol;
    bool InsertHere = false;

    QLabel* NumeL;
    QComboBox* LocalitC;
    QComboBox* TipRAC;
    QComboBox* VolumC;
    TNumericF* PozitiaE;
    TNumericF* PagE;
    QLineEdit* ROLE;
    QComboBox* Anulat;
    QCheckBox* PozNoua;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool checks();

    TForm1Routines& m_routines;
    TForm1Settings& m_settings;
    bool m_saved = false;
    bool m_busy = false;
    QString m_idid;
    int m_capacity = 0;
};
