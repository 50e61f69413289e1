// The forms of --why and --why-not.
#include "taxoprobe/src/why.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include "corrax/src/util/visible.h"
#include "taxoprobe/src/output.h"

namespace taxoprobe {
namespace {

// Indentation grows by two blanks a level up to this depth; deeper heads say their depth.
constexpr std::size_t max_indented = 24;

// A text as one line: every run of blanks and line breaks one blank, control characters shown.
std::string one_line(std::string_view text) {
  std::string flat;
  // A blank is only remembered here and written before the next other character, so blanks at
  // either end vanish: " a \n b " becomes "a b".
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !flat.empty()) flat += ' ';
    blank = false;
    flat += c;
  }
  // Runs after the folding, so that line breaks have already become blanks instead of being shown
  // as control characters.
  return corrax::visible(flat);
}

std::string place_text(const corrax::Place& place) {
  return fmt::format("{}:{}:{}", corrax::visible(place.source), place.line, place.column);
}

std::string bindings_text(const std::vector<corrax::Binding>& bindings) {
  std::string out;
  for (const corrax::Binding& b : bindings) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{} = {}", corrax::visible(b.variable), corrax::visible(b.value));
  }
  return out;
}

// True when a premise was matched with a value its rule's transforms later replaced.
bool differs(const std::vector<corrax::Binding>& premise, const std::vector<corrax::Binding>& all) {
  // A premise binding counts as replaced when no equal binding stands among those of the whole
  // rule. A premise without bindings therefore never differs.
  return std::any_of(premise.begin(), premise.end(), [&](const corrax::Binding& b) {
    return std::find(all.begin(), all.end(), b) == all.end();
  });
}

// Callers pass a count above zero: 1 gives "1 more way", 3 gives "3 more ways".
std::string ways_text(std::uint64_t n) {
  return n == 1 ? "1 more way" : fmt::format("{} more ways", n);
}

// Prints a derivation depth first, each node's lines before its premises'.
class TreePrinter {
 public:
  TreePrinter(const corrax::Derivation& d, const WhyStyle& style)
      : d_(d), style_(style), label_(d.nodes.size(), 0) {}

  std::string print() {
    // An explicit stack takes the place of recursion, so a long chain of rules uses heap memory
    // rather than the call stack. Node 0 is the fact being explained, and no premise led to it.
    todo_.push_back({Item::Kind::node, 0, 0, nullptr, nullptr});
    while (!todo_.empty()) {
      const Item item = todo_.back();
      todo_.pop_back();
      if (item.kind == Item::Kind::line) {
        line(item.depth, *item.text);
      } else {
        node(item);
      }
    }
    // The text is moved out and the labels stay set, so a printer is good for one call.
    return std::move(out_);
  }

 private:
  struct Item {
    enum class Kind { node, line } kind;
    std::size_t node;  // a node item: the node
    std::size_t depth;
    const corrax::Derivation::Premise* premise;  // the antecedent it matched; none at the top
    const std::string* text;                     // a line item: the line, kept in lines_
  };

  void line(std::size_t depth, std::string_view text) {
    // At two blanks a level the indentation stops at 48: depths 24 and 30 begin in the same
    // column.
    out_.append(2 * std::min(depth, max_indented), ' ');
    out_.append(text);
    out_ += '\n';
  }

