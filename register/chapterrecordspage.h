// TRecordsPage: pages 6, 22 and 26 of the household window, the record lists of chapters 12, 13 and 14
#pragma once
// One list per household (the window's S12, S13 or S14, in the order the rows were added),
// with add, modify and delete through the chapter's dialog. Every command is one statement
// with bound values; a failing one reopens the list and reaches the window, which shows the
// engine's message.
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QFrame;
class QPushButton;
class QTableView;
class QWidget;
class TEvidente;
class TRecordDialog;
namespace sql { class Query; }
namespace contracts { class TextRowsModel; }

class TRecordsPage : public QObject {
    Q_OBJECT
public:
    // Chapter 12, 13 or 14, built into the page widget Container.
    TRecordsPage(TEvidente& Window, QWidget* Container, int Chapter);

    void Load();
    void Close();
    void AddClick();
    void EditClick();
    void DelClick();

    // The listed rows as shown (calculated date texts included).
    std::vector<QStringList> ShownRows() const;
    std::vector<qint64> ListedIds() const;

    int Chapter;
    TRecordDialog* Dialog;
    QTableView* Grid;
    QFrame* Panel;
    QPushButton *AddB, *EditB, *DelB;

private:
    sql::Query& list() const;
    QString table() const;
    QString idField() const;
    qint64 currentId() const;
    bool runDialog(bool Add);
    void open(qint64 CurrentId, bool Last = false);
    void showRows();
    void write(qint64 CurrentId, const QString& Statement, const QVariantList& Params, bool Last = false);

    TEvidente& m_ev;
    contracts::TextRowsModel* m_model;
    std::vector<QStringList> m_rows;
    bool m_syncing = false;
};
