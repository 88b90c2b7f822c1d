// Directive module: dispatch and skipping, stored macro forms, expansion,
// #include search, #line, #pragma and the line history, traces.
#include "cc_test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace cctest;
using namespace std::string_literals;

// Every path the directive module tries to open (the test links with --wrap=zkopen).
static std::vector<std::string> opened;
extern "C" int __real_zkopen(const char *path, int mode);
// With --wrap, calls to zkopen from other objects land here, and __real_zkopen reaches the real
// function. The path is stored before the open is tried, so failed attempts are listed too, in the
// order they were made. The vector holds a copy, so the caller may reuse its buffer.
extern "C" int __wrap_zkopen(const char *path, int mode) {
  opened.push_back(path);
  return __real_zkopen(path, mode);
}

namespace {

// The members are borrowed pointers. A case built from c_str() of a temporary is good only within
// the call to check() that uses it, because the temporary dies at the end of that full expression.
struct DirectiveCase {
  const char *input; // t.c, read through drive()
  const char *err;
  const char *text; // what drive() returns
};

// Compares both channels exactly: the reports printed while the input is read, and the text that
// drive() passes through. Both checks carry the input in their message, since a failure inside a
// table loop would not otherwise tell which case it was.
void check(const DirectiveCase &c) {
  feed(c.input);
  std::string text;
  Captured got = capture([&] { text = drive(); });
  EXPECT_EQ(got.err, c.err) << c.input;
  EXPECT_EQ(text, c.text) << c.input;
}

TEST(Directives, DispatchAndLineDiscipline) {
  const DirectiveCase cases[] = {
      {"#\nnext\n", "", "next\n"},
      {"# 12 \"x.c\"\nnext\n", "", "next\n"},
      {"#endif\nnext\n", "", "next\n"},
      {"#endif junk (\nnext\n", "", "next\n"},
      {"#foo bar\nnext\n", "t.c:1: unknown #: foo\n", "next\n"},
      {"  #  undef X extra\nnext\n", "", "  next\n"},
      {"#undef\nnext\n", "t.c:1: syntax in #undef\n", "next\n"},
      {"#undef 1\nnext\n", "t.c:1: syntax in #undef\n", "next\n"},
      // Bytes above 127 are letters of names; DEL (127) is none.
      {"#undef \x7f\nnext\n", "t.c:1: syntax in #undef\n", "next\n"},
      {"#ifdef X\x7f\nnext\n", "t.c:1: syntax in #if(n)def\n", "next\n"},
      {"#ifndef X\x80\nnext\n", "", "next\n"},
      {"#ifndef X\xff\nnext\n", "", "next\n"},
      {"#ifdef X junk\nnext\n", "t.c:1: syntax in #if(n)def\n", "next\n"},
      {"#ifdef\nnext\n", "t.c:1: syntax in #if(n)def\n", "next\n"},
      {"#ifndef X /* note */\nnext\n", "", "next\n"},
      {"#ifndef X /* note */;\nnext\n", "", "next\n"},
      {"#ifndef X /* note **/;\nnext\n", "", "next\n"},
      // Only the one character after the comment is dropped.
      {"#ifndef X /* note */ ;\nnext\n", "t.c:1: syntax in #if(n)def\n", "next\n"},
      {"#ifndef X // note\nnext\n", "", "next\n"},
      {"#ifndef X /* a\nb */\nnext\n", "t.c:1: comment across newline\n", "b */\nnext\n"},
      {"#ifndef X /* a */ b\nnext\n", "t.c:1: syntax in #if(n)def\n", "next\n"},
      {"#ifndef X / b\nnext\n", "t.c:1: syntax in #if(n)def\n", "next\n"},
  };
  for (const auto &c : cases) check(c);
}

// Only a '#' that is the first nonblank of its line counts while skipping, and only #ifdef and
// #ifndef open a nested level. In the first case "#if 1" does not, so the single #endif closes the
// group and Y is read. In the nested case A is undefined: "#ifdef B" raises the level to 1, its
// #else is passed over, its #endif lowers the level to 0, and the next #else ends the skip, so
// "in" is read.
TEST(Directives, ConditionalsSkipWholeGroups) {
  const DirectiveCase cases[] = {
      // Directives inside a skipped group are not run; blanks may surround the '#'.
      {"#ifdef X\n#if 1\n#define Y 1\n#include <none.h>\n#bogus\n  #  endif\nY\n", "", "Y\n"},
      {"#ifdef X\nx #endif\n#endif\nnext\n", "", "next\n"},
      {"#ifdef X\n#endif tail (\nnext\n", "", "next\n"},
      {"#ifndef X\nin\n#else\nout\n#endif\nnext\n", "", "in\nnext\n"},
      {"#ifdef X\nout\n#else\nin\n#endif\nnext\n", "", "in\nnext\n"},
      {"#ifdef A\n#ifdef B\n#else\n#endif\n#else\nin\n#endif\n", "", "in\n"},
      {"#ifdef A\n#ifndef B\nx\n#endif\nout\n#endif\nnext\n", "", "next\n"},
      // #else while processing skips to the #endif at its level, past other #else lines.
      {"#else\na\n#else\nb\n#ifdef Q\n#endif\nc\n#endif\nnext\n", "", "next\n"},
      {"#else extra\nskipped\n#endif\nnext\n", "", "next\n"},
      // Skipped text is not tokenised: a '#' in a comment still counts, quotes mean nothing.
      {"#ifdef X\n/*\n#endif */\nnext\n", "", "next\n"},
      {"#ifdef X\n\" #endif\nnext\n#endif\nin\n", "", "in\n"},
      {"#ifdef X\n#ifdefined\n#endif\nnext\n", "", "next\n"},
      {"#ifdef X\n\t \f#endif\nnext\n", "", "next\n"},
      // A stray #endif is silent; a group still open at the end is reported
      // at the directive that began the skip.
      {"#endif\n#endif\nnext\n", "", "next\n"},
      {"#ifdef X\nnever closed\n", "t.c:1: eof in skipped #if(n)def/#else group\n", ""},
      {"a\n#else\n#ifdef Y\n#endif\nnever closed\n", "t.c:2: eof in skipped #if(n)def/#else group\n", "a\n"},
      {"#ifndef X\nopen group processed\n", "", "open group processed\n"},
  };
  for (const auto &c : cases) check(c);
}

// A macro with an empty body still counts as defined, because the test is whether the symbol has a
// stored form and not whether that form has any text.
TEST(Directives, DefinedMacrosSelectGroupsAndUndefEndsThem) {
  const DirectiveCase cases[] = {
      {"#define X\n#ifdef X\nin\n#endif\n#ifndef X\nout\n#endif\n", "", "in\n"},
      {"#define X\n#undef X junk\n#ifdef X\nout\n#endif\nnext\n", "", "next\n"},
      {"#undef NEVER\nnext\n", "", "next\n"},
      // A directive name defined as a macro is still the directive.
      {"#define define 1\n#define Y 2\n#ifdef Y\nin\n#endif\n", "", "in\n"},
  };
  for (const auto &c : cases) check(c);
}

// #undef takes its name out of the symbol table, which must still find
// every other name however their probes ran through the slot given up:
// thousands of macros, undefined in a scattered order between new
// definitions, some defined again.
TEST(Directives, UndefLeavesEveryOtherNameInTheTable) {
  constexpr int kNames = 3000;
  std::vector<int> state(kNames, 0); // 0: never defined, 1: a macro, 2: undefined
  std::string text;
  uint32_t r = 12345;
  auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 4 * kNames; round++) {
    int i = static_cast<int>(next() % kNames);
    std::string name = "M" + std::to_string(i);
    if (state[i] == 1 && next() % 3 != 0) {
      text += "#undef " + name + "\n";
      state[i] = 2;
    } else if (state[i] != 1) {
      text += "#define " + name + " " + std::to_string(i) + "\n";
      state[i] = 1;
    }
  }
  feed(text);
  Captured got = capture([] { drive(); });
  EXPECT_EQ(got.err, "");
  int counts[3] = {};
  for (int i = 0; i < kNames; i++) {
    counts[state[i]]++;
    std::string name = "M" + std::to_string(i);
    strcpy(symb, name.c_str());
    Sym *s = find_symb(static_cast<int32>(name.size()));
    if (state[i] == 1) {
      ASSERT_NE(s, nullptr) << name;
      EXPECT_EQ(form(name.c_str(), 1 + std::to_string(i).size() + 1), "\0"s + std::to_string(i) + "\0"s);
    } else {
      EXPECT_EQ(s, nullptr) << name << (state[i] == 2 ? " undefined" : " never defined");
    }
  }
  // The walk gave every state its share.
  EXPECT_GT(counts[1], kNames / 4);
  EXPECT_GT(counts[2], kNames / 4);
}

