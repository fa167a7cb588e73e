#pragma once
// Page 21 of the household window: chapter 11, the buildings of the current household. Each
// Cap11 row (row codes 1, 4, 7 ...) shows as three display rows (area, building code, year of
// completion) with the five register years as columns, read into memory at each load.
// The commands write only the working year's columns (address, zone, remarks and photo are
// shared by all years); each runs in one data-folder transaction with its log line, ends the
// progress bar and reloads the page whatever happens, and lets a failure reach the window.
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QFrame;
class QTableView;
class QWidget;
class TAddCap11;
class TEvidente;
class TForm1Routines;

namespace buildings {

// One display row.
struct DisplayRow {
    int rand = 0;
    QString adresa, zona, titlu;
    std::array<QString, 5> valoare;
    QString det, fisier;
};

// Row code of the building a display row belongs to: 1, 4, 7 ...
inline int BuildingRow(int DisplayRand) { return (DisplayRand - 1) / 3 * 3 + 1; }

// Hint of a type row: destination text, a line break, type text; parts not named are empty.
QString CodeHint(const QString& Code);

// Folder part of a photo path (through the last '\', '/' or ':') and the file name after it.
QString FolderOf(const QString& Path);
QString FileOf(const QString& Path);

// The new path of Path when its folder moved from OldFolder to NewFolder: what lies below the
// old folder is kept, its separators turned the new folder's way; cut to 240 characters.
// Empty when Path does not begin with OldFolder (compared in upper case).
QString Redirected(const QString& Path, const QString& OldFolder, const QString& NewFolder);

// Points every building photo of the data folder whose path begins with OldFolder to
// NewFolder (Redirected), in one statement and one transaction; Begin(1), then Step once when
// done. Returns the count of buildings changed.
int RedirectPhotos(const QString& DataDir, const QString& OldFolder, const QString& NewFolder,
                   const std::function<void(int)>& Begin = {}, const std::function<void()>& Step = {});

// The same over any table of photo paths (Table quoted, its column FISIER).
int RedirectPhotoRows(const QString& DataDir, const QString& Table, const QString& OldFolder,
                      const QString& NewFolder, const std::function<void(int)>& Begin = {},
                      const std::function<void()>& Step = {});

// A stored photo whose file is missing: the chapter's own texts of the exchange.
struct MissingPhotoTexts {
    QString MissingTitle, Missing;   // the folder is there (or none stored) but not the file
    QString AskFolderLead;           // put before the folder in "... directorul X!\rMi-l aratati ...?"
    QString EverywhereLead;          // put before the folder in "... Directorul X peste tot?"
};
enum class PhotoRedirect { None, ThisPhoto, Everywhere };
// A chosen photo is kept only when the desktop may open it (core/photofile.h) and FISIER holds
// its path; otherwise the operator is told why. False when refused.
bool PhotoFits(const QString& Path);
// A stored photo that is on disk: opened by the desktop when it may be (core/photofile.h), else
// the message under Title. False when nothing is at Path (the caller asks for the file then).
bool OpenPhoto(const QString& Path, const QString& Title, TForm1Routines& Routines);
// Asks the operator for the same file in another folder; Chosen is the file shown unless None.
PhotoRedirect AskMissingPhoto(const QString& Path, const MissingPhotoTexts& Texts,
                              const std::function<QString(const QString& File)>& ChooseFile, QString& Chosen);

class DisplayModel;
} // namespace buildings

class TBuildingsPage : public QObject {
    Q_OBJECT
public:
    // Builds the page into the window's page widget P[21].
    TBuildingsPage(TEvidente& Window, QWidget* Container);
    ~TBuildingsPage() override;

    void Load();
    void Close();

    void AddConBClick();
    void EditConBClick();
    void DelConBClick();
    void Grid11DblClick();
    void CancelBuildingYear(qint64 HouseholdId, int R);
    void AddPozaCap11Click();
    void DelPozaCap11Click();
    void ShowPozaCap11Click();
    void Cap11FisClick();
    void Button3Click();

    // The display rows as loaded, and the current one (-1 when none).
    const std::vector<buildings::DisplayRow>& Rows() const;
    int CurrentRow() const;
    void SelectRand(int Rand);
    // The working year's column, 1 to 5.
    int YearColumn() const;

    TAddCap11* AddCap11;
    QTableView* Grid11;
    QLabel* Cap11Fis;   // the photo path of the current row; a click shows the photo
    QFrame* Panel14;
    QPushButton *AddConB, *EditConB, *DelConB, *AddPozaCap11, *DelPozaCap11, *ShowPozaCap11, *Button3;

    // Runs after each statement of a command; tests make it throw to break a command midway.
    std::function<void()> AfterStatement;

    // Asks for a file (title, preset name); "" when cancelled. Tests answer it.
    std::function<QString(const QString&, const QString&)> ChooseFile;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void afterMove();
    void offerAddress();
    QString logLine(const char* Action, int R) const;
    void reload(int Rand);
    QString table() const;
    QString logTail() const;
    void exec(const QString& Text, const QVariantList& Params);
    // Runs Work in one transaction under the progress bar; the page is reloaded on Rand after.
    void write(int Steps, int Rand, const std::function<void()>& Work);
    void setPhoto(qint64 Idid, int R, const QString& Path);
    const buildings::DisplayRow* row(int Rand) const;

    TEvidente& m_ev;
    buildings::DisplayModel* m_model;
};
