// The remote backup protocol: the request file, the reading of answers, the service's address,
// and whole requests against the loopback service with its faults.
#include "maintenance/remotebackup.h"
#include "maintenance/remotecommandfile.h"
#include "maintenance/streamclient.h"
#include "common/startup_roles.h"
#include "common/peak_memory.h"
#include "common/test_support.h"
#include "maintenance/remote/loopback.h"
#include "platform/dbf/dbf.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The single account that every Fixture starts with. It is still unconfirmed, so a first "/INFO"
// must ask for the code button, and "012345" is the code that "/CHECKCOD" has to send.
const char* const kAccounts = R"({"ana@exemplu.ro": {"pass": "Parola 7", "confirmed": false,
                                   "code": "012345", "created": "01.02.2019"}})";

// Stands in for the program's window: the hooks that would show a button, a date or a message only
// record that they were called, so a test can check what an answer led to. Nothing here is reset
// between requests; a test that sends several sees the last value, or the whole list for messages.
class Client : public TNetFBase {
public:
    using TNetFBase::TNetFBase;
    // Goes to true on the first call and never back, so a check that it stayed false must come
    // before the request that uses a wrong password.
    bool passButton = false;
    // Three states: -1 while the hook was not called at all, 0 when called to hide the button, 1
    // when called to show it.
    int codeButton = -1;
    QString created;
    QStringList messages;

protected:
    void ShowPassButton() override { passButton = true; }
    void ShowCodeButton(bool shown) override { codeButton = shown; }
    void ShowCreationDate(const QString& date) override { created = date; }
    void ShowServerMessage(const QString& text) override { messages << text; }
};

// The wait limit while nothing is meant to stall: a TLS handshake on a busy machine takes
// seconds, and a limit shorter than that fails a request for no fault.
constexpr int kNoStall = 120000;

// One client with its own web server, which hands out the address file, and its own backup
// service. Member order matters: the folders are declared before the servers that are given their
// paths, so on destruction the client goes first, then the servers are killed, and only then are
// the folders they work in removed.
struct Fixture {
    TempDir dir;
    TempDir web;
    TempDir store;
    LoopbackServer webServer{QStringLiteral("web_server.py"), {web.path()}};
    testsupport::StartupRoles roles;
    // Held by pointer because it may start only in the constructor's body, once accounts.json lies
    // in the store.
    std::unique_ptr<LoopbackServer> service;
    std::unique_ptr<Client> client;

    // serviceArgs go to the service's script after its store folder and choose its faults; address
    // is the text of adr.txt, line end included.
    explicit Fixture(const QStringList& serviceArgs = {}, const QString& address = QStringLiteral("127.0.0.1\r\n"))
    {
        roles.ProgDir = roles.WinDir = roles.DataDir = dir.path();
        roles.TempDir = dir.file("Temp");
        roles.Identity.Commune = QStringLiteral("BRAD");
        roles.Identity.County = 20;
        QDir().mkpath(web.file("demo/BackUpS"));
        writeFile(web.file("demo/BackUpS/adr.txt"), address.toLatin1());
        writeFile(store.file("accounts.json"), kAccounts);
        service = std::make_unique<LoopbackServer>(QStringLiteral("backup_service.py"),
                                                   QStringList{store.path()} + serviceArgs);
        roles.WriteMachineSetting("ServerWeb", webServer.url("ok"));
        // The service picks its own port, so this setting can be written only after it has
        // started.
        roles.WriteMachineSetting("PortServer", QString::number(service->port()));
        roles.WriteMachineSetting("CertServer", TEST_SOURCE_DIR "/maintenance/remote/tls/ca.pem");
        // The address file comes over plain http: taken only with the service's certificate pinned.
        roles.WriteMachineSetting("PinServer", certificatePin(TEST_SOURCE_DIR "/maintenance/remote/tls/server.pem"));
        client = std::make_unique<Client>(roles, roles);
        client->Email = QStringLiteral("ana@exemplu.ro");
        client->Password = QStringLiteral("Parola 7");
        client->SetWaitLimit(kNoStall);
    }

