/*
 * Loads librsvg at run time once per process and binds four of its functions. It also reads an SVG
 * root tag's stated width and height without the library. shared caches either the library pointer
 * or the error text on its first call and returns that same result to every later caller.
 */
#include "platform/quartz/SvgLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <mutex>

namespace {
std::atomic<bool> loaded{false};

template <typename F>
bool bind(void* lib, const char* name, F& out) {
  // dlsym's void pointer is cast to the field's function-pointer type; a missing symbol leaves the
  // field null.
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

// The value of attribute `name` within the tag text `tag`; none when absent.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
  // Each occurrence is tried in turn, so for 'width' the match inside 'stroke-width' is skipped
  // because a non-space comes before it.
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    unsigned char before = static_cast<unsigned char>(tag[at - 1]);
    if (!std::isspace(before)) continue;
    std::size_t i = at + name.size();
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    // An unquoted value ends the search with none; later occurrences are not tried.
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
    char quote = tag[i];
    std::size_t end = tag.find(quote, i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(i + 1, end - i - 1);
  }
  return std::nullopt;
}

std::optional<double> plainPixels(std::string_view value) {
  // '100px' and '100' both give 100, while '50%' or '2em' give none.
  if (value.ends_with("px")) value.remove_suffix(2);
  double v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  // The whole text must parse and the value must be positive; the negated test also rejects NaN.
  if (ec != std::errc() || end != value.data() + value.size() || !(v > 0)) return std::nullopt;
  return v;
}
}  // namespace

const SvgLibrary* SvgLibrary::shared(std::string& error) {
  static std::once_flag once;
  static SvgLibrary library;
  static const SvgLibrary* result = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    // RTLD_NOW resolves symbols at load time, so missing dependencies fail here; RTLD_LOCAL keeps
    // them out of the global namespace.
    void* lib = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      failure = std::string("cannot open librsvg: ") + (why ? why : "unknown");
      return;
    }
    if (!bind(lib, "rsvg_handle_new_from_data", library.newFromData) ||
        !bind(lib, "rsvg_handle_get_intrinsic_size_in_pixels", library.intrinsicSizeInPixels) ||
        !bind(lib, "rsvg_handle_get_intrinsic_dimensions", library.intrinsicDimensions) ||
        !bind(lib, "rsvg_handle_render_document", library.renderDocument)) {
      failure = "librsvg lacks a function it needs";
      return;
    }
    result = &library;
    loaded = true;
  });
  // Every failing call gets the same cached message; on success `error` is left as it was.
  if (!result) error = failure;
  return result;
}

bool SvgLibrary::isLoaded() {
  return loaded;
}

std::optional<CGSize> svgStatedPixelSize(const std::string& document) {
  std::size_t start = document.find("<svg");
  if (start == std::string::npos) return std::nullopt;
  std::size_t close = document.find('>', start);
  if (close == std::string::npos) return std::nullopt;
  // A root tag stated whole and a document closed: anything less goes to the real parser,
  // which names the fault.
  std::string_view rest(document);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
    rest.remove_suffix(1);
  // The document, after trailing whitespace, must end with a closing svg tag or a self-closing
  // tag.
  if (!rest.ends_with("</svg>") && !rest.ends_with("/>")) return std::nullopt;
  std::string_view tag(document.data() + start, close - start);
  auto w = attribute(tag, "width"), h = attribute(tag, "height");
  if (!w || !h) return std::nullopt;
  auto pw = plainPixels(*w), ph = plainPixels(*h);
  if (!pw || !ph) return std::nullopt;
  return CGSize{*pw, *ph};
}
