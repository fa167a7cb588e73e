#pragma once
// A generated register of a few households and a bare window holding the chapter pages,
// wired as the household window wires them: the action log, a progress panel that counts
// its brackets, and the pages' own error panel.
#include "bench/gen/generator.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tables.h"
#include "platform/sql/sql.h"
#include "register/chapterpage.h"
#include "register/obsedit.h"

#include "common/test_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace pagesfix {

class Host : public virtual TForm1Settings, public TForm1Routines, public TForm1Tables, public TForm1Log {};

inline constexpr int kYear = 2019;

class Pages {
public:
    explicit Pages(int households = 12)
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + QStringLiteral("/Data");
        host.TempDir = dir.path() + QStringLiteral("/Temp/TmpRA");
        host.WinDir = dir.path();
        host.Workstation = QStringLiteral("TEST");
        QDir().mkpath(host.TempDir);
        sql::Database::instance().reset();
        reggen::Options options;
        options.households = households;
        options.seed = 7;
        options.folder = host.DataDir;
        reggen::generateRegister(options);
        idid = sql::Database::instance()
                   .scalar(QStringLiteral("SELECT MIN(IDID) FROM ") + table("Identificare"))
                   .toLongLong();

        ChapterPagesHost h;
        h.window = &window;
        h.DataDir = [this] { return host.DataDir; };
        h.Idid = [this] { return idid; };
        h.Year = [] { return QString::number(kYear); };
        h.LogPrefix = [] { return ChapterLogPrefix("Sat", "1", "2", "3", "45", "POP ION"); };
        h.AddLog = [this](const QString& t) {
            logged << t;
            host.AddLog(t);
        };
        h.ProgressBegin = [this](int) { ++progressOpen; window.setEnabled(false); };
        h.ProgressStep = [] {};
        h.ProgressEnd = [this] { if (--progressOpen == 0) window.setEnabled(true); };
        pages = std::make_unique<TChapterPages>(h);

        auto* layout = new QVBoxLayout(&window);
        stack = new QStackedWidget(&window);
        layout->addWidget(stack, 1);
        layout->addWidget(pages->EroPanel);
        for (int page = 1; page <= 28; ++page) {
            if (!TChapterPages::OwnsPage(page)) continue;
            auto* container = new QWidget;
            pages->BuildPage(page, container);
            containers[page] = container;
            stack->addWidget(container);
        }
        window.resize(1100, 720);
        window.show();
    }
    ~Pages()
    {
        delete stack;
        pages.reset();
        sql::Database::instance().reset();
    }

    QString table(const char* name) const
    {
        return QLatin1Char('"') + host.DataDir + QLatin1Char('/') + QLatin1String(name)
             + QStringLiteral(".dbf\"");
    }
    qlonglong value(const char* tableName, const QString& field, qint64 household = -1)
    {
        return sql::Database::instance()
            .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE IDID=? AND ANUL=?").arg(field, table(tableName)),
                    {household < 0 ? idid : household, kYear})
            .toLongLong();
    }
    int exec(const QString& text, const QVariantList& params = {})
    {
        return sql::Database::instance().exec(text, params);
    }

    void show(int page)
    {
        pages->LoadPage(page);
        stack->setCurrentWidget(containers[page]);
    }

    chapters::TChapterGridView* grid(int page) { return pages->Grid(page); }
    QString cell(int page, int col, int row) { return grid(page)->Model()->cell(col, row); }

    // Opens the editor of a cell, types the text key by key and commits it with Enter.
    // False when the cell opens no editor.
    bool type(int page, int col, int row, const QString& text, bool commit = true)
    {
        auto* view = grid(page);
        const QModelIndex index = view->model()->index(row, col);
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = openEditor(page);
        if (!editor) return false;
        editor->selectAll();
        for (QChar ch : text) QTest::keyClick(editor, ch.toLatin1());
        lastEditorText = editor->text();
        if (commit) {
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();   // the view commits an editor's Enter queued
        }
        return true;
    }

    // The editor open in the page's grid, or null.
    chapters::ChapterCellEditor* openEditor(int page)
    {
        for (auto* e : grid(page)->viewport()->findChildren<chapters::ChapterCellEditor*>())
            if (e->isVisible()) return e;
        return nullptr;
    }

    // Lets the deferred save run.
    void waitSave()
    {
        QElapsedTimer t;
        t.start();
        while (pages->SaveTime->isActive() && t.elapsed() < 3000) QTest::qWait(5);
        QTest::qWait(5);
    }

    testsupport::TempDir dir;
    Host host;
    qint64 idid = 0;
    QWidget window;
    QStackedWidget* stack = nullptr;
    std::map<int, QWidget*> containers;
    std::unique_ptr<TChapterPages> pages;
    QStringList logged;
    int progressOpen = 0;
    QString lastEditorText;
};

// Runs action once the modal dialog is up. Gives up after 10 s.
inline void whenShown(QWidget* dialog, std::function<void()> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        const bool up = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        if (!up && clock->elapsed() < 10000) return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (up) action();
    });
    timer->start();
}

} // namespace pagesfix
