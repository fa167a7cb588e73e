// TStatistica's documents: identifiers, header, saving, and the frame every chapter pass follows.
#include "reports/nationalregister/exportrun.h"

#include "core/actionlog.h"
#include "platform/ui/progresswindow.h"
#include "platform/sql/values.h"
#include "reports/nationalregister/documentwriters.h"
#include "reports/nationalregister/rantext.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kBatch = 64;   // documents handed to a writer thread at once
constexpr int kQueued = 65536;   // the queue's weight (a document a writer builds weighs 1)
constexpr qint64 kIdBlock = 4096;   // document ids taken from the settings at once

struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

} // namespace

TStatistica::ExportError::ExportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

void TStatistica::InitDocumentIds()
{
    DocDay = QDate(1899, 12, 30).daysTo(m_log.Now().date());
    m_idsLeft = 0;
}

void TStatistica::ReserveDocumentIds(qint64 Count)
{
    // The counter lives in the data folder's settings, taken a block at a time under the
    // folder's lock: no two runs, on one day or on one machine or another, give the same id.
    // Its write waits for the disk, which under a run's million files takes up to half a
    // second: the run and each pass take theirs at their start. Ids left over are never given.
    if (m_idsLeft >= Count)
        return;
    const qint64 block = std::max(Count, kIdBlock);
    DocCounter = m_log.NextIds(QLatin1String(DocumentCounterKey), block) - 1;
    m_idsLeft = block;
}

QString TStatistica::NewDocumentId()
{
    ReserveDocumentIds(1);
    ++DocCounter;
    --m_idsLeft;
    // Zeros before the digits up to 32, then a hyphen at 8, 13, 18 and 23 of the id; made in
    // one go, as a run gives a million of them. The digits before the counter change only with
    // the settings or the day.
    const int county = m_log.Identity.County;
    const QString& siruta = m_log.Identity.Siruta;
    if (m_idPrefix.isEmpty() || county != m_idCounty || siruta != m_idSiruta || DocDay != m_idDay) {
        m_idCounty = county;
        m_idSiruta = siruta;
        m_idDay = DocDay;
        m_idPrefix = QString::number(county + 1) + siruta + QString::number(DocDay);
    }
    char counter[24];
    const int counterSize = std::snprintf(counter, sizeof counter, "%010lld", static_cast<long long>(DocCounter));
    const qsizetype digits = m_idPrefix.size() + counterSize;
    QString id(qMax<qsizetype>(digits, 32) + 4, QLatin1Char('0'));
    QChar* out = id.data();
    qsizetype at = 0;
    const auto put = [&](QChar c) {
        if (at == 8 || at == 13 || at == 18 || at == 23)
            out[at++] = QLatin1Char('-');
        out[at++] = c;
    };
    for (qsizetype zeros = 32 - digits; zeros > 0; --zeros)
        put(QLatin1Char('0'));
    for (const QChar c : std::as_const(m_idPrefix))
        put(c);
    for (int k = 0; k < counterSize; ++k)
        put(QLatin1Char(counter[k]));
    return id;
}

namespace {

// A fresh document with its header; returns BODY.
QString timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// The same text on a writer thread, made once per second of the documents it writes: a run's
// documents carry a few hundred different times, and formatting one costs more than its file.
struct TimeText {
    bool made = false;
    qint64 day = 0;
    int second = 0;
    QString text;
    QByteArray bytes;
};

const TimeText& writerTimeText(const QDateTime& time)
{
    thread_local TimeText last;
    const qint64 day = time.date().toJulianDay();
    const int second = time.time().msecsSinceStartOfDay() / 1000;
    if (!last.made || day != last.day || second != last.second) {
        last.text = timeText(time);
        last.bytes = last.text.toUtf8();
        last.day = day;
        last.second = second;
        last.made = true;
    }
    return last;
}

pugi::xml_node documentHeader(pugi::xml_document& document, const QString& id, const QString& time,
                              const QString& siruta)
{
    using S = TStatistica;
    document.reset();
    pugi::xml_node decl = document.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node root = S::AddElement(document, "DOCUMENT_RAN");
    pugi::xml_node header = S::AddElement(root, "HEADER");
    S::SetAttribute(S::AddElement(header, "codXml"), "value", id);
    S::SetText(S::AddElement(header, "dataExport"), time);
    S::AddElement(header, "indicativ").text() = "ADAUGA_SI_INLOCUIESTE";
    S::SetText(S::AddElement(header, "sirutaUAT"), siruta);
    return S::AddElement(root, "BODY");
}

pugi::xml_node householdElement(pugi::xml_node body, const QString& id)
{
    pugi::xml_node household = TStatistica::AddElement(body, "gospodarie");
    TStatistica::SetAttribute(household, "identificator", id);
    return household;
}

pugi::xml_node householdElement(pugi::xml_node body, qlonglong id)
{
    return householdElement(body, QString::number(id));
}

} // namespace

