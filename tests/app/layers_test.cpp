// The layers of the program: platform < core < register, documents, reports, maintenance < app.
// A file may include its own folder and the folders below its layer; the four subsystems never
// include one another (they meet through hooks that app/ wires). The sources are read as they
// stand on disk, so the check holds without a rebuild.
#include <QDirIterator>
#include <QFile>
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

} // namespace

TEST(Layers, NoFileIncludesAHigherLayerOrAnotherSubsystem)
{
    const QString root = QStringLiteral(TEST_SOURCE_DIR "/..");
    ASSERT_TRUE(QFile::exists(root + "/core/mainwindow.h")) << "source tree not found at " << root.toStdString();
    const QStringList found = upwardIncludes(root);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}