// The report starts at 497 characters, one below the length of a name that is really cut. 496 pass
// silently; 497 are reported but kept whole; of 600, the first 497 are kept and the other 103 are
// read and dropped, so they do not leak into the body. The macro is defined in each case.
TEST(Directives, LongNamesAreCutAt497Characters) {
  std::string n496(496, 'n'), n497(497, 'n'), n600(600, 'm');
  check({("#define " + n496 + " 1\n#ifdef " + n496 + "\nin\n#endif\n").c_str(), "", "in\n"});
  std::string msg497 = "t.c:1: symbol too large: " + n497 + "\n";
  check({("#define " + n497 + " 1\n").c_str(), msg497.c_str(), ""});
  // The literal "\0001" is two bytes, the octal escape \000 and then the character '1': a macro
  // without parameters whose body is 1.
  EXPECT_EQ(form(n497.c_str(), 2), "\0001"s);
  std::string cut = n600.substr(0, 497);
  std::string msg600 = "t.c:1: symbol too large: " + cut + "\n";
  check({("#define " + n600 + " 1\n").c_str(), msg600.c_str(), ""});
  EXPECT_EQ(form(cut.c_str(), 2), "\0001"s);
}

// Every name read after a '#' is entered in the symbol table, a
// directive's own name too, and again after the table has been emptied;
// a name that skipped text holds is not read, and one that #undef names
// leaves the table, but for a directive's.
TEST(Directives, NamesAfterAHashAreEnteredAfterEachReset) {
  for (int round = 0; round < 2; round++) {
    feed("#define X 1\n#undef X\n#ifdef NO\n#ifndef Q\n#bogus\n#endif\n#else\n#endif\n#pragma p\n#odd\n"
         "#undef ifdef\n#undef Z\n");
    Captured got = capture([] { drive(); });
    EXPECT_EQ(got.err, "t.c:10: unknown #: odd\n");
    for (const char *name :
         {"define", "undef", "ifdef", "NO", "ifndef", "bogus", "endif", "else", "pragma", "p", "odd"}) {
      strcpy(symb, name);
      EXPECT_NE(find_symb(static_cast<int32>(strlen(name))), nullptr) << name << ", round " << round;
    }
    for (const char *name : {"Q", "X", "Z"}) {
      strcpy(symb, name);
      EXPECT_EQ(find_symb(1), nullptr) << name << ", round " << round;
    }
  }
}

// The input may end a text level inside a directive's name, a macro's name
// or its body: reading goes on in the level below as if the text were one.
TEST(Directives, NamesAndBodiesGoOnBelowTheEndOfAText) {
  const struct {
    const char *top, *below;
    const char *text;
    const char *name;
    std::string form;
  } cases[] = {
      {"#def", "ine AB 1\nnext\n", "next\n", "AB",
       "\0"
       "1\0\0"s},
      {"#define AB", "CD 1\nnext\n", "next\n", "ABCD",
       "\0"
       "1\0\0"s},
      {"#define f(a) a+", "a+b\nnext\n", "next\n", "f", "\2#a+#a+b\0\0\0\0"s},
      {"#define X ab", "cd ef\nnext\n", "next\n", "X", "\0abcd ef\0\0\0\0"s},
      {"#ifdef NO\nskip\n#end", "if\nnext\n", "next\n", "NO", "<undefined>"},
      {"#ifdef NO\n#else", "\nin\n#endif\nnext\n", "in\nnext\n", "NO", "<undefined>"},
  };
  for (const auto &c : cases) {
    static std::string top;
    top = c.top;
    feed(c.below);
    newio();
    pushio();
    newtext(nullptr, top.data(), static_cast<int32>(top.size()));
    std::string text;
    Captured got = capture([&] { text = drive(); });
    EXPECT_EQ(got.err, "") << c.top;
    EXPECT_EQ(text, c.text) << c.top;
    EXPECT_EQ(form(c.name, c.form.size()), c.form) << c.top;
  }
}

// Names are read in runs of eight bytes and then one at a time: a name of
// any length, cut anywhere by the end of a text, is still one name, and so
// is the body's.
TEST(Directives, ANameCutAnywhereByTheEndOfATextIsOneName) {
  std::string letters = "abcdefghijklmnopqrstuvwxyz_0123456789";
  for (size_t len = 1; len <= 24; len++) {
    std::string name = "N" + letters.substr(0, len - 1);
    for (size_t cut = 0; cut <= len; cut++) {
      static std::string top;
      top = "#define " + name.substr(0, cut);
      feed(name.substr(cut) + " " + name + "\nnext\n");
      newio();
      pushio();
      newtext(nullptr, top.data(), static_cast<int32>(top.size()));
      std::string text;
      Captured got = capture([&] { text = drive(); });
      EXPECT_EQ(got.err, "") << top;
      EXPECT_EQ(text, "next\n") << top;
      std::string want = "\0"s + name;
      do want += '\0';
      while (want.size() % 4 != 0);
      EXPECT_EQ(form(name.c_str(), want.size()), want) << top;
    }
  }
}

