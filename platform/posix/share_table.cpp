#include "platform/posix/share_table.h"

#include <mutex>
#include <vector>

namespace clipwerk::platform::share_table {

namespace {

struct Entry {
    uint64_t id;
    Key key;
    bool reads;
    bool writes;
    bool sharesRead;
};

struct Table {
    std::mutex lock;
    std::vector<Entry> entries;
    uint64_t nextId = 1;
};

// Never destroyed: a worker may open or close a file while exit() runs the destructors.
Table& TheTable() {
    static auto* table = new Table;
    return *table;
}

// No handle here ever shares writing, so any writer on either side conflicts; a reader needs
// the other side to share reading.
bool Conflicts(const Entry& open, bool reads, bool writes, bool sharesRead) {
    if (writes || open.writes) {
        return true;
    }
    return (reads && !open.sharesRead) || (open.reads && !sharesRead);
}

}  // namespace

uint64_t Acquire(Key key, bool reads, bool writes, bool sharesRead) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const Entry& open : table.entries) {
        if (open.key.device == key.device && open.key.inode == key.inode &&
            Conflicts(open, reads, writes, sharesRead)) {
            return 0;
        }
    }
    const uint64_t id = table.nextId++;
    table.entries.push_back(Entry{id, key, reads, writes, sharesRead});
    return id;
}

void Release(uint64_t id) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.entries.begin(); it != table.entries.end(); ++it) {
        if (it->id == id) {
            table.entries.erase(it);
            return;
        }
    }
}

}  // namespace clipwerk::platform::share_table
