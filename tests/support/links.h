// Links for the tests. Hard links exist on both systems; symbolic links are made only on
// systems whose tests build the rows that need them.
#pragma once

#include <filesystem>
#include <string>

namespace clipwerk::test {

// True when `link` now names the file `existing` names.
inline bool MakeHardLink(const std::string& existing, const std::string& link) {
    std::error_code error;
    std::filesystem::create_hard_link(std::u8string(existing.begin(), existing.end()),
                                      std::u8string(link.begin(), link.end()), error);
    return !error;
}

// Whether two names that differ only in letter case lead to one file in the tests' folders:
// Windows folders ignore case, Linux ones (without the casefold flag) do not.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

}  // namespace clipwerk::test
