// desktopKeyring: the keyring of the desktop the program runs on
#pragma once
#include "platform/keyring/keyring.h"

namespace keyring {

// The secret service of a Linux desktop (secretservice.cpp) or the Windows credential store
// of the user (credentialstore_windows.cpp).
Keyring& desktopKeyring();

} // namespace keyring
