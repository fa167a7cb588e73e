/*
 * Shows the buildings of the current household as a grid and carries out the commands that add,
 * change, cancel, delete, illustrate and print them. Load turns each stored row into three display
 * rows kept in the model, and the commands read their values and row codes from those rows rather
 * than from the table. A command gathers its input first, then hands its statements to write,
 * which runs them and reloads the page. The free functions in the buildings namespace handle photo
 * paths: splitting, checking, opening and moving them to another folder.
 */
#include "register/buildingspage.h"
#include "register/pagewrite.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/pathletters.h"
#include "core/photofile.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/buildingdialog.h"
#include "register/householdlist.h"
#include "register/householdwindow.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The print template is carried in the program; its resource object lives in a static library
// and is kept only when referenced.
static void initAlonja11Resource()
{
    // Q_INIT_RESOURCE declares a global function, so it must stand in a function outside any
    // namespace; moved into buildings it would name a symbol that does not exist and fail to link.
    Q_INIT_RESOURCE(alonja11);
}

namespace buildings {

namespace {

// The year columns a write may name: the working year's is picked from these, never built.
const char* const AreaColumns[] = {"SUPRAF1", "SUPRAF2", "SUPRAF3", "SUPRAF4", "SUPRAF5"};
// The three column arrays share one index, YearColumn() - 1: for year column 2 they give SUPRAF2,
// TIP2 and ANULT2. Column names cannot be bound as statement parameters, so they go into the text
// from here.
const char* const CodeColumns[] = {"TIP1", "TIP2", "TIP3", "TIP4", "TIP5"};
const char* const YearColumns[] = {"ANULT1", "ANULT2", "ANULT3", "ANULT4", "ANULT5"};

const char* const AreaTitle = "Suprafata construita desfasurata -mp-";
const char* const CodeTitle = "Tipul cladirii";
const char* const YearTitle = "Anul terminarii";

// The double quotes make the whole file path one table name, so the slashes, dots and blanks in it
// are not read as SQL.
QString quoted(const QString& DataDir)
{
    return QLatin1Char('"') + DataDir + QStringLiteral("/Cap11.dbf\"");
}

// Up to 15 significant digits, with a point and no trailing zeros: 120 gives "120", 85.50 gives
// "85.5". Rounding noise past the fifteenth digit does not show.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

// Both slash directions and the drive colon count, because a stored path may come from another
// system. -1 means no separator, which the two callers turn to use by adding 1.
int lastSeparator(const QString& Path)
{
    int at = -1;
    for (QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')}) at = std::max(at, int(Path.lastIndexOf(c)));
    return at;
}

} // namespace

// The line break is present even when a part is empty, so the destination stays on the first line
// and the type on the second.
QString CodeHint(const QString& Code)
{
    const int type = TAddCap11::TypeIndex(Code);
    const int destination = TAddCap11::DestinationIndex(Code);
    return (destination >= 0 ? TAddCap11::Destinations()[destination] : QString()) + QLatin1Char('\n')
         + (type >= 0 ? TAddCap11::Types()[type] : QString());
}

// For "C:\poze\a.jpg" this gives "C:\poze\", separator included, so folder and file can be joined
// again without adding one. A bare "a.jpg" gives an empty string.
QString FolderOf(const QString& Path)
{
    return Path.left(lastSeparator(Path) + 1);
}

// The counterpart of FolderOf: without a separator the cut starts at 0 and the whole text is the
// file name.
QString FileOf(const QString& Path)
{
    return Path.mid(lastSeparator(Path) + 1);
}

// Asks in three stages: whether the operator wants to show the file, which file it is, and whether
// the new folder holds for all photos. Leaving at any earlier stage gives None. Chosen may already
// be filled when None comes back for a file of another name, so callers must look at the result
// first.
PhotoRedirect AskMissingPhoto(const QString& Path, const MissingPhotoTexts& Texts,
                              const std::function<QString(const QString& File)>& ChooseFile, QString& Chosen)
{
    const QString folder = FolderOf(Path);
    const QString file = FileOf(Path);
    TErori& msg = TErori::Instance();
    // A bare file name has no folder to look for: redirecting "" would touch every photo.
    if (folder.isEmpty() || QFileInfo(folder).isDir()) {
        msg.Mesaj(Texts.MissingTitle, Texts.Missing, TErori::mtError, TErori::mbOK);
        return PhotoRedirect::None;
    }
    if (msg.Mesaj(QStringLiteral("Arata Poza"),
                  Texts.AskFolderLead + folder + QStringLiteral("!\rMi-l aratati dumneavoastra?"), TErori::mtError,
                  TErori::mbYesNo)
        != TErori::mrYes)
        return PhotoRedirect::None;
    // The old file name is offered as the preset, since only a file of that name is accepted
    // below.
    Chosen = ChooseFile(file);
    if (Chosen.isEmpty()) return PhotoRedirect::None;
    // A redirect replaces folders and keeps stored file names, so a file of another name says
    // nothing about where the old one went. Case is ignored: "A.JPG" matches "a.jpg".
    if (FileOf(Chosen).compare(file, Qt::CaseInsensitive) != 0) {
        msg.Mesaj(QStringLiteral("Identificare Poza"), QStringLiteral("Mi-ati aratat alta poza!\rMa cam aburiti..."),
                  TErori::mtError, TErori::mbOK);
        return PhotoRedirect::None;
    }
    // Refusing here still keeps the file just shown, but for the one photo only.
    return msg.Mesaj(QStringLiteral("Modificare Director Poza"),
                     Texts.EverywhereLead + folder + QStringLiteral(" peste tot?"), TErori::mtConfirmation,
                     TErori::mbYesNo)
                   == TErori::mrYes
               ? PhotoRedirect::Everywhere
               : PhotoRedirect::ThisPhoto;
}

// Tells the operator the reason itself, so callers just stop on false. A path of exactly 240
// characters passes, one of 241 is turned down before photofile is asked.
bool PhotoFits(const QString& Path)
{
    // FISIER holds 240 characters: a longer path would be stored cut and point nowhere.
    if (Path.size() > 240) {
        TErori::Instance().Mesaj(QStringLiteral("Alegeti o poza"),
                                 QStringLiteral("Calea pozei are mai mult de 240 de caractere!\r"
                                                "Mutati poza intr-un director cu o cale mai scurta."),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
    const QString refusal = photofile::Refusal(Path);
    if (refusal.isEmpty()) return true;
    TErori::Instance().Mesaj(QStringLiteral("Alegeti o poza"), refusal, TErori::mtError, TErori::mbOK);
    return false;
}

// The result tells whether the file was found, not whether it was opened: a refused file also
// gives true, because asking the operator to look for it elsewhere would be pointless.
bool OpenPhoto(const QString& StoredPath, const QString& Title, TForm1Routines& Routines)
{
    // FISIER keeps s and t with the cedilla; the file may carry them with the comma below.
    const QString Path = pathletters::OnDisk(StoredPath);
    // Tested before the refusal, so that a missing file leads to the caller's search for it and
    // not to a refusal message.
    if (!photofile::Present(Path)) return false;
    const QString refusal = photofile::Refusal(Path);
    if (refusal.isEmpty())
        Routines.ShellOpen(Path, false);
    else
        TErori::Instance().Mesaj(Title, refusal, TErori::mtError, TErori::mbOK);
    return true;
}

// With old folder "C:\poze\" and new folder "/date/poze/", the path "c:\poze\sat\1.jpg" becomes
// "/date/poze/sat/1.jpg". The empty result means "not in that folder", and an empty OldFolder
// gives it too, since each path would begin with it.
QString Redirected(const QString& Path, const QString& OldFolder, const QString& NewFolder)
{
    // Blanks around the stored path would spoil both the prefix test and the cut by length.
    const QString path = Path.trimmed();
    if (OldFolder.isEmpty() || !path.toUpper().startsWith(OldFolder.toUpper())) return {};
    QString below = path.mid(OldFolder.size());
    // A stored path of the other family of systems keeps its subfolders under the new folder.
    const bool slash = NewFolder.contains(QLatin1Char('/'));
    // Only the part below the folder is turned; NewFolder is taken as given, and its own slashes
    // decide the direction.
    below.replace(slash ? QLatin1Char('\\') : QLatin1Char('/'), slash ? QLatin1Char('/') : QLatin1Char('\\'));
    return (NewFolder + below).left(240);
}

// Callers can drive a progress bar with the two callbacks: Begin(1) and one Step are called on the
// empty-folder path as well, so the bar reaches its end there too. The result is what the engine
// reports for the update.
int RedirectPhotoRows(const QString& DataDir, const QString& Table, const QString& OldFolder,
                      const QString& NewFolder, const std::function<void(int)>& Begin,
                      const std::function<void()>& Step)
{
    if (Begin) Begin(1);
    // An empty prefix would match each row and put NewFolder before every path in the table.
    if (OldFolder.isEmpty()) {
        if (Step) Step();
        return 0;
    }
    // Redirected's test and text, done by the engine in one pass over the table: a register's
    // photo rows are never all held in memory, nor written one statement each.
    const bool slash = NewFolder.contains(QLatin1Char('/'));
    // This expression stands twice in the statement and brings its own parameter each time, which
    // is why the blanks are bound twice below.
    const QString path = QStringLiteral("TRIM(FISIER, ?)");
    // Both places are filled by one arg call, so a percent sign followed by a digit in the data
    // folder's name is not taken for a place to fill.
    const QString update = QStringLiteral("UPDATE %1\nSET FISIER=SUBSTR(? || REPLACE(SUBSTR(%2, ?), ?, ?), 1, 240)\n"
                                          "WHERE UPPER(SUBSTR(%2, 1, ?))=UPPER(?)")
                               .arg(Table, path);
    // The blanks are listed because a plain SQL TRIM removes spaces only, while QString::trimmed
    // in Redirected also takes tabs and line ends.
    const QString blanks = QStringLiteral(" \t\n\v\f\r");
    dbf::Transaction transaction(DataDir);
    // The parameters follow the question marks from left to right, those inside the TRIM text
    // included. SUBSTR counts from 1, so what lies below the folder starts at its length plus 1:
    // for "C:\poze\", 8 characters long, at 9.
    const int changed = sql::Database::instance().exec(
        update, {NewFolder, blanks, OldFolder.size() + 1, slash ? QStringLiteral("\\") : QStringLiteral("/"),
                 slash ? QStringLiteral("/") : QStringLiteral("\\"), blanks, OldFolder.size(), OldFolder});
    // Reached only when the statement did not throw; Step comes after it, so progress is reported
    // for stored work only.
    transaction.commit();
    if (Step) Step();
    return changed;
}

// Covers the buildings table of the whole data folder, not just the current household.
int RedirectPhotos(const QString& DataDir, const QString& OldFolder, const QString& NewFolder,
                   const std::function<void(int)>& Begin, const std::function<void()>& Step)
{
    return RedirectPhotoRows(DataDir, quoted(DataDir), OldFolder, NewFolder, Begin, Step);
}

// The display rows of the page; the working year's column is coloured, a type row's hint
// names its code.
class DisplayModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Public because the page reads the rows straight from here. Replace them through reset, or
    // the view is not told; that also ends the life of pointers into the vector.
    std::vector<DisplayRow> rows;
    // 1 to 5, used for the colour and the hint. Load sets it before reset, so the repaint already
    // follows the new year.
    int yearColumn = 1;

    // A model reset drops the view's selection and current row without the row-change signal, so
    // callers must select again and call afterMove themselves.
    void reset(std::vector<DisplayRow> Rows)
    {
        beginResetModel();
        rows = std::move(Rows);
        endResetModel();
    }
    // The table is flat: an index that is itself a cell has no rows below it. The same holds for
    // the columns.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 10; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const DisplayRow& r = rows[size_t(index.row())];
        const int c = index.column();
        if (role == Qt::DisplayRole) {
            switch (c) {
            case 0: return r.adresa;
            case 1: return r.zona;
            case 2: return r.titlu;
            case 3: return r.rand;
            case 9: return r.det;
            // Columns 4 to 8 are the five years, held in valoare[0] to valoare[4].
            default: return r.valoare[size_t(c - 4)];
            }
        }
        // Column 4 is year column 1, hence c - 3: with yearColumn 2, column 5 gets the stronger
        // yellow and the other four the pale tint.
        if (role == Qt::BackgroundRole && c >= 4 && c <= 8)
            return c - 3 == yearColumn ? QColor(0xFF, 0xFF, 0xBB) : QColor(0xFD, 0xFB, 0xF2);
        // Codes run area, type, year from 1, so type rows are 2, 5, 8 and leave 2 when divided by
        // 3. The hint explains the working year's code, whichever column the mouse is over.
        if (role == Qt::ToolTipRole && r.rand % 3 == 2) return CodeHint(r.valoare[size_t(yearColumn - 1)]);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
        switch (section) {
        case 0: return QStringLiteral("Adresa cladirii");
        case 1: return QStringLiteral("Zona");
        case 2: return QString();
        case 3: return QStringLiteral("Cod rand");
        case 9: return QStringLiteral("Observatii");
        // Sections 4 to 8 give 2015 to 2019, the same years that YearColumn counts from when it
        // has no list.
        default: return QString::number(2010 + section + 1);
        }
    }
};

} // namespace buildings

using buildings::BuildingRow;
using buildings::DisplayRow;

// The page is a child of the window and its widgets are children of Container, so Qt deletes them
// and no delete is needed here. The dialog also belongs to the window and is reused by the add and
// edit commands.
TBuildingsPage::TBuildingsPage(TEvidente& Window, QWidget* Container) : QObject(&Window), m_ev(Window)
{
    initAlonja11Resource();
    AddCap11 = new TAddCap11(m_ev.Routines(), &Window);
    // The year is read from the window at the moment the dialog asks, so a later change of year is
    // seen.
    AddCap11->YearSource = [this] { return m_ev.Anul->text(); };
    // A replaceable function, so the photo commands can be run without a real file dialog.
    ChooseFile = [Container](const QString& Title, const QString& File) {
        return QFileDialog::getOpenFileName(Container, Title, File);
    };

    auto* title = new QLabel(QStringLiteral("Cap. 11 - Constructii existente la inceputul anului pe raza localitatii"),
                             Container);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto* band = new QLabel(QStringLiteral("Date privind identificarea cladirii"), Container);

    m_model = new buildings::DisplayModel(this);
    Grid11 = new QTableView(Container);
    Grid11->setObjectName(QStringLiteral("Grid11"));
    Grid11->setModel(m_model);
    Grid11->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid11->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid11->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid11->verticalHeader()->hide();
    Grid11->verticalHeader()->setDefaultSectionSize(20);
    Grid11->setColumnWidth(0, 150);
    Grid11->setColumnWidth(1, 40);
    Grid11->setColumnWidth(2, 215);
    Grid11->setColumnWidth(3, 60);
    for (int c = 4; c <= 8; ++c) Grid11->setColumnWidth(c, 62);
    Grid11->horizontalHeader()->setStretchLastSection(true);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(Grid11->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { afterMove(); });
    connect(Grid11, &QTableView::doubleClicked, this, [this] { Grid11DblClick(); });

    Cap11Fis = new QLabel(Container);
    Cap11Fis->setObjectName(QStringLiteral("Cap11Fis"));
    Cap11Fis->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the mouse release is caught in eventFilter.
    Cap11Fis->installEventFilter(this);

    Panel14 = new QFrame(Container);
    Panel14->setObjectName(QStringLiteral("Panel14"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Panel14);
        b->setObjectName(QLatin1String(name));
        // Within a dialog, an auto-default button could be pressed by Enter typed elsewhere.
        b->setAutoDefault(false);
        return b;
    };
    AddPozaCap11 = button("AddPozaCap11", "Alege o poza");
    DelPozaCap11 = button("DelPozaCap11", "Sterge poza");
    ShowPozaCap11 = button("ShowPozaCap11", "Arata poza");
    AddConB = button("AddConB", "Adauga");
    EditConB = button("EditConB", "Modifica");
    DelConB = button("DelConB", "Sterge");
    Button3 = button("Button3", "Tipareste Cap.11");
    auto* buttons = new QHBoxLayout(Panel14);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {AddPozaCap11, DelPozaCap11, ShowPozaCap11}) buttons->addWidget(b);
    buttons->addSpacing(20);
    for (QPushButton* b : {AddConB, EditConB, DelConB, Button3}) buttons->addWidget(b);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(Container);
    layout->addWidget(title);
    layout->addWidget(band);
    layout->addWidget(Grid11, 1);
    layout->addWidget(Cap11Fis);
    layout->addWidget(Panel14);
    // Puts the buttons into their state for an empty page; it needs all the widgets above to
    // exist.
    afterMove();
}

