// StartupRoles: the start-up window's roles (settings, routines, tables, log) built without the window.
#pragma once
// Tests that need what TForm1 gives other windows use this one class and set its folders.
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"

namespace testsupport {

class StartupRoles : public virtual TForm1Settings, public TForm1Routines, public TForm1Tables, public TForm1Log {};

} // namespace testsupport
