// vexlo-shape at its edges: inputs that are not shape files are refused
// (and read anyway with --lenient), outputs go to devices, FIFOs, sockets
// and standard output, and names of any bytes make valid JSON.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kestrum/kestrum.h"
#include "kestrum/shape_file.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using shape_tool_test::freshFolder;
using shape_tool_test::runProgram;
using shape_tool_test::slurp;
using shape_tool_test::spit;

const std::string kTool = SHAPE_TOOL;

// Files that are no shape files, and where the tool must say the first
// fault is.
struct NotAShape {
  // The file is written under this name, and the tool must repeat it in its error message.
  const char* name;
  // A std::string, so NUL bytes in the middle survive. The PNG entry passes its length, 16,
  // because a bare literal would stop at the first NUL.
  std::string bytes;
  // Byte offset from the start of the file. In README the first row and its newline take 12 bytes,
  // so the fault is at byte 12, the T of "These". In short.txt "1,2,3,4\r\n" takes 9, so the fault
  // is the start of the row that has three numbers.
  size_t offset;
};

// Built on the first call and shared afterwards. Order matters at the front: a test below reads
// entry 0 as picture.png.
const std::vector<NotAShape>& notShapes() {
  static const std::vector<NotAShape> files = {
      {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0},
      {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0L10 10\"/></svg>\n", 0},
      {"README", "10 20 30 40\nThese are the numbers.\n", 12},
      {"short.txt", "1,2,3,4\r\n5,6,7\r\n", 9},
      {"gap.txt", "1,2,3,4\r\n\r\n5,6,7,8\r\n", 9},
      // A blank line longer than half the reading buffer (64 KiB), which the
      // reader shortens as it goes: still reported where it starts.
      {"wide-gap.txt", "1,2,3,4\r\n\n" + std::string(100000, '\t') + "5,6,7,8\r\n", 9},
  };
  return files;
}

// The commands that read a shape file, FILE standing for its name.
const std::vector<std::vector<std::string>> kReadingCommands = {
    {"info", "FILE"},
    {"info", "--json", "FILE"},
    {"render", "FILE", "-o", "out.png"},
    {"export", "FILE", "--to", "svg", "-o", "out.svg"},
    {"export", "FILE", "--to", "json"},
    {"normalize", "FILE"},
    {"normalize", "--in-place", "FILE"},
};

// Takes args by value, so the shared command table keeps its FILE placeholders. The option goes in
// right after the command name: info --json FILE becomes info --lenient --json followed by the
// file's name.
std::vector<std::string> withFile(std::vector<std::string> args, const std::string& name, bool lenient) {
  for (std::string& a : args)
    if (a == "FILE") a = name;
  if (lenient) args.insert(args.begin() + 1, "--lenient");
  return args;
}

// Runs 7 commands on 6 files. The files are written once, before the loops, so a command that
// altered its input would also spoil the runs after it; the slurp at the end of each round catches
// that.
TEST(ShapeToolStrictInput, EveryReadingCommandRefusesWhatIsNotAShapeFile) {
  const fs::path dir = freshFolder("strict");
  for (const NotAShape& f : notShapes()) spit(dir / f.name, f.bytes);
  for (const NotAShape& f : notShapes()) {
    for (const auto& command : kReadingCommands) {
      const std::vector<std::string> args = withFile(command, f.name, false);
      SCOPED_TRACE(args[0] + " " + args[1] + " on " + f.name);
      const auto run = runProgram(kTool, args, dir);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      const std::string start = "vexlo-shape: " + std::string(f.name) + ": not a shape file: byte " +
                                std::to_string(f.offset) + ": ";
      // rfind with position 0 can match nowhere but at the start, so this is a prefix test.
      EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
      // Beyond the prefix there must be at least four more bytes, the final newline among them, so
      // an empty explanation fails.
      EXPECT_GT(run.err.size(), start.size() + 3) << "the fault is named";
      // The first newline is also the last byte, so the message is exactly one line. On an empty
      // string both sides would be npos and agree; the prefix check above rules that out.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_FALSE(fs::exists(dir / "out.png"));
      EXPECT_FALSE(fs::exists(dir / "out.svg"));
      EXPECT_EQ(slurp(dir / f.name), f.bytes) << "the input is left as it was";
    }
  }
  // Standard input is checked as it is read.
  const auto run = runProgram(kTool, {"info", "-"}, dir, (dir / "drawing.svg").string());
  // Standard input has no file name, so the message carries the "-" from the command line in its
  // place.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("vexlo-shape: -: not a shape file: byte 0: ", 0), 0u) << run.err;
}

