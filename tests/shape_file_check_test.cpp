// The strict check of shape text (CHECKSHAPETEXT, CHECKSHAPESTREAM): what
// it refuses and where, that everything the writer writes passes, that the
// streamed check says exactly what the whole-text one says, and that text
// it passes reads as its items say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"

namespace {

using kestrum::CHECKSHAPETEXT;
using kestrum::ShapeTextCheck;

std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c > 0x7E) out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

// CHECKSHAPESTREAM over text handed out `piece` bytes at a time.
ShapeTextCheck streamed(const std::string& text, size_t piece) {
  size_t at = 0;
  ShapeTextCheck result;
  result.problem = "unset";
  const bool done = kestrum::CHECKSHAPESTREAM(
      [&](char* into, size_t most) -> ptrdiff_t {
        const size_t n = std::min({piece, most, text.size() - at});
        std::memcpy(into, text.data() + at, n);
        at += n;
        return static_cast<ptrdiff_t>(n);
      },
      result);
  EXPECT_TRUE(done);
  EXPECT_EQ(at, result.valid ? text.size() : at) << "a valid text is read to its end";
  return result;
}

void expectSameVerdict(const ShapeTextCheck& a, const ShapeTextCheck& b) {
  EXPECT_EQ(a.valid, b.valid);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.problem, b.problem);
}

// ---- What is refused, and where ---------------------------------------------

struct Refused {
  std::string text;
  size_t offset;
  std::string problemHas;  // a piece of the problem's words
};

const std::vector<Refused>& refusedCases() {
  static const std::vector<Refused> cases = {
      // Bytes that are not text, where they stand, even inside a number.
      {std::string("\x89PNG\r\n\x1a\n", 8), 0, "0x89"},
      {"1,2,3,4\r\n12\xff,2,3,4", 11, "0xFF"},
      {std::string("1,2,\0,4", 7), 4, "0x00"},
      {"1,2,3,\x7f", 6, "0x7F"},
      {"1\f2,3,4,5", 1, "0x0C"},
      {"1\v,2,3,4", 1, "0x0B"},
      {"1,2,3,4\r\n\xc3\xa9,2,3,4", 9, "0xC3"},
      // Words and items that are a number only at their start.
      {"# a shape\r\n1,2,3,4", 0, "\"#\""},
      {"1,2,3,4\r\ninf,2,3,4", 9, "\"inf\""},
      {"nan,2,3,4", 0, "\"nan\""},
      {"1,-infinity,3,4", 2, "\"-infinity\""},
      {"1.5x,2,3,4", 0, "\"1.5x\""},
      {"1e,2,3,4", 0, "\"1e\""},
      {"1,2,0x1F,4", 4, "\"0x1F\""},
      {"1,2,&HFG,0", 4, "\"&HFG\""},
      {"1,2,&H,0", 4, "\"&H\""},
      {"1,2,&,0", 4, "\"&\""},
      {"1,2,&8,0", 4, "\"&8\""},
      {"1,2,&B102,0", 4, "\"&B102\""},
      {"1,2,-&H1,0", 4, "\"-&H1\""},
      {"--1,2,3,4", 0, "\"--1\""},
      {"1,+-2,3,4", 2, "\"+-2\""},
      {"1,-,3,4", 2, "\"-\""},
      {"1.2.3,2,3,4", 0, "\"1.2.3\""},
      {"1e5d3,2,3,4", 0, "\"1e5d3\""},
      {". 2 3 4", 0, "\".\""},
      {"1 2 3 4;", 6, "\"4;\""},
      {"1 2 3 abcdefghijklmnopqrstuvwxyz", 6, "\"abcdefghijklmnopqrstuvwx...\""},
      // Empty items: two separators, a blank line before or among records.
      {"1,,2,3,4", 2, "empty"},
      {"1,2,3,4,,", 8, "empty"},
      {"1,\r\n2,3,4", 2, "empty"},
      {"\r\n1\r\n2\r\n3\r\n4\r\n", 0, "empty"},
      {"  \t\n1,2,3,4", 3, "empty"},
      {"1\r\n2\r\n3\r\n4\r\n\r\n5\r\n6\r\n7\r\n8\r\n", 12, "empty"},
      {"1\n2\n\n3\n4\n", 4, "empty"},
      {"1\r\r2,3,4", 2, "empty"},
      {",1,2,3,4", 0, "empty"},
      // A number the reader would cut in two.
      {"1," + std::string(68, '1') + ",3,4", 2, "longer than 67"},
      {"1,2,3,-" + std::string(67, '0'), 6, "longer than 67"},
      // Records missing numbers: where the incomplete one starts.
      {"1,2,3", 0, "3 of its 4"},
      {"1,2,3,4\r\n5\r\n", 9, "1 of its 4"},
      {"1,2,3,4 5 6", 8, "2 of its 4"},
      {"1,2,3,", 0, "3 of its 4"},
  };
  return cases;
}

