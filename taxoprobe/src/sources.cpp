// taxoprobe-tell's command line with CLI11 and the reading of its knowledge sources.
#include "taxoprobe/src/sources.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "corrax/include/corrax/corrax.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/numtext.h"
#include "corrax/src/util/unicode.h"
#include "corrax/src/util/visible.h"
#include "taxoprobe/src/options.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {
namespace {

constexpr std::string_view program = "taxoprobe-tell";

constexpr const char* description =
    "Tells knowledge to one knowledge base of the taxonomy fact language, one source after\n"
    "the other in command-line order, each source with one telling. Every rule fires on the\n"
    "facts told after it; each output section prints an \"ADDING FACT: \" line on standard\n"
    "output. SPDLOG_LEVEL=info logs every stored fact on standard error, trace every rule.\n"
    "With no source, standard input is told. A stop names the source, line and column of\n"
    "what was told (FILE, -e #N, <stdin>) before the knowledge base's message.";

constexpr const char* example =
    "Example:\n"
    "  $ taxoprobe-tell -e '<X> IS1 <Y> -> <Y> IS1 <Z> -> {<{ <X> IS1 <Z> }>} \xE2\x97\x8A' \\\n"
    "                   -e 'dog IS1 mammal \xE2\x97\x8A mammal IS1 animal \xE2\x97\x8A'\n"
    "  ADDING FACT: dog IS1 animal\n"
    "  $ taxoprobe-tell --ask '<X> IS1 animal' -e 'dog IS1 animal \xE2\x97\x8A cat IS1 animal "
    "\xE2\x97\x8A'\n"
    "  dog IS1 animal\n"
    "  cat IS1 animal\n"
    "  $ taxoprobe-tell --check -e '<X> IS1 <N> {={ <M> n= <N> * 7 + 1 }=} -> <X> IS2 <M> "
    "\xE2\x97\x8A'\n"
    "  -e #1:1:32: warning: \"+ 1\" after the complete expression is ignored\n"
    "  $ taxoprobe-tell -e '<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \xE2\x97\x8A' \\\n"
    "                   -e 'dog IS1 mammal \xE2\x97\x8A mammal IS1 animal \xE2\x97\x8A' --why 'dog "
    "IS1 "
    "animal'\n"
    "  dog IS1 animal  #1\n"
    "    by the rule at -e #1:1:1: <X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> \xE2\x97\x8A\n"
    "    with <X> = dog, <Y> = mammal, <Z> = animal\n"
    "    <X> IS1 <Y> matched dog IS1 mammal  #2\n"
    "      told at -e #2:1:1\n"
    "    <Y> IS1 <Z> matched mammal IS1 animal  #3\n"
    "      told at -e #2:1:18\n"
    "\n"
    "--why-format json prints one document {\"why\": [{\"pattern\", \"facts\": [{\"fact\",\n"
    "\"nodes\": [{\"id\", \"fact\", \"way\", \"again\", \"others\"}]}]}]}; each way is\n"
    "{\"told\", \"place\", \"rule\", \"bindings\", \"premises\": [{\"antecedent\", \"bindings\",\n"
    "\"node\"}]}; docs/language.md gives every field.\n"
    "\n"
    "More in examples/: taxoprobe-tell examples/closure.kb\n"
    "The language, every construct and message: docs/language.md";

[[noreturn]] void stop_reading(std::string_view message) {
  taxoprobe::stop(fmt::format("{}: {}", program, message));
}

// Serves both an explicit "-" and a command line without sources, so the two are told and named
// alike.
Source standard_input() { return {Source::Kind::standard_input, "", "standard input", "<stdin>"}; }

// The sources in the order the parser met them: `order` holds, for each value, the option
// it went to; the values of `tell` are `texts` and those of `files` are `paths`, in order.
std::vector<Source> ordered_sources(const std::vector<CLI::Option*>& order, const CLI::Option* tell,
                                    const std::vector<std::string>& texts, const CLI::Option* files,
                                    const std::vector<std::string>& paths) {
  std::vector<Source> sources;
  std::size_t next_text = 0;
  std::size_t next_path = 0;
  for (const CLI::Option* option : order) {
    if (option == tell) {
      const std::string& text = texts[next_text++];
      // named in messages as places in it are written
      const std::string label = fmt::format("-e #{}", next_text);
      sources.push_back({Source::Kind::text, text, label, label});
    } else if (option == files) {
      const std::string& path = paths[next_path++];
      if (path == "-") {
        sources.push_back(standard_input());
      } else {
        sources.push_back(
            {Source::Kind::file, path, corrax::visible_quote(path), corrax::visible(path)});
      }
    }
  }
  return sources;
}

// The whole content of `file`, or nullopt with errno telling why it could not be read.
std::optional<std::string> read_all(std::FILE* file) {
  std::string content;
  std::array<char, 1 << 16> buffer;
  // Cleared so that a reason reported after a failed read is not one left behind by an earlier
  // call.
  errno = 0;
  // A count of 0 means either the end of the file or an error, which only ferror below tells
  // apart. A file of 70000 bytes arrives as 65536, then 4464, then 0.
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file)) {
    content.append(buffer.data(), n);
  }
  // What was read before the error is dropped, so a partly read source is never passed on as
  // whole.
  if (std::ferror(file)) return std::nullopt;
  return content;
}

