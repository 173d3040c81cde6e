/*
 * Places a view's constrained subviews by turning each active equality constraint into a linear
 * equation over four unknowns per subview (x, y, width, height). The equations go, highest
 * priority first, into an incremental solver that keeps reduced row echelon form.
 * layoutConstrainedSubviews first compares a flat snapshot of everything the solve reads with the
 * snapshot kept on the parent after its last solve; on a match it only replays the reports
 * captured then. Unknowns still free after the constraints are pinned from intrinsic sizes, then
 * from current frames. constrainedLength separately follows required size constraints from view to
 * view to find a single length.
 */
#include "platform/uikit/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "platform/uikit/UIScreen.h"

namespace {
// Coefficients at or below this count as zero, both when eliminating and when choosing a pivot.
constexpr double kPivotEpsilon = 1e-9;
// How far from zero the right-hand side of an equation reduced to 0 = b may be and still count as
// redundant rather than conflicting.
constexpr double kConsistencyTolerance = 1e-6;

// A linear system kept in reduced row echelon form, fed one equation at a time.
class LinearSystem {
 public:
  // After redundant or conflict the system is left unchanged; only added stores a row.
  enum class Result { added, redundant, conflict };

  // pivotRow_ maps each variable to the index of the row it is the pivot of, or -1 while it is
  // none.
  explicit LinearSystem(int variables) : n_(variables), pivotRow_(variables, -1) {}

  // Because every pivot column is zero in all other rows, one pass subtracting each stored row
  // removes every pivot from the new equation. Example: with the row x = 3 stored, adding x + y =
  // 5 leaves y = 2 as a new row; then adding x − y = 1 reduces to 0 = 0 and is redundant.
  Result add(std::vector<double> a, double b) {
    for (const Row& r : rows_) {
      double f = a[r.pivot];
      if (std::fabs(f) <= kPivotEpsilon) continue;
      for (int j = 0; j < n_; ++j) a[j] -= f * r.a[j];
      b -= f * r.b;
    }
    // The largest remaining coefficient becomes the pivot (partial pivoting), which keeps the
    // division below well conditioned.
    int pivot = -1;
    double best = kPivotEpsilon;
    for (int j = 0; j < n_; ++j) {
      if (std::fabs(a[j]) > best) {
        best = std::fabs(a[j]);
        pivot = j;
      }
    }
    // Nothing left on the left side: the equation either repeats what the rows already say or
    // contradicts them.
    if (pivot < 0) {
      return std::fabs(b) <= kConsistencyTolerance ? Result::redundant : Result::conflict;
    }
    double p = a[pivot];
    for (double& x : a) x /= p;
    b /= p;
    // Clearing the new pivot's column from the older rows restores the reduced form that the
    // single elimination pass above relies on.
    for (Row& r : rows_) {
      double f = r.a[pivot];
      if (std::fabs(f) <= kPivotEpsilon) continue;
      for (int j = 0; j < n_; ++j) r.a[j] -= f * a[j];
      r.b -= f * b;
    }
    pivotRow_[pivot] = static_cast<int>(rows_.size());
    rows_.push_back({std::move(a), b, pivot});
    return Result::added;
  }

  // A pivot is fixed only when its row has no other nonzero coefficient; in x + y = 5 with y free,
  // x is a pivot but not determined.
  bool isDetermined(int var) const {
    int ri = pivotRow_[var];
    if (ri < 0) return false;
    const Row& r = rows_[ri];
    for (int j = 0; j < n_; ++j) {
      if (j != var && std::fabs(r.a[j]) > kPivotEpsilon) return false;
    }
    return true;
  }

  // Precondition: isDetermined(var) is true, so the row exists and holds var alone.
  double value(int var) const { return rows_[pivotRow_[var]].b; }

