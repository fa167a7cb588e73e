// The chapter passes of the national-register export, in the order the run calls them.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"

namespace {

// Binds a chapter code at compile time, so each instantiation is a plain function taking only the
// run, the same call shape as the hand-written passes beside it in the table; tablePass<k4b1> runs
// TableChapterPass with "4b1".
template <const char* Code>
void tablePass(TStatistica& s)
{
    ranpasses::TableChapterPass(s, QLatin1String(Code));
}

// Named arrays because a string literal cannot be a template argument, while an array with static
// storage can.
constexpr char k2a[] = "2a", k3[] = "3", k4a[] = "4a", k4a1[] = "4a1", k4b1[] = "4b1", k4b2[] = "4b2", k4c[] = "4c",
               k5a[] = "5a", k5b[] = "5b", k5c[] = "5c", k5d[] = "5d", k6[] = "6", k7[] = "7", k8[] = "8", k9[] = "9",
               k10a[] = "10a", k10b[] = "10b";

} // namespace

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid between calls.
const std::vector<TStatistica::Pass>& TStatistica::Passes()
{
    // Order matters: CAP0_12 must stay ahead of CAP1, since MemberCode writes for a household's
    // head the code CAP0_12 gave it in this run, and falls back to the stored one otherwise.
    static const std::vector<Pass> passes = {
        {"CAP0_12", ranpasses::Cap0_12, "Identificare.dbf"}, {"CAP0_34", ranpasses::Cap0_34, "Identificare.dbf"},
        {"CAP1", ranpasses::Cap1, "Cap1.dbf"},               {"CAP2a", tablePass<k2a>, "Cap2a.dbf"},
        {"CAP2b", ranpasses::Cap2b, "Cap2b.dbf"},            {"CAP3", tablePass<k3>, "Cap3.dbf"},
        {"CAP4a", tablePass<k4a>, "Cap4a.dbf"},              {"CAP4a1", tablePass<k4a1>, "Cap4a1.dbf"},
        {"CAP4b1", tablePass<k4b1>, "Cap4b1.dbf"},           {"CAP4b2", tablePass<k4b2>, "Cap4b2.dbf"},
        {"CAP4c", tablePass<k4c>, "Cap4c.dbf"},              {"CAP5a", tablePass<k5a>, "Cap5a.dbf"},
        {"CAP5b", tablePass<k5b>, "Cap5b.dbf"},              {"CAP5c", tablePass<k5c>, "Cap5c.dbf"},
        {"CAP5d", tablePass<k5d>, "Cap5d.dbf"},              {"CAP6", tablePass<k6>, "Cap6.dbf"},
        {"CAP7", tablePass<k7>, "Cap7.dbf"},                 {"CAP8", tablePass<k8>, "Cap8.dbf"},
        {"CAP9", tablePass<k9>, "Cap9.dbf"},                 {"CAP10a", tablePass<k10a>, "Cap10a.dbf"},
        {"CAP10b", tablePass<k10b>, "Cap10b.dbf"},           {"CAP11", ranpasses::Cap11, "Cap11.dbf"},
        {"CAP12", ranpasses::Cap12, "Cap12.dbf"},            {"CAP13", ranpasses::Cap13, "Cap13.dbf"},
        {"CAP14", ranpasses::Cap14, "Cap14.dbf"},            {"CAP15a", ranpasses::Cap15a, "Cap15a.dbf"},
        {"CAP15b", ranpasses::Cap15b, "Cap15b.dbf"},         {"CAP16", ranpasses::Cap16, "Cap16.dbf"},
    };
    return passes;
}
