#pragma once

#include <memory>

#include "platform/quartz/CGPath.h"
#include "platform/runtime/NSObject.h"

class UIBezierPath;
using UIBezierPathPtr = std::shared_ptr<UIBezierPath>;

// Corners for bezierPathWithRoundedRect(rect, corners, radii); values as on the platform.
enum UIRectCorner : unsigned {
  UIRectCornerTopLeft = 1 << 0,
  UIRectCornerTopRight = 1 << 1,
  UIRectCornerBottomLeft = 1 << 2,
  UIRectCornerBottomRight = 1 << 3,
  UIRectCornerAllCorners = 0xF,
};

// A mutable path builder; CGPath() gives the value a shape layer or a shadow takes.
class UIBezierPath : public NSObject {
  KB_DECLARE_CLASS(UIBezierPath)

 public:
  UIBezierPath() = default;
  explicit UIBezierPath(::CGPath path) : path_(std::move(path)) {}

  static UIBezierPathPtr bezierPath();
  static UIBezierPathPtr bezierPathWithCGPath(const ::CGPath& path);
  static UIBezierPathPtr bezierPathWithRect(const CGRect& rect);
  static UIBezierPathPtr bezierPathWithOvalInRect(const CGRect& rect);
  // Circular corners; the radius is clamped to half the shorter side.
  static UIBezierPathPtr bezierPathWithRoundedRect(const CGRect& rect, CGFloat cornerRadius);
  // Only the given corners are rounded, each by radii.width (clamped).
  static UIBezierPathPtr bezierPathWithRoundedRect(const CGRect& rect, unsigned corners,
                                                   CGSize cornerRadii);
  static UIBezierPathPtr bezierPathWithArcCenter(const CGPoint& center, CGFloat radius,
                                                 CGFloat startAngle, CGFloat endAngle,
                                                 bool clockwise);

  void moveToPoint(const CGPoint& p) { path_.moveTo(p); }
  void addLineToPoint(const CGPoint& p) { path_.lineTo(p); }
  void addCurveToPoint(const CGPoint& end, const CGPoint& controlPoint1,
                       const CGPoint& controlPoint2) {
    path_.curveTo(end, controlPoint1, controlPoint2);
  }
  // Stored as the equivalent cubic.
  void addQuadCurveToPoint(const CGPoint& end, const CGPoint& controlPoint) {
    path_.quadCurveTo(end, controlPoint);
  }
  // See CGPath::addArc: radians, 0 = +x, clockwise = increasing angle on screen.
  void addArcWithCenter(const CGPoint& center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                        bool clockwise) {
    path_.addArc(center, radius, startAngle, endAngle, clockwise);
  }
  void closePath() { path_.close(); }
  void appendPath(const UIBezierPath& other) { path_.append(other.path_); }
  void applyTransform(const CGAffineTransform& t) { path_.apply(t); }
  void removeAllPoints() { path_ = {}; }

  // The path value (copied into layers, so later edits of this builder do not reach them).
  const ::CGPath& CGPath() const { return path_; }
  void setCGPath(const ::CGPath& path) { path_ = path; }
  bool isEmpty() const { return path_.isEmpty(); }
  std::optional<CGPoint> currentPoint() const { return path_.currentPoint(); }
  // Box of every point including control points (as the platform's bounds).
  CGRect bounds() const { return path_.boundingBox(); }

 private:
  ::CGPath path_;
};