 private:
  struct Row {
    std::vector<double> a;
    double b;
    int pivot;
  };
  int n_;
  std::vector<Row> rows_;
  std::vector<int> pivotRow_;
};

// Offsets of a child's unknowns; child i's variables sit at 4 × i plus these.
enum Var { kX = 0, kY = 1, kW = 2, kH = 3 };

// A sum of coefficient × variable plus a constant; a view outside the solve contributes only the
// constant.
struct Expr {
  std::vector<std::pair<int, double>> terms;
  double constant = 0;
};

// True for every edge, center and baseline attribute; false for width, height and notAnAttribute.
bool isPosition(NSLayoutAttribute a) {
  return a != NSLayoutAttribute::width && a != NSLayoutAttribute::height &&
         a != NSLayoutAttribute::notAnAttribute;
}

// Leading and trailing read as left and right, both baselines as the bottom edge, and
// notAnAttribute as 0.
double attributeOfRect(const CGRect& r, NSLayoutAttribute a) {
  switch (a) {
    case NSLayoutAttribute::left:
    case NSLayoutAttribute::leading:
      return r.minX();
    case NSLayoutAttribute::right:
    case NSLayoutAttribute::trailing:
      return r.maxX();
    case NSLayoutAttribute::centerX:
      return r.midX();
    case NSLayoutAttribute::width:
      return r.width();
    case NSLayoutAttribute::top:
      return r.minY();
    case NSLayoutAttribute::bottom:
    case NSLayoutAttribute::lastBaseline:
    case NSLayoutAttribute::firstBaseline:
      return r.maxY();
    case NSLayoutAttribute::centerY:
      return r.midY();
    case NSLayoutAttribute::height:
      return r.height();
    case NSLayoutAttribute::notAnAttribute:
      break;
  }
  return 0;
}

// The attribute as a combination of a child's variables (base = 4 × child index).
Expr attributeOfVariables(int base, NSLayoutAttribute a) {
  // Centers weigh the size by one half: for child 2 (base 8), centerX is variable 8 plus 0.5 ×
  // variable 10. The constant stays 0.
  Expr e;
  switch (a) {
    case NSLayoutAttribute::left:
    case NSLayoutAttribute::leading:
      e.terms = {{base + kX, 1}};
      break;
    case NSLayoutAttribute::right:
    case NSLayoutAttribute::trailing:
      e.terms = {{base + kX, 1}, {base + kW, 1}};
      break;
    case NSLayoutAttribute::centerX:
      e.terms = {{base + kX, 1}, {base + kW, 0.5}};
      break;
    case NSLayoutAttribute::width:
      e.terms = {{base + kW, 1}};
      break;
    case NSLayoutAttribute::top:
      e.terms = {{base + kY, 1}};
      break;
    case NSLayoutAttribute::bottom:
    case NSLayoutAttribute::lastBaseline:
    case NSLayoutAttribute::firstBaseline:
      e.terms = {{base + kY, 1}, {base + kH, 1}};
      break;
    case NSLayoutAttribute::centerY:
      e.terms = {{base + kY, 1}, {base + kH, 0.5}};
      break;
    case NSLayoutAttribute::height:
      e.terms = {{base + kH, 1}};
      break;
    case NSLayoutAttribute::notAnAttribute:
      break;
  }
  return e;
}

// depth counts nested beginPass calls; reported holds each text already reported in the outermost
// pass, messages those texts in first-report order.
struct PassState {
  int depth = 0;
  std::set<std::string> reported;
  std::vector<std::string> messages;
};

PassState& pass() {
  static PassState state;
  return state;
}

// Checks of constrained subviews (main thread only, as all layout).
std::uint64_t constraintCheckCount = 0;

// Where the solve under way keeps what it reports (none outside a solve).
std::vector<std::string>* capturedReports = nullptr;

// Object identity enters the snapshot as a number, so a different view or constraint with the same
// values still forces a new solve.
double pointerValue(const void* p) {
  return static_cast<double>(reinterpret_cast<std::uintptr_t>(p));
}

void appendRect(std::vector<double>& out, const CGRect& r) {
  out.insert(out.end(), {r.origin.x, r.origin.y, r.size.width, r.size.height});
}

// Any value other than the first three is named height.
const char* varName(int v) {
  switch (v) {
    case kX:
      return "x";
    case kY:
      return "y";
    case kW:
      return "width";
    default:
      return "height";
  }
}

// The class name, plus the tag when it is nonzero, for ambiguity reports.
std::string describe(const UIView& view) {
  std::string s = view.className();
  if (view.tag() != 0) s += "(tag " + std::to_string(view.tag()) + ")";
  return s;
}
}  // namespace

