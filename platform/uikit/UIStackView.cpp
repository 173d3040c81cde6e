/*
 * Registers the stack view's nib properties and lays out its arranged subviews. The arrangement is
 * an ordered list of weak references, and the setters and list edits call arrangementChanged,
 * which asks for a layout pass and a new intrinsic size. On layout, visibleItems collects each
 * live, attached, unhidden view with its constrained and intrinsic length along the axis. arrange
 * turns those into lengths according to the distribution, then walks the arrangement again to set
 * the frames. intrinsicContentSize adds up the same starting lengths to size the stack itself.
 */
#include "platform/uikit/UIStackView.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/uikit/LayoutEngine.h"
#include "platform/uikit/NibValues.h"

namespace {
// Tolerance for treating leftover or missing length as zero; the separate 0.5 checks below decide
// when a mismatch is big enough to report.
constexpr CGFloat kSlack = 1e-6;

UILayoutConstraintAxis otherAxis(UILayoutConstraintAxis a) {
  return a == UILayoutConstraintAxis::horizontal ? UILayoutConstraintAxis::vertical
                                                 : UILayoutConstraintAxis::horizontal;
}

// The size's extent along axis a: the width for horizontal, the height for vertical.
CGFloat along(CGSize s, UILayoutConstraintAxis a) {
  return a == UILayoutConstraintAxis::horizontal ? s.width : s.height;
}

// Names a view in layout reports: its class, plus its tag when the tag is non-zero, e.g.
// "UILabel(tag 3)".
std::string describe(const UIView& v) {
  std::string s = v.className();
  if (v.tag() != 0) s += "(tag " + std::to_string(v.tag()) + ")";
  return s;
}

// Maps a JSON string to the enum value paired with it in names. A non-string or an unlisted string
// gives nullopt, which the property setters turn into an error message.
template <class E>
std::optional<E> named(const nlohmann::json& v,
                       std::initializer_list<std::pair<const char*, E>> names) {
  if (!v.is_string()) return std::nullopt;
  for (const auto& [n, e] : names) {
    if (v.get<std::string>() == n) return e;
  }
  return std::nullopt;
}
}  // namespace

namespace {
// Each setter returns an empty string on success and a message otherwise. "top" and "bottom" are
// accepted alongside "leading" and "trailing"; the enum gives each pair equal values, so each pair
// selects the same alignment.
void registerUIStackViewProperties(ClassInfo& c) {
  c.property("axis", [](NSObject& self, const nlohmann::json& v) -> std::string {
    auto a = named<UILayoutConstraintAxis>(v, {{"horizontal", UILayoutConstraintAxis::horizontal},
                                               {"vertical", UILayoutConstraintAxis::vertical}});
    if (!a) return "expected \"horizontal\" or \"vertical\"";
    static_cast<UIStackView&>(self).setAxis(*a);
    return {};
  });
  NibValues::bind<UIStackView, double>(
      c, "spacing", NibValues::simple<double>(&NibValues::number, "a number"),
      [](UIStackView& s, const double& d) { s.setSpacing(d); },
      [](const UIStackView& s) -> nlohmann::json { return s.spacing(); });
  c.property("distribution", [](NSObject& self, const nlohmann::json& v) -> std::string {
    auto d = named<UIStackViewDistribution>(
        v, {{"fill", UIStackViewDistribution::fill},
            {"fillEqually", UIStackViewDistribution::fillEqually},
            {"fillProportionally", UIStackViewDistribution::fillProportionally},
            {"equalSpacing", UIStackViewDistribution::equalSpacing},
            {"equalCentering", UIStackViewDistribution::equalCentering}});
    if (!d) return "unknown distribution " + v.dump();
    static_cast<UIStackView&>(self).setDistribution(*d);
    return {};
  });
  c.property("alignment", [](NSObject& self, const nlohmann::json& v) -> std::string {
    auto a = named<UIStackViewAlignment>(v, {{"fill", UIStackViewAlignment::fill},
                                             {"leading", UIStackViewAlignment::leading},
                                             {"top", UIStackViewAlignment::top},
                                             {"firstBaseline", UIStackViewAlignment::firstBaseline},
                                             {"center", UIStackViewAlignment::center},
                                             {"trailing", UIStackViewAlignment::trailing},
                                             {"bottom", UIStackViewAlignment::bottom},
                                             {"lastBaseline", UIStackViewAlignment::lastBaseline}});
    if (!a) return "unknown alignment " + v.dump();
    static_cast<UIStackView&>(self).setAlignment(*a);
    return {};
  });
}
}  // namespace

KB_DEFINE_CLASS(UIStackView, UIView, registerUIStackViewProperties)