TEST(ShapeTextCheck, RefusesWhatIsNotAShapeFileAndSaysWhere) {
  for (const Refused& c : refusedCases()) {
    SCOPED_TRACE(shown(c.text));
    const ShapeTextCheck r = CHECKSHAPETEXT(c.text);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_NE(r.problem.find(c.problemHas), std::string::npos) << r.problem;
    EXPECT_EQ(r.problem.find('\n'), std::string::npos) << "one line";
  }
}

TEST(ShapeTextCheck, TakesWhatAPersonTypesAndWhatTheReaderTakesWhole) {
  const std::string cases[] = {
      "",
      "   \r\n\r\n\t\n",
      "10,20,4294901760,0",
      "10,20,4294901760,0\r\n",
      "10,20,4294901760,0,",
      "10,20,4294901760,0\n\n\n   \n",
      "1 2 3 4",
      "\t1\t 2 ,\t3 , 4 \r\n",
      "  1\r\n  2\r\n3\r\n 4\r\n",
      "1\r2\r3\r4\r",
      "1\n2\n3\n4",
      "&H10,&h1f,&O17,&o7\r\n&B101,&b0,&17,&0",
      "+3,-0,.5,1.",
      "1.5d3,-2D-4,3e+05,4E-1",
      " 1e+999,-1e+999,4294967296,-4294967296",
      "1e-400,2.5e-005,-1,2.6",
      std::string(67, '9') + "," + "-" + std::string(66, '1') + ",1,0",
      "&H" + std::string(65, 'F') + ",0,0,0",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(shown(text));
    const ShapeTextCheck r = CHECKSHAPETEXT(text);
    EXPECT_TRUE(r.valid) << "byte " << r.offset << ": " << r.problem;
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(r.problem, "");
  }
}

// ---- Everything the writer writes passes ---------------------------------------

TEST(ShapeTextCheck, EverythingTheWriterWritesPasses) {
  const double kInf = std::numeric_limits<double>::infinity();
  std::mt19937_64 random(4711);
  const double special[] = {0.0, -0.0, kInf, -kInf, 5e-324, -5e-324, 1.7976931348623157e308, -2.2250738585072014e-308,
                            1e21, 1e-5, 0.1, -123456789012345678.0, 1e100};
  for (int round = 0; round < 200; ++round) {
    kestrum::Polygon shape;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      double xy[2];
      for (double& v : xy) {
        switch (random() % 4) {
          case 0: v = special[random() % std::size(special)]; break;
          case 1: v = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 2100) - 1100); break;
          case 2: v = static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000); break;
          default: {
            uint64_t bits = random();
            std::memcpy(&v, &bits, sizeof v);
            if (std::isnan(v)) v = 1.0;  // no reading gives a NaN
          }
        }
      }
      const uint32_t colour = random() % 3 == 0 ? 0u : static_cast<uint32_t>(random());
      const int32_t penUp = static_cast<int32_t>(random() % 3 == 0 ? random() : random() % 2);
      const kestrum::Vertex v(xy[0], xy[1], colour, penUp);
      kestrum::ADDVERTICES(shape, &v, 1, 1);
    }
    const std::string text = kestrum::WRITEPOLYGON(shape);
    ASSERT_FALSE(text.empty());
    const ShapeTextCheck r = CHECKSHAPETEXT(text);
    ASSERT_TRUE(r.valid) << "round " << round << ", byte " << r.offset << ": " << r.problem << " in \""
                         << shown(text.substr(r.offset > 20 ? r.offset - 20 : 0, 60)) << "\"";
  }
}

