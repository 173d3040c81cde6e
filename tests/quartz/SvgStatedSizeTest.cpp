/*
 * Feeds svgStatedPixelSize a table of SVG texts and expects a size only when the root svg tag of a
 * complete document states both width and height as positive numbers, bare or in px. Either quote
 * kind, spaces around the equals sign and an XML prologue are accepted; stroke-width, other units,
 * percentages, a view box alone, zero, negatives, truncated, empty or non-svg input give no size.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/quartz/SvgLibrary.h"

namespace {

struct Case {
  const char* what;
  std::string document;
  std::optional<CGSize> size;
};

TEST(SvgStatedSizeTest, OnlyPlainPixelSizesOfAWholeDocumentAreReadDirectly) {
  const std::string body = "<circle r='1'/></svg>";
  const Case cases[] = {
      {"unitless", "<svg xmlns='x' width='24' height='20'>" + body, CGSize{24, 20}},
      {"px and double quotes", "<svg width=\"12.5px\" height=\"8px\">" + body, CGSize{12.5, 8}},
      {"after a prologue", "<?xml version='1.0'?>\n<svg width='3' height='4'>" + body + "\n",
       CGSize{3, 4}},
      {"spaces around =", "<svg width = '5' height= '6'>" + body, CGSize{5, 6}},
      {"stroke-width is no width", "<svg stroke-width='2' height='6'>" + body, std::nullopt},
      {"a unit other than px", "<svg width='2cm' height='1cm'>" + body, std::nullopt},
      {"a percentage", "<svg width='100%' height='50'>" + body, std::nullopt},
      {"only a view box", "<svg viewBox='0 0 10 10'>" + body, std::nullopt},
      {"zero", "<svg width='0' height='4'>" + body, std::nullopt},
      {"negative", "<svg width='-3' height='4'>" + body, std::nullopt},
      {"cut off", "<svg width='3' height='4'><circle", std::nullopt},
      {"no root tag end", "<svg width='3' height='4'", std::nullopt},
      {"no svg at all", "<html width='3' height='4'></html>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // EXPECT keeps checking after a failing case, and the message names it.
    EXPECT_EQ(svgStatedPixelSize(c.document), c.size) << c.what;
  }
}

}  // namespace