  void node(const Item& item) {
    const corrax::Derivation::Node& n = d_.nodes[item.node];
    std::string head;
    // Once the indentation has stopped growing, the depth has to be spelled out. Depth 24 still
    // shows by its blanks alone; depth 25 is the first to get "[depth 25] ".
    if (item.depth > max_indented) head = fmt::format("[depth {}] ", item.depth);
    if (item.premise != nullptr) {
      head += one_line(item.premise->antecedent) + " matched ";
    }
    head += corrax::visible(n.fact);
    // Labels count from 1 in the order of printing, which leaves 0 to mean "not shown yet". A fact
    // met again prints one line ending in ", above" and is not expanded, so facts shared by many
    // premises do not multiply the output, and the walk ends even if the nodes refer back to each
    // other.
    const bool seen = label_[item.node] != 0;
    if (!seen) label_[item.node] = ++labels_;
    head += fmt::format("  #{}", label_[item.node]);
    if (seen) {
      line(item.depth, head + ", above");
      return;
    }
    // With a limit of 0 a derived top fact ends here at once; with a limit of 1 it is expanded,
    // and its derived premises end here. A told fact passes whatever its depth, since there is no
    // rule below it to follow.
    if (style_.depth && item.depth >= *style_.depth && !n.way.told) {
      line(item.depth, head + fmt::format(", not followed: --why '{}'", n.fact));
      return;
    }
    line(item.depth, head);
    // pushed in reverse, so that they print in order
    std::vector<Item> body;
    way(n.way, item.depth + 1, body);
    // The count of further ways is printed whenever there are some, but the ways themselves only
    // when all are asked for and at least one was kept. The line ends in a colon only if such a
    // list follows.
    if (n.again != 0) {
      const bool listed = style_.all && !n.others.empty();
      keep(body, item.depth + 1,
           fmt::format("also derived {}{}", ways_text(n.again), listed ? ":" : ""));
      if (listed) {
        for (std::size_t k = 0; k < n.others.size(); ++k) {
          // The way printed first is number 1, so the first of the others, k = 0, is "way 2:".
          keep(body, item.depth + 1, fmt::format("way {}:", k + 2));
          way(n.others[k], item.depth + 2, body);
        }
        // With 20 further ways and 16 of them kept, this prints "(4 more ways not kept)". The
        // comparison also keeps the unsigned subtraction from wrapping.
        if (n.again > n.others.size()) {
          keep(body, item.depth + 1,
               fmt::format("({} not kept)", ways_text(n.again - n.others.size())));
        }
      }
    }
    // The last item pushed is taken first, so the reversed body comes off in reading order. It
    // lies above the siblings still waiting on the stack, which is what makes the walk depth
    // first.
    for (auto it = body.rbegin(); it != body.rend(); ++it) todo_.push_back(*it);
  }

  // The lines of one way, and its premises, at `depth`.
  void way(const corrax::Derivation::Way& w, std::size_t depth, std::vector<Item>& body) {
    // A told fact has only a place: no rule, bindings or premises are printed for it.
    if (w.told) {
      keep(body, depth, "told at " + place_text(w.place));
      return;
    }
    keep(body, depth, fmt::format("by the rule at {}: {}", place_text(w.place), one_line(w.rule)));
    if (!w.bindings.empty()) keep(body, depth, "with " + bindings_text(w.bindings));
    for (const corrax::Derivation::Premise& p : w.premises) {
      // matched before a transform replaced a value it bound: the values it was matched with
      if (differs(p.bindings, w.bindings)) {
        keep(body, depth,
             fmt::format("{} was matched with {}", one_line(p.antecedent),
                         bindings_text(p.bindings)));
      }
      // The item points at the premise inside the derivation, which must therefore outlive the
      // printing.
      body.push_back({Item::Kind::node, p.node, depth, &p, nullptr});
    }
  }

  void keep(std::vector<Item>& body, std::size_t depth, std::string text) {
    // Items carry only a pointer to their text, so the text needs an owner until the item is
    // printed. Adding to the end of a deque leaves references to its elements valid; a vector
    // could move the strings and leave earlier items dangling.
    lines_.push_back(std::move(text));
    body.push_back({Item::Kind::line, 0, depth, nullptr, &lines_.back()});
  }

  const corrax::Derivation& d_;
  const WhyStyle& style_;
  std::vector<std::size_t> label_;  // of each node, 0 until shown
  std::size_t labels_ = 0;
  std::vector<Item> todo_;
  std::deque<std::string> lines_;  // never moves its texts
  std::string out_;
};

// A JSON string: quotes, backslashes and control characters escaped, the rest as it is.
void json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Plain char may be signed, and then the bytes of a non-ASCII UTF-8 character would be
    // negative and pass the test for control characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += fmt::format("\\u{:04x}", u);
    } else {
      out += c;
    }
  }
  out += '"';
}

void json_place(std::string& out, const corrax::Place& place) {
  out += "{\"source\": ";
  json_string(out, place.source);
  // In a format string "}}" stands for one brace, so the three at the end close the placeholder
  // and then the object.
  out += fmt::format(", \"line\": {}, \"column\": {}}}", place.line, place.column);
}

void json_bindings(std::string& out, const std::vector<corrax::Binding>& bindings) {
  out += '[';
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    if (i != 0) out += ", ";
    out += "{\"variable\": ";
    json_string(out, bindings[i].variable);
    out += ", \"value\": ";
    json_string(out, bindings[i].value);
    out += '}';
  }
  out += ']';
}

// The nodes a JSON document shows: those within the depth, in the order first reached
// breadth first, each with its index there and whether it is cut.
struct Shown {
  std::vector<std::size_t> nodes;  // indices into the derivation
  std::vector<std::size_t> id;     // of each node of the derivation; npos when not shown
  std::vector<bool> cut;           // of each node of the derivation
};

