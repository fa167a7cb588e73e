#pragma once
// The scope dialog of the recalculation of chapters 2a and 3 from the parcels: locality,
// register type, volume and position ("* indiferent *" puts no condition) and whether the
// parcels in other localities are recalculated too (kept in the settings file).
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class TForm1Log;
class TForm1Routines;

class TRecalcSelect : public QDialog {
    Q_OBJECT
public:
    static const char* const Any;   // "* indiferent *"

    TRecalcSelect(TForm1Routines& Routines, TForm1Log& Settings, QWidget* parent = nullptr);

    void FillLists();
    // Shows the dialog; when accepted stores SiAlte and returns true.
    bool Execute();
    // Execute's part before showing the dialog.
    void Prepare();
    void MemoButClick();
    // The chosen value of a list, empty for "* indiferent *" or no choice.
    static QString Chosen(const QComboBox* Combo);

    QComboBox* Localit;
    QComboBox* Tip;
    QComboBox* Volum;
    QComboBox* Poz;
    QCheckBox* SiAlte;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

private:
    TForm1Routines& m_routines;
    TForm1Log& m_settings;
    bool m_accepted = false;
};
