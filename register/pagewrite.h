// pagewrite: how a record page of the household window writes a command
#pragma once
// A record page's command (an add, a modification, a deletion on the members, parcels,
// buildings or contracts page) runs in one data-folder transaction with its log line. When it
// fails, the page lists the stored rows again and the failure goes on to the window's guard,
// which shows it; a failure of that reload is left aside (the first failure is the one to tell).
#include <QString>
#include <QVariantList>

#include <functional>

class TEvidente;

namespace pagewrite {

// Work in one transaction of the window's data folder; Reload when anything in it fails. With
// ProgressSteps >= 0 the window's progress panel is up (the window disabled) for the
// transaction and down again before Reload.
void Write(TEvidente& Window, const std::function<void()>& Work, const std::function<void()>& Reload,
           int ProgressSteps = -1);

// One statement of a command, then AfterStatement (when set), the hook with which tests break
// a command half-way.
void Exec(const QString& Text, const QVariantList& Params, const std::function<void()>& AfterStatement);

} // namespace pagewrite
