// zkcpp as a program: output and line markers, exit statuses, rescanning,
// hostile input, and the bundled example preprocessed, compiled and run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <portlib/version.h>

namespace {

// Small sources are written to a temporary directory, preprocessed by the real zkcpp binary
// through a shell, and compared with the expected output, reports and exit status. The fixture
// owns the directory: put fills it, shell runs a command line in it and gathers the status and
// both streams into one record, and zkcpp builds on shell by adding the binary and, where one is
// set, an emulator. Those runs reuse the same two capture files, so their contents are read into
// memory before the next run. Where fixed text is not enough, the output is compared with gcc's,
// or compiled and run.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as empty, so an output that was never created looks the same
// as one with nothing in it.
std::string slurp(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// The directory lasts for one test, not for one row. Rows in a loop overwrite their source but
// still see files put there earlier, which LastLinesAndTheLinesOfReports needs for its headers.
class Zkcpp : public testing::Test {
protected:
  std::string dir;

  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zkcpp-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

  void put(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    // The path holds at least the slash added after dir, so rfind finds one. For "src/t.c" the
    // part before the last slash is dir/src, which is made before the file is opened.
    size_t slash = path.rfind('/');
    ASSERT_EQ(system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

  // Runs a shell command line in dir; stdout and stderr are kept apart.
  Result shell(const std::string &cmd) {
    // The redirections are added at the end and so bind to the last command. In "cc ... && ./t"
    // they catch what ./t prints, and in "printf ... | zkcpp -" what zkcpp prints.
    std::string line = "cd '" + dir + "' && " + cmd + " >'" + dir + "/.out' 2>'" + dir + "/.err'";
    int st = system(line.c_str());
    Result r;
    // A death by signal is folded into the number as a shell does it, for example 139 for signal
    // 11, which cannot be mistaken for the statuses 0, 1 and 2 used here.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(dir + "/.out");
    r.err = slurp(dir + "/.err");
    return r;
  }

  Result zkcpp(const std::string &args) {
    // args is pasted into the command line as it stands, so callers do their own shell quoting, as
    // in "-D 'A B'".
    std::string emu = ZK_EMULATOR;
    return shell((emu.empty() ? "" : emu + " ") + ZK_BINARY_DIR "/cmd/cc/zkcpp " + args);
  }
};

TEST_F(Zkcpp, KeepsLineNumbersAndMarksFiles) {
  put("t.c", "#define N 10\n"
             "#define f(a, b) a+b\n"
             "#include \"h.h\"\n"
             "int x = N;\n"
             "int y = f(1,\n"
             "   2);\n"
             "int z;\n"
             "#line 40 \"other.c\"\n"
             "int w; /* a\n"
             "b */ int v;\n");
  put("h.h", "int h;\n");
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "# 1 \"t.c\"\n\n\n\n"
                   "# 1 \"h.h\"\n"
                   "int h;\n"
                   "# 4 \"t.c\"\n"
                   "int x = 10;\n"
                   "int y = 1+    2;\n"
                   "\n"
                   "int z;\n"
                   "\n"
                   "# 40 \"other.c\"\n"
                   "int w;  \n"
                   " int v;\n");
}

TEST_F(Zkcpp, RescansExpansionsAndStopsRecursion) {
  put("t.c", "#define A B\n#define B A\n#define f(x) f(x)+1\n#define g(x) [x]\n#define K g(A)\n"
             "A B f(2) K g(g(1)) \"A f(1)\" 'A' 0xA1e+A A_B .5A\n"
             "#define E\n#define F() y\nE F() E\n");
  // A goes to B and back to A, where it stops, so it comes out as itself; K gives g(A) and then
  // [A]. The strings, the character constant, the name A_B and the numbers 0xA1e+A and .5A are
  // single tokens, so the A inside them is left alone.
  Result r = zkcpp("-o out.i t.c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir + "/out.i"), "# 1 \"t.c\"\n\n\n\n\n\n"
                                   "A B f(2)+1 [A] [[1]] \"A f(1)\" 'A' 0xA1e+A A_B .5A\n"
                                   "\n\n y \n");
}

// An expansion's last punctuator and the text after it are kept apart by a
// blank exactly where they could form a longer punctuator (digraphs too),
// as gcc -E writes them.
TEST_F(Zkcpp, PunctuatorsThatWouldJoinAreKeptApart) {
  put("t.c", "#define LT <\n#define D .\n#define P +\n#define A &\n#define M -\n"
             "LT< LT% LT: LT= D% D. D1 P+ P= A& A= M- M> M= LT>\n");
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"t.c\"\n\n\n\n\n\n< < < % < : < = . % . . D1 + + + = & & & = - - - > - = <>\n");
  put("u.c", "#define GT >\n#define SL /\n#define PC %\n#define CO :\n#define HS #\n"
             "x GT> GT= SL/ SL* SL= PC: PC> PC= CO: CO> HS# HS% GT< CO=\n");
  r = zkcpp("u.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"u.c\"\n\n\n\n\n\nx > > > = / / / * / = % : % > % = : : : > # # # % >< :=\n");
}

// Comments are taken out before macros expand: a '/' that an expansion ends
// with, or one an argument puts before a '*', opens no comment.
TEST_F(Zkcpp, ExpansionsOpenNoComments) {
  put("t.c", "#define SL /\n#define DIV(a) a /\n#define F(a) /a\n"
             "a SL/2 b\nc DIV(x)*y*/ d\nF(*x) F(/y)\n/* real */ z // note\nSL// note\nq\n");
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"t.c\"\n\n\n\na / /2 b\nc x / *y*/ d\n/ *x / /y\n  z \n/ \nq\n");
}

TEST_F(Zkcpp, CommandLineDefinitionsIncludeListAndTraces) {
  // Both directories hold an a.h with different text, so the output shows which one was taken: the
  // quoted form finds the one beside t.c, the <> form goes to the -I list.
  put("src/t.c", "#include \"a.h\"\n#include <a.h>\nV W\n");
  put("src/a.h", "src\n");
  put("inc/a.h", "inc\n");
  Result r = zkcpp("-I inc -D V -DW=two -d m -o out.i src/t.c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // -D without a value defines the name as 1, and the value may be joined to the option or follow
  // it. The traces go to standard error, so the output file stays free of them.
  EXPECT_EQ(r.err, "#define (-D) V 1\n#define (-D) W two\n#expand V 1\n#expand W two\n");
  EXPECT_EQ(slurp(dir + "/out.i"), "# 1 \"src/t.c\"\n\n"
                                   "# 1 \"src/a.h\"\nsrc\n"
                                   "# 2 \"src/t.c\"\n\n"
                                   "# 1 \"inc/a.h\"\ninc\n"
                                   "# 3 \"src/t.c\"\n"
                                   "1 two\n");
}

TEST_F(Zkcpp, ExitStatuses) {
  put("t.c", "#bogus\nint x;\n#ifdef NOPE\n");
  put("ok.c", "int x;\n");
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "t.c:1: unknown #: bogus\nt.c:3: eof in skipped #if(n)def/#else group\n");
  r = zkcpp("missing.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zkcpp: cannot open missing.c: No such file or directory\n");
  // Status 2 is for a command line that cannot be used, as against 1 for trouble with the input.
  // The -D reports put a blank after the option even when it was joined, so "-D=5" is quoted as
  // "-D =5".
  const struct {
    const char *args;
    const char *first; // the line before the usage
  } bad[] = {
      {"", "zkcpp: no input file\n"},
      {"ok.c ok.c", "zkcpp: more than one input file: ok.c\n"},
      {"-x ok.c", "zkcpp: unknown option '-x'\n"},
      {"--verbose ok.c", "zkcpp: unknown option '--verbose'\n"},
      {"-d z ok.c", "zkcpp: unknown trace '-d z' (m: macros, f: files)\n"},
      {"ok.c -I", "zkcpp: missing argument to '-I'\n"},
      {"ok.c -D", "zkcpp: missing argument to '-D'\n"},
      {"ok.c -o", "zkcpp: missing argument to '-o'\n"},
      {"ok.c -d", "zkcpp: missing argument to '-d'\n"},
      {"-D=5 ok.c", "zkcpp: macro names must be identifiers: '-D =5'\n"},
      {"-D '' ok.c", "zkcpp: macro names must be identifiers: '-D '\n"},
      {"-D '1X=2' ok.c", "zkcpp: macro names must be identifiers: '-D 1X=2'\n"},
      {"-D 'A B' ok.c", "zkcpp: macro names must be identifiers: '-D A B'\n"},
      {"-D'SQ(x)=x*x' ok.c", "zkcpp: a -D macro takes no parameters: '-D SQ(x)=x*x'\n"},
      {"-D 'F()' ok.c", "zkcpp: a -D macro takes no parameters: '-D F()'\n"},
  };
  for (const auto &b : bad) {
    r = zkcpp(b.args);
    EXPECT_EQ(r.status, 2) << b.args;
    EXPECT_EQ(r.out, "") << b.args;
    EXPECT_EQ(r.err, b.first + std::string("Try 'zkcpp --help' for more information.\n")) << b.args;
  }
  r = zkcpp("ok.c");
  EXPECT_EQ(r.status, 0);
  // Names as #define takes them: '_', digits after the first, bytes above 127.
  put("d.c", "_a1 Z9 \xc3\xa9\n");
  r = zkcpp("-D_a1 -DZ9=nine -D '\xc3\xa9=e' d.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"d.c\"\n1 nine e\n");
}

// Output that cannot be written, and output that would overwrite the input.
TEST_F(Zkcpp, RefusesToLoseOutputOrInput) {
  const std::string text = "#define N 1\nint x = N;\n";
  put("t.c", text);
  const struct {
    const char *args;
    int status;
    const char *err;
  } cases[] = {
      {"--help >/dev/full", 1, "zkcpp: write error: No space left on device\n"},
      {"--version >/dev/full", 1, "zkcpp: write error: No space left on device\n"},
      {"t.c >/dev/full", 1, "zkcpp: write error: No space left on device\n"},
      {"-o /dev/full t.c", 1, "zkcpp: write error: No space left on device\n"},
      // Traces need a descriptor of their own for the output.
      {"-d m - <t.c >&-", 1, "zkcpp: cannot set up the traces: Bad file descriptor\n"},
      {"-o t.c t.c", 1, "zkcpp: input file 't.c' is the same as output file\n"},
      {"-o ./t.c t.c", 1, "zkcpp: input file 't.c' is the same as output file\n"},
      {"-o link.c t.c", 1, "zkcpp: input file 't.c' is the same as output file\n"},
      {"t.c >>t.c", 1, "zkcpp: input file 't.c' is the same as output file\n"},
      {"- <t.c >>t.c", 1, "zkcpp: input file '-' is the same as output file\n"},
      {"-o no/such/dir.c t.c", 1, "zkcpp: cannot create no/such/dir.c: No such file or directory\n"},
      {"-o /dev/null t.c", 0, ""},
  };
  ASSERT_EQ(symlink("t.c", (dir + "/link.c").c_str()), 0);
  std::string emu = ZK_EMULATOR;
  for (const auto &c : cases) {
    // The redirections are the shell's: the command line is written out whole.
    std::string line = "cd '" + dir + "' && " + (emu.empty() ? "" : emu + " ") + ZK_BINARY_DIR "/cmd/cc/zkcpp " +
                       c.args + " 2>.err";
    int st = system(line.c_str());
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, c.status) << c.args;
    EXPECT_EQ(slurp(dir + "/.err"), c.err) << c.args;
    EXPECT_EQ(slurp(dir + "/t.c"), text) << c.args;
  }
}

