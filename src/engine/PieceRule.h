#pragma once
// How the pieces of a set are named. This program writes NAME001.kVx, NAME002.kVx, ... (the kVx
// rule, modSplit_Merge::Piece_Name). Other tools write NAME.001, NAME.002, ... (7-Zip's volumes,
// GNU split -d, HJSplit), some from NAME.000 (Total Commander, Krusader), and past 999 with more
// digits (NAME.1000): the numbered rule. A set is read under the rule that the name of its chosen
// piece follows, so that NAME.001 and NAME001.kVx beside each other are two sets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct Path_Rules;

enum class Piece_Style { Kvx, Numbered };

// The piece extension ".kVx" in any case (".KVX", ".kvx"), as copies through FAT or Windows give
// it, ends `name`.
bool Has_Kvx_Extension(std::string_view name);

// The rule that the file name `name` follows as a piece: the kVx extension in any case after
// at least one character and three digits, or a full stop and three to five digits after at least
// one character; nothing for any other name. Five digits at most, so that no name asks a check to
// look at more than 99999 pieces.
std::optional<Piece_Style> Style_Of(std::string_view name);

// The number written after the full stop of the numbered piece `name` of the set whose stem is
// `stem`, compared as the host's `rules` compare names; -1 when it names none. Numbers of more
// than three digits are written without leading zeros, as 7-Zip writes them, so that each number
// has one name: "x.0001" is no piece.
std::int64_t Numbered_Suffix(std::string_view name, std::string_view stem, const Path_Rules& rules);
// stem + "." + the number in at least three digits: "x.007", "x.1000".
std::string Numbered_Name(std::string_view stem, std::int64_t suffix);

// The piece path `piece` without its number and extension under `style`: "/out/a.7z.002" gives
// "/out/a.7z", "/out/movie.avi002.kVx" "/out/movie.avi".
std::string Base_Of(std::string_view piece, Piece_Style style);

}  // namespace tovik
