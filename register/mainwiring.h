// ConnectHouseholdWindow: the household register's place in the main window ("Evidenta").
#pragma once
// The household register's place in the main window: "Evidenta" opens the household window.
// The core cannot name the register's windows, so the program's entry connects them here.
#include <QString>

#include <functional>

class TEvidente;
class MainSession;

// Sets MainSession::OpenHousehold: the household window (with its volume dialog) is made once, as
// a child of the main window, on the main window's working year and the settings window's
// county, and shown on each call. Configure, when given, runs once on the new window: the
// program's entry gives it there what other subsystems offer (the SIRUTA nomenclature).
void ConnectHouseholdWindow(std::function<void(TEvidente&, MainSession&)> Configure = {});

// Opens the household window of a main window (made as "Evidenta" makes it) at the household
// of that locality, register type, volume and position; the parcel search's "Deschide pozitia".
void OpenHouseholdAt(MainSession& Main, const QString& Localit, const QString& TipRA, const QString& Volum,
                     const QString& Poz);

// The household window of a main window, or null before its first "Evidenta".
TEvidente* HouseholdWindow(MainSession& Main);
