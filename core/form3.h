#pragma once
// The main window: for now its caption, its status bar and the modal run the start-up ends
// with. The working year, the login and the command menus are added to it later.
#include <QDialog>

class QLabel;
class QStatusBar;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    // Shows the window modally; returns when it closes.
    void Run();

    QStatusBar* StatusBar1;
    // The status bar's two panels; the second says which data the program works on.
    QLabel* Panel1;
    QLabel* Panel2;
};

// The program's one main window, set by whoever creates it.
extern TForm3* Form3;