// Only the outermost beginPass clears what the previous pass collected, so diagnostics() shows the
// last finished pass until a new one starts.
void LayoutEngine::beginPass() {
  auto& p = pass();
  if (p.depth++ == 0) {
    p.reported.clear();
    p.messages.clear();
  }
}

// The guard keeps an unmatched endPass from pushing depth below zero.
void LayoutEngine::endPass() {
  auto& p = pass();
  if (p.depth > 0) --p.depth;
}

// Every call, duplicates included, goes into the capture list of a solve under way, so a cached
// replay repeats the solve's reports in full; stderr and messages get each text only once per
// pass. A report outside any pass opens a pass of its own, which also clears what the previous
// pass collected.
void LayoutEngine::report(const std::string& message) {
  if (capturedReports) capturedReports->push_back(message);
  auto& p = pass();
  bool outside = p.depth == 0;
  if (outside) beginPass();
  if (p.reported.insert(message).second) {
    p.messages.push_back(message);
    std::fprintf(stderr, "layout: %s\n", message.c_str());
  }
  if (outside) endPass();
}

std::uint64_t LayoutEngine::constraintChecks() {
  return constraintCheckCount;
}

std::vector<std::string> LayoutEngine::diagnostics() {
  return pass().messages;
}

// Layout: parent bounds (4 values) and screen scale (1), then for each constrained subview its
// identity, intrinsic size, intrinsic generation and frame, then for each live, active constraint
// affecting it its identity, constant, multiplier and priority, plus the frame in parent
// coordinates of any outside view it names.
void LayoutEngine::appendLayoutInputs(const UIView& parent, std::vector<double>& out) {
  out.clear();
  appendRect(out, parent.bounds());
  out.push_back(UIScreen::mainScreen()->scale());
  // Selects the same subviews as solveConstrainedSubviews, and also requires that the view's
  // superview really is `parent`.
  auto isChild = [&](const UIView* v) {
    return v->superview_.lock().get() == &parent &&
           !v->translatesAutoresizingMaskIntoConstraints() && !parent.placesSubviewItself(*v);
  };
  for (const auto& sub : parent.subviews()) {
    if (!isChild(sub.get())) continue;
    CGSize intrinsic = sub->intrinsicContentSize();
    out.insert(out.end(), {pointerValue(sub.get()), intrinsic.width, intrinsic.height,
                           static_cast<double>(sub->intrinsicGeneration_)});
    appendRect(out, sub->frame());
    // Constraints are held weakly; expired and inactive ones are left out of the snapshot.
    for (const auto& weak : sub->affecting_) {
      auto c = weak.lock();
      if (!c || !c->isActive()) continue;
      out.insert(out.end(), {pointerValue(c.get()), c->constant(), c->multiplier(),
                             static_cast<double>(c->priority())});
      // Views that are neither the parent nor its constrained subviews enter by their frames.
      for (const auto& item : {c->firstItem(), c->secondItem()}) {
        if (!item || item.get() == &parent || isChild(item.get())) continue;
        // A view inside a subview is placed by that subview's own pass.
        bool inside = false;
        // Walks up from the named view until `parent` or the top of the hierarchy.
        for (auto s = item->superview_.lock(); s && s.get() != &parent; s = s->superview_.lock()) {
          if (isChild(s.get())) {
            inside = true;
            break;
          }
        }
        if (inside) continue;
        out.push_back(pointerValue(item.get()));
        appendRect(out, item->convertRectToView(item->bounds(), &parent));
      }
    }
  }
}

