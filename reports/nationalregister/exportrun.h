// TStatistica: the reports form (never shown): the national-register export run, its XML
// documents and the frame of a chapter pass, and the parts the other reports share.
#pragma once
// The run (ExportRan) checks the town hall's SIRUTA code, the codes of the register's
// localities and of the households' addresses, asks for a folder, makes "RAN_<ddMMyyyy>" in
// it and runs the chapter passes of Passes() in order; it ends with a log line and the table
// "RaportRAN<ddMMyyyy>.dbf" of the data folder listing the households exported.
//
// Every document is one household and one chapter: NewDocument begins it (header, BODY),
// the pass adds "gospodarie" and the chapter, SaveXml writes it. A chapter pass is built on
// ChapterPass, which walks its query once (a forward cursor) and saves one document per
// household:
//
//   TStatistica::ChapterQuery q;
//   q.Progress = "Export Cap.1...";
//   q.SQL << "SELECT ..." ;                        // IDID among the columns, ordered by IDID
//   q.SeveralPerHousehold = true;
//   q.Begin = [&](pugi::xml_node household, const TStatistica::ChapterRow&) {
//       return s.ChapterElement(household, "CAP1", "...");
//   };
//   q.Row = [&](pugi::xml_node chapter, const TStatistica::ChapterRow& row) { ... };
//   s.ChapterPass("CAP1", q);
//
// A pass whose documents need nothing but the row's values gives Build instead: the run's
// thread only copies what the document needs, a writer thread builds and saves it. A pass of
// one row per household whose documents differ only in their values gives Shaped: a writer
// puts the values into the bytes of a shape the pass made once.
//
// Errors are not caught below ExportRan: it shows the one that ended the run, naming the file or
// folder that failed, closes the progress window and leaves the documents written so far.
#include "core/siruta.h"
#include "platform/sql/sql.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QFileDialog;
class RegisterReplace;
class QWidget;
class TCNPEdit;
class TExportXLSModel;
class TForm1Log;
class TForm1Routines;
class MainSession;
class RegisterReplace;

class TStatistica {
public:
    // A file, folder or template the run could not make; the text names it.
    class ExportError : public std::runtime_error {
    public:
        explicit ExportError(const QString& message);
        QString message() const { return m_message; }
    private:
        QString m_message;
    };

    // Log gives the settings (town hall identity), the clock and the action log; Routines the
    // temporary files. Both are the start-up window's roles (one TForm1 in the program).
    TStatistica(TForm1Log& Log, TForm1Routines& Routines);
    ~TStatistica();
    TStatistica(const TStatistica&) = delete;
    TStatistica& operator=(const TStatistica&) = delete;

    // The working year (the main window's year list).
    QString Year;
    // The roles the form was made with.
    TForm1Log& Log() const { return m_log; }
    TForm1Routines& Routines() const { return m_routines; }
    // Asks which locality of the town hall's unit a register locality stands for; true with
    // its code when one was chosen. Without it a wrong locality code stops the run.
    std::function<bool(const QString& Locality, QString& Code)> ChooseLocalityCode;
    // Called after the run stored the unit's kind and name in the settings.
    std::function<void()> SettingsChanged;

    void ExportRan();