TEST(ShapeTextCheck, ASavedFileOfTypedNumbersPasses) {
  // Hex, octal and binary colours and a one-line record, loaded and saved
  // as the editor does; both the typed file and the saved one pass.
  const std::string typed = "10,20,4294901760,0\r\n&H10\r\n&O17\r\n&HFF00FF00\r\n&B1\r\n1e999,-1e999,&17,0\r\n";
  ASSERT_TRUE(CHECKSHAPETEXT(typed).valid);
  kestrum::Polygon shape;
  ASSERT_TRUE(kestrum::READPOLYGON(typed, shape));
  ASSERT_EQ(shape.vertexCount, 3);
  const std::string path = ::testing::TempDir() + "shape_check_saved.txt";
  ASSERT_TRUE(kestrum::SAVE_POLYGON(path, shape));
  std::string saved;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) saved.append(chunk, n);
    std::fclose(f);
  }
  std::remove(path.c_str());
  EXPECT_EQ(saved, kestrum::WRITEPOLYGON(shape));
  const ShapeTextCheck r = CHECKSHAPETEXT(saved);
  EXPECT_TRUE(r.valid) << "byte " << r.offset << ": " << r.problem << " in " << shown(saved);
}

// ---- The streamed check ---------------------------------------------------------

TEST(ShapeTextCheck, StreamedInAnyPiecesGivesTheSameVerdict) {
  std::vector<std::string> texts;
  for (const Refused& c : refusedCases()) texts.push_back(c.text);
  texts.push_back("1,2,3,4\r\n5,6,7,8\r\n");
  texts.push_back("&H10,&O17,1.5d3,-2\r\n   \r\n\r\n");
  // Faults past the first buffer (64 KiB), so that offsets must count the
  // bytes already given up.
  std::string many;
  while (many.size() < 200000) many += " 123.456\r\n-7.5e-005\r\n4278255360\r\n 0\r\n";
  texts.push_back(many);
  texts.push_back(many + "1,2,3,x");
  texts.push_back(many + "1,2,3");
  texts.push_back(many + "\r\n1,2,3,4");
  texts.push_back(many.substr(0, 150001) + "\xff" + many.substr(150002));
  // A blank run longer than half the buffer: the reader keeps only its
  // count, the check still says where it starts; at the end it is fine.
  const std::string record = "1,2,3,4\r\n";
  texts.push_back(record + std::string(100000, '\n') + record);
  texts.push_back(record + "  " + std::string(50000, '\n') + "  \r\n" + std::string(50000, '\r') + record);
  texts.push_back(many + std::string(300000, '\n') + "   ");
  for (const std::string& text : texts) {
    SCOPED_TRACE(shown(text.substr(0, 40)) + "... (" + std::to_string(text.size()) + " bytes)");
    const ShapeTextCheck whole = CHECKSHAPETEXT(text);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
      SCOPED_TRACE(piece);
      expectSameVerdict(streamed(text, piece), whole);
    }
  }
  EXPECT_TRUE(CHECKSHAPETEXT(many).valid);
  EXPECT_EQ(CHECKSHAPETEXT(many + "1,2,3,x").offset, many.size() + 6);
  EXPECT_EQ(CHECKSHAPETEXT(many + "1,2,3").offset, many.size());
  EXPECT_EQ(CHECKSHAPETEXT(many.substr(0, 150001) + "\xff" + many.substr(150002)).offset, 150001u);
  EXPECT_EQ(CHECKSHAPETEXT(record + std::string(100000, '\n') + record).offset, record.size());
  EXPECT_EQ(CHECKSHAPETEXT(record + "  " + std::string(50000, '\n')).problem, "");
  EXPECT_EQ(CHECKSHAPETEXT(record + "  " + std::string(50000, '\n') + "  \r\n" + record).offset, record.size() + 2);
  EXPECT_TRUE(CHECKSHAPETEXT(many + std::string(300000, '\n') + "   ").valid);
}

