// The archive format itself: byte layout, reading in blocks of any size, and refusal of
// damaged or hostile input before anything large is allocated.
#include "core/backuparchive.h"
#include "common/test_support.h"
#include "maintenance/backup/archive_bytes.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace archivebytes;

namespace {

// Writes archives to memory, reads them back, and checks the bytes, the refusals and the file
// names. The helpers written() and writtenChunked() turn a list of names and contents into an
// archive, and readAll() turns it back into such a list, so a round trip is a plain comparison.
// The calls keep the order of the format: the count first, then each entry, and finish() at the
// end when the writer works in chunks. Layout and damage tests use bytes built by hand, so that a
// mistake shared by writer and reader cannot hide.
QByteArray written(const QList<QPair<QByteArray, QByteArray>>& files)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    BackupArchive::Writer w(out, 100); // small blocks: several reads and writes per entry
    EXPECT_TRUE(w.writeCount(qint32(files.size())));
    for (const auto& [name, data] : files) {
        // QBuffer needs a pointer to an array it may change, and the list is const.
        QByteArray copy = data;
        QBuffer src(&copy);
        src.open(QIODevice::ReadOnly);
        EXPECT_TRUE(w.writeEntry(name, src, data.size())) << w.errorString().toStdString();
    }
    return bytes;
}

// Reads the whole archive; returns the entries or an empty list with ok false.
QList<QPair<QByteArray, QByteArray>> readAll(const QByteArray& archive, qsizetype block, bool* ok)
{
    QByteArray copy = archive;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    BackupArchive::Reader r(in, block);
    QList<QPair<QByteArray, QByteArray>> got;
    qint32 count = 0;
    *ok = r.readCount(count);
    // Stops at the first entry that fails, since the start of the next one is known only after
    // this one has been read to its end.
    for (qint32 i = 0; *ok && i < count; ++i) {
        QByteArray name, data;
        qint32 size = 0;
        QBuffer out(&data);
        out.open(QIODevice::WriteOnly);
        *ok = r.readHeader(name, size) && r.readData(&out, size);
        // Added even when the read failed, so the list can end in a partial entry. Callers have to
        // look at ok as well.
        got.append({name, data});
    }
    return got;
}

// The same seed gives the same bytes on each run. Random bytes do not compress, so the entry stays
// about as long as its data and spans many blocks.
QByteArray noise(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

} // namespace

TEST(BackupArchiveFormat, LayoutIsCountThenNameSizeAndOneLevel9Stream)
{
    const QByteArray data = QByteArray("HOLVIK") + QByteArray(300, 'x');
    // The data is 306 bytes and the name 10, so the archive starts with 01 00 00 00, 0A 00 00 00,
    // the name, and 32 01 00 00 before the stream.
    EXPECT_EQ(written({{"HOLVIK.set", data}}), le32(1) + entry("HOLVIK.set", data));
}

TEST(BackupArchiveFormat, EntriesReadRightWhateverTheBlockSplit)
{
    // Small entries and an incompressible one: with every block size from 1 to 40 the end of a
    // stream, its Adler-32 trailer and the next header fall at every place in a block.
    const QList<QPair<QByteArray, QByteArray>> files = {
        {"A.DBF", QByteArray(50, 'a')},
        {"B.DBF", "b"},
        {"C.bin", noise(3000, 7)},
        {"HOLVIK.set", "[68]\r\nVER=1.0198\r\n"},
    };
    const QByteArray archive = written(files);
    // With 1 each number in a header arrives byte by byte; with 4096 a single block can hold the
    // whole archive.
    for (qsizetype block : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 17, 23, 31, 37, 40, 4096}) {
        bool ok = false;
        EXPECT_EQ(readAll(archive, block, &ok), files) << "block " << block;
        EXPECT_TRUE(ok) << "block " << block;
    }
}

