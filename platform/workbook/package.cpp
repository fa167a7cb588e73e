/*
 * Turns a zip archive held in memory into a vector of named parts and turns such a vector back
 * into an archive file. Reading checks each entry's declared size before making room for it and
 * refuses the archive whole at the first entry that does not read in full. Writing builds the
 * archive in a memory buffer, reads it back as bytes and saves those in one step. The two
 * directions share no state but the vector, whose order is the entry order both ways.
 */
#include "platform/workbook/package.h"

#include "platform/workbook/workbook.h"

#include <QSaveFile>

#include <zip.h>

namespace wb {

namespace {
// No part of a document we read comes near it; a larger one is a damaged or hostile archive.
constexpr zip_uint64_t kMaxPart = zip_uint64_t(64) << 20;
}

std::vector<PackagePart> readPackage(const QByteArray& Bytes, const QString& FileName)
{
    const auto damaged = [&FileName] {
        return WorkbookError(QStringLiteral("Fisierul \"%1\" este deteriorat!").arg(FileName));
    };
    // An empty file would read as an archive without parts.
    if (Bytes.isEmpty())
        throw damaged();
    zip_error_t err;
    zip_error_init(&err);
    // The source reads Bytes in place (the 0 means it is not freed), so Bytes must live until the
    // archive is discarded, which happens before this returns.
    zip_source_t* src = zip_source_buffer_create(Bytes.constData(), zip_uint64_t(Bytes.size()), 0, &err);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    zip_error_fini(&err);
    if (!zip) {
        // A failed open leaves the source with the caller.
        if (src)
            zip_source_free(src);
        throw damaged();
    }
    struct Closing { zip_t* z; ~Closing() { zip_discard(z); } } closing{zip};
    std::vector<PackagePart> parts;
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The declared size is tested before the buffer is made, so one entry makes room for 64
        // MiB (67108864 bytes) at most.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)
            || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPart)
            throw damaged();
        PackagePart part{QString::fromUtf8(st.name), QByteArray(qsizetype(st.size), Qt::Uninitialized)};
        // A name ending in a slash is a folder entry without data.
        if (part.name.endsWith(QLatin1Char('/')))
            continue;
        zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!f)
            throw damaged();
        const zip_int64_t got = st.size ? zip_fread(f, part.data.data(), st.size) : 0;
        zip_fclose(f);
        if (got < 0 || zip_uint64_t(got) != st.size)
            throw damaged();
        parts.push_back(std::move(part));
    }
    return parts;
}

// The pointer leads into Parts and dies when the vector grows. Of two parts with one name the
// first is found.
PackagePart* findPart(std::vector<PackagePart>& Parts, const QString& Name)
{
    for (PackagePart& p : Parts)
        if (p.name == Name)
            return &p;
    return nullptr;
}

bool writePackage(const QString& Path, const std::vector<PackagePart>& Parts, QString* Error)
{
    const auto fail = [Error](const QString& why) {
        if (Error)
            *Error = why;
        return false;
    };
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_error_fini(&err);
    if (!buffer)
        return fail(QStringLiteral("memorie insuficienta"));
    // zip_close drops the archive's reference; this extra one keeps the buffer alive to be read
    // back, and Freeing returns it.
    zip_source_keep(buffer);
    struct Freeing { zip_source_t* s; ~Freeing() { zip_source_free(s); } } freeing{buffer};
    zip_error_init(&err);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    if (!zip) {
        zip_source_free(buffer);   // the reference the archive did not take
        return fail(QStringLiteral("memorie insuficienta"));
    }
    for (const PackagePart& p : Parts) {
        const QByteArray name = p.name.toUtf8();
        zip_source_t* s = zip_source_buffer(zip, p.data.constData(), zip_uint64_t(p.data.size()), 0);
        // The part's bytes are not copied here but read by zip_close. A source that was not added
        // still belongs to this function.
        if (!s || zip_file_add(zip, name.constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            if (s)
                zip_source_free(s);
            zip_discard(zip);
            return fail(QStringLiteral("memorie insuficienta"));
        }
    }
    if (zip_close(zip) != 0) {
        // A failed close leaves the archive open, so it must still be discarded.
        zip_discard(zip);
        return fail(QStringLiteral("memorie insuficienta"));
    }
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            bytes.resize(qsizetype(st.size));
            if (zip_source_read(buffer, bytes.data(), st.size) != zip_int64_t(st.size))
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    if (bytes.isEmpty())
        return fail(QStringLiteral("memorie insuficienta"));
    // QSaveFile writes a temporary file that replaces Path at commit; without the commit the old
    // file stays.
    QSaveFile out(Path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace wb
