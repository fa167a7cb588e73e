// reportguard: runs a list, report or recalculation and shows what stopped it
#pragma once
// An engine, table or workbook error ends the progress and is shown under the
// command's title; the work done before it stays done.
//
//   reportguard::Run(QStringLiteral("Liste Diverse"), [&] { ... });
#include "platform/dbf/dbf.h"
#include "platform/serviceui/serviceui.h"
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
    serviceui::current().end();
    serviceui::current().message(title, QStringLiteral("\r") + reason, ServiceUi::mtError);
    return false;
}

} // namespace reportguard
