#include "platform/workbook/partdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace wb {

namespace {

constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kWindow = 32768;

// What a chunk's deflate needs, allocated by the thread that hands the chunk out: the worker
// then allocates nothing, and the memory goes back to that thread's heap. Blocks a worker
// allocated itself would stay in its own heap after it ends, a heap that the allocator keeps
// for the next thread and does not give back to the system.
struct ChunkMemory {
    // zlib's working memory at the default level, window and memory level: (1 << 17) +
    // (1 << 17) and its state; more than that comes from the worker's heap.
    static constexpr size_t kScratch = size_t(320) << 10;
    std::string out;                  // reserved here, filled by the worker
    size_t outSize;
    std::unique_ptr<char[]> scratch;  // not cleared, as zlib's own malloc does not
    size_t used = 0;

    explicit ChunkMemory(size_t textSize)
        : outSize(compressBound(uLong(textSize)) + 64), scratch(new char[kScratch])
    {
        out.reserve(outSize);
    }

    static voidpf take(voidpf opaque, uInt items, uInt size)
    {
        auto* m = static_cast<ChunkMemory*>(opaque);
        const size_t n = (size_t(items) * size + 15) & ~size_t(15);
        if (kScratch - m->used >= n) {
            void* p = m->scratch.get() + m->used;
            m->used += n;
            return p;
        }
        return std::malloc(size_t(items) * size);
    }
    static void give(voidpf opaque, voidpf p)
    {
        auto* m = static_cast<ChunkMemory*>(opaque);
        const char* c = static_cast<const char*>(p);
        if (c < m->scratch.get() || c >= m->scratch.get() + kScratch)
            std::free(p);
    }
};

// One chunk: raw deflate of data[0, size), primed with the text before it; a full flush ends it
// unless it is the last.
std::string deflateChunk(const std::string& data, const std::string& dictionary, bool last, ChunkMemory& memory)
{
    z_stream z{};
    z.zalloc = &ChunkMemory::take;
    z.zfree = &ChunkMemory::give;
    z.opaque = &memory;
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (!dictionary.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()), uInt(dictionary.size()));
    std::string out = std::move(memory.out);
    out.resize(memory.outSize);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    size_t written = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
        z.avail_out = uInt(out.size() - written);
        const int rc = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
        written = out.size() - z.avail_out;
        if ((last && rc == Z_STREAM_END) || (!last && z.avail_in == 0 && z.avail_out > 0))
            break;
        out.resize(out.size() * 2);
    }
    deflateEnd(&z);
    out.resize(written);
    return out;
}

// The last 32 KiB of what `before` and `text` make together.
std::string windowAfter(const std::string& before, const std::string& text)
{
    if (text.size() >= kWindow)
        return text.substr(text.size() - kWindow);
    const size_t keep = std::min(before.size(), kWindow - text.size());
    return before.substr(before.size() - keep) + text;
}

struct RawSource {
    DeflatedPart part;
    size_t piece = 0;   // where the next read starts
    size_t pos = 0;
    zip_error_t error;
};

zip_int64_t rawSource(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<RawSource*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        s->piece = 0;
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto* to = static_cast<char*>(data);
        size_t n = 0;
        while (n < length && s->piece < s->part.pieces.size()) {
            const std::string& from = *s->part.pieces[s->piece];
            const size_t take = std::min<size_t>(size_t(length) - n, from.size() - s->pos);
            std::memcpy(to + n, from.data() + s->pos, take);
            n += take;
            s->pos += take;
            if (s->pos == from.size()) {
                ++s->piece;
                s->pos = 0;
            }
        }
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = s->part.size;
        st->comp_size = s->part.compressedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = s->part.crc;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

DeflateStream::DeflateStream(int threads)
    : m_threads(threads > 0 ? size_t(threads) : std::max(1u, std::thread::hardware_concurrency()))
{
    m_out.crc = std::uint32_t(crc32(0, nullptr, 0));
}

DeflateStream::~DeflateStream()
{
    for (Chunk& c : m_chunks)
        if (!c.isReady)
            c.data.wait();
}

void DeflateStream::write(const char* data, std::size_t size)
{
    m_size += size;
    while (size > 0) {
        const size_t n = std::min(size, kChunk - m_pending.size());
        m_pending.append(data, n);
        data += n;
        size -= n;
        if (m_pending.size() == kChunk)
            submit(false);
    }
}

void DeflateStream::submit(bool last)
{
    Chunk c;
    c.size = m_pending.size();
    c.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m_pending.data()), uInt(m_pending.size())));
    std::string dictionary = m_window;
    m_window = windowAfter(m_window, m_pending);
    auto memory = std::make_unique<ChunkMemory>(m_pending.size());
    c.data = std::async(std::launch::async, [text = std::move(m_pending), dictionary = std::move(dictionary), last,
                                             memory = std::move(memory)] {
        return deflateChunk(text, dictionary, last, *memory);
    });
    m_pending.clear();
    m_chunks.push_back(std::move(c));
    collect(2 * m_threads);
}

// Moves finished chunks to the output, in order, until at most `keep` are in flight.
void DeflateStream::collect(std::size_t keep)
{
    while (m_chunks.size() > keep) {
        Chunk& c = m_chunks.front();
        if (c.isReady) {
            m_out.pieces.insert(m_out.pieces.end(), c.ready.pieces.begin(), c.ready.pieces.end());
            m_out.compressedSize += c.ready.compressedSize;
        } else {
            // The worker's string has the room of the worst case, several times what it holds.
            std::string bytes = c.data.get();
            bytes.shrink_to_fit();
            auto piece = std::make_shared<const std::string>(std::move(bytes));
            m_out.compressedSize += piece->size();
            m_out.pieces.push_back(std::move(piece));
        }
        m_out.crc = std::uint32_t(crc32_combine(m_out.crc, c.crc, z_off_t(c.size)));
        m_out.size += c.size;
        m_chunks.pop_front();
    }
}

void DeflateStream::append(DeflatedPart piece)
{
    if (!m_pending.empty())
        submit(false);
    Chunk c;
    c.size = piece.size;
    c.crc = piece.crc;
    m_window = windowAfter(m_window, piece.window);
    m_size += piece.size;
    piece.window.clear();
    c.ready = std::move(piece);
    c.isReady = true;
    m_chunks.push_back(std::move(c));
}

DeflatedPart DeflateStream::take(bool last)
{
    if (last || !m_pending.empty())
        submit(last);
    collect(0);
    DeflatedPart part = std::move(m_out);
    part.window = last ? std::string() : m_window;
    m_out = DeflatedPart{};
    m_out.crc = std::uint32_t(crc32(0, nullptr, 0));
    m_window.clear();
    m_size = 0;
    return part;
}

DeflatedPart DeflateStream::finishPiece()
{
    return take(false);
}

DeflatedPart DeflateStream::finish()
{
    return take(true);
}

DeflatedPart deflatePart(const std::string& bytes, int threads)
{
    DeflateStream stream(threads);
    stream.write(bytes);
    return stream.finish();
}

zip_int64_t addDeflatedPart(zip_t* archive, const std::string& name, DeflatedPart part)
{
    auto* s = new RawSource{std::move(part), 0, 0, {}};
    zip_error_init(&s->error);
    zip_source_t* src = zip_source_function(archive, rawSource, s);
    if (!src) {
        zip_error_fini(&s->error);
        delete s;
        return -1;
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), src, 0);
    if (index < 0)
        zip_source_free(src);
    return index;
}

} // namespace wb
