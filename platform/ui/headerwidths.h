// WidenToHeaders: list columns as wide as their titles
#pragma once
class QTableView;

namespace ui {

// Widens every column of the view to at least the width of its header title (each line of a
// stacked title whole), so no title is cut; a column already wider keeps its width.
void WidenToHeaders(QTableView* View);

} // namespace ui
