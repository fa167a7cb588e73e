// tlscheck: says whether Qt can make secure connections where it runs, and with which TLS
// back end. The Windows smoke test (tools/windows/smoke.sh) runs it from the installed
// program's folder, so it loads the plugins the installer put there.
//
//   tlscheck      prints "supportsSsl=<0|1> backend=<name> available=<names>"; exit 0 when TLS works
#include <QCoreApplication>
#include <QSslSocket>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool supported = QSslSocket::supportsSsl();
    std::printf("supportsSsl=%d backend=%s available=%s\n", supported ? 1 : 0,
                qPrintable(QSslSocket::activeBackend()), qPrintable(QSslSocket::availableBackends().join(',')));
    return supported ? 0 : 1;
}
