/*
 * Calls of every printing function, compiled by format-check.cmake. With
 * CALL unset each call matches its format; CALL=n compiles only call n,
 * whose arguments do not match (n <= 7), or a wrapper that hands its own
 * format to a va_list form, which GCC then asks to be checked too (n > 7).
 */
#include <bufferedio/biobuf.h>
#include <stdlib.h>

#ifndef CALL
void good(Biobuf *bp, char *buf, char *e, va_list args, vlong v, uvlong u);
void good(Biobuf *bp, char *buf, char *e, va_list args, vlong v, uvlong u) {
  print("%d %s\n", 42, "ok");
  fprint(2, "%s %ld\n", "ok", 42L);
  snprint(buf, 8, "%5.2f", 2.5);
  free(smprint("%x", 42u));
  seprint(buf, e, "%c%c", 'o', 'k');
  Bprint(bp, "%lld\n", 42LL);
  print("%lld %llu %llx %lld\n", v, u, u, Boffset(bp)); /* vlong and uvlong are long long */
  vfprint(1, "%d\n", args);
}
#elif CALL <= 7
void bad(Biobuf *bp, char *buf, char *e);
void bad(Biobuf *bp, char *buf, char *e) {
  (void)bp, (void)buf, (void)e;
#if CALL == 1
  print("%d %s\n", "oops", 42);
#elif CALL == 2
  fprint(2, "%s\n", 42);
#elif CALL == 3
  snprint(buf, 8, "%d", 2.5);
#elif CALL == 4
  free(smprint("%s"));
#elif CALL == 5
  seprint(buf, e, "%d", "x");
#elif CALL == 6
  Bprint(bp, "%f\n", 42);
#elif CALL == 7
  print("%d\n", 1, 2);
#endif
}
#else
void wrap(Biobuf *bp, char *buf, char *e, const char *fmt, ...);
void wrap(Biobuf *bp, char *buf, char *e, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  (void)bp, (void)buf, (void)e;
#if CALL == 8
  vfprint(1, fmt, args);
#elif CALL == 9
  vsnprint(buf, 8, fmt, args);
#elif CALL == 10
  free(vsmprint(fmt, args));
#elif CALL == 11
  vseprint(buf, e, fmt, args);
#elif CALL == 12
  Bvprint(bp, fmt, args);
#endif
  va_end(args);
}
#endif
