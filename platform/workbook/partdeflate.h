// DeflatedPart, deflatePart, addDeflatedPart: a large part of a workbook deflated on every core
#pragma once
// A workbook's largest part (a sheet of a whole-register list) is tens of megabytes of XML:
// deflated on one thread it took most of a save. Here it is cut into 1 MiB chunks deflated side
// by side, each primed with the 32 KiB before it and ended on a byte boundary (full flush), the
// last one ending the stream: one raw deflate stream that any inflater reads, with its CRC-32
// combined from the chunks'. The zip takes it as already compressed.
#include <zip.h>

#include <cstdint>
#include <string>

namespace wb {

struct DeflatedPart {
    std::string data;          // raw deflate (no zlib header)
    std::uint32_t crc = 0;     // CRC-32 of the uncompressed bytes
    std::uint64_t size = 0;    // uncompressed size
};

// Deflates bytes at zlib's default level on up to `threads` threads (0: one per core).
DeflatedPart deflatePart(const std::string& bytes, int threads = 0);

// Adds the deflated part to the archive under name, as stored deflate data; the archive owns
// it from then on. Returns the entry's index, -1 on failure.
zip_int64_t addDeflatedPart(zip_t* archive, const std::string& name, DeflatedPart part);

} // namespace wb
