/*
 * Chooses the keyring that callers get, the one set by setCurrent() or else the desktop's, and
 * implements the in-memory one. The pointer is not owned, so a keyring must outlive its time in
 * use.
 */
#include "platform/keyring/keyring.h"

#include "platform/keyring/desktopkeyring.h"

namespace keyring {

namespace {

Keyring* g_current = nullptr;

} // namespace

Keyring& current()
{
    return g_current ? *g_current : desktopKeyring();
}

Keyring* setCurrent(Keyring* keyring)
{
    Keyring* before = g_current;
    g_current = keyring;
    return before;
}

std::optional<QString> MemoryKeyring::read(const QString& key)
{
    if (!available || !entries.contains(key))
        return std::nullopt;
    return entries.value(key);
}

bool MemoryKeyring::write(const QString& key, const QString& secret)
{
    if (!available)
        return false;
    entries.insert(key, secret);
    return true;
}

bool MemoryKeyring::remove(const QString& key)
{
    // Succeeds for an unknown key too, and without a keyring.
    if (available)
        entries.remove(key);
    return true;
}

} // namespace keyring
