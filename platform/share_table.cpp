#include "platform/share_table.h"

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

std::mutex g_lock;
std::vector<Entry> g_entries;
uint64_t g_nextId = 1;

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
    std::lock_guard<std::mutex> guard(g_lock);
    for (const Entry& open : g_entries) {
        if (open.key.device == key.device && open.key.inode == key.inode &&
            Conflicts(open, reads, writes, sharesRead)) {
            return 0;
        }
    }
    const uint64_t id = g_nextId++;
    g_entries.push_back(Entry{id, key, reads, writes, sharesRead});
    return id;
}

void Release(uint64_t id) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_entries.begin(); it != g_entries.end(); ++it) {
        if (it->id == id) {
            g_entries.erase(it);
            return;
        }
    }
}

}  // namespace clipwerk::platform::share_table