// A close of the output that fails is a write error, as a file system may
// report a lost write only then; standard output, which zkcpp leaves open,
// is not closed. (A copy of zkcpp whose closes for writing fail.)
TEST_F(Zkcpp, AFailingCloseOfTheOutputIsAWriteError) {
  put("t.c", "#define N 1\nint x = N;\n");
  std::string emu = ZK_EMULATOR;
  std::string prog = (emu.empty() ? "" : emu + " ") + ZK_CLOSE_FAILS;
  Result r = shell(prog + " -o t.i t.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zkcpp: write error: Input/output error\n");
  EXPECT_EQ(slurp(dir + "/t.i"), "# 1 \"t.c\"\n\nint x = 1;\n");
  r = shell(prog + " t.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"t.c\"\n\nint x = 1;\n");
}

// A file in the root folder looks for "name" there, and its marker names
// the folder as it is joined to the name. It runs in a root of its own, made
// in a user and mount namespace, which reaches the build through host/.
TEST_F(Zkcpp, AFileInTheRootFolderIncludesFromIt) {
  if (!std::string(ZK_EMULATOR).empty()) GTEST_SKIP() << "runs the native program in a root of its own";
  if (system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no user and mount namespaces here";
  std::string root = dir + "/root";
  put("root/a.c", "#include \"x.h\"\nend\n");
  put("root/x.h", "in x\n");
  ASSERT_EQ(mkdir((root + "/host").c_str(), 0755), 0);
  for (std::string l : {"usr", "lib", "lib64", "proc", "dev"}) ASSERT_EQ(symlink(("host/" + l).c_str(), (root + "/" + l).c_str()), 0);
  Result r = shell("unshare -rm sh -c 'mount --rbind / " + root + "/host && exec chroot " + root +
                   " /host" ZK_BINARY_DIR "/cmd/cc/zkcpp /a.c'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"/a.c\"\n\n# 1 \"//x.h\"\nin x\n# 2 \"/a.c\"\nend\n");
}

// A last line without its newline is read as if it had one, and every
// report of a directive names the directive's own line.
TEST_F(Zkcpp, LastLinesAndTheLinesOfReports) {
  // x.h and def.h end without a newline on purpose. If none were supplied, the marker that returns
  // to t.c would land on the end of the header's last line, and a #define there would run into the
  // end of its file.
  put("x.h", "int x;");
  put("def.h", "#define N 7");
  put("bad.h", "int b;\n#include \"nope.h\"\n#undef\n");
  const struct {
    const char *text;
    const char *out; // after the first marker
    const char *err;
  } cases[] = {
      {"int a;\n#include \"x.h\"", "int a;\n\n# 1 \"x.h\"\nint x;\n", ""},
      {"#include \"def.h\"\nN", "\n# 1 \"def.h\"\n\n# 2 \"t.c\"\n7\n", ""},
      {"#define F(a) [a]\nF(1)", "\n[1]\n", ""},
      {"int a;\n#pragma pack(1)", "int a;\n#pragma pack(1)\n", ""},
      {"#include \"nope.h\"\nint a;\n", "\nint a;\n", "t.c:1: cannot open nope.h: No such file or directory\n"},
      {"int a;\n#undef\nint b;\n", "int a;\n\nint b;\n", "t.c:2: syntax in #undef\n"},
      {"#ifndef X /* a\nb */\nint a;\n#endif\n", "\nb */\nint a;\n\n", "t.c:1: comment across newline\n"},
      {"#define X a /* b\nc */\n", "\nc */\n", "t.c:1: comment and newline in define: X\n"},
      {"#define X a \\\n  b \\", "\n", "t.c:1: eof in a macro: X\n"},
      {"int a;\n#ifdef NO\nint b;\n", "int a;\n\n", "t.c:2: eof in skipped #if(n)def/#else group\n"},
      {"#include \"bad.h\"\nint a;\n", "\n# 1 \"bad.h\"\nint b;\n\n\n# 2 \"t.c\"\nint a;\n",
       "bad.h:2: cannot open nope.h: No such file or directory\nbad.h:3: syntax in #undef\n"},
      {"int a; /* open\n\n", "int a;  \n\n", "t.c:1: unterminated comment\n"},
  };
  for (const auto &c : cases) {
    put("t.c", c.text);
    Result r = zkcpp("t.c");
    // The rows carry no status of their own: a row with an expected report must end with 1, one
    // without with 0.
    EXPECT_EQ(r.status, c.err[0] ? 1 : 0) << c.text;
    EXPECT_EQ(r.out, std::string("# 1 \"t.c\"\n") + c.out) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
  }
  // The shell's printf turns the two characters \n into a newline. The input ends right after N,
  // so standard input gets the same last-line handling as a file, and it is named <stdin> in the
  // marker.
  Result in = shell("printf '#define N 2\\nN' | " + std::string(ZK_EMULATOR) + " " ZK_BINARY_DIR "/cmd/cc/zkcpp -");
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "# 1 \"<stdin>\"\n\n2\n");
}

