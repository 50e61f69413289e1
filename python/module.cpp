// The Python module `corrax`: a knowledge base of the engine for Python, over the public face
// (corrax::Engine) and nothing behind it. Facts and diagnostics come back as values, a failed
// telling as corrax.Error (a ValueError) with its place, and the callbacks' exceptions reach
// the caller of `tell` unchanged.
//
// Invariant: an engine is used by one thread at a time. Every call on a knowledge base takes
// its lock with the GIL released, so that a thread telling can take the GIL back for a
// callback while another thread waits for the lock; a callback that calls back into the
// knowledge base it is called from (but for its length) is refused.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "corrax/include/corrax/corrax.h"

namespace py = pybind11;

namespace {

// corrax.Error, made when the module is imported.
PyObject* error_type = nullptr;

// These strings are what Python code compares with `error.kind`, so changing one breaks callers.
// The switch has no default on purpose of form: every enumerator has its own case, and a compiler
// that warns about unhandled enumerators can point here when ErrorKind grows.
const char* kind_name(corrax::ErrorKind kind) {
  switch (kind) {
    case corrax::ErrorKind::knowledge_grammar:
      return "knowledge_grammar";
    case corrax::ErrorKind::fact:
      return "fact";
    case corrax::ErrorKind::condition:
      return "condition";
    case corrax::ErrorKind::transform:
      return "transform";
    case corrax::ErrorKind::nesting:
      return "nesting";
    case corrax::ErrorKind::fact_limit:
      return "fact_limit";
    case corrax::ErrorKind::step_limit:
      return "step_limit";
    case corrax::ErrorKind::memory_limit:
      return "memory_limit";
    case corrax::ErrorKind::interrupted:
      return "interrupted";
    case corrax::ErrorKind::internal:
      return "internal";
  }
  // Reached only by a value that matches no case above; falling off the end of a function that
  // returns a value would be undefined behaviour.
  return "internal";
}

// Gives the `sentence_kind` attribute of corrax.Error, by the same pattern as kind_name: a value
// outside the cases reads as "none".
const char* sentence_name(corrax::Sentence sentence) {
  switch (sentence) {
    case corrax::Sentence::none:
      return "none";
    case corrax::Sentence::fact:
      return "fact";
    case corrax::Sentence::rule:
      return "rule";
  }
  return "none";
}

// Sets a corrax.Error with the whole report as its text and each part as an attribute.
// REQUIRES: the GIL.
void raise_error(const corrax::Error& e) {
  // Calls the exception class with the report as its one argument, which is what str() then gives.
  // The class is borrowed, so the temporary handle gives back only the reference it took and the
  // one behind error_type stays.
  py::object error = py::reinterpret_borrow<py::object>(error_type)(e.what());
  error.attr("kind") = kind_name(e.kind());
  error.attr("message") = e.message();
  error.attr("source") = e.place().source;
  error.attr("line") = e.place().line;
  error.attr("column") = e.place().column;
  error.attr("sentence_kind") = sentence_name(e.sentence_kind());
  error.attr("sentence") = e.sentence();
  error.attr("set_off_by") = e.set_off_by();
  error.attr("stored_facts") = e.stored_facts();
  // Python takes its own reference to the instance here, so `error` may go out of scope
  // afterwards. If setting an attribute above throws, this line is not reached and that exception
  // leaves instead.
  PyErr_SetObject(error_type, error.ptr());
}

// A Python callable the engine calls with a fact's text. Set and read with the GIL held; `set`
// lets the engine's thread skip the GIL when there is none.
struct Callback {
  // Holds None when there is no callback, and not a null handle, so is_none() is the one test for
  // an empty slot. Copying, calling or replacing it changes Python reference counts, hence the
  // need for the GIL.
  py::object function = py::none();
  // A hint read without the GIL; `function` decides. It may lag behind for a moment, which costs
  // at most a needless wait for the GIL or a fact passed over while the callback is being
  // installed.
  std::atomic<bool> set = false;

  // Takes a callable or None and does not check which; set_callback does that for callers from
  // Python. The flag and the object change under one hold of the GIL, so a thread that has the GIL
  // sees them agree.
  void assign(py::object f) {
    set = !f.is_none();
    function = std::move(f);
  }

