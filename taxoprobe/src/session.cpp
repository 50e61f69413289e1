// taxoprobe-tell's session over corrax::Engine.
#include "taxoprobe/src/session.h"

#include <fmt/core.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "corrax/include/corrax/corrax.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/visible.h"
#include "taxoprobe/src/checker.h"
#include "taxoprobe/src/editor.h"
#include "taxoprobe/src/hints.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/output.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {
namespace {

constexpr std::string_view program = "taxoprobe-tell";
constexpr std::string_view input_label = "<input>";
constexpr std::string_view first_prompt = "> ";
constexpr std::string_view continued_prompt = "... ";

constexpr std::string_view greeting =
    "taxoprobe-tell: knowledge ends in \xE2\x97\x8A or <>, ?PATTERN asks, :help lists the "
    "commands";

constexpr std::string_view help =
    "KNOWLEDGE       told once a line ends its sentence with \xE2\x97\x8A or <>; the prompt is "
    "\"... \" until then\n"
    "?PATTERN        the stored facts that match the fact PATTERN, then their count\n"
    ":ask PATTERN    the same\n"
    ":list           every stored fact, in the order stored, then their count\n"
    ":check [FILE]   the problems of the sentence being typed, or of FILE, told nothing\n"
    ":load FILE      tell FILE line by line, as if it were typed\n"
    ":save FILE      write every telling so far to FILE, for :load\n"
    ":stats          stored facts, told rules, memory, the time of the last telling\n"
    ":trace on|off   announce each stored fact on standard error, as SPDLOG_LEVEL=info does\n"
    ":help           this list\n"
    ":quit           leave, as Ctrl-D does; Ctrl-C stops a telling or drops the sentence typed";

// Set by SIGINT while the session runs; the engine is asked to stop its telling too.
std::atomic<bool> interrupt_requested = false;
std::atomic<corrax::Engine*> interrupted_engine = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<corrax::Engine*>::is_always_lock_free);

void on_interrupt() {
  interrupt_requested.store(true, std::memory_order_relaxed);
  if (corrax::Engine* engine = interrupted_engine.load(std::memory_order_relaxed)) {
    engine->interrupt();
  }
}

// Thrown by an answer callback to end a listing that Ctrl-C interrupted.
struct ListingInterrupted {};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A message of the session's own on standard error: "taxoprobe-tell: MESSAGE". A refused
// standard error loses the message, not the session.
void complain(std::string_view message) {
  standard_error().print(fmt::format("{}: {}\n", program, message), IfLost::pass);
}

// The whole content of the file at `path`, or nullopt with `why` it cannot be told.
std::optional<std::string> read_file(const std::string& path, std::string& why) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::string content;
  std::array<char, 1 << 16> buffer;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file)) {
    content.append(buffer.data(), n);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    why = std::strerror(error);
    return std::nullopt;
  }
  if (const std::optional<std::size_t> at = invalid_utf8_at(content)) {
    const corrax::peg::LineColumn place = corrax::peg::line_and_column(content, *at);
    why = fmt::format("not valid UTF-8: byte 0x{:02X} at line {}, column {}",
                      static_cast<unsigned char>(content[*at]), place.line, place.column);
    return std::nullopt;
  }
  return content;
}

// The resident memory of the process in kB, from /proc/self/status; nullopt where it is not
// to be had.
std::optional<std::uint64_t> resident_kb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return std::nullopt;
  std::optional<std::uint64_t> kb;
  std::array<char, 256> line;
  while (std::fgets(line.data(), static_cast<int>(line.size()), status) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line.data(), "VmRSS: %llu kB", &value) == 1) {
      kb = value;
      break;
    }
  }
  std::fclose(status);
  return kb;
}

// "1 answer", "2 answers".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", fmt::group_digits(n), n == 1 ? one : many);
}

// Reads the session's lines: with the line editor on a terminal, plainly from a script.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Reads the next line into `line`, after `prompt` where prompts are shown.
  virtual Editor::Read read(std::string_view prompt, std::string& line) = 0;
  // Whether the last read may have waited for its line: it asked the system or the terminal.
  bool waited = true;
};