TEST(BackupArchiveFormat, DamagedOrHostileInputFails)
{
    const QByteArray good = entry("A.DBF", QByteArray(400, 'a'));
    QByteArray badAdler = le32(1) + good;
    // Flips one bit in the last byte of the Adler-32 trailer: the data still inflates to the right
    // 400 bytes and only the checksum tells the damage.
    badAdler[badAdler.size() - 1] = char(badAdler.at(badAdler.size() - 1) ^ 1);
    // The stream gives 400 bytes while the header says 399 here and 401 in the next one, so each
    // is off by a single byte.
    QByteArray longer = le32(1) + le32(5) + "A.DBF" + le32(399) + zlib9(QByteArray(400, 'a'));
    QByteArray shorter = le32(1) + le32(5) + "A.DBF" + le32(401) + zlib9(QByteArray(400, 'a'));
    // Each case breaks one thing. "truncated stream" loses 6 bytes, the 4 of the trailer and 2 of
    // the deflate data, while "trailer cut" loses only half of the trailer. The huge count and
    // size are the largest positive 32-bit number.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"no count", QByteArray("\x01\x00", 2)},
        {"negative count", le32(-1) + good},
        {"count beyond the file", le32(2) + good},
        {"huge count", le32(0x7FFFFFFF) + good},
        {"name length beyond the file", le32(1) + le32(1000) + "A.DBF"},
        {"name length zero", le32(1) + le32(0) + le32(0) + zlib9({})},
        {"name length negative", le32(1) + le32(-5) + good},
        {"negative size", le32(1) + le32(5) + "A.DBF" + le32(-1) + zlib9("a")},
        {"size beyond any ratio", le32(1) + le32(5) + "A.DBF" + le32(0x7FFFFFFF) + zlib9("a")},
        {"truncated stream", (le32(1) + good).left(4 + good.size() - 6)},
        {"trailer cut", (le32(1) + good).chopped(2)},
        {"bad checksum", badAdler},
        {"stream longer than size", longer},
        {"stream shorter than size", shorter},
        {"not a zlib stream", le32(1) + le32(5) + "A.DBF" + le32(10) + QByteArray(20, 'z')},
    };
    for (const auto& c : cases) {
        // Blocks of 3 split each four-byte number, while 4096 takes the whole input at once; the
        // damage must be found either way.
        for (qsizetype block : {3, 4096}) {
            // Starts as true, so the check passes only if readAll really reports the failure.
            bool ok = true;
            readAll(c.bytes, block, &ok);
            EXPECT_FALSE(ok) << c.what << ", block " << block;
        }
    }
}

TEST(BackupArchiveFormat, NamesThatLeaveTheFolderAreRefused)
{
    // Names with a zero byte are given with their length, because a plain C string would end at
    // it. The last three cases show that only the whole part before the first dot counts as a
    // device name: "CONSOLE" and "COM10" merely begin like one, and in "x.CON" it is the
    // extension.
    const struct {
        QByteArray raw;
        QString name; // empty: refused
    } cases[] = {
        {"Cap1.dbf", "Cap1.dbf"},
        {"HOLVIK.set", "HOLVIK.set"},
        {"\xAA" "coal\xE3.txt", QString::fromUtf8("Şcoală.txt")},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"../x", ""},
        {"..\\x", ""},
        {"a..b", ""},
        {"a/b", ""},
        {"a\\b", ""},
        {"/abs", ""},
        {"\\abs", ""},
        {"C:x", ""},
        {"C:\\x", ""},
        {QByteArray("a\0b", 3), ""},
        {"a\nb", ""},
        {QByteArray(256, 'a'), ""},
        // Names Windows keeps for devices or cannot hold, refused on every platform.
        {"CON", ""},
        {"nul.txt", ""},
        {"Com1.DBF", ""},
        {"lpt9", ""},
        {"COM0", ""},
        {"lpt0.dbf", ""},
        {"CLOCK$", ""},
        {"clock$.txt", ""},
        {"AUX .x", ""},
        {"a?b", ""},
        {"a<b>", ""},
        {"a\"b", ""},
        {"a|b", ""},
        {"a*", ""},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"COM10", "COM10"},
        {"x.CON", "x.CON"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupArchive::decodeName(c.raw), c.name) << c.raw.toStdString();
    // Names are stored with one byte a letter, Ş as 0xAA and ă as 0xE3. The literal is split after
    // \xAA because the c that follows is a hex digit and would be read as part of the escape.
    EXPECT_EQ(BackupArchive::encodeName(QString::fromUtf8("Şcoală.txt")), "\xAA" "coal\xE3.txt");
    // A character that the one-byte encoding lacks gives an empty name, not a substitute letter
    // that would change the file's name.
    EXPECT_TRUE(BackupArchive::encodeName(QString::fromUtf8("名.txt")).isEmpty());
}

TEST(BackupArchiveFormat, WriterFailsWhenTheSourceIsShorterThanItsSize)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QByteArray data(10, 'a');
    QBuffer src(&data);
    src.open(QIODevice::ReadOnly);
    BackupArchive::Writer w(out);
    // The source ends after 10 of the 20 bytes announced. An entry's header carries its size ahead
    // of the data, so a short entry would make the archive unreadable.
    EXPECT_FALSE(w.writeEntry("A.DBF", src, 20));
}

