/*
 * Keeps a registry in a text file of bracketed keys with quoted string values. Load reads the
 * whole file into keys_, lookups and edits work on that copy alone, and Save writes all of it
 * back, so an edit lasts only once Save has succeeded. Keys form a flat list under their full
 * names; the tree exists only in the backslashes, which IsBelow, SubKeys and DeleteTree interpret.
 * Names match without regard to ASCII case but keep the spelling they were first given. Failures
 * of Load and Save leave their cause in the last error.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

// ASCII only and independent of the locale; bytes of other characters must match exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// True when `key` lies below `parent` (not the parent itself).
bool IsBelow(const std::string& key, const std::string& parent) {
    // The backslash must follow the parent's name directly: "A\B" lies below "A", but "AB\C" does
    // not. The size test also rules out "A\", which names no child, and keeps the index in range.
    return key.size() > parent.size() + 1 && key[parent.size()] == '\\' &&
           SameName(key.substr(0, parent.size()), parent);
}

// Unquote reverses this. Backslashes are doubled, so the text C:\new is written as "C:\\new" and
// its \n is not read back as a line break.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // A line break in a value would end its line and cut the value short.
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

char Unescape(char c) { return c == 'n' ? '\n' : c == 'r' ? '\r' : c; }

// Reads a quoted string at text[*i]; false when it is not one.
bool Unquote(const std::string& text, size_t* i, std::string* out) {
    if (*i >= text.size() || text[*i] != '"') {
        return false;
    }
    out->clear();
    // On success *i ends just behind the closing quote, where the caller goes on reading. If that
    // quote is missing, *i and *out have changed all the same.
    for (++*i; *i < text.size(); ++*i) {
        char c = text[*i];
        if (c == '"') {
            ++*i;
            return true;
        }
        if (c == '\\' && *i + 1 < text.size()) {
            c = Unescape(text[++*i]);
        }
        out->push_back(c);
    }
    return false;
}

bool ReadWhole(const std::string& path, std::string* text) {
    // Only a regular file is read: a FIFO in its place would block every query for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        // The error is saved because close may overwrite errno, and Load decides by errno.
        const int error = !known ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return false;
    }
    char buffer[8192];
    ssize_t n;
    // An interrupted read is repeated; the loop ends at end of file with n == 0 or at a real error
    // with n < 0.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return n == 0;
}

bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        // A short write goes on from where it stopped, and an interrupted one adds nothing and is
        // repeated.
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

// For "/a/b/c.reg" this makes "/a" and then "/a/b". Results are ignored, since existing
// directories fail too; a directory that is really missing shows when Save opens its file.
void MakeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
}

}  // namespace

// A variable that is set but empty counts as unset, and the next choice is tried.
std::string RegistryFile::DefaultPath() {
    if (const char* explicitPath = std::getenv("CLIPWERK_REGISTRY");
        explicitPath && *explicitPath) {
        return explicitPath;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return std::string(config) + "/clipwerk/registry.reg";
    }
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/clipwerk/registry.reg";
}

bool RegistryFile::Load() {
    keys_.clear();
    std::string text;
    if (!ReadWhole(path_, &text)) {
        // No file yet means an empty registry, not a failure. After any other error keys_ is empty
        // too, so saving then would replace the file without its old contents.
        if (errno == ENOENT || errno == ENOTDIR) {
            return true;
        }
        SetLastError(errno);
        return false;
    }
    Parse(text);
    return true;
}

void RegistryFile::Parse(const std::string& text) {
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // The last line may lack a line break; start then passes the end of the text and the
            // loop stops.
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blanks behind a key's bracket, as hand edits leave them, must not hide the key.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A key that appears twice is merged into one, and for a repeated value the later line
            // wins.
            CreateKey(line.substr(1, line.size() - 2));
            current = FindKey(line.substr(1, line.size() - 2));
            continue;
        }
        // Lines before the first key, such as the header, belong to nothing and are skipped.
        if (current == nullptr || line.empty() || line[0] == ';') {
            continue;
        }
        size_t i = 0;
        std::string name;
        if (line[0] == '@') {
            // The name stays empty, which is how the default value is stored and how Save knows to
            // write @ again.
            i = 1;
        } else if (!Unquote(line, &i, &name)) {
            continue;
        }
        std::string data;
        // The comma steps over the equals sign before Unquote runs: in @="x", i goes from 1 to 2,
        // where the quote is. Data that is not a quoted string is skipped.
        if (i < line.size() && line[i] == '=' && (++i, Unquote(line, &i, &data))) {
            // The key already exists, so Set adds none and `current` stays valid for the next
            // line.
            Set(current->name, name, data);
        }
    }
}

bool RegistryFile::Save() const {
    std::string text = "Windows Registry Editor Version 5.00\n";
    for (const Key& key : keys_) {
        text += "\n[" + key.name + "]\n";
        for (const Value& value : key.values) {
            text += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" +
                    Quote(value.data) + "\n";
        }
    }
    MakeParents(path_);
    // Each save has a temporary file of its own, so that two saves at once never share one.
    static std::atomic<unsigned long long> saves{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%llu", static_cast<long>(::getpid()), ++saves);
    const std::string temporary = path_ + suffix;
    // O_EXCL refuses a name that already exists instead of writing into another file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    // The data is flushed before the rename, so the new name never replaces a good file with one
    // not yet on disk.
    const bool written = WriteWhole(fd, text) && ::fsync(fd) == 0;
    const int error = errno;
    // close comes first so that it runs even after a failed write. The rename swaps the file in
    // one step: a reader finds the old contents or the new, never a part.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        SetLastError(written ? errno : error);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

RegistryFile::Key* RegistryFile::FindKey(const std::string& key) {
    for (Key& candidate : keys_) {
        if (SameName(candidate.name, key)) {
            return &candidate;
        }
    }
    return nullptr;
}

const RegistryFile::Key* RegistryFile::FindKey(const std::string& key) const {
    // The cast only shares the search, which changes nothing, and the result is const again.
    return const_cast<RegistryFile*>(this)->FindKey(key);
}

bool RegistryFile::HasKey(const std::string& key) const { return FindKey(key) != nullptr; }

std::optional<std::string> RegistryFile::Get(const std::string& key,
                                             const std::string& name) const {
    if (const Key* found = FindKey(key)) {
        for (const Value& value : found->values) {
            if (SameName(value.name, name)) {
                return value.data;
            }
        }
    }
    return std::nullopt;
}

void RegistryFile::CreateKey(const std::string& key) {
    if (FindKey(key) == nullptr) {
        keys_.push_back(Key{key, {}});
    }
}

void RegistryFile::Set(const std::string& key, const std::string& name, const std::string& data) {
    CreateKey(key);
    Key* found = FindKey(key);
    for (Value& value : found->values) {
        if (SameName(value.name, name)) {
            // Only the data is replaced: setting "PATH" where "Path" exists keeps the name "Path".
            value.data = data;
            return;
        }
    }
    found->values.push_back(Value{name, data});
}

void RegistryFile::DeleteValue(const std::string& key, const std::string& name) {
    if (Key* found = FindKey(key)) {
        std::erase_if(found->values,
                      [&](const Value& value) { return SameName(value.name, name); });
    }
}

void RegistryFile::DeleteTree(const std::string& key) {
    // Deleting "A" removes "A" and "A\B" but leaves "AB".
    std::erase_if(keys_, [&](const Key& candidate) {
        return SameName(candidate.name, key) || IsBelow(candidate.name, key);
    });
}

std::vector<std::string> RegistryFile::SubKeys(const std::string& key) const {
    std::vector<std::string> names;
    for (const Key& candidate : keys_) {
        if (!IsBelow(candidate.name, key)) {
            continue;
        }
        const std::string rest = candidate.name.substr(key.size() + 1);
        // Only the first part below the key counts: under "A", both "A\B" and "A\B\C" give "B",
        // listed once. "B" is listed even if only "A\B\C" is stored.
        const std::string child = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const std::string& name : names) {
            seen = seen || SameName(name, child);
        }
        if (!seen) {
            names.push_back(child);
        }
    }
    return names;
}

// A key that does not exist counts as empty unless other keys lie below it.
bool RegistryFile::IsEmpty(const std::string& key) const {
    const Key* found = FindKey(key);
    return (found == nullptr || found->values.empty()) && SubKeys(key).empty();
}

// Reads the file anew on each call, so it sees what was last saved. An unreadable file and a
// missing value both give nullopt.
std::optional<std::string> ReadRegistryValue(const std::string& key, const std::string& name) {
    RegistryFile registry;
    if (!registry.Load()) {
        return std::nullopt;
    }
    return registry.Get(key, name);
}

}  // namespace clipwerk::platform
