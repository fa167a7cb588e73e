#pragma once
// The options of the one-time import of the previous edition's register: the order in which
// the households are filed into the new volumes, the capacity of those volumes (50 to 100
// positions) and whether the positions are laid anew. The controls keep their values
// between uses; the import reads them after a true Execute.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class TForm1Routines;
class TNumericF;

class TPreluareMod : public QDialog {
    Q_OBJECT
public:
    explicit TPreluareMod(TForm1Routines& Routines, QWidget* parent = nullptr);

    // Shows the dialog modally with the focus on Criteriu; true when "&Preia" closed it.
    bool Execute();
    void MemoButClick();

    QComboBox* Criteriu;     // 0: locality, type, volume, position; 1: locality, type, street, number
    TNumericF* NrPoz;        // positions per new volume
    QCheckBox* CuReordonare;
    QPushButton* MemoBut;
    QPushButton* CancelBut;

private:
    TForm1Routines& m_routines;
    bool m_accepted = false;
};
