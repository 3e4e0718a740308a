#include "component/held_files.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/last_error.h"

namespace clipwerk::component {

// On no memory the vector is left as it was and `record` keeps what it holds.
bool HeldFiles::Append(Record& record) {
    try {
        records_.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
        return false;
    }
    return true;
}

bool HeldFiles::Hold(platform::File& file) {
    Record record;
    record.known = file.Identity(&record.identity);
    bool taken = false;
    // Unrecorded, the file is missing from Count(), which a later check sees.
    return Store(record, file, true, &taken) && taken;
}

// The record is appended, holding `file` open while fewer than kLimit are held; a record that
// cannot be appended gives the handle back.
bool HeldFiles::Store(Record& record, platform::File& file, bool hold, bool* taken) {
    *taken = hold && held_ < kLimit;
    if (*taken) {
        record.file = std::move(file);
    }
    if (!Append(record)) {
        if (*taken) {
            file = std::move(record.file);
        }
        *taken = false;
        return false;
    }
    held_ += *taken ? 1 : 0;
    return true;
}

// The bytes a header check compares (ReadHeaderBytes), one after the other.
bool HeldFiles::ReadHeader(platform::File& file, uint32_t dataPos, std::vector<uint8_t>* header) {
    const uint32_t headBytes = std::min(dataPos, kHeadBytes);
    const uint32_t chunkBytes = dataPos >= kChunkHeaderBytes ? kChunkHeaderBytes : 0;
    try {
        header->assign(size_t{headBytes} + chunkBytes, 0);
    } catch (const std::bad_alloc&) {
        platform::SetLastErrorKind(platform::ErrorKind::kNoMemory);
        return false;
    }
    return ReadHeaderBytes(file, dataPos, header->data(), header->data() + headBytes);
}

bool HeldFiles::Keep(platform::File& file, uint32_t dataPos, bool hold) {
    Record record;
    record.dataPos = dataPos;
    if (!file.Identity(&record.identity) || !file.Size(&record.size) ||
        !ReadHeader(file, dataPos, &record.header)) {
        return false;
    }
    record.known = true;
    bool taken = false;
    return Store(record, file, hold, &taken);
}

bool HeldFiles::IsFile(size_t index, const platform::FileIdentity& identity) const {
    if (index >= records_.size()) {
        return false;
    }
    const Record& record = records_[index];
    return record.known && identity.exists && record.identity == identity;
}

bool HeldFiles::Matches(size_t index, platform::File& file, bool* same) const {
    *same = false;
    if (index >= records_.size()) {
        return true;
    }
    const Record& record = records_[index];
    platform::FileIdentity identity;
    uint64_t size = 0;
    if (!file.Identity(&identity) || !file.Size(&size)) {
        return false;
    }
    if (!IsFile(index, identity) || size != record.size) {
        return true;
    }
    std::vector<uint8_t> header;
    if (!ReadHeader(file, record.dataPos, &header)) {
        return false;
    }
    *same = header == record.header;
    return true;
}

// A held file was flushed before it was held, or only read; closing it reports nothing new.
void HeldFiles::Release() {
    for (Record& record : records_) {
        record.file.Close();
    }
    records_.clear();
    held_ = 0;
}

}  // namespace clipwerk::component
