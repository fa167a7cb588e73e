// Remote backup transfer speed: a 50 MB archive uploaded ("/PUT_FILE") and downloaded
// ("/GET_FILE") through TNetFBase against the loopback backup service of the test tree, each
// compared with a plain socket copy of the same bytes, file to socket to file, to the same
// service (its frame-less mode; TLS as well, with the test tree's certificate authority). Best
// of N rounds (3); the uploads' first and best rounds and the peak memory are printed too.
//
//   bench_remote_transfer [--rounds N] [megabytes]
#include "bench/gen/result.h"
#include "maintenance/remotebackup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// kAuthority below is built from this string, so it has to stay after it: globals in one source
// are initialised in the order they are written.
const QString kScripts = QStringLiteral(TEST_SOURCE_DIR "/maintenance/remote/");
const QString kAuthority = kScripts + QStringLiteral("tls/ca.pem");

// Runs a Python script as a child process for as long as the object lives. port stays 0 when the
// script does not start or prints no number in time, and the caller has to test for that.
struct Server {
    QProcess process;
    int port = 0;
    Server(const QString& script, const QStringList& args)
    {
        // Only the error output is forwarded to the console; standard output stays piped, because
        // the port is read from it.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"), QStringList{kScripts + script} + args);
        if (process.waitForStarted(10000) && process.waitForReadyRead(10000))
            port = process.readLine().trimmed().toInt();
    }
    ~Server()
    {
        // Waiting after the kill lets the process end before its QProcess is destroyed.
        process.kill();
        process.waitForFinished(5000);
    }
};

// Fills one 1 MiB block and repeats it up to the wanted length, cutting the last write short when
// the length is no multiple of the block. The seed is fixed, so every run sends the same bytes.
void writeArchive(const QString& path, qint64 bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, '\0');
    quint32 x = 12345;
    for (char& c : block) {
        // The product wraps modulo 2^32, which is well defined for unsigned values. The top byte
        // is kept because the low bits of such a generator repeat quickly; the first byte is 211.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (qint64 left = bytes; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
}

bool writeAll(QSslSocket& s, const QByteArray& b)
{
    s.write(b);
    // Draining after each block keeps the send buffer to about one block instead of the whole
    // archive. The 30 s limit applies to each wait, not to the whole transfer.
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(30000))
            return false;
    return true;
}

// Nine bytes: the operation letter, then the size as 64-bit big-endian. For 50 MB (52428800) the
// size bytes are 00 00 00 00 03 20 00 00.
QByteArray header(char op, qint64 size)
{
    QByteArray h(9, '\0');
    h[0] = op;
    qToBigEndian(quint64(size), h.data() + 1);
    return h;
}

// File -> socket, then the service's "k".
bool connectPlain(QSslSocket& s, int port)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities, so the handshake succeeds only with a certificate
    // that chains to the test one. It must be set before connecting.
    tls.setCaCertificates(QSslCertificate::fromPath(kAuthority));
    s.setSslConfiguration(tls);
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    return s.waitForEncrypted(10000);
}

bool plainUpload(int port, const QString& file)
{
    QSslSocket s;
    if (!connectPlain(s, port))
        return false;
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    if (!writeAll(s, header('U', in.size())))
        return false;
    while (!in.atEnd())
        if (!writeAll(s, in.read(1 << 20)))
            return false;
    // The clock of the caller runs until this answer arrives, so the service's receiving counts as
    // well as our sending.
    while (s.bytesAvailable() < 1)
        if (!s.waitForReadyRead(30000))
            return false;
    return s.read(1) == "k";
}

