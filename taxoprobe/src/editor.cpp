// The session's line editor over libedit.
#include "taxoprobe/src/editor.h"

#include <histedit.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace taxoprobe {
namespace {

// Ties one libedit editor and its history to a heap-held state that libedit's C callbacks get back
// through the client data pointer. The constructor loads the history and binds Tab, read_line sets
// the prompt before libedit asks for it and enters lines in memory, and the destructor writes them
// to the file. On Tab the caller's completer offers whole words, and word_before tells how much of
// them is already typed, so both must mean the same word.
constexpr int history_size = 1000;
// candidates listed under the line at most, when Tab finds several
constexpr std::size_t most_listed = 60;

// Tests ASCII ranges by hand, so the locale has no say and the bytes of a multibyte character
// never count.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// libedit reads and shows the line in the characters of the locale: knowledge is UTF-8
void use_utf8_characters() {
  // The codeset is asked after setlocale because nl_langinfo reports on the locale in force.
  if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    return;
  }
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

std::optional<std::string> history_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && *state != '\0') return std::string(state) + "/taxoprobe/history";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return std::string(home) + "/.local/state/taxoprobe/history";
  return std::nullopt;
}

// Libedit keeps a raw pointer to this object, so its address must hold until el_end.
struct Editor::State {
  EditLine* editor = nullptr;
  History* history = nullptr;
  HistEvent event;
  std::string prompt;
  std::optional<std::string> path;
  Completer complete;
};

namespace {

Editor::State* state_of(EditLine* editor) {
  void* data = nullptr;
  el_get(editor, EL_CLIENTDATA, &data);
  return static_cast<Editor::State*>(data);
}

char* prompt_of(EditLine* editor) { return state_of(editor)->prompt.data(); }

// Tab: completes the word before the cursor as far as its completions agree, and lists them
// when they agree no further.
unsigned char complete_word(EditLine* editor, int /*key*/) {
  Editor::State* state = state_of(editor);
  const LineInfo* line = el_line(editor);
  const std::string_view before(line->buffer,
                                static_cast<std::size_t>(line->cursor - line->buffer));
  const std::vector<std::string> found = state->complete(before);
  if (found.empty()) return CC_REFRESH_BEEP;
  const std::size_t typed = word_before(before).size();
  // Each completion must begin with the typed word, or substr could throw. With "is" typed, "isa"
  // alone inserts "a" and a space, while "isa" and "isolated" share just "is", insert nothing and
  // get listed.
  std::string more = common_prefix(found).substr(typed);
  if (found.size() == 1) more += ' ';
  if (!more.empty()) {
    el_insertstr(editor, more.c_str());
    return CC_REFRESH;
  }
  std::string listed = "\n";
  for (std::size_t i = 0; i < found.size() && i < most_listed; ++i) {
    listed += found[i];
    // When the list is cut, its last shown word still gets the two spaces, which then stand before
    // "...".
    listed += i + 1 == found.size() ? "" : "  ";
  }
  if (found.size() > most_listed) listed += "... (" + std::to_string(found.size()) + ")";
  listed += '\n';
  std::fputs(listed.c_str(), stdout);
  std::fflush(stdout);
  // The list moved the cursor without libedit knowing, so the prompt and line are drawn afresh
  // below it.
  return CC_REDISPLAY;
}

}  // namespace

Editor::Editor(std::string_view program, Completer complete) : state_(std::make_unique<State>()) {
  use_utf8_characters();
  State& s = *state_;
  s.complete = std::move(complete);
  s.history = history_init();
  // Set before the load, so the limit holds for the loaded lines too.
  history(s.history, &s.event, H_SETSIZE, history_size);
  history(s.history, &s.event, H_SETUNIQUE, 1);
  s.path = history_path();
  if (s.path) history(s.history, &s.event, H_LOAD, s.path->c_str());
  s.editor = el_init(std::string(program).c_str(), stdin, stdout, stderr);
  el_set(s.editor, EL_CLIENTDATA, &s);
  el_set(s.editor, EL_PROMPT, &prompt_of);
  el_set(s.editor, EL_EDITOR, "emacs");
  el_set(s.editor, EL_HIST, history, s.history);
  el_set(s.editor, EL_ADDFN, "taxoprobe-complete", "complete the word before the cursor",
         &complete_word);
  // Comes after EL_EDITOR, which resets the key map, and after EL_ADDFN, which makes the name
  // known.
  el_set(s.editor, EL_BIND, "^I", "taxoprobe-complete", nullptr);
  // the user's own bindings last, as in other programs over libedit
  el_source(s.editor, nullptr);
}

Editor::~Editor() {
  State& s = *state_;
  if (s.path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*s.path).parent_path(), ignored);
    history(s.history, &s.event, H_SAVE, s.path->c_str());
  }
  // The editor goes first, as it still refers to the history.
  el_end(s.editor);
  history_end(s.history);
}

Editor::Read Editor::read_line(std::string_view prompt, std::string& line) {
  State& s = *state_;
  s.prompt = prompt;
  int count = 0;
  // Cleared so that an EINTR left by an earlier call is not taken for a Ctrl-C.
  errno = 0;
  const char* got = el_gets(s.editor, &count);
  if (got == nullptr) {
    // SIGINT, which the program handles, ends the read with EINTR; the line is dropped
    if (count == -1 && errno == EINTR) {
      std::fputs("\n", stdout);
      std::fflush(stdout);
      return Read::interrupted;
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return Read::end;
  }
  line.assign(got, static_cast<std::size_t>(count));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  bool blank = true;
  // An empty line stays blank here, so it is not entered either.
  for (const char c : line) blank = blank && is_blank(c);
  if (!blank) history(s.history, &s.event, H_ENTER, line.c_str());
  return Read::line;
}

// "  :he" gives ":he", ":help foo" gives "foo", and "x <Va" gives nothing.
std::string_view word_before(std::string_view before) {
  std::size_t start = 0;
  while (start < before.size() && is_blank(before[start])) ++start;
  const std::string_view line = before.substr(start);
  if (line.starts_with(':')) {
    std::size_t end = 1;
    while (end < line.size() && (is_name_char(line[end]) || line[end] == '-')) ++end;
    if (end == line.size()) return line;
  }
  std::size_t begin = before.size();
  while (begin > 0 && is_name_char(before[begin - 1])) --begin;
  if (begin > 0 && before[begin - 1] == '<') return {};
  return before.substr(begin);
}

std::vector<std::string> completions_of(std::string_view word,
                                        const std::vector<std::string>& candidates) {
  std::vector<std::string> found;
  for (const std::string& candidate : candidates) {
    // Strictly longer, so a finished word is not offered to itself.
    if (candidate.size() > word.size() && candidate.starts_with(word)) found.push_back(candidate);
  }
  return found;
}

std::string common_prefix(const std::vector<std::string>& words) {
  // The prefix can only shrink: "isa", "isolated", "in" take it from "isa" to "is" to "i".
  std::string prefix = words.front();
  for (const std::string& word : words) {
    std::size_t n = 0;
    while (n < prefix.size() && n < word.size() && prefix[n] == word[n]) ++n;
    prefix.resize(n);
  }
  return prefix;
}

}  // namespace taxoprobe
