/*
 * Records earlier copies of files, each under a folder number and a name. Folder texts are
 * interned to numbers, and each distinct name is stored once in 64K-character blocks addressed by
 * one flat offset. An open-addressing table (slots_) with linear probing holds, per path, the
 * index of that path's chain head in copies_, and copies of the same path are linked through Next.
 * Add grows the table and puts each new copy at the head of its chain. SortChains reorders every
 * chain by version and marks repeated versions gone, and Find answers a path's head.
 */
#include "engine/Earliercopystore.h"

#include <algorithm>

namespace {

// A name and its terminator must fit inside a single block, since offsets are split by this size.
const size_t kNameBlock = 1 << 16;  // characters of a block of names

size_t HashOf(uint32_t folder, std::wstring_view name) {
  // The folder number is mixed into the starting value, and then each character is XORed in and
  // multiplied.
  size_t h = 1469598103u ^ (static_cast<size_t>(folder) * 0x9E3779B1u);
  for (wchar_t c : name) h = (h ^ static_cast<size_t>(c)) * 16777619u;
  return h;
}

}  // namespace

std::wstring_view clEarlierCopyStore::Name(const EARLIER_COPY& copy) const {
  // Splits the flat offset into a block and a position: offset 70000 gives block 1, position 4464.
  // The view runs up to the stored terminator.
  return std::wstring_view(name_blocks_[copy.Name / kNameBlock].get() + copy.Name % kNameBlock);
}

void clEarlierCopyStore::FullPath(const EARLIER_COPY& copy, std::wstring& out) const {
  const std::wstring& version = versions_[copy.Version];
  const std::wstring& folder = FolderPath(copy.Folder);
  const std::wstring_view name = Name(copy);
  out.clear();
  out.reserve(version.size() + folder.size() + name.size() + 2);
  out.append(version).append(1, L'\\').append(folder).append(1, L'\\').append(name);
}

uint32_t clEarlierCopyStore::FolderNumber(std::wstring_view folder, bool make) {
  // Copies come folder by folder: the last folder is kept.
  if (last_folder_number_ != kNoCopy && folder == last_folder_) return last_folder_number_;
  last_folder_.assign(folder);
  const auto it = folder_numbers_.find(last_folder_);
  if (it != folder_numbers_.end()) return last_folder_number_ = it->second;
  if (!make) {
    // last_folder_ already holds this text, but with no number set, the next call searches the map
    // again.
    last_folder_number_ = kNoCopy;
    return kNoCopy;
  }
  const uint32_t number = static_cast<uint32_t>(folder_paths_.size());
  // Stores a pointer to the map's own key, so the folder text is kept once. The new number equals
  // its place in folder_paths_.
  folder_paths_.push_back(&folder_numbers_.emplace(last_folder_, number).first->first);
  return last_folder_number_ = number;
}

uint32_t clEarlierCopyStore::StoreName(std::wstring_view name) {
  // Starts a fresh block when the name plus terminator would not fit, and the tail of the old
  // block stays unused.
  if (name_blocks_.empty() || name_used_ + name.size() + 1 > kNameBlock) {
    name_blocks_.emplace_back(new wchar_t[kNameBlock]);
    name_used_ = 0;
  }
  wchar_t* at = name_blocks_.back().get() + name_used_;
  std::copy(name.begin(), name.end(), at);
  at[name.size()] = 0;
  // Offset is block index times kNameBlock plus the position within the block.
  const uint32_t where = static_cast<uint32_t>((name_blocks_.size() - 1) * kNameBlock + name_used_);
  name_used_ += name.size() + 1;
  return where;
}

uint32_t* clEarlierCopyStore::Slot(uint32_t folder, std::wstring_view name) {
  // The mask needs a power-of-two size, which starting at 1024 and doubling keeps. The probe
  // always ends because Add keeps at most half the slots used.
  const size_t mask = slots_.size() - 1;
  for (size_t i = HashOf(folder, name) & mask;; i = (i + 1) & mask) {
    const uint32_t head = slots_[i];
    if (head == kNoCopy) return &slots_[i];
    const EARLIER_COPY& c = copies_[head];
    // A slot matches when its head copy has the same folder and name.
    if (c.Folder == folder && Name(c) == name) return &slots_[i];
  }
}

