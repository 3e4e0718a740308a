// A reader of a WAVE file's chunks of the tests' own, independent of the library's: the
// container (RIFF, RF64 or BW64, whose 64-bit data size is taken from ds64), every chunk of the
// RIFF chunk with its offset and size, and the bodies of the small ones; then the fields of the
// descriptive chunks a test checks (bext's time reference, cue points, adtl labels, INFO tags).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/wave_builder.h"

namespace clipwerk::test {

struct RiffChunk {
    std::string id;
    uint64_t offset = 0;  // of the id; the body follows 8 bytes later
    uint64_t size = 0;    // of the body

    uint64_t body() const { return offset + 8; }
};

struct RiffChunks {
    bool ok = false;
    std::string error;
    std::string container;
    std::vector<RiffChunk> chunks;

    const RiffChunk* Find(const std::string& id, const std::string& form = "") const {
        for (const RiffChunk& chunk : chunks) {
            if (chunk.id == id && (form.empty() || listForms.at(chunk.offset) == form)) {
                return &chunk;
            }
        }
        return nullptr;
    }
    std::map<uint64_t, std::string> listForms;  // a LIST chunk's form, by its offset
};

namespace riff_detail {

inline uint64_t Le(const Bytes& bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    }
    return value;
}

inline Bytes ReadAt(std::ifstream& in, uint64_t offset, size_t count) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace riff_detail

// The chunks of the file at `path`, walked from its head to the end of its RIFF chunk (or of
// the file, if that comes first). No body is read but ds64's and a LIST's form.
inline RiffChunks ReadRiffChunks(const std::string& path) {
    using riff_detail::Le;
    using riff_detail::ReadAt;
    RiffChunks file;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const uint64_t length = static_cast<uint64_t>(in.tellg());
    const Bytes head = ReadAt(in, 0, 12);
    if (head.size() < 12 || std::string(head.begin() + 8, head.end()) != "WAVE") {
        file.error = "no WAVE head";
        return file;
    }
    file.container = std::string(head.begin(), head.begin() + 4);
    uint64_t end = std::min<uint64_t>(length, 8 + Le(head, 4, 4));
    std::optional<uint64_t> ds64Data;
    for (uint64_t at = 12; at + 8 <= end;) {
        const Bytes header = ReadAt(in, at, 8);
        RiffChunk chunk{std::string(header.begin(), header.begin() + 4), at, Le(header, 4, 4)};
        if (chunk.id == "ds64") {
            const Bytes body = ReadAt(in, chunk.body(), 24);
            if (body.size() == 24) {
                end = std::min<uint64_t>(length, 8 + Le(body, 0, 8));
                ds64Data = Le(body, 8, 8);
            }
        }
        if (chunk.id == "data" && chunk.size == 0xFFFFFFFF && ds64Data) {
            chunk.size = *ds64Data;
        }
        if (chunk.id == "LIST") {
            const Bytes form = ReadAt(in, chunk.body(), 4);
            file.listForms[at] = std::string(form.begin(), form.end());
        }
        file.chunks.push_back(chunk);
        at = chunk.body() + chunk.size + chunk.size % 2;
    }
    file.ok = true;
    return file;
}

// The body of a chunk read by ReadRiffChunks, whole (for the small ones).
inline Bytes ChunkBodyOf(const std::string& path, const RiffChunk& chunk) {
    std::ifstream in(path, std::ios::binary);
    return riff_detail::ReadAt(in, chunk.body(), static_cast<size_t>(chunk.size));
}

// bext's TimeReferenceLow and High, at byte 338 of its body.
inline std::optional<uint64_t> BextTimeReference(const Bytes& body) {
    if (body.size() < 346) {
        return std::nullopt;
    }
    return riff_detail::Le(body, 338, 8);
}

struct CueMark {
    uint32_t id = 0;
    uint32_t position = 0;
    uint32_t sampleOffset = 0;

    bool operator==(const CueMark&) const = default;
};

// The points of a cue body: a count, then 24 bytes a point.
inline std::vector<CueMark> CueMarks(const Bytes& body) {
    std::vector<CueMark> marks;
    const uint64_t count = body.size() >= 4 ? riff_detail::Le(body, 0, 4) : 0;
    for (size_t i = 0; i < count && 4 + 24 * (i + 1) <= body.size(); ++i) {
        const size_t at = 4 + 24 * i;
        marks.push_back({static_cast<uint32_t>(riff_detail::Le(body, at, 4)),
                         static_cast<uint32_t>(riff_detail::Le(body, at + 4, 4)),
                         static_cast<uint32_t>(riff_detail::Le(body, at + 20, 4))});
    }
    return marks;
}

// The subchunks of a LIST body behind its form: for INFO, id to text; for adtl, "labl:<cue id>"
// to text. Texts end at their first NUL.
inline std::map<std::string, std::string> ListItems(const Bytes& body) {
    std::map<std::string, std::string> items;
    const bool adtl = body.size() >= 4 && std::string(body.begin(), body.begin() + 4) == "adtl";
    for (size_t at = 4; at + 8 <= body.size();) {
        const std::string id(body.begin() + static_cast<std::ptrdiff_t>(at),
                             body.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const size_t size = static_cast<size_t>(riff_detail::Le(body, at + 4, 4));
        const size_t from = at + 8 + (adtl ? 4 : 0);
        const size_t to = std::min(body.size(), at + 8 + size);
        std::string text(body.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                         body.begin() + static_cast<std::ptrdiff_t>(to));
        text = text.substr(0, text.find('\0'));
        const std::string key = adtl && at + 12 <= body.size()
                                    ? id + ":" + std::to_string(riff_detail::Le(body, at + 8, 4))
                                    : id;
        items[key] = text;
        at += 8 + size + size % 2;
    }
    return items;
}

}  // namespace clipwerk::test
