// Register page: value texts and the filling of a template's "#" slots.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace registerpage {

// The slot count of each part of the page, in slot order; they add up to 8,600.
struct ChapterSlots { const char* Caption; int Count; };
extern const ChapterSlots kChapters[27];
constexpr int kSlotCount = 8600;

// A stored text as RTF: "\", "{" and "}" escaped, letters outside ASCII as \'hh in
// Windows-1250, so no stored text can act as a control word or close a group.
QString PageText(const QString& Value);

// Writes Template with its "#" replaced in order by Values into Output. Line ends become CR
// LF and two CR LF end the file; a "#" without value stays; surplus values are dropped.
// Step runs once every 100 slots filled. False when the output cannot be written.
bool FillSlots(const QByteArray& Template, const QStringList& Values, const QString& Output,
               const std::function<void()>& Step = {});

} // namespace registerpage
