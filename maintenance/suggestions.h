// TSugestii: the suggestion form "Trimitere sugestie" (utilities entry "Condica de sugestii").
#pragma once
// The operator's suggestion goes to the web server as one HTTP GET of "/sugestii.php" with the
// five fields in the query (docs/REMOTE_TRANSPORT.md); the server confirms with "SUCCES" in its
// answer. The sender's name, locality, telephone and e-mail are remembered in the machine
// settings once a suggestion was confirmed.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TForm1Routines;
class TForm1Settings;

class TSugestii : public QDialog {
    Q_OBJECT
public:
    TSugestii(TForm1Settings& Settings, TForm1Routines& Routines, QWidget* parent = nullptr);

    // Opens the form; true when a suggestion was sent and confirmed.
    bool Execute();
    void MemoButClick();
    // Downloads Url into "rezultat.txt" of the program folder; true when the answer holds "SUCCES".
    bool SendUrl(const QString& Url);
    // 0 downloaded, 1 the local file cannot be created, 2 no connection or a failed transfer
    // (Why, when given, says why a transfer broke its deadline or its rate).
    static int DownloadFile(const QString& Url, const QString& FileName, QString* Why = nullptr);
    // The query of a suggestion: each field form-encoded whole (UTF-8), lines joined by CR LF.
    static QString Query(const QString& Name, const QString& Locality, const QString& Phone,
                         const QString& Mail, const QStringList& Lines);

    bool Sent = false;
    bool Succeeded = false;
    QString FailReason;   // a transfer stopped for its deadline or rate

    QLineEdit* nume;
    QLineEdit* comuna;
    QLineEdit* telefon_fax;
    QLineEdit* mail;
    QPlainTextEdit* produs;
    QLabel* Label4;
    QPushButton* MemoBut;
    QPushButton* CloseBut;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm1Settings& m_settings;
    TForm1Routines& m_routines;
};

// Sets MainSession::OpenSuggestions (the program's entry calls it).
void ConnectSuggestions();
