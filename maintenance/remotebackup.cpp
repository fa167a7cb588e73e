/*
 * Sends a command, with any files attached to it, to a backup server over TLS and acts on the
 * answer. A request runs in order: NewCommand, filling CommandLines and Attachments,
 * BuildCommandFile, SendCommand, then ParseResponse. SendCommand hands Cli1, Asteptare and Pace to
 * the thread that runs transfer(), where their signals drive the handlers. TransferState ties the
 * handlers to the waits: 0 connecting, 1 sending the request, 2 receiving the answer, 3 accepted
 * or between streams, 4 ended. Losing the connection in state 1 or 2 means a cut stream, so the
 * files are dropped and a transmission error is set.
 */
#include "maintenance/remotebackup.h"

#include "core/archiveservice.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "core/settings.h"
#include "maintenance/httpdownload.h"
#include "maintenance/remotecommandfile.h"
#include "maintenance/streamclient.h"
#include "maintenance/transferpace.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

const char* const kTransmission = "Eroare la transmisie.";

// PinServer as set: nothing, a whole SHA-256 in hex (colons and blanks between the digits are
// allowed), or a value that pins nothing and is refused rather than taken for none.
enum class PinSetting { None, Whole, Refused };

// The digest is emptied first, so only Whole leaves bytes in it. 32 hex pairs joined by 31 colons,
// 95 characters, shrink to 64 digits and give 32 bytes. A value of blanks alone is Refused, not
// None, because emptiness is tested before the blanks are removed.
PinSetting readPin(const QString& raw, QByteArray* digest)
{
    digest->clear();
    if (raw.isEmpty())
        return PinSetting::None;
    QString hex = raw;
    hex.remove(QRegularExpression(QStringLiteral("[\\s:]")));
    static const QRegularExpression whole(QStringLiteral("\\A[0-9A-Fa-f]{64}\\z"));
    if (!whole.match(hex).hasMatch())
        return PinSetting::Refused;
    *digest = QByteArray::fromHex(hex.toLatin1());
    return PinSetting::Whole;
}

} // namespace

// Cli1 is the context object of every connection, also for the signals of Pace and Asteptare, so
// the handlers run on whichever thread Cli1 lives on at that moment. That is why the three objects
// must move between threads together.
TNetFBase::TNetFBase(TForm1Settings& Settings, TForm1Routines& Routines)
    : Cli1(new StreamClient), Asteptare(new QTimer), Pace(new TransferPace), m_settings(Settings), m_routines(Routines)
{
    Pace->Limits = {4 * 3600 * 1000, 32 * 1024, 60000};
    QObject::connect(Pace, &TransferPace::Broken, Cli1, [this] { StopRequested = true; });
    Asteptare->setObjectName(QStringLiteral("Asteptare"));
    // Handlers restart this timer at each sign of progress, so it limits the silence between two
    // events, not the length of the whole transfer.
    Asteptare->setInterval(60000);
    QObject::connect(Cli1, &StreamClient::Accepted, Cli1, [this] { Cli1ServerAccept(); });
    QObject::connect(Cli1, &StreamClient::MoreWanted, Cli1, [this] { TransmiteUnPachet(); });
    QObject::connect(Cli1, &StreamClient::PeerReceived, Cli1, [this] { ServerulAPrimit(); });
    QObject::connect(Cli1, &StreamClient::StreamAnnounced, Cli1,
                     [this](const QString& name, qint64 size) { VineRaspuns(name, size); });
    QObject::connect(Cli1, &StreamClient::PacketArrived, Cli1, [this](const QByteArray& b) { VineBlock(b); });
    QObject::connect(Cli1, &StreamClient::StreamComplete, Cli1, [this] { Cli1StreamReceived(); });
    QObject::connect(Cli1, &StreamClient::Ended, Cli1, [this] { SaDeconectat(); });
    QObject::connect(Asteptare, &QTimer::timeout, Cli1, [this] { AsteptareTimer(); });
    // After each handler above: a wait of the transfer looks at the state again.
    const auto again = [this] { wake(); };
    // Qt calls the slots of one signal in the order they were connected. Connected earlier, this
    // would wake the wait before the handler had changed TransferState.
    QObject::connect(Cli1, &StreamClient::Accepted, Cli1, again);
    QObject::connect(Cli1, &StreamClient::MoreWanted, Cli1, again);
    QObject::connect(Cli1, &StreamClient::PeerReceived, Cli1, again);
    QObject::connect(Cli1, &StreamClient::StreamAnnounced, Cli1, again);
    QObject::connect(Cli1, &StreamClient::PacketArrived, Cli1, again);
    QObject::connect(Cli1, &StreamClient::StreamComplete, Cli1, again);
    QObject::connect(Cli1, &StreamClient::Ended, Cli1, again);
    QObject::connect(Asteptare, &QTimer::timeout, Cli1, again);
    QObject::connect(Pace, &TransferPace::Broken, Cli1, again);
}

