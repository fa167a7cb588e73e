// TEvidente: the household window
#pragma once
// The household window: a header with the current household, a column of 28 page buttons
// with the window's progress panel, and a page area showing one page at a time. Page 1, the
// household list of one volume, is built here; it holds the list query Ox, which is the
// window's current household for every other page and dialog.
//
// The main window creates it once, with the start-up window's roles and a way to read the
// working year, and calls Execute from its "Evidenta" button:
//
//   Evidente = new TEvidente(*Form1, *Form1, this);          // routines, action log
//   Evidente->YearSource = [this] { return Anul->currentText(); };
//   ... Evidente->Execute();            // or Execute(localit, tip, volum, poz)
//
// Pages 2 to 28 are filled by the code that builds each of them: it lays out its controls on
// the page widget P<n> and installs the page's loader and closer with InstallPage, from
// installPages() in evidente.cpp. A page with nothing installed stays empty and its button
// stays disabled.
#include "register/griderrorpanel.h"
#include "register/identification.h"
#include "platform/sql/sql.h"

#include <QDialog>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class TBuildingsPage;
class TContractsPage;
class TCopy15A;
class TRecordsPage;
class TExportXLSModel;
class TForm1Routines;
class TForm1Log;
class TChapterPages;
class TForm1Settings;
class TIdentificationPage;
class TMembersPage;
class TParcelsPage;
class TOmFind;
class TModiROL;
class TOpisOrd;
class TVolAdd;

namespace evidente { class ListModel; }

class TEvidente : public QDialog {
    Q_OBJECT
public:
    static constexpr int PageCount = 28;

    // Routines: balloons, lists, temporary files; Log: the settings files and the action log.
    TEvidente(TForm1Routines& Routines, TForm1Log& Log, QWidget* parent = nullptr);
    ~TEvidente() override;

    // The working year (the main window's year list); read at each Execute.
    std::function<QString()> YearSource;

    // Shows the window modally on the first household of the first locality, or, when
    // Localit is not empty, on the household at position Poz of that locality, register type
    // and volume (the list stays on its first row when no such position is listed).
    void Execute(const QString& Localit = {}, const QString& TipRA = {}, const QString& Volum = {},
                 const QString& Poz = {});
    // Execute in its two halves around the modal run: everything before showing (false when
    // the window is not to be shown) and everything after closing.
    bool Prepare(const QString& Localit = {}, const QString& TipRA = {}, const QString& Volum = {},
                 const QString& Poz = {});
    void Finish();

    // --- what a page's builder installs ---
    struct PageHooks {
        std::function<void()> load;    // fills the page for the current household (Ox)
        std::function<void()> close;   // closes what load opened
        std::function<void(bool)> readOnly;   // hides or shows the page's editing controls
    };
    void InstallPage(int Page, PageHooks Hooks);
    bool PageInstalled(int Page) const;

    // --- progress panel: the window is disabled between ProgressBegin and ProgressEnd ---
    void ProgressBegin(int Max);
    void ProgressStep();
    void ProgressEnd();
    // ProgressBegin for the length of a scope; ProgressEnd whatever way the scope ends.
    class ProgressScope {
    public:
        ProgressScope(TEvidente& Window, int Max) : m_w(Window) { m_w.ProgressBegin(Max); }
        ~ProgressScope() { m_w.ProgressEnd(); }
        ProgressScope(const ProgressScope&) = delete;
        ProgressScope& operator=(const ProgressScope&) = delete;
    private:
        TEvidente& m_w;
    };

    // --- pages ---
    void But1Click();
    void LoadPage(int Page);
    void ClosePage();
    void ApplyReadOnly();
    int CurrentPage = 0;

