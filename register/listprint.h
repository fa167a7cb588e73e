#pragma once
// The member and parcel lists printed from their pages: the list's rows, with the calculated
// fields its grid shows, fill the detail row of a spreadsheet template under the household's
// header texts.
#include <QString>

#include <functional>
#include <vector>

class TEvidente;
namespace sql { class Query; }

namespace listprint {

// A calculated text field of the printed rows, named as the template's marker names it.
struct Calculated {
    const char* Name;
    int Width;
    std::function<QString(const sql::Query&)> Value;
};

// Fills Template with the household's locality, register type, volume and position and with
// List's rows from its first one, saves it as the next report of the program folder and opens
// it. List is left on its first row. Nothing is made when the template cannot be opened.
void Print(TEvidente& Ev, const QString& Template, sql::Query& List, const std::vector<Calculated>& Calcs);

} // namespace listprint
