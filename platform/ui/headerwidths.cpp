#include "platform/ui/headerwidths.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

namespace ui {

void WidenToHeaders(QTableView* View)
{
    QAbstractItemModel* model = View->model();
    if (!model) return;
    QHeaderView* header = View->horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        // The header's own measure of the title (margins included) in its font.
        const int needed = header->sectionSizeHint(c);
        if (View->columnWidth(c) < needed) View->setColumnWidth(c, needed);
    }
}

} // namespace ui
