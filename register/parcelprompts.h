// TSelParcela, TMutaParc: the parcel number asked by the search and the reason of a move
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class TForm1Routines;

// "Cautare Parcela": the parcel number to look for; the text stays between uses.
class TSelParcela : public QDialog {
    Q_OBJECT
public:
    TSelParcela(TForm1Routines& Routines, QWidget* parent = nullptr);
    bool Execute();
    void MemoButClick();

    QLineEdit* NrParc;
    QPushButton *MemoBut, *CloseBut;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TForm1Routines& m_routines;
    bool m_accepted = false;
};

// "Mutare parcela": the details of a parcel's transfer, appended to its mentions.
class TMutaParc : public QDialog {
    Q_OBJECT
public:
    explicit TMutaParc(QWidget* parent = nullptr);
    // Text proposed; Motiv holds the cleaned text afterwards whatever the answer.
    bool Execute(const QString& Text);

    QLineEdit* Motiv;
    QPushButton *MemoBut, *CloseBut;
};