TBuildingsPage::~TBuildingsPage() = default;

// The release is only observed: the event is passed on and the label still handles it.
bool TBuildingsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Cap11Fis && Event->type() == QEvent::MouseButtonRelease) Cap11FisClick();
    return QObject::eventFilter(Watched, Event);
}

const std::vector<DisplayRow>& TBuildingsPage::Rows() const
{
    return m_model->rows;
}

// The range check keeps callers from indexing the rows with a stale or missing position; -1 is
// their sign to do nothing.
int TBuildingsPage::CurrentRow() const
{
    const int r = Grid11->currentIndex().row();
    return r >= 0 && r < int(m_model->rows.size()) ? r : -1;
}

// Searches by row code, not by position. The pointer leads into the model's rows and is valid only
// until the next Load or Close; nullptr when no row has that code.
const DisplayRow* TBuildingsPage::row(int Rand) const
{
    for (const DisplayRow& r : m_model->rows)
        if (r.rand == Rand) return &r;
    return nullptr;
}

// The window's own list of years decides when it has one and the year is among its first five;
// otherwise the number does. 2015 gives 1, 2017 gives 3, and years outside are held to the ends:
// 2012 gives 1, 2023 gives 5.
int TBuildingsPage::YearColumn() const
{
    const QString year = m_ev.Anul->text();
    if (m_ev.YearListSource) {
        const int at = int(m_ev.YearListSource().indexOf(year));
        if (at >= 0 && at < 5) return at + 1;
    }
    return int(std::clamp<qint64>(lista::NumberOf(year) - 2014, 1, 5));
}

