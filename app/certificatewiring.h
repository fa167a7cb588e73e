// GiveCertificates: the household window's "Ade&verinta" opens the certificates of its household.
#pragma once

class TEvidente;
class MainSession;

// The certificate form and list, made once as children of the household window; the form reads
// the window's current household, the main window's working year and the settings window's
// certificates folder.
void GiveCertificates(TEvidente& Window, MainSession& Main);
