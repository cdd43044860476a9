// Recovery files: the plan of a split's, their names, and writing them.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "Counting.h"
#include "Digest.h"
#include "Gf16.h"
#include "HeldFiles.h"
#include "Par2Packets.h"
#include "Path_Rules.h"
#include "PieceHashes.h"
#include "Recovery.h"
#include "RecoveryBlocks.h"
#include "RecoveryState.h"
#include "RunTimeError.h"
#include "SetListing.h"
#include "TemporaryFiles.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

constexpr std::string_view kIndexExtension = ".par2";
constexpr std::string_view kVolumeMark = ".vol";
constexpr std::string_view kCreator = "Created by Tovik Splitter.";

std::string Digits(std::int64_t value, std::size_t width) {
  auto text = std::to_string(value);
  return std::string(width - std::min(width, text.size()), '0') + text;
}

// The packets that describe the set, in the order the files hold them.
std::vector<std::byte> Description(const par2::Hash& setId, const std::vector<std::byte>& main,
                                   const std::vector<par2::File_Entry>& entries) {
  using par2::Packet_Type;
  auto bytes = par2::Packet(setId, Packet_Type::Main, main);
  for (const auto& entry : entries)
    par2::Append(bytes, par2::Packet(setId, Packet_Type::File_Description,
                                     par2::File_Description_Body(entry)));
  for (const auto& entry : entries)
    par2::Append(bytes, par2::Packet(setId, Packet_Type::Slice_Checksums,
                                     par2::Slice_Checksums_Body(entry)));
  par2::Append(bytes, par2::Packet(setId, Packet_Type::Creator, par2::Creator_Body(kCreator)));
  return bytes;
}

// Bytes of the description that every recovery file holds, as one made for the set's names and
// slices measures: the digests it will hold do not change its size.
std::int64_t Description_Bytes(std::string_view source, std::int64_t length, std::int64_t size,
                               std::int64_t block) {
  const auto count = modSplit_Merge::Piece_Count(length, size);
  std::vector<par2::File_Entry> entries(static_cast<std::size_t>(count));
  for (std::int64_t number = 1; number <= count; ++number) {
    auto& entry = entries[static_cast<std::size_t>(number - 1)];
    entry.name = modSplit_Merge::Piece_Name(source, number);
    entry.slices.resize(
        static_cast<std::size_t>(Ceil_Div(std::min(size, length - (number - 1) * size), block)));
  }
  const std::vector<par2::Hash> ids(entries.size());
  return std::ssize(Description({}, par2::Main_Body(block, ids), entries));
}

// Takes the recovery blocks strip by strip into the volumes, each block behind the description
// and the blocks before it in its volume. The blocks are made a group of inputs at a time, as the
// pieces become whole: the sums of each group after the first are added to what the groups before
// it left in the volumes, and the last group's, the blocks whole, are hashed for their packets'
// headers.
class Volume_Sink : public Strip_Sink {
 public:
  Volume_Sink(Files& files, Temporary_Files& written, const std::vector<std::string>& volumes,
              const Recovery_Plan& plan, std::int64_t description, const par2::Hash& setId)
      : written_(written),
        volumes_(volumes),
        plan_(plan),
        description_(description),
        setId_(setId),
        stored_(files) {
    for (const auto& volume : volumes) stored_.Add(written.Temporary_Name(volume));
    for (std::int64_t block = 0; block < plan.blocks; ++block) {
      hashes_.push_back(std::make_unique<Digest>(DigestKind::Md5));
      hashes_.back()->Take(par2::Recovery_Hash_Start(setId, static_cast<std::uint32_t>(block)));
    }
  }

  // The sums of the next group of inputs come; with `last`, of the last.
  void Begin_Group(bool last) { last_ = last; }

  void Take(std::size_t output, std::int64_t offset, std::span<std::byte> bytes) override {
    if (groups_ > 0) {
      // Each worker's own, kept from strip to strip: a strip is a few hundred KiB.
      thread_local std::vector<std::byte> before;
      before.resize(bytes.size());
      stored_.ReadAt(Volume_Of(output), Data_Position(output) + offset, before);
      // Addition in GF(2^16) is exclusive or.
      std::transform(bytes.begin(), bytes.end(), before.begin(), bytes.begin(), std::bit_xor<>());
    }
    if (last_) hashes_[output]->Take(bytes);
  }