QString TBuildingsPage::table() const
{
    return buildings::quoted(m_ev.Routines().DataDir);
}

// With no current household (a negative id) the table is not read and the page ends up empty.
// Otherwise the first row is selected; reload moves to the wanted one afterwards.
void TBuildingsPage::Load()
{
    m_model->yearColumn = YearColumn();
    std::vector<DisplayRow> rows;
    const qint64 idid = m_ev.CurrentIdid();
    if (idid >= 0) {
        const auto stored = sql::Database::instance().select(
            QStringLiteral("SELECT ADRESA, ZONA, RAND, SUPRAF1, SUPRAF2, SUPRAF3, SUPRAF4, SUPRAF5, TIP1, TIP2, TIP3, "
                           "TIP4, TIP5, ANULT1, ANULT2, ANULT3, ANULT4, ANULT5, DET, FISIER\nFROM %1\nWHERE IDID=?\n"
                           "ORDER BY RAND")
                .arg(table()),
            {idid});
        for (const auto& s : stored) {
            const int r = int(s[2].toLongLong());
            // The photo path goes to all three display rows, so the photo commands work whichever
            // of them is current. Address, zone and remarks stand on the area row only.
            const QString photo = s[19].toString().trimmed();
            DisplayRow area{r, s[0].toString().trimmed(), s[1].toString().trimmed(), QLatin1String(buildings::AreaTitle),
                            {}, s[18].toString().trimmed(), photo};
            DisplayRow code{r + 1, {}, {}, QLatin1String(buildings::CodeTitle), {}, {}, photo};
            DisplayRow year{r + 2, {}, {}, QLatin1String(buildings::YearTitle), {}, {}, photo};
            // The offsets follow the SELECT list: areas at 3 to 7, codes at 8 to 12, years at 13
            // to 17. A change to the list must be carried over here. A blank year reads as 0 and
            // shows as "0".
            for (size_t k = 0; k < 5; ++k) {
                area.valoare[k] = buildings::numberText(s[3 + k].toDouble());
                code.valoare[k] = s[8 + k].toString().trimmed();
                year.valoare[k] = QString::number(s[13 + k].toLongLong());
            }
            rows.push_back(std::move(area));
            rows.push_back(std::move(code));
            rows.push_back(std::move(year));
        }
    }
    m_model->reset(std::move(rows));
    if (!m_model->rows.empty()) Grid11->selectRow(0);
    // Called even though selectRow may have signalled, because an empty page selects nothing and
    // the buttons must still be switched off.
    afterMove();
}

