// ChapterPagesHost, TChapterPages: the chapter pages of the household window
#pragma once
// The chapter pages of the household window: the 17 grids over the yearly chapter records
// and the chapter 16 page. TChapterPages builds them into the window's page widgets, loads
// a page for the current household, takes every edit over (filter, normalisation), saves
// the chapter 50 ms after the last take-over, and shows the grid messages in the error panel.
//
// The window connects itself through ChapterPagesHost; the household window's members of
// the same names (SalvareGrila, ShowGridError, UpdateCap3Owned ...) forward here.
#include "register/griderrorpanel.h"
#include "register/chaptergridview.h"
#include "register/chaptermodel.h"

#include "platform/sql/sql.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;
class TObsEdit;

// What the pages need of the window that holds them.
struct ChapterPagesHost {
    QWidget* window = nullptr;                       // parent of the panel and the editor
    std::function<QString()> DataDir;
    std::function<qint64()> Idid;                    // current household; < 0 when none
    std::function<QString()> Year;                   // the working year
    // "Modificare la loc.X TIP 1 Vol.2 Poz.3 ROL 4 : NAME" of the current household.
    std::function<QString()> LogPrefix;
    std::function<void(const QString&)> AddLog;
    std::function<void(int)> ProgressBegin;
    std::function<void()> ProgressStep;
    std::function<void()> ProgressEnd;
    // The window's error panel; when empty the pages keep a panel of their own (EroPanel).
    std::function<void(const QString&)> ShowGridError;
};

// The log line's head for a household as the window's header shows it.
QString ChapterLogPrefix(const QString& Localit, const QString& TipRA, const QString& Volum,
                         const QString& Poz, const QString& Rol, const QString& Name);

class TChapterPages : public QObject {
    Q_OBJECT
public:
    static constexpr int MentionsPage = 23;

    explicit TChapterPages(ChapterPagesHost Host, QObject* parent = nullptr);
    ~TChapterPages() override;

    // True for the 17 grid pages and page 23.
    static bool OwnsPage(int Page);
    // Lays the page out in Container (the window's page widget).
    void BuildPage(int Page, QWidget* Container);

    // Fills page Page for the current household. Engine errors reach the caller; the
    // progress panel is ended either way.
    void LoadPage(int Page);
    // Commits the open editor and saves what waits, for the household the page was loaded
    // for; then the page may be left.
    void ClosePage();
    void CommitEdits();
    int ShownPage() const { return m_page; }
    // Grids read-only, chapter 16 button disabled.
    void SetReadOnly(bool ReadOnly);

    chapters::TChapterGridView* Grid(int Page) const { return m_grids.value(Page); }
    const QMap<int, chapters::TChapterGridView*>& Grids() const { return m_grids; }

    // --- editing ---
    bool FiltrareValoare(chapters::TChapterGridView* Sender, int Col, int Row, QChar Ch);
    void ValoarePreluata(chapters::TChapterGridView* Sender, int Col, int Row, QString& Value);
    // The most digits before the point that cell (Col, Row) takes: what its field holds.
    int CellDigits(const chapters::ChapterGrid& Grid, int Col, int Row) const;
    int EditCol = 0;
    int EditRow = 0;
    QTimer* SaveTime;     // 50 ms; runs SalvareGrila once per burst of take-overs

    // --- saving ---
    // Saves the chapter of the page shown: log line, totals and checks, the record, and
    // after chapter 2a the two chapter 3 rows that follow from it, in one transaction.
    void SalvareGrila();
    // Chapter 3 row 1 := Area (square metres), row 17 := Area + row 2 - row 9, for the
    // current household and year.
    void UpdateCap3Owned(qint64 Area);
    // Chapter 3 rows 2, 9 and 17 from their detail rows; every household of the year when
    // Household < 0.
    void UpdateCap3Totals(qint64 Household);

    // --- error panel ---
    void ShowGridError(const QString& Msg);
    void StopEroriTimer();
    TGridErrorPanel* EroPanel = nullptr;   // own panel (only when the host has none)
    QLabel* EroText = nullptr;
    QTimer* StopErori = nullptr;

    // --- chapter 16 ---
    void Cap12ButClick();
    void PopupMenu1Popup();
    void Copie1Click();
    QLabel* Label74 = nullptr;
    QPlainTextEdit* Cap13R = nullptr;
    QPushButton* Cap16But = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copie1 = nullptr;
    TObsEdit* ObsEdit;

private:
    class Progress;
    void buildGridPage(const chapters::ChapterGrid& grid, QWidget* container);
    void buildMentionsPage(QWidget* container);
    void loadChapter(const chapters::ChapterGrid& grid);
    void loadMentions();
    void saveChapter(const chapters::ChapterGrid& grid);
    void saveMentions();
    chapters::ChapterRecord readRecord(const chapters::ChapterGrid& grid, qint64 idid, int year,
                                       std::vector<sql::FieldInfo>* fields = nullptr) const;
    void saveGivenUp(const chapters::ChapterGrid& grid, qint64 idid, int year);
    void writeRecord(const chapters::ChapterGrid& grid, const chapters::ChapterRecord& record,
                     qint64 idid, int year);
    // "Eroare la memorarea datelor!", with the cause when one is known.
    void saveFailed(const QString& Cause = {});
    // The width of a field of the chapter's table (its digits), as the folder's table has it.
    int fieldWidth(const chapters::ChapterGrid& grid, const chapters::ValueColumn& value, int code) const;
    // The first field of a record whose number does not fit its column, and that column's limit.
    struct Overflow {
        const chapters::ValueColumn* value;
        int code;
        qint64 number;
        qint64 limit;
    };
    std::optional<Overflow> overflowOf(const chapters::ChapterGrid& grid, const chapters::ChapterRecord& record) const;
    // Pattern with the row code, the column, the number and the limit, as the grid shows them.
    static QString overflowText(const QString& Pattern, const chapters::ChapterGrid& grid, const Overflow& over);
    // The household, log prefix and page a save is for (Page 0: the page shown).
    void rememberHousehold(int Page = 0);
    void updateCap3Owned(qint64 idid, int year, qint64 area);
    QString tablePath(const QString& table) const;
    int year() const;

    ChapterPagesHost m_host;
    QMap<int, chapters::TChapterGridView*> m_grids;
    int m_page = 0;
    // The household and log prefix of the last take-over: the save writes for them even
    // when the list has moved on meanwhile.
    qint64 m_saveIdid = -1;
    int m_saveYear = 0;
    QString m_savePrefix;
    bool m_remembered = false;
    int m_savePage = 0;
    bool m_saving = false;
    bool m_saveAgain = false;
    // The last save stored nothing and put the stored values back (a wait given up, a row
    // changed on another machine); its message names what was not stored.
    bool m_saveDropped = false;
    bool m_readOnly = false;
    // Per page, the household and record its grid was loaded from or last wrote: the save
    // writes to that household and compares the record with the stored one to keep what
    // another machine saved meanwhile.
    struct Loaded {
        qint64 idid = -1;
        int year = 0;
        chapters::ChapterRecord record;
        QString prefix;                 // the log line's head for that household
        QHash<QString, int> widths;     // field widths of the table, for the cell editor
    };
    QMap<int, Loaded> m_loaded;
};