    // From the service's acceptance of the next login on, ms of silence end a wait: the
    // connection and its handshake keep the generous limit, that request's transfer is timed by
    // this one.
    void limitAfterLogin(int ms)
    {
        // Fires for one login only, but the limit it sets stays on the client afterwards; a test
        // that goes on to an ordinary request has to set the generous one again. If the service
        // never accepts the login, the limit is never lowered.
        QObject::connect(client->Cli1, &StreamClient::Accepted, client->Cli1, [this, ms] { client->SetWaitLimit(ms); },
                         Qt::SingleShotConnection);
    }

    // Builds the request file and sends it, leaving the answer unread in ResponseFile. The stop
    // flag is cleared and a new command begun each time, so one client can send request after
    // request, also after one that was stopped.
    bool send(const QStringList& lines, const QStringList& attachments = {})
    {
        client->StopRequested = false;
        client->NewCommand();
        client->CommandLines = lines;
        client->Attachments = attachments;
        EXPECT_TRUE(client->BuildCommandFile());
        return client->SendCommand();
    }
    // The whole round trip: a request that could not be sent returns false without any parsing, so
    // ErrorText still tells why the sending failed.
    bool request(const QStringList& lines, const QStringList& attachments = {})
    {
        if (!send(lines, attachments))
            return false;
        return client->ParseResponse();
    }
    // Reads one of the service's logs, a JSON object on each line. A file that cannot be opened
    // gives an empty list, the same as one without records, so check that the list is not empty
    // before indexing it.
    QList<QJsonObject> records(const char* file) const
    {
        QList<QJsonObject> out;
        QFile f(store.file(file));
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd())
                out << QJsonDocument::fromJson(f.readLine()).object();
        return out;
    }
};

// Repeatable content for archives. The step of 7 shares no factor with 256, so the values repeat
// only after 256 bytes and a piece lost or shifted shows up in a comparison; bytes(100, 1) begins
// 1, 8, 15.
QByteArray bytes(int n, char seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

} // namespace

TEST(RemoteCommandFile, RequestWithOneAttachment)
{
    TempDir dir;
    const QByteArray data = bytes(100, 1);
    writeFile(dir.file("Srv"), data);
    ASSERT_TRUE(RemoteCommandFile::Write(dir.file("cmd"), {"/PUT_FILE Salvare lunara"}, {dir.file("Srv")}));
    // The attachment is announced by its bare file name and its size, 100 here, and its bytes
    // follow the "/END" line directly, with no separator.
    EXPECT_EQ(readFile(dir.file("cmd")), "/PUT_FILE Salvare lunara\r\n#ATTACH Srv : 100\r\n/END\r\n" + data);
    // A path that names no file gets no line and fails the request; no half file stays.
    QString error;
    EXPECT_FALSE(RemoteCommandFile::Write(dir.file("cmd2"), {"/PUT_FILE x"}, {dir.file("nu-exista")}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file("cmd2")));
}

