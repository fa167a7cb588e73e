// CodeList: constant lists of the register, shared by every window
#pragma once
// Constant lists of the register, shared by every window. Read-only, never changed at run time.
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

// A list indexed by the code stored in the tables: the text of code k is entry k (k from 1).
// A code outside the list (0, a negative number, one past the end) gives an empty text.
class CodeList {
public:
    CodeList(std::initializer_list<const char*> texts);
    QString operator[](int code) const;
    int count() const { return int(m_items.size()); }
    // The texts in code order, for filling a list control (item i is code i + 1).
    QStringList items() const { return m_items; }
private:
    QStringList m_items;
};

// The register's tables in their fixed order, entries counted from 0. The file of each is
// DataDir + "/" + name + ".dbf" (names are matched without regard to case).
extern const QStringList TableNames;
constexpr int TableCount = 32;

// Parallel to TableNames: entry i is the title of the chapter kept in table i.
extern const QStringList ChapterTitles;

// Relation of a member to the household head, by the member code COD.
extern const CodeList KinshipNames;

// Land-use categories by the code CATEG of parcels and contracts, full and short names.
extern const CodeList LandCategoryNames;
extern const CodeList LandCategoryShortNames;

// Holding types by the code TIPEXPLOAT of the identification record.
extern const CodeList HoldingTypes;

// The columns of the lease-contract chapter as one text, for INSERT ... SELECT copies.
extern const QString LeaseColumns;