  // Calls the function, if any, with `fact`; its exception passes through the engine.
  // REQUIRES: the GIL released.
  void operator()(std::string_view fact) const {
    // Relaxed order is enough, as nothing else is read on the strength of this flag: the object
    // itself is read only after the GIL is taken. Without this exit, a telling with no callback
    // would contend for the GIL at every fact.
    if (!set.load(std::memory_order_relaxed)) return;
    py::gil_scoped_acquire gil;
    // Another thread may have cleared the slot between the flag's read and the moment this thread
    // got the GIL, so the slot is tested again.
    if (function.is_none()) return;
    // The length is passed along because a string_view need not end in a null byte. An exception
    // raised by the callable leaves as a C++ exception, and the GIL is given back on the way out.
    function(py::str(fact.data(), fact.size()));
  }
};

// Joins one engine to its lock and its two callback slots. Methods are entered with the GIL held
// and their arguments already converted to C++ values; the engine's work then goes through
// with_engine, and results turn into Python objects only after it returns. The one way round the
// lock is size() from the knowledge base's own callback.
class KnowledgeBase {
 public:
  // options() is a member function called before engine_ exists. That works because it reads only
  // its arguments and stores `this`, and because the callback slots, declared earlier, are already
  // constructed.
  KnowledgeBase(std::optional<std::uint64_t> max_facts, bool record_derivations)
      : engine_(options(max_facts, record_derivations)) {}
  // The engine's callbacks hold the address of this object, so a copy would report its facts to
  // the slots of the one it was copied from.
  KnowledgeBase(const KnowledgeBase&) = delete;
  KnowledgeBase& operator=(const KnowledgeBase&) = delete;

  void tell(const std::string& text, const std::optional<std::string>& source) {
    // The lambda may refer to `text` and `source` because with_engine runs it before returning,
    // and both are C++ values that need no GIL.
    with_engine([&] { engine_.tell(text, source ? *source : "<text>"); });
  }

  // Reads the file as UTF-8, line ends as they are, and tells it named by its path.
  void tell_file(const py::object& path) {
    // os.fsdecode turns str, bytes and path objects into one string for naming the source. It
    // comes before the file is opened, so an argument of another type fails with nothing to close.
    const py::module_ os = py::module_::import("os");
    const std::string source = py::str(os.attr("fsdecode")(path));
    // The empty `newline` keeps Python from turning "\r\n" into "\n", so the engine receives the
    // line ends that the file holds.
    py::object file = py::module_::import("io").attr("open")(
        path, "r", py::arg("encoding") = "utf-8", py::arg("newline") = "");
    std::string text;
    // Reading is where bytes that are not UTF-8 raise an exception; the file is closed first and
    // the same exception then goes on to the caller.
    try {
      text = py::str(file.attr("read")());
    } catch (...) {
      file.attr("close")();
      throw;
    }
    // Closed before the telling starts, so the file is not held open while rules fire and
    // callbacks run.
    file.attr("close")();
    tell(text, source);
  }

  std::vector<corrax::Fact> ask(const std::string& pattern) {
    return with_engine([&] { return engine_.ask(pattern); });
  }

  // Uses the form of ask that calls back for a match, and keeps only a flag, so no list of facts
  // is collected just to learn whether there is one.
  bool contains(const std::string& pattern) {
    return with_engine([&] {
      bool found = false;
      engine_.ask(pattern, [&](const corrax::Fact&) { found = true; });
      return found;
    });
  }

  std::vector<corrax::Fact> facts() {
    return with_engine([&] { return engine_.facts(); });
  }

  std::vector<std::string> fact_texts() {
    return with_engine([&] {
      std::vector<std::string> texts;
      // The count is taken under the same lock as the walk below, so no other thread can store
      // facts in between.
      texts.reserve(engine_.stored_facts());
      // Each view is copied into a string of its own, since the result is used after the lock is
      // gone.
      engine_.fact_texts([&texts](std::string_view text) { texts.emplace_back(text); });
      return texts;
    });
  }

