#include "core/settings.h"

#include "core/ini.h"
#include "core/pathletters.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QRegularExpression>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace {

const QString kIndex = QStringLiteral("INDEX");

// The counters and the tables whose key they feed, in the order of the resynchronisation.
struct CounterTable {
    const char* key;
    const char* file;
};
constexpr CounterTable kCounters[] = {
    {"IDVOL", "Volume.dbf"},     {"IDID", "Identificare.dbf"}, {"IDADEV", "Adeverinte.dbf"},
    {"IDADEVEL", "AdevElib.dbf"}, {"ID15A", "Cap15A.dbf"},     {"ID15B", "Cap15B.dbf"},
    {"ID12", "Cap12.dbf"},       {"ID13", "Cap13.dbf"},        {"ID14", "Cap14.dbf"},
    {"IDLOG", "Log.dbf"},
};

// Largest magnitude a four-decimal fixed-point setting holds.
constexpr double kNumberLimit = 922337203685477.0;

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// A settings file copied from the clerks' systems may carry its name in other letter case.
QString settingsFile(const QString& folder, const char* name)
{
    return dbf::resolveTableFile(joinPath(folder, QLatin1String(name)));
}

// The data folder's writers' lock around a write of its settings file. A folder in which
// the lock cannot even be made cannot take the write either: that is the file's write error.
std::unique_ptr<dbf::FolderLock> lockSettings(const QString& folder, const QString& file)
{
    try {
        return std::make_unique<dbf::FolderLock>(folder);
    } catch (const dbf::Error& e) {
        if (e.kind() == dbf::Error::Locked)
            throw;
        throw IniWriteError(file);
    }
}

} // namespace

QString TForm1Settings::MachineSettingsFile() const
{
    return settingsFile(WinDir, "DUV.dII");
}

QString TForm1Settings::DataSettingsFile() const
{
    return settingsFile(DataDir, "HOLVIK.set");
}

bool TForm1Settings::IsDataSettingsWriteFile(const QString& FileName)
{
    static const QRegularExpression name(QStringLiteral("^HOLVIK\\.set\\.[A-Za-z0-9]{6}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.match(FileName).hasMatch();
}

QString TForm1Settings::LocalSettingsFile() const
{
    return settingsFile(ProgDir, "Local.set");
}

QString TForm1Settings::NumberText(double value)
{
    if (!std::isfinite(value) || value == 0)
        return QStringLiteral("0");
    // 15 significant digits, trailing zeros dropped; fixed notation from 0.00001 up to
    // 15 digits before the point, scientific ("1.5E-7", "1E20") beyond.
    const QString e = QString::number(value, 'e', 14);   // -d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    const bool negative = e.startsWith(QLatin1Char('-'));
    QString digits = e.left(ePos).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out;
    if (std::fabs(value) >= 0.00001 && exponent < 15) {
        if (exponent < 0) {
            out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
        } else if (digits.size() <= exponent + 1) {
            out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
        } else {
            out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exponent);
    }
    return negative ? QLatin1Char('-') + out : out;
}

double TForm1Settings::ParseNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > kNumberLimit)
        return 0;
    const double r = std::round(v * 10000.0) / 10000.0;
    return r == 0 ? 0 : r;   // no "-0"
}

QString TForm1Settings::ReadMachineSetting(const QString& Key) const
{
    return IniFile(MachineSettingsFile()).ReadString(QString::number(ProductCode), Key);
}

void TForm1Settings::WriteMachineSetting(const QString& Key, const QString& Value) const
{
    IniFile(MachineSettingsFile()).WriteString(QString::number(ProductCode), Key, Value);
}

QString TForm1Settings::ReadMachineFolder(const QString& Key) const
{
    const QString stored = ReadMachineSetting(Key);
    const QString onDisk = pathletters::OnDisk(stored);
    const QString folder = QFileInfo(QDir::fromNativeSeparators(onDisk)).isDir() ? onDisk : stored;
    if (folder != stored) {
        try {
            WriteMachineSetting(Key, folder);
        } catch (const IniWriteError&) {
            // Read from the old name again next time: the folder found is right all the same.
        }
    }
    return folder;
}

bool TForm1Settings::RemoteBackupSet() const
{
    return !ReadMachineSetting(QStringLiteral("HostServer")).trimmed().isEmpty()
        || !ReadMachineSetting(QStringLiteral("ServerWeb")).trimmed().isEmpty();
}

QString TForm1Settings::ReadSetting(const QString& Section, const QString& Key) const
{
    return IniFile(DataSettingsFile()).ReadString(Section, Key);
}

