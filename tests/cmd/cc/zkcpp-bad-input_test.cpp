// zkcpp on malformed files, end to end: each ends with a defined status and
// either clean output or errors that name the file and line, and never with
// a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each row of one table is written to a temporary directory, run through the zkcpp binary by a
// shell, and judged by its exit status and by what it left on the two output streams. The fixture
// makes the directory before the test and removes it after, so the rows share it and are told
// apart by file name. Text is written and read as raw bytes with explicit lengths, so that NULs
// and invalid UTF-8 arrive unchanged. A row that expects errors also has its reports checked one
// by one for a file name and a line number.
std::string slurp(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

// n must not be negative: the product with s.size() is unsigned, and reserve would be asked for a
// huge size.
std::string repeat(const std::string &s, int n) {
  std::string r;
  r.reserve(s.size() * n);
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// The name is also the stem of the input file, so a row that expects a position spells it out, as
// in "comment-at-eof.c:2". It goes into the command line unquoted and must be a plain shell word.
struct Case {
  const char *name;
  std::string text;
  int status;         // 0: clean output, nothing on standard error; 1: errors reported
  std::string expect; // text that standard error must hold (status 1), or that the output must hold
};

class ZkcppBadInput : public testing::Test {
protected:
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/zkcpp-bad-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

  void put(const std::string &name, const std::string &text) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    fclose(f);
  }

  void run(const Case &c) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(c.name) + ".c";
    put(file, c.text);
    std::string emu = ZK_EMULATOR;
    // Changing into the directory first lets zkcpp see a bare file name, so its reports begin with
    // that name and not with the random path.
    std::string cmd = "cd '" + dir + "' && " + (emu.empty() ? "" : emu + " ") +
                      ZK_BINARY_DIR "/cmd/cc/zkcpp " + file + " >.out 2>.err";
    int st = system(cmd.c_str());
    // This is the shell's status. A zkcpp killed by a signal may show up as 128 plus the signal
    // number, which then fails the comparison below, as rows expect 0 or 1.
    ASSERT_TRUE(WIFEXITED(st)) << "status " << st;
    std::string out = slurp(dir + "/.out"), err = slurp(dir + "/.err");
    EXPECT_EQ(WEXITSTATUS(st), c.status) << err.substr(0, 600);
    // A sanitizer can end with the same status 1 that the error rows expect, or print and go on,
    // so its words are searched for separately.
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err.substr(0, 2000);
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err.substr(0, 2000);
    if (c.status == 0) {
      EXPECT_EQ(err, "");
      EXPECT_NE(out.find(c.expect), std::string::npos) << out.substr(0, 600);
      return;
    }
    // Every report names the file and a line: "name.c:N: message".
    std::regex line("[^\n:]+:[0-9]+: [^\n]*\n");
    for (size_t at = 0; at < err.size();) {
      size_t nl = err.find('\n', at);
      ASSERT_NE(nl, std::string::npos) << "unterminated report";
      std::string one = err.substr(at, nl + 1 - at);
      EXPECT_TRUE(std::regex_match(one, line)) << one.substr(0, 300);
      at = nl + 1;
    }
    EXPECT_NE(err.find(c.expect), std::string::npos) << err.substr(0, 600);
  }
};

TEST_F(ZkcppBadInput, EndsWithAStatusAndLineNumbers) {
  const std::string name(10000, 'n');
  const std::string mib(1 << 20, 'x');
  const Case cases[] = {
      // Unterminated constructs at the end of the file.
      {"comment-at-eof", "int a;\n/* open\nmore", 1, "comment-at-eof.c:2: unterminated comment\n"},
      {"string-at-eof", "int a;\nchar *s = \"open", 0, "\"open"},
      {"char-at-eof", "int c = 'x", 0, "'x"},
      {"define-at-eof", "#define X 1 \\", 1, "define-at-eof.c:1: eof in a macro: X"},
      {"define-comment-at-eof", "#define F(a) a /* open", 1,
       "define-comment-at-eof.c:1: comment and newline in define: F"},
      {"define-params-at-eof", "#define G(a,", 1, "syntax in #define: G"},
      {"call-at-eof", "#define f(a) a\nf(1, ", 1, "call-at-eof.c:2: argument mismatch expanding: f"},
      {"include-at-eof", "#include \"open", 1, "syntax in #include"},
      // Names and lines far beyond every buffer.
      {"long-name", "int " + name + ";\n", 0, name},
      {"long-macro-name", "#define " + name + " 1\nx " + name + "\n", 1, "symbol too large"},
      {"long-ifdef-name", "#ifdef " + name + "\nskipped\n#endif\nkept\n", 1, "symbol too large"},
      {"long-include-name", "#include \"" + name + "\"\n", 1,
       "long-include-name.c:1: #include name too long"},
      {"long-line-name", "#line 7 \"" + name + "\"\n", 1, "long-line-name.c:1: #line name too long"},
      {"mib-line", "int x = " + mib + ";\n", 0, mib},
      {"mib-define", "#define BIG " + mib + "\nBIG\n", 1, "mib-define.c:2: macro expansion too long: BIG"},
      {"mib-argument", "#define f(a) a\nf(" + mib + ")\n", 1, "too much text in macro expansion: f"},
      // Nesting, self-inclusion and recursion.
      {"deep-ifdef-skipped", repeat("#ifdef U\n", 10000) + "in\n" + repeat("#endif\n", 10000) + "out\n", 0,
       "out"},
      {"deep-ifdef-taken", "#define D\n" + repeat("#ifdef D\n", 10000) + "in\n" + repeat("#endif\n", 10000),
       0, "in"},
      {"self-include", "#include \"self-include.c\"\nx\n", 1, "nested too deeply"},
      {"recursive-macros", "#define a b\n#define b a\n#define f(x) f(x) g\na b f(1)\n", 0, "a b f(1) g"},
      // Bytes that are no text.
      {"nul-bytes", std::string("int a;\0int b;\n#define N\0X 1\nN\n", 30), 0, "int b;"},
      // NULs in an argument read partly from an expansion's text: the
      // argument ends at the first, as one read from the file does.
      {"nul-in-arguments",
       "#define g(x) f(x\n#define f(a, b) [a|b]\ng(1)" + std::string(30, '\0') + "z, 2)\nf(3" +
           std::string(30, '\0') + "z, 4)\n",
       0, "[1| 2]\n[3| 4]"},
      {"invalid-utf8", "\xff\xfe int \xc3(;\n#define \x80 2\n\x80\n", 0, "\xff\xfe int \xc3(;\n\n2\n"},
  };
  for (const Case &c : cases) run(c);
}

} // namespace
