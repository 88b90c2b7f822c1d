// zkcpp's scanner: reads the input (files and the texts of expansions) as
// C's tokens go, passes comments, strings, numbers and punctuation to its
// sink, hands directives at the start of a file's line to the directive
// module (a #pragma line is passed on for the compiler), and gives each
// macro name that may expand to the Expander. Its sink is the output for
// the whole input, or an argument's text while the Expander expands that
// argument on its own. Where a token read from one text would join the last
// one written from another, it writes a blank between them. Where a token
// begins at the start of a settled stretch of a text read again (see
// zkcpp-expander.h), it copies the stretch instead of reading it.
#ifndef ZK_CMD_CC_ZKCPP_SCANNER_H
#define ZK_CMD_CC_ZKCPP_SCANNER_H

#include "cc.h"
#include "zkcpp-expander.h"
#include "zkcpp-output.h"

namespace zk::zkcpp {

template <typename Sink> class Scanner {
public:
  Scanner(Sink &out, Expander &ex) : out_(out), ex_(ex) {}

  // Reads to the end of the input (for an argument, to the end of its text).
  void run();

private:
  [[gnu::always_inline]] inline void token(int c, bool in_buffer);
  void quoted(int q);
  void block_comment();
  void number(int c);
  [[gnu::always_inline]] inline void name(int c, bool in_buffer);
  [[gnu::noinline]] void macro_name(Sym *s, Level *lv, const char *at, int32 k);
  void directive();
  [[gnu::always_inline]] inline void read_on();
  void find_settled();
  bool copy_settled(const char *at);

  Sink &out_;
  Expander &ex_;
  const Io *last_io_ = nullptr; // the input the last token came from
  bool fresh_ = false;          // an expansion was pushed since the last token
  // The level of the last token, and where its next settled stretch begins
  // (null when it has none).
  Level *settled_lv_ = nullptr;
  const char *settled_at_ = nullptr;
};

// Preprocesses the whole input to out.
void preprocess(Output &out, Expander &ex);

} // namespace zk::zkcpp

#endif
