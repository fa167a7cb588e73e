/*
 * Shows the suggestion form, checks what the operator typed and sends it as one web request whose
 * answer must hold a confirmation word. Execute fills the fields from the machine settings and
 * runs the modal dialog; the send button's handler validates, builds the address with Query and
 * hands it to SendUrl. The outcome comes back in Sent, Succeeded and FailReason, which Execute
 * reads after the dialog has closed to remember the sender or report the failure.
 */
#include "maintenance/suggestions.h"
#include "platform/ui/memoedit.h"

#include "platform/ui/dialogparts.h"
#include "core/ini.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/actionlog.h"
#include "maintenance/httpdownload.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const kTitle = "Transmitere Sugestie";

// A typed plus sign has already become %2B when blanks are replaced, so the two stay distinct:
// "a+b c" gives "a%2Bb+c".
QString encoded(const QString& value)
{
    // Form encoding: a blank is "+", so it must not be escaped first.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
}

QLineEdit* field(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The limit also cuts text set by the program, so a remembered value longer than the field is
    // shortened when Execute loads it.
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

TSugestii::TSugestii(TForm1Settings& Settings, TForm1Routines& Routines, QWidget* parent)
    : QDialog(parent), m_settings(Settings), m_routines(Routines)
{
    setObjectName(QStringLiteral("Sugestii"));
    setWindowTitle(QStringLiteral("Trimitere sugestie"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nume = field(this, "nume", 60);
    comuna = field(this, "comuna", 60);
    dialogparts::keepUpperCase(comuna);
    telefon_fax = field(this, "telefon_fax", 10);
    dialogparts::keepUpperCase(telefon_fax);
    mail = field(this, "mail", 60);
    form->addRow(QStringLiteral("Numele dvs."), nume);
    form->addRow(QStringLiteral("Localitate / Judet"), comuna);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(telefon_fax);
    phoneRow->addWidget(new QLabel(QStringLiteral("ex: 0744123456"), this));
    form->addRow(QStringLiteral("Telefon"), phoneRow);
    form->addRow(QStringLiteral("Email"), mail);
    root->addLayout(form);
    Label4 = new QLabel(QStringLiteral("Sugestia dvs."), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    root->addWidget(Label4);
    produs = new ui::MemoEdit(this);
    produs->setObjectName(QStringLiteral("produs"));
    produs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    root->addWidget(produs, 1);
    // This call assigns MemoBut and CloseBut, so the lines that configure and connect them have to
    // come after it.
    dialogparts::addButtonRow(this, root, MemoBut, QStringLiteral("&Trimite sugestia"), CloseBut,
                              QStringLiteral("&Renunt"));
    // Push buttons in a QDialog are auto-default, and Enter in a field could then press one; here
    // sending needs a deliberate press.
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);
    connect(MemoBut, &QPushButton::clicked, this, &TSugestii::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // The memo is left out: Enter moves on from the single-line fields, but stays with the editor
    // where the suggestion is written.
    for (QLineEdit* e : {nume, comuna, telefon_fax, mail})
        e->installEventFilter(this);
    resize(520, 420);
}

bool TSugestii::eventFilter(QObject* watched, QEvent* event)
{
    // Enter acts like Tab. Returning true consumes the key, so the field and the dialog do not
    // handle it as well.
    if (dialogparts::isPlainEnter(event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TSugestii::Execute()
{
    // The outcome is reset on each call because the same form object may be run again.
    Sent = Succeeded = false;
    FailReason.clear();
    setWindowTitle(QStringLiteral("Trimitere sugestie"));
    Label4->setText(QStringLiteral("Sugestia dvs."));
    telefon_fax->setText(m_settings.ReadMachineSetting(QStringLiteral("Telefon_fax")));
    mail->setText(m_settings.ReadMachineSetting(QStringLiteral("Mail")));
    nume->setText(m_settings.ReadMachineSetting(QStringLiteral("SugestieNume")));
    comuna->setText(m_settings.ReadMachineSetting(QStringLiteral("SugestieComuna")));
    // With no remembered locality, the commune and county of the program's own identity are
    // offered, joined by " / ".
    if (comuna->text().trimmed().isEmpty())
        comuna->setText(m_routines.Identity.Commune + QStringLiteral(" / ") + m_routines.Identity.CountyName());
    nume->setFocus();
    exec();
    // Sent stays false when the form was closed without passing the checks, so nothing is reported
    // then.
    if (!Sent)
        return false;
    if (Succeeded) {
        // A failed settings write is caught here, so the function still returns true for a
        // suggestion the server has confirmed.
        try {
            m_settings.WriteMachineSetting(QStringLiteral("SugestieNume"), nume->text());
            m_settings.WriteMachineSetting(QStringLiteral("telefon_fax"), telefon_fax->text());
            m_settings.WriteMachineSetting(QStringLiteral("mail"), mail->text());
            m_settings.WriteMachineSetting(QStringLiteral("SugestieComuna"), comuna->text());
        } catch (const IniWriteError& e) {
            // The suggestion went; only the remembered sender is lost.
            TErori::Instance().Mesaj(QLatin1String(kTitle), e.Message(), TErori::mtWarning, TErori::mbOK);
        }
        // The text is cleared after success only; after a failure it stays in this object and a
        // further Execute shows it again.
        produs->clear();
        TErori::Instance().Mesaj(QLatin1String(kTitle),
                                 QStringLiteral("Mesajul a fost transmis!\rRaspunsul il veti primi in curand in "
                                                "emailul dvs. sau la telefon.\rVa multumim!"),
                                 TErori::mtInformation, TErori::mbOK);
    } else {
        TErori::Instance().Mesaj(QLatin1String(kTitle),
                                 FailReason.isEmpty()
                                     ? QStringLiteral("Mesajul nu poate fi transmis!\rVerificati daca aveti internet sau "
                                                      "daca nu ati restrictionat accesul la internet al programului!")
                                     : QStringLiteral("Mesajul nu poate fi transmis!\r") + FailReason,
                                 TErori::mtError, TErori::mbOK);
    }
    return Succeeded;
}

QString TSugestii::Query(const QString& Name, const QString& Locality, const QString& Phone, const QString& Mail,
                         const QStringList& Lines)
{
    // Lines are cleaned one by one and joined afterwards, so the CR LF between them is added after
    // the cleaning and reaches the query as %0D%0A.
    QStringList cleaned;
    for (const QString& line : Lines)
        cleaned << TForm1Routines::CleanText(line);
    // Only the value is encoded; the keys are plain ASCII words and are written as they stand.
    auto pair = [](const char* key, const QString& value) {
        return QLatin1String(key) + QLatin1Char('=') + encoded(TForm1Routines::CleanText(value));
    };
    return pair("nume", Name) + QLatin1Char('&') + pair("comuna", Locality) + QLatin1Char('&') +
           pair("telefon_fax", Phone) + QLatin1Char('&') + pair("mail", Mail) + QStringLiteral("&produs=") +
           encoded(cleaned.join(QStringLiteral("\r\n")));
}

// The first check that fails shows its message with the field concerned and returns, which leaves
// the dialog open and Sent false.
void TSugestii::MemoButClick()
{
    const QString name = TForm1Routines::CleanText(nume->text());
    if (name.size() < 3) {
        m_routines.ShowError(QStringLiteral("Nume incorect!"), nume);
        return;
    }
    const QString phone = TForm1Routines::CleanText(telefon_fax->text());
    if (!TForm1Routines::CheckPhone(phone)) {
        m_routines.ShowError(QStringLiteral("Telefon incorect!"), telefon_fax);
        return;
    }
    if (!TForm1Routines::CheckEmail(mail->text())) {
        m_routines.ShowError(QStringLiteral("Email incorect!"), mail);
        return;
    }
    const QStringList lines = produs->toPlainText().split(QLatin1Char('\n'));
    // Counts what remains of all lines after cleaning, without the line breaks: two lines of 5
    // characters each make 10 and pass, 9 in all are refused.
    qsizetype letters = 0;
    for (const QString& line : lines)
        letters += TForm1Routines::CleanText(line).size();
    if (letters < 10) {
        m_routines.ShowError(QStringLiteral("Sugestia dvs este prea scurta!"), produs);
        return;
    }
    // The path already ends in "?", so the query is appended directly.
    const QString url = httpdownload::WebUrl(m_settings, QStringLiteral("/sugestii.php?")) +
                        Query(name, comuna->text(), phone, mail->text(), lines);

    TContor& progress = TContor::Instance();
    progress.Descr->setText(QStringLiteral("Transmit mesajul..."));
    progress.Bar->setMaximum(2);
    progress.Start();
    progress.Bar->setValue(1);
    // Set before the transfer, so a failed one still counts as an attempt and Execute shows its
    // error message.
    Sent = true;
    Succeeded = SendUrl(url);
    progress.Bar->setValue(2);
    TContor::LetRun();
    progress.Stop();
    // The dialog closes after a failed transfer too; Execute tells the cases apart by Succeeded,
    // not by the dialog's result.
    accept();
}

bool TSugestii::SendUrl(const QString& Url)
{
    const QString file = m_routines.ProgDir + QStringLiteral("/rezultat.txt");
    // FailReason is passed along so that the cause of a stopped transfer can reach the operator's
    // message.
    if (DownloadFile(Url, file, &FailReason) != httpdownload::Downloaded)
        return false;
    // The cleaned lines are joined without a separator before the search. If the file cannot be
    // opened, the text stays empty and the result is false.
    QString joined;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        while (!in.atEnd())
            joined += TForm1Routines::CleanText(QString::fromUtf8(in.readLine()));
        in.close();
    }
    QFile::remove(file);
    return joined.contains(QLatin1String("SUCCES"));
}

int TSugestii::DownloadFile(const QString& Url, const QString& FileName, QString* Why)
{
    return httpdownload::DownloadFile(Url, FileName, Why);
}

void ConnectSuggestions()
{
    MainSession::OpenSuggestions = [](MainSession& main) {
        // The form lives for this one call: Execute is modal, so it returns before the local
        // object is destroyed.
        TSugestii form(main.log(), main.routines(), main.OwnerAs<QWidget>());
        form.Execute();
    };
}