pugi::xml_node TStatistica::NewDocument()
{
    const QString id = NewDocumentId();
    return documentHeader(XML1, id, timeText(Now()), m_log.Identity.Siruta);
}

namespace {

TStatistica::ExportError writeError(const QString& FileName)
{
    return TStatistica::ExportError(QStringLiteral("Nu pot scrie fisierul ") + QDir::toNativeSeparators(FileName) +
                                    QStringLiteral("!"));
}

QByteArray documentBytes(const pugi::xml_document& document)
{
    ByteWriter w;
    // A document without a declaration node is saved without one (the county council's files).
    document.save(w, "    ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.bytes;
}

void saveBytes(QByteArray bytes, const QString& FileName)
{
    TStatistica::MendBytes(bytes);
    // A plain write: a run saves hundreds of thousands of small files, and a synced save per
    // file would take most of its time. A file left half written is removed.
    QFile f(FileName);
    const bool opened = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const bool written = opened && f.write(bytes) == bytes.size() && f.flush();
    f.close();
    if (!written || f.error() != QFileDevice::NoError) {
        if (opened)
            QFile::remove(FileName);
        throw writeError(FileName);
    }
}

void saveDocument(const pugi::xml_document& document, const QString& FileName)
{
    saveBytes(documentBytes(document), FileName);
}

// Texts a document's values are made of mostly need no escape.
bool plainText(const QByteArray& text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-' ||
              c == ':' || c == ' '))
            return false;
    return true;
}

} // namespace

const QString TStatistica::DocumentShape::Slot = QStringLiteral("\x7f#\x7f");

TStatistica::DocumentShape::DocumentShape(const QString& Siruta, const std::function<void(pugi::xml_node)>& Make)
{
    pugi::xml_document document;
    Make(householdElement(documentHeader(document, Slot, Slot, Siruta), Slot));
    const QByteArray bytes = documentBytes(document);
    const QByteArray mark = Slot.toUtf8();
    qsizetype from = 0;
    for (qsizetype at; (at = bytes.indexOf(mark, from)) >= 0; from = at + mark.size()) {
        m_pieces.push_back(bytes.mid(from, at - from));
        m_attribute.push_back(at > 0 && bytes[at - 1] == '"');
    }
    m_pieces.push_back(bytes.mid(from));
}

QByteArray TStatistica::DocumentShape::Fill(const std::vector<QByteArray>& Values) const
{
    if (Values.size() + 1 != m_pieces.size())
        throw ExportError(QStringLiteral("Documentul are ") + QString::number(Values.size()) + QStringLiteral(" valori in loc de ") +
                          QString::number(m_pieces.size() - 1) + QStringLiteral("!"));
    qsizetype size = 0;
    for (const QByteArray& p : m_pieces)
        size += p.size();
    for (const QByteArray& v : Values)
        size += v.size();
    QByteArray bytes;
    bytes.reserve(size);
    for (size_t k = 0; k < Values.size(); ++k) {
        bytes += m_pieces[k];
        if (plainText(Values[k])) {
            bytes += Values[k];
            continue;
        }
        // Anything else is written as the tree would write it.
        pugi::xml_document one;
        pugi::xml_node node = one.append_child("v");
        if (m_attribute[k])
            SetAttribute(node, "v", QString::fromUtf8(Values[k]));
        else
            SetText(node, QString::fromUtf8(Values[k]));
        ByteWriter w;
        one.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        const QByteArray& t = w.bytes;
        bytes += m_attribute[k] ? t.mid(t.indexOf('"') + 1, t.lastIndexOf('"') - t.indexOf('"') - 1)
                                : t.mid(t.indexOf('>') + 1, t.lastIndexOf('<') - t.indexOf('>') - 1);
    }
    bytes += m_pieces.back();
    return bytes;
}

