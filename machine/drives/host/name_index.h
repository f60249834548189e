#pragma once
// An index of short names kept elsewhere (DOS names of a folder, a few bytes
// each), by their numbers there: open addressing over a table of numbers, so
// that adding a name neither allocates a node nor copies the name, and the
// index stays right when the names' container is moved or copied.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace machine {

class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Empties the index, with room for `count` names.
  void Reset(size_t count) {
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    slots_.assign(slots, kNone);
    used_ = 0;
  }

  // The number of the name equal to `name`, or kNone; `nameOf(n)` gives the
  // name numbered n as a string_view.
  template <typename NameOf>
  uint32_t Find(std::string_view name, const NameOf& nameOf) const {
    if (used_ == 0) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
      const uint32_t n = slots_[at];
      if (n == kNone || nameOf(n) == name) return n;
    }
  }

  // Adds the name numbered `number`; false, and nothing added, when an equal
  // name is there already.
  template <typename NameOf>
  bool Insert(uint32_t number, const NameOf& nameOf) {
    // At most half the slots in use, so that every search meets a free one.
    if ((used_ + 1) * 2 > slots_.size()) Grow(nameOf);
    const std::string_view name = nameOf(number);
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
      const uint32_t n = slots_[at];
      if (n == kNone) {
        slots_[at] = number;
        ++used_;
        return true;
      }
      if (nameOf(n) == name) return false;
    }
  }

 private:
  // FNV-1a: a few bytes a name, so a short loop beats a general hash.
  static size_t Hash(std::string_view name) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : name) {
      h ^= static_cast<uint8_t>(c);
      h *= 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
  }

  template <typename NameOf>
  void Grow(const NameOf& nameOf) {
    std::vector<uint32_t> old;
    old.swap(slots_);
    Reset(old.size());
    for (const uint32_t n : old) {
      if (n != kNone) Insert(n, nameOf);
    }
  }

  std::vector<uint32_t> slots_;
  size_t used_ = 0;
};

}  // namespace machine
