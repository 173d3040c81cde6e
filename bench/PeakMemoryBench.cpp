// Peak resident memory of a keyboard in use: started by a host, it types 1,000 keys, opens every
// layout, the emoji view, the language selection and every option of the accessory bar (those
// that ask the assistant get their answers), and streams a 10 kB improved text. The assistant
// service runs as a program of its own, so only the keyboard's process is measured. Beside the
// peak, the private dirty memory after that use (from /proc/self/smaps_rollup): the pages only
// this process wrote, which is what counts against an extension's memory limit.

#include <stdlib.h>

#include <cstdlib>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "apps/driver/KeyboardDriver.h"
#include "assistant/ApiManager.h"
#include "bench/BenchSupport.h"
#include "controller/KeyboardControllerClasses.h"
#include "keyboard/KeyboardTables.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/Host.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITextView.h"
#include "views/KeyboardView.h"

namespace {

constexpr int kKeys = 1000;
constexpr std::size_t kAnswerBytes = 10 * 1024;

int fail(const std::string& message) {
  std::cerr << "bench_peak_memory: " << message << "\n";
  return 1;
}

// How much text the views on screen show (grows while an answer streams in).
std::size_t shownText(const Host& host) {
  std::size_t total = 0;
  for (const auto& view : host.allViews()) {
    if (!host.isOnScreen(*view)) continue;
    if (auto textView = std::dynamic_pointer_cast<UITextView>(view)) {
      total += textView->text().size();
    } else if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
      total += label->text().value_or("").size();
    }
  }
  return total;
}

// The process's private dirty kilobytes; negative when smaps cannot be read.
long privateDirtyKilobytes() {
  std::ifstream smaps("/proc/self/smaps_rollup");
  const std::string key = "Private_Dirty:";
  for (std::string line; std::getline(smaps, line);) {
    if (line.compare(0, key.size(), key) == 0)
      return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  return -1;
}

}  // namespace

int measure() {
  registerKeyboardControllerClasses();
  BenchScratchDirectory scratch("kb-bench-memory");
  std::string error;
  RunningService service = startDevAssistant(KB_DEV_ASSISTANT, scratch.path() / "cert",
                                             {"--delay-ms", "0", "--piece-size", "16"}, error);
  if (!service.process) return fail(error);
  ::setenv("ASSISTANT_SERVICE_HOST", service.hostAndPort.c_str(), 1);
  ::setenv("SSL_CERT_FILE", service.certificate.c_str(), 1);
  ::setenv("KEYBOARD_DEFAULTS_DIR", (scratch.path() / "defaults").c_str(), 1);

  // Typing runs on a manual clock, so that the key pop-ups and animations cost no waiting.
  auto clock = std::make_shared<ManualClock>();
  RunLoop::main().setClock(clock);
  Host host;
  if (auto failure = host.start(); !failure.empty()) return fail(failure);
  long atStart = peakResidentKilobytes();
  KeyboardDriver driver(host, 0.1);
  auto keyboardView = driver.keyboardView();
  if (!keyboardView) return fail("the principal class is no keyboard");
  KeyboardView& view = *keyboardView;

  // 1,000 keys: the letters in turn, a space after every fifth.
  const auto& rows = lettersKeys();
  std::vector<std::string> letters;
  for (std::size_t r = 0; r < 3; ++r)
    for (const auto& key : rows[r])
      if (key.size() == 1) letters.push_back(key);
  std::string typed;
  for (int i = 0; i < kKeys; ++i)
    typed += i % 6 == 5 ? std::string(" ") : letters[static_cast<std::size_t>(i) % letters.size()];
  if (auto error = driver.type(typed); !error.empty()) return fail(error);
  if (host.document().text().size() < kKeys) return fail("not every key reached the document");

  // Every layout, the emoji view and the language selection.
  view.showNumericKeys();
  host.runUntilIdle();
  view.showSymbolsKeys();
  host.runUntilIdle();
  view.showLetterKeys();
  host.runUntilIdle();
  view.showEmojiView();
  host.runUntilIdle();
  view.resetPanels();
  view.showLanguagesSelection();
  host.runUntilIdle();
  view.resetPanels();

  // Every option of the accessory bar, as a tap on its cell; answers stream in real time.
  UIPasteboard::generalPasteboard()->setString("A message to reply to.");
  auto& bar = *view.accessoryCollectionView;
  long options = view.collectionViewNumberOfItemsInSection(bar, 0);
  for (long item = 0; item < options; ++item) {
    view.collectionViewDidSelectItemAtIndexPath(bar, NSIndexPath::indexPathForItem(item, 0));
    host.runUntilIdle();
    // Until what the views show has stopped growing (an answer has streamed).
    SettleOptions quiet;
    quiet.quiet = 0.3;
    quiet.realTime = true;
    driver.awaitSettled([&] { return shownText(host); }, [](std::size_t) { return true; }, quiet);
    host.runFor(1);
    view.resetPanels();
    host.runUntilIdle();
  }

  // A 10 kB answer: the improved form of a 10 kB text.
  std::string text;
  while (text.size() < kAnswerBytes) text += "this sentence is improved by the service. ";
  text.resize(kAnswerBytes);
  host.setDocument(text + "|");
  // The proxy hands out a bounded context; this figure is of a 10 kB answer, so it gives all.
  host.proxy()->contextLimit.reset();
  view.startImprove();
  auto& result = *view.resultTextView;
  if (!RunLoop::main().runUntil([&] { return result.text().size() >= kAnswerBytes; },
                                std::chrono::seconds(30))) {
    return fail("the 10 kB answer did not arrive (" + std::to_string(result.text().size()) +
                " bytes)");
  }
  host.runUntilIdle();

  std::printf("keyboard_rss_after_start: %.1f MB\n", atStart / 1024.0);
  std::printf("keyboard_peak_rss: %.1f MB\n", peakResidentKilobytes() / 1024.0);
  if (long dirty = privateDirtyKilobytes(); dirty >= 0)
    std::printf("keyboard_private_dirty: %.1f MB\n", dirty / 1024.0);
  return 0;
}

int main() {
  const int status = measure();
  // The keyboard's requests end before the process does.
  ApiManager::invalidateSharedSession();
  return status;
}
