// The line editor of the session on a terminal, over libedit: a prompt, emacs-style editing
// (and the user's ~/.editrc), a history that persists between sessions in a file, and Tab
// completion from a list that the caller gives. Invariant: the terminal is in its own mode
// again whenever `read_line` has returned, so what the program prints in between, and a
// Ctrl-C then, behave as they do outside the editor.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taxoprobe {

// Where the history of the session is kept: $XDG_STATE_HOME/taxoprobe/history, or
// ~/.local/state/taxoprobe/history when XDG_STATE_HOME is unset or empty; nullopt without
// either variable.
std::optional<std::string> history_path();

class Editor {
 public:
  // What the word that ends `before`, the line up to the cursor, may be completed to: whole
  // words, each longer than it (see `word_before`).
  using Completer = std::function<std::vector<std::string>(std::string_view before)>;

  // An editor over standard input and output, with the history read from `history_path()`.
  // REQUIRES: standard input is a terminal.
  Editor(std::string_view program, Completer complete);
  // Saves the history; a history that cannot be written is lost without a word.
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  enum class Read {
    line,         // `line` holds the line, without its line feed
    interrupted,  // Ctrl-C: the line being typed is dropped
    end,          // Ctrl-D on an empty line, or the terminal is gone
  };
  // Reads one line after `prompt`, and adds it to the history unless it is blank.
  Read read_line(std::string_view prompt, std::string& line);

  // The editor's own, in editor.cpp; named here for libedit's callbacks.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The word that Tab completes in `before`, the line up to the cursor: a command name (":" and
// letters) when it is all the line holds but blanks, otherwise the name or relation (ASCII
// letters and digits) that ends it; empty when none does, and after "<", inside a variable.
std::string_view word_before(std::string_view before);

// What `word` may be completed to: the `candidates` that begin with it, and are longer, in
// their order.
std::vector<std::string> completions_of(std::string_view word,
                                        const std::vector<std::string>& candidates);

// The longest beginning that all of `words` share. REQUIRES: `words` is not empty.
std::string common_prefix(const std::vector<std::string>& words);

}  // namespace taxoprobe