// The three objects have no parent and are owned here. They must be back from the transfer's
// thread by now, which SendCommand sees to even when an exception passes through it.
TNetFBase::~TNetFBase()
{
    delete Pace;
    delete Asteptare;
    delete Cli1;
}

void TNetFBase::SetWaitLimit(int Ms)
{
    Asteptare->setInterval(Ms);
}

void TNetFBase::ShowServerMessage(const QString& Text)
{
    TErori::Instance().Mesaj(QStringLiteral("Mesaj de la Server"), QStringLiteral("\r") + Text,
                             TErori::mtInformation, TErori::mbOK);
}

void TNetFBase::RequestStop()
{
    // Set before StopRequested, so that a transfer which sees the stop also finds who asked for it
    // when it picks its error text.
    m_stoppedByUser = true;
    StopRequested = true;
    // Through Cli1's queue: it runs on the transfer's thread, where the wait is.
    QMetaObject::invokeMethod(Cli1, [this] { wake(); }, Qt::QueuedConnection);
}

QList<QObject*> TNetFBase::transferObjects() const
{
    return {Cli1, Asteptare, Pace};
}

// Returns on a stop as well as on Done, so callers must look at StopRequested afterwards to tell
// which it was.
void TNetFBase::waitUntil(const std::function<bool()>& Done)
{
    m_wait.Until([&] { return Done() || StopRequested; });
}

void TNetFBase::wake()
{
    m_wait.Wake();
}

void TNetFBase::caption(const QString& Text)
{
    // m_aside is set only while transfer() runs; the text then goes through Report to
    // SendCommand's callback instead of straight to the window. The current bar values go along
    // because each report carries both.
    if (m_aside)
        m_aside->Report(Text, m_received, m_barMaximum);
    else
        SetCaption(Text);
}

void TNetFBase::bar(qint64 Position, qint64 Maximum)
{
    // The empty text tells SendCommand's callback to leave the caption as it is.
    if (m_aside)
        m_aside->Report({}, Position, Maximum);
    else
        SetBar(Position, Maximum);
}

void TNetFBase::restartTimer()
{
    Asteptare->start();
}

// Reads the settings and picks the temporary file ahead of time, so that fetchAddress can work on
// the transfer's thread from this result alone. An address set on this machine wins, and nothing
// is then downloaded.
TNetFBase::Address TNetFBase::addressSettings()
{
    Address a;
    a.Own = m_settings.ReadMachineSetting(QStringLiteral("HostServer")).trimmed();
    if (!a.Own.isEmpty())
        return a;
    a.Url = httpdownload::WebUrl(m_settings, QStringLiteral("/demo/BackUpS/adr.txt"));
    // Only a pinned certificate fixes whom the login reaches: an authority (CertServer) may
    // certify other hosts too, and a plain-http answer could name one of those.
    QByteArray digest;
    // Only a whole pin counts here; a refused one is treated as no pin, and prepare() stops on it
    // with its own message.
    const bool pinned = readPin(m_settings.ReadMachineSetting(QStringLiteral("PinServer")), &digest) == PinSetting::Whole;
    if (!pinned && !a.Url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        a.Refusal = QStringLiteral("Adresa serverului de copii nu poate fi luata printr-o legatura necriptata "
                                   "(http)!\rCereti celui care a instalat programul sa stabileasca adresa "
                                   "serverului de copii sau un server web securizat (https).");
        return a;
    }
    a.File = m_routines.UniqueTempFile(QStringLiteral("Down"), QStringLiteral(".txt"));
    return a;
}