void TBuildingsPage::Close()
{
    m_model->reset({});
    afterMove();
}

// An unknown code falls back to the last row, which DelConBClick uses by passing 0 after a delete.
// An empty page is left as it is.
void TBuildingsPage::SelectRand(int Rand)
{
    const auto& rows = m_model->rows;
    if (rows.empty()) return;
    int at = int(rows.size()) - 1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].rand == Rand) at = int(i);
    Grid11->selectRow(at);
    afterMove();
}

// Brings the photo label and the buttons in line with the current row. Adding, changing and
// deleting depend only on there being rows; showing and removing a photo need a path on the
// current one.
void TBuildingsPage::afterMove()
{
    const int r = CurrentRow();
    const QString photo = r >= 0 ? m_model->rows[size_t(r)].fisier.trimmed() : QString();
    ShowPozaCap11->setEnabled(!photo.isEmpty());
    DelPozaCap11->setEnabled(!photo.isEmpty());
    Cap11Fis->setText(photo);
    Cap11Fis->setToolTip(photo.isEmpty() ? QStringLiteral("Nu exista fisier atasat.") : photo);
    const bool any = !m_model->rows.empty();
    AddPozaCap11->setEnabled(any);
    EditConB->setEnabled(any);
    DelConB->setEnabled(any);
}