// The examples of docs/zkcpp.md: where the dialect differs from C, and a
// header that includes its neighbour.
TEST_F(Zkcpp, DocumentedDifferencesFromC) {
  // The rows show a function-like name without a call being reported and dropped, an #else with no
  // #ifdef before it skipping up to the #endif, and a second #define being an error even when it
  // repeats the first.
  const struct {
    const char *text;
    int status;
    const char *err;
    const char *out; // the output's lines that hold text, blanks squeezed
  } cases[] = {
      {"#define f(x) [x]\n"
       "int (*p)(int) = f;\n",
       1, "main.c:2: syntax in macro expansion: f\n", "int (*p)(int) = \n"},
      {"int a;\n"
       "#else\n"
       "int b;\n"
       "#endif\n"
       "int c;\n",
       0, "", "int a;\nint c;\n"},
      {"#define N 10\n"
       "#define N 10\n"
       "int n = N;\n",
       1, "main.c:2: macro redefined: N\n", "int n = 10;\n"},
  };
  // Blanks at a line's end are cut down to one and not to none, so the first row still expects
  // "int (*p)(int) = " with its last blank. Text after the last newline is not looked at.
  auto text_lines = [](const std::string &out) {
    std::string t;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::string l = out.substr(at, nl - at);
      while (l.size() > 1 && l.back() == ' ' && l[l.size() - 2] == ' ') l.pop_back();
      if (l.find_first_not_of(' ') != std::string::npos && l.rfind("# ", 0) != 0) t += l + "\n";
    }
    return t;
  };
  for (const auto &c : cases) {
    put("main.c", c.text);
    Result r = zkcpp("main.c");
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
    EXPECT_EQ(text_lines(r.out), c.out) << c.text;
  }

  put("main.c", "#include \"lib/vec.h\"\nvec v;\n");
  put("lib/vec.h", "#include \"types.h\"\ntypedef struct { num x, y; } vec;\n");
  put("lib/types.h", "typedef double num;\n");
  // types.h lies beside vec.h, which includes it, but the lookup starts from the directory of
  // main.c. It is therefore not found until -I names lib.
  Result r = zkcpp("main.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lib/vec.h:1: cannot open types.h: No such file or directory\n");
  r = zkcpp("-I lib main.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text_lines(r.out), "typedef double num;\ntypedef struct { num x, y; } vec;\nvec v;\n");
  // The directory of main.c comes first, for every includer.
  put("types.h", "typedef float num;\n");
  r = zkcpp("-I lib main.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text_lines(r.out), "typedef float num;\ntypedef struct { num x, y; } vec;\nvec v;\n");
}

TEST_F(Zkcpp, HostileInputEndsCleanly) {
  // Every byte value, unclosed constructs at the end, a file that includes itself.
  std::string all;
  // The values include the newline, the quotes and NUL, so each copy of this string breaks into
  // several odd lines. It is tried as plain text, as a directive and as a macro name.
  for (int i = 0; i < 256; i++) all += static_cast<char>(i);
  put("bytes.c", all + "\n#" + all + "\n#define " + all + "\n");
  put("self.h", "#include \"self.h\"\n");
  put("self.c", "#include \"self.h\"\n");
  // M0 leads through 3000 replacements to M3000, which is not defined. Such a chain is long but
  // ends, so it must succeed, while the file that includes itself must be reported.
  std::string deep;
  for (int i = 0; i < 3000; i++)
    deep += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  put("chain.c", deep + "M0\n");
  const struct {
    const char *file;
    int status;
  } cases[] = {{"bytes.c", 1}, {"self.c", 1}, {"chain.c", 0}};
  for (const auto &c : cases) {
    Result r = zkcpp(std::string("-o /dev/null ") + c.file);
    EXPECT_EQ(r.status, c.status) << c.file << "\n" << r.err.substr(0, 400);
  }
  const char *tails[] = {"#define f(a) a\nf(\"x", "#define f(a) a\nf(", "/* open",     "\"open",
                         "#define X \\",          "#ifdef X",           "#include \"", "#line 1 \"",
                         "#pragma lib <"};
  for (const char *t : tails) {
    put("tail.c", t);
    Result r = zkcpp("-o /dev/null tail.c");
    // Either status will do, since some of these tails are accepted and others reported. What must
    // not happen is a usage error, 2, or a signal, 128 and up.
    EXPECT_LE(r.status, 1) << t;
  }
}

// The output with every run of blanks made one blank, blank lines and line
// markers dropped, and no blank next to punctuation: what two preprocessors
// must agree on.
std::string normalise(const std::string &text) {
  std::string out, line;
  // Quotes and brackets count as punctuation too, but '_' does not, because it can be part of a
  // name.
  auto punct = [](char c) { return c != 0 && !isalnum(static_cast<unsigned char>(c)) && c != '_'; };
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    line = text.substr(at, nl - at);
    at = nl + 1;
    if (!line.empty() && line[0] == '#' && line.rfind("#pragma", 0) != 0) continue;
    std::string w;
    for (size_t i = 0; i < line.size(); i++) {
      if (line[i] != ' ' && line[i] != '\t') {
        w += line[i];
        continue;
      }
      while (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) i++;
      // A blank is kept only between two characters that are not punctuation, where dropping it
      // would join two words: "int  x" becomes "int x" and "a + b" becomes "a+b". Blanks at the
      // start or end of a line go as well, since one neighbour is missing there.
      if (!w.empty() && i + 1 < line.size() && !punct(w.back()) && !punct(line[i + 1])) w += ' ';
    }
    if (!w.empty()) out += w + "\n";
  }
  return out;
}