UIStackView::UIStackView(const std::vector<UIViewPtr>& arrangedSubviews) {
  // Null entries are skipped. Only weak references are kept, so the arrangement never keeps a view
  // alive, and later passes drop entries whose view has gone.
  for (const auto& v : arrangedSubviews) {
    if (!v) continue;
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    arranged_.push_back(v);
  }
}

// Both the layout and the intrinsic size depend on the arrangement and its settings, so each
// change invalidates both.
void UIStackView::arrangementChanged() {
  setNeedsLayout();
  invalidateIntrinsicContentSize();
}

void UIStackView::setAxis(UILayoutConstraintAxis axis) {
  axis_ = axis;
  arrangementChanged();
}

void UIStackView::setSpacing(CGFloat spacing) {
  // An unchanged spacing requests no layout pass.
  if (spacing == spacing_) return;
  spacing_ = spacing;
  arrangementChanged();
}

void UIStackView::setDistribution(UIStackViewDistribution distribution) {
  distribution_ = distribution;
  arrangementChanged();
}

void UIStackView::setAlignment(UIStackViewAlignment alignment) {
  alignment_ = alignment;
  arrangementChanged();
}

std::vector<UIViewPtr> UIStackView::arrangedSubviews() const {
  std::vector<UIViewPtr> out;
  // Destroyed views are left out of the result; their entries stay in the list until an edit
  // prunes them.
  for (const auto& w : arranged_) {
    if (auto v = w.lock()) out.push_back(std::move(v));
  }
  return out;
}

void UIStackView::addArrangedSubview(const UIViewPtr& view) {
  insertArrangedSubviewAtIndex(view, arranged_.size());
}

void UIStackView::insertArrangedSubviewAtIndex(const UIViewPtr& view, std::size_t index) {
  // A null view or the stack view itself is ignored. If addSubview does not make the view a
  // subview, nothing is arranged.
  if (!view || view.get() == this) return;
  if (view->superview().get() != this) {
    addSubview(view);
    if (view->superview().get() != this) return;
  }
  // Any earlier entry for the view is removed first, along with dead entries, so the view appears
  // once and index counts positions in the list without it: inserting A at 2 into [A, B, C] gives
  // [B, C, A].
  auto same = [&](const std::weak_ptr<UIView>& w) { return w.lock() == view; };
  arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(), same), arranged_.end());
  arranged_.erase(
      std::remove_if(arranged_.begin(), arranged_.end(), [](const auto& w) { return w.expired(); }),
      arranged_.end());
  // An index past the end appends.
  index = std::min(index, arranged_.size());
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  arrangementChanged();
}

void UIStackView::removeArrangedSubview(const UIViewPtr& view) {
  auto before = arranged_.size();
  arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(),
                                 [&](const auto& w) { return w.expired() || w.lock() == view; }),
                  arranged_.end());
  // Dead entries are pruned as well, and a layout pass is requested only when some entry was
  // removed.
  if (arranged_.size() != before) arrangementChanged();
}

// Leaving the stack view also takes a view out of the arrangement; dead entries are dropped at the
// same time.
void UIStackView::willRemoveSubview(UIView* subview) {
  UIView::willRemoveSubview(subview);
  auto before = arranged_.size();
  arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(),
                                 [&](const auto& w) {
                                   auto v = w.lock();
                                   return !v || v.get() == subview;
                                 }),
                  arranged_.end());
  if (arranged_.size() != before) arrangementChanged();
}

// True for live arranged views, whose frames are set by arrange().
bool UIStackView::placesSubviewItself(const UIView& subview) const {
  for (const auto& w : arranged_) {
    if (w.lock().get() == &subview) return true;
  }
  return false;
}

// Hidden arranged views take no length and no spacing, so showing or hiding one reshapes the
// arrangement; other subviews are ignored.
void UIStackView::subviewDidChangeHidden(UIView& subview) {
  if (placesSubviewItself(subview)) arrangementChanged();
}

// Keeps arrangement order and skips dead, detached and hidden views. fixed is the length required
// by constraints, if any; natural is the intrinsic length, left at 0 with hasNatural false when
// the intrinsic value is negative.
std::vector<UIStackView::Item> UIStackView::visibleItems(CGSize size) const {
  std::vector<Item> items;
  for (const auto& w : arranged_) {
    auto v = w.lock();
    if (!v || v->superview().get() != this || v->isHidden()) continue;
    Item item{v.get(), LayoutEngine::constrainedLength(*v, axis_, this, size), 0, false};
    CGFloat n = along(v->intrinsicContentSize(), axis_);
    if (n >= 0) {
      item.natural = n;
      item.hasNatural = true;
    }
    items.push_back(item);
  }
  return items;
}

// The view's length across the axis: a constrained length first, otherwise its intrinsic one,
// which is negative when it has none.
CGFloat UIStackView::crossLength(const UIView& view, CGSize size) const {
  auto cross = otherAxis(axis_);
  if (auto fixed = LayoutEngine::constrainedLength(view, cross, this, size)) return *fixed;
  return along(view.intrinsicContentSize(), cross);
}