void TBuildingsPage::reload(int Rand)
{
    Grid11->setEnabled(false);
    // Enables the grid again in its destructor, so a Load that throws cannot leave it dead.
    struct Enable {
        QTableView* grid;
        ~Enable() { grid->setEnabled(true); }
    } enable{Grid11};
    Load();
    SelectRand(Rand);
}

QString TBuildingsPage::logTail() const
{
    return m_ev.DBText2->text() + QStringLiteral(" TIP ") + m_ev.DBText3->text() + QStringLiteral(" Vol.")
         + m_ev.DBText4->text() + QStringLiteral(" Poz.") + m_ev.DBText5->text();
}

// R is the building's own row code. The ROL value stays empty when the Ox query is not active, but
// its label is still written.
QString TBuildingsPage::logLine(const char* Action, int R) const
{
    return QLatin1String(Action) + logTail() + QStringLiteral(" Cod rand ") + QString::number(R) + QStringLiteral(" ROL: ")
         + (m_ev.Ox.Active() ? m_ev.Ox.AsString(QStringLiteral("ROL")) : QString());
}

void TBuildingsPage::offerAddress()
{
    AddCap11->Adresa->addItem((m_ev.DBText2->text() + QLatin1Char(' ')
                               + (m_ev.Ox.Active() ? m_ev.Ox.AsString(QStringLiteral("ADRESAAF")) : QString()))
                                  .trimmed());
}

// Statements of the page's commands go through here so that AfterStatement can interrupt a command
// between two of them.
void TBuildingsPage::exec(const QString& Text, const QVariantList& Params)
{
    pagewrite::Exec(Text, Params, AfterStatement);
}

// Work must do all its asking beforehand, since it runs inside the transaction. The reload after
// Write is reached only when Write returns; the same reload is passed in because a throw would
// skip that line.
void TBuildingsPage::write(int Steps, int Rand, const std::function<void()>& Work)
{
    pagewrite::Write(m_ev, Work, [&] { reload(Rand); }, Steps);
    reload(Rand);
}

namespace {

// A year not given is stored blank, so that no reader takes 0 for a year.
QVariant completionYear(const TAddCap11& dialog)
{
    const qint64 year = qint64(dialog.AnulT->Value());
    return year > 0 ? QVariant(year) : QVariant();
}

} // namespace