// Follows a knowledge text line by line to say where it may be cut between sentences: after a
// line that ends with a terminator outside any comment or section. Every "/*", "{={", "{?{" and
// "{<{" met outside them is taken for an opening, even where the knowledge grammar reads it as
// part of a fact, so that it may refuse a cut the grammar would allow but never allows one
// inside a comment or section.
class Cuts {
 public:
  // Follows `line`, without its line feed; true when the text may be cut after it.
  bool may_cut_after(std::string_view line) {
    static constexpr std::array<std::array<std::string_view, 2>, 4> openings = {
        {{"/*", "*/"}, {"{={", "}=}"}, {"{?{", "}?}"}, {"{<{", "}>}"}}};
    std::size_t at = 0;
    while (at < line.size()) {
      if (closer_.empty()) {
        std::size_t first = std::string_view::npos;
        std::size_t after = 0;
        for (const auto& [open, close] : openings) {
          const std::size_t found = line.find(open, at);
          if (found < first) {
            first = found;
            closer_ = close;
            after = found + open.size();
          }
        }
        if (first == std::string_view::npos) break;
        at = after;
      } else {
        const std::size_t found = line.find(closer_, at);
        if (found == std::string_view::npos) break;
        closer_ = {};
        // from the closer's second byte: "*/*" may close one comment and open the next
        at = found + 1;
      }
    }
    return closer_.empty() && ends_sentence(line);
  }

 private:
  // Whether `line` ends, blanks aside, with "◊" or "<>".
  static bool ends_sentence(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    return line.ends_with("\xE2\x97\x8A") || line.ends_with("<>");
  }

  std::string_view closer_;  // of the comment or section the text is in; empty: none
};

// Stops when `text`, which begins on line `first_line` of `source`, is not well-formed UTF-8,
// giving the first bad byte and its place as the parse errors count it: lines from 1 at each
// line feed, columns in characters from 1.
void check_utf8(const Source& source, std::string_view text, std::uint32_t first_line = 1) {
  const std::optional<std::size_t> at = invalid_utf8_at(text);
  if (!at) return;
  const corrax::peg::LineColumn place = corrax::peg::line_and_column(text, *at);
  stop_reading(fmt::format("{} is not valid UTF-8: byte 0x{:02X} at line {}, column {}",
                           source.name, static_cast<unsigned char>(text[*at]),
                           place.line + first_line - 1, place.column));
}

[[noreturn]] void stop_unreadable(const Source& source, int error) {
  stop_reading(fmt::format("cannot read {}: {}", source.name, std::strerror(error)));
}

// Reads `file`, the file of `source`, to its end and cuts it into pieces of about
// `whole_bytes` each, checking each for UTF-8 as it goes. Holds one piece at a time.
std::vector<Piece> read_in_pieces(const Source& source, std::FILE* file,
                                  std::uint64_t whole_bytes) {
  std::vector<Piece> pieces;
  Cuts cuts;
  std::string pending;  // read and not yet in a piece: from `offset` of the file, line `line`
  std::uint64_t offset = 0;
  std::uint32_t line = 1;
  std::size_t followed = 0;  // the bytes of `pending` whose lines `cuts` has followed
  const auto take_piece = [&](std::size_t size) {
    const std::string_view text(pending.data(), size);
    check_utf8(source, text, line);
    pieces.push_back({offset, size, line, true});
    line += static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    offset += size;
    pending.erase(0, size);
    followed -= size;
  };
  std::array<char, 1 << 16> buffer;
  for (;;) {
    errno = 0;
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (n == 0) {
      if (std::ferror(file)) stop_unreadable(source, errno);
      break;
    }
    pending.append(buffer.data(), n);
    // each piece ends at the first place it may end once it holds `whole_bytes`
    for (std::size_t end; (end = pending.find('\n', followed)) != std::string::npos;) {
      const bool may_cut =
          cuts.may_cut_after(std::string_view(pending).substr(followed, end - followed));
      followed = end + 1;
      if (may_cut && followed >= whole_bytes) take_piece(followed);
    }
  }
  if (!pending.empty() || pieces.empty()) take_piece(pending.size());
  return pieces;
}