void UIStackView::layoutSubviews() {
  UIView::layoutSubviews();
  arrange();
}

// Two passes: first the lengths along the axis for the visible items, by distribution; then a walk
// over the whole arrangement that sets frames, where hidden views get zero length and no gap.
void UIStackView::arrange() {
  const CGSize size = bounds().size;
  const CGFloat length = along(size, axis_);
  const CGFloat crossSize = along(size, otherAxis(axis_));
  auto items = visibleItems(size);
  const std::size_t n = items.size();
  CGFloat gap = spacing_;
  const CGFloat gaps = n > 1 ? spacing_ * static_cast<CGFloat>(n - 1) : 0;

  std::vector<CGFloat> lengths(n, 0);
  // Starting lengths: the constrained length, otherwise the intrinsic one (0 when there is
  // neither).
  for (std::size_t i = 0; i < n; ++i) lengths[i] = items[i].fixed.value_or(items[i].natural);

  // Takes deficit points away from unconstrained items, lowest compression resistance first, each
  // down to zero before the next gives way. stable_sort keeps arrangement order among equal
  // priorities. Constrained lengths never shrink. A remainder over half a point is reported as
  // overflow.
  auto shrink = [&](CGFloat deficit) {
    // The lowest compression resistance gives way first.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i) {
      if (!items[i].fixed) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return items[a].view->contentCompressionResistancePriorityForAxis(axis_) <
             items[b].view->contentCompressionResistancePriorityForAxis(axis_);
    });
    for (std::size_t i : order) {
      CGFloat take = std::min(deficit, lengths[i]);
      lengths[i] -= take;
      deficit -= take;
      if (deficit <= kSlack) break;
    }
    if (deficit > 0.5)
      LayoutEngine::report("the arranged views of " + describe(*this) +
                           " are longer than it; they overflow");
  };

  if (n > 0) {
    CGFloat sum = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    switch (distribution_) {
      case UIStackViewDistribution::fillEqually: {
        // Every item gets the same share of the length left after the gaps: 320 points, spacing 10
        // and three items give 100 each. A constraint that disagrees by more than half a point is
        // reported, and the equal length wins.
        CGFloat each = std::max(0.0, (length - gaps) / static_cast<CGFloat>(n));
        for (std::size_t i = 0; i < n; ++i) {
          if (items[i].fixed && std::fabs(*items[i].fixed - each) > 0.5)
            LayoutEngine::report("the length constraint of " + describe(*items[i].view) +
                                 " conflicts with the equal lengths of " + describe(*this));
          lengths[i] = each;
        }
        break;
      }
      case UIStackViewDistribution::fillProportionally: {
        // Unconstrained items split the room left after the gaps and the constrained lengths in
        // proportion to their natural lengths: 200 points of room with naturals 20 and 60 gives 50
        // and 150. With no natural length to share by, the starting lengths stay.
        CGFloat flexibleNatural = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (!items[i].fixed) flexibleNatural += items[i].natural;
        }
        CGFloat fixedSum = sum - flexibleNatural;
        CGFloat room = length - gaps - fixedSum;
        if (flexibleNatural > 0 && room >= 0) {
          for (std::size_t i = 0; i < n; ++i) {
            if (!items[i].fixed) lengths[i] = room * items[i].natural / flexibleNatural;
          }
        } else if (room < 0) {
          shrink(-room - flexibleNatural);
        }
        break;
      }
      case UIStackViewDistribution::equalSpacing:
      case UIStackViewDistribution::equalCentering: {
        // equalSpacing and equalCentering are handled alike. Lengths stay, and the gap grows to
        // share the free length: 300 points with three 60-point items gives gaps of 60. When even
        // the set spacing does not fit, items shrink and spacing keeps its set value.
        CGFloat free = length - sum;
        if (free >= gaps) {
          gap = n > 1 ? free / static_cast<CGFloat>(n - 1) : 0;
        } else {
          shrink(gaps - free);
        }
        break;
      }
      case UIStackViewDistribution::fill: {
        // available is what remains after the gaps and starting lengths. A positive amount goes to
        // the one stretching item, a negative one is taken back by shrink. When every item is
        // constrained, a leftover over half a point is reported and the views end short of the far
        // edge.
        CGFloat available = length - gaps - sum;
        std::optional<std::size_t> stretch;
        for (std::size_t i = 0; i < n; ++i) {
          if (items[i].fixed) continue;
          // The lowest hugging priority stretches; among equals the first.
          if (!stretch || items[i].view->contentHuggingPriorityForAxis(axis_) <
                              items[*stretch].view->contentHuggingPriorityForAxis(axis_))
            stretch = i;
        }
        if (available > kSlack) {
          if (stretch) {
            lengths[*stretch] += available;
          } else if (available > 0.5) {
            LayoutEngine::report("the arranged views of " + describe(*this) +
                                 " have fixed lengths that do not fill it");
          }
        } else if (available < -kSlack) {
          shrink(-available);
        }
        break;
      }
    }
  }

  // Walks arranged_ rather than items so that hidden views get a frame too. items was built in the
  // same order, so next points at the next visible item, and a view is visible exactly when it is
  // that item.
  CGFloat pos = 0;
  std::size_t next = 0;
  for (const auto& w : arranged_) {
    auto v = w.lock();
    if (!v || v->superview().get() != this) continue;
    bool visible = next < n && items[next].view == v.get();
    CGFloat len = visible ? lengths[next] : 0;
    CGFloat cross = crossSize, offset = 0;
    // A negative want means no cross length is known; a horizontal stack then asks the view for
    // its height at the length it was just given.
    CGFloat want = crossLength(*v, size);
    if (want < 0 && axis_ == UILayoutConstraintAxis::horizontal)
      want = v->intrinsicHeightForWidth(len);
    switch (alignment_) {
      // fill keeps the full cross size. A view whose cross-axis constraint disagrees by more than
      // half a point is reported, and fill still wins.
      case UIStackViewAlignment::fill:
        if (visible && want >= 0 && std::fabs(want - crossSize) > 0.5 &&
            LayoutEngine::constrainedLength(*v, otherAxis(axis_), this, size))
          LayoutEngine::report("the cross-axis constraint of " + describe(*v) +
                               " conflicts with the fill alignment of " + describe(*this));
        break;
      // Centred across the axis: a 20-point view in a 44-point stack gets offset 12. A view with
      // no known cross length fills the stack.
      case UIStackViewAlignment::center:
        cross = want >= 0 ? want : crossSize;
        offset = (crossSize - cross) / 2;
        break;
      case UIStackViewAlignment::leading:
      // Baseline alignments are placed like the leading and trailing edges; no baseline is
      // measured.
      case UIStackViewAlignment::firstBaseline:
        cross = want >= 0 ? want : crossSize;
        break;
      case UIStackViewAlignment::trailing:
      case UIStackViewAlignment::lastBaseline:
        cross = want >= 0 ? want : crossSize;
        offset = crossSize - cross;
        break;
    }
    // Negative lengths from the arithmetic above are clamped to zero before the frame is built.
    len = std::max(0.0, len);
    cross = std::max(0.0, cross);
    CGRect f = axis_ == UILayoutConstraintAxis::horizontal ? CGRect{pos, offset, len, cross}
                                                           : CGRect{offset, pos, cross, len};
    // setFrame is called only when the frame differs from the current one.
    if (!f.isEqual(v->frame())) v->setFrame(f);
    // Only visible views advance the position; a hidden view sits at zero length where the next
    // visible one starts.
    if (visible) {
      pos += len + gap;
      ++next;
    }
  }
}