// The new building goes to the end: row codes run without gaps in steps of 3, so two buildings
// fill display rows 1 to 6 and the next gets 7. DelConBClick closes gaps to keep this true.
void TBuildingsPage::AddConBClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0) return;
    AddCap11->ClearFields();
    offerAddress();
    // A combo box that was empty takes its first added item as the current text; clearing it
    // leaves the address as an offer in the list, not as an answer already given.
    AddCap11->Adresa->setEditText(QString());
    if (!AddCap11->Execute(QStringLiteral("Adaugare Constructie"))) return;

    const int n = YearColumn();
    const int r = int(m_model->rows.size()) + 1;
    // The order must match the column list of the INSERT: 4 values, three runs of 5 with only the
    // working year filled, then remarks and an empty photo path, 21 in all.
    QVariantList values = {idid, AddCap11->Adresa->currentText(), AddCap11->Zona->currentText(), r};
    for (int k = 1; k <= 5; ++k) values << (k == n ? AddCap11->Supraf->Value() : 0.0);
    for (int k = 1; k <= 5; ++k) values << (k == n ? AddCap11->BuildingCode() : QString());
    for (int k = 1; k <= 5; ++k) values << (k == n ? completionYear(*AddCap11) : QVariant());
    values << AddCap11->Det->text() << QString();
    // One question mark for each value, so the count follows the list above.
    QStringList marks(values.size(), QStringLiteral("?"));
    write(3, r, [&] {
        exec(QStringLiteral("INSERT INTO %1\n(IDID, ADRESA, ZONA, RAND, SUPRAF1, SUPRAF2, SUPRAF3, SUPRAF4, SUPRAF5, "
                            "TIP1, TIP2, TIP3, TIP4, TIP5, ANULT1, ANULT2, ANULT3, ANULT4, ANULT5, DET, FISIER)\n"
                            "VALUES (%2)")
                 .arg(table(), marks.join(QStringLiteral(", "))),
             values);
        m_ev.ProgressStep();
        m_ev.Log().AddLog(logLine("Adaugare Constructie Cap.11 ", r));
        m_ev.ProgressStep();
    });
}

// Works from any of the three display rows: with code 5 current, the building is 4 and its rows
// are 4, 5 and 6. Only the shared texts and the working year's three columns are written; the
// other years and the photo stay as stored.
void TBuildingsPage::EditConBClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    const int current = CurrentRow();
    if (idid < 0 || current < 0) return;
    const int r = BuildingRow(m_model->rows[size_t(current)].rand);
    const DisplayRow* area = row(r);
    const DisplayRow* code = row(r + 1);
    const DisplayRow* year = row(r + 2);
    // Stored codes that do not follow 1, 4, 7 leave one of the three unfound, and the command then
    // ends without a word.
    if (!area || !code || !year) return;
    const size_t n = size_t(YearColumn() - 1);
    SelectRand(r);
    AddCap11->ClearFields();
    offerAddress();
    AddCap11->Adresa->setEditText(area->adresa);
    ui::SelectComboItem(AddCap11->Zona, area->zona);
    // The values are copied into the dialog now; the three row pointers must not be used after
    // write, which reloads the rows.
    AddCap11->Supraf->setText(area->valoare[n]);
    AddCap11->Det->setText(area->det);
    AddCap11->SelectCode(code->valoare[n]);
    AddCap11->AnulT->setText(year->valoare[n]);
    if (!AddCap11->Execute(QStringLiteral("Modificare constructie"))) return;

    const QString set = QStringLiteral("ADRESA=?, ZONA=?, %1=?, %2=?, %3=?, DET=?")
                            .arg(QLatin1String(buildings::AreaColumns[n]), QLatin1String(buildings::CodeColumns[n]),
                                 QLatin1String(buildings::YearColumns[n]));
    write(3, r, [&] {
        exec(QStringLiteral("UPDATE %1\nSET %2\nWHERE IDID=? AND RAND=?").arg(table(), set),
             {AddCap11->Adresa->currentText(), AddCap11->Zona->currentText(), AddCap11->Supraf->Value(),
              AddCap11->BuildingCode(), completionYear(*AddCap11), AddCap11->Det->text(), idid, r});
        m_ev.ProgressStep();
        m_ev.Log().AddLog(logLine("Modificare Constructie Cap.11 ", r));
        m_ev.ProgressStep();
    });
}

// Goes through the button, so a double click does nothing whenever the button is hidden or
// disabled.
void TBuildingsPage::Grid11DblClick()
{
    if (EditConB->isVisible() && EditConB->isEnabled()) EditConB->click();
}

