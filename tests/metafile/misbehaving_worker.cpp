// Stands in for the metafile worker in the tests, misbehaving as its first
// argument says, to show that the program survives a worker gone wrong. The
// picture's width and height follow, as the program passes them to the real
// worker.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The picture's bytes as the real worker writes them, all black.
std::vector<char> blackPicture(int argc, char** argv) {
  if (argc < 4) std::exit(3);
  return std::vector<char>(static_cast<std::size_t>(std::atol(argv[2])) * std::atol(argv[3]) * 4, '\0');
}

void put(const std::vector<char>& bytes, std::size_t count) {
  std::fwrite(bytes.data(), 1, count, stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "crash") raise(SIGSEGV);
  if (mode == "abort") std::abort();
  if (mode == "fail") return 1;
  if (mode == "hang") for (;;) pause();
  if (mode == "flood") {
    static char chunk[65536];
    for (;;) std::fwrite(chunk, 1, sizeof chunk, stdout);
  }
  if (mode == "complain") {
    // More than a pipe holds, then the line that explains the failure.
    for (int line = 0; line < 100000; ++line) std::fprintf(stderr, "chatter %d\n", line);
    std::fputs("last words\n", stderr);
    return 1;
  }
  if (mode == "garbage") {
    std::fputs("this is not a picture", stdout);
    return 0;
  }
  const std::vector<char> picture = blackPicture(argc, argv);
  if (mode == "short") {
    put(picture, picture.size() - 1);
    return 0;
  }
  if (mode == "extra-byte") {
    put(picture, picture.size());
    std::fputc(0, stdout);
    return 0;
  }
  if (mode == "fail-after-drawing") {
    put(picture, picture.size());
    return 1;
  }
  // Faults half way through the drawing, after some of the picture is out.
  if (mode == "crash-while-drawing") {
    put(picture, picture.size() / 2);
    raise(SIGSEGV);
  }
  if (mode == "draw-forever") {
    put(picture, picture.size() / 2);
    volatile unsigned spin = 0;
    for (;;) {
      spin = spin + 1u;
    }
  }
  if (mode == "ignore-input") {
    // Exits at once without reading what it is sent.
    put(picture, picture.size());
    return 0;
  }
  return 2;
}
