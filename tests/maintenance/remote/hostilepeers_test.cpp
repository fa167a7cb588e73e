// Peers made to stall a transfer or to choose whom the program trusts: loopback servers of the
// test's own that trickle bytes, speak plain TCP or name a host over http. Every wait of the
// program ends on its own limits (made small here), each with its message.
#include "maintenance/httpdownload.h"
#include "maintenance/remotebackup.h"
#include "maintenance/streamclient.h"
#include "maintenance/transferpace.h"
#include "platform/ui/progresswindow.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "maintenance/remote/loopback.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

const QString kTls = QStringLiteral(TEST_SOURCE_DIR "/maintenance/remote/tls/");

// An HTTP server that answers every request a byte at a time, every 10 ms, without end: the
// header itself (Headers) or a body announced much longer than it will ever be (Body).
class TricklingWeb {
public:
    enum Mode { Headers, Body };
    explicit TricklingWeb(Mode mode) : m_mode(mode)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_request += s->readAll();
                    if (m_request.contains("\r\n\r\n") && !m_sockets.contains(s)) {
                        if (m_mode == Body)
                            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                        m_sockets << s;
                    }
                });
            }
        });
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, &m_server, [this] {
            static const QByteArray head = "HTTP/1.1 200 OK\r\nX-Lent: ";
            for (QTcpSocket* s : m_sockets)
                if (s->state() == QAbstractSocket::ConnectedState) {
                    const qsizetype at = m_sent[s]++;
                    s->write(m_mode == Headers && at < head.size() ? head.mid(at, 1) : QByteArray("a"));
                }
        });
        m_tick.start();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString url() const { return base() + "/pagina.txt"; }
    int connections() const { return int(m_sockets.size()); }

private:
    Mode m_mode;
    QTcpServer m_server;
    QTimer m_tick;
    QByteArray m_request;
    QList<QTcpSocket*> m_sockets;
    QHash<QTcpSocket*, qsizetype> m_sent;
};

// The backup service's frames over TLS with the test certificate: it accepts the login and the
// request, then answers with a short answer (Answer) or with one of a million bytes sent a byte
// per packet, each 10 ms after the client asked for it (Trickle).
class FramePeer {
public:
    enum Mode { Answer, Trickle };
    // name: the certificate and key it shows (tls/<name>.pem, .key).
    explicit FramePeer(Mode mode, const QString& name = QStringLiteral("server")) : m_mode(mode)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(kTls + name + ".pem").value(0));
        QFile key(kTls + name + ".key");
        EXPECT_TRUE(key.open(QIODevice::ReadOnly));
        tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(tls);
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (auto* s = qobject_cast<QSslSocket*>(m_server.nextPendingConnection()))
                QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { read(s); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int logins = 0;
    int packets = 0;   // of a trickled answer

private:
    static void frame(QSslSocket* s, quint8 kind, const QByteArray& body = {})
    {
        QByteArray head(5, '\0');
        qToBigEndian(quint32(body.size() + 1), head.data());
        head[4] = char(kind);
        s->write(head + body);
    }
    void packetLater(QSslSocket* s)
    {
        QTimer::singleShot(10, s, [this, s] {
            frame(s, 0x13, "a");
            ++packets;
        });
    }
    void read(QSslSocket* s)
    {
        QByteArray& in = m_in[s];
        in += s->readAll();
        while (in.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(in.constData());
            if (in.size() < 4 + qsizetype(length))
                return;
            const quint8 kind = quint8(in.at(4));
            const QByteArray body = in.mid(5, length - 1);
            in.remove(0, 4 + length);
            if (kind == 0x01) {
                ++logins;
                frame(s, 0x02);
            } else if (kind == 0x10) {
                m_expected[s] = qint64(qFromBigEndian<quint64>(body.constData()));
                frame(s, 0x11);
            } else if (kind == 0x13) {
                if ((m_expected[s] -= body.size()) > 0) {
                    frame(s, 0x14);
                    continue;
                }
                frame(s, 0x15);
                const QByteArray answer = "/END\r\n";
                QByteArray announce(8, '\0');
                qToBigEndian(quint64(m_mode == Answer ? answer.size() : 1000000), announce.data());
                frame(s, 0x10, announce + QByteArray("\0\1x", 3));
            } else if (kind == 0x11) {
                if (m_mode == Answer)
                    frame(s, 0x13, "/END\r\n");
                else
                    packetLater(s);
            } else if (kind == 0x14) {
                packetLater(s);
            }
        }
    }

    Mode m_mode;
    QSslServer m_server;
    QHash<QSslSocket*, QByteArray> m_in;
    QHash<QSslSocket*, qint64> m_expected;
};

// A TCP service that speaks no TLS: silent, or sending a frame of its protocol at once.
class PlainPeer {
public:
    explicit PlainPeer(bool speaks)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, speaks] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                if (speaks)
                    s->write(QByteArray("\0\0\0\1\2", 5));
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

struct Client {
    TempDir dir;
    testsupport::StartupRoles roles;
    std::unique_ptr<TNetFBase> net;