  void Write(std::size_t output, std::int64_t offset, std::span<const std::byte> bytes) override {
    Volume(output).WriteAt(Data_Position(output) + offset, bytes);
  }

  // The group's sums are written; after the last, each block's header is put in front of it.
  void End_Group() {
    ++groups_;
    stored_.Close_All();
    if (last_) {
      for (std::size_t output = 0; output < hashes_.size(); ++output) {
        const auto header =
            par2::Recovery_Header(setId_, static_cast<std::uint32_t>(output), plan_.block,
                                  par2::To_Hash(hashes_[output]->Finish()));
        Volume(output).WriteAt(Packet_Position(output), header);
      }
    }
    if (open_ != nullptr) written_.Close(*open_);
    open_ = nullptr;
  }

 private:
  std::size_t Volume_Of(std::size_t output) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(output) / plan_.perVolume);
  }
  std::int64_t Packet_Position(std::size_t output) const {
    const auto within = static_cast<std::int64_t>(output) % plan_.perVolume;
    return 1 + description_ + within * (par2::kRecoveryPrefix + plan_.block);
  }
  std::int64_t Data_Position(std::size_t output) const {
    return Packet_Position(output) + par2::kRecoveryPrefix;
  }

  // The volume of `output`, open; the blocks come in order, so one volume is open at a time.
  OpenFile& Volume(std::size_t output) {
    const auto& volume = volumes_[Volume_Of(output)];
    if (open_ != &volume) {
      if (open_ != nullptr) written_.Close(*open_);
      open_ = &volume;
    }
    return written_.Reopen(volume);
  }

  Temporary_Files& written_;
  const std::vector<std::string>& volumes_;
  const Recovery_Plan& plan_;
  std::int64_t description_;
  par2::Hash setId_;
  Held_Files stored_;  // the volumes, read by the workers for the sums written before
  std::vector<std::unique_ptr<Digest>> hashes_;
  int groups_ = 0;  // written
  bool last_ = false;
  const std::string* open_ = nullptr;  // the volume held open for writing
};

// Writes `bytes` as the whole of `target`'s temporary file.
void Write_Whole(Temporary_Files& written, const std::string& target,
                 std::span<const std::byte> bytes) {
  written.Create(target).WriteAt(1, bytes);
  written.Close(target);
}

}  // namespace

Recovery_Plan Plan_Recovery(std::string_view source, std::int64_t length, std::int64_t size,
                            const Recovery_Request& request) {
  Recovery_Plan plan;
  const auto count = modSplit_Merge::Piece_Count(length, size);
  const auto longest = std::min(size, length);
  const auto widest = Round_Up(longest, 4);
  if (request.block > widest || request.block > kLongestSlice) {
    plan.fault = request.block > widest ? Recovery_Fault::Block_Too_Large
                                        : Recovery_Fault::Block_Above_Limit;
    return plan;
  }
  plan.block = request.block > 0 ? Round_Up(request.block, 4) : std::min(widest, kLongestSlice);
  const auto perPiece = Ceil_Div(longest, plan.block);
  plan.slices = (count - 1) * perPiece + Ceil_Div(length - (count - 1) * size, plan.block);
  if (plan.slices > kMaxSlices) {
    plan.fault = Recovery_Fault::Too_Many_Slices;
    return plan;
  }
  const auto pieces = request.pieces > 0
                          ? std::min(request.pieces, count)
                          : std::max<std::int64_t>(1, Ceil_Div(request.percent * count, 100));
  plan.blocks = std::min(pieces * perPiece, plan.slices);
  const auto room = longest - Description_Bytes(source, length, size, plan.block);
  plan.perVolume =
      std::clamp<std::int64_t>(room / (par2::kRecoveryPrefix + plan.block), 1, plan.blocks);
  plan.volumes = Ceil_Div(plan.blocks, plan.perVolume);
  return plan;
}

Recovery::Recovery(Files& files, const modSplit_Merge& engine, std::size_t workers)
    : files_(files), engine_(engine), workers_(workers) {}

