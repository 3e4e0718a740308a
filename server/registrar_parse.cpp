/*
 * Turns registrar script text into ScriptKey trees by recursive descent. ExpandReplacements is a
 * separate pass over the raw text and has to run before ParseRegistrarScript, since the parser
 * gives "%" no meaning. One Tokens object is passed by reference through ParseBody and ParseKey,
 * which call each other for nested keys, so its read position is the state they share. A malformed
 * key or value makes each caller up the chain return false.
 */
#include "server/registrar_parse.h"

#include <cctype>

namespace clipwerk::server {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because std::tolower is undefined for a negative char, which a byte
        // of UTF-8 text can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

struct Token {
    std::string text;
    bool quoted = false;
    // A quoted token never matches, so 'val' or 'Delete' in quotes is a plain name and not a
    // keyword.
    bool Is(const char* word) const { return !quoted && SameText(text, word); }
};

class Tokens {
public:
    // Keeps a reference, so the string must outlive this object.
    explicit Tokens(const std::string& text) : text_(text) {}

    // False at the end of the script or at an unterminated string.
    bool Next(Token* token) {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
        if (at_ >= text_.size()) {
            return false;
        }
        token->text.clear();
        token->quoted = text_[at_] == '\'';
        if (token->quoted) {
            return Quoted(token);
        }
        // Words end at blanks only, so that "{6B1E2F3B-...}" is one name and "{" alone a brace.
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_]))) {
            token->text.push_back(text_[at_++]);
        }
        return true;
    }

    // The next token without taking it.
    bool Peek(Token* token) {
        const size_t saved = at_;
        const bool got = Next(token);
        at_ = saved;
        return got;
    }

private:
    // 'text', with '' standing for one quote.
    bool Quoted(Token* token) {
        // The first step passes the opening quote. In 'a''b' the quote after a has another behind
        // it, so one quote is added and both are passed; the last quote stands alone and ends the
        // token as a'b.
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] == '\'') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
                    token->text.push_back('\'');
                    ++at_;
                    continue;
                }
                ++at_;
                return true;
            }
            token->text.push_back(text_[at_]);
        }
        return false;
    }

    const std::string& text_;
    size_t at_ = 0;
};

bool IsPunctuation(const Token& token) {
    return !token.quoted && (token.text == "{" || token.text == "}" || token.text == "=");
}

// "= s 'data'" after a key or value name.
bool ParseStringValue(Tokens& tokens, std::string* data) {
    // Accepts only the type s. The data may be quoted or a bare word, but not a bare brace or
    // equals sign, and *data is written only on success.
    Token type;
    Token value;
    return tokens.Next(&type) && type.Is("s") && tokens.Next(&value) && !IsPunctuation(value) &&
           (*data = value.text, true);
}

bool ParseKey(Tokens& tokens, const Token& first, ScriptKey* key);

// Keys and values up to the closing brace, which is taken.
bool ParseBody(Tokens& tokens, ScriptKey* key) {
    Token token;
    while (tokens.Next(&token)) {
        if (token.Is("}")) {
            return true;
        }
        if (token.Is("val")) {
            Token name;
            Token equals;
            std::string data;
            if (!tokens.Next(&name) || IsPunctuation(name) || !tokens.Next(&equals) ||
                !equals.Is("=") || !ParseStringValue(tokens, &data)) {
                return false;
            }
            key->values.emplace_back(name.text, data);
            continue;
        }
        ScriptKey subkey;
        if (!ParseKey(tokens, token, &subkey)) {
            return false;
        }
        key->subkeys.push_back(std::move(subkey));
    }
    // The tokens ran out before the closing brace.
    return false;
}

bool ParseKey(Tokens& tokens, const Token& first, ScriptKey* key) {
    Token name = first;
    const std::pair<const char*, ScriptKey::Mode> modes[] = {
        {"NoRemove", ScriptKey::Mode::kNoRemove},
        {"ForceRemove", ScriptKey::Mode::kForceRemove},
        {"Delete", ScriptKey::Mode::kDelete}};
    // A prefix word sets the mode and the token behind it becomes the name: "NoRemove CLSID" gives
    // kNoRemove and CLSID. A prefix with nothing behind it fails.
    for (const auto& [word, mode] : modes) {
        if (name.Is(word)) {
            key->mode = mode;
            if (!tokens.Next(&name)) {
                return false;
            }
        }
    }
    if (IsPunctuation(name)) {
        return false;
    }
    key->name = name.text;
    Token next;
    // Both parts are optional, but the default value must come before the body. Peeking leaves any
    // other token in place for the caller, which reads it as the next key, value or brace.
    if (tokens.Peek(&next) && next.Is("=")) {
        tokens.Next(&next);
        std::string data;
        if (!ParseStringValue(tokens, &data)) {
            return false;
        }
        key->defaultValue = data;
    }
    if (tokens.Peek(&next) && next.Is("{")) {
        tokens.Next(&next);
        return ParseBody(tokens, key);
    }
    return true;
}

std::string RootName(const std::string& name) {
    const std::pair<const char*, const char*> roots[] = {
        {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKCU", "HKEY_CURRENT_USER"},
        {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKU", "HKEY_USERS"},
        {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT"},
        {"HKEY_CURRENT_USER", "HKEY_CURRENT_USER"},
        {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
        {"HKEY_USERS", "HKEY_USERS"}};
    for (const auto& [shortName, fullName] : roots) {
        if (SameText(name, shortName)) {
            return fullName;
        }
    }
    return {};
}

const std::string* FindReplacement(const Replacements& replacements, const std::string& name) {
    for (const auto& [key, value] : replacements) {
        if (SameText(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

}  // namespace

bool ExpandReplacements(const std::string& script, const Replacements& replacements,
                        std::string* out) {
    out->clear();
    for (size_t at = 0; at < script.size(); ++at) {
        if (script[at] != '%') {
            out->push_back(script[at]);
            continue;
        }
        const size_t end = script.find('%', at + 1);
        if (end == std::string::npos) {
            return false;
        }
        const std::string name = script.substr(at + 1, end - at - 1);
        const std::string* value = name.empty() ? nullptr : FindReplacement(replacements, name);
        if (!name.empty() && value == nullptr) {
            return false;
        }
        // "%%" has an empty name and yields one "%". An inserted value is not scanned again,
        // because the search resumes behind the closing "%": in "a%X%b" at goes from 1 to 3, and
        // the loop steps on to b.
        out->append(name.empty() ? std::string("%") : *value);
        at = end;
    }
    return true;
}

bool ParseRegistrarScript(const std::string& text, std::vector<ScriptKey>* roots) {
    Tokens tokens(text);
    Token token;
    while (tokens.Next(&token)) {
        ScriptKey root;
        Token brace;
        // Roots take no prefix word: "NoRemove HKCR" fails, as RootName knows no such root and
        // returns an empty name. Finished roots are appended, so after a false result *roots may
        // still hold the earlier ones.
        root.name = RootName(token.text);
        root.mode = ScriptKey::Mode::kNoRemove;
        if (token.quoted || root.name.empty() || !tokens.Next(&brace) || !brace.Is("{") ||
            !ParseBody(tokens, &root)) {
            return false;
        }
        roots->push_back(std::move(root));
    }
    return true;
}

}  // namespace clipwerk::server
