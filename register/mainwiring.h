// ConnectHouseholdWindow: the household register's place in the main window ("Evidenta").
#pragma once
// The household register's place in the main window: "Evidenta" opens the household window.
// The core cannot name the register's windows, so the program's entry connects them here.

class TEvidente;
class TForm3;

// Sets TForm3::OpenHousehold: the household window (with its volume dialog) is made once, as
// a child of the main window, on the main window's working year, and shown on each call.
void ConnectHouseholdWindow();

// The household window of a main window, or null before its first "Evidenta".
TEvidente* HouseholdWindow(TForm3& Main);
