#pragma once
// A piece set and what lies beside it, as one listing of their folder shows them: the pieces under
// the set's piece rule (PieceRule.h), whatever the case of their extension, and every other name
// of the folder, among which the sidecar, the recovery files, the batch script and the .crc file
// are found. Finding a set this way
// costs one read of the folder however many numbers and spellings a piece might have, where a
// lookup of each would cost 999 x 8 of them, each a round trip on a network share.
//
// A listing is what the folder held when it was read: whoever writes into the folder afterwards
// knows what it wrote. While the listing lives, the folder is held open (Files::Hold_Folder), so
// that the operation's every name in it costs one lookup.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
#include "PieceRule.h"

namespace tovik {

struct Path_Rules;

class Set_Listing {
 public:
  // Lists the folder of `base`, the pieces' path without number and extension (/out/movie.avi),
  // for the pieces named under `style`. A folder that does not exist holds nothing; a folder that
  // cannot be read fails as the file primitives fail.
  //
  // Pieces are numbered from 1 whatever their names say: a numbered set that has a piece NAME.000
  // begins there, and its piece 1 is NAME.000, so that every check of a set counts alike.
  Set_Listing(Files& files, const Path_Rules& rules, std::string base,
              Piece_Style style = Piece_Style::Kvx);

  const std::string& Base() const { return base_; }
  // The folder of the set, ending in a separator.
  const std::string& Folder() const { return folder_; }
  // The source's name, the pieces' stem: movie.avi.
  const std::string& Source() const { return source_; }
  Piece_Style Style() const { return style_; }

  // The name of piece `number` as its rule writes it.
  std::string Piece_Name(std::int64_t number) const;
  // The paths of piece `number` under each spelling of its extension listed; on a host whose
  // names ignore case there is at most one.
  std::vector<std::string> Piece_Files(std::int64_t number) const;
  // The path of piece `number`: the one file listed, or the name a split writes when none is.
  // Fails with 75, naming both, when two files differ only in the case of the extension.
  std::string Piece_Path(std::int64_t number) const;
  // The entries of piece `number`, one for each spelling listed, in the order of Piece_Files.
  std::vector<FolderEntry> Piece_Entries(std::int64_t number) const;
  // The numbers of the pieces listed, from the lowest.
  std::vector<std::int64_t> Numbers() const;

  // Every entry of the folder, as listed.
  const std::vector<FolderEntry>& Entries() const { return entries_; }
  // The entry named `name`, as the host compares names.
  std::optional<FolderEntry> Find(std::string_view name) const;
  // `name` in the set's folder.
  std::string Path_Of(std::string_view name) const { return folder_ + std::string(name); }

 private:
  std::string base_;
  std::string folder_;
  std::string source_;
  const Path_Rules& rules_;
  Piece_Style style_;
  std::int64_t first_ = 1;             // what the name of piece 1 says
  std::unique_ptr<Folder_Hold> hold_;  // before the entries: the folder is read through it
  std::vector<FolderEntry> entries_;
  std::map<std::int64_t, std::vector<std::size_t>> pieces_;  // entries by piece number
};

}  // namespace tovik