    // --- documents ---
    // Run fields: today as days since 30.12.1899, and the last document counter given. The
    // counter is the data folder's (DocumentCounterKey among the identifier counters), so ids
    // never repeat from one run to the next.
    static constexpr char DocumentCounterKey[] = "IDXMLRAN";
    qint64 DocDay = 0;
    qint64 DocCounter = 0;
    pugi::xml_document XML1;
    void InitDocumentIds();
    // Takes, in one write of the counter, the ids Count documents may need (a pass's rows),
    // unless the block taken before still holds them.
    void ReserveDocumentIds(qint64 Count);
    QString NewDocumentId();
    // A fresh XML1 with its header; returns BODY.
    pugi::xml_node NewDocument();
    // Saves XML1 under FileName (replacing it), with the letter mend of MendBytes.
    void SaveXml(const QString& FileName);
    // A document too large to hold whole, written as it is built: the root's start tag, each
    // element of the root once the next one begins, then the end tag; the bytes are those
    // SaveXml gives the same tree without a declaration. Only the element being built is held.
    // A file not finished (an error, a cancel) is removed.
    class XmlFile {
    public:
        XmlFile(const QString& FileName, const char* Root);
        ~XmlFile();
        XmlFile(const XmlFile&) = delete;
        XmlFile& operator=(const XmlFile&) = delete;
        // A new element of the root; the one before it is written now.
        pugi::xml_node Element(const char* Name);
        void Finish();
    private:
        void write(const QByteArray& Bytes);
        void writeElement();
        QFile m_file;
        QByteArray m_root;
        pugi::xml_document m_element;
        bool m_open = false, m_any = false;
    };
    // Hands XML1 to the run's writer threads, which save it as SaveXml does while the pass
    // builds the next document (at most some thousands wait). FinishWrites waits for them and
    // throws the error of the first save that failed; the documents queued after it are not
    // written. AbandonWrites waits for them and forgets a failure (a run ended otherwise).
    void QueueXml(const QString& FileName);
    // Builds a household's document from "gospodarie" on a writer thread; it holds copies only.
    using HouseholdBuild = std::function<void(pugi::xml_node Household)>;
    // The same for a document a writer thread builds: header (identifier Id, export time
    // Time), "gospodarie" of Household, then Build.
    void QueueDocument(const QString& FileName, const QString& Id, const QDateTime& Time, qlonglong Household,
                       HouseholdBuild Build);
    // A document whose shape a pass repeats, written without its tree: the bytes the tree Make
    // builds on a household's "gospodarie" would give, each value Make writes being Slot. Fill
    // puts a document's values in their places, in order (the header's id and export time, the
    // household's identifier, then those of Make), escaped as the tree would write them.
    class DocumentShape {
    public:
        static const QString Slot;
        DocumentShape(const QString& Siruta, const std::function<void(pugi::xml_node Household)>& Make);
        QByteArray Fill(const std::vector<QByteArray>& Values) const;

    private:
        std::vector<QByteArray> m_pieces;   // the texts around the values
        std::vector<bool> m_attribute;      // per value: an attribute's (else an element's text)
    };
    // Adds a document's values after the three of the header and returns its shape (a writer
    // thread calls it; it holds copies only).
    using ShapedBuild = std::function<const DocumentShape&(std::vector<QByteArray>& Values)>;
    void QueueShaped(const QString& FileName, const QString& Id, const QDateTime& Time, qlonglong Household,
                     ShapedBuild Build);
    void FinishWrites();
    void AbandonWrites();
    // How many writer threads a run has: the query side stays on the run's thread, and a few
    // writers keep up with it.
    static int WriterThreads();
    // The document as saved: UTF-8, four blanks of indentation, a declaration only when XML1 holds one.
    QByteArray DocumentBytes() const;
    // Mends the six letters a Western code page put where Ş ş Ţ ţ Ă ă belong; the last two
    // bytes are left alone.
    static void MendBytes(QByteArray& Bytes);

    // Element helpers; texts are written as UTF-8, characters XML cannot hold become blanks.
    // XmlText gives those bytes, for a text a pass writes into many documents.
    static QByteArray XmlText(const QString& Text);
    static pugi::xml_node AddElement(pugi::xml_node Parent, const char* Name);
    static void SetAttribute(pugi::xml_node Node, const char* Name, const QString& Value);
    static void SetText(pugi::xml_node Node, const QString& Text);
    // An element holding Text; an element with the attribute "value".
    static pugi::xml_node AddText(pugi::xml_node Parent, const char* Name, const QString& Text);
    static pugi::xml_node AddValue(pugi::xml_node Parent, const char* Name, const QString& Value);
    // "capitol_<x>" with codCapitol and denumire, x being the code after "CAP".
    static pugi::xml_node ChapterElement(pugi::xml_node Parent, const QString& Code, const QString& Title);
    // "anRaportare" with the working year (or the year given).
    pugi::xml_node YearElement(pugi::xml_node Household) const;
    static pugi::xml_node YearElement(pugi::xml_node Household, const QString& Year);
    // The day and time the run sees (the start-up window's clock); within one second of the
    // wall clock the same reading.
    QDateTime Now() const;

