/*
 * Exchanges streams with a peer over TLS as length-prefixed frames, where the receiver asks for
 * each packet before it is sent. Open connects, checked sends the login, and once Accept has
 * arrived readFrames passes further frames to handle, which checks them against the current state
 * and emits the signals. Sending goes Announce, the peer's Take, one SendPacket per MoreWanted,
 * then PeerReceived. Receiving goes StreamAnnounced, Take, then AskNext after each PacketArrived
 * until StreamComplete. State is kept for one stream in each direction, and Close resets it.
 */
#include "maintenance/streamclient.h"

#include "core/ini.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

namespace {

// The values travel as the byte after the frame length, so both ends must agree on them. Announce
// and Take are also method names, which is why member functions write ::Announce and ::Take for
// the frame kinds.
enum Kind : quint8 {
    Login = 0x01,
    Accept = 0x02,
    Deny = 0x03,
    Announce = 0x10,
    Take = 0x11,
    Refuse = 0x12,
    Packet = 0x13,
    Next = 0x14,
    Received = 0x15,
};

constexpr quint32 kMaxFrame = 65600;

// A string goes out as a 16-bit big-endian byte count and its encoded bytes, so two bytes are
// preceded by 00 02. The cut at 0xFFFF keeps the count within its field.
QByteArray text(const QString& t)
{
    const QByteArray bytes = IniFile::encode(t).left(0xFFFF);
    QByteArray out(2, '\0');
    qToBigEndian(quint16(bytes.size()), out.data());
    return out + bytes;
}

} // namespace

StreamClient::StreamClient(QObject* parent) : QObject(parent), m_handshake(new QTimer(this))
{
    m_handshake->setSingleShot(true);
    connect(m_handshake, &QTimer::timeout, this, [this] {
        if (m_open && !m_encrypted) {
            m_notTls = true;
            end();
        }
    });
}

StreamClient::~StreamClient()
{
    Close();
}

bool StreamClient::CanEncrypt()
{
    return QSslSocket::supportsSsl();
}

void StreamClient::Open()
{
    Close();
    // Close does not touch these flags, so they still tell how the last connection ended until the
    // next Open clears them.
    m_refused = m_notTls = m_reached = m_encrypted = false;
    m_socket = new QSslSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!Authorities.isEmpty())
        tls.setCaCertificates(Authorities);
    m_socket->setSslConfiguration(tls);
    m_open = true;
    connect(m_socket, &QSslSocket::connected, this, [this] {
        m_reached = true;
        m_handshake->start(HandshakeLimitMs);
    });
    connect(m_socket, &QSslSocket::encrypted, this, &StreamClient::checked);
    connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        // A pinned certificate stands for itself: who signed it and which names it carries
        // do not matter, its dates still do.
        static const QList<QSslError::SslError> standIn = {
            QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
            QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
            QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted, QSslError::HostNameMismatch};
        // Pin is compared with the raw digest, so it must hold the 32 bytes themselves and not
        // their hexadecimal text.
        bool pinned = !Pin.isEmpty()
                      && m_socket->peerCertificate().digest(QCryptographicHash::Sha256) == Pin;
        // One error outside the list, such as an expired certificate, is enough to undo the match.
        for (const QSslError& e : errors)
            pinned = pinned && standIn.contains(e.error());
        if (pinned)
            m_socket->ignoreSslErrors();
        else
            refuse();
    });
    connect(m_socket, &QSslSocket::readyRead, this, &StreamClient::readFrames);
    connect(m_socket, &QSslSocket::disconnected, this, &StreamClient::end);
    connect(m_socket, &QSslSocket::errorOccurred, this, [this] {
        // Reached, yet no session: the port answers in something other than TLS.
        if (m_reached && !m_encrypted)
            m_notTls = true;
        end();
    });
    m_socket->connectToHostEncrypted(Host, Port);
}

void StreamClient::checked()
{
    m_encrypted = true;
    m_handshake->stop();
    // A certificate that verifies without errors never reaches the sslErrors handler, so the pin
    // has to be compared here as well.
    if (!Pin.isEmpty() && m_socket->peerCertificate().digest(QCryptographicHash::Sha256) != Pin)
        return refuse();
    // The login carries the password: it goes only over a checked, encrypted connection.
    sendFrame(Login, text(UserName) + text(Room));
}

void StreamClient::refuse()
{
    m_refused = true;
    end();
}

