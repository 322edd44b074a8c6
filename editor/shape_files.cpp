// Shape files: the writer, the reader and the file handling around them.
//
// A file is a run of records, one per vertex, of four numbers: x, y, colour
// and pen-up flag, each on a line of its own ended by CR LF. There is no
// header and no count; an empty shape gives an empty file.
//
// Writing. x and y as printf's "%.16g" would write them, with a blank in
// front unless the text starts with a minus sign and the exponent widened
// to at least three digits (1e+020, 1.5e-005); the colour as "%u"; the flag
// as "% d". The digits come from std::to_chars (general, precision 16),
// which is specified to give exactly what printf gives for "%.16g",
// "inf", "-inf", "nan" and "-nan" included.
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
//   - "inf", "nan" (any case, optionally signed, anything after them
//     ignored) are what the writer writes for infinities and NaNs: into a
//     double they give that value, into a colour or flag 0;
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
#include "shape_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "shape_file_reader.h"

namespace vexlo {
namespace shape_file {
namespace {

using kestrum::Vertex;

// ---- Reading ---------------------------------------------------------------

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

Item itemOf(std::string_view text) {
  uint8_t marks = 0;
  for (char c : text) marks |= classOf(c);
  return {text.data(), text.data() + text.size(), static_cast<uint8_t>(marks & ~kEndsItem)};
}

// Takes items off the bytes one after another.
class Scanner {
 public:
  explicit Scanner(std::string_view bytes)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), content_(bytes.data()) {}

  // Whether anything but blanks, tabs and line ends is left. content_ keeps
  // where the last look found something, so the whole file is looked at
  // once however many blank lines lie between records.
  bool contentLeft() {
    if (content_ < p_) content_ = p_;
    while (content_ < end_ && isBlankOrLineEnd(*content_)) ++content_;
    return content_ < end_;
  }

  // The next item with its separator taken; empty at the end of the bytes.
  Item next() {
    while (p_ < end_ && isBlank(*p_)) ++p_;
    const char* begin = p_;
    const char* limit = static_cast<size_t>(end_ - p_) > kMaxItem ? p_ + kMaxItem : end_;
    uint8_t marks = 0;
    while (p_ < limit) {
      const uint8_t c = classOf(*p_);
      if (c & kEndsItem) break;
      marks |= c;
      ++p_;
    }
    const Item item{begin, p_, marks};
    if (p_ < end_ && !(classOf(*p_) & kEndsItem)) return item;  // cut: the rest follows at once
    while (p_ < end_ && isBlank(*p_)) ++p_;
    if (p_ < end_) {
      if (*p_ == ',' || *p_ == '\n') {
        ++p_;
      } else if (*p_ == '\r') {
        ++p_;
        if (p_ < end_ && *p_ == '\n') ++p_;
      }
    }
    return item;
  }

