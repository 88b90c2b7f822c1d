// zkcpp as a program: output and line markers, exit statuses, rescanning,
// hostile input, and the bundled example preprocessed, compiled and run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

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

class Zkcpp : public testing::Test {
protected:
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/zkcpp-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

  void put(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    size_t slash = path.rfind('/');
    ASSERT_EQ(system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()), 0);
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }

  // Runs a shell command line in dir; stdout and stderr are kept apart.
  Result shell(const std::string &cmd) {
    std::string line = "cd '" + dir + "' && " + cmd + " >'" + dir + "/.out' 2>'" + dir + "/.err'";
    int st = system(line.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(dir + "/.out");
    r.err = slurp(dir + "/.err");
    return r;
  }

  Result zkcpp(const std::string &args) {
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
  Result r = zkcpp("-o out.i t.c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir + "/out.i"), "# 1 \"t.c\"\n\n\n\n\n\n"
                                   "A B f(2)+1 [A] [g(1)] \"A f(1)\" 'A' 0xA1e+A A_B .5A\n"
                                   "\n\n y \n");
}

TEST_F(Zkcpp, CommandLineDefinitionsIncludeListAndTraces) {
  put("src/t.c", "#include \"a.h\"\n#include <a.h>\nV W\n");
  put("src/a.h", "src\n");
  put("inc/a.h", "inc\n");
  Result r = zkcpp("-I inc -D V -DW=two -d m -o out.i src/t.c");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "#define (-D) V 1\n#define (-D) W two\n#expand V 1\n#expand W two\n");
  EXPECT_EQ(slurp(dir + "/out.i"), "# 1 \"src/t.c\"\n\n"
                                   "# 1 \"src/a.h\"\nsrc\n\n"
                                   "# 1 \"inc/a.h\"\ninc\n"
                                   "# 3 \"src/t.c\"\n"
                                   "1 two\n");
}

TEST_F(Zkcpp, ExitStatuses) {
  put("t.c", "#bogus\nint x;\n#ifdef NOPE\n");
  put("ok.c", "int x;\n");
  Result r = zkcpp("t.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "t.c:1: unknown #: bogus\nt.c:4: eof in skipped #if(n)def/#else group\n");
  r = zkcpp("missing.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zkcpp: cannot open missing.c: No such file or directory\n");
  const char *usage = "usage: zkcpp [-I dir]... [-D name[=value]]... [-d m] [-d f] [-o out] file.c\n";
  for (const char *bad : {"", "ok.c ok.c", "-x ok.c", "-d z ok.c", "ok.c -I"}) {
    r = zkcpp(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.err, usage) << bad;
  }
  r = zkcpp("ok.c");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Zkcpp, HostileInputEndsCleanly) {
  // Every byte value, unclosed constructs at the end, a file that includes itself.
  std::string all;
  for (int i = 0; i < 256; i++) all += static_cast<char>(i);
  put("bytes.c", all + "\n#" + all + "\n#define " + all + "\n");
  put("self.h", "#include \"self.h\"\n");
  put("self.c", "#include \"self.h\"\n");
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
    EXPECT_LE(r.status, 1) << t;
  }
}

TEST_F(Zkcpp, BundledExampleRuns) {
  std::string cmd = "ZK_EMULATOR='" + std::string(ZK_EMULATOR) +
                    "' " ZK_SOURCE_DIR "/examples/run.sh " ZK_BINARY_DIR "/cmd/cc/zkcpp";
  Result r = shell(cmd);
  ASSERT_EQ(r.status, 0) << r.err;
  size_t at = r.out.find("---- output\n");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at + 12), "note       MAX(a, b) and SQUARE(x) stay as written in strings\n"
                                   "square     6 x 6: area 36, perimeter 24\n"
                                   "strip      3 x 15: area 45, perimeter 36\n"
                                   "slab       12 x 9: area 108, perimeter 42\n"
                                   "report     largest area 108, its square 11664\n"
                                   "config     level 2, scale 3\n");
}

} // namespace
