// TStatistica's documents: identifiers, header, saving, and the frame every chapter pass follows.
#include "reports/nationalregister/exportrun.h"

#include "core/actionlog.h"
#include "core/progresswindow.h"
#include "reports/nationalregister/documentwriters.h"
#include "reports/nationalregister/rantext.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QFile>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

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
    const QDateTime now = m_log.Now();
    DocDay = QDate(1899, 12, 30).daysTo(now.date());
    // The time of day as a fraction of a day, times 10^9, truncated.
    DocCounter = qint64(now.time().msecsSinceStartOfDay()) * 10000 / 864;
}

QString TStatistica::NewDocumentId()
{
    ++DocCounter;
    QString digits = QString::number(m_log.Identity.County + 1) + m_log.Identity.Siruta + QString::number(DocDay) +
                     QString::number(DocCounter);
    while (digits.size() < 32)
        digits.prepend(QLatin1Char('0'));
    for (int p : {8, 13, 18, 23})
        digits.insert(p, QLatin1Char('-'));
    return digits;
}

pugi::xml_node TStatistica::NewDocument()
{
    XML1.reset();
    pugi::xml_node decl = XML1.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node root = AddElement(XML1, "DOCUMENT_RAN");
    pugi::xml_node header = AddElement(root, "HEADER");
    SetAttribute(AddElement(header, "codXml"), "value", NewDocumentId());
    SetText(AddElement(header, "dataExport"), m_log.Now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")));
    SetText(AddElement(header, "indicativ"), QStringLiteral("ADAUGA_SI_INLOCUIESTE"));
    SetText(AddElement(header, "sirutaUAT"), m_log.Identity.Siruta);
    return AddElement(root, "BODY");
}

namespace {

QByteArray documentBytes(const pugi::xml_document& document)
{
    ByteWriter w;
    // A document without a declaration node is saved without one (the county council's files).
    document.save(w, "    ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.bytes;
}

void saveDocument(const pugi::xml_document& document, const QString& FileName)
{
    QByteArray bytes = documentBytes(document);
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
        throw TStatistica::ExportError(QStringLiteral("Nu pot scrie fisierul ") + QDir::toNativeSeparators(FileName) +
                                       QStringLiteral("!"));
    }
}

} // namespace

QByteArray TStatistica::DocumentBytes() const
{
    return documentBytes(XML1);
}

TStatistica::Writers::Writers()
{
    // The query side stays on the run's thread; a few writers keep up with it.
    pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 3));
    limit = 16 * pool.maxThreadCount();
}

TStatistica::Writers::~Writers()
{
    pool.waitForDone();
}

void TStatistica::Writers::add(std::shared_ptr<pugi::xml_document> document, const QString& file)
{
    {
        QMutexLocker lock(&mutex);
        // A second document of one name waits for the first, so that the later one is the file.
        while ((queued >= limit || files.contains(file)) && failure.isEmpty())
            done.wait(&mutex);
        throwFailure();
        ++queued;
        files.insert(file);
    }
    pool.start([this, document = std::move(document), file] {
        QString error;
        {
            QMutexLocker lock(&mutex);
            error = failure;
        }
        if (error.isEmpty()) {
            try {
                saveDocument(*document, file);
            } catch (const ExportError& e) {
                error = e.message();
            }
        }
        QMutexLocker lock(&mutex);
        if (failure.isEmpty())
            failure = error;
        --queued;
        files.remove(file);
        done.wakeAll();
    });
}

void TStatistica::Writers::finish()
{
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
    m_writers->add(std::make_shared<pugi::xml_document>(std::move(XML1)), FileName);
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
    pugi::xml_node year = AddElement(Household, "anRaportare");
    SetAttribute(year, "an", Year);
    return year;
}

QDateTime TStatistica::Now() const
{
    return m_log.Now();
}

QString TStatistica::ChapterFolder(const QString& Code)
{
    const QString folder = ExportDir + QLatin1Char('/') + Code;
    if (!QDir().mkpath(folder))
        throw ExportError(QStringLiteral("Nu pot crea dosarul ") + QDir::toNativeSeparators(folder) + QStringLiteral("!"));
    return folder;
}

void TStatistica::ChapterPass(const QString& Code, const ChapterQuery& Query)
{
    const QString folder = ChapterFolder(Code);
    Sx.Close();
    Sx.SQL = Query.SQL;
    Sx.Params = Query.Params;
    Sx.Open();
    const int count = Sx.RecordCount();
    TContor& progress = TContor::Instance();
    progress.Descr->setText(Query.Progress);
    progress.Bar->setMaximum(count / 100);
    progress.Start();

    bool open = false;
    qlonglong openId = 0;
    pugi::xml_node chapter;
    const auto save = [&] { QueueXml(folder + QLatin1Char('/') + QString::number(openId) + QStringLiteral(".xml")); };
    Sx.First();
    for (int recNo = 1; !Sx.Eof(); ++recNo) {
        const qlonglong id = Sx.AsInteger(QStringLiteral("IDID"));
        if (!LeftOut.contains(id)) {
            if (!open || !Query.SeveralPerHousehold || id != openId) {
                if (open)
                    save();
                pugi::xml_node household = AddElement(NewDocument(), "gospodarie");
                SetAttribute(household, "identificator", QString::number(id));
                chapter = Query.Begin ? Query.Begin(household, Sx) : household;
                open = true;
                openId = id;
            }
            if (Query.Row)
                Query.Row(chapter, Sx);
        }
        Sx.Next();
        if (!Sx.Eof() && (recNo + 1) % 100 == 0)
            progress.Step();
    }
    if (open)
        save();
    FinishWrites();
    Sx.Close();
    Sy.Close();
    progress.Stop();
}
