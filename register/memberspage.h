#pragma once
// Page 3 of the household window: chapter 1, the members of the current household in the
// working year (the window's query Cx), with the member's land and mentions under the grid
// and the add / modify / delete commands. Each command writes in one data-folder
// transaction, its log line included; a failure rolls everything back, reloads the list and
// reaches the caller (the window shows the engine's message).
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TEvidente;
class TOmAdd;

namespace members {
class MemberModel;

// "POPESCU I. Ion", or "POPESCU Ion" without an initial.
QString FullName(const QString& Nume, const QString& Init, const QString& Prenume);
// " ha " for every land column but 6 (" ari ") and 9 (" mp "); columns from 1.
QString SupUnitText(int Column);
// "1.5000 ha arabil, 12.00 ari gradini": the land columns above 0, in order.
QString LandSummary(const std::array<double, 11>& Sup);
} // namespace members

class TMembersPage : public QObject {
    Q_OBJECT
public:
    // Builds the page into the window's page widget P[3].
    TMembersPage(TEvidente& Window, QWidget* Container);
    ~TMembersPage() override;

    void Load();    // opens Cx for the current household
    void Close();

    void AddOmBClick();
    void ModiOmBClick();
    void DelOmBClick();
    void Button1Click();
    // Moves row Row and the later ones of the household one place down, when Row is listed.
    void MakeRoomInCap1(int Row);
    // Writes the dialog's name and code into the household's identification record when
    // it has no holder name yet.
    void CopyHeadToIdentification(qint64 Idid);

    QTableView* SMDBGrid1;
    QPlainTextEdit* SupsM;       // "Mentiuni": the member's land
    QPlainTextEdit* MentiuniM;   // "Observatii": the member's mentions
    QFrame* Panel6;
    QPushButton* AddOmB;
    QPushButton* ModiOmB;
    QPushButton* DelOmB;
    QPushButton* Button1;   // "Tipareste"
    TOmAdd* OmAdd;

    // Runs after each statement of a command; tests make it throw to break a command midway.
    std::function<void()> AfterStatement;

private:
    struct Entry;
    Entry fromDialog() const;
    void fillDialog();
    void exec(const QString& Text, const QVariantList& Params);
    void demoteHead(qint64 Idid);
    void writeLog(const QString& Action, const QString& Name);
    void refresh(bool NewHead, int Row);
    void select(int Row);
    void showCurrent();
    bool empty() const;
    QString table(const char* Name) const;
    int year() const;
    // Runs a command's writes; on failure reloads the list and passes the error on.
    void write(const std::function<void()>& Work);

    TEvidente& m_ev;
    members::MemberModel* m_model;
};
