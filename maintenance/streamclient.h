// StreamClient: the TCP client that carries the remote backup service's named streams.
#pragma once
// Length-prefixed frames over one TLS connection (docs/REMOTE_TRANSPORT.md): login with user
// name and room, the service's accept, a stream announced by name and size and sent in packets
// of at most 65,535 bytes, one packet per request of the receiver. The service's certificate
// must chain to a trusted authority and name Host, or be the one whose SHA-256 is Pin; nothing
// is sent before it has been checked. A peer that does not complete the TLS handshake within
// HandshakeLimitMs (or breaks it) is reported as one that does not speak TLS.
// Events come as signals from the event loop; the client never blocks.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

class QSslSocket;

class StreamClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxPacket = 65535;

    explicit StreamClient(QObject* parent = nullptr);
    ~StreamClient() override;

    QString Host;
    quint16 Port = 1235;
    QString UserName;
    QString Room;  // carries the password: never logged or written anywhere
    // The authorities trusted for the service's certificate (PEM); empty: the system's store.
    QList<QSslCertificate> Authorities;
    // The SHA-256 of the service's certificate (DER) the town hall set; empty: none.
    QByteArray Pin;
    int HandshakeLimitMs = 15000;

    // Connects and logs in; Accepted or Ended follows.
    void Open();
    // Closes at once, without any signal.
    void Close();
    bool IsOpen() const;
    // True when the last connection ended because the service's certificate was refused.
    bool CertificateRefused() const { return m_refused; }
    // True when the last connection reached the service's port but no TLS session came of it.
    bool NotTls() const { return m_notTls; }
    // False when this machine has no TLS library.
    static bool CanEncrypt();

    // Our stream: announce it, then one SendPacket for every MoreWanted.
    void Announce(const QString& Name, qint64 Size);
    void SendPacket(const QByteArray& Bytes);
    // The service's announced stream: take it, then AskNext after each packet while bytes remain.
    void Take();
    void AskNext();

signals:
    void Accepted();
    void MoreWanted();     // the service took our stream or asks for its next packet
    void PeerReceived();   // the service has the whole of our stream
    void StreamAnnounced(const QString& Name, qint64 Size);
    void PacketArrived(const QByteArray& Bytes);
    void StreamComplete(); // after the service's last packet
    void Ended();          // closed by the service, refused, a socket or protocol error

private:
    void sendFrame(quint8 kind, const QByteArray& body = {});
    void readFrames();
    bool handle(quint8 kind, const QByteArray& body);
    void end();
    void checked();
    void refuse();

    QSslSocket* m_socket = nullptr;
    class QTimer* m_handshake = nullptr;
    QByteArray m_in;
    bool m_open = false;
    bool m_accepted = false;
    bool m_refused = false;
    bool m_notTls = false;
    bool m_reached = false;     // the TCP connection stood
    bool m_encrypted = false;
    // Our stream.
    qint64 m_outSize = -1;
    qint64 m_outSent = 0;
    bool m_outTaken = false;
    bool m_outAwaited = false;  // a packet was asked for and not sent yet
    // The service's stream.
    qint64 m_inSize = -1;
    qint64 m_inReceived = 0;
    bool m_inTaken = false;
};
