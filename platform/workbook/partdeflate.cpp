#include "platform/workbook/partdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace wb {

namespace {

constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kWindow = 32768;

// One chunk: raw deflate of bytes[begin, end), primed with the window before begin; a full
// flush ends it unless it is the last.
void deflateChunk(z_stream& z, const std::string& bytes, size_t begin, size_t end, bool last, std::string& out)
{
    deflateReset(&z);
    if (begin > 0) {
        const size_t d = std::min(begin, kWindow);
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(bytes.data() + begin - d), uInt(d));
    }
    out.resize(deflateBound(&z, uLong(end - begin)) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + begin));
    z.avail_in = uInt(end - begin);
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
    out.resize(written);
}

struct RawSource {
    DeflatedPart part;
    size_t pos = 0;
    zip_error_t error;
};

zip_int64_t rawSource(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<RawSource*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const size_t n = std::min<size_t>(size_t(length), s->part.data.size() - s->pos);
        std::memcpy(data, s->part.data.data() + s->pos, n);
        s->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = s->part.size;
        st->comp_size = s->part.data.size();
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

DeflatedPart deflatePart(const std::string& bytes, int threads)
{
    const size_t chunks = std::max<size_t>(1, (bytes.size() + kChunk - 1) / kChunk);
    std::vector<std::string> out(chunks);
    std::vector<uLong> crcs(chunks);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        for (size_t i; (i = next++) < chunks;) {
            const size_t begin = i * kChunk, end = std::min(bytes.size(), begin + kChunk);
            deflateChunk(z, bytes, begin, end, i + 1 == chunks, out[i]);
            crcs[i] = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + begin), uInt(end - begin));
        }
        deflateEnd(&z);
    };
    size_t n = threads > 0 ? size_t(threads) : std::max(1u, std::thread::hardware_concurrency());
    n = std::min(n, chunks);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < n; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    DeflatedPart part;
    part.size = bytes.size();
    size_t total = 0;
    for (const std::string& o : out)
        total += o.size();
    part.data.reserve(total);
    uLong crc = crc32(0, nullptr, 0);
    for (size_t i = 0; i < chunks; ++i) {
        part.data += out[i];
        const size_t len = std::min(bytes.size(), (i + 1) * kChunk) - std::min(bytes.size(), i * kChunk);
        crc = crc32_combine(crc, crcs[i], z_off_t(len));
    }
    part.crc = std::uint32_t(crc);
    return part;
}

zip_int64_t addDeflatedPart(zip_t* archive, const std::string& name, DeflatedPart part)
{
    auto* s = new RawSource{std::move(part), 0, {}};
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
