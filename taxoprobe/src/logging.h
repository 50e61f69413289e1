// The log of the knowledge base: one logger, target "taxoprobe::kb", writing to standard
// error through its buffer (output.h), which the programs send on at the end of each telling. Its
// level is off until `init_logging` reads the filter from the environment variable SPDLOG_LEVEL
// ("info", "trace", "taxoprobe::kb=trace", ...); unset, nothing is logged. A record is built only
// when its level is enabled: the logger tests the level before formatting, and an argument that is
// costly to make (a rule's rendering) is made under `kb_logger().should_log(level)`.
#pragma once

#include <spdlog/logger.h>

#include <functional>
#include <string_view>

#include "corrax/src/knowledgebase.h"

namespace taxoprobe {

inline constexpr std::string_view kb_log_target = "taxoprobe::kb";

// What a program does when standard error refuses a record (a full disk, a closed
// descriptor), called with the errno value when the buffer that held it is sent on; it does
// not return. Without one the record is
// lost and the program goes on, as the benchmark does; taxoprobe-tell, whose records may be
// what it was run for, stops (stop_for_lost_log), as it stops when standard output refuses
// a line.
using RefusedRecord = void (*)(int error);

// Sets the level of the knowledge base's logger from SPDLOG_LEVEL: a plain level applies to
// every logger, "taxoprobe::kb=level" to this one; without the variable the level is off.
// A part of the filter that names no level, or a logger there is not ("taxoprobe::kbb=info"),
// is passed over while the other parts take effect ("info,verbose" is "info"); the parts
// passed over are named in one warning line on standard error, "PROGRAM: SPDLOG_LEVEL names
// no level in ...". `on_refused`, when given, is called for a record that cannot be
// written. Called once at start, after the command line is read.
void init_logging(std::string_view program, RefusedRecord on_refused = nullptr);

// The knowledge base's logger, created on first use with its level off.
spdlog::logger& kb_logger();

// The records of a knowledge base, at the levels the logger has now: "ADDING FACT: " and the
// fact at info level for each new fact, "ADDING RULE " and the rule's rendering at trace
// level for each rule indexed. A level that is off gives no callback, so it costs nothing.
corrax::KnowledgeEvents knowledge_log();
// The info record of a new fact, if the logger's level takes it now (the session's :trace
// changes the level while the knowledge base lives).
void log_fact(std::string_view fact);
// The same records, each from its text: the fact, the rule's rendering.
std::function<void(std::string_view)> fact_log();
std::function<void(std::string_view)> rule_log();

}  // namespace taxoprobe
