/*
 * Holds the registry file as a list of lines plus an index of keys whose values and sections point
 * into that list. LoadText() builds both, lookups go through the index alone, edits change both
 * together, and Save() joins the lines again. The iterators stay good because std::list does not
 * move its elements, but an edit that erases lines must also move or drop the iterators to them. A
 * failed load empties the registry and is remembered, so that Save() refuses until a later load
 * succeeds.
 */
#include "platform/posix/registry_file.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/last_error.h"
#include "platform/posix/registry_io.h"

namespace clipwerk::platform {

namespace {

using registry_text::Folded;
using registry_text::LineKind;

// Per thread, so that one thread's load or save does not change the words another is about to
// read.
thread_local std::string t_words;

bool IsBlankLine(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Looks for "\r\n" first, since such a text ends with '\n' too. The views are of literals and so
// outlive `text`.
std::string_view BreakOf(const std::string& text) {
    if (text.ends_with("\r\n")) {
        return "\r\n";
    }
    return text.ends_with('\n') ? "\n" : "";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string LastRegistryError() { return t_words; }

// A variable that is set but empty counts as unset. With HOME unset as well, the path becomes
// "/.config/clipwerk/registry.reg".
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

void RegistryFile::Clear() {
    lines_.clear();
    keys_.clear();
    lineBreak_ = "\n";
    unterminated_ = false;
    brokenError_ = 0;
    brokenWords_.clear();
}

// Clear() has to come first, as it also resets the two broken fields. Save() knows a failed load
// by brokenWords_ not being empty.
bool RegistryFile::Fail(int error, const std::string& words) {
    Clear();
    brokenError_ = error;
    brokenWords_ = words;
    SetLastError(error);
    t_words = words;
    return false;
}

bool RegistryFile::Load() {
    std::string text;
    registry_io::FileStamp stamp;
    std::string words;
    switch (registry_io::ReadWhole(path_, &text, &stamp, &words)) {
        case registry_io::Read::kMissing:
            Clear();
            t_words.clear();
            return true;
        case registry_io::Read::kFailed:
            return Fail(GetLastError(), words);
        case registry_io::Read::kDone:
            break;
    }
    return LoadText(text);
}

bool RegistryFile::LoadText(const std::string& text) {
    Clear();
    unterminated_ = !text.empty() && !text.ends_with('\n');
    std::vector<Value>* lastValues = nullptr;  // where a continued line belongs
    Key* current = nullptr;
    bool continued = false;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        // Without a further '\n', find gives npos and the minimum is the text's end. For "ab\ncd"
        // the first line has end 2 and next 3, the second has both at 5, which stops the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view body(text.data() + start, end - start);
        if (++number == 1) {
            // The byte order mark is hidden from the parser only; the line stored below is cut
            // from `text` and keeps it.
            body = body.starts_with("\xEF\xBB\xBF") ? body.substr(3) : body;
            lineBreak_ = end < text.size() && body.ends_with('\r') ? "\r\n" : "\n";
        }
        registry_text::ParsedLine parsed;
        std::string reason;
        if (!registry_text::ParseLine(body, current != nullptr, continued, &parsed, &reason)) {
            return Fail(EBADMSG, path_ + ": line " + std::to_string(number) +
                                     " cannot be parsed: " + reason);
        }
        const size_t next = std::min(end + 1, text.size());
        lines_.push_back(Line{text.substr(start, next - start), parsed.kind});
        const LineIt line = std::prev(lines_.end());
        if (parsed.kind == LineKind::kKey) {
            // A key whose [key] line appears again gets a further section in the same entry. The
            // pointer stays good while other keys are added, because std::map does not move its
            // elements.
            current = &AddKey(parsed.name);
            current->sections.push_back(Section{line, line});
        } else if (parsed.kind == LineKind::kValue) {
            lastValues = &current->values[Folded(parsed.name)];
            lastValues->push_back(
                Value{std::move(parsed.name), std::move(parsed.data), line, line});
            // Comments and blank lines do not move `last`, so a value set later goes above those
            // that trail the section.
            current->sections.back().last = line;
        } else if (parsed.kind == LineKind::kContinued) {
            lastValues->back().last = line;
            current->sections.back().last = line;
        }
        continued = parsed.continues;
        start = next;
    }
    t_words.clear();
    return true;
}

bool RegistryFile::Save() const {
    if (!brokenWords_.empty()) {
        SetLastError(brokenError_);
        t_words = brokenWords_;
        return false;
    }
    size_t size = 0;
    for (const Line& line : lines_) {
        size += line.text.size();
    }
    std::string text;
    text.reserve(size);
    for (const Line& line : lines_) {
        text += line.text;
    }
    // The file ends as it ended: a line added below a last line without a break takes that
    // line's break and goes without one itself, and removing it again gives the file back.
    if (unterminated_) {
        // If `"A"="1"` ended the file without a break and `"B"="2"` was added below it, the text
        // now ends in B's break, which is cut here. An empty text has no break, so nothing is cut.
        text.resize(text.size() - BreakOf(text).size());
    }
    std::string words;
    const bool saved = registry_io::ReplaceWhole(path_, text, &words);
    t_words = saved ? std::string() : words;
    return saved;
}

const RegistryFile::Key* RegistryFile::FindKey(const std::string& key) const {
    const auto found = keys_.find(Folded(key));
    return found != keys_.end() ? &found->second : nullptr;
}

// The key's entry, made when missing; a key keeps the name it was first written with.
RegistryFile::Key& RegistryFile::AddKey(const std::string& key) {
    // Makes an empty entry when there is none; the empty name marks it as new.
    Key& entry = keys_[Folded(key)];
    if (entry.name.empty()) {
        entry.name = key;
    }
    return entry;
}

RegistryFile::LineIt RegistryFile::Append(const std::string& text, LineKind kind) {
    if (!lines_.empty()) {
        Terminate(std::prev(lines_.end()));
    }
    lines_.push_back(Line{text + lineBreak_, kind});
    return std::prev(lines_.end());
}

// A line that gets a line below it needs a line break: only the file's last line may lack one.
void RegistryFile::Terminate(LineIt line) {
    if (!line->text.ends_with('\n')) {
        line->text += lineBreak_;
    }
}

// The nearest line above `line` that belongs to a key: its section's new last line.
RegistryFile::LineIt RegistryFile::PreviousOwned(LineIt line) const {
    // Has no check for the start of the list: the walk ends at the section's [key] line at the
    // latest, as that is not kKept.
    do {
        --line;
    } while (line->kind == LineKind::kKept);
    return line;
}

bool RegistryFile::HasKey(const std::string& key) const { return FindKey(key) != nullptr; }

std::optional<std::string> RegistryFile::Get(const std::string& key,
                                             const std::string& name) const {
    if (const Key* found = FindKey(key)) {
        if (const auto value = found->values.find(Folded(name)); value != found->values.end()) {
            // The last one written holds. A list in the map is not left empty, which back() needs:
            // Set() fills the one it makes, and DeleteValue() removes it whole.
            return value->second.back().data;
        }
    }
    return std::nullopt;
}

// A new key goes to the end of the file, below a blank line that goes with it when it is
// removed again, so that registering and unregistering leaves the file as it was.
void RegistryFile::CreateKey(const std::string& key) {
    if (FindKey(key) != nullptr) {
        return;
    }
    Key& entry = AddKey(key);
    if (lines_.empty()) {
        Append(std::string(registry_text::kHeader), LineKind::kKept);
    }
    Append("", LineKind::kKept);
    const LineIt header = Append(registry_text::KeyLine(entry.name), LineKind::kKey);
    entry.sections.push_back(Section{header, header});
}

void RegistryFile::Set(const std::string& key, const std::string& name, const std::string& data) {
    CreateKey(key);
    // CreateKey() has made sure of the entry, so the result of find needs no check.
    Key& entry = keys_.find(Folded(key))->second;
    std::vector<Value>& values = entry.values[Folded(name)];
    if (values.empty()) {
        // A new value goes below the key's last one and ends as that line ends.
        Section& section = entry.sections.back();
        // Read before Terminate(), which would add a break to a last line that has none. In a file
        // of mixed breaks the new line thus follows its neighbour, not the file's first line.
        const std::string_view above = BreakOf(section.last->text);
        const std::string lineBreak = above.empty() ? lineBreak_ : std::string(above);
        Terminate(section.last);
        const LineIt line =
            lines_.insert(std::next(section.last),
                          Line{registry_text::ValueLine(name, data) + lineBreak, LineKind::kValue});
        section.last = line;
        values.push_back(Value{name, data, line, line});
        return;
    }
    // The value written last holds; the lines of the earlier ones go.
    while (values.size() > 1) {
        EraseValue(entry, values.front());
        values.erase(values.begin());
    }
    // A value of another type has no data, which differs from any string, even "", so it is
    // rewritten. Equal data leaves the line untouched, spacing included.
    if (values.back().data != data) {
        Rewrite(entry, values.back(), data);
    }
}

// The value's first line takes the new text with its own line break; its continued lines go.
void RegistryFile::Rewrite(Key& key, Value& value, const std::string& data) {
    // Taken from the last continued line, before it is erased: if that line ended the file without
    // a break, the rewritten one does too.
    const std::string lineBreak(BreakOf(value.last->text));
    for (Section& section : key.sections) {
        if (section.last == value.last) {
            section.last = value.first;
        }
    }
    // For a value on one line both ends are the same, and nothing is erased.
    lines_.erase(std::next(value.first), std::next(value.last));
    value.first->text = registry_text::ValueLine(value.name, data) + lineBreak;
    value.first->kind = LineKind::kValue;
    value.last = value.first;
    value.data = data;
}

// Sections ending at this value are moved up while its lines still exist. With A, a comment and B
// below the header, erasing B makes A the last line; erasing A as well makes it the header. The
// caller drops the Value itself.
void RegistryFile::EraseValue(Key& key, const Value& value) {
    for (Section& section : key.sections) {
        if (section.last == value.last) {
            section.last = PreviousOwned(value.first);
        }
    }
    lines_.erase(value.first, std::next(value.last));
}

void RegistryFile::DeleteValue(const std::string& key, const std::string& name) {
    const auto found = keys_.find(Folded(key));
    if (found == keys_.end()) {
        return;
    }
    Key& entry = found->second;
    if (const auto values = entry.values.find(Folded(name)); values != entry.values.end()) {
        for (const Value& value : values->second) {
            EraseValue(entry, value);
        }
        entry.values.erase(values);
    }
}

// The key's own lines go: its [key] lines with the blank line above each, and its values.
// Comments and other lines among them stay where they are.
void RegistryFile::EraseKey(Key& key) {
    // Leaves the entry's iterators pointing at erased lines, so DeleteTree() removes the entry
    // right after each call.
    for (const auto& [name, values] : key.values) {
        for (const Value& value : values) {
            lines_.erase(value.first, std::next(value.last));
        }
    }
    for (const Section& section : key.sections) {
        if (section.header != lines_.begin()) {
            const LineIt above = std::prev(section.header);
            if (above->kind == LineKind::kKept && IsBlankLine(above->text)) {
                lines_.erase(above);
            }
        }
        lines_.erase(section.header);
    }
}

void RegistryFile::DeleteTree(const std::string& key) {
    const std::string folded = Folded(key);
    if (const auto found = keys_.find(folded); found != keys_.end()) {
        EraseKey(found->second);
        keys_.erase(found);
    }
    // The backslash keeps siblings out: deleting "soft\a" takes "soft\a\b" but not "soft\ab". The
    // key itself is handled apart, since a name such as "soft\a b" sorts between it and its
    // subkeys.
    const std::string below = folded + "\\";
    auto it = keys_.lower_bound(below);
    while (it != keys_.end() && StartsWith(it->first, below)) {
        EraseKey(it->second);
        it = keys_.erase(it);
    }
}

std::vector<std::string> RegistryFile::SubKeys(const std::string& key) const {
    const std::string below = Folded(key) + "\\";
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (auto it = keys_.lower_bound(below); it != keys_.end() && StartsWith(it->first, below);
         ++it) {
        // Cuts the name as written by the length of the folded prefix, so it counts on Folded()
        // keeping lengths. Below "Soft", both "Soft\A" and "Soft\A\X" give "A", listed once;
        // "Soft\A\X" alone gives it too.
        const std::string rest = it->second.name.substr(below.size());
        const std::string child = rest.substr(0, rest.find('\\'));
        if (seen.insert(Folded(child)).second) {
            names.push_back(child);
        }
    }
    return names;
}

bool RegistryFile::HasSubKeys(const std::string& key) const {
    const std::string below = Folded(key) + "\\";
    // Names with this prefix stand together in the map, so the first one not below it decides.
    const auto it = keys_.lower_bound(below);
    return it != keys_.end() && StartsWith(it->first, below);
}

// A key that does not exist counts as empty unless something lies below it. Values of other types
// count as values here, though Get() gives nothing for them.
bool RegistryFile::IsEmpty(const std::string& key) const {
    const Key* found = FindKey(key);
    return (found == nullptr || found->values.empty()) && !HasSubKeys(key);
}

}  // namespace clipwerk::platform
