// Counts for people: bytes in binary units that say so, as the command counts space everywhere
// (the --floor option's MiB too are 1,048,576 bytes), and counts with the word that fits them.
#pragma once

#include <cstdint>
#include <string>

namespace clipwerk::cli {

// "12 bytes", "340 KiB", "1.7 MiB", "2.1 GiB": one decimal below ten units, whole units above,
// in the largest unit that leaves at least one of it.
std::string ByteWords(uint64_t bytes);
// "1 piece", "3 pieces": a count with the word that fits it.
std::string Counted(uint64_t count, const std::string& one, const std::string& many);

}  // namespace clipwerk::cli
