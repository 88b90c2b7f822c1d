// The examples of the reference pages: each one is a program under
// examples/docs/ whose source and output the page shows verbatim. Each is run
// (with NAME.in on its standard input, when there is one, shown in the page
// too) and must end with status 0 and print exactly NAME.out; the pages may
// hold no other C code.
#include "../demos/run-program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Ties the example programs, their recorded output and the Markdown pages together by file name.
// The part of an example's name before its first dash picks its page, while .c, .out and .in mark
// its source, expected output and optional input. One test runs the programs listed in
// ZK_DOC_EXAMPLES_BUILT; others compare the files with fenced blocks cut out of the pages, so
// source, output and page must change together.
const fs::path source_dir = ZK_SOURCE_DIR;
// Initialized from source_dir, so it must stay below it: objects in one file are set up in the
// order of their declarations.
const fs::path examples_dir = source_dir / "examples" / "docs";
// An example whose page is not listed here fails the first test, and an unlisted page is not
// searched for stray C code.
const std::vector<std::string> pages = {"formatting", "utf8", "bufferedio", "system", "machine", "bridge"};

std::string read_file(const fs::path &p) {
  // A file that cannot be opened reads as an empty string, without an error.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Example names (without .c), sorted.
std::vector<std::string> all_examples() {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(examples_dir))
    if (e.path().extension() == ".c") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> built_examples() {
  std::set<std::string> names;
  std::string list = ZK_DOC_EXAMPLES_BUILT;
  // For "a,b" the first round inserts "a" and moves to 2; the second finds no comma, takes the end
  // (3) instead, inserts "b" and moves to 4, which ends the loop.
  for (size_t at = 0; at < list.size();) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    names.insert(list.substr(at, comma - at));
    at = comma + 1;
  }
  return names;
}

std::string page_of(const std::string &example) {
  // "utf8-count" gives "utf8"; without a dash, find returns npos and the whole name is the page.
  return example.substr(0, example.find('-'));
}

// The contents of every fenced block of the given language in a page.
std::vector<std::string> fenced_blocks(const std::string &page, const std::string &lang) {
  std::vector<std::string> blocks;
  // The newline right after lang makes the match exact: a search for c passes over a fence marked
  // cpp.
  const std::string open = "```" + lang + "\n", close = "```\n";
  size_t at = 0;
  for (;;) {
    size_t start = page.find(open, at);
    if (start == std::string::npos) return blocks;
    if (start != 0 && page[start - 1] != '\n') {
      at = start + 1;
      continue;
    }
    start += open.size();
    size_t end = start;
    // Moves a whole line at a time, so backquotes in the middle of a code line do not end the
    // block.
    while (end < page.size() && page.compare(end, close.size(), close) != 0) {
      size_t nl = page.find('\n', end);
      // A block that is never closed runs to the end of the page; the next search then starts past
      // the end and finds nothing.
      end = nl == std::string::npos ? page.size() : nl + 1;
    }
    blocks.push_back(page.substr(start, end - start));
    at = end + close.size();
  }
}

TEST(DocExamples, AreFoundAndEachBelongsToAPage) {
  auto names = all_examples();
  ASSERT_FALSE(names.empty());
  for (const auto &n : names) {
    EXPECT_NE(std::find(pages.begin(), pages.end(), page_of(n)), pages.end()) << n << " names no page";
    EXPECT_TRUE(fs::exists(examples_dir / (n + ".out"))) << n << " has no expected output";
  }
}

TEST(DocExamples, RunAndPrintTheirExpectedOutput) {
  auto built = built_examples();
  // With an empty list the loop would skip every example and the test would pass without running
  // one.
  ASSERT_FALSE(built.empty());
  for (const auto &n : all_examples()) {
    if (!built.count(n)) continue; // its libraries do not exist on this target
    fs::path in = examples_dir / (n + ".in");
    std::string input = fs::exists(in) ? read_file(in) : "";
    auto r = zk::test::run_program((fs::path(ZK_DOC_EXAMPLE_DIR) / n).string(), input);
    ASSERT_FALSE(r.timed_out) << n;
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << n << ": status " << r.status;
    EXPECT_EQ(r.out, read_file(examples_dir / (n + ".out"))) << n;
  }
}

TEST(DocExamples, PagesShowEachSourceAndOutputVerbatim) {
  for (const auto &n : all_examples()) {
    std::string page = read_file(source_dir / "docs" / (page_of(n) + ".md"));
    auto code = fenced_blocks(page, "c");
    auto text = fenced_blocks(page, "text");
    std::string src = read_file(examples_dir / (n + ".c"));
    std::string out = read_file(examples_dir / (n + ".out"));
    EXPECT_NE(std::find(code.begin(), code.end(), src), code.end()) << n << ".c is not shown in its page";
    EXPECT_NE(std::find(text.begin(), text.end(), out), text.end()) << n << ".out is not shown in its page";
    fs::path in = examples_dir / (n + ".in");
    if (fs::exists(in)) {
      // The newline added after the input means that "abc" is shown as usual, but an input ending
      // in a newline needs an empty line before the closing fence.
      EXPECT_NE(page.find("\n```\n" + read_file(in) + "\n```\n"), std::string::npos)
          << n << ".in is not shown in its page";
    }
  }
}

TEST(DocExamples, PagesHoldNoOtherCCode) {
  std::set<std::string> sources;
  for (const auto &n : all_examples()) sources.insert(read_file(examples_dir / (n + ".c")));
  for (const auto &p : pages) {
    fs::path file = source_dir / "docs" / (p + ".md");
    // A missing page would read as empty, hold no blocks and pass unnoticed.
    ASSERT_TRUE(fs::exists(file)) << file;
    std::string page = read_file(file);
    for (const auto &block : fenced_blocks(page, "c"))
      EXPECT_TRUE(sources.count(block)) << p << ".md holds C code that is no example:\n" << block;
  }
}

TEST(DocExamples, FencedBlocksAreFoundWhole) {
  const std::string page = "text\n```c\nint a;\n```\nmore\n```text\nout\n\n```\n```c\n```\n";
  EXPECT_EQ(fenced_blocks(page, "c"), (std::vector<std::string>{"int a;\n", ""}));
  EXPECT_EQ(fenced_blocks(page, "text"), (std::vector<std::string>{"out\n\n"}));
}

} // namespace