// A body grows a piece of the arena at a time while its text is copied in
// runs: parameter references fall at every place of a piece.
TEST(Define, BodiesLongerThanAPieceKeepEveryByte) {
  for (const char *unit : {"(a)+", "1, a ", "[a]a", "a/2 "}) {
    std::string body, want = "\3";
    for (int i = 0; i < 70; i++) body += unit;
    for (char ch : body + " b") want += ch == 'a' ? "#a"s : ch == 'b' ? "#b"s : std::string(1, ch);
    do want += '\0';
    while (want.size() % 4 != 0);
    feed("#define R(a, b) " + body + " b\nnext\n");
    std::string text;
    Captured got = capture([&] { text = drive(); });
    EXPECT_EQ(got.err, "") << unit;
    EXPECT_EQ(text, "next\n") << unit;
    EXPECT_EQ(form("R", want.size()), want) << unit;
  }
}

struct FormCase {
  const char *input;
  const char *name;
  // The first byte is 0 for a macro without a parameter list, otherwise the number of parameters
  // plus one, with 0x80 added if the last one is "...". So f() gives 1, f(a,b) gives 3 and g(x,
  // ...) gives 0x83. The body follows and ends with a NUL. In a macro with a parameter list, '#'
  // and a letter stand for a parameter, 'a' being the first, and "##" stands for a plain '#'. It
  // is a std::string because the form holds NUL bytes.
  std::string form;
  const char *err;
  const char *text;
};

TEST(Define, StoredFormsByteForByte) {
  const FormCase cases[] = {
      {"#define X\n", "X", "\0\0\0\0"s, "", ""},
      {"#define N 10\n", "N",
       "\0"
       "10\0"s,
       "", ""},
      {"#define f(a,b) a+b\n", "f", "\3#a+#b\0\0"s, "", ""},
      {"#define S(x) \"x\"\n", "S", "\2\"#a\"\0\0\0"s, "", ""},
      {"#define g(x, ...) h(x, __VA_ARGS__)\n", "g", "\x83h(#a, #b)\0\0"s, "", ""},
      {"#define P(a) #a\n", "P", "\2###a\0\0\0"s, "", ""},
      {"#define f (a)\n", "f", "\0(a)\0\0\0\0"s, "", ""},
      {"#define f() x\n", "f", "\1x\0\0"s, "", ""},
      {"#define X \t  a  \n", "X", "\0a  \0\0\0\0"s, "", ""},
      {"#define X\ta\n", "X", "\0a\0\0"s, "", ""},
      {"#define X a/**/b\n", "X", "\0ab\0"s, "", ""},
      {"#define X a/***/b\n", "X", "\0ab\0"s, "", ""},
      {"#define X a // note\nnext\n", "X", "\0a \0\0\0\0"s, "", "next\n"},
      {"#define X a \\\n  b\nnext\n", "X", "\0a   b\0\0"s, "", "next\n"},
      {"#define X a \\\r\nb\n", "X", "\0a b\0\0\0\0"s, "", ""},
      {"#define X a\\\rb\n", "X", "\0a\\b\0\0\0\0"s, "", ""},
      {"#define X a\\b\n", "X", "\0a\\b\0\0\0\0"s, "", ""},
      // Inside quotes a backslash before the newline does not continue the line.
      {"#define S \"a\\\nb\n", "S", "\0\"a\\\0\0\0\0"s, "", "b\n"},
      {"#define S \"a\\\\\nb\"\n", "S", "\0\"a\\b\"\0\0"s, "", ""},
      {"#define S \"\\\"x\" x\n", "S", "\0\"\\\"x\" x\0"s, "", ""},
      {"#define C(x) 'x'\n", "C", "\2'#a'\0\0\0"s, "", ""},
      {"#define f(a,a) a\n", "f", "\3#a\0"s, "", ""},
      {"#define H # x\n", "H", "\0# x\0\0\0\0"s, "", ""},
      {"#define G() # x\n", "G", "\1## x\0\0\0"s, "", ""},
      {"#define v(...) w(__VA_ARGS__)\n", "v", "\x82w(#a)\0\0\0"s, "", ""},
      {"#define f(ab, b) ab b abc\n", "f", "\3#a #b abc\0\0"s, "", ""},
      {"#define X a /* c\nd */ e\nnext\n", "X", "\0a \0"s, "t.c:1: comment and newline in define: X\n",
       "d */ e\nnext\n"},
      {"#define X abc", "X", "\0abc\0\0\0\0"s, "t.c:1: eof in a macro: X\n", ""},
      {"#define X ab\\", "X", "\0ab\\\0\0\0\0"s, "t.c:1: eof in a macro: X\n", ""},
      {"#define X a /* open", "X", "\0a \0"s, "t.c:1: eof in a macro: X\n", ""},
      {"#define S \"a\\", "S", "\0\"a\\\0\0\0\0"s, "t.c:1: eof in a macro: S\n", ""},
      // A comment closed right before the newline still ends the body there.
      {"#define X a /* c */\nnext\n", "X", "\0a \0"s, "", "next\n"},
      // Each quote closes only its own kind of constant.
      {"#define Q(q) '\"q' \"'q\" q\n", "Q", "\2'\"#a' \"'#a\" #a\0"s, "", ""},
      // Inside a constant a comment is text; once it is closed, a comment again.
      {"#define X \"./* c */\"\n", "X", "\0\"./* c */\"\0"s, "", ""},
      {"#define X \"a\" /* c */ 'b' // d\n", "X", "\0\"a\"  'b' \0\0\0"s, "", ""},
      {"#define X 1\n#define X 1\n", "X",
       "\0"
       "1\0\0"s,
       "t.c:2: macro redefined: X\n", ""},
      {"#define f(.. ) x\nnext\n", "f", "\x82x\0\0"s, "t.c:1: bad dots in macro\n", "next\n"},
  };
  for (const auto &c : cases) {
    feed(c.input);
    std::string text;
    Captured got = capture([&] { text = drive(); });
    EXPECT_EQ(got.err, c.err) << c.input;
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(form(c.name, c.form.size()), c.form) << c.input;
  }
}

// A body grows the form a piece at a time, so a long one takes about its own
// size in the arena (measured in a fresh chunk: the old one is used up first).
TEST(Define, ALongBodyTakesAboutItsSizeInTheArena) {
  std::string body(2000, 'b');
  feed("#define LONG " + body + "\n");
  slookup("define");
  slookup("LONG");
  alloc(nhunk);
  const char *start = static_cast<char *>(alloc(0));
  Captured got = capture([] { drive(); });
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(form("LONG", 2002), "\0"s + body + "\0"s);
  EXPECT_GE(hunk - start, 2000);
  EXPECT_LT(hunk - start, 2200);
}

