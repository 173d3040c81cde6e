#pragma once

#include <string>
#include <string_view>

// Control characters in text that came from the service. Both take UTF-8 and keep every other
// character as it is, bidirectional marks and invalid bytes included.

// The text without its C0 (U+0000-U+001F) and C1 (U+0080-U+009F) controls and DEL, tab and line
// feed excepted, and with NEL (U+0085) as a line feed: what a piece may bring into a panel or a
// document.
std::string withoutControlCharacters(std::string_view text);

// The text with every C0 and C1 control and DEL written as an escape (\n, \r, \t, \u001B, ...),
// so that a diagnostic stays one line and cannot steer a terminal.
std::string escapingControlCharacters(std::string_view text);

// Whether the text holds a C0 or C1 control or DEL.
bool hasControlCharacters(std::string_view text);