  // From the knowledge base's own callback, the count as it stands in the telling.
  std::uint64_t size() {
    // The ids are equal only when this very thread is inside with_engine and so already owns
    // mutex_. Locking again would be undefined behaviour for std::mutex, and reading directly is
    // sound since no other thread can be in the engine. Any other thread takes the locked path
    // below.
    if (user_.load() == std::this_thread::get_id()) return engine_.stored_facts();
    return with_engine([&] { return engine_.stored_facts(); });
  }

  std::optional<corrax::Derivation> explain(const std::string& fact) {
    // An empty optional becomes None in Python through the converters of pybind11/stl.h.
    return with_engine([&] { return engine_.explain(fact); });
  }

  std::vector<corrax::Diagnostic> check(const std::string& text,
                                        const std::optional<std::string>& source) {
    return with_engine([&] { return engine_.check(text, source ? *source : "<text>"); });
  }

  // The slots are guarded by the GIL and not by mutex_, so they can be replaced while a telling is
  // under way, even from a callback. They stand before engine_, which makes them outlive it:
  // members are destroyed in reverse order.
  Callback on_fact;
  Callback on_output;

 private:
  corrax::Options options(std::optional<std::uint64_t> max_facts, bool record_derivations) {
    corrax::Options o;
    o.max_facts = max_facts;
    o.record_derivations = record_derivations;
    // The engine is given a lambda that looks at the slot on each call, not the Python callable
    // itself. A callback set later therefore takes effect without building the engine anew.
    o.on_fact = [this](std::string_view fact) { on_fact(fact); };
    o.on_output = [this](std::string_view fact) { on_output(fact); };
    return o;
  }

  // Runs `work` on the engine under the lock, with the GIL released.
  // REQUIRES: the GIL.
  template <class Work>
  auto with_engine(Work work) -> std::invoke_result_t<Work> {
    // Must come before the lock: a callback runs inside work() with mutex_ held by its own thread,
    // so locking here would make the thread wait for itself. Python sees a RuntimeError, raised
    // inside the callback.
    if (user_.load() == std::this_thread::get_id()) {
      throw std::runtime_error(
          "a knowledge base cannot be used from its own callback, but for len()");
    }
    // The order of these locals matters on the way out too. They are destroyed in reverse: user_
    // is cleared, then the mutex is unlocked, then the GIL is taken back. A thread thus never
    // waits for the GIL at the end of a call while still holding the lock.
    py::gil_scoped_release released;
    std::lock_guard lock(mutex_);
    // Clears user_ in a destructor so that an exception from work() clears it as well; otherwise
    // the next call from this thread would be refused as if it came from a callback. A default
    // thread id equals that of no running thread. The id is written only under the lock, so there
    // is one writer at a time.
    struct InUse {
      std::atomic<std::thread::id>& user;
      explicit InUse(std::atomic<std::thread::id>& u) : user(u) {
        user = std::this_thread::get_id();
      }
      ~InUse() { user = std::thread::id(); }
    } in_use(user_);
    // Runs and builds its result without the GIL, so `work` must neither touch nor return Python
    // objects.
    return work();
  }

  corrax::Engine engine_;
  std::mutex mutex_;
  std::atomic<std::thread::id> user_;  // the thread in a call, while it is in one
};

// Lets the garbage collector see the callbacks, so that a knowledge base whose callback refers
// to it is freed.
void collect_callbacks(PyHeapTypeObject* heap_type) {
  // pybind11 runs this while it builds the type, before the type is made ready, which is when the
  // flag and the two slots below have to be in place.
  PyTypeObject* type = &heap_type->ht_type;
  type->tp_flags |= Py_TPFLAGS_HAVE_GC;
  type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
    // Since Python 3.9 an instance of a heap type must report its type as well. Py_VISIT returns
    // from the enclosing function when the visitor gives a nonzero result, and it relies on the
    // parameter names `visit` and `arg`.
    Py_VISIT(Py_TYPE(self));
    // an instance whose constructor has not run holds nothing yet
    KnowledgeBase* kb = nullptr;
    // The collector is C code, so no C++ exception may leave this function.
    try {
      kb = py::cast<KnowledgeBase*>(py::handle(self));
    } catch (const py::cast_error&) {
      return 0;
    }
    if (kb == nullptr) return 0;
    // Reports the references held on the C++ side, which the collector could not find otherwise.
    // An empty slot reports None, which does no harm.
    Py_VISIT(kb->on_fact.function.ptr());
    Py_VISIT(kb->on_output.function.ptr());
    return 0;
  };
  // Breaks the cycle, for example a knowledge base whose on_fact is a closure that refers to the
  // knowledge base. Dropping the callables lets the reference counts fall to zero. Going through
  // assign() also lowers the flags, so the slots are left in their ordinary empty state.
  type->tp_clear = [](PyObject* self) -> int {
    try {
      if (KnowledgeBase* kb = py::cast<KnowledgeBase*>(py::handle(self))) {
        kb->on_fact.assign(py::none());
        kb->on_output.assign(py::none());
      }
    } catch (const py::cast_error&) {
    }
    return 0;
  };
}