void StreamClient::Close()
{
    m_handshake->stop();
    m_open = m_accepted = m_outAwaited = m_outTaken = m_inTaken = false;
    // -1 means no stream, because 0 is the valid size of an empty one.
    m_outSize = m_inSize = -1;
    m_outSent = m_inReceived = 0;
    m_in.clear();
    if (m_socket) {
        // Disconnected first, so that abort cannot call back into end. The deletion is deferred
        // because Close may be running inside one of this socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

bool StreamClient::IsOpen() const
{
    return m_open;
}

void StreamClient::Announce(const QString& Name, qint64 Size)
{
    m_outSize = Size;
    m_outSent = 0;
    m_outAwaited = m_outTaken = false;
    QByteArray body(8, '\0');
    qToBigEndian(quint64(Size), body.data());
    sendFrame(::Announce, body + text(Name));
}

void StreamClient::SendPacket(const QByteArray& Bytes)
{
    // One request allows one packet. With 60 of 100 bytes sent, 40 more are accepted, while 41 are
    // dropped without notice and the request stays open.
    if (!m_outAwaited || Bytes.isEmpty() || Bytes.size() > MaxPacket || m_outSent + Bytes.size() > m_outSize)
        return;
    m_outAwaited = false;
    m_outSent += Bytes.size();
    sendFrame(Packet, Bytes);
}

void StreamClient::Take()
{
    if (m_inSize < 0 || m_inTaken)
        return;
    m_inTaken = true;
    sendFrame(::Take);
    // An empty stream has no packets, so it is confirmed at once. The signal is queued and so
    // reaches its handlers after Take has returned.
    if (m_inSize == 0) {
        sendFrame(Received);
        m_inSize = -1;
        QMetaObject::invokeMethod(this, &StreamClient::StreamComplete, Qt::QueuedConnection);
    }
}

void StreamClient::AskNext()
{
    // Take already asks for the first packet, so this serves the later ones; after the last byte
    // it sends nothing.
    if (m_inTaken && m_inReceived < m_inSize)
        sendFrame(Next);
}

void StreamClient::sendFrame(quint8 kind, const QByteArray& body)
{
    if (!m_socket)
        return;
    QByteArray head(5, '\0');
    // The length counts the kind byte but not itself: a 3-byte body is sent with length 4 and
    // takes 8 bytes in all.
    qToBigEndian(quint32(body.size() + 1), head.data());
    head[4] = char(kind);
    m_socket->write(head);
    m_socket->write(body);
    // Out now rather than at the next turn of the event loop: every packet waits for this one.
    m_socket->flush();
}

void StreamClient::readFrames()
{
    if (!m_socket)
        return;
    m_in += m_socket->readAll();
    qsizetype at = 0;
    while (m_in.size() - at >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_in.constData() + at);
        if (length == 0 || length > kMaxFrame)
            return end();
        // An incomplete frame waits in m_in for the next readyRead. With 10 bytes buffered and a
        // length of 4, one frame uses 8 and the other 2 stay.
        if (m_in.size() - at - 4 < qsizetype(length))
            break;
        const quint8 kind = quint8(m_in.at(at + 4));
        const QByteArray body = m_in.mid(at + 5, length - 1);
        at += 4 + length;
        QPointer<QTcpSocket> socket = m_socket;
        if (!handle(kind, body))
            return end();
        // A handler may have closed the connection or opened another one.
        if (!socket || socket != m_socket)
            return;
    }
    m_in.remove(0, at);
}

// False means the frame does not fit the current state, and readFrames then ends the connection.
bool StreamClient::handle(quint8 kind, const QByteArray& body)
{
    if (!m_accepted) {
        if (kind != Accept || !body.isEmpty())
            return false;
        m_accepted = true;
        emit Accepted();
        return true;
    }
    switch (kind) {
    case ::Take:
        if (m_outSize < 0 || m_outTaken || !body.isEmpty())
            return false;
        m_outTaken = true;
        if (m_outSize == 0)
            return true;
        m_outAwaited = true;
        emit MoreWanted();
        return true;
    case Next:
        if (!m_outTaken || m_outAwaited || m_outSent >= m_outSize || !body.isEmpty())
            return false;
        m_outAwaited = true;
        emit MoreWanted();
        return true;
    case Received:
        if (!m_outTaken || m_outSent != m_outSize)
            return false;
        m_outSize = -1;
        m_outTaken = false;
        emit PeerReceived();
        return true;
    case ::Announce: {
        if (m_inSize >= 0 || body.size() < 10)
            return false;
        const qint64 size = qint64(qFromBigEndian<quint64>(body.constData()));
        const quint16 nameLength = qFromBigEndian<quint16>(body.constData() + 8);
        // A size above the signed 64-bit range turns negative and is rejected. The name must fill
        // the body exactly: a 5-byte name needs 15 bytes, 8 for the size and 2 for the count.
        if (size < 0 || body.size() != 10 + nameLength)
            return false;
        m_inSize = size;
        m_inReceived = 0;
        m_inTaken = false;
        emit StreamAnnounced(IniFile::decode(body.mid(10)), size);
        return true;
    }
    case Packet:
        if (!m_inTaken || m_inSize < 0 || body.isEmpty() || m_inReceived + body.size() > m_inSize)
            return false;
        // Counted before the signal, so that AskNext called from a PacketArrived handler sees the
        // new total.
        m_inReceived += body.size();
        emit PacketArrived(body);
        if (m_inReceived == m_inSize && m_open) {
            // Cleared before the signal, so a StreamComplete handler finds no incoming stream in
            // progress.
            m_inSize = -1;
            m_inTaken = false;
            sendFrame(Received);
            emit StreamComplete();
        }
        return true;
    default:  // Deny, Refuse or anything unknown ends the connection
        return false;
    }
}

void StreamClient::end()
{
    // Several socket signals can report the same loss; only the first gets past this test, so
    // Ended is emitted once per connection. Close comes before the signal, which lets a handler
    // call Open again.
    if (!m_open)
        return;
    Close();
    emit Ended();
}
