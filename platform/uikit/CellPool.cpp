/*
 * Keeps, per reuse identifier, where new cells come from and the cells waiting to be reused;
 * ReusableCellPool calls takeQueued first and make only when nothing waits. A registration holds
 * either a nib or a class, never both, and a registration that cannot produce a cell of the list's
 * class stops the process.
 */
#include "platform/uikit/CellPool.h"

#include "platform/runtime/ProgrammingError.h"

CellPool::CellPool(std::string list, const ClassInfo& cellClass, Caster asCell)
    : list_(std::move(list)), cellClass_(&cellClass), asCell_(asCell) {}

void CellPool::registerNib(const UINibPtr& nib, const std::string& identifier) {
  if (!nib) {
    registrations_.erase(identifier);
    return;
  }
  // Replaces any class registered for the identifier, since the latest registration wins.
  registrations_[identifier] = {nib, nullptr};
}

void CellPool::registerClass(const ClassInfo& cellClass, const std::string& identifier) {
  if (!cellClass.isKindOf(*cellClass_))
    programmingError(list_ + ": class " + cellClass.name() + " registered for '" + identifier +
                     "' is not a " + cellClass_->name());
  registrations_[identifier] = {nullptr, &cellClass};
}

std::shared_ptr<UIView> CellPool::takeQueued(const std::string& identifier) {
  auto queue = queues_.find(identifier);
  // Queues are last in, first out: the cell queued most recently is handed out first.
  if (queue == queues_.end() || queue->second.empty()) return nullptr;
  auto cell = queue->second.back();
  queue->second.pop_back();
  return cell;
}

std::shared_ptr<UIView> CellPool::make(const std::string& identifier) const {
  auto it = registrations_.find(identifier);
  if (it == registrations_.end()) return nullptr;
  std::shared_ptr<UIView> cell;
  if (it->second.nib) {
    UINibPtr nib = it->second.nib;
    // Each call instantiates the nib afresh with no owner, so every cell made is a new object.
    auto objects = nib->instantiateWithOwner(nullptr);
    if (objects.size() == 1) cell = asCell_(objects[0]);
    if (!cell)
      programmingError("nib '" + nib->name() + "' registered for the reuse identifier '" +
                       identifier + "' must hold exactly one top-level object, a " +
                       cellClass_->name());
  } else {
    cell = asCell_(it->second.cellClass->create());
    if (!cell)
      programmingError(list_ + ": class " + it->second.cellClass->name() +
                       " cannot make a cell for '" + identifier + "'");
  }
  return cell;
}

void CellPool::queue(const std::string& identifier, const std::shared_ptr<UIView>& cell) {
  // Removed from its superview even when it is not queued, so a dropped cell leaves the list at
  // once.
  cell->removeFromSuperview();
  if (!identifier.empty()) queues_[identifier].push_back(cell);
}

void CellPool::unregistered(const std::string& identifier) const {
  programmingError(list_ + ": no cell is registered for the reuse identifier '" + identifier + "'");
}