// Under the writers' lock: a write rewrites the whole file, and one from another machine in
// between would otherwise drop a counter just taken.
void TForm1Settings::WriteSetting(const QString& Section, const QString& Key,
                                  const QString& Value) const
{
    const auto lock = lockSettings(DataDir, DataSettingsFile());
    IniFile(DataSettingsFile()).WriteString(Section, Key, Value);
}

double TForm1Settings::ReadSettingNumber(const QString& Section, const QString& Key) const
{
    return ParseNumber(ReadSetting(Section, Key));
}

void TForm1Settings::WriteSettingNumber(const QString& Section, const QString& Key,
                                        double Value) const
{
    WriteSetting(Section, Key, NumberText(Value));
}

QString TForm1Settings::ReadLocalSetting(const QString& Section, const QString& Key) const
{
    return IniFile(LocalSettingsFile()).ReadString(Section, Key);
}

void TForm1Settings::WriteLocalSetting(const QString& Section, const QString& Key,
                                       const QString& Value) const
{
    IniFile(LocalSettingsFile()).WriteString(Section, Key, Value);
}

namespace {

constexpr qint64 kLastId = std::numeric_limits<qint64>::max();

// A counter's stored text as the identifier it gives next: none stored (0) gives 1. A whole
// number is read exactly (through a double, those past 2^53 would move); one past the range
// reads as its end, which no counter passes.
qint64 idOf(const QString& stored)
{
    bool whole = false;
    const qint64 n = stored.trimmed().toLongLong(&whole);
    if (whole)
        return n == 0 ? 1 : n;
    // Past what a setting number holds, ParseNumber reads 0: a counter would start again at 1.
    bool number = false;
    const double big = stored.trimmed().toDouble(&number);
    if (number && std::abs(big) >= 9.2e18)
        return big > 0 ? kLastId : -kLastId;
    if (number && std::abs(big) > kNumberLimit)
        return std::llround(big);
    const double v = TForm1Settings::ParseNumber(stored);
    return v == 0 ? 1 : std::llround(v);
}

// Taking count identifiers from first: past the last one a counter would wrap to negative
// numbers and give identifiers twice; it refuses instead.
void checkRoom(const QString& key, qint64 first, qint64 count)
{
    if (count > 0 && first > kLastId - count)
        throw dbf::Error(dbf::Error::Value,
                         QStringLiteral("Contorul de identificatori %1 a ajuns la %2, cel mai mare numar pe care il "
                                        "poate da: nu se mai pot adauga inregistrari care iau un identificator din el.")
                             .arg(key)
                             .arg(first),
                         {}, key);
}

// The counters held in memory, per data folder: the next identifier of each counter read so
// far (by its key in capitals), and the keys of those taken since, as first named, in the
// order first taken (the order NextId would have added new keys to the file).
struct Held {
    QHash<QString, qint64> next;
    QStringList taken;
    int takenIndex(const QString& upper) const
    {
        for (int i = 0; i < taken.size(); ++i)
            if (taken.at(i).toUpper() == upper)
                return i;
        return -1;
    }
};
std::mutex g_heldMutex;
QHash<QString, Held> g_held;

QString heldKey(const QString& folder)
{
    return QDir::cleanPath(folder);
}

// Forgets a counter held for the folder: the file holds what was just written to it.
void forgetHeld(const QString& folder, const QString& key)
{
    std::lock_guard<std::mutex> g(g_heldMutex);
    const auto it = g_held.find(heldKey(folder));
    if (it == g_held.end())
        return;
    it->next.remove(key.toUpper());
    if (const int at = it->takenIndex(key.toUpper()); at >= 0)
        it->taken.removeAt(at);
}

} // namespace

qint64 TForm1Settings::CurrentId(const QString& Key) const
{
    {
        std::lock_guard<std::mutex> g(g_heldMutex);
        const auto it = g_held.constFind(heldKey(DataDir));
        if (it != g_held.constEnd()) {
            const auto v = it->next.constFind(Key.toUpper());
            if (v != it->next.constEnd())
                return *v;
        }
    }
    return idOf(ReadSetting(kIndex, Key));
}

QString TForm1Settings::CurrentIdText(const QString& Key) const
{
    return QString::number(CurrentId(Key));
}

qint64 TForm1Settings::NextId(const QString& Key) const
{
    return NextIds(Key, 1);
}

