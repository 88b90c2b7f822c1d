// Status conversion: a platform status record into a Dir (library-internal).
#pragma once

#include <portlib/portlib.h>

#include <sys/stat.h>

// Directory bits, as in other systems that use Dir records.
inline constexpr ulong kDirModeBit = 0x80000000; // in Dir.mode
inline constexpr uchar kQidDirBit = 0x80;        // in Qid.type

extern "C" {

/*
 * _zkdir(st1, st2, name, d, str, estr): with d, str and estr null, returns the
 * bytes that the Dir's texts need (NULs included). Otherwise fills *d and
 * copies the texts into [*str, estr), advancing *str, and returns the same
 * count; a text that no longer fits (the account database changed between
 * the passes) is cut at a character boundary, or left empty.
 *
 * st1 is the status of the name itself, st2 that of the file it leads to
 * (the two differ only for a symbolic link); every field comes from st2, or
 * from st1 when st2 is null. What the fields hold:
 *   type 0; dev the low 32 bits of the device number;
 *   qid.path the inode number, qid.vers the modification time (a cheap
 *   version that changes with the contents), qid.type kQidDirBit for a
 *   directory, else 0;
 *   mode the permission bits (0777), with kDirModeBit for a directory;
 *   atime, mtime, length from the status record;
 *   name the last element of name ("/dev/fd/3" gives "3", "a/b/" gives
 *   "b", "/" stays "/", a null name gives "");
 *   uid and gid the account and group names (getpwuid_r, getgrgid_r), or
 *   the decimal number when there is no entry; muid the owner again, since
 *   Linux does not record who last changed a file;
 *   uidnum, gidnum the numeric owner and group, muidnum = uidnum;
 *   ext the empty text.
 */
int _zkdir(const struct stat64 *st1, const struct stat64 *st2, const char *name, Dir *d, char **str,
           char *estr);
}
