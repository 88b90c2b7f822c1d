/* Portable system library: basic types, program entry and exit. */
#ifndef ZK_PORTLIB_PORTLIB_H
#define ZK_PORTLIB_PORTLIB_H

/*
 * glibc's <sys/types.h> declares ulong as unsigned long (64 bits on amd64).
 * Ours is 32 bits everywhere, so the name is mapped onto zk_ulong after the
 * C library's header has been seen once; its include guard then keeps any
 * later inclusion from declaring ulong again, whatever the include order.
 */
#include <sys/types.h>
#include <stdint.h>

typedef uint32_t Rune;
/* long long on every target, so that %lld and %llu fit them as in C. */
typedef long long vlong;
typedef unsigned long long uvlong;
typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;
typedef uint32_t zk_ulong;
#define ulong zk_ulong
typedef int32_t int32;

#ifdef __cplusplus
extern "C" {
#endif
/* What the shared object exports: the library is built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/*
 * Program entry: the library's main calls the program's zkmain and then
 * exits("main"). A program that defines its own main does not get ours.
 */
int zkmain(int argc, char **argv);

/* Ends the process: status 0 for a null or empty message, else exitcode(s). */
#if defined(__cplusplus)
[[noreturn]]
#elif defined(__GNUC__)
__attribute__((noreturn))
#endif
void exits(const char *s);

/* Process status for a non-empty exit message: always 1 (failure). */
int exitcode(const char *s);

/* Reads from f until n bytes arrived or the input stopped: the bytes read, or the first read's result when none. */
long readn(int f, void *av, long n);

/*
 * Splits str in place at the runes of set and stores pointers to the fields in
 * args; returns the number of fields, at most max. mflag nonzero: runs of
 * separators count as one and leading and trailing separators make no field.
 */
int getfields(char *str, char **args, int max, int mflag, const char *set);

/* Identity of a file. */
typedef struct Qid {
  uvlong path; /* inode number */
  ulong vers;
  uchar type;
} Qid;

/*
 * File status. A record from dirfstat is one heap block, texts included:
 * release it with one free. Integer fields with every bit set and empty
 * texts mean "no change" to dirfwstat and dirwstat (see nulldir).
 * dirfstat fills: type 0; dev the low 32 bits of the device number;
 * qid.path the inode, qid.vers the modification time, qid.type 0x80 for a
 * directory; mode the permission bits (0777) plus 0x80000000 for a
 * directory; atime, mtime, length from the status; name the descriptor
 * number ("3", the last element of /dev/fd/3); uid and gid the account and
 * group names, or their decimal numbers when there is no entry; muid and
 * muidnum the owner again (Linux records no last modifier); ext "".
 */
typedef struct Dir {
  ushort type;
  uint dev;
  Qid qid;
  ulong mode;
  ulong atime;
  ulong mtime;
  vlong length;
  char *name;
  char *uid;
  char *gid;
  char *muid;
  ulong uidnum;
  ulong gidnum;
  ulong muidnum;
  char *ext;
} Dir;

/* Fills d with the no-change pattern; ext, too, points at an empty text. */
void nulldir(Dir *d);
/* Status of an open descriptor as a new heap record, or null. */
Dir *dirfstat(int fd);
/* Applies mode and mtime (unless no-change) to fd: 0, or -1 when any change failed. */
int dirfwstat(int fd, Dir *dir);
/* Applies mtime (unless no-change) to the named file: 0 or -1. */
int dirwstat(const char *file, Dir *dir);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#include <portlib/utf.h>
#include <portlib/fmt.h>

#endif
