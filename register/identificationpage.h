#pragma once
// Page 2 of the household window, "Date de identificare": the identification record of the
// current household (the household list's row) in read-only panels chosen by its register
// type, and "M&odifica Datele", which edits it through TModiIdentif or TModiIdentif2 and
// writes it back with one UPDATE.
#include "register/identification.h"

#include <QObject>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;
class TEvidente;

class TIdentificationPage : public QObject {
    Q_OBJECT
public:
    // Lays the page out on Page, a page widget of Window.
    TIdentificationPage(TEvidente& Window, QWidget* Page);

    // Shows the panels of the current household's register type, then its texts.
    void Load();
    // The texts of the current household; the arrangement stays as Load left it.
    void ShowTexts();
    // "M&odifica Datele".
    void ModiDateIP();

    QWidget *Tabel1, *Tabel2, *Tabel3, *Tabel4;
    QFrame* Panel5;
    QPushButton* DateIdB;
    QCheckBox* TipGosp;   // read-only "Tip Gospodarie"
    TModiIdentif* ModiIdentif;
    TModiIdentif2* ModiIdentif2;

private:
    struct Value {
        QLabel* label;
        QString column;   // a column of the list query
        QString prefix;
    };
    QWidget* panel(QWidget* parent, const char* name, const char* title,
                  std::initializer_list<std::pair<const char*, const char*>> fields);
    void save(qint64 Idid, const identif::ColumnValues& Values);

    TEvidente& m_w;
    std::vector<Value> m_values;
};