// Lines of a script, read in large blocks: a session that a program feeds tells as fast as
// the knowledge base takes it.
class ScriptLines : public LineSource {
 public:
  Editor::Read read(std::string_view /*prompt*/, std::string& line) override {
    line.clear();
    waited = false;
    for (;;) {
      const std::size_t end = std::min(buffer_.find('\n', next_), buffer_.size());
      line.append(buffer_, next_, end - next_);
      if (end < buffer_.size()) {
        next_ = end + 1;
        return Editor::Read::line;
      }
      buffer_.resize(block);
      next_ = 0;
      waited = true;
      const ssize_t n = ::read(STDIN_FILENO, buffer_.data(), block);
      buffer_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      if (n < 0 && errno == EINTR) return Editor::Read::interrupted;
      if (n <= 0) return line.empty() ? Editor::Read::end : Editor::Read::line;
    }
  }

 private:
  static constexpr std::size_t block = std::size_t{1} << 16;
  std::string buffer_;
  std::size_t next_ = 0;
};

class TerminalLines : public LineSource {
 public:
  explicit TerminalLines(Editor::Completer complete) : editor_(program, std::move(complete)) {}
  Editor::Read read(std::string_view prompt, std::string& line) override {
    return editor_.read_line(prompt, line);
  }

 private:
  Editor editor_;
};

class Session {
 public:
  explicit Session(const Command& command);
  ~Session() { interrupted_engine.store(nullptr); }

  void tell_sources(const Command& command, const std::vector<SourceText>& texts);
  void answer(const Command& command);
  // Reads and runs lines until :quit or the end of the input.
  void run(LineSource& lines, bool terminal);
  // The completions of the word that ends `before`: commands, or stored names and relations.
  std::vector<std::string> complete(std::string_view before);
  const corrax::Engine& engine() const { return engine_; }

 private:
  // Lines being gathered into tellings: the typed ones, or those of a file being loaded.
  struct Gathering {
    std::string label;        // the source in places: "<input>", a file's path
    std::uint32_t line = 0;   // of the last line taken, from 1
    std::uint32_t first = 0;  // where `text` began
    std::string text;         // the sentence being typed, empty between sentences
  };

  // Runs one typed line; false once the session is to end.
  bool take(std::string_view line);
  // Adds `line`, the next line of `g`, to what it gathers, and tells what it finishes.
  void gather(Gathering& g, std::string_view line);
  // Tells what `g` gathered, if anything: at the end of its input.
  void finish(Gathering& g);
  void tell(std::string_view text, std::string_view label, std::uint32_t first_line);
  // Tells `text`, the content of the file `source` read in pieces, as one telling: the rules of
  // every piece, then the facts of every piece. Recorded as one telling, which holds the file.
  void tell_in_pieces(const Source& source, const SourceText& text);
  // Runs `telling`, timing it and printing its error; true when the knowledge base changed and
  // the telling is to be recorded.
  bool run_telling(const std::function<void()>& telling);
  // Runs the command `line` (which begins with ":"); false for :quit.
  bool command(std::string_view line);
  void ask(std::string_view pattern, std::uint32_t column);
  void list();
  void check(std::string_view file);
  void load(std::string_view file);
  void save(std::string_view file);
  void stats();
  void trace(std::string_view setting);
  // "taxoprobe-tell: <input>:LINE: MESSAGE", at the typed line.
  void complain_here(std::string_view message);

  corrax::Engine engine_;
  bool terminal_ = false;  // whether the lines come from the line editor
  Gathering typed_;
  std::string record_;  // what :save writes
  std::optional<std::chrono::steady_clock::duration> last_telling_;
  // When what is told next was there to be told: the end of the last telling, unless the
  // session has waited for input or answered since. One clock read a telling, not two,
  // where a script streams its lines (a piped session of 100,000 facts: 8% faster).
  std::chrono::steady_clock::time_point ready_;
  // the stored names and relations that Tab completes, as of `words_of_` stored facts
  std::vector<std::string> words_;
  std::uint64_t words_of_ = std::numeric_limits<std::uint64_t>::max();
};

corrax::Options options_of(const Command& command) {
  corrax::Options options;
  if (command.max_facts != std::numeric_limits<std::uint64_t>::max()) {
    options.max_facts = command.max_facts;
  }
  options.on_output = [](std::string_view fact) {
    standard_output().print({"ADDING FACT: ", fact, "\n"});
  };
  // the level is read at each fact, as :trace changes it
  options.on_fact = &log_fact;
  options.on_rule = rule_log();
  return options;
}

Session::Session(const Command& command) : engine_(options_of(command)) {
  typed_.label = input_label;
  interrupted_engine.store(&engine_);
}

