// password: the administrator password, kept under INIT/WIN of the data folder's settings
#pragma once
// The administrator password, kept under INIT/WIN of the data folder's settings file.
// A password is stored as a salted PBKDF2-HMAC-SHA256 digest that carries its own salt and
// iteration count:
//   $pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>
// An empty value means "no password". A value written by the earlier program (its scrambled
// form, LegacyScramble) can be turned back into the password in seconds: it still lets the
// administrator in, once, to choose a new password (MustChange); it stays in the backups made
// before, which is why the password changes rather than being re-hashed.
#include <QByteArray>
#include <QString>

#include <functional>

class TForm1Settings;

namespace password {

inline constexpr int DefaultIterations = 200000;

// The stored form of a new password ("" for an empty one).
QString MakeDigest(const QString& password, int iterations = DefaultIterations);
// Whether a stored value is a digest of this form.
bool IsDigest(const QString& stored);
// Whether the password gives the stored digest; false for anything that is not a digest.
bool VerifyDigest(const QString& stored, const QString& password);
// Whether the password gives the earlier program's scrambled form.
bool VerifyLegacy(const QString& stored, const QString& password);

// The earlier program's one-way scrambled form of a password (Windows-1250 bytes):
// deterministic, seeded from the bytes' sum. Only for checking a stored legacy form.
QByteArray LegacyScramble(const QByteArray& password);
// The same over a text, taken as Windows-1250 (a letter it lacks counts as '?').
QString LegacyScrambleText(const QString& password);

enum class LoginCheck { NoPassword, Accepted, Refused, MustChange, Damaged };

// Compares a typed password with INIT/WIN. A legacy form that matches gives MustChange and
// stays as it is: the caller lets the administrator in only once a new password is stored.
// An empty stored value gives NoPassword; an empty typed password never matches a stored one.
// A digest that does not parse, or whose iteration count is over five times the default, is
// Damaged: it is not worked out (a planted count would hold every login for seconds).
LoginCheck CheckAdminPassword(const TForm1Settings& settings, const QString& typed);

// Stores a new password as a digest, or "" (no password) for an empty one.
void StoreAdminPassword(const TForm1Settings& settings, const QString& newPassword);

// Wrong administrator passwords make the next try wait: 1 s after the first, then 2, 4, 8,
// 16 and 30 s after each further one; a right password ends the waiting. Nothing sleeps and no
// event loop runs: a try before the deadline is refused, and the caller says how long is left.
// The clock is steady (the clerk changing the computer's date does not shorten the wait) and
// the same for every process of the machine, so a kept state holds after the program restarts.
class LoginThrottle {
public:
    // Milliseconds of a steady clock; tests give their own.
    using Clock = std::function<qint64()>;
    explicit LoginThrottle(Clock clock = {});
    // Whole seconds, rounded up, before a try is taken; 0 when it is taken now.
    int SecondsLeft() const;
    void Failed();
    void Succeeded();
    // What a restart must not clear, "<failures> <deadline>" on the steady clock, and taking it
    // back. A deadline further off than the last failure's wait (the machine was restarted and
    // its clock began again) is cut to that wait; an unreadable state is none.
    QString State() const;
    void Restore(const QString& state);

private:
    static int waitAfter(int failures);

    Clock m_clock;
    int m_failures = 0;
    qint64 m_deadline = 0;
};

} // namespace password
