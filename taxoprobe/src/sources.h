// The knowledge sources of taxoprobe-tell: the texts of -e/--tell, files and standard
// input, kept in command-line order, and their reading. Invariant: a source list holds
// standard input at most once, and at least one source unless a session is opened; `read_sources`
// returns only when every source has been read to its end and is well-formed UTF-8, so a caller
// tells nothing unless it can tell everything. A file larger than `whole_source_bytes` is not
// held: it is read through once and cut into pieces of whole lines, which are read again, one at
// a time, to be checked and told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taxoprobe {

struct Source {
  enum class Kind { text, file, standard_input };
  Kind kind;
  std::string value;  // the text for `text`, the path for `file`, empty for standard input
  std::string name;   // how messages call it: "-e #2", "\"kb.txt\"", "standard input"
  std::string label;  // how places in it are written: "-e #2", "kb.txt", "<stdin>"
};

// What the command line asks for: the sources, how far telling them may go, and the
// questions to answer once they are told.
// The budgets a run has unless told otherwise: enough for knowledge far larger than any
// example, small enough that no text of a few kilobytes runs for more than seconds or takes
// more than a few hundred megabytes.
inline constexpr std::uint64_t default_max_steps = 1'000'000;
inline constexpr std::uint64_t default_max_memory = std::uint64_t{256} << 20;

struct Command {
  std::vector<Source> sources;
  // --max-facts N: stop once more than N facts would be stored; no limit unless given
  std::uint64_t max_facts = std::numeric_limits<std::uint64_t>::max();
  // --max-steps N: stop a telling that would take more than N steps; 0: no limit
  std::uint64_t max_steps = default_max_steps;
  // --max-memory SIZE: stop once more than SIZE bytes are in use; 0: no limit
  std::uint64_t max_memory = default_max_memory;
  bool quiet = false;                  // --quiet: no warnings while telling
  bool check = false;                  // --check: tell nothing, report every problem
  std::vector<std::string> questions;  // --ask PATTERN, in the order given
  bool list = false;                   // --list: print every stored fact
  // -i, --interactive, or no source with a terminal on standard input: once the sources are
  // told, a session reads commands from standard input
  bool interactive = false;
  std::vector<std::string> why;            // --why PATTERN: the derivations of the matching facts
  std::optional<std::uint64_t> why_depth;  // --why-depth N: rules followed below each fact
  bool why_json = false;                   // --why-format json
  bool why_all = false;                    // --why-all: every kept way each fact came
  std::vector<std::string> why_not;        // --why-not FACT: why each is not stored
};

// The command line `argv` (argv[0] is the program). Sources come in the order given: each
// -e TEXT / --tell TEXT is a text, "-" is standard input, any other argument a file (after
// "--" every argument is a file or "-"). With no source at all, standard input, or the
// session when standard input is a terminal. Prints help
// or the version and exits with success when asked to; prints the error and exits with
// failure on an unknown option, an option without its value, a --max-facts that is not an
// unsigned decimal number, "-" given twice or with -i, or --check with a question or -i.
Command parse_command(int argc, const char* const* argv);

// The size above which a file is read in pieces of about this size, so that reading, checking
// and telling it take memory that does not grow with it: 16 MiB, where the parse of a whole
// source takes a few hundred megabytes. Texts of -e and standard input are always held whole.
inline constexpr std::uint64_t whole_source_bytes = std::uint64_t{16} << 20;

// A run of whole lines of a file read in pieces: where it lies in the file, and the line of the
// file it begins on. The last ends at the end of the file; every other ends with a line feed
// after a line that ends a sentence ("◊" or "<>" last but for blanks) outside any comment or
// section.
struct Piece {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t first_line = 1;
  bool has_rules = true;  // false once the knowledge grammar has found no rule in it
};

// A source's content: held whole in `text`, or, for a file read in pieces, left in the file,
// `text` empty and `pieces` covering the file in order.
struct SourceText {
  std::string text;
  std::vector<Piece> pieces;

  bool is_in_pieces() const { return !pieces.empty(); }
};

// The contents of `sources`, in their order; a file larger than `whole_bytes` in pieces of about
// that size. Stops with a message naming the source and the reason when one cannot be read or
// is not valid UTF-8 (placed in the whole file); then nothing has been told.
std::vector<SourceText> read_sources(const std::vector<Source>& sources,
                                     std::uint64_t whole_bytes = whole_source_bytes);

// The text of `piece` of the file `source`. Stops as `read_sources` does when the file can no
// longer be read, or has become shorter.
std::string read_piece(const Source& source, const Piece& piece);

// Where `text` stops being well-formed UTF-8: the offset of the first byte that does not
// begin a well-formed sequence, or nullopt when all of it is well-formed.
std::optional<std::size_t> invalid_utf8_at(std::string_view text);

}  // namespace taxoprobe
