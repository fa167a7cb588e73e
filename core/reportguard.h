// reportguard: runs a list, report or recalculation and shows what stopped it
#pragma once
// An engine, table or workbook error ends the progress window and is shown under the
// command's title; the work done before it stays done.
//
//   reportguard::Run(QStringLiteral("Liste Diverse"), [&] { ... });
#include "core/messagewindow.h"
#include "core/progresswindow.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QString>

namespace reportguard {

// True when the action ran to its end.
template <typename F>
bool Run(const QString& title, F&& action)
{
    QString reason;
    try {
        action();
        return true;
    } catch (const sql::SqlError& e) {
        reason = e.message();
    } catch (const dbf::Error& e) {
        reason = e.message();
    } catch (const wb::WorkbookError& e) {
        reason = e.message();
    }
    TContor::Instance().Stop();
    TErori::Instance().Mesaj(title, QStringLiteral("\r") + reason, TErori::mtError, TErori::mbOK);
    return false;
}

} // namespace reportguard