namespace {

// Once this run's start raised the counters past the identifiers stored, a write of one of
// them lost to a power cut is raised again at the next start: it need not wait for the disk.
// A counter no table holds (the national export's documents) is raised by nothing.
bool raisedAtStart(const QString& folder, const QString& key)
{
    return TForm1Settings::CountersRaised(folder) &&
           std::any_of(std::begin(kCounters), std::end(kCounters),
                       [&key](const CounterTable& c) { return key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0; });
}

} // namespace

qint64 TForm1Settings::NextIds(const QString& Key, qint64 Count) const
{
    {
        std::lock_guard<std::mutex> g(g_heldMutex);
        const auto it = g_held.find(heldKey(DataDir));
        if (it != g_held.end()) {
            const QString key = Key.toUpper();
            auto v = it->next.find(key);
            if (v == it->next.end())
                v = it->next.insert(key, idOf(ReadSetting(kIndex, Key)));
            const qint64 first = *v;
            checkRoom(Key, first, Count);
            if (it->takenIndex(key) < 0)
                it->taken << Key;
            *v += Count;
            return first;
        }
    }
    const QString file = DataSettingsFile();
    const auto lock = lockSettings(DataDir, file);
    qint64 v = 1;
    IniFile(file).ReplaceString(
        kIndex, Key,
        [&v, Count, &Key](const QString& stored) {
            v = idOf(stored);
            checkRoom(Key, v, Count);
            return QString::number(v + Count);
        },
        !raisedAtStart(DataDir, Key));
    return v;
}

namespace {

std::mutex g_raisedMutex;
QSet<QString> g_raised;

QString folderName(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

} // namespace

bool TForm1Settings::CountersRaised(const QString& Folder)
{
    std::lock_guard<std::mutex> g(g_raisedMutex);
    return g_raised.contains(folderName(Folder));
}

QString TForm1Settings::NextIdText(const QString& Key) const
{
    return QString::number(NextId(Key));
}

void TForm1Settings::SetId(const QString& Key, qint64 Value) const
{
    const auto lock = lockSettings(DataDir, DataSettingsFile());
    WriteSetting(kIndex, Key, QString::number(Value));
    forgetHeld(DataDir, Key);
}

void TForm1Settings::WriteIndexText(const QString& Key, const QString& Text) const
{
    const auto lock = lockSettings(DataDir, DataSettingsFile());
    WriteSetting(kIndex, Key, Text);
    forgetHeld(DataDir, Key);
}

TForm1Settings::HeldCounters::HeldCounters(const TForm1Settings& Settings) : m_settings(Settings)
{
    std::lock_guard<std::mutex> g(g_heldMutex);
    g_held.insert(heldKey(Settings.DataDir), Held{});
}

TForm1Settings::HeldCounters::~HeldCounters()
{
    std::lock_guard<std::mutex> g(g_heldMutex);
    g_held.remove(heldKey(m_settings.DataDir));
}

void TForm1Settings::HeldCounters::Write()
{
    Held held;
    {
        std::lock_guard<std::mutex> g(g_heldMutex);
        held = g_held.value(heldKey(m_settings.DataDir));
    }
    const QString file = m_settings.DataSettingsFile();
    const auto lock = lockSettings(m_settings.DataDir, file);
    for (const QString& key : held.taken)
        IniFile(file).WriteString(kIndex, key, QString::number(held.next.value(key.toUpper())),
                                  !raisedAtStart(m_settings.DataDir, key));
    std::lock_guard<std::mutex> g(g_heldMutex);
    const auto it = g_held.find(heldKey(m_settings.DataDir));
    if (it != g_held.end())
        it->taken.clear();
}

void TForm1Settings::SyncCounters(bool Unsynced) const
{
    sql::Database& db = sql::Database::instance();
    for (const CounterTable& c : kCounters) {
        const QString path = joinPath(DataDir, QLatin1String(c.file));
        const QVariant max = db.scalar(QStringLiteral("SELECT MAX(%1) AS MAX1\nFROM %2")
                                           .arg(QLatin1String(c.key), sql::quotedTable(path)));
        const qint64 largest = max.isNull() ? 0 : max.toLongLong();
        const qint64 next = largest == kLastId ? kLastId : largest + 1;
        const QString key = QLatin1String(c.key);
        const auto lock = lockSettings(DataDir, DataSettingsFile());
        const qint64 stored = CurrentId(key);
        WriteSetting(kIndex, key, QString::number(std::max(stored, next)));
        forgetHeld(DataDir, key);
    }
    if (!Unsynced)
        return;
    std::lock_guard<std::mutex> g(g_raisedMutex);
    g_raised.insert(folderName(DataDir));
}