const char kNewUser[] = "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
                        "#define SQ(x) ((x)*(x))\n"
                        "#pragma pack(1)\n"
                        "struct s { char c; int i; };\n"
                        "int a = MAX(x, MAX(y, z));\n"
                        "int b = SQ(SQ(2));\n";

TEST_F(Zkcpp, NestedCallsExpandFully) {
  // In f(f(1)) with the body (x+1) the inner call gives (1+1) and the outer one ((1+1)+1). In
  // id(f)(3) the argument f has no '(' of its own; it meets "(3)" after id is replaced and is then
  // called. In the row with f and g calling each other, f(1) goes to f(1)+g(1), and that g(1)
  // gives an f(1) that stays.
  const struct {
    const char *text;
    const char *want;
  } cases[] = {
      {kNewUser, "#pragma pack(1)\nstruct s{char c;int i;};\n"
                 "int a=((x)>(((y)>(z)?(y):(z)))?(x):(((y)>(z)?(y):(z))));\n"
                 "int b=((((2)*(2)))*(((2)*(2))));\n"},
      {"#define f(x) (x+1)\nf(f(1)) f(f(f(0)))\n", "((1+1)+1) (((0+1)+1)+1)\n"},
      {"#define MIN(a,b) ((a)<(b)?(a):(b))\nMIN(x,\n MIN(y,\n z))\n",
       "((x)<(((y)<(z)?(y):(z)))?(x):(((y)<(z)?(y):(z))))\n"},
      // The inner call comes from another macro's expansion.
      {"#define f(x) [x]\n#define G f(2)\n#define id(x) x\nf(G) f(id(f(1))) id(f)(3)\n", "[[2]] [[1]] [3]\n"},
      // Recursion through the body still ends.
      {"#define foo foo + 1\nfoo\n", "foo+1\n"},
      {"#define f(x) f(x) + g(x)\n#define g(x) f(x)\nf(1) g(2)\n", "f(1)+f(1) f(2)+g(2)\n"},
      {"#define a b\n#define b a\n#define c(x) d(x)\n#define d(x) c(x)\na b c(1) d(c(2))\n", "a b c(1) d(c(2))\n"},
  };
  for (const auto &c : cases) {
    put("t.c", c.text);
    Result r = zkcpp("t.c");
    EXPECT_EQ(r.status, 0) << c.text << r.err;
    // The expected text goes through normalise as well, so the rows may be spaced for reading.
    EXPECT_EQ(normalise(r.out), normalise(c.want)) << c.text;
  }
}

TEST_F(Zkcpp, AgreesWithGccOnMacroHeavyInput) {
  // With an emulator set, zkcpp is not built for this machine, and a gcc found here would not be
  // its counterpart.
  if (!std::string(ZK_EMULATOR).empty() || shell("command -v gcc").status != 0)
    GTEST_SKIP() << "needs a native gcc";
  const char *inputs[] = {
      kNewUser,
      "#define f(x) (x+1)\n#define g(x, y) f(x) * f(y)\n#define h(...) g(__VA_ARGS__)\n"
      "f(f(f(1))) g(f(2), g(3, 4)) h(f(5), h(6, 7))\n"
      "g(\n f(8),\n 9)\n",
      "#define foo foo + 1\n#define f(x) f(x) + g(x)\n#define g(x) f(x)\n"
      "#define a b\n#define b a\n#define m(x) n(x)\n#define n(x) m(x)\n"
      "foo f(1) g(2) f(g(3)) a b m(4) n(m(5)) m(n(m(6)))\n",
      "#define EMPTY\n#define ID(x) x\n#define CALL(f, x) f(x)\n#define TWICE(f, x) f(f(x))\n"
      "#define SQ(x) ((x)*(x))\n#define P SQ\n"
      "ID(ID(ID(1))) CALL(SQ, 2) TWICE(SQ, 3) P(5) ID(P)(6) EMPTY ID( ) \"SQ(1)\" 'x'\n",
      "#define LIST(x) x(1) x(2)\n#define PR(n) n,\n#define WRAP(x) { LIST(x) }\nWRAP(PR)\n"
      "#define REC(x) REC(x) x\nREC(REC(1))\n",
  };
  for (const char *in : inputs) {
    put("t.c", in);
    Result mine = zkcpp("t.c");
    // -P leaves out line markers and -x c fixes the language, so what remains to compare is the
    // expanded text.
    Result gcc = shell("gcc -E -P -x c t.c");
    ASSERT_EQ(gcc.status, 0) << gcc.err;
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(normalise(mine.out), normalise(gcc.out)) << in;
  }
}

TEST_F(Zkcpp, NulInsideAConstantIsPartOfIt) {
  // A NUL byte neither ends a string or character constant nor is dropped:
  // the quote after it still closes the constant, so the name after that
  // is outside it and expands. After a backslash too.
  static const char kIn[] = "#define N 1\nchar *s = \"a\0b N\"; int c = '\0'; N \"\\\0N\" N\n";
  static const char kOut[] = "# 1 \"t.c\"\n\nchar *s = \"a\0b N\"; int c = '\0'; 1 \"\\\0N\" 1\n";
  put("t.c", std::string(kIn, sizeof kIn - 1));
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kOut, sizeof kOut - 1));
  // Nor after a function-like name that an expansion ends with.
  static const char kCall[] = "#define F(x) x\n#define G F\nG\0;\n";
  put("u.c", std::string(kCall, sizeof kCall - 1));
  r = zkcpp("u.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("# 1 \"u.c\"\n\n\nF\0;\n", 16));
}