// Socket -> file.
bool plainDownload(int port, const QString& file, qint64 size)
{
    QSslSocket s;
    if (!connectPlain(s, port) || !writeAll(s, header('D', size)))
        return false;
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    qint64 got = 0;
    while (got < size) {
        // Bytes may already be buffered, and waitForReadyRead waits for new ones, so it is called
        // only when nothing is left to read.
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(30000))
            return false;
        const QByteArray b = s.readAll();
        out.write(b);
        got += b.size();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int rounds = reggen::countArgument(args, QStringLiteral("--rounds"), 3);
    int megabytes = 50;
    for (int i = 0; i < args.size(); ++i) {
        // Skips the value of the option, otherwise "20 --rounds 5" would end as 5 MB, since the
        // last positive number wins.
        if (args[i] == QLatin1String("--rounds"))
            ++i;
        else if (args[i].toInt() > 0)
            megabytes = args[i].toInt();
    }
    // Widened before the shift, as an int would overflow from 2048 MB on.
    const qint64 size = qint64(megabytes) << 20;

    QTemporaryDir work;
    const QString web = work.filePath("web"), store = work.filePath("store"), prog = work.filePath("prog");
    QDir().mkpath(web + "/demo/BackUpS");
    QDir().mkpath(store);
    QDir().mkpath(prog);
    {
        // Both files are flushed and closed at the end of this block, before the servers that use
        // these folders start.
        QFile f(web + "/demo/BackUpS/adr.txt");
        f.open(QIODevice::WriteOnly);
        f.write("127.0.0.1\r\n");
        QFile a(store + "/accounts.json");
        a.open(QIODevice::WriteOnly);
        a.write(R"({"b@exemplu.ro": {"pass": "p", "confirmed": true, "code": "1", "created": "01.01.2019"}})");
    }
    // Declared after the temporary folder, so on every return the servers are stopped before their
    // folders are removed.
    Server webServer(QStringLiteral("web_server.py"), {web});
    Server service(QStringLiteral("backup_service.py"), {store});
    Server plain(QStringLiteral("backup_service.py"), {store, QStringLiteral("--mode"), QStringLiteral("plain")});
    if (!webServer.port || !service.port || !plain.port) {
        std::fprintf(stderr, "the loopback servers did not start\n");
        return 1;
    }

    reggen::StartupRoles roles;
    roles.ProgDir = roles.WinDir = roles.DataDir = prog;
    roles.TempDir = prog + "/Temp";
    roles.WriteMachineSetting("ServerWeb", QStringLiteral("http://127.0.0.1:%1/ok").arg(webServer.port));
    roles.WriteMachineSetting("PortServer", QString::number(service.port));
    roles.WriteMachineSetting("CertServer", kAuthority);
    TNetFBase client(roles, roles);
    client.Email = QStringLiteral("b@exemplu.ro");
    client.Password = QStringLiteral("p");
    const QString archive = work.filePath("Srv");
    writeArchive(archive, size);

    double up = std::numeric_limits<double>::max(), down = up, plainUp = up, plainDown = up;
    std::vector<double> ups, plainUps;
    // Reset only after the archive is written, so that preparing it does not count in the peak.
    reggen::resetPeakMemory();
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        client.StopRequested = false;
        client.NewCommand();
        client.CommandLines << QStringLiteral("/PUT_FILE bench");
        client.Attachments << archive;
        // The steps depend on this order, and the first failure stops the chain.
        if (!client.BuildCommandFile() || !client.SendCommand() || !client.ParseResponse()) {
            std::fprintf(stderr, "upload failed: %s\n", qPrintable(client.ErrorText));
            return 1;
        }
        up = std::min(up, t.nsecsElapsed() / 1e9);
        ups.push_back(t.nsecsElapsed() / 1e9);

        t.restart();
        client.StopRequested = false;
        client.NewCommand();
        // The number asked for follows the round: the store starts empty and each round uploads
        // once, so round 0 fetches 1 and expects it as "1" in TempDir. A missing file has size 0
        // and fails the check below.
        client.CommandLines << QStringLiteral("/GET_FILE %1").arg(r + 1);
        if (!client.BuildCommandFile() || !client.SendCommand() || !client.ParseResponse() ||
            QFileInfo(roles.TempDir + QStringLiteral("/%1").arg(r + 1)).size() != size) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(client.ErrorText));
            return 1;
        }
        down = std::min(down, t.nsecsElapsed() / 1e9);

        // The plain copy runs in the same round as the client, so both meet similar machine
        // conditions.
        t.restart();
        if (!plainUpload(plain.port, archive))
            return 1;
        plainUp = std::min(plainUp, t.nsecsElapsed() / 1e9);
        plainUps.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        if (!plainDownload(plain.port, work.filePath("plain-copy"), size))
            return 1;
        plainDown = std::min(plainDown, t.nsecsElapsed() / 1e9);
    }
    const QString label = QStringLiteral("%1 MB").arg(megabytes);
    reggen::printResult(QStringLiteral("remote backup upload"), label, up, plainUp);
    reggen::printResult(QStringLiteral("remote backup download"), label, down, plainDown);
    reggen::printFirstAndBest(QStringLiteral("remote backup upload"), label, ups);
    reggen::printFirstAndBest(QStringLiteral("plain TLS socket upload of the same bytes"), label, plainUps);
    return 0;
}
