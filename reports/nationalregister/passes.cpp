// The chapter passes of the national-register export, in the order the run calls them.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"

namespace {

template <const char* Code>
void tablePass(TStatistica& s)
{
    ranpasses::TableChapterPass(s, QLatin1String(Code));
}

constexpr char k2a[] = "2a", k3[] = "3", k4a[] = "4a", k4a1[] = "4a1", k4b1[] = "4b1", k4b2[] = "4b2", k4c[] = "4c",
               k5a[] = "5a", k5b[] = "5b", k5c[] = "5c", k5d[] = "5d", k6[] = "6", k7[] = "7", k8[] = "8", k9[] = "9",
               k10a[] = "10a", k10b[] = "10b";

} // namespace

const std::vector<TStatistica::Pass>& TStatistica::Passes()
{
    static const std::vector<Pass> passes = {
        {"CAP0_12", ranpasses::Cap0_12}, {"CAP0_34", ranpasses::Cap0_34}, {"CAP1", ranpasses::Cap1},
        {"CAP2a", tablePass<k2a>},        {"CAP2b", ranpasses::Cap2b},      {"CAP3", tablePass<k3>},
        {"CAP4a", tablePass<k4a>},        {"CAP4a1", tablePass<k4a1>},      {"CAP4b1", tablePass<k4b1>},
        {"CAP4b2", tablePass<k4b2>},      {"CAP4c", tablePass<k4c>},        {"CAP5a", tablePass<k5a>},
        {"CAP5b", tablePass<k5b>},        {"CAP5c", tablePass<k5c>},        {"CAP5d", tablePass<k5d>},
        {"CAP6", tablePass<k6>},          {"CAP7", tablePass<k7>},          {"CAP8", tablePass<k8>},
        {"CAP9", tablePass<k9>},          {"CAP10a", tablePass<k10a>},      {"CAP10b", tablePass<k10b>},
        {"CAP11", ranpasses::Cap11},      {"CAP12", ranpasses::Cap12},      {"CAP13", ranpasses::Cap13},
        {"CAP14", ranpasses::Cap14},      {"CAP15a", ranpasses::Cap15a},    {"CAP15b", ranpasses::Cap15b},
        {"CAP16", ranpasses::Cap16},
    };
    return passes;
}
