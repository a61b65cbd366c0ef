// Which selected text may be handed to the web browser.
#pragma once

#include <string_view>

// True when `text` begins with "http://", "https://", "mailto:" or "www.",
// letter case ignored. Everything else (a local path, a "file:" or
// "javascript:" address, a word that begins with "-" and would read as an
// option) could start a local program or pass flags to the browser. Text
// holding a control character other than a line end or a tab is no
// address either.
bool isWebAddress(std::string_view text);
