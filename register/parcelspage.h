#pragma once
// Page 5 of the household window: chapter 2b, the parcels of the current household in the
// working year (the window's query Px, its photo rows in PFx), the parcel under the grid and
// the add / modify / delete commands and the recalculation of chapters 2a and 3 from the
// parcels. Each command writes in one data-folder transaction, its log line included; a
// failure rolls everything back, reloads the list and reaches the caller (the window shows
// the engine's message).
#include <QObject>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TEvidente;
class TParcelaAdd;
class TRecalcSelect;
class TSelParcela;
class TMutaParc;

namespace parcels {
class ParcelModel;

// "dd.MM.yyyy" of a deed date on or after 1 January 1901, "-" otherwise.
QString DateText(const QDate& Date);
// A stored area in hectares with four decimals.
QString AreaText(qint64 SquareMetres);
// The land category's name for a stored CATEG.
QString CategoryText(qint64 Categ);
} // namespace parcels

class TParcelsPage : public QObject {
    Q_OBJECT
public:
    TParcelsPage(TEvidente& Window, QWidget* Container);
    ~TParcelsPage() override;

    void Load();   // opens Px for the current household, on its last row
    void Close();
    void SetReadOnly(bool ReadOnly);

    void PxAfterOpen();
    void PxAfterScroll();
    void AddparcClick();
    void EditParcClick();
    void DelParcClick();
    void RecalcButClick();
    void AddPozaClick();
    void DelPozaClick();
    void ViewPozaClick();
    void RenumClick();
    void Search2bClick();
    void MoveParcClick();
    void Button2Click();

    QTableView* SMDBGrid2;
    QPlainTextEdit* MentiuniM;   // "Adresa / mentiuni"
    QPlainTextEdit* TitulariM;   // "Titulari"
    QLabel *VecNL, *VecSL, *VecEL, *VecVL;
    QPushButton *DelPoza, *AddPoza, *ArataPoza, *Search2b, *Renum, *Button2;
    QFrame* Panel11;
    QPushButton *RecalcBut, *MoveParc, *Addparc, *EditParc, *DelParc;
    TParcelaAdd* ParcelaAdd;
    TRecalcSelect* RecalcSelect;
    TSelParcela* SelParcela;
    TMutaParc* MutaParc;
    QLabel* FisD;   // the listed parcel's photo path

    // Asks for a file (title, proposed name); "" when cancelled. Tests answer it.
    std::function<QString(const QString&, const QString&)> ChooseFile;

    // Runs after each statement of a command and after each household of a recalculation;
    // tests make it throw to break a command midway.
    std::function<void()> AfterStatement;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct Entry;
    Entry fromDialog() const;
    void fillDialog();
    QString rowCodes(int Except) const;
    void exec(const QString& Text, const QVariantList& Params);
    void write(const std::function<void()>& Work);
    void writeLog(const QString& Action, const QString& Tail);
    void reopen(int Row);
    QString photo() const;
    void setPhoto(qint64 Idid, int Rand, const QString& Path);
    bool empty() const;
    int count() const;
    QString table(const char* Name) const;
    int year() const;

    TEvidente& m_ev;
    parcels::ParcelModel* m_model;
    // The stored areas of the parcel being edited and the area the dialog showed for them.
    qint64 m_storedIn = 0, m_storedEx = 0, m_shownArea = 0;
    int m_shownIncadrare = 0;
};