void clEarlierCopyStore::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  // Each head is reinserted, and its chain moves with it because the Next links are untouched.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, kNoCopy);
  for (uint32_t head : old)
    if (head != kNoCopy) *Slot(copies_[head].Folder, Name(copies_[head])) = head;
}

uint32_t clEarlierCopyStore::Add(uint32_t version, std::wstring_view relative, EARLIER_COPY_STATE state) {
  const size_t slash = relative.rfind(L'\\');
  // Rejects a path with no backslash, a name longer than kMaxName, or a store with no index left
  // below kNoCopy.
  if (slash == std::wstring_view::npos || relative.size() - slash - 1 > kMaxName || copies_.size() >= kNoCopy - 1)
    return kNoCopy;
  const std::wstring_view name = relative.substr(slash + 1);
  const uint32_t folder = FolderNumber(relative.substr(0, slash), true);
  // Grows before the used slots would pass half. With 1024 slots, growth comes when paths_ reaches
  // 512, and an empty table grows on the first Add.
  if ((paths_ + 1) * 2 > slots_.size()) Grow();
  uint32_t* slot = Slot(folder, name);
  EARLIER_COPY copy;
  copy.Folder = folder;
  copy.Version = version;
  copy.State = state;
  // A second copy of a path shares the first one's name.
  copy.Name = *slot == kNoCopy ? StoreName(name) : copies_[*slot].Name;
  // The new copy becomes the chain head and links to the previous head.
  copy.Next = *slot;
  if (*slot == kNoCopy) ++paths_;
  const uint32_t index = static_cast<uint32_t>(copies_.size());
  copies_.push_back(copy);
  *slot = index;
  return index;
}

uint32_t clEarlierCopyStore::Find(std::wstring_view relative) {
  const size_t slash = relative.rfind(L'\\');
  // With no table there is nothing to probe, so the path is reported absent.
  if (slash == std::wstring_view::npos || slots_.empty()) return kNoCopy;
  const uint32_t folder = FolderNumber(relative.substr(0, slash), false);
  if (folder == kNoCopy) return kNoCopy;
  // Gives the path's chain head, or kNoCopy when the path is not stored.
  return *Slot(folder, relative.substr(slash + 1));
}

size_t clEarlierCopyStore::SortChains() {
  size_t dropped = 0;
  std::vector<uint32_t> chain;
  for (uint32_t& head : slots_) {
    // Empty slots and single-copy chains need no sorting.
    if (head == kNoCopy || copies_[head].Next == kNoCopy) continue;
    chain.clear();
    for (uint32_t i = head; i != kNoCopy; i = copies_[i].Next) chain.push_back(i);
    // The version's number is its place, newest first; added order breaks ties.
    std::stable_sort(chain.begin(), chain.end(),
                     [this](uint32_t a, uint32_t b) { return copies_[a].Version < copies_[b].Version; });
    // Slots are never emptied (a hole would cut the probes of other paths):
    // gone copies stay in their chain.
    uint32_t* link = &head;
    // kNoCopy stands for no version seen yet in this chain.
    uint32_t lastVersion = kNoCopy;
    for (uint32_t index : chain) {
      EARLIER_COPY& c = copies_[index];
      if (c.State != EARLIER_COPY_GONE) {
        // After sorting, copies of one version are adjacent, and the one added last comes first
        // and is kept. For example, if version 3 is added twice, the first addition is marked
        // gone.
        if (c.Version == lastVersion) {
          c.State = EARLIER_COPY_GONE;  // the same copy named twice
          ++dropped;
        } else {
          lastVersion = c.Version;
        }
      }
      *link = index;
      // Relinks the chain in sorted order, starting at the slot. The last copy's Next is cleared
      // after the loop.
      link = &c.Next;
    }
    *link = kNoCopy;
  }
  // Counts only the copies marked gone by this call.
  return dropped;
}
