// Writes one reply reader seed per case of the reader's unit test table, named after the case,
// into the directory given: the seeds cannot drift from the cases.
//
// Seed layout (as qx40_reply_reader_fuzz reads it): byte 0 how the data ends, byte 1 no piece
// sizes, then the reply.

#include "reply_cases.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

char endByte(device::ReadStatus end) {
  switch (end) {
  case device::ReadStatus::reset:
    return 1;
  case device::ReadStatus::timeout:
    return 2;
  default:
    return 0;
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qx40_write_reply_seeds DIRECTORY\n");
    return 64;
  }
  const std::filesystem::path directory = argv[1];
  for (const testsupport::ReplyCase &reply : testsupport::replyCases()) {
    std::ofstream seed(directory / reply.name, std::ios::binary | std::ios::trunc);
    seed << endByte(reply.end) << '\0' << reply.bytes;
    if (!seed.flush()) {
      std::fprintf(stderr, "qx40_write_reply_seeds: cannot write %s\n", reply.name);
      return 74;
    }
  }
  return 0;
}