SourceText read_source(const Source& source, std::uint64_t whole_bytes) {
  if (source.kind == Source::Kind::text) return {source.value, {}};
  if (source.kind == Source::Kind::standard_input) {
    std::optional<std::string> content = read_all(stdin);
    if (!content) stop_reading(fmt::format("cannot read standard input: {}", std::strerror(errno)));
    return {std::move(*content), {}};
  }
  std::FILE* file = std::fopen(source.value.c_str(), "rb");
  if (file == nullptr) stop_unreadable(source, errno);
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uint64_t>(status.st_size) > whole_bytes) {
    std::vector<Piece> pieces = read_in_pieces(source, file, whole_bytes);
    std::fclose(file);
    return {"", std::move(pieces)};
  }
  std::optional<std::string> content = read_all(file);
  const int read_error = errno;
  std::fclose(file);
  if (!content) stop_unreadable(source, read_error);
  return {std::move(*content), {}};
}

}  // namespace

namespace {

// Declares the option `name` with one value, read with `read` ("TEXT is not DESCRIBED" when
// it rejects the value) and handed to `set`.
void add_limit(CLI::App& app, const std::string& name, const std::string& type,
               std::optional<std::uint64_t> (*read)(std::string_view), std::string described,
               std::function<void(std::uint64_t)> set, const std::string& help) {
  app.add_option_function<std::string>(
         name,
         [=](const std::string& text) {
           const std::optional<std::uint64_t> value = read(text);
           if (!value) {
             throw CLI::ConversionError(fmt::format("{}: {} is not {}: {}", name,
                                                    corrax::visible_quote(text), described,
                                                    count_error(text)));
           }
           set(*value);
         },
         help)
      ->type_name(type);
}

// Declares the option `name`, given as often as wanted, each time with one fact or pattern,
// collected in `values` in the order given.
CLI::Option* add_facts(CLI::App& app, const std::string& name, const std::string& type,
                       std::vector<std::string>& values, const std::string& help) {
  return app.add_option(name, values, help)
      ->type_name(type)
      ->expected(1)
      ->take_all()
      ->allow_extra_args(false);
}

}  // namespace