// The limit is 25 parameters, which are stored as the letters 'a' to 'y'.
TEST(Define, ParameterCountAndNameLimits) {
  std::string params, body;
  for (int i = 0; i < 25; i++) {
    params += std::string(i ? "," : "") + "p" + std::to_string(i);
    body += " p" + std::to_string(i);
  }
  feed("#define M25(" + params + ") " + body + "\n");
  Captured got = capture([] { drive(); });
  EXPECT_EQ(got.err, "");
  Sym *s = slookup("M25");
  ASSERT_NE(s->macro, nullptr);
  // The count byte is 25 + 1.
  EXPECT_EQ(s->macro[0], 26);
  EXPECT_EQ(std::string(s->macro + 1, 5), "#a #b");
  // Each reference and the blank after it take three bytes, so parameter i starts at 1 + 3 * i.
  // The last one, i = 24, is at 73 with the letter 'y'; offset 72 is the blank before it and 75
  // the closing NUL.
  EXPECT_EQ(std::string(s->macro + 72, 4), " #y\0"s);

  // One parameter more is refused with two reports, the count and then the general syntax report.
  // The symbol stays undefined and the rest of the line is discarded.
  feed("#define M26(" + params + ",p25) x\nnext\n");
  std::string text;
  got = capture([&] { text = drive(); });
  EXPECT_EQ(got.err, "t.c:1: too many arguments in #define: M26\nt.c:1: syntax in #define: M26\n");
  EXPECT_EQ(text, "next\n");
  EXPECT_EQ(slookup("M26")->macro, nullptr);

  // A body name longer than symb's first size grows it.
  std::string longname(5000, 'q');
  feed("#define L(a) " + longname + " a\n");
  got = capture([] { drive(); });
  EXPECT_EQ(got.err, "");
  std::string want = "\2" + longname + " #a\0"s;
  EXPECT_EQ(form("L", want.size()), want);
}

TEST(Define, BadParameterListsLeaveTheSymbolAndTheNextLine) {
  const DirectiveCase cases[] = {
      {"#define\nnext\n", "t.c:1: syntax in #define\n", "next\n"},
      {"#define 1 x\nnext\n", "t.c:1: syntax in #define\n", "next\n"},
      {"#define f(a,) x\nnext\n", "t.c:1: syntax in #define: f\n", "next\n"},
      {"#define f(..., a) x\nnext\n", "t.c:1: syntax in #define: f\n", "next\n"},
      {"#define f(a b) x\nnext\n", "t.c:1: syntax in #define: f\n", "next\n"},
      {"#define f(a \\\n b) x\nnext\n", "t.c:1: syntax in #define: f\n", " b) x\nnext\n"},
      {"#define f(a\nnext\n", "t.c:1: syntax in #define: f\n", "next\n"},
      {"#define f(.\nnext\n", "t.c:1: bad dots in macro\nt.c:1: syntax in #define: f\n", "next\n"},
      {"#define f(a,\nnext\n", "t.c:1: syntax in #define: f\n", "next\n"},
  };
  for (const auto &c : cases) {
    check(c);
    // A refused definition must leave no half-built form behind, since a non-null macro would make
    // #ifdef and the expansion treat the name as defined.
    EXPECT_EQ(slookup("f")->macro, nullptr) << c.input;
  }
}

TEST(Define, CommandLineForms) {
  struct {
    const char *text;
    const char *name;
    std::string form;
  } cases[] = {
      {"X", "X",
       "\0"
       "1\0"s},
      {"X=abc", "X", "\0abc\0"s},
      {"X=", "X", "\0\0"s},
      {"f(x)=x", "f(x)", "\0x\0"s},
      {"A=b=c", "A", "\0b=c\0"s},
      {"=v", "", "\0v\0"s},
  };
  for (const auto &c : cases) {
    feed("");
    // A block of the text's exact size: the asan preset sees a read past its NUL.
    char *text = strdup(c.text);
    Captured got = capture([&] { dodefine(text); });
    free(text);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(form(c.name, c.form.size()), c.form) << c.text;
  }
  // An earlier definition is replaced without a report.
  feed("#define X 1\n");
  Captured got = capture([] {
    drive();
    dodefine(const_cast<char *>("X=2"));
  });
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(form("X", 3), "\0"
                          "2\0"s);
}

struct ExpandCase {
  const char *defs; // directives read first
  const char *name;
  std::string call; // input right after the name
  std::string result;
  std::string err;
  std::string rest;
};

// Runs the directives of c.defs, expands c.name from the input that follows
// into a buffer of size bytes, and checks the result, reports and leftovers.
void check_expand(const ExpandCase &c, int32 size = kExpandSize) {
  feed(std::string(c.defs) + c.call);
  // The buffer is filled with 'Z' so that an expansion that fails without storing a NUL at the
  // start shows up as text instead of passing for an empty result.
  std::vector<char> b(size, 'Z');
  std::string left;
  Captured got = capture([&] {
    int ch;
    while ((ch = ccgetc()) == '#') domacro();
    // The loop above has to read one character too many to learn that the directives are over. It
    // is pushed back, as it belongs to the call; at the end of input it is negative, which unget()
    // accepts.
    unget(ch);
    macexpandn(slookup(c.name), b.data(), size);
    // Draining the input here, inside the capture, puts any report raised by the remaining text
    // into got.err along with those of the expansion.
    left = rest();
  });
  std::string where = c.defs + c.call;
  EXPECT_EQ(std::string(b.data()), c.result) << where;
  EXPECT_EQ(got.err, c.err) << where;
  EXPECT_EQ(left, c.rest) << where;
}

const char kF[] = "#define f(a,b) a+b\n";

TEST(Expand, ArgumentGathering) {
  const ExpandCase cases[] = {
      {kF, "f", "(1, (2,3));", "1+ (2,3)", "", ";"},
      {kF, "f", "  (x,y)z", "x+y", "", "z"},
      {kF, "f", "(\")\", ',')", "\")\"+ ','", "", ""},
      {kF, "f", "(\"a\\\"b,\", '\\'')", "\"a\\\"b,\"+ '\\''", "", ""},
      {kF, "f", "(a /* , */, b)", "a  + b", "", ""},
      {kF, "f", "(a /* x **/, b)", "a  + b", "", ""},
      {kF, "f", "(a // c\n, b)", "a  + b", "", ""},
      {kF, "f", "(a/b, c)", "a/b+ c", "", ""},
      // Quotes, comments and newlines right after other text keep their rules.
      {kF, "f", "(a\"b,c\", d'e,'\nf/* , */g)", "a\"b,c\"+ d'e,' f g", "", ""},
      {kF, "f", "(1,\n2\n)", "1+ 2 ", "", ""},
      {kF, "f", "((a,b),(c))", "(a,b)+(c)", "", ""},
      // A backslash in a constant takes even a newline along, unchanged.
      {kF, "f", "(\"a\\\nb\", 2)", "\"a\\\nb\"+ 2", "", ""},
      // A NUL byte is stored like any other; the argument's text ends at it.
      {kF, "f", "(\0b, c)"s, "+ c", "", ""},
      {kF, "f", "(a\0b, c)"s, "a+ c", "", ""},
      {"#define one(x) [x]\n", "one", "( )", "[ ]", "", ""},
      {"#define z() Z\n", "z", "()", "Z", "", ""},
      {"#define v(...) w(__VA_ARGS__)\n", "v", "(a,b)", "w(a,b)", "", ""},
      {"#define g(x, ...) h(x, __VA_ARGS__)\n", "g", "(1,)", "h(1, )", "", ""},
      {"#define g(x, ...) h(x, __VA_ARGS__)\n", "g", "(1, 2, (3,4), 5)", "h(1,  2, (3,4), 5)", "", ""},
      {"#define S(x) \"x\"\n", "S", "(hi)", "\"hi\"", "", ""},
      {"#define P(a) #a\n", "P", "(x)", "#x", "", ""},
      {"#define N 10\n", "N", "(1)", "10", "", "(1)"},
      {"#define E\n", "E", "x", "", "", "x"},
  };
  for (const auto &c : cases) check_expand(c);
}

