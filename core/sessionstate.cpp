/*
 * Defines the program-wide pointer to the start-up window.
 */
#include "core/sessionstate.h"

// Stays null until assigned, even during static initialisation.
TForm1* Form1 = nullptr;
