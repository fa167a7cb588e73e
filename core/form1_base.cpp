/*
 * Defines the global Form1 pointer, null until other code sets it.
 */
#include "core/form1_base.h"

TForm1* Form1 = nullptr;