void Session::tell_sources(const Command& command, const std::vector<SourceText>& texts) {
  ready_ = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].is_in_pieces()) {
      tell_in_pieces(command.sources[i], texts[i]);
    } else {
      tell(texts[i].text, command.sources[i].label, 1);
    }
    send_printed();
  }
}

void Session::answer(const Command& command) {
  for (const std::string& question : command.questions) ask(question, 0);
  if (command.list) list();
}

void Session::run(LineSource& lines, bool terminal) {
  terminal_ = terminal;
  if (terminal) standard_output().print("{}\n", greeting);
  std::string line;
  for (;;) {
    // what the last line printed is out before the next one is waited for
    send_printed();
    interrupt_requested.store(false, std::memory_order_relaxed);
    const Editor::Read got =
        lines.read(typed_.text.empty() ? first_prompt : continued_prompt, line);
    if (lines.waited) ready_ = std::chrono::steady_clock::now();
    if (got == Editor::Read::end) break;
    if (got == Editor::Read::interrupted) {
      // the line being typed, and the sentence it continues, are dropped
      typed_.text.clear();
      continue;
    }
    if (!take(line)) return;
  }
  finish(typed_);
}

bool Session::take(std::string_view line) {
  ++typed_.line;
  if (const std::optional<std::size_t> at = invalid_utf8_at(line)) {
    complain(fmt::format("{}:{}:{}: not valid UTF-8: byte 0x{:02X}; the line is dropped",
                         input_label, typed_.line, corrax::peg::line_and_column(line, *at).column,
                         static_cast<unsigned char>(line[*at])));
    return true;
  }
  const std::string_view words = trimmed(line);
  if (words.starts_with('?')) {
    ask(words.substr(1), static_cast<std::uint32_t>(words.data() - line.data()) + 2);
    ready_ = std::chrono::steady_clock::now();
    return true;
  }
  if (words.starts_with(':')) {
    const bool going_on = command(words);
    ready_ = std::chrono::steady_clock::now();
    return going_on;
  }
  gather(typed_, line);
  return true;
}

void Session::gather(Gathering& g, std::string_view line) {
  if (g.text.empty()) {
    // blank lines between sentences are passed over
    if (trimmed(line).empty()) return;
    g.first = g.line;
    // most sentences take one line, told as it stands
    if (ends_sentence(line)) {
      tell(line, g.label, g.first);
      return;
    }
  } else {
    g.text += '\n';
  }
  g.text += line;
  if (!ends_sentence(line)) return;
  tell(g.text, g.label, g.first);
  g.text.clear();
}

void Session::finish(Gathering& g) {
  if (g.text.empty()) return;
  // told as it stands: the knowledge grammar says what is missing, and where
  tell(g.text, g.label, g.first);
  g.text.clear();
}

void Session::tell(std::string_view text, std::string_view label, std::uint32_t first_line) {
  if (!run_telling([&] { engine_.tell(text, label, first_line); })) return;
  // a line feed ends each telling; only texts of several lines need rewriting
  if (text.find('\n') == std::string_view::npos) {
    record_ += text;
  } else {
    record_ += as_one_telling(text);
  }
  record_ += '\n';
}

void Session::tell_in_pieces(const Source& source, const SourceText& text) {
  const bool changed = run_telling([&] {
    for (const Piece& piece : text.pieces) {
      if (piece.has_rules)
        engine_.tell_rules(read_piece(source, piece), source.label, piece.first_line);
    }
    for (const Piece& piece : text.pieces) {
      engine_.tell_facts(read_piece(source, piece), source.label, piece.first_line);
    }
  });
  if (!changed) return;
  // each piece ends a sentence on its last line, whose line feed becomes a blank
  for (const Piece& piece : text.pieces) record_ += as_one_telling(read_piece(source, piece));
  record_ += '\n';
}

bool Session::run_telling(const std::function<void()>& telling) {
  const std::uint64_t rules_before = engine_.told_rules();
  const std::uint64_t facts_before = engine_.stored_facts();
  std::optional<corrax::Error> failed;
  try {
    telling();
  } catch (const corrax::Error& e) {
    failed = e;
  }
  const auto end = std::chrono::steady_clock::now();
  last_telling_ = end - ready_;
  ready_ = end;
  if (failed) {
    // past the "^C" the terminal shows
    if (terminal_ && failed->kind() == corrax::ErrorKind::interrupted) {
      standard_error().print("\n", IfLost::pass);
    }
    complain(report_of(*failed));
    ready_ = std::chrono::steady_clock::now();
    const bool changed =
        engine_.stored_facts() > facts_before || engine_.told_rules() > rules_before;
    if (!changed || failed->kind() == corrax::ErrorKind::interrupted) return false;
  }
  return true;
}