// The test comes before the assignment, so a refused value leaves the earlier callback in place.
// The slot gets a copy of the handle, and the caller gets the same object back.
py::object set_callback(Callback& slot, py::object callback) {
  if (!callback.is_none() && !PyCallable_Check(callback.ptr())) {
    throw py::type_error("the callback must be callable or None");
  }
  slot.assign(callback);
  return callback;
}

}  // namespace

PYBIND11_MODULE(corrax, m) {
  m.doc() = R"(A forward-chaining inference engine.

A KnowledgeBase keeps facts and rules written in the knowledge language (subject,
relation, object: "dog IS1 mammal ◊"). Whenever knowledge is told, it matches the new
facts against the rules that wait for them, fires every rule whose antecedents all
match, and stores each consequence, until nothing new follows. Questions ask which
stored facts match a pattern:

    >>> import corrax
    >>> kb = corrax.KnowledgeBase()
    >>> kb.tell("<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊")
    >>> kb.tell("dog IS1 mammal ◊ mammal IS1 animal ◊")
    >>> kb.ask("dog IS1 <What>")
    [Fact('dog IS1 mammal'), Fact('dog IS1 animal')]

A telling that fails raises corrax.Error, which says where; the knowledge base stays
usable. Knowledge bases share nothing: each may be used on its own thread, and `tell`
lets other Python threads run meanwhile.)";
  m.attr("__version__") = std::string(corrax::version());

  // Returns a new reference, which error_type keeps for as long as the process runs; raise_error
  // depends on it.
  error_type = PyErr_NewExceptionWithDoc(
      "corrax.Error",
      "A telling or a question failed. str() is the whole report, the place first.\n\n"
      "Attributes: kind (what failed: 'knowledge_grammar', 'fact', 'condition', 'transform',\n"
      "'nesting', 'fact_limit', 'internal'), message (the engine's message), source, line and\n"
      "column (where the sentence that failed was told; line 0 when there is no place),\n"
      "sentence_kind ('none', 'fact' or 'rule'), sentence (its text as told), set_off_by\n"
      "(the stored fact that set off a failing rule, or None) and stored_facts (the facts the\n"
      "failed telling stored before it failed; they stay stored).",
      PyExc_ValueError, nullptr);
  if (error_type == nullptr) throw py::error_already_set();
  // The module gets a reference of its own, so deleting the attribute from Python leaves
  // error_type valid.
  m.add_object("Error", py::reinterpret_borrow<py::object>(error_type));
  // Only corrax.Error is caught here. Any other exception leaves through the rethrow, and pybind11
  // offers it to the translators registered before this one.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const corrax::Error& e) {
      raise_error(e);
    }
  });

  // The value types are registered ahead of KnowledgeBase so that the signatures pybind11 writes
  // into its docstrings show their Python names instead of C++ ones.
  py::class_<corrax::Fact>(m, "Fact",
                           "A stored fact: its text as first stored, and its three words.")
      .def_readonly("text", &corrax::Fact::text, "The fact's text as it was first stored.")
      .def_readonly("subject", &corrax::Fact::subject)
      .def_readonly("relation", &corrax::Fact::relation)
      .def_readonly("object", &corrax::Fact::object)
      .def("__str__", [](const corrax::Fact& f) { return f.text; })
      .def("__repr__",
           [](const corrax::Fact& f) {
             // Python's own repr does the quoting and escaping, so a text with an apostrophe, such
             // as it's, shows as Fact("it's").
             return "Fact(" + py::repr(py::str(f.text)).cast<std::string>() + ")";
           })
      .def("__eq__", [](const corrax::Fact& a, const corrax::Fact& b) { return a == b; })
      .def("__hash__", [](const corrax::Fact& f) { return py::hash(py::str(f.text)); });

  py::class_<corrax::Diagnostic>(m, "Diagnostic",
                                 "A problem that KnowledgeBase.check found. str() reads\n"
                                 "'SOURCE:LINE:COLUMN: SEVERITY: MESSAGE'.")
      .def_property_readonly("source", [](const corrax::Diagnostic& d) { return d.place.source; })
      .def_property_readonly("line", [](const corrax::Diagnostic& d) { return d.place.line; })
      .def_property_readonly("column", [](const corrax::Diagnostic& d) { return d.place.column; })
      .def_property_readonly(
          "severity",
          [](const corrax::Diagnostic& d) { return std::string(corrax::to_string(d.severity)); },
          "'error' (telling would fail), 'warning' (telling would pass over it in silence)\n"
          "or 'help'.")
      .def_readonly("message", &corrax::Diagnostic::message)
      .def("__str__", [](const corrax::Diagnostic& d) { return corrax::to_string(d); })
      .def("__repr__", [](const corrax::Diagnostic& d) {
        return "Diagnostic(" + py::repr(py::str(corrax::to_string(d))).cast<std::string>() + ")";
      });

  py::class_<corrax::Binding>(m, "Binding", "A variable and the value it was bound to.")
      .def_readonly("variable", &corrax::Binding::variable)
      .def_readonly("value", &corrax::Binding::value)
      .def("__repr__", [](const corrax::Binding& b) {
        return "Binding(" + b.variable + " = " + b.value + ")";
      });
  py::class_<corrax::Derivation::Premise>(
      m, "Premise", "An antecedent of the rule that fired and the node of the fact it matched.")
      .def_readonly("antecedent", &corrax::Derivation::Premise::antecedent)
      .def_readonly("bindings", &corrax::Derivation::Premise::bindings)
      .def_readonly("node", &corrax::Derivation::Premise::node);
  py::class_<corrax::Derivation::Way>(m, "Way",
                                      "How a fact came: told where, or derived by a rule.")
      .def_readonly("told", &corrax::Derivation::Way::told)
      .def_property_readonly("source",
                             [](const corrax::Derivation::Way& w) { return w.place.source; })
      .def_property_readonly("line", [](const corrax::Derivation::Way& w) { return w.place.line; })
      .def_property_readonly("column",
                             [](const corrax::Derivation::Way& w) { return w.place.column; })
      .def_readonly("rule", &corrax::Derivation::Way::rule)
      .def_readonly("bindings", &corrax::Derivation::Way::bindings)
      .def_readonly("premises", &corrax::Derivation::Way::premises);
  py::class_<corrax::Derivation::Node>(m, "Node", "A fact of a derivation and how it came.")
      .def_readonly("fact", &corrax::Derivation::Node::fact)
      .def_readonly("way", &corrax::Derivation::Node::way)
      .def_readonly("again", &corrax::Derivation::Node::again)
      .def_readonly("others", &corrax::Derivation::Node::others);
  // A field that is a standard container is converted to a new Python object each time it is read,
  // so changing a list got from a derivation leaves the derivation as it was.
  py::class_<corrax::Derivation>(
      m, "Derivation",
      "How a fact came to be stored: every fact involved once, as nodes that name each other\n"
      "by index; nodes[0] is the fact explained.")
      .def_readonly("nodes", &corrax::Derivation::nodes);

  // The methods are bound without a call guard that releases the GIL, because with_engine releases
  // it itself. tell_file runs Python code before that point, and would do so without the GIL under
  // such a guard.
  py::class_<KnowledgeBase>(m, "KnowledgeBase", py::custom_type_setup(collect_callbacks),
                            R"(A knowledge base of facts and rules, and what follows from them.

`pattern in kb` asks whether a stored fact matches the pattern; len(kb) is the number
of stored facts. One thread at a time uses a knowledge base: a call from another
thread waits for the one under way.)")
      .def(py::init<std::optional<std::uint64_t>, bool>(), py::arg("max_facts") = py::none(),
           py::arg("record_derivations") = false,
           R"(An empty knowledge base.

max_facts: once this many facts are stored, a telling that would store one more
fails with corrax.Error (kind 'fact_limit'). No limit when None.)")
      .def("tell", &KnowledgeBase::tell, py::arg("text"), py::arg("source") = py::none(),
           R"(Tells the knowledge `text`: its rules first, then its facts, each followed by
everything that follows from it. A rule is set off only by facts told after it.

source names the text in errors ('<text>' when None). Raises corrax.Error when the
telling fails: a text that is not knowledge tells nothing; any other error stops
where it happens, and the facts stored until then stay stored. An exception of a
callback ends the telling in the same way and is raised as it is. Other Python
threads run while the knowledge base tells.)")
      .def("tell_file", &KnowledgeBase::tell_file, py::arg("path"),
           R"(Tells the content of the file at `path` (str, bytes or os.PathLike), read as
UTF-8, named by its path in errors. Raises OSError when it cannot be read and
UnicodeDecodeError when it is not UTF-8; then nothing is told.)")
      .def("ask", &KnowledgeBase::ask, py::arg("pattern"),
           R"(The stored facts that match the fact `pattern`, in the order they were stored.

A variable (<X>) matches any word, the same variable the same word. Raises
corrax.Error (kind 'fact') when the pattern is not a fact.)")
      .def("facts", &KnowledgeBase::facts, "Every stored fact, in the order they were stored.")
      .def("fact_texts", &KnowledgeBase::fact_texts,
           "The text of every stored fact, as facts() gives it, in the same order: cheaper\n"
           "when only the texts are wanted.")
      .def("explain", &KnowledgeBase::explain, py::arg("fact"),
           "How the stored fact came to be stored, as a Derivation (nodes[0] is the fact), or\n"
           "None when it is not stored. Needs KnowledgeBase(record_derivations=True).")
      .def("check", &KnowledgeBase::check, py::arg("text"), py::arg("source") = py::none(),
           R"(The problems of the knowledge `text`, without telling it: every grammar on every
part of every sentence, and the variables that nothing binds. In the order of the
text; an empty list when it tells cleanly.)")
      .def(
          "on_fact",
          [](KnowledgeBase& kb, py::object callback) {
            // Does not go through with_engine, so a callback may call it on its own knowledge
            // base. After kb.on_fact(None) inside a callback, the flag is false and the next fact
            // returns at the first test in Callback.
            return set_callback(kb.on_fact, std::move(callback));
          },
          py::arg("callback"),
          R"(Calls callback(text) with the text of each new fact as it is stored; None stops.
Returns the callback, so it may decorate a function. A callback that raises ends
the telling, and its exception reaches the caller of tell.)")
      .def(
          "on_output",
          [](KnowledgeBase& kb, py::object callback) {
            return set_callback(kb.on_output, std::move(callback));
          },
          py::arg("callback"),
          R"(Calls callback(text) with the fact of an output section, its variables filled in,
each time its rule fires; None stops. Returns the callback.)")
      .def("__len__", &KnowledgeBase::size)
      .def(
          "__contains__",
          [](KnowledgeBase& kb, const py::object& pattern) {
            // a Fact stands for its text
            if (py::isinstance<corrax::Fact>(pattern)) {
              // Passes a reference into the Python object, with no copy. It stays valid while the
              // GIL is released because the caller's argument keeps the Fact alive and its text is
              // read-only.
              return kb.contains(pattern.cast<const corrax::Fact&>().text);
            }
            // Without this test the cast below would accept bytes too, as pybind11 converts them
            // to std::string. With it, both b"dog" and 5 give a TypeError.
            if (!py::isinstance<py::str>(pattern))
              throw py::type_error("a pattern is a str or a Fact");
            return kb.contains(pattern.cast<std::string>());
          },
          py::arg("pattern"))
      .def("__repr__", [](KnowledgeBase& kb) {
        // Counts through size(), so printing a knowledge base works inside its own callback, while
        // from another thread it waits for the call under way.
        return "<corrax.KnowledgeBase with " + std::to_string(kb.size()) + " facts>";
      });
}
