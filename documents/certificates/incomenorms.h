// TVenituriF: the income norms window "Nivelul Veniturilor Anuale".
#pragma once
// "Nivelul Veniturilor Anuale": the reference of the council decision and the income norms
// per hectare and per head, kept under VENIT of the data folder's settings file, each under
// its control's name. The social-aid income form reads them from these controls after
// LoadValues, without showing the window.
#include <QDialog>
#include <QList>

class QLineEdit;
class QPushButton;
class TForm1Settings;
class TNumericF;

class TVenituriF : public QDialog {
    Q_OBJECT
public:
    explicit TVenituriF(const TForm1Settings& settings, QWidget* parent = nullptr);

    // Shows each stored value exactly as the settings file holds it (empty when never written).
    void LoadValues();
    // Modal; afterwards the stored values are shown again whatever happened. True when
    // "&Memoreaza" stored the values.
    bool Execute();

    QLineEdit* HCL;
    TNumericF *TI1, *TE1, *TI2, *TE2, *TI3, *TE3, *TI4, *TE4, *TI5, *TE5;  // lei/ha
    TNumericF *A1, *A2, *A3, *A4, *A5, *A6;  // lei/cap, bees lei/fam.
    QPushButton* MemoBut;
    QPushButton* CloseBut;

    // Every numeric control, in the order TI1..TI5, TE1..TE5, A1..A6.
    QList<TNumericF*> Norms() const;

public slots:
    void MemoButClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    const TForm1Settings& m_settings;
    bool m_saved = false;
};
