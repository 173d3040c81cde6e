/*
 * Implements the button. Per-state titles, title colours, images and background images are kept in
 * maps, and updateContent pushes the current state's values into a title label, an image view and
 * a background view, each made only when first needed. Every setter and every state, tint or trait
 * change calls updateContent. It guards against reentry and afterwards invalidates the intrinsic
 * size or the layout only when the measured sizes changed. Sizing sums the title and image widths,
 * and layoutSubviews places them side by side, image first, inside contentEdgeInsets by the
 * control's content alignment.
 */
#include "platform/uikit/UIButton.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/NibValues.h"

namespace {
// A function-local static holds the one override shared by all buttons; an empty function means
// the default hit test.
UIButton::PointInsideOverride& pointInsideOverride() {
  static UIButton::PointInsideOverride o;
  return o;
}

constexpr CGFloat kSystemVerticalPadding = 6;
constexpr float kHighlightedContentAlpha = 0.2f;

// Only a non-empty object whose every key names a control state counts; an object with any other
// key is handed to the parser whole, as a plain value.
bool isStateMap(const nlohmann::json& v) {
  if (!v.is_object() || v.empty()) return false;
  for (const auto& [key, value] : v.items()) {
    if (!NibValues::controlState(key)) return false;
  }
  return true;
}

// A property that takes either a value (normal state) or {"normal": v, "selected": v, ...}.
template <class V>
void bindPerState(ClassInfo& c, const char* name,
                  std::function<std::optional<V>(const nlohmann::json&, std::string&)> parse,
                  std::function<void(UIButton&, const V&, UIControlState)> apply) {
  // States are applied in the object's iteration order; on the first bad value it returns with the
  // earlier states already applied, e.g. "state selected: expected a string or null".
  c.property(name, [parse, apply](NSObject& self, const nlohmann::json& v) -> std::string {
    auto& button = static_cast<UIButton&>(self);
    std::string error;
    if (isStateMap(v)) {
      for (const auto& [key, value] : v.items()) {
        auto parsed = parse(value, error);
        if (!parsed) return "state " + key + ": " + error;
        apply(button, *parsed, *NibValues::controlState(key));
      }
      return {};
    }
    auto parsed = parse(v, error);
    if (!parsed) return error;
    apply(button, *parsed, UIControlStateNormal);
    return {};
  });
}
}  // namespace

namespace {
void registerUIButtonProperties(ClassInfo& c) {
  c.property("buttonType", [](NSObject& self, const nlohmann::json& v) -> std::string {
    auto& b = static_cast<UIButton&>(self);
    if (v == "system") {
      b.setButtonType(UIButtonType::system);
    } else if (v == "custom") {
      b.setButtonType(UIButtonType::custom);
    } else {
      return "expected \"system\" or \"custom\"";
    }
    return {};
  });
  bindPerState<std::optional<std::string>>(
      c, "title",
      [](const nlohmann::json& v, std::string& e) -> std::optional<std::optional<std::string>> {
        // Null gives an engaged outer optional holding an empty title, which setTitle treats as
        // removal; only the outer nullopt means a parse error.
        if (v.is_null()) return std::optional<std::string>();
        if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
        e = "expected a string or null";
        return std::nullopt;
      },
      [](UIButton& b, const std::optional<std::string>& t, UIControlState s) { b.setTitle(t, s); });
  bindPerState<UIColorPtr>(
      c, "titleColor",
      [](const nlohmann::json& v, std::string& e) { return NibValues::color(v, e); },
      [](UIButton& b, const UIColorPtr& color, UIControlState s) { b.setTitleColor(color, s); });
  bindPerState<UIImagePtr>(
      c, "image", [](const nlohmann::json& v, std::string& e) { return NibValues::image(v, e); },
      [](UIButton& b, const UIImagePtr& img, UIControlState s) { b.setImage(img, s); });
  bindPerState<UIImagePtr>(
      c, "backgroundImage",
      [](const nlohmann::json& v, std::string& e) { return NibValues::image(v, e); },
      [](UIButton& b, const UIImagePtr& img, UIControlState s) { b.setBackgroundImage(img, s); });
  NibValues::bind<UIButton, UIFontPtr>(
      c, "font", [](const nlohmann::json& v, std::string& e) { return NibValues::font(v, e); },
      [](UIButton& b, const UIFontPtr& f) { b.titleLabel()->setFont(f); });
  NibValues::bind<UIButton, UIEdgeInsets>(
      c, "contentEdgeInsets", NibValues::simple<UIEdgeInsets>(&NibValues::insets, "insets"),
      [](UIButton& b, const UIEdgeInsets& i) { b.setContentEdgeInsets(i); });
}
}  // namespace

KB_DEFINE_CLASS(UIButton, UIControl, registerUIButtonProperties)

void UIButton::setPointInsideOverride(PointInsideOverride override) {
  pointInsideOverride() = std::move(override);
}

