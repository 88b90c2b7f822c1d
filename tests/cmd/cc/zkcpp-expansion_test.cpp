// zkcpp's macro expansion against C's rules: a table of the rules case by
// case, and gcc -E -P on generated macro-heavy files in zkcpp's dialect (no
// #if, no # or ## in bodies, every function-like name called or passed to a
// macro that calls it): macros built from other function-like macros, macro
// names passed as arguments, names bound late to a '(' after them,
// __VA_ARGS__ forwarded, macros that name themselves, and calls spread over
// lines inside arguments. Token streams are compared, statement by statement.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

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

// C's tokens of text, without line markers; punctuators of two and three
// characters are taken whole.
std::vector<std::string> tokens(const std::string &text) {
  static const char *const kLong[] = {"<<=", ">>=", "...", "->", "++", "--", "<<", ">>",
                                      "<=",  ">=",  "==",  "!=", "&&", "||", "+=", "-=",
                                      "*=",  "/=",  "%=",  "&=", "|=", "^=", "##"};
  std::vector<std::string> out;
  size_t i = 0;
  bool bol = true;
  while (i < text.size()) {
    unsigned char c = text[i];
    if (bol && c == '#') { // a line marker
      while (i < text.size() && text[i] != '\n') i++;
      continue;
    }
    if (c == '\n') {
      bol = true;
      i++;
      continue;
    }
    if (isspace(c)) {
      i++;
      continue;
    }
    bol = false;
    size_t j = i + 1;
    if (isalpha(c) || c == '_') {
      while (j < text.size() && (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) j++;
    } else if (isdigit(c) || (c == '.' && j < text.size() && isdigit(static_cast<unsigned char>(text[j])))) {
      while (j < text.size()) {
        unsigned char d = text[j];
        if (isalnum(d) || d == '_' || d == '.') {
          j++;
        } else if ((d == '+' || d == '-') && strchr("eEpP", text[j - 1]) != nullptr) {
          j++;
        } else {
          break;
        }
      }
    } else {
      for (const char *p : kLong) {
        size_t n = strlen(p);
        if (text.compare(i, n, p) == 0) {
          j = i + n;
          break;
        }
      }
    }
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The statements "int vN = ... ;" of a token stream, by N.
std::vector<std::string> statements(const std::vector<std::string> &t, size_t count) {
  std::vector<std::string> st(count);
  for (size_t i = 0; i + 1 < t.size(); i++) {
    if (t[i] != "int" || t[i + 1].size() < 2 || t[i + 1][0] != 'v') continue;
    size_t n = strtoul(t[i + 1].c_str() + 1, nullptr, 10);
    if (n >= count) continue;
    std::string s;
    for (size_t j = i + 2; j < t.size() && t[j] != ";" && t[j] != "int"; j++) s += t[j] + " ";
    st[n] = s;
  }
  return st;
}

struct Ran {
  int status;
  std::string out;
};

Ran run(const std::string &cmd, const std::string &out) {
  int st = system((cmd + " >'" + out + "' 2>/dev/null").c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(out)};
}

// A random file of macros and statements that use them.
class Generator {
public:
  explicit Generator(unsigned seed) : rnd_(seed) {}

  std::string file(int statements) {
    std::string text = "#define ADD(a, b) ((a) + (b))\n"
                       "#define MUL(a, b) ((a) * (b))\n"
                       "#define NEG(x) (-(x))\n"
                       "#define ID(x) x\n"
                       "#define SQ(x) ((x)*(x))\n"
                       "#define APPLY(f, x) f(x)\n"
                       "#define APPLY2(f, x, y) f(x, y)\n"
                       "#define TWICE(f, x) f(f(x))\n"
                       "#define COMPOSE(f, g, x) f(g(x))\n"
                       "#define VA(...) ADD(__VA_ARGS__)\n"
                       "#define VF(f, ...) f(__VA_ARGS__)\n"
                       "#define FIRST(a, ...) a\n"
                       "#define SELF(x) SELF(x) + x\n"
                       "#define REC REC + 1\n"
                       "#define LATE1 ADD\n"
                       "#define LATE2 MUL\n"
                       "#define LATE3 NEG\n"
                       "#define PICK(f) f\n"
                       "#define O1 7\n"
                       "#define O2 (O1 + y)\n"
                       "#define O3 SQ(O1)\n";
    unary_ = {"NEG", "ID", "SQ"};
    binary_ = {"ADD", "MUL"};
    // Macros built from the ones before them.
    for (int k = 0; k < 12; k++) {
      int n = 1 + static_cast<int>(rnd_() % 3);
      std::string name = "F" + std::to_string(k);
      std::vector<std::string> params;
      for (int i = 0; i < n; i++) params.push_back(std::string(1, static_cast<char>('p' + i)));
      params_ = params;
      std::string def = "#define " + name + "(";
      for (int i = 0; i < n; i++) def += (i ? ", " : "") + params[i];
      def += ") " + expr(2, true) + "\n";
      text += def;
      if (n == 1) unary_.push_back(name);
      if (n == 2) binary_.push_back(name);
      if (n == 3) ternary_.push_back(name);
    }
    params_.clear();
    for (int s = 0; s < statements; s++) text += "int v" + std::to_string(s) + " = " + expr(3, false) + ";\n";
    return text;
  }

private:
  std::string pick(const std::vector<std::string> &v) { return v[rnd_() % v.size()]; }

  // An argument list of k expressions; outside a body a line may break
  // after a comma.
  std::string args(int k, int depth, bool body) {
    std::string s = "(";
    for (int i = 0; i < k; i++) {
      if (i > 0) s += !body && rnd_() % 4 == 0 ? ",\n  " : ", ";
      s += expr(depth - 1, body);
    }
    return s + ")";
  }

  std::string expr(int depth, bool body) {
    unsigned r = depth <= 0 ? rnd_() % 3 : rnd_() % 23;
    switch (r) {
    case 0:
      return std::to_string(rnd_() % 10);
    case 1:
      return body && !params_.empty() ? pick(params_) : "y";
    case 2:
      return pick({"O1", "O2", "O3", "REC", "z"});
    case 3:
    case 4:
      return pick(unary_) + args(1, depth, body);
    case 5:
    case 6:
      return pick(binary_) + args(2, depth, body);
    case 7:
      return ternary_.empty() ? "w" : pick(ternary_) + args(3, depth, body);
    case 8:
      return "APPLY(" + pick(unary_) + ", " + expr(depth - 1, body) + ")";
    case 9:
      return "APPLY2(" + pick(binary_) + ", " + expr(depth - 1, body) + ", " + expr(depth - 1, body) + ")";
    case 10:
      return "TWICE(" + pick(unary_) + ", " + expr(depth - 1, body) + ")";
    case 11:
      return "COMPOSE(" + pick(unary_) + ", " + pick(unary_) + ", " + expr(depth - 1, body) + ")";
    case 12:
      return "VA" + args(2, depth, body);
    case 13:
      return "VF(" + pick(binary_) + ", " + expr(depth - 1, body) + ", " + expr(depth - 1, body) + ")";
    case 14:
      return pick({"LATE1", "LATE2"}) + args(2, depth, body);
    case 15:
      return "LATE3" + args(1, depth, body);
    case 16:
      return "PICK(" + pick(unary_) + ")" + args(1, depth, body);
    case 17:
      return "SELF" + args(1, depth, body);
    case 18:
      return "FIRST(" + expr(depth - 1, body) + ", " + expr(depth - 1, body) + ", 0)";
    case 19: // a macro's name given to itself, or to another, then called: ID(ID)(7)
      return pick(unary_) + "(" + pick(unary_) + ")" + args(1, depth, body);
    case 20:
      return "APPLY(APPLY, " + pick(unary_) + ")" + args(1, depth, body);
    case 21: // a name right after a call: the two must stay two
      return "(" + pick({"ID(y)", "ID(O1)", "FIRST(y, 1)", "ID(1)"}) + pick({"y", "1", "x2", ".5"}) + ")";
    default:
      return "(" + expr(depth - 1, body) + " - " + expr(depth - 1, body) + ")";
    }
  }

  std::mt19937 rnd_;
  std::vector<std::string> unary_, binary_, ternary_, params_;
};

std::string joined(const std::vector<std::string> &t) {
  std::string s;
  for (const std::string &one : t) s += (s.empty() ? "" : " ") + one;
  return s;
}

// Each row: a file, and the tokens of its output as a conforming C
// preprocessor gives them.
TEST(ZkcppExpansion, TheRulesCaseByCase) {
  const char *const kBase = "#define MUL(a, b) ((a) * (b))\n"
                            "#define ADD(a, b) ((a) + (b))\n"
                            "#define SQ2(x) MUL(x, x)\n"
                            "#define G(a) ADD(a, 1)\n"
                            "#define CALL(f, x) f(x)\n"
                            "#define SQ(x) ((x)*(x))\n"
                            "#define ID(x) x\n"
                            "#define f(x) x\n";
  const struct {
    const char *text;
    const char *want;
  } cases[] = {
      // Arguments are expanded before they replace the parameters, also
      // when they reach a macro through another macro's body.
      {"SQ2(SQ2(y))", "( ( ( ( y ) * ( y ) ) ) * ( ( ( y ) * ( y ) ) ) )"},
      {"G(G(5))", "( ( ( ( 5 ) + ( 1 ) ) ) + ( 1 ) )"},
      {"#define COMMA ,\n#define H(a) TWO(a)\n#define TWO(a, b) [a|b]\nH(COMMA)", "[ | ]"},
      // A function-like name at an argument's end takes no '(' from after it.
      {"#define Q(x) x ok\nQ(f)(1)", "f ok ( 1 )"},
      // Painting: a name met in its own macro's expansion never expands again.
      {"CALL(CALL, SQ)(4)", "CALL ( SQ ) ( 4 )"},
      {"ID(ID)(7)", "ID ( 7 )"},
      {"#define foo(x) bar x\nfoo(foo) (2)", "bar foo ( 2 )"},
      {"#define P(x) Z(P)\n#define Z(x) x(1)\nP(0)", "P ( 1 )"},
      {"#define foo foo + 1\nfoo", "foo + 1"},
      {"#define SELF(x) SELF(x) + x\nSELF(SELF(1))", "SELF ( SELF ( 1 ) + 1 ) + SELF ( 1 ) + 1"},
      // Late binding: a name at an expansion's end takes its '(' from the text after it.
      {"#define LATE MUL\nLATE(2, 3)", "( ( 2 ) * ( 3 ) )"},
      {"SQ\t(2) ID \t(3)", "( ( 2 ) * ( 2 ) ) 3"}, // blanks before the '(' are tabs too
      {"#define FA(a) a*GA\n#define GA(a) FA(a)\nFA(2)(9)", "2 * 9 * GA"},
      {"#define PICK(g) g\nPICK(SQ)(3) PICK(ID)(ID)(8)", "( ( 3 ) * ( 3 ) ) ID ( 8 )"},
      // Blanks may stand before that '(', in the text after and in the body.
      {"#define LB MUL\n#define SP MUL \t(4, 5)\nLB \t(2, 3) SP", "( ( 2 ) * ( 3 ) ) ( ( 4 ) * ( 5 ) )"},
      // __VA_ARGS__ forwarded to another macro.
      {"#define VF(g, ...) g(__VA_ARGS__)\n#define V(...) VF(ADD, __VA_ARGS__)\nV(1, SQ(2))",
       "( ( 1 ) + ( ( ( 2 ) * ( 2 ) ) ) )"},
      // Empty arguments, also as the first text the expansions write.
      {"ADD(, 2) MUL(1, )", "( ( ) + ( 2 ) ) ( ( 1 ) * ( ) )"},
      // Calls spread over lines inside arguments.
      {"ADD(MUL(1,\n 2),\n SQ(\n3))", "( ( ( ( 1 ) * ( 2 ) ) ) + ( ( ( 3 ) * ( 3 ) ) ) )"},
      // Tokens from different places that would join are kept apart.
      {"f(a)b f(1)2 f(+)+ f(x).5", "a b 1 2 + + x .5"},
      {"ID(f(a)b f(1)2 f(+)+)", "a b 1 2 + +"}, // also inside an argument
      {"#define E\n#define M -\n+E+ -M x/**/E/**/y", "+ + - - x y"},
      {"#define J(a, b) a/**/b\nJ(x, y) J(-, -)", "x y - -"},
      {"#define DOT(a) a.\nID(.)5 DOT(x)5 ID(.5) ID(.)ID(5) .5", ". 5 x . 5 .5 . 5 .5"},
      // A number in a body whose letters could name macros is read whole,
      // not copied up to its first letter.
      {"#define A OOPS\n#define _x und\n#define N 1A 3_x\nN ID(N)", "1A 3_x 1A 3_x"},
      // Text of a result that can no longer expand is copied, not read
      // again: a painted name keeps its paint through the copy into an
      // argument and a call's arguments; a call may still take copied text
      // as its arguments; a function-like name at an argument's end still
      // takes a '(' of the body.
      {"#define CALL1(g) g(1)\n#define AP(a) ID(a)\nAP(CALL1(ID(ID))) ID(CALL1(ID(ID)))",
       "ID ( 1 ) ID ( 1 )"},
      {"#define OBJ (1 + 2)\n#define APPLY(g, a) g(a) + a\nAPPLY(SQ, OBJ) ID(OBJ)OBJ",
       "( ( ( 1 + 2 ) ) * ( ( 1 + 2 ) ) ) + ( 1 + 2 ) ( 1 + 2 ) ( 1 + 2 )"},
      {"#define TAIL(a) a (1) a\nTAIL(SQ) TAIL(ID(SQ))", "( ( 1 ) * ( 1 ) ) SQ ( ( 1 ) * ( 1 ) ) SQ"},
      // A result that reads back as it stands is written at once, into an
      // argument too, with its painted names: ID stays painted in F1's
      // result, through G1's argument and G1's result read again.
      {"#define F1(x) x\n#define K k\n#define G1(x) K x(7)\nG1(F1(ID(ID))) F1(F1(ID(ID)))(8)",
       "k ID ( 7 ) ID ( 8 )"},
      // A call begun in one text and gathered from the next: commas and
      // parentheses inside constants stay in the argument (the tokens here
      // split constants into characters).
      {"#define F(a) [a]\nID(F)(\"a\\\"b,c\" '\\'' ')' x)", "[ \" a \\ \" b , c \" ' \\ ' ' ' ) ' x ]"},
      {"#define F(a, b) [a|b]\nID(F)(\"x\\\\\", ')')", "[ \" x \\ \\ \" | ' ) ' ]"},
      {"#define F(a) [a]\n#define R F(\nR \"(\" '(' )", "[ \" ( \" ' ( ' ]"},
      // A name read from a text that ended while the arguments were gathered:
      // its macro expands unless that text's own set hid it.
      {"#define h(x) x + 2\n#define K ID(h\nK)(3))", "3 + 2 )"},
      {"#define g ID(g\ng) g)", "g g"},
      {"#define N ID(N\nN))", "N )"},
      // Also from a text below the one the call began in, both read to
      // their end before the call's ')' in the file.
      {"#define OPEN ID(\n#define M OPEN M\nM )", "M"},
      // The rest of such a call, gathered from the file, is taken as written.
      {"#define K ID(h\n#define K2() ID(h\nK xy) K 12 x+=1) K2()xy)", "h xy h 12 x += 1 h xy"},
  };
  char tmpl[] = "/tmp/zkcpp-rules-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, path = dir + "/t.c";
  for (const auto &c : cases) {
    std::string text = std::string(kBase) + c.text + "\n";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    Ran mine = run(ZK_EMULATOR " " ZK_BINARY_DIR "/cmd/cc/zkcpp '" + path + "'", dir + "/out");
    EXPECT_EQ(mine.status, 0) << c.text;
    EXPECT_EQ(joined(tokens(mine.out)), c.want) << c.text;
  }
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// An argument without names, of a call whose arguments were rewritten
// because a painted name stands among them (m inside h's result), is copied
// onto the expansions' scratch text, which the arguments of the calls under
// way have nearly filled: the copy must not read the room it leaves.
TEST(ZkcppExpansion, ANamelessArgumentIsCopiedWhileTheScratchGrows) {
  const std::string ones(1900, '1'), threes(1900, '3');
  const std::string text = "#define f(a, b) a b\n#define h(x) f(x, " + ones +
                           ")\n#define m h(m)\n#define g(x, y) x y\ng(" + threes + ", m)\n";
  char tmpl[] = "/tmp/zkcpp-scratch-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, path = dir + "/t.c";
  FILE *out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(text.data(), 1, text.size(), out);
  fclose(out);
  Ran mine = run(ZK_EMULATOR " " ZK_BINARY_DIR "/cmd/cc/zkcpp '" + path + "'", dir + "/out");
  EXPECT_EQ(mine.status, 0);
  EXPECT_EQ(joined(tokens(mine.out)), threes + " m " + ones);
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(ZkcppExpansion, GeneratedMacroHeavyFilesGiveGccsTokens) {
  if (!std::string(ZK_EMULATOR).empty() || system("command -v gcc >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs a native gcc";
  char tmpl[] = "/tmp/zkcpp-gcc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  constexpr int kFiles = 8, kStatements = 400;
  int differ = 0, shown = 0;
  for (int f = 0; f < kFiles; f++) {
    std::string text = Generator(1000 + f).file(kStatements);
    std::string path = dir + "/g" + std::to_string(f) + ".c";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    Ran mine = run(ZK_BINARY_DIR "/cmd/cc/zkcpp '" + path + "'", dir + "/mine");
    Ran gcc = run("gcc -E -P -x c '" + path + "'", dir + "/gcc");
    ASSERT_EQ(gcc.status, 0) << path;
    EXPECT_EQ(mine.status, 0) << path;
    std::vector<std::string> a = statements(tokens(mine.out), kStatements);
    std::vector<std::string> b = statements(tokens(gcc.out), kStatements);
    for (int s = 0; s < kStatements; s++) {
      if (a[s] == b[s]) continue;
      differ++;
      if (shown++ < 5) ADD_FAILURE() << path << ": v" << s << "\n zkcpp: " << a[s] << "\n gcc:   " << b[s];
    }
  }
  EXPECT_EQ(differ, 0) << "of " << kFiles * kStatements << " statements";
  if (differ == 0) {
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
}

} // namespace
