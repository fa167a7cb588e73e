// TNetFBase: the remote backup service's client side (requests, their transfer, the answer).
#pragma once
// The protocol half of the remote copy window TNetF: that window derives from this class, fills
// Email and Password from its login panel and shows what the virtual hooks report. Every request
// goes:
//   StopRequested = false; NewCommand(); CommandLines << ...; Attachments << ...;
//   BuildCommandFile(); if (SendCommand()) ParseResponse(); else message "Transmitere date" / "\r" + ErrorText
// A request has a connection of its own (StreamClient Cli1). SendCommand reads what the
// transfer needs (settings, temporary names) on the GUI thread, then runs the transfer on a
// thread of its own, Cli1, Asteptare and Pace moved there for its length, while the GUI thread
// waits through the progress window (TContor::RunAside: its bar, "Renunta" stops the request).
// The transfer's waits turn that thread's loop until the state changes; the timer Asteptare
// ends a wait after WaitLimit ms in which the service gave no sign (each frame restarts it, so
// a long transfer that keeps moving is never cut). The display hooks run on the GUI thread.
// The service's address is the machine setting 68/HostServer, else the first line of
// "/demo/BackUpS/adr.txt" of the web server (68/ServerWeb): over https, or over http only when
// the town hall pinned the service's certificate (68/PinServer), since whoever answers plain
// http would choose whom the program trusts (an authority, 68/CertServer, may certify others).
// Its port is 68/PortServer (1235); the connection is TLS, the service's certificate checked
// against the system's authorities or those of the PEM file named by 68/CertServer, or against
// the SHA-256 in 68/PinServer. A request has a deadline and, while a stream moves, a minimum
// rate (Pace). The room carries the password: it is never logged or written to a file.
#include "platform/ui/progresswindow.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QTimer;
class TContorAside;
class StreamClient;
class TransferPace;
class TForm1Routines;
class TForm1Settings;

class TNetFBase {
public:
    TNetFBase(TForm1Settings& Settings, TForm1Routines& Routines);
    virtual ~TNetFBase();
    TNetFBase(const TNetFBase&) = delete;
    TNetFBase& operator=(const TNetFBase&) = delete;

    // The account of the login panel.
    QString Email;
    QString Password;

    // 0 connecting, 1 sending the request, 2 receiving the answer, 3 accepted or a stream
    // completed, 4 connection ended.
    quint8 TransferState = 4;
    // Set by the timer, by "Renunta" and by closing the window; ends every wait.
    std::atomic<bool> StopRequested{false};
    QString ErrorText;           // why the last request failed
    QString RequestFile;         // "Comanda<n>cmd" in the temporary folder; written only for a
                                 // request with attachments: the others (a new password) stay in memory
    QString ResponseFile;        // "Primit<n>.cmd" in the temporary folder
    QStringList CommandLines;    // the request being built
    QStringList Attachments;     // full paths of the files it carries
    std::unique_ptr<QIODevice> TransferStream;
    // The largest answer taken; above it, or above the free space of the temporary folder less
    // SpareSpace, the answer is refused before a byte is written.
    static constexpr qint64 MaxAnswer = qint64(8) << 30;
    static constexpr qint64 SpareSpace = qint64(64) << 20;

    StreamClient* Cli1;
    QTimer* Asteptare;
    // Deadline of a whole request (4 hours) and the least a moving stream brings in every
    // window (32 KB a minute); tests make them small.
    TransferPace* Pace;
    // The wait limit in ms (tests make it short).
    void SetWaitLimit(int Ms);

    QString GetServerAddress();
    void NewCommand();
    // False when the request file cannot be written (ErrorText says why).
    bool BuildCommandFile();
    bool SendCommand();
    // Stops the request under way; safe from the GUI thread while the transfer runs on its own.
    void RequestStop();
    // Applies the answer's keys and writes its attachments into the temporary folder. False when
    // the answer is damaged or names files its request did not ask for (nothing is written then)
    // or a file cannot be written; ErrorText says why.
    bool ParseResponse();

    // The user name and the room the connection presents.
    QString UserName() const;
    QString Room() const;

    // Events of Cli1 and of the timer.
    void Cli1ServerAccept();
    void TransmiteUnPachet();
    void ServerulAPrimit();
    void VineRaspuns(const QString& Name, qint64 Size);
    void VineBlock(const QByteArray& Bytes);
    void Cli1StreamReceived();
    void SaDeconectat();
    void Cli1Error();
    void AsteptareTimer();

protected:
    // What the window shows; the defaults show nothing.
    virtual void ShowProgressPanel(bool /*Shown*/) {}
    virtual void SetCaption(const QString& /*Text*/) {}
    virtual void SetBar(qint64 /*Position*/, qint64 /*Maximum*/) {}
    virtual void ShowPassButton() {}                     // "/PASS NO"
    virtual void ShowCodeButton(bool /*Shown*/) {}       // "/CODCONF"
    virtual void ShowCreationDate(const QString& /*Date*/) {}  // "/DATAIN"
    // "/MSG_DLG": the message window, "Mesaj de la Server".
    virtual void ShowServerMessage(const QString& Text);

    TForm1Settings& m_settings;
    TForm1Routines& m_routines;

private:
    // Where the service's address comes from, read on the GUI thread.
    struct Address {
        QString Own;      // 68/HostServer
        QString Url;      // the address file on the web server
        QString File;     // where it is downloaded
        QString Refusal;  // why it may not be downloaded
    };
    Address addressSettings();
    static QString fetchAddress(const Address& Where, QString* Why);
    // The checks and settings of the connection, on the GUI thread; false with ErrorText.
    bool prepare();
    // What moves to the transfer's thread and back.
    QList<QObject*> transferObjects() const;
    // On the transfer's thread.
    void transfer(TContorAside& Aside);
    bool Connect();
    void waitUntil(const std::function<bool()>& Done);
    void wake();
    void caption(const QString& Text);
    void bar(qint64 Position, qint64 Maximum);
    void restartTimer();
    void dropFiles();

    Address m_address;
    TContorAside* m_aside = nullptr;  // while the transfer runs on its thread
    TAsideWait m_wait;                // the transfer's wait under way
    bool m_connected = false;
    std::atomic<bool> m_stoppedByUser{false};  // by RequestStop, not by a limit
    QStringList m_expected;  // attachment names the answer may carry
    QByteArray m_request;    // a request without attachments
    QByteArray m_packet;
    qint64 m_barMaximum = 0;
    qint64 m_received = 0;
    bool m_answerComplete = false;
};