    // --- the frame of a chapter pass ---
    // Some columns of a walk's row in one block, for a writer thread: read by name as the
    // row is (ChapterRow), with the names the copy was made of.
    class CopiedRow {
    public:
        CopiedRow() = default;
        CopiedRow(std::shared_ptr<const QStringList> Names, sql::RowCopy Values)
            : m_names(std::move(Names)), m_values(std::move(Values)) {}
        QVariant FieldByName(const QString& Name) const;   // throws SqlError for a name not copied
        QString AsString(const QString& Name) const;
        qlonglong AsInteger(const QString& Name) const;
        double AsFloat(const QString& Name) const;
        QDate AsDate(const QString& Name) const;
    private:
        std::shared_ptr<const QStringList> m_names;
        sql::RowCopy m_values;
    };
    // The current row of a pass's walk, read by column name as a query's row is; each name
    // is looked up once per walk rather than per cell.
    class ChapterRow {
    public:
        explicit ChapterRow(const sql::Cursor& Rows) : m_rows(Rows) {}
        const sql::Cursor& Rows() const { return m_rows; }
        int FieldIndex(const QString& Name) const;         // -1 when the query lacks it
        QVariant FieldByName(const QString& Name) const;   // throws SqlError for a name it lacks
        QString AsString(const QString& Name) const;       // as sql::Query gives them
        qlonglong AsInteger(const QString& Name) const;
        double AsFloat(const QString& Name) const;
        QDate AsDate(const QString& Name) const;
        bool IsNull(const QString& Name) const;
        // The columns' places, in order; a name the query lacks throws as a read by it does.
        std::vector<int> FieldIndexes(const QStringList& Names) const;
        // The columns Names of the row, in that order (their places found once per list).
        CopiedRow Copy(const std::shared_ptr<const QStringList>& Names) const;
    private:
        const sql::Cursor& m_rows;
        mutable QHash<QString, int> m_columns;
        mutable std::shared_ptr<const QStringList> m_copied;   // the names m_copyColumns were found for
        mutable std::vector<int> m_copyColumns;
    };
    struct ChapterQuery {
        QString Progress;               // the progress window's description
        QStringList SQL;                // the chapter's query, IDID among its columns
        QVariantList Params;
        bool SeveralPerHousehold = false;   // rows ordered by IDID, one document per IDID
        // Adds the chapter under a new document's "gospodarie"; returns where rows go.
        std::function<pugi::xml_node(pugi::xml_node Household, const ChapterRow& Row)> Begin;
        // Adds one row's content (optional).
        std::function<void(pugi::xml_node Chapter, const ChapterRow& Row)> Row;
        // In place of Begin and Row: what builds the row's part of its document on a writer
        // thread, given the clock time the document carries. One row per document, or with
        // SeveralPerHousehold the parts of a household's rows, in order, on its "gospodarie".
        std::function<HouseholdBuild(const ChapterRow& Row, const QDateTime& Time)> Build;
        // In place of Build, for one row per document of a shape the pass repeats.
        std::function<ShapedBuild(const ChapterRow& Row, const QDateTime& Time)> Shaped;
    };
    // The export folder and the chapter's sub-folder in it, made when missing.
    QString ExportDir;
    QString ChapterFolder(const QString& Code);
    // Its documents may still be being written when it returns: FinishWrites waits for them.
    void ChapterPass(const QString& Code, const ChapterQuery& Query);
    // The rows of the pass being walked.
    sql::Cursor ChapterRows;

    // Households the run leaves out of every pass and of the run table: those without a volume
    // (the previous edition's import can leave some), which the server cannot place.
    QSet<qlonglong> LeftOut;

    // Documents the server would refuse are not written: each is listed in EroriRAN with its
    // household's place, its chapter and the reasons, and counted in the run's last message.
    // RefuseDocument(Reason) refuses the document ChapterPass is building (Begin, Row, Build).
    void RefuseDocument(const QString& Code, qlonglong Household, const QString& Reason);
    void RefuseDocument(const QString& Reason);
    bool Refused(const QString& Code, qlonglong Household) const;
    int RefusedCount() const { return int(m_refused.size()); }
    // One line per document refused, in the order refused.
    QStringList RefusedLines();