// A call's '(' may end a text level, and its arguments go on in the level
// below, as when a macro's text ends in "f(".
TEST(Expand, ArgumentsGoOnBelowTheEndOfAText) {
  const struct {
    const char *defs;
    const char *name;
    const char *top, *below;
    const char *result, *rest;
  } cases[] = {
      {"#define z() Z\n", "z", "(", ")r", "Z", "r"},
      {"#define one(x) [x]\n", "one", "(", "a)r", "[a]", "r"},
      {"#define one(x) [x]\n", "one", "(", " )r", "[ ]", "r"},
      {kF, "f", "(1, ", "2)r", "1+ 2", "r"},
      {kF, "f", "(1", ",2)r", "1+2", "r"},
  };
  for (const auto &c : cases) {
    static std::string top;
    top = std::string(c.defs) + c.top;
    feed(c.below);
    newio();
    pushio();
    newtext(nullptr, top.data(), static_cast<int32>(top.size()));
    char b[kExpandSize + 2] = {};
    std::string left;
    Captured got = capture([&] {
      int ch;
      while ((ch = ccgetc()) == '#') domacro();
      unget(ch);
      macexpand(slookup(c.name), b);
      left = rest();
    });
    EXPECT_EQ(got.err, "") << top;
    EXPECT_EQ(std::string(b), c.result) << top;
    EXPECT_EQ(left, c.rest) << top;
  }
}

// "()" means no argument and "( )" one argument holding a blank, so the first fails for one(x) and
// the second for z(). Variadic macros need an argument for the "..." as well, though "(1,)" with
// an empty one would do. The character that reveals the failure is consumed: after "(1,2,3)x" the
// second comma is gone and "3)x" is left. Blanks are skipped before the '(' but a newline is not,
// and input that ends inside the arguments is reported as too much text.
TEST(Expand, FailuresLeaveAnEmptyResult) {
  const ExpandCase cases[] = {
      {kF, "f", "(1)", "", "t.c:2: argument mismatch expanding: f\n", ""},
      {kF, "f", "(1,2,3)x", "", "t.c:2: argument mismatch expanding: f\n", "3)x"},
      {"#define one(x) [x]\n", "one", "()", "", "t.c:2: argument mismatch expanding: one\n", ""},
      {"#define z() Z\n", "z", "( )", "", "t.c:2: argument mismatch expanding: z\n", ""},
      {"#define v(...) w(__VA_ARGS__)\n", "v", "()", "", "t.c:2: argument mismatch expanding: v\n", ""},
      {"#define g(x, ...) h(x, __VA_ARGS__)\n", "g", "(1)", "", "t.c:2: argument mismatch expanding: g\n",
       ""},
      {kF, "f", ";x", "", "t.c:2: syntax in macro expansion: f\n", "x"},
      {kF, "f", "\n(1,2)", "", "t.c:3: syntax in macro expansion: f\n", "(1,2)"},
      {kF, "f", "(\"a\nb\", 2)", "", "t.c:3: syntax in macro expansion: f\n", "b\", 2)"},
      {kF, "f", "(1, 2", "", "t.c:2: too much text in macro expansion: f\n", ""},
      {kF, "f", "(1, \"2", "", "t.c:2: too much text in macro expansion: f\n", ""},
      {kF, "f", "(1, /* 2", "", "t.c:2: too much text in macro expansion: f\n", ""},
      {kF, "f", "(1, // 2", "", "t.c:2: too much text in macro expansion: f\n", ""},
  };
  for (const auto &c : cases) check_expand(c);
}

// #define never writes a reference past its parameters, but a stored form
// may come from elsewhere: such a reference, and one below 'a', is dropped.
TEST(Expand, ReferencesOutsideTheParametersAreDropped) {
  // The first byte 2 means one parameter, so only #a is replaced. #b and #z lie past it, the
  // backquote is the character just below 'a', and "##" gives '#': the result is x, three empty
  // fields and '#'. The arrays are static because the symbol is left pointing at them when the
  // test returns.
  static char one[] = "\2[#a|#b|#`|#z|##]\0\0";
  static char two[] = "\3[#b|#a|#c|#d]\0";
  const struct {
    char *form;
    const char *call;
    const char *want;
  } cases[] = {{one, "(x)", "[x||||#]"}, {two, "(x,y)", "[y|x||]"}};
  for (const auto &c : cases) {
    feed(c.call);
    // The symbol is looked up after feed(), which starts a new symbol table; a pointer taken
    // earlier would belong to the old one.
    Sym *s = slookup("H");
    s->macro = c.form;
    std::vector<char> b(kExpandSize, 'Z');
    Captured got = capture([&] { macexpand(s, b.data()); });
    EXPECT_EQ(got.err, "") << c.want;
    EXPECT_STREQ(b.data(), c.want);
  }
}

TEST(Expand, ArgumentTextStopsAt1996Bytes) {
  const char *one = "#define one(x) [x]\n";
  std::string a1995(1995, 'a'), a1996(1996, 'a');
  // The closing NUL is part of the limit: 1995 + 1 = 1996 fits, while one more letter leaves no
  // room for it. The failing call has consumed all 1996 letters, so only ")" is left.
  check_expand({one, "one", "(" + a1995 + ")", "[" + a1995 + "]", "", ""});
  check_expand({one, "one", "(" + a1996 + ")", "", "t.c:2: too much text in macro expansion: one\n", ")"});
  // The NUL that ends an argument counts: 997 + 1 + 997 bytes fit, 998 + 1 + 997 do not.
  std::string a997(997, 'a'), a998(998, 'a'), b997(997, 'b');
  check_expand({kF, "f", "(" + a997 + "," + b997 + ")", a997 + "+" + b997, "", ""});
  check_expand(
      {kF, "f", "(" + a998 + "," + b997 + ")", "", "t.c:2: too much text in macro expansion: f\n", ")"});
  // Quoted text counts byte for byte, and the limit holds inside a constant.
  std::string q(1994, 'q');
  // The two quotes count as well: 1 + 1994 + 1 = 1996 bytes leave no room for the NUL, just like
  // 1996 plain letters.
  check_expand({one, "one", "(\"" + q + "\")", "", "t.c:2: too much text in macro expansion: one\n", ")"});
}