TEST(ShapeTextCheck, AStreamThatFailsIsNoVerdict) {
  int calls = 0;
  ShapeTextCheck result;
  result.offset = 77;
  const bool done = kestrum::CHECKSHAPESTREAM(
      [&](char* into, size_t most) -> ptrdiff_t {
        if (calls++ > 0) return -1;
        const size_t n = std::min<size_t>(most, 8);
        std::memcpy(into, "1,2,3,4\n", n);
        return static_cast<ptrdiff_t>(n);
      },
      result);
  EXPECT_FALSE(done);
  EXPECT_EQ(result.offset, 77u) << "left as it was";
}

// ---- Text that passes reads as its items say ------------------------------------

TEST(ShapeTextCheck, TextThatPassesReadsToItsNumbers) {
  // Random texts in the file's grammar, in every number form and separator;
  // each passes, and the reader gives what strtod gives for each item. One
  // byte changed into one that belongs to no number is refused, at or
  // before that byte.
  std::mt19937 random(99);
  const char* separators[] = {",", " ", "\t", "\r\n", "\n", "\r", " , ", "\t\r\n"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::vector<double> numbers;
    const int records = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < records * 4; ++i) {
      if (i > 0) text += separators[random() % std::size(separators)];
      std::string item;
      double value;
      switch (random() % 4) {
        case 0: {
          const int whole = static_cast<int>(random() % 200000) - 100000;
          item = std::to_string(whole);
          value = whole;
          break;
        }
        case 1: {
          char buffer[40];
          std::snprintf(buffer, sizeof buffer, "%.*g", 1 + static_cast<int>(random() % 17),
                        std::ldexp(static_cast<double>(random()) - 2e9, static_cast<int>(random() % 200) - 100));
          item = buffer;
          value = std::strtod(buffer, nullptr);
          break;
        }
        case 2: {
          const unsigned v = random();
          char buffer[20];
          std::snprintf(buffer, sizeof buffer, random() % 2 ? "&H%X" : "&O%o", v);
          item = buffer;
          value = v;
          break;
        }
        default: {
          const int whole = static_cast<int>(random() % 1000);
          item = std::to_string(whole) + ".25d" + std::to_string(random() % 5);
          value = std::strtod((std::to_string(whole) + ".25e" + item.substr(item.size() - 1)).c_str(), nullptr);
        }
      }
      // Colours and flags take whole numbers only where they fit 32 bits.
      if (i % 4 >= 2) {
        const uint32_t w = static_cast<uint32_t>(random());
        item = std::to_string(w);
        value = w;
      }
      text += item;
      numbers.push_back(value);
    }
    if (random() % 2) text += "\r\n  \r\n";
    SCOPED_TRACE(shown(text));
    const ShapeTextCheck r = CHECKSHAPETEXT(text);
    ASSERT_TRUE(r.valid) << "byte " << r.offset << ": " << r.problem;
    kestrum::Polygon shape;
    ASSERT_TRUE(kestrum::READPOLYGON(text, shape));
    ASSERT_EQ(shape.vertexCount, records);
    for (int i = 0; i < records; ++i) {
      const kestrum::Vertex& v = shape.vertices[i];
      EXPECT_EQ(v.x, numbers[4 * i]);
      EXPECT_EQ(v.y, numbers[4 * i + 1]);
      EXPECT_EQ(v.colour, static_cast<uint32_t>(numbers[4 * i + 2]));
      EXPECT_EQ(static_cast<uint32_t>(v.penUp), static_cast<uint32_t>(numbers[4 * i + 3]));
    }

    const size_t at = random() % text.size();
    std::string changed = text;
    changed[at] = "x\xff\x01#;"[random() % 5];
    const ShapeTextCheck c = CHECKSHAPETEXT(changed);
    EXPECT_FALSE(c.valid) << "byte " << at;
    EXPECT_LE(c.offset, at);
  }
}

}  // namespace
