// certificates::ChapterTexts: the chapter texts and row markers of a certificate.
#pragma once
// One builder per chapter group turns a household's records of the working year into the text
// of its chapter marker and adds the chapter's companion markers to the template service.
// Values always go in as text (AddPair); only the program's own fragments go in as RTF.
#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>

class TRTFReplace;
class TVenituriF;
class TForm1Routines;

namespace certificates {

// The income norms: lei per hectare inside (TI) and outside (TE) the built-up area for arable
// land, hay fields, vineyards, orchards and forest; lei per head or bee family (A).
struct IncomeNorms {
    double TI[5] = {}, TE[5] = {}, A[6] = {};
    static IncomeNorms FromWindow(const TVenituriF& Norms);
};

class ChapterTexts {
public:
    // Year is the working year; YearColumn (1..5) the building columns of that year.
    ChapterTexts(TRTFReplace& Rtf, const QString& DataDir, qint64 HouseholdId, int Year, int YearColumn,
                 QDate Today, const IncomeNorms& Norms);

    // Whether a building code is a dwelling; the app wires the household register's rule.
    static std::function<bool(const QString&)> IsDwelling;

    double YearlyIncome = 0;   // lei; land part from chapter 2a, animals from chapter 7

    QString Cap2aText(const QString& Code);
    // RTF fragment: parcels separated by " \par ", each parcel's text made safe.
    QByteArray Cap2bText();
    QString AreaChapterText(const QString& Code);
    QString SquareMetreChapterText(const QString& Code);
    QString Cap5aText(const QString& Code);
    QString Cap5bText(const QString& Code);
    QString AnimalChapterText(const QString& Code);
    QString Cap9Text(const QString& Code);
    QString Cap10aText(const QString& Code);
    QString Cap10bText(const QString& Code);
    QString Cap11Text();
    void AddCap12Rows();
    QString Cap16Text();
    void AddCap15aRows();
    void AddCap15bRows();

    // The land category's name; "" for a code outside the list.
    static QString CategoryName(qint64 Code);

private:
    QString table(const QString& Code) const;
    QString semester() const;
    void addContractRows(const QString& Code, bool Fee);

    TRTFReplace& m_rtf;
    QString m_dataDir;
    qint64 m_id;
    int m_year;
    int m_yearColumn;
    QDate m_today;
    IncomeNorms m_norms;
};

// The model to fill for a paying-agency certificate: Model itself below 11 parcels, else a
// temporary copy whose parcel table has one row per parcel. "" with *Error set when the model
// lacks its parcel rows or no temporary name is free.
QString PrepareApiaModel(const QString& Model, const QString& DataDir, qint64 HouseholdId, int Year,
                         TForm1Routines& Routines, QString* Error);

} // namespace certificates