void LayoutEngine::layoutConstrainedSubviews(UIView& parent) {
  // The same constraints, sizes and frames as after the last solve give the same frames.
  thread_local std::vector<double> inputs;
  // A thread_local buffer reuses its capacity from call to call.
  appendLayoutInputs(parent, inputs);
  // Beyond the parent's bounds and the screen scale, the inputs are its constrained subviews'.
  if (inputs.size() > 5) ++constraintCheckCount;
  // An empty snapshot means no solve yet, so the first layout always solves. On a match the frames
  // already are what a solve would give, and replaying the stored reports lets each pass still
  // report them.
  if (!parent.solvedLayout_.empty() && inputs == parent.solvedLayout_) {
    for (const auto& message : parent.solvedLayoutReports_) report(message);
    return;
  }
  // Saving and restoring the outer capture target keeps a solve started inside this one from
  // taking over its reports.
  parent.solvedLayoutReports_.clear();
  auto* outer = capturedReports;
  capturedReports = &parent.solvedLayoutReports_;
  solveConstrainedSubviews(parent);
  capturedReports = outer;
  // Taken after the solve, so the snapshot holds the frames just set; matching inputs next time
  // also mean nobody has moved the subviews since.
  appendLayoutInputs(parent, parent.solvedLayout_);
}