// Sizes are resolved against the current bounds. The along-axis length sums the starting lengths
// arrange uses, plus the gaps. fillEqually needs every item at the largest length, so naturals 30
// and 50 with spacing 8 give 50 × 2 + 8 = 108. The cross length is the largest known among the
// items; it stays UIViewNoIntrinsicMetric when none is known.
CGSize UIStackView::intrinsicContentSize() const {
  CGSize size = bounds().size;
  auto items = visibleItems(size);
  // With no visible arranged view, the size is zero on both axes.
  if (items.empty()) return {0, 0};
  const std::size_t n = items.size();
  CGFloat gaps = spacing_ * static_cast<CGFloat>(n - 1);
  CGFloat alongLength = 0;
  if (distribution_ == UIStackViewDistribution::fillEqually) {
    CGFloat biggest = 0;
    for (const auto& it : items) biggest = std::max(biggest, it.fixed.value_or(it.natural));
    alongLength = biggest * static_cast<CGFloat>(n) + gaps;
  } else {
    for (const auto& it : items) alongLength += it.fixed.value_or(it.natural);
    alongLength += gaps;
  }
  CGFloat cross = UIViewNoIntrinsicMetric;
  for (const auto& it : items) {
    CGFloat c = crossLength(*it.view, size);
    if (c >= 0) cross = std::max(cross, c);
  }
  return axis_ == UILayoutConstraintAxis::horizontal ? CGSize{alongLength, cross}
                                                     : CGSize{cross, alongLength};
}

// A dimension without an intrinsic value (negative) takes the proposed size instead.
CGSize UIStackView::sizeThatFits(const CGSize& fit) const {
  CGSize s = intrinsicContentSize();
  if (s.width < 0) s.width = fit.width;
  if (s.height < 0) s.height = fit.height;
  return s;
}
