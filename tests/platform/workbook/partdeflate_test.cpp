// Large parts deflated in chunks on worker threads: one raw stream that inflates back to the
// text, and no memory left behind in the workers' heaps.
#include "platform/workbook/partdeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#ifdef __GLIBC__
// What the heaps of the threads other than the main one hold from the system (glibc's report).
long long workerHeapBytes()
{
    char* report = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&report, &size);
    malloc_info(0, out);
    std::fclose(out);
    const std::string text(report, size);
    std::free(report);
    long long total = 0;
    for (size_t at = text.find("<heap nr=\""); at != std::string::npos; at = text.find("<heap nr=\"", at + 1)) {
        const size_t end = text.find("</heap>", at);
        const size_t system = text.find("<system type=\"current\" size=\"", at);
        if (std::atoi(text.c_str() + at + 10) != 0 && system < end)
            total += std::atoll(text.c_str() + system + 29);
    }
    return total;
}
#else
// Other C libraries keep no heap per thread that a worker's blocks could stay in.
long long workerHeapBytes() { return 0; }
#endif

std::string joined(const wb::DeflatedPart& part)
{
    std::string out;
    for (const auto& piece : part.pieces)
        out += *piece;
    return out;
}

std::string inflated(const std::string& raw, size_t size)
{
    std::string out(size + 1, '\0');
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string("not a whole stream");
}

} // namespace

TEST(PartDeflate, ChunksDeflatedOnWorkersInflateToTheTextAndLeaveNothingInTheWorkersHeaps)
{
    // A large block freed first, as a save frees its sheet's text: from then on the allocator
    // keeps blocks up to that size in the heap of the thread that allocates them.
    static void* volatile block;
    block = std::malloc(size_t(32) << 20);
    std::free(block);

    std::string text;
    for (int r = 1; text.size() < (size_t(40) << 20); ++r)
        text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                std::to_string(r * 7919LL % 100003) + "</v></c><c r=\"B" + std::to_string(r) + "\" s=\"3\"><v>" +
                std::to_string(r % 97) + "</v></c></row>";
    const long long before = workerHeapBytes();
    for (int round = 0; round < 3; ++round) {
        const wb::DeflatedPart part = wb::deflatePart(text, 8);
        EXPECT_EQ(part.size, text.size());
        EXPECT_EQ(part.crc, crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
        if (round == 0) {
            EXPECT_TRUE(inflated(joined(part), text.size()) == text);
        }
    }
    EXPECT_LT(workerHeapBytes() - before, 4LL << 20);
}

TEST(PartDeflate, APieceTakenIntoAStreamIsReadBackFromTheArchiveWithTheTextAroundIt)
{
    // Each several chunks long, so that the archive reads across pieces.
    const auto rows = [](int first, int count) {
        std::string text;
        for (int r = first; r < first + count; ++r)
            text += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r * 2654435761u % 1000003) + "</v></c></row>";
        return text;
    };
    const std::string before = rows(1, 60000), streamed = rows(60001, 60000), after = rows(120001, 60000);
    wb::DeflateStream piece(4);
    piece.write(streamed);
    const wb::DeflatedPart kept = piece.finishPiece();
    for (int save = 0; save < 2; ++save) {   // the piece stays whole for a second save
        wb::DeflateStream whole(4);
        whole.write(before);
        whole.append(kept);
        whole.write(after);
        const std::string path = testing::TempDir() + "/pieces.zip";
        std::remove(path.c_str());
        int error = 0;
        zip_t* out = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(out, nullptr);
        ASSERT_GE(wb::addDeflatedPart(out, "xl/worksheets/sheet1.xml", whole.finish()), 0);
        ASSERT_EQ(zip_close(out), 0);

        zip_t* in = zip_open(path.c_str(), ZIP_RDONLY, &error);
        ASSERT_NE(in, nullptr);
        zip_file_t* file = zip_fopen(in, "xl/worksheets/sheet1.xml", 0);
        ASSERT_NE(file, nullptr);
        std::string read(before.size() + streamed.size() + after.size() + 1, '\0');
        zip_int64_t got = 0;
        for (zip_int64_t n; (n = zip_fread(file, read.data() + got, read.size() - size_t(got))) > 0;)
            got += n;
        EXPECT_EQ(zip_fclose(file), 0);   // the CRC checked at the end
        zip_close(in);
        read.resize(size_t(std::max<zip_int64_t>(got, 0)));
        EXPECT_TRUE(read == before + streamed + after) << "save " << save << ", " << got << " bytes read";
    }
}
