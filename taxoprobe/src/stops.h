// The ends of a program run that are no fault of its knowledge: memory runs out, standard
// output refuses what is printed (or standard error a log record), the user interrupts.
// Each ends the process with one line on standard error after the program's name:
// "taxoprobe-tell: out of memory after 1,234,567 stored facts". What was printed before goes
// out first: every stop writes what the output buffers hold (output.h). Invariant: the
// out-of-memory and interrupt stops allocate nothing on their way out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace taxoprobe {

// Names the program in the stop messages; makes running out of memory (for operator new and
// for the huge-page mappings) end the process with "PROGRAM: out of memory" and status 1, with
// what was printed flushed and no core dump; makes SIGINT end it with "PROGRAM: interrupted"
// and status 130 (unless SIGINT was ignored at start, as for a background job), and SIGTERM
// end it as before, killed by the signal, once what was printed is written. Both stops name
// the stored facts once `count_facts_of` is called. Makes a line that standard output refuses
// stop the program (stop_for_lost_output). Sets memory aside for the out-of-memory stop.
// Called once, first thing in main. REQUIRES: `program` lives until the process ends.
void install_stops(std::string_view program);

// From now on SIGINT calls `on_interrupt` and the program goes on, instead of the interrupt
// stop; nullptr brings the stop back. Changes nothing when SIGINT was ignored at start.
// A read under way when the signal comes fails with EINTR; the writes of what is printed hold
// the signal off until they end (output.h). REQUIRES: install_stops
// was called, and `on_interrupt` does only what is safe in a signal handler.
void interrupt_with(void (*on_interrupt)());

// Lets the out-of-memory and interrupt messages end with "after N stored facts", N read with
// `count(counted)` when the stop comes; nullptr ends that. REQUIRES: `counted` lives until the
// next call, and `count` allocates nothing.
using FactCount = std::uint64_t (*)(const void* counted);
void count_facts_of(const void* counted, FactCount count);
// The same for a knowledge base or engine `kb`, counted by its stored_facts().
template <class K>
void count_facts_of(const K* kb) {
  count_facts_of(kb, [](const void* k) { return static_cast<const K*>(k)->stored_facts(); });
}

// What the program is doing, for the out-of-memory stop: "reading", "checking" or "telling",
// and the name of the source, so that the stop reads "PROGRAM: out of memory while telling
// "kb.txt" after N stored facts". nullptr: nothing said. REQUIRES: both live until the next
// call.
void say_phase(const char* phase, const std::string* source);

// Ends the program on an error: writes what was printed, then `message` and a line feed to
// standard error and exits with status 1. When standard error refuses the message it is lost
// and the program ends all the same.
[[noreturn]] void stop(std::string_view message);

// Sends on what the stdio stream `out` holds buffered (the help, the version). When the
// system refuses it, stops with "PROGRAM: cannot
// write standard output: REASON" and status 1, so that a run whose output went missing does
// not end with success.
void flush_output(std::FILE* out);

// That stop for a write that failed with the errno value `error`.
[[noreturn]] void stop_for_lost_output(int error);

// The stop for a log record that standard error refused with the errno value `error`:
// "PROGRAM: cannot write standard error: REASON" and status 1. The message goes where the
// record could not, so mostly only the status tells it.
[[noreturn]] void stop_for_lost_log(int error);

}  // namespace taxoprobe
