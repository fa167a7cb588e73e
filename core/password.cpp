/*
 * Turns an administrator password into its stored text and checks typed ones against it.
 * MakeDigest runs derive over a fresh salt and writes the scheme, count, salt and digest into one
 * string; VerifyDigest takes them back through parse and runs derive again with the same salt and
 * count. CheckAdminPassword picks the path from the stored value: digest, damaged digest, or else
 * the legacy scramble computed anew from the typed text. LoginThrottle stands apart from these:
 * its caller asks SecondsLeft before a try and reports the outcome through Failed or Succeeded.
 */
#include "core/password.h"

#include "core/ini.h"
#include "core/settings.h"
#include "platform/dbf/cp1250.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace password {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// Must stay a multiple of 4, since MakeDigest fills the salt as 32-bit words (16 bytes are 4
// words).
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// Five times the default: a damaged or planted count must not hold each login for seconds.
constexpr int kMaxIterations = 5 * DefaultIterations;

// s/t with comma below and with cedilla are one letter to the earlier program: keep it so.
QByteArray secretBytes(const QString& password)
{
    return cp1250::toCedilla(password).toUtf8();
}

// Making and checking both go through here, so a change to the hash, the text encoding or the
// digest length makes the digests already stored stop matching.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secretBytes(password),
                                              salt, iterations, kDigestBytes);
}

struct Parsed {
    int iterations = 0;
    QByteArray salt, digest;
};

