/*
 * Turns the volume and position named by an imported row into database keys, and writes the holder
 * and head data under them. Volume yields the IDVOL that Household takes, and Household yields the
 * IDID that WriteHolder and WriteHead take, so a caller goes in that order. Both lookups try a
 * hash, then the table, then the writer, so a key already met costs no query. The two Write
 * methods are plain updates: where no row matches, nothing is inserted.
 */
#include "reports/importedhouseholds.h"

#include "platform/ui/personalcodeedit.h"
#include "core/registerreplace.h"
#include "platform/sql/sql.h"

// The form is kept by reference and must outlive this object.
ImportedHouseholds::ImportedHouseholds(const TStatistica& Form, TStatistica::VolumeWriter Writer,
                                       const QString& Anulin)
    : m_form(Form), m_writer(std::move(Writer)), m_anulin(Anulin)
{
}

QString ImportedHouseholds::Cut(const QString& Text, int Width)
{
    return Text.size() > Width ? Text.left(Width) : Text;
}

QString ImportedHouseholds::Volume(const QString& Locality, int Type, qint64 Volume, const QString& Capacity)
{
    // The cut comes before the key, the search and the new volume, so a 45-letter name is searched
    // by the same 40 letters that the writer gets.
    const QString locality = Cut(Locality, 40);
    // DEALU, type 1, volume 3 gives "DEALU|1|3". Capacity is left out: it matters only when the
    // volume is created.
    const QString key = locality + QLatin1Char('|') + QString::number(Type) + QLatin1Char('|') + QString::number(Volume);
    const auto known = m_volumes.constFind(key);
    if (known != m_volumes.constEnd())
        return known.value();
    // A lambda, because the same search runs before and after the volume is added.
    const auto find = [&] {
        return sql::Database::instance().scalar(QStringLiteral("SELECT IDVOL FROM ") + m_form.Table("Volume.dbf") +
                                                    QStringLiteral(" WHERE LOCALIT = ? AND TIPRA = ? AND VOLUM = ?"),
                                                {locality, Type, Volume});
    };
    QVariant found = find();
    if (found.isNull()) {
        m_writer.AddVolume(locality, QString::number(Type), QString(), QString::number(Volume), Capacity, m_anulin);
        // AddVolume's result is not used here; the new IDVOL is read back by repeating the search.
        found = find();
        if (found.isNull())
            RegisterReplace::Fail(QStringLiteral("Volumul %1 tip %2 din %3 nu a putut fi adaugat.")
                                      .arg(Volume)
                                      .arg(Type)
                                      .arg(locality));
    }
    const QString idvol = QString::number(found.toLongLong());
    m_volumes.insert(key, idvol);
    return idvol;
}

qint64 ImportedHouseholds::Household(const QString& IDVOL, qint64 Position)
{
    const QString key = IDVOL + QLatin1Char('|') + QString::number(Position);
    const auto known = m_households.constFind(key);
    if (known != m_households.constEnd())
        return known.value();
    const QVariant found = sql::Database::instance().scalar(
        QStringLiteral("SELECT IDID FROM ") + m_form.Table("Identificare.dbf") + QStringLiteral(" WHERE IDVOL = ? AND POZ = ?"),
        {IDVOL.toLongLong(), Position});
    qint64 idid = 0;
    if (found.isNull()) {
        const QString pos = QString::number(Position);
        QString created;
        // The new IDID comes back as text in created, so no second search is needed, unlike in
        // Volume.
        m_writer.CreateHousehold(IDVOL, pos, pos, QStringLiteral("0"), QStringLiteral("NU"), m_anulin, created);
        idid = created.toLongLong();
    } else {
        idid = found.toLongLong();
    }
    m_households.insert(key, idid);
    return idid;
}

void ImportedHouseholds::WriteHolder(qint64 IDID, int Type, const QString& Name, const QString& Code)
{
    // Both variants take name, then code, so one parameter list serves either.
    const QString columns = Type <= 2 ? QStringLiteral("NUME1 = ?, CNP1 = ?") : QStringLiteral("NUME3 = ?, CUIR = ?");
    sql::Database::instance().exec(QStringLiteral("UPDATE ") + m_form.Table("Identificare.dbf") + QStringLiteral(" SET ") +
                                       columns + QStringLiteral(" WHERE IDID = ?"),
                                   {Cut(Name, 68), Cut(Code, 13), IDID});
}

QString ImportedHouseholds::SexCode(const QString& Code)
{
    // The validity test stands first, so SexOf is asked only about a valid code.
    return TCNPEdit::CodeValid(Code) && TCNPEdit::SexOf(Code) == QLatin1String("masculin") ? QStringLiteral("1")
                                                                                            : QStringLiteral("2");
}

QDate ImportedHouseholds::BirthDate(const QString& Code)
{
    // An invalid code gives a null date, which fails isValid just as an unusable birth date does,
    // so both end in the same fallback.
    const QDate born = TCNPEdit::CodeValid(Code) ? TCNPEdit::BirthDateOf(Code) : QDate();
    return born.isValid() ? born : QDate(1899, 12, 30);
}

void ImportedHouseholds::WriteHead(qint64 IDID, int Year, const QString& Code, const QString& Surname,
                                   const QString& Initial, const QString& FirstNames)
{
    // Sex and birth date are worked out from the code as passed, not from its 13-character cut.
    sql::Database::instance().exec(
        QStringLiteral("UPDATE ") + m_form.Table("Cap1.dbf") +
            QStringLiteral(" SET NUME = ?, INIT = ?, PRENUME = ?, CNP = ?, CODSEX = ?, DATAN = ?"
                           " WHERE IDID = ? AND ANUL = ? AND RAND = 1"),
        {Cut(Surname, 32), Cut(Initial, 32), Cut(FirstNames, 32), Cut(Code, 13), SexCode(Code), BirthDate(Code), IDID,
         Year});
}
