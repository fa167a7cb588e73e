// Keyring, MemoryKeyring: secrets kept in the desktop's keyring
#pragma once
// On Linux the desktop's keyring is reached through its secret service; a desktop without one (or
// one that does not answer in time) simply keeps nothing, and every call says so. Calls wait for
// the answer (5 s at most) on a thread of their own; the caller's thread only blocks. On Windows
// the user's credential store answers at once.
// Nothing is ever written to a file of ours in its place.
#include <QHash>
#include <QString>

#include <optional>

namespace keyring {

class Keyring {
public:
    virtual ~Keyring() = default;
    // The secret under key; nullopt when there is none or no keyring answered.
    virtual std::optional<QString> read(const QString& key) = 0;
    // False when no keyring took it.
    virtual bool write(const QString& key, const QString& secret) = 0;
    // False when a keyring holds the secret still.
    virtual bool remove(const QString& key) = 0;
};

// The keyring in use: the desktop's unless another was set (tests). The caller keeps
// ownership; setCurrent(nullptr) restores the desktop's. Returns the one set before.
Keyring& current();
Keyring* setCurrent(Keyring* keyring);

// A keyring in memory; `available` false acts as a desktop without a keyring.
class MemoryKeyring : public Keyring {
public:
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;

    bool available = true;
    QHash<QString, QString> entries;
};

} // namespace keyring