// Forms a #define never makes still decode as stored: a reference past the
// arguments, or any other byte after the escape, is dropped with it, and an
// escape cut off by the body's end is reported with the text before it kept.
TEST(Expand, DecodesHandMadeForms) {
  const struct {
    std::string form;
    const char *call;
    const char *result;
    const char *err;
    const char *out;
  } cases[] = {
      {"\2[#a]##\0"s, "(x)", "[x]#", "", "#expand H [x]#\n"},
      {"\2##[#a]\0"s, "(x)", "#[x]", "", "#expand H #[x]\n"},
      {"\2[#b#A#\xe1]\0"s, "(x)", "[]", "", "#expand H []\n"},
      {"\2ab#a#\0"s, "(x)", "abx", "t.c:1: syntax in macro expansion: H\n", "#expand H abx\n"},
      {"\0#a##\0"s, "", "#a##", "", "#expand H #a##\n"},
  };
  for (const auto &c : cases) {
    feed(c.call);
    debug['m'] = 1;
    std::string form = c.form;
    Sym *s = slookup("H");
    s->macro = form.data();
    char b[kExpandSize];
    Captured got = capture([&] { macexpand(s, b); });
    s->macro = nullptr;
    EXPECT_EQ(std::string(b), c.result) << c.call;
    EXPECT_EQ(got.err, c.err) << c.call;
    EXPECT_EQ(got.out, c.out) << c.call;
  }
}

TEST(Expand, ResultIsBoundedByTheBuffer) {
  const char *defs = "#define T(x) x x\n#define O abcdef\n";
  check_expand({defs, "T", "(abc)", "abc abc", "", ""}, 8);
  check_expand({defs, "T", "(abcd)", "", "t.c:3: macro expansion too long: T\n", ""}, 8);
  check_expand({defs, "O", "", "abcdef", "", ""}, 7);
  check_expand({defs, "O", "", "", "t.c:3: macro expansion too long: O\n", ""}, 6);
  // A buffer of no bytes is left alone.
  feed(defs);
  char b[4] = {'Z', 'Z', 'Z', 'Z'};
  Captured got = capture([&] {
    drive();
    macexpandn(slookup("O"), b, 0);
  });
  EXPECT_EQ(std::string(b, 4), "ZZZZ");
  EXPECT_EQ(got.err, "");
}

TEST(Traces, MacroTraces) {
  feed("#define f(a, ...) a+__VA_ARGS__ /* c */\n#define N 1\nf(x, y)N");
  debug['m'] = 1;
  char b[kExpandSize];
  Captured got = capture([&] {
    int ch;
    while ((ch = ccgetc()) == '#') domacro();
    unget(ch);
    // Reads the name f, because an expansion starts right after the name. The N in the input is
    // not read: expanding N takes nothing from the input, so the last expansion of f below finds
    // that letter where it wants a '('.
    getsym();
    macexpand(slookup("f"), b);
    macexpand(slookup("N"), b);
    dodefine(const_cast<char *>("D"));
    dodefine(const_cast<char *>("V=a b"));
    macexpand(slookup("f"), b); // no '(' at the end: a failure prints nothing
  });
  EXPECT_EQ(got.out, "#define f #a+#b \n#define N 1\n#expand f x+ y \n#expand N 1\n"
                     "#define (-D) D 1\n#define (-D) V a b\n");
  EXPECT_EQ(got.err, "t.c:3: syntax in macro expansion: f\n");
}

TEST(Traces, LineHistoryTraces) {
  feed("#line 20 \"x.c\"\n#line 30 \"x.c\"\n#line 5\n#pragma lib \"l.a\"\n");
  debug['f'] = 1;
  Captured got = capture([] {
    lineno = 11;
    drive();
  });
  EXPECT_EQ(got.out, "  12: x.c (#line 20)\n  14: <noname> (#line 5)\n  15: <pop>\n");
  EXPECT_EQ(got.err, "");
}

struct HistRow {
  const char *name;
  int32 line;
  int32 offset;
};

// Follows the links from the oldest record to the newest. A record without a name marks the end of
// a file and is shown as "(pop)", so that strcmp() never gets a null pointer.
std::vector<HistRow> history() {
  std::vector<HistRow> rows;
  for (Hist *h = hist; h != nullptr; h = h->link)
    rows.push_back({h->name ? h->name : "(pop)", h->line, h->offset});
  return rows;
}

// Names are compared by content, since the history and the tables hold different pointers to equal
// text. EXPECT_EQ on the vectors finds this operator and PrintTo through the namespace of HistRow,
// so both must stay in it.
bool operator==(const HistRow &a, const HistRow &b) {
  return strcmp(a.name, b.name) == 0 && a.line == b.line && a.offset == b.offset;
}

void PrintTo(const HistRow &r, std::ostream *os) {
  *os << "{" << r.name << ", " << r.line << ", " << r.offset << "}";
}

TEST(Line, RecordsRenumberingInTheHistory) {
  struct {
    std::string input;
    std::vector<HistRow> hist;
  } cases[] = {
      {"#line 20\n", {{"t.c", 1, 0}, {"<noname>", 2, 20}, {"(pop)", 2, 0}}},
      {"#line 20 \"x.c\"\n", {{"t.c", 1, 0}, {"x.c", 2, 20}, {"(pop)", 2, 0}}},
      {"#line 20 \"x.c\" // c\n", {{"t.c", 1, 0}, {"x.c", 2, 20}, {"(pop)", 2, 0}}},
      {"#line 0 \"x.c\"\n", {{"t.c", 1, 0}, {"x.c", 2, 0}, {"(pop)", 2, 0}}},
      {"#line 20 \"x.c\"\n\n#line 30 \"x.c\"\n", {{"t.c", 1, 0}, {"x.c", 4, 30}, {"(pop)", 4, 0}}},
      // Only a renumbering is updated in place, and only by another one.
      {"#line 20 \"t.c\"\n", {{"t.c", 1, 0}, {"t.c", 2, 20}, {"(pop)", 2, 0}}},
      {"#line 20 \"x.c\"\n#line 0 \"x.c\"\n",
       {{"t.c", 1, 0}, {"x.c", 2, 20}, {"x.c", 3, 0}, {"(pop)", 3, 0}}},
      {"#line 20 \"x.c\"\n#line 30 \"y.c\"\n",
       {{"t.c", 1, 0}, {"x.c", 2, 20}, {"y.c", 3, 30}, {"(pop)", 3, 0}}},
      {"#line 4294967297\n", {{"t.c", 1, 0}, {"<noname>", 2, 1}, {"(pop)", 2, 0}}},
      {"#pragma lib \"a.a\"\n#pragma lib <b.a> /* c */\n",
       {{"t.c", 1, 0}, {"a.a", 2, -1}, {"b.a", 3, -1}, {"(pop)", 3, 0}}},
      // A NUL byte is a character of the name like any other, so the name
      // ends only at its closing character; the entry holds what comes before it.
      {"#line 20 \"x\0y.c\"\n"s, {{"t.c", 1, 0}, {"x", 2, 20}, {"(pop)", 2, 0}}},
      {"#pragma lib <a\0b.a>\n"s, {{"t.c", 1, 0}, {"a", 2, -1}, {"(pop)", 2, 0}}},
  };
  for (const auto &c : cases) {
    feed(c.input);
    Captured got = capture([] { drive(); });
    EXPECT_EQ(got.err, "") << c.input;
    EXPECT_EQ(history(), c.hist) << c.input;
  }
}