bool Session::command(std::string_view line) {
  const std::size_t name_end = std::min(line.find_first_of(" \t"), line.size());
  const std::string_view name = line.substr(0, name_end);
  const std::string_view argument = trimmed(line.substr(name_end));
  const auto without_argument = [&] {
    if (argument.empty()) return true;
    complain_here(fmt::format("{} takes no argument", name));
    return false;
  };
  const auto with_argument = [&](std::string_view what) {
    if (!argument.empty()) return true;
    complain_here(fmt::format("{} needs {}", name, what));
    return false;
  };
  if (name == ":quit" || name == ":q") {
    return !without_argument();
  } else if (name == ":help") {
    if (without_argument()) standard_output().print("{}\n", help);
  } else if (name == ":ask") {
    if (with_argument("a pattern")) {
      ask(argument, static_cast<std::uint32_t>(argument.data() - line.data()) + 1);
    }
  } else if (name == ":list") {
    if (without_argument()) list();
  } else if (name == ":check") {
    check(argument);
  } else if (name == ":load") {
    if (with_argument("a file")) load(argument);
  } else if (name == ":save") {
    if (with_argument("a file")) save(argument);
  } else if (name == ":stats") {
    if (without_argument()) stats();
  } else if (name == ":trace") {
    trace(argument);
  } else {
    complain_here(
        fmt::format("unknown command {}; :help lists the commands", corrax::visible_quote(name)));
  }
  return true;
}

void Session::complain_here(std::string_view message) {
  complain(fmt::format("{}:{}: {}", input_label, typed_.line, message));
}

void Session::ask(std::string_view pattern, std::uint32_t column) {
  std::uint64_t answers = 0;
  try {
    engine_.ask(pattern, [&answers](const corrax::Fact& fact) {
      if (interrupt_requested.load(std::memory_order_relaxed)) throw ListingInterrupted{};
      print_shown_line(standard_output(), fact.text);
      ++answers;
    });
  } catch (const corrax::Error& e) {
    // a question of the command line has no line of its own
    const std::string where =
        column == 0 ? "--ask" : fmt::format("{}:{}:{}", input_label, typed_.line, column);
    complain(fmt::format("{}: in the pattern {}:\n{}", where, corrax::visible_quote(pattern),
                         e.message()));
    return;
  } catch (const ListingInterrupted&) {
    complain(fmt::format("interrupted after {}", counted(answers, "answer", "answers")));
    return;
  }
  standard_output().print("{}\n", counted(answers, "answer", "answers"));
}

void Session::list() {
  std::uint64_t listed = 0;
  try {
    engine_.fact_texts([&listed](std::string_view text) {
      if (interrupt_requested.load(std::memory_order_relaxed)) throw ListingInterrupted{};
      print_shown_line(standard_output(), text);
      ++listed;
    });
  } catch (const ListingInterrupted&) {
    complain(fmt::format("interrupted after {}", counted(listed, "fact", "facts")));
    return;
  }
  standard_output().print("{}\n", counted(listed, "fact", "facts"));
}

void Session::check(std::string_view file) {
  std::vector<corrax::Diagnostic> found;
  if (file.empty()) {
    if (typed_.text.empty()) {
      complain_here(
          ":check checks the sentence being typed, and none is: :check FILE checks a file");
      return;
    }
    found = engine_.check(typed_.text, input_label);
    // the sentence is checked as a text of its own: its lines count from where it began
    for (corrax::Diagnostic& d : found) d.place.line += typed_.first - 1;
  } else {
    std::string why;
    const std::optional<std::string> text = read_file(std::string(file), why);
    if (!text) {
      complain_here(fmt::format("cannot check {}: {}", corrax::visible_quote(file), why));
      return;
    }
    found = engine_.check(*text, corrax::visible(file));
  }
  for (const corrax::Diagnostic& d : found) {
    standard_error().print(corrax::to_string(d) + "\n", IfLost::pass);
  }
  if (found.empty()) standard_output().print("no problems\n");
}