void LayoutEngine::solveConstrainedSubviews(UIView& parent) {
  std::vector<UIView*> children;
  std::unordered_map<const UIView*, int> index;
  // Each constrained subview gets an index, and its unknowns are 4 × index through 4 × index + 3.
  for (const auto& sub : parent.subviews()) {
    if (sub->translatesAutoresizingMaskIntoConstraints() || parent.placesSubviewItself(*sub))
      continue;
    index[sub.get()] = static_cast<int>(children.size());
    children.push_back(sub.get());
  }
  if (children.empty()) return;
  // For example, three children give 12 unknowns.
  const int n = static_cast<int>(children.size()) * 4;

  // Gather each constraint once.
  std::vector<NSLayoutConstraintPtr> constraints;
  // A constraint between two siblings affects both, so `seen` keeps it to one equation.
  std::set<const NSLayoutConstraint*> seen;
  for (UIView* child : children) {
    for (auto& c : child->affectingConstraints()) {
      if (seen.insert(c.get()).second) constraints.push_back(std::move(c));
    }
  }

  // A view inside one of the children is placed by that child's own pass.
  auto insideChild = [&](const UIView* v) {
    for (auto s = v->superview(); s && s.get() != &parent; s = s->superview()) {
      if (index.count(s.get())) return true;
    }
    return false;
  };
  // Children map to their variables. A view inside a child yields nothing, and the constraint is
  // dropped without a report. The parent gives its bounds, any other view its bounds converted
  // into the parent's coordinates, both as constants.
  auto expressionFor = [&](const UIView& v, NSLayoutAttribute a) -> std::optional<Expr> {
    if (auto it = index.find(&v); it != index.end()) return attributeOfVariables(it->second * 4, a);
    if (insideChild(&v)) return std::nullopt;
    CGRect r = &v == &parent ? parent.bounds() : v.convertRectToView(v.bounds(), &parent);
    Expr e;
    e.constant = attributeOfRect(r, a);
    return e;
  };

  // One row of the system, with its constraint kept for reports and its priority for ordering.
  struct Equation {
    std::vector<double> a;
    double b;
    const NSLayoutConstraint* source;
    float priority;
  };
  std::vector<Equation> equations;
  for (const auto& c : constraints) {
    auto first = c->firstItem();
    auto second = c->secondItem();
    // Constraints whose first item, or required second item, is no longer alive are dropped
    // silently.
    if (!first || (c->hasSecondItem() && !second)) continue;
    if (c->relation() != NSLayoutRelation::equal) {
      report("only equality constraints are solved; ignoring " + c->debugDescription());
      continue;
    }
    NSLayoutAttribute fa = c->firstAttribute(), sa = c->secondAttribute();
    // Rejected: a non-finite constant or multiplier, a missing attribute, a position paired with a
    // size, a horizontal with a vertical position, or a position set to a bare constant.
    if (!std::isfinite(c->constant()) || !std::isfinite(c->multiplier()) ||
        fa == NSLayoutAttribute::notAnAttribute ||
        (second && (sa == NSLayoutAttribute::notAnAttribute || isPosition(fa) != isPosition(sa) ||
                    (isPosition(fa) && NSLayoutConstraint::isHorizontal(fa) !=
                                           NSLayoutConstraint::isHorizontal(sa)))) ||
        (!second && isPosition(fa))) {
      report("invalid constraint ignored: " + c->debugDescription());
      continue;
    }
    auto lhs = expressionFor(*first, fa);
    if (!lhs) continue;
    Expr rhs;
    if (second) {
      auto r = expressionFor(*second, sa);
      if (!r) continue;
      rhs = *r;
    }
    // lhs - m * rhs = constant
    Equation eq{std::vector<double>(n, 0.0), c->constant(), c.get(), c->priority()};
    for (auto [v, k] : lhs->terms) eq.a[v] += k;
    eq.b -= lhs->constant;
    if (second) {
      for (auto [v, k] : rhs.terms) eq.a[v] -= c->multiplier() * k;
      eq.b += c->multiplier() * rhs.constant;
    }
    // With both sides fixed nothing can be solved; only a required equation that fails is worth a
    // report, and every such equation is dropped.
    bool hasVariables = std::any_of(eq.a.begin(), eq.a.end(),
                                    [](double x) { return std::fabs(x) > kPivotEpsilon; });
    if (!hasVariables) {
      if (c->priority() >= UILayoutPriorityRequired && std::fabs(eq.b) > kConsistencyTolerance)
        report("unable to satisfy " + c->debugDescription() + " (both views are fixed)");
      continue;
    }
    equations.push_back(std::move(eq));
  }
  // Higher priority first, ties kept in gathering order, so required constraints are in before any
  // optional one can claim the same freedom; an optional constraint that then clashes becomes a
  // conflict.
  std::stable_sort(equations.begin(), equations.end(),
                   [](const Equation& x, const Equation& y) { return x.priority > y.priority; });

  LinearSystem system(n);
  std::vector<bool> conflicted(children.size(), false);
  for (const auto& eq : equations) {
    // Added or redundant equations need nothing more, and an optional conflict is dropped
    // silently.
    if (system.add(eq.a, eq.b) != LinearSystem::Result::conflict) continue;
    if (eq.priority < UILayoutPriorityRequired) continue;
    report("unable to satisfy " + eq.source->debugDescription() +
           " with the other constraints; its views keep their frames");
    // Children of a failed required constraint keep their frames: the final loop skips them,
    // though their variables are still pinned below.
    for (auto item : {eq.source->firstItem(), eq.source->secondItem()}) {
      if (!item) continue;
      if (auto it = index.find(item.get()); it != index.end()) conflicted[it->second] = true;
    }
  }

  // Pins one variable as the equation var = value. The result is not checked: only variables not
  // yet determined are pinned.
  auto fix = [&](int var, double value) {
    std::vector<double> a(n, 0.0);
    a[var] = 1;
    system.add(std::move(a), value);
  };
  // Content sizes: widths first, so wrapping text can give its height for the width it gets.
  for (size_t i = 0; i < children.size(); ++i) {
    int w = static_cast<int>(i) * 4 + kW;
    if (system.isDetermined(w)) continue;
    CGFloat iw = children[i]->intrinsicContentSize().width;
    // A negative intrinsic width leaves the width free for the frame fallback below.
    if (iw >= 0) fix(w, iw);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    int w = static_cast<int>(i) * 4 + kW, h = static_cast<int>(i) * 4 + kH;
    if (system.isDetermined(h)) continue;
    CGFloat ih = system.isDetermined(w) ? children[i]->intrinsicHeightForWidth(system.value(w))
                                        : children[i]->intrinsicContentSize().height;
    if (ih >= 0) fix(h, ih);
  }
  // Whatever is still free keeps the value it has.
  for (size_t i = 0; i < children.size(); ++i) {
    CGRect f = children[i]->frame();
    const double current[4] = {f.origin.x, f.origin.y, f.size.width, f.size.height};
    // Sizes are pinned before positions, so a constraint such as x + w = 100 keeps the current
    // width and derives x, and only the width is reported as ambiguous.
    for (int v : {kW, kH, kX, kY}) {
      int var = static_cast<int>(i) * 4 + v;
      if (system.isDetermined(var)) continue;
      report("ambiguous layout: " + describe(*children[i]) + " keeps its " + varName(v));
      fix(var, current[v]);
    }
  }

  // By now every variable should be determined; the old frame values are only a fallback. Sizes
  // are clamped at zero, and setFrame runs only for a changed frame.
  for (size_t i = 0; i < children.size(); ++i) {
    if (conflicted[i]) continue;
    int base = static_cast<int>(i) * 4;
    auto valueOr = [&](int var, double fallback) {
      return system.isDetermined(var) ? system.value(var) : fallback;
    };
    CGRect old = children[i]->frame();
    CGRect r{valueOr(base + kX, old.origin.x), valueOr(base + kY, old.origin.y),
             std::max(0.0, valueOr(base + kW, old.size.width)),
             std::max(0.0, valueOr(base + kH, old.size.height))};
    if (!r.isEqual(old)) children[i]->setFrame(r);
  }
}