Command parse_command(int argc, const char* const* argv) {
  CLI::App app(description, std::string(program));
  Command command;
  app.footer(example);
  app.set_version_flag("-V,--version", std::string(corrax::version()));
  std::vector<std::string> texts;
  std::vector<std::string> paths;
  // one text per -e: a following argument is a file, not a second text
  const CLI::Option* tell = app.add_option("-e,--tell", texts, "tell TEXT")
                                ->type_name("TEXT")
                                ->expected(1)
                                ->take_all()
                                ->allow_extra_args(false);
  const CLI::Option* files =
      app.add_option("FILE", paths, "tell the whole content of FILE; - is standard input")
          ->type_name("FILE");
  // read as the benchmark reads its counts: digits only, below 2 to the power 64
  add_limit(
      app, "--max-facts", "N", &read_count, "an unsigned 64-bit decimal number",
      [&command](std::uint64_t n) { command.max_facts = n; },
      "stop with a message once more than N facts would be stored, a brake on\n"
      "knowledge that derives without end; no limit unless given");
  add_limit(
      app, "--max-steps", "N", &read_count, "an unsigned 64-bit decimal number",
      [&command](std::uint64_t n) { command.max_steps = n; },
      fmt::format("stop with a message once a source's telling would take more than N\n"
                  "steps (facts read, matches worked on, rules indexed); 0: no limit;\n"
                  "default {}",
                  fmt::group_digits(default_max_steps)));
  add_limit(
      app, "--max-memory", "SIZE", &read_size, "a size such as 512M, 4G or 65536",
      [&command](std::uint64_t n) { command.max_memory = n; },
      fmt::format("stop with a message once more than SIZE bytes of memory are in use\n"
                  "(K, M, G: KiB, MiB, GiB); 0: no limit; default {}",
                  corrax::size_text(default_max_memory)));
  app.add_flag("-q,--quiet", command.quiet, "print no warnings while telling");
  CLI::Option* check = app.add_flag(
      "--check", command.check,
      "tell nothing: read every source and run every grammar on every part of it; print\n"
      "each problem on standard error as FILE:LINE:COL: error: MESSAGE (or warning:);\n"
      "exit status 1 when there is an error");
  CLI::Option* ask =
      add_facts(app, "--ask", "PATTERN", command.questions,
                "once everything is told, print every stored fact that matches the fact\n"
                "PATTERN, one per line, in the order stored; a variable matches any value,\n"
                "the same variable the same value");
  CLI::Option* list =
      app.add_flag("--list", command.list,
                   "once everything is told (and the questions answered), print every stored\n"
                   "fact, in the order stored");
  CLI::Option* interactive = app.add_flag(
      "-i,--interactive", command.interactive,
      "once the sources are told (and the questions answered), open a session on standard\n"
      "input: knowledge as typed, questions and commands (:help lists them); with no\n"
      "source and a terminal on standard input, the session opens by itself");
  CLI::Option* why =
      add_facts(app, "--why", "PATTERN", command.why,
                "once everything is told, print how every stored fact that matches PATTERN\n"
                "came to be stored: told where, or derived by which rule, with which\n"
                "bindings, from which facts, down to told facts");
  add_limit(
      app, "--why-depth", "N", &read_count, "an unsigned 64-bit decimal number",
      [&command](std::uint64_t n) { command.why_depth = n; },
      "follow at most N rules below each --why fact, naming the facts not followed,\n"
      "each to be asked with --why next");
  std::string why_format = "text";
  app.add_option("--why-format", why_format, "the form of --why: text (a tree) or json")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"text", "json"}));
  app.add_flag("--why-all", command.why_all,
               "with --why, list also the other ways each fact was derived (the first 16)");
  CLI::Option* why_not =
      add_facts(app, "--why-not", "FACT", command.why_not,
                "once everything is told, for the fact FACT that is not stored, show each\n"
                "rule that could give it and how far it got");
  check->excludes(ask)->excludes(list)->excludes(interactive)->excludes(why)->excludes(why_not);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    exit_for(app, e);
  }
  command.why_json = why_format == "json";
  std::vector<Source>& sources = command.sources;
  sources = ordered_sources(app.parse_order(), tell, texts, files, paths);
  const auto is_stdin = [](const Source& s) { return s.kind == Source::Kind::standard_input; };
  if (std::count_if(sources.begin(), sources.end(), is_stdin) > 1) {
    stop_reading("standard input (-) can be told only once");
  }
  if (command.interactive && std::any_of(sources.begin(), sources.end(), is_stdin)) {
    stop_reading("standard input (-) cannot be told with -i: the session reads it");
  }
  if (sources.empty() && !command.interactive && !command.check && isatty(STDIN_FILENO)) {
    command.interactive = true;
  }
  if (sources.empty() && !command.interactive) sources.push_back(standard_input());
  return command;
}

std::vector<SourceText> read_sources(const std::vector<Source>& sources,
                                     std::uint64_t whole_bytes) {
  std::vector<SourceText> texts;
  texts.reserve(sources.size());
  for (const Source& source : sources) {
    say_phase("reading", &source.name);
    texts.push_back(read_source(source, whole_bytes));
    // a file read in pieces was checked piece by piece
    if (!texts.back().is_in_pieces()) check_utf8(source, texts.back().text);
  }
  say_phase(nullptr, nullptr);
  return texts;
}

std::string read_piece(const Source& source, const Piece& piece) {
  std::FILE* file = std::fopen(source.value.c_str(), "rb");
  if (file == nullptr) stop_unreadable(source, errno);
  std::string text(piece.size, '\0');
  errno = 0;
  const bool read = fseeko(file, static_cast<off_t>(piece.offset), SEEK_SET) == 0 &&
                    std::fread(text.data(), 1, text.size(), file) == text.size();
  const int read_error = errno;
  std::fclose(file);
  if (!read) {
    if (read_error != 0) stop_unreadable(source, read_error);
    stop_reading(fmt::format("cannot read {}: it changed while it was told", source.name));
  }
  return text;
}

namespace {

// Whether the eight bytes of `text` from `at` are all ASCII. REQUIRES: they are there.
bool ascii_block(std::string_view text, std::size_t at) {
  std::uint64_t block;
  std::memcpy(&block, text.data() + at, sizeof block);
  return (block & 0x8080808080808080) == 0;
}

}  // namespace

std::optional<std::size_t> invalid_utf8_at(std::string_view text) {
  std::size_t at = 0;
  char32_t c = 0;
  while (at < text.size()) {
    // knowledge is nearly all ASCII: passed over eight bytes at a time
    while (text.size() - at >= 8 && ascii_block(text, at)) at += 8;
    if (at == text.size()) break;
    const std::size_t n = corrax::decode_utf8(text.substr(at), c);
    if (n == 0) return at;
    at += n;
  }
  return std::nullopt;
}

}  // namespace taxoprobe
