// The files the tests feed the program, written out once.
#ifndef QUENDRIX_TESTS_FIXTURES_H
#define QUENDRIX_TESTS_FIXTURES_H

#include <cstddef>
#include <string>
#include <vector>

// An update file's keyword header up to and with its Ctrl-Z line.
std::string UpdateHeader(const std::string& product, const std::string& version,
                         const std::string& method = "QUENDRIX YG");

// File contents that hold every byte value, NUL and 0x1A included, the same
// for the same length.
std::string Payload(size_t length);

std::string ReadWhole(const std::string& path);

// The usage text: its sixteen lines as the DOS program wrote them, then the
// paragraph for this system, with portLines telling the devices of COM1 to COM4.
std::string UsageText(const std::string& portLines);

// Every command line an adapter gets from an update declined after the
// adapter's identification: not even its password is read.
std::vector<std::string> DeclinedCommands();

// How the sender ends every failed transfer: ten CAN, ten BS, written out
// rather than built from the sender's own constants.
std::string CancelSequence();

#endif
