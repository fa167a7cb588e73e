/*
 * Builds and runs one reusable message window, with a coloured band, an icon, a text and up to
 * four buttons. Mesaj sets it up anew for each message, runs it modally and returns the result
 * that the clicked button gave to done(). Between BeginScript and EndScript, Mesaj takes its
 * results from the queue filled by Answer and records each message instead of waiting for a
 * person. Both modes share the same layout code, so a script sees the captions, buttons and beeps
 * that an operator would.
 */
#include "core/messagewindow.h"

#include "platform/ui/gradientpanel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

// Null until Instance first makes the window, so callers go through Instance and not through this
// pointer.
TErori* Erori = nullptr;

namespace {

struct KindLook {
    const char* caption;
    QColor from, to;
};

// The looks are static, so the returned reference stays valid. An unknown kind gets the error
// look; the icon choice and the beep in Mesaj fall back the same way and must be kept in step with
// this switch.
const KindLook& lookOf(quint8 kind)
{
    static const KindLook warning{"Atentie !", QColor(183, 177, 138), QColor(56, 54, 35)};
    static const KindLook error{"Eroare", QColor(255, 213, 213), QColor(255, 0, 0)};
    static const KindLook information{"Informatie", QColor(225, 222, 250), QColor(0, 0, 187)};
    static const KindLook confirmation{"Confirmare", QColor(129, 162, 211), QColor(54, 95, 156)};
    switch (kind) {
    case TErori::mtWarning: return warning;
    case TErori::mtInformation: return information;
    case TErori::mtConfirmation: return confirmation;
    default: return error;
    }
}

// These labels stay hidden and only store a picture: Mesaj copies the one it needs into Image1,
// the label that is seen.
QLabel* iconLabel(QWidget* parent, const char* name, QStyle::StandardPixmap icon)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(8, 8, 32, 32);
    l->setPixmap(parent->style()->standardIcon(icon).pixmap(32, 32));
    l->hide();
    return l;
}

} // namespace

TErori::TErori(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Erori"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setFixedSize(339, 171);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(239, 239, 239));
    setPalette(pal);
    setAutoFillBackground(true);

    GradientPanel1 = new GradientPanel(this);
    GradientPanel1->setObjectName(QStringLiteral("GradientPanel1"));
    GradientPanel1->setGeometry(0, 0, 339, 49);
    GradientPanel2 = new GradientPanel(this);
    GradientPanel2->setObjectName(QStringLiteral("GradientPanel2"));
    GradientPanel2->setGeometry(0, 171 - 42, 339, 42);
    for (GradientPanel* g : {GradientPanel1, GradientPanel2}) {
        g->setDirection(GradientPanel::RightToLeft);
        g->setColorSteps(64);
    }

    Image1 = new QLabel(GradientPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 32, 32);
    Image2 = iconLabel(GradientPanel1, "Image2", QStyle::SP_MessageBoxInformation);
    Image3 = iconLabel(GradientPanel1, "Image3", QStyle::SP_MessageBoxQuestion);
    Image4 = iconLabel(GradientPanel1, "Image4", QStyle::SP_MessageBoxWarning);
    Image5 = iconLabel(GradientPanel1, "Image5", QStyle::SP_MessageBoxCritical);

    Label1 = new QLabel(GradientPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);
    Label1->setGeometry(48, 16, 339 - 48 - 8, 17);

    EroText = new QLabel(this);
    EroText->setObjectName(QStringLiteral("EroText"));
    EroText->setTextFormat(Qt::PlainText);  // a text never acts as markup
    EroText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    EroText->setWordWrap(true);
    EroText->setGeometry(8, 56, 321, 65);

    // Each row holds the address of a member pointer, so the loop below both creates the button
    // and fills the field.
    const struct {
        QPushButton** button;
        const char* name;
        const char* text;
        quint16 result;
    } buttons[] = {
        {&BE1, "BE1", "&Da", mrYes},
        {&BE2, "BE2", "&Nu", mrNo},
        {&BE3, "BE3", "&Renunt", mrCancel},
        {&BE4, "BE4", "&OK", mrOk},
    };
    for (const auto& b : buttons) {
        auto* btn = new QPushButton(QString::fromLatin1(b.text), this);
        btn->setObjectName(QLatin1String(b.name));
        // The lower band starts at 171 - 42 = 129, so a button at 138 of height 25 leaves 9 pixels
        // above it and 8 below. Mesaj sets the horizontal place.
        btn->setGeometry(0, 138, 72, 25);
        btn->setCursor(Qt::PointingHandCursor);
        // Copied because the table ends with the constructor while the click handler lives on.
        const quint16 result = b.result;
        connect(btn, &QPushButton::clicked, this, [this, result] { done(result); });
        *b.button = btn;
    }
}

