// A proof checker for derivations (corrax::Derivation), independent of how the engine records
// them: it reads each rule from its told text, instantiates the antecedents and consequents
// with the bindings a derivation claims, and checks the claims against the stored facts and
// the told texts. The tests and the fuzz target of derivations share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corrax/include/corrax/corrax.h"

namespace taxoprobe::proof {

// The words of a fact, blanks dropped.
inline std::vector<std::string> words_of(const std::string& fact) {
  // blanks separate words, and so do the ends of a relation (IS or ISA and digits, in the
  // second place only: a name reads every letter and digit, so "IS1dog" first is one name)
  // and of a variable: "IS1ot" second is the relation IS1 and the name ot, "<X>IS1" a
  // variable and IS1; a terminator ends the word before it
  std::string text = fact;
  for (const std::string end : {"\u25CA", "<>"}) {
    for (std::size_t at = text.find(end); at != std::string::npos;
         at = text.find(end, at + end.size() + 2)) {
      text.replace(at, end.size(), " " + end + " ");
    }
  }
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    while (!w.empty()) {
      std::size_t end = w.size();
      if (w.front() == '<' && w.find('>') != std::string::npos) {
        end = w.find('>') + 1;
      } else if (words.size() == 1 && w.starts_with("IS")) {
        std::size_t digits = w.starts_with("ISA") ? 3 : 2;
        const std::size_t first = digits;
        while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9') ++digits;
        if (digits > first) end = digits;
      }
      words.push_back(w.substr(0, end));
      w.erase(0, end);
    }
  }
  return words;
}

inline std::string normal(const std::string& fact) {
  std::string out;
  for (const std::string& w : words_of(fact)) out += (out.empty() ? "" : " ") + w;
  return out;
}

inline bool is_variable(const std::string& word) { return word.size() > 2 && word.front() == '<'; }

using Bindings = std::map<std::string, std::string>;

inline Bindings map_of(const std::vector<corrax::Binding>& bindings) {
  Bindings out;
  for (const corrax::Binding& b : bindings) out[b.variable] = b.value;
  return out;
}

// `fact` with every bound variable replaced; nullopt when a variable is not bound, unless
// `keep_unbound` (a consequent keeps a variable nothing binds as written).
inline std::optional<std::string> instantiate(const std::string& fact, const Bindings& bindings,
                                              bool keep_unbound = false) {
  std::string out;
  for (const std::string& w : words_of(fact)) {
    std::string word = w;
    if (is_variable(w)) {
      const auto found = bindings.find(w);
      if (found != bindings.end()) {
        word = found->second;
      } else if (!keep_unbound) {
        return std::nullopt;
      }
    }
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// A rule as the checker reads it from its text: each antecedent's fact and the variables
// its transforms assign, and the consequents.
struct ReadRule {
  std::vector<std::string> antecedents;
  std::vector<std::set<std::string>> assigned;
  std::vector<std::string> consequents;
};

// Cuts `text` at each of `separators`.
inline std::vector<std::string> split(std::string text,
                                      const std::vector<std::string>& separators) {
  std::vector<std::string> parts;
  for (;;) {
    std::size_t at = std::string::npos, length = 0;
    for (const std::string& s : separators) {
      const std::size_t found = text.find(s);
      if (found < at) at = found, length = s.size();
    }
    if (at == std::string::npos) break;
    parts.push_back(text.substr(0, at));
    text = text.substr(at + length);
  }
  parts.push_back(text);
  return parts;
}

inline ReadRule read_rule(std::string text) {
  for (const std::string end : {"\u25CA", "<>"}) {
    if (text.ends_with(end)) text.resize(text.size() - end.size());
  }
  // a section's text runs to its closing bracket, arrows and separators in it meaning
  // nothing: each section is set aside, and a mark of its number stands in its place
  std::vector<std::string> sections;
  const std::pair<std::string, std::string> brackets[] = {
      {"{={", "}=}"}, {"{?{", "}?}"}, {"{<{", "}>}"}};
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const auto& [open, close] : brackets) {
      if (text.compare(at, open.size(), open) != 0) continue;
      const std::size_t end = text.find(close, at + open.size());
      if (end == std::string::npos) break;
      sections.push_back(text.substr(at, end + close.size() - at));
      const std::string mark = "\x01" + std::to_string(sections.size() - 1) + "\x01";
      text.replace(at, end + close.size() - at, mark);
      at += mark.size() - 1;
      break;
    }
  }
  ReadRule rule;
  std::vector<std::string> parts = split(text, {"->", "\u2192"});
  for (const std::string& c : split(parts.back(), {";", "\u2227"})) rule.consequents.push_back(c);
  parts.pop_back();
  for (const std::string& part : parts) {
    rule.antecedents.push_back(normal(part.substr(0, part.find('\x01'))));
    std::set<std::string> assigned;
    for (std::size_t m = part.find('\x01'); m != std::string::npos;
         m = part.find('\x01', part.find('\x01', m + 1) + 1)) {
      const std::string& section = sections[std::stoul(part.substr(m + 1))];
      if (!section.starts_with("{={")) continue;
      for (const std::string& assignment :
           split(section.substr(3, section.size() - 6), {";", "\u2227"})) {
        // the expression may follow its operator without a blank: "<N> n=<N> + 1"
        const std::vector<std::string> w = words_of(assignment);
        if (w.size() >= 2 && (w[1].starts_with("n=") || w[1].starts_with("s="))) {
          assigned.insert(w[0]);
        }
      }
    }
    rule.assigned.push_back(assigned);
  }
  return rule;
}