// The list of nodes is also the queue: the loop reads its size anew each turn while reach()
// appends to it. Since the walk is breadth first, the depth noted for a node is its shortest
// distance from the top. REQUIRES: the derivation has at least one node.
Shown shown_of(const corrax::Derivation& d, const WhyStyle& style) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  Shown s{{0}, std::vector<std::size_t>(d.nodes.size(), none), std::vector<bool>(d.nodes.size())};
  std::vector<std::size_t> depth(d.nodes.size(), 0);
  s.id[0] = 0;
  for (std::size_t i = 0; i < s.nodes.size(); ++i) {
    // The index is copied, not held by reference, because reach() may reallocate the list.
    const std::size_t n = s.nodes[i];
    const corrax::Derivation::Node& node = d.nodes[n];
    // A cut node's premises are not reached through it, so they may have no id unless another node
    // leads to them.
    if (style.depth && depth[n] >= *style.depth && !node.way.told) {
      s.cut[n] = true;
      continue;
    }
    const auto reach = [&](const corrax::Derivation::Way& w) {
      for (const corrax::Derivation::Premise& p : w.premises) {
        if (s.id[p.node] != none) continue;
        // The id is the position the node is about to take in the list. Setting it at once keeps a
        // node that several premises share from being queued twice.
        s.id[p.node] = s.nodes.size();
        depth[p.node] = depth[n] + 1;
        s.nodes.push_back(p.node);
      }
    };
    reach(node.way);
    // Must follow the same condition as the writing of "others" in json_derivation; otherwise a
    // way would be written whose premises have no id.
    if (style.all) {
      for (const corrax::Derivation::Way& w : node.others) reach(w);
    }
  }
  return s;
}

// REQUIRES: every premise of the way has an id in `shown`. That holds for the ways of a node that
// is not cut, as shown_of reached all of them that are written.
void json_way(std::string& out, const corrax::Derivation::Way& w, const Shown& shown) {
  out += fmt::format("{{\"told\": {}, \"place\": ", w.told ? "true" : "false");
  json_place(out, w.place);
  if (!w.told) {
    out += ", \"rule\": ";
    json_string(out, w.rule);
    out += ", \"bindings\": ";
    json_bindings(out, w.bindings);
    out += ", \"premises\": [";
    for (std::size_t i = 0; i < w.premises.size(); ++i) {
      const corrax::Derivation::Premise& p = w.premises[i];
      if (i != 0) out += ", ";
      out += "{\"antecedent\": ";
      json_string(out, p.antecedent);
      out += ", \"bindings\": ";
      json_bindings(out, p.bindings);
      // Refers to the "id" of a node in the same derivation, not to the engine's index of it.
      out += fmt::format(", \"node\": {}}}", shown.id[p.node]);
    }
    out += ']';
  }
  out += '}';
}

// Ids start again at 0 for each derivation, and id 0 is the explained fact itself.
void json_derivation(std::string& out, const corrax::Derivation& d, const WhyStyle& style) {
  const Shown shown = shown_of(d, style);
  out += "{\"fact\": ";
  json_string(out, d.nodes[0].fact);
  out += ", \"nodes\": [";
  for (std::size_t i = 0; i < shown.nodes.size(); ++i) {
    const std::size_t n = shown.nodes[i];
    const corrax::Derivation::Node& node = d.nodes[n];
    out += i == 0 ? "\n      " : ",\n      ";
    out += fmt::format("{{\"id\": {}, \"fact\": ", i);
    json_string(out, node.fact);
    // Nothing but the fact is written for a cut node: its way would name premises that may have no
    // id.
    if (shown.cut[n]) {
      out += ", \"cut\": true}";
      continue;
    }
    out += ", \"way\": ";
    json_way(out, node.way, shown);
    // Written even without the list of others, and it may exceed that list's length when not every
    // way was kept.
    out += fmt::format(", \"again\": {}", node.again);
    if (style.all) {
      out += ", \"others\": [";
      for (std::size_t k = 0; k < node.others.size(); ++k) {
        if (k != 0) out += ", ";
        json_way(out, node.others[k], shown);
      }
      out += ']';
    }
    out += '}';
  }
  out += "]}";
}

// Indices count from 0, the printed antecedents from 1.
std::string antecedent_name(std::size_t j) { return fmt::format("antecedent {}", j + 1); }

}  // namespace