    // --- the household list (page 1) ---
    void FiltruCombo(QComboBox* Sender);
    void ApplyListFilter();
    void SelectListFilter(const QString& Localit, const QString& TipRA, const QString& Volum);
    void OxAfterOpen();
    void OxAfterScroll();
    // Makes list row RecNo (from 1) current, as a move in the grid or the navigator does.
    void OxMoveTo(int RecNo);
    // The current household's identifier, -1 when the list is empty.
    qint64 CurrentIdid() const;
    // Opens the list again (its filter as it stands) on household Idid when it is listed.
    void ReopenListOn(qint64 Idid);
    void SerachP();
    void AdevP();
    void ExportP();

    // --- chapter pages (register/chapterpage.h): the grids of pages 4, 7-20, 27, 28 and the
    // chapter 16 text of page 23; these members forward to ChapterPages ---
    TChapterPages* ChapterPages = nullptr;
    QTimer* SaveTime = nullptr;   // the deferred save of an edited grid
    void SalvareGrila();
    void UpdateCap3Owned(qint64 Area);
    void UpdateCap3Totals(qint64 Household);

    // --- chapter 1, the household's members (page 3, register/memberspage.h) ---
    TMembersPage* Members = nullptr;
    void AddOmBClick();
    void ModiOmBClick();
    void DelOmBClick();
    // Reads the household list again and comes back to the current household.
    void ReopenList();

    // Grid messages: shown at the bottom for five seconds without stopping the operator.
    void ShowGridError(const QString& Msg);
    void StopEroriTimer();

    // --- datasets ---
    sql::Query Ox;   // household list, the current household
    sql::Query Lx;   // member names of the current household
    sql::Query Cx, Px, PFx, S11, S12, S13, S14, S15A, S15B;
    sql::Query Sx, Sy;
    sql::Table Tx;

    // --- header ---
    QLabel* DBText1;   // name
    QLabel* DBText2;   // locality
    QLabel* DBText3;   // register type
    QLabel* DBText4;   // volume
    QLabel* DBText5;   // position
    QLabel* DBText6;   // capacity of the volume
    QLabel* PozAfis;
    QLabel* Anul;
    QWidget* DBNavigator1;
    QPlainTextEdit* ListaMembriM;
    QPushButton* CloseBut;

    // --- left column and page area ---
    QFrame* Panel1;
    std::array<QPushButton*, PageCount + 1> But{};   // But[1] .. But[28]
    QButtonGroup* PageButtons;
    QFrame* Panel9;
    QProgressBar* Bar;
    QStackedWidget* PageControl1;
    std::array<QWidget*, PageCount + 1> P{};           // P[1] .. P[28]

    // --- page 1 ---
    QTableView* SMDBGrid3;
    QComboBox* LocalitC;
    QComboBox* TipRAC;
    QComboBox* VolumC;
    QPushButton *AddVolB, *ModiVolB, *DelVolB, *AddPozB, *ModiPozB, *DelPozB;
    QPushButton *SearchB, *AdevBut, *ExportB, *Button4, *RenumB;

    // --- contract-list options of pages 24 and 25 (kept in the settings file) ---
    QCheckBox *Cap15ANeexpirate, *Cap15BNeexpirate;
    QRadioButton *Cap15ANeAzi, *Cap15ANeAn, *Cap15BNeAzi, *Cap15BNeAn;

    // --- error panel ---
    TGridErrorPanel* EroPanel;
    QLabel* EroText;
    QTimer* StopErori;

    TOmFind* OmFind;
    TForm1Routines& Routines() { return m_routines; }
    TForm1Settings& Settings();
    TForm1Log& Log() { return m_log; }

    // The volume dialog (made by the owner, which holds the action log it writes to). While
    // it is not given, "&Adauga Volum" stays disabled.
    void SetVolumeDialog(TVolAdd* Dialog);
    TVolAdd* VolAdd = nullptr;
    void AddVolP();
    // The register years of the main window's year list; 2015 .. 2019 when not given.
    std::function<QStringList()> YearListSource;
    // ANULIN for a household: Year when New, else the year before the first register year.
    QString YearOfEntry(const QString& Year, bool New) const;

