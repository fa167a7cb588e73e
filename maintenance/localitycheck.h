// TAddSiruta: the dialog "Verificare" that corrects a locality name of the register to a SIRUTA locality.
#pragma once
// It asks which locality of the town hall's own administrative unit a locality
// name of the register stands for, and yields that locality's SIRUTA code.
#include "platform/sql/sql.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TForm1Routines;

class TAddSiruta : public QDialog {
    Q_OBJECT
public:
    // Routines give the data folder, the balloon and the town hall's UAT code (Identity).
    explicit TAddSiruta(TForm1Routines* Routines, QWidget* parent = nullptr);

    // Modal. True when the operator confirmed a locality: Siruta's text is then its code and
    // Loc's text its name.
    bool Execute(const QString& Name);
    // The localities of the town hall's UAT, by name, each with its code at the same index.
    void FillLocalities();

    TForm1Routines* Routines;
    bool Chosen = false;
    sql::Query Sx;

    QLabel* LocOld;
    QComboBox* Loc;
    QComboBox* Siruta;
    QPushButton* MemoBut;   // "&Corecteaza"
    QPushButton* CloseBut;  // "&Renunt"

public slots:
    void LocChange();
    void MemoButClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};
