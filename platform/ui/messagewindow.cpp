/*
 * Shows a modal message or question and returns the code of the button that closed it. Mesaj
 * carries each showing: it fills in text, colours and icon, has fitText size the window and
 * placeButtons lay out the buttons, then runs the dialog until done() ends it. The window is
 * reused through Instance, so a call sets again what the one before left. Between BeginScript and
 * EndScript, answers come from a queue filled by Answer, and each call is recorded in m_shown with
 * its result.
 */
#include "platform/ui/messagewindow.h"

#include "platform/ui/gradientpanel.h"
#include "platform/ui/keyfence.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>

TErori* Erori = nullptr;

namespace {

// The window's usual size and the place of its text.
constexpr int kWidth = 339, kHeight = 171;
constexpr int kTextLeft = 8, kTextTop = 56, kTextWidth = 321, kTextHeight = 65;
constexpr int kBelowText = kHeight - kTextTop - kTextHeight;   // the buttons' strip

// The widest piece of the text that a line cannot be broken inside (a folder's path, a long
// number): word wrapping breaks only between such pieces.
int widestPiece(const QString& text, const QFontMetrics& fm)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
        qsizetype from = 0;
        while (breaks.toNextBoundary() >= 0) {
            const qsizetype to = breaks.position();
            // A break falls after the blank that ends a word; trimmed, because that blank needs no
            // room at a line's end.
            widest = qMax(widest, fm.horizontalAdvance(line.mid(from, to - from).trimmed()));
            from = to;
        }
    }
    return widest;
}

struct KindLook {
    const char* caption;
    QColor from, to;
};

// A kind not listed takes the error look, in step with the icon and the beep chosen in Mesaj.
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

// Stays hidden and only stores a pixmap, which Mesaj copies into Image1, the icon on view.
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
    setFixedSize(kWidth, kHeight);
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

    TextArea = new QScrollArea(this);
    TextArea->setObjectName(QStringLiteral("TextArea"));
    TextArea->setFrameShape(QFrame::NoFrame);
    // fitText sizes the label itself; a resizable area would stretch it to the viewport instead.
    TextArea->setWidgetResizable(false);
    TextArea->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    EroText = new QLabel;
    EroText->setObjectName(QStringLiteral("EroText"));
    EroText->setTextFormat(Qt::PlainText);  // a text never acts as markup
    EroText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    EroText->setWordWrap(true);
    EroText->resize(kTextWidth, kTextHeight);
    TextArea->setWidget(EroText);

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
        btn->setGeometry(0, kHeight - 33, 72, 25);
        btn->setCursor(Qt::PointingHandCursor);
        // Copied for the lambda, which runs long after the local table is gone.
        const quint16 result = b.result;
        connect(btn, &QPushButton::clicked, this, [this, result] { done(result); });
        *b.button = btn;
    }
    // An Enter or a letter still queued from the window worked in never answers a message.
    ui::FenceEarlyKeys(this);
}

TErori& TErori::Instance()
{
    if (!Erori)
        Erori = new TErori;
    return *Erori;
}

// Esc and the title bar's close end here. QDialog's own reject would give 0; this gives mrCancel
// even when only OK was offered, so callers must expect it.
void TErori::reject()
{
    done(mrCancel);
}