// An empty result means no address. Why is filled from a refusal or by the download, and may stay
// empty, in which case Connect gives its general message.
QString TNetFBase::fetchAddress(const Address& Where, QString* Why)
{
    Why->clear();
    if (!Where.Own.isEmpty())
        return Where.Own;
    if (!Where.Refusal.isEmpty()) {
        *Why = Where.Refusal;
        return {};
    }
    if (Where.File.isEmpty())
        return {};
    if (httpdownload::DownloadFile(Where.Url, Where.File, Why) != httpdownload::Downloaded)
        return {};
    QFile in(Where.File);
    QString text;
    if (in.open(QIODevice::ReadOnly))
        text = QString::fromLatin1(in.readAll());
    in.close();
    QFile::remove(Where.File);
    text.remove(QLatin1Char('\r'));
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    // Each line counts its characters plus two for a line end. A single line of 15 characters
    // gives 17 and is accepted; an empty file gives 2 and is refused, as is a long error page.
    qsizetype length = 0;
    for (const QString& line : lines)
        length += line.size() + 2;
    return length >= 7 && length <= 20 ? lines.first() : QString();
}

QString TNetFBase::GetServerAddress()
{
    QString why;
    return fetchAddress(addressSettings(), &why);
}

// Must come before the lines and attachments are filled in, since it clears what an earlier
// command left.
void TNetFBase::NewCommand()
{
    RequestFile = m_routines.UniqueTempFile(QStringLiteral("Comanda"), QStringLiteral("cmd"));
    m_request.clear();
    CommandLines.clear();
    Attachments.clear();
}

bool TNetFBase::BuildCommandFile()
{
    // Taken before CommandLines is cleared below; ParseResponse later checks the attachments of
    // the answer against these names.
    m_expected = RemoteCommandFile::ExpectedNames(CommandLines);
    m_request.clear();
    if (Attachments.isEmpty()) {
        // A new password travels in the request: no file of it survives a crash.
        m_request = RemoteCommandFile::Text(CommandLines, {});
        CommandLines.clear();
        return true;
    }
    // m_request stays empty on this path, which is how transfer() knows to read RequestFile
    // instead. The lines and attachments are cleared even when writing fails, so another try has
    // to fill them again.
    const bool written = RemoteCommandFile::Write(RequestFile, CommandLines, Attachments, &ErrorText);
    CommandLines.clear();
    Attachments.clear();
    return written;
}

// The product code is padded to three digits: 7 with an Email of "x" gives "007x".
QString TNetFBase::UserName() const
{
    return QStringLiteral("%1").arg(int(TForm1Base::ProductCode), 3, 10, QLatin1Char('0')) + Email;
}

// Fixed layout: the password fills the first 40 characters, the cleaned town and county follow,
// and blanks complete 140. leftJustified pads but does not cut, so the town starts at position 40
// only for a password of at most 40 characters.
QString TNetFBase::Room() const
{
    const TownHall& town = m_routines.Identity;
    return (Password.leftJustified(40, QLatin1Char(' ')) +
            TForm1Routines::CleanText(town.Commune + QLatin1Char('/') + town.CountyName()))
        .leftJustified(140, QLatin1Char(' '));
}

