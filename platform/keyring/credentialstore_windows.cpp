/*
 * Keeps the program's secrets in the Windows credential store behind the Keyring interface.
 * Reading, writing and removing all build the entry's name with target(), so they meet at the same
 * entry as long as the application name stays the same; it must be set before the first call.
 * Secrets are stored as UTF-8 bytes, and desktopKeyring() hands out one shared instance.
 */
#include "platform/keyring/desktopkeyring.h"

#ifdef _WIN32

#include <QCoreApplication>

#include <string>

#include <windows.h>
#include <wincred.h>

namespace keyring {

namespace {

// The user's generic credentials, one per key, named after the program. The store answers at
// once: nothing to wait for.
class CredentialStore : public Keyring {
public:
    std::optional<QString> read(const QString& key) override
    {
        PCREDENTIALW found = nullptr;
        if (!CredReadW(target(key).c_str(), CRED_TYPE_GENERIC, 0, &found))
            return std::nullopt;
        // The blob carries a length and no terminator. It is copied out before the buffer is wiped
        // and freed.
        QString secret = QString::fromUtf8(reinterpret_cast<const char*>(found->CredentialBlob),
                                           qsizetype(found->CredentialBlobSize));
        SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
        CredFree(found);
        return secret;
    }

    bool write(const QString& key, const QString& secret) override
    {
        // The credential only points at these three buffers, so they must live until CredWriteW
        // returns.
        std::wstring name = target(key);
        std::wstring user = QCoreApplication::applicationName().toStdWString();
        QByteArray blob = secret.toUtf8();
        CREDENTIALW c{};
        c.Type = CRED_TYPE_GENERIC;
        c.TargetName = name.data();
        c.UserName = user.data();
        c.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        c.CredentialBlobSize = DWORD(blob.size());
        c.Persist = CRED_PERSIST_LOCAL_MACHINE;
        const bool ok = CredWriteW(&c, 0);
        SecureZeroMemory(blob.data(), size_t(blob.size()));
        return ok;
    }

    bool remove(const QString& key) override
    {
        // An entry that was not there counts as removed: false is kept for a secret that may still
        // be held.
        return CredDeleteW(target(key).c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
    }

private:
    static std::wstring target(const QString& key)
    {
        return (QCoreApplication::applicationName() + QLatin1Char('/') + key).toStdWString();
    }
};

} // namespace

Keyring& desktopKeyring()
{
    static CredentialStore store;
    return store;
}

} // namespace keyring

#endif