void Session::load(std::string_view file) {
  std::string why;
  const std::optional<std::string> text = read_file(std::string(file), why);
  if (!text) {
    complain_here(fmt::format("cannot load {}: {}", corrax::visible_quote(file), why));
    return;
  }
  ready_ = std::chrono::steady_clock::now();
  Gathering loaded;
  loaded.label = corrax::visible(file);
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    ++loaded.line;
    gather(loaded, rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (interrupt_requested.load(std::memory_order_relaxed)) {
      complain(fmt::format("{}: loading stopped after line {}", loaded.label, loaded.line));
      return;
    }
  }
  finish(loaded);
}

void Session::save(std::string_view file) {
  std::FILE* out = std::fopen(std::string(file).c_str(), "wb");
  const bool written = out != nullptr &&
                       std::fwrite(record_.data(), 1, record_.size(), out) == record_.size() &&
                       std::fflush(out) == 0;
  const int error = errno;
  if (out != nullptr && std::fclose(out) != 0 && written) {
    complain_here(
        fmt::format("cannot save {}: {}", corrax::visible_quote(file), std::strerror(errno)));
    return;
  }
  if (!written) {
    complain_here(
        fmt::format("cannot save {}: {}", corrax::visible_quote(file), std::strerror(error)));
  }
}

void Session::stats() {
  Output& out = standard_output();
  out.print("stored facts: {}\n", fmt::group_digits(engine_.stored_facts()));
  out.print("told rules: {} (each waits for the facts its antecedents ask for)\n",
            fmt::group_digits(engine_.told_rules()));
  if (const std::optional<std::uint64_t> kb = resident_kb()) {
    out.print("memory: {} kB resident\n", fmt::group_digits(*kb));
  }
  if (last_telling_) {
    const double ms = std::chrono::duration<double, std::milli>(*last_telling_).count();
    out.print("last telling: {:.3f} ms\n", ms);
  } else {
    out.print("last telling: none yet\n");
  }
}

void Session::trace(std::string_view setting) {
  spdlog::logger& log = kb_logger();
  if (setting == "on") {
    if (!log.should_log(spdlog::level::info)) log.set_level(spdlog::level::info);
  } else if (setting == "off") {
    log.set_level(spdlog::level::off);
  } else if (setting.empty()) {
    standard_output().print("trace {}\n", log.should_log(spdlog::level::info) ? "on" : "off");
  } else {
    complain_here(fmt::format(":trace takes on or off, not {}", corrax::visible_quote(setting)));
  }
}

std::vector<std::string> Session::complete(std::string_view before) {
  const std::string_view word = word_before(before);
  if (word.starts_with(':')) return completions_of(word, command_names());
  if (word.empty()) return {};
  if (words_of_ != engine_.stored_facts()) {
    words_.clear();
    engine_.facts([this](const corrax::Fact& fact) {
      for (const std::string* w : {&fact.subject, &fact.relation, &fact.object}) {
        if (!w->empty() && !w->starts_with('<')) words_.push_back(*w);
      }
    });
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
    words_of_ = engine_.stored_facts();
  }
  return completions_of(word, words_);
}

}  // namespace

void run_session(const Command& command, const std::vector<SourceText>& texts) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  Session session(command);
  count_facts_of(&session.engine());
  interrupt_with(&on_interrupt);
  session.tell_sources(command, texts);
  session.answer(command);
  if (terminal) {
    TerminalLines lines([&session](std::string_view before) { return session.complete(before); });
    session.run(lines, true);
  } else {
    ScriptLines lines;
    session.run(lines, false);
  }
  interrupt_with(nullptr);
  count_facts_of<corrax::Engine>(nullptr);
}

bool ends_sentence(std::string_view line) {
  const std::string_view words = trimmed(line);
  return words.ends_with("\xE2\x97\x8A") || words.ends_with("<>");
}

std::string as_one_telling(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t begin = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos;
       end = text.find('\n', begin)) {
    const std::string_view line = text.substr(begin, end - begin);
    out += line;
    out += ends_sentence(line) ? ' ' : '\n';
    begin = end + 1;
  }
  out += text.substr(begin);
  return out;
}

const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = {":ask",   ":list",  ":check", ":load", ":save",
                                                 ":stats", ":trace", ":help",  ":quit"};
  return names;
}

}  // namespace taxoprobe
