// Files.
#ifndef QUENDRIX_PLATFORM_FILES_H
#define QUENDRIX_PLATFORM_FILES_H

#include <cstdint>

// 0 when the name can be read and written (a directory passes), -1 otherwise.
int16_t FileAccessReadWrite(const char* name);

// Opens read-only, as stored bytes. A handle >= 0, or -1.
int16_t FileOpenRead(const char* name);

// Reads up to size bytes; the count read, 0 at the end, -1 on error.
int32_t FileRead(int16_t handle, void* buffer, int32_t size);

void FileClose(int16_t handle);

// What a directory search reports of a normal file (neither hidden nor a
// directory): its length and its time stamp counted as seconds since 1970 as
// if the local stamp were UTC (0 before 1970).
struct FileFacts {
  int32_t length;
  int64_t stamp;
};

// 1 when the search finds the file, 0 otherwise.
int16_t FileFind(const char* name, FileFacts* facts);

#endif