TErori& TErori::Instance()
{
    if (!Erori)
        Erori = new TErori;
    return *Erori;
}

// Esc and the title bar's close button arrive here. Without the override, Mesaj would return
// QDialog::Rejected instead of one of its own results.
void TErori::reject()
{
    done(mrCancel);
}

quint16 TErori::Mesaj(const QString& Title, const QString& Text, quint8 Kind, quint16 Buttons)
{
    Label1->setText(Title);
    QString text = Text;
    // The pair must be replaced first: otherwise "A\r\nB" would become two line breaks instead of
    // one.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    EroText->setText(text);

    const KindLook& look = lookOf(Kind);
    QLabel* icon = Kind == mtWarning       ? Image4
                   : Kind == mtInformation ? Image2
                   : Kind == mtConfirmation ? Image3
                                            : Image5;
    Image1->setPixmap(icon->pixmap());
    setWindowTitle(QString::fromLatin1(look.caption));
    GradientPanel1->setColors(look.from, look.to);
    GradientPanel2->setColors(GradientPanel1->fromColor(), GradientPanel1->toColor());
    const bool beep = Kind != mtWarning && Kind != mtInformation && Kind != mtConfirmation;
    if (beep)
        QApplication::beep();

    // Shown buttons in the order Da, Nu, Renunt, OK, spread evenly over the width.
    const struct {
        QPushButton* button;
        quint16 bit;
    } order[] = {{BE1, mbYes}, {BE2, mbNo}, {BE3, mbCancel}, {BE4, mbOK}};
    int n = 0;
    for (const auto& o : order)
        n += (Buttons & o.bit) ? 1 : 0;
    // Spreads n buttons with equal gaps. Two give (342 - 146) / 3 = 65, so they stand at 65 and
    // 203; four give a gap of 10 and stand at 10, 93, 176 and 259.
    const int gap = n > 0 ? (342 - 73 * n) / (n + 1) : 0;
    int k = 0;
    QPushButton* first = nullptr;
    for (const auto& o : order) {
        const bool shown = Buttons & o.bit;
        o.button->setVisible(shown);
        if (!shown)
            continue;
        ++k;
        o.button->move(gap * k + 73 * (k - 1), 138);
        o.button->raise();
        if (!first)
            first = o.button;
    }

    // Keeps the text as it was passed, before the line breaks were changed. The result stays
    // mrCancel unless a later step sets it.
    ShownMessage record{Title, Text, windowTitle(), Kind, Buttons, beep, mrCancel};
    // Without a button there is nothing to click and first is null, so the window is not shown. A
    // script records the message, but no answer is used up and it does not count as unanswered.
    if (n == 0) {
        if (m_scripted)
            m_shown.append(record);
        return mrCancel;
    }

    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The leftmost shown button gets the focus, so in a Da/Nu question the keyboard starts on Da.
    first->setFocus();

    quint16 result = mrCancel;
    if (!m_scripted) {
        result = quint16(exec());
    } else if (m_answers.empty()) {
        ++m_unanswered;
    } else {
        // Taken off the queue before it runs, so a message raised inside the action gets the next
        // answer.
        ScriptStep step = std::move(m_answers.front());
        m_answers.pop_front();
        if (step.action) {
            // The timer fires once exec's event loop runs, so the action finds the window open and
            // can click in it. If the action closed it, that result stands; otherwise
            // done(mrCancel) lets exec return.
            QTimer::singleShot(0, this, [this, action = std::move(step.action)] {
                action(*this);
                if (isVisible())
                    done(mrCancel);
            });
            result = quint16(exec());
        } else {
            result = step.result;
        }
    }
    record.result = result;
    if (m_scripted)
        m_shown.append(record);
    return result;
}

void TErori::BeginScript()
{
    // Clears the queue as well, so answers must be added after this call.
    m_scripted = true;
    m_answers.clear();
    m_shown.clear();
    m_unanswered = 0;
}

void TErori::EndScript()
{
    // The shown messages and the unanswered count are kept, so they can still be read after the
    // script has ended.
    m_scripted = false;
    m_answers.clear();
}

void TErori::Answer(quint16 result)
{
    m_answers.push_back({result, {}});
}

void TErori::Answer(std::function<void(TErori&)> action)
{
    // The mrCancel here counts only if the function is empty; otherwise the result comes from how
    // the action leaves the window.
    m_answers.push_back({mrCancel, std::move(action)});
}
