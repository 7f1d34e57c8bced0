// Files.
#ifndef QUENDRIX_PLATFORM_FILES_H
#define QUENDRIX_PLATFORM_FILES_H

#include <cstdint>

// Room for the one line that tells why a file is refused.
enum { FILE_CAUSE_SIZE = 160 };

// printf into cause (FILE_CAUSE_SIZE bytes), for the checks that refuse a
// file; nothing when cause is null.
void SetFileCause(char* cause, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The access test: 0 when the name is a regular file that can be read and
// written and carries a write permission bit, -1 otherwise. A directory, a
// named pipe, a device or a socket is refused without being read. On -1 the
// cause, when not null (FILE_CAUSE_SIZE bytes), says why. The file that
// passes stays open, with its identity as it was checked, for FileOpenRead.
int16_t FileAccessReadWrite(const char* name, char* cause);

// Opens a regular file read-only, as stored bytes. A handle >= 0, or -1. The
// name of the file that passed the access test gives that same open file
// again, from its start, wherever the name leads now.
int16_t FileOpenRead(const char* name);

// Reads up to size bytes; the count read, 0 at the end, -1 on error.
int32_t FileRead(int16_t handle, void* buffer, int32_t size);

// The file that passed the access test stays open for the run.
void FileClose(int16_t handle);

// 1 while the open file and what its name leads to are still the file as it
// was checked (at the access test, else at its open): the same device and
// inode, size and modification time; 0 once it changed.
int16_t FileUnchanged(int16_t handle);

// What a directory search reports of a regular file: its length and its time
// stamp counted as seconds since 1970 as if the local stamp were UTC (0
// before 1970). A name that begins with a dot is an ordinary file.
struct FileFacts {
  int64_t length;
  int64_t stamp;
};

// 1 when the search finds the file, 0 otherwise.
int16_t FileFind(const char* name, FileFacts* facts);
// The same facts of an open file, as it was checked; 1, or 0.
int16_t FileFactsOf(int16_t handle, FileFacts* facts);

#endif