TEST_F(Zkcpp, PragmasReachTheCompiler) {
  put("t.c", std::string(kNewUser).substr(0, std::string(kNewUser).find("int a")) +
                 "#pragma lib \"libx.a\"\n  #  pragma weird  things /* kept */\n"
                 "int printf(const char *, ...);\n"
                                     "int main(void) { printf(\"%d\\n\", (int)sizeof(struct s)); return 0; }\n");
  Result r = zkcpp("-o t.i t.c");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string out = slurp(dir + "/t.i");
  EXPECT_NE(out.find("\n\n\n#pragma pack(1)\nstruct s"), std::string::npos) << out; // at its own line
  EXPECT_NE(out.find("\n#pragma lib \"libx.a\"\n#pragma weird  things /* kept */\nint printf"), std::string::npos)
      << out;
  // Pragma lines that the reader's blocks cut, at each place (also in the
  // blanks after the '#'), in a file and on standard input.
  for (std::string hash : {"#", "#  "}) {
    for (int pad = 8180; pad < 8200; pad++) {
      put("b.c", "/*" + std::string(pad, ' ') + "*/\n" + hash + "pragma boundary(1) x\nend\n");
      Result b = zkcpp("b.c");
      EXPECT_EQ(b.out, "# 1 \"b.c\"\n \n#pragma boundary(1) x\nend\n") << hash << pad;
      b = zkcpp("- <b.c");
      EXPECT_EQ(b.out, "# 1 \"<stdin>\"\n \n#pragma boundary(1) x\nend\n") << hash << pad;
    }
  }
  // A line of up to 65534 bytes after the '#' goes on whole; a longer one,
  // which the reader's buffer cuts, is reported rather than passed on in
  // part. From a file and from a pipe; at the start of the file, where the
  // first block cuts it, and after a line.
  const struct {
    const char *before;
    int rest;
  } longs[] = {{"", 65534}, {"", 65535}, {"start\n", 65534}, {"start\n", 100000}};
  for (const auto &c : longs) {
    std::string line = "pragma " + std::string(c.rest - 8, '1') + ")";
    put("l.c", c.before + ("#" + line) + "\nend\n");
    std::string at = c.before[0] ? "2" : "1";
    for (const char *how : {"l.c", "- <l.c", "- < <(cat l.c)"}) {
      Result l = shell("bash -c '" + std::string(ZK_EMULATOR) + " " ZK_BINARY_DIR "/cmd/cc/zkcpp " + how + "'");
      std::string name = how[0] == 'l' ? "l.c" : "<stdin>";
      std::string head = "# 1 \"" + name + "\"\n" + c.before;
      if (c.rest <= 65534) {
        EXPECT_EQ(l.status, 0) << how;
        EXPECT_EQ(l.err, "") << how;
        EXPECT_EQ(l.out, head + "#" + line + "\nend\n") << how;
      } else {
        EXPECT_EQ(l.status, 1) << c.rest << how;
        EXPECT_EQ(l.err, name + ":" + at + ": #pragma line too long\n") << c.rest << how;
        EXPECT_EQ(l.out, head + "\nend\n") << c.rest << how;
      }
    }
  }
  // Only the whole word: a longer name is another directive; a bare
  // #pragma passes, also as the last line without its newline.
  // Tabs count as blanks around the '#'.
  put("p.c", "\t#\tpragma t\n#pragmatic x\n#pragma\n#pragma_x\nint a;\n#pragma");
  Result p = zkcpp("p.c");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "# 1 \"p.c\"\n#pragma t\n\n#pragma\n\nint a;\n#pragma\n");
  EXPECT_EQ(p.err, "p.c:2: unknown #: pragmatic\np.c:4: unknown #: pragma_x\n");
  Result run = shell("cc -w -o t t.i && ./t");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "5\n");
}

