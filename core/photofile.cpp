/*
 * Decides whether an attached file may be opened, from its path, its kind on disk, its extension
 * and its content. Refusal runs these checks in order and words its message from the first that
 * fails; the content is read only for a regular file given by its full path. Present is a
 * separate, looser question: whether the path names anything at all.
 */
#include "core/photofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace photofile {

namespace {

// Raster formats only: a vector image (SVG) can carry scripts for the program that shows it.
const QSet<QString>& imageSuffixes()
{
    static const QSet<QString> s{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("tif"),
                                 QStringLiteral("tiff"), QStringLiteral("webp")};
    return s;
}

const QSet<QByteArray>& imageFormats()
{
    static const QSet<QByteArray> s{"jpeg", "jpg", "png", "bmp", "gif", "tif", "tiff", "webp"};
    return s;
}

bool isPicture(const QString& Path)
{
    QImageReader reader(Path);
    // The format is taken from the content, not the extension, so a JPEG named x.png passes: each
    // of the two needs only to be in its own list.
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && imageFormats().contains(reader.format().toLower()) && reader.size().isValid();
}

bool isPdf(const QString& Path)
{
    QFile f(Path);
    // A file shorter than five bytes gives a shorter read and so does not match.
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

} // namespace

bool Present(const QString& Path)
{
    const QFileInfo fi(Path);
    // exists() follows links and is false for a dangling one, hence the second test.
    return !Path.isEmpty() && (fi.exists() || fi.isSymLink());
}

QString Refusal(const QString& Path)
{
    const QFileInfo fi(Path);
    const QString suffix = fi.suffix().toLower();
    QString why;
    if (!QDir::isAbsolutePath(Path))
        why = QStringLiteral("nu este dat cu calea lui completa");
    else if (fi.isSymLink())
        why = QStringLiteral("este o legatura catre alt fisier");
    else if (!fi.isFile())
        why = QStringLiteral("nu este un fisier obisnuit");
    else if (suffix == QLatin1String("pdf") ? !isPdf(Path) : !(imageSuffixes().contains(suffix) && isPicture(Path)))
        why = QStringLiteral("nu este o poza sau un document PDF (plan scanat)");
    if (why.isEmpty())
        return {};
    return QStringLiteral("Fisierul ") + QDir::toNativeSeparators(Path) + QStringLiteral("\r") + why
         + QStringLiteral(" si nu poate fi deschis!");
}

} // namespace photofile
