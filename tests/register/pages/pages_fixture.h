#pragma once
// A generated register of a few households and a bare window holding the chapter pages,
// wired as the household window wires them: the action log, a progress panel that counts
// its brackets, and the pages' own error panel.
#include "bench/gen/generator.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "register/chapterpage.h"
#include "register/mentionseditor.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace pagesfix {

using Host = testsupport::StartupRoles;

inline constexpr int kYear = 2019;

// The editor open in a grid, or null.
inline chapters::ChapterCellEditor* openEditor(chapters::TChapterGridView* view)
{
    for (auto* e : view->viewport()->findChildren<chapters::ChapterCellEditor*>())
        if (e->isVisible()) return e;
    return nullptr;
}

// Opens the editor of a cell, types the text key by key and commits it with Enter.
// False when the cell opens no editor.
inline bool typeInto(chapters::TChapterGridView* view, int col, int row, const QString& text,
                     QString* editorText = nullptr, bool commit = true)
{
    const QModelIndex index = view->model()->index(row, col);
    view->setCurrentIndex(index);
    view->edit(index);
    auto* editor = openEditor(view);
    if (!editor) return false;
    editor->selectAll();
    for (QChar ch : text) QTest::keyClick(editor, ch.toLatin1());
    if (editorText) *editorText = editor->text();
    if (commit) {
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();   // the view commits an editor's Enter queued
    }
    return true;
}

// Lets a deferred save run.
inline void waitSave(QTimer* saveTime)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saveTime->isActive(); }, 30000));
}

// A generated register of a few households in a fresh data folder, with the start-up roles.
class Register {
public:
    explicit Register(int households = 12)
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
    }
    ~Register() { sql::Database::instance().reset(); }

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

    testsupport::TempDir dir;
    Host host;
    qint64 idid = 0;
};

// The chapter pages in a bare window over a generated register.
class Pages : public Register {
public:
    explicit Pages(int households = 12) : Register(households)
    {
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
    }

    void show(int page)
    {
        pages->LoadPage(page);
        stack->setCurrentWidget(containers[page]);
    }

    chapters::TChapterGridView* grid(int page) { return pages->Grid(page); }
    QString cell(int page, int col, int row) { return grid(page)->Model()->cell(col, row); }

    bool type(int page, int col, int row, const QString& text, bool commit = true)
    {
        return typeInto(grid(page), col, row, text, &lastEditorText, commit);
    }
    chapters::ChapterCellEditor* openEditor(int page) { return pagesfix::openEditor(grid(page)); }
    void waitSave() { pagesfix::waitSave(pages->SaveTime); }

    QWidget window;
    QStackedWidget* stack = nullptr;
    std::map<int, QWidget*> containers;
    std::unique_ptr<TChapterPages> pages;
    QStringList logged;
    int progressOpen = 0;
    QString lastEditorText;
};

using testsupport::whenShown;

} // namespace pagesfix