TEST(ShapeToolStrictInput, LenientReadsAnythingAsTheEditorDoes) {
  const fs::path dir = freshFolder("lenient");
  for (const NotAShape& f : notShapes()) {
    SCOPED_TRACE(f.name);
    kestrum::Polygon shape;
    // The expected shape comes from the library's own reader, not from numbers written here, so
    // the test holds the tool to whatever that reader makes of these bytes.
    ASSERT_TRUE(kestrum::READPOLYGON(f.bytes, shape));
    for (const auto& command : kReadingCommands) {
      // Written anew for each command, so each starts from the faulty bytes. After the loop the
      // file holds what the last command left, which is why normalize --in-place has to stay at
      // the end of kReadingCommands.
      spit(dir / f.name, f.bytes);
      const std::vector<std::string> args = withFile(command, f.name, true);
      // With --lenient inserted at index 1, index 2 is the word that tells the commands apart, or
      // the file name.
      SCOPED_TRACE(args[0] + " " + args[2]);
      const auto run = runProgram(kTool, args, dir);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
    }
    // The last command rewrote the file in the editor's bytes.
    EXPECT_EQ(slurp(dir / f.name), kestrum::WRITEPOLYGON(shape));
    const auto info = runProgram(kTool, {"info", "--lenient", f.name}, dir);
    // This run reads the file already rewritten above, so the vertex count must survive the round
    // trip. The newline in the pattern keeps a count of 3 from matching 30.
    EXPECT_NE(info.out.find("vertices: " + std::to_string(shape.vertexCount) + "\n"), std::string::npos) << info.out;
  }
}

