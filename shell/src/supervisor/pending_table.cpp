#include "pending_table.hpp"

namespace lumavane::supervisor {

void PendingTable::insert(const std::string& key, std::shared_ptr<ReplySlot> slot) {
  auto [it, inserted] = entries_.try_emplace(key, slot);
  if (!inserted) {
    it->second->cancel();
    it->second = std::move(slot);
  }
}

std::shared_ptr<ReplySlot> PendingTable::take(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  auto slot = std::move(it->second);
  entries_.erase(it);
  return slot;
}

void PendingTable::remove(const std::string& key, const std::shared_ptr<ReplySlot>& slot) {
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second == slot) entries_.erase(it);
}

std::vector<std::shared_ptr<ReplySlot>> PendingTable::take_all() {
  std::vector<std::shared_ptr<ReplySlot>> slots;
  slots.reserve(entries_.size());
  for (auto& [key, slot] : entries_) slots.push_back(std::move(slot));
  entries_.clear();
  return slots;
}

}  // namespace lumavane::supervisor