// Only the directive named exactly "pragma" goes to the output, also as
// the last line of a file without its newline.
TEST_F(Zkcpp, PragmaLinesAreThePragmaDirectiveAlone) {
  const struct {
    std::string text;
    int status;
    const char *err;
    std::string out;
  } cases[] = {
      {"#pragma", 0, "", "# 1 \"t.c\"\n#pragma\n"},
      {"#pragma\tx\n", 0, "", "# 1 \"t.c\"\n#pragma\tx\n"},
      {"#pragmaa 1\n#pragmax\nx\n", 1, "t.c:1: unknown #: pragmaa\nt.c:2: unknown #: pragmax\n",
       "# 1 \"t.c\"\n\n\nx\n"},
      // Nor a word that differs in its last letter, nor, as the last line,
      // one letter short of it with the reader's buffer holding an 'a' on.
      {"#pragmo x\n", 1, "t.c:1: unknown #: pragmo\n", "# 1 \"t.c\"\n\n"},
      {"aaaaaa\n#pragm", 1, "t.c:2: unknown #: pragm\n", "# 1 \"t.c\"\naaaaaa\n\n"},
  };
  for (const auto &c : cases) {
    put("t.c", c.text);
    Result r = zkcpp("t.c");
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
}

// Outputs pinned byte for byte where a changed rule would still look right.
TEST_F(Zkcpp, EdgeLinesByteForByte) {
  const struct {
    std::string text;
    std::string out;
  } cases[] = {
      // A #line naming the file again, or renumbering to the same line:
      // the marker comes exactly when the numbering no longer runs on.
      {"a\n#line 3 \"t.c\"\nb\n#line 20 \"x.c\"\nc\n#line 20 \"x.c\"\nd\n",
       "# 1 \"t.c\"\na\n\nb\n\n# 20 \"x.c\"\nc\n\n# 20 \"x.c\"\nd\n"},
      // A NUL byte inside a block comment is part of it.
      {std::string("/* \0 */ e\n", 10), "# 1 \"t.c\"\n  e\n"},
      // A number ends before a byte above 127, which starts a name.
      {"#define \x80 E\n1\x80\n", "# 1 \"t.c\"\n\n1 E\n"},
  };
  for (const auto &c : cases) {
    put("t.c", c.text);
    Result r = zkcpp("t.c");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
}

TEST_F(Zkcpp, CommandLineConventions) {
  // The unknown directive is there so that each run of this file ends with status 1 and one
  // report, which shows that reports stay off the output whichever way it is sent.
  put("t.c", "#define N 1\nN x\n#bogus\n");
  Result help = zkcpp("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char *opt : {"-I", "-D", "-o", "-d m", "-d f", "--version", "standard input",
                          "\"name\" is looked for in the\n                   directory of file.c (also when a header includes it)"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  // The search starts before the final newline, so it finds the end of the line before and the
  // rest is exactly the last line.
  EXPECT_EQ(help.out.substr(help.out.rfind('\n', help.out.size() - 2) + 1),
            "The dialect and its limits: man zkcpp (docs/zkcpp.md in the zk sources).\n");
  EXPECT_EQ(zkcpp("-h").out, help.out);
  Result v = zkcpp("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "zkcpp " ZK_VERSION "\n");

  // The same text is expected for each row: neither a trace nor the choice of destination may
  // change it.
  const std::string want = "# 1 \"t.c\"\n\n1 x\n\n";
  const struct {
    const char *cmd;
    const char *err;
    const char *file; // where the output went, when not standard output
  } cases[] = {
      {"t.c", "t.c:3: unknown #: bogus\n", nullptr},
      {"-o - t.c", "t.c:3: unknown #: bogus\n", nullptr},
      {"-o out.i t.c", "t.c:3: unknown #: bogus\n", "out.i"},
      {"-d m t.c", "#define N 1\nt.c:3: unknown #: bogus\n#expand N 1\n", nullptr},
      {"-dm -o out.i t.c", "#define N 1\nt.c:3: unknown #: bogus\n#expand N 1\n", "out.i"},
      {"-d f -o - t.c", "   1: t.c\nt.c:3: unknown #: bogus\n   4: <pop>\n", nullptr},
  };
  for (const auto &c : cases) {
    Result r = zkcpp(c.cmd);
    EXPECT_EQ(r.status, 1) << c.cmd;
    std::string err = r.err;
    // The traces and the report are written as they happen; only their sets matter here.
    auto sorted = [](std::string t) {
      std::vector<std::string> lines;
      for (size_t at = 0, nl; (nl = t.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(t.substr(at, nl - at));
      std::sort(lines.begin(), lines.end());
      return lines;
    };
    EXPECT_EQ(sorted(err), sorted(c.err)) << c.cmd;
    EXPECT_EQ(c.file ? slurp(dir + "/" + c.file) : r.out, want) << c.cmd;
    if (c.file == nullptr) {
      // "-o -" means standard output, so no file with that name may appear in the directory.
      EXPECT_EQ(access((dir + "/-").c_str(), F_OK), -1) << c.cmd;
    }
  }

  Result in = shell("printf '#define N 2\\nN\\n#bogus\\n' | " + std::string(ZK_EMULATOR) + " " ZK_BINARY_DIR
                    "/cmd/cc/zkcpp -");
  EXPECT_EQ(in.status, 1);
  EXPECT_EQ(in.out, "# 1 \"<stdin>\"\n\n2\n\n");
  EXPECT_EQ(in.err, "<stdin>:3: unknown #: bogus\n");
}

// Follows the line markers of out: for each line, the file and line it says it is.
std::vector<std::pair<std::string, int>> positions(const std::string &out) {
  std::vector<std::pair<std::string, int>> at;
  std::string file;
  int line = 0;
  for (size_t p = 0, nl; (nl = out.find('\n', p)) != std::string::npos; p = nl + 1) {
    std::string l = out.substr(p, nl - p);
    if (l.rfind("# ", 0) == 0) {
      size_t q = l.find('"');
      line = atoi(l.c_str() + 2);
      // The name runs from the first quote on the marker line to the last one.
      file = l.substr(q + 1, l.rfind('"') - q - 1);
      continue;
    }
    at.emplace_back(file, line++);
  }
  return at;
}

TEST_F(Zkcpp, LineMarkersNeverLie) {
  // Every line of text names its own file and line; a blank output line
  // must come from a line that gives no text (a directive, a skipped or an
  // empty line).
  put("src/main.c", "#include \"a.h\"\n"
                    "main_2\n"
                    "#include \"g.h\"\n"
                    "#include \"g.h\"\n"
                    "main_5\n"
                    "#ifdef NOPE\n"
                    "skipped\n"
                    "#endif\n"
                    "\n"
                    "main_10\n"
                    "#include \"skip.h\"\n"
                    "#line 100 \"other.c\"\n"
                    "other_100\n"
                    "\n"
                    "#line 7\n"
                    "other_7\n");
  put("src/a.h", "#include \"b.h\"\n"
                 "a_2\n");
  put("src/b.h", "\n"
                 "b_2\n");
  put("src/g.h", "#ifndef G\n"
                 "#define G\n"
                 "\n"
                 "g_4\n"
                 "#endif\n");
  put("src/skip.h", "#ifdef NOPE\n"
                    "x\n"
                    "#endif\n");
  Result r = zkcpp("src/main.c");
  ASSERT_EQ(r.status, 0) << r.err;
  auto at = positions(r.out);
  // The lines are gathered by the same rule that positions uses, newline-ended and without
  // markers, so entry i of one belongs to entry i of the other.
  std::vector<std::string> lines;
  for (size_t p = 0, nl; (nl = r.out.find('\n', p)) != std::string::npos; p = nl + 1)
    if (r.out.compare(p, 2, "# ") != 0) lines.push_back(r.out.substr(p, nl - p));
  ASSERT_EQ(lines.size(), at.size());
  // Maps the name given in a marker to the file on disk. other.c exists only as a name from #line;
  // its text is in main.c.
  std::map<std::string, std::string> source = {
      {"src/main.c", "src/main.c"}, {"other.c", "src/main.c"}, {"src/a.h", "src/a.h"},
      {"src/b.h", "src/b.h"},       {"src/g.h", "src/g.h"},    {"src/skip.h", "src/skip.h"}};
  int texts = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    const auto &[file, line] = at[i];
    if (!lines[i].empty()) {
      std::string stem = file.substr(file.rfind('/') + 1);
      stem = stem.substr(0, stem.find('.'));
      EXPECT_EQ(lines[i], stem + "_" + std::to_string(line)) << r.out;
      texts++;
      continue;
    }
    // A blank line: in its file, that line holds no text of its own.
    ASSERT_TRUE(source.count(file)) << file << "\n" << r.out;
    if (file == "other.c") continue; // renumbered: checked through its text lines
    std::string text = slurp(dir + "/" + source[file]);
    size_t p = 0;
    for (int k = 1; k < line && p != std::string::npos; k++) p = text.find('\n', p) + 1;
    ASSERT_NE(p, std::string::npos) << file << ":" << line << " does not exist\n" << r.out;
    std::string src = text.substr(p, text.find('\n', p) - p);
    // These are the sources that may leave a blank line: an empty line, a directive, and the words
    // that stand inside the skipped groups.
    EXPECT_TRUE(src.empty() || src[0] == '#' || src == "skipped" || src == "x") << file << ":" << line << "\n"
                                                                                  << r.out;
  }
  // Four lines from a_2, b_2, g_4 and main_2, then main_5, main_10, other_100 and other_7. Without
  // the count, an output that lost lines of text could still pass the loop.
  EXPECT_EQ(texts, 8);
}

TEST_F(Zkcpp, CrlfReadsLikeLf) {
  // The text puts line ends where they matter most: after a continuation backslash, inside a call,
  // inside a comment, and after directives in taken and skipped groups.
  std::string lf = "#define F(a, b) \\\n  (a + b)\n#ifdef F\n#ifndef G\nint x = F(1,\n 2); /* a\ncomment */\n"
                   "#endif\n#else\nno\n#endif\n#pragma pack(2)\nchar *s = \"q\";\n#include \"h.h\"\nend\n";
  // Long enough to put line ends across the reader's blocks.
  for (int i = 0; i < 3000; i++) lf += "#ifdef F\nv" + std::to_string(i) + "\n#endif\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  put("lf/t.c", lf);
  put("lf/h.h", "h\n");
  put("crlf/t.c", crlf);
  put("crlf/h.h", "h\r\n");
  Result a = zkcpp("lf/t.c"), b = zkcpp("crlf/t.c");
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  std::string want = a.out;
  // The two runs differ in the directory named by their markers, so that is rewritten before
  // comparing. The quote is part of the search so that the loop ends: "crlf/ with its leading
  // quote does not contain "lf/ with one.
  for (size_t p; (p = want.find("\"lf/")) != std::string::npos;) want.replace(p, 4, "\"crlf/");
  EXPECT_EQ(b.out, want);

  put("cr.c", "a\rb \r\r\n\r");
  Result c = zkcpp("cr.c");
  // A carriage return is dropped only right before a newline, and only one of them: the pair
  // before the newline leaves one behind. The last one has no newline after it, so it stays and a
  // newline is added.
  EXPECT_EQ(c.out, "# 1 \"cr.c\"\na\rb \r\n\r\n");
}

TEST_F(Zkcpp, TokensAcrossTheReadersBlocks) {
  // The reader takes 65536 bytes at a time: put that edge at every byte of a
  // line of names, numbers and calls, after a long name that fills the block.
  const std::string head = "#define ONE 1\n#define F(x) [x]\n";
  const std::string line = "ONE 1e+5 F(ONE)ONE 0x1p-2+ONE 1+ONE 0xe+ONE\n";
  for (size_t at = 0; at <= line.size(); at++) {
    std::string fill(65536 - head.size() - 1 - at, 'n');
    put("t.c", head + fill + "\n" + line);
    Result r = zkcpp("t.c");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "# 1 \"t.c\"\n\n\n" + fill + "\n1 1e+5 [1]1 0x1p-2+1 1+1 0xe+ONE\n") << "edge at byte " << at;
  }
}

// A sign goes on a preprocessing number only right after an exponent
// letter (e, E, p, P), whatever the number's base; a macro name after any
// other sign is a name of its own.
TEST_F(Zkcpp, SignsContinueNumbersOnlyAfterAnExponent) {
  // The macro E shows where a number ended: it turns into x wherever it stands as a name of its
  // own. The second source line has signs after letters that can be exponents too, but there each
  // sits in the middle of "0xe"-like numbers only; here a blank ends 1p, a name starts with e, or
  // '*' takes the sign's place.
  put("t.c", "#define E x\n"
             "1e+E 1E-E 0x1p+E 0x1P-E 0xe+E 1_e+E .5e-E 1e+5E\n"
             "1+E 1-E 1.5-E 0x1a+E 1p +E e+E 1*E 1e*E\n");
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"t.c\"\n\n"
                   "1e+E 1E-E 0x1p+E 0x1P-E 0xe+E 1_e+E .5e-E 1e+5E\n"
                   "1+x 1-x 1.5-x 0x1a+x 1p +x e+x 1*x 1e*x\n");
}

TEST_F(Zkcpp, ExpandedPunctuatorsNeverJoinTheNextOne) {
  // C's punctuators (digraphs too) and the two comment openers; "F(p)q"
  // and "qF(p)" must read back as p then q (q then p): written together only
  // where the longest punctuator at the start of the two is the first one.
  const std::vector<std::string> puncts = {
      "[", "]", "(", ")", "{", "}", ".", "->", "++", "--", "&", "*", "+", "-", "~", "!", "/", "%", "<<", ">>",
      "<", ">", "<=", ">=", "==", "!=", "^", "|", "&&", "||", "?", ":", ";", "...", "=", "*=", "/=", "%=", "+=",
      "-=", "<<=", ">>=", "&=", "^=", "|=", ",", "#", "##", "<:", ":>", "<%", "%>", "%:", "%:%:"};
  auto first_length = [&](const std::string &t) {
    size_t best = 0;
    for (const std::string &p : puncts)
      if (t.compare(0, p.size(), p) == 0) best = std::max(best, p.size());
    if (t.rfind("//", 0) == 0 || t.rfind("/*", 0) == 0) best = std::max<size_t>(best, 2);
    return best;
  };
  std::string text = "#define F(x) x\n";
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string &p : puncts) {
    if (p == "," || p == "(" || p == ")") continue; // not an argument on its own
    for (const std::string &q : puncts) {
      pairs.emplace_back(p, q);
      text += "; F(" + p + ")" + q + "\n"; // "; " so that no line is a directive
      pairs.emplace_back(q, p);
      text += "; " + q + "F(" + p + ")\n";
    }
  }
  put("t.c", text);
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(r.out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), pairs.size() + 2);
  for (size_t i = 0; i < pairs.size(); i++) {
    const auto &[p, q] = pairs[i];
    ASSERT_EQ(lines[i + 2].compare(0, 2, "; "), 0) << lines[i + 2];
    const std::string got = lines[i + 2].substr(2);
    if (got == p + " " + q) continue;
    EXPECT_EQ(got, p + q) << "line " << i + 2;
    EXPECT_EQ(first_length(p + q), p.size()) << p << " then " << q << " written as " << got;
  }
  // Names and numbers: a prefix before a constant, a number before '.5',
  // an exponent letter before a sign (as gcc -E -P writes them).
  put("n.c", "#define F(x) x\nF(L)\"s\" F(L)'c' F(u8)\"t\" F(1).5 F(1e)+5 F(0x1P)-3 F(x)+1 F(1)e\n");
  r = zkcpp("n.c");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"n.c\"\n\nL \"s\" L 'c' u8 \"t\" 1 .5 1e +5 0x1P -3 x+1 1 e\n");
}