namespace {

// Whether `name` is one of the recovery files of `source`.
bool Is_Recovery_Name(std::string_view name, const std::string& source, const Path_Rules& rules) {
  const bool index = rules.SameName(name, source + std::string(kIndexExtension));
  const bool volume = rules.NameStartsWith(name, source + std::string(kVolumeMark)) &&
                      rules.NameEndsWith(name, kIndexExtension);
  return index || volume;
}

}  // namespace

std::vector<std::string> Recovery::Recovery_Files(const Set_Listing& listing) const {
  std::vector<std::string> paths;
  for (const auto& entry : listing.Entries())
    if (Is_Recovery_Name(entry.name, listing.Source(), engine_.Rules()))
      paths.push_back(listing.Path_Of(entry.name));
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> Recovery::Old_Recovery(const Set_Listing& listing, bool replacing) {
  const auto& source = listing.Source();
  const auto paths = Recovery_Files(listing);
  enum class Kind : char { Empty, Own, Foreign };
  std::vector<Kind> kinds(paths.size(), Kind::Empty);
  // The room for bodies goes back once a file is judged: each file is judged alone.
  par2::Body_Budget budget;
  workers_.Hand_Out(paths.size(), [&](std::size_t, std::size_t at) {
    engine_.Check_Interrupt();
    const auto found = files_.WhatIs(paths[at]);
    if (found.kind == PathEntry::Kind::Regular && found.length == 0) return;
    kinds[at] = Kind::Foreign;
    if (found.kind != PathEntry::Kind::Regular) return;
    std::map<par2::Hash, par2::Found_Set> sets;
    try {
      File file = files_.OpenRegular(paths[at]);
      const auto packets = par2::Scan_Packets(*file, paths[at], budget, nullptr,
                                              [this] { engine_.Check_Interrupt(); });
      file->Close();
      par2::Gather(sets, at, packets);
      for (const auto& body : packets.bodies) budget.Give_Back(std::ssize(body.bytes));
    } catch (const RunTimeError& failure) {
      // A file that cannot be read as a recovery file is no file of this program's: it stays, or
      // stands in the way of new ones.
      if (failure.Number() == failure::kUserInterrupt) throw;
      return;
    }
    bool pieces = false;
    bool others = false;
    for (const auto& set : sets) {
      for (const auto& described : set.second.files) {
        const bool piece =
            modSplit_Merge::Piece_Number(described.second.name, source, engine_.Rules()) > 0;
        (piece ? pieces : others) = true;
      }
    }
    if (pieces && !others) kinds[at] = Kind::Own;
  });
  std::vector<std::string> old;
  for (std::size_t at = 0; at < paths.size(); ++at) {
    if (kinds[at] == Kind::Own) old.push_back(paths[at]);
    if (kinds[at] == Kind::Foreign && replacing)
      throw RunTimeError(failure::kFileExists,
                         paths[at] + " is not a recovery file of this program for " + source);
  }
  return old;
}

void Recovery::Drop_Leftovers(const Set_Listing& listing) {
  for (const auto& entry : listing.Entries()) {
    const std::string_view name = entry.name;
    if (name.ends_with(kTemporary) &&
        Is_Recovery_Name(name.substr(0, name.size() - kTemporary.size()), listing.Source(),
                         engine_.Rules()))
      files_.Delete(listing.Path_Of(name));
  }
}

void Recovery::Drop_Old_Recovery(const std::vector<std::string>& old) {
  for (const auto& path : old) files_.Delete(path);
}

Recovery::Pending::Pending(std::unique_ptr<Temporary_Files> written)
    : written_(std::move(written)) {}
Recovery::Pending::~Pending() = default;
Recovery::Pending::Pending(Pending&&) noexcept = default;
Recovery::Pending& Recovery::Pending::operator=(Pending&&) noexcept = default;

std::vector<std::string> Recovery::Pending::Commit() {
  written_->Commit();
  auto names = written_->Targets();
  std::sort(names.begin(), names.end());
  return names;
}

// What a builder works with: the set's order and description known from the start, the threads
// that hash the pieces as each becomes whole, and the one that combines them into the blocks a
// group of whole pieces at a time.
struct Recovery::Builder::Work {
  Work(Files& files, const modSplit_Merge& engine, Workers& workers, std::string base,
       const Recovery_Plan& plan, const std::vector<std::int64_t>& lengths,
       const std::vector<par2::Hash>& heads);
  ~Work();
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  void Create_Volumes();
  void Combine();
  std::size_t Group_End(std::size_t first);
  void Hash();
  void Fail(std::exception_ptr failure);
  void Check() const;
  // The packets that describe the set, its entries as they stand, in the set's order.
  std::vector<std::byte> Set_Description() const {
    std::vector<par2::File_Entry> sorted;
    for (const auto at : order) sorted.push_back(entries[at]);
    return Description(setId, main, sorted);
  }

  Files& files;
  const modSplit_Merge& engine;
  Workers& workers;
  std::string base;
  Recovery_Plan plan;
  std::vector<par2::File_Entry> entries;  // in piece order
  std::vector<std::size_t> order;         // the set's order, by index into entries
  std::vector<std::byte> main;            // the body of its main packet
  par2::Hash setId{};
  std::int64_t description = 0;          // bytes of it, at the start of every file
  std::vector<Block_Input> inputs;       // in piece order, which they are whole in
  std::vector<std::size_t> firstInputs;  // by piece, and the end of the inputs after the last
  std::vector<std::int64_t> inputBytes;  // of the inputs before each, and in all after the last
  std::vector<std::uint32_t> logs;       // each input's, from the set's order
  Held_Files pieces;
  std::unique_ptr<Temporary_Files> written;
  std::vector<std::string> volumes;

  std::mutex mutex;
  std::condition_variable arrived;   // a piece is whole, the last has come, or the work is to stop
  std::size_t wholeCount = 0;        // of the pieces, which become whole in order
  std::deque<std::size_t> unhashed;  // pieces whole and not yet hashed
  bool ending = false;               // no more pieces come
  std::atomic<bool> stopping = false;  // the work is to stop where it is
  std::exception_ptr failure;
  std::vector<std::thread> threads;  // the combining one first, then the hashing ones
};

namespace {

// Threads that hash pieces beside the combining: MD5 runs at a few hundred MB/s a core.
constexpr std::size_t kHashers = 3;
// Bytes of input below which a group is not worth reading the blocks again for.
constexpr std::int64_t kLeastGroup = std::int64_t{64} << 20;

RunTimeError Changed_While_Split(const std::string& source) {
  return RunTimeError(failure::kPathFileAccess, source + " changed while it was split");
}

}  // namespace

Recovery::Builder::Work::Work(Files& files_, const modSplit_Merge& engine_, Workers& workers_,
                              std::string base_, const Recovery_Plan& plan_,
                              const std::vector<std::int64_t>& lengths,
                              const std::vector<par2::Hash>& heads)
    : files(files_),
      engine(engine_),
      workers(workers_),
      base(std::move(base_)),
      plan(plan_),
      entries(lengths.size()),
      pieces(files_),
      written(std::make_unique<Temporary_Files>(
          files_, base.substr(0, base.size() - engine_.Name_Of(base).size()),
          std::string(kTemporary))) {
  for (std::size_t at = 0; at < entries.size(); ++at) {
    auto& entry = entries[at];
    entry.name =
        modSplit_Merge::Piece_Name(engine.Name_Of(base), static_cast<std::int64_t>(at) + 1);
    entry.length = lengths[at];
    entry.md5_16k = heads[at];
    entry.id = par2::File_Id(entry.md5_16k, entry.length, entry.name);
    entry.slices.resize(static_cast<std::size_t>(Ceil_Div(entry.length, plan.block)));
    const auto file =
        pieces.Add(modSplit_Merge::Piece_Name(base, static_cast<std::int64_t>(at) + 1));
    firstInputs.push_back(inputs.size());
    for (std::int64_t start = 0; start < entry.length; start += plan.block)
      inputs.push_back({file, start + 1, std::min(plan.block, entry.length - start)});
  }
  firstInputs.push_back(inputs.size());
  inputBytes.push_back(0);
  for (const auto& input : inputs) inputBytes.push_back(inputBytes.back() + input.length);
  // A source that changed since the plan was made has other slices than its blocks count on.
  if (std::ssize(inputs) != plan.slices) throw Changed_While_Split(engine.Name_Of(base));
  order.resize(entries.size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return par2::Id_Less(entries[a].id, entries[b].id);
  });
  // Each slice's constant follows the set's order; the inputs are taken in the pieces' order.
  std::vector<std::size_t> firstSlice(entries.size());
  for (std::size_t at = 0, slice = 0; at < order.size();
       slice += entries[order[at]].slices.size(), ++at)
    firstSlice[order[at]] = slice;
  const auto constants = gf16::Input_Logs(inputs.size());
  for (std::size_t at = 0; at < entries.size(); ++at)
    for (std::size_t slice = 0; slice < entries[at].slices.size(); ++slice)
      logs.push_back(constants[firstSlice[at] + slice]);
  std::vector<par2::Hash> ids;
  for (const auto at : order) ids.push_back(entries[at].id);
  main = par2::Main_Body(plan.block, ids);
  setId = par2::Md5_Of(main);
  // The digests change no size: the description is measured now and written at the end.
  description = std::ssize(Set_Description());
  const auto width = std::to_string(plan.blocks).size();
  for (std::int64_t first = 0; first < plan.blocks; first += plan.perVolume) {
    const auto held = std::min(plan.perVolume, plan.blocks - first);
    volumes.push_back(base + std::string(kVolumeMark) + Digits(first, width) + "+" +
                      Digits(held, width) + std::string(kIndexExtension));
  }
  threads.emplace_back([this] { Combine(); });
  for (std::size_t hasher = 0; hasher < kHashers; ++hasher)
    threads.emplace_back([this] { Hash(); });
}