    explicit Client(quint16 port)
    {
        roles.ProgDir = roles.WinDir = roles.DataDir = dir.path();
        roles.TempDir = dir.file("Temp");
        QDir().mkpath(roles.TempDir);
        roles.Identity.Commune = QStringLiteral("BRAD");
        roles.Identity.County = 20;
        roles.WriteMachineSetting("PortServer", QString::number(port));
        roles.WriteMachineSetting("HostServer", "127.0.0.1");
        roles.WriteMachineSetting("CertServer", kTls + "ca.pem");
        net = std::make_unique<TNetFBase>(roles, roles);
        net->Email = QStringLiteral("ana@exemplu.ro");
        net->Password = QStringLiteral("Parola 7");
        net->SetWaitLimit(30000);
    }
    bool send()
    {
        net->StopRequested = false;
        net->NewCommand();
        net->CommandLines = {QStringLiteral("/GET_DATA")};
        EXPECT_TRUE(net->BuildCommandFile());
        return net->SendCommand();
    }
};

QByteArray pinOf(const QString& pem)
{
    return certificatePin(pem).toLatin1();
}

} // namespace

TEST(HostilePeers, DownloadThatTricklesIsCutByItsDeadlineOrItsRate)
{
    TempDir dir;
    const QString target = dir.file("pagina.txt");
    testsupport::writeFile(target, "ce era");
    const struct {
        TricklingWeb::Mode mode;
        TransferLimits limits;
        const char* message;
    } cases[] = {
        {TricklingWeb::Headers, {800, 1, 3600000},
         "Transferul nu s-a incheiat in timpul maxim permis (800 milisecunde) si a fost oprit!"},
        {TricklingWeb::Body, {3600000, 1000, 300},
         "Serverul trimite prea incet (sub 1000 octeti in 300 milisecunde) si transferul a fost oprit!"},
    };
    for (const auto& c : cases) {
        TricklingWeb web(c.mode);
        httpdownload::SetLimits(c.limits);
        QString why;
        EXPECT_EQ(httpdownload::DownloadFile(web.url(), target, &why), httpdownload::Failed);
        EXPECT_EQ(why.toStdString(), c.message);
        EXPECT_EQ(web.connections(), 1);
        EXPECT_EQ(testsupport::readFile(target), QByteArray("ce era"));
    }
    httpdownload::SetLimits(httpdownload::DefaultLimits);
}

TEST(HostilePeers, BackupServiceThatTricklesIsCutByItsDeadlineOrItsRate)
{
    const struct {
        TransferLimits limits;
        const char* message;
    } cases[] = {
        {{3600000, 1000, 300}, "Serverul trimite prea incet (sub 1000 octeti in 300 milisecunde) si transferul a fost oprit!"},
        {{1500, 1, 3600000}, "Transferul nu s-a incheiat in timpul maxim permis (2 secunde) si a fost oprit!"},
    };
    for (const auto& c : cases) {
        FramePeer peer(FramePeer::Trickle);
        Client client(peer.port());
        client.net->Pace->Limits = c.limits;
        EXPECT_FALSE(client.send());
        EXPECT_EQ(client.net->ErrorText.toStdString(), c.message);
        EXPECT_TRUE(QDir(client.roles.TempDir).isEmpty(QDir::Files | QDir::NoDotAndDotDot));
    }
}

TEST(HostilePeers, ServiceAddressOverPlainHttpIsNotTrustedUnlessTheCertificateIsFixed)
{
    TricklingWeb web(TricklingWeb::Body);   // would name the host, were it asked
    FramePeer peer(FramePeer::Answer);
    Client client(peer.port());
    client.roles.WriteMachineSetting("HostServer", "");
    client.roles.WriteMachineSetting("CertServer", "");
    client.roles.WriteMachineSetting("ServerWeb", web.base());
    EXPECT_FALSE(client.send());
    EXPECT_EQ(client.net->ErrorText.toStdString(),
              "Adresa serverului de copii nu poate fi luata printr-o legatura necriptata (http)!\rCereti celui care a "
              "instalat programul sa stabileasca adresa serverului de copii sau un server web securizat (https).");
    EXPECT_EQ(web.connections(), 0);
    EXPECT_EQ(peer.logins, 0);
    // The address the town hall set, with the certificate it fixed, is used as it stands.
    client.roles.WriteMachineSetting("HostServer", "127.0.0.1");
    client.roles.WriteMachineSetting("CertServer", kTls + "ca.pem");
    EXPECT_TRUE(client.send()) << client.net->ErrorText.toStdString();
    EXPECT_EQ(peer.logins, 1);
}