// Parsing alone, with no server: each case builds a real request, puts a handwritten answer in
// ResponseFile and parses it. The request matters because an attachment is taken only under the
// name that request calls for: Stoc.dbf for "/GET_STOC", the number itself for "/GET_FILE 17".
TEST(RemoteBackup, ReadingAnAnswer)
{
    struct Case {
        const char* request;
        QByteArray answer;
        bool ok;
        const char* written;  // the one file written into the temporary folder, "" for none
        QByteArray content;
        int codeButton;
        const char* created;
        bool passButton;
    };
    // The accepted cases fix some finer rules. Keywords are read in either letter case. "/PASS no"
    // ends the reading: the date before it counts, but the "/CODCONF" after it leaves codeButton
    // at -1 and the attachment is not written. In "JUNKdata" with a size of 4 the content is
    // "data", so an attachment is counted back from the end of the file. The refused ones are a
    // name with a path, a name not asked for, an attachment to "/INFO", a size that is too large,
    // negative or not a number, and a missing "/END".
    const Case cases[] = {
        {"/INFO", "/CODCONF NO\r\n/DATAIN 01.02.2019\r\n/END\r\n", true, "", {}, 1, "01.02.2019", false},
        {"/INFO", "/codconf DA\r\n/END\r\n", true, "", {}, 0, "", false},
        {"/INFO", "/DATAIN 02.02.2019\r\n/PASS no\r\n/CODCONF NO\r\n#ATTACH Stoc.dbf : 3\r\n/END\r\nabc", true, "", {},
         -1, "02.02.2019", true},
        {"/GET_STOC", "#ATTACH Stoc.dbf : 4\r\n/END\r\nJUNKdata", true, "Stoc.dbf", "data", -1, "", false},
        {"/GET_FILE 17", "#ATTACH 17 : 5\r\n/END\r\n12345", true, "17", "12345", -1, "", false},
        {"/GET_STOC", "#ATTACH ../x : 4\r\n/END\r\ndata", false, "", {}, -1, "", false},
        {"/GET_STOC", "#ATTACH Alt.dbf : 4\r\n/END\r\ndata", false, "", {}, -1, "", false},
        {"/INFO", "#ATTACH Stoc.dbf : 4\r\n/END\r\ndata", false, "", {}, -1, "", false},
        {"/GET_STOC", "#ATTACH Stoc.dbf : 400\r\n/END\r\ndata", false, "", {}, -1, "", false},
        {"/GET_STOC", "#ATTACH Stoc.dbf : -1\r\n/END\r\ndata", false, "", {}, -1, "", false},
        {"/GET_STOC", "#ATTACH Stoc.dbf : 2x\r\n/END\r\ndata", false, "", {}, -1, "", false},
        {"/GET_STOC", "#ATTACH Stoc.dbf : 4\r\ndata", false, "", {}, -1, "", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testsupport::StartupRoles roles;
        roles.ProgDir = roles.WinDir = dir.path();
        roles.TempDir = dir.file("Temp");
        Client client(roles, roles);
        client.NewCommand();
        client.CommandLines << c.request;
        ASSERT_TRUE(client.BuildCommandFile());
        // A leftover from earlier work, put there after BuildCommandFile so that only
        // ParseResponse can remove it. It must go when an attachment is written and stay in all
        // other cases, refused answers included.
        writeFile(roles.TempDir + "/old.txt", "old");
        client.ResponseFile = roles.TempDir + "/Primit0.cmd";
        writeFile(client.ResponseFile, c.answer);

        EXPECT_EQ(client.ParseResponse(), c.ok) << c.answer.constData();
        EXPECT_EQ(client.ErrorText, c.ok ? "" : "Eroare la transmisie.") << c.answer.constData();
        EXPECT_EQ(client.codeButton, c.codeButton) << c.answer.constData();
        EXPECT_EQ(client.created, c.created) << c.answer.constData();
        EXPECT_EQ(client.passButton, c.passButton) << c.answer.constData();
        QStringList files = QDir(roles.TempDir).entryList(QDir::Files);
        // The request's own file is left out of the comparison, whether or not it is still there.
        files.removeAll("Comanda0cmd");
        if (*c.written) {
            // The folder is emptied first.
            EXPECT_EQ(files, QStringList{c.written}) << c.answer.constData();
            EXPECT_EQ(readFile(roles.TempDir + "/" + c.written), c.content);
        } else {
            files.removeAll("Primit0.cmd");  // kept after "/PASS NO" only
            EXPECT_EQ(files, QStringList{"old.txt"}) << c.answer.constData();
            // Where "../x" would land if the name were joined to the temporary folder as it came.
            EXPECT_FALSE(QFile::exists(dir.file("x")));
        }
        // The answer file is deleted after success and failure alike, except when the password was
        // refused.
        EXPECT_EQ(QFile::exists(client.ResponseFile), c.passButton) << c.answer.constData();
    }
}

TEST(RemoteBackup, ServerAddressFromTheAddressFile)
{
    // The bounds of 5 and 18 characters fit the trimmed text as a whole, not its first line:
    // "abcd" is refused for its 4 characters, yet "a.ro", just as short, is taken from a text of
    // 10 with its second line. Only the first line is then used as the address.
    const std::pair<const char*, const char*> cases[] = {
        {"abcd", ""},
        {"host.example.ro", "host.example.ro"},
        {"  host.example.ro \r\n\r\n", "host.example.ro"},
        {"abcde", "abcde"},
        {"backup.exemplu1.ro", "backup.exemplu1.ro"},  // 18
        {"backup.exemplu12.ro", ""},                   // 19
        {"a.ro\r\nb.ro", "a.ro"},
    };
    Fixture f;
    for (const auto& [text, address] : cases) {
        writeFile(f.web.file("demo/BackUpS/adr.txt"), text);
        EXPECT_EQ(f.client->GetServerAddress(), address) << text;
    }
    // A page that cannot be fetched gives an empty address, like a text of the wrong length.
    f.roles.WriteMachineSetting("ServerWeb", f.webServer.url("e404"));
    EXPECT_EQ(f.client->GetServerAddress(), "");
    f.roles.WriteMachineSetting("ServerWeb", "");
    EXPECT_FALSE(f.send({"/INFO"}));
    EXPECT_EQ(f.client->ErrorText, "Nu aveti internet!");
    EXPECT_TRUE(QDir(f.roles.TempDir).entryList({"Down*"}, QDir::Files).isEmpty());
}

// One account's life on a service without faults, in an order that matters: each step relies on
// what the service kept from the one before, and the wrong password comes last.
TEST(RemoteBackup, AccountStoreListFetchAndDelete)
{
    Fixture f;
    ASSERT_TRUE(f.request({"/INFO"})) << f.client->ErrorText.toStdString();
    EXPECT_EQ(f.client->codeButton, 1);
    EXPECT_EQ(f.client->created, "01.02.2019");
    // Both commands travel in one request and are carried out in order, so the "/INFO" already
    // sees the account confirmed.
    ASSERT_TRUE(f.request({"/CHECKCOD 012345", "/INFO"}));
    EXPECT_EQ(f.client->codeButton, 0);

    const QByteArray archive = bytes(200000, 3);
    // Kept outside the temporary folder, which is emptied whenever an answer brings a file.
    writeFile(f.dir.file("Srv"), archive);
    ASSERT_TRUE(f.request({"/PUT_FILE Salvare înainte de închidere"}, {f.dir.file("Srv")}));
    ASSERT_TRUE(f.request({"/GET_STOC"}));
    const auto rows = dbf::readAll(f.roles.TempDir + "/Stoc.dbf");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    // The text has letters outside ASCII, so this also checks that they survive the way to the
    // service and back through the table; the trimming drops the padding of the fixed-width field.
    EXPECT_EQ(rows[0][2].toString().trimmed(), QStringLiteral("Salvare înainte de închidere"));
    ASSERT_TRUE(f.request({"/GET_FILE 1"}));
    EXPECT_EQ(readFile(f.roles.TempDir + "/1"), archive);
    ASSERT_TRUE(f.request({"/EMAIL_PASS"}));
    EXPECT_EQ(f.client->messages, QStringList{"Parola a fost trimisa pe email."});
    ASSERT_TRUE(f.request({"/DEL 1"}));
    ASSERT_TRUE(f.request({"/GET_STOC"}));
    EXPECT_TRUE(dbf::readAll(f.roles.TempDir + "/Stoc.dbf").empty());

    f.client->Password = QStringLiteral("gresita");
    // A wrong password does not fail the request: the answer arrives and is read normally, and
    // only passButton tells of the refusal.
    ASSERT_TRUE(f.request({"/INFO"}));
    EXPECT_TRUE(f.client->passButton);

    const auto logins = f.records("logins.jsonl");
    ASSERT_FALSE(logins.isEmpty());
    EXPECT_EQ(logins[0]["user"].toString(), "068ana@exemplu.ro");
    EXPECT_EQ(logins[0]["room_length"].toInt(), 140);
    EXPECT_EQ(logins[0]["town"].toString(), "BRAD/" + f.roles.Identity.CountyName());
    EXPECT_EQ(f.records("requests.jsonl")[0]["name"].toString(), "\"trimit\"");
    // The password lies in no file of the program's folders.
    QDirIterator it(f.dir.path(), QDir::Files, QDirIterator::Subdirectories);
    // Covers the client's folders only; the service's accounts.json, which does hold the password,
    // lies in the separate store folder.
    while (it.hasNext())
        EXPECT_FALSE(readFile(it.next()).contains("Parola 7")) << it.filePath().toStdString();
}

// Each fault strikes one request ("--times 1"), and the same client must then complete an ordinary
// "/INFO" against the same service, which shows that no broken connection or half-read state is
// carried over.
TEST(RemoteBackup, FaultsFailCleanlyAndTheNextRequestConnects)
{
    // The stalls (a login never answered, a service that stops mid-transfer) outlast any
    // limit; the other faults end the connection and must be told apart from a stall.
    struct Case {
        const char* mode;
        const char* delayMs;
        // The wait limit from the start of the request; 0 means the generous limit up to the login
        // and 300 ms after it.
        int limitMs;
        const char* error;
    };
    const Case cases[] = {
        {"noaccept", "0", 300, "Timp de asteptare prea mare!"},
        {"closefirst", "0", kNoStall, "Serverul nu raspunde!"},
        {"deny", "0", kNoStall, "Serverul nu raspunde!"},
        {"dropupload", "0", kNoStall, "Eroare la transmisie."},
        {"dropanswer", "0", kNoStall, "Eroare la transmisie."},
        {"oversize", "0", kNoStall, "Eroare la transmisie."},
        {"noanswer", "0", kNoStall, "Serverul nu a trimis niciun raspuns!"},
        {"slow", "600000", 0, "Oprire fortata."},
    };
    for (const Case& c : cases) {
        Fixture f({"--mode", c.mode, "--times", "1", "--delay-ms", c.delayMs});
        // "noaccept" needs its short limit from the beginning: limitAfterLogin waits for an
        // acceptance that this mode never gives. "slow" is the opposite, as its stall must fall
        // within the transfer.
        if (c.limitMs > 0)
            f.client->SetWaitLimit(c.limitMs);
        else
            f.limitAfterLogin(300);
        // Large enough for about five packets of 64 KB, so a fault during the upload finds it
        // under way.
        writeFile(f.dir.file("Srv"), bytes(300000, 5));
        EXPECT_FALSE(f.send({"/GET_FILE 1"}, {f.dir.file("Srv")})) << c.mode;
        EXPECT_EQ(f.client->ErrorText, c.error) << c.mode;
        EXPECT_FALSE(QFile::exists(f.client->RequestFile)) << c.mode;
        EXPECT_FALSE(QFile::exists(f.client->ResponseFile)) << c.mode;
        // The short limit of the stalling cases is still in force here and could cut the healthy
        // request.
        f.client->SetWaitLimit(kNoStall);
        EXPECT_TRUE(f.request({"/INFO"})) << c.mode << ": " << f.client->ErrorText.toStdString();
        EXPECT_EQ(f.client->created, "01.02.2019") << c.mode;
    }
}

TEST(RemoteBackup, LongUploadThatKeepsMovingIsNotCut)
{
    // About 64 packets, each asked for 120 ms after the last one: at least 7.6 s in all, longer
    // than the limit, while no pause comes near it.
    Fixture f({"--mode", "slow", "--delay-ms", "120"});
    // A limit counted over the whole transfer would end this one after 5 s; counted from the last
    // sign of life, it never runs out, as the pauses are about 120 ms.
    f.limitAfterLogin(5000);
    const QByteArray archive = bytes(4 * 1024 * 1024, 9);
    writeFile(f.dir.file("Srv"), archive);
    ASSERT_TRUE(f.request({"/PUT_FILE mare"}, {f.dir.file("Srv")})) << f.client->ErrorText.toStdString();
    EXPECT_EQ(readFile(f.store.file("copies/1")), archive);
}

// Three settings of the authority on one client: none, a file that does not exist, and the right
// one. That the last succeeds without a new client shows the setting is read again for each
// request.
TEST(RemoteBackup, TheServiceMustShowACertificateTheMachineTrusts)
{
    Fixture f;
    // No authority named: the system's store, which does not know the tests' authority. The
    // address is the town hall's own: over plain http none would be taken.
    f.roles.WriteMachineSetting("CertServer", "");
    f.roles.WriteMachineSetting("PinServer", "");
    f.roles.WriteMachineSetting("HostServer", "127.0.0.1");
    EXPECT_FALSE(f.send({"/INFO"}));
    EXPECT_EQ(f.client->ErrorText, "Identitatea serverului nu a putut fi verificata (certificat nerecunoscut)!");
    // A named file that cannot be read is an error with its own message; the client does not fall
    // back on the system's store.
    f.roles.WriteMachineSetting("CertServer", f.dir.file("nu-exista.pem"));
    EXPECT_FALSE(f.send({"/INFO"}));
    EXPECT_EQ(f.client->ErrorText,
              QStringLiteral("Certificatul %1 al serverului nu poate fi citit!").arg(f.dir.file("nu-exista.pem")));
    // The login, with its password, never left for an unchecked service.
    EXPECT_TRUE(f.records("logins.jsonl").isEmpty());
    f.roles.WriteMachineSetting("CertServer", TEST_SOURCE_DIR "/maintenance/remote/tls/ca.pem");
    EXPECT_TRUE(f.request({"/INFO"})) << f.client->ErrorText.toStdString();
    // Exactly one login in all, the one sent after the certificate was accepted.
    EXPECT_EQ(f.records("logins.jsonl").size(), 1);
}

TEST(RemoteBackup, ANewPasswordIsWrittenToNoFile)
{
    Fixture f;
    f.client->NewCommand();
    f.client->CommandLines = {"/SET_PASS Noua 9"};
    ASSERT_TRUE(f.client->BuildCommandFile());
    // Built and not sent yet: a crash now leaves nothing behind that holds it.
    QDirIterator it(f.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        EXPECT_FALSE(readFile(it.next()).contains("Noua 9")) << it.filePath().toStdString();
    ASSERT_TRUE(f.client->SendCommand()) << f.client->ErrorText.toStdString();
    EXPECT_TRUE(f.client->ParseResponse());
    // The service still receives the full line, so what the file leaves out is supplied when the
    // request is sent.
    EXPECT_EQ(f.records("requests.jsonl").last()["lines"].toArray().toVariantList(), QVariantList{"/SET_PASS Noua 9"});
}

// Two answers of excessive size, stopped at different points: "huge" by the size it announces,
// while sending, and "longline" only when the received file is parsed.
TEST(RemoteBackup, AnswersTooLargeForTheDiskOrForMemoryAreRefused)
{
    {
        Fixture f({"--mode", "huge", "--times", "1"});
        EXPECT_FALSE(f.send({"/GET_STOC"}));
        // The size in the message is the announced one; no such amount could have arrived, so the
        // refusal comes before the content.
        EXPECT_EQ(f.client->ErrorText, "Raspunsul serverului (1073741824 MB) nu incape pe disc!");
        EXPECT_FALSE(QFile::exists(f.client->ResponseFile));
        EXPECT_TRUE(f.request({"/INFO"})) << f.client->ErrorText.toStdString();
    }
    {
        Fixture f({"--mode", "longline", "--times", "1"});
        // The transfer itself succeeds, since the file is of a size the disk can take; it is the
        // reading of its lines that must refuse it, without passing any of the text on as a
        // message.
        ASSERT_TRUE(f.send({"/INFO"})) << f.client->ErrorText.toStdString();
        EXPECT_FALSE(f.client->ParseResponse());
        EXPECT_EQ(f.client->ErrorText, "Eroare la transmisie.");
        EXPECT_TRUE(f.client->messages.isEmpty());
    }
    // Measured after both blocks, so neither answer may have been loaded whole into memory on its
    // way to being refused.
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}