// A file name in a line marker is written as a string constant.
TEST_F(Zkcpp, LineMarkersEscapeQuotesAndBackslashes) {
  put("a\"b.c", "x\n");
  put("a\\b.c", "y\n");
  Result r = zkcpp("'a\"b.c'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"a\\\"b.c\"\nx\n");
  r = zkcpp("'a\\b.c'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "# 1 \"a\\\\b.c\"\ny\n");
}

// Line comments in running text, a '/' that opens none, a line indented by
// more blanks than are held back at once, and a file that includes itself.
TEST_F(Zkcpp, CommentsSlashesIndentsAndSelfInclusion) {
  const std::string indent(300, ' ');
  const struct {
    const char *name;
    std::string text, out;
  } cases[] = {
      {"line comment", "int a; // note */ x\nint b;\n", "# 1 \"t.c\"\nint a; \nint b;\n"},
      {"division", "#define DIV(a, b) a/b\nDIV(6, 3) 1/2\n", "# 1 \"t.c\"\n\n6/ 3 1/2\n"},
      {"long indent", indent + "x y\n", "# 1 \"t.c\"\n" + indent + "x y\n"},
  };
  for (const auto &c : cases) {
    put("t.c", c.text);
    Result r = zkcpp("t.c");
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
  put("self.c", "#include \"self.c\"\n");
  Result r = zkcpp("self.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "self.c:1: #include nested too deeply: self.c\n");
}

TEST_F(Zkcpp, TokensAcrossTheOutputWindow) {
  // The output goes out 65536 bytes at a time: put that edge at every byte of
  // a line of numbers whose tails would be macros if a number were cut there,
  // and of names (written from the input, where no NUL ends them).
  // The skipped group keeps the input's own block edge far from the line.
  const std::string head = "#define x1p BAD\n#define e5 BAD\n#define ONE 1\n#ifdef NO\n" + std::string(300, 'c') +
                           "\n#endif\n";
  const std::string line = "1e+5 0x1p-2 12.e5 ONE name 7 last\n";
  const std::string before = "# 1 \"t.c\"\n" + std::string(6, '\n');
  for (size_t at = 0; at <= line.size(); at++) {
    std::string fill(65536 - before.size() - 1 - at, 'n');
    put("t.c", head + fill + "\n" + line);
    Result r = zkcpp("t.c");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, before + fill + "\n1e+5 0x1p-2 12.e5 1 name 7 last\n") << "edge at byte " << at;
  }
}

// k calls of F, each inside the argument of the one before, written as
// bodies of at most 600 of them (an argument holds under 1996 bytes), each
// ending with a call of the next body.
std::string nested_calls(int k) {
  std::string text = "#define F(x) x\n";
  for (int i = 0; k > 0; i++) {
    int here = std::min(k, 600);
    k -= here;
    std::string inner = k > 0 ? "L" + std::to_string(i + 1) + "(x)" : "x";
    text += "#define L" + std::to_string(i) + "(x) ";
    for (int j = 0; j < here; j++) text += "F(";
    text += inner + std::string(static_cast<size_t>(here), ')') + "\n";
  }
  return text + "L0(1) after\nnext\n";
}

TEST_F(Zkcpp, HostileLinesAndExpansionsAreBounded) {
  // One call's result at the bound of 8189 bytes, and one byte more.
  const std::string a1637(1637, 'a');
  const std::string edge_out =
      "# 1 \"edge.c\"\n\n\n" + a1637 + " " + a1637 + " " + a1637 + " " + a1637 + " " + a1637 + "  after\n";
  std::string ones = "1";
  while (ones.size() < 5001) ones += " 1";
  const std::string long_out = "# 1 \"long.c\"\n\n\n" + ones + "\n";
  const struct {
    const char *name;
    std::string text;
    int status;
    const char *err;
    const char *out; // start of the output
  } cases[] = {
      {"big.c", "#line 2147483647 \"big.c\"\nx\ny\n#bogus\n", 1, "big.c:2147483647: unknown #: bogus\n",
       "# 1 \"big.c\"\n\n# 2147483647 \"big.c\"\nx\n"},
      {"noname.c", "#line 0 \"\"\n#line 1\n#bogus\n", 1, "noname.c:1: unknown #: bogus\n", nullptr},
      // A body holding the bytes that mark where arguments land, after a reference.
      {"marks.c", std::string("#define f(a) (a)\1(a)\2\nf(1)\n"), 0, "", "# 1 \"marks.c\"\n\n(1)\1(1)\2\n"},
      // A name as long as the name buffer's first size, with its NUL one more:
      // in a body, and in text (in a program of its own, before anything
      // grew the buffer).
      {"n500.c", "#define X " + std::string(500, 'n') + "\nX\n", 0, "",
       "# 1 \"n500.c\"\n\nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"t500.c", std::string(500, 't') + "\n", 0, "", "# 1 \"t500.c\"\ntttttttttttttttttttttttttttttttttttt"},
      // One call whose body repeats a long argument past what an expansion holds.
      {"wide.c", "#define D(x) x x x x x x x x x x\nD(" + std::string(1900, 'a') + ") after\nnext D(1)\n", 1,
       "wide.c:2: macro expansion too long: D\n", "# 1 \"wide.c\"\n\n after\nnext 1 1 1 1 1 1 1 1 1 1\n"},
      {"edge.c", "#define W(x) x x x x x\n#define V(x) x x x x x.\nW(" + a1637 + ") V(" + a1637 + ") after\n", 1,
       "edge.c:3: macro expansion too long: V\n", edge_out.c_str()},
      // A result longer than the scratch room's first size, copied whole
      // into an argument being expanded.
      {"long.c", "#define M " + ones + "\n#define ID(x) x\nID(M)\n", 0, "", long_out.c_str()},
      // Calls nested inside arguments being expanded: 4096 deep expand, one
      // more is refused and the line goes on after it.
      {"nest4096.c", nested_calls(4096), 0, "", "# 1 \"nest4096.c\"\n\n\n\n\n\n\n\n\n1 after\nnext\n"},
      {"nest4097.c", nested_calls(4097), 1, "nest4097.c:9: macro expansion too long: L0\n",
       "# 1 \"nest4097.c\"\n\n\n\n\n\n\n\n\n after\nnext\n"},
  };
  for (const auto &c : cases) {
    put(c.name, c.text);
    Result r = zkcpp(c.name);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.out) {
      EXPECT_EQ(r.out.substr(0, strlen(c.out)), c.out) << c.name;
    }
  }

  std::string boom = "#define a0 x x\n";
  for (int i = 1; i <= 30; i++)
    boom += "#define a" + std::to_string(i) + " a" + std::to_string(i - 1) + " a" + std::to_string(i - 1) + "\n";
  const std::string defs = boom;
  boom += "a30 after\nnext a2\n";
  put("boom.c", boom);
  Result r = zkcpp("-o boom.i boom.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "boom.c:32: macro expansion too long: a30\n");
  std::string out = slurp(dir + "/boom.i");
  EXPECT_LT(out.size(), 20u << 20);
  EXPECT_EQ(out.substr(out.size() - 27), "after\nnext x x x x x x x x\n"); // goes on after it

  // The same runaway inside a call's argument: the call gives nothing, and
  // macros expand again on the next line.
  put("boom2.c", "#define ID(x) x\n" + defs + "ID(a30) after\nnext a2\n");
  r = zkcpp("boom2.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "boom2.c:33: macro expansion too long: ID\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 27), "after\nnext x x x x x x x x\n");

  // The same where each leaf is a body that reads back as it stands, and is
  // written without being read again: it counts the same.
  std::string settled = "#define a0 1 1\n" + defs.substr(defs.find('\n') + 1);
  put("boom3.c", settled + "a30 after\nnext a2\n");
  r = zkcpp("-o boom3.i boom3.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "boom3.c:32: macro expansion too long: a30\n");
  out = slurp(dir + "/boom3.i");
  EXPECT_LT(out.size(), 20u << 20);
  EXPECT_EQ(out.substr(out.size() - 27), "after\nnext 1 1 1 1 1 1 1 1\n");
  put("boom4.c", "#define ID(x) x\n" + settled + "ID(a30) after\nnext a2\n");
  r = zkcpp("boom4.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "boom4.c:33: macro expansion too long: ID\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 27), "after\nnext 1 1 1 1 1 1 1 1\n");
}

TEST_F(Zkcpp, BundledExampleRuns) {
  // The script gets the path of zkcpp as its argument and the emulator through the environment,
  // since it starts the program itself.
  std::string cmd = "ZK_EMULATOR='" + std::string(ZK_EMULATOR) +
                    "' " ZK_SOURCE_DIR "/examples/run.sh " ZK_BINARY_DIR "/cmd/cc/zkcpp";
  Result r = shell(cmd);
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("---- output\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  // 12 is the length of the heading with its newline. What the script prints before it is not
  // compared, but from there to the end the text must match exactly.
  EXPECT_EQ(r.out.substr(at + 12), "note       MAX(a, b) and SQUARE(x) stay as written in strings\n"
                                   "square     6 x 6: area 36, perimeter 24\n"
                                   "strip      3 x 15: area 45, perimeter 36\n"
                                   "slab       12 x 9: area 108, perimeter 42\n"
                                   "report     largest area 108, its square 11664\n"
                                   "config     level 2, scale 3\n");
}

} // namespace