    // The 28 passes in their order; a pass without Run only makes its sub-folder. Table is the
    // data folder's table the pass walks, read ahead while the pass before it runs.
    struct Pass {
        const char* Code;
        void (*Run)(TStatistica&);
        const char* Table = nullptr;
    };
    static const std::vector<Pass>& Passes();
    // Passes before the question "Continuam ?" (the identification chapters).
    static constexpr int IdentificationPasses = 2;
    // Whether the run goes on, asked once before the next chapter is written: the pass after
    // the identification reads and orders its rows while the identification's last documents
    // are still being written, and asks only before its first document. False when the run
    // stops there.
    bool GoOn();

    // --- the SIRUTA nomenclature, held in memory from OpenSiruta to CloseSiruta ---
    struct SirutaRow : siruta::Row {
        QString CountyCode;   // SJUD
    };
    void OpenSiruta();
    void CloseSiruta();
    bool SirutaOpen() const { return !m_siruta.empty(); }
    // The first row (in the order county, unit, locality) whose SLOC is Code exactly.
    const SirutaRow* LocalityByText(const QString& Code) const;
    // The same for a code in its normalised form (rantext::SirutaKey).
    const SirutaRow* Locality(const QString& Code) const;
    // The first row whose SUAT is Code exactly.
    const SirutaRow* Uat(const QString& Code) const;

    // --- substitute personal codes of household heads, counted per run ---
    int SubstituteCounter = 11000;
    // The code CAP0_12 gave each household's head (by IDID): chapter 1 and the parcel owners
    // carry the same one, since the server matches the head on it.
    QHash<qlonglong, QString> HeadCodes;
    // "1111111", the counter raised by one, and the personal code's control digit.
    QString SubstituteCnp();

    sql::Query Sx;
    sql::Query Sy;
    sql::Query S3;
    sql::Query Sz;
    sql::Table Tx;

    // The form's dialogs: Load1 opens a file; Save2 asks where the Annex 2 workbook goes and
    // keeps the last choice while the form lives.
    QFileDialog* Load1 = nullptr;
    QFileDialog* Save2 = nullptr;
    // Validates a personal code and derives sex and birth date (an empty code is wrong).
    TCNPEdit* CNP1 = nullptr;

    // The Annex 2 workbook (reports/annex2): made, saved, offered through Save2 and opened.
    void Annex2Report();

    // Lease contracts (reports/leasereports): those running today for the county directorate,
    // layout 1 one line per contract, any other one line per lessee; and those of arable land
    // and pasture running in the working year (Year).
    void LeaseDajReport(int Layout);
    void LeaseStatisticsReport();

    // The full chapter import (reports/chaptersheetimport.h): the register replaced, through
    // Replace, by another program's whole-register export chosen in Load1.
    void ImportChapterSheets(RegisterReplace& Replace);

    // The statistical reports of the working year (reports/statisticreports.h): pasture and
    // hayfield holders (after the locality and person-type chooser), the dwellings list PAID
    // and the annex buildings statistics eSOP.
    void PastureHoldersReport();
    void PaidReport();
    void EsopReport();
    // The ownership deeds of the working year's parcels, one line per deed and household with
    // its intravilan and extravilan hectares (reports/deedsreport.cpp).
    void DeedsTotalReport();

    // The national register's validation reports under a chosen folder, listed by household
    // place and chapter (reports/ranerrors.h).
    void InterpretRanErrors();
    // The county council's "REGISTRU.xml" and "MEMBRI_GOSPODARIE.xml" of the working year in
    // "<chosen folder>/Export_CJ" (reports/countyxml.h).
    void ExportCountyXml();
    // --- volumes and households of the imports ---
    // The volume dialog (TVolAdd, register/) as the imports use it: they create volumes and
    // households only through it, so that every household gets what the dialog gives it.
    struct VolumeWriter {
        // Fills LocalitC, TipRAC, SirutaC, VolumE and NrFileE, unchecks RenumC, then
        // TVolAdd.AddVolume(ANULIN): the volume with its household at position 1.
        std::function<void(const QString& Locality, const QString& Type, const QString& Siruta,
                           const QString& Volume, const QString& Capacity, const QString& ANULIN)>
            AddVolume;
        // TVolAdd.CreateHousehold; the new identifier comes back in IDID.
        std::function<void(const QString& IDVOL, const QString& POZ, const QString& PAG,
                           const QString& ROL, const QString& ANULAT, const QString& ANULIN,
                           QString& IDID)>
            CreateHousehold;
    };
    // Makes a volume dialog for the run's roles; set by the program's entry (app/voladdwiring.h).
    static std::function<VolumeWriter(TForm1Log&, TForm1Routines&)> VolAdd;

