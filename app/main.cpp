// The program's entry: only wiring. The start-up window takes over from here.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("H.O.LVIK"));
    w.show();
    return app.exec();
}
