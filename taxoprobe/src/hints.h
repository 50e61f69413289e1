// Help for the common mistakes behind taxoprobe-tell's messages. The engine's messages say what
// failed ("fact pairset", "Parsing problem! ..."); a help line after one says what is the
// likely mistake and how the text should read: a sentence without its ◊, a relation that is
// not IS or ISA with digits, a name with a character no name holds, conditions written before
// transforms, a pattern given with its ◊, and characters that cannot be seen or pass for
// blanks. Those characters are also shown by their code, "<U+200B>", wherever a message shows
// the text. Invariant: a help line is given only for a mistake the text shows; nothing here
// keeps state, writes or stops.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corrax/include/corrax/corrax.h"

namespace taxoprobe {

// `text` as messages show input (control characters as visible symbols, see
// corrax/src/util/visible.h), with each character that cannot be seen or passes for a blank
// (zero-width spaces and joiners, direction marks and overrides, the byte order mark,
// no-break and other wide spaces) written as its code: "dog<U+200B>".
std::string shown(std::string_view text);

// `text` shown between double quotes; one longer than corrax::max_quoted_chars characters is
// cut in its middle, as corrax::visible_quote cuts.
std::string shown_quote(std::string_view text);

// The help lines, each without its "help: ", for `message` (the first line of the engine's
// message suffices), which `text` brought about; none when no common mistake explains it.
// `text` is what failed: for "fact pairset" the fact, antecedent, consequent or pattern, with
// or without its terminator; for "Parsing problem!" the knowledge text from the place where
// reading stopped to its end; for the sections' messages the section's text.
std::vector<std::string> hints_for(std::string_view text, std::string_view message);

// `report` followed by a line "help: …" for each help line of `message` brought about by
// `text`. `message` defaults to `report` itself.
std::string with_help(std::string_view report, std::string_view text);
std::string with_help(std::string_view report, std::string_view text, std::string_view message);

// The report of a failed telling as the programs print it after their name: the error's
// whole text, and for a told fact the help lines of its message.
std::string report_of(const corrax::Error& error);

}  // namespace taxoprobe