// The text told from `place` on, from the texts told under each source name: lines end at
// each line feed, columns count characters.
inline std::string text_at(const std::map<std::string, std::string>& told,
                           const corrax::Place& place) {
  const auto found = told.find(place.source);
  if (found == told.end() || place.line == 0) return "";
  const std::string& text = found->second;
  std::size_t at = 0;
  for (std::uint32_t l = 1; l < place.line; ++l) {
    at = text.find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  for (std::uint32_t c = 1; c < place.column; ++c) {
    if (at >= text.size() || text[at] == '\n') return "";
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(at);
}

// Every claim of `d`: told facts stand where their place says; each rule, with each
// premise's bindings, has that antecedent give the premise, a stored fact; the bindings of a
// premise agree with the rule's but where a transform at or after it assigns; a consequent
// with the rule's bindings gives the fact; the first ways have no cycle. Returns the faults.
inline std::vector<std::string> check(const corrax::Derivation& d,
                                      const std::set<std::string>& stored,
                                      const std::map<std::string, std::string>& told) {
  std::vector<std::string> faults;
  const auto fault = [&](std::size_t n, const std::string& what) {
    faults.push_back(d.nodes[n].fact + ": " + what);
  };
  const auto check_way = [&](std::size_t n, const corrax::Derivation::Way& w) {
    const std::string fact = normal(d.nodes[n].fact);
    if (!stored.contains(fact)) fault(n, "not stored");
    if (w.told) {
      if (!w.premises.empty()) fault(n, "told with premises");
      std::vector<std::string> there = words_of(text_at(told, w.place));
      const std::vector<std::string> words = words_of(fact);
      if (there.size() > words.size()) there.resize(words.size());
      if (there != words) {
        fault(n, "not told at " + w.place.source + ":" + std::to_string(w.place.line) + ":" +
                     std::to_string(w.place.column));
      }
      return;
    }
    if (!text_at(told, w.place).starts_with(w.rule.substr(0, w.rule.find('\n')))) {
      fault(n, "the rule is not told at its place");
    }
    const ReadRule rule = read_rule(w.rule);
    if (rule.antecedents.size() != w.premises.size()) {
      fault(n, "premises and antecedents differ in number");
      return;
    }
    const Bindings all = map_of(w.bindings);
    for (std::size_t i = 0; i < w.premises.size(); ++i) {
      const corrax::Derivation::Premise& p = w.premises[i];
      if (p.node >= d.nodes.size()) {
        fault(n, "a premise out of range");
        continue;
      }
      if (normal(p.antecedent) != rule.antecedents[i]) fault(n, "antecedent " + p.antecedent);
      const Bindings at = map_of(p.bindings);
      const std::optional<std::string> made = instantiate(rule.antecedents[i], at);
      if (!made || *made != normal(d.nodes[p.node].fact)) {
        fault(n, "antecedent " + rule.antecedents[i] + " does not give " + d.nodes[p.node].fact);
      }
      if (!stored.contains(normal(d.nodes[p.node].fact))) fault(n, "a premise not stored");
      for (const auto& [variable, value] : at) {
        bool replaced = false;
        for (std::size_t k = i; k < rule.assigned.size(); ++k) {
          replaced = replaced || rule.assigned[k].contains(variable);
        }
        if (!replaced && all.contains(variable) && all.at(variable) != value) {
          fault(n, "premise binds " + variable + " otherwise than the rule");
        }
      }
    }
    const bool gives =
        std::any_of(rule.consequents.begin(), rule.consequents.end(),
                    [&](const std::string& c) { return instantiate(c, all, true) == fact; });
    if (!gives) fault(n, "no consequent of the rule gives it");
  };
  for (std::size_t n = 0; n < d.nodes.size(); ++n) {
    check_way(n, d.nodes[n].way);
    for (const corrax::Derivation::Way& w : d.nodes[n].others) check_way(n, w);
    if (d.nodes[n].others.size() > d.nodes[n].again) fault(n, "more others than arrivals");
  }
  // no cycle through first ways: a depth-first walk that meets a node on its own path
  std::vector<int> state(d.nodes.size(), 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::pair<std::size_t, std::size_t>> path = {{0, 0}};
  state[0] = 1;
  while (!path.empty()) {
    auto& [n, next] = path.back();
    const auto& premises = d.nodes[n].way.premises;
    if (next == premises.size()) {
      state[n] = 2;
      path.pop_back();
      continue;
    }
    const std::size_t p = premises[next++].node;
    if (p >= d.nodes.size()) continue;
    if (state[p] == 1) fault(p, "on a cycle");
    if (state[p] == 0) {
      state[p] = 1;
      path.push_back({p, 0});
    }
  }
  return faults;
}

}  // namespace taxoprobe::proof