// updateContent runs only after make_shared returns, because inside the constructor weak_from_this
// is still expired and updateContent would return early.
UIButtonPtr UIButton::buttonWithType(UIButtonType type) {
  auto b = std::make_shared<UIButton>(type);
  b->updateContent();
  return b;
}

void UIButton::setButtonType(UIButtonType type) {
  type_ = type;
  updateContent();
}

template <class V>
const V* UIButton::lookup(const std::map<UIControlState, V>& map, UIControlState state) {
  // Tries the exact state, then each of selected, highlighted and disabled that is part of a
  // combined state, in that order, then normal; e.g. selected|highlighted with entries for
  // highlighted and normal yields highlighted's.
  if (auto it = map.find(state); it != map.end()) return &it->second;
  // Combined states fall back to their parts before the normal state.
  for (UIControlState part :
       {UIControlStateSelected, UIControlStateHighlighted, UIControlStateDisabled}) {
    if ((state & part) && state != part) {
      if (auto it = map.find(part); it != map.end()) return &it->second;
    }
  }
  if (auto it = map.find(UIControlStateNormal); it != map.end()) return &it->second;
  return nullptr;
}

void UIButton::setTitle(const std::optional<std::string>& title, UIControlState state) {
  if (title) {
    // An empty string is stored like any other title; only none erases the entry.
    titles_[state] = *title;
  } else {
    titles_.erase(state);
  }
  updateContent();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const {
  if (const auto* t = lookup(titles_, state)) return *t;
  return std::nullopt;
}

void UIButton::setTitleColor(const UIColorPtr& color, UIControlState state) {
  if (color) {
    titleColors_[state] = color;
  } else {
    titleColors_.erase(state);
  }
  updateContent();
}

UIColorPtr UIButton::titleColorForState(UIControlState state) const {
  if (const auto* c = lookup(titleColors_, state)) return *c;
  return nullptr;
}

UIColorPtr UIButton::currentTitleColor() const {
  // Without a set colour, a system button uses grey when disabled and the tint otherwise; a custom
  // button uses white.
  if (auto c = titleColorForState(state())) return c;
  if (type_ == UIButtonType::system) {
    if (!isEnabled()) return UIColor::systemGrayColor();
    return tintColor();
  }
  return UIColor::whiteColor();
}

void UIButton::setImage(const UIImagePtr& image, UIControlState state) {
  if (image) {
    images_[state] = image;
  } else {
    images_.erase(state);
  }
  updateContent();
}

UIImagePtr UIButton::imageForState(UIControlState state) const {
  if (const auto* i = lookup(images_, state)) return *i;
  return nullptr;
}

void UIButton::setBackgroundImage(const UIImagePtr& image, UIControlState state) {
  if (image) {
    backgroundImages_[state] = image;
  } else {
    backgroundImages_.erase(state);
  }
  updateContent();
}

UIImagePtr UIButton::backgroundImageForState(UIControlState state) const {
  if (const auto* i = lookup(backgroundImages_, state)) return *i;
  return nullptr;
}

std::shared_ptr<UILabel> UIButton::titleLabel() const {
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::systemFontOfSize(15));
    titleLabel_->setHidden(true);
    // The getter is const but attaches a subview, hence the const_cast; shared_from_this needs the
    // button to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<UIButton>(const_cast<UIButton*>(this)->shared_from_this());
    self->addSubview(titleLabel_);
    self->updateContent();
  }
  return titleLabel_;
}

std::shared_ptr<UIImageView> UIButton::imageView() const {
  if (!imageView_) {
    imageView_ = std::make_shared<UIImageView>();
    imageView_->setContentMode(UIViewContentMode::center);
    imageView_->setHidden(true);
    auto self = std::static_pointer_cast<UIButton>(const_cast<UIButton*>(this)->shared_from_this());
    // The image lies below the title.
    if (titleLabel_) {
      // With a title present, the image goes under it; otherwise it is simply added.
      self->insertSubviewBelow(imageView_, titleLabel_);
    } else {
      self->addSubview(imageView_);
    }
    self->updateContent();
  }
  return imageView_;
}

