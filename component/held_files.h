// Files a job relies on from its plan to its last step: what each one is (its identity, and for
// an input its size and header) and, for the first of them, the open handle itself, so that no
// other job (in this process or another) can change or replace them meanwhile. At most a fixed
// number are held open, so that a job of thousands of files does not run out of descriptors:
// the ones beyond are only recorded, and checked by name and by content when their turn comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "component/planned_file.h"
#include "platform/file.h"
#include "platform/file_identity.h"

namespace clipwerk::component {

class HeldFiles {
public:
    static constexpr size_t kLimit = 256;

    // Records what the open `file` is and takes the handle over (leaving `file` closed) while
    // fewer than kLimit are held; true when it was taken. A file that is not taken stays open
    // with the caller. A file whose identity cannot be read is recorded as one that no name
    // leads to, so that a later check fails rather than passes; one that cannot be recorded for
    // want of memory is given back unheld and is missing from Count().
    bool Hold(platform::File& file);
    // As Hold(), and also the file's size and its header up to the audio at `dataPos`, to be
    // compared at its turn; `hold` false records it without taking the handle. False, with the
    // last error set, when the file cannot be read or no memory is left.
    bool Keep(platform::File& file, uint32_t dataPos, bool hold);

    size_t Count() const { return records_.size(); }
    // The held handle of record `index` (below Count()), or a closed one when it was only
    // recorded.
    platform::File& Held(size_t index) { return records_[index].file; }
    // Whether `identity` (what a name leads to now) is the file of record `index`; no file is
    // that of a record that does not exist.
    bool IsFile(size_t index, const platform::FileIdentity& identity) const;
    // *same tells whether `file` is the file of record `index` with the size and header it had.
    // False, with the last error set, when a read fails.
    bool Matches(size_t index, platform::File& file, bool* same) const;
    // Closes every held file and forgets every record.
    void Release();

private:
    struct Record {
        platform::File file;
        platform::FileIdentity identity;
        bool known = false;
        uint64_t size = 0;
        uint32_t dataPos = 0;
        std::vector<uint8_t> header;
    };

    bool Append(Record& record);
    bool Store(Record& record, platform::File& file, bool hold, bool* taken);
    static bool ReadHeader(platform::File& file, uint32_t dataPos, std::vector<uint8_t>* header);

    std::vector<Record> records_;
    size_t held_ = 0;
};

}  // namespace clipwerk::component