// The line is checked to its end before anything is recorded, so a bad one leaves just the two
// records of t.c. The newline is part of the syntax: a correct #line cut off by the end of input
// is refused as well.
TEST(Line, BadLinesDiscardOnlyThemselves) {
  std::string n497(497, 'n'), n498(498, 'n');
  const DirectiveCase cases[] = {
      {"#line\nnext\n", "t.c:1: syntax in #line\n", "next\n"},
      {"#line x\nnext\n", "t.c:1: syntax in #line\n", "next\n"},
      {"#line 10 x.c\nnext\n", "t.c:1: syntax in #line\n", "next\n"},
      {"#line 10 \"x.c\nnext\n", "t.c:1: syntax in #line\n", "next\n"},
      {"#line 10 \"x.c\" junk\nnext\n", "t.c:1: syntax in #line\n", "next\n"},
      {"#line 10 \"x.c\"", "t.c:1: syntax in #line\n", ""},
  };
  for (const auto &c : cases) {
    check(c);
    EXPECT_EQ(history().size(), 2u) << c.input; // t.c entered and left
  }
  check({("#line 1 \"" + n498 + "\"\nnext\n").c_str(), "t.c:1: #line name too long\n", "next\n"});
  EXPECT_EQ(history().size(), 2u);
  check({("#line 1 \"" + n497 + "\"\nnext\n").c_str(), "", "next\n"});
  EXPECT_EQ(history().size(), 3u);
}

