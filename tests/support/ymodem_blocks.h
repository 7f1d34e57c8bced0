// Builds the bytes a YMODEM sender puts on the line, for feeding the receiver.
#ifndef QUENDRIX_TESTS_YMODEM_BLOCKS_H
#define QUENDRIX_TESTS_YMODEM_BLOCKS_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A whole block: lead, number, complement, data filled with NUL to its size, check bytes.
Bytes Block(uint8_t number, const Bytes& data, size_t size, bool checksum = false);
// Block 0's data: name NUL length mtime(octal) 0 NUL.
Bytes HeaderData(const std::string& name, size_t length, int64_t mtime);
// The data blocks of a file: 1024 bytes while more than 896 remain, else 128.
std::vector<Bytes> DataBlocks(const Bytes& file, bool checksum = false);
// Block 0 of the end of the batch.
Bytes EndOfBatch(bool checksum = false);
Bytes Pattern(size_t length);
Bytes Join(const std::vector<Bytes>& parts);

#endif
