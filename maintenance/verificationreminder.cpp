/*
 * Asks the user, when the last recorded verification is at least 91 days old, to start a new one
 * or put it off. The callable from VerificationReminder is the way in: it first looks for at least
 * one household row, then finds or makes the window and lets Remind decide. The CONST/LASTCHECK
 * day number links the parts: Due reads it, and postponing rewrites it so that the same 91-day
 * test comes true on the chosen day. Postponed additionally keeps the window quiet for as long as
 * that window object lives.
 */
#include "maintenance/verificationreminder.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "maintenance/verification.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The window's picture: a clipboard with a tick, drawn here.
QPixmap picture()
{
    // A new pixmap has undefined content, so it is cleared to transparent before anything is
    // painted. Later shapes cover earlier ones: the clip has to follow the board and the tick has
    // to follow the sheet.
    QPixmap p(72, 72);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(90, 60, 30), 2));
    g.setBrush(QColor(200, 160, 110));
    g.drawRoundedRect(10, 6, 52, 62, 6, 6);
    g.setBrush(Qt::white);
    g.drawRect(16, 14, 40, 48);
    g.setBrush(QColor(120, 120, 120));
    g.drawRoundedRect(26, 2, 20, 10, 3, 3);
    g.setPen(QPen(QColor(30, 140, 40), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPolyline(QPolygon({QPoint(24, 38), QPoint(33, 48), QPoint(50, 24)}));
    return p;
}

QLabel* wrapped(const QString& text, QWidget* parent, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // With word wrap on, the layout sizes the window from its hints, so this minimum keeps the
    // paragraphs from folding into a narrow column.
    l->setMinimumWidth(480);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

TVerifAntetF::TVerifAntetF(TForm1Log& Log, QWidget* parent)
    : QDialog(parent), m_log(Log)
{
    // VerificationReminder finds the window again by this object name; if the two differ, each
    // call makes a new window and the Postponed state is lost.
    setObjectName(QStringLiteral("VerifAntetF"));
    setWindowTitle(QStringLiteral("Intretinere baza de date"));
    // CustomizeWindowHint drops the default title bar buttons, leaving just those listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("TVerifAntetF{background:white}"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);   // a fixed dialog border
    TitluF = new QLabel(QStringLiteral("Verificare integritate baza de date"), this);
    TitluF->setObjectName(QStringLiteral("TitluF"));
    QFont tf = TitluF->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 4);
    TitluF->setFont(tf);
    TitluF->setStyleSheet(QStringLiteral("background:#1f3f7f;color:white;padding:6px"));
    root->addWidget(TitluF);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(picture());
    Image1->setAlignment(Qt::AlignCenter);
    root->addWidget(Image1);

    auto* attention = wrapped(QStringLiteral("Atentie!"), this, true);
    attention->setStyleSheet(QStringLiteral("color:#8b0000"));
    root->addWidget(attention);
    root->addWidget(wrapped(
        QStringLiteral("Din cauza socurilor de curent, a inchiderii fortate a calculatorului si avand in vedere manevrele "
                       "efectuate pentru trecerea datelor din formatul 2014 in formatul 2015-2019, in baza de date pot "
                       "exista neconcordante intre capitole."),
        this));
    root->addWidget(wrapped(QStringLiteral("Din acest motiv am introdus un modul de verificare a integritatii datelor.") +
                                QString(25, QLatin1Char(' ')) + QLatin1Char('\n') +
                                QStringLiteral("Va recomandam sa efectuati aceasta verificare odata la 3 luni. (veti fi "
                                               "atentionat cand se implinesc 90 de zile)"),
                            this));
    root->addWidget(wrapped(
        QStringLiteral("O verificare dureaza in jur de 15 minute, dar poate fi oprita si repornita ulterior."), this, true));
    root->addWidget(wrapped(
        QStringLiteral("Va recomandam sa porniti de pe calculatorul cu datele (server), ca sa dureze mai putin!"), this));

    auto* band = new QHBoxLayout;
    MemoBut = new QPushButton(QStringLiteral("&Porneste verificarea"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    Label5 = new QLabel(QStringLiteral("sau ..."), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    AmanaB = new QComboBox(this);
    AmanaB->setObjectName(QStringLiteral("AmanaB"));
    // The position of an entry is the number of days to postpone (0, 1, 2), which CloseButClick
    // adds directly, so the order matters.
    AmanaB->addItems({QStringLiteral("las-o pe data viitoare...."), QStringLiteral("las-o pe maine..."),
                      QStringLiteral("si poimaine este o zi...")});
    AmanaB->setCurrentIndex(0);
    CloseBut = new QPushButton(QStringLiteral("&Amana"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    band->addWidget(MemoBut);
    band->addWidget(Label5);
    band->addWidget(AmanaB);
    band->addWidget(CloseBut);
    root->addLayout(band);
    connect(MemoBut, &QPushButton::clicked, this, &TVerifAntetF::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &TVerifAntetF::CloseButClick);
}

// The window is reused, so the result and the focus are reset before each showing. Closing it by
// the title bar or Escape returns false without touching Postponed or LASTCHECK, so the next
// reminder can ask again.
bool TVerifAntetF::Execute()
{
    m_result = false;
    MemoBut->setFocus();
    exec();
    return m_result;
}

void TVerifAntetF::MemoButClick()
{
    // LASTCHECK is not written here: starting a run does not count as a finished one.
    m_result = true;
    accept();
}

void TVerifAntetF::CloseButClick()
{
    // Needed even with the first entry, whose stored day is already due: without the flag the next
    // Remind on this window would ask again.
    Postponed = true;
    // Today - 91 + k comes due again k days from now.
    const qint64 stored = TVerificareF::Today(m_log) - 91 + AmanaB->currentIndex();
    // With today 45000 and the third entry, 44911 is stored: on 45001 the difference is 90, not
    // yet due, and on 45002 it is 91.
    m_log.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTCHECK"), double(stored));
    m_result = false;
    reject();
}

// Compares whole days; floor drops a time of day in the stored number, so 45000.75 counts as 45000
// and comes due on 45091. A stored day in the future gives a negative difference and is not due.
bool TVerifAntetF::Due(const TForm1Log& Log)
{
    const double last = Log.ReadSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTCHECK"));
    return TVerificareF::Today(Log) - qint64(std::floor(last)) >= 91;
}

// The verification starts after Execute has returned, so the two modal windows are never open
// together. An empty function still lets the question appear, but nothing follows a yes.
void TVerifAntetF::Remind(const std::function<void()>& startVerification)
{
    if (Postponed || !Due(m_log))
        return;
    if (Execute() && startVerification)
        startVerification();
}

bool TVerifAntetF::HasData(const QString& DataDir)
{
    try {
        // One row is enough: no count over a large register.
        return !sql::Database::instance()
                    .select(QStringLiteral("SELECT IDID FROM ") +
                            sql::quotedTable(DataDir + QStringLiteral("/Identificare.dbf")) + QStringLiteral(" LIMIT 1"))
                    .empty();
    } catch (const std::exception&) {
        // Every other std::exception from the query ends here too, so a failed read skips the
        // reminder for this call alone.
        return false;   // no table: nothing to verify either
    }
}

// The callable keeps a reference to Main, which must therefore outlive it. The household test runs
// on each call, so a register filled later starts to be reminded.
std::function<void()> VerificationReminder(MainSession& Main)
{
    return [&Main] {
        // A register without a household has nothing to verify yet.
        if (!TVerifAntetF::HasData(Main.log().DataDir))
            return;
        auto* w = Main.Owner().findChild<TVerifAntetF*>(QStringLiteral("VerifAntetF"), Qt::FindDirectChildrenOnly);
        if (!w)
            w = new TVerifAntetF(Main.log(), Main.OwnerAs<QWidget>());
        w->Remind([&Main] { VerificationWindow(Main)->Execute(); });
    };
}
