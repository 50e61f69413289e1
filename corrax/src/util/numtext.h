// Numbers as text: the one reading and the one writing of doubles that the driver, the
// conditions and the numeric transforms share. Reading accepts exactly an optional sign and
// a decimal numeral (or "inf"/"NaN"), rounded to nearest; writing gives the shortest digits
// that read back, in positional notation, never with an exponent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corrax {

// The double nearest to `text`, or nullopt when `text` is not a number: an optional "+" or
// "-", then digits with an optional "." among or after them, at least one digit in all
// ("5", "5.", ".5", "2.50"), and an optional exponent; or exactly "inf" or "NaN". Too large
// reads as infinity, too small as zero. A number literal of the condition and expression
// grammars is narrower (a digit first, no "+", no exponent); bound texts read as here.
std::optional<double> read_number(std::string_view text);

// Why `read_number` rejected `text`: "cannot parse float from empty string" or
// "invalid float literal".
std::string_view number_error(std::string_view text);

// The shortest positional decimal text that reads back as `value`: no exponent, no trailing
// zeros, no point for integral values; "NaN", "inf", "-inf"; negative zero as "0".
std::string write_number(double value);

// A size in bytes as messages write it: in the largest of GiB, MiB and KiB that measures it
// whole ("512 MiB"), else in bytes with digits grouped ("1,000 bytes").
std::string size_text(std::size_t bytes);

}  // namespace corrax