 private:
  const char* p_;
  const char* end_;
  const char* content_;  // nothing but blanks and line ends lie between p_ and this
};

// "inf" or "nan" in any case at p: the value they stand for.
bool readNonFinite(const char* p, const char* end, double& value) {
  if (end - p < 3) return false;
  const char a = static_cast<char>(p[0] | 0x20), b = static_cast<char>(p[1] | 0x20),
             c = static_cast<char>(p[2] | 0x20);
  if (a == 'i' && b == 'n' && c == 'f') {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (a == 'n' && b == 'a' && c == 'n') {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// An unsigned decimal fraction or whole number at [p, end), exponent marks
// e/E only: its nearest double; 0 when it is no number.
double readUnsignedDecimal(const char* p, const char* end) {
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc()) return value;
  if (r.ec != std::errc::result_out_of_range) return 0.0;
  // Too large or too small for a double, and the mantissa alone (at most 67
  // characters) never is: the exponent's sign says which.
  const char* mark = r.ptr;
  while (mark > p && (mark[-1] | 0x20) != 'e') --mark;
  const bool negativeExponent = mark > p && mark < r.ptr && *mark == '-';
  return negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
}

// A decimal item after its sign (at p): its magnitude as a double.
double readDecimalMagnitude(const char* p, const char* end, uint8_t marks) {
  if (!(marks & kExponentD)) return readUnsignedDecimal(p, end);
  char text[kMaxItem];
  size_t n = 0;
  for (; p < end; ++p) text[n++] = (*p == 'd' || *p == 'D') ? 'e' : *p;
  return readUnsignedDecimal(text, text + n);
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

double toDouble(const Item& item) {
  const char* p = item.begin;
  if (p == item.end) return 0.0;
  if (*p == '&') return basedToDouble(p + 1, item.end);
  bool negative;
  if (!takeSign(p, item.end, negative)) return 0.0;
  double value;
  if (!readNonFinite(p, item.end, value)) value = readDecimalMagnitude(p, item.end, item.marks);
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
  double nonFinite;
  if (readNonFinite(p, item.end, nonFinite)) return 0;
  if (item.marks & kFractionMark) {
    const double magnitude = readDecimalMagnitude(p, item.end, item.marks);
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

// ---- Writing -------------------------------------------------------------

// Longest record: two doubles of at most 23 characters plus a blank, a
// widened exponent and CR LF each, "4294967295\r\n" and "-2147483648\r\n".
constexpr size_t kMaxRecordBytes = 2 * 27 + 12 + 13;

char* writeDouble(char* p, double value) {
  if (!std::signbit(value)) *p++ = ' ';
  char* const start = p;
  char* end = std::to_chars(p, p + 24, value, std::chars_format::general, 16).ptr;
  // printf writes at least two exponent digits; the file has at least three.
  if (end - start >= 4 && end[-4] == 'e') {
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '0';
    ++end;
  }
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

char* writeUnsigned(char* p, uint32_t value) {
  char* end = std::to_chars(p, p + 10, value).ptr;
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

char* writeSigned(char* p, int32_t value) {
  if (value >= 0) *p++ = ' ';
  char* end = std::to_chars(p, p + 11, value).ptr;
  end[0] = '\r';
  end[1] = '\n';
  return end + 2;
}

}  // namespace

std::vector<Vertex> parseRecords(std::string_view bytes) {
  std::vector<Vertex> records;
  // A saved record takes at least 14 bytes; most take far more. Reserving
  // only claims address space, and the vector still grows if needed.
  records.reserve(bytes.size() / 14 + 1);
  Scanner scanner(bytes);
  while (scanner.contentLeft()) {
    const double x = toDouble(scanner.next());
    const double y = toDouble(scanner.next());
    const uint32_t colour = toWord(scanner.next());
    const int32_t penUp = static_cast<int32_t>(toWord(scanner.next()));
    records.emplace_back(x, y, colour, penUp);
  }
  return records;
}

double itemToDouble(std::string_view item) { return toDouble(itemOf(item)); }

uint32_t itemToWord(std::string_view item) { return toWord(itemOf(item)); }

FileText formatRecords(Vertex* vertices, int32_t count) {
  FileText text;
  if (count <= 0 || vertices == nullptr) return text;
  text.bytes = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(count) * kMaxRecordBytes);
  char* p = text.bytes.get();
  for (int32_t i = 0; i < count; ++i) {
    Vertex& v = vertices[i];
    if (v.colour == 0) v.penUp = 1;  // no colour: the vertex starts a new stroke
    p = writeDouble(p, v.x);
    p = writeDouble(p, v.y);
    p = writeUnsigned(p, v.colour);
    p = writeSigned(p, v.penUp);
  }
  text.size = static_cast<size_t>(p - text.bytes.get());
  return text;
}

}  // namespace shape_file

namespace {

// ---- Files -------------------------------------------------------------------

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save really replaces: the name with symbolic links followed
// (relative targets taken from the link's folder). False for a loop or a
// link that cannot be read.
bool resolveLinks(const std::string& name, std::string& target) {
  target = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    target = link[0] == '/' ? link : folderOf(target) + "/" + link;
  }
  return false;
}

// Creates a new, hidden file next to the target, mode 0666 less the umask
// (what creating the target itself would give).
int createTemporary(const std::string& folder, const std::string& base, std::string& path) {
  static std::atomic<uint64_t> counter{0};
  const uint64_t seed = static_cast<uint64_t>(::getpid()) << 32 ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t tag = (seed + counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull;
    tag ^= tag >> 29;
    char suffix[16];
    char* const suffixEnd = std::to_chars(suffix, suffix + sizeof suffix, tag, 36).ptr;
    path = folder + "/." + base.substr(0, 64) + "." + std::string(suffix, suffixEnd) + ".tmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the bytes to a temporary file beside target and renames it over
// target once they are all on disk; on any failure the temporary file goes
// and target stays as it was.
bool replaceFile(const std::string& name, std::string_view bytes) {
  if (name.empty()) return false;
  std::string target;
  if (!resolveLinks(name, target)) return false;
  const std::string base = lastComponent(target);
  if (base.empty() || base == "." || base == "..") return false;

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // Only a plain file is replaced (never a directory, device or pipe), and
  // only one that could be written in place: a read-only file stays.
  if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
    return false;

  std::string temporary;
  const int fd = createTemporary(folderOf(target), base, temporary);
  if (fd < 0) return false;
  bool ok = true;
  if (exists) {
    // Owner first (best effort: only a privileged user can give files away),
    // then the permission bits, which a change of owner may clear.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      const int owned = ::fchown(fd, old.st_uid, old.st_gid);
      (void)owned;  // refused: the file belongs to the saving user
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The new name on disk too; a folder that cannot be synced changes nothing.
  const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

// The whole content of an open file; false on a read error.
bool readAll(int fd, std::unique_ptr<char[]>& data, size_t& size) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  size_t capacity = static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1;  // +1 sees the end at once
  data = std::make_unique_for_overwrite<char[]>(capacity);
  size = 0;
  for (;;) {
    if (size == capacity) {  // the file grew while being read
      auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(larger.get(), data.get(), size);
      data = std::move(larger);
      capacity *= 2;
    }
    const ssize_t n = ::read(fd, data.get() + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    size += static_cast<size_t>(n);
  }
}

}  // namespace

bool shapeFileExists(const std::string& fileName) {
  if (fileName.empty()) return false;
  const std::string last = lastComponent(fileName);
  if (last.empty() || last[0] == '.') return false;
  struct stat st;
  return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SAVE_POLYGON(const std::string& fileName, kestrum::Polygon& shape) {
  const shape_file::FileText text = shape_file::formatRecords(shape.vertices, shape.vertexCount);
  return replaceFile(fileName, text.view());
}

bool LOAD_POLYGON(const std::string& fileName, kestrum::Polygon& shape) {
  if (!shapeFileExists(fileName)) return false;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<char[]> data;
  size_t size = 0;
  const bool read = readAll(fd, data, size);
  ::close(fd);
  if (!read) return false;
  std::vector<kestrum::Vertex> records = shape_file::parseRecords({data.get(), size});
  data.reset();
  if (records.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  kestrum::CLEARVERTICES(shape);
  kestrum::ADDVERTICES(shape, records.data(), static_cast<int32_t>(records.size()), 0);
  return true;
}

double readNumber(std::string_view line) { return shape_file::toDouble(shape_file::Scanner(line).next()); }

}  // namespace vexlo
