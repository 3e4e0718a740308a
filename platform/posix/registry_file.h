// The POSIX stand-in for the registry: a text file in the .reg style, found at $CLIPWERK_REGISTRY,
// else $XDG_CONFIG_HOME/clipwerk/registry.reg (~/.config when unset).
//
//   Windows Registry Editor Version 5.00
//
//   ; the log module of the Quorlin tools
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Brevane Corporation\Quorlin]
//   "QuorlinLogModulePath"="/usr/lib/libquorlinlog.so"
//   @="the key's default value"
//   "Level"=dword:00000003
//
// Key and value names compare without regard to case, as in the registry they stand for.
// Only string values are read; values of the other types (dword:, hex:, hex(2): ...), comments
// and blank lines are kept as they stand. The file is held as its lines: an edit changes only
// the lines of the keys and values it sets or removes, and every other byte is saved as it was
// read; a file whose last line has no line break is saved so again. A file that cannot be read
// whole, or that has a line none of these, is never rewritten.
#pragma once

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/registry_text.h"
#include "platform/registry.h"

namespace clipwerk::platform {

class RegistryFile {
public:
    static std::string DefaultPath();

    explicit RegistryFile(std::string path = DefaultPath()) : path_(std::move(path)) {}
    RegistryFile(RegistryFile&&) = default;
    RegistryFile& operator=(RegistryFile&&) = default;
    // The index points into the lines: a copy would point into the original's.
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    // A missing file loads as an empty registry. False, with GetLastError() and
    // LastRegistryError() set, when the file exists but cannot be read whole or has a line that
    // cannot be parsed (EBADMSG; the words name the line); Save() then fails as well.
    bool Load();
    // As Load(), from text read elsewhere.
    bool LoadText(const std::string& text);
    // Replaces the file atomically with the lines held, creating its folders when needed. The
    // new file keeps the old one's mode; a symbolic link stays and the file behind it is
    // replaced; a file without write permission for the user stays as it is (EACCES).
    bool Save() const;

    bool HasKey(const std::string& key) const;
    // The string value named `name` ("" for the default value) of `key`.
    std::optional<std::string> Get(const std::string& key, const std::string& name) const;
    void CreateKey(const std::string& key);
    // Sets a string value; a value of another type by that name is replaced.
    void Set(const std::string& key, const std::string& name, const std::string& value);
    void DeleteValue(const std::string& key, const std::string& name);
    // Removes `key` with all its subkeys.
    void DeleteTree(const std::string& key);
    // The names of the immediate subkeys of `key`, in the order of their lower-case names.
    std::vector<std::string> SubKeys(const std::string& key) const;
    bool HasSubKeys(const std::string& key) const;
    // True when `key` has neither values nor subkeys.
    bool IsEmpty(const std::string& key) const;

    const std::string& path() const { return path_; }

private:
    struct Line {
        std::string text;  // with its line break; the file's last line may have none
        registry_text::LineKind kind;
    };
    using LineIt = std::list<Line>::iterator;
    struct Value {
        std::string name;
        std::optional<std::string> data;  // none for the types other than strings
        LineIt first;
        LineIt last;  // the last of its continued lines
    };
    // One [key] line and the lines it owns below it.
    struct Section {
        LineIt header;
        LineIt last;  // its last value line, or the header; new values go below it
    };
    struct Key {
        std::string name;
        std::vector<Section> sections;
        // By lower-case name; a name written twice holds the value written last.
        std::map<std::string, std::vector<Value>> values;
    };

    bool Fail(int error, const std::string& words);
    void Clear();
    const Key* FindKey(const std::string& key) const;
    Key& AddKey(const std::string& key);
    LineIt Append(const std::string& text, registry_text::LineKind kind);
    void Terminate(LineIt line);
    LineIt PreviousOwned(LineIt line) const;
    void EraseValue(Key& key, const Value& value);
    void EraseKey(Key& key);
    void Rewrite(Key& key, Value& value, const std::string& data);

    std::string path_;
    std::list<Line> lines_;
    std::map<std::string, Key> keys_;  // by lower-case name
    std::string lineBreak_ = "\n";     // as the file's first line ends
    bool unterminated_ = false;        // the file's last line has no line break
    int brokenError_ = 0;              // why the last Load failed; Save refuses then
    std::string brokenWords_;
};

}  // namespace clipwerk::platform
