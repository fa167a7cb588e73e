// LoopbackServer: one of the Python servers of this folder, on 127.0.0.1 and a port of its choosing.
#pragma once
#include "common/test_support.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class LoopbackServer {
public:
    // Starts TEST_SOURCE_DIR/maintenance/remote/<script> with args; the script prints its port first.
    LoopbackServer(const QString& script, const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(testsupport::debianPython(),
                        QStringList{QStringLiteral(TEST_SOURCE_DIR "/maintenance/remote/") + script} + args);
        if (m_process.waitForStarted(60000) && m_process.waitForReadyRead(60000))
            m_port = m_process.readLine().trimmed().toInt();
        EXPECT_GT(m_port, 0) << "the loopback server did not start: " << script.toStdString();
    }
    ~LoopbackServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString url(const QString& mode) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(mode);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// The SHA-256 of a certificate file's first certificate, in hex: its pin (68/PinServer).
inline QString certificatePin(const QString& pem)
{
    return QString::fromLatin1(QSslCertificate::fromPath(pem).value(0).digest(QCryptographicHash::Sha256).toHex());
}