// A pattern that no fact answers keeps its entry, with an empty list of facts, so entries match
// the patterns given in number and order.
std::string why_json(const std::vector<WhyAnswer>& answers, const WhyStyle& style) {
  std::string out = "{\"why\": [";
  for (std::size_t a = 0; a < answers.size(); ++a) {
    out += a == 0 ? "\n  " : ",\n  ";
    out += "{\"pattern\": ";
    json_string(out, answers[a].pattern);
    out += ", \"facts\": [";
    for (std::size_t i = 0; i < answers[a].derivations.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      json_derivation(out, answers[a].derivations[i], style);
    }
    out += "]}";
  }
  out += "]}\n";
  return out;
}

std::string why_not_text(std::string_view fact, const corrax::Absence& absence) {
  std::string out = fmt::format("why not {}:\n", corrax::visible(fact));
  if (absence.stored) return out + "  it is stored: ask --why\n";
  if (absence.rules.empty()) return out + "  no rule has a consequent that could give it\n";
  using Stop = corrax::Absence::Stop;
  for (const corrax::Absence::Rule& r : absence.rules) {
    out += fmt::format("  the rule at {}: {}\n", place_text(r.place), one_line(r.rule));
    out += fmt::format("    could give it as {}", one_line(r.consequent));
    if (!r.given.empty()) out += " with " + bindings_text(r.given);
    out += '\n';
    // These are the bindings at the point where the rule stopped, unlike `given` above, which
    // belongs to the consequent.
    const std::string with = r.bindings.empty() ? "" : " with " + bindings_text(r.bindings);
    // What `pattern` holds depends on the stop: a pattern to match, the false conditions, a
    // message, the consequent as it came out, or a stored fact.
    switch (r.stop) {
      case Stop::antecedent:
        out += fmt::format("    stops at {}: no stored fact matches {}{}\n",
                           antecedent_name(r.antecedent), corrax::visible_quote(r.pattern), with);
        break;
      case Stop::condition:
        out += fmt::format("    stops at {}: its conditions {} are false{}\n",
                           antecedent_name(r.antecedent),
                           corrax::visible_quote(one_line(r.pattern)), with);
        break;
      case Stop::failure:
        out += fmt::format("    stops at {}: {}{}\n", antecedent_name(r.antecedent),
                           one_line(r.pattern), with);
        break;
      case Stop::consequent:
        out += fmt::format("    every antecedent matches, but the consequent comes out as {}{}\n",
                           corrax::visible_quote(r.pattern), with);
        break;
      case Stop::told_after:
        out += fmt::format(
            "    was never set off: every antecedent matches stored facts{}, but {}, which "
            "matches the first, was stored before the rule was told, and a rule is set off "
            "only by facts stored after it\n",
            with, corrax::visible_quote(r.pattern));
        break;
      case Stop::unfired:
        out += fmt::format(
            "    every antecedent matches facts stored after the rule{}, yet it did not fire: "
            "a telling that failed dropped the work\n",
            with);
        break;
      case Stop::searched:
        // Here `antecedent` is the number of bindings tried, not an index, so it is printed
        // without adding 1.
        out += fmt::format("    gave up after {} bindings tried without a match\n", r.antecedent);
        break;
    }
  }
  return out;
}

std::string why_tree(const corrax::Derivation& derivation, const WhyStyle& style) {
  return TreePrinter(derivation, style).print();
}

}  // namespace taxoprobe

namespace taxoprobe {

void print_why(corrax::Engine& engine, const Command& command) {
  const WhyStyle style{
      command.why_depth ? std::optional<std::size_t>(*command.why_depth) : std::nullopt,
      command.why_all};
  std::vector<WhyAnswer> answers;
  for (const std::string& pattern : command.why) {
    WhyAnswer answer{pattern, {}};
    for (const corrax::Fact& fact : engine.ask(pattern)) {
      if (std::optional<corrax::Derivation> d = engine.explain(fact.text)) {
        answer.derivations.push_back(std::move(*d));
      }
    }
    // Trees are printed pattern by pattern, while JSON waits until every answer is gathered,
    // because all of them go into one document.
    if (!command.why_json) {
      for (const corrax::Derivation& d : answer.derivations) {
        standard_output().print(why_tree(d, style));
      }
      if (answer.derivations.empty()) {
        standard_output().print("no stored fact matches {}\n", corrax::visible(pattern));
      }
    }
    answers.push_back(std::move(answer));
  }
  // Without the second test, a command that has only --why-not facts would print an empty document
  // first.
  if (command.why_json && !command.why.empty()) standard_output().print(why_json(answers, style));
  for (const std::string& fact : command.why_not) {
    standard_output().print(why_not_text(fact, engine.why_not(fact)));
  }
}

}  // namespace taxoprobe
