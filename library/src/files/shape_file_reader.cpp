// Shape files, reading: bytes to records. The number syntax:
//
// Reading. Numbers are taken one after another, whatever line they stand on:
//   - before a number, blanks and tabs are skipped;
//   - a number (an "item") ends at a blank, a tab, a comma, a CR or a LF, or
//     after 67 characters: the rest of a longer one is the next item, read
//     straight on;
//   - after an item that ended at a separator, blanks and tabs are skipped,
//     then one comma or one line end (CR LF, LF or CR) is taken, if there.
//     So "1,,2" and "1\r\n\r\n2" hold an empty item between 1 and 2;
//   - records are read while anything but blanks, tabs, CRs and LFs is left,
//     so an empty file has no record, blank lines and blanks after the last
//     record add none, and an item read past the end of the bytes is empty.
// An item is a fraction when it contains '.', 'e', 'E', 'd' or 'D' and does
// not start with '&'; otherwise a whole number: decimal, or after '&' in
// base 16 (&H, &h), 8 (&O, &o, or '&' followed directly by a digit) or 2
// (&B, &b). Every conversion takes the longest well-formed start of the item
// and ignores the rest, as strtod and strtoul do:
//   - decimal whole numbers and fractions may start with one '+' or '-';
//     "--1", "+-1" and "-" are no number. A fraction is digits with at most
//     one '.', at least one digit, then optionally 'e', 'E', 'd' or 'D' with
//     an optional sign and at least one digit ("1.5d3" is 1500; "1e" is 1).
//     So "1.5x" is 1.5, "12abc" is 12, ".5" is 0.5, "0x1F" is 0 and "+3" is 3;
//   - based numbers take no sign and no prefix beyond their marker: "&H",
//     "&", "&8", "&H-1" and "-&H1" are no number; "&HFG" is 15;
//   - words are no number, whatever they start with: "inf", "nan",
//     "Info", "infinity" and "-nan(1)" all give 0 (the writer writes
//     infinities and NaNs as such words, and they read back as 0);
//   - an empty item or one that is no number gives 0.
// Into a double: the nearest double to the value, whatever its form or
// length (whole numbers of up to 18 characters are thereby exact where the
// double can hold them). A fraction too large for a double gives an infinity
// of its sign, one too small a zero of its sign; "-0" gives -0.0.
// Into a colour or a flag (32 bits; the flag reads them as signed):
//   - a whole number as a 32-bit strtoul would convert it: a value above
//     4294967295 gives 4294967295 (for "-4294967296" too), a smaller value
//     after '-' is negated modulo 2^32 ("-1" gives 4294967295);
//   - a fraction is made the nearest double, rounded to a whole number with
//     halves away from zero (1.5 gives 2, 2.5 gives 3, -0.5 gives -1), and
//     the low 32 bits of that whole number are kept (two's complement for
//     negative ones, so -1.2 gives 4294967295 and 4294967296.0 gives 0);
//   - an infinity or a NaN gives 0.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "kestrum/internal/shape_file_items.h"
#include "kestrum/internal/shape_file_text.h"
#include "kestrum/shape_file.h"

