// ConnectSheetImports: the main window's hidden import buttons
#pragma once
#include <functional>

class TForm3;
class TStatistica;

// Makes the hidden buttons Button3 and Button5 to Button8 run the members and parcels import,
// the mentions import and the three household-head list imports. Configure (given by the
// program's entry) hands the reports form what the register subsystem lends it.
void ConnectSheetImports(std::function<void(TStatistica&, TForm3&)> Configure = {});
