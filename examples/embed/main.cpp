// Embeds corrax: tells a small taxonomy and its closure rule, asks what a dog is, and then
// tells a sentence with a typo, which comes back as an error while the knowledge base goes on.
#include <corrax/corrax.h>

#include <cstdlib>
#include <iostream>

int main() {
  corrax::Engine engine;
  engine.tell("<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊", "rules.kb");
  engine.tell("dog IS1 mammal ◊ mammal IS1 animal ◊ animal IS1 thing ◊", "facts.kb");

  std::cout << "what a dog is:\n";
  for (const corrax::Fact& fact : engine.ask("dog IS1 <What>")) {
    std::cout << "  " << fact.object << '\n';
  }

  try {
    engine.tell("cat IS1 mammal ◊\ncat HAS1 whiskers ◊", "typo.kb");
  } catch (const corrax::Error& error) {
    const corrax::Place& at = error.place();
    std::cout << "error at " << at.source << ':' << at.line << ':' << at.column << ": "
              << error.message() << " (" << error.stored_facts() << " facts stored before it)\n";
  }

  // what the failed telling stored stays stored, and derived on
  std::cout << "cat IS1 thing is known: " << !engine.ask("cat IS1 thing").empty() << '\n';
  std::cout << engine.stored_facts() << " facts stored\n";
  return EXIT_SUCCESS;
}