namespace kestrum::shape_file {
namespace {

using kestrum::Vertex;

constexpr size_t kMaxItem = 67;  // characters in one number; more start the next

enum : uint8_t {
  kEndsItem = 1,      // blank, tab, comma, CR, LF
  kFractionMark = 2,  // . e E d D: the item is a fraction (unless it starts with &)
  kExponentD = 4,     // d D: an exponent marker std::from_chars does not know
};

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> c{};
  for (char ch : {' ', '\t', ',', '\r', '\n'}) c[static_cast<uint8_t>(ch)] = kEndsItem;
  for (char ch : {'.', 'e', 'E'}) c[static_cast<uint8_t>(ch)] = kFractionMark;
  for (char ch : {'d', 'D'}) c[static_cast<uint8_t>(ch)] = kFractionMark | kExponentD;
  return c;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

uint8_t classOf(char c) { return kClasses[static_cast<uint8_t>(c)]; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One number's text, and which fraction marks it holds.
struct Item {
  const char* begin;
  const char* end;
  uint8_t marks;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal number (after its sign, if any) can start at p: a digit,
// or a point followed by a digit. std::from_chars would also take the words
// "inf", "infinity" and "nan", which are no number here.
bool startsDecimal(const char* p, const char* end) {
  if (p == end) return false;
  if (isDigit(*p)) return true;
  return *p == '.' && end - p > 1 && isDigit(p[1]);
}

// An unsigned decimal fraction or whole number at [p, end), exponent marks
// e/E only: false when it is no number, else its nearest double, and stop
// where the number's text ends (the rest of the item is ignored).
bool readUnsignedDecimal(const char* p, const char* end, double& value, const char*& stop) {
  if (!startsDecimal(p, end)) return false;
  const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  stop = r.ptr;
  if (r.ec == std::errc()) return true;
  if (r.ec != std::errc::result_out_of_range) return false;
  // Too large or too small for a double, and the mantissa alone (at most 67
  // characters) never is: the exponent's sign says which.
  const char* mark = r.ptr;
  while (mark > p && (mark[-1] | 0x20) != 'e') --mark;
  const bool negativeExponent = mark > p && mark < r.ptr && *mark == '-';
  value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
  return true;
}

// A decimal item after its sign (at p): false when it is no number, else its
// magnitude as a double, and stop where the number's text ends.
bool readDecimalMagnitude(const char* p, const char* end, uint8_t marks, double& value, const char*& stop) {
  if (!(marks & kExponentD)) return readUnsignedDecimal(p, end, value, stop);
  char text[kMaxItem];
  size_t n = 0;
  for (const char* s = p; s < end; ++s) text[n++] = (*s == 'd' || *s == 'D') ? 'e' : *s;
  const char* textStop = text;
  const bool number = readUnsignedDecimal(text, text + n, value, textStop);
  stop = p + (textStop - text);
  return number;
}

bool readDecimalMagnitude(const char* p, const char* end, uint8_t marks, double& value) {
  const char* stop;
  return readDecimalMagnitude(p, end, marks, value, stop);
}

// Value of a digit in bases up to 16; 16 for anything else.
unsigned digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  const char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return static_cast<unsigned>(lower - 'a' + 10);
  return 16;
}

// The digits of an item starting with '&' (p just after it): [digits, end)
// in a base of 2^bitsPerDigit; false when it holds no digit.
struct BasedDigits {
  const char* begin;
  const char* end;
  int bitsPerDigit;
};

bool findBasedDigits(const char* p, const char* end, BasedDigits& out) {
  if (p == end) return false;
  int bits = 3;
  switch (*p) {
    case 'H': case 'h': bits = 4; ++p; break;
    case 'O': case 'o': bits = 3; ++p; break;
    case 'B': case 'b': bits = 1; ++p; break;
    default: break;  // '&' and the octal digits straight after it
  }
  const unsigned base = 1u << bits;
  const char* q = p;
  while (q < end && digitValue(*q) < base) ++q;
  if (q == p) return false;
  out = {p, q, bits};
  return true;
}

double basedToDouble(const char* p, const char* end) {
  BasedDigits d;
  if (!findBasedDigits(p, end, d)) return 0.0;
  double value = 0.0;
  if (d.bitsPerDigit == 4) {
    std::from_chars(d.begin, d.end, value, std::chars_format::hex);
    return value;
  }
  // Octal and binary digits regrouped into hexadecimal ones, from the least
  // significant end, so that std::from_chars rounds the value to nearest.
  static constexpr char kHex[] = "0123456789abcdef";
  char hex[kMaxItem];  // at most 66 octal digits: 198 bits, 50 hexadecimal digits
  const size_t bitCount = static_cast<size_t>(d.end - d.begin) * static_cast<size_t>(d.bitsPerDigit);
  const size_t hexCount = (bitCount + 3) / 4;
  size_t pos = hexCount;
  unsigned acc = 0;
  int accBits = 0;
  for (const char* s = d.end; s > d.begin;) {
    acc |= digitValue(*--s) << accBits;
    accBits += d.bitsPerDigit;
    while (accBits >= 4) {
      hex[--pos] = kHex[acc & 15];
      acc >>= 4;
      accBits -= 4;
    }
  }
  if (accBits > 0) hex[--pos] = kHex[acc & 15];
  std::from_chars(hex, hex + hexCount, value, std::chars_format::hex);
  return value;
}

uint32_t basedToWord(const char* p, const char* end) {
  BasedDigits d;
  if (!findBasedDigits(p, end, d)) return 0;
  uint64_t value = 0;
  for (const char* s = d.begin; s < d.end; ++s) {
    value = value << d.bitsPerDigit | digitValue(*s);
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

// The sign of a decimal item: p moves past it. False when the item is no
// number because of its sign alone (nothing after it, or a second sign).
bool takeSign(const char*& p, const char* end, bool& negative) {
  negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  return p < end && *p != '+' && *p != '-';
}

// Whether the item's whole text is one number: the conversions below take
// the longest well-formed start of an item, the strict check wants no rest.
bool isWholeNumber(const Item& item) {
  const char* p = item.begin;
  if (p == item.end) return false;
  if (*p == '&') {
    BasedDigits d;
    return findBasedDigits(p + 1, item.end, d) && d.end == item.end;
  }
  bool negative;
  if (!takeSign(p, item.end, negative)) return false;
  double value;
  const char* stop = p;
  return readDecimalMagnitude(p, item.end, item.marks, value, stop) && stop == item.end;
}

double toDouble(const Item& item) {
  const char* p = item.begin;
  if (p == item.end) return 0.0;
  if (*p == '&') return basedToDouble(p + 1, item.end);
  bool negative;
  if (!takeSign(p, item.end, negative)) return 0.0;
  double value;
  if (!readDecimalMagnitude(p, item.end, item.marks, value)) return 0.0;
  return negative ? -value : value;
}

// A double's whole number nearest to it, halves away from zero, modulo 2^32.
uint32_t roundToWord(double value) {
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::round(value), 4294967296.0);  // exact
  if (low < 0.0) low += 4294967296.0;
  return static_cast<uint32_t>(low);
}

uint32_t toWord(const Item& item) {
  const char* p = item.begin;
  if (p == item.end) return 0;
  if (*p == '&') return basedToWord(p + 1, item.end);
  bool negative;
  if (!takeSign(p, item.end, negative)) return 0;
  if (item.marks & kFractionMark) {
    double magnitude;
    if (!readDecimalMagnitude(p, item.end, item.marks, magnitude)) return 0;
    return roundToWord(negative ? -magnitude : magnitude);
  }
  uint64_t magnitude = 0;
  const char* q = p;
  for (; q < item.end && *q >= '0' && *q <= '9'; ++q) {
    magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
    if (magnitude > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  if (q == p) return 0;
  const uint32_t word = static_cast<uint32_t>(magnitude);
  return negative ? 0u - word : word;
}

// toDouble and toWord, and whether the whole item is the number. Most items
// are plain decimals that std::from_chars or a digit loop take whole, as in
// the reader's own fast paths; the rest go the long way.
double toDoubleWhole(const Item& item, bool& whole) {
  const char* p = item.begin;
  const char* digits = p < item.end && *p == '-' ? p + 1 : p;
  if (digits < item.end && isDigit(*digits) && !(item.marks & kExponentD)) {
    double value;
    const std::from_chars_result r = std::from_chars(p, item.end, value, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == item.end) {
      whole = true;
      return value;
    }
  }
  whole = isWholeNumber(item);
  return toDouble(item);
}

uint32_t toWordWhole(const Item& item, bool& whole) {
  const char* q = item.begin;
  const bool negative = q < item.end && *q == '-';
  if (negative) ++q;
  const char* digits = q;
  uint64_t magnitude = 0;
  for (; q < item.end && q - digits < 10 && isDigit(*q); ++q) magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
  if (q > digits && q == item.end && magnitude <= 0xFFFFFFFFu) {
    whole = true;
    return negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
  }
  whole = isWholeNumber(item);
  return toWord(item);
}

// Finds an item's end in [p, limit) (a separator, or limit: the end of the
// input or the 67th character) and the fraction marks it holds.
Item scanItem(const char* p, const char* limit) {
  const char* q = p;
  uint8_t marks = 0;
  for (; q < limit; ++q) {
    const uint8_t c = classOf(*q);
    if (c & kEndsItem) break;
    marks |= c;
  }
  return {p, q, marks};
}

// Takes numbers off the input one after another: all bytes at once, or a
// source read a piece at a time into a buffer. Positions are indices into
// data_, which a refill may move.
class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {}

  // sizeHint, the expected byte count, keeps the buffer of a small input small.
  Scanner(const ByteSource& source, size_t sizeHint)
      : source_(&source), capacity_(std::clamp(sizeHint + kMaxItem + 2, size_t{256}, kBufferBytes)) {
    own_ = std::make_unique_for_overwrite<char[]>(capacity_);
    data_ = own_.get();
  }

  // Whether the source reported a read error (the input then ends there).
  bool failed() const { return failed_; }

  // Skips blanks and tabs, as the next item's start does, and tells whether
  // a line end follows them, and its offset in the input.
  bool lineEndAhead(uint64_t& offset) {
    skipBlanks();
    offset = base_ + pos_;
    return pos_ < end_ && (data_[pos_] == '\r' || data_[pos_] == '\n');
  }

  // The next item as it stands, not yet taken: seen tells where it starts,
  // and whether more of it follows its 67th character or it lies past the
  // end (not yet whether it is a number). Its text stays valid until takeItem.
  Item peekItem(SeenItem& seen) {
    const char* p = itemStart();
    const char* end = data_ + end_;
    const char* limit = end - p > static_cast<ptrdiff_t>(kMaxItem) ? p + kMaxItem : end;
    const Item item = scanItem(p, limit);
    seen.offset = base_ + pos_;
    seen.text = std::string_view(item.begin, static_cast<size_t>(item.end - item.begin));
    seen.cut = item.end == limit && limit < end && !(classOf(*limit) & kEndsItem);
    seen.pastEnd = p == end;
    return item;
  }

  // Takes an item peekItem showed, and the separator after it.
  void takeItem(const Item& item) { finishItem(item.end); }

  // Whether anything but blanks, tabs and line ends is left. content_ keeps
  // where the last look found something, so the input is looked at once
  // however many blank lines lie between records. A run of blanks and line
  // ends longer than half the buffer is not kept whole: see collapseBlankRun.
  // zeroRecords tells how many records of zeros the run stood for; they come
  // before the next record read, and only when this returns true.
  bool contentLeft(uint64_t& zeroRecords) {
    zeroRecords = 0;
    size_t i = content_ > pos_ ? content_ : pos_;
    for (;;) {
      while (i < end_ && isBlankOrLineEnd(data_[i])) ++i;
      if (i < end_) {
        content_ = i;
        return true;
      }
      if (source_ != nullptr && i - pos_ >= capacity_ / 2) i = collapseBlankRun(i, zeroRecords);
      const size_t ahead = i - pos_;
      if (!refill(ahead + 1)) return false;
      i = pos_ + ahead;
    }
  }

  double nextDouble() {
    const char* p = itemStart();
    const char* end = data_ + end_;
    const char* limit = end - p > static_cast<ptrdiff_t>(kMaxItem) ? p + kMaxItem : end;
    // Most numbers are plain decimals that std::from_chars takes whole, up to
    // the separator; anything else goes the long way. A number starts with a
    // digit (after a minus, if any): that keeps words such as "inf" and
    // "nan", which std::from_chars reads as numbers, out of this path.
    double value = 0.0;
    const char* digits = p < limit && *p == '-' ? p + 1 : p;
    std::from_chars_result r{p, std::errc::invalid_argument};
    if (digits < limit && isDigit(*digits)) r = std::from_chars(p, limit, value, std::chars_format::general);
    const char* q = r.ptr;
    if (r.ec != std::errc() || (q < end && !(classOf(*q) & kEndsItem))) {
      const Item item = scanItem(p, limit);
      value = toDouble(item);
      q = item.end;
    }
    finishItem(q);
    return value;
  }

  uint32_t nextWord() {
    const char* p = itemStart();
    const char* end = data_ + end_;
    const char* limit = end - p > static_cast<ptrdiff_t>(kMaxItem) ? p + kMaxItem : end;
    // Most colours and flags are up to ten decimal digits, maybe after a minus.
    const char* q = p;
    const bool negative = q < limit && *q == '-';
    if (negative) ++q;
    const char* digits = q;
    uint64_t magnitude = 0;
    for (; q < limit && q - digits < 10 && *q >= '0' && *q <= '9'; ++q) magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
    uint32_t value;
    if (q > digits && magnitude <= 0xFFFFFFFFu && (q == end || (classOf(*q) & kEndsItem))) {
      value = negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    } else {
      const Item item = scanItem(p, limit);
      value = toWord(item);
      q = item.end;
    }
    finishItem(q);
    return value;
  }

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;

  // [pos_, i) holds only blanks, tabs and line ends, at the start of a
  // record. Reading them skips the blanks and makes each line end (CR LF, LF
  // or CR) end one empty item, which gives 0; so every four line ends are a
  // record of zeros. Those are counted into zeroRecords, the rest stay as
  // single LFs at the end of the run, and the bytes before them are given
  // up. A CR at the very end stays as it is: an LF may follow it. Returns
  // the run's new end.
  size_t collapseBlankRun(size_t i, uint64_t& zeroRecords) {
    const size_t j = data_[i - 1] == '\r' ? i - 1 : i;
    uint64_t lineEnds = 0;
    for (size_t k = pos_; k < j; ++k) {
      if (data_[k] == '\n') {
        ++lineEnds;
      } else if (data_[k] == '\r') {
        ++lineEnds;
        if (k + 1 < j && data_[k + 1] == '\n') ++k;
      }
    }
    zeroRecords += lineEnds / 4;
    const size_t left = static_cast<size_t>(lineEnds % 4);
    // The run holds at least one byte per line end, so the LFs fit.
    char* buffer = own_.get();
    for (size_t k = j - left; k < j; ++k) buffer[k] = '\n';
    pos_ = j - left;
    content_ = 0;
    return i;
  }

  void skipBlanks() {
    for (;;) {
      while (pos_ < end_ && isBlank(data_[pos_])) ++pos_;
      if (pos_ < end_ || !refill(1)) return;
    }
  }

  // The start of the next item, blanks skipped, with the whole item and the
  // character after it in the buffer (unless the input ends sooner).
  const char* itemStart() {
    skipBlanks();
    refill(kMaxItem + 1);
    return data_ + pos_;
  }

  // Takes the item that ends at q, and the separator after it: blanks and
  // tabs, then one comma or one line end. A cut item takes none.
  void finishItem(const char* q) {
    pos_ = static_cast<size_t>(q - data_);
    if (pos_ < end_ && !(classOf(data_[pos_]) & kEndsItem)) return;
    skipBlanks();
    if (pos_ == end_) return;
    const char c = data_[pos_];
    if (c == ',' || c == '\n') {
      ++pos_;
    } else if (c == '\r') {
      ++pos_;
      if ((pos_ < end_ || refill(1)) && data_[pos_] == '\n') ++pos_;
    }
  }

  // Makes at least n bytes from pos_ on available, unless the input ends
  // first, keeping them all. False when fewer than n are left. n never
  // exceeds the buffer: an item with the byte after it is at most 68 bytes,
  // and contentLeft collapses blank runs at half the buffer.
  bool refill(size_t n) {
    if (end_ - pos_ >= n) return true;
    if (source_ == nullptr || ended_ || n > capacity_) return false;
    char* buffer = own_.get();
    const size_t kept = end_ - pos_;
    if (pos_ > 0) std::memmove(buffer, buffer + pos_, kept);
    content_ = content_ >= pos_ ? content_ - pos_ : 0;
    base_ += pos_;
    pos_ = 0;
    end_ = kept;
    while (end_ < n) {
      const ptrdiff_t got = (*source_)(buffer + end_, capacity_ - end_);
      if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        break;
      }
      end_ += static_cast<size_t>(got);
    }
    data_ = buffer;
    return end_ >= n;
  }

  const char* data_ = nullptr;
  size_t pos_ = 0;      // next byte to take
  size_t end_ = 0;      // end of the bytes at hand
  size_t content_ = 0;  // when at or after pos_: the first byte after pos_ that is no blank or line end
  uint64_t base_ = 0;   // the input offset of data_[0]
  const ByteSource* source_ = nullptr;
  std::unique_ptr<char[]> own_;
  size_t capacity_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

void readAllRecords(Scanner& scanner, std::vector<Vertex>& records) {
  uint64_t zeroRecords = 0;
  while (scanner.contentLeft(zeroRecords)) {
    if (zeroRecords > 0) records.insert(records.end(), static_cast<size_t>(zeroRecords), Vertex(0.0, 0.0, 0, 0));
    const double x = scanner.nextDouble();
    const double y = scanner.nextDouble();
    const uint32_t colour = scanner.nextWord();
    const int32_t penUp = static_cast<int32_t>(scanner.nextWord());
    records.emplace_back(x, y, colour, penUp);
  }
}

// readAllRecords item by item: every item shown to visit before it is
// converted, as long as visit says go on. records, when given, get what
// readAllRecords gives, up to where visit stopped. A line end at a record
// start is an empty item; where the scanner collapsed a long run of blanks
// and line ends (moving what is left of it to its end), the run is shown as
// one empty item where its first line end stood, since its bytes are gone.
void visitAllItems(Scanner& scanner, const ItemVisitor& visit, std::vector<Vertex>* records) {
  uint64_t zeroRecords = 0;
  for (;;) {
    uint64_t lineEnd = 0;
    const bool blankLine = scanner.lineEndAhead(lineEnd);
    if (!scanner.contentLeft(zeroRecords)) return;
    if (blankLine) {
      // Unless the run was collapsed, the next item is the empty one that
      // ends at its first line end, and shows itself.
      SeenItem next{};
      scanner.peekItem(next);
      const SeenItem run{lineEnd, {}, false, false, false, 0};
      if ((zeroRecords > 0 || next.offset != lineEnd) && !visit(run)) return;
    }
    if (zeroRecords > 0 && records != nullptr) {
      records->insert(records->end(), static_cast<size_t>(zeroRecords), Vertex(0.0, 0.0, 0, 0));
    }
    double coordinates[2] = {0.0, 0.0};
    uint32_t words[2] = {0, 0};
    for (int field = 0; field < 4; ++field) {
      SeenItem seen{};
      seen.field = field;
      const Item item = scanner.peekItem(seen);
      if (field < 2) coordinates[field] = toDoubleWhole(item, seen.number);
      else words[field - 2] = toWordWhole(item, seen.number);
      if (!visit(seen)) return;
      scanner.takeItem(item);
    }
    if (records != nullptr) {
      records->emplace_back(coordinates[0], coordinates[1], words[0], static_cast<int32_t>(words[1]));
    }
  }
}

// A saved record takes at least 14 bytes; most take far more. The list is
// sized for that many records, up to a bound, and grows if needed: a file of
// blanks would otherwise claim memory for records it does not hold.
size_t recordsToReserve(size_t bytes) { return std::min(bytes / 14 + 1, size_t{1} << 20); }

}  // namespace

void visitItems(std::string_view bytes, const ItemVisitor& visit) {
  Scanner scanner(bytes);
  visitAllItems(scanner, visit, nullptr);
}

ReadOutcome visitItems(const ByteSource& source, size_t sizeHint, const ItemVisitor& visit,
                       std::vector<Vertex>* records) {
  if (records != nullptr) records->clear();
  try {
    if (records != nullptr) records->reserve(recordsToReserve(sizeHint));
    Scanner scanner(source, sizeHint);
    visitAllItems(scanner, visit, records);
    return scanner.failed() ? ReadOutcome::failed : ReadOutcome::read;
  } catch (const std::bad_alloc&) {
    if (records != nullptr) std::vector<Vertex>().swap(*records);
    return ReadOutcome::noMemory;
  }
}

std::vector<Vertex> parseRecords(std::string_view bytes) {
  std::vector<Vertex> records;
  records.reserve(recordsToReserve(bytes.size()));
  Scanner scanner(bytes);
  readAllRecords(scanner, records);
  return records;
}

ReadOutcome readRecords(const ByteSource& source, size_t sizeHint, std::vector<Vertex>& records) {
  records.clear();
  // Memory runs out here, if anywhere: the caller hears of it as an outcome.
  try {
    records.reserve(recordsToReserve(sizeHint));
    Scanner scanner(source, sizeHint);
    readAllRecords(scanner, records);
    return scanner.failed() ? ReadOutcome::failed : ReadOutcome::read;
  } catch (const std::bad_alloc&) {
    std::vector<Vertex>().swap(records);
    return ReadOutcome::noMemory;
  }
}

}  // namespace kestrum::shape_file

namespace kestrum {

double READNUMBER(std::string_view line) { return shape_file::Scanner(line).nextDouble(); }

}  // namespace kestrum
