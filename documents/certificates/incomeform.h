// certificates::FillIncomeForm: the social-aid income form's quantities of one household.
#pragma once
// The template "Venit" / "MODEL" multiplies each quantity of column D by its coefficient (G)
// into H and sums H into F7; the program writes only the headings E15-E18 and column D.
#include <QDate>
#include <QString>

#include <functional>

namespace wb { class Workbook; }

namespace certificates {

struct IncomeFormHeader {
    QString Locality, Volume, Position, Holder;
};

// "SEMII" when Today is after 1 July of Year, else "SEMI".
QString IncomeSemester(QDate Today, int Year);

// Writes the headings and the quantities of the household's chapters of Year into the open
// book's active sheet, one chapter table at a time, Step after each but the last. A chapter
// that cannot be read throws (sql::SqlError).
void FillIncomeForm(wb::Workbook& Book, const QString& DataDir, qint64 HouseholdId, int Year, QDate Today,
                    const IncomeFormHeader& Header, const std::function<void()>& Step = {});

} // namespace certificates
