/*
 * Keeps an object's members in one vector sorted by key bytes, each key once, so that a lookup is
 * a binary search. from_members sets up that order in bulk; insert_or_assign and erase preserve it
 * by working at the position lower_bound gives. Changing a key through a mutable iterator would
 * break the searches. Pointers and references to members must not be used after an insertion or
 * removal.
 */
#include "json/value.h"

#include <algorithm>

namespace korvane::json {

namespace {


}  // namespace

Object Object::from_members(std::vector<Member> members) {
  Object object;
  // Looks for neighbours that are not strictly ascending; finding none, as with zero or one
  // member, lets the vector be used as it came.
  const bool sorted_unique =
      std::adjacent_find(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return !(a.first < b.first); }) == members.end();
  if (!sorted_unique) {
    // Sort positions rather than members, so each member moves once.
    std::vector<std::uint32_t> order(members.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // Stability leaves equal keys in input order, so the last of a run is the latest: keys b, a, b
    // give positions 1, 0, 2, and the b from position 2 survives.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return members[a].first < members[b].first; });
    std::vector<Member> sorted;
    sorted.reserve(members.size());
    for (const std::uint32_t i : order) sorted.push_back(std::move(members[i]));
    members = std::move(sorted);
    // Of each run of equal keys keep the last member.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
      // The test avoids moving a member onto itself.
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  }
  object.members_ = std::move(members);
  return object;
}

const Value* Object::find(std::string_view key) const {
  const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const Member& m, std::string_view k) { return m.first < k; });
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

Value& Object::insert_or_assign(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
    return it->second;
  }
  it = members_.emplace(it, std::move(key), std::move(value));
  return it->second;
}

bool Object::erase(std::string_view key) {
  const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const Member& m, std::string_view k) { return m.first < k; });
  if (it == members_.end() || it->first != key) return false;
  members_.erase(it);
  return true;
}

bool Object::operator==(const Object& other) const { return members_ == other.members_; }

// The variant compares the held alternative before its content; a NaN inside makes a value unequal
// even to itself.
bool Value::operator==(const Value& other) const { return data_ == other.data_; }

}  // namespace korvane::json
