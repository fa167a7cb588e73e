// A window found among a window's children by its class must be of a class with Q_OBJECT: for
// any other, the search matches the first child of its nearest base class with Q_OBJECT (any
// dialog of the main window for a QDialog), and the caller works on the wrong window. The
// sources are read as they stand on disk.
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QStringList kFolders = {"platform", "core", "register", "documents", "reports", "maintenance", "app"};

QMap<QString, QString> sources(const QString& root)
{
    QMap<QString, QString> out;
    for (const QString& folder : kFolders) {
        QDirIterator files(root + QLatin1Char('/') + folder, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                out.insert(path.mid(root.size() + 1), QString::fromUtf8(f.readAll()));
        }
    }
    return out;
}

} // namespace

TEST(FindChild, EveryClassSearchedForAmongChildrenHasItsOwnMetaObject)
{
    const QString root = QStringLiteral(TEST_SOURCE_DIR "/..");
    ASSERT_TRUE(QFile::exists(root + "/app/shell/mainwindow.h")) << "source tree not found at " << root.toStdString();
    const QMap<QString, QString> files = sources(root);

    // Classes of the program declared with Q_OBJECT in their first lines.
    static const QRegularExpression declared(QStringLiteral(R"(\bclass\s+(T\w+)\s*(?:final\s*)?:[^{;]*\{\s*Q_OBJECT)"));
    static const QRegularExpression anyClass(QStringLiteral(R"(\bclass\s+(T\w+)\s*(?:final\s*)?:[^{;]*\{)"));
    QSet<QString> withMeta, known;
    for (const QString& text : files) {
        for (auto m = declared.globalMatch(text); m.hasNext();)
            withMeta << m.next().captured(1);
        for (auto m = anyClass.globalMatch(text); m.hasNext();)
            known << m.next().captured(1);
    }
    ASSERT_TRUE(withMeta.contains("TForm3"));

    static const QRegularExpression search(QStringLiteral(R"(findChild(?:ren)?<\s*(T\w+)\s*\*\s*>)"));
    QStringList wrong;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        for (auto m = search.globalMatch(it.value()); m.hasNext();) {
            const QString cls = m.next().captured(1);
            if (known.contains(cls) && !withMeta.contains(cls))
                wrong << it.key() + ": " + cls;
        }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}
