// Build-time tool: turns the user manual's text (Markdown) into the PDF the program carries.
//   make_manual <Manual.md> <Manual.pdf>
// Every top-level heading after the first starts a new page.
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

// Loads the Markdown into a QTextDocument, marks the level 1 headings that need a page break, then
// lets the document lay itself out on an A4 QPdfWriter. The breaks must be set before print(),
// which does the pagination. Wrong arguments exit with 2, an unreadable input with 1.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_manual <Manual.md> <Manual.pdf>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    doc.setMarkdown(QString::fromUtf8(in.readAll()));

    bool first = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() != 1)
            continue;
        if (!first) {
            QTextCursor c(b);
            // Starts from a copy of the heading's own format, because setBlockFormat replaces the
            // whole format and a fresh one would lose the heading level and margins.
            QTextBlockFormat f = b.blockFormat();
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            c.setBlockFormat(f);
        }
        first = false;
    }

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("Manual de utilizare"));
    pdf.setCreator(QStringLiteral("Registrul agricol"));
    doc.print(&pdf);
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