Recovery::Builder::Work::~Work() {
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  arrived.notify_all();
  for (auto& thread : threads) thread.join();
}

void Recovery::Builder::Work::Fail(std::exception_ptr failed) {
  {
    const std::lock_guard lock(mutex);
    if (!failure) failure = std::move(failed);
    stopping = true;
  }
  arrived.notify_all();
}

void Recovery::Builder::Work::Check() const {
  if (stopping) throw RunTimeError(failure::kUserInterrupt);
  engine.Check_Interrupt();
}

void Recovery::Builder::Work::Create_Volumes() {
  for (const auto& volume : volumes) {
    written->Create(volume);
    written->Close(volume);
  }
}

void Recovery::Builder::Work::Combine() {
  try {
    Volume_Sink sink(files, *written, volumes, plan, description, setId);
    Block_Combiner combiner(workers, gf16::Best_Kernel(), kStripMemory,
                            [this](std::int64_t, std::int64_t) { Check(); });
    for (std::size_t first = 0; first < inputs.size();) {
      const auto end = Group_End(first);
      // The volumes go beside the first piece, in a folder that may have been made for it.
      if (first == 0) Create_Volumes();
      sink.Begin_Group(end == inputs.size());
      combiner.Combine(
          pieces, std::span(inputs).subspan(first, end - first),
          static_cast<std::size_t>(plan.blocks), plan.block,
          [this, first](std::size_t exponent, std::size_t input) {
            return gf16::Exp(std::uint64_t{logs[first + input]} * exponent);
          },
          sink);
      sink.End_Group();
      first = end;
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

// The end of the group of inputs from `first`: those of the pieces whole by now, once they are
// the last or hold at least as many bytes as the blocks, which each group reads and writes again.
std::size_t Recovery::Builder::Work::Group_End(std::size_t first) {
  const auto least = std::max(plan.blocks * plan.block, kLeastGroup);
  std::unique_lock lock(mutex);
  const auto end = [this] { return firstInputs[wholeCount]; };
  arrived.wait(lock, [&] {
    return stopping || ending || end() == inputs.size() ||
           inputBytes[end()] - inputBytes[first] >= least;
  });
  if (stopping) throw RunTimeError(failure::kUserInterrupt);
  if (end() == first)
    throw modSplit_Merge::Changed(
        modSplit_Merge::Piece_Name(base, static_cast<std::int64_t>(wholeCount) + 1));
  return end();
}

// The pieces' digests, each piece read once it is whole: the first 16 KiB must be those its
// factors were taken from, or the source changed while it was split.
void Recovery::Builder::Work::Hash() {
  std::vector<std::byte> buffer;
  for (;;) {
    std::size_t at = 0;
    {
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return stopping || ending || !unhashed.empty(); });
      if (stopping || unhashed.empty()) return;
      at = unhashed.front();
      unhashed.pop_front();
    }
    try {
      auto& entry = entries[at];
      const auto piece = pieces.Open(at);
      auto hashes = Hash_Piece(*piece, plan.block, entry.length,
                               {.whole = true, .between = [this] { Check(); }}, buffer);
      if (hashes.md5Head != entry.md5_16k) throw Changed_While_Split(engine.Name_Of(base));
      entry.md5 = hashes.md5;
      entry.slices = std::move(hashes.slices);
    } catch (...) {
      Fail(std::current_exception());
      return;
    }
  }
}

Recovery::Builder::Builder(std::unique_ptr<Work> work) : work_(std::move(work)) {}
Recovery::Builder::~Builder() = default;
Recovery::Builder::Builder(Builder&&) noexcept = default;
Recovery::Builder& Recovery::Builder::operator=(Builder&&) noexcept = default;

void Recovery::Builder::Piece_Whole(std::int64_t number, const FileIdentity& identity) {
  const auto at = static_cast<std::size_t>(number - 1);
  work_->pieces.Expect(at, identity);
  {
    const std::lock_guard lock(work_->mutex);
    work_->wholeCount = at + 1;
    work_->unhashed.push_back(at);
  }
  work_->arrived.notify_all();
}

Recovery::Pending Recovery::Builder::Finish(bool flush) {
  auto& work = *work_;
  {
    // The hashers end once nothing is left to hash, the combining once the last block is made.
    const std::lock_guard lock(work.mutex);
    work.ending = true;
  }
  work.arrived.notify_all();
  for (auto& thread : work.threads) thread.join();
  work.threads.clear();
  if (work.failure) std::rethrow_exception(work.failure);
  work.Check();
  const auto description = work.Set_Description();
  for (const auto& volume : work.volumes) {
    work.written->Reopen(volume).WriteAt(1, description);
    work.written->Close(volume);
  }
  Write_Whole(*work.written, work.base + std::string(kIndexExtension), description);
  work.pieces.Close_All();
  if (flush) work.written->Flush([&work] { work.Check(); });
  work.Check();
  return Pending(std::move(work.written));
}

Recovery::Builder Recovery::Start_Recovery(const std::string& base,
                                           const std::vector<std::int64_t>& lengths,
                                           const std::vector<par2::Hash>& heads,
                                           const Recovery_Plan& plan) {
  return Builder(
      std::make_unique<Builder::Work>(files_, engine_, workers_, base, plan, lengths, heads));
}

std::vector<par2::Hash> Recovery::Piece_Heads(OpenFile& source, std::int64_t size) {
  const auto length = source.Length();
  std::vector<par2::Hash> heads;
  std::vector<std::byte> head;
  for (std::int64_t start = 0; start < length; start += size) {
    head.resize(static_cast<std::size_t>(std::min({par2::kHashedHead, size, length - start})));
    source.ReadAt(start + 1, head);
    heads.push_back(par2::Md5_Of(head));
  }
  return heads;
}

std::vector<std::string> Recovery::Write_Recovery(const std::string& base, std::int64_t count,
                                                  const Recovery_Plan& plan, bool flush) {
  std::vector<std::int64_t> lengths;
  std::vector<par2::Hash> heads;
  std::vector<FileIdentity> identities;
  for (std::int64_t number = 1; number <= count; ++number) {
    File piece = files_.OpenRegular(modSplit_Merge::Piece_Name(base, number));
    identities.push_back(piece->Identity());
    lengths.push_back(identities.back().length);
    heads.push_back(Piece_Heads(*piece, lengths.back()).front());
    piece->Close();
  }
  auto builder = Start_Recovery(base, lengths, heads, plan);
  for (std::int64_t number = 1; number <= count; ++number)
    builder.Piece_Whole(number, identities[static_cast<std::size_t>(number - 1)]);
  return builder.Finish(flush).Commit();
}

}  // namespace tovik
