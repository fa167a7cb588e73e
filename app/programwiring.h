// WireProgram: how the program's windows and subsystems reach one another
#pragma once

// Sets every hook through which the main window, the household window and the subsystems
// reach one another's windows and services. The program's entry calls it once before the
// start-up window is made (the main window reads the hooks when it is built); the
// whole-program test calls the same function.
void WireProgram();