// Takes one of two ways after the question: a building with figures in another year is kept and
// only emptied for the working year, otherwise its row is removed and the later ones move up.
void TBuildingsPage::DelConBClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    const int current = CurrentRow();
    if (idid < 0 || current < 0) return;
    const int r = BuildingRow(m_model->rows[size_t(current)].rand);
    SelectRand(r);
    const QString title = QStringLiteral("Stergere Constructie");
    if (TErori::Instance().Mesaj(title, QStringLiteral("Doriti sa stergeti constructia selectata?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // A building recorded in another year only loses the working year.
    const size_t n = size_t(YearColumn() - 1);
    bool elsewhere = false;
    // Address, zone, remarks and photo belong to no year and do not count. With the working year
    // in column 2, an area of 80 in column 1 is enough to keep the building.
    for (size_t k = 0; k < 5; ++k) {
        if (k == n) continue;
        const DisplayRow* area = row(r);
        const DisplayRow* code = row(r + 1);
        const DisplayRow* year = row(r + 2);
        elsewhere = elsewhere || (area && TNumericBase::ValueOf(area->valoare[k]) != 0)
                 || (code && !code->valoare[k].isEmpty()) || (year && TNumericBase::ValueOf(year->valoare[k]) != 0);
    }
    if (elsewhere) {
        CancelBuildingYear(idid, r);
        return;
    }
    // No row has code 0, so the reload settles on the last remaining one.
    write(2, 0, [&] {
        exec(QStringLiteral("DELETE FROM %1\nWHERE IDID=? AND RAND=?").arg(table()), {idid, r});
        m_ev.ProgressStep();
        // Deleting 4 from 1, 4, 7, 10 leaves 7 and 10, which become 4 and 7. The delete must come
        // first, or the row moved to 4 would be deleted along with it.
        exec(QStringLiteral("UPDATE %1\nSET RAND=RAND-3\nWHERE IDID=? AND RAND>?").arg(table()), {idid, r});
        m_ev.ProgressStep();
        m_ev.Log().AddLog(logLine("Stergere Constructie Cap.11 ", r));
    });
    TErori::Instance().Mesaj(title, QStringLiteral("Constructia a fost stearsa!"), TErori::mtInformation,
                             TErori::mbOK);
}

// Leaves the working year as zero area, empty code and no year, which the test in DelConBClick
// counts as not recorded. The row and its code remain, so no other building is renumbered.
void TBuildingsPage::CancelBuildingYear(qint64 HouseholdId, int R)
{
    const size_t n = size_t(YearColumn() - 1);
    const QString set = QStringLiteral("%1=0, %2='', %3=NULL")
                            .arg(QLatin1String(buildings::AreaColumns[n]), QLatin1String(buildings::CodeColumns[n]),
                                 QLatin1String(buildings::YearColumns[n]));
    write(1, R, [&] {
        exec(QStringLiteral("UPDATE %1\nSET %2\nWHERE IDID=? AND RAND=?").arg(table(), set), {HouseholdId, R});
        m_ev.ProgressStep();
        m_ev.Log().AddLog(logLine("Anulare Constructie Cap.11 ", R));
    });
}

// R must be a building's code: the table has no rows for the other two display codes, and the
// update would touch nothing. An empty Path detaches the photo. To be called within write only.
void TBuildingsPage::setPhoto(qint64 Idid, int R, const QString& Path)
{
    exec(QStringLiteral("UPDATE %1\nSET FISIER=?\nWHERE IDID=? AND RAND=?").arg(table()), {Path, Idid, R});
    m_ev.ProgressStep();
}

void TBuildingsPage::AddPozaCap11Click()
{
    const qint64 idid = m_ev.CurrentIdid();
    const int current = CurrentRow();
    if (idid < 0 || current < 0) return;
    // The display code is kept as it is, so the reload returns to the very line the operator was
    // on; BuildingRow turns it into the stored code for the update.
    const int shown = m_model->rows[size_t(current)].rand;
    const QString path = ChooseFile(QStringLiteral("Alegeti o poza"), QString());
    if (path.isEmpty() || !buildings::PhotoFits(path)) return;
    write(2, shown, [&] {
        m_ev.Log().AddLog(QStringLiteral("Alegere Poza Constructie Cap.11 ") + logTail());
        m_ev.ProgressStep();
        setPhoto(idid, BuildingRow(shown), path);
    });
}

void TBuildingsPage::DelPozaCap11Click()
{
    const qint64 idid = m_ev.CurrentIdid();
    const int current = CurrentRow();
    if (idid < 0 || current < 0) return;
    const int shown = m_model->rows[size_t(current)].rand;
    if (TErori::Instance().Mesaj(QStringLiteral("Stergere poza"), QStringLiteral("Doriti sa stergeti poza atasata?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // The file itself stays where it is.
    write(1, shown, [&] {
        m_ev.Log().AddLog(QStringLiteral("Stergere Poza Cap.11 ") + logTail());
        setPhoto(idid, BuildingRow(shown), QString());
    });
}

void TBuildingsPage::Cap11FisClick()
{
    if (ShowPozaCap11->isEnabled()) ShowPozaCap11->click();
}

// Opens the photo when its file is there; otherwise lets the operator point to it and stores the
// answer for this building or for all photos of the old folder.
void TBuildingsPage::ShowPozaCap11Click()
{
    const qint64 idid = m_ev.CurrentIdid();
    const int current = CurrentRow();
    if (idid < 0 || current < 0) return;
    const int shown = m_model->rows[size_t(current)].rand;
    const QString path = m_model->rows[size_t(current)].fisier.trimmed();
    if (path.isEmpty()) return;
    if (buildings::OpenPhoto(path, QStringLiteral("Arata Poza"), m_ev.Routines())) return;
    const QString folder = buildings::FolderOf(path);
    QString chosen;
    const auto answer = buildings::AskMissingPhoto(
        path,
        {QStringLiteral("Arata Poza"), QStringLiteral("\rNu exista fisierul cu poza!"),
         QStringLiteral("\rNu exista directorul "), QStringLiteral("Doriti sa schimbam Directorul ")},
        [this](const QString& file) { return ChooseFile(QStringLiteral("Alegeti o poza"), file); }, chosen);
    if (answer == buildings::PhotoRedirect::None) return;
    if (answer == buildings::PhotoRedirect::ThisPhoto) {
        // Here the chosen path is stored whole, so it has to pass the same check as a newly
        // attached photo.
        if (!buildings::PhotoFits(chosen)) return;
        write(1, shown, [&] { setPhoto(idid, BuildingRow(shown), chosen); });
        return;
    }
    // Only the two folders matter from here on, the file names stay as stored. The change reaches
    // the photos of other households too.
    const QString dataDir = m_ev.Routines().DataDir;
    write(10, shown, [&] {
        buildings::RedirectPhotos(
            dataDir, folder, buildings::FolderOf(chosen),
            [this](int Max) {
                // Replaces the bar's length given by write with the single step that the redirect
                // reports.
                m_ev.Bar->setMaximum(Max);
                m_ev.Bar->setValue(0);
            },
            [this] { m_ev.ProgressStep(); });
    });
    TErori::Instance().Mesaj(QStringLiteral("Modificare Director"), QStringLiteral("Fisierele au fost redirectionate."),
                             TErori::mtInformation, TErori::mbOK);
}

// Fills a copy of the template from a fresh read of the table, so that areas and years go into the
// workbook as numbers and not as the texts of the grid.
void TBuildingsPage::Button3Click()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0 || m_model->rows.empty()) {
        TErori::Instance().Mesaj(QStringLiteral("Tiparire Cap.11"), QStringLiteral("Nu aveti nicio constructie!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    const auto stored = sql::Database::instance().select(
        QStringLiteral("SELECT ADRESA, ZONA, RAND, SUPRAF1, SUPRAF2, SUPRAF3, SUPRAF4, SUPRAF5, TIP1, TIP2, TIP3, TIP4, "
                       "TIP5, ANULT1, ANULT2, ANULT3, ANULT4, ANULT5, DET\nFROM %1\nWHERE IDID=?\nORDER BY RAND")
            .arg(table()),
        {idid});
    if (stored.empty()) return;
    TForm1Routines& routines = m_ev.Routines();
    const QString model = routines.UniqueTempFile(QStringLiteral("AljC11"), QStringLiteral(".xlsx"));
    // Declared before the file is written, so the temporary template is removed on each way out,
    // failures included.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{model};
    TExportXLSModel& x = *m_ev.ExportModel;
    if (!TForm1Routines::SaveResource(QStringLiteral("Alonja11"), QStringLiteral("MODEL"), model)
        || !x.OpenTemplate(model))
        return;
    wb::Workbook& book = x.XCell;
    // One block of three rows is already in the template, so one copy fewer than the buildings is
    // asked for: 4 buildings need 3. It must come before the filling, which writes from row 8
    // down, the fourth building at row 17.
    book.insertRowCopies(8, 3, 11, int(stored.size()) - 1);
    int r = 8;
    for (const auto& s : stored) {
        const qint64 rand = s[2].toLongLong();
        book.setText(r, 1, s[0].toString().trimmed());
        book.setText(r, 2, s[1].toString().trimmed());
        book.setNumber(r, 4, double(rand));
        book.setNumber(r + 1, 4, double(rand + 1));
        book.setNumber(r + 2, 4, double(rand + 2));
        // k runs from 1, so the years land in sheet columns 5 to 9, while the offsets 2, 7 and 12
        // lead to the first area, code and year of the SELECT list. Column 3 keeps what the
        // template has.
        for (int k = 1; k <= 5; ++k) {
            book.setNumber(r, 4 + k, s[size_t(2 + k)].toDouble());
            book.setText(r + 1, 4 + k, s[size_t(7 + k)].toString().trimmed());
            book.setNumber(r + 2, 4 + k, s[size_t(12 + k)].toDouble());
        }
        book.setText(r, 10, s[18].toString().trimmed());
        r += 3;
    }
    book.setText(2, 1, QStringLiteral("Cap.XI - Constructii existente pe raza localitatii"));
    x.ReplaceText(QStringLiteral("#Descriere"), m_ev.DBText1->text() + QStringLiteral(", loc.") + m_ev.DBText2->text()
                                                    + QStringLiteral(", TIP ") + m_ev.DBText3->text()
                                                    + QStringLiteral(", vol.") + m_ev.DBText4->text()
                                                    + QStringLiteral(", Poz.") + m_ev.DBText5->text());
    x.SaveReport(true);
}