void UIButton::setContentEdgeInsets(const UIEdgeInsets& insets) {
  if (insets == contentEdgeInsets_) return;
  contentEdgeInsets_ = insets;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void UIButton::stateDidChange() {
  updateContent();
}

void UIButton::tintColorDidChange() {
  updateContent();
}

void UIButton::traitCollectionDidChange() {
  UIControl::traitCollectionDidChange();
  updateContent();
}

void UIButton::updateContent() {
  // titleLabel() and imageView() call updateContent themselves when they make their views, so this
  // flag stops the nested run.
  if (updating_) return;
  // Before the button is owned (inside make_shared) nothing can be attached yet.
  if (weak_from_this().expired()) return;
  updating_ = true;
  CGSize before = intrinsicContentSize();
  // What layoutSubviews places: the title's and the image's sizes and the background.
  const CGSize titleBefore = titleSize(), imageBefore = imageSize();
  const bool backgroundBefore = backgroundView_ != nullptr;
  auto title = currentTitle();
  auto image = currentImage();
  auto background = backgroundImageForState(state());
  // titleColorForState falls back to the normal state, so a normal title colour also turns the
  // dimming off.
  bool dim = type_ == UIButtonType::system && isHighlighted() &&
             !titleColorForState(UIControlStateHighlighted);
  // Views are made only once there is content for them; a button that never had a title never
  // makes a label.
  if (title || titleLabel_) {
    auto label = titleLabel();
    label->setText(title);
    label->setTextColor(currentTitleColor());
    // An empty title still sets the text but hides the label, so it adds nothing to the size.
    label->setHidden(!title || title->empty());
    label->setAlpha(dim ? kHighlightedContentAlpha : 1);
  }
  if (image || imageView_) {
    auto view = imageView();
    view->setTemplateByDefault(type_ == UIButtonType::system);
    view->setImage(image);
    view->setHidden(!image);
    view->setAlpha(dim ? kHighlightedContentAlpha : 1);
  }
  if (background || backgroundView_) {
    if (!backgroundView_) {
      backgroundView_ = std::make_shared<UIImageView>();
      // Index 0 keeps the background below the title and the image.
      insertSubviewAtIndex(backgroundView_, 0);
    }
    backgroundView_->setImage(background);
    backgroundView_->setHidden(!background);
  }
  updating_ = false;
  // Only a change of size concerns whoever lays the button out, and only a change of what it
  // places concerns the button's own layout.
  if (!intrinsicContentSize().isEqual(before)) invalidateIntrinsicContentSize();
  if (!titleSize().isEqual(titleBefore) || !imageSize().isEqual(imageBefore) ||
      (backgroundView_ != nullptr) != backgroundBefore)
    setNeedsLayout();
}

bool UIButton::pointInside(const CGPoint& point, UIEvent* event) const {
  // A set override decides on its own; the control's test is not consulted.
  if (const auto& o = pointInsideOverride()) return o(*this, point, event);
  return UIControl::pointInside(point, event);
}

CGSize UIButton::titleSize() const {
  // An absent or hidden title measures zero, so it adds nothing to the size or the layout.
  if (!titleLabel_ || titleLabel_->isHidden()) return {};
  return titleLabel_->intrinsicContentSize();
}

CGSize UIButton::imageSize() const {
  if (!imageView_ || imageView_->isHidden() || !imageView_->image()) return {};
  return imageView_->image()->size();
}

CGSize UIButton::intrinsicContentSize() const {
  CGSize t = titleSize(), i = imageSize();
  CGFloat w = t.width + i.width;
  CGFloat h = std::max(t.height, i.height);
  // A system button with a title and zero insets gets 6 points above and below: a 40 by 18 title
  // gives 40 by 30.
  if (type_ == UIButtonType::system && t.height > 0 && contentEdgeInsets_ == UIEdgeInsets{})
    h += 2 * kSystemVerticalPadding;
  // An empty button is 30 by 30, and the insets are not added in that case.
  if (w == 0 && h == 0) return {30, 30};
  w += contentEdgeInsets_.left + contentEdgeInsets_.right;
  h += contentEdgeInsets_.top + contentEdgeInsets_.bottom;
  return {roundUpToPixel(w), roundUpToPixel(h)};
}

CGSize UIButton::sizeThatFits(const CGSize&) const {
  return intrinsicContentSize();
}

void UIButton::layoutSubviews() {
  UIControl::layoutSubviews();
  // The title and image are placed in the bounds less the insets; the background fills the whole
  // bounds.
  CGRect content = bounds().inset(contentEdgeInsets_);
  if (backgroundView_) backgroundView_->setFrame(bounds());
  CGSize t = titleSize(), i = imageSize();
  CGFloat total = t.width + i.width;
  CGFloat x;
  switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignment::left:
      x = content.minX();
      break;
    case UIControlContentHorizontalAlignment::right:
      x = content.maxX() - total;
      break;
    default:
      x = content.midX() - total / 2;
      break;
  }
  auto yFor = [&](CGFloat h) {
    switch (contentVerticalAlignment()) {
      case UIControlContentVerticalAlignment::top:
        return content.minY();
      case UIControlContentVerticalAlignment::bottom:
        return content.maxY() - h;
      default:
        return content.midY() - h / 2;
    }
  };
  if (imageView_) {
    imageView_->setFrame({x, yFor(i.height), i.width, i.height});
  }
  if (titleLabel_) {
    // A title that does not fit is given the room there is (and truncates).
    CGFloat room = std::max(0.0, content.width() - i.width);
    CGFloat tw = std::min(t.width, room);
    CGFloat tx = std::max(x + i.width, content.minX() + i.width);
    // When everything fits, the title starts right after the image.
    if (total <= content.width()) tx = x + i.width;
    titleLabel_->setFrame({tx, yFor(t.height), tw, t.height});
  }
}
