#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIView.h"

// The cells of a scrolling list that are not on show: where new ones come from (a nib or a
// class registered per reuse identifier) and the ones that left the list, queued per identifier
// until they are handed out again. Collection and table views keep one each; what a list does to
// a cell beyond that (highlight, selection, frame) stays with the list.
//
// Untyped: cells are kept as views and checked against the list's cell class when made.
// ReusableCellPool below gives them their type.
class CellPool {
 public:
  // The latest registration of an identifier wins; a null nib removes the registration.
  void registerNib(const UINibPtr& nib, const std::string& identifier);
  // A class that is not of the list's cell class is a programming error.
  void registerClass(const ClassInfo& cellClass, const std::string& identifier);

 protected:
  // `list` names the list in messages ("table view"); every cell is a `cellClass`, and `asCell`
  // gives an object as that C++ type (none when it is not one).
  using Caster = std::shared_ptr<UIView> (*)(const NSObjectPtr&);
  CellPool(std::string list, const ClassInfo& cellClass, Caster asCell);

  // The cell queued last for the identifier, taken off its queue; none when none waits.
  std::shared_ptr<UIView> takeQueued(const std::string& identifier);
  // A new cell from the identifier's registration; none without one. A nib that does not hold
  // exactly one cell, or a class whose object is no cell, is a programming error.
  std::shared_ptr<UIView> make(const std::string& identifier) const;
  // The cell leaves its superview and waits in the identifier's queue (an empty identifier:
  // it is only removed, as a cell made by hand without one is not reused).
  void queue(const std::string& identifier, const std::shared_ptr<UIView>& cell);
  [[noreturn]] void unregistered(const std::string& identifier) const;

 private:
  struct Registration {
    UINibPtr nib;
    const ClassInfo* cellClass = nullptr;
  };

  std::string list_;
  const ClassInfo* cellClass_;
  Caster asCell_;
  std::map<std::string, Registration> registrations_;
  std::map<std::string, std::vector<std::shared_ptr<UIView>>> queues_;
};

// A CellPool of one kind of cell (UICollectionViewCell, UITableViewCell), which has a reuse
// identifier, a content view and prepareForReuse.
template <class Cell>
class ReusableCellPool : public CellPool {
 public:
  explicit ReusableCellPool(std::string list)
      : CellPool(std::move(list), Cell::staticClassInfo(), &asCell) {}

  // A free cell queued with this identifier (after prepareForReuse), else a new one from the
  // registration with the identifier set and its content view made, else none.
  std::shared_ptr<Cell> dequeue(const std::string& identifier) {
    if (auto queued = std::static_pointer_cast<Cell>(takeQueued(identifier))) {
      queued->prepareForReuse();
      return queued;
    }
    auto cell = std::static_pointer_cast<Cell>(make(identifier));
    if (cell) {
      cell->setReuseIdentifier(identifier);
      (void)cell->contentView();
    }
    return cell;
  }
  // The same, where an identifier with neither a free cell nor a registration is a programming
  // error.
  std::shared_ptr<Cell> dequeueRegistered(const std::string& identifier) {
    auto cell = dequeue(identifier);
    if (!cell) unregistered(identifier);
    return cell;
  }
  // Takes back a cell that left the list, to hand it out again for its reuse identifier.
  void enqueue(const std::shared_ptr<Cell>& cell) { queue(cell->reuseIdentifier(), cell); }

 private:
  static std::shared_ptr<UIView> asCell(const NSObjectPtr& object) {
    return std::dynamic_pointer_cast<Cell>(object);
  }
};