std::optional<CGFloat> LayoutEngine::constrainedLength(const UIView& view,
                                                       UILayoutConstraintAxis axis,
                                                       const UIView* container,
                                                       CGSize containerSize) {
  // The public entry starts the recursion at depth 0.
  return constrainedLength(view, axis, container, containerSize, 0);
}

std::optional<CGFloat> LayoutEngine::constrainedLength(const UIView& view,
                                                       UILayoutConstraintAxis axis,
                                                       const UIView* container,
                                                       CGSize containerSize, int depth) {
  // The depth cap ends cycles such as a.width = b.width with b.width = a.width after five levels;
  // the caller then tries its next constraint.
  if (depth > 4) return std::nullopt;
  const NSLayoutAttribute dim = axis == UILayoutConstraintAxis::horizontal
                                    ? NSLayoutAttribute::width
                                    : NSLayoutAttribute::height;
  // The container's length comes from containerSize, the view itself and the container's subviews
  // are resolved recursively, and any other view gives its current frame size.
  auto lengthOf = [&](const UIView& other, NSLayoutAttribute a) -> std::optional<CGFloat> {
    auto otherAxis = a == NSLayoutAttribute::width ? UILayoutConstraintAxis::horizontal
                                                   : UILayoutConstraintAxis::vertical;
    if (&other == container)
      return a == NSLayoutAttribute::width ? containerSize.width : containerSize.height;
    if (&other == &view || (container && other.superview().get() == container))
      return constrainedLength(other, otherAxis, container, containerSize, depth + 1);
    CGRect f = other.frame();
    return a == NSLayoutAttribute::width ? f.width() : f.height();
  };
  // Only required, finite equality constraints count, and the first one that yields a length wins.
  for (const auto& c : view.affectingConstraints()) {
    if (c->relation() != NSLayoutRelation::equal || c->priority() < UILayoutPriorityRequired ||
        !std::isfinite(c->constant()) || !std::isfinite(c->multiplier()))
      continue;
    auto first = c->firstItem();
    auto second = c->secondItem();
    // Example: view.width = 0.5 × container.width + 10 in a 300-point container gives 160.
    if (first.get() == &view && c->firstAttribute() == dim) {
      if (!c->hasSecondItem()) return c->constant();
      if (!second || !NSLayoutConstraint::isDimension(c->secondAttribute())) continue;
      // A constraint between two of the view's own attribute on this axis says nothing about its
      // length.
      if (second.get() == &view && c->secondAttribute() == dim) continue;
      if (auto l = lengthOf(*second, c->secondAttribute()))
        return *l * c->multiplier() + c->constant();
    } else if (second.get() == &view && c->secondAttribute() == dim && first &&
               NSLayoutConstraint::isDimension(c->firstAttribute()) && c->multiplier() != 0) {
      if (first.get() == &view) continue;
      if (auto l = lengthOf(*first, c->firstAttribute()))
        return (*l - c->constant()) / c->multiplier();
    }
  }
  return std::nullopt;
}
