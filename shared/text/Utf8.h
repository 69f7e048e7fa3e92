#pragma once
// UTF-8 validation shared by every writer of text that must stay valid (JSON, stored environments).
#include <cstddef>
#include <string>
#include <string_view>

namespace runyard::text {

// Length of the valid UTF-8 sequence at `text[i]`, or 0 when the bytes there do not form one (overlong
// forms, surrogates and code points past U+10FFFF included). When it is 0, `brokenLength` (if given)
// receives how many bytes make up the broken sequence (at least 1), so they can be replaced as one, and
// `cutShort` (if given) whether those bytes are the valid beginning of a sequence that the text ends
// inside (a reader's next read may complete it).
size_t validUtf8SequenceLength(std::string_view text, size_t i, size_t* brokenLength = nullptr,
                               bool* cutShort = nullptr);

// The text with every broken sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

} // namespace runyard::text
