// The chapter passes of the national-register export, in the order the run calls them.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"

const std::vector<TStatistica::Pass>& TStatistica::Passes()
{
    // A chapter not built yet makes its sub-folder only.
    static const std::vector<Pass> passes = {
        {"CAP0_12", ranpasses::Cap0_12}, {"CAP0_34", ranpasses::Cap0_34}, {"CAP1", ranpasses::Cap1}, {"CAP2a", nullptr},  {"CAP2b", nullptr},
        {"CAP3", nullptr},    {"CAP4a", nullptr},   {"CAP4a1", nullptr}, {"CAP4b1", nullptr}, {"CAP4b2", nullptr},
        {"CAP4c", nullptr},   {"CAP5a", nullptr},   {"CAP5b", nullptr},  {"CAP5c", nullptr},  {"CAP5d", nullptr},
        {"CAP6", nullptr},    {"CAP7", nullptr},    {"CAP8", nullptr},   {"CAP9", nullptr},   {"CAP10a", nullptr},
        {"CAP10b", nullptr},  {"CAP11", nullptr},   {"CAP12", nullptr},  {"CAP13", nullptr},  {"CAP14", nullptr},
        {"CAP15a", nullptr},  {"CAP15b", nullptr},  {"CAP16", nullptr},
    };
    return passes;
}