// The two good files stand before and after the two bad ones in the argument list, so a tool that
// rewrote or printed files as it went would be caught at a.txt, and one that skipped bad files at
// z.txt.
TEST(ShapeToolStrictInput, NormalizeInPlaceRewritesNoFileWhenOneIsNoShape) {
  const fs::path dir = freshFolder("strict-normalize");
  // Both are valid shapes but not in the normalized form, so any rewriting changes their bytes and
  // shows in the comparisons below.
  const std::string first = "1,2,4294967295,0", last = "5 6 7 1";
  spit(dir / "a.txt", first);
  spit(dir / "z.txt", last);
  for (const NotAShape& f : notShapes()) spit(dir / f.name, f.bytes);
  for (bool inPlace : {true, false}) {
    std::vector<std::string> args = {"normalize", "a.txt", "drawing.svg", "picture.png", "z.txt"};
    if (inPlace) args.insert(args.begin() + 1, "--in-place");
    const auto run = runProgram(kTool, args, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "nothing printed for the files before the bad one";
    // Of the two bad files, the one that comes first in the argument list is reported.
    EXPECT_EQ(run.err.rfind("vexlo-shape: drawing.svg: not a shape file: byte 0: ", 0), 0u) << run.err;
    EXPECT_EQ(slurp(dir / "a.txt"), first);
    EXPECT_EQ(slurp(dir / "z.txt"), last);
    EXPECT_EQ(slurp(dir / "picture.png"), notShapes()[0].bytes);
  }
  // Once the others are gone, both are rewritten.
  ASSERT_EQ(runProgram(kTool, {"normalize", "--in-place", "a.txt", "z.txt"}, dir).status, 0);
  // The normalized form has one number to a line with CRLF ends. The first, second and fourth
  // numbers get a leading space here and the third gets none.
  EXPECT_EQ(slurp(dir / "a.txt"), " 1\r\n 2\r\n4294967295\r\n 0\r\n");
  EXPECT_EQ(slurp(dir / "z.txt"), " 5\r\n 6\r\n7\r\n 1\r\n");
}

// ---- Outputs that are no plain files ------------------------------------------

TEST(ShapeToolOutputs, DevicesAndStandardOutputAreWrittenInto) {
  // Plain files made first serve as the reference; the runs into devices and standard output must
  // then give the same bytes.
  const fs::path dir = freshFolder("outputs");
  spit(dir / "shape.txt", "0,0,4294901760,1,50,30,4294901760,0");
  ASSERT_EQ(runProgram(kTool, {"export", "shape.txt", "--to", "svg", "-o", "shape.svg"}, dir).status, 0);
  ASSERT_EQ(runProgram(kTool, {"render", "shape.txt", "-o", "shape.png"}, dir).status, 0);
  ASSERT_EQ(runProgram(kTool, {"import", "shape.svg", "-o", "imported.txt"}, dir).status, 0);
  const std::string svg = slurp(dir / "shape.svg"), png = slurp(dir / "shape.png");
  const std::string imported = slurp(dir / "imported.txt");
  // Without this, a tool that wrote nothing would pass the comparisons below, empty against empty.
  ASSERT_FALSE(svg.empty() || png.empty() || imported.empty());

  struct Case {
    std::vector<std::string> args;
    std::string out;  // what standard output must hold
  };
  // Output to /dev/null must leave standard output empty, while "-" and /dev/stdout must carry the
  // full bytes. The normalize row also shows that import already writes the normalized form, since
  // normalizing its output changes nothing.
  const Case cases[] = {
      {{"export", "shape.txt", "--to", "svg", "-o", "/dev/null"}, ""},
      {{"render", "shape.txt", "-o", "/dev/null"}, ""},
      {{"import", "shape.svg", "-o", "/dev/null"}, ""},
      {{"export", "shape.txt", "--to", "svg", "-o", "-"}, svg},
      {{"export", "shape.txt", "--to", "svg", "-o", "/dev/stdout"}, svg},
      {{"render", "shape.txt", "-o", "/dev/stdout"}, png},
      {{"import", "shape.svg", "-o", "/dev/stdout"}, imported},
      {{"normalize", "imported.txt"}, imported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " -o " + c.args.back());
    const auto run = runProgram(kTool, c.args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not the raw bytes of a
    // PNG.
    EXPECT_TRUE(run.out == c.out) << run.out.size() << " bytes, not " << c.out.size();
  }
  // Writing to a temporary file and renaming it over the target would put a regular file in the
  // device's place, so the file type is checked afterwards.
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";

  // A device that takes no bytes is an error naming it.
  const auto full = runProgram(kTool, {"export", "shape.txt", "--to", "json", "-o", "/dev/full"}, dir);
  // On Linux /dev/full opens normally and fails each write with "no space left", so the error has
  // to be noticed when writing, not when opening.
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err.rfind("vexlo-shape: /dev/full: ", 0), 0u) << full.err;
}

TEST(ShapeToolOutputs, AFifoAndASocketGetTheWholeOutput) {
  const fs::path dir = freshFolder("outputs-streams");
  std::string shape;
  // 20,000 rows make the output large enough that it cannot pass through a pipe in one go.
  for (int i = 0; i < 20000; ++i) shape += std::to_string(i) + "," + std::to_string(-i) + ",4294967295,0\r\n";
  spit(dir / "shape.txt", shape);
  ASSERT_EQ(runProgram(kTool, {"export", "shape.txt", "--to", "json", "-o", "shape.json"}, dir).status, 0);
  const std::string json = slurp(dir / "shape.json");
  // 1 << 17 is 131,072 bytes, twice the usual 64 KiB capacity of a Linux pipe, so the tool has to
  // go on writing while the reader drains.
  ASSERT_GT(json.size(), size_t{1} << 17) << "more than a pipe holds at once";

  // A FIFO with a reader on the other end.
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string fromFifo;
  // Opening a FIFO blocks until the other end is opened too, so the reader needs its own thread,
  // started before the tool. fromFifo is shared by reference and may be looked at after the join,
  // not before.
  std::thread fifoReader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char chunk[4096];
    // read returns 0 once the writing end is closed and -1 on an error; both end the loop.
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) fromFifo.append(chunk, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const auto toFifo = runProgram(kTool, {"export", "shape.txt", "--to", "json", "-o", "pipe"}, dir);
  fifoReader.join();
  EXPECT_EQ(toFifo.status, 0) << toFifo.err;
  EXPECT_TRUE(fromFifo == json) << fromFifo.size() << " of " << json.size() << " bytes";
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still a FIFO";

  // A socket a program listens on.
  const fs::path socketPath = dir / "sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array inside the address. The strict comparison leaves room for the
  // terminating NUL that strcpy adds.
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Binding creates the socket's file and listening lets connections queue, so both come before
  // the tool starts. A connection made before the thread reaches accept simply waits.
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string fromSocket;
  std::thread socketReader([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;) fromSocket.append(chunk, static_cast<size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const auto toSocket = runProgram(kTool, {"export", "shape.txt", "--to", "json", "-o", "sock"}, dir);
  // A tool that failed may not have connected, and the reader would then wait in accept for good.
  // On Linux, shutting the listener down makes accept return -1, so the thread ends and the join
  // below returns.
  if (toSocket.status != 0) ::shutdown(listener, SHUT_RDWR);  // let the reader go
  socketReader.join();
  ::close(listener);
  EXPECT_EQ(toSocket.status, 0) << toSocket.err;
  EXPECT_TRUE(fromSocket == json) << fromSocket.size() << " of " << json.size() << " bytes";
}

// ---- Names of any bytes in JSON ----------------------------------------------------

// Whether text is well-formed UTF-8 (what a JSON document must be).
bool isUtf8(const std::string& text) {
  // Each round reads one character: the lead byte gives its length n, and the n - 1 bytes after it
  // must have the form 10xxxxxx.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Zero marks a byte that cannot start a character: continuation bytes 0x80 to 0xBF, 0xC0 and
    // 0xC1, and anything above 0xF4.
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The second test catches a character cut off by the end of the text, and keeps the loop below
    // within bounds.
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(ShapeToolJsonNames, NamesThatAreNotUtf8BecomeReplacementCharacters) {
  const fs::path dir = freshFolder("json-names");
  // 0xFF occurs nowhere in UTF-8, and C3 A9 is a valid two-byte character. E9 announces three
  // bytes, but the "g" after it is no continuation byte.
  const std::string names[] = {"bad\xff.txt", "caf\xc3\xa9.txt", "l\xe9gacy.txt"};
  const std::string expected[] = {"bad\\ufffd.txt", "caf\xc3\xa9.txt", "l\\ufffdgacy.txt"};
  std::vector<std::string> args = {"info", "--json"};
  for (const std::string& name : names) {
    spit(dir / name, "1,2,4294967295,0");
    args.push_back(name);
  }
  const auto run = runProgram(kTool, args, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(isUtf8(run.out)) << run.out;
  // The pattern includes the quotes around the name, so a name that was cut short or lengthened
  // does not match.
  for (const std::string& e : expected) EXPECT_NE(run.out.find("{\"file\": \"" + e + "\", "), std::string::npos) << e;
}

}  // namespace
