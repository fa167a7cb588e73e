// TAdevTab: the certificates issued to one household ("Lista Adeverintelor eliberate").
#pragma once
// Rows of AdevElib, one document "<certificates folder>/<IDADEVEL>.rtf" (".docx" when its table
// headers repeat, see repeatedheaders.h) each. Issuing goes
// through the certificate form, which also gives the household, the year and the folder.
#include <QDate>
#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TAdeverintaF;
class TForm1Log;
class TForm1Routines;

class TAdevTab : public QDialog {
    Q_OBJECT
public:
    TAdevTab(TForm1Log& Log, TForm1Routines& Routines, TAdeverintaF& Form, QWidget* parent = nullptr);

    void Execute(const QString& Caption, const QString& HouseholdId);
    void ShowButClick();
    void AddButClick();
    void DelButClick();
    void CopyButClick();
    void AjSocButClick();

    QLabel* TitluF;
    QTableView* SMDBGrid3;
    QPushButton *AddBut, *ShowBut, *CopyBut, *DelBut, *AjSocBut, *CloseBut;

    struct Row {
        qint64 IdAdevEl = 0, IdAdev = 0, Nra = 0;
        QDate Data;
        QString Benef, TipAdev, Serveste;
    };
    const std::vector<Row>& Rows() const { return m_rows; }
    // The selected row's index, -1 when none.
    int Current() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Reads the list again and selects the row of IdAdevEl, or the last one when 0.
    void refresh(qint64 IdAdevEl = 0);
    // The certificates folder when usable, else "" after the message.
    QString usableFolder(const QString& Title);
    QString folderText() const;
    void insertRow(const QString& IdAdevEl, const QString& IdAdev, const QDate& Data, const QString& Nra,
                   const QString& Benef, const QString& TipAdev, const QString& Serveste);
    void guarded(const QString& Title, const std::function<void()>& Work);

    TForm1Log& m_log;
    TForm1Routines& m_routines;
    TAdeverintaF& m_form;
    QStandardItemModel* m_model;
    std::vector<Row> m_rows;
    QString m_household;
};
