/*
 * Puts YMODEM blocks together byte by byte. DataBlocks and EndOfBatch go through Block for
 * framing, padding and check bytes. HeaderData yields only the content, which still has to pass
 * through Block as number 0.
 */
#include "ymodem_blocks.h"

#include <algorithm>
#include <cstdio>

#include "crc16.h"

Bytes Block(uint8_t number, const Bytes& data, size_t size, bool checksum) {
  Bytes block = {static_cast<uint8_t>(size == 1024 ? 0x02 : 0x01), number,
                 static_cast<uint8_t>(255 - number)};
  Bytes filled = data;
  // Data longer than size is cut here. The check bytes below cover the padding too, but not the
  // three bytes in front.
  filled.resize(size, 0);
  block.insert(block.end(), filled.begin(), filled.end());
  if (checksum) {
    block.push_back(model::Checksum8(filled.data(), size));
  } else {
    uint16_t crc = model::Crc16Xmodem(filled.data(), size);
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
  }
  return block;
}

Bytes HeaderData(const std::string& name, size_t length, int64_t mtime) {
  char fields[64];
  // A length of 300 and an mtime of 8 give "300 10 0".
  std::snprintf(fields, sizeof fields, "%zu %llo 0", length,
                static_cast<unsigned long long>(mtime));
  Bytes data(name.begin(), name.end());
  data.push_back(0);
  data.insert(data.end(), fields, fields + std::string(fields).size());
  data.push_back(0);
  return data;
}

std::vector<Bytes> DataBlocks(const Bytes& file, bool checksum) {
  std::vector<Bytes> blocks;
  // Block 0 is the header, so data starts at 1; after 255 comes 0.
  uint8_t number = 1;
  for (size_t pos = 0; pos < file.size(); ++number) {
    // 1100 bytes make one block of 1024 and one of 128; 2000 make two of 1024, the second with 48
    // NULs.
    size_t size = file.size() - pos > 896 ? 1024 : 128;
    size_t take = std::min(size, file.size() - pos);
    Bytes part(file.begin() + pos, file.begin() + pos + take);
    blocks.push_back(Block(number, part, size, checksum));
    pos += take;
  }
  return blocks;
}

Bytes EndOfBatch(bool checksum) {
  return Block(0, {}, 128, checksum);
}

Bytes Pattern(size_t length) {
  Bytes bytes(length);
  // i / 251 keeps neighbouring stretches of 256 bytes from being alike: byte 0 is 0, byte 256 is
  // 1.
  for (size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

Bytes Join(const std::vector<Bytes>& parts) {
  Bytes joined;
  for (const Bytes& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