namespace {

// Table-like bytes: repeated records with a varying number, so deflate finds long matches,
// some reaching back across a chunk boundary.
QByteArray records(int n)
{
    QByteArray b;
    for (int i = 0; b.size() < n; ++i)
        b += "POPESCU ION      VALEA MARE " + QByteArray::number(i % 977).rightJustified(8, ' ') + "     0.00";
    // Cuts the last record where needed, so the length is exactly n; the sizes at and just past a
    // chunk depend on that.
    return b.left(n);
}

QByteArray writtenChunked(const QList<QPair<QByteArray, QByteArray>>& files, int threads, qsizetype chunk)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    BackupArchive::Writer w(out, 700);
    // Threads and chunk size are set before the first entry is written.
    w.setThreads(threads, chunk);
    int chunks = 0;
    w.setOnChunk([&] { ++chunks; });
    EXPECT_TRUE(w.writeCount(qint32(files.size())));
    for (const auto& [name, data] : files) {
        QByteArray copy = data;
        QBuffer src(&copy);
        src.open(QIODevice::ReadOnly);
        EXPECT_TRUE(w.writeEntry(name, src, data.size())) << w.errorString().toStdString();
    }
    EXPECT_TRUE(w.finish()) << w.errorString().toStdString();
    // More chunks than entries shows that at least one entry was really split; otherwise the
    // comparisons below would prove nothing about chunks.
    EXPECT_GT(chunks, files.size());
    return bytes;
}

} // namespace

TEST(BackupArchiveFormat, ChunkedEntriesAreOneZlibStreamWhateverTheThreads)
{
    // Chunks smaller than the 32 KiB window make the dictionary span several chunks; sizes
    // at, just past and well past a chunk; an incompressible entry; a stored one-byte entry.
    const qsizetype chunk = 5000;
    // At 5000 bytes a chunk the entries make 1, 2, 40, 4, 1 and 20 chunks.
    const QList<QPair<QByteArray, QByteArray>> files = {
        {"A.DBF", records(chunk)},
        {"B.DBF", records(chunk + 1)},
        {"C.DBF", records(200000)},
        {"D.bin", noise(3 * chunk + 17, 3)},
        {"E.txt", "e"},
        {"F.DBF", records(40000) + noise(9000, 4) + records(50000)},
    };
    const QByteArray one = writtenChunked(files, 1, chunk);
    // The bytes must be the same with 8 threads as with 1, whatever order the chunks are finished
    // in.
    EXPECT_EQ(writtenChunked(files, 8, chunk), one);
    for (qsizetype block : {7, 4096}) {
        bool ok = false;
        EXPECT_EQ(readAll(one, block, &ok), files) << "block " << block;
        EXPECT_TRUE(ok);
    }
    // Each stream also inflates with zlib's one-shot reader: header, raw chunks, trailer.
    qsizetype pos = 4;
    for (const auto& [name, data] : files) {
        // Skips the name length, the name and the size. For "A.DBF" that is 13 bytes after the
        // count, so the first stream starts at 17.
        pos += 4 + name.size() + 4;
        uLongf len = uLongf(data.size());
        // One byte more than needed, so a stream that yields too much shows in total_out.
        QByteArray back(data.size() + 1, Qt::Uninitialized);
        z_stream z{};
        ASSERT_EQ(inflateInit(&z), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(one.constData() + pos));
        // The archive does not store the compressed length, so inflate gets everything up to the
        // end and stops by itself after the trailer; total_in then tells where the next entry
        // starts.
        z.avail_in = uInt(one.size() - pos);
        z.next_out = reinterpret_cast<Bytef*>(back.data());
        z.avail_out = uInt(back.size());
        // Z_STREAM_END comes only after zlib has compared the Adler-32 trailer with the data, so
        // this also checks the checksum put together from the chunks.
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << name.constData();
        len = z.total_out;
        pos += qsizetype(z.total_in);
        inflateEnd(&z);
        EXPECT_EQ(back.left(qsizetype(len)), data) << name.constData();
    }
    // No byte may be left between the entries or after the last one.
    EXPECT_EQ(pos, one.size());
    // Priming each chunk keeps the archive about as small as one stream per entry.
    EXPECT_LT(double(one.size()), 1.03 * double(written(files).size()));
}

TEST(BackupArchiveFormat, ChunkedWriterFailsOnAShortSourceWhateverTheThreads)
{
    for (int threads : {1, 4}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QByteArray data = records(30000);
        QBuffer src(&data);
        src.open(QIODevice::ReadOnly);
        BackupArchive::Writer w(out);
        w.setThreads(threads, 4096);
        // The source ends in the eighth chunk: seven full ones take 28672 of its 30000 bytes, and
        // the announced 40000 would need ten.
        EXPECT_FALSE(w.writeEntry("A.DBF", src, 40000)) << threads;
        // The failure must last: finish() may not report success after an entry has failed.
        EXPECT_FALSE(w.finish()) << threads;
        EXPECT_FALSE(w.errorString().isEmpty());
    }
}
