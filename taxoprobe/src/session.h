// taxoprobe-tell's session: one knowledge base that knowledge, questions and commands are
// typed to, line by line, on a terminal with a line editor, or from a script on standard
// input without prompts. Lines are gathered until one ends, blanks aside, with "◊" or "<>";
// what they hold is then told at once, as one telling placed at its first line
// ("<input>:LINE:COL" in errors). An error is printed as taxoprobe-tell prints it, and the
// session goes on with the knowledge base as the failed telling left it. A line that begins
// with "?" asks, one that begins with ":" is a command (:help lists them).
//
// Invariant: the record that :save writes holds, in order, the text of every telling that
// changed the knowledge base, each written so that :load, which tells a file the way the
// session tells what is typed, tells it again as one telling. A telling that was interrupted
// is left out: told again it would run until interrupted again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "taxoprobe/src/sources.h"

namespace taxoprobe {

// Tells `texts`, the contents of `command.sources`, each as one telling (a file read in pieces
// as the rules of every piece, then their facts), printing the errors;
// answers the questions and lists the facts asked for; then runs the session on standard
// input until :quit or the end of the input. On a terminal the session greets, prompts and
// edits lines; otherwise it reads the lines plainly and prints no prompts. Ctrl-C stops the
// telling under way, or drops the sentence being typed, and the session goes on.
// REQUIRES: install_stops was called.
void run_session(const Command& command, const std::vector<SourceText>& texts);

// Whether `line` finishes a sentence: it ends, blanks aside, with "◊" or "<>".
bool ends_sentence(std::string_view line);

// `text`, a telling's text, as :save writes it: each line feed that follows a line ending a
// sentence becomes a blank, so that no line but the last ends a sentence and :load tells
// it again as one telling. Between sentences a blank and a line feed are the same.
std::string as_one_telling(std::string_view text);

// The session's command names, as :help lists them and Tab completes them.
const std::vector<std::string>& command_names();

}  // namespace taxoprobe