// An authority file that trusts more than the town hall's service (a bundle of two) does not
// let a plain-http answer choose the host: the address file naming a host the second authority
// certifies is not taken and the login never leaves. With a pin the file is read, and the host
// it names is refused unless it shows the pinned certificate.
TEST(HostilePeers, AuthorityBundleLetsNoPlainHttpAnswerChooseTheHost)
{
    TempDir web;
    QDir().mkpath(web.file("demo/BackUpS"));
    testsupport::writeFile(web.file("demo/BackUpS/adr.txt"), "localhost\r\n");
    LoopbackServer webServer{QStringLiteral("web_server.py"), {web.path()}};
    FramePeer other(FramePeer::Answer, QStringLiteral("other"));
    Client client(other.port());
    const QString bundle = client.dir.file("autoritati.pem");
    testsupport::writeFile(bundle, testsupport::readFile(kTls + "ca.pem") + testsupport::readFile(kTls + "ca2.pem"));
    client.roles.WriteMachineSetting("HostServer", "");
    client.roles.WriteMachineSetting("CertServer", bundle);
    client.roles.WriteMachineSetting("ServerWeb", webServer.url("ok"));
    EXPECT_FALSE(client.send());
    EXPECT_TRUE(client.net->ErrorText.startsWith("Adresa serverului de copii nu poate fi luata printr-o legatura "
                                                 "necriptata (http)!"))
        << client.net->ErrorText.toStdString();
    EXPECT_EQ(other.logins, 0);

    client.roles.WriteMachineSetting("PinServer", QString::fromLatin1(pinOf(kTls + "server.pem")));
    EXPECT_FALSE(client.send());
    EXPECT_EQ(client.net->ErrorText, "Identitatea serverului nu a putut fi verificata (certificat nerecunoscut)!");
    EXPECT_EQ(other.logins, 0);

    // The bundle does trust that host: named by the town hall itself, it is reached.
    client.roles.WriteMachineSetting("PinServer", "");
    client.roles.WriteMachineSetting("HostServer", "localhost");
    EXPECT_TRUE(client.send()) << client.net->ErrorText.toStdString();
    EXPECT_EQ(other.logins, 1);
}

// A pinned certificate is trusted for itself, without its authority; another one is refused
// before the login leaves.
TEST(HostilePeers, PinnedCertificateIsTheOneTrusted)
{
    FramePeer peer(FramePeer::Answer);
    Client client(peer.port());
    client.roles.WriteMachineSetting("CertServer", "");
    const struct {
        QByteArray pin;
        bool sent;
    } cases[] = {{pinOf(kTls + "server.pem"), true}, {pinOf(kTls + "ca.pem"), false}};
    int logins = 0;
    for (const auto& c : cases) {
        client.roles.WriteMachineSetting("PinServer", QString::fromLatin1(c.pin.toUpper()));
        EXPECT_EQ(client.send(), c.sent) << client.net->ErrorText.toStdString();
        if (c.sent)
            ++logins;
        else
            EXPECT_EQ(client.net->ErrorText, "Identitatea serverului nu a putut fi verificata (certificat nerecunoscut)!");
        EXPECT_EQ(peer.logins, logins);
    }
    client.roles.WriteMachineSetting("PinServer", "12:34");
    EXPECT_FALSE(client.send());
    EXPECT_EQ(client.net->ErrorText, "Amprenta certificatului serverului de copii, din setarile acestui calculator, "
                                     "nu este valida!\rCereti celui care a instalat programul sa o corecteze.");
}

// A plain TCP service is told apart from a silent network: one that says nothing within the
// handshake's limit, and one that answers at once in its own protocol (no limit runs out then).
TEST(HostilePeers, PlainTcpServiceIsToldItDoesNotSpeakTls)
{
    for (const bool speaks : {false, true}) {
        PlainPeer peer(speaks);
        Client client(peer.port());
        client.net->Cli1->HandshakeLimitMs = speaks ? 3600000 : 300;
        EXPECT_FALSE(client.send());
        EXPECT_EQ(client.net->ErrorText,
                  QStringLiteral("Serverul 127.0.0.1 (portul %1) nu foloseste o conexiune securizata (TLS)!").arg(peer.port()))
            << speaks;
    }
}

// The transfer runs on a thread of its own while the progress window waits: its "Renunta",
// clicked or taken by Esc, stops one that would go on for hours; nothing of it stays behind.
TEST(HostilePeers, RenuntaOfTheProgressWindowStopsATransferUnderWay)
{
    for (const bool byKey : {false, true}) {
        FramePeer peer(FramePeer::Trickle);
        Client client(peer.port());
        client.net->Pace->Limits = {3600000, 1, 3600000};
        TContor& progress = TContor::Instance();
        int packetsWhenStopped = -1;
        // Looks, from inside the wait, for the answer under way and the window offering Renunta.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (peer.packets < 3 || !progress.Renunta->isVisible())
                return;
            watch.stop();
            packetsWhenStopped = peer.packets;
            if (byKey)
                QTest::keyClick(&progress, Qt::Key_Escape);
            else
                QTest::mouseClick(progress.Renunta, Qt::LeftButton);
        });
        watch.start(5);
        EXPECT_FALSE(client.send());
        EXPECT_GE(packetsWhenStopped, 3) << byKey;
        EXPECT_EQ(client.net->ErrorText.toStdString(), "Oprire fortata.") << byKey;
        EXPECT_FALSE(progress.isVisible()) << byKey;
        EXPECT_TRUE(progress.Renunta->isHidden()) << byKey;
        EXPECT_TRUE(QDir(client.roles.TempDir).isEmpty(QDir::Files | QDir::NoDotAndDotDot)) << byKey;
    }
}
