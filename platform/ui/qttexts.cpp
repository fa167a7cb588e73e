/*
 * Supplies Romanian wording for the texts Qt draws itself. Install puts a translator built from
 * the table below into the application, then Qt's own Romanian catalogue over it when one loads.
 * Qt asks the translators for a text, newest first, by context and English source; the table is
 * turned into a hash once, and a request is then a single look-up. A text found in neither stays
 * in English.
 */
#include "platform/ui/qttexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace qttexts {

namespace {

// context and source together must match, byte for byte, what Qt passes to translate, including
// the & and the line break; an entry that differs is not found.
struct Text {
    const char* context;
    const char* source;
    // Keeps the & that marks the shortcut letter and the %1 that Qt later replaces with a file
    // name.
    const char* romanian;
};

// Written in the program's own manner: the texts of its windows carry no diacritics.
const Text Texts[] = {
    // standard buttons of dialogs and message boxes
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Salveaza"},
    {"QPlatformTheme", "Save All", "Salveaza tot"},
    {"QPlatformTheme", "Open", "Deschide"},
    {"QPlatformTheme", "&Yes", "&Da"},
    {"QPlatformTheme", "Yes to &All", "Da la &toate"},
    {"QPlatformTheme", "&No", "&Nu"},
    {"QPlatformTheme", "N&o to All", "N&u la toate"},
    {"QPlatformTheme", "Abort", "Abandon"},
    {"QPlatformTheme", "Retry", "Reincearca"},
    {"QPlatformTheme", "Ignore", "Ignora"},
    {"QPlatformTheme", "Close", "Inchide"},
    {"QPlatformTheme", "Cancel", "Renunt"},
    {"QPlatformTheme", "Discard", "Nu salva"},
    {"QPlatformTheme", "Help", "Ajutor"},
    {"QPlatformTheme", "Apply", "Aplica"},
    {"QPlatformTheme", "Reset", "Reinitializeaza"},
    {"QPlatformTheme", "Restore Defaults", "Valori initiale"},
    {"QMessageBox", "Show Details...", "Arata detalii..."},
    {"QMessageBox", "Hide Details...", "Ascunde detalii..."},
    // context menu of the one-line and the text edit fields
    {"QLineEdit", "&Undo", "&Anuleaza"},
    {"QLineEdit", "&Redo", "&Refa"},
    {"QLineEdit", "Cu&t", "&Taie"},
    {"QLineEdit", "&Copy", "&Copiaza"},
    {"QLineEdit", "&Paste", "&Lipeste"},
    {"QLineEdit", "Delete", "Sterge"},
    {"QLineEdit", "Select All", "Selecteaza tot"},
    {"QWidgetTextControl", "&Undo", "&Anuleaza"},
    {"QWidgetTextControl", "&Redo", "&Refa"},
    {"QWidgetTextControl", "Cu&t", "&Taie"},
    {"QWidgetTextControl", "&Copy", "&Copiaza"},
    {"QWidgetTextControl", "&Paste", "&Lipeste"},
    {"QWidgetTextControl", "Delete", "Sterge"},
    {"QWidgetTextControl", "Select All", "Selecteaza tot"},
    {"QWidgetTextControl", "Copy &Link Location", "Copiaza &adresa legaturii"},
    // file and folder choosers
    {"QFileDialog", "Look in:", "Cauta in:"},
    {"QFileDialog", "File &name:", "&Nume fisier:"},
    {"QFileDialog", "Directory:", "Dosar:"},
    {"QFileDialog", "Files of type:", "Fisiere de tipul:"},
    {"QFileDialog", "&Open", "&Deschide"},
    {"QFileDialog", "&Save", "&Salveaza"},
    {"QFileDialog", "&Choose", "&Alege"},
    {"QFileDialog", "Open", "Deschide"},
    {"QFileDialog", "Save As", "Salveaza ca"},
    {"QFileDialog", "Find Directory", "Alegeti dosarul"},
    {"QFileDialog", "Back", "Inapoi"},
    {"QFileDialog", "Forward", "Inainte"},
    {"QFileDialog", "Parent Directory", "Dosarul parinte"},
    {"QFileDialog", "Create New Folder", "Dosar nou"},
    {"QFileDialog", "List View", "Lista"},
    {"QFileDialog", "Detail View", "Detalii"},
    {"QFileDialog", "New Folder", "Dosar nou"},
    {"QFileDialog", "&Rename", "&Redenumeste"},
    {"QFileDialog", "&Delete", "&Sterge"},
    {"QFileDialog", "Show &hidden files", "Arata fisierele &ascunse"},
    {"QFileDialog", "&New Folder", "Dosar &nou"},
    {"QFileDialog", "All Files (*)", "Toate fisierele (*)"},
    {"QFileDialog", "Directories", "Dosare"},
    {"QFileDialog", "My Computer", "Calculatorul"},
    {"QFileDialog", "Recent Places", "Locuri recente"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Sigur stergeti '%1'?"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 exista deja.\nIl inlocuiti?"},
    {"QFileSystemModel", "Name", "Nume"},
    {"QFileSystemModel", "Size", "Marime"},
    {"QFileSystemModel", "Type", "Tip"},
    {"QFileSystemModel", "Date Modified", "Data modificarii"},
    {"QFileSystemModel", "My Computer", "Calculatorul"},
    {"QFileSystemModel", "Computer", "Calculatorul"},
    {"QFileSystemModel", "Kind", "Fel"},
    {"QDirModel", "Name", "Nume"},
};

// A translator fed from memory: with no .qm file loaded, the base class would find nothing, so
// both virtual methods are answered on behalf of the table.
class Romanian : public QTranslator {
public:
    Romanian()
    {
        // Latin-1 reads one byte as one character, so the table has to stay plain ASCII: a UTF-8
        // letter with a diacritic would come out as two characters. A repeated context and source
        // keeps the last entry.
        for (const Text& t : Texts)
            m_texts.insert(key(t.context, t.source), QString::fromLatin1(t.romanian));
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        // A missing key gives a null QString, which Qt takes as not translated and passes on to
        // the next translator.
        return m_texts.value(key(context, source));
    }

private:
    static QByteArray key(const char* context, const char* source)
    {
        // The separator keeps pairs apart that would otherwise join to the same bytes, such as AB
        // with C and A with BC.
        return QByteArray(context) + '\x04' + QByteArray(source);
    }
    QHash<QByteArray, QString> m_texts;
};

} // namespace

void Install(QCoreApplication& App)
{
    // Asked last-installed first: Qt's own catalogue, when there is one, before ours.
    static Romanian ours;
    // The application keeps only the pointer, so both translators are static and outlive this
    // call.
    App.installTranslator(&ours);
    static QTranslator qt;
    if (qt.load(QStringLiteral("qtbase_ro"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        App.installTranslator(&qt);
}

} // namespace qttexts