// Gathers everything the transfer needs from the settings while still on the caller's thread. On
// false ErrorText is set and no connection has been tried.
bool TNetFBase::prepare()
{
    m_address = addressSettings();
    bool portOk = false;
    const int port = m_settings.ReadMachineSetting(QStringLiteral("PortServer")).toInt(&portOk);
    // Text that is not a number, 0, negatives and values above 65535, such as 70000, all fall back
    // to 1235.
    Cli1->Port = portOk && port > 0 && port < 65536 ? quint16(port) : 1235;
    if (!StreamClient::CanEncrypt()) {
        ErrorText = QStringLiteral("Conexiunea securizata nu este posibila: lipseste suportul TLS!");
        return false;
    }
    const QString authority = m_settings.ReadMachineSetting(QStringLiteral("CertServer")).trimmed();
    Cli1->Authorities.clear();
    // No CertServer leaves the list empty, which is allowed; a named file that yields no
    // certificate stops the request. FixedString keeps characters such as * in the path from
    // acting as wildcards.
    if (!authority.isEmpty()) {
        Cli1->Authorities = QSslCertificate::fromPath(authority, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (Cli1->Authorities.isEmpty()) {
            ErrorText = QStringLiteral("Certificatul %1 al serverului nu poate fi citit!").arg(authority);
            return false;
        }
    }
    if (readPin(m_settings.ReadMachineSetting(QStringLiteral("PinServer")), &Cli1->Pin) == PinSetting::Refused) {
        ErrorText = QStringLiteral("Amprenta certificatului serverului de copii, din setarile acestui calculator, "
                                   "nu este valida!\rCereti celui care a instalat programul sa o corecteze.");
        return false;
    }
    Cli1->UserName = UserName();
    Cli1->Room = Room();
    return true;
}

// Runs on the transfer's thread. State 0 is left either by Cli1ServerAccept (3) or by SaDeconectat
// (4), and that ends the wait.
bool TNetFBase::Connect()
{
    QString why;
    const QString address = fetchAddress(m_address, &why);
    if (address.isEmpty()) {
        ErrorText = why.isEmpty() ? QStringLiteral("Nu aveti internet!") : why;
        return false;
    }
    Cli1->Host = address;
    caption(QStringLiteral("Conectare Server..."));
    TransferState = 0;
    Cli1->Open();
    restartTimer();
    waitUntil([this] { return TransferState != 0; });
    // Tested before TransferState, because the timer also sets state 4 and a timeout would
    // otherwise be reported as a failed connection.
    if (StopRequested) {
        Cli1->Close();
        // With no message from Pace and no stop by the user, what remains is Asteptare running
        // out.
        ErrorText = !Pace->Message().isEmpty() ? Pace->Message()
                    : m_stoppedByUser          ? QStringLiteral("Oprire fortata.")
                                               : QStringLiteral("Timp de asteptare prea mare!");
        return false;
    }
    if (TransferState != 3) {
        Cli1->Close();
        if (Cli1->CertificateRefused())
            ErrorText = QStringLiteral("Identitatea serverului nu a putut fi verificata (certificat nerecunoscut)!");
        else if (Cli1->NotTls())
            ErrorText = QStringLiteral("Serverul %1 (portul %2) nu foloseste o conexiune securizata (TLS)!")
                            .arg(address)
                            .arg(Cli1->Port);
        else
            ErrorText = QStringLiteral("Serverul nu raspunde!");
        return false;
    }
    return true;
}

void TNetFBase::transfer(TContorAside& Aside)
{
    // Left without a thread by SendCommand: taken here for the transfer's length.
    for (QObject* o : transferObjects())
        o->moveToThread(QThread::currentThread());
    m_aside = &Aside;
    // However the transfer ends, its objects leave this thread closed and stopped.
    const std::unique_ptr<TNetFBase, void (*)(TNetFBase*)> release(this, [](TNetFBase* net) {
        // The unique_ptr never deletes this object; its deleter only does the cleanup, on
        // exceptions too. A QTimer must be stopped on its own thread, and an object can only be
        // pushed away from the thread it lives on, so both happen here.
        net->Asteptare->stop();
        net->Pace->Stop();
        net->Cli1->Close();
        // The closed socket goes here, on the thread it was made on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        net->m_aside = nullptr;
        for (QObject* o : net->transferObjects())
            o->moveToThread(nullptr);
    });
    m_received = m_barMaximum = 0;
    Pace->Start();
    m_connected = Connect();
    if (m_connected) {
        // Set before the announcement, so that a connection lost from here on counts as a cut
        // request.
        TransferState = 1;
        caption(QStringLiteral("Transmit comanda..."));
        if (m_request.isEmpty())
            TransferStream = std::make_unique<QFile>(RequestFile);
        else
            TransferStream = std::make_unique<QBuffer>(&m_request);
        if (!TransferStream->open(QIODevice::ReadOnly)) {
            Cli1->Close();
            dropFiles();
            ErrorText = QStringLiteral("Nu se poate citi fisierul %1!").arg(RequestFile);
        } else {
            m_barMaximum = TransferStream->size();
            bar(0, m_barMaximum);
            Cli1->Announce(QStringLiteral("\"trimit\""), m_barMaximum);
            // The answer complete is the end of the request: the service's close is not awaited.
            waitUntil([this] { return !Cli1->IsOpen() || m_answerComplete; });
            Cli1->Close();
            if (StopRequested) {
                // State 1 or 2 here means the stop came in the middle of a stream, so a partial
                // file may exist. SaDeconectat has already dropped the files when it has set 4.
                if (TransferState == 1 || TransferState == 2)
                    dropFiles();
                ErrorText = Pace->Message().isEmpty() ? QStringLiteral("Oprire fortata.") : Pace->Message();
            }
        }
    }
}

// On success ResponseFile is left for ParseResponse, which removes it. On failure ErrorText says
// why and both temporary files are gone.
bool TNetFBase::SendCommand()
{
    ErrorText.clear();
    ResponseFile.clear();
    SetCaption(QStringLiteral("Verific conexiunea..."));
    SetBar(0, 0);
    ShowProgressPanel(true);
    bool answered = false;
    m_answerComplete = false;
    m_connected = false;
    m_stoppedByUser = false;
    if (prepare()) {
        ResponseFile = m_routines.UniqueTempFile(QStringLiteral("Primit"), QStringLiteral(".cmd"));
        // Pushed out of this thread: the transfer's thread takes them, and gives them back alike.
        for (QObject* o : transferObjects())
            o->moveToThread(nullptr);
        TContor& progress = TContor::Instance();
        progress.Descr->setText(QStringLiteral("Verific conexiunea..."));
        const auto takeBack = [this] {
            for (QObject* o : transferObjects())
                o->moveToThread(QThread::currentThread());
        };
        try {
            progress.RunAside([this](TContorAside& aside) { transfer(aside); }, [this] { RequestStop(); },
                              [this](const QString& text, qint64 position, qint64 maximum) {
                                  if (!text.isEmpty())
                                      SetCaption(text);
                                  SetBar(position, maximum);
                              });
        } catch (...) {
            takeBack();
            throw;
        }
        takeBack();
        // A file alone proves nothing, since a cut answer may leave one; m_answerComplete is set
        // only after the last byte has been flushed.
        answered = m_connected && m_answerComplete && QFileInfo::exists(ResponseFile);
        if (m_connected && !answered && ErrorText.isEmpty())
            ErrorText = QStringLiteral("Serverul nu a trimis niciun raspuns!");
    }
    TransferState = 4;
    // A failed request leaves neither file behind.
    if (!answered)
        dropFiles();
    ShowProgressPanel(false);
    return answered;
}

// The keys are shown first, so a server message appears even when the password is refused or the
// attachments do not match.
bool TNetFBase::ParseResponse()
{
    const RemoteCommandFile::Answer answer = RemoteCommandFile::Read(ResponseFile);
    for (const RemoteCommandFile::Key& key : answer.Keys) {
        if (key.Command == QLatin1String("/CODCONF"))
            ShowCodeButton(key.Value == QLatin1String("NO"));
        else if (key.Command == QLatin1String("/DATAIN"))
            ShowCreationDate(key.Value);
        else if (key.Command == QLatin1String("/MSG_DLG"))
            ShowServerMessage(key.Value);
    }
    // A refused password is a valid answer, not a transmission error, hence true.
    if (answer.PasswordRefused) {
        // The answer file stays in the temporary folder, which goes at the program's end.
        ShowPassButton();
        return true;
    }
    // Checked before the temporary folder is emptied, so a wrong answer does not cost the files
    // already there.
    if (!RemoteCommandFile::AttachmentsFit(answer, m_expected)) {
        QFile::remove(ResponseFile);
        ErrorText = QLatin1String(kTransmission);
        return false;
    }
    bool written = true;
    if (!answer.Attachments.isEmpty()) {
        QFile in(ResponseFile);
        // Opened first: the folder is emptied, the answer file with it, and read afterwards.
        written = in.open(QIODevice::ReadOnly);
        if (written) {
            ArchiveService(m_routines).ClearFolder(m_routines.TempDir);
            written = RemoteCommandFile::Extract(in, answer, m_routines.TempDir, &ErrorText, &TContor::LetRun);
        } else {
            ErrorText = QLatin1String(kTransmission);
        }
    }
    QFile::remove(ResponseFile);
    return written;
}

// The stream goes first: it may hold one of the files open, or be a QBuffer reading from
// m_request. Names still empty, as after a failed prepare(), are skipped.
void TNetFBase::dropFiles()
{
    TransferStream.reset();
    m_request.clear();
    for (const QString& file : {RequestFile, ResponseFile})
        if (!file.isEmpty())
            QFile::remove(file);
}

void TNetFBase::Cli1ServerAccept()
{
    TransferState = 3;
    restartTimer();
}

// Sends one packet for each MoreWanted, so the peer sets the pace. With packets of 64 KB, a
// request of 150000 bytes goes as 65536, 65536 and 18928.
void TNetFBase::TransmiteUnPachet()
{
    restartTimer();
    if (!TransferStream)
        return;
    bar(TransferStream->pos(), m_barMaximum);
    if (TransferStream->atEnd())
        return;
    // One buffer for every packet: a fresh 64 KB block each time costs page faults.
    m_packet.resize(StreamClient::MaxPacket);
    const qint64 got = TransferStream->read(m_packet.data(), m_packet.size());
    // Not at the end, yet nothing was read: the file failed. SaDeconectat is called directly and
    // drops the files; a later Ended finds state 4 and changes nothing.
    if (got <= 0) {
        Cli1->Close();
        SaDeconectat();
        return;
    }
    // Cuts the buffer to what was read, so the last packet carries no leftover bytes of the one
    // before.
    m_packet.resize(got);
    Pace->Flowing(true);
    Pace->Count(got);
    Cli1->SendPacket(m_packet);
}

// State 3 marks the request as delivered: a disconnection while waiting no longer counts as a cut
// stream, and SendCommand reports a missing answer instead.
void TNetFBase::ServerulAPrimit()
{
    TransferState = 3;
    TransferStream.reset();
    m_request.clear();
    // The service works on the request: no stream moves until its answer comes.
    Pace->Flowing(false);
    m_received = m_barMaximum = 0;
    caption(QStringLiteral("Astept raspuns..."));
    QFile::remove(RequestFile);
    restartTimer();
}

void TNetFBase::VineRaspuns(const QString& /*Name*/, qint64 Size)
{
    restartTimer();
    TransferState = 2;
    // Whatever the service announces must fit on the disk before a byte is written.
    const QStorageInfo disk(QFileInfo(ResponseFile).absolutePath());
    const qint64 room = disk.isValid() ? disk.bytesAvailable() - SpareSpace : MaxAnswer;
    // The limit is the smaller of MaxAnswer and the free space less SpareSpace; when the disk
    // cannot be queried, MaxAnswer alone decides.
    if (Size > std::min(MaxAnswer, room)) {
        Cli1->Close();
        SaDeconectat();
        // Set after SaDeconectat, which in state 2 writes the general transmission error over
        // ErrorText. The size is rounded up: 1048577 bytes show as 2 MB.
        ErrorText = QStringLiteral("Raspunsul serverului (%1 MB) nu incape pe disc!").arg((Size + (1 << 20) - 1) >> 20);
        return;
    }
    TransferStream = std::make_unique<QFile>(ResponseFile);
    if (!TransferStream->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Cli1->Close();
        SaDeconectat();
        return;
    }
    // The stream is taken only once the file is open, so no block arrives without a place to go.
    Cli1->Take();
    Pace->Flowing(true);
    m_received = 0;
    m_barMaximum = Size;
    caption(QStringLiteral("Primesc raspunsul..."));
}

void TNetFBase::VineBlock(const QByteArray& Bytes)
{
    restartTimer();
    // A short write, as on a full disk, counts as a failure and ends the transfer.
    if (!TransferStream || TransferStream->write(Bytes) != Bytes.size()) {
        Cli1->Close();
        SaDeconectat();
        return;
    }
    m_received += Bytes.size();
    Pace->Count(Bytes.size());
    bar(m_received, m_barMaximum);
    // Blocks are asked for one by one; after the last, nothing more is requested and
    // StreamComplete finishes the answer.
    if (m_received < m_barMaximum)
        Cli1->AskNext();
}

void TNetFBase::Cli1StreamReceived()
{
    TransferState = 3;
    Pace->Flowing(false);
    // TransferStream may also be a QBuffer, which has no flush(), hence the cast. Flushing now
    // brings out a write error that destroying the stream would hide.
    auto* file = qobject_cast<QFileDevice*>(TransferStream.get());
    if (file && !file->flush()) {
        Cli1->Close();
        // Back to 2, because SaDeconectat drops the files and sets the error only in state 1 or 2.
        TransferState = 2;
        SaDeconectat();
        return;
    }
    TransferStream.reset();
    m_answerComplete = true;
}

// May be called more than once for one connection: the first call leaves state 4, so later ones
// touch neither files nor ErrorText.
void TNetFBase::SaDeconectat()
{
    if (TransferState == 1 || TransferState == 2) {
        dropFiles();
        ErrorText = QLatin1String(kTransmission);
    }
    TransferState = 4;
}

void TNetFBase::Cli1Error()
{
    SaDeconectat();
}

// No event came within the interval. StopRequested releases whichever wait is running, and the
// timer is stopped because it would otherwise fire again at each interval.
void TNetFBase::AsteptareTimer()
{
    ErrorText = QStringLiteral("Serverul nu raspunde!");
    StopRequested = true;
    Asteptare->stop();
    SaDeconectat();
}
