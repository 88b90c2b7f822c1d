// The steps of macexpand, for a front end that does more with a call than
// splice its arguments as written: gathering a call's arguments from the
// input, the reports of a failed expansion and the trace of one that worked.
// macexpand itself is these steps and a substitution through macro-form.h.
#ifndef ZK_CMD_CC_MACRO_CALL_H
#define ZK_CMD_CC_MACRO_CALL_H

#include "cc.h"
#include "macro-form.h"

namespace zk::cc {

constexpr int kMaxParams = 25;  // parameters of one macro
constexpr int kArgBuf = 2000;   // argument text of one expansion
constexpr int kArgLimit = 1996; // the arguments may not reach this

// How an expansion goes; every outcome but kDone is reported and leaves an
// empty result.
enum class Expand { kGoOn, kDone, kSyntax, kTooMuch, kMismatch, kTooLong };

// Reports r for the expansion of s; nothing for kDone.
void report(Expand r, const Sym *s);

// The trace of a successful expansion of s, when macros are traced.
void trace_expansion(const Sym *s, const char *text);

// The arguments of one call of a function-like macro, gathered from the
// input into a fixed buffer, each ended by a NUL. Each rule returns kGoOn
// to read on.
class CallArgs {
public:
  char *arg[kMaxParams];
  int n = 0; // arguments gathered

  explicit CallArgs(form::Header h) : nargs_(h.nparams), dots_(h.dots) {}

  // Reads the argument list from its '(' (after blanks) through its ')';
  // kDone when it was read whole and the count of arguments is right.
  Expand read();

  // Where argument text begins in the buffer (arg[0] when there is one).
  const char *text() const { return buf_; }

private:
  Expand gather();
  Expand quoted(int q);
  Expand slash();
  Expand comma();
  Expand other(int c);
  Expand put(int c);

  int nargs_;
  bool dots_;
  int l_ = 0; // parenthesis depth
  char buf_[kArgBuf];
  char *cp_ = buf_;
};

} // namespace zk::cc

#endif
