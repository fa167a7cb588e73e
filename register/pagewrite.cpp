/*
 * Wraps a page's writes in a transaction and, on any exception, reloads the page and rethrows the
 * first failure.
 */
#include "register/pagewrite.h"

#include "core/routines.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/householdwindow.h"

#include <optional>

namespace pagewrite {

void Write(TEvidente& Window, const std::function<void()>& Work, const std::function<void()>& Reload, int ProgressSteps)
{
    try {
        // Declared before the transaction, so it is destroyed after it; both are gone before the
        // catch block calls Reload.
        std::optional<TEvidente::ProgressScope> progress;
        if (ProgressSteps >= 0)
            progress.emplace(Window, ProgressSteps);
        dbf::Transaction transaction(Window.Routines().DataDir);
        Work();
        transaction.commit();
    } catch (...) {
        // Rolled back: the page shows the stored rows again before the failure is shown.
        try {
            Reload();
        } catch (...) {
        }
        throw;
    }
}

void Exec(const QString& Text, const QVariantList& Params, const std::function<void()>& AfterStatement)
{
    // The hook runs once the statement has succeeded, so a throw from it leaves earlier writes to
    // be rolled back.
    sql::Database::instance().exec(Text, Params);
    if (AfterStatement)
        AfterStatement();
}

} // namespace pagewrite