bool parse(const QString& stored, Parsed* out)
{
    // The text begins with '$', so a good value splits into five parts, the first of them empty.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 5 || !parts[0].isEmpty() || parts[1] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[2].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    // Without the abort option Qt skips characters that are not base64, and a damaged salt or
    // digest would decode to other bytes instead of being rejected.
    const auto salt = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto digest = QByteArray::fromBase64Encoding(parts[4].toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() != kDigestBytes)
        return false;
    // Written only once every check has passed: on false the caller's Parsed is unchanged.
    out->iterations = iterations;
    out->salt = *salt;
    out->digest = *digest;
    return true;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length, with no early exit, so the time taken does
    // not tell where the first unequal byte lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

// The count must lie between 1 and kMaxIterations, or parse will not accept the text made here.
QString MakeDigest(const QString& password, int iterations)
{
    if (password.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / 4);
    return QStringLiteral("$%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(password, salt, iterations).toBase64()));
}

bool IsDigest(const QString& stored)
{
    Parsed p;
    return parse(stored, &p);
}

bool VerifyDigest(const QString& stored, const QString& password)
{
    Parsed p;
    if (password.isEmpty() || !parse(stored, &p))
        return false;
    return sameBytes(derive(password, p.salt, p.iterations), p.digest);
}

bool VerifyLegacy(const QString& stored, const QString& password)
{
    if (password.isEmpty() || stored.isEmpty())
        return false;
    // The settings file gives values trimmed and without enclosing quotes: read the computed
    // form the same way, as the earlier program did when it compared.
    QByteArray form = LegacyScramble(IniFile::encode(password)).trimmed();
    // The length is tested first: front() needs a non-empty array, and a lone quote mark is not a
    // pair. A form "ab" in double quotes becomes ab.
    if (form.size() >= 2 && (form.front() == '"' || form.front() == '\'')
        && form.back() == form.front())
        form = form.mid(1, form.size() - 2);
    return IniFile::decode(form) == stored;
}

LoginCheck CheckAdminPassword(const TForm1Settings& settings, const QString& typed)
{
    const QString stored = settings.ReadSetting(QStringLiteral("INIT"), QStringLiteral("WIN"));
    if (stored.isEmpty())
        return LoginCheck::NoPassword;
    // Comes before the test of the mark, because a good digest begins with that mark too and would
    // otherwise be reported as Damaged.
    if (IsDigest(stored))
        return VerifyDigest(stored, typed) ? LoginCheck::Accepted : LoginCheck::Refused;
    // Our scheme's mark with a value that does not parse: never the earlier program's form.
    if (stored.startsWith(QLatin1Char('$') + kScheme + QLatin1Char('$')))
        return LoginCheck::Damaged;
    return VerifyLegacy(stored, typed) ? LoginCheck::MustChange : LoginCheck::Refused;
}

LoginThrottle::LoginThrottle(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] {
            QElapsedTimer steady;
            steady.start();
            return steady.msecsSinceReference();
        };
}

// Doubles by shifting: failure 3 gives 1 << 2 = 4 s and failure 5 gives 16 s; from the sixth on it
// stays at 30, which also keeps the shift small.
int LoginThrottle::waitAfter(int failures)
{
    return failures <= 0 ? 0 : failures > 5 ? 30 : 1 << (failures - 1);
}

int LoginThrottle::SecondsLeft() const
{
    // Adding 999 rounds up: 1 ms left gives 1 s and 1001 ms gives 2 s, so 0 is returned only once
    // the deadline is reached.
    const qint64 left = m_deadline - m_clock();
    return left > 0 ? int((left + 999) / 1000) : 0;
}

void LoginThrottle::Failed()
{
    ++m_failures;
    m_deadline = m_clock() + waitAfter(m_failures) * 1000;
}

void LoginThrottle::Succeeded()
{
    m_failures = 0;
    m_deadline = 0;
}

QString LoginThrottle::State() const
{
    return m_failures ? QStringLiteral("%1 %2").arg(m_failures).arg(m_deadline) : QString();
}

void LoginThrottle::Restore(const QString& state)
{
    const QStringList parts = state.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool countOk = false, deadlineOk = false;
    const int failures = parts.size() == 2 ? parts[0].toInt(&countOk) : 0;
    const qint64 deadline = parts.size() == 2 ? parts[1].toLongLong(&deadlineOk) : 0;
    // An empty or unreadable state leaves the current count and deadline as they are.
    if (!countOk || !deadlineOk || failures < 1)
        return;
    // Past the longest wait the count changes nothing: kept small, it cannot overflow.
    m_failures = std::min(failures, 6);
    const qint64 now = m_clock();
    // With "3 50000" restored when the clock reads 1000, the deadline becomes min(50000, 1000 +
    // 4000) = 5000. One already past stays past, but the count still lengthens the next wait.
    m_deadline = std::min(deadline, now + waitAfter(m_failures) * 1000);
}

void StoreAdminPassword(const TForm1Settings& settings, const QString& newPassword)
{
    settings.WriteSetting(QStringLiteral("INIT"), QStringLiteral("WIN"), MakeDigest(newPassword));
}

QByteArray LegacyScramble(const QByteArray& password)
{
    // the earlier program's generator: linear congruential, 32-bit state
    quint32 state = 0;
    // The cast keeps bytes above 127 positive where char is signed: 0xBA must add 186, not -70, or
    // the seed changes.
    for (const char c : password)
        state += static_cast<unsigned char>(c);
    auto draw = [&state](quint32 n) -> int {
        state = state * 134775813u + 1u;
        // The upper half of the 64-bit product scales the state to 0..n-1. For "A" the seed 65
        // becomes 170493254, draw(30) gives 1, and k is 7.
        return static_cast<int>((static_cast<quint64>(state) * n) >> 32);
    };
    QByteArray s = password;
    const int k = draw(30) + 6;
    for (int n = 0; n < k; ++n) {
        const int p = draw(static_cast<quint32>(s.size())) + 1;  // drawn before the character
        const char c = static_cast<char>(draw(150) + 32);
        s.insert(p - 1, c);
    }
    const int m = draw(50) + 50;
    s.prepend(' ');
    for (int n = 0; n < m; ++n) {
        // Position 1 is the blank put in front, used as the swap's spare slot, so the draws start
        // at 2. It stays in the result holding the last character moved. Each draw advances the
        // state, so i must be drawn before j.
        const int i = draw(static_cast<quint32>(s.size() - 2)) + 2;
        const int j = draw(static_cast<quint32>(s.size() - 2)) + 2;
        s[0] = s[i - 1];
        s[i - 1] = s[j - 1];
        s[j - 1] = s[0];
    }
    return s;
}

QString LegacyScrambleText(const QString& Password)
{
    QByteArray bytes;
    // Folding to the cedilla comes first, as Windows-1250 lacks the comma-below letters and they
    // would turn into '?'.
    for (const QChar c : cp1250::toCedilla(Password)) {
        bool ok = false;
        const char b = cp1250::encodeChar(c, &ok);
        bytes += ok ? b : '?';
    }
    return cp1250::decode(LegacyScramble(bytes));
}

} // namespace password