    // The volume and position commands of page 1 and the renumbering of a locality and type.
    TModiROL* ModiROL;
    void ModiVol();
    void DelVol();
    void AddPozP();
    void ModiPozP();
    void DelPozP();
    void RenumBClick();
    void DeleteVolumeRecord(const QString& IDVOL);

    // The certificates list of a household (caption, identifier); connected by the feature
    // that shows it. AdevBut stays disabled while it is empty.
    std::function<void(const QString&, const QString&)> AdevExecute;
    // The register page of the current household, opened (locality, type, volume, position);
    // connected by the feature that makes it. Button4 stays disabled while it is empty.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> ListPosition;
    void Button4Click();

    // The volume index: its order dialog, the report service and the template in the data
    // folder (written at start-up; the export does nothing without it).
    TOpisOrd* OpisOrd;
    std::unique_ptr<TExportXLSModel> ExportModel;
    QString OpisTemplate() const;

    // Duties of the opening that other features connect: the one-time import of the previous
    // edition when no locality exists (true: it was made and the program must be started
    // again) and the verification reminder.
    std::function<bool()> ImportPreviousRegister;
    std::function<void()> VerificationReminder;

    // --- chapter 2b, the household's parcels (page 5, register/parcelspage.h) ---
    TParcelsPage* Parcels = nullptr;
    void AddparcClick();
    void EditParcClick();
    void DelParcClick();
    void RecalcButClick();
    // --- chapter 11, the household's buildings (page 21, register/buildingspage.h) ---
    TBuildingsPage* Buildings = nullptr;

    // --- chapters 15a and 15b, the contracts (pages 24 and 25, register/contractspage.h) ---
    TContractsPage* Contracts15A = nullptr;
    TContractsPage* Contracts15B = nullptr;
    TCopy15A* Copy15A = nullptr;   // "Copie Contract" of page 24 (register/contractcopy.h)
    // --- chapters 12, 13 and 14 (pages 6, 22 and 26, register/chapterrecordspage.h) ---
    TRecordsPage *Records12 = nullptr, *Records13 = nullptr, *Records14 = nullptr;

    // --- identification data (page 2, register/identificationpage.h) ---
    TIdentificationPage* IdentificationPage = nullptr;
    void ModiDateIP();
    // The SIRUTA nomenclature of the identification dialogs and the town hall's county,
    // given by the program's wiring.
    TSirutaHooks Siruta;
    std::function<QString()> TownCounty;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader(QWidget* top);
    void buildPages();
    void buildListPage();
    void buildContractOptions();
    void installPages();
    void prepareDatasets();
    void restoreContractOptions();
    void storeContractOptions();
    void loadListPage();
    void openList();
    void showHeader();
    void syncGrid();
    void updatePageButtons();
    bool guarded(const std::function<void()>& work);
    // A command that closes the list: guarded, and the list reopened when it failed.
    void listCommand(const std::function<void()>& work);
    QStringList registerYears() const;
    void locateIdid(qint64 Idid);
    void refillLocalities();
    void showFailure(const std::exception& e);
    QString year() const;

    TForm1Routines& m_routines;
    TForm1Log& m_log;
    evidente::ListModel* m_listModel;
    std::array<PageHooks, PageCount + 1> m_hooks{};
    int m_filterCount = 0;
    int m_scrollCount = 0;
    int m_pageCount = 0;
    int m_progressDepth = 0;
    bool m_cursorSet = false;
    // The control that had the keyboard while the window was disabled, and the keys the
    // operator typed meanwhile: both go back to it when the window is enabled again.
    QList<QPointer<QWidget>> m_heldFocus;
    std::vector<std::unique_ptr<QKeyEvent>> m_heldKeys;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window takes its design size where the screen has room for it, never more than
    // the screen's free area.
    static constexpr int DesignWidth = 1180, DesignHeight = 760;
    void fitScreen();
    bool m_syncing = false;
};