TStatistica::XmlFile::XmlFile(const QString& FileName, const char* Root) : m_file(FileName), m_root(Root)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw writeError(FileName);
    m_open = true;
}

TStatistica::XmlFile::~XmlFile()
{
    if (m_open) {
        m_file.close();
        m_file.remove();
    }
}

void TStatistica::XmlFile::write(const QByteArray& Bytes)
{
    if (m_file.write(Bytes) != Bytes.size())
        throw writeError(m_file.fileName());
}

void TStatistica::XmlFile::writeElement()
{
    if (!m_element.first_child())
        return;
    if (!m_any)
        write("<" + m_root + ">\n");
    m_any = true;
    ByteWriter w;
    m_element.first_child().print(w, "    ", pugi::format_indent, pugi::encoding_utf8, 1);
    MendBytes(w.bytes);
    write(w.bytes);
    m_element.reset();
}

pugi::xml_node TStatistica::XmlFile::Element(const char* Name)
{
    writeElement();
    return m_element.append_child(Name);
}

void TStatistica::XmlFile::Finish()
{
    writeElement();
    write(m_any ? "</" + m_root + ">\n" : "<" + m_root + " />\n");
    const bool flushed = m_file.flush();
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError)
        throw writeError(m_file.fileName());
    m_open = false;
}

QByteArray TStatistica::DocumentBytes() const
{
    return documentBytes(XML1);
}

int TStatistica::WriterThreads()
{
    return qBound(1, QThread::idealThreadCount() - 1, 5);
}

TStatistica::Writers::Writers()
{
    pool.setMaxThreadCount(WriterThreads());
    limit = kQueued;
}

TStatistica::Writers::~Writers()
{
    pool.waitForDone();
}

void TStatistica::Writers::add(Job job)
{
    {
        QMutexLocker lock(&mutex);
        // A second document of one name waits for the first, so that the later one is the file;
        // within a batch they are written in order.
        while (files.contains(job.file) && failure.isEmpty())
            done.wait(&mutex);
        throwFailure();
    }
    // The folder compared in place: a run hands over a million documents, nearly all of them
    // into the folder of the one before.
    const QStringView folder = QStringView(job.file).left(job.file.lastIndexOf(QLatin1Char('/')));
    if (folder != batchFolder) {
        dispatch();
        batchFolder = folder.toString();
    }
    batch.push_back(std::move(job));
    if (batch.size() >= size_t(kBatch))
        dispatch();
}

void TStatistica::Writers::dispatch()
{
    if (batch.empty())
        return;
    Batch handed;
    handed.jobs = std::move(batch);
    batch.clear();
    batch.reserve(size_t(kBatch));
    for (const Job& j : handed.jobs)
        handed.weight += j.weight();
    {
        QMutexLocker lock(&mutex);
        while (queued > 0 && queued + handed.weight > limit && failure.isEmpty())
            done.wait(&mutex);
        throwFailure();
        queued += handed.weight;
        for (const Job& j : handed.jobs)
            files.insert(j.file);
        if (folders.empty() || folders.back().path != batchFolder)
            folders.push_back({batchFolder, {}, 0});
        folders.back().batches.push_back(std::move(handed));
    }
    // One turn per batch: a turn takes whichever batch is best when it runs.
    pool.start([this] { writeOne(); });
}