// Keywords match as whole words, so libx is not taken for lib. An unknown or missing keyword is
// passed over without a report. A handler starts right after the keyword, which is why the text it
// sees begins with a blank, or is empty for a bare dataflag.
TEST(Pragma, KeywordsReachTheirHandlers) {
  struct {
    const char *input;
    const char *seen;
    const char *text;
  } cases[] = {
      {"#pragma pack on\nnext\n", "pack", " on"},
      {"#pragma fpround x y\nnext\n", "fpround", " x y"},
      {"#pragma textflag 7\nnext\n", "textflag", " 7"},
      {"#pragma dataflag\nnext\n", "dataflag", ""},
      {"#pragma varargck argpos f 1\nnext\n", "varargck", " argpos f 1"},
      {"#pragma incomplete T\nnext\n", "incomplete", " T"},
      {"#pragma dynimport a b \"c\"\nnext\n", "dynimport", " a b \"c\""},
      {"#pragma dynexport a\nnext\n", "dynexport", " a"},
      {"#pragma once\nnext\n", nullptr, nullptr},
      {"#pragma libx \"a\"\nnext\n", nullptr, nullptr},
      {"#pragma\nnext\n", nullptr, nullptr},
      {"#pragma 1 2\nnext\n", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    pragseen = nullptr;
    pragtext = nullptr;
    check({c.input, "", "next\n"});
    EXPECT_EQ(history().size(), 2u) << c.input;
    if (c.seen == nullptr) {
      EXPECT_EQ(pragseen, nullptr) << c.input;
      continue;
    }
    // ASSERT rather than EXPECT, because the comparisons below would otherwise be given a null
    // pointer.
    ASSERT_NE(pragseen, nullptr) << c.input;
    EXPECT_STREQ(pragseen, c.seen);
    EXPECT_STREQ(pragtext, c.text);
  }
  // A NUL byte is text like any other: the handler reads on to the newline.
  feed("#pragma pack a\0b\nnext\n"s);
  std::string text;
  Captured got = capture([&] { text = drive(); });
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(text, "next\n");
  ASSERT_NE(pragtext, nullptr);
  // The length is given explicitly, as a C string comparison would stop after " a". The five bytes
  // are the four of the text and the closing NUL.
  EXPECT_EQ(std::string(pragtext, 5), " a\0b\0"s);
}

// The rest of the line is a block of its own, NUL included: the symbol
// entered after it must not land on it, wherever the arena's free point stood
// when the handler ran (the directive's names are entered beforehand, so that
// the shift alone sets that point). Eight bytes end a block on an aligned
// free point.
TEST(Pragma, TheTextIsABlockOfItsOwn) {
  for (std::string rest : {"", " abcdefg"}) {
    for (int shift = 0; shift < 8; shift++) {
      feed("#pragma dataflag" + rest + "\n#define fresh_name x\nnext\n");
      slookup("pragma");
      slookup("dataflag");
      alloc(0);
      alloc(shift);
      std::string text;
      Captured got = capture([&] { text = drive(); });
      EXPECT_EQ(text, "next\n");
      ASSERT_NE(pragtext, nullptr);
      EXPECT_EQ(pragtext, rest) << shift;
    }
  }
}

// The closing mark must match the opening one: in <libc.a" the quote is just part of the name, and
// the line ends without a '>'. As with #line, a refused line adds no record.
TEST(Pragma, BadLibLines) {
  std::string n498(498, 'n');
  const DirectiveCase cases[] = {
      {"#pragma lib libc.a\nnext\n", "t.c:1: syntax in #pragma lib\n", "next\n"},
      {"#pragma lib \"libc.a\nnext\n", "t.c:1: syntax in #pragma lib\n", "next\n"},
      {"#pragma lib <libc.a\" x\nnext\n", "t.c:1: syntax in #pragma lib\n", "next\n"},
      {"#pragma lib \"libc.a\" x\nnext\n", "t.c:1: syntax in #pragma lib\n", "next\n"},
  };
  for (const auto &c : cases) {
    check(c);
    EXPECT_EQ(history().size(), 2u) << c.input;
  }
  check({("#pragma lib \"" + n498 + "\"\nnext\n").c_str(), "t.c:1: #pragma lib name too long\n", "next\n"});
  EXPECT_EQ(history().size(), 2u);
}

// A directory tree under a fresh temporary directory.
class IncludeTree : public testing::Test {
protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/cc-include-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // Parents come before their children, because mkdir() makes one level at a time. The same a.h
    // is put in two directories with different text, so the output tells which of them was found.
    for (const char *d : {"/src", "/src/dir", "/usr", "/usr/inc", "/third"}) mkdir((root + d).c_str(), 0755);
    put("/src/dir/a.h", "src a\n");
    put("/usr/inc/a.h", "usr a\n");
    put("/usr/inc/b.h", "usr b\n");
    put("/third/c.h", "third c\n");
    put("/src/dir/a>b", "odd name\n");
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // Paths are relative to root and start with '/'. An existing file is replaced. The ASSERT macros
  // need a function that returns void, and a failing one leaves only this function.
  void put(const std::string &path, const std::string &text) {
    int f = open((root + path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(f);
  }
  // Reads input with the include list dirs (made absolute under root unless marked '=').
  std::string run(const std::string &input, std::vector<std::string> dirs, std::string *err = nullptr) {
    // The include list is given bare character pointers into these strings, so they are static and
    // do not die with the call.
    static std::vector<std::string> keep;
    // feed() goes before the entries are added, since each run starts from an empty include list:
    // the run without directories tries nothing, although earlier runs added some.
    feed(input);
    keep.clear();
    for (auto &d : dirs) keep.push_back(d[0] == '=' ? d.substr(1) : root + d);
    // A second loop, started only once keep is complete: growing the vector moves its strings, and
    // a pointer taken from a short one, whose text may lie inside the string object, would then be
    // stale.
    for (auto &d : keep) addinclude(d.data());
    // Cleared just before reading, so the list holds only the opens made by this input.
    opened.clear();
    std::string text;
    Captured got = capture([&] { text = drive(); });
    if (err) *err = got.err;
    return text;
  }
};

TEST_F(IncludeTree, SearchesTheListInOrder) {
  std::vector<std::string> dirs = {"/src/dir", "/usr/inc", "/third"};
  std::string err;
  EXPECT_EQ(run("#include \"a.h\"\nnext\n", dirs, &err), "src a\nnext\n");
  EXPECT_EQ(opened, std::vector<std::string>{root + "/src/dir/a.h"});
  // The <> form never searches index 0.
  EXPECT_EQ(run("#include <a.h>\nnext\n", dirs, &err), "usr a\nnext\n");
  EXPECT_EQ(opened, std::vector<std::string>{root + "/usr/inc/a.h"});
  EXPECT_EQ(run("#include \"c.h\" // found last\nnext\n", dirs, &err), "third c\nnext\n");
  EXPECT_EQ(opened,
            (std::vector<std::string>{root + "/src/dir/c.h", root + "/usr/inc/c.h", root + "/third/c.h"}));
  EXPECT_EQ(run("#include \"a>b\"\n", dirs, &err), "odd name\n");
  EXPECT_EQ(err, "");
  // An included file's own directory is not searched: only the list counts.
  put("/third/d.h", "#include \"b.h\"\n");
  EXPECT_EQ(run("#include <d.h>\nnext\n", dirs, &err), "usr b\nnext\n");
  // Descriptor 0 is a descriptor like any other (standard input closed).
  feed("#include \"a.h\"\nnext\n");
  std::string first = root + "/src/dir", second = root + "/usr/inc";
  addinclude(first.data());
  addinclude(second.data());
  opened.clear();
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  std::string text = drive();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(text, "src a\nnext\n");
  EXPECT_EQ(opened, std::vector<std::string>{root + "/src/dir/a.h"});
}

TEST_F(IncludeTree, NamesAsWrittenAndFailures) {
  std::string err;
  // A directory "." tries the name as written; "./" is just a prefix.
  run("#include \"none.h\"\n", {"=.", "=./", "=/abs"}, &err);
  EXPECT_EQ(opened, (std::vector<std::string>{"none.h", ".//none.h", "/abs/none.h"}));
  EXPECT_EQ(err, "t.c:1: cannot open none.h: No such file or directory\n");
  // An absolute name is appended like any other; newfile gets it as written.
  run("#include \"/abs/x.h\"\nnext\n", {"/src/dir", "/usr/inc"}, &err);
  EXPECT_EQ(opened, (std::vector<std::string>{root + "/src/dir//abs/x.h", root + "/usr/inc//abs/x.h"}));
  EXPECT_EQ(err, "t.c:1: cannot open /abs/x.h: No such file or directory\n");
  // Nothing is tried with an empty list, nor by <> with a single entry.
  run("#include \"none.h\"\nnext\n", {}, &err);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(err, "t.c:1: cannot open none.h: No such file or directory\n");
  run("#include <none.h>\nnext\n", {"/usr/inc"}, &err);
  EXPECT_TRUE(opened.empty());
  // A directory is not a file: the search goes on past it.
  put("/third/inc", "third inc\n");
  // /usr/inc was made as a directory in SetUp, so the lookup has to tell a directory from a file
  // and not merely see that the path exists.
  EXPECT_EQ(run("#include \"inc\"\nnext\n", {"/usr", "/third"}, &err), "third inc\nnext\n");
  EXPECT_EQ(err, "");
}

// Names of up to 199 characters are looked up; 200 are refused before any search. The line is
// checked to its end first, so the trailing junk after "a.h" stops the include although the file
// exists.
TEST_F(IncludeTree, SyntaxAndLongNames) {
  std::vector<std::string> dirs = {"/src/dir"};
  const struct {
    std::string input;
    std::string err;
    std::string text;
  } cases[] = {
      {"#include a.h\nnext\n", "t.c:1: syntax in #include\n", "next\n"},
      {"#include\nnext\n", "t.c:1: syntax in #include\n", "next\n"},
      {"#include \"a.h\nnext\n", "t.c:1: syntax in #include\n", "next\n"},
      {"#include <a.h\" x\nnext\n", "t.c:1: syntax in #include\n", "next\n"},
      {"#include \"a.h\" x\nnext\n", "t.c:1: syntax in #include\n", "next\n"},
      {"#include \"a.h", "t.c:1: syntax in #include\n", ""},
      {"#include \"" + std::string(200, 'x') + "\" \nnext\n", "t.c:1: #include name too long\n", "next\n"},
      {"#include \"" + std::string(199, 'x') + "\"\nnext\n",
       "t.c:1: cannot open " + std::string(199, 'x') + ": No such file or directory\n", "next\n"},
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(run(c.input, dirs, &err), c.text) << c.input;
    EXPECT_EQ(err, c.err) << c.input;
  }
}

// t.c itself takes one level, so self.h can be opened kMaxFiles - 1 times, and each copy gives its
// "x" before it includes the next. The include that goes too deep is refused once; the open levels
// then end one by one and "next" is still read. The report is searched for and not compared whole,
// because its position depends on the nesting.
TEST_F(IncludeTree, NestingIsBounded) {
  put("/src/dir/self.h", "x\n#include \"self.h\"\n");
  std::string err;
  std::string text = run("#include \"self.h\"\nnext\n", {"/src/dir"}, &err);
  std::string expect;
  for (int i = 0; i < kMaxFiles - 1; i++) expect += "x\n";
  EXPECT_EQ(text, expect + "next\n");
  EXPECT_NE(err.find("#include nested too deeply: " + root + "/src/dir/self.h\n"), std::string::npos) << err;
  EXPECT_EQ(nerrors, 1);
}

} // namespace