quint16 TErori::Mesaj(const QString& Title, const QString& Text, quint8 Kind, quint16 Buttons)
{
    Label1->setText(Title);
    QString text = Text;
    // Pairs go first: replaced singly, "\r\n" would become two line ends with an empty line
    // between.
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

    // The text must be set before this call measures it, and placeButtons reads the width and
    // height it sets.
    fitText();
    placeButtons(Buttons);
    // The leftmost shown button gets the focus. The test is isHidden because isVisible is false
    // for every child while the dialog itself is not up.
    QPushButton* first = nullptr;
    for (QPushButton* b : {BE1, BE2, BE3, BE4})
        if (!first && !b->isHidden())
            first = b;

    ShownMessage record{Title, Text, windowTitle(), Kind, Buttons, beep, mrCancel};
    // With no button bit set nothing is shown, and a script's queued answer is not used up.
    if (!first) {
        if (m_scripted)
            m_shown.append(record);
        return mrCancel;
    }

    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    first->setFocus();

    quint16 result = mrCancel;
    if (!m_scripted) {
        result = quint16(exec());
    } else if (m_answers.empty()) {
        // A script that has run out of answers opens no window: the call counts as unanswered and
        // returns mrCancel.
        ++m_unanswered;
    } else {
        // Taken off the queue before it runs, so a message raised by the action gets the next
        // answer.
        ScriptStep step = std::move(m_answers.front());
        m_answers.pop_front();
        if (step.action) {
            // The zero timer fires inside exec's event loop, when the window is already up. An
            // action that closes the window keeps its own result; otherwise done(mrCancel) ends
            // exec, which would go on waiting.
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
    // The keys the fence held back while the message was up typed values nobody stored: the
    // clerk is told which (this message is fenced as well, and tells in turn of its own).
    const QStringList held = ui::TakeHeldValues(this);
    // The nested call rewrites this same window, so it must come after exec has returned and the
    // result is recorded. Its own answer is dropped: the caller gets the answer to the first
    // message.
    if (!held.isEmpty())
        Mesaj(Title, QStringLiteral("Nu s-au memorat valorile tastate in timp ce se afisa mesajul: %1.")
                         .arg(held.join(QLatin1String(", "))),
              mtWarning, mbOK);
    return result;
}

void TErori::fitText()
{
    const QRect screenArea = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // Room for the window's frame around it.
    const int widest = qMax(kTextWidth, screenArea.width() - (kWidth - kTextWidth) - 40);
    const int tallest = qMax(kTextHeight, screenArea.height() - kTextTop - kBelowText - 60);
    // The text grows from 321 pixels to its widest unbreakable piece, up to the screen's limit. On
    // a screen with 1920 by 1080 available, widest is 1920 - 18 - 40 = 1862 and tallest 1080 - 56
    // - 50 - 60 = 914; a 400 pixel path gives a 418 pixel window. The height depends on the width,
    // so it is asked for second.
    const int width = qBound(kTextWidth, widestPiece(EroText->text(), EroText->fontMetrics()), widest);
    const int height = qMax(kTextHeight, EroText->heightForWidth(width));
    // What still does not fit scrolls: its bar is added to the area.
    const int bar = TextArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, TextArea);
    const int areaHeight = qMin(height, tallest);
    const int areaWidth = width + (height > areaHeight ? bar : 0);
    EroText->resize(width, height);
    TextArea->setGeometry(kTextLeft, kTextTop, areaWidth, areaHeight);
    TextArea->verticalScrollBar()->setValue(0);

    const int w = areaWidth + (kWidth - kTextWidth), h = kTextTop + areaHeight + kBelowText;
    setFixedSize(w, h);
    GradientPanel1->setGeometry(0, 0, w, GradientPanel1->height());
    GradientPanel2->setGeometry(0, h - GradientPanel2->height(), w, GradientPanel2->height());
    Label1->resize(w - Label1->x() - 8, Label1->height());
}

void TErori::placeButtons(quint16 Buttons)
{
    // Shown buttons in the order Da, Nu, Renunt, OK, spread evenly over the width.
    const struct {
        QPushButton* button;
        quint16 bit;
    } order[] = {{BE1, mbYes}, {BE2, mbNo}, {BE3, mbCancel}, {BE4, mbOK}};
    int n = 0;
    for (const auto& o : order)
        n += (Buttons & o.bit) ? 1 : 0;
    // Each button takes 73 pixels: 72 of its own and one more. Da and Nu in a 339 pixel window
    // give a gap of (342 - 146) / 3 = 65, so they stand at 65 and 2 * 65 + 73 = 203.
    const int gap = n > 0 ? (width() + 3 - 73 * n) / (n + 1) : 0;
    int k = 0;
    for (const auto& o : order) {
        const bool shown = Buttons & o.bit;
        o.button->setVisible(shown);
        if (!shown)
            continue;
        ++k;
        o.button->move(gap * k + 73 * (k - 1), height() - 33);
        // The lower panel is a sibling covering the same strip; a button beneath it could not be
        // seen or clicked.
        o.button->raise();
    }
}

void TErori::BeginScript()
{
    m_scripted = true;
    m_answers.clear();
    m_shown.clear();
    m_unanswered = 0;
}

// Only unused answers are dropped: m_shown and the unanswered count stay readable until the next
// BeginScript.
void TErori::EndScript()
{
    m_scripted = false;
    m_answers.clear();
}

// Answers the next message that has a button without opening the window.
void TErori::Answer(quint16 result)
{
    m_answers.push_back({result, {}});
}

// The window really opens for this step and the result comes from exec; the mrCancel stored here
// counts only if the function is empty.
void TErori::Answer(std::function<void(TErori&)> action)
{
    m_answers.push_back({mrCancel, std::move(action)});
}