    // --- the register sheet import (reports/registersheet.h) ---
    // Replaces the register with the other program's export (a .xls, .xlsx or .csv) through
    // Replace, which asks, archives and puts the register back when the import fails.
    void ImportRegisterSheet(RegisterReplace& Replace);
    // Cleans Text and cuts it at every "|" into Pieces (the text after the last "|" is not a
    // piece); true when it held a "|". Piece(k) is piece k from 1, "" beyond the last.
    bool SplitBarPieces(const QString& Text);
    QString Piece(int k) const;
    QStringList Pieces;
    // Fills Words with the name's words, cased, and sets the three marks; false when the name
    // is empty after cleaning.
    bool NormalizePersonName(const QString& Name);
    QStringList Words;
    bool Deceased = false;   // the name began with "DEF"
    bool Heir = false;       // the name began with "MOST"
    bool Initial = false;    // a later word shorter than 3 characters

    // A register table of the data folder, quoted for SQL text.
    QString Table(const char* name) const { return table(name); }
    // The FROM lines of a chapter table A joined to its household B (Identificare) and, when
    // asked, to the household's volume C.
    QStringList JoinedTable(const char* name, bool WithVolume) const;
    // The town hall's unit code as the settings hold it.
    QString UatCode() const;

    // --- the members and parcels import, the household-head list imports (they replace the
    // register through Replace) and the mentions import (reports/membersparcelssheet.h,
    // headlistimport.h, mentionsimport.h) ---
    void ImportMembersParcelsSheet(RegisterReplace& Replace);
    void ImportChapter1Sheet(RegisterReplace& Replace);
    void ImportIdentificationCsv(RegisterReplace& Replace);
    void ImportTaxRollSheet(RegisterReplace& Replace);
    void ImportXlsFolder();

private:
    void run();
    bool checkUat();
    bool checkLocalities();
    bool checkHouseholds();
    bool prepareFolder();
    void writeRunTable();
    void leaveOutHouseholdsWithoutVolume();
    void showProblems(const QString& Prefix, const QStringList& Lines);
    QString table(const char* name) const;
    bool annex2Positions(TExportXLSModel& x);
    void moveAnnex2(TExportXLSModel& x, const QString& chosen);

    struct Writers;
    std::unique_ptr<Writers> m_writers;
    qint64 m_idsLeft = 0;   // ids of the block taken not given yet
    // The digits an id has before its counter, and what they were made from.
    QString m_idPrefix;
    int m_idCounty = 0;
    QString m_idSiruta;
    qint64 m_idDay = 0;
    qint64 m_households = 0;   // the households the run checked (checkHouseholds)
    mutable qint64 m_nowSecond = -1;   // the wall clock's second of m_now (ms since the epoch / 1000)
    mutable QDateTime m_now;
    TForm1Log& m_log;
    TForm1Routines& m_routines;
    std::unique_ptr<QWidget> m_form;   // the never-shown owner of the dialogs and the code edit
    std::vector<SirutaRow> m_siruta;
    QHash<QString, int> m_byLocality;   // SLOC -> first row
    QStringList m_leftOutLines;         // one line per household of LeftOut
    struct Refusal {
        QString code;
        qlonglong household;
        QStringList reasons;
    };
    std::vector<Refusal> m_refused;
    // (code, IDID) -> index in m_refused; asked once per document a run saves.
    QHash<std::pair<QString, qlonglong>, int> m_refusedAt;
    std::function<bool()> m_ask;          // GoOn's question, while it is still to be asked
    bool m_stopped = false;               // its answer was no
    QString m_passCode;                   // the document ChapterPass is building
    qlonglong m_passHousehold = 0;
    QHash<qlonglong, QString> m_places;   // IDID -> "Loc.: .. TIP: .. Vol.: .. Poz.: ..", read once
};

// Wires "Export Date" of the reports menu to the run. chooseLocality answers the locality
// question (the maintenance subsystem's dialog, wired by the program's entry).
void ConnectNationalExport(std::function<bool(MainSession&, const QString& Locality, QString& Code)> chooseLocality);
