// The layers of the program: platform < core < register, documents, reports, maintenance < app.
// A file may include its own folder and the folders below its layer; the four subsystems never
// include one another (they meet through hooks that app/ wires). core holds no widget: it
// includes no Qt Widgets header and nothing of platform/ui. The sources are read as they stand
// on disk, so the check holds without a rebuild.
#include <QDirIterator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// What each top folder may include besides itself (core/templates is core).
const QMap<QString, QSet<QString>>& allowed()
{
    static const QMap<QString, QSet<QString>> table = {
        {"platform", {}},
        {"core", {"platform"}},
        {"register", {"platform", "core"}},
        {"documents", {"platform", "core"}},
        {"reports", {"platform", "core"}},
        {"maintenance", {"platform", "core"}},
        {"app", {"platform", "core", "register", "documents", "reports", "maintenance"}},
    };
    return table;
}

// "file:line: #include ..." for every include of a folder the file's layer may not use.
QStringList upwardIncludes(const QString& root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([A-Za-z_]+)/)"));
    QStringList found;
    const auto& table = allowed();
    for (auto it = table.begin(); it != table.end(); ++it) {
        QDirIterator files(root + QLatin1Char('/') + it.key(), {"*.h", "*.cpp"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                found << path + QStringLiteral(": cannot be read");
                continue;
            }
            int line = 0;
            while (!f.atEnd()) {
                const QString text = QString::fromUtf8(f.readLine());
                ++line;
                const QString top = include.match(text).captured(1);
                if (top.isEmpty() || top == it.key() || !table.contains(top) || it.value().contains(top))
                    continue;
                found << QStringLiteral("%1:%2: %3").arg(path.mid(root.size() + 1)).arg(line).arg(text.trimmed());
            }
        }
    }
    return found;
}

// The names a file includes Qt Widgets by: every header of Qt's QtWidgets folder.
const QSet<QString>& widgetHeaders()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const QDir dir(QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets"));
        for (const QString& name : dir.entryList(QDir::Files))
            set << name;
        return set;
    }();
    return names;
}

// "file:line: #include ..." for every widget include of a core file.
QStringList widgetIncludes(const QString& root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"));
    QStringList found;
    QDirIterator files(root + QStringLiteral("/core"), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = path.mid(root.size() + 1);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            found << relative + QStringLiteral(": cannot be read");
            continue;
        }
        int line = 0;
        while (!f.atEnd()) {
            const QString text = QString::fromUtf8(f.readLine());
            ++line;
            const QString name = include.match(text).captured(1);
            if (name.isEmpty())
                continue;
            if (name.startsWith(QStringLiteral("QtWidgets/")) || name.startsWith(QStringLiteral("platform/ui/")) ||
                widgetHeaders().contains(name))
                found << QStringLiteral("%1:%2: %3").arg(relative).arg(line).arg(text.trimmed());
        }
    }
    return found;
}

} // namespace

TEST(Layers, NoFileIncludesAHigherLayerOrAnotherSubsystem)
{
    const QString root = QStringLiteral(TEST_SOURCE_DIR "/..");
    ASSERT_TRUE(QFile::exists(root + "/app/shell/mainwindow.h")) << "source tree not found at " << root.toStdString();
    const QStringList found = upwardIncludes(root);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(Layers, CoreIncludesNoWidget)
{
    ASSERT_TRUE(widgetHeaders().contains(QStringLiteral("QWidget"))) << "Qt Widgets headers not found";
    const QString root = QStringLiteral(TEST_SOURCE_DIR "/..");
    const QStringList found = widgetIncludes(root);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST(Layers, TheWidgetCheckFindsAWidgetInACoreService)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const auto write = [&tree](const QString& path, const QByteArray& text) {
        QDir(tree.path()).mkpath(QFileInfo(path).path());
        QFile f(tree.path() + QLatin1Char('/') + path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("app/shell/window.cpp"), "#include <QDialog>\n");  // the windows may
    write(QStringLiteral("core/service.h"), "#pragma once\n#include <QString>\n");
    EXPECT_TRUE(widgetIncludes(tree.path()).isEmpty());

    const struct { const char* file; QByteArray text; } cases[] = {
        {"core/service.cpp", "#include \"core/service.h\"\n#include <QWidget>\n"},
        {"core/templates/fill.cpp", "  #  include <QtWidgets/QLabel>\n"},
        {"core/progress.cpp", "#include \"platform/ui/progresswindow.h\"\n"},
        {"core/shell/window.cpp", "#include <QDialog>\n"},
    };
    for (const auto& c : cases) {
        write(QString::fromLatin1(c.file), c.text);
        const QStringList found = widgetIncludes(tree.path());
        ASSERT_EQ(found.size(), 1) << c.file;
        EXPECT_TRUE(found[0].startsWith(QString::fromLatin1(c.file) + QStringLiteral(":"))) << found[0].toStdString();
        QFile::remove(tree.path() + QLatin1Char('/') + QString::fromLatin1(c.file));
    }
}
