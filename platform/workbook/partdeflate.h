// DeflatedPart, DeflateStream, deflatePart, addDeflatedPart: large workbook parts deflated on every core
#pragma once
// A workbook's largest part (a sheet of a whole-register list) is tens of megabytes of XML:
// deflated on one thread it took most of a save. Here it is cut into 1 MiB chunks deflated side
// by side, each primed with the 32 KiB before it and ended on a byte boundary (full flush), the
// last one ending the stream: one raw deflate stream that any inflater reads, with its CRC-32
// combined from the chunks'. The zip takes it as already compressed.
//
// A stream may also take a piece deflated earlier by another stream (rows written while a
// report was filled): pieces end on a byte boundary and never end the stream, so they go in
// between the text around them as they are.
#include <zip.h>

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace wb {

struct DeflatedPart {
    // Raw deflate (no zlib header) in the pieces the chunks came out as: never joined, so that
    // a part is not held twice while it grows, and a piece taken into a larger stream is shared.
    std::vector<std::shared_ptr<const std::string>> pieces;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;     // CRC-32 of the uncompressed bytes
    std::uint64_t size = 0;    // uncompressed size
    std::string window;        // a piece that more may follow: its last 32 KiB, uncompressed
};

// Text written in order comes out as one raw deflate stream at zlib's default level; full
// chunks are deflated on worker threads (at most two per core waiting), so that only the
// compressed text and a few chunks are held.
class DeflateStream {
public:
    explicit DeflateStream(int threads = 0);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    void write(const char* data, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // A piece that another stream gave with finishPiece().
    void append(DeflatedPart piece);
    std::uint64_t size() const { return m_size; }

    // The stream so far, as a piece that more may follow (no final block).
    DeflatedPart finishPiece();
    // The whole stream, ended.
    DeflatedPart finish();

private:
    struct Chunk {
        std::future<std::string> data;
        DeflatedPart ready;
        bool isReady = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };
    void submit(bool last);
    void collect(std::size_t keep);
    DeflatedPart take(bool last);

    std::size_t m_threads;
    std::string m_pending;     // text not yet handed to a worker
    std::string m_window;      // the last 32 KiB of text before m_pending
    std::deque<Chunk> m_chunks;
    DeflatedPart m_out;        // chunks collected so far
    std::uint64_t m_size = 0;
};

// Deflates bytes at zlib's default level on up to `threads` threads (0: one per core).
DeflatedPart deflatePart(const std::string& bytes, int threads = 0);

// Adds the deflated part to the archive under name, as stored deflate data; the archive owns
// it from then on. Returns the entry's index, -1 on failure.
zip_int64_t addDeflatedPart(zip_t* archive, const std::string& name, DeflatedPart part);

} // namespace wb