void TStatistica::Writers::writeOne()
{
    std::list<Folder>::iterator folder;
    Batch taken;
    {
        QMutexLocker lock(&mutex);
        folder = folders.end();
        for (auto f = folders.begin(); f != folders.end(); ++f)
            if (!f->batches.empty() && (folder == folders.end() || f->writing < folder->writing))
                folder = f;
        taken = std::move(folder->batches.front());
        folder->batches.pop_front();
        ++folder->writing;
    }
    // The queue is told once per batch: a lock per document would be taken a million times.
    int written = 0;
    for (Job& job : taken.jobs) {
        written += job.weight();
        if (failed.load(std::memory_order_acquire))
            continue;
        QString error;
        try {
            if (job.bytes) {
                saveBytes(job.bytes(), job.file);
            } else {
                if (job.build)
                    job.build(*job.document);
                saveDocument(*job.document, job.file);
            }
        } catch (const ExportError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        job.document.reset();
        if (!error.isEmpty()) {
            QMutexLocker lock(&mutex);
            if (failure.isEmpty()) {
                failure = error;
                failed.store(true, std::memory_order_release);
            }
        }
    }
    QMutexLocker lock(&mutex);
    queued -= written;
    for (const Job& job : taken.jobs)
        files.remove(job.file);
    if (--folder->writing == 0 && folder->batches.empty())
        folders.erase(folder);
    done.wakeAll();
}

void TStatistica::Writers::finish()
{
    dispatch();
    QMutexLocker lock(&mutex);
    while (queued > 0)
        done.wait(&mutex);
    throwFailure();
}

void TStatistica::Writers::throwFailure()
{
    if (failure.isEmpty())
        return;
    const QString message = failure;
    failure.clear();
    failed.store(false, std::memory_order_release);
    batch.clear();
    throw ExportError(message);
}

void TStatistica::MendBytes(QByteArray& Bytes)
{
    static const unsigned char pairs[6][4] = {
        {0xC2, 0xAA, 0xC5, 0x9E}, {0xC2, 0xBA, 0xC5, 0x9F}, {0xC3, 0x9E, 0xC5, 0xA2},
        {0xC3, 0xBE, 0xC5, 0xA3}, {0xC3, 0x83, 0xC4, 0x82}, {0xC3, 0xA3, 0xC4, 0x83},
    };
    const qsizetype end = Bytes.size() - 2;
    if (end <= 0)
        return;
    char* bytes = Bytes.data();
    for (qsizetype p = 0; p < end;) {
        // A document is mostly ASCII: eight bytes without a high bit hold no pair's first byte.
        if (p + 8 <= end) {
            quint64 word;
            std::memcpy(&word, bytes + p, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const auto a = static_cast<unsigned char>(bytes[p]);
        if (a == 0xC2 || a == 0xC3) {
            const auto b = static_cast<unsigned char>(bytes[p + 1]);
            for (const auto& pair : pairs)
                if (a == pair[0] && b == pair[1]) {
                    bytes[p] = char(pair[2]);
                    bytes[p + 1] = char(pair[3]);
                    break;
                }
        }
        ++p;
    }
}

void TStatistica::SaveXml(const QString& FileName)
{
    saveDocument(XML1, FileName);
}

void TStatistica::QueueXml(const QString& FileName)
{
    if (!m_writers)
        m_writers = std::make_unique<Writers>();
    m_writers->add({FileName, std::make_unique<pugi::xml_document>(std::move(XML1)), {}, {}});
}

void TStatistica::QueueDocument(const QString& FileName, const QString& Id, const QDateTime& Time, qlonglong Household,
                                HouseholdBuild Build)
{
    if (!m_writers)
        m_writers = std::make_unique<Writers>();
    m_writers->add({FileName, std::make_unique<pugi::xml_document>(),
                    [Id, Time, Household, Build = std::move(Build), siruta = m_log.Identity.Siruta](pugi::xml_document& d) {
                        Build(householdElement(documentHeader(d, Id, writerTimeText(Time).text, siruta), Household));
                    },
                    {}});
}

void TStatistica::QueueShaped(const QString& FileName, const QString& Id, const QDateTime& Time, qlonglong Household,
                              ShapedBuild Build)
{
    if (!m_writers)
        m_writers = std::make_unique<Writers>();
    m_writers->add({FileName, nullptr, {}, [Id, Time, Household, Build = std::move(Build)] {
                        std::vector<QByteArray> values{Id.toUtf8(), writerTimeText(Time).bytes, QByteArray::number(Household)};
                        const DocumentShape& shape = Build(values);
                        return shape.Fill(values);
                    }});
}

void TStatistica::FinishWrites()
{
    if (m_writers)
        m_writers->finish();
}

void TStatistica::AbandonWrites()
{
    m_writers.reset();
}

// XML 1.0 holds no control character but tab, line feed and carriage return. In UTF-8 a
// control character is its own byte and no other character has one below 0x80.
QByteArray TStatistica::XmlText(const QString& Text)
{
    QByteArray bytes = Text.toUtf8();
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            c = ' ';
    return bytes;
}

pugi::xml_node TStatistica::AddElement(pugi::xml_node Parent, const char* Name)
{
    return Parent.append_child(Name);
}

void TStatistica::SetAttribute(pugi::xml_node Node, const char* Name, const QString& Value)
{
    Node.append_attribute(Name) = XmlText(Value).constData();
}

void TStatistica::SetText(pugi::xml_node Node, const QString& Text)
{
    Node.text() = XmlText(Text).constData();
}

pugi::xml_node TStatistica::AddText(pugi::xml_node Parent, const char* Name, const QString& Text)
{
    pugi::xml_node n = AddElement(Parent, Name);
    SetText(n, Text);
    return n;
}

pugi::xml_node TStatistica::AddValue(pugi::xml_node Parent, const char* Name, const QString& Value)
{
    pugi::xml_node n = AddElement(Parent, Name);
    SetAttribute(n, "value", Value);
    return n;
}

pugi::xml_node TStatistica::ChapterElement(pugi::xml_node Parent, const QString& Code, const QString& Title)
{
    const QByteArray name = "capitol_" + XmlText(Code.mid(3));
    pugi::xml_node chapter = Parent.append_child(name.constData());
    SetAttribute(chapter, "codCapitol", Code);
    SetAttribute(chapter, "denumire", Title);
    return chapter;
}

pugi::xml_node TStatistica::YearElement(pugi::xml_node Household) const
{
    return YearElement(Household, Year);
}

pugi::xml_node TStatistica::YearElement(pugi::xml_node Household, const QString& Year)
{
    pugi::xml_node year = AddElement(Household, "anRaportare");
    SetAttribute(year, "an", Year);
    return year;
}

QDateTime TStatistica::Now() const
{
    if (m_log.Clock)
        return m_log.Now();
    // A local time costs a look-up of the time zone's file; the documents carry whole seconds
    // and a run writes thousands of them a second, so one reading serves its whole second.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 1000 != m_nowSecond) {
        m_now = QDateTime::fromMSecsSinceEpoch(ms);
        m_nowSecond = ms / 1000;
    }
    return m_now;
}

QString TStatistica::ChapterFolder(const QString& Code)
{
    const QString folder = ExportDir + QLatin1Char('/') + Code;
    if (!QDir().mkpath(folder))
        throw ExportError(QStringLiteral("Nu pot crea dosarul ") + QDir::toNativeSeparators(folder) + QStringLiteral("!"));
    return folder;
}

int TStatistica::ChapterRow::FieldIndex(const QString& Name) const
{
    auto it = m_columns.constFind(Name);
    if (it == m_columns.constEnd())
        it = m_columns.insert(Name, m_rows.FieldIndex(Name));
    return *it;
}

QVariant TStatistica::ChapterRow::FieldByName(const QString& Name) const
{
    const int column = FieldIndex(Name);
    return column < 0 ? m_rows.FieldByName(Name) : m_rows.Value(column);
}

QString TStatistica::ChapterRow::AsString(const QString& Name) const { return sql::textValue(FieldByName(Name)); }
qlonglong TStatistica::ChapterRow::AsInteger(const QString& Name) const { return sql::integerValue(FieldByName(Name)); }
double TStatistica::ChapterRow::AsFloat(const QString& Name) const { return sql::floatValue(FieldByName(Name)); }
QDate TStatistica::ChapterRow::AsDate(const QString& Name) const { return sql::dateValue(FieldByName(Name)); }
bool TStatistica::ChapterRow::IsNull(const QString& Name) const { return FieldByName(Name).isNull(); }

std::vector<int> TStatistica::ChapterRow::FieldIndexes(const QStringList& Names) const
{
    std::vector<int> columns;
    columns.reserve(size_t(Names.size()));
    for (const QString& name : Names) {
        const int column = FieldIndex(name);
        if (column < 0)
            m_rows.FieldByName(name);   // a column the query lacks fails as a read by name does
        columns.push_back(column);
    }
    return columns;
}

TStatistica::CopiedRow TStatistica::ChapterRow::Copy(const std::shared_ptr<const QStringList>& Names) const
{
    if (m_copied != Names) {
        m_copyColumns = FieldIndexes(*Names);
        m_copied = Names;
    }
    return CopiedRow(Names, m_rows.Copy(m_copyColumns));
}

QVariant TStatistica::CopiedRow::FieldByName(const QString& Name) const
{
    const qsizetype at = m_names ? m_names->indexOf(Name) : -1;
    if (at < 0)
        throw sql::SqlError(QStringLiteral("Camp inexistent: %1").arg(Name), {}, Name);
    return m_values.Value(int(at));
}

QString TStatistica::CopiedRow::AsString(const QString& Name) const { return sql::textValue(FieldByName(Name)); }
qlonglong TStatistica::CopiedRow::AsInteger(const QString& Name) const { return sql::integerValue(FieldByName(Name)); }
double TStatistica::CopiedRow::AsFloat(const QString& Name) const { return sql::floatValue(FieldByName(Name)); }
QDate TStatistica::CopiedRow::AsDate(const QString& Name) const { return sql::dateValue(FieldByName(Name)); }

void TStatistica::ChapterPass(const QString& Code, const ChapterQuery& Query)
{
    // The walk holds one row at a time (a whole chapter's rows would take hundreds of MB in a
    // large commune); the bar's length comes from counting the rows first. The count leaves the
    // query's closing ORDER BY out: ordered, the engine would sort every row whole first, where
    // unordered it reads only the columns of the join and the filter.
    QStringList countedRows = Query.SQL;
    if (!countedRows.isEmpty() && countedRows.last().trimmed().startsWith(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
        countedRows.removeLast();
    const sql::Row counted = sql::Database::instance()
                                 .select(QStringLiteral("SELECT COUNT(*) FROM (\n") + countedRows.join(u'\n') +
                                             QStringLiteral("\n)"),
                                         Query.Params)
                                 .at(0);
    const int count = counted.at(0).toInt();
    ReserveDocumentIds(count);   // a document has one row or more
    // Closed however the pass ends: an open statement keeps its tables from being written.
    struct Closing {
        sql::Cursor& rows;
        ~Closing() { rows.Close(); }
    } closing{ChapterRows};
    ChapterRows.Close();
    ChapterRows.SQL = Query.SQL;
    ChapterRows.Params = Query.Params;
    ChapterRows.Open();
    if (!GoOn())
        return;
    const QString folder = ChapterFolder(Code);
    const ChapterRow row(ChapterRows);
    TContor& progress = TContor::Instance();
    progress.Descr->setText(Query.Progress);
    progress.Bar->setMaximum(count / 100);
    progress.Start();

    bool open = false;
    qlonglong openId = 0;
    QDateTime openTime;
    pugi::xml_node chapter;              // Begin and Row: the open document's chapter in XML1
    std::vector<HouseholdBuild> parts;   // Build: the open document's rows, for a writer thread
    ShapedBuild shaped;                  // Shaped: the open document's row
    const auto file = [&](qlonglong id) { return folder + QLatin1Char('/') + QString::number(id) + QStringLiteral(".xml"); };
    // A refused document is dropped rather than saved.
    const auto save = [&] {
        open = false;
        if (Refused(Code, openId)) {
            XML1.reset();
        } else if (Query.Shaped) {
            QueueShaped(file(openId), NewDocumentId(), openTime, openId, std::move(shaped));
        } else if (!Query.Build) {
            QueueXml(file(openId));
        } else if (parts.size() == 1) {
            QueueDocument(file(openId), NewDocumentId(), openTime, openId, std::move(parts.front()));
        } else {
            QueueDocument(file(openId), NewDocumentId(), openTime, openId,
                          [rows = std::move(parts)](pugi::xml_node household) {
                              for (const HouseholdBuild& row : rows)
                                  row(household);
                          });
        }
        parts.clear();
    };
    m_passCode = Code;
    for (int recNo = 1; !ChapterRows.Eof(); ++recNo) {
        const qlonglong id = row.AsInteger(QStringLiteral("IDID"));
        m_passHousehold = id;
        if (!LeftOut.contains(id)) {
            if (open && (!Query.SeveralPerHousehold || id != openId))
                save();
            if (!open) {
                open = true;
                openId = id;
                if (Query.Build || Query.Shaped) {
                    openTime = Now();
                } else {
                    chapter = householdElement(NewDocument(), id);
                    chapter = Query.Begin ? Query.Begin(chapter, row) : chapter;
                }
            }
            if (Query.Shaped)
                shaped = Query.Shaped(row, openTime);
            else if (Query.Build)
                parts.push_back(Query.Build(row, openTime));
            else if (Query.Row)
                Query.Row(chapter, row);
        }
        ChapterRows.Next();
        if (!ChapterRows.Eof() && (recNo + 1) % 100 == 0)
            progress.Step();
    }
    if (open)
        save();
    m_passCode.clear();
    Sy.Close();
    progress.Stop();
}

void TStatistica::RefuseDocument(const QString& Reason)
{
    if (m_passCode.isEmpty())
        throw ExportError(QStringLiteral("Documentul refuzat nu apartine unui capitol!"));
    RefuseDocument(m_passCode, m_passHousehold, Reason);
}

void TStatistica::RefuseDocument(const QString& Code, qlonglong Household, const QString& Reason)
{
    const std::pair<QString, qlonglong> key{Code, Household};
    auto at = m_refusedAt.constFind(key);
    if (at == m_refusedAt.constEnd()) {
        at = m_refusedAt.insert(key, int(m_refused.size()));
        m_refused.push_back({Code, Household, {}});
    }
    QStringList& reasons = m_refused[size_t(*at)].reasons;
    if (!reasons.contains(Reason))
        reasons << Reason;
}

bool TStatistica::Refused(const QString& Code, qlonglong Household) const
{
    return !m_refused.empty() && m_refusedAt.contains({Code, Household});
}

QStringList TStatistica::RefusedLines()
{
    if (!m_refused.empty() && m_places.isEmpty()) {
        const auto rows = sql::Database::instance().select(
            QStringLiteral("SELECT A.IDID, B.LOCALIT, B.TIPRA, B.VOLUM, A.POZ FROM ") + Table("Identificare.dbf") +
            QStringLiteral(" A JOIN ") + Table("Volume.dbf") + QStringLiteral(" B ON A.IDVOL=B.IDVOL"));
        for (const sql::Row& r : rows)
            m_places.insert(r[0].toLongLong(), QStringLiteral("Loc.: ") + r[1].toString() + QStringLiteral(" TIP: ") +
                                                   r[2].toString() + QStringLiteral(" Vol.: ") + r[3].toString() +
                                                   QStringLiteral(" Poz.: ") + r[4].toString() + QLatin1Char(' '));
    }
    QStringList lines;
    for (const Refusal& r : m_refused)
        lines << m_places.value(r.household) + QStringLiteral("IDID: ") + QString::number(r.household) + QLatin1Char(' ') +
                     r.code + QStringLiteral(": ") + r.reasons.join(QStringLiteral("; ")) +
                     QStringLiteral(" - document neexportat!");
    return lines;
}
