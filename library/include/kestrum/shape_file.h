// Shape files: the text files Vexlo saves and loads, read and written by
// Kestrum so that any program loads what the editor saves.
//
// A file holds the vertex list and nothing else: four lines per vertex (x,
// y, colour, pen-up flag), each ended by CR LF, no header. Coordinates are in
// the shape's own frame, written as printf's "%.16g" with a blank before
// non-negative numbers and at least three exponent digits (an infinity as
// " 1e+999" or "-1e+999", which reads back as itself); the colour as an
// unsigned decimal (0xAARRGGBB); the flag as "% d". A vertex whose colour is
// 0 is always written with flag 1.
//
// The reader is lenient. It takes the numbers one after another whatever
// line they stand on: line ends (CR LF, LF, CR), commas, blanks and tabs all
// separate them, so "10,20,4294901760,0" is one vertex. A number is at most
// 67 characters (the rest is the next number); a number with '.', 'e', 'E',
// 'd' or 'D' is a fraction ('d' marks the exponent like 'e'); "&H", "&O",
// "&B" and a bare "&" start hexadecimal, octal, binary and octal whole
// numbers. Colours and flags take whole numbers as a 32-bit strtoul does
// (so -1 is 4294967295) and round fractions to the nearest whole number.
// Text that is no number (words such as inf or nan included), an empty item
// and a number missing at the end of the file give 0; an incomplete last
// record still gives a vertex. Blank lines and blanks after the last record
// give nothing.
//
// Nothing here throws. Running out of memory is an outcome: the shape is
// then left exactly as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "kestrum/kestrum.h"

namespace kestrum {

// ---- Files -----------------------------------------------------------------

enum class LoadOutcome {
  loaded,      // the shape holds the file's records
  notFound,    // no plain file of that name (missing, a directory, a device)
  unreadable,  // it could not be opened or read
  noMemory,    // its records do not fit in memory
};

// Replaces the shape's vertex list with the records of the file, appended
// as ADDVERTEX in mode 0 appends them (turned by minus the shape's angle;
// load into a shape whose angle is 0 to keep the file's numbers). Origin,
// angle, scale and the other fields stay. With any outcome but loaded the
// shape is left as it was. The name is used as given, relative to the
// working directory; a leading dot is part of a name like any other
// character (no file is hidden).
LoadOutcome LOADSHAPEFILE(const std::string& fileName, Polygon& shape);

// LOADSHAPEFILE(fileName, shape) == LoadOutcome::loaded.
bool LOAD_POLYGON(const std::string& fileName, Polygon& shape);

struct SaveResult {
  bool saved = false;    // every byte is in the file
  std::string keptCopy;  // not saved, and the old bytes could not be put back: their backup is here
};

// Writes the shape's vertex list to the file; a vertex whose colour is 0
// gets pen-up flag 1, in the file and in the shape. A symbolic link is
// written through. An existing file is locked (flock, advisory) for the
// whole save, so two saves of it never mix their bytes; a save that cannot
// get the lock within a second is not saved and changes nothing. The file
// holds its old bytes or the new ones, whole, at every moment, wherever that
// keeps it the same file: a new file, or an old one with no other name
// (hard link) whose owner, group and extended attributes (its ACL among
// them) the saving user can give a new file, in a folder that takes new
// files, is written to an unnamed file beside it that is named and renamed
// over it once complete (permissions and attributes kept), so a killed save
// leaves no file behind. Any other file is written in place, after a
// backup of its old bytes was made beside it as "NAME~" (or the first free
// "NAME.~N~", N from 1 to 99, when that name is taken; no file is ever
// replaced by a backup) or, when its folder takes no new files, under such a
// name in $TMPDIR or /tmp. The backup is removed once the new bytes are on
// disk; a save killed before that leaves it holding the old bytes. A failed
// write puts the old bytes back and removes the backup. Only a plain file
// that could be written in place is saved over: never a directory, a device
// or a pipe, nor a read-only file.
SaveResult SAVESHAPEFILE(const std::string& fileName, Polygon& shape);

// SAVESHAPEFILE(fileName, shape).saved.
bool SAVE_POLYGON(const std::string& fileName, Polygon& shape);

// Whether the name finds a plain file (a leading dot hides nothing): what
// LOAD_POLYGON looks for before it opens a file.
bool SHAPEFILEEXISTS(const std::string& fileName);

// ---- Memory ----------------------------------------------------------------

// Replaces the shape's vertex list with the records of text, as
// LOAD_POLYGON does with a file's bytes. False, leaving the shape as it
// was, when they do not fit in memory.
bool READPOLYGON(std::string_view text, Polygon& shape);

// The exact bytes SAVE_POLYGON writes for the shape, setting pen-up flags
// as it does. Empty for a shape without vertices, and when memory runs out.
std::string WRITEPOLYGON(Polygon& shape);

// What CHECKSHAPETEXT found: whether text is a shape file as the writer
// makes it or a person would type it, and if not, where it first is not.
struct ShapeTextCheck {
  bool valid = true;     // every byte and every item follows the file's grammar
  size_t offset = 0;     // when not valid: the byte offset (from 0) where the first fault starts
  std::string problem;   // when not valid: what is wrong there, in a few words
};

// Checks text against the shape file's grammar without reading it into a
// shape, for programs that must tell a shape file from any other file
// (LOAD_POLYGON and READPOLYGON stay lenient and read anything). The items
// are the reader's own: valid text is exactly what they read without
// guessing. It is not valid when it holds
//   - a byte other than printable ASCII (32 to 126), tab, CR or LF
//     (reported where that byte stands);
//   - an empty item: two separators with nothing between ("1,,2", "1,\n2")
//     or a blank line before or among the records;
//   - a number longer than 67 characters (the reader would cut it in two);
//   - an item that is not wholly one number: words such as inf or nan,
//     "1.5x", "1e", "0x1F", "&HFG" (the reader would read a start of it or 0);
//   - a count of numbers that is not a multiple of four (reported where the
//     incomplete last record starts).
// Blanks and tabs around items, any line end (CR LF, LF, CR), and blanks,
// blank lines and one comma after the last record are fine; so are
// "10,20,4294901760,0" lines, "&H", "&O", "&B" and "&" numbers, exponents
// with 'd', and numbers too large for a double ("1e+999"). Everything
// WRITEPOLYGON writes for finite and infinite coordinates is valid.
ShapeTextCheck CHECKSHAPETEXT(std::string_view text);

// CHECKSHAPETEXT over bytes taken from source a piece at a time through a
// buffer of at most 64 KiB, for files too large to hold. source fills
// [into, into + most) and returns how many bytes it wrote, 0 at the end or
// -1 on a read error. False, with result unset, on a read error or when the
// buffer could not be had.
bool CHECKSHAPESTREAM(const std::function<ptrdiff_t(char* into, size_t most)>& source, ShapeTextCheck& result);

// The first number of a line by the file's number rules (blanks and tabs
// skipped; it ends at a blank, tab, comma or the end; empty or no number
// gives 0), as a double.
double READNUMBER(std::string_view line);

}  // namespace kestrum
